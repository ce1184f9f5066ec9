// obj_mouse: hides the system cursor and draws the game's own over every other GUI drawing.
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/match/Match_Bindings.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_mouse_Create_0"};
constinit ksl::Code kDrawGui{"ksl_Object_obj_mouse_Draw_64"};

using ksl::Fn;
using ksl::V;

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    f.Call(Fn::window_set_cursor, {ksl::cr_none});
}

void DrawGui(CInstance* self, CInstance* other) {
    ksl::Frame f(kDrawGui, self, other);
    f.Line(1);
    f.Call(Fn::draw_sprite, {ksl::spr_cursor_normal, 0, f.Get(V::mouse_x), f.Get(V::mouse_y)});
}

}  // namespace

std::span<const Binding> MouseBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create), Handler(kDrawGui, DrawGui)};
    return bindings;
}

}  // namespace game
