#include "core/Code_Variable.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/TypedValue_Convert.h"
#include "data/IBuffer.h"
#include "world/Variable_List.h"
#include "data/TypedValue_Save.h"

namespace {

// The id a saved name has in the game loading it: Save names an entry as a
// variable of an object, which a game that names its variables by scope finds
// in its instance list (or among the names given at run time).
int32_t SavedNameId(const char* name) { return Variable_FindUserId(name, TARGET_SELF); }

}  // namespace

void CVariableList::Save(IBuffer* buffer) const {
    TypedValue number = TypedValue_FromReal(count);
    buffer->Write(BUFFER_S32, &number);
    for (SVariableNode* head : buckets) {
        for (SVariableNode* node = head; node != nullptr; node = node->next) {
            Buffer_WriteString(buffer, Variable_ShownName(nullptr, -1, node->key.i32));
            TypedValue_Save(node->value, buffer);
        }
    }
}

bool CVariableList::Load(IBuffer* buffer) {
    Clear();
    TypedValue number = TypedValue_Undefined();
    if (buffer->Read(BUFFER_S32, &number) != 0) return false;
    int32_t entries = static_cast<int32_t>(number.real);
    for (int32_t i = 0; i < entries; ++i) {
        char* name = Buffer_ReadString(buffer);
        int32_t id = name != nullptr ? SavedNameId(name) : -1;
        bool ok;
        if (id < 0) {
            dbg_csol->Output("WARNING: Load game failed to find variable \"%s\"\n", name != nullptr ? name : "");
            TypedValue skipped = TypedValue_Undefined();
            ok = TypedValue_Load(skipped, buffer);
            TypedValue_Free(skipped);
        } else {
            SVariableNode* node = CVariableList_TakeNode();
            node->key = TypedValue_FromInt32(id);
            node->hash = id;
            ok = TypedValue_Load(node->value, buffer);
            Link(node);
        }
        MemoryManager::Free(name);
        // A saved game cut short ends the list rather than reading past it.
        if (!ok) return false;
    }
    return true;
}
