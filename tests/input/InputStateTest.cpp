// The two sides of the input state and the transfer between them.
#include <string>

#include "InputFixture.h"
#include "core/Common_Utf8.h"

namespace {

using InputState = InputFixture;

// Window events gather on the window side and reach the step side only in IO_StartStep, so an
// event sent before the call for step n first shows in step n. The fixture turns seeding off, so
// the first transfer starts from an empty window side.
TEST_F(InputState, KeyAcrossStepsGivesPressedHeldReleased) {
    // Right arrow down between steps 1 and 2, up between steps 3 and 4.
    struct Expect {
        const char* state;
        int lastKey;
        int currentKey;
    };
    // Row step - 1 belongs to each step. After the release in step 4 the last key stays 39 while
    // the current key drops to 0.
    const Expect expected[] = {{"---", 0, 0}, {"HP-", 39, 39}, {"H--", 39, 39}, {"--R", 39, 0}, {"---", 39, 0}};
    for (int step = 1; step <= 5; ++step) {
        if (step == 2) IO_WindowKeyDown(39, false);
        // The repeat flag keeps this from counting as a new press: step 3 reads "H--", not "HP-".
        if (step == 3) IO_WindowKeyDown(39, true);  // auto-repeat while held
        if (step == 4) IO_WindowKeyUp(39, 0);
        IO_StartStep();
        const Expect& e = expected[step - 1];
        EXPECT_EQ(KeyState(39), e.state) << "step " << step;
        EXPECT_EQ(IO_GetLastKey(), e.lastKey) << "step " << step;
        EXPECT_EQ(IO_GetCurrentKey(), e.currentKey) << "step " << step;
    }
}

TEST_F(InputState, EdgesBetweenTwoStepsCountOnce) {
    // Down and up again before the step: pressed and released, not held.
    IO_WindowKeyDown(65, false);
    IO_WindowKeyUp(65, 0);
    IO_WindowKeyDown(66, false);
    IO_WindowKeyUp(66, 0);
    // Key 66 ends down after down, up, down, so the step reports it held as well as pressed and
    // released.
    IO_WindowKeyDown(66, false);
    IO_StartStep();
    EXPECT_EQ(KeyState(65), "-PR");
    EXPECT_EQ(KeyState(66), "HPR");
    EXPECT_EQ(IO_GetLastKey(), 66);
    // With no new events the transfer drops both edges, but the held state carries over.
    IO_StartStep();
    EXPECT_EQ(KeyState(66), "H--");
}

TEST_F(InputState, CurrentKeyFallsBackToAKeyStillHeld) {
    IO_WindowKeyDown('A', false);
    IO_WindowKeyDown('B', false);
    IO_StartStep();
    EXPECT_EQ(IO_GetCurrentKey(), 'B');
    // B was the newest key, so its release hands the current key back to A, which has been held
    // since before the previous step.
    IO_WindowKeyUp('B', 0);
    IO_StartStep();
    EXPECT_EQ(IO_GetCurrentKey(), 'A');
    IO_WindowKeyUp('A', 0);
    IO_StartStep();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    // Releasing the other key first leaves the current one.
    IO_WindowKeyDown('A', false);
    IO_WindowKeyDown('B', false);
    IO_WindowKeyUp('A', 0);
    IO_StartStep();
    EXPECT_EQ(IO_GetCurrentKey(), 'B');
}

TEST_F(InputState, KeyMapAppliesOnTheWindowSideAndDropsOutOfRange) {
    IO_SetKeyMap('W', 38);
    // The target 300 lies outside the key range, so pressing X registers nowhere, not even under
    // its own code.
    IO_SetKeyMap('X', 300);
    IO_SetKeyMap(300, 5);  // ignored
    IO_WindowKeyDown('W', false);
    IO_WindowKeyDown('X', false);
    IO_StartStep();
    EXPECT_TRUE(IO_KeyDown(38));
    EXPECT_FALSE(IO_KeyDown('W'));
    EXPECT_FALSE(IO_KeyDown('X'));
    // Codes outside the table map to themselves, which also shows that the earlier attempt to map
    // 300 to 5 stored nothing.
    EXPECT_EQ(IO_GetKeyMap(300), 300);
    EXPECT_EQ(IO_GetKeyMap(-4), -4);
    IO_ResetKeyMap();
    EXPECT_EQ(IO_GetKeyMap('W'), 'W');
}

TEST_F(InputState, MouseButtonsWheelAndPointerEntry) {
    // Down and up between two transfers: the step sees released only.
    IO_WindowMouseDown(1, 10, 20);
    // The pointer entry changes as soon as the window event arrives, while the button queries wait
    // for the step.
    EXPECT_EQ(g_PointerCurrent[0].state, 0x80000003u);
    IO_WindowMouseUp(1, 11, 21);
    EXPECT_EQ(g_PointerCurrent[0].state, 0u);
    IO_StartStep();
    EXPECT_FALSE(IO_MouseButtonPressed(1, 0));
    EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_EQ(IO_GetLastMouseButton(0), 1);

    // Left, then right, then right released: no current button although
    // left is still held.
    IO_WindowMouseDown(1, 0, 0);
    IO_WindowMouseDown(2, 0, 0);
    IO_WindowMouseUp(2, 0, 0);
    // Several notches between two steps collapse into one flag, which the following transfer
    // clears.
    for (int i = 0; i < 3; ++i) IO_WindowWheelDown();
    IO_WindowMouseMove(123, -45);
    IO_StartStep();
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    // Unlike the current key, the current mouse button does not fall back to one that is still
    // held.
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetLastMouseButton(0), 2);
    EXPECT_TRUE(IO_MouseWheelDown(0));
    EXPECT_FALSE(IO_MouseWheelUp(0));
    EXPECT_EQ(g_IOMouseX[0], 123);
    EXPECT_EQ(g_IOMouseY[0], -45);
    EXPECT_EQ(g_IORecordedMouseX, 123);
    EXPECT_EQ(g_PointerCurrent[0].x, 123);
    IO_StartStep();
    EXPECT_FALSE(IO_MouseWheelDown(0));
}

