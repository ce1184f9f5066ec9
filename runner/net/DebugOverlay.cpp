/*
 * Measures each frame's time and draw calls, and draws a debug layer of timing bars, a menu and
 * audio text over the game. BeginFrame takes the starting counts; EndFrame works out the frame
 * rate and then, if a part of the overlay is switched on and a device exists, handles taps and
 * draws. Drawing runs between BeginDraw and EndDraw, which set up a pixel projection and restore
 * the state kept in g_SavedDraw. Text and rectangles go straight into the shared vertex batch, so
 * flushes separate the overlay's vertices from the game's. Taps move a shared progress counter
 * that opens and unlocks the menu.
 */
#include "net/DebugOverlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "asset/Font_Class.h"
#include "asset/Font_Main.h"
#include "audio/Audio_Debug.h"
#include "core/Console.h"
#include "core/Game_Header.h"
#include "core/Profiler.h"
#include "core/RunSettings.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Graphics_Window.h"
#include "gfx/Matrix.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "input/IO_Main.h"
#include "input/IO_VirtualKeys.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"
#include "draw/Draw_VirtualKeys.h"

DebugOverlayState g_DebugOverlay;

namespace {

constexpr int32_t kTriangleList = 4;
constexpr int32_t kTriangleStrip = 5;

struct OverlayVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The allocations below pass the stride as a literal 24 (12 bytes of position, 4 of colour, 8 of
// texture coordinates), so a change of layout must stop the build.
static_assert(sizeof(OverlayVertex) == 24);

// What BeginDraw changes and EndDraw puts back.
struct SavedDrawState {
    uint32_t depthTest = 0, cull = 0, fog = 0, lighting = 0;
    float view[16] = {}, projection[16] = {};
} g_SavedDraw;

// A tap sequence: cells of a 10 x 10 grid over the window, each with a tolerance in cells.
struct TapStep {
    // A tolerance of 1 accepts the neighbouring cells too: {5, 5, 1} takes columns 4 to 6 and rows
    // 4 to 6.
    int8_t x, y, tolerance;
};
// Open: the four corners clockwise from the top left, then the centre, then the top corners again.
constexpr TapStep kOpenSequence[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {5, 5, 1}, {0, 0, 1}, {9, 0, 1}};
// Unlock: down the left edge, across the bottom, up the right edge.
constexpr TapStep kUnlockSequence[8] = {{0, 0, 1}, {0, 5, 1}, {0, 9, 1}, {5, 9, 1},
                                        {9, 9, 1}, {9, 5, 1}, {9, 0, 1}, {5, 5, 1}};

// Engine colours keep red in the low byte; the device wants it in the third.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

// The default font of text drawing, made on first use (it follows the device's life).
CFontKS* OverlayFont() { return Font_CreateDefault(); }

// Null when there is no default font; DebugOverlay_DrawText then measures its text without drawing
// it.
GPUTexture* OverlayFontTexture() {
    CFontKS* font = OverlayFont();
    return font != nullptr ? TexturePage_GetTexture(font->ownTexture) : nullptr;
}

const FontGlyph* OverlayGlyph(unsigned char c) {
    CFontKS* font = OverlayFont();
    return font != nullptr ? font->GetGlyph(c) : nullptr;
}

// Text is cut at 2047 characters, the buffer less its terminator.
int32_t FormatAndDraw(float x, float y, uint32_t colour, const char* format, va_list args) {
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    return DebugOverlay_DrawText(x, y, 1.0f, 1.0f, colour, text, 0x7FFFFFFF);
}

// Falls back to the back buffer's size while the window has no base size.
int32_t BaseWidth() { return g_WindowBaseWidth > 0 ? g_WindowBaseWidth : g_BackBufferWidth; }
int32_t BaseHeight() { return g_WindowBaseHeight > 0 ? g_WindowBaseHeight : g_BackBufferHeight; }

// Draws the frame's markers as coloured bars on a time scale where frameBudget spans the whole
// width. At a width of 1280 and a budget of 66666.664, a marker starting 16667 microseconds into
// the frame begins at about x 320.
void DrawTimingBars() {
    const TimingMarkers& o = g_TimingMarkers;
    const float frameBudget = g_DebugOverlay.frameBudget;
    const float w = static_cast<float>(BaseWidth());
    // The difference is unsigned, so a time before frameStart would wrap to a huge value; markers
    // must start within the frame.
    auto xOf = [&](uint64_t t) { return static_cast<float>(static_cast<double>(t - o.frameStart)) / frameBudget * w; };
    if (o.markerCount > 0) {
        auto* v = static_cast<OverlayVertex*>(VertexBuffer_Allocate(kTriangleList, g_Display.whiteTexture, 24,
                                                                    static_cast<uint32_t>(o.markerCount) * 6));
        for (int32_t i = 0; i < o.markerCount; ++i) {
            const DebugOverlayMarker& m = o.markers[i];
            // A marker whose end lies before its start gets a bar of no width instead of one
            // running backwards.
            const float x0 = xOf(m.start), x1 = xOf(m.end < m.start ? m.start : m.end);
            const uint32_t c = SwapRedBlue(m.colour);
            // Corners run clockwise from the top left (a, b, d, e) and form the two triangles
            // a-b-d and d-e-a.
            const OverlayVertex a{x0, 10, 0.5f, c, 0, 0}, b{x1, 10, 0.5f, c, 0, 0}, d{x1, 20, 0.5f, c, 0, 0},
                e{x0, 20, 0.5f, c, 0, 0};
            *v++ = a, *v++ = b, *v++ = d, *v++ = d, *v++ = e, *v++ = a;
        }
    }
    // Quarter lines: each quarter is one 60 fps frame.
    const int32_t q = BaseWidth() / 4;
    // Five lines bound four quarters; the last stands at 4 * q, the right edge when the width
    // divides by 4.
    auto* v = static_cast<OverlayVertex*>(VertexBuffer_Allocate(kTriangleList, g_Display.whiteTexture, 24, 5 * 6));
    for (int32_t i = 0; i < 5; ++i) {
        const float x = static_cast<float>(i * q);
        const OverlayVertex a{x, 8, 0.4f, 0xFFFFFFFFu, 0, 0}, b{x + 1, 8, 0.4f, 0xFFFFFFFFu, 0, 0},
            d{x + 1, 20, 0.4f, 0xFFFFFFFFu, 0, 0}, e{x, 20, 0.4f, 0xFFFFFFFFu, 0, 0};
        *v++ = a, *v++ = b, *v++ = d, *v++ = d, *v++ = e, *v++ = a;
    }
}

// The places of CLOSE, FPS and AUDIO are repeated as hit boxes in HandleInput, so moving a label
// here means moving its box there.
void DrawMenu() {
    const int32_t w = BaseWidth();
    DebugOverlay_DrawRect(0, 0, static_cast<float>(w), 100, 0xC0000000u);
    DebugOverlay_PrintfCentred(40, w, 0xFFFFFFFFu, "Quib Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908", ' ');
    if (g_GameHeader.gameName != nullptr)
        // The header keeps no minor version: it shows as 0.
        DebugOverlay_PrintfCentred(54, w, 0xFFFFFFFFu, "Game : %s v%d.%d", g_GameHeader.gameName,
                                   static_cast<int32_t>(g_GameHeader.majorVersion), 0);
    DebugOverlay_Printf(static_cast<float>(w - 80), 80, 0xFFFFFFFFu, "CLOSE");
    if ((g_DebugOverlayFlags & OVERLAY_UNLOCKED) != 0) {
        DebugOverlay_Printf(10, 10, 0xFFFFFFFFu, "FPS : %s", (g_DebugOverlayFlags & OVERLAY_BARS) != 0 ? "ON" : "OFF");
        DebugOverlay_Printf(10, 30, 0xFFFFFFFFu, "AUDIO : %s",
                            (g_DebugOverlayFlags & OVERLAY_AUDIO) != 0 ? "ON" : "OFF");
    }
}

// Draws in list order, so later items cover earlier ones. Texts pass through "%s", which keeps a
// percent sign in them from being read as a format.
void DrawAudioItems(const std::vector<AudioDebugItem>& items) {
    for (const AudioDebugItem& item : items) {
        if (item.kind == AudioDebugItem::Kind::Box)
            DebugOverlay_DrawRect(item.x, item.y, item.width, item.height, item.colour);
        else if (item.outlined)
            DebugOverlay_PrintfOutlined(item.x, item.y, 0x0FF00000u, item.colour, "%s", item.text.c_str());
        else
            DebugOverlay_Printf(item.x, item.y, item.colour, "%s", item.text.c_str());
    }
}

// Whether a tap at the overlay mouse advances the sequence; true when it completes it.
bool CheckTapSequence(const TapStep* steps, int32_t count) {
    DebugOverlayState& o = g_DebugOverlay;
    // Scales the position to a cell from 0 to 9: x 650 in a width of 1280 gives 5.07, cell 5.
    const int32_t cx = static_cast<int32_t>(static_cast<float>(o.mouseX) / static_cast<float>(BaseWidth()) * 10.0f);
    const int32_t cy = static_cast<int32_t>(static_cast<float>(o.mouseY) / static_cast<float>(BaseHeight()) * 10.0f);
    // Negative positions need their own test, because the cast truncates towards zero and would
    // put a slightly negative one in cell 0. A tap outside the grid leaves the progress as it was.
    if (o.mouseX < 0 || o.mouseY < 0 || cx >= 10 || cy >= 10) return false;
    const TapStep& s = steps[o.tapProgress < count ? o.tapProgress : 0];
    const int32_t dx = cx - s.x, dy = cy - s.y;
    if (dx >= -s.tolerance && dx <= s.tolerance && dy >= -s.tolerance && dy <= s.tolerance) {
        if (++o.tapProgress >= count) {
            o.tapProgress = 0;
            return true;
        }
    } else {
        // A wrong tap starts the sequence over and is not itself tried as the first step.
        o.tapProgress = 0;
    }
    return false;
}

void HandleInput() {
    // The mouse is mapped from back buffer pixels to the first view's port if views are enabled
    // and that view is visible, else to the room's size, else left at back buffer scale. With a
    // back buffer 1920 wide and a port 960 wide, x 600 becomes 300.
    DebugOverlayState& o = g_DebugOverlay;
    int32_t sw = g_BackBufferWidth, sh = g_BackBufferHeight;
    if (g_RunRoom != nullptr) {
        sw = g_RunRoom->width;
        sh = g_RunRoom->height;
        if (g_RunRoom->viewsEnabled && g_RunRoom->views[0].visible) {
            sw = g_RunRoom->views[0].portWidth;
            sh = g_RunRoom->views[0].portHeight;
        }
    }
    o.mouseX = g_BackBufferWidth > 0 ? sw * g_IOMouseX[0] / g_BackBufferWidth : 0;
    o.mouseY = g_BackBufferHeight > 0 ? sh * g_IOMouseY[0] / g_BackBufferHeight : 0;
    if (g_IOMouseReleased[1] == 0) return;  // a tap: button 1 of device 0 released this step
    const int32_t w = BaseWidth();
    uint32_t& flags = reinterpret_cast<uint32_t&>(g_DebugOverlayFlags);
    if ((flags & OVERLAY_MENU) != 0) {
        // Same strict edges as DebugOverlay_IsMouseInRect(w - 80, 80, 64, 16): y 81 to 95 is
        // inside, 80 and 96 are not.
        if (o.mouseX > w - 80 && o.mouseX < w - 16 && o.mouseY >= 81 && o.mouseY <= 95) {
            // Closing drops the unlock as well, so the unlock sequence must be tapped again after
            // reopening. Bars and audio text stay as they were.
            flags &= ~(OVERLAY_MENU | OVERLAY_UNLOCKED);
        } else if ((flags & OVERLAY_UNLOCKED) != 0) {
            if (o.mouseX >= 11 && o.mouseX <= 73 && o.mouseY >= 11 && o.mouseY <= 25)
                flags ^= OVERLAY_BARS;
            else if (DebugOverlay_IsMouseInRect(10, 30, 64, 16))
                flags ^= OVERLAY_AUDIO;
            return;
        }
        // The menu bit is tested again because the CLOSE branch may just have cleared it; that tap
        // must not count towards unlocking.
        if ((flags & OVERLAY_UNLOCKED) == 0 && (flags & OVERLAY_MENU) != 0 && CheckTapSequence(kUnlockSequence, 8))
            flags |= OVERLAY_UNLOCKED;
        return;
    }
    if (CheckTapSequence(kOpenSequence, 7)) flags |= OVERLAY_MENU;
}

}  // namespace

// Sets the values drawing depends on: DrawTimingBars divides by frameBudget, and the audio rows
// are spaced by lineHeight. The budget is four 60 fps frames in microseconds. Without a font the
// line height is 12 + 2 = 14.
void DebugOverlay_Init() {
    DebugOverlayState& o = g_DebugOverlay;
    o.frameBudget = 66666.664f;
    g_TimingMarkers.openCount = 0;
    g_TimingMarkers.inFrame = false;
    const FontGlyph* at = OverlayGlyph('@');
    o.lineHeight = (at != nullptr ? at->height : 12) + 2;
}

void DebugOverlay_BeginFrame() {
    DebugOverlayState& o = g_DebugOverlay;
    TimingMarkers_BeginFrame();
    o.textureChanges = 0;
    o.drawCalls = 0;
    // The batch's counter keeps running, so its value is kept and subtracted at the end: 500 now
    // and 540 then makes 40 draw calls.
    o.drawCallsAtStart = g_VertexBatch.drawCalls;
}

void DebugOverlay_EndFrame() {
    DebugOverlayState& o = g_DebugOverlay;
    TimingMarkers& markers = g_TimingMarkers;
    // An end without a begin opens the frame here, so the differences below have starting values
    // from this frame.
    if (!markers.inFrame) DebugOverlay_BeginFrame();
    if (markers.openCount > 0) TimingMarkers_End();
    markers.openCount = 0;
    // Taken before the overlay draws, so the calls made further down are not counted in the figure
    // shown.
    o.drawCalls = g_VertexBatch.drawCalls - o.drawCallsAtStart;
    const DebugOverlayMarker& total = markers.markers[0];
    // Microseconds: the last present plus the span of marker 0. 4000 + 6000 gives 10000, or 100
    // fps; a time of 0 gives 0 rather than a division by zero.
    const float frameTime =
        static_cast<float>(g_Frame.lastPresentDuration) + static_cast<float>(static_cast<int64_t>(total.end - total.start));
    o.fps = frameTime > 0.0f ? 1000000.0f / frameTime : 0.0f;
    const int32_t rate = static_cast<int32_t>(o.fps);
    // The statistics wait until more than 100 frames were seen. The average gives the newest frame
    // half the weight: 60 followed by a rate of 100 becomes 80.
    if (o.framesSeen > 100) {
        if (rate < o.minFps) o.minFps = rate;
        if (rate > o.maxFps) o.maxFps = rate;
        o.avgFps = static_cast<int32_t>((static_cast<int64_t>(o.avgFps) + rate) / 2);
    }
    ++o.framesSeen;
    g_FpsReal = o.fps;

    // With none of these flags set, taps are not looked at either.
    const bool anything = (g_DebugOverlayFlags & (OVERLAY_BARS | OVERLAY_MENU | OVERLAY_AUDIO | OVERLAY_SYNC_GROUP)) != 0;
    if (g_Display.device != nullptr && anything) {
        static bool measured = false;
        // Runs once, at the first frame drawn with a device, because the line height is measured
        // from a glyph of the font.
        if (!measured) {
            measured = true;
            DebugOverlay_Init();
        }
        // Comes before drawing, so a part switched by this frame's tap already shows or vanishes
        // in the same frame.
        HandleInput();
        DebugOverlay_BeginDraw();
        if ((g_DebugOverlayFlags & OVERLAY_BARS) != 0) {
            if (!o.waitingForDebugger) DrawTimingBars();
            DebugOverlay_PrintfOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", rate, o.textureChanges,
                                        o.drawCalls);
        }
        if ((g_DebugOverlayFlags & OVERLAY_MENU) != 0) DrawMenu();
        // The audio side lays out its own rows and gets the overlay's font measures through this
        // struct.
        AudioDebugFont font;
        font.textWidth = [](const char* text) { return DebugOverlay_TextWidth(text, 0x7FFFFFFF); };
        font.lineHeight = o.lineHeight;
        if ((g_DebugOverlayFlags & OVERLAY_AUDIO) != 0) DrawAudioItems(Audio_DebugSourceRows(font));
        if ((g_DebugOverlayFlags & OVERLAY_SYNC_GROUP) != 0) DrawAudioItems(Audio_DebugSyncGroupText(font));
        DebugOverlay_EndDraw();
    }
    markers.inFrame = false;
}

