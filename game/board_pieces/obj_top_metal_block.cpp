// obj_top_metal_block: closes a top-row cell of a HALF game; it starts "NEW", transparent, and
// fades in; set to "DESTROY" when the creators of the next round move, it fades out and goes. The
// fades are fixed per step.
#include "game/Game_Values.h"
#include "game/board/Board_Code.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/board_pieces/Pieces_Common.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_top_metal_block_Create_0"};
constinit ksl::Code kDestroy{"ksl_Object_obj_top_metal_block_Destroy_0"};
constinit ksl::Code kStep{"ksl_Object_obj_top_metal_block_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_top_metal_block_Draw_0"};

using ksl::I;
using ksl::V;

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_shadow_sprite), f.Call(script_define_shadow_tile_sprite));
    f.Line(2);
    Store(f.Self(I::block_status), BlockStatus::New);
    f.Line(3);
    f.Set(V::image_alpha, 0);
}

void Destroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kDestroy, self, other);
    f.Line(1);
    pieces::StandardTileDestroy(self, other);  // the inherited Destroy
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    const TypedValue& status = f.Self(I::block_status);
    const ksl::Value alpha = f.Get(V::image_alpha);
    if (Holds(status, BlockStatus::New)) {
        if (ksl::Less(alpha.v, 1)) f.Set(V::image_alpha, alpha.Real() + 0.1);
        else Store(f.Self(I::block_status), BlockStatus::Normal);
    } else if (Holds(status, BlockStatus::Destroy)) {
        f.Line(2);
        if (ksl::Greater(alpha.v, 0)) f.Set(V::image_alpha, alpha.Real() - 0.1);
        else ksl::Destroy(f.self);
    }
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    pieces::DrawSpriteExt(f, f.Get(V::sprite_index).Real(), f.Get(V::image_index).Real(), f.Get(V::x).Real(),
                          f.Get(V::y).Real(), 1, 1, 0, ksl::c_white, f.Get(V::image_alpha).Real());
}

}  // namespace

std::span<const Binding> TopMetalBlockBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create), Handler(kDestroy, Destroy), Handler(kStep, Step),
                                       Handler(kDraw, Draw)};
    return bindings;
}

}  // namespace game
