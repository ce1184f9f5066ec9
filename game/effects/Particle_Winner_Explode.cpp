// The two particle families of balls and pieces: the ball winner (18 emitters circling a winning
// ball, each streaming soft additive sparks) and the explosion (a burst object spraying the three
// colours of the piece that went). Speeds are scaled by the frame factor and lives divided by it,
// so a slow game shows the same effect in seconds.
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

// Declared ahead because script_part_ball_winner_create_object calls it by address before its
// definition further down.
void script_particle_explode_config_colors(EFFECT_SCRIPT_ARGS);

// x, y: 18 emitters round the point, every 20 degrees, in the ball's second and third colours.
constinit ksl::Code kScriptPartBallWinnerCreateObject{"ksl_Script_script_part_ball_winner_create_object"};

// Runs on the winning ball: refreshes the ball's own colours, then creates the emitters and writes
// the circle's centre, a starting angle and two colours into each. The emitters don't look back at
// the ball for these values, so everything they need is copied here.
void script_part_ball_winner_create_object(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartBallWinnerCreateObject, self, other);
    const double x = ksl::Argument(argc, args, 0).Real(), y = ksl::Argument(argc, args, 1).Real();
    f.Line(1);
    // Has to run before the loop, which reads color2 and color3 from self. If color_mode matches
    // no kind, the emitters get whatever those two held before.
    f.Call(&script_particle_explode_config_colors);
    f.Line(2);
    // 18 steps of 20 degrees close the circle: i = 0 gives 0, i = 17 gives 340, and 360 would
    // double the first one. Changing the count means changing the 20 below with it.
    for (int32_t i = 0; i < 18; ++i) {
        CInstance* emitter = ksl::Create(x, y, ksl::obj_win_rotating_particle_emitter);
        // A failed creation leaves a gap at that angle; the others keep their places because the
        // angle comes from i, not from a count of successes.
        if (emitter == nullptr) continue;
        // Each emitter is created on the centre itself, so the centre is stored separately for it
        // to measure its circle from.
        ksl::Set(ksl::Var(emitter, I::rot_center_x), x);
        ksl::Set(ksl::Var(emitter, I::rot_center_y), y);
        ksl::Set(ksl::Var(emitter, I::rot_place), i * 20);
        // The numbering shifts by one here: the ball's color2 becomes the emitter's part_color1,
        // and color3 its part_color2.
        ksl::Set(ksl::Var(emitter, I::part_color1), f.Self(I::color2));
        ksl::Set(ksl::Var(emitter, I::part_color2), f.Self(I::color3));
    }
}

// colour 1, colour 2: the emitter's system and its one type.
constinit ksl::Code kScriptPartBallWinnerCreate{"ksl_Script_script_part_ball_winner_create"};

// Leaves the system and type handles in self's particle_sys_ball_winner and particle_win1. The
// other ball winner scripts for colour, streaming and removal read them from there, so this must
// have run first on the same instance.
void script_part_ball_winner_create(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartBallWinnerCreate, self, other);
    // Speed is multiplied by this and life divided by it, so the distance covered stays put: with
    // d = 1 a longest-lived spark goes 1 * 40 = 40 pixels, with d = 2 it goes 2 * 20 = 40. It must
    // not be zero.
    const double d = effects::Delta(f);
    f.Line(1);
    ksl::Set(f.Self(I::particle_sys_ball_winner), f.Call(Fn::part_system_create));
    // A lower depth is drawn nearer the front, so the sparks cover anything at depth 0.
    f.Call(Fn::part_system_depth, {Held(f, I::particle_sys_ball_winner), -100});
    f.Line(2);
    ksl::Set(f.Self(I::particle_win1), f.Call(Fn::part_type_create));
    const Value t = Held(f, I::particle_win1);
    f.Line(3);
    // The rows leave out the type handle, which is passed once as t. Minimum and maximum speed are
    // both d, so the sparks differ in direction, size and life but not in speed.
    effects::DefineType(f, t, ksl::spr_pt_shape_sphere,
                        {
                            {Fn::part_type_size, {0.001, 0.25, 0.001, 0.001}},
                            {Fn::part_type_scale, {1, 1}},
                            {Fn::part_type_color2, {ksl::Argument(argc, args, 0), ksl::Argument(argc, args, 1)}},
                            {Fn::part_type_alpha2, {1, 0.3}},
                            {Fn::part_type_speed, {d, d, 0, 0}},
                            {Fn::part_type_direction, {0, 359, 0, 0}},
                            {Fn::part_type_gravity, {0, 270}},
                            {Fn::part_type_orientation, {0, 0, 0, 0, 1}},
                            {Fn::part_type_blend, {1}},
                            {Fn::part_type_life, {5 / d, 40 / d}},
                        });
}

