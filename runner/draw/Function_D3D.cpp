// The 3D mode, primitive, shape, projection and model built-ins of the 3D
// group (registered without layers only).
#include <cmath>

#include "core/Argument_Read.h"
#include "core/Console.h"
#include "core/Function.h"
#include "data/File_Area.h"
#include "draw/Function_Graphic.h"
#include "draw/Model3D.h"
#include "draw/Prim3D.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Texture_Argument.h"

namespace {

// Unpacks script arguments and passes them to the transform, GPU state, Prim3D and Model3D layers,
// keeping no state of its own. The d3d_draw and d3d_vertex calls go straight to Prim3D, between a
// begin and an end for the vertices. The d3d_model calls instead pack the same kind of values into
// a numbered record, 0 to 15, added to the model named by their first argument. No body checks its
// argument count, so each row in the two tables has to match the highest index its function reads.
float D3Arg(TypedValue* args, int i) { return QBGetFloat(args, i); }
// Textures get a reader of their own and stay double on the way through. A float holds whole
// numbers exactly only up to 16777216, so passing a handle through D3Arg could change it.
double D3Texture(TypedValue* args, int i) { return TextureArgument_Handle(args, i); }

// This and d3d_end answer 1; the other mode setters below leave the result untouched.
BUILTIN_DEFINITION(d3d_start) {
    Graphics_Set3DMode(true);
    Builtin_SetReal(result, 1);
}
BUILTIN_DEFINITION(d3d_end) {
    Graphics_Set3DMode(false);
    Builtin_SetReal(result, 1);
}
BUILTIN_DEFINITION(d3d_set_perspective) { Graphics_SetPerspectiveFlag(QBGetBool(args, 0)); }
BUILTIN_DEFINITION(d3d_set_hidden) { GPUState_SetHiddenSurface(QBGetBool(args, 0)); }
BUILTIN_DEFINITION(d3d_set_depth) { Graphics_SetDepth(D3Arg(args, 0)); }
BUILTIN_DEFINITION(d3d_set_shading) { GPUState_SetShading(QBGetBool(args, 0)); }
// The order is the switch, the colour, then two numbers passed on as 16-bit values.
BUILTIN_DEFINITION(d3d_set_fog) {
    // The colour is read as a real and rounded before it becomes unsigned, unlike the vertex
    // calls, which read theirs with QBGetInt32.
    const double colour = std::nearbyint(QBGetReal(args, 1));
    // The casts keep only 16 bits, so the last two arguments should lie within -32768 to 32767;
    // 40000 would arrive as -25536.
    GPUState_SetFog(QBGetBool(args, 0), Real_ArgumentUint32(colour), int16_t(QBGetInt32(args, 2)),
                    int16_t(QBGetInt32(args, 3)));
}
BUILTIN_DEFINITION(d3d_set_culling) { GPUState_SetCulling(QBGetBool(args, 0)); }
BUILTIN_DEFINITION(d3d_set_zwriteenable) { GPUState_SetZWrite(QBGetBool(args, 0)); }

// The untextured form passes -1.0 where the textured one passes a handle, so both share
// Prim3D_Begin.
BUILTIN_DEFINITION(d3d_primitive_begin) { Prim3D_Begin(QBGetInt32(args, 0), -1.0); }
BUILTIN_DEFINITION(d3d_primitive_begin_texture) { Prim3D_Begin(QBGetInt32(args, 0), D3Texture(args, 1)); }
BUILTIN_DEFINITION(d3d_primitive_end) { Prim3D_End(); }
BUILTIN_DEFINITION(d3d_vertex) { Prim3D_Vertex(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2)); }
// The colour is read as an integer and the value after it as a float. Each colour form below ends
// with this same pair, so in the model versions only the index moves.
BUILTIN_DEFINITION(d3d_vertex_colour) {
    Prim3D_VertexColour(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), QBGetInt32(args, 3), D3Arg(args, 4));
}
BUILTIN_DEFINITION(d3d_vertex_texture) {
    Prim3D_VertexTexture(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4));
}
BUILTIN_DEFINITION(d3d_vertex_texture_colour) {
    Prim3D_VertexTextureColour(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4),
                               QBGetInt32(args, 5), D3Arg(args, 6));
}
// The normal forms put three more floats directly after the position, ahead of texture coordinates
// and colour.
BUILTIN_DEFINITION(d3d_vertex_normal) {
    Prim3D_VertexNormal(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4), D3Arg(args, 5));
}
BUILTIN_DEFINITION(d3d_vertex_normal_colour) {
    Prim3D_VertexNormalColour(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4), D3Arg(args, 5),
                              QBGetInt32(args, 6), D3Arg(args, 7));
}
BUILTIN_DEFINITION(d3d_vertex_normal_texture) {
    Prim3D_VertexNormalTexture(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4), D3Arg(args, 5),
                               D3Arg(args, 6), D3Arg(args, 7));
}
// The longest form shows the full order: 0 to 2 position, 3 to 5 normal, 6 and 7 texture
// coordinates, 8 colour, 9 the closing float. The shorter forms leave groups out and close up the
// gap.
BUILTIN_DEFINITION(d3d_vertex_normal_texture_colour) {
    Prim3D_VertexNormalTextureColour(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4),
                                     D3Arg(args, 5), D3Arg(args, 6), D3Arg(args, 7), QBGetInt32(args, 8), D3Arg(args, 9));
}

