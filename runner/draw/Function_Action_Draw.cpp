/*
 * Implements the action drawing functions: each reads its arguments, places them through the
 * relative switch where it takes a position, and passes them to the sprite, background, text or
 * shape drawing code. Score, lives, health and the current room come from run-wide globals rather
 * than arguments. The colour and font actions draw nothing themselves but set state for later
 * drawing. InitActionDrawFunctions ties the functions to their script names.
 */
#include "draw/Function_Action_Draw.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "asset/Background_Class.h"
#include "asset/Background_Main.h"
#include "asset/Sprite_Class.h"
#include "asset/Sprite_Main.h"
#include "core/Number_Checked.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "core/MemoryManager.h"
#include "core/Run_Clock.h"
#include "draw/Draw_Primitives.h"
#include "draw/Draw_Room.h"
#include "draw/Draw_State.h"
#include "draw/Graphics_Text.h"
#include "draw/Highscore_Draw.h"
#include "gfx/Graphics_Frame.h"
#include "world/Event_Class.h"
#include "world/Function_Action.h"
#include "world/Instance_Class.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Self_Kind.h"

namespace {

constexpr uint32_t kActionWhite = 0xFFFFFF;

// Coordinates count from the acting instance while the relative switch is on.
float ActionX(CInstance* self, TypedValue* args, int i) {
    const float x = QBGetFloat(args, i);
    // Self is tested before its position is read, since an action may run without a real instance;
    // the argument then stays absolute. With the switch on, 10 for an instance at x 100 gives 110.
    return g_ArgumentRelative && Self_IsInstance(self) ? static_cast<float>(static_cast<double>(x) + self->x) : x;
}
float ActionY(CInstance* self, TypedValue* args, int i) {
    const float y = QBGetFloat(args, i);
    return g_ArgumentRelative && Self_IsInstance(self) ? static_cast<float>(static_cast<double>(y) + self->y) : y;
}

// The four corner coordinates x1, y1, x2, y2 from argument `first` on.
struct ActionBox {
    float x1, y1, x2, y2;
};
ActionBox ActionBoxArg(CInstance* self, TypedValue* args, int first = 0) {
    // Both corners are shifted by the instance's position, so a relative box keeps its size; x2
    // and y2 are offsets from the instance, not from the first corner.
    return {ActionX(self, args, first), ActionY(self, args, first + 1), ActionX(self, args, first + 2), ActionY(self, args, first + 3)};
}

uint32_t ActionColourArg(TypedValue* args, int i) { return static_cast<uint32_t>(QBGetInt32(args, i)); }

BUILTIN_DEFINITION(action_sleep) {
    // The redraw puts the current state on screen before the pause. DrawRoom performs the draw
    // events, so game code can run inside this call, and a new frame is started before sleeping so
    // that whatever follows has one open.
    if (QBGetBool(args, 1)) {
        DrawRoom();
        End_Frame(true);
        Start_Frame();
    }
    // Seconds become thousandths, rounded to the nearest: 0.25 gives 250.
    g_RunClock.sleep(std::llround(QBGetReal(args, 0) * 1000.0));  // the run's sleep: at most 3 seconds
}

BUILTIN_DEFINITION(action_draw_sprite) {
    CSprite* sprite = Sprite_Data(QBGetInt32(args, 0));
    if (sprite == nullptr) return Error_Report("Trying to draw a non-existing sprite.", false);
    int32_t frame = QBGetInt32(args, 3);
    // A negative frame asks for the instance's own current image; without an instance it falls
    // back to frame 0.
    if (frame < 0) frame = Self_IsInstance(self) ? Real_ToInteger<int32_t>(self->imageIndex) : 0;
    sprite->Draw(frame, ActionX(self, args, 1), ActionY(self, args, 2), 1.0f, 1.0f, 0.0f, kActionWhite, 1.0f);
}

BUILTIN_DEFINITION(action_draw_background) {
    CBackground* background = Background_Data(QBGetInt32(args, 0));
    if (background == nullptr) return Error_Report("Trying to draw a non-existing background.", false);
    // One argument switches tiling in both directions together.
    const bool tiled = QBGetInt32(args, 3) > 0;
    const float width = g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->width) : 0.0f;
    const float height = g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->height) : 0.0f;
    // The relative switch moves only the background's origin; the area handed over still starts at
    // 0, 0 and spans the room, or is empty when there is no room.
    background->DrawTiled(ActionX(self, args, 1), ActionY(self, args, 2), 1.0f, 1.0f, tiled, tiled, 0.0f, 0.0f, width, height,
                          kActionWhite, 1.0f);
}

