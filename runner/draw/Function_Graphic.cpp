// The graphics group of built-ins, registered in its fixed order: the drawing
// state and primitives, the display, window and screen entries, colours and
// blending, sprite, background and texture drawing, surfaces, and text.
#include "draw/Function_Graphic.h"

#include <cmath>
#include <vector>

#include "asset/Path_Main.h"
#include "asset/Sprite_Vector.h"
#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/Number_Checked.h"
#include "data/File_Area.h"
#include "draw/Draw_Primitives.h"
#include "draw/Draw_Room.h"
#include "draw/Draw_State.h"
#include "draw/Function_Draw_Background.h"
#include "draw/Function_Draw_Sprite.h"
#include "draw/Graphics_Text.h"
#include "gfx/Colour_Convert.h"
#include "gfx/Display_Mode.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Graphics_Window.h"
#include "gfx/Image_Decode.h"
#include "gfx/Texture_Argument.h"
#include "gfx/VertexBatch.h"
#include "platform/window/Platform_Window.h"
#include "world/Function_Window.h"
#include "world/Graphics_WindowView.h"
#include "world/RunState.h"

namespace {

float GrF(TypedValue* args, int i) { return QBGetFloat(args, i); }
// Read as a signed integer and then reinterpreted, so the bit pattern survives: -1 becomes
// 0xFFFFFFFF.
uint32_t GrC(TypedValue* args, int i) { return static_cast<uint32_t>(QBGetInt32(args, i)); }
bool GrB(TypedValue* args, int i) { return QBGetBool(args, i); }
// A flag test on the number itself: 0.25 is true, while 0, negatives and NaN are false. It stands
// apart from GrB, which leaves the decision to QBGetBool.
bool GrPositive(TypedValue* args, int i) { return QBGetReal(args, i) > 0.0; }

// ---- Primitives --------------------------------------------------------------

BUILTIN_DEFINITION(draw_clear) { DrawClearDirect(GrC(args, 0) | 0xFF000000u); }
// Unlike draw_clear, which forces the top byte of the colour to 0xFF, this passes the colour as
// given and the alpha separately as a double.
BUILTIN_DEFINITION(draw_clear_alpha) { DrawClearAlphaDirect(GrC(args, 0), QBGetReal(args, 1)); }
BUILTIN_DEFINITION(draw_point) { DrawPointDirect(GrF(args, 0), GrF(args, 1)); }
BUILTIN_DEFINITION(draw_point_colour) { DrawPointColourDirect(GrF(args, 0), GrF(args, 1), GrC(args, 2)); }
BUILTIN_DEFINITION(draw_line) { DrawLineDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3)); }
BUILTIN_DEFINITION(draw_line_width) {
    DrawLineWidthDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrF(args, 4));
}
BUILTIN_DEFINITION(draw_line_colour) {
    DrawLineColourDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrC(args, 4), GrC(args, 5));
}
BUILTIN_DEFINITION(draw_line_width_colour) {
    DrawLineWidthColourDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrF(args, 4), GrC(args, 5),
                              GrC(args, 6));
}
BUILTIN_DEFINITION(draw_rectangle) {
    DrawRectangleDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrB(args, 4));
}
BUILTIN_DEFINITION(draw_rectangle_colour) {
    DrawRectangleColourDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrC(args, 4), GrC(args, 5),
                              GrC(args, 6), GrC(args, 7), GrB(args, 8));
}
// The two 10s are the corner sizes that draw_roundrect_ext takes from arguments 4 and 5, so the
// flag moves from index 6 there to index 4 here.
BUILTIN_DEFINITION(draw_roundrect) {
    DrawRoundrectDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), 10, 10, GrB(args, 4));
}
// The last argument goes through GrPositive, so any value above zero sets the flag. draw_triangle
// reads its flag the same way; the coloured forms of both use GrB.
BUILTIN_DEFINITION(draw_roundrect_ext) {
    DrawRoundrectDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrF(args, 4), GrF(args, 5),
                        GrPositive(args, 6));
}
BUILTIN_DEFINITION(draw_roundrect_colour) {
    DrawRoundrectColourDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), 10, 10, GrC(args, 4),
                              GrC(args, 5), GrB(args, 6));
}
// The corner sizes come before the colours, which pushes the colours to 6 and 7 and the flag to 8,
// against 4, 5 and 6 in the form with fixed corners.
BUILTIN_DEFINITION(draw_roundrect_colour_ext) {
    DrawRoundrectColourDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrF(args, 4), GrF(args, 5),
                              GrC(args, 6), GrC(args, 7), GrB(args, 8));
}
BUILTIN_DEFINITION(draw_triangle) {
    DrawTriangleDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrF(args, 4), GrF(args, 5),
                       GrPositive(args, 6));
}
BUILTIN_DEFINITION(draw_triangle_colour) {
    DrawTriangleColourDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrF(args, 4), GrF(args, 5),
                             GrC(args, 6), GrC(args, 7), GrC(args, 8), GrB(args, 9));
}
BUILTIN_DEFINITION(draw_circle) { DrawCircleDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrB(args, 3)); }
BUILTIN_DEFINITION(draw_circle_colour) {
    DrawCircleColourDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrC(args, 3), GrC(args, 4), GrB(args, 5));
}
BUILTIN_DEFINITION(draw_ellipse) {
    DrawEllipseDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrB(args, 4));
}
BUILTIN_DEFINITION(draw_ellipse_colour) {
    DrawEllipseColourDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrC(args, 4), GrC(args, 5),
                            GrB(args, 6));
}
BUILTIN_DEFINITION(draw_arrow) { DrawArrowDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrF(args, 4)); }
BUILTIN_DEFINITION(draw_button) {
    DrawButtonDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrB(args, 4));
}
BUILTIN_DEFINITION(draw_healthbar) {
    // Scripts give only the two end colours. The direct call also wants one for the middle, made
    // here by merging them at 0.5, and takes the three in the order minimum, middle, maximum.
    const uint32_t minColour = GrC(args, 6), maxColour = GrC(args, 7);
    DrawHealthbarDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrF(args, 4), GrC(args, 5), minColour,
                        Colour_Merge(minColour, maxColour, 0.5f), maxColour, QBGetInt32(args, 8), GrB(args, 9),
                        GrB(args, 10));
}
BUILTIN_DEFINITION(draw_path) {
    CPath* path = Path_Data(QBGetInt32(args, 0));
    if (path == nullptr) {
        Error_Report("Trying to drawn non-existing path.", false);
        return;
    }
    // Paths have no drawing of their own in this runner yet.
}
BUILTIN_DEFINITION(draw_set_circle_precision) { SetCirclePrecisionDirect(QBGetInt32(args, 0)); }

