// obj_block: a stone block, one of six looks drawn at random.
#include "game/board/Board_Code.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constexpr const char kCreate[] = "ksl_Object_obj_block_Create_0";

using ksl::I;
using ksl::V;

void Create(CInstance* self, CInstance* other) {
    static ksl::ResultSlot slot;
    ksl::Frame f(kCreate, slot, self, other);
    f.Line(1);
    f.Set(V::sprite_index, ksl::Choose({ksl::spr_block, ksl::spr_block2, ksl::spr_block3, ksl::spr_block4,
                                        ksl::spr_block5, ksl::spr_block6}));
    f.Line(2);
    ksl::Set(f.Self(I::var_shadow_sprite), f.Call(script_define_shadow_tile_sprite));
    f.Line(3);
    ksl::Set(f.Self(I::color_mode), "stone_block");
}

}  // namespace

std::span<const Binding> StoneBlockBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create)};
    return bindings;
}

}  // namespace game