void DebugOverlay_BeginDraw() {
    // Vertices the game has queued must be drawn under the game's state before that state changes.
    GraphicsFlush();
    // There is one save slot, so BeginDraw and EndDraw must not nest: an inner BeginDraw would
    // store the overlay's state over the game's.
    SavedDrawState& s = g_SavedDraw;
    s.depthTest = GPUState_GetRenderState(RS_DepthTest);
    s.cull = GPUState_GetRenderState(RS_CullMode);
    s.fog = GPUState_GetRenderState(RS_Fog);
    s.lighting = GPUState_GetRenderState(RS_Lighting);
    Graphics_GetMatrix(kMatrixView, s.view);
    Graphics_GetMatrix(kMatrixProjection, s.projection);
    GPUState_SetRenderState(RS_DepthTest, 0);
    GPUState_SetRenderState(RS_CullMode, 0);  // none
    GPUState_SetRenderState(RS_Fog, 0);
    GPUState_SetRenderState(RS_Lighting, 0);
    GPUState_SetRenderState(RS_AlphaBlend, 1);
    const float w = static_cast<float>(g_BackBufferWidth), h = static_cast<float>(g_BackBufferHeight);
    float view[16], projection[16], world[16];
    Matrix_Identity(view);
    // Moves the origin from the centre to the top left: with a back buffer of 1280 x 720, x 0 goes
    // to about -640 and y 0 to about -360. The negative height in the projection makes y grow
    // downwards. The 16000 puts the overlay's small depths midway between the planes at 1 and
    // 32000.
    view[12] = -static_cast<float>(g_BackBufferWidth / 2) - 1.0f / w;
    view[13] = -static_cast<float>(g_BackBufferHeight / 2) + 1.0f / h;
    view[14] = 16000.0f;
    Matrix_BuildOrtho(projection, w, -h, 1.0f, 32000.0f);
    Matrix_Identity(world);
    Graphics_SetMatrix(kMatrixView, view);
    Graphics_SetMatrix(kMatrixProjection, projection);
    Graphics_SetMatrix(kMatrixWorld, world);
}