void GrPrimitiveBegin(int32_t kind, double texture) {
    // Both begin calls come through here, so a refused texture is reported in one place. This
    // report passes true as its second argument, where the one in draw_path passes false.
    if (!DrawPrimitiveBeginDirect(kind, texture)) Error_Report("Illegal texture supplied.", true);
}
// The -1 takes the place of a texture handle for a primitive drawn without one.
BUILTIN_DEFINITION(draw_primitive_begin) { GrPrimitiveBegin(QBGetInt32(args, 0), -1); }
BUILTIN_DEFINITION(draw_primitive_begin_texture) {
    // The argument is resolved to a handle first, since the begin call takes a handle as a double
    // and not the script's value.
    GrPrimitiveBegin(QBGetInt32(args, 0), TextureArgument_Handle(args, 1));
}
// The vertex calls name no primitive, so they belong to the one opened last by a begin call, and
// scripts must keep the order begin, vertices, end.
BUILTIN_DEFINITION(draw_primitive_end) { DrawPrimitiveEndDirect(); }
BUILTIN_DEFINITION(draw_vertex) { DrawVertexDirect(GrF(args, 0), GrF(args, 1)); }
// Alpha follows the colour as an argument of its own, so the vertex does not depend on the top
// byte of the colour to carry it.
BUILTIN_DEFINITION(draw_vertex_colour) {
    DrawVertexColourDirect(GrF(args, 0), GrF(args, 1), GrC(args, 2), GrF(args, 3));
}
// The first pair is the position and the second the texture coordinates; the coloured form adds a
// colour and an alpha after them.
BUILTIN_DEFINITION(draw_vertex_texture) { DrawVertexTextureDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3)); }
BUILTIN_DEFINITION(draw_vertex_texture_colour) {
    DrawVertexTextureColourDirect(GrF(args, 0), GrF(args, 1), GrF(args, 2), GrF(args, 3), GrC(args, 4), GrF(args, 5));
}

