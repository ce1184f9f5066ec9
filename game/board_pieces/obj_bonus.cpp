// obj_bonus and its children obj_bonus_1 to obj_bonus_5: bonus tiles worth 10 to 50 points. Each
// child sets its value and then performs the parent's Create, which makes the tile active.
#include "game/board/Board_Code.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constexpr const char kCreate[] = "ksl_Object_obj_bonus_Create_0";

using ksl::I;

void Create(CInstance* self, CInstance* other) {
    static ksl::ResultSlot slot;
    ksl::Frame f(kCreate, slot, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_shadow_sprite), f.Call(script_define_shadow_tile_sprite));
    f.Line(2);
    ksl::Set(f.Self(I::bonus_active), 1);
    ksl::Set(f.Self(I::bonus_alpha), 1);
    ksl::Set(f.Self(I::color_mode), "bonus_tile");
    ksl::Set(f.Self(I::not_exploded), 1);
}

template <int Value>
constexpr const char* kChildCreate = nullptr;
template <>
constexpr const char* kChildCreate<10> = "ksl_Object_obj_bonus_1_Create_0";
template <>
constexpr const char* kChildCreate<20> = "ksl_Object_obj_bonus_2_Create_0";
template <>
constexpr const char* kChildCreate<30> = "ksl_Object_obj_bonus_3_Create_0";
template <>
constexpr const char* kChildCreate<40> = "ksl_Object_obj_bonus_4_Create_0";
template <>
constexpr const char* kChildCreate<50> = "ksl_Object_obj_bonus_5_Create_0";

template <int Value>
void ChildCreate(CInstance* self, CInstance* other) {
    static ksl::ResultSlot slot;
    ksl::Frame f(kChildCreate<Value>, slot, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::bonus_value), Value);
    f.Line(2);
    Create(self, other);  // the inherited Create
}

}  // namespace

std::span<const Binding> BonusTileBindings() {
    static const Binding bindings[] = {
        Handler(kCreate, Create),
        Handler(kChildCreate<10>, ChildCreate<10>),
        Handler(kChildCreate<20>, ChildCreate<20>),
        Handler(kChildCreate<30>, ChildCreate<30>),
        Handler(kChildCreate<40>, ChildCreate<40>),
        Handler(kChildCreate<50>, ChildCreate<50>),
    };
    return bindings;
}

}  // namespace game
