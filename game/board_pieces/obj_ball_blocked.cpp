// obj_ball_blocked_parent and its children: a creator that found a ball below it at the start of its
// side's move, drawn as the side's ball with a cross, hidden until the side's flare passes it.
// obj_ball_blocked_fake and its children stand in for the other side's blocked balls.
//
// obj_endmove_flash_parent (with obj_endmove_flash_green and _red, which have no handlers of their
// own): the glow a ball leaves where its move ends; it grows, then fades out while growing on.
#include "game/Game_Values.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/board_pieces/Pieces_Common.h"
#include "game/ksl/Ksl_Assets.h"

namespace game {

namespace {
constinit ksl::Code kParentCreate{"ksl_Object_obj_ball_blocked_parent_Create_0"};
constinit ksl::Code kParentStep{"ksl_Object_obj_ball_blocked_parent_Step_0"};
constinit ksl::Code kParentDraw{"ksl_Object_obj_ball_blocked_parent_Draw_0"};
constinit ksl::Code kBlueCreate{"ksl_Object_obj_ball_blocked_blue_Create_0"};
constinit ksl::Code kRedCreate{"ksl_Object_obj_ball_blocked_red_Create_0"};
constinit ksl::Code kFakeStep{"ksl_Object_obj_ball_blocked_fake_Step_0"};
constinit ksl::Code kFakeDraw{"ksl_Object_obj_ball_blocked_fake_Draw_0"};
constinit ksl::Code kBlueFakeCreate{"ksl_Object_obj_ball_blocked_blue_fake_Create_0"};
constinit ksl::Code kRedFakeCreate{"ksl_Object_obj_ball_blocked_red_fake_Create_0"};

constinit ksl::Code kFlashCreate{"ksl_Object_obj_endmove_flash_parent_Create_0"};
constinit ksl::Code kFlashAlarm0{"ksl_Object_obj_endmove_flash_parent_Alarm_0"};
constinit ksl::Code kFlashStep{"ksl_Object_obj_endmove_flash_parent_Step_0"};
constinit ksl::Code kFlashDraw{"ksl_Object_obj_endmove_flash_parent_Draw_0"};

using ksl::G;
using ksl::I;
using ksl::V;

void ParentCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kParentCreate, self, other);
    f.Line(1);
    f.Set(V::image_alpha, 0);
}

template <bool Green, bool Fake>
void SideCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(Fake ? (Green ? kBlueFakeCreate : kRedFakeCreate) : (Green ? kBlueCreate : kRedCreate), self, other);
    f.Line(1);
    Store(f.Self(I::ball_color), Green ? TurnColour::Green : TurnColour::Red);
    ksl::Set(f.Self(I::var_spr_cross), ksl::spr_cross);
    f.Line(2);
    if (!Fake) ParentCreate(self, other);  // the inherited Create (the fakes' parent has none)
}

// Shown once the moving side's flare has passed it, as the creators are.
void ParentStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kParentStep, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Get(V::image_alpha).v, 0)) return;
    const double x = f.Get(V::x).Real(), flare = ksl::Real(f.Global(G::creators_appear_x));
    if (Holds(f.Self(I::ball_color), TurnColour::Green) ? pieces::Below(x, flare) : pieces::Above(x, flare))
        f.Set(V::image_alpha, 1);
}

void ParentDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kParentDraw, self, other);
    f.Line(1);
    const double alpha = f.Get(V::image_alpha).Real();
    pieces::DrawLikeSelf(f, ksl::spr_ball_shadow, alpha);
    pieces::DrawLikeSelf(f, f.Get(V::sprite_index).Real(), alpha);
    pieces::DrawLikeSelf(f, ksl::Real(f.Self(I::var_spr_cross)), alpha);
}

void FakeStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kFakeStep, self, other);
    f.Line(1);
    const double x = f.Get(V::x).Real(), flare = ksl::Real(f.Global(G::creators_appear_x));
    if (Holds(f.Self(I::ball_color), TurnColour::Green) ? pieces::Above(x, flare) : pieces::Below(x, flare))
        ksl::Destroy(f.self);
}

void FakeDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kFakeDraw, self, other);
    f.Line(1);
    const double frame = f.Get(V::image_index).Real(), x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    for (double sprite : {double(ksl::spr_ball_shadow), f.Get(V::sprite_index).Real(), ksl::Real(f.Self(I::var_spr_cross))})
        pieces::DrawSpriteExt(f, sprite, frame, x, y, 1, 1, 0, ksl::c_white, 1);
}

// The flash's pace is fixed when it is made, with the frame factor of that step.
void FlashCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kFlashCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::LOC_RSM), f.Global(G::RSM));
    ksl::Set(f.Self(I::allow_fade), 0);
    ksl::Set(f.Self(I::scale), 1);
    ksl::Set(f.Self(I::scale_step), 0.1 / ksl::Real(f.Self(I::LOC_RSM)) * pieces::Delta());
    f.Set(V::alarm, pieces::RoomSpeed(f) / 10 / pieces::Delta(), 0);
}

void FlashAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kFlashAlarm0, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::allow_fade), 1);
}

void FlashStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kFlashStep, self, other);
    f.Line(1);
    const double step = ksl::Real(f.Self(I::scale_step));
    ksl::Set(f.Self(I::scale), ksl::Real(f.Self(I::scale)) + step);
    f.Line(2);
    if (!ksl::Equal(f.Self(I::allow_fade), 1)) return;
    const double alpha = f.Get(V::image_alpha).Real() - step;
    f.Set(V::image_alpha, alpha);
    if (!pieces::Above(f.Get(V::image_alpha).Real(), 0)) ksl::Destroy(f.self);
}

void FlashDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kFlashDraw, self, other);
    f.Line(1);
    const double scale = ksl::Real(f.Self(I::scale));
    pieces::DrawSpriteExt(f, f.Get(V::sprite_index).Real(), f.Get(V::image_index).Real(), f.Get(V::x).Real(),
                          f.Get(V::y).Real(), scale, scale, f.Get(V::image_angle).Real(), f.Get(V::image_blend).Real(),
                          f.Get(V::image_alpha).Real());
}

}  // namespace

std::span<const Binding> BlockedBallBindings() {
    static const Binding bindings[] = {
        Handler(kParentCreate, ParentCreate),
        Handler(kParentStep, ParentStep),
        Handler(kParentDraw, ParentDraw),
        Handler(kBlueCreate, SideCreate<true, false>),
        Handler(kRedCreate, SideCreate<false, false>),
        Handler(kFakeStep, FakeStep),
        Handler(kFakeDraw, FakeDraw),
        Handler(kBlueFakeCreate, SideCreate<true, true>),
        Handler(kRedFakeCreate, SideCreate<false, true>),
    };
    return bindings;
}

std::span<const Binding> EndMoveFlashBindings() {
    static const Binding bindings[] = {Handler(kFlashCreate, FlashCreate), Handler(kFlashAlarm0, FlashAlarm0),
                                       Handler(kFlashStep, FlashStep), Handler(kFlashDraw, FlashDraw)};
    return bindings;
}

}  // namespace game
