// Gamepads over SDL's virtual joysticks, which the system lists and reads like attached hardware (this
// machine has no controller): the four-pad slots for game controllers, the wide slots for other
// joysticks, hot-plug events, and the gamepad built-ins through the registry.
#include <cmath>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "app/App_Seams.h"
#include "app/Builtin_Order.h"
#include "app/Window_Main.h"
#include "core/BuiltinTestSupport.h"
#include "core/Game_Header.h"
#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "input/Gamepad_Class.h"
#include "input/Gamepad_Main.h"
#include "input/Joystick_Events.h"
#include "platform/window/Platform_Gamepad.h"
#include "support/BuiltinLookup.h"

namespace {

using namespace builtin_test;

constexpr double gp_face1 = 32769, gp_shoulderlb = 32775, gp_padl = 32783, gp_padu = 32781, gp_axislh = 32785,
                 gp_axislv = 32786;
// Axes of SDL's virtual controller: 0..3 sticks, 4 and 5 triggers; buttons 0 a, 9 left shoulder.
constexpr int kLeftY = 1, kLeftTrigger = 4;

std::string MapText(CDS_Map* map, const char* key) {
    TypedValue k = TypedValue_Undefined();
    TypedValue_MakeString(k, key);
    CDS_MapEntry* e = map->Find(k);
    TypedValue_Free(k);
    if (e == nullptr) return "<none>";
    if (e->value.Kind() == VALUE_STRING) return TypedValue_GetText(e->value);
    return std::to_string(int(e->value.real));
}

// The asynchronous events waiting for delivery, as "event:type@pad", oldest first; the list is emptied.
std::vector<std::string> TakeEvents() {
    std::vector<std::string> events;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->next) {
        if (r->process != AsyncMapEvent_Process) continue;
        auto* posted = static_cast<AsyncMapEvent*>(r->userData);
        CDS_Map* map = GetDsMapFromIndex(posted->mapIndex);
        events.push_back(std::to_string(posted->eventNumber) + ":" + MapText(map, "event_type") + "@" +
                         MapText(map, "pad_index"));
    }
    AsyncRequest_FreeAll();
    return events;
}

double Call(const char* name, std::initializer_list<TypedValue> values) {
    const FoundBuiltin builtin = FindBuiltin(name);
    ArgList args(values);
    EXPECT_EQ(builtin.argumentCount, args.size()) << name;
    EXPECT_EQ(builtin.flag, 1) << name;
    Result r;
    Call(r, builtin.function, args);
    return r.value.Kind() == VALUE_REAL ? r.value.real : -999;
}

std::string Description(int pad) {
    const FoundBuiltin builtin = FindBuiltin("gamepad_get_description");
    ArgList args({Real(pad)});
    Result r;
    Call(r, builtin.function, args);
    return r.value.Kind() == VALUE_STRING ? TypedValue_GetText(r.value) : "<not a string>";
}

class Gamepads : public InputFixture {
protected:
    static void SetUpTestSuite() {
        Function_Clear();
        InitKSLFunctions();
    }
    void SetUp() override {
        InputFixture::SetUp();
        g_NoDirectInput = false;
        g_GameHeader.functionClasses = ~0ull;
        AsyncRequest_FreeAll();
    }
    void TearDown() override {
        for (int32_t id : devices) PlatformGamepad_DetachVirtual(id);
        InputFixture::TearDown();  // shuts the pads down
        AsyncRequest_FreeAll();
        g_NoDirectInput = false;
    }
    int32_t Attach(bool controller, int axes = 6, int buttons = 15, int hats = 0) {
        const int32_t id = PlatformGamepad_AttachVirtual(controller, axes, buttons, hats);
        EXPECT_GE(id, 0) << "the system refused a virtual joystick";
        devices.push_back(id);
        return id;
    }
    void Detach(int32_t id) {
        PlatformGamepad_DetachVirtual(id);
        std::erase(devices, id);
    }
    std::vector<int32_t> devices;
};

