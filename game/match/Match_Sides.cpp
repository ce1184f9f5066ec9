// What every round starts from, and which side's top row takes part: the moving side's ball
// creators and blocked balls are active, the other side's are put away (with look-alikes left in
// their places when asked), and a light sweep along the top row reveals the moving side's creators.
#include "core/TypedValue.h"
#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/match/Match_Bindings.h"
#include "game/match/Match_Code.h"

namespace game {

namespace {
constinit ksl::Code kResetVars{"ksl_Script_script_reset_vars"};
constinit ksl::Code kDeactivateNonPlayer{"ksl_Script_script_deactivate_non_player_balls"};
constinit ksl::Code kDeactivateBoth{"ksl_Script_script_deactivate_both_player_balls"};
constinit ksl::Code kFlareRed{"ksl_Script_script_creator_flare_red"};
constinit ksl::Code kFlareGreen{"ksl_Script_script_creator_flare_green"};
constinit ksl::Code kDestroyObjects{"ksl_Script_script_destroy_objects"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

// A side's four kinds of top-row objects.
struct TopRow {
    int32_t creator, blocked, fakeCreator, fakeBlocked;
};
constexpr TopRow kGreenRow = {ksl::obj_ball_creator_blue, ksl::obj_ball_blocked_blue, ksl::obj_ball_creator_blue_fake,
                              ksl::obj_ball_blocked_blue_fake};
constexpr TopRow kRedRow = {ksl::obj_ball_creator_red, ksl::obj_ball_blocked_red, ksl::obj_ball_creator_red_fake,
                            ksl::obj_ball_blocked_red_fake};

// A look-alike of every instance of `real`, at its place.
void LeaveFakes(ksl::Frame& f, int32_t real, int32_t fake) {
    ksl::With(f, real, [&] { ksl::Create(ksl::X(f.self), ksl::Y(f.self), fake); });
}

void Flare(ksl::Frame& f, double startX, TurnColour mode) {
    ksl::Set(f.Global(G::creators_appear_x), startX);
    Store(f.Global(G::flare_mode), mode);
}

}  // namespace

void script_reset_vars(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kResetVars, self, other);
    f.Line(1);
    ksl::Set(f.Global(G::delta), 1);
    f.Line(2);
    ksl::Set(f.Global(G::total_arrows), 0);
    f.Line(3);
    // Every creator of both sides counts as present; the loop counter is the caller's own `i`.
    const TypedValue& mode = f.Global(G::game_balls_mode);
    G bound = G::Count;
    if (Holds(mode, BallsMode::Full)) bound = G::ball_quantity;
    else if (Holds(mode, BallsMode::Half)) bound = G::ball_quantity_half;
    if (bound == G::Count) return;
    f.Line(4);
    TypedValue& i = f.Self(I::i);
    const TypedValue one = TypedValue_FromReal(1);
    for (ksl::Set(i, 0); ksl::Less(i, ksl::Real(f.Global(bound))); ksl::Set(i, ksl::Real(i) + 1)) {
        const int32_t entry = static_cast<int32_t>(ksl::Real(i));
        TypedValue_SetIndexed(f.Global(G::creator_exist_num_green), one, entry);
        TypedValue_SetIndexed(f.Global(G::creator_exist_num_red), one, entry);
    }
}

void script_deactivate_non_player_balls(CInstance* self, CInstance* other, TypedValue*, int32_t argc,
                                        TypedValue** args) {
    ksl::Frame f(kDeactivateNonPlayer, self, other);
    f.Line(1);
    const TypedValue& turn = f.Global(G::current_turn);
    const TopRow* moving = Holds(turn, TurnColour::Green) ? &kGreenRow
                           : Holds(turn, TurnColour::Red) ? &kRedRow
                                                          : nullptr;
    if (moving == nullptr) return;
    const TopRow& waiting = moving == &kGreenRow ? kRedRow : kGreenRow;
    f.Line(2);
    if (ksl::Equal(ksl::Argument(argc, args, 0).v, 1)) {
        LeaveFakes(f, waiting.creator, waiting.fakeCreator);
        LeaveFakes(f, waiting.blocked, waiting.fakeBlocked);
    }
    f.Line(3);
    f.Call(Fn::instance_deactivate_object, {waiting.creator});
    f.Call(Fn::instance_deactivate_object, {waiting.blocked});
    f.Call(Fn::instance_activate_object, {moving->creator});
    f.Call(Fn::instance_activate_object, {moving->blocked});
    f.Line(4);
    // They fade in again by themselves; each creator reports once for the turn check.
    ksl::With(f, moving->creator, [&] {
        f.Set(V::image_alpha, 0);
        ksl::Set(f.Self(I::creator_activated), 1);
    });
    ksl::With(f, moving->blocked, [&] { f.Set(V::image_alpha, 0); });
}

void script_deactivate_both_player_balls(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kDeactivateBoth, self, other);
    f.Line(1);
    for (int32_t object : {kRedRow.creator, kRedRow.blocked, kGreenRow.creator, kGreenRow.blocked})
        f.Call(Fn::instance_deactivate_object, {object});
}

void script_creator_flare_red(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kFlareRed, self, other);
    f.Line(1);
    Flare(f, 1904, TurnColour::Red);  // from the board's right end
}

void script_creator_flare_green(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kFlareGreen, self, other);
    f.Line(1);
    Flare(f, 224, TurnColour::Green);  // from the board's left end
}

void script_destroy_objects(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kDestroyObjects, self, other);
    f.Line(1);
    // Each object's instances include its descendants': both colours of balls, both sides'
    // creators and blocked balls, every bonus tile.
    for (int32_t object : {ksl::obj_ball_main, ksl::obj_ball_creator_parent, ksl::obj_ball_blocked_parent,
                           ksl::obj_look_opponent, ksl::obj_arrow, ksl::obj_block, ksl::obj_top_metal_block,
                           ksl::obj_powerbonus, ksl::obj_bonus, ksl::obj_teleport,
                           ksl::obj_teleport_rot_part_emitter, ksl::obj_dark_cells, ksl::obj_grill_cell})
        ksl::With(f, object, [&] { ksl::Destroy(f.self); });
}

std::span<const Binding> SideBindings() {
    static const Binding bindings[] = {
        Script(kResetVars, script_reset_vars),
        Script(kDeactivateNonPlayer, script_deactivate_non_player_balls),
        Script(kDeactivateBoth, script_deactivate_both_player_balls),
        Script(kFlareRed, script_creator_flare_red),
        Script(kFlareGreen, script_creator_flare_green),
        Script(kDestroyObjects, script_destroy_objects),
    };
    return bindings;
}

}  // namespace game
