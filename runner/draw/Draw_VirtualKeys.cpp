/*
 * Turns each visible virtual key into two white triangles and hands them all to the debug overlay
 * in one call. Key corners are rescaled from the GUI size, or from the back buffer when none is
 * set, into the letterboxed area. A first pass counts the keys to size the vertex array.
 */
#include "draw/Draw_VirtualKeys.h"

#include "gfx/Graphics_Window.h"
#include "input/IO_VirtualKeys.h"
#include "world/Graphics_WindowView.h"
#include "draw/Draw_Room.h"
#include "gfx/Graphics_Device.h"


void IO_DrawVirtualKeys() {
    if (g_IOVirtualKeys == nullptr) return;
    int32_t visible = 0;
    for (int32_t i = 0; i < g_IOVirtualKeyCount; ++i) {
        if ((g_IOVirtualKeys[i].flags & IO_VK_VISIBLE) != 0) ++visible;
    }
    if (visible == 0) return;
    // The keys are laid out in the GUI size when one is set.
    int32_t refW = g_GUISettings.width, refH = g_GUISettings.height;
    // One unset side discards the other too, so the two never come from different sources.
    if (refW == -1 || refH == -1) {
        refW = g_BackBufferWidth;
        refH = g_BackBufferHeight;
    }
    if (refW <= 0 || refH <= 0) return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    float bw = static_cast<float>(g_BackBufferWidth), bh = static_cast<float>(g_BackBufferHeight);
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 24);
    Vertex* vertices = new Vertex[static_cast<size_t>(visible) * 6];
    auto corner = [&](int32_t x, int32_t y) {
        Vertex out;
        // The left margin is taken off both sides: with refW 320, a 1000 pixel buffer and left
        // 100, x 160 lands at 500.
        out.x = static_cast<float>(x) / refW * (bw - 2.0f * left) + left;
        out.y = static_cast<float>(y) / refH * (bh - 2.0f * top) + top;
        out.z = 0.5f;
        out.colour = 0xFFFFFFFFu;
        out.u = out.v = 0.0f;
        return out;
    };
    Vertex* v = vertices;
    for (int32_t i = 0; i < g_IOVirtualKeyCount; ++i) {
        const IOVirtualKey& k = g_IOVirtualKeys[i];
        // Must match the counting test above, or the writes would no longer fit the array.
        if ((k.flags & IO_VK_VISIBLE) == 0) continue;
        *v++ = corner(k.x1, k.y1);
        *v++ = corner(k.x2, k.y1);
        *v++ = corner(k.x2, k.y2);
        *v++ = corner(k.x2, k.y2);
        *v++ = corner(k.x1, k.y2);
        *v++ = corner(k.x1, k.y1);
    }
    if (g_GraphicsSeam.overlay != nullptr) g_GraphicsSeam.overlay->DrawTriangles(vertices, visible * 6);
    delete[] vertices;
}
