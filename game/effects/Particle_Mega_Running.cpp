// The megapower flares (over power bonuses, grill cells and the front-end screens, and the burst
// when a power bonus is collected), the running dust of the player figures, the ball particles that
// place an explosion where a ball goes, and the clearing and freeing of the global systems.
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

// Speed (and its change per step) scaled by the frame factor; life divided by it.
void ScaleMega(ksl::Frame& f, G type, double speedMin, double speedMax, double increase, double lifeMin,
               double lifeMax) {
    // The factor must not be 0, since life is divided by it. As an example, the collector's
    // numbers at factor 2 become speed 6 to 12, change -0.1 a step and life 5 to 40 steps. The
    // type must exist already, because its handle is fetched from the global.
    const double d = effects::Delta(f);
    const Value t = Held(f, type);
    f.Line(1);
    f.Call(Fn::part_type_speed, {t, speedMin * d, speedMax * d, increase * d, 0});
    f.Line(2);
    f.Call(Fn::part_type_life, {t, lifeMin / d, lifeMax / d});
}

constinit ksl::Code kScriptPartMegapowerBonusTileConfigDelta{
    "ksl_Script_script_part_megapower_bonus_tile_config_delta"};

void script_part_megapower_bonus_tile_config_delta(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartMegapowerBonusTileConfigDelta, self, other);
    // The flares start almost at rest and gather speed: at factor 1 one that lives the full 60
    // steps gains 0.6 on its starting speed.
    ScaleMega(f, G::pt_mega4, 0.01, 0.5, 0.01, 5, 60);
}

constinit ksl::Code kScriptPartMegapowerFlareIntroConfigDelta{
    "ksl_Script_script_part_megapower_flare_intro_config_delta"};

void script_part_megapower_flare_intro_config_delta(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartMegapowerFlareIntroConfigDelta, self, other);
    // Same speeds as the bonus tile's flares but a longer life, 15 to 80 steps in place of 5 to
    // 60, so these drift further before they vanish.
    ScaleMega(f, G::pt_mega5, 0.01, 0.5, 0.01, 15, 80);
}

constinit ksl::Code kScriptPartMegapowerCollectorConfigDelta{"ksl_Script_script_part_megapower_collector_config_delta"};

void script_part_megapower_collector_config_delta(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartMegapowerCollectorConfigDelta, self, other);
    // The change is negative, so the sparks shoot out and slow down: at factor 1 one that starts
    // at 6 is down to 2 after 80 steps.
    ScaleMega(f, G::pt_mega3, 3, 6, -0.05, 10, 80);
}

// The settings the three megapower types share but for sprite, size and colours.
void MegaType(ksl::Frame& f, G type, double sprite, double sizeMin, double sizeMax, double sizeIncrease,
              double sizeWiggle, const Value& c1, const Value& c2, const Value& c3, double directionWiggle) {
    // Stores the new handle over the old one, so a type made earlier must be freed first. Speed
    // and life are not set here; the caller has to run the matching config script afterwards.
    ksl::Set(f.Global(type), f.Call(Fn::part_type_create));
    const Value t = Held(f, type);
    // The three colours and the alphas 1, 0.5 and 0.1 are the start, middle and end of a
    // particle's life. Heading turns by -2 degrees a step and the sprite by 1, which bends the
    // paths and spins the flares. Gravity has strength 0.
    effects::DefineType(f, t, sprite,
                        {
                            {Fn::part_type_size, {sizeMin, sizeMax, sizeIncrease, sizeWiggle}},
                            {Fn::part_type_scale, {1, 1}},
                            {Fn::part_type_colour3, {c1, c2, c3}},
                            {Fn::part_type_alpha3, {1, 0.5, 0.1}},
                            {Fn::part_type_direction, {0, 360, -2, directionWiggle}},
                            {Fn::part_type_gravity, {0, 270}},
                            {Fn::part_type_orientation, {0, 360, 1, 0, 0}},
                            {Fn::part_type_blend, {1}},
                        });
}