// ---- Display and screen -----------------------------------------------------

const DisplayAdapter* GrAdapter() { return g_Display.adapters.empty() ? nullptr : &g_Display.adapters[0]; }

BUILTIN_DEFINITION(display_get_width) {
    // The platform call fills both sizes at once, so the unused one needs a place too. Starting
    // from 0 gives a defined answer if nothing is written.
    int w = 0, h = 0;
    PlatformWindow_GetDesktopSize(&w, &h);
    Builtin_SetReal(result, w);
}
BUILTIN_DEFINITION(display_get_height) {
    int w = 0, h = 0;
    PlatformWindow_GetDesktopSize(&w, &h);
    Builtin_SetReal(result, h);
}
BUILTIN_DEFINITION(display_get_colordepth) {
    const DisplayAdapter* a = GrAdapter();
    // With no adapter listed the answer falls back to 32 bits; otherwise the first adapter speaks
    // for the display, whichever one the window is on.
    Builtin_SetReal(result, a != nullptr ? a->desktopBitsPerPixel : 32);
}
BUILTIN_DEFINITION(display_get_frequency) {
    const DisplayAdapter* a = GrAdapter();
    // The same first adapter is asked, with 60 as the fallback when the list is empty.
    Builtin_SetReal(result, a != nullptr ? a->desktopRefreshRate : 60);
}
BUILTIN_DEFINITION(display_get_orientation) { Builtin_SetReal(result, 0); }
// This platform leaves the display's mode to the desktop: only the mode in
// effect can be set (every other is refused), and the device is rebuilt at the
// next frame as after any change.
void GrSetMode(TypedValue& result, int32_t width, int32_t height, int32_t frequency, int32_t depth) {
    // Set before the mode is tried and whatever the answer, so a refused mode also asks for the
    // reset.
    g_PendingResetCounter = 1;
    Builtin_SetReal(result, Display_SetMode(width, height, frequency, depth) ? 1 : 0);
}
// A 0 fills each part of the mode that the call does not set: here frequency and depth, in the two
// calls below the size as well.
BUILTIN_DEFINITION(display_set_size) { GrSetMode(result, QBGetInt32(args, 0), QBGetInt32(args, 1), 0, 0); }
BUILTIN_DEFINITION(display_set_colordepth) { GrSetMode(result, 0, 0, 0, QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(display_set_frequency) { GrSetMode(result, 0, 0, QBGetInt32(args, 0), 0); }
BUILTIN_DEFINITION(display_set_all) {
    GrSetMode(result, QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3));
}
// Asks with the same four values as display_set_all but leaves g_PendingResetCounter alone, so a
// test causes no reset.
BUILTIN_DEFINITION(display_test_all) {
    const bool ok = Display_TestMode(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3));
    Builtin_SetReal(result, ok ? 1 : 0);
}
BUILTIN_DEFINITION(display_reset) {
    // Only the low byte of the level is kept: 8 stays 8, 260 becomes 4 and -1 becomes 255.
    Display_SetAntialias(QBGetInt32(args, 0) & 0xFF);
    Display_SetVSync(GrB(args, 1));
    // Both settings are stored before the reset is requested, so the rebuild that follows finds
    // the new values.
    g_PendingResetCounter = 1;
}
BUILTIN_DEFINITION(display_mouse_get_x) {
    int x = 0, y = 0;
    PlatformWindow_GetGlobalMouse(&x, &y);
    Builtin_SetReal(result, x);
}
BUILTIN_DEFINITION(display_mouse_get_y) {
    int x = 0, y = 0;
    PlatformWindow_GetGlobalMouse(&x, &y);
    Builtin_SetReal(result, y);
}
BUILTIN_DEFINITION(display_mouse_set) {
    // Scripts give desktop coordinates and the window call wants its own, so the window's position
    // is subtracted: 500 with the window at 120 gives 380. The subtraction saturates, so an
    // extreme argument stops at the integer limit instead of wrapping to the other side.
    Window_MouseSet(Int32_SubSaturate(QBGetInt32(args, 0), Window_GetX()),
                    Int32_SubSaturate(QBGetInt32(args, 1), Window_GetY()));
}
BUILTIN_DEFINITION(draw_enable_drawevent) { g_DrawEnabled = GrB(args, 0); }
BUILTIN_DEFINITION(display_get_windows_vertex_buffer_method) {
    Builtin_SetReal(result, VertexBatch_GetMethod());
}
BUILTIN_DEFINITION(display_set_windows_vertex_buffer_method) {
    // Vertices already batched were gathered under the old method, so they are drawn before it can
    // change. The flush happens even if the number turns out to be refused.
    GraphicsFlush();
    const int32_t method = QBGetInt32(args, 0);
    // Only 0, 1 and 2 are taken; any other number leaves the method as it was, and the answer is 0
    // in both cases.
    if (method >= 0 && method <= 2) VertexBatch_SetMethod(method);
    Builtin_SetReal(result, 0);
}
BUILTIN_DEFINITION(display_get_windows_alternate_sync) { Builtin_SetReal(result, g_Display.alternateSync ? 1 : 0); }
BUILTIN_DEFINITION(display_set_windows_alternate_sync) {
    g_Display.alternateSync = GrB(args, 0);
    // The flag alone is just stored, so a reset is requested for the device to be set up again
    // with it.
    g_PendingResetCounter = 1;
    Builtin_SetReal(result, 0);
}
// Accepted so that scripts can call it, but the argument is not read and nothing changes.
BUILTIN_DEFINITION(display_set_ui_visibility) { Builtin_SetReal(result, 0); }

