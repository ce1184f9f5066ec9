#include "data/DS_Map.h"

#include <cstdarg>

#include "core/MemoryManager.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"

namespace {

CHashMapTable* NewTable(int32_t bucketCount) {
    if (bucketCount < 1) bucketCount = 1;
    CHashMapTable* table = new CHashMapTable;
    table->buckets = static_cast<CDS_MapBucket*>(
        MEMORY_ALLOC_CLEAR(sizeof(CDS_MapBucket) * static_cast<size_t>(bucketCount)));
    table->mask = bucketCount - 1;
    table->count = 0;
    return table;
}

}  // namespace

CDS_Map::CDS_Map() : m_hash(NewTable(4096)) {}

CDS_Map::CDS_Map(int32_t bucketCount) : m_hash(NewTable(bucketCount)) {}

CDS_Map::~CDS_Map() {
    Clear();
    IndexFree();
    MemoryManager::Free(m_hash->buckets);
    delete m_hash;
}

// ---- Index -------------------------------------------------------------------

void CDS_Map::IndexFree() {
    if (m_index) MemoryManager::Free(m_index);
    m_index = nullptr;
    m_indexMask = 0;
}

void CDS_Map::IndexRebuild(uint32_t capacity) {
    IndexFree();
    m_index = static_cast<IndexSlot*>(MEMORY_ALLOC_CLEAR(sizeof(IndexSlot) * capacity));
    m_indexMask = capacity - 1;
    m_indexShift = 32 - __builtin_ctz(capacity);
    // Chain order: nodes of one hash go in as their chain holds them.
    for (CDS_MapNode* node = NextNode(nullptr); node; node = NextNode(node)) {
        uint32_t at = IndexHome(node->hash);
        while (m_index[at].node) at = (at + 1) & m_indexMask;
        m_index[at] = {node->hash, node};
    }
}

void CDS_Map::IndexAdd(CDS_MapNode* node) {
    // The node is in its chain already: a rebuild places it too.
    if (m_index == nullptr || static_cast<uint64_t>(m_hash->count) * 2 > m_indexMask + 1u) {
        uint32_t capacity = 16;
        while (static_cast<uint64_t>(m_hash->count) * 2 > capacity) capacity *= 2;
        IndexRebuild(capacity);
        return;
    }
    uint32_t at = IndexHome(node->hash);
    while (m_index[at].node) at = (at + 1) & m_indexMask;
    m_index[at] = {node->hash, node};
}

void CDS_Map::IndexRemove(const CDS_MapNode* node) {
    if (m_index == nullptr) return;
    uint32_t at = IndexHome(node->hash);
    while (m_index[at].node != node) {
        if (m_index[at].node == nullptr) return;
        at = (at + 1) & m_indexMask;
    }
    // Backward shift: later slots of the run move into the hole when their home
    // allows, which keeps the probe order of the nodes that stay.
    uint32_t hole = at;
    for (uint32_t next = (hole + 1) & m_indexMask; m_index[next].node; next = (next + 1) & m_indexMask) {
        const uint32_t home = IndexHome(m_index[next].hash);
        // The slot may move when its home does not lie in (hole, next].
        const bool homeBetween = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (homeBetween) continue;
        m_index[hole] = m_index[next];
        hole = next;
    }
    m_index[hole] = {0, nullptr};
}

void CDS_Map::Insert(uint32_t hash, const TypedValue& key, const TypedValue& value) {
    CDS_MapEntry* entry = new CDS_MapEntry;
    DS_CopyValue(entry->key, key);
    DS_CopyValue(entry->value, value);
    CDS_MapNode* node = static_cast<CDS_MapNode*>(MEMORY_ALLOC(sizeof(CDS_MapNode)));
    CDS_MapBucket& bucket = m_hash->buckets[hash & static_cast<uint32_t>(m_hash->mask)];
    node->previous = bucket.tail;
    node->next = nullptr;
    node->hash = hash;
    node->entry = entry;
    if (bucket.tail)
        bucket.tail->next = node;
    else
        bucket.head = node;
    bucket.tail = node;
    ++m_hash->count;
    IndexAdd(node);
}

