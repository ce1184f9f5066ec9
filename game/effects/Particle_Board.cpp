// The particle families of the board and the players: the teleports' faint white haze, the power
// spinner's sparks where a charged ball strikes, and the powerball sparks in a side's colours round
// a figure, a charged ball, the ball flare and the power bars. The teleport and powerball systems
// are global and drawn by the surface controller; every stream rescales its types to the step's
// frame factor first.
#include "game/effects/Effects_Code.h"
#include "game/ksl/Ksl_Assets.h"

namespace game {

namespace {

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;
using ksl::Value;
using effects::Held;

// The Code object serves both the script's frame and its binding row below. constinit has it
// initialised at compile time, so it is ready before any dynamic initialiser runs.
constinit ksl::Code kScriptPartTeleportConfigDelta{"ksl_Script_script_part_teleport_config_delta"};

void script_part_teleport_config_delta(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartTeleportConfigDelta, self, other);
    const double d = effects::Delta(f);
    const Value t = Held(f, G::particle_teleport);
    f.Line(1);
    f.Call(Fn::part_type_speed, {t, 0.075 * d, 0.075 * d, 0, 0});
    f.Line(2);
    f.Call(Fn::part_type_life, {t, 15 / d, 40 / d});
}

constinit ksl::Code kScriptPartTeleportCreate{"ksl_Script_script_part_teleport_create"};

void script_part_teleport_create(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartTeleportCreate, self, other);
    f.Line(1);
    // The new handle overwrites the global. A second run without freeing in between would leave
    // the first system alive with nothing here that could still reach it.
    ksl::Set(f.Global(G::particle_sys_teleport), f.Call(Fn::part_system_create));
    const Value system = Held(f, G::particle_sys_teleport);
    f.Call(Fn::part_system_depth, {system, -100});
    // With automatic drawing off, the particles stay invisible until some code draws the system
    // explicitly.
    f.Call(Fn::part_system_automatic_draw, {system, 0});
    f.Line(2);
    ksl::Set(f.Global(G::particle_teleport), f.Call(Fn::part_type_create));
    const Value t = Held(f, G::particle_teleport);
    // Alpha climbs from 0 at birth to 0.1 at death, so a particle fades in and is still nearly
    // transparent when it goes. Gravity has strength 0, so its direction of 270 has no effect.
    // Speed and life are left out because they depend on the frame factor.
    effects::DefineType(f, t, ksl::spr_pt_shape_sphere,
                        {
                            {Fn::part_type_size, {0.08, 0.16, 0.002, 0}},
                            {Fn::part_type_scale, {1, 1}},
                            {Fn::part_type_color1, {ksl::c_white}},
                            {Fn::part_type_alpha2, {0, 0.1}},
                            {Fn::part_type_direction, {0, 359, 0, 0}},
                            {Fn::part_type_gravity, {0, 270}},
                            {Fn::part_type_orientation, {0, 0, 0, 0, 1}},
                            {Fn::part_type_blend, {0}},
                        });
    f.Line(3);
    // This has to follow the creation of the type, since the config script fetches the handle from
    // the global. It also gives the type its first speed and life.
    f.Call(&script_part_teleport_config_delta);
}

constinit ksl::Code kScriptPartTeleportStream{"ksl_Script_script_part_teleport_stream"};

void script_part_teleport_stream(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartTeleportStream, self, other);
    f.Line(1);
    // The rescale comes before the particle because a new particle takes its starting speed and
    // life from the type as it stands at that moment.
    f.Call(&script_part_teleport_config_delta);
    f.Line(2);
    f.Call(Fn::part_particles_create,
           {Held(f, G::particle_sys_teleport), f.Get(V::x), f.Get(V::y), Held(f, G::particle_teleport), 1});
}

constinit ksl::Code kScriptPartTeleportCleaner{"ksl_Script_script_part_teleport_cleaner"};

void script_part_teleport_cleaner(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartTeleportCleaner, self, other);
    f.Line(1);
    // The globals keep their old numbers afterwards, so the stream must not run again until the
    // create script has stored new handles.
    effects::FreeTypesAndSystem(f, {Held(f, G::particle_teleport)}, Held(f, G::particle_sys_teleport));
}

// x, y: two spinners on opposite sides of the point, in the ball's colours.
constinit ksl::Code kScriptPartPowerSpinnerPlace{"ksl_Script_script_part_power_spinner_place"};