constinit ksl::Code kScriptPartMegapowerCreate{"ksl_Script_script_part_megapower_create"};

void script_part_megapower_create(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartMegapowerCreate, self, other);
    f.Line(1);
    // One system carries the three megapower types, so clearing or destroying it affects the
    // tiles, the intro flares and the collector sparks together.
    ksl::Set(f.Global(G::ps_mega), f.Call(Fn::part_system_create));
    // Automatic drawing stays on, unlike for the teleport, powerball and running systems. The
    // depth therefore decides what these flares cover, and lower depths are drawn in front.
    f.Call(Fn::part_system_depth, {Held(f, G::ps_mega), -25000});
    f.Line(2);
    // The colour globals are read at this point and must be set beforehand. The numbers in the
    // names do not pair up: pt_mega4 takes the mega3 colours, and pt_mega3 further down takes the
    // mega5 ones.
    MegaType(f, G::pt_mega4, ksl::spr_pt_shape_flare, 0.01, 0.25, 0, 0, Held(f, G::col_particle_mega3_1),
             Held(f, G::col_particle_mega3_2), Held(f, G::col_particle_mega3_3), 10);
    f.Call(&script_part_megapower_bonus_tile_config_delta);
    f.Line(3);
    // Only the last colour comes from a global; the first two are fixed here, so a change of the
    // colour globals alters just the end of these flares.
    MegaType(f, G::pt_mega5, ksl::spr_pt_shape_flare, 0.01, 0.25, 0, 0, ksl::c_white, 16711935,
             Held(f, G::col_particle_mega3_3), 10);
    f.Call(&script_part_megapower_flare_intro_config_delta);
    f.Line(4);
    // The collector's sparks are discs that may start twice as large as the flares, 0.5 against
    // 0.25, and keep growing by 0.001 a step. Their heading has no wiggle.
    MegaType(f, G::pt_mega3, ksl::spr_pt_shape_disk, 0.05, 0.5, 0.001, 0.001, Held(f, G::col_particle_mega5_1),
             Held(f, G::col_particle_mega5_2), Held(f, G::col_particle_mega5_3), 0);
    f.Call(&script_part_megapower_collector_config_delta);
}

// Five flares in the 48-pixel square from (x + 4, y + 4).
void SquareStream(ksl::Frame& f, double x, double y) {
    f.Line(1);
    f.Call(&script_part_megapower_bonus_tile_config_delta);
    for (int32_t k = 0; k < 5; ++k) {
        f.Line(2);
        // The 4-pixel margin puts the middle of the square at x + 28, y + 28, the same centre the
        // collector burst uses. With x 100 the flares start from 104 up to 152, at fractional
        // positions, as random does not round.
        const double px = x + 4 + f.Call(Fn::random, {48}).Real();
        const double py = y + 4 + f.Call(Fn::random, {48}).Real();
        f.Call(Fn::part_particles_create, {Held(f, G::ps_mega), px, py, Held(f, G::pt_mega4), 1});
    }
}

constinit ksl::Code kScriptPartMegapowerSquareStream{"ksl_Script_script_part_megapower_square_stream"};

void script_part_megapower_square_stream(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartMegapowerSquareStream, self, other);
    // Self's position is taken as the top left corner of the cell, not as its middle.
    SquareStream(f, f.Get(V::x).Real(), f.Get(V::y).Real());
}

constinit ksl::Code kScriptPartMegapowerSquareStreamXy{"ksl_Script_script_part_megapower_square_stream_xy"};

void script_part_megapower_square_stream_xy(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartMegapowerSquareStreamXy, self, other);
    // Arguments 0 and 1 are the corner of the cell as well, in contrast to the large stream, whose
    // point is the centre.
    SquareStream(f, ksl::Argument(argc, args, 0).Real(), ksl::Argument(argc, args, 1).Real());
}

