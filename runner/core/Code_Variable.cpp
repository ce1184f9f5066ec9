#include "core/Code_Variable.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/Common_Hash.h"
#include "core/Common_Utf8.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Container_View.h"
#include "core/Core_Settings.h"

BuiltinVariableEntry g_BuiltinVariables[BUILTIN_VARIABLE_MAX] = {};
int32_t g_BuiltinVariableCount = 0;
uint32_t g_BuiltinVariableGeneration = 1;
bool g_VariableMissingTarget = false;
bool g_ScopedVariableNames = false;
uint8_t* g_VariableFlags = nullptr;
int32_t g_VariableFlagsLength = 0;

namespace {

// A list of names by position. Past a few names a lookup goes through an
// index by hash, which answers what a scan from the first position would:
// the lowest position holding an equal name. The index is made afresh at the
// first lookup after a name was set in place, and takes appended names as
// they come.
struct SNameArray {
    char** names = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t* index = nullptr;  // positions by hash, -1 for none; null while not made
    int32_t indexCapacity = 0;  // a power of two, at least twice count
};

SNameArray g_VariableNames;    // position p: the name of id 100000 + p
SNameArray g_GlobalNames;      // scoped lists: slot n
SNameArray g_InstanceNames;
// A game that names its variables by scope: the names asked for at run time
// that the list of their scope lacks. Position p is slot g_UnlistedFirst + p,
// past every slot of every scope, so a value stored under such a name never
// lands on a variable the game's code reads by number.
SNameArray g_UnlistedNames;
int32_t g_UnlistedFirst = -1;  // known once the first such name is given its id

// Local names of the code units that have locals.
struct SLocalNames {
    char* codeName;
    SNameArray names;
};
SLocalNames* g_LocalNames = nullptr;
int32_t g_LocalNamesCount = 0;

void FreeLocalNames();

// Names up to this many are scanned.
constexpr int32_t kNameIndexFrom = 8;

void DropIndex(SNameArray& array) {
    delete[] array.index;
    array.index = nullptr;
    array.indexCapacity = 0;
}

uint32_t NameHash(const char* name) { return TextHash_Bytes(name, std::strlen(name)); }

// Enters position p unless a lower position holds the same name.
void IndexPut(SNameArray& array, int32_t p) {
    const char* name = array.names[p];
    if (name == nullptr) return;
    const uint32_t mask = static_cast<uint32_t>(array.indexCapacity - 1);
    for (uint32_t i = NameHash(name) & mask;; i = (i + 1) & mask) {
        const int32_t at = array.index[i];
        if (at < 0) {
            array.index[i] = p;
            return;
        }
        if (std::strcmp(array.names[at], name) == 0) return;
    }
}

void MakeIndex(SNameArray& array) {
    DropIndex(array);
    int32_t capacity = 16;
    while (capacity < array.count * 2) capacity *= 2;
    array.index = new int32_t[static_cast<size_t>(capacity)];
    std::fill(array.index, array.index + capacity, -1);
    array.indexCapacity = capacity;
    for (int32_t p = 0; p < array.count; ++p) IndexPut(array, p);
}

void FreeNames(SNameArray& array) {
    for (int32_t i = 0; i < array.count; ++i) {
        if (array.names[i] != nullptr) MemoryManager::Free(array.names[i]);
    }
    if (array.names != nullptr) MemoryManager::Free(array.names);
    DropIndex(array);
    array = SNameArray{};
}

void SizeNames(SNameArray& array, int32_t count) {
    FreeNames(array);
    if (count <= 0) return;
    array.names = static_cast<char**>(MEMORY_ALLOC_CLEAR(sizeof(char*) * static_cast<size_t>(count)));
    // A list that could not be had stays empty rather than claiming slots it lacks.
    if (array.names != nullptr) array.count = array.capacity = count;
}

// Sets the name at a position (the index is made again when next needed).
void SetNameAt(SNameArray& array, int32_t p, const char* name) {
    if (array.names[p] != nullptr) MemoryManager::Free(array.names[p]);
    array.names[p] = String_Duplicate(name);
    DropIndex(array);
}

// Appends a name no position holds yet.
void AppendName(SNameArray& array, const char* name) {
    if (array.count >= array.capacity) {
        int32_t grown = array.capacity > 0 ? array.capacity * 2 : 64;
        MEMORY_SETLENGTH(&array.names, sizeof(char*) * static_cast<size_t>(grown));
        array.capacity = grown;
    }
    array.names[array.count] = String_Duplicate(name);
    ++array.count;
    if (array.index == nullptr) return;
    if (array.count * 2 > array.indexCapacity) MakeIndex(array);
    else IndexPut(array, array.count - 1);
}

int32_t FindIndexed(SNameArray& array, const char* name) {
    if (array.index == nullptr) MakeIndex(array);
    const uint32_t mask = static_cast<uint32_t>(array.indexCapacity - 1);
    for (uint32_t i = NameHash(name) & mask;; i = (i + 1) & mask) {
        const int32_t at = array.index[i];
        if (at < 0) return -1;
        if (std::strcmp(array.names[at], name) == 0) return at;
    }
}

// The lowest position holding the name, or -1.
inline int32_t FindName(SNameArray& array, const char* name) {
    if (name == nullptr) return -1;
    if (array.count > kNameIndexFrom) return FindIndexed(array, name);
    for (int32_t i = 0; i < array.count; ++i) {
        if (array.names[i] != nullptr && std::strcmp(array.names[i], name) == 0) return i;
    }
    return -1;
}

}  // namespace

