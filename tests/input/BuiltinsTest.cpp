// The keyboard, mouse and joystick built-ins through the registry, and the
// joystick stage over a virtual SDL joystick.
#include <SDL.h>

#include <cstring>

#include "app/App_Seams.h"
#include "InputFixture.h"
#include "core/BuiltinTestSupport.h"
#include "world/EventWorld.h"
#include "platform/window/Platform_Joystick.h"
#include "platform/window/Platform_Window.h"
#include "input/Function_Input.h"
#include "app/Builtin_Order.h"
#include "input/Joystick_Events.h"
#include "world/Joystick_Stage.h"
#include "app/Window_Main.h"
#include "support/BuiltinLookup.h"

namespace {

using namespace builtin_test;

double CallReal(const char* name, std::initializer_list<TypedValue> values) {
    const FoundBuiltin builtin = FindBuiltin(name);
    ArgList args(values);
    EXPECT_EQ(builtin.argumentCount, args.size()) << name;
    Result r;
    Call(r, builtin.function, args);
    EXPECT_EQ(r.value.Kind(), VALUE_REAL) << name;
    return r.value.real;
}

class InputBuiltins : public InputFixture {
protected:
    static void SetUpTestSuite() {
        Function_Clear();
        InitKSLFunctions();
    }
};

TEST_F(InputBuiltins, KeyboardChecksWithNoKeyAndAnyKey) {
    IO_StartStep();
    EXPECT_EQ(CallReal("keyboard_check", {Real(0)}), 1.0);
    EXPECT_EQ(CallReal("keyboard_check", {Real(1)}), 0.0);
    EXPECT_EQ(CallReal("keyboard_check_pressed", {Real(1)}), 0.0);
    IO_WindowKeyDown(70, false);
    IO_StartStep();
    EXPECT_EQ(CallReal("keyboard_check", {Real(0)}), 0.0);
    EXPECT_EQ(CallReal("keyboard_check", {Real(1)}), 1.0);
    EXPECT_EQ(CallReal("keyboard_check_pressed", {Real(1)}), 1.0);
    EXPECT_EQ(CallReal("keyboard_check", {Real(70)}), 1.0);
    EXPECT_EQ(CallReal("keyboard_check", {Real(256)}), 0.0);
    EXPECT_EQ(CallReal("keyboard_check", {Real(-1)}), 0.0);
    IO_StartStep();
    EXPECT_EQ(CallReal("keyboard_check_pressed", {Real(1)}), 0.0);
    EXPECT_EQ(CallReal("keyboard_check_released", {Real(0)}), 1.0);

    CallReal("keyboard_set_map", {Real(65), Real(37)});
    EXPECT_EQ(CallReal("keyboard_get_map", {Real(65)}), 37.0);
    CallReal("keyboard_unset_map", {});
    EXPECT_EQ(CallReal("keyboard_get_map", {Real(65)}), 65.0);
    CallReal("keyboard_clear", {Real(70)});
    EXPECT_EQ(CallReal("keyboard_check", {Real(70)}), 0.0);
}

TEST_F(InputBuiltins, MouseButtonValues) {
    IO_StartStep();
    EXPECT_EQ(CallReal("mouse_check_button", {Real(0)}), 1.0);  // mb_none
    EXPECT_EQ(CallReal("mouse_check_button", {Real(-1)}), 0.0);
    IO_WindowMouseDown(2, 0, 0);
    IO_StartStep();
    EXPECT_EQ(CallReal("mouse_check_button", {Real(0)}), 0.0);
    EXPECT_EQ(CallReal("mouse_check_button", {Real(-1)}), 1.0);
    EXPECT_EQ(CallReal("mouse_check_button", {Real(2)}), 1.0);
    EXPECT_EQ(CallReal("mouse_check_button_pressed", {Real(2)}), 1.0);
    EXPECT_EQ(CallReal("mouse_check_button", {Real(4)}), 0.0);
    EXPECT_EQ(CallReal("device_mouse_check_button", {Real(0), Real(2)}), 1.0);
    EXPECT_EQ(CallReal("device_mouse_check_button", {Real(5), Real(0)}), 1.0);
    EXPECT_EQ(CallReal("Quib_MouseCheckButton", {Real(0), Real(2)}), 1.0);
    CallReal("mouse_clear", {Real(-1)});
    EXPECT_EQ(CallReal("mouse_check_button", {Real(2)}), 0.0);
    IO_StartStep();
    EXPECT_EQ(CallReal("mouse_check_button", {Real(2)}), 0.0);
}

class JoystickBuiltins : public InputBuiltins {
protected:
    void SetUp() override {
        InputBuiltins::SetUp();
        ASSERT_TRUE(PlatformWindow_InitVideo());
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 8, 1);
        ASSERT_GE(index, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(index);
        ASSERT_NE(stick, nullptr);
        Joystick_Reset();
    }
    void TearDown() override {
        SDL_JoystickClose(stick);
        SDL_JoystickDetachVirtual(index);
        PlatformJoystick_Refresh();
        InputBuiltins::TearDown();
    }
    // x, y as the joystick reports them: 0..65535.
    void Position(int x, int y) {
        SDL_JoystickSetVirtualAxis(stick, 0, static_cast<int16_t>(x - 32768));
        SDL_JoystickSetVirtualAxis(stick, 1, static_cast<int16_t>(y - 32768));
    }
    int index = -1;
    SDL_Joystick* stick = nullptr;
};

TEST_F(JoystickBuiltins, DirectionButtonsAxesAndHat) {
    EXPECT_EQ(CallReal("joystick_exists", {Real(1)}), 1.0);
    EXPECT_EQ(CallReal("joystick_exists", {Real(2)}), 0.0);
    EXPECT_EQ(CallReal("joystick_direction", {Real(2)}), 101.0);  // absent
    Position(10000, 50000);
    EXPECT_EQ(CallReal("joystick_direction", {Real(1)}), 97.0);
    Position(32768, 10000);
    EXPECT_EQ(CallReal("joystick_direction", {Real(1)}), 104.0);
    EXPECT_NEAR(CallReal("joystick_ypos", {Real(1)}), 10000 / 32767.0 - 1, 1e-9);
    EXPECT_EQ(CallReal("joystick_axes", {Real(1)}), 6.0);
    EXPECT_EQ(CallReal("joystick_buttons", {Real(1)}), 8.0);
    EXPECT_EQ(CallReal("joystick_has_pov", {Real(1)}), 1.0);

    SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
    EXPECT_EQ(CallReal("joystick_check_button", {Real(1), Real(3)}), 1.0);
    EXPECT_EQ(CallReal("joystick_check_button", {Real(1), Real(1)}), 0.0);
    EXPECT_EQ(CallReal("joystick_check_button", {Real(1), Real(33)}), 0.0);

    EXPECT_EQ(CallReal("joystick_pov", {Real(1)}), -1.0);  // centred
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
    EXPECT_EQ(CallReal("joystick_pov", {Real(1)}), 90.0);
}

class JoystickEvents : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        ASSERT_TRUE(PlatformWindow_InitVideo());
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
        ASSERT_GE(index, 0);
        stick = SDL_JoystickOpen(index);
        Joystick_Reset();
        g_NoDirectInput = false;
    }
    void TearDown() override {
        SDL_JoystickClose(stick);
        SDL_JoystickDetachVirtual(index);
        PlatformJoystick_Refresh();
        EventWorld::TearDown();
    }
    int index = -1;
    SDL_Joystick* stick = nullptr;
};