TEST_F(InputState, SettersAndRangesOfDevicesAndKeys) {
    IO_SetLastMouseButton(2, 5);
    IO_SetLastMouseButton(0, 5);  // cannot go back to 0
    IO_SetMouseButton(4, 5);
    EXPECT_EQ(IO_GetLastMouseButton(5), 2);
    EXPECT_EQ(IO_GetMouseButton(5), 0);
    // Device 10 is out of range and reads as 0 or false.
    EXPECT_EQ(IO_GetLastMouseButton(10), 0);
    EXPECT_FALSE(IO_MouseButtonDown(1, 5) || IO_MouseWheelUp(5) || IO_MouseButtonDown(1, 10));

    IO_SetCurrentKey(300);
    IO_SetCurrentKey(40);
    EXPECT_EQ(IO_GetCurrentKey(), 40);
    // Written straight to the step side, so that clearing the out-of-range key 300 can be seen to
    // leave key 200 alone.
    g_IOKeyHeld[200] = 1;
    IO_ClearKey(300);
    EXPECT_TRUE(IO_KeyDown(200));
    IO_ClearKey(200);
    EXPECT_FALSE(IO_KeyDown(200));

    // As a signed byte 0xC3 is -61, which is 0xFFC3 in 16 bits.
    IO_SetLastChar(0xC3);  // one byte, widened with its sign
    EXPECT_EQ(IO_GetLastChar(), 0xFFC3);
    IO_StartStep();
    EXPECT_EQ(IO_GetLastChar(), 0xFFC3);  // the window side holds it too

    IO_WindowKeyDown(50, false);
    // Set after key 50 went down, this value wins over it in the transfer: the last key reads 77,
    // not 50.
    IO_SetLastKey(77);
    IO_StartStep();
    EXPECT_EQ(IO_GetLastKey(), 77);
    EXPECT_EQ(IO_GetCurrentKey(), 0);
}

TEST_F(InputState, TypedTextEditsAndLimits) {
    // The backspace removes the b, and the carriage return becomes the last character without
    // entering the text.
    for (uint16_t u : {u'a', u'b', u'\b', u'c', u'\r'}) IO_WindowChar(u);
    IO_StartStep();
    EXPECT_STREQ(IO_GetKeyboardString(), "ac");
    EXPECT_EQ(IO_GetLastChar(), '\r');

    IO_SetKeyboardString("");
    IO_WindowChar(8);  // backspace on nothing
    // One UTF-16 unit that becomes two bytes in the UTF-8 text.
    IO_WindowChar(0x0410);
    IO_StartStep();
    EXPECT_STREQ(IO_GetKeyboardString(), "\xD0\x90");

    // 1500 characters: the first 1024 are kept, also through UTF-8.
    std::string longText;
    // Each pair of characters takes 1 + 2 = 3 bytes, so the 1024 kept characters are 512 pairs, or
    // 1536 bytes. The limit counts characters, not bytes.
    for (int i = 0; i < 1500; ++i) longText += (i % 2) != 0 ? "\xC3\xA9" : "x";
    IO_SetKeyboardString(longText.c_str());
    EXPECT_EQ(g_IOTypedLength, 1024);
    EXPECT_EQ(Utf8_Length(IO_GetKeyboardString()), 1024);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), longText.substr(0, 512 * 3));

    // Typing on a full text starts it over with the new character.
    IO_SetKeyboardString(std::string(1023, 'z').c_str());
    IO_WindowChar('Q');
    IO_StartStep();
    EXPECT_STREQ(IO_GetKeyboardString(), "Q");
    EXPECT_EQ(g_IOTypedLength, 1);
}

TEST_F(InputState, ClearEmptiesBothSides) {
    IO_WindowKeyDown(65, false);
    IO_WindowChar('h');
    IO_WindowMouseDown(3, 0, 0);
    IO_StartStep();
    IO_Clear();
    EXPECT_FALSE(IO_KeyDown(65) || IO_MouseButtonDown(3, 0));
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    // A second transfer would bring the key, button and text back if the window side still held
    // them.
    IO_StartStep();
    EXPECT_FALSE(IO_KeyDown(65) || IO_MouseButtonDown(3, 0));
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetLastKey(), 0);
}

TEST_F(InputState, FirstTransferStartsFromTheStepSide) {
    // With seeding on, the first transfer takes over what was written directly to the step side,
    // then turns the flag off.
    g_IOWindow.seed = true;
    IO_SetKeyboardString(nullptr);
    g_IOKeyHeld[90] = 1;
    g_IOLastKey = 90;
    IO_StartStep();
    EXPECT_TRUE(IO_KeyDown(90));
    EXPECT_EQ(IO_GetLastKey(), 90);
    EXPECT_FALSE(g_IOWindow.seed);
}

}  // namespace
