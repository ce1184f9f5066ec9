/*
 * Converts positions between window pixels and room coordinates through a table of view slots.
 * WindowView_Set and WindowView_Clear keep the slots, and the mappers read them together with the
 * letterbox bars, the surface size and the port scales. A mouse position loses the bars, is scaled
 * to surface pixels, made relative to the view's port, and then goes through the camera matrix in
 * the newer layout or the view rectangle and angle in the older one. WindowView_RoomToWindow goes
 * the opposite way, but ends at port coordinates without adding bars.
 */
#include "world/Graphics_WindowView.h"

#include <cmath>

#include "core/Game_Header.h"
#include "gfx/Graphics_Window.h"
#include "input/IO_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "gfx/Camera_Main.h"

// Only a slot whose active flag is set holds usable values; clearing a slot leaves its other
// fields behind.
WindowViewSlot g_WindowViews[WINDOW_VIEW_SLOTS] = {};
// Equals the number of active slots, as long as slots change only through the three functions
// below.
int32_t g_WindowViewCount = 0;
float g_ViewPortScaleX = 1.0f;
float g_ViewPortScaleY = 1.0f;

namespace {

constexpr double kPi = 3.1415927;

// Toward zero, held within the integer range (NaN reads as 0).
int32_t Trunc(double v) {
    // NaN is the only value that differs from itself. It and the two limits are caught before the
    // cast, which is undefined for numbers outside the integer range.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// To the nearest, ties to even, held within the integer range.
int32_t Round(double v) { return Trunc(std::nearbyint(v)); }

// A size over the part of the window that shows the surface. A window with
// no such part (minimised, or not made yet) maps one to one rather than
// dividing by zero.
double OverShown(double size, int32_t windowSize, int32_t bar) {
    // The bar is there on both sides, hence twice. A surface of 400 in a window of 1000 with bars
    // of 100 gives 400 / 800 = 0.5.
    double shown = static_cast<double>(windowSize) - 2.0 * bar;
    return shown > 0.0 ? size / shown : 1.0;
}

// The surface pixels per window pixel.
double SurfaceScale(int32_t surfaceSize, int32_t windowSize, int32_t bar, float portScale) {
    // A port scale of 0 cannot be divided by, so the mapping falls back to one to one.
    if (portScale == 0.0f) return 1.0;
    return OverShown(surfaceSize, windowSize, bar) / portScale;
}

// View numbers can come unchecked from a script, so the range is tested before the slot is read.
bool UsableSlot(int32_t index) {
    return index >= 0 && index < WINDOW_VIEW_SLOTS && g_WindowViews[index].active;
}

}  // namespace

void WindowView_Init() {
    for (WindowViewSlot& s : g_WindowViews) s = WindowViewSlot{};
    g_WindowViewCount = 0;
}

void WindowView_Set(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                    float viewY, float viewWidth, float viewHeight, float angle, int32_t surface, int32_t camera) {
    if (index < 0 || index >= WINDOW_VIEW_SLOTS) return;
    WindowViewSlot& s = g_WindowViews[index];
    // Counted before the slot is overwritten, since the new value is always active. Setting an
    // active slot again does not count it twice.
    if (!s.active) ++g_WindowViewCount;
    // The slot stores the view before the port, the reverse of the parameter order, so these
    // values must not be lined up with the parameter list.
    s = WindowViewSlot{true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surface, camera};
}

void WindowView_Clear(int32_t index) {
    if (index < 0 || index >= WINDOW_VIEW_SLOTS) return;
    // Only an active slot lowers the count, so clearing twice does no harm to it.
    if (g_WindowViews[index].active) --g_WindowViewCount;
    g_WindowViews[index].active = false;
}

// Expects x and y with the letterbox bars already taken off. An unusable slot or a port of size 0
// leaves the outputs untouched, so the caller has to give them starting values.
void WindowView_MouseToRoom(int32_t index, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    if (!UsableSlot(index)) return;
    const WindowViewSlot& s = g_WindowViews[index];
    if (s.portWidth == 0.0f || s.portHeight == 0.0f) return;
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetLetterboxRect(&l, &t, &r, &b);
    double sx = SurfaceScale(g_AppSurfaceWidth, g_WindowClientWidth, l, g_ViewPortScaleX);
    double sy = SurfaceScale(g_AppSurfaceHeight, g_WindowClientHeight, t, g_ViewPortScaleY);
    double px = static_cast<double>(Trunc(sx * x)) - Trunc(s.portX);
    double py = static_cast<double>(Trunc(sy * y)) - Trunc(s.portY);
    *roomX = Trunc(px);
    *roomY = Trunc(py);
    if (g_NewerLayout) {
        float m[16];
        // If the camera gives no matrix, the port-relative position written just above stays as
        // the answer.
        if (!Camera_ViewProjection(s.camera, true, m)) return;
        // Brings the port to the range -1 to 1, which the matrix takes back to the room. In a port
        // 800 wide, pixel 200 becomes -0.5.
        double nx = (px / s.portWidth) * 2.0 - 1.0;
        double ny = (py / s.portHeight) * 2.0 - 1.0;
        *roomX = Trunc(m[0] * nx + m[4] * ny + m[12]);
        *roomY = Trunc(m[1] * nx + m[5] * ny + m[13]);
        return;
    }
    // Scales from port size to view size: with a view 320 wide in a port 640 wide, pixel 100
    // becomes 50.
    double rx = px * s.viewWidth / s.portWidth;
    double ry = py * s.viewHeight / s.portHeight;
    if (std::fabs(s.angle) < 0.01f) {
        *roomX = Round(s.viewX + rx);
        *roomY = Round(s.viewY + ry);
        return;
    }
    // The turn is about the centre of the view, so the offsets are taken from there. The angle is
    // negated here and not in WindowView_RoomToWindow, which makes the two turns undo each other.
    double dx = rx - s.viewWidth * 0.5, dy = ry - s.viewHeight * 0.5;
    double a = -s.angle * kPi / 180.0;
    *roomX = Round(s.viewX + s.viewWidth * 0.5 + std::cos(a) * dx + std::sin(a) * dy);
    *roomY = Round(s.viewY + s.viewHeight * 0.5 - std::sin(a) * dx + std::cos(a) * dy);
}

void WindowView_MouseToRoomAll(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetLetterboxRect(&l, &t, &r, &b);
    // Takes raw window positions, unlike WindowView_MouseToRoom, so the bars come off here, once,
    // before either path.
    x -= l;
    y -= t;
    const CRoom* room = g_RunRoom;
    int candidates[ROOM_VIEW_COUNT];
    int n = 0;
    if (room != nullptr) {
        for (int i = 0; i < ROOM_VIEW_COUNT; ++i) {
            // The same index is used for the slots and the room's views, so WINDOW_VIEW_SLOTS must
            // not be smaller than ROOM_VIEW_COUNT.
            if (g_WindowViews[i].active && room->views[i].visible && room->views[i].surfaceId == -1) candidates[n++] = i;
        }
    }
    // With no view to map through, the whole room is taken to fill the shown part of the window: a
    // room 640 wide in a window 1280 wide without bars gives a factor of 0.5.
    if (n == 0) {
        double f = 1.0, g = 1.0;
        if (room != nullptr) {
            f = OverShown(room->width, g_WindowClientWidth, l);
            g = OverShown(room->height, g_WindowClientHeight, t);
        }
        *roomX = Trunc(x * f);
        *roomY = Trunc(y * g);
        return;
    }
    double sx = SurfaceScale(g_AppSurfaceWidth, g_WindowClientWidth, l, g_ViewPortScaleX);
    double sy = SurfaceScale(g_AppSurfaceHeight, g_WindowClientHeight, t, g_ViewPortScaleY);
    // Where views overlap, the highest number wins. If the mouse is in none of them, the outputs
    // keep the mapping of the last one tried, the lowest-numbered candidate.
    for (int c = n - 1; c >= 0; --c) {
        const WindowViewSlot& s = g_WindowViews[candidates[c]];
        WindowView_MouseToRoom(candidates[c], x, y, roomX, roomY);
        bool inside;
        // The newer layout tests the surface pixel against the port; the older one tests the
        // mapped room position against the view. Far edges are excluded, so two ports side by side
        // do not both claim the pixel between them.
        if (g_NewerLayout) {
            double vx = Trunc(sx * x), vy = Trunc(sy * y);
            // The ports' far edges in double: a port holds any 32-bit number, which a float sum rounds.
            inside = s.portX <= vx && vx < double(s.portX) + s.portWidth && s.portY <= vy &&
                     vy < double(s.portY) + s.portHeight;
        } else {
            inside = s.viewX <= *roomX && *roomX < s.viewX + s.viewWidth && s.viewY <= *roomY &&
                     *roomY < s.viewY + s.viewHeight;
        }
        if (inside) return;
    }
}

void WindowView_RoomToWindow(int32_t index, float x, float y, int32_t* outX, int32_t* outY) {
    *outX = Round(x);
    *outY = Round(y);
    // The rounded room position is already in the outputs, so it is the answer for an unusable
    // slot, a view of size 0 or a camera without a matrix.
    if (!UsableSlot(index)) return;
    const WindowViewSlot& s = g_WindowViews[index];
    if (s.viewWidth == 0.0f || s.viewHeight == 0.0f) return;
    if (g_NewerLayout) {
        float v[16];
        if (!Camera_ViewProjection(s.camera, false, v)) return;
        double w = v[3] * x + v[7] * y + v[15];
        if (w == 0.0) return;  // a point the camera cannot project: no division by zero
        *outX = Trunc(((v[0] * x + v[4] * y + v[12]) / w * 0.5 + 0.5) * s.portWidth + s.portX);
        *outY = Trunc(((v[1] * x + v[5] * y + v[13]) / w * 0.5 + 0.5) * s.portHeight + s.portY);
        return;
    }
    double qx = (x - s.viewX) * s.portWidth / s.viewWidth;
    double qy = (y - s.viewY) * s.portHeight / s.viewHeight;
    if (std::fabs(s.angle) < 0.01f) {
        *outX = Round(s.portX + qx);
        *outY = Round(s.portY + qy);
        return;
    }
    double dx = qx - s.portWidth * 0.5, dy = qy - s.portHeight * 0.5;
    double a = s.angle * kPi / 180.0;
    *outX = Round(s.portX + s.portWidth * 0.5 + std::cos(a) * dx + std::sin(a) * dy);
    *outY = Round(s.portY + s.portHeight * 0.5 - std::sin(a) * dx + std::cos(a) * dy);
}

int32_t Window_MouseGetX() { return g_IOMouseX[0]; }
int32_t Window_MouseGetY() { return g_IOMouseY[0]; }

int32_t Window_ViewMouseGetX(int32_t view) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetLetterboxRect(&l, &t, &r, &b);
    int32_t x = l, y = l;
    // The bars are taken off here because the one-view mapping does not do it for its position.
    WindowView_MouseToRoom(view, g_IOMouseX[0] - l, g_IOMouseY[0] - t, &x, &y);
    return x;
}

