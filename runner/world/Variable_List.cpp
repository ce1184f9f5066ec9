#include "world/Variable_List.h"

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

void IndexInsert(SVariableIndexEntry* index, int32_t capacity, SVariableNode* node) {
    const uint32_t mask = static_cast<uint32_t>(capacity - 1);
    for (uint32_t i = static_cast<uint32_t>(node->hash) & mask;; i = (i + 1) & mask) {
        if (index[i].node == nullptr || index[i].node == kRemoved) {
            index[i] = SVariableIndexEntry{node, node->hash};
            return;
        }
    }
}

void IndexFree(CVariableList& list) {
    if (list.index != nullptr) MemoryManager::Free(list.index);
    list.index = nullptr;
    list.indexCapacity = 0;
    list.indexUsed = 0;
}

// Makes the index afresh with room for twice the nodes.
void IndexRebuild(CVariableList& list) {
    int32_t capacity = 64;
    while (capacity < list.count * 4) capacity *= 2;
    auto* index = static_cast<SVariableIndexEntry*>(
        MEMORY_ALLOC_CLEAR(sizeof(SVariableIndexEntry) * static_cast<size_t>(capacity)));
    for (SVariableNode* head : list.buckets)
        for (SVariableNode* node = head; node != nullptr; node = node->next) IndexInsert(index, capacity, node);
    IndexFree(list);
    list.index = index;
    list.indexCapacity = capacity;
    list.indexUsed = list.count;
}

bool NameMatches(const SVariableNode* node, int32_t hash, const char* name) {
    if (node->hash != hash || node->key.Kind() != VALUE_STRING) return false;
    const char* text = TypedValue_GetText(node->key);
    return text != nullptr && name != nullptr && std::strcmp(text, name) == 0;
}

}  // namespace

SVariableNode* CVariableList_TakeNode() {
    SVariableNode* node = g_NodePool;
    if (node != nullptr) {
        g_NodePool = node->link;
        --g_NodePoolCount;
    } else {
        node = static_cast<SVariableNode*>(MEMORY_ALLOC(sizeof(SVariableNode)));
    }
    node->next = nullptr;
    node->link = nullptr;
    TypedValue_Reset(node->key);
    TypedValue_Reset(node->value);
    node->hash = 0;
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

void CVariableList::Link(SVariableNode* node) {
    SVariableNode*& head = buckets[node->hash & (VARIABLE_LIST_BUCKETS - 1)];
    node->next = head;
    head = node;
    node->link = lastInserted;
    lastInserted = node;
    ++count;
    if (index != nullptr && (indexUsed + 1) * 2 <= indexCapacity) {
        IndexInsert(index, indexCapacity, node);
        ++indexUsed;
    } else if (index != nullptr || count > kIndexThreshold) {
        IndexRebuild(*this);
    }
}

SVariableNode* CVariableList::FindById(int32_t id) const {
    for (SVariableNode* node = buckets[id & (VARIABLE_LIST_BUCKETS - 1)]; node != nullptr; node = node->next) {
        if (node->key.Kind() == VALUE_INT32 && node->key.i32 == id) return node;
    }
    return nullptr;
}

void CVariableList::Remove(SVariableNode* node) {
    SVariableNode** where = &buckets[node->hash & (VARIABLE_LIST_BUCKETS - 1)];
    while (*where != nullptr && *where != node) where = &(*where)->next;
    if (*where == nullptr) return;  // not in this list
    *where = node->next;
    if (index != nullptr) {
        const uint32_t mask = static_cast<uint32_t>(indexCapacity - 1);
        for (uint32_t i = static_cast<uint32_t>(node->hash) & mask; index[i].node != nullptr; i = (i + 1) & mask) {
            if (index[i].node == node) {
                index[i].node = kRemoved;
                break;
            }
        }
    }
    if (lastInserted == node) lastInserted = nullptr;
    --count;
    CVariableList_FreeNode(node);
}

void CVariableList::FreeAll() {
    IndexFree(*this);
    for (SVariableNode* head : buckets) {
        SVariableNode* node = head;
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
    lastInserted = nullptr;
    count = 0;
}

void CVariableList::Assign(const CVariableList& source) {
    if (&source == this) return;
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
    TypedValue_SetString(node->key, name);
    node->value = TypedValue_FromReal(0.0);
    node->hash = static_cast<int32_t>(CRC32_String(name));
    return node;
}

SVariableNode* VarList_FindByName(const CVariableList* list, const char* name) {
    return VarList_FindByNameHash(list, name, static_cast<int32_t>(CRC32_String(name)));
}

SVariableNode* VarList_FindByNameHash(const CVariableList* list, const char* name, int32_t hash) {
    if (list->index != nullptr) {
        // One match is the answer; a name linked twice is answered by its bucket (newest first).
        const uint32_t mask = static_cast<uint32_t>(list->indexCapacity - 1);
        SVariableNode* found = nullptr;
        bool twice = false;
        for (uint32_t i = static_cast<uint32_t>(hash) & mask; list->index[i].node != nullptr; i = (i + 1) & mask) {
            if (list->index[i].hash != hash) continue;
            SVariableNode* node = list->index[i].node;
            if (node == kRemoved || !NameMatches(node, hash, name)) continue;
            if (found != nullptr) {
                twice = true;
                break;
            }
            found = node;
        }
        if (!twice) return found;
    }
    for (SVariableNode* node = list->buckets[hash & (VARIABLE_LIST_BUCKETS - 1)]; node != nullptr; node = node->next) {
        // The hash alone never answers: the key must be a text equal to the name.
        if (node->hash != hash || node->key.Kind() != VALUE_STRING) continue;
        const char* text = TypedValue_GetText(node->key);
        if (text != nullptr && name != nullptr && std::strcmp(text, name) == 0) return node;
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
    int32_t hash = TypedValue_Hash(key);
    for (SVariableNode* node = buckets[hash & (VARIABLE_LIST_BUCKETS - 1)]; node != nullptr; node = node->next) {
        if (node->hash == hash && CompareValues(node->key, key, g_MathEpsilon) == 0) return node;
    }
    return nullptr;
}

