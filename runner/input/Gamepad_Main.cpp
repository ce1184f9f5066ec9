/*
 * Finds the attached controllers, ties them to Gamepad objects and feeds those a sample on each
 * poll. Gamepad_Init builds a table whose pads keep their slots while devices come and go behind
 * them; g_PadDevice tracks the devices of the four-pad slots and g_Sticks the other joysticks.
 * Gamepad_DeviceChange compares a new device list with these records, and Gamepad_PollPads also
 * notices devices that can no longer be read. Gamepad_MapButton and Gamepad_MapAxis turn the
 * game's codes into those that Gamepad understands.
 */
#include "input/Gamepad_Main.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Game_Header.h"
#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "input/Gamepad_Class.h"
#include "input/Joystick_Events.h"
#include "platform/window/Platform_Gamepad.h"

namespace {

constexpr int32_t kAsyncSystemEvent = 75;
constexpr int32_t kPadButtons = 16, kPadAxes = 4;
constexpr int32_t kStickButtons = 128, kStickAxes = 40;
constexpr int32_t kFirstNamedCode = 32768;

// An attached joystick and the pad it borrows from g_FreeStickPads; the pad is null when none was
// free.
struct StickDevice {
    int32_t id;
    std::string name;
    Gamepad* pad;
};

// Owns the pads of the four-pad slots. The entries after them point to pads that belong to
// g_StickPads.
std::vector<Gamepad*> g_Table;
// Device id of each four-pad slot, -1 when the slot is free. The list must have one -1 per slot:
// an entry left out would start as 0 and look taken.
int32_t g_PadDevice[GAMEPAD_PAD_SLOTS] = {-1, -1, -1, -1};
std::vector<StickDevice> g_Sticks;         // newest first
std::vector<Gamepad*> g_FreeStickPads;     // the top is the back
std::vector<Gamepad*> g_StickPads;         // in creation order
bool g_Supported = false;
bool g_Warned = false;

// While this is false the four pads still exist in the table, but DetectPadSlots ties no device to
// them and they are not polled.
bool PadSlotsOn() { return g_Supported && (g_GameHeader.functionClasses & 4) != 0; }

const char* PadKindName(int32_t kind) {
    switch (kind) {
        case 1: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
        case 2: return "Xbox 360 Controller (XInput WHEEL)";
        case 3: return "Xbox 360 Controller (XInput ARCADE STICK)";
        case 4: return "Xbox 360 Controller (XInput FLIGHT STICK)";
        case 5: return "Xbox 360 Controller (XInput DANCE PAD)";
        case 6: return "Xbox 360 Controller (XInput GUITAR)";
        case 8: return "Xbox 360 Controller (XInput DRUM KIT)";
        default: return nullptr;
    }
}

std::vector<StickDevice> ListSticks(const std::vector<PlatformPadDevice>& devices) {
    std::vector<StickDevice> list;
    // Game controllers are the four-pad slots' alone; every other joystick is listed newest first.
    for (const auto& d : devices)
        if (!d.controller) list.insert(list.begin(), StickDevice{d.id, d.name, nullptr});
    return list;
}

Gamepad* TakeStickPad() {
    if (g_FreeStickPads.empty()) return nullptr;
    Gamepad* pad = g_FreeStickPads.back();
    g_FreeStickPads.pop_back();
    return pad;
}

// Also called for slots that are already empty. Then no event is posted, because the connected
// flag does not change, and no device is closed, because the id is -1.
void DropPadDevice(int32_t slot) {
    Gamepad* pad = g_Table[size_t(slot)];
    if (pad->Connected()) pad->SetDescription("");
    pad->SetConnected(false);
    if (g_PadDevice[slot] >= 0) PlatformGamepad_Close(g_PadDevice[slot]);
    g_PadDevice[slot] = -1;
}

// Devices that stay keep their slot. With ids 3 and 5 in slots 0 and 1, if 3 leaves and 9 arrives,
// slot 0 is emptied and given to 9 while 5 remains in slot 1.
void DetectPadSlots(const std::vector<PlatformPadDevice>& devices) {
    if (!PadSlotsOn() || g_Table.size() < size_t(GAMEPAD_PAD_SLOTS)) return;
    // Departures come first so that their slots are free for the arrivals below.
    for (int32_t slot = 0; slot < GAMEPAD_PAD_SLOTS; ++slot) {
        const bool present = std::any_of(devices.begin(), devices.end(), [&](const PlatformPadDevice& d) {
            return d.controller && d.id == g_PadDevice[slot];
        });
        if (!present) DropPadDevice(slot);
    }
    for (const auto& d : devices) {
        if (!d.controller || std::find(std::begin(g_PadDevice), std::end(g_PadDevice), d.id) != std::end(g_PadDevice))
            continue;
        const auto free = std::find(std::begin(g_PadDevice), std::end(g_PadDevice), -1);
        if (free == std::end(g_PadDevice)) break;
        const int32_t slot = int32_t(free - std::begin(g_PadDevice));
        g_PadDevice[slot] = d.id;
        Gamepad* pad = g_Table[size_t(slot)];
        pad->SetConnected(true);
        // An unnamed kind leaves the description empty, as DropPadDevice cleared it when the
        // slot's last device went.
        if (const char* name = PadKindName(d.kind)) pad->SetDescription(name);
    }
}

// Fills the table and hands pads to the joysticks already listed in g_Sticks. The table has to be
// complete before DetectPadSlots runs, since connecting a pad looks up its slot there.
void CreatePads(int32_t stickCount, const std::vector<PlatformPadDevice>& devices) {
    Gamepad_ResizeTable(GAMEPAD_PAD_SLOTS + stickCount);
    for (int32_t slot = 0; slot < GAMEPAD_PAD_SLOTS; ++slot) g_Table[size_t(slot)] = new Gamepad(kPadButtons, kPadAxes);
    if (!g_NoDirectInput) {
        int32_t assigned = 0;
        for (auto& record : g_Sticks) {
            if (assigned++ >= stickCount) break;
            // The pad only gets its name here. PollSticks connects it, and so posts its event, at
            // the first successful read.
            record.pad = TakeStickPad();
            if (record.pad != nullptr) record.pad->SetDescription(record.name.c_str());
        }
        for (int32_t i = 0; i < stickCount && size_t(i) < g_StickPads.size(); ++i)
            g_Table[size_t(GAMEPAD_PAD_SLOTS + i)] = g_StickPads[size_t(i)];
    }
    DetectPadSlots(devices);
}

void UpdatePadSlot(int32_t slot, const PlatformPadState& state) {
    float buttons[kPadButtons];
    for (int32_t i = 0; i < kPadButtons; ++i) buttons[i] = (state.buttons >> i) & 1u ? 1.0f : 0.0f;
    // The triggers are analogue, so their 0..1 values replace whatever bits 10 and 11 gave.
    // Pressing them halfway can thus be compared with the pad's threshold.
    buttons[10] = state.leftTrigger;
    buttons[11] = state.rightTrigger;
    Gamepad* pad = g_Table[size_t(slot)];
    pad->UpdateValues(buttons, state.axes);
    // The motor strengths are sent again on each poll; 0.5 becomes 32767 of 65535.
    PlatformGamepad_Rumble(g_PadDevice[slot], uint16_t(pad->LeftMotor() * 65535.0f),
                           uint16_t(pad->RightMotor() * 65535.0f));
}

void PollSticks() {
    for (auto& record : g_Sticks) {
        PlatformStickState state;
        if (!PlatformGamepad_ReadStick(record.id, &state)) {
            // The record keeps its pad, so a joystick that can be read again later reconnects in
            // the same slot.
            if (record.pad != nullptr) record.pad->SetConnected(false);
            continue;
        }
        if (record.pad == nullptr) continue;
        float buttons[kStickButtons] = {};
        for (int32_t i = 0; i < state.buttonCount; ++i) buttons[i] = state.buttons[i] != 0 ? 1.0f : 0.0f;
        // Axes 0..7 are the device's own; the velocity, acceleration and force groups (8..31) stay 0;
        // 32..39 are the four hats as (sin, cos) of their angle, 0 when centred.
        float axes[kStickAxes] = {};
        std::copy(std::begin(state.axes), std::end(state.axes), axes);
        for (int32_t k = 0; k < 4; ++k) {
            if (state.hats[k] < 0) continue;
            // Hat angles are in hundredths of a degree. 9000 is a quarter turn, which gives sine 1
            // and cosine about 0; a negative angle means centred and leaves both at 0.
            const double a = state.hats[k] * 3.141592 / 18000.0;
            axes[32 + 2 * k] = float(std::sin(a));
            axes[33 + 2 * k] = float(std::cos(a));
        }
        // Values go in before the pad connects, so a newly found pad already has its first sample
        // when its event is posted.
        record.pad->UpdateValues(buttons, axes);
        record.pad->SetConnected(true);
    }
}

// Matches the new device list with g_Sticks by id. Known joysticks keep their record and pad, new
// ones take a free pad, and those no longer listed give theirs back.
void EnumerateSticks(const std::vector<PlatformPadDevice>& devices) {
    std::vector<StickDevice> fresh = ListSticks(devices);
    std::vector<StickDevice> kept;
    for (auto& record : fresh) {
        auto old = std::find_if(g_Sticks.begin(), g_Sticks.end(), [&](const StickDevice& s) { return s.id == record.id; });
        if (old != g_Sticks.end()) {
            kept.push_back(*old);
            // Each match is taken out of g_Sticks, so what remains there after the loop are the
            // joysticks that have gone.
            g_Sticks.erase(old);
            continue;
        }
        record.pad = TakeStickPad();
        if (record.pad != nullptr) {
            record.pad->SetDescription(record.name.c_str());
            record.pad->SetConnected(true);
        }
        kept.insert(kept.begin(), record);
    }
    for (auto& gone : g_Sticks) {
        if (gone.pad != nullptr) {
            gone.pad->SetConnected(false);
            gone.pad->SetDescription("");
            // The pad returned last is taken first, so a single joystick unplugged and plugged in
            // again gets its old slot.
            g_FreeStickPads.push_back(gone.pad);
        }
        PlatformGamepad_Close(gone.id);
    }
    g_Sticks = std::move(kept);
}

}  // namespace