void script_part_power_spinner_place(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerSpinnerPlace, self, other);
    const double x = ksl::Argument(argc, args, 0).Real(), y = ksl::Argument(argc, args, 1).Real();
    for (int32_t k = 0; k < 2; ++k) {
        f.Line(1 + k);
        // The fields below are written once Create has returned, so they replace whatever the
        // spinner gave itself while it was being created.
        CInstance* spinner = ksl::Create(x, y, ksl::obj_powerspinner_rotating_particle_emitter);
        // If no instance comes back, only this spinner is skipped; the loop still tries the other
        // one.
        if (spinner == nullptr) continue;
        ksl::Set(ksl::Var(spinner, I::rot_center_x), x);
        ksl::Set(ksl::Var(spinner, I::rot_center_y), y);
        // The colours are read from self, so the instance running this script must already hold
        // part_color1 and part_color2.
        ksl::Set(ksl::Var(spinner, I::part_color1), f.Self(I::part_color1));
        ksl::Set(ksl::Var(spinner, I::part_color2), f.Self(I::part_color2));
        // Only the second spinner is given a rot_place. The first keeps the one it was created
        // with, so the pair stands opposite only while that value lies half a turn from 180.
        if (k == 1) ksl::Set(ksl::Var(spinner, I::rot_place), 180);
    }
}

// colour 1, colour 2: the spinner's own system and type; speed and life are scaled once, here.
constinit ksl::Code kScriptPartPowerSpinnerCreate{"ksl_Script_script_part_power_spinner_create"};

void script_part_power_spinner_create(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerSpinnerCreate, self, other);
    // The room-speed factor lowers the speed but does not touch the life: with a frame factor of
    // 1, Rsm 1 gives speed 2 and Rsm 2 gives speed 1, both living 10 to 30 steps. Neither factor
    // may be 0. No later script rescales this type, so a change of the frame factor reaches only
    // spinners created after it.
    const double d = effects::Delta(f), speed = 2 / effects::Rsm(f) * d;
    f.Line(1);
    // The handles live in self's variables, not in globals, so spinners do not share sparks or
    // colours and each has to free its own pair.
    ksl::Set(f.Self(I::particle_sys_powerspinner), f.Call(Fn::part_system_create));
    // Automatic drawing is not switched off here, unlike for the teleport and powerball systems,
    // so this system draws itself at the given depth.
    f.Call(Fn::part_system_depth, {Held(f, I::particle_sys_powerspinner), -100});
    f.Line(2);
    ksl::Set(f.Self(I::particle_pws1), f.Call(Fn::part_type_create));
    const Value t = Held(f, I::particle_pws1);
    effects::DefineType(f, t, ksl::spr_pt_shape_sphere,
                        {
                            {Fn::part_type_size, {0.001, 0.5, 0.001, 0.001}},
                            {Fn::part_type_scale, {1, 1}},
                            {Fn::part_type_color2, {ksl::Argument(argc, args, 0), ksl::Argument(argc, args, 1)}},
                            {Fn::part_type_alpha2, {1, 0.3}},
                            {Fn::part_type_speed, {speed, speed, 0, 0}},
                            {Fn::part_type_direction, {0, 359, 0, 0}},
                            {Fn::part_type_gravity, {0, 270}},
                            {Fn::part_type_orientation, {0, 0, 0, 0, 1}},
                            {Fn::part_type_blend, {1}},
                            {Fn::part_type_life, {10 / d, 30 / d}},
                        });
}

constinit ksl::Code kScriptPartPowerSpinnerStream{"ksl_Script_script_part_power_spinner_stream"};

void script_part_power_spinner_stream(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerSpinnerStream, self, other);
    f.Line(1);
    // Puts 15 sparks on self's present position. As the instance moves, successive calls leave a
    // trail; sparks already out are not carried along.
    f.Call(Fn::part_particles_create,
           {Held(f, I::particle_sys_powerspinner), f.Get(V::x), f.Get(V::y), Held(f, I::particle_pws1), 15});
}

constinit ksl::Code kScriptPartPowerSpinnerDestroy{"ksl_Script_script_part_power_spinner_destroy"};

void script_part_power_spinner_destroy(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerSpinnerDestroy, self, other);
    f.Line(1);
    // The instance waits for its last sparks to die out. Streaming more while it waits keeps the
    // count above 0 and puts off the end.
    effects::DestroyWhenEmpty(f, Held(f, I::particle_sys_powerspinner));
}

constinit ksl::Code kScriptPartPowerSpinnerCleaner{"ksl_Script_script_part_power_spinner_cleaner"};

void script_part_power_spinner_cleaner(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerSpinnerCleaner, self, other);
    f.Line(1);
    // Particle types and systems do not go away with the instance that holds their handles, so
    // this has to run once for each spinner that ran the create script.
    effects::FreeTypesAndSystem(f, {Held(f, I::particle_pws1)}, Held(f, I::particle_sys_powerspinner));
}

constinit ksl::Code kScriptPartPowerballConfigDelta{"ksl_Script_script_part_powerball_config_delta"};

