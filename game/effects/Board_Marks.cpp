// What the board shows beside its pieces: the balls' shadows, the light trail a moving ball leaves
// cell by cell, the faint dark cells painted into the background, the grill cells that burnt arrows
// leave (each lighting a power bonus on itself), and the two rows of side arrow lights.
#include "game/effects/Effects_Code.h"
#include "game/ksl/Ksl_Assets.h"

namespace game {

namespace {

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;
using ksl::Value;

// ---- obj_shadows_control: one shadow under every ball, moving or resting, at full size ----

constinit ksl::Code kShadowsDraw{"ksl_Object_obj_shadows_control_Draw_0"};

void ShadowsDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kShadowsDraw, self, other);
    f.Line(1);
    ksl::With(f, ksl::obj_ball_main, [&] {
        f.Call(Fn::draw_sprite_ext,
               {ksl::spr_ball_shadow, f.Get(V::image_index), f.Get(V::x), f.Get(V::y), 1, 1, 0, ksl::c_white, 1});
    });
}

// ---- the light trail: a glow fades in over ten steps, then out over about 134 ----

void LightCellStart(ksl::Frame& f) {
    ksl::Set(f.Self(I::lighten_cell_visible), 1);
    f.Set(V::image_alpha, 0);
}

constinit ksl::Code kLightCellParentCreate{"ksl_Object_obj_lighten_cell_parent_Create_0"};

void LightCellParentCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kLightCellParentCreate, self, other);
    f.Line(1);
    LightCellStart(f);
}

constinit ksl::Code kLightCellRedCreate{"ksl_Object_obj_lighten_cell_red_Create_0"};
constinit ksl::Code kLightCellBlueCreate{"ksl_Object_obj_lighten_cell_blue_Create_0"};

template <int Sprite>
void LightCellCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(Sprite == ksl::spr_lighten_cell_red ? kLightCellRedCreate : kLightCellBlueCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_sprite), Sprite);
    f.Line(2);
    LightCellStart(f);  // the inherited Create
}

constinit ksl::Code kLightCellStep{"ksl_Object_obj_lighten_cell_parent_Step_0"};

void LightCellStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kLightCellStep, self, other);
    f.Line(1);
    const Value alpha = f.Get(V::image_alpha);
    if (ksl::Equal(f.Self(I::lighten_cell_visible), 1)) {
        f.Line(2);
        if (ksl::Less(alpha.v, 1)) {
            f.Set(V::image_alpha, alpha.Real() + 0.1 * effects::Delta(f));
        } else {
            f.Set(V::image_alpha, 1);
            ksl::Set(f.Self(I::lighten_cell_visible), 0);
        }
    } else {
        f.Line(4);
        if (ksl::Greater(alpha.v, 0))
            f.Set(V::image_alpha, alpha.Real() - 0.0075 * effects::Delta(f));
        else
            ksl::Destroy(f.self);
    }
}

constinit ksl::Code kLightCellDraw{"ksl_Object_obj_lighten_cell_parent_Draw_0"};

void LightCellDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kLightCellDraw, self, other);
    f.Line(1);
    f.Call(Fn::draw_sprite_ext, {effects::Held(f, I::var_sprite), f.Get(V::image_index), f.Get(V::x), f.Get(V::y), 1, 1,
                                 f.Get(V::image_angle), f.Get(V::image_blend), f.Get(V::image_alpha)});
}

// ---- obj_dark_cells: thirty free cells drawn at random once a match; the background paints them ----

constinit ksl::Code kDarkCellsCreate{"ksl_Object_obj_dark_cells_Create_0"};

void DarkCellsCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kDarkCellsCreate, self, other);
    f.Line(1);
    TypedValue& i = f.Self(I::i);
    ksl::Set(i, 0);
    f.Line(2);
    while (ksl::Less(i, ksl::Real(f.Global(G::dark_cells_qty)))) {
        f.Line(3);
        const double c = ksl::IRandom(ksl::Real(f.Global(G::deploy_columns)));
        const double r = ksl::IRandom(ksl::Real(f.Global(G::deploy_lines)) + 3);
        const double size = ksl::Real(f.Global(G::ball_tile_size));
        const double px = ksl::Real(f.Global(G::tiles_start_x)) + c * size;
        const double py = ksl::Real(f.Global(G::tiles_start_y)) + r * size;
        f.Line(5);
        // A drawn cell whose corner a piece covers is thrown away; the same free cell may come twice.
        if (!ksl::PositionEmpty(f, px, py)) continue;
        const int32_t n = static_cast<int32_t>(ksl::Real(i));
        TypedValue_SetIndexed(f.Self(I::dark_tile_x), Value(px).v, n);
        TypedValue_SetIndexed(f.Self(I::dark_tile_y), Value(py).v, n);
        TypedValue_SetIndexed(f.Self(I::dark_tile_alpha), Value((ksl::IRandom(12) + 8) / 100).v, n);
        ksl::Set(i, ksl::Real(i) + 1);
    }
}

