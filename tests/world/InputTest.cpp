// The step side of the input state: edges live for one step, held state
// stays, and every query outside its range answers false.
#include <gtest/gtest.h>

#include "world/Graphics_WindowView.h"
#include "input/IO_Main.h"

namespace {

class InputTest : public ::testing::Test {
protected:
    // The window side as at start-up (its first transfer starts from the step
    // side), whatever steps earlier tests of the process ran.
    void SetUp() override {
        g_IOWindow = IOWindowSide{};
        IO_Clear();
    }
    void TearDown() override { IO_Clear(); }
};

TEST_F(InputTest, StartStepClearsEdgesAndKeepsHeldState) {
    g_IOKeyHeld[65] = g_IOKeyPressed[65] = g_IOKeyReleased[66] = 1;
    g_IOMouseHeld[3 * 2 + 1] = g_IOMousePressed[3 * 2 + 1] = g_IOMouseReleased[0] = 1;  // device 2 right
    g_IOWheelUp[0] = g_IOWheelDown[4] = 1;
    EXPECT_TRUE(IO_KeyDown(65) && IO_KeyPressed(65) && IO_KeyReleased(66));
    EXPECT_TRUE(IO_MouseButtonDown(2, 2) && IO_MouseButtonPressed(2, 2) && IO_MouseButtonReleased(1, 0));
    EXPECT_TRUE(IO_MouseWheelUp(0) && IO_MouseWheelDown(4));
    int32_t steps = g_IOStepCount;
    IO_StartStep();
    EXPECT_EQ(g_IOStepCount, steps + 1);
    EXPECT_TRUE(IO_KeyDown(65));
    EXPECT_TRUE(IO_MouseButtonDown(2, 2));
    EXPECT_FALSE(IO_KeyPressed(65) || IO_KeyReleased(66));
    EXPECT_FALSE(IO_MouseButtonPressed(2, 2) || IO_MouseButtonReleased(1, 0));
    EXPECT_FALSE(IO_MouseWheelUp(0) || IO_MouseWheelDown(4));
}

TEST_F(InputTest, OutOfRangeQueriesAnswerFalse) {
    for (auto* table : {g_IOKeyHeld, g_IOKeyPressed, g_IOKeyReleased}) table[255] = table[0] = 1;
    EXPECT_TRUE(IO_KeyDown(255) && IO_KeyPressed(0));
    EXPECT_FALSE(IO_KeyDown(256) || IO_KeyPressed(-1) || IO_KeyReleased(300));
    g_IOMouseHeld[29] = 1;
    EXPECT_TRUE(IO_MouseButtonDown(3, 9));
    EXPECT_FALSE(IO_MouseButtonDown(4, 9) || IO_MouseButtonDown(0, 0) || IO_MouseButtonDown(1, 10) ||
                 IO_MouseButtonPressed(1, -1) || IO_MouseWheelUp(10) || IO_MouseWheelDown(-1));
    g_IOMouseX[9] = 12;
    g_IOMouseY[9] = -7;
    EXPECT_EQ(Window_ViewsMouseGetX(9), 12);
    EXPECT_EQ(Window_ViewsMouseGetY(9), -7);
    EXPECT_EQ(Window_ViewsMouseGetX(10), 0);
}

TEST_F(InputTest, ClearForgetsKeysAndDeviceZeroButtonsOnly) {
    g_IOKeyHeld[10] = g_IOKeyPressed[200] = 1;
    g_IOMouseHeld[0] = g_IOMouseHeld[3] = 1;  // device 0 left, device 1 left
    g_IOWheelUp[0] = 1;
    IO_Clear();
    EXPECT_FALSE(IO_KeyDown(10) || IO_KeyPressed(200) || IO_MouseButtonDown(1, 0) || IO_MouseWheelUp(0));
    EXPECT_TRUE(IO_MouseButtonDown(1, 1));
    g_IOMouseHeld[3] = 0;
}

}  // namespace