void script_part_powerball_config_delta(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerballConfigDelta, self, other);
    const double d = effects::Delta(f);
    // Both sides are rescaled even when only one is about to stream. Speed times life does not
    // depend on the factor: at 1 a spark moves 1 a step for 5 to 40 steps, at 0.5 it moves 0.5 for
    // 10 to 80, and either way it travels 5 to 40 pixels.
    for (G side : {G::particle_pwb_green, G::particle_pwb_red}) {
        const Value t = Held(f, side);
        f.Line(1);
        f.Call(Fn::part_type_speed, {t, d, d, 0, 0});
        f.Line(2);
        f.Call(Fn::part_type_life, {t, 5 / d, 40 / d});
    }
}

constinit ksl::Code kScriptPartPowerballCreate{"ksl_Script_script_part_powerball_create"};

void script_part_powerball_create(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerballCreate, self, other);
    f.Line(1);
    ksl::Set(f.Global(G::particle_sys_powerball), f.Call(Fn::part_system_create));
    const Value system = Held(f, G::particle_sys_powerball);
    f.Call(Fn::part_system_depth, {system, -1000});
    f.Call(Fn::part_system_automatic_draw, {system, 0});
    // One side of the table: the global that receives the new type, and the globals holding its
    // colours at birth and at death.
    struct Side {
        G type, birth, death;
    };
    // The colour globals are read while the types are being defined, so they must be filled before
    // this script runs. Changing them later does not recolour the types.
    const Side sides[] = {{G::particle_pwb_green, G::col_particle_ball_green_1, G::col_particle_ball_green_2},
                          {G::particle_pwb_red, G::col_particle_ball_red_1, G::col_particle_ball_red_2}};
    for (const Side& side : sides) {
        f.Line(2);
        ksl::Set(f.Global(side.type), f.Call(Fn::part_type_create));
        const Value t = Held(f, side.type);
        // Blend 1 is additive, so overlapping sparks brighten each other. Speed and life are again
        // missing from the rows and come from the config script after the loop.
        effects::DefineType(f, t, ksl::spr_pt_shape_sphere,
                            {
                                {Fn::part_type_size, {0.001, 0.5, 0.001, 0.001}},
                                {Fn::part_type_scale, {1, 1}},
                                {Fn::part_type_color2, {Held(f, side.birth), Held(f, side.death)}},
                                {Fn::part_type_alpha2, {1, 0.3}},
                                {Fn::part_type_direction, {0, 359, 0, 0}},
                                {Fn::part_type_gravity, {0, 270}},
                                {Fn::part_type_orientation, {0, 0, 0, 0, 1}},
                                {Fn::part_type_blend, {1}},
                            });
    }
    f.Line(3);
    // Called after the loop, not inside it, because it fetches both handles and the second type
    // does not exist until the loop has ended.
    f.Call(&script_part_powerball_config_delta);
}

// Three groups of count particles of the side's type, each at its own random point of the box
// (x - halfWidth .. x + halfWidth, y - halfHeight .. y + halfHeight, ends included).
void StreamAround(ksl::Frame& f, G type, double x, double y, const Value& count, double halfWidth, double halfHeight) {
    f.Line(1);
    // Once per call is enough: the groups below share one type and one frame factor.
    f.Call(&script_part_powerball_config_delta);
    // The count applies to a group, not to the whole call: a count of 4 gives 12 particles,
    // sitting on at most three different points.
    for (int32_t k = 0; k < 3; ++k) {
        f.Line(2 + k);
        // The offset is a whole number counted from the left edge. With x 100 and halfWidth 28 the
        // draw gives 0 to 56, so px lies between 72 and 128; a fraction in x is carried over
        // unchanged. Horizontal is drawn before vertical, and swapping the two would change the
        // outcome for a given random state.
        const double px = x - halfWidth + ksl::IRandom(2 * halfWidth);
        const double py = y - halfHeight + ksl::IRandom(2 * halfHeight);
        f.Call(Fn::part_particles_create, {Held(f, G::particle_sys_powerball), px, py, Held(f, type), count});
    }
}

constinit ksl::Code kScriptPartPowerballStreamGreen{"ksl_Script_script_part_powerball_stream_green"};

void script_part_powerball_stream_green(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerballStreamGreen, self, other);
    // The box is centred on self and 56 pixels a side. The only argument is the count per group,
    // so the script needs an instance with a position.
    StreamAround(f, G::particle_pwb_green, f.Get(V::x).Real(), f.Get(V::y).Real(), ksl::Argument(argc, args, 0), 28,
                 28);
}

constinit ksl::Code kScriptPartPowerballStreamRed{"ksl_Script_script_part_powerball_stream_red"};

void script_part_powerball_stream_red(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerballStreamRed, self, other);
    // Differs from the green script in the type alone; a change to the box here has to be made
    // there too if the sides are to match.
    StreamAround(f, G::particle_pwb_red, f.Get(V::x).Real(), f.Get(V::y).Real(), ksl::Argument(argc, args, 0), 28,
                 28);
}

