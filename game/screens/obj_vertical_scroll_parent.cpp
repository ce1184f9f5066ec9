// obj_vertical_scroll_parent: the base of the long screens (rules, credits). The instance's own y is
// the scroll offset of its content: a left press grabs the content, which follows the pointer until
// the button is up and is then flung with a quarter of its last two steps' travel (at most 25 pixels
// a step) under a friction that grows every step. The wheel moves it 40 pixels a notch; the content
// may be pulled up to 50 pixels past either end, from where it creeps back 2 pixels a step.
#include "game/ksl/Ksl_World.h"
#include "game/screens/Screens_Code.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_vertical_scroll_parent_Create_0"};
constinit ksl::Code kStep{"ksl_Object_obj_vertical_scroll_parent_Step_0"};
constinit ksl::Code kEndStep{"ksl_Object_obj_vertical_scroll_parent_Step_2"};
constinit ksl::Code kPressed{"ksl_Object_obj_vertical_scroll_parent_Mouse_4"};

using ksl::Fn;
using ksl::I;
using ksl::V;

constexpr double kMbLeft = 1;
constexpr double kOvershoot = 50, kCreep = 2, kWheelStep = 40, kMaxFling = 25;

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::grabbed), 0);
    ksl::Set(f.Self(I::ypart), 0);
    f.Set(V::direction, 0);
    f.Set(V::speed, 0);
    f.Set(V::friction, 0.5);
    f.Line(6);
    ksl::Set(f.Self(I::x_prev), f.Get(V::x));
    ksl::Set(f.Self(I::y_prev), f.Get(V::y));
}

void Pressed(CInstance* self, CInstance* other) {
    ksl::Frame f(kPressed, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::grabbed), 1);
    f.Set(V::speed, 0);
    f.Set(V::direction, 0);
    f.Line(4);
    ksl::Set(f.Self(I::ypart), f.Get(V::mouse_y).Real() - f.Get(V::y).Real());
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    if (ksl::Equal(f.Self(I::grabbed), 1)) {
        f.Set(V::y, f.Get(V::mouse_y).Real() - ksl::Real(f.Self(I::ypart)));
        f.Set(V::friction, 0);
    } else {
        f.Set(V::friction, f.Get(V::friction).Real() + 0.02);
    }
    // The ends: the bound first, then the creep back; the bound applies before the wheel.
    f.Line(7);
    double y = f.Get(V::y).Real();
    if (cmp::Gt(y, 0)) f.Set(V::speed, 0);
    if (cmp::Gt(y, kOvershoot)) f.Set(V::y, kOvershoot);
    else if (cmp::Gt(y, 0)) f.Set(V::y, y - kCreep);
    f.Line(11);
    const double limit = ksl::Real(f.Self(I::scroll_limit));
    y = f.Get(V::y).Real();
    if (cmp::Lt(y, limit)) f.Set(V::speed, 0);
    if (cmp::Lt(y, limit - kOvershoot)) f.Set(V::y, limit - kOvershoot);
    else if (cmp::Lt(y, limit)) f.Set(V::y, y + kCreep);
    f.Line(15);
    if (f.Call(Fn::mouse_wheel_up).Real() > 0.5) f.Set(V::y, f.Get(V::y).Real() + kWheelStep);
    else if (f.Call(Fn::mouse_wheel_down).Real() > 0.5) f.Set(V::y, f.Get(V::y).Real() - kWheelStep);
}

// The release is polled, so it ends the grab wherever the pointer is.
void EndStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kEndStep, self, other);
    f.Line(1);
    if (ksl::Equal(f.Self(I::grabbed), 1)) {
        if (f.Call(Fn::mouse_check_button, {kMbLeft}).Real() > 0.5) {
            ksl::Set(f.Self(I::x_prev), f.Get(V::xprevious));
            ksl::Set(f.Self(I::y_prev), f.Get(V::yprevious));
        } else {
            f.Line(6);
            ksl::Set(f.Self(I::grabbed), 0);
            const ksl::Value xp = ksl::Value::Of(f.Self(I::x_prev)), yp = ksl::Value::Of(f.Self(I::y_prev));
            const ksl::Value x = f.Get(V::x), y = f.Get(V::y);
            f.Set(V::direction, f.Call(Fn::point_direction, {xp, yp, x, y}));
            f.Set(V::speed, ksl::PointDistance(f, xp.Real(), yp.Real(), x.Real(), y.Real()) / 4);
        }
    }
    f.Line(10);
    if (cmp::Gt(f.Get(V::speed).Real(), kMaxFling)) f.Set(V::speed, kMaxFling);
}

}  // namespace

std::span<const Binding> ScrollBaseBindings() {
    static const Binding bindings[] = {
        Handler(kCreate, Create),
        Handler(kStep, Step),
        Handler(kEndStep, EndStep),
        Handler(kPressed, Pressed),
    };
    return bindings;
}

}  // namespace game
