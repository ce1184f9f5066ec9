// The display's mode: only the mode in effect can be set; a value of 0 or
// less keeps that property.
#include "GfxFixture.h"
#include "gfx/Display_Mode.h"

namespace {

TEST_F(GfxTest, OnlyTheCurrentDisplayModeCanBeSetAndUnsetValuesKeepTheirs) {
    const DesktopMode m = Display_CurrentMode();
    ASSERT_GT(m.width, 0);
    ASSERT_GT(m.height, 0);
    EXPECT_TRUE(Display_TestMode(m.width, m.height, m.frequency, m.depth));
    // -1 for the frequency and the depth: only the resolution is asked for.
    EXPECT_TRUE(Display_SetMode(m.width, m.height, -1, -1));
    EXPECT_TRUE(Display_SetMode(0, 0, m.frequency, 0));
    EXPECT_FALSE(Display_TestMode(m.width + 1, m.height, -1, -1));
    EXPECT_FALSE(Display_SetMode(0, 0, m.frequency + 7, 0));
    EXPECT_FALSE(Display_SetMode(0, 0, 0, m.depth == 16 ? 32 : 16));
}

}  // namespace