// ---- built-in variable table ----------------------------------------------

void BuiltinVariable_Add(const char* name, TBuiltinVariableGet getter, TBuiltinVariableSet setter) {
    if (g_BuiltinVariableCount >= BUILTIN_VARIABLE_MAX) {
        // No message-box service exists on this platform layer; the error
        // console carries the same text.
        rel_csol->Output("INTERNAL ERROR: Adding too many variables\n");
        return;
    }
    BuiltinVariableEntry& entry = g_BuiltinVariables[g_BuiltinVariableCount];
    if (entry.name != nullptr) MemoryManager::Free(entry.name);
    entry.name = String_Duplicate(name);
    entry.getter = getter;
    entry.setter = setter;
    entry.settable = setter != nullptr;
    ++g_BuiltinVariableCount;
}

int32_t BuiltinVariable_Find(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        if (g_BuiltinVariables[i].name != nullptr && std::strcmp(g_BuiltinVariables[i].name, name) == 0) return i;
    }
    return -1;
}

const char* BuiltinVariable_Name(int32_t index) {
    if (index < 0 || index >= g_BuiltinVariableCount) return "<unknown built-in variable>";
    return g_BuiltinVariables[index].name;
}

void BuiltinVariable_Clear() {
    for (BuiltinVariableEntry& entry : g_BuiltinVariables) {
        if (entry.name != nullptr) MemoryManager::Free(entry.name);
        entry = BuiltinVariableEntry{};
    }
    g_BuiltinVariableCount = 0;
    ++g_BuiltinVariableGeneration;
    if (g_VariableFlags != nullptr) MemoryManager::Free(g_VariableFlags);
    g_VariableFlags = nullptr;
    g_VariableFlagsLength = 0;
}

// ---- name lists -----------------------------------------------------------

int32_t Variable_FindGlobalId(const char* name) {
    int32_t position = FindName(g_VariableNames, name);
    return position < 0 ? -1 : VARIABLE_ID_FIRST_USER + position;
}

int32_t Variable_GlobalId(const char* name) {
    int32_t found = Variable_FindGlobalId(name);
    if (found >= 0) return found;
    AppendName(g_VariableNames, name != nullptr ? name : "");
    return VARIABLE_ID_FIRST_USER + g_VariableNames.count - 1;
}

int32_t Variable_UserNameCount() {
    if (!g_ScopedVariableNames) return g_VariableNames.count;
    return g_UnlistedNames.count > 0 ? g_UnlistedFirst + g_UnlistedNames.count : 0;
}

int32_t Variable_Id(const char* name) {
    int32_t builtin = BuiltinVariable_Find(name);
    return builtin >= 0 ? builtin : Variable_GlobalId(name);
}

void Variable_AllocNames(int32_t globalCount, int32_t instanceCount, int32_t /*localCount*/) {
    SizeNames(g_GlobalNames, globalCount);
    SizeNames(g_InstanceNames, instanceCount);
}

int32_t Variable_SetName(const char* name, int32_t scope, int32_t slot) {
    if (scope == -6) return BuiltinVariable_Find(name);
    // A slot whose id would pass the largest id names no variable.
    if (slot > INT32_MAX - VARIABLE_ID_FIRST_USER) return -1;
    SNameArray* array = (scope == TARGET_GLOBAL) ? &g_GlobalNames : (scope == TARGET_SELF ? &g_InstanceNames : nullptr);
    if (array != nullptr && slot >= 0 && slot < array->count) SetNameAt(*array, slot, name);
    return VARIABLE_ID_FIRST_USER + slot;
}

