// obj_ball_creator_parent and its children obj_ball_creator_blue (the GREEN side) and
// obj_ball_creator_red (RED): the places in row 0 from which a side pushes a ball. Each Create
// names the side and then performs the parent's, which counts the creator into its side's turns.
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constexpr const char kParentCreate[] = "ksl_Object_obj_ball_creator_parent_Create_0";
constexpr const char kBlueCreate[] = "ksl_Object_obj_ball_creator_blue_Create_0";
constexpr const char kRedCreate[] = "ksl_Object_obj_ball_creator_red_Create_0";

using ksl::G;
using ksl::I;
using ksl::V;

void ParentCreate(CInstance* self, CInstance* other) {
    static ksl::ResultSlot slot;
    ksl::Frame f(kParentCreate, slot, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::ball_activated), 0);
    ksl::Set(f.Self(I::creator_activated), 1);
    ksl::Set(f.Self(I::creator_enabled), 1);
    ksl::Set(f.Self(I::creator_shown), 0);
    ksl::Set(f.Self(I::creator_num), 0);
    f.Line(2);
    ksl::Set(f.Self(I::creator_sprite), f.Get(V::sprite_index));
    f.Line(3);
    ksl::Set(f.Self(I::ai_check_x), f.Get(V::x));
    ksl::Set(f.Self(I::ai_check_y), f.Get(V::y));
    for (I variable : {I::ai_creator_value, I::ai_creator_powerbonus_value, I::ai_creator_powerbonus_priority})
        ksl::Set(f.Self(variable), 0);
    ksl::Set(f.Self(I::ai_status), "PENDING");
    ksl::Set(f.Self(I::ai_direction), "");
    f.Line(4);
    f.Set(V::image_alpha, 0);
    f.Line(5);
    const TypedValue& side = f.Self(I::ball_color);
    if (ksl::Equal(side, "GREEN")) ksl::Set(f.Global(G::turns_blue), ksl::Real(f.Global(G::turns_blue)) + 1);
    else if (ksl::Equal(side, "RED")) ksl::Set(f.Global(G::turns_red), ksl::Real(f.Global(G::turns_red)) + 1);
}

template <bool Green>
void SideCreate(CInstance* self, CInstance* other) {
    static ksl::ResultSlot slot;
    ksl::Frame f(Green ? kBlueCreate : kRedCreate, slot, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::ball_color), Green ? "GREEN" : "RED");
    ksl::Set(f.Self(I::creator_active_sprite), Green ? ksl::spr_ball_blue_winner : ksl::spr_ball_red_winner);
    f.Line(2);
    ParentCreate(self, other);  // the inherited Create
}

}  // namespace

std::span<const Binding> BallCreatorBindings() {
    static const Binding bindings[] = {Handler(kParentCreate, ParentCreate), Handler(kBlueCreate, SideCreate<true>),
                                       Handler(kRedCreate, SideCreate<false>)};
    return bindings;
}

}  // namespace game