int32_t Window_ViewMouseGetY(int32_t view) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetLetterboxRect(&l, &t, &r, &b);
    int32_t x = l, y = l;
    WindowView_MouseToRoom(view, g_IOMouseX[0] - l, g_IOMouseY[0] - t, &x, &y);
    return y;
}

void Window_ViewsMouseGet(int32_t* x, int32_t* y, int32_t device) {
    *x = 0;
    *y = 0;
    // The outputs are already 0, so an unknown device reads as 0, 0 and the mouse arrays are not
    // touched.
    if (device < 0 || device >= IO_MOUSE_DEVICES) return;
    if (g_RunRoom == nullptr) {
        *x = g_IOMouseX[device];
        *y = g_IOMouseY[device];
        return;
    }
    WindowView_MouseToRoomAll(g_IOMouseX[device], g_IOMouseY[device], x, y);
}

// Maps both axes and keeps one, so reading x and y separately runs the whole mapping twice.
int32_t Window_ViewsMouseGetX(int32_t device) {
    int32_t x = 0, y = 0;
    Window_ViewsMouseGet(&x, &y, device);
    return x;
}

int32_t Window_ViewsMouseGetY(int32_t device) {
    int32_t x = 0, y = 0;
    Window_ViewsMouseGet(&x, &y, device);
    return y;
}
