#include "world/Variable_List.h"

#include <cstdio>
#include <cstring>

#include "core/Code_Variable.h"
#include "core/Common_Hash.h"
#include "core/MathEpsilon.h"
#include "core/MemoryManager.h"
#include "core/TypedValue_Convert.h"
#include "data/DS_Value.h"

bool g_OptionUnsetVariable = false;

namespace {

SVariableNode* g_NodePool = nullptr;
int32_t g_NodePoolCount = 0;

// The index of long lists: built past this many nodes, kept at most half full.
constexpr int32_t kIndexThreshold = 32;
SVariableNode* const kRemoved = reinterpret_cast<SVariableNode*>(static_cast<uintptr_t>(1));

// The text a name is compared with: the key's, when the key is a string.
const char* NodeText(const SVariableNode* node) {
    return node->key.Kind() == VALUE_STRING ? TypedValue_GetText(node->key) : nullptr;
}

SVariableIndexEntry EntryOf(SVariableNode* node) {
    const char* text = NodeText(node);
    if (text == nullptr) return SVariableIndexEntry{node, nullptr, 0, 0};
    const size_t length = std::strlen(text);
    return SVariableIndexEntry{node, text, TextHash_Bytes(text, length), static_cast<int32_t>(length)};
}

bool SameName(const SVariableIndexEntry& a, const SVariableIndexEntry& b) {
    return a.hash == b.hash && a.length == b.length && VarList_SameBytes(a.text, b.text, a.length);
}

// Enters a node. Of a name already entered, the entry kept is the node its
// bucket meets first: the node being entered when it was just linked
// (`newest`), else the one entered before (the index made from the buckets,
// walked head first). True when the entry took a place never used before.
bool IndexInsertEntry(CVariableList& list, const SVariableIndexEntry& entry, bool newest) {
    if (entry.text == nullptr) return false;  // never found by name
    const uint32_t mask = static_cast<uint32_t>(list.indexCapacity - 1);
    SVariableIndexEntry* reusable = nullptr;
    uint32_t i = entry.hash & mask;
    for (; list.index[i].node != nullptr; i = (i + 1) & mask) {
        SVariableIndexEntry& at = list.index[i];
        if (at.node == kRemoved) {
            if (reusable == nullptr) reusable = &at;
        } else if (SameName(at, entry)) {
            ++list.indexShadowed;
            if (newest) at = entry;
            return false;
        }
    }
    if (reusable != nullptr) {
        *reusable = entry;
        return false;
    }
    list.index[i] = entry;
    return true;
}

bool IndexInsert(CVariableList& list, SVariableNode* node, bool newest) {
    return IndexInsertEntry(list, EntryOf(node), newest);
}

void IndexFree(CVariableList& list) {
    if (list.index != nullptr) MemoryManager::Free(list.index);
    list.index = nullptr;
    list.indexCapacity = 0;
    list.indexUsed = 0;
    list.indexShadowed = 0;
}

// Room for at least four times `entries`.
int32_t IndexCapacityFor(int32_t entries) {
    int32_t capacity = 64;
    while (capacity < entries * 2) capacity *= 2;
    return capacity;
}

SVariableIndexEntry* IndexAllocate(int32_t capacity) {
    return static_cast<SVariableIndexEntry*>(
        MEMORY_ALLOC_CLEAR(sizeof(SVariableIndexEntry) * static_cast<size_t>(capacity)));
}

// Makes the index from the buckets.
void IndexBuild(CVariableList& list) {
    // Made before the old one goes: a block that cannot be had (a reader that
    // survives it, such as JSON.parse) leaves the list as it was.
    const int32_t capacity = IndexCapacityFor(list.count);
    SVariableIndexEntry* index = IndexAllocate(capacity);
    IndexFree(list);
    list.indexCapacity = capacity;
    list.index = index;
    for (SVariableNode* head : list.buckets)
        for (SVariableNode* node = head; node != nullptr; node = node->next)
            if (IndexInsert(list, node, false)) ++list.indexUsed;
}

// Moves the entries into a larger (or a cleaned) index: one pass over the
// flat array, without reading the nodes, and without the removed marks.
void IndexGrow(CVariableList& list) {
    const int32_t capacity = IndexCapacityFor(list.count - list.indexShadowed);
    SVariableIndexEntry* index = IndexAllocate(capacity);
    const uint32_t mask = static_cast<uint32_t>(capacity - 1);
    int32_t used = 0;
    for (int32_t k = 0; k < list.indexCapacity; ++k) {
        const SVariableIndexEntry& entry = list.index[k];
        if (entry.node == nullptr || entry.node == kRemoved) continue;
        uint32_t i = entry.hash & mask;
        while (index[i].node != nullptr) i = (i + 1) & mask;
        index[i] = entry;
        ++used;
    }
    MemoryManager::Free(list.index);
    list.index = index;
    list.indexCapacity = capacity;
    list.indexUsed = used;
}

}  // namespace

