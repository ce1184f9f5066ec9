// The particle built-ins (part_type_*, part_system_*, part_particles_*,
// part_emitter_*) and the effect built-ins: each reads its arguments and
// calls one operation of the particle module, which does every check.
#include "draw/Function_Particle.h"

#include "core/Function.h"
#include "draw/Particle_Draw.h"
#include "world/Particle_Effects.h"
#include "world/Particle_Main.h"

namespace {

// Bridges script calls to the particle module: a built-in picks its arguments out of args by
// position, converts them through three small readers for integer, float and bool, and forwards
// them in the same order. Built-ins that create, test or count something write a number into
// result; the others leave result as they got it. No state is kept here, so ids travel through
// scripts as plain numbers and come back as integer arguments. InitParticleFunctions ties the
// script names to this code by handing one table to the function registry.
int32_t PartI(TypedValue* args, int i) { return QBGetInt32(args, i); }
// Narrows to single precision, where whole numbers are exact only up to 16777216: a script value
// of 16777217 reaches the module as 16777216. Positions, sizes, angles and alphas come through
// here, while ids and colours use PartI.
float PartF(TypedValue* args, int i) { return QBGetFloat(args, i); }
bool PartB(TypedValue* args, int i) { return QBGetBool(args, i); }

}  // namespace

// The id goes back to the script as a real; the other part_type calls take it at index 0, where
// PartI makes it an integer again.
BUILTIN_DEFINITION(part_type_create) { Builtin_SetReal(result, ParticleType_Create()); }
BUILTIN_DEFINITION(part_type_destroy) { ParticleType_Destroy(PartI(args, 0)); }
// The bool is spelled out as 1.0 or 0.0, so the script receives a real, as it does from
// part_type_create.
BUILTIN_DEFINITION(part_type_exists) { Builtin_SetReal(result, ParticleType_Exists(PartI(args, 0)) ? 1.0 : 0.0); }
BUILTIN_DEFINITION(part_type_clear) { ParticleType_Clear(PartI(args, 0)); }
BUILTIN_DEFINITION(part_type_shape) { ParticleType_Shape(PartI(args, 0), PartI(args, 1)); }
BUILTIN_DEFINITION(part_type_sprite) {
    ParticleType_Sprite(PartI(args, 0), PartI(args, 1), PartB(args, 2), PartB(args, 3), PartB(args, 4));
}
// Four floats in a row share one type, so their order is the only link between script position and
// module parameter; swapping two would still compile.
BUILTIN_DEFINITION(part_type_size) {
    ParticleType_Size(PartI(args, 0), PartF(args, 1), PartF(args, 2), PartF(args, 3), PartF(args, 4));
}
BUILTIN_DEFINITION(part_type_scale) { ParticleType_Scale(PartI(args, 0), PartF(args, 1), PartF(args, 2)); }
BUILTIN_DEFINITION(part_type_life) { ParticleType_Life(PartI(args, 0), PartI(args, 1), PartI(args, 2)); }
BUILTIN_DEFINITION(part_type_step) { ParticleType_Step(PartI(args, 0), PartI(args, 1), PartI(args, 2)); }
BUILTIN_DEFINITION(part_type_death) { ParticleType_Death(PartI(args, 0), PartI(args, 1), PartI(args, 2)); }
BUILTIN_DEFINITION(part_type_speed) {
    ParticleType_Speed(PartI(args, 0), PartF(args, 1), PartF(args, 2), PartF(args, 3), PartF(args, 4));
}
BUILTIN_DEFINITION(part_type_direction) {
    ParticleType_Direction(PartI(args, 0), PartF(args, 1), PartF(args, 2), PartF(args, 3), PartF(args, 4));
}
// Takes one argument more than speed and direction: index 5 is a flag read as a bool, which is why
// its row says 6.
BUILTIN_DEFINITION(part_type_orientation) {
    ParticleType_Orientation(PartI(args, 0), PartF(args, 1), PartF(args, 2), PartF(args, 3), PartF(args, 4), PartB(args, 5));
}
BUILTIN_DEFINITION(part_type_gravity) { ParticleType_Gravity(PartI(args, 0), PartF(args, 1), PartF(args, 2)); }
// Two whole colours, one integer each, whereas the rgb and hsv forms below take six separate
// components and so need 7 arguments with the id.
BUILTIN_DEFINITION(part_type_colour_mix) { ParticleType_ColourMix(PartI(args, 0), PartI(args, 1), PartI(args, 2)); }
BUILTIN_DEFINITION(part_type_colour_rgb) {
    ParticleType_ColourRGB(PartI(args, 0), PartI(args, 1), PartI(args, 2), PartI(args, 3), PartI(args, 4), PartI(args, 5), PartI(args, 6));
}
BUILTIN_DEFINITION(part_type_colour_hsv) {
    ParticleType_ColourHSV(PartI(args, 0), PartI(args, 1), PartI(args, 2), PartI(args, 3), PartI(args, 4), PartI(args, 5), PartI(args, 6));
}
BUILTIN_DEFINITION(part_type_colour1) { ParticleType_Colour1(PartI(args, 0), PartI(args, 1)); }
BUILTIN_DEFINITION(part_type_colour2) { ParticleType_Colour2(PartI(args, 0), PartI(args, 1), PartI(args, 2)); }
// Serves four script names: both spellings of the numbered form and both of the plain one, so
// part_type_color also expects an id and three colours.
BUILTIN_DEFINITION(part_type_colour3) { ParticleType_Colour3(PartI(args, 0), PartI(args, 1), PartI(args, 2), PartI(args, 3)); }
BUILTIN_DEFINITION(part_type_alpha1) { ParticleType_Alpha1(PartI(args, 0), PartF(args, 1)); }
BUILTIN_DEFINITION(part_type_alpha2) { ParticleType_Alpha2(PartI(args, 0), PartF(args, 1), PartF(args, 2)); }
// Also registered as part_type_alpha, so the unnumbered name needs all three alphas, 4 arguments
// with the id.
BUILTIN_DEFINITION(part_type_alpha3) { ParticleType_Alpha3(PartI(args, 0), PartF(args, 1), PartF(args, 2), PartF(args, 3)); }
BUILTIN_DEFINITION(part_type_blend) { ParticleType_Blend(PartI(args, 0), PartB(args, 1)); }

