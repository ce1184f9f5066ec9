// The matrix, frustum and world-transform built-ins, and the GPU-state ones:
// reading and writing the device's matrices and cached states directly.
#include "gfx/Function_Matrix.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "data/DS_Map.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Matrix.h"

// Shared by the matrix_stack_ built-ins. slots[top] is the current matrix, and top stays between 0
// and kMatrixStackTop; slots above top hold leftovers that a push overwrites.
MatrixStackState g_MatrixStack;
float g_Frustum[6][4] = {};

namespace {

// A debugger's watch may call the matrix built-ins that only read (with any
// count or kind): there a fatal report would end the game being looked at,
// so the watch fails instead and answers that it could not be evaluated.
void MxFatal(const char* text) {
    if (g_ErrorWatchEvaluating) {
        // This path returns to the caller, so a built-in must leave right after MxFatal; going on
        // would use a matrix that was never read.
        g_ErrorEvaluationFailed = true;
        return;
    }
    Error_Report(text, true);
}
void MxError(const char* text) { Error_Report(text, false); }

// Answers count floats as a one-row array. The old value of result is released before its kind is
// overwritten, so values must not point into it.
void ResultArray(TypedValue& result, const float* values, int count) {
    TypedValue_Release(result);
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = RefArray_Create(&result);
    for (int i = count - 1; i >= 0; --i) TypedValue_SetArrayElement(result, TypedValue_FromReal(values[i]), i);
}

// The array argument's first row, or nullptr when it is no array.
const RefArrayRow* FirstRow(const TypedValue& v) {
    // Says nothing about the row's length, which may still be 0; ReadMatrix tests that before it
    // reads an item.
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr || v.arr->rowCount < 1) return nullptr;
    return &v.arr->rows[0];
}

// A matrix read from an array whose first row holds (at least) 16 values.
bool ReadMatrix(const TypedValue& v, float* out) {
    const RefArrayRow* row = FirstRow(v);
    if (row == nullptr || row->length < 16) return false;
    // Values after the sixteenth and further rows are ignored. On failure out stays unwritten, so
    // callers have to test the answer before using it.
    for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(QBGetReal(row->items, i));
    return true;
}

BUILTIN_DEFINITION(matrix_get) {
    const int32_t type = QBGetInt32(args, 0);
    // The three accepted types, 0 to 2, are tested before the value goes on as a matrix index.
    if (type < 0 || type > 2) return MxFatal("Illegal matrix type");
    float m[16];
    Graphics_GetMatrix(type, m);
    ResultArray(result, m, 16);
}
BUILTIN_DEFINITION(matrix_set) {
    const int32_t type = QBGetInt32(args, 0);
    if (type < 0 || type > 2) return MxFatal("Illegal matrix type");
    float m[16];
    // The count is tested first because args[1] is there only with two arguments. The device's
    // matrix is set after both arguments have passed, so a refused call changes nothing.
    if (argc < 2 || !ReadMatrix(args[1], m)) return MxFatal("Illegal matrix");
    Graphics_SetMatrix(type, m);
}
BUILTIN_DEFINITION(matrix_build_identity) {
    float m[16];
    Matrix_Identity(m);
    ResultArray(result, m, 16);
}

}  // namespace

// With points as row vectors (see matrix_transform_vertex) the result turns about y, then x, then
// z, then scales, then translates. Each scale multiplies a whole column, so it acts along the axes
// after the rotation: with zr = 90 and xs = 2 the point (0, 1, 0) lands on (2, 0, 0).
void Matrix_BuildTransform(float* m, float x, float y, float z, float xr, float yr, float zr, float xs, float ys,
                           float zs) {
    const double k = 0.017453292f;
    // Degrees become radians with the sign turned round. With zr = 90, c is -90 degrees and sc is
    // -1, so at scale 1 m[1] is -1 and (1, 0, 0) goes to (0, -1, 0).
    const double a = -xr * k, b = -yr * k, c = -zr * k;
    const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
                 cc = std::cos(c);
    // These two products are rounded to float before they are used again, while the other factors
    // stay double. Dropping the casts would change the last bits of m[0], m[1], m[8] and m[9].
    const double sasc = static_cast<float>(sa * sc), sacc = static_cast<float>(sa * cc);
    m[0] = static_cast<float>((cc * cb - sb * sasc) * xs);
    m[1] = static_cast<float>((sb * sacc + sc * cb) * ys);
    m[2] = static_cast<float>(-sb * ca * zs);
    m[3] = 0;
    m[4] = static_cast<float>(-sc * ca * xs);
    m[5] = static_cast<float>(cc * ca * ys);
    m[6] = static_cast<float>(sa * zs);
    m[7] = 0;
    m[8] = static_cast<float>((sasc * cb + cc * sb) * xs);
    m[9] = static_cast<float>((sc * sb - sacc * cb) * ys);
    m[10] = static_cast<float>(cb * ca * zs);
    m[11] = 0;
    // The translation fills the last row and is not multiplied by the scales.
    m[12] = x;
    m[13] = y;
    m[14] = z;
    m[15] = 1;
}

