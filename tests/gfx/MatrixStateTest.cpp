// The matrix, frustum and matrix-stack built-ins and the gpu_* state
// built-ins, through the registry as the 3D group registers them in layer mode.
#include <cmath>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "data/DS_Map.h"
#include "data/Function_Data_Structures.h"
#include "gfx/Function_Matrix.h"
#include "support/BuiltinLookup.h"

namespace {

// Checks the matrix, frustum, matrix-stack and GPU state built-ins by looking each one up by name
// and calling it as a script would. The fixture registers them before a test and empties the
// registry afterwards. Call runs a built-in and leaves its result in last, which Values then
// unpacks when the result is an array, so Values has to be read before the next Call. Numeric
// answers come back from Call directly, while refusals are checked through the error text that
// Errors gathers. The matrix stack, frustum planes and GPU states are global, so some checks read
// them directly rather than through a built-in.
class MatrixStateTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        Function_Clear();
        InitMatrixFunctions();
        InitMatrixStackFunctions();
        InitGPUStateFunctions();
        // The stack is global and outlives a test; the depth checks, such as top being 1 after one
        // push, count from an empty stack.
        MatrixStack_Reset();
    }
    void TearDown() override {
        Function_Clear();
        g_Frustum[0][0] = 0;
        // Planes left by frustum_build would carry into the next test. All zeros is the unbuilt
        // state, in which a sphere at any distance counts as inside.
        for (auto& p : g_Frustum)
            for (float& v : p) v = 0;
        GfxTest::TearDown();
    }

    // Calls a built-in; the result is kept in last (released at the next call).
    TypedValue last = TypedValue_Undefined();
    // Takes over the arguments and releases them after the call, so a caller must not use them
    // again. The previous result is freed first because last is handed to the built-in as its
    // result slot. The error latch and pending room are put back so that one refused call does not
    // affect the next. A result that is not a real gives -98, which keeps it apart from the -1
    // that setters answer.
    double Call(const char* name, std::vector<TypedValue> args) {
        const TBuiltinFunction f = FindBuiltin(name).function;
        TypedValue_Free(last);
        f(last, nullptr, nullptr, int(args.size()), args.data());
        for (TypedValue& a : args) TypedValue_Release(a);
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        return last.Kind() == VALUE_REAL ? last.real : -98;
    }
    // Reads only the first row and takes each item as a real. A result that is not an array gives
    // an empty list, which then fails the size check in ExpectNear.
    std::vector<double> Values() const {
        std::vector<double> out;
        if (last.Kind() != VALUE_ARRAY) return out;
        const RefArrayRow& row = last.arr->rows[0];
        for (int32_t i = 0; i < row.length; ++i) out.push_back(row.items[i].real);
        return out;
    }
    static TypedValue R(double d) { return TypedValue_FromReal(d); }
    ~MatrixStateTest() override { TypedValue_Free(last); }
};

const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The size check comes first because the loop indexes expected by the length of actual. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << "element " << i;
}

