// On-screen virtual keys: rectangles that act as a keyboard key or a mouse
// button while a pointer is down inside them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/Hook.h"

class IBuffer;

constexpr int32_t IO_VIRTUAL_KEY_SLOTS = 128;
constexpr int32_t IO_VIRTUAL_KEY_HIT_SLOTS = 32;  // only these take part in hit tests
constexpr int32_t IO_VIRTUAL_KEY_STATE_VERSION = 851;
constexpr uint16_t IO_VK_IN_USE = 1;
constexpr uint16_t IO_VK_VISIBLE = 2;

struct IOVirtualKey {
    uint16_t flags;
    int16_t id;
    int32_t x1, y1, x2, y2;  // x2, y2 exclusive
    int32_t width, height;
    int32_t u, v;
    int32_t key;     // 1..255, or 0 for a mouse button
    int32_t button;  // 1..3 of mouse device 0 when key is 0
};

// Null outside IO_Init .. IO_End.
extern IOVirtualKey* g_IOVirtualKeys;
extern int32_t g_IOVirtualKeyCount;

void IO_CreateVirtualKeys();
void IO_FreeVirtualKeys();
// First slot whose flags are 0, or -1.
int32_t IO_FindFreeVirtualKey();
void IO_DeleteVirtualKey(int32_t index);
void IO_ClearVirtualKeys();
// The hit test of the input stage: adds key and button edges to the step. The touches are hit
// through `guiInverse` (window pixels to GUI coordinates, see IO_StartStep); null: the identity.
void IO_UpdateVirtualKeys(const float* guiInverse);
bool IO_SaveState(IBuffer* buffer);
bool IO_LoadState(IBuffer* buffer);

// Fills a free slot from the values of one ini button; false when no slot is free.
bool IO_AddVirtualButton(int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v, const char* keyText,
                         const char* buttonText);
// Keeps the "TEXTURE" name of the ini section (stored, not drawn).
void IO_SetVirtualKeyTexture(const char* name);
// Runs after virtual buttons are loaded; nothing to do on this platform.
void IO_PlatformVirtualButtons();

// Reads the section "IO_VIRTUAL_BUTTONS" of options.ini. Works with any ini
// reader that has ReadInt and ReadString (section, key, default).
template <class Ini>
void IO_LoadVirtualButtons(const Ini& ini) {
    int32_t n = ini.ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    const char* texture = ini.ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr);
    if (texture != nullptr) IO_SetVirtualKeyTexture(texture);
    for (int32_t i = 0; i < n && i < IO_VIRTUAL_KEY_SLOTS; ++i) {
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        IO_AddVirtualButton(ini.ReadInt(section, "X", 0), ini.ReadInt(section, "Y", 0), ini.ReadInt(section, "W", 0),
                            ini.ReadInt(section, "H", 0), ini.ReadInt(section, "U", 0), ini.ReadInt(section, "V", 0),
                            ini.ReadString(section, "KEY", nullptr), ini.ReadString(section, "BUTTON", nullptr));
    }
    IO_PlatformVirtualButtons();
}



// The value of a named constant that is a real (key names in options.ini).
bool IO_FindConstantReal(const char* name, double* value);
