// Translation between SDL's keys and the runner's virtual-key codes.
#pragma once

#include <SDL.h>

struct PlatformKey {
    int key = 0;            // virtual-key code; 0 when the key has none
    bool extended = false;  // the right-hand key of a modifier pair
};

// The code a key event reports. Modifier keys give the generic code (16, 17,
// 18) with `extended` for the right-hand one; letters and digits follow the
// keyboard layout; the keypad gives its digits only while num lock is on.
PlatformKey PlatformKeys_FromSDL(SDL_Scancode scancode, SDL_Keycode keycode, bool numLock);
// A physical key for a virtual-key code (the left-hand key for 16, 17, 18);
// SDL_SCANCODE_UNKNOWN when there is none.
SDL_Scancode PlatformKeys_ToScancode(int key);