// The dark cells are painted into the background picture, not drawn by their holder.
constinit ksl::Code kDarkCellsDraw{"ksl_Object_obj_dark_cells_Draw_0"};

void DarkCellsDraw(CInstance*, CInstance*) {}

// ---- obj_grill_cell: one second after it is left, it lights a power bonus once no ball rests on it ----

constinit ksl::Code kGrillCreate{"ksl_Object_obj_grill_cell_Create_0"};

void GrillCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kGrillCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::powerbonus_created), 0);
    f.Line(2);
    ksl::Set(f.Self(I::chances), 30);
    f.Line(3);
    f.Set(V::alarm, f.Get(V::room_speed).Real() / effects::Delta(f), 0);
}

constinit ksl::Code kGrillAlarm0{"ksl_Object_obj_grill_cell_Alarm_0"};

void GrillAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kGrillAlarm0, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Self(I::powerbonus_created), 0)) return;
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    f.Line(2);
    if (ksl::PlaceMeeting(f, x, y, ksl::obj_ball_main)) {
        f.Line(3);
        // A ball rests on it: try again in ten steps while chances remain (not scaled by the frame factor).
        TypedValue& chances = f.Self(I::chances);
        if (ksl::Greater(chances, 0)) {
            ksl::Set(chances, ksl::Real(chances) - 1);
            f.Set(V::alarm, f.Get(V::room_speed).Real() / 6, 0);
        }
    } else {
        f.Line(7);
        ksl::Create(x, y, ksl::obj_powerbonus);
        ksl::Set(f.Self(I::powerbonus_created), 1);
    }
}

constinit ksl::Code kGrillDraw{"ksl_Object_obj_grill_cell_Draw_0"};

void GrillDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kGrillDraw, self, other);
    f.Line(1);
    f.Call(Fn::draw_sprite_ext,
           {f.Get(V::sprite_index), f.Get(V::image_index), f.Get(V::x), f.Get(V::y), 1, 1, 0, ksl::c_white, 1});
}

// ---- obj_final_arrows: four red lights at the left of the bottom row, four green at its right ----

constexpr I kRedX[4] = {I::var_red_arrow1_x, I::var_red_arrow2_x, I::var_red_arrow3_x, I::var_red_arrow4_x};
constexpr I kGreenX[4] = {I::var_green_arrow1_x, I::var_green_arrow2_x, I::var_green_arrow3_x, I::var_green_arrow4_x};
constexpr I kRedAlpha[4] = {I::red_light_arrow_1_alpha, I::red_light_arrow_2_alpha, I::red_light_arrow_3_alpha,
                            I::red_light_arrow_4_alpha};
constexpr I kGreenAlpha[4] = {I::green_light_arrow_1_alpha, I::green_light_arrow_2_alpha,
                              I::green_light_arrow_3_alpha, I::green_light_arrow_4_alpha};

void ArrowsArmAlarm(ksl::Frame& f) {
    f.Set(V::alarm, ksl::Real(f.Self(I::arrow_switch_speed)) / effects::Delta(f), 1);
}

constinit ksl::Code kArrowsCreate{"ksl_Object_obj_final_arrows_Create_0"};

void ArrowsCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kArrowsCreate, self, other);
    f.Line(1);
    for (int k = 0; k < 4; ++k) {
        ksl::Set(f.Self(kRedX[k]), 224 + 56 * k);
        ksl::Set(f.Self(kGreenX[k]), 1848 - 56 * k);
    }
    ksl::Set(f.Self(I::var_arrows_y), 1008);
    f.Line(10);
    ksl::Set(f.Self(I::var_current_arrow), 4);
    f.Line(11);
    for (int k = 0; k < 4; ++k) {
        ksl::Set(f.Self(kRedAlpha[k]), 0);
        ksl::Set(f.Self(kGreenAlpha[k]), 0);
    }
    f.Line(19);
    ksl::Set(f.Self(I::arrow_switch_speed), f.Get(V::room_speed).Real() / 4);
    f.Line(20);
    ArrowsArmAlarm(f);
}

