/*
 * Keeps a table of screen rectangles and turns pointers that are down inside them into key and
 * mouse button flags on the step side. IO_CreateVirtualKeys allocates the slots,
 * IO_AddVirtualButton fills free ones, and IO_UpdateVirtualKeys compares the slots hit now with
 * those hit at its previous call to tell press, hold and release apart. A slot is free when its
 * flags are 0, so deleting one leaves its other fields in place. Saving and loading pass the table
 * through a buffer, and a load replaces the table only after the whole record has been read.
 */
#include "input/IO_VirtualKeys.h"

#include "core/Code_Constant.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/Common_Utf8.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "data/IBuffer.h"
#include "input/IO_Main.h"

IOVirtualKey* g_IOVirtualKeys = nullptr;
int32_t g_IOVirtualKeyCount = 0;


// On failure the caller's value is left untouched.
bool IO_FindConstantReal(const char* name, double* value) {
    const TypedValue* found = Constant_Find(name);
    if (found == nullptr || found->Kind() != VALUE_REAL) return false;
    *value = found->real;
    return true;
}

namespace {

// Bit k is set when slot k was hit at the last update.
uint32_t g_PreviousHitMask = 0;
char* g_Texture = nullptr;

// Only the text is upper-cased, so the prefix must be given in capitals. A text shorter than the
// prefix fails at its terminator.
bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (std::toupper(static_cast<unsigned char>(*text)) != *prefix) return false;
    }
    return true;
}

int32_t ConstantValue(const char* name) {
    double value = 0.0;
    if (!IO_FindConstantReal(name, &value)) return 0;
    // The range is tested before the cast because converting a double that does not fit is
    // undefined.
    if (!std::isfinite(value) || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

// A "VK_" name gives the low 8 bits of its constant, and other text the code of its first byte:
// "A" gives 65, "12" gives 49. A result of 0 leaves the slot to its mouse button.
int32_t KeyFromText(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    if (StartsWithNoCase(text, "VK_")) return ConstantValue(text) & 0xFF;
    if (StartsWithNoCase(text, "MB_") || std::isspace(static_cast<unsigned char>(*text))) return 0;
    return static_cast<unsigned char>(*text);
}

int32_t ButtonFromText(const char* text) {
    if (text == nullptr || !StartsWithNoCase(text, "MB_")) return 0;
    return ConstantValue(text) & 0xFF;
}

// Each number is passed as a real in the buffer's own scratch value, whatever the valueType, so
// the previous scratch content is lost.
void Put(IBuffer* buffer, int32_t valueType, int32_t number) {
    TypedValue_Release(buffer->scratch);
    buffer->scratch.kind = VALUE_REAL;
    buffer->scratch.flags = 0;
    buffer->scratch.real = number;
    buffer->Write(valueType, &buffer->scratch);
}

bool Get(IBuffer* buffer, int32_t valueType, int32_t* out) {
    TypedValue_Free(buffer->scratch);
    if (buffer->Read(valueType, &buffer->scratch) != 0 || buffer->scratch.Kind() != VALUE_REAL) return false;
    *out = static_cast<int32_t>(buffer->scratch.real);
    return true;
}

// Hit-testable slots in use.
int32_t HitSlots() { return g_IOVirtualKeyCount < IO_VIRTUAL_KEY_HIT_SLOTS ? g_IOVirtualKeyCount : IO_VIRTUAL_KEY_HIT_SLOTS; }

// Exactly one flag is raised per change or hold, and none is cleared, so input from the real
// keyboard and mouse survives. A key hit in steps 1 to 3 gives pressed, held, held, and released
// in step 4.
void ApplyEdges(uint8_t* pressed, uint8_t* held, uint8_t* released, bool hit, bool change) {
    if (hit && change) *pressed = 1;
    if (hit && !change) *held = 1;
    if (change && !hit) *released = 1;
}

}  // namespace

void IO_CreateVirtualKeys() {
    // Also drops the stored texture name, so IO_SetVirtualKeyTexture has to come after creation.
    IO_FreeVirtualKeys();
    g_IOVirtualKeys = new IOVirtualKey[IO_VIRTUAL_KEY_SLOTS];
    g_IOVirtualKeyCount = IO_VIRTUAL_KEY_SLOTS;
    for (int32_t i = 0; i < IO_VIRTUAL_KEY_SLOTS; ++i) {
        g_IOVirtualKeys[i] = IOVirtualKey{};
        g_IOVirtualKeys[i].id = static_cast<int16_t>(i);
    }
    g_PreviousHitMask = 0;
}

void IO_FreeVirtualKeys() {
    delete[] g_IOVirtualKeys;
    g_IOVirtualKeys = nullptr;
    g_IOVirtualKeyCount = 0;
    MemoryManager::Free(g_Texture);
    g_Texture = nullptr;
}

int32_t IO_FindFreeVirtualKey() {
    for (int32_t i = 0; g_IOVirtualKeys != nullptr && i < g_IOVirtualKeyCount; ++i) {
        // Tests the whole flags field, while the hit test looks only at IO_VK_IN_USE: a slot with
        // just another bit set is neither free nor hit.
        if (g_IOVirtualKeys[i].flags == 0) return i;
    }
    return -1;
}

void IO_DeleteVirtualKey(int32_t index) {
    if (g_IOVirtualKeys != nullptr && index >= 0 && index < g_IOVirtualKeyCount) g_IOVirtualKeys[index].flags = 0;
}

void IO_ClearVirtualKeys() {
    for (int32_t i = 0; g_IOVirtualKeys != nullptr && i < g_IOVirtualKeyCount; ++i) g_IOVirtualKeys[i].flags = 0;
}

void IO_SetVirtualKeyTexture(const char* name) {
    MemoryManager::Free(g_Texture);
    g_Texture = String_Duplicate(name);
}

void IO_PlatformVirtualButtons() {}

// The slot keeps the id it already had. With x 10 and w 50, x2 becomes 60 and columns 10 to 59
// belong to the button.
bool IO_AddVirtualButton(int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v, const char* keyText,
                         const char* buttonText) {
    int32_t slot = IO_FindFreeVirtualKey();
    if (slot < 0) return false;
    IOVirtualKey& k = g_IOVirtualKeys[slot];
    k.x1 = x;
    k.y1 = y;
    k.width = w;
    k.height = h;
    k.u = u;
    k.v = v;
    // Sums of outside values wrap instead of overflowing.
    k.x2 = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(w));
    k.y2 = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(h));
    k.key = KeyFromText(keyText);
    k.button = ButtonFromText(buttonText);
    k.flags = IO_VK_IN_USE;
    return true;
}

