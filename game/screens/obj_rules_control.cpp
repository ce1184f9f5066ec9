// obj_rules_control: the rules, five blocks of wrapped text on a grid of 62-pixel rows with pictures of
// the board pieces and the in-game buttons beside the lines that describe them (a turning teleport
// under three clouds, a burning grill cell streaming sparks). The language file places the blocks
// and pictures by row. The content scrolls (the scrolling base); the curtains, the title and the back
// button stay put. obj_rules_btn_back leads back to the menu, from here and from the credits.
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/screens/Screens_Code.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_rules_control_Create_0"};
constinit ksl::Code kDestroy{"ksl_Object_obj_rules_control_Destroy_0"};
constinit ksl::Code kStep{"ksl_Object_obj_rules_control_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_rules_control_Draw_0"};
constinit ksl::Code kDrawEnd{"ksl_Object_obj_rules_control_Draw_73"};
constinit ksl::Code kBackCreate{"ksl_Object_obj_rules_btn_back_Create_0"};
constinit ksl::Code kBackAlarm0{"ksl_Object_obj_rules_btn_back_Alarm_0"};
constinit ksl::Code kBackBackspace{"ksl_Object_obj_rules_btn_back_KeyPress_8"};
constinit ksl::Code kBackEscape{"ksl_Object_obj_rules_btn_back_KeyPress_27"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

// The height of a grid row and also the line spacing handed to the text drawing, so wrapped lines
// fall on the same rows as the pictures.
constexpr double kRow = 62;
// The counter in Step is compared with this for equality. Steps of 0.25 are exact in binary and
// reach 38 after 152 steps; an increment that skips 38 would let the counter run on without
// wrapping.
constexpr double kGrillFrames = 38;

// The three tables run in parallel: entry k of each belongs to the same cloud. Step and DrawEnd
// loop to a fixed 3, so a further cloud needs those loops changed too.
constexpr I kCloudSprite[] = {I::teleport_cl_spr1, I::teleport_cl_spr2, I::teleport_cl_spr3};
constexpr I kCloudAngle[] = {I::teleport_cl_rot1, I::teleport_cl_rot2, I::teleport_cl_rot3};
constexpr I kCloudSpeed[] = {I::teleport_cl_speed1, I::teleport_cl_speed2, I::teleport_cl_speed3};

// text and row are the instance's slots, textKey and rowKey the language entries they are filled
// from. Despite the names ending in _height, row holds the grid row where the block starts, not
// how tall it is. indent is counted from the object's x, width is where lines wrap.
struct Block {
    I text, row;
    const char *textKey, *rowKey;
    double indent, width;
};
// Indent and width add up to 1830 in each block, 100 + 1730 or 180 + 1650, so the right edges line
// up. The 180 blocks leave 80 pixels free for the pictures, which start at x + 100.
constexpr Block kBlocks[] = {
    {I::str_rules_01, I::str_rules_01_height, "str_rules_01", "str_rules_01_height", 100, 1730},
    {I::str_rules_02, I::str_rules_02_height, "str_rules_02", "str_rules_02_height", 180, 1650},
    {I::str_rules_03, I::str_rules_03_height, "str_rules_03", "str_rules_03_height", 100, 1730},
    {I::str_rules_04, I::str_rules_04_height, "str_rules_04", "str_rules_04_height", 180, 1650},
    {I::str_rules_05, I::str_rules_05_height, "str_rules_05", "str_rules_05_height", 100, 1730},
};

// Ties the slot DrawEnd reads a picture's row from to the language entry Create fills it with.
struct PictureRow {
    I row;
    const char* key;
};
constexpr PictureRow kPictureRows[] = {
    {I::line_arrow, "rules_line_arrow"},       {I::line_bonus, "rules_line_bonus"},
    {I::line_block, "rules_line_block"},       {I::line_teleport, "rules_line_teleport"},
    {I::line_grill_burning, "rules_line_grill_burning"}, {I::line_btn_menu, "rules_line_btn_menu"},
    {I::line_btn_look, "rules_line_btn_look"}, {I::line_btn_power, "rules_line_btn_power"},
};

double Own(ksl::Frame& f, I slot) { return ksl::Real(f.Self(slot)); }

double ArrayElement(TypedValue& array, int32_t index) {
    TypedValue element = TypedValue_Undefined();
    TypedValue_GetIndexed(element, array, index);
    // The number is taken out before the element is freed; the caller gets a plain double and has
    // nothing to release.
    const double value = ksl::Real(element);
    TypedValue_Free(element);
    return value;
}

void SetArrayElement(TypedValue& array, int32_t index, double value) {
    TypedValue_SetIndexed(array, TypedValue_FromReal(value), index);
}

void DrawSprite(ksl::Frame& f, double sprite, double frame, double x, double y) {
    f.Call(Fn::draw_sprite, {sprite, frame, x, y});
}

// Draws frame 0 with one scale for both axes. The sprite turns about its origin, which is the
// point placed at x, y.
void DrawSpriteExt(ksl::Frame& f, double sprite, double x, double y, double scale, double angle, const ksl::Value& blend,
                   const ksl::Value& alpha) {
    f.Call(Fn::draw_sprite_ext, {sprite, 0, x, y, scale, scale, angle, blend, alpha});
}

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    f.Set(V::x, 0);
    f.Set(V::y, 0);
    f.Line(3);
    ksl::Set(f.Self(I::var_main_title), Screens_LangText(f, "rules_title"));
    // The bar is measured in the font the title is drawn in.
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(ScriptByName("script_draw_title_bar_create"), {960, 90, ksl::Value::Of(f.Self(I::var_main_title)), 1, 0.9});
    f.Line(5);
    ksl::Set(f.Self(I::powerbonus_img_animation), 0);
    ksl::Set(f.Self(I::line_h), kRow);
    ksl::Set(f.Self(I::scroll_height), kRow * Screens_LangNumber(f, "rules_total_lines_height"));
    // The y at which the end of the content meets the bottom of a 1080-pixel screen. 40 rows make
    // a height of 2480 and a limit of -1400; content shorter than the screen gives a positive
    // limit.
    ksl::Set(f.Self(I::scroll_limit), 1080 - Own(f, I::scroll_height));
    f.Line(9);
    for (const PictureRow& row : kPictureRows) ksl::Set(f.Self(row.row), Screens_LangNumber(f, row.key));
    f.Line(17);
    f.Set(V::image_xscale, 480);
    // Stretches the instance over the whole content, counting 4 pixels to a unit of scale: a
    // height of 2480 gives 620.
    f.Set(V::image_yscale, Own(f, I::scroll_height) / 4);
    f.Line(19);
    for (const Block& block : kBlocks) ksl::Set(f.Self(block.text), Screens_LangText(f, block.textKey));
    for (const Block& block : kBlocks) ksl::Set(f.Self(block.row), Screens_LangNumber(f, block.rowKey));
    f.Line(29);
    ksl::Set(f.Self(I::teleport_rot), ksl::IRandom(359));
    const double clouds[] = {ksl::spr_teleport_clouds1, ksl::spr_teleport_clouds2, ksl::spr_teleport_clouds3,
                             ksl::spr_teleport_clouds4, ksl::spr_teleport_clouds5, ksl::spr_teleport_clouds6};
    // The flags are cleared here because the draw below relies on them to tell which clouds are
    // taken.
    for (int32_t i = 0; i < 6; ++i) {
        SetArrayElement(f.Self(I::t_sprites), i, clouds[i]);
        SetArrayElement(f.Self(I::t_sprites_selected), i, 0);
    }
    f.Line(42);
    // Three different clouds out of the six.
    for (I cloud : kCloudSprite) {
        // IRandom includes its upper bound, so this gives 0 to 5. A taken index is drawn again;
        // with at most two of six taken the loop soon ends, but it would never end if more than
        // six clouds were asked for.
        int32_t c = static_cast<int32_t>(ksl::IRandom(5));
        while (ArrayElement(f.Self(I::t_sprites_selected), c) != 0) c = static_cast<int32_t>(ksl::IRandom(5));
        ksl::Set(f.Self(cloud), ArrayElement(f.Self(I::t_sprites), c));
        SetArrayElement(f.Self(I::t_sprites_selected), c, 1);
    }
    f.Line(55);
    for (I angle : kCloudAngle) ksl::Set(f.Self(angle), ksl::IRandom(359));
    // Between 1 and 1.8 degrees a step, drawn for each cloud, so the three drift against one
    // another.
    for (I speed : kCloudSpeed) ksl::Set(f.Self(speed), f.Call(Fn::random, {0.8}).Real() + 1);
    f.Line(61);
    ksl::Create(960, 995, ksl::obj_rules_btn_back);
    f.Line(62);
    // The inherited Create comes last, when the scroll height, the limit and the image scale
    // already have their values.
    f.Call(Fn::event_inherited);
}

