// obj_top_metal_block: closes a top-row cell of a HALF game; it starts "NEW", transparent, and
// fades in.
#include "game/board/Board_Code.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constexpr const char kCreate[] = "ksl_Object_obj_top_metal_block_Create_0";

using ksl::I;
using ksl::V;

void Create(CInstance* self, CInstance* other) {
    static ksl::ResultSlot slot;
    ksl::Frame f(kCreate, slot, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_shadow_sprite), f.Call(script_define_shadow_tile_sprite));
    f.Line(2);
    ksl::Set(f.Self(I::block_status), "NEW");
    f.Line(3);
    f.Set(V::image_alpha, 0);
}

}  // namespace

std::span<const Binding> TopMetalBlockBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create)};
    return bindings;
}

}  // namespace game
