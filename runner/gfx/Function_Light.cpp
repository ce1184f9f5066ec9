/*
 * Puts the light state in the hands of game scripts. Thin wrappers read their arguments and pass
 * them to the LightState_ setters, while the readers answer straight from g_LightState. The
 * define, enable and set_lighting bodies are shared by two name sets, of which layerMode picks one
 * at registration; the readers are registered in layer mode only. InitLightFunctions is the one
 * entry point, so a new light built-in also needs a row in its tables.
 */
#include "gfx/Function_Light.h"

#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/TypedValue.h"
#include "gfx/Light_State.h"

namespace {

BUILTIN_DEFINITION(light_define_ambient) { LightState_DefineAmbient(QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(light_define_direction) {
    LightState_DefineDirection(QBGetInt32(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3),
                               QBGetInt32(args, 4));
}
BUILTIN_DEFINITION(light_define_point) {
    LightState_DefinePoint(QBGetInt32(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3),
                           QBGetFloat(args, 4), QBGetInt32(args, 5));
}
BUILTIN_DEFINITION(light_enable) { LightState_Enable(QBGetInt32(args, 0), QBGetBool(args, 1)); }
BUILTIN_DEFINITION(set_lighting) { LightState_SetLighting(QBGetBool(args, 0)); }
BUILTIN_DEFINITION(draw_get_lighting) { Builtin_SetReal(result, g_LightState.lighting ? 1 : 0); }
// Going through uint32_t keeps the answer from being negative: a word with its top bit set, such
// as 0xFF000000, reads as 4278190080.
BUILTIN_DEFINITION(draw_light_get_ambient) { Builtin_SetReal(result, double(uint32_t(g_LightState.ambient))); }
BUILTIN_DEFINITION(draw_light_get) {
    if (argc != 1) return Error_Report("draw_light_get() - wrong number of arguments - should take light index", false);
    const int32_t light = QBGetInt32(args, 0);
    if (light < 0 || light >= kLightCount) return Error_Report("draw_light_get() - light index out of range", false);
    const LightState& s = g_LightState;
    // A light of type 0 answers its direction record, a light of another type its posRange record;
    // four floats are taken from either.
    const float* record = s.type[light] == 0 ? s.direction[light] : s.posRange[light];
    const double values[7] = {s.enabled[light], double(s.type[light]), record[0], record[1], record[2], record[3],
                              double(LightState_ColourWord(light))};
    TypedValue_Release(result);
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = RefArray_Create(&result);
    // Counting down makes the first store ask for index 6, the full length of the row.
    for (int i = 6; i >= 0; --i) TypedValue_SetArrayElement(result, TypedValue_FromReal(values[i]), i);
}

}  // namespace

void InitLightFunctions(bool layerMode) {
    if (!layerMode) {
        static constexpr BuiltinRow kD3DLightRows[] = {
            {"d3d_light_define_ambient", F_light_define_ambient, 1, 0},
            {"d3d_light_define_direction", F_light_define_direction, 5, 0},
            {"d3d_light_define_point", F_light_define_point, 6, 0},
            {"d3d_light_enable", F_light_enable, 2, 0},
            {"d3d_set_lighting", F_set_lighting, 1, 0},
        };
        Function_AddTable(kD3DLightRows);
        return;
    }
    static constexpr BuiltinRow kDrawLightRows[] = {
        {"draw_light_define_ambient", F_light_define_ambient, 1, 0},
        {"draw_light_define_direction", F_light_define_direction, 5, 0},
        {"draw_light_define_point", F_light_define_point, 6, 0},
        {"draw_light_enable", F_light_enable, 2, 0},
        {"draw_set_lighting", F_set_lighting, 1, 0},
        {"draw_light_get_ambient", F_draw_light_get_ambient, 0, 0},
        // Judges its own count: a report and no array.
        {"draw_light_get", F_draw_light_get, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"draw_get_lighting", F_draw_get_lighting, 0, 0},
    };
    Function_AddTable(kDrawLightRows);
}