CDS_MapNode* CDS_Map::FindNode(const TypedValue& key, uint32_t hash) const {
    if (m_index == nullptr) return nullptr;
    for (uint32_t at = IndexHome(hash); m_index[at].node; at = (at + 1) & m_indexMask) {
        if (m_index[at].hash != hash) continue;
        CDS_MapNode* node = m_index[at].node;
        // A key that shares the stored key's text holder is that key.
        const TypedValue& stored = node->entry->key;
        if (stored.Kind() == VALUE_STRING && key.Kind() == VALUE_STRING && stored.str == key.str && key.str) return node;
        if (CompareValues(stored, key, g_DSEpsilon) == 0) return node;
    }
    return nullptr;
}

CDS_MapNode* CDS_Map::FirstEqualNode(const TypedValue& key) const {
    switch (key.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_INT32:
        case VALUE_INT64:
            // Numbers equal within the epsilon (or across kinds) may hash apart:
            // only the walk in iteration order finds the first of them.
            for (CDS_MapNode* node = NextNode(nullptr); node; node = NextNode(node))
                if (CompareValues(node->entry->key, key, g_DSEpsilon) == 0) return node;
            return nullptr;
        default:
            // Any other key equals only keys of its own hash, which share one
            // chain: the first equal node of that hash is the first of all.
            return FindNode(key, ValueHash(key));
    }
}

CDS_MapEntry* CDS_Map::Find(const TypedValue& key) const {
    CDS_MapNode* node = FindNode(key, ValueHash(key));
    return node ? node->entry : nullptr;
}

bool CDS_Map::Add(const TypedValue& key, const TypedValue& value) {
    const uint32_t hash = ValueHash(key);
    if (FindNode(key, hash)) return false;
    Insert(hash, key, value);
    return true;
}

// A present key takes the given key as well as the value.
void CDS_Map::Set(const TypedValue& key, const TypedValue& value, TypedValue* previous) {
    const uint32_t hash = ValueHash(key);
    CDS_MapNode* node = FindNode(key, hash);
    if (node) {
        if (previous) DS_AssignValue(*previous, node->entry->value);
        DS_AssignValue(node->entry->key, key);
        DS_AssignValue(node->entry->value, value);
        return;
    }
    if (previous) DS_AssignValue(*previous, value);
    Insert(hash, key, value);
}

bool CDS_Map::Replace(const TypedValue& key, const TypedValue& value) {
    const uint32_t hash = ValueHash(key);
    CDS_MapNode* node = FindNode(key, hash);
    if (node) {
        DS_AssignValue(node->entry->value, value);
        return true;
    }
    Insert(hash, key, value);
    return false;
}

void CDS_Map::Delete(const TypedValue& key) {
    const uint32_t hash = ValueHash(key);
    CDS_MapNode* node = FindNode(key, hash);
    if (!node) return;
    CDS_MapBucket& bucket = m_hash->buckets[hash & static_cast<uint32_t>(m_hash->mask)];
    if (node->previous)
        node->previous->next = node->next;
    else
        bucket.head = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        bucket.tail = node->previous;
    IndexRemove(node);
    DS_ReleaseValue(node->entry->key);
    DS_ReleaseValue(node->entry->value);
    delete node->entry;
    MemoryManager::Free(node);
    --m_hash->count;
}

