#include <cstring>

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

// The attributes of a property a script makes (writable, enumerable,
// configurable): the saved form keeps none, and a property read back with
// none could no longer be written, walked or deleted.
constexpr uint32_t kScriptPropertyFlags = 7;

// The name an entry is saved under: a property keyed by a text under that
// text, a variable keyed by its id under the variable's name. A node keyed by
// any other value (a number or an object used as a key) has no name a load
// could find it by, and is not saved.
const char* SavedName(const SVariableNode* node) {
    switch (node->key.Kind()) {
        case VALUE_STRING: {
            const char* text = TypedValue_GetText(node->key);
            return text != nullptr ? text : "";
        }
        case VALUE_INT32: return Variable_ShownName(nullptr, -1, node->key.i32);
        default: return nullptr;
    }
}

// The names an earlier writer gave the properties it could not name (it read
// their text's address as a variable id): no property is found by them.
bool NamesNothing(const char* name) {
    return std::strcmp(name, "<unknown variable>") == 0 || std::strcmp(name, "<unknown built-in variable>") == 0;
}

// A name of the object's own state ("[[Class]]", "[[Prototype]]",
// "[[Extensible]]", a hook): only the runner gives an object those, and a
// saved entry of such a name would choose the object's class, prototype or
// extensibility. A load gives no property of such a name.
bool NamesInternalState(const char* name) { return name[0] == '[' && name[1] == '['; }

// An object value the list holds before a load (the accessor of a built-in
// variable an instance is made with): a saved entry of that name holds no
// object to put in its place, and the built-in's value came with the record.
bool HoldsObject(const SVariableNode* node) { return node->value.Kind() == VALUE_OBJECT; }

}  // namespace

void CVariableList::Save(IBuffer* buffer) const {
    MakeDeferred();
    int32_t saved = 0;
    for (SVariableNode* head : buckets)
        for (SVariableNode* node = head; node != nullptr; node = node->next)
            if (SavedName(node) != nullptr) ++saved;
    TypedValue number = TypedValue_FromReal(saved);
    buffer->Write(BUFFER_S32, &number);
    for (SVariableNode* head : buckets) {
        for (SVariableNode* node = head; node != nullptr; node = node->next) {
            const char* name = SavedName(node);
            if (name == nullptr) continue;
            Buffer_WriteString(buffer, name);
            TypedValue_Save(node->value, buffer);
        }
    }
}

bool CVariableList::Load(IBuffer* buffer, SavedNames names) {
    const bool properties = names == SavedNames::Properties;
    if (properties) {
        // What the owner was made with stays (an instance's accessors); every
        // other property goes, as the saved list replaces them.
        MakeDeferred();
        for (SVariableNode* head : buckets) {
            for (SVariableNode* node = head; node != nullptr;) {
                SVariableNode* next = node->next;
                if (!HoldsObject(node)) Remove(node);
                node = next;
            }
        }
    } else {
        Clear();
    }
    TypedValue number = TypedValue_Undefined();
    if (buffer->Read(BUFFER_S32, &number) != 0) return false;
    int32_t entries = static_cast<int32_t>(number.real);
    for (int32_t i = 0; i < entries; ++i) {
        char* name = Buffer_ReadString(buffer);
        SVariableNode* node = nullptr;
        if (name != nullptr && properties) {
            // A name the list holds now is an object it was made with, or a
            // property read before: the newer of two of one name (the one
            // its bucket met first, so saved first) stands.
            if (NamesNothing(name) || NamesInternalState(name))
                dbg_csol->Output("WARNING: Load game failed to find variable \"%s\"\n", name);
            else if (VarList_FindByName(this, name) == nullptr)
                node = CVariableList_NewNameNode(name);
        } else if (name != nullptr) {
            const int32_t id = SavedNameId(name);
            if (id >= 0) {
                node = CVariableList_TakeNode();
                node->key = TypedValue_FromInt32(id);
                node->hash = id;
            } else {
                dbg_csol->Output("WARNING: Load game failed to find variable \"%s\"\n", name);
            }
        }
        bool ok;
        if (node == nullptr) {
            TypedValue skipped = TypedValue_Undefined();
            ok = TypedValue_Load(skipped, buffer);
            TypedValue_Free(skipped);
        } else {
            TypedValue_Free(node->value);
            ok = TypedValue_Load(node->value, buffer);
            if (properties) node->value.flags = kScriptPropertyFlags;
            Link(node);
        }
        MemoryManager::Free(name);
        // A saved game cut short ends the list rather than reading past it.
        if (!ok) return false;
    }
    return true;
}