SVariableNode* CVariableList_TakeNode() {
    SVariableNode* node = g_NodePool;
    if (node != nullptr) {
        g_NodePool = node->link;
        --g_NodePoolCount;
        // The pool is a chain through the freed nodes, in no order of
        // address: fetching the next one now spares the next taker a wait.
        if (g_NodePool != nullptr) __builtin_prefetch(g_NodePool);
    } else {
        node = static_cast<SVariableNode*>(MEMORY_ALLOC(sizeof(SVariableNode)));
    }
    node->next = nullptr;
    node->link = nullptr;
    TypedValue_Reset(node->key);
    TypedValue_Reset(node->value);
    node->hash = 0;
    node->hookInstalled = 0;
    node->hook = nullptr;
    return node;
}

int32_t CVariableList_PoolCount() { return g_NodePoolCount; }

void CVariableList_FreeNode(SVariableNode* node) {
    node->link = g_NodePool;
    g_NodePool = node;
    ++g_NodePoolCount;
    TypedValue_Free(node->key);
    TypedValue_Free(node->value);
}

CVariableList::~CVariableList() { Clear(); }

void CVariableList::Link(SVariableNode* node) { LinkEntry(node, nullptr); }

void CVariableList::LinkNamed(SVariableNode* node, const SVariableName& name) {
    const SVariableIndexEntry entry{node, TypedValue_GetText(node->key), name.hash, name.length};
    LinkEntry(node, &entry);
}

void CVariableList::LinkEntry(SVariableNode* node, const SVariableIndexEntry* entry) {
    reachKnown = 0;
    if (deferred != nullptr && IsDeferredName(NodeText(node))) MakeDeferred();
    for (SVariableNode*& kept : memo)
        if (kept != nullptr && kept->hash == node->hash) kept = nullptr;
    const int32_t bucket = node->hash & (VARIABLE_LIST_BUCKETS - 1);
    SVariableNode*& head = buckets[bucket];
    node->next = head;
    head = node;
    usedBuckets |= uint64_t{1} << bucket;
    node->link = lastInserted;
    lastInserted = node;
    ++count;
    if (index == nullptr) {
        if (count > kIndexThreshold && deferred == nullptr) IndexBuild(*this);
        return;
    }
    if ((indexUsed + 1) * 2 > indexCapacity) IndexGrow(*this);
    if (entry != nullptr ? IndexInsertEntry(*this, *entry, true) : IndexInsert(*this, node, true)) ++indexUsed;
}

SVariableNode* CVariableList::FindById(int32_t id) const {
    reachKnown = 0;  // the node found may be written
    for (SVariableNode* node = buckets[id & (VARIABLE_LIST_BUCKETS - 1)]; node != nullptr; node = node->next) {
        if (node->key.Kind() == VALUE_INT32 && node->key.i32 == id) return node;
    }
    return nullptr;
}

void CVariableList::Remove(SVariableNode* node) {
    reachKnown = 0;
    const int32_t bucket = node->hash & (VARIABLE_LIST_BUCKETS - 1);
    SVariableNode** where = &buckets[bucket];
    while (*where != nullptr && *where != node) where = &(*where)->next;
    if (*where == nullptr) return;  // not in this list
    *where = node->next;
    if (buckets[bucket] == nullptr) usedBuckets &= ~(uint64_t{1} << bucket);
    for (SVariableNode*& kept : memo)
        if (kept == node) kept = nullptr;
    if (deferred != nullptr) {
        // The deferred run keeps its place ahead of the older nodes that remain.
        for (int32_t k = 0, n = __builtin_popcountll(deferred->buckets); k < n; ++k)
            if (deferred->anchors[k] == node) deferred->anchors[k] = node->next;
    }
    const char* text = NodeText(node);
    if (index != nullptr && text != nullptr) {
        bool entered = false;
        const SVariableIndexEntry entry = EntryOf(node);
        const uint32_t mask = static_cast<uint32_t>(indexCapacity - 1);
        for (uint32_t i = entry.hash & mask; index[i].node != nullptr; i = (i + 1) & mask) {
            if (index[i].node == node) {
                index[i].node = kRemoved;
                index[i].text = nullptr;
                entered = true;
                break;
            }
        }
        if (indexShadowed > 0) {
            // A name linked twice: the node its bucket now meets first is the
            // one found from here on (it was left out while this one was entered).
            for (SVariableNode* other = buckets[node->hash & (VARIABLE_LIST_BUCKETS - 1)]; other != nullptr;
                 other = other->next) {
                const char* otherText = other->hash == node->hash ? NodeText(other) : nullptr;
                if (otherText == nullptr || std::strcmp(otherText, text) != 0) continue;
                --indexShadowed;
                if (entered && IndexInsert(*this, other, true)) ++indexUsed;
                break;
            }
        }
    }
    if (lastInserted == node) lastInserted = nullptr;
    --count;
    CVariableList_FreeNode(node);
}