// Meant to run once per input stage: it uses up the down states in g_PointerPrevious, so a second
// call without a fresh copy would see no hits and raise releases.
void IO_UpdateVirtualKeys(const float* guiInverse) {
    if (g_IOVirtualKeys == nullptr) return;
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* m = guiInverse != nullptr ? guiInverse : kIdentity;
    int32_t slots = HitSlots();
    // One bit per slot, which is why HitSlots stops at 32.
    uint32_t mask = 0;
    for (IOPointer& p : g_PointerPrevious) {
        if ((p.state & IO_POINTER_DOWN) == 0) continue;
        float fx = static_cast<float>(p.x), fy = static_cast<float>(p.y);
        // A row vector times the matrix, so the translation sits in m[12] and m[13]. With a scale
        // of 0.5 and no translation, x 101 becomes 50.5 and is cut to 50.
        double gx = std::trunc(fx * m[0] + fy * m[4] + m[12]);
        double gy = std::trunc(fx * m[1] + fy * m[5] + m[13]);
        for (int32_t k = 0; k < slots; ++k) {
            const IOVirtualKey& key = g_IOVirtualKeys[k];
            if ((key.flags & IO_VK_IN_USE) == 0) continue;
            // The loop goes on after a hit, so one pointer can press several overlapping keys.
            if (key.x1 <= gx && gx < key.x2 && key.y1 <= gy && gy < key.y2) mask |= 1u << k;
        }
        p.state = 0;  // each report of a pointer going down is used once
    }
    // With slots 0 and 1 hit before and 1 and 2 now, bits 0 and 2 differ: slot 0 is released, slot
    // 1 held and slot 2 pressed.
    uint32_t changed = mask ^ g_PreviousHitMask;
    for (int32_t k = 0; k < slots; ++k) {
        const IOVirtualKey& key = g_IOVirtualKeys[k];
        if ((key.flags & IO_VK_IN_USE) == 0) continue;
        bool hit = (mask >> k) & 1u;
        bool change = (changed >> k) & 1u;
        // IO_LoadState accepts any number as key or button, so these range checks keep the table
        // indexes in bounds.
        if (key.key > 0 && key.key < IO_KEY_COUNT) {
            ApplyEdges(&g_IOKeyPressed[key.key], &g_IOKeyHeld[key.key], &g_IOKeyReleased[key.key], hit, change);
        } else if (key.key == 0 && key.button >= 1 && key.button <= IO_MOUSE_BUTTONS) {
            // Device 0 owns the first three entries of the mouse tables, so the button alone gives
            // the index.
            int b = key.button - 1;
            ApplyEdges(&g_IOMousePressed[b], &g_IOMouseHeld[b], &g_IOMouseReleased[b], hit, change);
        }
    }
    g_PreviousHitMask = mask;
}