void DebugOverlay_EndDraw() {
    // The overlay's own vertices have to go out before its render state and matrices are replaced.
    GraphicsFlush();
    SavedDrawState& s = g_SavedDraw;
    GPUState_SetRenderState(RS_DepthTest, s.depthTest);
    GPUState_SetRenderState(RS_CullMode, s.cull);
    GPUState_SetRenderState(RS_Fog, s.fog);
    GPUState_SetRenderState(RS_Lighting, s.lighting);
    // Blending is not among the saved values, so it is left on whatever it was before.
    GPUState_SetRenderState(RS_AlphaBlend, 1);
    Graphics_SetMatrix(kMatrixView, s.view);
    Graphics_SetMatrix(kMatrixProjection, s.projection);
}

// Reserves six vertices for each character, fills them glyph by glyph and hands back the rest.
// Returns the distance advanced in pixels. A negative maxLength sets no limit.
int32_t DebugOverlay_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                              int32_t maxLength) {
    if (text == nullptr) return 0;
    size_t length = std::strlen(text);
    if (maxLength >= 0 && length > static_cast<size_t>(maxLength)) length = static_cast<size_t>(maxLength);
    GPUTexture* texture = OverlayFontTexture();
    // With nothing to draw or nothing to draw it with, the caller still gets a width to lay out
    // by.
    if (length == 0 || g_Display.device == nullptr || texture == nullptr) return DebugOverlay_TextWidth(text, maxLength);
    auto* v = static_cast<OverlayVertex*>(
        VertexBuffer_Allocate(kTriangleList, texture, 24, static_cast<uint32_t>(length) * 6));
    const uint32_t c = SwapRedBlue(colour);
    const float startX = static_cast<float>(static_cast<int32_t>(x));
    float px = startX;
    const float py = static_cast<float>(static_cast<int32_t>(y));
    uint32_t drawn = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '\t') {
            // Goes to the next multiple of 64 counted from the left edge, not from the start of
            // the text: 70 moves to 128, while 64 stays at 64.
            px = static_cast<float>(static_cast<int32_t>((px + 63.0f) / 64.0f) * 64);
            continue;
        }
        const FontGlyph* g = OverlayGlyph(ch > 136 ? ' ' : ch);
        if (g == nullptr) continue;
        const float gw = static_cast<float>(g->width) * xScale, gh = static_cast<float>(g->height) * yScale;
        // Spaces, bytes above 136 and glyphs without a width move the pen but write no vertices. A
        // glyph of width 0 moves it by its advance.
        if (ch == ' ' || ch > 136 || g->width <= 0) {
            px += g->width > 0 ? gw : static_cast<float>(g->advance) * xScale;
            continue;
        }
        // Glyph positions are in texels of a 256 x 128 page: x 64 becomes u 0.25.
        const float u0 = g->x / 256.0f, v0 = g->y / 128.0f;
        const float u1 = (g->x + g->width) / 256.0f, v1 = (g->y + g->height) / 128.0f;
        const OverlayVertex a{px, py, 0.7f, c, u0, v0}, b{px + gw, py, 0.7f, c, u1, v0},
            d{px + gw, py + gh, 0.7f, c, u1, v1}, e{px, py + gh, 0.7f, c, u0, v1};
        *v++ = a, *v++ = b, *v++ = d, *v++ = d, *v++ = e, *v++ = a;
        ++drawn;
        px += gw;
    }
    // Drawn glyphs are packed at the front, so the unused part is the tail: "a b" reserves 18
    // vertices, fills 12 and returns 6. Left in place, the tail would be drawn as unset vertices.
    VertexBatch_Unreserve(static_cast<uint32_t>(length - drawn) * 6);
    return static_cast<int32_t>(px - startX);
}

