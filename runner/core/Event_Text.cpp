/*
 * Turns an event's type and number into the wording that error reports print. EventDescription
 * picks the phrase by type and, where the number matters, prints it or passes it to the matching
 * helper for the part that varies. Types and numbers without a wording get a placeholder in angle
 * brackets, so no path answers null. The static buffers are shared by all callers, so a text must
 * be printed or copied before the same function runs again.
 */
#include "core/Event_Text.h"

#include <cstdio>

#include "core/Event_Types.h"
#include "core/Report_Names.h"

namespace {

// A null pointer given to the %s of snprintf is undefined behavior, so an index without a name
// becomes a visible text here.
const char* ObjectNameOrUndefined(int32_t index) {
    const char* name = g_ObjectReportNames.Get(index);
    return name != nullptr ? name : "<undefined>";
}

}  // namespace

// Looks for a fixed name first and formats the digit, letter, keypad and function key ranges only
// when there is none. Every branch writes the buffer, so no text of an earlier call remains in the
// answer.
const char* EventKeyName(int key) {
    static char buffer[64];
    const char* name = nullptr;
    switch (key) {
        case 0: name = "<no key>"; break;
        case 1: name = "<any key>"; break;
        case 8: name = "<Backspace>"; break;
        case 9: name = "<Tab>"; break;
        case 13: name = "<Enter>"; break;
        case 16: name = "<Shift>"; break;
        case 17: name = "<Ctrl>"; break;
        case 18: name = "<Alt>"; break;
        case 27: name = "<Escape>"; break;
        case 32: name = "<Space>"; break;
        case 33: name = "<Page Up>"; break;
        case 34: name = "<Page Down>"; break;
        case 35: name = "<End>"; break;
        case 36: name = "<Home>"; break;
        case 37: name = "<Left>"; break;
        case 38: name = "<Up>"; break;
        case 39: name = "<Right>"; break;
        case 40: name = "<Down>"; break;
        case 45: name = "<Insert>"; break;
        case 46: name = "<Delete>"; break;
        case 106: name = "Keypad *"; break;
        case 107: name = "Keypad +"; break;
        case 109: name = "Keypad -"; break;
        case 110: name = "Keypad ."; break;
        case 111: name = "Keypad /"; break;
        default: break;
    }
    if (name != nullptr) {
        std::snprintf(buffer, sizeof buffer, "%s", name);
    } else if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        // Digits and capital letters have their ASCII codes as key numbers, so %c prints the key
        // itself: 65 gives "A-key".
        std::snprintf(buffer, sizeof buffer, "%c-key", key);
    } else if (key >= 96 && key <= 105) {
        std::snprintf(buffer, sizeof buffer, "Keypad-%d", key - 96);
    } else if (key >= 112 && key <= 123) {
        // Function keys count from 1: 112 gives "F1" and 123 gives "F12".
        std::snprintf(buffer, sizeof buffer, "F%d", key - 111);
    } else {
        // Codes between the ranges end here, such as 108, which lies between the keypad's + and -.
        std::snprintf(buffer, sizeof buffer, "<unknown>");
    }
    return buffer;
}