int32_t Variable_FindGlobalSlot(const char* name) { return FindName(g_GlobalNames, name); }
int32_t Variable_FindInstanceSlot(const char* name) { return FindName(g_InstanceNames, name); }

namespace {

// The first slot no list of the game gives a meaning: past the global and
// instance lists, every code unit's locals and the slots every object holds.
int32_t FirstUnlistedSlot() {
    int32_t first = std::max({g_GlobalNames.count, g_InstanceNames.count, g_GlobalVariableCount, g_InstanceVariableCount});
    for (int32_t i = 0; i < g_LocalNamesCount; ++i) first = std::max(first, g_LocalNames[i].names.count);
    return first;
}

}  // namespace

int32_t Variable_FindUserId(const char* name, int32_t scope) {
    if (!g_ScopedVariableNames) return Variable_FindGlobalId(name);
    const int32_t slot = FindName(scope == TARGET_GLOBAL ? g_GlobalNames : g_InstanceNames, name);
    if (slot >= 0) return VARIABLE_ID_FIRST_USER + slot;
    const int32_t position = FindName(g_UnlistedNames, name);
    return position < 0 ? -1 : VARIABLE_ID_FIRST_USER + g_UnlistedFirst + position;
}

int32_t Variable_IdInScope(const char* name, int32_t scope) {
    if (!g_ScopedVariableNames) return Variable_Id(name);
    const int32_t builtin = BuiltinVariable_Find(name);
    if (builtin >= 0) return builtin;
    const int32_t found = Variable_FindUserId(name, scope);
    if (found >= 0) return found;
    if (g_UnlistedNames.count == 0) g_UnlistedFirst = FirstUnlistedSlot();
    // Ids end where an int does; a game would run out of memory long before.
    if (g_UnlistedFirst + g_UnlistedNames.count >= INT32_MAX - VARIABLE_ID_FIRST_USER) return -1;
    AppendName(g_UnlistedNames, name != nullptr ? name : "");
    return VARIABLE_ID_FIRST_USER + g_UnlistedFirst + g_UnlistedNames.count - 1;
}


const char* Variable_NameById(const char* codeName, int32_t scope, int32_t id) {
    int32_t n = id - VARIABLE_ID_FIRST_USER;
    if (g_ScopedVariableNames) {
        const SNameArray* array = nullptr;
        if (g_UnlistedNames.count > 0 && n >= g_UnlistedFirst) {
            array = &g_UnlistedNames;
            n -= g_UnlistedFirst;
        } else if (scope == TARGET_GLOBAL) {
            array = &g_GlobalNames;
        } else if (scope == -1 || scope == -9 || scope == -11 || scope > 100000) {
            array = &g_InstanceNames;
        } else if ((scope == TARGET_LOCAL || scope == -12) && codeName != nullptr) {
            for (int32_t i = 0; i < g_LocalNamesCount; ++i) {
                if (g_LocalNames[i].codeName != nullptr && std::strcmp(g_LocalNames[i].codeName, codeName) == 0) {
                    array = &g_LocalNames[i].names;
                    break;
                }
            }
        }
        if (array == nullptr || n < 0 || n >= array->count) return "<unknown variable>";
        return array->names[n];
    }
    if (n < 0 || n >= g_VariableNames.count) return "<unknown variable>";
    return g_VariableNames.names[n];
}

namespace {
const SNameArray& NameListOfScope(int32_t scope) {
    if (!g_ScopedVariableNames) return g_VariableNames;
    return scope == TARGET_GLOBAL ? g_GlobalNames : g_InstanceNames;
}
}  // namespace

int32_t Variable_ListCount(int32_t scope) { return NameListOfScope(scope).count; }
const char* Variable_ListName(int32_t scope, int32_t slot) {
    const SNameArray& list = NameListOfScope(scope);
    return slot >= 0 && slot < list.count ? list.names[slot] : nullptr;
}
int32_t Variable_LocalListCount() { return g_LocalNamesCount; }
const char* Variable_LocalListCode(int32_t list) {
    return list >= 0 && list < g_LocalNamesCount ? g_LocalNames[list].codeName : nullptr;
}
int32_t Variable_LocalListLength(int32_t list) {
    return list >= 0 && list < g_LocalNamesCount ? g_LocalNames[list].names.count : 0;
}
const char* Variable_LocalListName(int32_t list, int32_t slot) {
    if (list < 0 || list >= g_LocalNamesCount) return nullptr;
    const SNameArray& names = g_LocalNames[list].names;
    return slot >= 0 && slot < names.count ? names.names[slot] : nullptr;
}