namespace {

BUILTIN_DEFINITION(matrix_build) {
    // The table row is marked CHECKS_ITS_COUNT, so this test has to stay ahead of the loop that
    // reads nine arguments.
    if (argc != 9) return MxFatal("Illegal argument count or type");
    // An argument whose kind is not VALUE_REAL is refused here rather than converted.
    for (int i = 0; i < 9; ++i)
        if (args[i].Kind() != VALUE_REAL) return MxFatal("Illegal argument type");
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = QBGetFloat(args, i);
    float m[16];
    Matrix_BuildTransform(m, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    ResultArray(result, m, 16);
}
BUILTIN_DEFINITION(matrix_build_lookat) {
    float eye[3], to[3], up[3];
    // The nine arguments are three consecutive triples: eye at 0 to 2, target at 3 to 5, up vector
    // at 6 to 8.
    for (int i = 0; i < 3; ++i) {
        eye[i] = QBGetFloat(args, i);
        to[i] = QBGetFloat(args, 3 + i);
        up[i] = QBGetFloat(args, 6 + i);
    }
    float m[16];
    Matrix_BuildLookAt(m, eye, to, up);
    ResultArray(result, m, 16);
}
BUILTIN_DEFINITION(matrix_build_projection_ortho) {
    float m[16];
    Matrix_BuildOrtho(m, QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3));
    ResultArray(result, m, 16);
}
BUILTIN_DEFINITION(matrix_build_projection_perspective) {
    const float w = QBGetFloat(args, 0), h = QBGetFloat(args, 1);
    // Only an exact zero is refused; negative sizes go on to Matrix_BuildPerspective.
    if (w == 0 || h == 0) return MxFatal("matrix_build_projection_perspective() - can't have width or height of zero");
    float m[16];
    Matrix_BuildPerspective(m, w, h, QBGetFloat(args, 2), QBGetFloat(args, 3));
    ResultArray(result, m, 16);
}
BUILTIN_DEFINITION(matrix_build_projection_perspective_fov) {
    const float fov = QBGetFloat(args, 0), aspect = QBGetFloat(args, 1);
    if (fov == 0 || aspect == 0)
        return MxFatal("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    float m[16];
    // The script gives the angle in degrees, so 60 arrives as about 1.0472 radians. The literal is
    // the same float value as k in Matrix_BuildTransform.
    Matrix_BuildPerspectiveFov(m, fov * 0.01745329238474369f, aspect, QBGetFloat(args, 2), QBGetFloat(args, 3));
    ResultArray(result, m, 16);
}
BUILTIN_DEFINITION(matrix_multiply) {
    if (argc != 2) return MxFatal("Illegal argument count");
    // Two messages tell the cases apart: a value without a first row is a wrong type, a first row
    // of fewer than 16 values an illegal matrix.
    if (FirstRow(args[0]) == nullptr || FirstRow(args[1]) == nullptr) return MxFatal("Illegal argument type");
    float a[16], b[16], m[16];
    if (!ReadMatrix(args[0], a) || !ReadMatrix(args[1], b)) return MxFatal("Illegal matrix");
    Matrix_Multiply(m, a, b);
    ResultArray(result, m, 16);
}
BUILTIN_DEFINITION(matrix_transform_vertex) {
    if (argc < 4 || FirstRow(args[0]) == nullptr) return MxFatal("Illegal argument type");
    float m[16];
    // A row too short to hold a matrix is refused rather than read past its end.
    if (!ReadMatrix(args[0], m)) return MxFatal("Illegal matrix");
    const float x = QBGetFloat(args, 1), y = QBGetFloat(args, 2), z = QBGetFloat(args, 3);
    // The point is a row vector with a fourth component of 1, so m[12] to m[14] are added as the
    // translation. The fourth output is neither computed nor divided by: a projection matrix gives
    // undivided coordinates here.
    const float out[3] = {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                          m[2] * x + m[6] * y + m[10] * z + m[14]};
    ResultArray(result, out, 3);
}
// Derives six planes from the current view and projection matrices and keeps them in g_Frustum.
// The planes do not follow later matrix changes, so a script calls this again after moving its
// camera and before frustum_test_sphere.
BUILTIN_DEFINITION(frustum_build) {
    float view[16], projection[16], m[16];
    Graphics_GetMatrix(kMatrixView, view);
    Graphics_GetMatrix(kMatrixProjection, projection);
    Matrix_Multiply(m, view, projection);
    // For row vectors, each clip coordinate is the point's dot product with one column, so the
    // planes are built from columns and not from rows.
    auto column = [&m](int j, float* c) {
        for (int r = 0; r < 4; ++r) c[r] = m[r * 4 + j];
    };
    float c0[4], c1[4], c2[4], c3[4];
    column(0, c0);
    column(1, c1);
    column(2, c2);
    column(3, c3);
    for (int i = 0; i < 4; ++i) {
        // Each plane is positive on the inside. The order is left, right, top, bottom, near, far.
        // With an identity product the first plane is {1, 0, 0, 1}, which says x + 1 >= 0, or x >=
        // -1.
        g_Frustum[0][i] = c3[i] + c0[i];
        g_Frustum[1][i] = c3[i] - c0[i];
        g_Frustum[2][i] = c3[i] - c1[i];
        g_Frustum[3][i] = c3[i] + c1[i];
        // The near plane is the z column alone because clip depth runs from 0 to w here, not from
        // -w to w.
        g_Frustum[4][i] = c2[i];
        g_Frustum[5][i] = c3[i] - c2[i];
    }
    for (auto& p : g_Frustum) {
        // Dividing by the normal's length turns the plane equation into a distance that can be
        // compared with a radius: {2, 0, 0, 4} becomes {1, 0, 0, 2}. A plane whose normal is zero
        // is left as it is, which avoids a division by zero.
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (length > 0)
            for (float& v : p) v /= length;
    }
    Builtin_SetReal(result, 0);
}
BUILTIN_DEFINITION(frustum_test_sphere) {
    const float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1), z = QBGetFloat(args, 2), r = QBGetFloat(args, 3);
    // The sphere is out once it lies wholly behind one plane: at distance -3 a radius of 2 gives
    // -1 and the answer 0, a radius of 3 gives 0 and passes. The test is conservative, since a
    // sphere beyond a corner can pass every plane. With the all-zero planes before a
    // frustum_build, a radius of 0 or more answers 1.
    for (const auto& p : g_Frustum)
        if (p[0] * x + p[1] * y + p[2] * z + p[3] + r < 0) return Builtin_SetReal(result, 0);
    Builtin_SetReal(result, 1);
}

// ---- The matrix stack (layer mode) ------------------------------------------------

BUILTIN_DEFINITION(matrix_stack_push) {
    MatrixStackState& s = g_MatrixStack;
    // The base is slot 0, so fifty pushes fit; the test comes before top moves, which keeps the
    // index inside slots.
    if (s.top >= kMatrixStackTop) return MxFatal("matrix_stack_push() - stack is full");
    if (argc == 0) {
        // Without an argument the current matrix is duplicated, so the script can change the new
        // top and come back to the old one with a pop.
        ++s.top;
        std::memcpy(s.slots[s.top], s.slots[s.top - 1], sizeof s.slots[0]);
        return;
    }
    // A refused argument leaves the stack as it was: a slot pushed without a
    // matrix would hold whatever an earlier push left there.
    if (argc == 1 && args[0].Kind() != VALUE_ARRAY) return MxError("matrix_stack_push() - argument must be matrix");
    float m[16];
    // Given more than one argument, the kind test above does not apply; a first argument that is
    // no array is then refused here, with a fatal report.
    if (!ReadMatrix(args[0], m)) return MxFatal("matrix_stack_multiply() - matrix not valid");
    ++s.top;
    // The earlier top is the left operand and the argument the right one, the same order as view
    // and projection in frustum_build.
    Matrix_Multiply(s.slots[s.top], s.slots[s.top - 1], m);
}
BUILTIN_DEFINITION(matrix_stack_pop) {
    MatrixStackState& s = g_MatrixStack;
    // Popping at the base does not go below it: top returns to 0 and the base becomes the
    // identity, so a matrix put there by matrix_stack_set is lost.
    if (--s.top < 0) {
        s.top = 0;
        Matrix_Identity(s.slots[0]);
    }
}
BUILTIN_DEFINITION(matrix_stack_set) {
    if (argc != 1 || args[0].Kind() != VALUE_ARRAY) return MxError("matrix_stack_set() - expects matrix");
    float m[16];
    if (!ReadMatrix(args[0], m)) return MxFatal("matrix_stack_set() - Illegal matrix");
    // Replaces the current matrix in place; the depth does not change. The local copy means a
    // refused argument leaves the slot untouched.
    std::memcpy(g_MatrixStack.slots[g_MatrixStack.top], m, sizeof m);
}
BUILTIN_DEFINITION(matrix_stack_clear) {
    // Only the base is rewritten. Higher slots keep old matrices, which is harmless because a push
    // fills its slot before it can be read as the top.
    g_MatrixStack.top = 0;
    Matrix_Identity(g_MatrixStack.slots[0]);
}
BUILTIN_DEFINITION(matrix_stack_top) { ResultArray(result, g_MatrixStack.slots[g_MatrixStack.top], 16); }
BUILTIN_DEFINITION(matrix_stack_is_empty) {
    if (g_MatrixStack.top == 0) Builtin_SetReal(result, 1);
}

// ---- World transforms (not layer mode) ---------------------------------------------

BUILTIN_DEFINITION(d3d_transform_set_identity) { Transform_SetIdentity(); }
BUILTIN_DEFINITION(d3d_transform_set_translation) {
    Transform_SetTranslation(QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2));
}
BUILTIN_DEFINITION(d3d_transform_set_scaling) {
    Transform_SetScaling(QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2));
}
BUILTIN_DEFINITION(d3d_transform_set_rotation_x) { Transform_SetRotationX(QBGetFloat(args, 0)); }
BUILTIN_DEFINITION(d3d_transform_set_rotation_y) { Transform_SetRotationY(QBGetFloat(args, 0)); }
BUILTIN_DEFINITION(d3d_transform_set_rotation_z) { Transform_SetRotationZ(QBGetFloat(args, 0)); }
BUILTIN_DEFINITION(d3d_transform_set_rotation_axis) {
    Transform_SetRotationAxis(QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3));
}
BUILTIN_DEFINITION(d3d_transform_add_translation) {
    Transform_AddTranslation(QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2));
}
BUILTIN_DEFINITION(d3d_transform_add_scaling) {
    Transform_AddScaling(QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2));
}
BUILTIN_DEFINITION(d3d_transform_add_rotation_x) { Transform_AddRotationX(QBGetFloat(args, 0)); }
BUILTIN_DEFINITION(d3d_transform_add_rotation_y) { Transform_AddRotationY(QBGetFloat(args, 0)); }
BUILTIN_DEFINITION(d3d_transform_add_rotation_z) { Transform_AddRotationZ(QBGetFloat(args, 0)); }
BUILTIN_DEFINITION(d3d_transform_add_rotation_axis) {
    Transform_AddRotationAxis(QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3));
}
BUILTIN_DEFINITION(d3d_transform_stack_clear) { TransformStack_Clear(); }
BUILTIN_DEFINITION(d3d_transform_stack_empty) { Builtin_SetReal(result, TransformStack_IsEmpty() ? 1 : 0); }
BUILTIN_DEFINITION(d3d_transform_stack_push) { Builtin_SetReal(result, TransformStack_Push() ? 1 : 0); }
BUILTIN_DEFINITION(d3d_transform_stack_pop) { Builtin_SetReal(result, TransformStack_Pop() ? 1 : 0); }
BUILTIN_DEFINITION(d3d_transform_stack_top) { Builtin_SetReal(result, TransformStack_Top() ? 1 : 0); }
BUILTIN_DEFINITION(d3d_transform_stack_discard) { Builtin_SetReal(result, TransformStack_Discard() ? 1 : 0); }
BUILTIN_DEFINITION(d3d_transform_vertex) {
    float v[3] = {QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2)};
    // Transform_Vertex gets the three components by address and writes its answer over them, so v
    // is both its input and the array returned.
    Transform_Vertex(&v[0], &v[1], &v[2]);
    ResultArray(result, v, 3);
}

}  // namespace