constinit ksl::Code kScriptPartBallWinnerSetColor{"ksl_Script_script_part_ball_winner_set_color"};

// Replaces just the colour pair of the existing type; size, speed and life stay as the create
// script set them. The argument order is the same as there: starting colour, then ending colour.
void script_part_ball_winner_set_color(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartBallWinnerSetColor, self, other);
    f.Line(1);
    f.Call(Fn::part_type_color2,
           {Held(f, I::particle_win1), ksl::Argument(argc, args, 0), ksl::Argument(argc, args, 1)});
}

constinit ksl::Code kScriptPartBallWinnerStream{"ksl_Script_script_part_ball_winner_stream"};

void script_part_ball_winner_stream(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartBallWinnerStream, self, other);
    f.Line(1);
    // Five sparks for each call, born at self's position at that moment, so an emitter that moves
    // between calls leaves a trail behind it.
    f.Call(Fn::part_particles_create,
           {Held(f, I::particle_sys_ball_winner), f.Get(V::x), f.Get(V::y), Held(f, I::particle_win1), 5});
}

constinit ksl::Code kScriptPartBallWinnerDestroy{"ksl_Script_script_part_ball_winner_destroy"};

void script_part_ball_winner_destroy(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartBallWinnerDestroy, self, other);
    f.Line(1);
    // Only the system is handed over. The type is a separate resource and is released through
    // script_part_ball_winner_cleaner.
    effects::DestroyWhenEmpty(f, Held(f, I::particle_sys_ball_winner));
}

constinit ksl::Code kScriptPartBallWinnerCleaner{"ksl_Script_script_part_ball_winner_cleaner"};

void script_part_ball_winner_cleaner(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptPartBallWinnerCleaner, self, other);
    f.Line(1);
    // The types go in as a list, here of one, together with the system they were used in. Both
    // handles come from self, so the create script must have run on this instance.
    effects::FreeTypesAndSystem(f, {Held(f, I::particle_win1)}, Held(f, I::particle_sys_ball_winner));
}

// Ties a color_mode string to three global variables. The row holds their keys, not the colours,
// so the colours are looked up when a row is used.
struct ColourKind {
    const char* mode;
    G first, second, third;
};
// A new kind needs one more row and nothing else. The mode must be spelled exactly as in
// color_mode, and must be unique, since the search stops at the first match.
constexpr ColourKind kColourKinds[] = {
    {"stone_block", G::col_particle_stone_block_1, G::col_particle_stone_block_2, G::col_particle_stone_block_3},
    {"bonus_tile", G::col_particle_bonus_tile_1, G::col_particle_bonus_tile_2, G::col_particle_bonus_tile_3},
    {"ball_green", G::col_particle_ball_green_1, G::col_particle_ball_green_2, G::col_particle_ball_green_3},
    {"ball_red", G::col_particle_ball_red_1, G::col_particle_ball_red_2, G::col_particle_ball_red_3},
    {"arrow_blue", G::col_particle_arrow_blue_1, G::col_particle_arrow_blue_2, G::col_particle_arrow_blue_3},
    {"arrow_pink", G::col_particle_arrow_pink_1, G::col_particle_arrow_pink_2, G::col_particle_arrow_pink_3},
    {"arrow_black", G::col_particle_arrow_black_1, G::col_particle_arrow_black_2, G::col_particle_arrow_black_3},
};

// color1..3 from color_mode; a mode that is no kind (or no string) leaves them as they were.
constinit ksl::Code kScriptParticleExplodeConfigColors{"ksl_Script_script_particle_explode_config_colors"};

void script_particle_explode_config_colors(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptParticleExplodeConfigColors, self, other);
    f.Line(1);
    // With color_mode "ball_red" the first three rows fail, the fourth copies the three red
    // globals into self and the return ends the search.
    for (const ColourKind& kind : kColourKinds)
        if (ksl::Equal(f.Self(I::color_mode), kind.mode)) {
            ksl::Set(f.Self(I::color1), f.Global(kind.first));
            ksl::Set(f.Self(I::color2), f.Global(kind.second));
            ksl::Set(f.Self(I::color3), f.Global(kind.third));
            return;
        }
}