// Each table covers one range of numbers, whose lower bound is subtracted to get the index: 18
// gives kJoystick1[2], "Joystick 1 Up". A range and its table's length must change together, or
// the index runs past the table. Numbers in the gaps, such as 12 to 15 or 20, reach the last
// return.
const char* EventMouseName(int number) {
    static const char* const kBasic[] = {"Left Button",    "Right Button",   "Middle Button",   "No Button",
                                         "Left Pressed",   "Right Pressed",  "Middle Pressed",  "Left Released",
                                         "Right Released", "Middle Released", "Mouse Enter",    "Mouse Leave"};
    static const char* const kJoystick1[] = {"Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up",
                                             "Joystick 1 Down"};
    static const char* const kJoystick2[] = {"Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up",
                                             "Joystick 2 Down"};
    static const char* const kGlobal[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                          "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                          "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    static char buffer[64];
    if (number >= 0 && number <= 11) return kBasic[number];
    if (number >= 16 && number <= 19) return kJoystick1[number - 16];
    if (number >= 21 && number <= 28) {
        // Joystick buttons count from 1: 21 gives button 1 and 28 gives button 8.
        std::snprintf(buffer, sizeof buffer, "Joystick 1 Button %d", number - 20);
        return buffer;
    }
    if (number >= 31 && number <= 34) return kJoystick2[number - 31];
    if (number >= 36 && number <= 43) {
        std::snprintf(buffer, sizeof buffer, "Joystick 2 Button %d", number - 35);
        return buffer;
    }
    if (number >= 50 && number <= 58) return kGlobal[number - 50];
    if (number == 60) return "Mouse Wheel Up";
    if (number == 61) return "Mouse Wheel Down";
    return "<unknown>";
}

const char* EventOtherName(int number) {
    static const char* const kFirst[] = {"Outside Room",  "Intersect Boundary", "Game Start", "Game End",
                                         "Room Start",    "Room End",           "No More Lives",
                                         "Animation End", "End Of Path",        "No More Health"};
    static char buffer[64];
    if (number >= 0 && number <= 9) return kFirst[number];
    if (number >= 10 && number <= 25) {
        // User events count from 0, unlike the joystick buttons: 10 gives "User Defined 0" and 25
        // gives "User Defined 15".
        std::snprintf(buffer, sizeof buffer, "User Defined %d", number - 10);
        return buffer;
    }
    if (number == 30) return "Close Button";
    if (number >= 40 && number <= 47) {
        std::snprintf(buffer, sizeof buffer, "Outside View %d", number - 40);
        return buffer;
    }
    if (number >= 50 && number <= 57) {
        std::snprintf(buffer, sizeof buffer, "Boundary View %d", number - 50);
        return buffer;
    }
    if (number == 58) return "Animation Update";
    return "<unknown>";
}

// Answers literals only, so these texts outlast later calls; 64 and 65 have no name.
const char* EventAsyncName(int number) {
    switch (number) {
        case 60: return "Image Loaded";
        case 61: return "Sound Loaded";
        case 62: return "HTTP";
        case 63: return "Dialog";
        case 66: return "IAP";
        case 67: return "Cloud";
        case 68: return "Networking";
        case 69: return "Steam";
        case 70: return "Social";
        case 71: return "Push";
        case 72: return "Save-Load";
        case 73: return "Audio Recording";
        case 74: return "Audio Playback";
        case 75: return "System Event";
        default: return "<unknown>";
    }
}

const char* EventDescription(int type, int number) {
    // Separate from the helpers' buffers, so their text can be read while this one is written.
    // snprintf cuts a longer text, such as one with a very long object name, and still terminates
    // it.
    static char buffer[512];
    switch (type) {
        case EV_CREATE: std::snprintf(buffer, sizeof buffer, "Create Event"); break;
        case EV_DESTROY: std::snprintf(buffer, sizeof buffer, "Destroy Event"); break;
        case EV_ALARM: std::snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", number); break;
        case EV_STEP: std::snprintf(buffer, sizeof buffer, " Step Event%d", number); break;
        case EV_COLLISION: std::snprintf(buffer, sizeof buffer, " Step Event%s", ObjectNameOrUndefined(number)); break;
        case EV_KEYBOARD:
            std::snprintf(buffer, sizeof buffer, "Keyboard Event for %s Key", EventKeyName(number));
            break;
        case EV_MOUSE: std::snprintf(buffer, sizeof buffer, "Mouse Event for %s", EventMouseName(number)); break;
        case EV_OTHER:
            // Both groups arrive as EV_OTHER and part at 60: EventOtherName knows no number above
            // 58, EventAsyncName none below 60. So 62 gives "Async Event: HTTP".
            if (number >= 60) {
                std::snprintf(buffer, sizeof buffer, "Async Event: %s", EventAsyncName(number));
            } else {
                std::snprintf(buffer, sizeof buffer, "Other Event: %s", EventOtherName(number));
            }
            break;
        case EV_DRAW: std::snprintf(buffer, sizeof buffer, "Draw Event"); break;
        case EV_KEYPRESS:
            std::snprintf(buffer, sizeof buffer, "Key Press Event for %s Key", EventKeyName(number));
            break;
        case EV_KEYRELEASE:
            std::snprintf(buffer, sizeof buffer, "Key Release Event for %s Key", EventKeyName(number));
            break;
        // EV_TIMELINE_MOMENT would land here too, but Error_Report builds its timeline header
        // without calling this function.
        default: std::snprintf(buffer, sizeof buffer, "<Unknown Event>"); break;
    }
    return buffer;
}