int32_t DebugOverlay_Printf(float x, float y, uint32_t colour, const char* format, ...) {
    if (format == nullptr) return 0;
    va_list args;
    va_start(args, format);
    const int32_t width = FormatAndDraw(x, y, colour, format, args);
    va_end(args);
    return width;
}

int32_t DebugOverlay_PrintfOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    if (format == nullptr) return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Four copies shifted diagonally by a pixel form the outline. They go first so that the text
    // itself covers them, and the returned width adds 2 for the pixel on either side.
    DebugOverlay_DrawText(x - 1, y - 1, 1, 1, outline, text, 0x7FFFFFFF);
    DebugOverlay_DrawText(x + 1, y - 1, 1, 1, outline, text, 0x7FFFFFFF);
    DebugOverlay_DrawText(x - 1, y + 1, 1, 1, outline, text, 0x7FFFFFFF);
    DebugOverlay_DrawText(x + 1, y + 1, 1, 1, outline, text, 0x7FFFFFFF);
    return DebugOverlay_DrawText(x, y, 1, 1, colour, text, 0x7FFFFFFF) + 2;
}

int32_t DebugOverlay_PrintfCentred(float y, int32_t width, uint32_t colour, const char* format, ...) {
    if (format == nullptr) return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The added 1 rounds the halving up: a text 100 wide in 641 starts at 542 / 2 = 271. A text
    // wider than the space starts left of 0.
    const int32_t x = (width + 1 - DebugOverlay_TextWidth(text, 0x7FFFFFFF)) / 2;
    return DebugOverlay_DrawText(static_cast<float>(x), y, 1, 1, colour, text, 0x7FFFFFFF);
}