TEST_F(Gamepads, TriggerAsShoulderButtonIsPressedForOneStep) {
    const int32_t pad = Attach(true);
    Gamepad_Init();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"75:gamepad discovered@0"});
    EXPECT_EQ(Call("gamepad_get_device_count", {}), 12.0);
    EXPECT_EQ(Call("gamepad_is_connected", {Real(0)}), 1.0);
    EXPECT_EQ(Description(0), "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
    EXPECT_EQ(Call("gamepad_button_count", {Real(0)}), 16.0);
    EXPECT_EQ(Call("gamepad_axis_count", {Real(0)}), 4.0);

    // The virtual trigger reads (raw + 32768) / 65535: -6554 is 0.4, 6553 is 0.6.
    auto trigger = [&](int16_t raw) {
        PlatformGamepad_SetVirtualAxis(pad, kLeftTrigger, raw);
        IO_StartStep();
        return std::pair{Call("gamepad_button_check_pressed", {Real(0), Real(gp_shoulderlb)}),
                         Call("gamepad_button_check", {Real(0), Real(gp_shoulderlb)})};
    };
    EXPECT_EQ(trigger(-6554), (std::pair{0.0, 0.0}));
    EXPECT_EQ(trigger(6553), (std::pair{1.0, 1.0}));
    EXPECT_EQ(trigger(6553), (std::pair{0.0, 1.0}));
    EXPECT_NEAR(Call("gamepad_button_value", {Real(0), Real(gp_shoulderlb)}), 0.6, 0.001);
    PlatformGamepad_SetVirtualAxis(pad, kLeftTrigger, -6554);
    IO_StartStep();
    EXPECT_EQ(Call("gamepad_button_check_released", {Real(0), Real(gp_shoulderlb)}), 1.0);

    // Face button 1 is the controller's A; its raw index on a four-pad slot is 12.
    PlatformGamepad_SetVirtualButton(pad, 0, true);
    IO_StartStep();
    EXPECT_EQ(Call("gamepad_button_check_pressed", {Real(0), Real(gp_face1)}), 1.0);
    EXPECT_EQ(Call("gamepad_button_check", {Real(0), Real(12)}), 1.0);
    EXPECT_EQ(Call("gamepad_button_check", {Real(0), Real(16)}), 0.0);
    EXPECT_EQ(Call("gamepad_button_check", {Real(0), Real(-1)}), 0.0);
}

TEST_F(Gamepads, DeadZoneAndStickDirection) {
    const int32_t pad = Attach(true);
    Gamepad_Init();
    // Pushed down (the system's positive y): gp_axislv reads positive, the raw axis 1 negative.
    PlatformGamepad_SetVirtualAxis(pad, kLeftY, 19661);  // 0.6
    PlatformGamepad_SetVirtualAxis(pad, 0, 3277);        // 0.1
    IO_StartStep();
    EXPECT_NEAR(Call("gamepad_axis_value", {Real(0), Real(gp_axislv)}), 0.6, 0.001);
    EXPECT_NEAR(Call("gamepad_axis_value", {Real(0), Real(1)}), -0.6, 0.001);
    EXPECT_EQ(Call("gamepad_set_axis_deadzone", {Real(0), Real(0.2)}), 0.0);
    EXPECT_NEAR(Call("gamepad_get_axis_deadzone", {Real(0)}), 0.2, 1e-6);
    EXPECT_NEAR(Call("gamepad_axis_value", {Real(0), Real(gp_axislv)}), 0.5, 0.001);
    EXPECT_EQ(Call("gamepad_axis_value", {Real(0), Real(gp_axislh)}), 0.0);

    // Out-of-range settings are refused with their error and change nothing.
    {
        ErrorCapture errors;
        Call("gamepad_set_button_threshold", {Real(0), Real(1.5)});
        EXPECT_TRUE(errors.Shows("Button threshold is outside the accepted range")) << errors.Text();
        EXPECT_FALSE(errors.Fatal());
        EXPECT_EQ(Call("gamepad_get_button_threshold", {Real(0)}), 0.5);
        Call("gamepad_set_axis_deadzone", {Real(0), Real(-0.1)});
        EXPECT_TRUE(errors.Shows("Axis dead zone is outside the accepted range")) << errors.Text();
        EXPECT_NEAR(Call("gamepad_get_axis_deadzone", {Real(0)}), 0.2, 1e-6);
    }

    // A dead zone of 1 leaves full deflection reading full, not a division by zero.
    PlatformGamepad_SetVirtualAxis(pad, kLeftY, -32768);
    IO_StartStep();
    Call("gamepad_set_axis_deadzone", {Real(0), Real(1.0)});
    EXPECT_EQ(Call("gamepad_axis_value", {Real(0), Real(1)}), 1.0);

    // Invalid pads answer 0 or an empty text without a message.
    EXPECT_EQ(Description(99), "");
    EXPECT_EQ(Call("gamepad_is_connected", {Real(-1)}), 0.0);
    EXPECT_EQ(Call("gamepad_axis_value", {Real(99), Real(0)}), 0.0);
}

