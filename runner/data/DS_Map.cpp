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
    MemoryManager::Free(m_hash->buckets);
    delete m_hash;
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
}

CDS_MapNode* CDS_Map::FindNode(const TypedValue& key, uint32_t hash) const {
    const CDS_MapBucket& bucket = m_hash->buckets[hash & static_cast<uint32_t>(m_hash->mask)];
    for (CDS_MapNode* node = bucket.head; node; node = node->next)
        if (node->hash == hash && CompareValues(node->entry->key, key, g_DSEpsilon) == 0) return node;
    return nullptr;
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
    for (CDS_MapNode* node = NextNode(nullptr); node; node = NextNode(node)) {
        if (CompareValues(node->entry->key, key, g_DSEpsilon) == 0) {
            CDS_MapNode* next = NextNode(node);
            return next ? next->entry : nullptr;
        }
    }
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindPrevious(const TypedValue& key) const {
    CDS_MapNode* previous = nullptr;
    for (CDS_MapNode* node = NextNode(nullptr); node; node = NextNode(node)) {
        if (CompareValues(node->entry->key, key, g_DSEpsilon) == 0) return previous ? previous->entry : nullptr;
        previous = node;
    }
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