// Does no work of its own and does not pass the event on with event_inherited.
void Destroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kDestroy, self, other);
}

// The animations run a fixed amount a step, whatever the frame factor.
void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    // This angle is not wrapped and goes on below zero, which draws the same as the angle plus
    // 360.
    ksl::Set(f.Self(I::teleport_rot), Own(f, I::teleport_rot) - 0.2);
    f.Line(2);
    for (int32_t k = 0; k < 3; ++k) {
        TypedValue& angle = f.Self(kCloudAngle[k]);
        ksl::Set(angle, ksl::Real(angle) - Own(f, kCloudSpeed[k]));
        // Keeps the angle from 0 up to 360: 0.5 less a speed of 1.3 is -0.8, which becomes 359.2.
        // One addition is enough, as a step takes off less than 2 degrees.
        if (ksl::Less(angle, 0)) ksl::Set(angle, ksl::Real(angle) + 360);
    }
    f.Line(11);
    TypedValue& frame = f.Self(I::powerbonus_img_animation);
    ksl::Set(frame, ksl::Real(frame) + 0.25);
    if (ksl::Equal(frame, kGrillFrames)) ksl::Set(frame, 0);
    f.Line(13);
    // The same formula places the grill cell in Draw, so a change to one must be made in the other
    // or the sparks leave the cell. Reading x and y each step makes the stream follow the
    // scrolling.
    const double x = f.Get(V::x).Real() + 100, y = f.Get(V::y).Real() - 13 + kRow * Own(f, I::line_grill_burning);
    f.Call(ScriptByName("script_part_megapower_square_stream_xy"), {x, y});
    f.Line(14);
    f.Call(Fn::event_inherited);
}