TEST_F(MatrixStateTest, BuiltMatricesAreTheIdentityATranslationAndAQuarterTurn) {
    Call("matrix_build", {R(0), R(0), R(0), R(0), R(0), R(0), R(1), R(1), R(1)});
    ExpectNear(Values(), kIdentity);
    Call("matrix_build_identity", {});
    ExpectNear(Values(), kIdentity);
    Call("matrix_build", {R(10), R(20), R(30), R(0), R(0), R(0), R(1), R(1), R(1)});
    // The offset sits in elements 12 to 14, the last row, so a vertex is multiplied as a row
    // vector on the left of the matrix.
    ExpectNear(Values(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1});
    Call("matrix_build", {R(0), R(0), R(0), R(0), R(0), R(90), R(1), R(1), R(1)});
    const std::vector<double> turn = Values();
    // At 90 degrees the cosine is 0 and the sine 1, and the first row (0, -1, 0) is where the x
    // axis ends up.
    ExpectNear(turn, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // (1, 0, 0) goes to (0, -1, 0).
    Call("matrix_transform_vertex", {RealArray(turn), R(1), R(0), R(0)});
    ExpectNear(Values(), {0, -1, 0});
    // Multiplying by the identity changes nothing.
    Call("matrix_multiply", {RealArray(turn), RealArray(kIdentity)});
    ExpectNear(Values(), turn);
    // The device's world matrix round trip.
    Call("matrix_set", {R(2), RealArray(turn)});
    Call("matrix_get", {R(2)});
    ExpectNear(Values(), turn);
    EXPECT_EQ(Errors(), "");
}

TEST_F(MatrixStateTest, BadMatrixArgumentsAreReportedAndChangeNothing) {
    // Puts a known matrix in place, so that the final matrix_get shows whether the refused
    // matrix_set with two elements wrote anything.
    Call("matrix_set", {R(2), RealArray(kIdentity)});
    struct Case {
        const char* name;
        std::vector<TypedValue> args;
        const char* text;
    };
    std::vector<Case> cases;
    cases.push_back({"matrix_transform_vertex", {R(3), R(1), R(0), R(0)}, "Illegal argument type"});
    cases.push_back({"matrix_transform_vertex", {RealArray({1, 2, 3}), R(1), R(0), R(0)}, "Illegal matrix"});
    cases.push_back({"matrix_set", {R(2), RealArray({1, 2})}, "Illegal matrix"});
    cases.push_back({"matrix_get", {R(3)}, "Illegal matrix type"});
    cases.push_back({"matrix_multiply", {RealArray(kIdentity), R(1)}, "Illegal argument type"});
    cases.push_back({"matrix_build", {R(0), R(0)}, "Illegal argument count or type"});
    cases.push_back({"matrix_build_projection_perspective", {R(0), R(1), R(1), R(10)},
                     "matrix_build_projection_perspective() - can't have width or height of zero"});
    for (Case& c : cases) {
        // Errors accumulate over the cases, so the search starts where this case's text begins.
        // Otherwise the second "Illegal matrix" case would pass on the message left by the first.
        const size_t mark = Errors().size();
        Call(c.name, std::move(c.args));
        EXPECT_NE(Errors().find(c.text, mark), std::string::npos) << c.name << ": " << c.text;
    }
    Call("matrix_get", {R(2)});
    ExpectNear(Values(), kIdentity);
}

TEST_F(MatrixStateTest, TheMatrixStackHoldsFiftyAboveItsBaseAndRefusesWithoutMovingOnBadInput) {
    const std::vector<double> shift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    Call("matrix_stack_push", {RealArray(shift)});
    Call("matrix_stack_top", {});
    ExpectNear(Values(), shift);
    // A refused push leaves the depth as it was.
    Call("matrix_stack_push", {R(4)});
    EXPECT_NE(Errors().find("matrix_stack_push() - argument must be matrix"), std::string::npos);
    Call("matrix_stack_push", {RealArray({1, 2, 3})});
    EXPECT_NE(Errors().find("matrix_stack_multiply() - matrix not valid"), std::string::npos);
    EXPECT_EQ(g_MatrixStack.top, 1);
    Call("matrix_stack_top", {});
    ExpectNear(Values(), shift);

    // One matrix is already pushed, so 49 more bring top from 1 to 50, the last depth allowed.
    for (int i = 1; i < 50; ++i) Call("matrix_stack_push", {});
    EXPECT_EQ(g_MatrixStack.top, 50);
    Call("matrix_stack_push", {});
    EXPECT_NE(Errors().find("matrix_stack_push() - stack is full"), std::string::npos);
    EXPECT_EQ(g_MatrixStack.top, 50);
    Call("matrix_stack_clear", {});
    EXPECT_EQ(Call("matrix_stack_is_empty", {}), 1);
    // After the clear the top entry is the base, so this writes shift there. Without it the
    // identity check below would pass even if the pop did nothing.
    Call("matrix_stack_set", {RealArray(shift)});
    Call("matrix_stack_pop", {});  // below the base: the base becomes the identity
    Call("matrix_stack_top", {});
    ExpectNear(Values(), kIdentity);
}

TEST_F(MatrixStateTest, FrustumTestsSpheresAgainstTheViewsPlanes) {
    // Before a build every sphere is inside.
    EXPECT_EQ(Call("frustum_test_sphere", {R(1e6), R(0), R(0), R(0)}), 1);
    float ortho[16];
    Call("matrix_build_projection_ortho", {R(200), R(100), R(1), R(1000)});
    const std::vector<double> p = Values();
    for (int i = 0; i < 16; ++i) ortho[i] = float(p[size_t(i)]);
    Graphics_SetMatrix(kMatrixProjection, ortho);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics_SetMatrix(kMatrixView, identity);
    // The planes are worked out here from the current view and projection, so both must be set
    // before this call.
    Call("frustum_build", {});
    EXPECT_EQ(Call("frustum_test_sphere", {R(0), R(0), R(10), R(1)}), 1);
    // The view is 200 wide, so its side plane lies at x = 100 and a centre at 500 is 400 beyond
    // it. Radius 1 falls short of the plane, while radius 450 below reaches across it.
    EXPECT_EQ(Call("frustum_test_sphere", {R(500), R(0), R(10), R(1)}), 0);
    EXPECT_EQ(Call("frustum_test_sphere", {R(500), R(0), R(10), R(450)}), 1);
}

TEST_F(MatrixStateTest, GpuStatesRoundTripThroughAMapAndSettersAnswerMinusOne) {
    EXPECT_EQ(Call("gpu_set_blendmode", {R(1)}), -1);
    EXPECT_EQ(Call("gpu_get_blendmode", {}), 1);
    EXPECT_EQ(Call("gpu_set_blendmode_ext_sepalpha", {R(5), R(6), R(2), R(2)}), -1);
    // Separate blend factors match no simple mode, and the getter answers -1 for that.
    EXPECT_EQ(Call("gpu_get_blendmode", {}), -1);
    EXPECT_EQ(Call("gpu_set_colorwriteenable", {R(1), R(0), R(5), R(0)}), -1);
    // Red is bit 1 and blue bit 4, giving 5. The argument 5 for blue merely counts as on.
    EXPECT_EQ(GPUState_GetRenderState(RS_ColourWriteMask), 5u);
    Call("gpu_set_colorwriteenable", {RealArray({1, 1, 1, 1})});
    EXPECT_EQ(GPUState_GetRenderState(RS_ColourWriteMask), 15u);
    Call("gpu_set_fog", {R(1), R(0x0000FF), R(10), R(200)});
    Call("gpu_set_fog", {R(0), R(0x00FF00), R(1), R(2)});
    Call("gpu_get_fog", {});
    // The colour 0x0000FF reads back with its red and blue bytes swapped and full alpha, as
    // 0xFFFF0000. The second call turned fog off, and its other arguments were ignored.
    ExpectNear(Values(), {0, double(0xFFFF0000u), 10, 200});  // colour, start and end kept
    const size_t mark = Errors().size();
    EXPECT_EQ(Call("gpu_set_texfilter_ext", {R(9), R(1)}), -1);
    // A setter answers -1 either way, so the unchanged error length is what shows that stage 9
    // raises no message.
    EXPECT_EQ(Errors().size(), mark);
    Call("gpu_set_zfunc", {});
    EXPECT_NE(Errors().find("gpu_set_zfunc() - should be passed a single parameter"), std::string::npos);
    Call("gpu_set_blendenable", {});
    EXPECT_NE(Errors().find("gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)"),
              std::string::npos);

    // get_state then set_state on the same map leaves every state as it was.
    Call("gpu_set_texfilter_ext", {R(2), R(1)});
    Call("gpu_set_cullmode", {R(2)});
    const int32_t map = int32_t(Call("gpu_get_state", {}));
    CDS_Map* m = GetDsMapFromIndex(map);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Size(), 18 + 32);
    GPUStateEntry before;
    for (int i = 0; i < kRenderStateCount; ++i) before.render[i] = GPUState_GetRenderState(i);
    // Slots run four to a stage: slot 9, for example, is state 1 of stage 2.
    for (int i = 0; i < kSamplerSlotCount; ++i) before.sampler[i] = GPUState_GetSamplerState(i / 4, i % 4);
    // Moves states away from the saved ones, so that the comparison after gpu_set_state fails if
    // nothing is restored.
    Call("gpu_set_cullmode", {R(0)});
    Call("gpu_set_texfilter", {R(0)});
    Call("gpu_set_fog", {R(1), R(0xFFFFFF), R(3), R(4)});
    Call("gpu_set_state", {R(map)});
    for (int i = 0; i < kRenderStateCount; ++i) EXPECT_EQ(GPUState_GetRenderState(i), before.render[i]) << i;
    for (int i = 0; i < kSamplerSlotCount; ++i) EXPECT_EQ(GPUState_GetSamplerState(i / 4, i % 4), before.sampler[i]) << i;
    // Filtering switched on is stored as 0, so stage 2 has its earlier setting back.
    EXPECT_EQ(GPUState_GetSamplerState(2, SS_MagFilter), 0u);
    DsMapDestroyDirect(map);

    // A map of one sampler key sets that stage only.
    Call("gpu_set_texfilter", {R(1)});
    const int32_t one = CreateDsMap(0);
    GetDsMapFromIndex(one)->AddKeyValue("magfilter3", 1, nullptr);
    Call("gpu_set_state", {R(one)});
    EXPECT_EQ(GPUState_GetSamplerState(3, SS_MagFilter), 1u);
    EXPECT_EQ(GPUState_GetSamplerState(3, SS_MinFilter), 0u);
    EXPECT_EQ(GPUState_GetSamplerState(4, SS_MagFilter), 0u);
    DsMapDestroyDirect(one);
    // The map has just been destroyed, so its old index must be refused.
    Call("gpu_set_state", {R(one)});
    EXPECT_NE(Errors().find("gpu_set_state() - ds_map index is invalid"), std::string::npos);
}

TEST_F(MatrixStateTest, AnUnbalancedPopLeavesBlendingAndColourWritesAsTheyWere) {
    Call("gpu_set_blendenable", {R(1)});
    Call("gpu_pop_state", {});
    EXPECT_EQ(Call("gpu_get_blendenable", {}), 1);
    Call("gpu_get_colorwriteenable", {});
    ExpectNear(Values(), {1, 1, 1, 1});
    // A balanced pair after the stray pop: blending is on when pushed, and the pop undoes the 0
    // set in between.
    Call("gpu_push_state", {});
    Call("gpu_set_blendenable", {R(0)});
    Call("gpu_pop_state", {});
    EXPECT_EQ(Call("gpu_get_blendenable", {}), 1);
}

}  // namespace