BUILTIN_DEFINITION(draw_enable_swf_aa) { g_SwfAntialias = GrB(args, 0); }
BUILTIN_DEFINITION(draw_set_swf_aa_level) {
    const float level = GrF(args, 0);
    // Holds the level between 0 and 1: 1.5 becomes 1 and -0.2 becomes 0. NaN fails both
    // comparisons and so also ends as 0.
    g_SwfAntialiasLevel = level > 1.0f ? 1.0f : (level >= 0.0f ? level : 0.0f);
}
BUILTIN_DEFINITION(draw_get_swf_aa_level) { Builtin_SetReal(result, g_SwfAntialiasLevel); }

BUILTIN_DEFINITION(screen_save) {
    int32_t w = 0, h = 0;
    uint32_t* pixels = Display_ReadWholeBackBuffer(&w, &h);
    // GrSavePixels takes over the buffer and frees it, and it copes with a null one, so no check
    // or free is needed here.
    GrSavePixels(QBGetString(args, 0), reinterpret_cast<uint8_t*>(pixels), w, h, true);
}
BUILTIN_DEFINITION(screen_save_part) {
    const int32_t W = Display_FrameWidth(), H = Display_FrameHeight();
    // Clipped in 64 bits (any argument may be -2147483648); what is left lies within the frame.
    int64_t x = QBGetInt32(args, 1), y = QBGetInt32(args, 2), w = QBGetInt32(args, 3), h = QBGetInt32(args, 4);
    // The part left of the frame is cut off: x -10 with w 100 becomes x 0 with w 90. The width
    // must be reduced before x is cleared, or the cut would be lost.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    // A start beyond the right edge makes the remainder negative: with W 640, x 700 and w 50, w
    // becomes -60 and the test below ends the call.
    if (w > W - x) w = W - x;
    if (h > H - y) h = H - y;
    // Past this point w is from 1 to W and h from 1 to H, so narrowing them and the corner to 32
    // bits loses nothing.
    if (w < 1 || h < 1) return;
    // Passed by address to the read, so the save below uses the sizes as they stand after it.
    int32_t width = static_cast<int32_t>(w), height = static_cast<int32_t>(h);
    uint8_t* pixels =
        Display_ReadBackBuffer(W, H, static_cast<int32_t>(x), static_cast<int32_t>(y), &width, &height);
    if (pixels == nullptr) return;
    GrSavePixels(QBGetString(args, 0), pixels, width, height, true);
}
uint32_t GrScreenPixel(TypedValue* args) {
    int32_t x = 0, y = 0;
    // The script's point is in room coordinates and is mapped through the current view, so the
    // same point can name another pixel when g_ViewCurrent changes.
    WindowView_RoomToWindow(g_ViewCurrent, GrF(args, 0), GrF(args, 1), &x, &y);
    // The display already answers red in the low byte, as a colour value holds it.
    return Display_GetPixel(x, y);
}
// Keeps all 32 bits, including the top byte that draw_getpixel masks away to leave a plain 24-bit
// colour.
BUILTIN_DEFINITION(draw_getpixel_ext) { Builtin_SetReal(result, GrScreenPixel(args)); }
BUILTIN_DEFINITION(draw_getpixel) { Builtin_SetReal(result, GrScreenPixel(args) & 0xFFFFFFu); }