// Six corner values, the texture at 6, then the two repeats at 7 and 8. The wall and the floor use
// the same layout.
BUILTIN_DEFINITION(d3d_draw_block) {
    Prim3D_DrawBlock(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4), D3Arg(args, 5),
                     D3Texture(args, 6), D3Arg(args, 7), D3Arg(args, 8));
}
// Follows the block layout and adds a switch at 9 and a whole number at 10; the cone is the same.
BUILTIN_DEFINITION(d3d_draw_cylinder) {
    Prim3D_DrawCylinder(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4), D3Arg(args, 5),
                        D3Texture(args, 6), D3Arg(args, 7), D3Arg(args, 8), QBGetBool(args, 9), QBGetInt32(args, 10));
}
BUILTIN_DEFINITION(d3d_draw_cone) {
    Prim3D_DrawCone(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4), D3Arg(args, 5),
                    D3Texture(args, 6), D3Arg(args, 7), D3Arg(args, 8), QBGetBool(args, 9), QBGetInt32(args, 10));
}
// Has no switch, so its whole number sits at 9, not at 10 as for the cylinder.
BUILTIN_DEFINITION(d3d_draw_ellipsoid) {
    Prim3D_DrawEllipsoid(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4), D3Arg(args, 5),
                         D3Texture(args, 6), D3Arg(args, 7), D3Arg(args, 8), QBGetInt32(args, 9));
}
BUILTIN_DEFINITION(d3d_draw_wall) {
    Prim3D_DrawWall(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4), D3Arg(args, 5),
                    D3Texture(args, 6), D3Arg(args, 7), D3Arg(args, 8));
}
BUILTIN_DEFINITION(d3d_draw_floor) {
    Prim3D_DrawFloor(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4), D3Arg(args, 5),
                     D3Texture(args, 6), D3Arg(args, 7), D3Arg(args, 8));
}

BUILTIN_DEFINITION(d3d_set_projection) {
    Graphics_SetProjection(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4), D3Arg(args, 5),
                           D3Arg(args, 6), D3Arg(args, 7), D3Arg(args, 8));
}
// Takes the nine values of d3d_set_projection and four more, 13 in all, each read as a float.
BUILTIN_DEFINITION(d3d_set_projection_ext) {
    Graphics_SetProjectionExt(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4), D3Arg(args, 5),
                              D3Arg(args, 6), D3Arg(args, 7), D3Arg(args, 8), D3Arg(args, 9), D3Arg(args, 10), D3Arg(args, 11),
                              D3Arg(args, 12));
}
BUILTIN_DEFINITION(d3d_set_projection_ortho) {
    Graphics_SetProjectionOrtho(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4));
}
BUILTIN_DEFINITION(d3d_set_projection_perspective) {
    Graphics_SetProjectionPerspective(D3Arg(args, 0), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Arg(args, 4));
}

// ---- Models ---------------------------------------------------------------------

int32_t D3Model(TypedValue* args) { return QBGetInt32(args, 0); }
// Reads at single precision before widening, so a record holds what the direct calls would have
// passed: 0.1 is stored as about 0.100000001.
double D3R(TypedValue* args, int i) { return double(QBGetFloat(args, i)); }
// A record is one list of doubles, so whole numbers are widened too. Every int32 fits a double
// exactly, and nothing is lost for colours or counts.
double D3I(TypedValue* args, int i) { return double(QBGetInt32(args, i)); }
// Switches are stored as 1.0 or 0.0 for the same reason.
double D3B(TypedValue* args, int i) { return QBGetBool(args, i) ? 1.0 : 0.0; }

