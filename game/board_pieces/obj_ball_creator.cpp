// obj_ball_creator_parent and its children obj_ball_creator_blue (the GREEN side) and
// obj_ball_creator_red (RED): the places in row 0 from which a side pushes a ball. Each Create
// names the side and then performs the parent's, which counts the creator into its side's turns.
// At the start of each move of its side a creator makes its activation step: with a ball already
// below it, it turns into a blocked ball; otherwise it hides until the side's flare passes it.
// Released, it becomes the falling ball on its next step.
//
// obj_ball_creator_fake and its children stand in for the creators of the side not moving, until
// the moving side's flare passes them.
#include "game/Game_Values.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/board_pieces/Pieces_Common.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constinit ksl::Code kParentCreate{"ksl_Object_obj_ball_creator_parent_Create_0"};
constinit ksl::Code kBlueCreate{"ksl_Object_obj_ball_creator_blue_Create_0"};
constinit ksl::Code kRedCreate{"ksl_Object_obj_ball_creator_red_Create_0"};
constinit ksl::Code kParentDestroy{"ksl_Object_obj_ball_creator_parent_Destroy_0"};
constinit ksl::Code kParentStep{"ksl_Object_obj_ball_creator_parent_Step_0"};
constinit ksl::Code kParentPressed{"ksl_Object_obj_ball_creator_parent_Mouse_4"};
constinit ksl::Code kParentDraw{"ksl_Object_obj_ball_creator_parent_Draw_0"};
constinit ksl::Code kFakeStep{"ksl_Object_obj_ball_creator_fake_Step_0"};
constinit ksl::Code kFakeDraw{"ksl_Object_obj_ball_creator_fake_Draw_0"};
constinit ksl::Code kBlueFakeCreate{"ksl_Object_obj_ball_creator_blue_fake_Create_0"};
constinit ksl::Code kRedFakeCreate{"ksl_Object_obj_ball_creator_red_fake_Create_0"};

pieces::OtherScript script_choose_ball_creator{"script_choose_ball_creator"};

using ksl::G;
using ksl::I;
using ksl::V;

void ParentCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kParentCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::ball_activated), 0);
    ksl::Set(f.Self(I::creator_activated), 1);
    ksl::Set(f.Self(I::creator_enabled), 1);
    ksl::Set(f.Self(I::creator_shown), 0);
    ksl::Set(f.Self(I::creator_num), 0);
    f.Line(2);
    ksl::Set(f.Self(I::creator_sprite), f.Get(V::sprite_index));
    f.Line(3);
    ksl::Set(f.Self(I::ai_check_x), f.Get(V::x));
    ksl::Set(f.Self(I::ai_check_y), f.Get(V::y));
    for (I variable : {I::ai_creator_value, I::ai_creator_powerbonus_value, I::ai_creator_powerbonus_priority})
        ksl::Set(f.Self(variable), 0);
    ksl::Set(f.Self(I::ai_status), "PENDING");
    ksl::Set(f.Self(I::ai_direction), "");
    f.Line(4);
    f.Set(V::image_alpha, 0);
    f.Line(5);
    const TypedValue& side = f.Self(I::ball_color);
    if (Holds(side, TurnColour::Green)) ksl::Set(f.Global(G::turns_blue), ksl::Real(f.Global(G::turns_blue)) + 1);
    else if (Holds(side, TurnColour::Red)) ksl::Set(f.Global(G::turns_red), ksl::Real(f.Global(G::turns_red)) + 1);
}

template <bool Green>
void SideCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(Green ? kBlueCreate : kRedCreate, self, other);
    f.Line(1);
    Store(f.Self(I::ball_color), Green ? TurnColour::Green : TurnColour::Red);
    ksl::Set(f.Self(I::creator_active_sprite), Green ? ksl::spr_ball_blue_winner : ksl::spr_ball_red_winner);
    f.Line(2);
    ParentCreate(self, other);  // the inherited Create
}

void ParentDestroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kParentDestroy, self, other);
    f.Line(1);
    const TypedValue& side = f.Self(I::ball_color);
    const bool green = Holds(side, TurnColour::Green);
    if (!green && !Holds(side, TurnColour::Red)) return;
    const TypedValue zero = TypedValue_FromReal(0);
    TypedValue_SetIndexed(f.Global(green ? G::creator_exist_num_green : G::creator_exist_num_red), zero,
                          static_cast<int32_t>(ksl::Real(f.Self(I::creator_num))));
}