void script_particle_explode_config_delta(EFFECT_SCRIPT_ARGS);

// colour 1..3, sprite: system, type and an ellipse emitter 88 pixels across round self.
constinit ksl::Code kScriptParticleExplodeCreate{"ksl_Script_script_particle_explode_create"};

// Builds system, type and emitter in that order and keeps their handles in self for the later
// explosion scripts. The emitter belongs to the system, so the system has to exist first.
void script_particle_explode_create(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptParticleExplodeCreate, self, other);
    // With d = 1 the pieces start at 2.5 to 7.5 pixels a step and live 4 to 50 steps; with d = 2
    // that becomes 5 to 15 pixels and 2 to 25 steps.
    const double d = effects::Delta(f);
    f.Line(1);
    ksl::Set(f.Self(I::particle_sys_explode), f.Call(Fn::part_system_create));
    const Value system = Held(f, I::particle_sys_explode);
    // Far lower than the ball winner's -100, so explosions are drawn over the winner's sparks.
    f.Call(Fn::part_system_depth, {system, -98000});
    f.Line(2);
    ksl::Set(f.Self(I::particle1), f.Call(Fn::part_type_create));
    const Value t = Held(f, I::particle1);
    // No blend mode is given here; script_particle_explode_set_color chooses it. The speed and
    // life figures are repeated in script_particle_explode_config_delta, and the two places must
    // be kept equal.
    effects::DefineType(
        f, t, ksl::Argument(argc, args, 3).Real(),
        {
            {Fn::part_type_size, {0.001, 0.4, 0.001, 0.001}},
            {Fn::part_type_scale, {1, 1}},
            {Fn::part_type_color3,
             {ksl::Argument(argc, args, 0), ksl::Argument(argc, args, 1), ksl::Argument(argc, args, 2)}},
            {Fn::part_type_alpha2, {1, 0.1}},
            {Fn::part_type_speed, {2.5 * d, 7.5 * d, -0.1, 0}},
            {Fn::part_type_direction, {0, 359, 0, 0}},
            {Fn::part_type_orientation, {0, 0, 0, 0, 1}},
            {Fn::part_type_life, {4 / d, 50 / d}},
        });
    f.Line(3);
    ksl::Set(f.Self(I::emitter1), f.Call(Fn::part_emitter_create, {system}));
    // The region is given in room coordinates taken once, so it stays where self stood at
    // creation. For self at (100, 200) it spans 56 to 144 across and 156 to 244 down.
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    // These are the runtime's numbers for the region's shape and its distribution; the gaussian
    // one gathers the pieces towards the middle.
    constexpr double kEllipse = 1, kGaussian = 1;
    f.Call(Fn::part_emitter_region,
           {system, Held(f, I::emitter1), x - 44, x + 44, y - 44, y + 44, kEllipse, kGaussian});
}

// colour 1..3, flag: additive keeps the fading alpha; normal blending draws at 0.4, 0.4, 0.
constinit ksl::Code kScriptParticleExplodeSetColor{"ksl_Script_script_particle_explode_set_color"};

// Works on the type that script_particle_explode_create left in particle1, so it can recolour an
// explosion that is already set up.
void script_particle_explode_set_color(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptParticleExplodeSetColor, self, other);
    const Value t = Held(f, I::particle1);
    f.Line(1);
    f.Call(Fn::part_type_color3,
           {t, ksl::Argument(argc, args, 0), ksl::Argument(argc, args, 1), ksl::Argument(argc, args, 2)});
    f.Line(2);
    // Only a flag equal to 1 selects additive blending; any other value takes the normal branch.
    if (ksl::Equal(ksl::Argument(argc, args, 3).v, 1)) {
        f.Call(Fn::part_type_blend, {t, 1});
    } else {
        // Set explicitly because an earlier call may have left the same type additive.
        f.Call(Fn::part_type_blend, {t, 0});
        // Replaces the 1 to 0.1 fade from creation: the piece holds 0.4 for the first half of its
        // life, then fades to nothing in the second.
        f.Call(Fn::part_type_alpha3, {t, 0.4, 0.4, 0});
    }
}

constinit ksl::Code kScriptParticleExplodeSetShape{"ksl_Script_script_particle_explode_set_shape"};