BUILTIN_DEFINITION(action_draw_text) {
    Text_Draw(ActionX(self, args, 1), ActionY(self, args, 2), Action_Text(args[0]).c_str(), -1, -1);
}

BUILTIN_DEFINITION(action_draw_text_transformed) {
    Text_DrawTransformed(ActionX(self, args, 1), ActionY(self, args, 2), Action_Text(args[0]).c_str(), -1, -1,
                         QBGetFloat(args, 3), QBGetFloat(args, 4), QBGetFloat(args, 5));
}

// The value's own text: a '#' stays a '#'.
BUILTIN_DEFINITION(action_draw_variable) {
    // The text is a fresh allocation owned here, so it has to be freed after drawing, through
    // MemoryManager.
    char* text = TypedValue_ToNewText(args[0]);
    Text_Draw(ActionX(self, args, 1), ActionY(self, args, 2), text, -1, -1);
    MemoryManager::Free(text);
}

// The caption's text followed by the number.
void ActionDrawCaptioned(CInstance* self, TypedValue* args, int32_t number) {
    // The longest 32-bit number, -2147483648, takes 11 characters and a terminator, so 16 are
    // enough.
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", number);
    // The position comes first here and the caption third, unlike the text actions, where the text
    // is argument 0.
    Text_Draw(ActionX(self, args, 0), ActionY(self, args, 1), (Action_Text(args[2]) + digits).c_str(), -1, -1);
}

BUILTIN_DEFINITION(action_draw_score) { ActionDrawCaptioned(self, args, g_Score); }
BUILTIN_DEFINITION(action_draw_life) { ActionDrawCaptioned(self, args, g_Lives); }

BUILTIN_DEFINITION(action_draw_life_images) {
    CSprite* sprite = Sprite_Data(QBGetInt32(args, 2));
    if (sprite == nullptr) return;
    const float x = ActionX(self, args, 0), y = ActionY(self, args, 1);
    // Zero or negative lives draw nothing.
    for (int32_t i = 0; i < g_Lives; ++i) {
        // Images sit side by side, one sprite width apart: with width 32 and x 10, the third is at
        // 74.
        sprite->Draw(0, x + static_cast<float>(i * sprite->width), y, 1.0f, 1.0f, 0.0f, kActionWhite, 1.0f);
    }
}

// Colours are packed red + 256 x green + 65536 x blue.
constexpr uint32_t kActionBlack = 0x000000, kActionGray = 0x808080, kActionRed = 0x0000FF, kActionYellow = 0x00FFFF, kActionLime = 0x00FF00;
// gray, silver, white, maroon, green, olive, navy, purple, teal, red, lime, yellow, blue, fuchsia, aqua
constexpr uint32_t kNamedFromGray[15] = {0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                         0x808000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};

// Arguments 4 and 5 are menu positions rather than colours, and the two menus are offset
// differently into the same colour table.
BUILTIN_DEFINITION(action_draw_health) {
    const ActionBox b = ActionBoxArg(self, args);
    const int32_t back = QBGetInt32(args, 4), bar = QBGetInt32(args, 5);
    uint32_t backColour = kActionBlack;
    // Position 11 reads entry 9, red. Both 0 and 1 stay black, but 0 also turns off the background
    // flag passed below; numbers outside the menu give black with the flag on.
    if (back >= 2 && back <= 16) backColour = kNamedFromGray[back - 2];
    uint32_t low = kActionBlack, middle = kActionBlack, high = kActionBlack;
    if (bar == 0) {
        low = kActionRed, middle = kActionYellow, high = kActionLime;
    } else if (bar == 1) {
        low = kActionBlack, middle = kActionGray, high = kActionWhite;
    } else if (bar >= 3 && bar <= 17) {
        // This menu starts one later, so red is 12 here. Three equal colours keep the bar the same
        // whatever the health; position 2 and unknown numbers leave it black.
        low = middle = high = kNamedFromGray[bar - 3];
    }
    DrawHealthbarDirect(b.x1, b.y1, b.x2, b.y2, static_cast<float>(g_Health), backColour, low, middle, high, 0,
                        back != 0, true);
}

BUILTIN_DEFINITION(action_draw_rectangle) {
    const ActionBox b = ActionBoxArg(self, args);
    DrawRectangleDirect(b.x1, b.y1, b.x2, b.y2, QBGetInt32(args, 4) > 0);
}