// x, y, size, count: count flares (whole number; none when below 1) over a size x size square
// centred on the point.
constinit ksl::Code kScriptPartMegapowerLargeStreamXy{"ksl_Script_script_part_megapower_large_stream_xy"};

void script_part_megapower_large_stream_xy(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartMegapowerLargeStreamXy, self, other);
    const double x = ksl::Argument(argc, args, 0).Real(), y = ksl::Argument(argc, args, 1).Real();
    const double size = ksl::Argument(argc, args, 2).Real();
    const double count = ksl::Argument(argc, args, 3).Real();
    f.Line(1);
    // Runs even when the count turns out to give no flares, so the type is rescaled in any case.
    f.Call(&script_part_megapower_flare_intro_config_delta);
    // Comparing k + 1 with the count drops any fraction: 2.7 gives two flares, 3 gives three, and
    // 0.9 or a negative count gives none.
    for (int32_t k = 0; k + 1 <= count; ++k) {
        f.Line(2);
        // Half the size is taken off first to centre the square: with x 200 and size 100 the
        // flares fall between 150 and 250.
        const double px = x - size / 2 + f.Call(Fn::random, {size}).Real();
        const double py = y - size / 2 + f.Call(Fn::random, {size}).Real();
        f.Call(Fn::part_particles_create, {Held(f, G::ps_mega), px, py, Held(f, G::pt_mega5), 1});
    }
}

// 200 sparks round the centre of the cell; the two lengths are drawn apart, so the cloud is not a
// true disc. The caller scales the type first.
constinit ksl::Code kScriptPartMegapowerCollectorBurst{"ksl_Script_script_part_megapower_collector_burst"};

void script_part_megapower_collector_burst(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartMegapowerCollectorBurst, self, other);
    // The offset of 28 moves from self's position to the centre of the cell, so self has to stand
    // at the cell's top left corner.
    const double cx = f.Get(V::x).Real() + 28, cy = f.Get(V::y).Real() + 28;
    // Nothing here rescales the type. Without the caller's config call the sparks would use the
    // frame factor from the last time that script ran.
    for (int32_t k = 0; k < 200; ++k) {
        f.Line(1);
        const Value angle = f.Call(Fn::random, {360});
        // The angle is shared but the length is drawn afresh for each axis. At 45 degrees, lengths
        // of 27 and 0 put the spark about 19 pixels to the right and level with the centre. No
        // spark starts more than 27 pixels from the centre, which keeps the start points inside a
        // cell reaching 28 each way.
        const double px = cx + f.Call(Fn::lengthdir_x, {f.Call(Fn::random, {27}), angle}).Real();
        const double py = cy + f.Call(Fn::lengthdir_y, {f.Call(Fn::random, {27}), angle}).Real();
        f.Line(2);
        f.Call(Fn::part_particles_create, {Held(f, G::ps_mega), px, py, Held(f, G::pt_mega3), 1});
    }
}

constinit ksl::Code kScriptPartRunningConfigDelta{"ksl_Script_script_part_running_config_delta"};

void script_part_running_config_delta(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartRunningConfigDelta, self, other);
    const double d = effects::Delta(f);
    f.Line(1);
    // Only life is scaled, because the streaks have speed 0 and there is nothing else to adjust.
    // At factor 2 they last 5 to 7.5 steps in place of 10 to 15.
    f.Call(Fn::part_type_life, {Held(f, G::particle_running), 10 / d, 15 / d});
}

// Still white streaks that fade out.
constinit ksl::Code kScriptPartRunningCreate{"ksl_Script_script_part_running_create"};