// Measures at scale 1 with the glyph advances DrawText uses, but gives tabs no stops.
int32_t DebugOverlay_TextWidth(const char* text, int32_t maxLength) {
    if (text == nullptr) return 0;
    int32_t width = 0;
    for (int32_t i = 0; text[i] != '\0' && i < maxLength; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        const FontGlyph* g = OverlayGlyph(ch > 136 ? ' ' : ch);
        if (g != nullptr) width += g->width > 0 ? g->width : g->advance;
    }
    return width;
}

void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour) {
    if (g_Display.device == nullptr) return;
    auto* v = static_cast<OverlayVertex*>(VertexBuffer_Allocate(kTriangleStrip, g_Display.whiteTexture, 24, 4));
    // A strip needs its corners in zigzag order: top left, top right, bottom left, bottom right.
    v[0] = {x, y, 0.5f, colour, 0, 0};
    v[1] = {x + width, y, 0.5f, colour, 0, 0};
    v[2] = {x, y + height, 0.5f, colour, 0, 0};
    v[3] = {x + width, y + height, 0.5f, colour, 0, 0};
    GraphicsFlush();  // a strip does not join the next one
}

// All four edges are outside: (10, 30, 64, 16) holds x 11 to 73 and y 31 to 45.
bool DebugOverlay_IsMouseInRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    const DebugOverlayState& o = g_DebugOverlay;
    return o.mouseX > x && o.mouseX < x + width && o.mouseY > y && o.mouseY < y + height;
}

