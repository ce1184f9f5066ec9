// The main window under SDL's offscreen driver, fed with synthetic SDL events
// that go through the real event queue, input's intake, the window procedure
// and the step.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "platform/window/Platform_Window.h"
#include "app/Game_OptionsRead.h"
#include "gfx/Graphics_Window.h"
#include "input/IO_Window.h"
#include "app/Window_Main.h"
#include "core/Error_Report.h"

namespace {

// Runs each test against a real 640 by 480 window with an emptied SDL queue. Key and Button push
// synthetic events; Step then pumps them through the window's messages and runs the input stage,
// which turns them into the per-step tables the tests read. A full-screen or size change is only
// requested by the code under test, as a value in g_PendingResetCounter, and takes effect when
// DeviceReset or the window's own countdown carries it out. Those requests and the options are
// globals, so they are reset on both sides of every test.
class WindowEvents : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        g_GameOptions = GameOptions{};
        g_DisplayFullscreen = false;
        g_PendingResetCounter = 0;
        // A failed assertion here makes googletest skip the test body, so no test runs on without
        // a window; TearDown still follows.
        ASSERT_TRUE(Window_CreateMain(640, 480, WINDOW_INFO_SHOW_CURSOR, "Swap'em Frenzy"));
        // Creating a window queues events of its own. They are dropped so that a test sees the
        // events it pushes and no earlier ones.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override {
        g_GameOptions = GameOptions{};
        Window_Destroy();
        g_DisplayFullscreen = false;
        g_PendingResetCounter = 0;
        InputFixture::TearDown();
    }

    // A pushed event does not change SDL's own modifier state, so a test that needs Alt or num
    // lock must pass it in mod, even after pushing the modifier key itself.
    static void Key(SDL_Scancode sc, bool down, uint16_t mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e;
        // SDL_Event is a union. Clearing it whole leaves every field not set below, such as the
        // window id, at zero instead of stack leftovers.
        std::memset(&e, 0, sizeof e);
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        // SDL_PushEvent gives 1 when the event is queued, 0 when a filter drops it and a negative
        // number on an error, so only 1 will do.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    static void Button(uint8_t button, bool down, int x, int y) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    // What the graphics device does with the window when the frame driver
    // finds the pending-reset counter at 1.
    static void DeviceReset() {
        // Clearing the counter by hand lets a test tell a new request from the one just served:
        // any value other than 0 afterwards was set later.
        g_PendingResetCounter = 0;
        Window_ApplyDisplayMode(g_WindowedWidth, g_WindowedHeight);
    }

    // The pump must come first, because the input stage works on what the pump has recorded. The
    // pump is asserted to return true, so tests that expect the window to close call
    // Window_PumpMessages themselves.
    static void Step() {
        ASSERT_TRUE(Window_PumpMessages());
        IO_StartStep();
    }
};

TEST_F(WindowEvents, OpensWithTheDisplayNameAsCaption) {
    ASSERT_NE(PlatformWindow_Handle(), nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(PlatformWindow_Handle())), "Swap'em Frenzy");
    EXPECT_STREQ(Window_GetCaption(), "Swap'em Frenzy");
    EXPECT_NE(SDL_GetWindowFlags(static_cast<SDL_Window*>(PlatformWindow_Handle())) & SDL_WINDOW_OPENGL, 0u);
    EXPECT_EQ(Window_GetWidth(), 640);
    EXPECT_EQ(Window_GetHeight(), 480);
    EXPECT_EQ(Window_GetBaseWidth(), 640);
    EXPECT_EQ(Window_GetCursor(), 0);
}