// ---- Colours and blending ------------------------------------------------------

BUILTIN_DEFINITION(make_colour_rgb) {
    // Red takes the low byte, then green, then blue: 255, 128, 0 gives 255 + 32768 = 33023.
    // Nothing is clamped, so a red of 300 leaves 44 and carries 1 into green. The sum is unsigned
    // because signed overflow would be undefined for large arguments.
    Builtin_SetReal(result, int32_t(uint32_t(QBGetInt32(args, 0)) + uint32_t(QBGetInt32(args, 1)) * 256u +
                                    uint32_t(QBGetInt32(args, 2)) * 65536u));
}
BUILTIN_DEFINITION(make_colour_hsv) {
    // Each component keeps only its low 8 bits, so 256 turns into 0 and not into 255.
    const uint8_t hsv[3] = {uint8_t(QBGetInt32(args, 0)), uint8_t(QBGetInt32(args, 1)), uint8_t(QBGetInt32(args, 2))};
    Builtin_SetReal(result, Colour_MakeHSV(hsv));
}
// The three getters undo make_colour_rgb by division and remainder: 33023 gives red 255, green
// 33023 / 256 % 256 = 128 and blue 0.
BUILTIN_DEFINITION(colour_get_red) { Builtin_SetReal(result, QBGetInt32(args, 0) % 256); }
BUILTIN_DEFINITION(colour_get_green) { Builtin_SetReal(result, QBGetInt32(args, 0) / 256 % 256); }
BUILTIN_DEFINITION(colour_get_blue) { Builtin_SetReal(result, QBGetInt32(args, 0) / 65536 % 256); }
// Converts the whole colour at each call and picks one part, with which as 0 for hue, 1 for
// saturation and 2 for value; any other index would read outside the array.
uint8_t GrHSV(TypedValue* args, int which) {
    uint8_t hsv[3];
    Colour_GetHSV(hsv, uint32_t(QBGetInt32(args, 0)));
    return hsv[which];
}
BUILTIN_DEFINITION(colour_get_hue) { Builtin_SetReal(result, GrHSV(args, 0)); }
BUILTIN_DEFINITION(colour_get_saturation) { Builtin_SetReal(result, GrHSV(args, 1)); }
BUILTIN_DEFINITION(colour_get_value) { Builtin_SetReal(result, GrHSV(args, 2)); }
BUILTIN_DEFINITION(merge_colour) {
    Builtin_SetReal(result, Colour_Merge(GrC(args, 0), GrC(args, 1), GrF(args, 2)));
}
BUILTIN_DEFINITION(draw_set_blend_mode) {
    const int32_t mode = QBGetInt32(args, 0);
    // Modes 1 to 3 pass through and everything else, negatives included, falls back to 0, so the
    // state layer sees only 0 to 3.
    GPUState_SetBlendMode(mode >= 1 && mode <= 3 ? mode : 0);
}
BUILTIN_DEFINITION(draw_set_blend_mode_ext) { GPUState_SetBlend(GrC(args, 0), GrC(args, 1)); }
BUILTIN_DEFINITION(draw_set_colour_write_enable) {
    GPUState_SetColourWrite(GrB(args, 0), GrB(args, 1), GrB(args, 2), GrB(args, 3));
}
BUILTIN_DEFINITION(draw_set_alpha_test) {
    // Ignored while there is no device. The getter and the two reference value calls below have no
    // such check.
    if (g_Display.device != nullptr) GPUState_SetAlphaTest(GrB(args, 0));
}
BUILTIN_DEFINITION(draw_get_alpha_test) { Builtin_SetReal(result, GPUState_GetAlphaTest() ? 1 : 0); }
BUILTIN_DEFINITION(draw_set_alpha_test_ref_value) { GPUState_SetAlphaRef(GrC(args, 0)); }
BUILTIN_DEFINITION(draw_get_alpha_test_ref_value) { Builtin_SetReal(result, GPUState_GetAlphaRef()); }

}  // namespace