constinit ksl::Code kScriptPartPowerballStreamGreenXy{"ksl_Script_script_part_powerball_stream_green_xy"};

void script_part_powerball_stream_green_xy(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerballStreamGreenXy, self, other);
    // The centre comes from arguments 0 and 1, which moves the count to argument 2. In the scripts
    // without xy the count is argument 0.
    StreamAround(f, G::particle_pwb_green, ksl::Argument(argc, args, 0).Real(), ksl::Argument(argc, args, 1).Real(),
                 ksl::Argument(argc, args, 2), 28, 28);
}

constinit ksl::Code kScriptPartPowerballStreamRedXy{"ksl_Script_script_part_powerball_stream_red_xy"};

void script_part_powerball_stream_red_xy(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerballStreamRedXy, self, other);
    // Self's position plays no part here, so any instance can place red sparks at a point of its
    // choice.
    StreamAround(f, G::particle_pwb_red, ksl::Argument(argc, args, 0).Real(), ksl::Argument(argc, args, 1).Real(),
                 ksl::Argument(argc, args, 2), 28, 28);
}

constinit ksl::Code kScriptPartPowerballCleaner{"ksl_Script_script_part_powerball_cleaner"};

void script_part_powerball_cleaner(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerballCleaner, self, other);
    f.Line(1);
    // Both types go in one call because they share the system, which is destroyed last.
    effects::FreeTypesAndSystem(f, {Held(f, G::particle_pwb_green), Held(f, G::particle_pwb_red)},
                                Held(f, G::particle_sys_powerball));
}

// The power bars' streams: a narrow tall box, 10 wide and 36 high.
constinit ksl::Code kScriptPartPowerBarStreamGreenXy{"ksl_Script_script_part_power_bar_stream_green_xy"};

void script_part_power_bar_stream_green_xy(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerBarStreamGreenXy, self, other);
    // With x 200 and y 300 the sparks start between 195 and 205 across and between 282 and 318
    // down. The type is the one used round the figures, so a change to its definition shows on the
    // bars as well.
    StreamAround(f, G::particle_pwb_green, ksl::Argument(argc, args, 0).Real(), ksl::Argument(argc, args, 1).Real(),
                 ksl::Argument(argc, args, 2), 5, 18);
}

constinit ksl::Code kScriptPartPowerBarStreamRedXy{"ksl_Script_script_part_power_bar_stream_red_xy"};

void script_part_power_bar_stream_red_xy(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartPowerBarStreamRedXy, self, other);
    // Half sizes are passed, not full ones: 5 and 18 stand for the 10 by 36 box, and must match
    // the green bar's for both bars to look alike.
    StreamAround(f, G::particle_pwb_red, ksl::Argument(argc, args, 0).Real(), ksl::Argument(argc, args, 1).Real(),
                 ksl::Argument(argc, args, 2), 5, 18);
}

}  // namespace

// The scripts have internal linkage, so these rows are how they leave the file. Calls between them
// go by function address and do not depend on the rows. The array is static, so the span outlives
// the call.
std::span<const Binding> ParticleBoardBindings() {
    static const Binding rows[] = {
        Script(kScriptPartTeleportCreate, &script_part_teleport_create),
        Script(kScriptPartTeleportConfigDelta, &script_part_teleport_config_delta),
        Script(kScriptPartTeleportStream, &script_part_teleport_stream),
        Script(kScriptPartTeleportCleaner, &script_part_teleport_cleaner),
        Script(kScriptPartPowerSpinnerPlace, &script_part_power_spinner_place),
        Script(kScriptPartPowerSpinnerCreate, &script_part_power_spinner_create),
        Script(kScriptPartPowerSpinnerStream, &script_part_power_spinner_stream),
        Script(kScriptPartPowerSpinnerDestroy, &script_part_power_spinner_destroy),
        Script(kScriptPartPowerSpinnerCleaner, &script_part_power_spinner_cleaner),
        Script(kScriptPartPowerballCreate, &script_part_powerball_create),
        Script(kScriptPartPowerballConfigDelta, &script_part_powerball_config_delta),
        Script(kScriptPartPowerballStreamGreen, &script_part_powerball_stream_green),
        Script(kScriptPartPowerballStreamRed, &script_part_powerball_stream_red),
        Script(kScriptPartPowerballStreamGreenXy, &script_part_powerball_stream_green_xy),
        Script(kScriptPartPowerballStreamRedXy, &script_part_powerball_stream_red_xy),
        Script(kScriptPartPowerballCleaner, &script_part_powerball_cleaner),
        Script(kScriptPartPowerBarStreamGreenXy, &script_part_power_bar_stream_green_xy),
        Script(kScriptPartPowerBarStreamRedXy, &script_part_power_bar_stream_red_xy),
    };
    return rows;
}

}  // namespace game