TEST_F(Gamepads, UnplugPostsLostOnceAndPlugInPostsArrival) {
    Gamepad_Init();
    EXPECT_EQ(Call("gamepad_is_connected", {Real(0)}), 0.0);
    EXPECT_TRUE(TakeEvents().empty());

    // Plugged in mid-game: the device change posts its arrival in the first four-pad slot.
    const int32_t pad = Attach(true);
    Gamepad_DeviceChange();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"75:gamepad discovered@0"});
    PlatformGamepad_SetVirtualButton(pad, 0, true);
    IO_StartStep();
    EXPECT_EQ(Call("gamepad_button_check", {Real(0), Real(gp_face1)}), 1.0);

    // A game restart announces it again.
    Gamepad_AnnounceAll();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"75:gamepad discovered@0"});

    Detach(pad);
    IO_StartStep();
    Gamepad_DeviceChange();
    IO_StartStep();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"75:gamepad lost@0"});
    // Once only: later device changes and polls find nothing more to report.
    Gamepad_DeviceChange();
    IO_StartStep();
    IO_StartStep();
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(Call("gamepad_is_connected", {Real(0)}), 0.0);
    EXPECT_EQ(Description(0), "");
    EXPECT_EQ(Call("gamepad_button_check", {Real(0), Real(gp_face1)}), 0.0);
    EXPECT_EQ(Call("gamepad_button_count", {Real(0)}), 0.0);
}

// The same through the main window's message pump, as in the game: the system's device events
// (a joystick's and a controller's for the same pad) post one arrival, then one loss.
TEST_F(Gamepads, TheWindowsDeviceEventsPostOneArrivalAndOneLoss) {
    App_InstallSeams();
    ASSERT_TRUE(Window_CreateMain(320, 240));
    Gamepad_Init();
    Window_PumpMessages();
    TakeEvents();
    const int32_t pad = Attach(true);
    for (int i = 0; i < 3; ++i) {
        Window_PumpMessages();
        IO_StartStep();
    }
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"75:gamepad discovered@0"});
    EXPECT_EQ(Call("gamepad_is_connected", {Real(0)}), 1.0);
    Detach(pad);
    for (int i = 0; i < 3; ++i) {
        Window_PumpMessages();
        IO_StartStep();
    }
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"75:gamepad lost@0"});
    EXPECT_EQ(Call("gamepad_is_connected", {Real(0)}), 0.0);
    Window_Destroy();
}