// The burning grill cell, under everything drawn in Draw end.
void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    const double x = f.Get(V::x).Real() + 100, y = f.Get(V::y).Real() - 13 + kRow * Own(f, I::line_grill_burning);
    DrawSprite(f, ksl::spr_tile_shadow, 0, x, y);
    // The frame number may carry a fraction; it reaches a new whole frame every 4 steps.
    DrawSprite(f, ksl::spr_grill_burning, Own(f, I::powerbonus_img_animation), x, y);
}

void DrawEnd(CInstance* self, CInstance* other) {
    ksl::Frame f(kDrawEnd, self, other);
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    const double X = x + 100;
    // The top of a cell on a given row: with y at 0, row 3 gives -13 + 186 = 173. Since y is the
    // scrolled position, whatever is placed with T moves with the content.
    auto T = [&](double row) { return y - 13 + kRow * row; };
    // Only the first arrow row comes from the language file. The pink and black arrows take the
    // two rows after it, so the lines describing the three must follow one another in every
    // translation.
    const double a = Own(f, I::line_arrow), b = Own(f, I::line_bonus), k = Own(f, I::line_block);
    const double t = Own(f, I::line_teleport);
    const ksl::Value blend = f.Get(V::image_blend), alpha = f.Get(V::image_alpha);
    f.Line(1);
    DrawSprite(f, ksl::spr_tile_shadow, 0, X, T(a));
    DrawSprite(f, ksl::spr_arrow_box, 0, X, T(a));
    DrawSprite(f, ksl::spr_arrow, 0, X + 28, T(a) + 28);
    DrawSprite(f, ksl::spr_tile_shadow, 0, X, T(a + 1));
    DrawSprite(f, ksl::spr_arrow_box_pink, 0, X, T(a + 1));
    // The arrow sits 28 pixels inside the cell both ways, and the half turn is made about that
    // point, so it stays in place and only points the other way.
    DrawSpriteExt(f, ksl::spr_arrow, X + 28, T(a + 1) + 28, 1, 180, ksl::c_white, 1);
    DrawSprite(f, ksl::spr_tile_shadow, 0, X, T(a + 2));
    DrawSprite(f, ksl::spr_arrow_box_black, 0, X, T(a + 2));
    DrawSpriteExt(f, ksl::spr_arrow_black, X + 28, T(a + 2) + 28, 1, 0, ksl::c_white, 1);
    f.Line(10);
    DrawSprite(f, ksl::spr_tile_shadow, 0, X, T(b));
    DrawSprite(f, ksl::spr_bonus_50, 0, X, T(b));
    DrawSprite(f, ksl::spr_tile_shadow, 0, X, T(k));
    DrawSprite(f, ksl::spr_block, 0, X, T(k));
    f.Line(14);
    // The teleport stands one pixel lower than the other cell pictures.
    const double tx = X + 28, ty = y - 12 + kRow * t + 28;
    // The clouds go on top of the teleport at full scale and a fixed half opacity, so it shows
    // through them, while its own opacity follows image_alpha.
    DrawSpriteExt(f, ksl::spr_teleport, tx, ty, 0.5, Own(f, I::teleport_rot), blend, alpha);
    for (int32_t c = 0; c < 3; ++c)
        DrawSpriteExt(f, Own(f, kCloudSprite[c]), tx, ty, 1, Own(f, kCloudAngle[c]), blend, 0.5);
    f.Line(18);
    const struct {
        double sprite;
        I row;
    } buttons[] = {{ksl::spr_game_button_menu, I::line_btn_menu},
                   {ksl::spr_game_button_look, I::line_btn_look},
                   {ksl::spr_game_button_power, I::line_btn_power}};
    // Buttons have their own anchor instead of T: on the same row they are placed 20 pixels
    // further right and 33 lower than a cell, at half size.
    for (const auto& button : buttons)
        DrawSpriteExt(f, button.sprite, x + 120, y + 20 + kRow * Own(f, button.row), 0.5, 0, ksl::c_white, alpha);
    f.Line(21);
    f.Call(Fn::draw_set_font, {ksl::font_info});
    f.Call(Fn::draw_set_halign, {0});
    f.Call(Fn::draw_set_valign, {0});
    f.Call(Fn::draw_set_colour, {ksl::MakeColourRgb(255, 255, 255)});
    // Text starts 20 pixels above its row line, so row 5 with y at 0 is drawn at 290. The language
    // file's rows must allow for how many lines each block wraps to, or blocks overlap and
    // pictures stand beside the wrong lines.
    for (const Block& block : kBlocks)
        f.Call(Fn::draw_text_ext, {x + block.indent, y - 20 + kRow * Own(f, block.row), ksl::Value::Of(f.Self(block.text)),
                                   ksl::Value::Of(f.Self(I::line_h)), block.width});
    f.Line(31);
    // Placed at fixed screen positions without x and y, and drawn after the content so that it
    // slides beneath them.
    DrawSprite(f, ksl::spr_curtains_top, 0, 0, 0);
    DrawSprite(f, ksl::spr_curtains_bottom, 0, 0, 1080);
    f.Line(33);
    // The block text left its own font and alignment set, so the title needs them set again; the
    // bar was measured for this font.
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    f.Call(ScriptByName("script_draw_title_bar_draw"), {ksl::MakeColourRgb(0, 132, 146), ksl::MakeColourRgb(255, 175, 0)});
    const double yellow = ksl::MakeColourRgb(255, 240, 0), orange = ksl::MakeColourRgb(255, 100, 0);
    f.Call(ScriptByName("draw_text_ext_transformed_color_border"),
           {960, 90, ksl::Value::Of(f.Self(I::var_main_title)), -1, -1, 1, 1, 0, yellow, yellow, orange, orange, 1, 0, 2});
}

void BackCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kBackCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::button_title), Screens_LangText(f, "rules_back"));
    ksl::Set(f.Self(I::button_background), 1);
    ksl::Set(f.Self(I::button_color), ksl::MakeColourRgb(196, 255, 0));
    ksl::Set(f.Self(I::button_size), 0.9);
    f.Line(5);
    // The inherited Create runs after the title, background, colour and size are filled in, so it
    // finds them ready.
    f.Call(Fn::event_inherited);
}

// Back to the menu, without the spark stream's sparks.
void BackAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kBackAlarm0, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    f.Line(2);
    f.Call(Fn::part_particles_clear, {ksl::Value::Of(f.Global(G::ps_mega))});
    f.Line(3);
    f.Call(Fn::room_goto, {ksl::room_menu});
}

// Sets alarm 0 to one step instead of changing rooms here, so that the inherited event and the
// clearing of the sparks in BackAlarm0 are not bypassed.
void BackEscape(CInstance* self, CInstance* other) {
    ksl::Frame f(kBackEscape, self, other);
    f.Line(1);
    f.Set(V::alarm, 1, 0);
}

// Android reports its back button as Backspace; on other systems the key does nothing here.
void BackBackspace(CInstance* self, CInstance* other) {
    ksl::Frame f(kBackBackspace, self, other);
    f.Line(1);
    if (ksl::Equal(f.Get(V::os_type).v, ksl::os_android)) f.Set(V::alarm, 1, 0);
}

}  // namespace

std::span<const Binding> RulesBindings() {
    // Static for the sake of the returned span, which does not own the entries. A handler left out
    // of this list would not be handed over with the rest.
    static const Binding bindings[] = {
        Handler(kCreate, Create),           Handler(kDestroy, Destroy),         Handler(kStep, Step),
        Handler(kDraw, Draw),               Handler(kDrawEnd, DrawEnd),         Handler(kBackCreate, BackCreate),
        Handler(kBackAlarm0, BackAlarm0),   Handler(kBackBackspace, BackBackspace), Handler(kBackEscape, BackEscape),
    };
    return bindings;
}

}  // namespace game