void script_part_running_create(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartRunningCreate, self, other);
    f.Line(1);
    ksl::Set(f.Global(G::particle_sys_running), f.Call(Fn::part_system_create));
    const Value system = Held(f, G::particle_sys_running);
    f.Call(Fn::part_system_depth, {system, -100});
    // With automatic drawing off, the streaks appear only where some code draws the system
    // explicitly.
    f.Call(Fn::part_system_automatic_draw, {system, 0});
    f.Line(2);
    ksl::Set(f.Global(G::particle_running), f.Call(Fn::part_type_create));
    const Value t = Held(f, G::particle_running);
    // Scale 3 by 1 stretches the line sprite sideways, and the fixed orientation of 0 keeps the
    // streaks level. Speed can be set here, unlike for the other global types, since 0 needs no
    // frame factor.
    effects::DefineType(f, t, ksl::spr_pt_shape_line,
                        {
                            {Fn::part_type_size, {0.01, 0.1, 0, 0.7}},
                            {Fn::part_type_scale, {3, 1}},
                            {Fn::part_type_color1, {ksl::c_white}},
                            {Fn::part_type_alpha2, {0.1, 0}},
                            {Fn::part_type_direction, {0, 0, 0, 0}},
                            {Fn::part_type_gravity, {0, 270}},
                            {Fn::part_type_orientation, {0, 0, 0, 0, 0}},
                            {Fn::part_type_blend, {0}},
                            {Fn::part_type_speed, {0, 0, 0, 0}},
                        });
    f.Line(3);
    f.Call(&script_part_running_config_delta);
}

// count: that many streaks (whole number; none when below 1) round the figure.
constinit ksl::Code kScriptPartRunningStream{"ksl_Script_script_part_running_stream"};

void script_part_running_stream(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartRunningStream, self, other);
    const double count = ksl::Argument(argc, args, 0).Real();
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    f.Line(1);
    f.Call(&script_part_running_config_delta);
    // The same whole-number rule as in the large stream: a count of 1.5 gives one streak.
    for (int32_t k = 0; k + 1 <= count; ++k) {
        f.Line(2);
        // Whole-number offsets with both ends included: for a figure at 100, 100 the streaks lie
        // between 90 and 110 across and between 70 and 130 down.
        const double px = x - 10 + ksl::IRandom(20);
        const double py = y - 30 + ksl::IRandom(60);
        f.Call(Fn::part_particles_create,
               {Held(f, G::particle_sys_running), px, py, Held(f, G::particle_running), 1});
    }
}

// An explosion where self is, in self's colour kind; it takes them in its Alarm 1.
void ExplodeHere(ksl::Frame& f, double shape, double quantity) {
    f.Line(1);
    CInstance* burst = ksl::Create(f.Get(V::x).Real(), f.Get(V::y).Real(), ksl::obj_particle_explode);
    // Without an instance there is nothing to fill in, and the caller is not told that the
    // explosion is missing.
    if (burst == nullptr) return;
    f.Line(2);
    // Self must already hold a color_mode. The three values have to be written before the
    // explosion's Alarm 1 reads them, which is why they follow directly on its creation.
    ksl::Set(ksl::Var(burst, I::color_mode), f.Self(I::color_mode));
    ksl::Set(ksl::Var(burst, I::part_shape), shape);
    ksl::Set(ksl::Var(burst, I::part_quantity), quantity);
}

constinit ksl::Code kScriptBallCreatesParticle{"ksl_Script_script_ball_creates_particle"};

void script_ball_creates_particle(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptBallCreatesParticle, self, other);
    // The ordinary explosion: 45 discs. It and the winning one differ only in the two values
    // handed to ExplodeHere.
    ExplodeHere(f, ksl::spr_pt_shape_disk, 45);
}

constinit ksl::Code kScriptBallCreatesParticleWin{"ksl_Script_script_ball_creates_particle_win"};

void script_ball_creates_particle_win(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptBallCreatesParticleWin, self, other);
    // More than four times the ordinary quantity, and spheres in place of discs.
    ExplodeHere(f, ksl::spr_pt_shape_sphere, 200);
}