// KeyState spells a key's three flags in fixed places: H for held, P for pressed in this step, R
// for released in this step, and a dash for a flag that is off.
TEST_F(WindowEvents, KeyEventsReachTheStepTables) {
    Key(SDL_SCANCODE_A, true);
    Step();
    EXPECT_EQ(KeyState('A'), "HP-");
    // An auto-repeat is another key-down event with the repeat flag set. It must not count as a
    // second press, so the key reads as held only.
    Key(SDL_SCANCODE_A, true, KMOD_NONE, true);
    Step();
    EXPECT_EQ(KeyState('A'), "H--");
    Key(SDL_SCANCODE_A, false);
    Step();
    EXPECT_EQ(KeyState('A'), "--R");
    EXPECT_EQ(IO_GetLastKey(), 'A');
}

// Input takes the window's events itself; only what the window acts on is handed on.
TEST_F(WindowEvents, InputTakesItsOwnEventsAndHandsOnTheWindows) {
    Key(SDL_SCANCODE_A, true);
    Button(SDL_BUTTON_LEFT, true, 5, 6);
    SDL_Event focus;
    std::memset(&focus, 0, sizeof focus);
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&focus), 1);
    Key(SDL_SCANCODE_A, false);

    PlatformEvent e;
    ASSERT_TRUE(IO_PollWindowEvent(&e));
    EXPECT_EQ(e.kind, PlatformEventKind::KeyDown);  // recorded, and handed on for the desktop's key commands
    EXPECT_EQ(e.key, 'A');
    // The button press queued between the two events is taken by input without being returned, so
    // this poll already reaches the focus event. The key-up behind it is swallowed the same way,
    // which is why the third poll finds nothing.
    ASSERT_TRUE(IO_PollWindowEvent(&e));
    EXPECT_EQ(e.kind, PlatformEventKind::FocusLost);
    EXPECT_FALSE(IO_PollWindowEvent(&e));
    EXPECT_TRUE(g_WindowHasFocus);  // the window acts on its own events, input does not

    // The polls above have drained the queue, so the input stage is run directly, without a pump.
    IO_StartStep();
    // The key went down and up within one step: both edges are kept, but it is not held at the
    // end. The mouse button was never released, so one capture remains.
    EXPECT_EQ(KeyState('A'), "-PR");
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    EXPECT_EQ(g_IOWindow.captureCount, 1);
}

TEST_F(WindowEvents, ShiftKeysGiveTheGenericAndTheSideCodes) {
    Key(SDL_SCANCODE_RSHIFT, true);
    Step();
    EXPECT_EQ(KeyState(16), "HP-");
    EXPECT_EQ(KeyState(161), "HP-");
    EXPECT_EQ(KeyState(160), "---");
    Key(SDL_SCANCODE_RSHIFT, false);
    // Both events fall into one step on purpose: the right key goes up before the left one goes
    // down, so the generic code sees a release and then a press.
    Key(SDL_SCANCODE_LSHIFT, true);
    Step();
    EXPECT_EQ(KeyState(161), "--R");
    EXPECT_EQ(KeyState(160), "HP-");
    // The generic code 16 collects the events of both sides: released by the right key, then
    // pressed and held by the left, hence all three flags at once.
    EXPECT_EQ(KeyState(16), "HPR");
    Key(SDL_SCANCODE_LSHIFT, false);
    Key(SDL_SCANCODE_RCTRL, true);
    Key(SDL_SCANCODE_LALT, true);
    Step();
    EXPECT_EQ(KeyState(160), "--R");
    EXPECT_TRUE(IO_KeyDown(17) && IO_KeyDown(163) && !IO_KeyDown(162));
    EXPECT_TRUE(IO_KeyDown(18) && IO_KeyDown(164) && !IO_KeyDown(165));
}

