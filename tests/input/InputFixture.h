// A clean input state for every test: both sides cleared, identity key map,
// no pointers down, no recording.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "input/IO_Main.h"
#include "input/IO_Record.h"
#include "input/IO_VirtualKeys.h"

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override { ResetInput(); }
    void TearDown() override {
        IO_End();
        ResetInput();
    }

    static void ResetInput() {
        g_IORecordFlag = g_IOPlaybackFlag = false;
        g_IORecordFileName[0] = '\0';
        g_IOWindow = IOWindowSide{};
        g_IOWindow.seed = false;
        std::memset(g_PointerCurrent, 0, sizeof g_PointerCurrent);
        IO_Init();
        std::memset(g_IOMouseX, 0, sizeof g_IOMouseX);
        std::memset(g_IOMouseY, 0, sizeof g_IOMouseY);
        std::memset(g_IOMouseHeld, 0, sizeof g_IOMouseHeld);
        std::memset(g_IOLastMouseButton, 0, sizeof g_IOLastMouseButton);
        std::memset(g_IOCurrentMouseButton, 0, sizeof g_IOCurrentMouseButton);
    }

    // One step's view of a key: held, pressed, released.
    static std::string KeyState(int key) {
        std::string s;
        s += IO_KeyDown(key) ? 'H' : '-';
        s += IO_KeyPressed(key) ? 'P' : '-';
        s += IO_KeyReleased(key) ? 'R' : '-';
        return s;
    }
};