// The number answered here is what the other model calls take as their first argument.
BUILTIN_DEFINITION(d3d_model_create) { Builtin_SetReal(result, Model3D_Create()); }
BUILTIN_DEFINITION(d3d_model_destroy) { Model3D_Destroy(D3Model(args)); }
BUILTIN_DEFINITION(d3d_model_clear) { Model3D_Clear(D3Model(args)); }
// Answers 0 when the file is not found and 1 otherwise. The 1 says that the file was there and the
// load was called; nothing that Model3D_Load may answer is looked at.
BUILTIN_DEFINITION(d3d_model_load) {
    const char* name = QBGetString(args, 1);
    // The null test must come first, as both lookups are given the name. The save area is asked
    // before the bundle, and one hit is enough. On failure the function leaves before the load, so
    // the model is not touched.
    if (name == nullptr || (!SaveFile_Exists(name) && !BundleFile_Exists(name))) {
        // A null name is replaced before printing, because %s must not be given a null pointer.
        dbg_csol->Output("d3d_model_load - unable to find file %s\n", name != nullptr ? name : "");
        Builtin_SetReal(result, 0);
        return;
    }
    Model3D_Load(D3Model(args), name);
    Builtin_SetReal(result, 1);
}
BUILTIN_DEFINITION(d3d_model_save) { Model3D_Save(D3Model(args), QBGetString(args, 1)); }
// The texture is given once here for the whole model, which is why none of the model shape or
// begin calls takes one.
BUILTIN_DEFINITION(d3d_model_draw) {
    Model3D_Draw(D3Model(args), D3Arg(args, 1), D3Arg(args, 2), D3Arg(args, 3), D3Texture(args, 4));
}
// Record kind 0 opens a primitive and holds its kind as the single value. There is no textured
// form, unlike the direct calls.
BUILTIN_DEFINITION(d3d_model_primitive_begin) { Model3D_AddRecord(D3Model(args), 0, {D3I(args, 1)}); }
// Kind 1 closes the primitive and has no values, but the model number is still needed, so its row
// says 1 where d3d_primitive_end says 0.
BUILTIN_DEFINITION(d3d_model_primitive_end) { Model3D_AddRecord(D3Model(args), 1, {}); }
// Kinds 2 to 9 are the eight vertex forms, in the same order as the direct calls above. The model
// number takes index 0, so each value sits one place later: x is at 1 here and at 0 in d3d_vertex.
BUILTIN_DEFINITION(d3d_model_vertex) { Model3D_AddRecord(D3Model(args), 2, {D3R(args, 1), D3R(args, 2), D3R(args, 3)}); }
BUILTIN_DEFINITION(d3d_model_vertex_colour) {
    Model3D_AddRecord(D3Model(args), 3, {D3R(args, 1), D3R(args, 2), D3R(args, 3), D3I(args, 4), D3R(args, 5)});
}
BUILTIN_DEFINITION(d3d_model_vertex_texture) {
    Model3D_AddRecord(D3Model(args), 4, {D3R(args, 1), D3R(args, 2), D3R(args, 3), D3R(args, 4), D3R(args, 5)});
}
BUILTIN_DEFINITION(d3d_model_vertex_texture_colour) {
    // The place of an integer matters: the colour at 6 goes through D3I and its neighbours through
    // D3R. Mixing them up would cut the fractions off a coordinate.
    Model3D_AddRecord(D3Model(args), 5, {D3R(args, 1), D3R(args, 2), D3R(args, 3), D3R(args, 4), D3R(args, 5), D3I(args, 6), D3R(args, 7)});
}
BUILTIN_DEFINITION(d3d_model_vertex_normal) {
    Model3D_AddRecord(D3Model(args), 6, {D3R(args, 1), D3R(args, 2), D3R(args, 3), D3R(args, 4), D3R(args, 5), D3R(args, 6)});
}
BUILTIN_DEFINITION(d3d_model_vertex_normal_colour) {
    Model3D_AddRecord(D3Model(args), 7,
                      {D3R(args, 1), D3R(args, 2), D3R(args, 3), D3R(args, 4), D3R(args, 5), D3R(args, 6), D3I(args, 7), D3R(args, 8)});
}
BUILTIN_DEFINITION(d3d_model_vertex_normal_texture) {
    Model3D_AddRecord(D3Model(args), 8,
                      {D3R(args, 1), D3R(args, 2), D3R(args, 3), D3R(args, 4), D3R(args, 5), D3R(args, 6), D3R(args, 7), D3R(args, 8)});
}
// Ten values after the model number, the colour ninth and the closing float tenth; these are
// indices 8 and 9 of the direct form moved up by one.
BUILTIN_DEFINITION(d3d_model_vertex_normal_texture_colour) {
    Model3D_AddRecord(D3Model(args), 9,
                      {D3R(args, 1), D3R(args, 2), D3R(args, 3), D3R(args, 4), D3R(args, 5), D3R(args, 6), D3R(args, 7), D3R(args, 8),
                       D3I(args, 9), D3R(args, 10)});
}
// The shapes' eight values: the corners and the repeats.
void D3AddShape(TypedValue* args, int32_t kind) {
    // The corners are at 1 to 6 and the repeats at 7 and 8. The added model number and the missing
    // texture cancel out, so the repeats keep the indices they have in d3d_draw_block.
    Model3D_AddRecord(D3Model(args), kind,
                      {D3R(args, 1), D3R(args, 2), D3R(args, 3), D3R(args, 4), D3R(args, 5), D3R(args, 6), D3R(args, 7), D3R(args, 8)});
}
// The block, wall and floor differ only in their kind: 10, 14 and 15.
BUILTIN_DEFINITION(d3d_model_block) { D3AddShape(args, 10); }
// Cannot use D3AddShape, as its record has ten values: the eight shared ones, then the switch and
// the whole number. The cone packs the same list under kind 12.
BUILTIN_DEFINITION(d3d_model_cylinder) {
    Model3D_AddRecord(D3Model(args), 11,
                      {D3R(args, 1), D3R(args, 2), D3R(args, 3), D3R(args, 4), D3R(args, 5), D3R(args, 6), D3R(args, 7), D3R(args, 8),
                       D3B(args, 9), D3I(args, 10)});
}
BUILTIN_DEFINITION(d3d_model_cone) {
    Model3D_AddRecord(D3Model(args), 12,
                      {D3R(args, 1), D3R(args, 2), D3R(args, 3), D3R(args, 4), D3R(args, 5), D3R(args, 6), D3R(args, 7), D3R(args, 8),
                       D3B(args, 9), D3I(args, 10)});
}
// Nine values: the eight shared ones and the whole number, with no switch between them.
BUILTIN_DEFINITION(d3d_model_ellipsoid) {
    Model3D_AddRecord(D3Model(args), 13,
                      {D3R(args, 1), D3R(args, 2), D3R(args, 3), D3R(args, 4), D3R(args, 5), D3R(args, 6), D3R(args, 7), D3R(args, 8),
                       D3I(args, 9)});
}
BUILTIN_DEFINITION(d3d_model_wall) { D3AddShape(args, 14); }
BUILTIN_DEFINITION(d3d_model_floor) { D3AddShape(args, 15); }

}  // namespace