BUILTIN_DEFINITION(part_system_create) { Builtin_SetReal(result, ParticleSystem_Create()); }
BUILTIN_DEFINITION(part_system_destroy) { ParticleSystem_Destroy(PartI(args, 0)); }
BUILTIN_DEFINITION(part_system_exists) { Builtin_SetReal(result, ParticleSystem_Exists(PartI(args, 0)) ? 1.0 : 0.0); }
BUILTIN_DEFINITION(part_system_clear) { ParticleSystem_Clear(PartI(args, 0)); }
BUILTIN_DEFINITION(part_system_draw_order) { ParticleSystem_DrawOrder(PartI(args, 0), PartB(args, 1)); }
BUILTIN_DEFINITION(part_system_depth) { ParticleSystem_Depth(PartI(args, 0), PartF(args, 1)); }
BUILTIN_DEFINITION(part_system_position) { ParticleSystem_Position(PartI(args, 0), PartF(args, 1), PartF(args, 2)); }
BUILTIN_DEFINITION(part_system_automatic_update) { ParticleSystem_AutomaticUpdate(PartI(args, 0), PartB(args, 1)); }
BUILTIN_DEFINITION(part_system_automatic_draw) { ParticleSystem_AutomaticDraw(PartI(args, 0), PartB(args, 1)); }
// The automatic-update flag is not looked at here, so the call is forwarded whether that flag is
// on or off.
BUILTIN_DEFINITION(part_system_update) { ParticleSystem_Update(PartI(args, 0)); }
BUILTIN_DEFINITION(part_system_drawit) { ParticleSystem_Draw(PartI(args, 0)); }