CDS_MapNode* CDS_Map::NextNode(const CDS_MapNode* node) const {
    int32_t bucket = 0;
    if (node) {
        if (node->next) return node->next;
        bucket = static_cast<int32_t>(node->hash & static_cast<uint32_t>(m_hash->mask)) + 1;
    }
    for (; bucket <= m_hash->mask; ++bucket)
        if (m_hash->buckets[bucket].head) return m_hash->buckets[bucket].head;
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindFirst() const {
    CDS_MapNode* node = NextNode(nullptr);
    return node ? node->entry : nullptr;
}

CDS_MapEntry* CDS_Map::FindLast() const {
    for (int32_t bucket = m_hash->mask; bucket >= 0; --bucket)
        if (m_hash->buckets[bucket].tail) return m_hash->buckets[bucket].tail->entry;
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindNext(const TypedValue& key) const {
    CDS_MapNode* node = FirstEqualNode(key);
    if (node == nullptr) return nullptr;
    CDS_MapNode* next = NextNode(node);
    return next ? next->entry : nullptr;
}

CDS_MapEntry* CDS_Map::FindPrevious(const TypedValue& key) const {
    CDS_MapNode* node = FirstEqualNode(key);
    if (node == nullptr) return nullptr;
    if (node->previous) return node->previous->entry;
    // The first of its bucket: the entry before it is the last of an earlier bucket.
    for (int32_t bucket = static_cast<int32_t>(node->hash & static_cast<uint32_t>(m_hash->mask)) - 1; bucket >= 0; --bucket)
        if (m_hash->buckets[bucket].tail) return m_hash->buckets[bucket].tail->entry;
    return nullptr;
}

void CDS_Map::ReleaseAll(bool destroyMarked) {
    const bool wasClearing = m_clearing;
    m_clearing = true;
    if (destroyMarked) {
        // Nested structures go first, while every entry is still in place.
        for (CDS_MapNode* node = NextNode(nullptr); node; node = NextNode(node))
            if (DS_IsMarked(node->entry->value.kind)) DS_DestroyMarkedValue(node->entry->value);
    }
    IndexFree();  // before any node goes: a look-up meanwhile finds nothing
    for (int32_t bucket = m_hash->mask; bucket >= 0; --bucket) {
        CDS_MapNode* node = m_hash->buckets[bucket].head;
        m_hash->buckets[bucket].head = nullptr;
        m_hash->buckets[bucket].tail = nullptr;
        while (node) {
            CDS_MapNode* next = node->next;
            DS_ReleaseValue(node->entry->key);
            DS_ReleaseValue(node->entry->value);
            delete node->entry;
            MemoryManager::Free(node);
            node = next;
        }
    }
    m_hash->count = 0;
    m_clearing = wasClearing;
}

void CDS_Map::Clear() { ReleaseAll(true); }

void CDS_Map::Copy(const CDS_Map* source) {
    if (source == this) return;
    ReleaseAll(false);
    if (source == nullptr) return;
    for (CDS_MapNode* node = source->NextNode(nullptr); node; node = source->NextNode(node))
        Insert(ValueHash(node->entry->key), node->entry->key, node->entry->value);
}

bool CDS_Map::AddKeyValue(const char* name, double real, const char* text) {
    TypedValue key = TypedValue_Undefined();
    TypedValue_MakeString(key, name);
    TypedValue value = TypedValue_FromReal(real);
    if (text) TypedValue_MakeString(value, text);
    const bool added = Add(key, value);
    DS_ReleaseValue(key);
    DS_ReleaseValue(value);
    return added;
}

void CDS_Map::Mark(uint8_t* markBuffer, int32_t length) const {
    for (CDS_MapNode* node = NextNode(nullptr); node; node = NextNode(node)) {
        DS_MarkValue(node->entry->key, markBuffer, length);
        DS_MarkValue(node->entry->value, markBuffer, length);
    }
}

int32_t CreateDsMap(int32_t count, ...) {
    CDS_Map* map = new CDS_Map();
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        const double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddKeyValue(key, real, text);
    }
    va_end(args);
    const int32_t index = DS_AllocMapIndex();
    DS_InstallMap(index, map);
    return index;
}

CDS_Map* GetDsMapFromIndex(int32_t index) { return DS_GetMap(index); }