// Registers the modes, primitives, shapes and projections; the models have a separate function, so
// either set can be added without the other.
void InitD3DDrawingFunctions() {
    // Names ending in color and colour point to the same function, so a change to one spelling's
    // row, such as its count, has to be made to both. The count is one more than the highest index
    // read: d3d_set_projection_ext reads up to 12 and has 13.
    static constexpr BuiltinRow kRows[] = {
        {"d3d_start", F_d3d_start, 0, 0},
        {"d3d_end", F_d3d_end, 0, 0},
        {"d3d_set_perspective", F_d3d_set_perspective, 1, 0},
        {"d3d_set_hidden", F_d3d_set_hidden, 1, 0},
        {"d3d_set_depth", F_d3d_set_depth, 1, 0},
        {"d3d_set_shading", F_d3d_set_shading, 1, 0},
        {"d3d_set_fog", F_d3d_set_fog, 4, 0},
        {"d3d_set_culling", F_d3d_set_culling, 1, 0},
        {"d3d_set_zwriteenable", F_d3d_set_zwriteenable, 1, 0},
        {"d3d_primitive_begin", F_d3d_primitive_begin, 1, 0},
        {"d3d_primitive_begin_texture", F_d3d_primitive_begin_texture, 2, 0},
        {"d3d_primitive_end", F_d3d_primitive_end, 0, 0},
        {"d3d_vertex", F_d3d_vertex, 3, 0},
        {"d3d_vertex_color", F_d3d_vertex_colour, 5, 0},
        {"d3d_vertex_colour", F_d3d_vertex_colour, 5, 0},
        {"d3d_vertex_texture", F_d3d_vertex_texture, 5, 0},
        {"d3d_vertex_texture_color", F_d3d_vertex_texture_colour, 7, 0},
        {"d3d_vertex_texture_colour", F_d3d_vertex_texture_colour, 7, 0},
        {"d3d_vertex_normal", F_d3d_vertex_normal, 6, 0},
        {"d3d_vertex_normal_color", F_d3d_vertex_normal_colour, 8, 0},
        {"d3d_vertex_normal_colour", F_d3d_vertex_normal_colour, 8, 0},
        {"d3d_vertex_normal_texture", F_d3d_vertex_normal_texture, 8, 0},
        {"d3d_vertex_normal_texture_color", F_d3d_vertex_normal_texture_colour, 10, 0},
        {"d3d_vertex_normal_texture_colour", F_d3d_vertex_normal_texture_colour, 10, 0},
        {"d3d_draw_block", F_d3d_draw_block, 9, 0},
        {"d3d_draw_cylinder", F_d3d_draw_cylinder, 11, 0},
        {"d3d_draw_cone", F_d3d_draw_cone, 11, 0},
        {"d3d_draw_ellipsoid", F_d3d_draw_ellipsoid, 10, 0},
        {"d3d_draw_wall", F_d3d_draw_wall, 9, 0},
        {"d3d_draw_floor", F_d3d_draw_floor, 9, 0},
        {"d3d_set_projection", F_d3d_set_projection, 9, 0},
        {"d3d_set_projection_ext", F_d3d_set_projection_ext, 13, 0},
        {"d3d_set_projection_ortho", F_d3d_set_projection_ortho, 5, 0},
        {"d3d_set_projection_perspective", F_d3d_set_projection_perspective, 5, 0},
    };
    Function_AddTable(kRows);
}