// The order of fields is the format: IO_LoadState reads them back in the same sequence, so both
// change together. Without a table a count of 0 is written.
bool IO_SaveState(IBuffer* buffer) {
    Put(buffer, BUFFER_S32, IO_VIRTUAL_KEY_STATE_VERSION);
    Put(buffer, BUFFER_S32, g_IOVirtualKeys != nullptr ? g_IOVirtualKeyCount : 0);
    for (int32_t i = 0; g_IOVirtualKeys != nullptr && i < g_IOVirtualKeyCount; ++i) {
        const IOVirtualKey& k = g_IOVirtualKeys[i];
        // Flags above 32767 go out as negative numbers, and the cast to uint16_t on loading
        // restores them.
        Put(buffer, BUFFER_S16, static_cast<int16_t>(k.flags));
        Put(buffer, BUFFER_S16, k.id);
        for (int32_t value : {k.x1, k.y1, k.x2, k.y2, k.width, k.height, k.u, k.v, k.key}) Put(buffer, BUFFER_S32, value);
        Put(buffer, BUFFER_S32, k.button);
    }
    return true;
}

bool IO_LoadState(IBuffer* buffer) {
    int32_t version = 0, count = 0;
    if (!Get(buffer, BUFFER_S32, &version) || version != IO_VIRTUAL_KEY_STATE_VERSION) return false;
    if (!Get(buffer, BUFFER_S32, &count)) return false;
    // The table holds 128 slots: a record with more is refused, and a short
    // record changes nothing.
    if (count > IO_VIRTUAL_KEY_SLOTS) return false;
    if (count < 0) count = 0;
    IOVirtualKey loaded[IO_VIRTUAL_KEY_SLOTS] = {};
    for (int32_t i = 0; i < count; ++i) {
        IOVirtualKey& k = loaded[i];
        int32_t flags = 0, id = 0;
        if (!Get(buffer, BUFFER_S16, &flags) || !Get(buffer, BUFFER_S16, &id)) return false;
        k.flags = static_cast<uint16_t>(flags);
        k.id = static_cast<int16_t>(id);
        for (int32_t* field : {&k.x1, &k.y1, &k.x2, &k.y2, &k.width, &k.height, &k.u, &k.v, &k.key, &k.button}) {
            if (!Get(buffer, BUFFER_S32, field)) return false;
        }
    }
    if (g_IOVirtualKeys == nullptr) {
        // All 128 slots are allocated whatever the count, because the loop below writes every one.
        g_IOVirtualKeys = new IOVirtualKey[IO_VIRTUAL_KEY_SLOTS];
    }
    for (int32_t i = 0; i < IO_VIRTUAL_KEY_SLOTS; ++i) {
        g_IOVirtualKeys[i] = i < count ? loaded[i] : IOVirtualKey{};
        if (i >= count) g_IOVirtualKeys[i].id = static_cast<int16_t>(i);
    }
    // Searches and hit tests now cover only the loaded slots: after a record of 5,
    // IO_FindFreeVirtualKey looks at slots 0 to 4.
    g_IOVirtualKeyCount = count;
    return true;
}