BUILTIN_DEFINITION(action_draw_gradient_hor) {
    const ActionBox b = ActionBoxArg(self, args);
    const uint32_t c1 = ActionColourArg(args, 4), c2 = ActionColourArg(args, 5);
    // Only the order of the four corner colours differs from the vertical gradient: here c1 and c2
    // alternate across the box, while there they are paired down it.
    DrawRectangleColourDirect(b.x1, b.y1, b.x2, b.y2, c1, c2, c2, c1, false);
}

BUILTIN_DEFINITION(action_draw_gradient_vert) {
    const ActionBox b = ActionBoxArg(self, args);
    const uint32_t c1 = ActionColourArg(args, 4), c2 = ActionColourArg(args, 5);
    DrawRectangleColourDirect(b.x1, b.y1, b.x2, b.y2, c1, c1, c2, c2, false);
}

BUILTIN_DEFINITION(action_draw_ellipse) {
    const ActionBox b = ActionBoxArg(self, args);
    DrawEllipseDirect(b.x1, b.y1, b.x2, b.y2, QBGetBool(args, 4));
}

BUILTIN_DEFINITION(action_draw_ellipse_gradient) {
    const ActionBox b = ActionBoxArg(self, args);
    DrawEllipseColourDirect(b.x1, b.y1, b.x2, b.y2, ActionColourArg(args, 4), ActionColourArg(args, 5), false);
}

BUILTIN_DEFINITION(action_draw_line) {
    const ActionBox b = ActionBoxArg(self, args);
    DrawLineDirect(b.x1, b.y1, b.x2, b.y2);
}

BUILTIN_DEFINITION(action_draw_arrow) {
    const ActionBox b = ActionBoxArg(self, args);
    // The size in argument 4 is read plainly, so the relative switch does not affect it.
    DrawArrowDirect(b.x1, b.y1, b.x2, b.y2, QBGetFloat(args, 4));
}

// Only the colour changes; the drawing alpha stays as it was.
BUILTIN_DEFINITION(action_color) { SetDrawColourDirect(ActionColourArg(args, 0)); }

BUILTIN_DEFINITION(action_font) {
    // Font and alignment are both set by this one action and are not restored afterwards.
    Text_SetFont(QBGetInt32(args, 0));
    Text_SetHalign(QBGetInt32(args, 1));
}

// The table in a 200 x 200 box at the centre of the current room; the eleven
// arguments are not read.
BUILTIN_DEFINITION(action_highscore_show) {
    const int32_t w = g_RunRoom != nullptr ? g_RunRoom->width : 0, h = g_RunRoom != nullptr ? g_RunRoom->height : 0;
    // Plain division would round a negative size toward zero: -5 gives -3 here, not -2.
    const int32_t cx = w >= 0 ? w / 2 : -((1 - w) / 2), cy = h >= 0 ? h / 2 : -((1 - h) / 2);  // toward minus infinity
    // A 640 x 480 room puts the box from 220, 140 to 420, 340; with no room it is centred on 0, 0.
    Highscore_Draw(static_cast<float>(cx - 100), static_cast<float>(cy - 100), static_cast<float>(cx + 100),
                   static_cast<float>(cy + 100));
}

}  // namespace

// Rows hold just a name and a function, without the counts that the draw state table carries. Both
// spellings of the colour action share one function, so a change to it reaches both.
void InitActionDrawFunctions() {
    static constexpr BuiltinFill kFills[] = {
        {"action_sleep", F_action_sleep},
        {"action_draw_variable", F_action_draw_variable},
        {"action_draw_score", F_action_draw_score},
        {"action_draw_life", F_action_draw_life},
        {"action_draw_life_images", F_action_draw_life_images},
        {"action_draw_health", F_action_draw_health},
        {"action_draw_sprite", F_action_draw_sprite},
        {"action_draw_background", F_action_draw_background},
        {"action_draw_text", F_action_draw_text},
        {"action_draw_text_transformed", F_action_draw_text_transformed},
        {"action_draw_rectangle", F_action_draw_rectangle},
        {"action_draw_gradient_hor", F_action_draw_gradient_hor},
        {"action_draw_gradient_vert", F_action_draw_gradient_vert},
        {"action_draw_ellipse", F_action_draw_ellipse},
        {"action_draw_ellipse_gradient", F_action_draw_ellipse_gradient},
        {"action_draw_line", F_action_draw_line},
        {"action_draw_arrow", F_action_draw_arrow},
        {"action_color", F_action_color},
        {"action_colour", F_action_color},
        {"action_font", F_action_font},
        {"action_highscore_show", F_action_highscore_show},
    };
    Function_ReplaceTable(kFills);
}