void InitD3DModelFunctions() {
    // Counts here include the model number, so a vertex form has one more than its direct twin:
    // d3d_model_vertex has 4, d3d_vertex has 3. Shapes match theirs, since the model number takes
    // the texture's place: the block has 9 in both tables.
    static constexpr BuiltinRow kRows[] = {
        {"d3d_model_create", F_d3d_model_create, 0, 0},
        {"d3d_model_destroy", F_d3d_model_destroy, 1, 0},
        {"d3d_model_clear", F_d3d_model_clear, 1, 0},
        {"d3d_model_load", F_d3d_model_load, 2, 0},
        {"d3d_model_save", F_d3d_model_save, 2, 0},
        {"d3d_model_draw", F_d3d_model_draw, 5, 0},
        {"d3d_model_primitive_begin", F_d3d_model_primitive_begin, 2, 0},
        {"d3d_model_primitive_end", F_d3d_model_primitive_end, 1, 0},
        {"d3d_model_vertex", F_d3d_model_vertex, 4, 0},
        {"d3d_model_vertex_color", F_d3d_model_vertex_colour, 6, 0},
        {"d3d_model_vertex_colour", F_d3d_model_vertex_colour, 6, 0},
        {"d3d_model_vertex_texture", F_d3d_model_vertex_texture, 6, 0},
        {"d3d_model_vertex_texture_color", F_d3d_model_vertex_texture_colour, 8, 0},
        {"d3d_model_vertex_texture_colour", F_d3d_model_vertex_texture_colour, 8, 0},
        {"d3d_model_vertex_normal", F_d3d_model_vertex_normal, 7, 0},
        {"d3d_model_vertex_normal_color", F_d3d_model_vertex_normal_colour, 9, 0},
        {"d3d_model_vertex_normal_colour", F_d3d_model_vertex_normal_colour, 9, 0},
        {"d3d_model_vertex_normal_texture", F_d3d_model_vertex_normal_texture, 9, 0},
        {"d3d_model_vertex_normal_texture_color", F_d3d_model_vertex_normal_texture_colour, 11, 0},
        {"d3d_model_vertex_normal_texture_colour", F_d3d_model_vertex_normal_texture_colour, 11, 0},
        {"d3d_model_block", F_d3d_model_block, 9, 0},
        {"d3d_model_cylinder", F_d3d_model_cylinder, 11, 0},
        {"d3d_model_cone", F_d3d_model_cone, 11, 0},
        {"d3d_model_ellipsoid", F_d3d_model_ellipsoid, 10, 0},
        {"d3d_model_wall", F_d3d_model_wall, 9, 0},
        {"d3d_model_floor", F_d3d_model_floor, 9, 0},
    };
    Function_AddTable(kRows);
}