void CVariableList::FreeAll() {
    reachKnown = 0;
    IndexFree(*this);
    if (deferred != nullptr) MemoryManager::Free(deferred);
    deferred = nullptr;
    std::memset(memo, 0, sizeof(memo));
    for (uint64_t used = usedBuckets; used != 0; used &= used - 1) {
        SVariableNode* node = buckets[__builtin_ctzll(used)];
        while (node != nullptr) {
            SVariableNode* next = node->next;
            CVariableList_FreeNode(node);
            node = next;
        }
    }
}

void CVariableList::Clear() {
    FreeAll();
    std::memset(buckets, 0, sizeof(buckets));
    usedBuckets = 0;
    lastInserted = nullptr;
    count = 0;
}

void CVariableList::Assign(const CVariableList& source) {
    if (&source == this) return;
    source.MakeDeferred();
    Clear();
    for (SVariableNode* head : source.buckets) {
        for (SVariableNode* node = head; node != nullptr; node = node->next) Link(CVariableList_CopyNode(node));
    }
}

SVariableNode* CVariableList_CopyNode(const SVariableNode* source) {
    SVariableNode* node = CVariableList_TakeNode();
    node->key.Assign(source->key);
    node->value.Assign(source->value);
    node->hash = source->hash;
    // A copied hook stays the runner's; a pointer the source owns does not:
    // the copy holds it without owning it and would outlive it.
    if ((source->value.flags & VALUE_FLAG_OWNS_POINTER) == 0) {
        node->hookInstalled = source->hookInstalled;
        node->hook = source->hook;
    }
    return node;
}

SVariableNode* CVariableList_NewIdNode(CVariableList* list, int32_t id) {
    SVariableNode* node = CVariableList_TakeNode();
    node->key = TypedValue_FromInt32(id);
    node->value = TypedValue_FromReal(0.0);
    node->hash = id & (VARIABLE_LIST_BUCKETS - 1);
    list->Link(node);
    return node;
}

SVariableNode* CVariableList_NewNameNode(const char* name) {
    SVariableNode* node = CVariableList_TakeNode();
    try {
        TypedValue_SetString(node->key, name);
    } catch (...) {  // the name's block could not be had (a reader that survives it): the node goes back
        CVariableList_FreeNode(node);
        throw;
    }
    node->value = TypedValue_FromReal(0.0);
    node->hash = static_cast<int32_t>(CRC32_String(name));
    return node;
}

SVariableName VarList_Name(const char* text) {
    if (text == nullptr) return SVariableName{nullptr, 0, 0, 0, false};
    const size_t length = std::strlen(text);
    return SVariableName{text, static_cast<int32_t>(length), TextHash_Bytes(text, length), 0, false};
}

SVariableName VarList_MemoName(const char* text, int32_t memo) {
    SVariableName name = VarList_NameWithCrc(text);
    name.memo = memo;
    return name;
}

SVariableName VarList_NameWithCrc(const char* text) {
    SVariableName name = VarList_Name(text);
    if (text != nullptr) {
        name.crc = static_cast<int32_t>(CRC32_Bytes(text, static_cast<size_t>(name.length)));
        name.crcKnown = true;
    }
    return name;
}

SVariableNode* VarList_FindByName(const CVariableList* list, const char* name) {
    if (name == nullptr) return nullptr;
    return VarList_Find(list, VarList_Name(name));
}

SVariableNode* VarList_FindInBucket(const CVariableList* list, const SVariableName& name) {
    if (name.text == nullptr) return nullptr;
    if (list->deferred != nullptr && list->IsDeferredName(name.text)) list->MakeDeferred();
    if (list->count == 0) return nullptr;
    if (!name.crcKnown) {
        name.crc = static_cast<int32_t>(CRC32_Bytes(name.text, static_cast<size_t>(name.length)));
        name.crcKnown = true;
    }
    const int32_t hash = name.crc;
    for (SVariableNode* node = list->buckets[hash & (VARIABLE_LIST_BUCKETS - 1)]; node != nullptr; node = node->next) {
        // The hash alone never answers: the key must be a text equal to the name.
        if (node->hash != hash) continue;
        const char* text = NodeText(node);
        if (text != nullptr && std::strcmp(text, name.text) == 0) return node;
    }
    return nullptr;
}