TEST_F(WindowEvents, KeyCodesFollowTheVirtualKeyNumbers) {
    struct Case {
        SDL_Scancode scancode;
        int key;
    };
    // Digits use their ASCII code, while punctuation such as the semicolon (186) has a code
    // unrelated to its character.
    const Case cases[] = {
        {SDL_SCANCODE_7, '7'},       {SDL_SCANCODE_F1, 112},       {SDL_SCANCODE_F12, 123},
        {SDL_SCANCODE_LEFT, 37},     {SDL_SCANCODE_RETURN, 13},    {SDL_SCANCODE_ESCAPE, 27},
        {SDL_SCANCODE_SPACE, 32},    {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_SEMICOLON, 186},
        {SDL_SCANCODE_SLASH, 191},   {SDL_SCANCODE_DELETE, 46},    {SDL_SCANCODE_BACKSPACE, 8},
    };
    for (const Case& c : cases) {
        Key(c.scancode, true);
        Step();
        EXPECT_TRUE(IO_KeyPressed(c.key)) << SDL_GetScancodeName(c.scancode);
        // Each key is let go and stepped before the next case, so that no case starts with another
        // key still down.
        Key(c.scancode, false);
        Step();
    }
    // The keypad gives digits with num lock on, and the navigation keys without.
    Key(SDL_SCANCODE_KP_4, true, KMOD_NUM);
    Key(SDL_SCANCODE_KP_8, true, KMOD_NONE);
    Step();
    // The keypad digits start at 96, so 4 with num lock gives 96 + 4 = 100. Without it, 8 is the
    // up arrow, 38.
    EXPECT_TRUE(IO_KeyPressed(100));
    EXPECT_TRUE(IO_KeyPressed(38));
}

TEST_F(WindowEvents, TextAndControlCharactersBuildTheTypedText) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    // The text is UTF-8: the middle character takes two bytes, C3 A9.
    std::strcpy(e.text.text, "h\xC3\xA9y");
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Key(SDL_SCANCODE_BACKSPACE, true);
    Step();
    // Backspace arrives as a key event, not as text, yet it edits the string: the y goes and the
    // two-byte character before it stays whole. It also counts as a character, code 8.
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9");
    EXPECT_EQ(IO_GetLastChar(), 8);
}

TEST_F(WindowEvents, MouseButtonsWheelAndPosition) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 300;
    e.motion.y = 200;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Button(SDL_BUTTON_RIGHT, true, 300, 200);
    // The event is cleared again because its members share memory: the motion's values would
    // otherwise show through the wheel's fields.
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Step();
    EXPECT_TRUE(IO_MouseButtonPressed(2, 0) && IO_MouseButtonDown(2, 0));
    EXPECT_TRUE(IO_MouseWheelUp(0));
    EXPECT_EQ(g_IOMouseX[0], 300);
    EXPECT_EQ(g_IOMouseY[0], 200);
    Button(SDL_BUTTON_RIGHT, false, 300, 200);
    // SDL numbers the middle button 2 and the right one 3, while the input functions use 2 for
    // right and 3 for middle, so the two must not be mixed up.
    Button(SDL_BUTTON_MIDDLE, true, 1, 1);
    Step();
    EXPECT_TRUE(IO_MouseButtonReleased(2, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(3, 0));
    // Right down, right up and middle down leave one button held, and the capture count is 1 again
    // rather than 2.
    EXPECT_EQ(g_IOWindow.captureCount, 1);
}