TEST_F(JoystickEvents, HeldButtonsAndDirectionsPerformTheirEvents) {
    using eventworld::g_Ran;
    using eventworld::Ran;
    int32_t o = AddObject("oPad", {{EV_MOUSE, 16, 1}, {EV_MOUSE, 19, 2}, {EV_MOUSE, 21, 3}, {EV_MOUSE, 22, 4},
                                   {EV_MOUSE, 23, 5}});
    Load();
    CInstance* i = Make(o);
    SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(stick, 0, -30000);  // left
    SDL_JoystickSetVirtualAxis(stick, 1, 0);
    Joystick_DispatchEvents();
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{i->id, EV_MOUSE, 16, o}, {i->id, EV_MOUSE, 21, o}, {i->id, EV_MOUSE, 23, o}}));

    // Switched off by "-nodirectinput".
    g_Ran.clear();
    g_NoDirectInput = true;
    Joystick_DispatchEvents();
    EXPECT_TRUE(g_Ran.empty());
}

TEST_F(InputBuiltins, KeyboardWaitReturnsAtTheNextKeyPress) {
    App_InstallSeams();  // the keyboard wait pumps the main window
    ASSERT_TRUE(Window_CreateMain(320, 240));
    EXPECT_EQ(CallReal("keyboard_key_press", {Real(75)}), 0.0);
    CallReal("keyboard_wait", {});
    EXPECT_EQ(g_IOWindow.lastKey, 75);
    IO_StartStep();
    EXPECT_TRUE(IO_KeyPressed(75));
    CallReal("keyboard_key_release", {Real(75)});
    Window_PumpMessages();
    IO_StartStep();
    EXPECT_TRUE(IO_KeyReleased(75));
    Window_Destroy();
    // Without a window nothing can arrive: the wait returns at once.
    CallReal("mouse_wait", {});
}

}  // namespace