const char* Variable_Name(const char* codeName, int32_t scope, int32_t id) {
    if (id < VARIABLE_ID_FIRST_USER) return BuiltinVariable_Name(id);
    return Variable_NameById(codeName, scope, id);
}

const char* Variable_ShownName(const char* codeName, int32_t scope, int32_t id) {
    const char* name = Variable_Name(codeName, scope, id);
    return name != nullptr ? name : "<unknown variable>";
}

namespace {

void FreeLocalNames() {
    for (int32_t i = 0; i < g_LocalNamesCount; ++i) {
        if (g_LocalNames[i].codeName != nullptr) MemoryManager::Free(g_LocalNames[i].codeName);
        FreeNames(g_LocalNames[i].names);
    }
    if (g_LocalNames != nullptr) MemoryManager::Free(g_LocalNames);
    g_LocalNames = nullptr;
    g_LocalNamesCount = 0;
}

}  // namespace

namespace {

// Walks the local names of the code units at the end of a function chunk:
// begin(units) once, unit(count, code name) for each unit and local(k, name)
// for each of its names. False when a unit or a name does not lie inside the
// chunk and the container, or a callback answers false.
template <typename Begin, typename Unit, typename Local>
bool WalkLocalNames(const uint8_t* body, uint32_t length, Begin begin, Unit unit, Local local) {
    SContainerView view{g_GameDataBase, g_GameDataSize};
    uint64_t at = 0;
    if (!view.ChunkOffset(body, length, &at)) return false;
    const uint64_t end = at + length;
    const uint32_t units = view.U32(at);
    at += 4;
    if (units > (length - 4) / 8 || !begin(units)) return false;
    for (uint32_t u = 0; u < units; ++u) {
        // A unit's header past the chunk's end is damage, not a count to trust.
        if (end - at < 8) return false;
        const uint32_t count = view.U32(at);
        const char* unitName = view.Text(view.U32(at + 4));
        at += 8;
        if (view.bad || count > (end - at) / 8 || !unit(count, unitName)) return false;
        for (uint32_t k = 0; k < count; ++k) {
            local(k, view.Text(view.U32(at + 4)));
            at += 8;
        }
        if (view.bad) return false;
    }
    return true;
}

}  // namespace

bool Variable_LoadLocalNames(const uint8_t* body, uint32_t length) {
    FreeLocalNames();
    SLocalNames* entry = nullptr;
    return WalkLocalNames(
        body, length,
        [](uint32_t units) {
            g_LocalNames = static_cast<SLocalNames*>(MEMORY_ALLOC_CLEAR(sizeof(SLocalNames) * (units > 0 ? units : 1)));
            return g_LocalNames != nullptr;
        },
        [&](uint32_t count, const char* codeName) {
            entry = &g_LocalNames[g_LocalNamesCount++];
            entry->codeName = String_Duplicate(codeName);
            SizeNames(entry->names, static_cast<int32_t>(count));
            return count == 0 || entry->names.names != nullptr;
        },
        [&](uint32_t k, const char* name) { entry->names.names[k] = String_Duplicate(name); });
}

bool Variable_LocalNamesFit(const uint8_t* body, uint32_t length) {
    return WalkLocalNames(
        body, length, [](uint32_t) { return true; }, [](uint32_t, const char*) { return true; },
        [](uint32_t, const char*) {});
}

void Variable_FreeNames() {
    // The next game read decides again which lists name its variables.
    g_ScopedVariableNames = false;
    FreeLocalNames();
    FreeNames(g_VariableNames);
    FreeNames(g_GlobalNames);
    FreeNames(g_InstanceNames);
    FreeNames(g_UnlistedNames);
    g_UnlistedFirst = -1;
}

void Variable_Shutdown() {}

void VariableFlags_Init() {
    if (g_VariableFlags != nullptr) MemoryManager::Free(g_VariableFlags);
    g_VariableFlags = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(10000));
    g_VariableFlagsLength = 10000;
}

uint8_t VariableFlags_Get(int32_t id) {
    int32_t index = id - VARIABLE_ID_FIRST_USER;
    if (index < 0 || index >= g_VariableFlagsLength || g_VariableFlags == nullptr) return 0;
    return g_VariableFlags[index];
}

// ---- access by id ---------------------------------------------------------