TEST_F(WindowEvents, AltEnterAndF11SwitchFullScreenThroughThePendingReset) {
    Key(SDL_SCANCODE_LALT, true, KMOD_LALT);
    Key(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    Step();
    EXPECT_TRUE(Window_GetFullscreen());
    // A full-screen switch sets the counter straight to 1, so it is due at once; a size change
    // starts it at 10.
    EXPECT_EQ(g_PendingResetCounter, 1);
    EXPECT_FALSE(PlatformWindow_IsFullscreen());  // nothing changes before the device resets
    DeviceReset();
    EXPECT_TRUE(PlatformWindow_IsFullscreen());
    // These releases are only queued here; the Step after the F11 press takes them along with it.
    Key(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    Key(SDL_SCANCODE_LALT, false);

    Key(SDL_SCANCODE_F11, true);
    Step();
    EXPECT_FALSE(Window_GetFullscreen());
    DeviceReset();
    EXPECT_FALSE(PlatformWindow_IsFullscreen());
    EXPECT_EQ(Window_GetWidth(), 640);

    // With the options' switch cleared the keys only reach the game.
    g_GameOptions.altEnterFullScreen = false;
    // F11 is released first so that the next key-down is a fresh press, which the last check of
    // the test relies on.
    Key(SDL_SCANCODE_F11, false);
    Key(SDL_SCANCODE_F11, true);
    Step();
    EXPECT_FALSE(Window_GetFullscreen());
    EXPECT_TRUE(IO_KeyPressed(122));
}

// The window manager's own full-screen command (its key, its menu) reaches the runner as the
// window's report; the runner follows it through the same reset as its own keys, and back. The
// options' switch is about the runner's keys only: the desktop's command is followed regardless.
TEST_F(WindowEvents, TheWindowManagersFullScreenIsFollowedThroughThePendingReset) {
    g_GameOptions.altEnterFullScreen = false;
    // The report is handed straight to the window procedure, without passing through SDL's queue
    // or the input intake.
    PlatformEvent on;
    on.kind = PlatformEventKind::FullscreenOn;
    Window_Proc(on);
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_EQ(g_PendingResetCounter, 1);
    DeviceReset();
    EXPECT_TRUE(PlatformWindow_IsFullscreen());
    Window_Proc(on);  // the answer to its own request changes nothing
    // The runner is already in full screen, so the same report asks for no second reset; otherwise
    // each switch could set off another.
    EXPECT_EQ(g_PendingResetCounter, 0);

    PlatformEvent off;
    off.kind = PlatformEventKind::FullscreenOff;
    Window_Proc(off);
    EXPECT_FALSE(Window_GetFullscreen());
    DeviceReset();
    EXPECT_FALSE(PlatformWindow_IsFullscreen());
    EXPECT_EQ(Window_GetWidth(), 640);
}

// Started where there is nothing to show a window on, the program says so and ends (rather than
// running unseen); an off-screen driver asked for by name is a choice, not a missing display.
TEST(NoDisplay, OnlyWithoutAnyDisplayAndWithoutAnOffScreenDriver) {
    // The set flag keeps a variable that did not exist apart from one that did, so that the first
    // kind is unset again at the end.
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        // The value is copied into a string because a later setenv or unsetenv may invalidate the
        // pointer getenv returned.
        saved.push_back({name, v != nullptr ? v : "", v != nullptr});
    }
    // A display of either kind is enough, and so is an off-screen driver anywhere in the
    // comma-separated list. Names are compared whole: "x11,offscreen" counts as off-screen,
    // "offscreenx" does not.
    const struct {
        const char* display;
        const char* wayland;
        const char* driver;
        bool missing;
    } cases[] = {
        {":0", nullptr, nullptr, false},
        {nullptr, "wayland-0", nullptr, false},
        {nullptr, nullptr, "offscreen", false},
        {nullptr, nullptr, "dummy", false},
        {nullptr, nullptr, "x11,offscreen", false},
        {nullptr, nullptr, nullptr, true},
        {"", "", nullptr, true},
        {nullptr, nullptr, "x11", true},
        {nullptr, nullptr, "kmsdrm", true},
        {nullptr, nullptr, "offscreenx", true},
    };
    // A null value unsets the variable, so each case fixes all three and inherits nothing from the
    // case before it or from the machine.
    auto put = [](const char* name, const char* value) {
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    };
    for (const auto& c : cases) {
        put("DISPLAY", c.display);
        put("WAYLAND_DISPLAY", c.wayland);
        put("SDL_VIDEODRIVER", c.driver);
        // This is an EXPECT and not an ASSERT, so a failing case still lets the loop finish and
        // the environment be restored below.
        EXPECT_EQ(PlatformWindow_NoDisplay(), c.missing)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " " << (c.driver ? c.driver : "-");
    }
    for (const Saved& s : saved) put(s.name, s.set ? s.value.c_str() : nullptr);
}

TEST_F(WindowEvents, SizeChangesBecomeOnePendingSize) {
    auto resize = [](int w, int h) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = w;
        e.window.data2 = h;
        SDL_PushEvent(&e);
    };
    resize(640, 480);  // the first size after creation is the creation's own
    ASSERT_TRUE(Window_PumpMessages());
    EXPECT_EQ(g_PendingResetCounter, 0);
    resize(800, 600);
    ASSERT_TRUE(Window_PumpMessages());
    EXPECT_EQ(g_PendingWindowWidth, 800);
    EXPECT_EQ(g_PendingWindowHeight, 600);
    // The counter starts at 10, which leaves several turns before the reset; the size waits in the
    // pending globals meanwhile.
    EXPECT_EQ(g_PendingResetCounter, 10);
    EXPECT_TRUE(g_KeepPosition);
}

