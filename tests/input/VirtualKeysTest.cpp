// On-screen virtual keys: ini buttons, the hit test of the input stage and
// the saved-game record.
#include <cstring>
#include <string>
#include <strings.h>

#include "InputFixture.h"
#include "data/IBuffer.h"
#include "data/IniFile.h"
#include "draw/Draw_VirtualKeys.h"
#include "gfx/Graphics_Window.h"
#include "input/IO_VirtualKeys.h"
#include "core/Code_Constant.h"
#include "draw/Draw_Room.h"
#include "gfx/Graphics_Device.h"

namespace {

// The named constants the ini buttons use, defined in the core's constant
// table for each test.
const std::pair<const char*, double> kConstants[] = {{"vk_left", 37}, {"vk_space", 32}, {"mb_left", 1},
                                                     {"mb_right", 2}};

class VirtualKeys : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        for (const auto& [name, value] : kConstants) Constant_AddReal(name, value);
    }
    void TearDown() override {
        Constants_Free();
        InputFixture::TearDown();
    }

    static int Add(int x, int y, int w, int h, const char* key, const char* button = nullptr) {
        EXPECT_TRUE(IO_AddVirtualButton(x, y, w, h, 0, 0, key, button));
        for (int i = IO_VIRTUAL_KEY_SLOTS - 1; i >= 0; --i) {
            if (g_IOVirtualKeys[i].flags != 0) return i;
        }
        return -1;
    }

    // One input stage with a pointer down at (x, y), or none.
    static void Touch(int x, int y, bool down = true) {
        g_PointerPrevious[0] = IOPointer{down ? IO_POINTER_DOWN | 3u : 0u, x, y, 0, 0};
        IO_StartStep();
    }
};

TEST_F(VirtualKeys, IniButtonsTakeKeysAndButtons) {
    IniFile ini;
    ini.LoadFromString(
        "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=4\nTEXTURE=pad.png\n"
        "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nKEY=VK_LEFT\n"
        "[IO_BUTTON_1]\nKEY=a\n"
        "[IO_BUTTON_2]\nKEY=MB_LEFT\nBUTTON=MB_LEFT\n"
        "[IO_BUTTON_3]\nKEY=VK_NOSUCH\nBUTTON=left\n");
    IO_LoadVirtualButtons(ini);
    const IOVirtualKey* k = g_IOVirtualKeys;
    EXPECT_EQ(k[0].key, 37);
    EXPECT_EQ((std::vector<int>{k[0].x1, k[0].y1, k[0].x2, k[0].y2}), (std::vector<int>{10, 20, 40, 60}));
    EXPECT_EQ(k[0].flags, IO_VK_IN_USE);
    EXPECT_EQ(k[1].key, 97);
    EXPECT_EQ(k[2].key, 0);
    EXPECT_EQ(k[2].button, 1);
    EXPECT_EQ(k[3].key, 0);
    EXPECT_EQ(k[3].button, 0);
    EXPECT_EQ(k[4].flags, 0);
}

TEST_F(VirtualKeys, TouchGivesPressedThenHeldThenReleased) {
    Add(0, 0, 100, 100, "VK_SPACE");
    Add(100, 0, 100, 100, "MB_RIGHT", "MB_RIGHT");
    Touch(50, 50);
    EXPECT_EQ(KeyState(32), "-P-");
    Touch(50, 50);
    EXPECT_EQ(KeyState(32), "H--");
    // Sliding to the button slot: released here, pressed there.
    Touch(150, 50);
    EXPECT_EQ(KeyState(32), "--R");
    EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
    Touch(150, 50);
    EXPECT_TRUE(IO_MouseButtonDown(2, 0));
    Touch(0, 0, false);
    EXPECT_TRUE(IO_MouseButtonReleased(2, 0));
    EXPECT_FALSE(IO_MouseButtonDown(2, 0));
    // Each pointer report is used once.
    EXPECT_EQ(g_PointerPrevious[0].state, 0u);
}

TEST_F(VirtualKeys, OnlyTheFirstThirtyTwoSlotsReact) {
    for (int i = 0; i < 40; ++i) Add(1000, 1000, 1, 1, "z");
    int far = Add(0, 0, 10, 10, "VK_SPACE");
    EXPECT_EQ(far, 40);
    Touch(5, 5);
    EXPECT_FALSE(IO_KeyPressed(32));
    IO_ClearVirtualKeys();
    EXPECT_EQ(IO_FindFreeVirtualKey(), 0);
}