// The running light moves outwards, a quarter of a second a light; both sides share it.
constinit ksl::Code kArrowsAlarm1{"ksl_Object_obj_final_arrows_Alarm_1"};

void ArrowsAlarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kArrowsAlarm1, self, other);
    f.Line(1);
    TypedValue& current = f.Self(I::var_current_arrow);
    ksl::Set(current, ksl::Real(current) - 1);
    if (ksl::Equal(current, 0)) ksl::Set(current, 4);
    f.Line(3);
    ArrowsArmAlarm(f);
}

// One side's lights by its mode: 0 fading out, 1 the running light, 2 all lit; fixed steps of 0.1.
void ArrowsSide(ksl::Frame& f, G mode, const I (&alphas)[4]) {
    const TypedValue& m = f.Global(mode);
    const bool off = ksl::Equal(m, 0), running = ksl::Equal(m, 1), lit = ksl::Equal(m, 2);
    for (int k = 0; k < 4; ++k) {
        TypedValue& alpha = f.Self(alphas[k]);
        const bool on = lit || (running && ksl::Equal(f.Self(I::var_current_arrow), k + 1));
        if (on && ksl::Less(alpha, 1))
            ksl::Set(alpha, ksl::Real(alpha) + 0.1);
        else if ((off || (running && !on)) && ksl::Greater(alpha, 0))
            ksl::Set(alpha, ksl::Real(alpha) - 0.1);
    }
}

constinit ksl::Code kArrowsStep{"ksl_Object_obj_final_arrows_Step_0"};

void ArrowsStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kArrowsStep, self, other);
    f.Line(1);
    ArrowsSide(f, G::red_arrow_lights_mode, kRedAlpha);
    f.Line(40);
    ArrowsSide(f, G::green_arrow_lights_mode, kGreenAlpha);
}

constinit ksl::Code kArrowsDraw{"ksl_Object_obj_final_arrows_Draw_0"};

void ArrowsDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kArrowsDraw, self, other);
    const Value index = f.Get(V::image_index), y = effects::Held(f, I::var_arrows_y);
    auto light = [&](double sprite, I x, const Value& alpha) {
        f.Call(Fn::draw_sprite_ext, {sprite, index, effects::Held(f, x), y, 1, 1, 0, ksl::c_white, alpha});
    };
    f.Line(1);
    for (int k = 0; k < 4; ++k) light(ksl::spr_red_arrow_01 + k, kRedX[k], 1);
    for (int k = 0; k < 4; ++k) light(ksl::spr_green_arrow_01 + k, kGreenX[k], 1);
    f.Line(9);
    for (int k = 0; k < 4; ++k) light(ksl::spr_red_arrow_lite_01 + k, kRedX[k], effects::Held(f, kRedAlpha[k]));
    for (int k = 0; k < 4; ++k) light(ksl::spr_green_arrow_lite_01 + k, kGreenX[k], effects::Held(f, kGreenAlpha[k]));
}

}  // namespace

std::span<const Binding> BoardMarkBindings() {
    static const Binding rows[] = {
        Handler(kShadowsDraw, &ShadowsDraw),
        Handler(kLightCellParentCreate, &LightCellParentCreate),
        Handler(kLightCellStep, &LightCellStep),
        Handler(kLightCellDraw, &LightCellDraw),
        Handler(kLightCellRedCreate, &LightCellCreate<ksl::spr_lighten_cell_red>),
        Handler(kLightCellBlueCreate, &LightCellCreate<ksl::spr_lighten_cell_green>),
        Handler(kDarkCellsCreate, &DarkCellsCreate),
        Handler(kDarkCellsDraw, &DarkCellsDraw),
        Handler(kGrillCreate, &GrillCreate),
        Handler(kGrillAlarm0, &GrillAlarm0),
        Handler(kGrillDraw, &GrillDraw),
        Handler(kArrowsCreate, &ArrowsCreate),
        Handler(kArrowsAlarm1, &ArrowsAlarm1),
        Handler(kArrowsStep, &ArrowsStep),
        Handler(kArrowsDraw, &ArrowsDraw),
    };
    return rows;
}

}  // namespace game