bool VarList_Get(CVariableList* list, int32_t id, int32_t arrayIndex, TypedValue* out) {
    ArrayIndexError.failed = false;
    g_VariableMissingTarget = false;
    SVariableNode* node = list->FindById(id);
    if (node != nullptr) return TypedValue_GetIndexed(*out, node->value, arrayIndex);
    TypedValue_Release(*out);
    if (g_OptionUnsetVariable) {
        *out = TypedValue_FromReal(12345678.9);
        return false;
    }
    *out = TypedValue_FromReal(0.0);
    return true;
}

void VarList_Set(CVariableList* list, int32_t id, int32_t arrayIndex, const TypedValue* value) {
    SVariableNode* node = list->FindById(id);
    if (node == nullptr) node = CVariableList_NewIdNode(list, id);
    TypedValue_SetIndexed(node->value, *value, arrayIndex);
}

SVariableNode* CVariableList_NewValueNode(const TypedValue& key) {
    SVariableNode* node = CVariableList_TakeNode();
    node->key.Assign(key);
    node->value = TypedValue_FromReal(0.0);
    node->hash = TypedValue_Hash(key);
    return node;
}

void CVariableList_SetNodeKeyValue(SVariableNode* node, const TypedValue& key, const TypedValue& value) {
    node->key.Assign(key);
    node->value.Assign(value);
    node->hash = TypedValue_Hash(key);
}

SVariableNode* CVariableList::FindByValue(const TypedValue& key) const {
    reachKnown = 0;  // the node found may be written
    MakeDeferred();  // a key of any kind may compare equal to one of their names
    int32_t hash = TypedValue_Hash(key);
    for (SVariableNode* node = buckets[hash & (VARIABLE_LIST_BUCKETS - 1)]; node != nullptr; node = node->next) {
        if (node->hash == hash && CompareValues(node->key, key, g_MathEpsilon) == 0) return node;
    }
    return nullptr;
}


void CVariableList::DeferIndexNames(int32_t placeholders, uint32_t flags) {
    if (placeholders <= 0) return;
    MakeDeferred();
    // Lookups must pass VarList_FindInBucket while the run is deferred.
    IndexFree(*this);
    uint64_t held = 0;
    for (int b = 0; b < VARIABLE_LIST_BUCKETS; ++b)
        if (buckets[b] != nullptr) held |= uint64_t(1) << b;
    const int32_t anchors = __builtin_popcountll(held);
    const size_t size = sizeof(SVariableDeferredIndices) + sizeof(SVariableNode*) * static_cast<size_t>(anchors);
    auto* run = static_cast<SVariableDeferredIndices*>(MEMORY_ALLOC(size));
    run->count = placeholders;
    run->flags = flags;
    run->buckets = held;
    for (int b = 0, k = 0; b < VARIABLE_LIST_BUCKETS; ++b)
        if (buckets[b] != nullptr) run->anchors[k++] = buckets[b];
    deferred = run;
}

bool CVariableList::IsDeferredName(const char* name) const {
    if (deferred == nullptr || name == nullptr || name[0] < '0' || name[0] > '9') return false;
    if (name[0] == '0') return name[1] == '\0';  // "%d" writes no leading zero
    int64_t value = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || p - name >= 10) return false;
        value = value * 10 + (*p - '0');
    }
    return value < deferred->count;
}

void CVariableList::MakeDeferred() const {
    if (deferred == nullptr) return;
    // Making the nodes changes how the list holds its content, not the
    // content: a lookup through a const list may do it.
    auto& list = const_cast<CVariableList&>(*this);
    SVariableDeferredIndices* run = list.deferred;
    list.deferred = nullptr;
    // Where each bucket's placeholders go: the link that leads to the node
    // they stand ahead of (the end of the chain when the bucket was empty).
    SVariableNode** at[VARIABLE_LIST_BUCKETS];
    for (int b = 0, k = 0; b < VARIABLE_LIST_BUCKETS; ++b) {
        SVariableNode* anchor = nullptr;
        if ((run->buckets >> b) & 1u) anchor = run->anchors[k++];
        SVariableNode** where = &list.buckets[b];
        while (*where != anchor && *where != nullptr) where = &(*where)->next;
        at[b] = where;
    }
    // Each goes ahead of the one before it, newest first as linking does.
    for (int32_t i = 0; i < run->count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", i);
        SVariableNode* node = CVariableList_NewNameNode(name);
        node->value = TypedValue_Undefined();
        node->value.flags = run->flags;
        const int32_t bucket = node->hash & (VARIABLE_LIST_BUCKETS - 1);
        SVariableNode**& where = at[bucket];
        node->next = *where;
        *where = node;
        list.usedBuckets |= uint64_t{1} << bucket;
        ++list.count;
    }
    MemoryManager::Free(run);
    std::memset(list.memo, 0, sizeof(list.memo));
    if (list.index == nullptr && list.count > kIndexThreshold) IndexBuild(list);
}