TEST_F(VirtualKeys, SavedStateRoundTripsAndRefusesOtherRecords) {
    int slot = Add(1, 2, 3, 4, "VK_LEFT");
    g_IOVirtualKeys[slot].flags |= IO_VK_VISIBLE;
    IBuffer saved(16, BUFFER_GROW, 1);
    ASSERT_TRUE(IO_SaveState(&saved));
    EXPECT_EQ(saved.usedSize, 8 + IO_VIRTUAL_KEY_SLOTS * (4 + 10 * 4));

    IO_ClearVirtualKeys();
    saved.cursor = 0;
    ASSERT_TRUE(IO_LoadState(&saved));
    EXPECT_EQ(g_IOVirtualKeys[slot].flags, IO_VK_IN_USE | IO_VK_VISIBLE);
    EXPECT_EQ(g_IOVirtualKeys[slot].key, 37);
    EXPECT_EQ(g_IOVirtualKeys[slot].y2, 6);

    // Another version, more slots than the table holds, or a record cut
    // short: refused, and the slots stay as they were.
    auto refused = [&](IBuffer& b) {
        b.cursor = 0;
        EXPECT_FALSE(IO_LoadState(&b));
        EXPECT_EQ(g_IOVirtualKeys[slot].key, 37);
        EXPECT_EQ(g_IOVirtualKeyCount, IO_VIRTUAL_KEY_SLOTS);
    };
    std::memcpy(saved.data, "\x52\x03\x00\x00", 4);  // 850
    saved.cursor = 0;
    refused(saved);
    std::memcpy(saved.data, "\x53\x03\x00\x00\x81\x00\x00\x00", 8);  // 851, 129 slots
    refused(saved);
    IBuffer cut(60, BUFFER_FIXED, 1);
    std::memcpy(cut.data, "\x53\x03\x00\x00\x02\x00\x00\x00", 8);  // 851, 2 slots, 1.2 present
    cut.usedSize = 60;
    refused(cut);
}

std::vector<float> g_Corners;

void CaptureCorners(const void* vertices, int32_t count) {
    const uint8_t* v = static_cast<const uint8_t*>(vertices);
    for (int32_t i = 0; i < count; ++i, v += 24) {
        float xy[2];
        std::memcpy(xy, v, sizeof xy);
        g_Corners.insert(g_Corners.end(), {xy[0], xy[1]});
    }
}

// An overlay that keeps the corners of the triangles it is asked to draw.
struct CornerOverlay final : IDebugOverlay {
    void BeginFrame() override {}
    void EndFrame() override {}
    void DrawTriangles(const void* vertices, int32_t count) override { CaptureCorners(vertices, count); }
};

TEST_F(VirtualKeys, VisibleKeysAreDrawnIntoTheBackBuffer) {
    CornerOverlay overlay;
    IDebugOverlay* const installed = g_GraphicsSeam.overlay;
    g_GraphicsSeam.overlay = &overlay;
    g_BackBufferWidth = 400;
    g_BackBufferHeight = 200;
    Add(0, 0, 10, 10, "a");  // not visible
    int shown = Add(10, 20, 30, 40, "b");
    g_IOVirtualKeys[shown].flags |= IO_VK_VISIBLE;
    IO_DrawVirtualKeys();
    // Without a GUI size the back buffer is the reference: one to one.
    const float oneToOne[] = {10, 20, 40, 20, 40, 60, 40, 60, 10, 60, 10, 20};
    ASSERT_EQ(g_Corners.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(g_Corners[i], oneToOne[i], 1e-3) << i;

    // A GUI of half the back buffer's size doubles every corner.
    g_Corners.clear();
    g_GUISettings.width = 200;
    g_GUISettings.height = 100;
    IO_DrawVirtualKeys();
    ASSERT_EQ(g_Corners.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(g_Corners[i], 2 * oneToOne[i], 1e-3) << i;
    g_GUISettings = GUISettings{};
    g_Corners.clear();
    g_GraphicsSeam.overlay = installed;
    g_BackBufferWidth = g_BackBufferHeight = 0;
}

}  // namespace