void script_particle_explode_set_shape(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptParticleExplodeSetShape, self, other);
    f.Line(1);
    // Changes the sprite of the existing type, so the system, the emitter and the handles in self
    // stay valid.
    effects::StillSprite(f, Held(f, I::particle1), ksl::Argument(argc, args, 0).Real());
}

constinit ksl::Code kScriptParticleExplodeConfigDelta{"ksl_Script_script_particle_explode_config_delta"};

// Applies the current frame factor again to an explosion already created. Only speed and life
// depend on it, so the other properties are left alone.
void script_particle_explode_config_delta(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptParticleExplodeConfigDelta, self, other);
    const double d = effects::Delta(f);
    const Value t = Held(f, I::particle1);
    f.Line(1);
    f.Call(Fn::part_type_speed, {t, 2.5 * d, 7.5 * d, -0.1, 0});  // the slowing is not scaled
    f.Line(2);
    // Must change together with the speed: 7.5 * d over 50 / d steps is 375 pixels for any d,
    // before the slowing. Updating one alone would change the size of the burst.
    f.Call(Fn::part_type_life, {t, 4 / d, 50 / d});
}

constinit ksl::Code kScriptParticleExplodeDestroy{"ksl_Script_script_particle_explode_destroy"};

void script_particle_explode_destroy(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptParticleExplodeDestroy, self, other);
    f.Line(1);
    // The emitter is addressed through its system, so it has to go while that system still exists.
    f.Call(Fn::part_emitter_destroy, {Held(f, I::particle_sys_explode), Held(f, I::emitter1)});
    f.Line(2);
    effects::DestroyWhenEmpty(f, Held(f, I::particle_sys_explode));
}

constinit ksl::Code kScriptParticleExplodeCleaner{"ksl_Script_script_particle_explode_cleaner"};

void script_particle_explode_cleaner(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptParticleExplodeCleaner, self, other);
    f.Line(1);
    // Takes the one type and the system from self, where the create script stored them.
    effects::FreeTypesAndSystem(f, {Held(f, I::particle1)}, Held(f, I::particle_sys_explode));
}

constinit ksl::Code kScriptParticleExplodeDestroyObjects{"ksl_Script_script_particle_explode_destroy_objects"};

void script_particle_explode_destroy_objects(EFFECT_SCRIPT_ARGS) {
    ksl::Frame f(kScriptParticleExplodeDestroyObjects, self, other);
    f.Line(1);
    // Inside the block the frame's self is the instance being visited, not the caller, so this
    // destroys the explosion objects one by one and leaves the caller alone unless it is one of
    // them.
    ksl::With(f, ksl::obj_particle_explode, [&] { ksl::Destroy(f.self); });
}

}  // namespace

// The scripts are local to this file and are reached from outside through these rows. Each row
// pairs a script with the same code record its own Frame opens.
std::span<const Binding> ParticleWinnerExplodeBindings() {
    // Static because the returned span only points at the rows; a plain local array would be gone
    // after the return.
    static const Binding rows[] = {
        Script(kScriptPartBallWinnerCreateObject, &script_part_ball_winner_create_object),
        Script(kScriptPartBallWinnerCreate, &script_part_ball_winner_create),
        Script(kScriptPartBallWinnerSetColor, &script_part_ball_winner_set_color),
        Script(kScriptPartBallWinnerStream, &script_part_ball_winner_stream),
        Script(kScriptPartBallWinnerDestroy, &script_part_ball_winner_destroy),
        Script(kScriptPartBallWinnerCleaner, &script_part_ball_winner_cleaner),
        Script(kScriptParticleExplodeConfigColors, &script_particle_explode_config_colors),
        Script(kScriptParticleExplodeCreate, &script_particle_explode_create),
        Script(kScriptParticleExplodeSetColor, &script_particle_explode_set_color),
        Script(kScriptParticleExplodeSetShape, &script_particle_explode_set_shape),
        Script(kScriptParticleExplodeConfigDelta, &script_particle_explode_config_delta),
        Script(kScriptParticleExplodeDestroy, &script_particle_explode_destroy),
        Script(kScriptParticleExplodeCleaner, &script_particle_explode_cleaner),
        Script(kScriptParticleExplodeDestroyObjects, &script_particle_explode_destroy_objects),
    };
    return rows;
}

}  // namespace game