void Gamepad_Init() {
    // A second start frees the pads and devices of the first before new ones are made.
    if (!g_Table.empty()) Gamepad_Shutdown();
    g_Supported = PlatformGamepad_Init();
    // Without the platform layer the device list is empty, but the table is still built, so slots
    // can be looked up and simply report unconnected pads.
    const std::vector<PlatformPadDevice> devices = g_Supported ? PlatformGamepad_List() : std::vector<PlatformPadDevice>{};
    if (g_NoDirectInput) {
        CreatePads(0, devices);
        return;
    }
    // CreatePads gives pads to the records in this list, so both the list and the free pads must
    // be ready before it is called.
    g_Sticks = ListSticks(devices);
    for (int32_t i = 0; i < GAMEPAD_STICK_PADS; ++i) g_StickPads.push_back(new Gamepad(kStickButtons, kStickAxes));
    // The first pad made is the first one taken.
    g_FreeStickPads.assign(g_StickPads.rbegin(), g_StickPads.rend());
    CreatePads(GAMEPAD_STICK_PADS, devices);
}

void Gamepad_DeviceChange() {
    if (g_Table.empty() || !g_Supported) return;
    const std::vector<PlatformPadDevice> devices = PlatformGamepad_List();
    DetectPadSlots(devices);
    if (!g_NoDirectInput) EnumerateSticks(devices);
}