TEST_F(WindowEvents, CloseButtonEndsTheRun) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    // The pump is called directly because Step would fail on the false that is expected here.
    EXPECT_FALSE(Window_PumpMessages());
    EXPECT_FALSE(Window_Exists());
    EXPECT_FALSE(Window_PumpMessages());  // the request is kept
}

TEST_F(WindowEvents, BackEndsStoreAndApply) {
    Window_SetColour(0x12ABCDEF);
    // Only the low 24 bits are kept: the top byte, 0x12, is dropped.
    EXPECT_EQ(Window_GetColour(), 0xABCDEFu);

    Window_SetCursor(-20);  // cr_help
    EXPECT_EQ(Window_GetCursor(), -20);
    Window_SetCursor(5);  // no such kind: only stored
    EXPECT_EQ(Window_GetCursor(), 5);
    EXPECT_EQ(Window_CursorShapeForKind(5), -1);
    EXPECT_EQ(Window_CursorShapeForKind(-15), 11);

    // A size of 0 does nothing; the current size records but starts no reset.
    g_PendingWindowWidth = g_PendingWindowHeight = -1;
    // One zero side is enough to refuse the whole request, although the height of 100 would be
    // valid. The -1 set above marks that no size is pending.
    Window_SetSize(0, 100);
    EXPECT_EQ(g_PendingWindowWidth, -1);
    Window_SetSize(640, 480);
    EXPECT_EQ(g_PendingWindowWidth, 640);
    EXPECT_EQ(g_PendingResetCounter, 0);
    Window_SetSize(800, 600);
    EXPECT_EQ(g_PendingResetCounter, 10);
    // With the counter at 1 a reset is already due. A new size replaces the pending one but must
    // not push the counter back up to 10, which would delay that reset.
    g_PendingResetCounter = 1;  // a reset already asked for is kept
    Window_SetSize(700, 500);
    EXPECT_EQ(g_PendingResetCounter, 1);
    EXPECT_EQ(g_PendingWindowWidth, 700);

    // Without a device the window takes the counter's turns itself.
    g_PendingResetCounter = 10;
    // Each call takes one turn, so nine bring the counter from 10 to 1, and the window has its new
    // width by then. The tenth ends the reset: the counter is 0, the pending size is back to -1
    // and the back buffer has followed.
    for (int i = 0; i < 9; ++i) Window_ProcessPendingReset();
    EXPECT_EQ(Window_GetWidth(), 700);
    EXPECT_EQ(g_PendingResetCounter, 1);
    Window_ProcessPendingReset();
    EXPECT_EQ(g_PendingResetCounter, 0);
    EXPECT_EQ(g_PendingWindowWidth, -1);
    EXPECT_EQ(g_BackBufferWidth, 700);

    // Switching to full screen twice asks for one reset.
    g_PendingResetCounter = 0;
    Window_SetFullscreen(true);
    EXPECT_EQ(g_PendingResetCounter, 1);
    DeviceReset();
    Window_SetFullscreen(true);
    EXPECT_EQ(g_PendingResetCounter, 0);
}