// Writes 32-bit pixels out as a PNG and owns the buffer from the moment it is called. The pixels
// are changed in place, and the caller must not touch or free them afterwards.
void GrSavePixels(const char* name, uint8_t* pixels, int32_t width, int32_t height, bool opaque) {
    if (name != nullptr && pixels != nullptr && width > 0 && height > 0) {
        // Counted in 64 bits because the product can pass the 32-bit limit: 50000 by 50000 is
        // 2500000000 pixels, and the byte offset is four times that.
        for (int64_t i = 0; i < int64_t{width} * height; ++i) {
            uint8_t* p = pixels + i * 4;
            // Swaps the first and third bytes, turning blue-first pixels into the red-first order
            // of the PNG; green stays where it is.
            const uint8_t blue = p[0];
            p[0] = p[2];
            p[2] = blue;
            // Screen contents may hold any alpha, so callers saving the screen ask for 255 to
            // avoid a partly transparent picture.
            if (opaque) p[3] = 255;
        }
        // A failed save is only written to the console; the script gets no sign of it.
        if (!PNG_SaveToSaveArea(name, pixels, width, height)) dbg_csol->Output("Cannot save the picture %s\n", name);
    }
    // Stands outside the test so that the buffer is also released when the name is null or a size
    // is not positive.
    MemoryManager::Free(pixels);
}

