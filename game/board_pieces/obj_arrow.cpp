// obj_arrow: a plain arrow on the board. Its Create counts it into total_arrows (the match sizes
// the arrow patterns from it) and draws its direction.
#include "game/board/Board_Code.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constexpr const char kCreate[] = "ksl_Object_obj_arrow_Create_0";

using ksl::G;
using ksl::I;

void Create(CInstance* self, CInstance* other) {
    static ksl::ResultSlot slot;
    ksl::Frame f(kCreate, slot, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_shadow_sprite), f.Call(script_define_shadow_tile_sprite));
    f.Line(2);
    ksl::Set(f.Self(I::var_arrow_box_active_sprite), ksl::spr_arrow_box_active);
    ksl::Set(f.Self(I::var_arrow_box_halo_sprite), ksl::spr_arrow_active_halo);
    f.Line(3);
    ksl::Set(f.Global(G::total_arrows), ksl::Real(f.Global(G::total_arrows)) + 1);
    f.Line(4);
    ksl::Set(f.Self(I::arrow_direction), ksl::IRandom(1));
    f.Line(5);
    ksl::Set(f.Self(I::color_mode), "arrow_blue");
    ksl::Set(f.Self(I::color_mode2), "arrow_pink");
    f.Line(6);
    const TypedValue& direction = f.Self(I::arrow_direction);
    if (ksl::Equal(direction, 0) || ksl::Equal(direction, 1)) {
        const double angle = ksl::Equal(direction, 0) ? 0 : 180;
        ksl::Set(f.Self(I::arrow_angle), angle);
        ksl::Set(f.Self(I::arrow_target_angle), angle);
    }
    f.Line(7);
    for (I variable : {I::arrow_change_state, I::arrow_variable, I::arrow_variable_alpha, I::arrow_variable_chance,
                       I::arrow_box_lighten, I::arrow_box_lighten_alpha, I::arrow_box_lighten_complete})
        ksl::Set(f.Self(variable), 0);
}

}  // namespace

std::span<const Binding> ArrowBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create)};
    return bindings;
}

}  // namespace game