TEST_F(WindowEvents, HeaderSizeIsHeldWithinTheDesktop) {
    // The fixture's window has to go before one of another size can be made; TearDown destroys the
    // new one.
    Window_Destroy();
    int dw = 0, dh = 0;
    PlatformWindow_GetDesktopSize(&dw, &dh);
    ASSERT_TRUE(Window_CreateMain(dw + 3000, dh + 2000, WINDOW_INFO_SHOW_CURSOR | WINDOW_INFO_RESIZABLE, "big"));
    int caption = 0, frame = 0;
    PlatformWindow_GetFrameMetrics(&caption, &frame);
    EXPECT_EQ(g_WindowClientWidth, dw);
    // The height must leave room for the caption and for the frame above and below. On a desktop
    // 768 high with a caption of 30 and a frame of 4, at most 768 - 30 - 8 = 730 remain.
    EXPECT_LE(g_WindowClientHeight, dh - caption - 2 * frame);
    // The base size keeps the size asked for, even though the window itself was cut down to fit.
    EXPECT_EQ(Window_GetBaseWidth(), dw + 3000);

    // Limits of the user's resizing reach the desktop window.
    Window_SetMaxWidth(800);
    Window_SetMinHeight(200);
    int maxW = 0, maxH = 0, minW = 0, minH = 0;
    SDL_GetWindowMaximumSize(static_cast<SDL_Window*>(PlatformWindow_Handle()), &maxW, &maxH);
    SDL_GetWindowMinimumSize(static_cast<SDL_Window*>(PlatformWindow_Handle()), &minW, &minH);
    EXPECT_EQ(maxW, 800);
    EXPECT_EQ(minH, 200);
    Window_SetMaxWidth(-1);
    Window_SetMinHeight(-1);
}

TEST_F(WindowEvents, VisibleRectsOverlapEachDisplay) {
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(PlatformWindow_GetDisplayWorkArea(0, &left, &top, &right, &bottom));
    double* r = nullptr;
    // The rectangle starts 50 to the left of the display, so its overlap has to be clipped at the
    // display's left edge.
    int32_t n = Window_GetVisibleRects(left - 50, top + 10, left + 100, top + 20, &r);
    ASSERT_EQ(n, PlatformWindow_DisplayCount());
    ASSERT_NE(r, nullptr);
    // Each display takes eight numbers: the overlap's left, top, right and bottom, then the
    // display's own four. Only the first display is compared.
    EXPECT_EQ((std::vector<double>(r, r + 8)),
              (std::vector<double>{double(left), top + 10.0, left + 100.0, top + 20.0, double(left), double(top),
                                   double(right), double(bottom)}));
    // The array belongs to the caller. It is freed before the next call puts a new pointer into r.
    MemoryManager::Free(r);
    // Touching the display only along its edge is no overlap.
    n = Window_GetVisibleRects(left - 50, top, left, top + 20, &r);
    ASSERT_NE(r, nullptr);
    // An empty overlap is written as four zeros and its entry is not left out, so the array stays
    // in step with the display numbers.
    EXPECT_EQ((std::vector<double>(r, r + 4)), (std::vector<double>{0, 0, 0, 0}));
    MemoryManager::Free(r);
}

TEST_F(WindowEvents, AltF4EndsAChildGameOrClosesTheWindow) {
    g_PendingRoom = -1;
    g_ErrorChildGame = true;
    Key(SDL_SCANCODE_F4, true, KMOD_LALT);
    Step();
    EXPECT_EQ(g_PendingRoom, -100);  // the game ends
    g_PendingRoom = -1;
    // Ending the child game does not hide the key from the game: F4 (115) is also recorded as
    // pressed, and the window stays open.
    EXPECT_TRUE(IO_KeyPressed(115));
    EXPECT_TRUE(Window_Exists());

    g_ErrorChildGame = false;
    Key(SDL_SCANCODE_F4, true, KMOD_LALT);
    // Outside a child game the same keys close the window within the pump itself, and no room
    // change is requested.
    EXPECT_FALSE(Window_PumpMessages());
    EXPECT_FALSE(Window_Exists());
    EXPECT_EQ(g_PendingRoom, -1);
}

}  // namespace