void DebugOverlay_PrintFPSStats() {
    const DebugOverlayState& o = g_DebugOverlay;
    dbg_csol->Output("---------------------------------------------------------------\n");
    dbg_csol->Output("minFPS, maxFPS, avgFPS\n");
    dbg_csol->Output("%d, %d, %d\n", o.minFps, o.maxFps, o.avgFps);
    dbg_csol->Output("---------------------------------------------------------------\n");
}

namespace {
class Overlay final : public IDebugOverlay {
public:
    void BeginFrame() override { DebugOverlay_BeginFrame(); }
    void EndFrame() override { DebugOverlay_EndFrame(); }
    // The count is of vertices, three to a triangle, and the data must already have the layout of
    // OverlayVertex, since it is copied byte for byte. It makes its own BeginDraw and EndDraw
    // pair, so it must not be called inside another.
    void DrawTriangles(const void* vertices, int32_t count) override {
        if (g_Display.device == nullptr || count <= 0) return;
        DebugOverlay_BeginDraw();
        void* to = VertexBuffer_Allocate(kTriangleList, g_Display.whiteTexture, 24, static_cast<uint32_t>(count));
        std::memcpy(to, vertices, static_cast<size_t>(count) * sizeof(OverlayVertex));
        DebugOverlay_EndDraw();
    }
};
}  // namespace

IDebugOverlay& DebugOverlay_Object() {
    static Overlay overlay;
    return overlay;
}