// Entries can be null after Gamepad_ResizeTable has made the table longer, hence the check.
void Gamepad_AnnounceAll() {
    for (size_t slot = 0; slot < g_Table.size(); ++slot)
        if (g_Table[slot] != nullptr && g_Table[slot]->Connected()) Gamepad_PostConnection(true, int32_t(slot));
}

void Gamepad_PollPads() {
    if (g_Table.empty()) return;
    PlatformGamepad_Update();
    if (!g_NoDirectInput) PollSticks();
    if (!PadSlotsOn()) return;
    for (int32_t slot = 0; slot < GAMEPAD_PAD_SLOTS; ++slot) {
        if (!g_Table[size_t(slot)]->Connected()) continue;
        PlatformPadState state;
        if (PlatformGamepad_ReadController(g_PadDevice[slot], &state)) {
            UpdatePadSlot(slot, state);
        } else {
            // Unlike a joystick, a controller that cannot be read gives up its slot at once;
            // DetectPadSlots has to assign it one again.
            DropPadDevice(slot);
        }
    }
}

void Gamepad_Shutdown() {
    // The stick pads sit in the table too; each pad is freed once.
    for (Gamepad* pad : g_Table)
        if (std::find(g_StickPads.begin(), g_StickPads.end(), pad) == g_StickPads.end()) delete pad;
    for (Gamepad* pad : g_StickPads) delete pad;
    g_Table.clear();
    g_StickPads.clear();
    g_FreeStickPads.clear();
    g_Sticks.clear();
    std::fill(std::begin(g_PadDevice), std::end(g_PadDevice), -1);
    if (g_Supported) PlatformGamepad_Shutdown();
    g_Supported = false;
}