// x has been passed by the moving side's flare: GREEN's sweeps rightwards, RED's leftwards.
bool FlarePassed(ksl::Frame& f) {
    const double x = f.Get(V::x).Real(), flare = ksl::Real(f.Global(G::creators_appear_x));
    return Holds(f.Self(I::ball_color), TurnColour::Green) ? pieces::Below(x, flare) : pieces::Above(x, flare);
}

void ParentStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kParentStep, self, other);
    const bool green = Holds(f.Self(I::ball_color), TurnColour::Green);
    const bool red = !green && Holds(f.Self(I::ball_color), TurnColour::Red);
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    f.Line(1);
    if (ksl::Equal(f.Self(I::creator_activated), 1)) {
        TypedValue& counter = f.Global(G::turns_check_counter);
        ksl::Set(counter, ksl::Real(counter) + 1);
        if (ksl::PlaceMeeting(f, x, y + 56, ksl::obj_ball_main)) {
            // A ball lies below: this creator can no longer release its own.
            if (green || red) {
                ksl::Create(x, y, green ? ksl::obj_ball_blocked_blue : ksl::obj_ball_blocked_red);
                TypedValue& turns = f.Global(green ? G::turns_blue : G::turns_red);
                ksl::Set(turns, ksl::Real(turns) - 1);
            }
            ksl::Set(f.Self(I::creator_enabled), 0);
            ksl::Destroy(f.self);
        }
        ksl::Set(f.Self(I::creator_activated), 0);
        f.Set(V::image_alpha, 0);
        ksl::Set(f.Self(I::creator_shown), 0);
    }
    f.Line(2);
    if (ksl::Equal(f.Self(I::creator_shown), 0) && FlarePassed(f)) {
        ksl::Set(f.Self(I::creator_shown), 1);
        f.Set(V::image_alpha, 1);
    }
    f.Line(3);
    if (ksl::Equal(f.Self(I::ball_activated), 1)) {
        if (green || red) {
            ksl::Create(x, y, green ? ksl::obj_ball_blue : ksl::obj_ball_red);
            TypedValue& turns = f.Global(green ? G::turns_blue : G::turns_red);
            ksl::Set(turns, ksl::Real(turns) - 1);
        }
        ksl::Destroy(f.self);
    }
}

void ParentPressed(CInstance* self, CInstance* other) {
    ksl::Frame f(kParentPressed, self, other);
    f.Line(1);
    f.Call(script_choose_ball_creator());
}

void ParentDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kParentDraw, self, other);
    f.Line(1);
    const double alpha = f.Get(V::image_alpha).Real();
    pieces::DrawLikeSelf(f, ksl::spr_ball_shadow, alpha);
    pieces::DrawLikeSelf(f, ksl::Real(f.Self(I::creator_sprite)), alpha);
}

// A fake goes as the moving side's flare passes it: it belongs to the other side.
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
    pieces::DrawSpriteExt(f, ksl::spr_ball_shadow, frame, x, y, 1, 1, 0, ksl::c_white, 1);
    pieces::DrawSpriteExt(f, f.Get(V::sprite_index).Real(), frame, x, y, 1, 1, 0, ksl::c_white, 1);
}

template <bool Green>
void FakeCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(Green ? kBlueFakeCreate : kRedFakeCreate, self, other);
    f.Line(1);
    Store(f.Self(I::ball_color), Green ? TurnColour::Green : TurnColour::Red);
}

}  // namespace

std::span<const Binding> BallCreatorBindings() {
    static const Binding bindings[] = {
        Handler(kParentCreate, ParentCreate),       Handler(kBlueCreate, SideCreate<true>),
        Handler(kRedCreate, SideCreate<false>),     Handler(kParentDestroy, ParentDestroy),
        Handler(kParentStep, ParentStep),           Handler(kParentPressed, ParentPressed),
        Handler(kParentDraw, ParentDraw),           Handler(kFakeStep, FakeStep),
        Handler(kFakeDraw, FakeDraw),               Handler(kBlueFakeCreate, FakeCreate<true>),
        Handler(kRedFakeCreate, FakeCreate<false>),
    };
    return bindings;
}

}  // namespace game