void InitD3DTransformFunctions() {
    // In each row the third value is the number of arguments, which has to agree with the highest
    // index the body reads.
    static constexpr BuiltinRow kRows[] = {
        {"d3d_transform_set_identity", F_d3d_transform_set_identity, 0, 0},
        {"d3d_transform_set_translation", F_d3d_transform_set_translation, 3, 0},
        {"d3d_transform_set_scaling", F_d3d_transform_set_scaling, 3, 0},
        {"d3d_transform_set_rotation_x", F_d3d_transform_set_rotation_x, 1, 0},
        {"d3d_transform_set_rotation_y", F_d3d_transform_set_rotation_y, 1, 0},
        {"d3d_transform_set_rotation_z", F_d3d_transform_set_rotation_z, 1, 0},
        {"d3d_transform_set_rotation_axis", F_d3d_transform_set_rotation_axis, 4, 0},
        {"d3d_transform_add_translation", F_d3d_transform_add_translation, 3, 0},
        {"d3d_transform_add_scaling", F_d3d_transform_add_scaling, 3, 0},
        {"d3d_transform_add_rotation_x", F_d3d_transform_add_rotation_x, 1, 0},
        {"d3d_transform_add_rotation_y", F_d3d_transform_add_rotation_y, 1, 0},
        {"d3d_transform_add_rotation_z", F_d3d_transform_add_rotation_z, 1, 0},
        {"d3d_transform_add_rotation_axis", F_d3d_transform_add_rotation_axis, 4, 0},
        {"d3d_transform_stack_clear", F_d3d_transform_stack_clear, 0, 0},
        {"d3d_transform_stack_empty", F_d3d_transform_stack_empty, 0, 0},
        {"d3d_transform_stack_push", F_d3d_transform_stack_push, 0, 0},
        {"d3d_transform_stack_pop", F_d3d_transform_stack_pop, 0, 0},
        {"d3d_transform_stack_top", F_d3d_transform_stack_top, 0, 0},
        {"d3d_transform_stack_discard", F_d3d_transform_stack_discard, 0, 0},
        {"d3d_transform_vertex", F_d3d_transform_vertex, 3, 0},
    };
    Function_AddTable(kRows);
}

