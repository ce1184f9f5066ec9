// obj_bonus and its children obj_bonus_1 to obj_bonus_5: bonus tiles worth 10 to 50 points. Each
// child sets its value and then performs the parent's Create, which makes the tile active. The
// ball's collection script scores a tile and clears bonus_active; the tile then bursts at its next
// Step and is gone at the one after.
#include "game/board/Board_Code.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/board_pieces/Pieces_Common.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_bonus_Create_0"};
constinit ksl::Code kDestroy{"ksl_Object_obj_bonus_Destroy_0"};
constinit ksl::Code kStep{"ksl_Object_obj_bonus_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_bonus_Draw_0"};

using ksl::I;
using ksl::V;

// Also runs as the second half of each ChildCreate, on the same instance. It leaves bonus_value
// alone, so a value stored before the call survives.
void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_shadow_sprite), f.Call(script_define_shadow_tile_sprite));
    f.Line(2);
    // bonus_active and not_exploded form a small state machine that Step reads: 1 and 1 is a tile
    // in play, 0 and 1 is one due to burst, 0 and 0 is one due to be destroyed.
    ksl::Set(f.Self(I::bonus_active), 1);
    ksl::Set(f.Self(I::bonus_alpha), 1);
    ksl::Set(f.Self(I::color_mode), "bonus_tile");
    ksl::Set(f.Self(I::not_exploded), 1);
}

// The primary template carries no name. A new value therefore needs its own specialization below
// as well as a Handler entry in BonusTileBindings.
template <int Value>
constinit ksl::Code kChildCreate{nullptr};
template <>
constinit ksl::Code kChildCreate<10>{"ksl_Object_obj_bonus_1_Create_0"};
template <>
constinit ksl::Code kChildCreate<20>{"ksl_Object_obj_bonus_2_Create_0"};
template <>
constinit ksl::Code kChildCreate<30>{"ksl_Object_obj_bonus_3_Create_0"};
template <>
constinit ksl::Code kChildCreate<40>{"ksl_Object_obj_bonus_4_Create_0"};
template <>
constinit ksl::Code kChildCreate<50>{"ksl_Object_obj_bonus_5_Create_0"};

// Value is both the key that picks the code name and the points stored: ChildCreate<30> runs under
// the obj_bonus_3 name and sets bonus_value to 30.
template <int Value>
void ChildCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kChildCreate<Value>, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::bonus_value), Value);
    f.Line(2);
    Create(self, other);  // the inherited Create
}

void Destroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kDestroy, self, other);
    f.Line(1);
    pieces::StandardTileDestroy(self, other);  // the inherited Destroy
}

// Does nothing while bonus_active is nonzero. After that, not_exploded makes sure the burst is
// made once, and the destruction waits for the following step.
void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Self(I::bonus_active), 0)) return;
    f.Line(2);
    if (ksl::Equal(f.Self(I::not_exploded), 1)) {
        // Cleared before the burst is attempted, so the tile still goes at the next step when no
        // burst instance could be created.
        ksl::Set(f.Self(I::not_exploded), 0);
        // The burst sits 28 right of and 28 below the tile's own position: a tile at 224, 112
        // bursts at 252, 140.
        CInstance* burst =
            ksl::Create(f.Get(V::x).Real() + 28, f.Get(V::y).Real() + 28, ksl::obj_particle_explode);
        if (burst != nullptr) {
            ksl::Set(ksl::Var(burst, I::color_mode), f.Self(I::color_mode));
            ksl::Set(ksl::Var(burst, I::part_shape), ksl::spr_pt_shape_disk);
            ksl::Set(ksl::Var(burst, I::part_quantity), 90);
        }
    } else {
        ksl::Destroy(f.self);
    }
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    // Opacity comes from bonus_alpha, not from the built-in image_alpha, so a fade has to be
    // written to bonus_alpha.
    pieces::DrawLikeSelf(f, f.Get(V::sprite_index).Real(), ksl::Real(f.Self(I::bonus_alpha)));
}

}  // namespace

std::span<const Binding> BonusTileBindings() {
    // Static because the returned span only points at the array, which has to outlive the call.
    static const Binding bindings[] = {
        Handler(kCreate, Create),
        Handler(kDestroy, Destroy),
        Handler(kStep, Step),
        Handler(kDraw, Draw),
        Handler(kChildCreate<10>, ChildCreate<10>),
        Handler(kChildCreate<20>, ChildCreate<20>),
        Handler(kChildCreate<30>, ChildCreate<30>),
        Handler(kChildCreate<40>, ChildCreate<40>),
        Handler(kChildCreate<50>, ChildCreate<50>),
    };
    return bindings;
}

}  // namespace game