void InitGraphicFunctions() {
    InitDrawStateFunctions();
    // The first number in a row is the argument count and must cover the highest index its handler
    // reads. The colour and color spellings share one handler, so a changed count has to be
    // changed in both rows.
    static constexpr BuiltinRow kRows[] = {
        {"draw_clear", F_draw_clear, 1, 0},
        {"draw_clear_alpha", F_draw_clear_alpha, 2, 0},
        {"draw_point", F_draw_point, 2, 0},
        {"draw_point_colour", F_draw_point_colour, 3, 0},
        {"draw_point_color", F_draw_point_colour, 3, 0},
        {"draw_line", F_draw_line, 4, 0},
        {"draw_line_width", F_draw_line_width, 5, 0},
        {"draw_line_colour", F_draw_line_colour, 6, 0},
        {"draw_line_color", F_draw_line_colour, 6, 0},
        {"draw_line_width_colour", F_draw_line_width_colour, 7, 0},
        {"draw_line_width_color", F_draw_line_width_colour, 7, 0},
        {"draw_rectangle", F_draw_rectangle, 5, 0},
        {"draw_rectangle_colour", F_draw_rectangle_colour, 9, 0},
        {"draw_rectangle_color", F_draw_rectangle_colour, 9, 0},
        {"draw_roundrect", F_draw_roundrect, 5, 0},
        {"draw_roundrect_ext", F_draw_roundrect_ext, 7, 0},
        {"draw_roundrect_colour", F_draw_roundrect_colour, 7, 0},
        {"draw_roundrect_color", F_draw_roundrect_colour, 7, 0},
        {"draw_roundrect_colour_ext", F_draw_roundrect_colour_ext, 9, 0},
        {"draw_roundrect_color_ext", F_draw_roundrect_colour_ext, 9, 0},
        {"draw_triangle", F_draw_triangle, 7, 0},
        {"draw_triangle_colour", F_draw_triangle_colour, 10, 0},
        {"draw_triangle_color", F_draw_triangle_colour, 10, 0},
        {"draw_circle", F_draw_circle, 4, 0},
        {"draw_circle_colour", F_draw_circle_colour, 6, 0},
        {"draw_circle_color", F_draw_circle_colour, 6, 0},
        {"draw_ellipse", F_draw_ellipse, 5, 0},
        {"draw_ellipse_colour", F_draw_ellipse_colour, 7, 0},
        {"draw_ellipse_color", F_draw_ellipse_colour, 7, 0},
        {"draw_arrow", F_draw_arrow, 5, 0},
        {"draw_button", F_draw_button, 5, 0},
        {"draw_healthbar", F_draw_healthbar, 11, 0},
        {"draw_path", F_draw_path, 4, 0},
        {"draw_set_circle_precision", F_draw_set_circle_precision, 1, 0},
        {"draw_primitive_begin", F_draw_primitive_begin, 1, 0},
        {"draw_primitive_begin_texture", F_draw_primitive_begin_texture, 2, 0},
        {"draw_primitive_end", F_draw_primitive_end, 0, 0},
        {"draw_vertex", F_draw_vertex, 2, 0},
        {"draw_vertex_colour", F_draw_vertex_colour, 4, 0},
        {"draw_vertex_color", F_draw_vertex_colour, 4, 0},
        {"draw_vertex_texture", F_draw_vertex_texture, 4, 0},
        {"draw_vertex_texture_colour", F_draw_vertex_texture_colour, 6, 0},
        {"draw_vertex_texture_color", F_draw_vertex_texture_colour, 6, 0},

        {"display_get_width", F_display_get_width, 0, 0},
        {"display_get_height", F_display_get_height, 0, 0},
        {"display_get_colordepth", F_display_get_colordepth, 0, 0},
        {"display_get_frequency", F_display_get_frequency, 0, 0},
        {"display_get_orientation", F_display_get_orientation, 0, 0},
        {"display_set_size", F_display_set_size, 2, 0},
        {"display_set_colordepth", F_display_set_colordepth, 1, 0},
        {"display_set_frequency", F_display_set_frequency, 1, 0},
        {"display_set_all", F_display_set_all, 4, 0},
        {"display_test_all", F_display_test_all, 4, 0},
        {"display_reset", F_display_reset, 2, 0},
        {"display_mouse_get_x", F_display_mouse_get_x, 0, 0},
        {"display_mouse_get_y", F_display_mouse_get_y, 0, 0},
        {"display_mouse_set", F_display_mouse_set, 2, 0},
        {"draw_enable_drawevent", F_draw_enable_drawevent, 1, 0},
        {"display_get_windows_vertex_buffer_method", F_display_get_windows_vertex_buffer_method, 0, 0},
        {"display_set_windows_vertex_buffer_method", F_display_set_windows_vertex_buffer_method, 1, 0},
        {"display_get_windows_alternate_sync", F_display_get_windows_alternate_sync, 0, 0},
        {"display_set_windows_alternate_sync", F_display_set_windows_alternate_sync, 1, 0},
        {"display_set_ui_visibility", F_display_set_ui_visibility, 1, 0},
        {"draw_enable_swf_aa", F_draw_enable_swf_aa, 1, 0},
        {"draw_set_swf_aa_level", F_draw_set_swf_aa_level, 1, 0},
        {"draw_get_swf_aa_level", F_draw_get_swf_aa_level, 0, 0},
    };
    Function_AddTable(kRows);
    // The rows are split into two tables so that the window entries are registered between the
    // display group and the screen group.
    InitWindowGraphicFunctions();
    // READS_ONLY marks the colour arithmetic, whose answers follow from the arguments alone. Calls
    // that read the screen or the GPU state, such as draw_getpixel and draw_get_alpha_test, do not
    // carry it.
    static constexpr BuiltinRow kLaterRows[] = {
        {"screen_save", F_screen_save, 1, 0},
        {"screen_save_part", F_screen_save_part, 5, 0},
        {"draw_getpixel_ext", F_draw_getpixel_ext, 2, 0},
        {"draw_getpixel", F_draw_getpixel, 2, 0},

        {"make_colour", F_make_colour_rgb, 3, 0, READS_ONLY},
        {"make_color", F_make_colour_rgb, 3, 0, READS_ONLY},
        {"make_colour_rgb", F_make_colour_rgb, 3, 0, READS_ONLY},
        {"make_color_rgb", F_make_colour_rgb, 3, 0, READS_ONLY},
        {"make_colour_hsv", F_make_colour_hsv, 3, 0, READS_ONLY},
        {"make_color_hsv", F_make_colour_hsv, 3, 0, READS_ONLY},
        {"colour_get_red", F_colour_get_red, 1, 0, READS_ONLY},
        {"color_get_red", F_colour_get_red, 1, 0, READS_ONLY},
        {"colour_get_green", F_colour_get_green, 1, 0, READS_ONLY},
        {"color_get_green", F_colour_get_green, 1, 0, READS_ONLY},
        {"colour_get_blue", F_colour_get_blue, 1, 0, READS_ONLY},
        {"color_get_blue", F_colour_get_blue, 1, 0, READS_ONLY},
        {"colour_get_hue", F_colour_get_hue, 1, 0, READS_ONLY},
        {"color_get_hue", F_colour_get_hue, 1, 0, READS_ONLY},
        {"colour_get_saturation", F_colour_get_saturation, 1, 0, READS_ONLY},
        {"color_get_saturation", F_colour_get_saturation, 1, 0, READS_ONLY},
        {"colour_get_value", F_colour_get_value, 1, 0, READS_ONLY},
        {"color_get_value", F_colour_get_value, 1, 0, READS_ONLY},
        {"merge_colour", F_merge_colour, 3, 0, READS_ONLY},
        {"merge_color", F_merge_colour, 3, 0, READS_ONLY},
        {"draw_set_blend_mode", F_draw_set_blend_mode, 1, 0},
        {"draw_set_blend_mode_ext", F_draw_set_blend_mode_ext, 2, 0},
        {"draw_set_colour_write_enable", F_draw_set_colour_write_enable, 4, 0},
        {"draw_set_color_write_enable", F_draw_set_colour_write_enable, 4, 0},
        {"draw_set_alpha_test", F_draw_set_alpha_test, 1, 0},
        {"draw_get_alpha_test", F_draw_get_alpha_test, 0, 0},
        {"draw_set_alpha_test_ref_value", F_draw_set_alpha_test_ref_value, 1, 0},
        {"draw_get_alpha_test_ref_value", F_draw_get_alpha_test_ref_value, 0, 0},
    };
    Function_AddTable(kLaterRows);

    // The remaining groups register their own tables, and their place after kLaterRows is part of
    // the fixed order, so a new group should not be slipped in between without need.
    InitSpriteDrawFunctions();
    InitBackgroundDrawFunctions();
    InitTextureFunctions();
    InitSurfaceFunctions();
    InitTextFunctions();
    InitTileFunctions();
}