void InitMatrixFunctions() {
    // READS_ONLY belongs to bodies that compute from their arguments alone. matrix_set and
    // frustum_build go without it because they change the device's matrix and g_Frustum. A body
    // marked this way should report through MxFatal, so that a watch can fail without ending the
    // game.
    static constexpr BuiltinRow kRows[] = {
        {"matrix_get", F_matrix_get, 1, 0},
        {"matrix_set", F_matrix_set, 2, 0},
        {"matrix_build_identity", F_matrix_build_identity, 0, 0, READS_ONLY},
        // These three judge their own count: a fatal report for the first two, a
        // plain one for the stack's set.
        {"matrix_build", F_matrix_build, 9, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"matrix_build_lookat", F_matrix_build_lookat, 9, 0, READS_ONLY},
        {"matrix_build_projection_ortho", F_matrix_build_projection_ortho, 4, 0, READS_ONLY},
        {"matrix_build_projection_perspective", F_matrix_build_projection_perspective, 4, 0, READS_ONLY},
        {"matrix_build_projection_perspective_fov", F_matrix_build_projection_perspective_fov, 4, 0, READS_ONLY},
        {"matrix_multiply", F_matrix_multiply, 2, 0, READS_ONLY, false, CHECKS_ITS_COUNT},
        {"matrix_transform_vertex", F_matrix_transform_vertex, 4, 0, READS_ONLY},
        {"frustum_build", F_frustum_build, 0, 0},
        {"frustum_test_sphere", F_frustum_test_sphere, 4, 0},
    };
    Function_AddTable(kRows);
}

void InitMatrixStackFunctions() {
    // The count of -1 goes with a body that looks at argc itself: matrix_stack_push accepts no
    // argument or a matrix.
    static constexpr BuiltinRow kRows[] = {
        {"matrix_stack_push", F_matrix_stack_push, -1, 0},
        {"matrix_stack_pop", F_matrix_stack_pop, 0, 0},
        {"matrix_stack_set", F_matrix_stack_set, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"matrix_stack_clear", F_matrix_stack_clear, 0, 0},
        {"matrix_stack_top", F_matrix_stack_top, 0, 0},
        {"matrix_stack_is_empty", F_matrix_stack_is_empty, 0, 0},
    };
    Function_AddTable(kRows);
}

// The same steps as matrix_stack_clear, for callers in C++.
void MatrixStack_Reset() {
    g_MatrixStack.top = 0;
    Matrix_Identity(g_MatrixStack.slots[0]);
}