// Order is system, x, y, type, amount: arguments 2, 100, 50, 7, 10 ask for ten particles of type 7
// at (100, 50) in system 2.
BUILTIN_DEFINITION(part_particles_create) {
    Particle_Create(PartI(args, 0), PartF(args, 1), PartF(args, 2), PartI(args, 3), PartI(args, 4));
}
// The colour sits before the amount, so the amount moves from index 4 to index 5 compared with
// part_particles_create.
BUILTIN_DEFINITION(part_particles_create_colour) {
    Particle_CreateColour(PartI(args, 0), PartF(args, 1), PartF(args, 2), PartI(args, 3), PartI(args, 4), PartI(args, 5));
}
BUILTIN_DEFINITION(part_particles_clear) { Particle_ClearAll(PartI(args, 0)); }
BUILTIN_DEFINITION(part_particles_count) { Builtin_SetReal(result, Particle_Count(PartI(args, 0))); }

// Creation needs just the system id; the later calls on one emitter take the system first and the
// emitter second.
BUILTIN_DEFINITION(part_emitter_create) { Builtin_SetReal(result, Emitter_Create(PartI(args, 0))); }
BUILTIN_DEFINITION(part_emitter_destroy) { Emitter_Destroy(PartI(args, 0), PartI(args, 1)); }
BUILTIN_DEFINITION(part_emitter_destroy_all) { Emitter_DestroyAll(PartI(args, 0)); }
BUILTIN_DEFINITION(part_emitter_exists) {
    Builtin_SetReal(result, Emitter_Exists(PartI(args, 0), PartI(args, 1)) ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(part_emitter_clear) { Emitter_Clear(PartI(args, 0), PartI(args, 1)); }
// The bounds arrive as xmin, xmax, ymin, ymax, not as corner pairs: 0, 100, 20, 40 spans x 0 to
// 100 and y 20 to 40. The last two arguments are integer codes.
BUILTIN_DEFINITION(part_emitter_region) {
    Emitter_Region(PartI(args, 0), PartI(args, 1), PartF(args, 2), PartF(args, 3), PartF(args, 4), PartF(args, 5), PartI(args, 6),
                   PartI(args, 7));
}
// Has the same argument shape as part_emitter_stream, so swapping the two handlers in the table
// would still compile.
BUILTIN_DEFINITION(part_emitter_burst) { Emitter_Burst(PartI(args, 0), PartI(args, 1), PartI(args, 2), PartI(args, 3)); }
BUILTIN_DEFINITION(part_emitter_stream) { Emitter_Stream(PartI(args, 0), PartI(args, 1), PartI(args, 2), PartI(args, 3)); }

// The leading flag is fixed here and is the sole difference from effect_create_above. It shifts
// the rest by one: script argument 0 becomes the second parameter of EffectCreate.
BUILTIN_DEFINITION(effect_create_below) {
    EffectCreate(true, PartI(args, 0), PartF(args, 1), PartF(args, 2), PartI(args, 3), PartI(args, 4));
}
BUILTIN_DEFINITION(effect_create_above) {
    EffectCreate(false, PartI(args, 0), PartF(args, 1), PartF(args, 2), PartI(args, 3), PartI(args, 4));
}
BUILTIN_DEFINITION(effect_clear) { EffectClear(); }

// Registers 61 names for 51 handlers; the ten extra rows are color spellings and unnumbered
// aliases. A handler left out of the table still compiles, but this function would not register
// it.
void InitParticleFunctions() {
    // The third column is the argument count and equals the highest index the handler reads plus
    // one: part_emitter_region reads up to index 7, so its row says 8. Handlers index args without
    // checking a count themselves, so change both together. Static storage keeps the rows alive
    // after this function returns.
    static constexpr BuiltinRow kRows[] = {
        {"part_type_create", F_part_type_create, 0, 0},
        {"part_type_destroy", F_part_type_destroy, 1, 0},
        {"part_type_exists", F_part_type_exists, 1, 0},
        {"part_type_clear", F_part_type_clear, 1, 0},
        {"part_type_shape", F_part_type_shape, 2, 0},
        {"part_type_sprite", F_part_type_sprite, 5, 0},
        {"part_type_size", F_part_type_size, 5, 0},
        {"part_type_scale", F_part_type_scale, 3, 0},
        {"part_type_life", F_part_type_life, 3, 0},
        {"part_type_step", F_part_type_step, 3, 0},
        {"part_type_death", F_part_type_death, 3, 0},
        {"part_type_speed", F_part_type_speed, 5, 0},
        {"part_type_direction", F_part_type_direction, 5, 0},
        {"part_type_orientation", F_part_type_orientation, 6, 0},
        {"part_type_gravity", F_part_type_gravity, 3, 0},
        {"part_type_color_mix", F_part_type_colour_mix, 3, 0},
        {"part_type_colour_mix", F_part_type_colour_mix, 3, 0},
        {"part_type_color_rgb", F_part_type_colour_rgb, 7, 0},
        {"part_type_colour_rgb", F_part_type_colour_rgb, 7, 0},
        {"part_type_color_hsv", F_part_type_colour_hsv, 7, 0},
        {"part_type_colour_hsv", F_part_type_colour_hsv, 7, 0},
        {"part_type_color1", F_part_type_colour1, 2, 0},
        {"part_type_colour1", F_part_type_colour1, 2, 0},
        {"part_type_color2", F_part_type_colour2, 3, 0},
        {"part_type_colour2", F_part_type_colour2, 3, 0},
        {"part_type_color3", F_part_type_colour3, 4, 0},
        {"part_type_colour3", F_part_type_colour3, 4, 0},
        {"part_type_color", F_part_type_colour3, 4, 0},
        {"part_type_colour", F_part_type_colour3, 4, 0},
        {"part_type_alpha1", F_part_type_alpha1, 2, 0},
        {"part_type_alpha2", F_part_type_alpha2, 3, 0},
        {"part_type_alpha3", F_part_type_alpha3, 4, 0},
        {"part_type_alpha", F_part_type_alpha3, 4, 0},
        {"part_type_blend", F_part_type_blend, 2, 0},
        {"part_system_create", F_part_system_create, 0, 0},
        {"part_system_destroy", F_part_system_destroy, 1, 0},
        {"part_system_exists", F_part_system_exists, 1, 0},
        {"part_system_clear", F_part_system_clear, 1, 0},
        {"part_system_draw_order", F_part_system_draw_order, 2, 0},
        {"part_system_depth", F_part_system_depth, 2, 0},
        {"part_system_position", F_part_system_position, 3, 0},
        {"part_system_automatic_update", F_part_system_automatic_update, 2, 0},
        {"part_system_automatic_draw", F_part_system_automatic_draw, 2, 0},
        {"part_system_update", F_part_system_update, 1, 0},
        {"part_system_drawit", F_part_system_drawit, 1, 0},
        {"part_particles_create", F_part_particles_create, 5, 0},
        {"part_particles_create_color", F_part_particles_create_colour, 6, 0},
        {"part_particles_create_colour", F_part_particles_create_colour, 6, 0},
        {"part_particles_clear", F_part_particles_clear, 1, 0},
        {"part_particles_count", F_part_particles_count, 1, 0},
        {"part_emitter_create", F_part_emitter_create, 1, 0},
        {"part_emitter_destroy", F_part_emitter_destroy, 2, 0},
        {"part_emitter_destroy_all", F_part_emitter_destroy_all, 1, 0},
        {"part_emitter_exists", F_part_emitter_exists, 2, 0},
        {"part_emitter_clear", F_part_emitter_clear, 2, 0},
        {"part_emitter_region", F_part_emitter_region, 8, 0},
        {"part_emitter_burst", F_part_emitter_burst, 4, 0},
        {"part_emitter_stream", F_part_emitter_stream, 4, 0},
        {"effect_create_below", F_effect_create_below, 5, 0},
        {"effect_create_above", F_effect_create_above, 5, 0},
        {"effect_clear", F_effect_clear, 0, 0},
    };
    // Stops the build when a row is added or dropped without updating the number. It checks the
    // row total alone, not names, handlers or argument counts.
    static_assert(sizeof kRows / sizeof kRows[0] == 61);
    Function_AddTable(kRows);
}