// Empties the global systems and every explosion; the winner and spinner sparks stay.
constinit ksl::Code kScriptParticlesCleanScreen{"ksl_Script_script_particles_clean_screen"};

void script_particles_clean_screen(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptParticlesCleanScreen, self, other);
    f.Line(1);
    // Clearing removes the particles but leaves the systems and types in place, so the streams can
    // go on without running the create scripts again. The systems must exist when this runs.
    for (G system : {G::particle_sys_teleport, G::particle_sys_running, G::particle_sys_powerball, G::ps_mega})
        f.Call(Fn::part_particles_clear, {Held(f, system)});
    f.Line(2);
    // Explosions keep their system in their own variable. Inside With, self is the explosion being
    // visited, so the handle read is that explosion's and not the caller's.
    ksl::With(f, ksl::obj_particle_explode,
              [&] { f.Call(Fn::part_particles_clear, {Held(f, I::particle_sys_explode)}); });
}

// The last use of the global systems: their types and systems are freed (the globals keep the old
// handles).
constinit ksl::Code kScriptParticlesDelete{"ksl_Script_script_particles_delete"};

void script_particles_delete(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptParticlesDelete, self, other);
    f.Line(1);
    // The types are freed before the system they were used in. Since the globals still hold the
    // old numbers, neither the streams nor the clean-screen script may run again before the create
    // scripts have stored new handles.
    effects::FreeTypesAndSystem(f, {Held(f, G::pt_mega4), Held(f, G::pt_mega5), Held(f, G::pt_mega3)},
                                Held(f, G::ps_mega));
    f.Line(2);
    // This and the next group free the same handles as the teleport and powerball cleaner scripts,
    // so for one run of the create scripts either those or this script should do the freeing.
    effects::FreeTypesAndSystem(f, {Held(f, G::particle_teleport)}, Held(f, G::particle_sys_teleport));
    f.Line(3);
    effects::FreeTypesAndSystem(f, {Held(f, G::particle_pwb_green), Held(f, G::particle_pwb_red)},
                                Held(f, G::particle_sys_powerball));
    f.Line(4);
    effects::FreeTypesAndSystem(f, {Held(f, G::particle_running)}, Held(f, G::particle_sys_running));
}

}  // namespace

// A script added to this file also needs a row here to be reachable through the joined table; the
// calls inside the file use function addresses and would work without one.
std::span<const Binding> ParticleMegaRunningBindings() {
    static const Binding rows[] = {
        Script(kScriptPartMegapowerCreate, &script_part_megapower_create),
        Script(kScriptPartMegapowerBonusTileConfigDelta,
               &script_part_megapower_bonus_tile_config_delta),
        Script(kScriptPartMegapowerFlareIntroConfigDelta,
               &script_part_megapower_flare_intro_config_delta),
        Script(kScriptPartMegapowerCollectorConfigDelta,
               &script_part_megapower_collector_config_delta),
        Script(kScriptPartMegapowerSquareStream, &script_part_megapower_square_stream),
        Script(kScriptPartMegapowerSquareStreamXy, &script_part_megapower_square_stream_xy),
        Script(kScriptPartMegapowerLargeStreamXy, &script_part_megapower_large_stream_xy),
        Script(kScriptPartMegapowerCollectorBurst, &script_part_megapower_collector_burst),
        Script(kScriptPartRunningCreate, &script_part_running_create),
        Script(kScriptPartRunningConfigDelta, &script_part_running_config_delta),
        Script(kScriptPartRunningStream, &script_part_running_stream),
        Script(kScriptBallCreatesParticle, &script_ball_creates_particle),
        Script(kScriptBallCreatesParticleWin, &script_ball_creates_particle_win),
        Script(kScriptParticlesCleanScreen, &script_particles_clean_screen),
        Script(kScriptParticlesDelete, &script_particles_delete),
    };
    return rows;
}

}  // namespace game