TEST_F(Gamepads, OtherJoysticksTakeWideSlotsAndGetTheirPadBack) {
    const int32_t first = Attach(false, 2, 4, 1);
    const int32_t second = Attach(false, 2, 4, 1);
    Gamepad_Init();
    IO_StartStep();
    // Never in a four-pad slot; the wide slots connect at their first poll.
    EXPECT_EQ(Call("gamepad_is_connected", {Real(0)}), 0.0);
    const std::vector<std::string> found = TakeEvents();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(Call("gamepad_button_count", {Real(4)}), 128.0);
    EXPECT_EQ(Call("gamepad_axis_count", {Real(4)}), 40.0);
    EXPECT_NE(Description(4), "");

    // Which slot holds the first device: the one whose button follows it.
    PlatformGamepad_SetVirtualButton(first, 3, true);
    PlatformGamepad_SetVirtualHat(first, 0, 4500);
    IO_StartStep();
    const int firstSlot = Call("gamepad_button_check", {Real(4), Real(3)}) == 1.0 ? 4 : 5;
    EXPECT_EQ(Call("gamepad_button_check", {Real(9 - firstSlot), Real(3)}), 0.0);
    // The hat up-right gives axes 32 and 33 both about 0.7071; gp_padu is axis 33 positive.
    EXPECT_NEAR(Call("gamepad_axis_value", {Real(firstSlot), Real(32)}), 0.7071, 0.001);
    EXPECT_NEAR(Call("gamepad_axis_value", {Real(firstSlot), Real(33)}), 0.7071, 0.001);
    EXPECT_EQ(Call("gamepad_button_check", {Real(firstSlot), Real(gp_padu)}), 1.0);
    EXPECT_EQ(Call("gamepad_button_check", {Real(firstSlot), Real(gp_padl)}), 0.0);
    PlatformGamepad_SetVirtualHat(first, 0, 27000);
    IO_StartStep();
    EXPECT_EQ(Call("gamepad_button_check", {Real(firstSlot), Real(gp_padl)}), 1.0);

    // The first unplugged, a third plugged in: the third gets the first's pad.
    Detach(first);
    Gamepad_DeviceChange();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"75:gamepad lost@" + std::to_string(firstSlot)});
    const int32_t third = Attach(false, 2, 4, 1);
    Gamepad_DeviceChange();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"75:gamepad discovered@" + std::to_string(firstSlot)});
    PlatformGamepad_SetVirtualButton(third, 1, true);
    PlatformGamepad_SetVirtualButton(second, 2, true);
    IO_StartStep();
    EXPECT_EQ(Call("gamepad_button_check", {Real(firstSlot), Real(1)}), 1.0);
    EXPECT_EQ(Call("gamepad_button_check", {Real(firstSlot), Real(2)}), 0.0);
    EXPECT_EQ(Call("gamepad_button_check", {Real(9 - firstSlot), Real(2)}), 1.0);
}

TEST_F(Gamepads, SwitchesLeaveOnlyFourSlotsOrNoPolling) {
    g_NoDirectInput = true;
    Attach(false);
    Gamepad_Init();
    IO_StartStep();
    EXPECT_EQ(Call("gamepad_get_device_count", {}), 4.0);
    EXPECT_TRUE(TakeEvents().empty());
    Gamepad_Shutdown();

    // A game whose function classes leave out the pads never detects a controller.
    g_NoDirectInput = false;
    g_GameHeader.functionClasses = ~4ull;
    Attach(true);
    Gamepad_Init();
    IO_StartStep();
    EXPECT_EQ(Call("gamepad_is_connected", {Real(0)}), 0.0);
}

TEST(GamepadCodes, NamedCodesTranslatePerSlotKind) {
    struct Case {
        int32_t pad, code, button, axis;
    } cases[] = {
        {0, 32769, 12, 0},     {4, 32769, 0, 0},      {0, 32775, 10, 0},   {4, 32775, 6, 0},
        {0, 32778, 4, 0},      {4, 32783, 0x3020, 0}, {0, 32786, 0, 0x8001}, {4, 32788, 0, 5},
        {0, 32788, 0, 0x8003}, {0, 40000, 0, 0},      {4, 7, 7, 7},
    };
    for (const Case& c : cases) {
        if (c.code < 32785) {
            EXPECT_EQ(Gamepad_MapButton(c.pad, c.code), c.button) << c.code;
        }
        if (c.code >= 32785 || c.code < 32768) {
            EXPECT_EQ(Gamepad_MapAxis(c.pad, c.code), c.axis) << c.code;
        }
    }
    // An axis constant given as a button reads button 0.
    EXPECT_EQ(Gamepad_MapButton(0, 32785), 0);
}

}  // namespace
