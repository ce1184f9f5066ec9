/*
 * Writes the global variables as a slot count, the slot values, a flag count and the flags, and
 * reads them back in that same order. The stream has no names or markers, so saving and loading
 * must change together. Loading works in place: when it returns false partway, what was already
 * read stays loaded.
 */
#include "core/Code_Variable.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/TypedValue_Convert.h"
#include "data/IBuffer.h"
#include "world/Instance_Base.h"
#include "world/Code_Variable_Save.h"
#include "data/TypedValue_Save.h"

// ---- saved games ----------------------------------------------------------

namespace {

void WriteInt(IBuffer* buffer, int32_t v) {
    TypedValue number = TypedValue_FromReal(v);
    buffer->Write(BUFFER_S32, &number);
}

bool ReadInt(IBuffer* buffer, int32_t* v) {
    TypedValue number = TypedValue_Undefined();
    if (buffer->Read(BUFFER_S32, &number) != 0) return false;
    *v = static_cast<int32_t>(number.real);
    return true;
}

// Zero without a global object, which keeps the slot loops from touching a null g_pGlobal.
int32_t GlobalSlotCount() { return g_pGlobal != nullptr ? g_pGlobal->slotCount : 0; }

}  // namespace

void Variable_SaveGlobals(IBuffer* buffer) {
    int32_t count = GlobalSlotCount();
    WriteInt(buffer, count);
    for (int32_t i = 0; i < count; ++i) TypedValue_Save(*g_pGlobal->GetVariableSlot(i), buffer);
    WriteInt(buffer, g_VariableFlagsLength);
    for (int32_t i = 0; i < g_VariableFlagsLength; ++i) WriteInt(buffer, g_VariableFlags[i]);
}

bool Variable_LoadGlobals(IBuffer* buffer) {
    int32_t count = 0;
    if (!ReadInt(buffer, &count)) return false;
    if (count != GlobalSlotCount()) {
        Error_RuntimeError("Save game format has changed");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        TypedValue* slot = g_pGlobal->GetVariableSlot(i);
        // The old value is released first, since the load writes over the slot.
        TypedValue_Free(*slot);
        if (!TypedValue_Load(*slot, buffer)) return false;
    }
    int32_t length = 0;
    // The flag table holds one byte per user variable id; a length beyond
    // what the buffer can hold is damage, not a table.
    if (!ReadInt(buffer, &length) || length < 0 || length > buffer->size) return false;
    if (g_VariableFlags != nullptr) MemoryManager::Free(g_VariableFlags);
    g_VariableFlags = nullptr;
    // Pointer and length are reset together, so an empty table ends as null with length 0.
    g_VariableFlagsLength = 0;
    if (length == 0) return true;
    // Cleared memory means that flags not reached by a failed read are 0.
    g_VariableFlags = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(static_cast<size_t>(length)));
    g_VariableFlagsLength = length;
    for (int32_t i = 0; i < length; ++i) {
        int32_t flag = 0;
        if (!ReadInt(buffer, &flag)) return false;
        // Any nonzero number is stored as 1, so a saved 4 loads as 1.
        g_VariableFlags[i] = flag != 0 ? 1 : 0;
    }
    return true;
}