int32_t Gamepad_Count() { return int32_t(g_Table.size()); }

Gamepad* Gamepad_Get(int32_t slot) { return slot >= 0 && size_t(slot) < g_Table.size() ? g_Table[size_t(slot)] : nullptr; }

int32_t Gamepad_SlotOf(const Gamepad* pad) {
    const auto it = std::find(g_Table.begin(), g_Table.end(), pad);
    return it == g_Table.end() ? -1 : int32_t(it - g_Table.begin());
}

// Added entries are null until a pad is stored in them, and a negative count is treated as 0.
void Gamepad_ResizeTable(int32_t count) {
    if (count != int32_t(g_Table.size())) g_Table.resize(size_t(std::max(count, 0)), nullptr);
}

void Gamepad_PostConnection(bool discovered, int32_t slot) {
    // Each entry is a key, a number and a text. The event type is passed as text, the slot as a
    // number with a null text.
    const int32_t map = CreateDsMap(2, "event_type", 0.0, discovered ? "gamepad discovered" : "gamepad lost",
                                    "pad_index", double(slot), static_cast<const char*>(nullptr));
    PostAsyncMapEvent(map, kAsyncSystemEvent);
}

// Code 32769 becomes button 12 on a four-pad slot and button 0 on a joystick. Joysticks have their
// direction pad on the first hat: 32781 becomes 0x1021, the positive half of axis 33, which holds
// the cosine PollSticks stored and is positive when the hat points up. Named codes outside the
// sixteen buttons give 0, which is itself a valid button.
int32_t Gamepad_MapButton(int32_t pad, int32_t code) {
    if (code < kFirstNamedCode) return code;
    static constexpr int32_t kPadButtonOf[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    static constexpr int32_t kStickButtonOf[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x1021, 0x3021, 0x3020, 0x1020};
    const int32_t named = code - kFirstNamedCode - 1;  // gp_face1 (32769) is 0
    if (named < 0 || named >= 16) return 0;
    return pad < GAMEPAD_PAD_SLOTS ? kPadButtonOf[named] : kStickButtonOf[named];
}

// On a four-pad slot 32786 becomes 0x8001, axis 1 with its sign flipped by Gamepad::AxisValue.
// Results must not be mapped again: 0x8001 is above 32767 too and would come back as 0.
int32_t Gamepad_MapAxis(int32_t pad, int32_t code) {
    if (code < kFirstNamedCode) return code;
    static constexpr int32_t kPadAxisOf[] = {0, 0x8001, 2, 0x8003};
    static constexpr int32_t kStickAxisOf[] = {0, 1, 2, 5};
    const int32_t named = code - 32785;  // gp_axislh
    if (named < 0 || named >= 4) return 0;
    return pad < GAMEPAD_PAD_SLOTS ? kPadAxisOf[named] : kStickAxisOf[named];
}

bool Gamepad_IsSupported() { return g_Supported; }

void Gamepad_WarnNoXInput() {
    if (g_Supported || g_Warned) return;
    // Gamepad_Shutdown leaves this flag set, so a restart of the layer does not repeat the
    // message.
    g_Warned = true;
    dbg_csol->Output("!!!!! xinput1_3.dll not found. Gamepad support disabled");
}
