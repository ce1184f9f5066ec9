/*
 * Maps SDL keys to virtual-key codes and back, with two constant tables for the keys that follow
 * no arithmetic run. Coming from SDL, modifiers, function keys and the keypad are settled first,
 * then the layout's letter or digit, then the physical position, and last the fixed table. The way
 * back is not an exact inverse: several SDL keys share one code, and one of them has to be picked.
 */
#include "platform/window/Platform_Keys.h"

namespace {

// Rows are searched in both directions. Where two keys share a code, as Return and keypad Enter
// share 13, PlatformKeys_ToScancode answers the earlier row, so the order of the rows matters.
struct ScanEntry {
    SDL_Scancode scancode;
    int key;
};

// Keys whose code does not depend on the keyboard layout.
constexpr ScanEntry kFixed[] = {
    {SDL_SCANCODE_BACKSPACE, 8},   {SDL_SCANCODE_TAB, 9},          {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13},   {SDL_SCANCODE_PAUSE, 19},       {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},     {SDL_SCANCODE_SPACE, 32},       {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_PAGEDOWN, 34},   {SDL_SCANCODE_END, 35},         {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},       {SDL_SCANCODE_UP, 38},          {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40},       {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},     {SDL_SCANCODE_LGUI, 91},        {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_APPLICATION, 93}, {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109},  {SDL_SCANCODE_KP_DIVIDE, 111},  {SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_COMMA, 188},     {SDL_SCANCODE_MINUS, 189},      {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, 191},     {SDL_SCANCODE_GRAVE, 192},      {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_BACKSLASH, 220}, {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222},
    {SDL_SCANCODE_NONUSBACKSLASH, 226},
};

// The keypad's digit keys and, with num lock off, the navigation key each
// stands for.
struct PadEntry {
    SDL_Scancode scancode;
    int digitKey;
    int navigationKey;
};
constexpr PadEntry kPad[] = {
    {SDL_SCANCODE_KP_0, 96, 45},  {SDL_SCANCODE_KP_1, 97, 35},  {SDL_SCANCODE_KP_2, 98, 40},
    {SDL_SCANCODE_KP_3, 99, 34},  {SDL_SCANCODE_KP_4, 100, 37}, {SDL_SCANCODE_KP_5, 101, 12},
    {SDL_SCANCODE_KP_6, 102, 39}, {SDL_SCANCODE_KP_7, 103, 36}, {SDL_SCANCODE_KP_8, 104, 38},
    {SDL_SCANCODE_KP_9, 105, 33}, {SDL_SCANCODE_KP_PERIOD, 110, 46},
};

}  // namespace

PlatformKey PlatformKeys_FromSDL(SDL_Scancode scancode, SDL_Keycode keycode, bool numLock) {
    switch (scancode) {
        case SDL_SCANCODE_LSHIFT: return {16, false};
        case SDL_SCANCODE_RSHIFT: return {16, true};
        case SDL_SCANCODE_LCTRL: return {17, false};
        case SDL_SCANCODE_RCTRL: return {17, true};
        case SDL_SCANCODE_LALT: return {18, false};
        case SDL_SCANCODE_RALT: return {18, true};
        default: break;
    }
    // The two runs of function keys lie apart among SDL's scancodes but join in the codes: F12
    // gives 123 and F13 gives 124.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return {112 + (scancode - SDL_SCANCODE_F1), false};
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return {124 + (scancode - SDL_SCANCODE_F13), false};
    for (const PadEntry& e : kPad) {
        if (e.scancode == scancode) return {numLock ? e.digitKey : e.navigationKey, false};
    }
    // Letters and digits follow the layout (a French keyboard's A key reports
    // 65 where a US one reports 81), as players expect of a game's keys.
    if (keycode >= 'a' && keycode <= 'z') return {static_cast<int>(keycode - 'a' + 'A'), false};
    if (keycode >= '0' && keycode <= '9') return {static_cast<int>(keycode), false};
    // Reached when the layout gives neither a letter nor a digit: the top-row 1 key of a French
    // keyboard has '&' as its keycode and still reports 49.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return {'A' + (scancode - SDL_SCANCODE_A), false};
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return {'1' + (scancode - SDL_SCANCODE_1), false};
    // SDL numbers 0 after 9, outside the run that starts at 1.
    if (scancode == SDL_SCANCODE_0) return {'0', false};
    for (const ScanEntry& e : kFixed) {
        if (e.scancode == scancode) return {e.key, false};
    }
    return {0, false};
}

// Also takes the sided codes 160 to 165, which PlatformKeys_FromSDL does not report; that one
// gives 16, 17 or 18 and the extended flag.
SDL_Scancode PlatformKeys_ToScancode(int key) {
    switch (key) {
        case 16: case 160: return SDL_SCANCODE_LSHIFT;
        case 161: return SDL_SCANCODE_RSHIFT;
        case 17: case 162: return SDL_SCANCODE_LCTRL;
        case 163: return SDL_SCANCODE_RCTRL;
        case 18: case 164: return SDL_SCANCODE_LALT;
        case 165: return SDL_SCANCODE_RALT;
        default: break;
    }
    if (key >= 'A' && key <= 'Z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - 'A'));
    if (key >= '1' && key <= '9') return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (key - '1'));
    if (key == '0') return SDL_SCANCODE_0;
    if (key >= 112 && key <= 123) return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (key - 112));
    if (key >= 124 && key <= 135) return static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + (key - 124));
    // Only the digit codes are matched here, so 37 goes on to the fixed table and answers the Left
    // key, not keypad 4.
    for (const PadEntry& e : kPad) {
        if (e.digitKey == key) return e.scancode;
    }
    // 12 is the one navigation code without a row in kFixed; without this line it would answer
    // SDL_SCANCODE_UNKNOWN.
    if (key == 12) return SDL_SCANCODE_KP_5;
    for (const ScanEntry& e : kFixed) {
        if (e.key == key) return e.scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}
