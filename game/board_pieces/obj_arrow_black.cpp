// obj_arrow_black: a black arrow. Its Create draws a direction and shows the arrow one step later,
// so that a direction written right after creation is the one drawn.
#include "game/board/Board_Code.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constexpr const char kCreate[] = "ksl_Object_obj_arrow_black_Create_0";

using ksl::I;
using ksl::V;

void Create(CInstance* self, CInstance* other) {
    static ksl::ResultSlot slot;
    ksl::Frame f(kCreate, slot, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_shadow_sprite), f.Call(script_define_shadow_tile_sprite));
    f.Line(2);
    ksl::Set(f.Self(I::arrow_direction), ksl::IRandom(1));
    f.Line(3);
    ksl::Set(f.Self(I::destroy_shake), 0);
    ksl::Set(f.Self(I::explode_sound), 1);
    ksl::Set(f.Self(I::arrow_box_lighten), 0);
    ksl::Set(f.Self(I::arrow_box_lighten_alpha), 0);
    ksl::Set(f.Self(I::arrow_alpha), 0);
    f.Line(4);
    const TypedValue& direction = f.Self(I::arrow_direction);
    if (ksl::Equal(direction, 0) || ksl::Equal(direction, 1)) {
        const double angle = ksl::Equal(direction, 0) ? 0 : 180;
        ksl::Set(f.Self(I::arrow_angle), angle);
        ksl::Set(f.Self(I::arrow_target_angle), angle);
    }
    f.Line(5);
    f.Set(V::alarm, 1, 1);
}

}  // namespace

std::span<const Binding> BlackArrowPieceBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create)};
    return bindings;
}

}  // namespace game
