#include "world/Instance_Base.h"
#include "world/Instance_Accessors.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/Code_Variable.h"
#include "core/MemoryManager.h"
#include "world/Variable_List.h"
#include "world/RunState.h"

bool g_ScriptObjectMode = false;
uint32_t g_ObjectMarkGeneration = 1;
QBObjectBase* g_pGlobal = nullptr;
LiveObjectTable g_LiveObjects = {nullptr, 0, 0, 0};

namespace {

// ---- value cell pool ------------------------------------------------------

constexpr size_t CELL_BLOCK_BYTES = 1048596;
constexpr int32_t CELLS_PER_BLOCK = 65535;
constexpr size_t CELL_OFFSET = 16;  // cells start 16-byte aligned after the block link

struct CellBlock {
    CellBlock* previous;
};

struct SlotCellPool {
    CellBlock* blocks = nullptr;
    TypedValue* freeCells = nullptr;  // linked through the payload
    int64_t inUse = 0;
    int64_t freeCount = 0;
} g_CellPool;

TypedValue* CellNext(TypedValue* cell) { return static_cast<TypedValue*>(cell->ptr); }

void CellPool_AddBlock() {
    void* memory = std::malloc(CELL_BLOCK_BYTES);
    if (memory == nullptr) Memory_OutOfMemory(CELL_BLOCK_BYTES);
    auto* block = static_cast<CellBlock*>(memory);
    std::memset(static_cast<uint8_t*>(memory) + sizeof(CellBlock), 0x78, CELL_BLOCK_BYTES - sizeof(CellBlock));
    block->previous = g_CellPool.blocks;
    g_CellPool.blocks = block;
    auto* cells = reinterpret_cast<TypedValue*>(static_cast<uint8_t*>(memory) + CELL_OFFSET);
    for (int32_t i = 0; i < CELLS_PER_BLOCK; ++i) {
        cells[i].ptr = g_CellPool.freeCells;
        g_CellPool.freeCells = &cells[i];
    }
    g_CellPool.freeCount += CELLS_PER_BLOCK;
}

bool CellPool_Owns(const TypedValue* cell) {
    auto address = reinterpret_cast<uintptr_t>(cell);
    for (CellBlock* block = g_CellPool.blocks; block != nullptr; block = block->previous) {
        auto first = reinterpret_cast<uintptr_t>(block) + CELL_OFFSET;
        if (address >= first && address < first + CELLS_PER_BLOCK * sizeof(TypedValue)) return true;
    }
    return false;
}

QBObjectBase* g_ObjectFreeList = nullptr;

int32_t SlotMapThreshold(int32_t capacity) { return static_cast<int32_t>(static_cast<float>(capacity) * 0.8f); }

}  // namespace

TypedValue* SlotCellPool_Take() {
    if (g_CellPool.freeCells == nullptr) CellPool_AddBlock();
    TypedValue* cell = g_CellPool.freeCells;
    g_CellPool.freeCells = CellNext(cell);
    --g_CellPool.freeCount;
    ++g_CellPool.inUse;
    return cell;
}

void SlotCellPool_Give(TypedValue* cell) {
    if (!CellPool_Owns(cell)) return;
    cell->ptr = g_CellPool.freeCells;
    g_CellPool.freeCells = cell;
    ++g_CellPool.freeCount;
    --g_CellPool.inUse;
}

int64_t SlotCellPool_InUse() { return g_CellPool.inUse; }
int64_t SlotCellPool_FreeCount() { return g_CellPool.freeCount; }

// ---- slot map -------------------------------------------------------------

CSlotMap* CSlotMap::Create(int32_t capacity) {
    auto* map = static_cast<CSlotMap*>(std::malloc(sizeof(CSlotMap)));
    auto* entries = static_cast<CSlotMapEntry*>(std::calloc(static_cast<size_t>(capacity), sizeof(CSlotMapEntry)));
    if (map == nullptr || entries == nullptr) Memory_OutOfMemory(sizeof(CSlotMapEntry) * static_cast<size_t>(capacity));
    map->capacity = capacity;
    map->count = 0;
    map->mask = capacity - 1;
    map->threshold = SlotMapThreshold(capacity);
    map->entries = entries;
    static std::atomic<uint64_t> s_lastSerial{0};
    map->serial = s_lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    return map;
}

void CSlotMap::Destroy(CSlotMap* map) {
    if (map == nullptr) return;
    std::free(map->entries);
    std::free(map);
}


void CSlotMap::Grow() {
    CSlotMapEntry* old = entries;
    int32_t oldCapacity = capacity;
    capacity *= 2;
    mask = capacity - 1;
    threshold = SlotMapThreshold(capacity);
    entries = static_cast<CSlotMapEntry*>(std::calloc(static_cast<size_t>(capacity), sizeof(CSlotMapEntry)));
    if (entries == nullptr) Memory_OutOfMemory(sizeof(CSlotMapEntry) * static_cast<size_t>(capacity));
    count = 0;
    for (int32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].hash > 0) Insert(old[i].key, old[i].cell);
    }
    std::free(old);
}

void CSlotMap::Insert(int32_t key, TypedValue* cell) {
    if (count > threshold) Grow();
    ++count;
    CSlotMapEntry carried = {key, cell, (key + 1) & 0x7fffffff};
    int32_t i = carried.hash & mask;
    int32_t distance = 0;
    for (;;) {
        CSlotMapEntry& entry = entries[i];
        if (entry.hash == 0) {
            entry = carried;
            return;
        }
        int32_t displacement = (capacity + i - (entry.hash & mask)) & mask;
        if (displacement < distance) {
            CSlotMapEntry swapped = entry;
            entry = carried;
            carried = swapped;
            distance = displacement;
        } else if (displacement == distance && entry.hash == carried.hash && entry.key == carried.key) {
            entry.cell = carried.cell;
            --count;  // replaced, not added
            return;
        }
        i = (i + 1) & mask;
        ++distance;
    }
}

// ---- live-object table ----------------------------------------------------

int32_t ObjectTable_Add(QBObjectBase* object) {
    LiveObjectTable& table = g_LiveObjects;
    if (table.items == nullptr) {
        table.capacity = 128;
        table.items = static_cast<QBObjectBase**>(MEMORY_ALLOC_CLEAR(sizeof(QBObjectBase*) * 128));
    }
    if (table.count >= table.capacity) {
        int32_t grown = table.capacity * 3 / 2;
        MEMORY_SETLENGTH(&table.items, sizeof(QBObjectBase*) * static_cast<size_t>(grown));
        std::memset(table.items + table.capacity, 0, sizeof(QBObjectBase*) * static_cast<size_t>(grown - table.capacity));
        table.capacity = grown;
    }
    int32_t index = table.rover;
    for (int32_t scanned = 0; scanned < table.capacity; ++scanned) {
        if (index >= table.capacity) index = 0;
        if (table.items[index] == nullptr) {
            table.items[index] = object;
            ++table.count;
            table.rover = index;
            return index;
        }
        ++index;
    }
    return -1;  // not reached: the table always has room after growing
}

void ObjectTable_Remove(QBObjectBase* object) {
    int32_t index = object->liveIndex;
    if (index >= 0 && index < g_LiveObjects.capacity && g_LiveObjects.items[index] == object) {
        g_LiveObjects.items[index] = nullptr;
        --g_LiveObjects.count;
        g_LiveObjects.rover = index;
    }
    object->liveIndex = -1;
}

// ---- object base ----------------------------------------------------------

QBObjectBase::QBObjectBase(int32_t count, uint32_t kind)
    : slotCount(count), capacity(static_cast<uint32_t>(count)), defaultKind(kind) {
    if (g_ScriptObjectMode) properties = new CVariableList();
}

void QBObjectBase::ReleaseSlotMap() {
    if (slotMap == nullptr) return;
    for (int32_t i = 0; i < slotMap->capacity; ++i) {
        CSlotMapEntry& entry = slotMap->entries[i];
        if (entry.hash <= 0) continue;
        TypedValue_Free(*entry.cell);
        SlotCellPool_Give(entry.cell);
    }
    CSlotMap::Destroy(slotMap);
    slotMap = nullptr;
}

QBObjectBase::~QBObjectBase() {
    ReleaseSlotMap();
    if (slots != nullptr) {
        for (uint32_t i = 0; i < capacity; ++i) TypedValue_Release(slots[i]);
        MemoryManager::Free(slots);
        slots = nullptr;
    }
    delete properties;
    properties = nullptr;
    slotCount = 0;
}

TypedValue* QBObjectBase::FindOrAllocMappedSlot(int32_t slot) {
    if (slotMap == nullptr) {
        mapScratch = 0;
        slotMap = CSlotMap::Create(8);
    }
    if (TypedValue* cell = slotMap->Find(slot)) return cell;
    TypedValue* cell = SlotCellPool_Take();
    cell->i64 = 0;
    cell->flags = 0;
    cell->kind = defaultKind;
    slotMap->Insert(slot, cell);
    return cell;
}

TypedValue* QBObjectBase::FindOrAllocSlotByName(const char* name) {
    // Internal names ("[[...]]") are never variables, whatever names the game's variables have.
    const bool internal = name[0] == '[' && name[1] == '[';
    int32_t slot = internal ? -1 : (this == g_pGlobal) ? Variable_FindGlobalSlot(name) : Variable_FindInstanceSlot(name);
    if (slot >= 0 && slot < slotCount) return FindOrAllocSlot(slot);
    if (properties == nullptr) properties = new CVariableList();
    SVariableNode* node = VarList_FindByName(properties, name);
    if (node == nullptr) {
        node = CVariableList_NewNameNode(name);
        properties->Link(node);
    }
    return &node->value;
}

bool QBObjectBase::IsExtensible() {
    // "[[Extensible]]" found on the object or up its "[[Prototype]]" chain; a
    // chain that loops back on itself ends after a fixed number of steps.
    const QBObjectBase* object = this;
    SVariableNode* node = nullptr;
    for (int32_t steps = 0; object != nullptr && object->properties != nullptr && steps < 10000; ++steps) {
        node = VarList_FindByName(object->properties, "[[Extensible]]");
        if (node != nullptr) break;
        SVariableNode* link = VarList_FindByName(object->properties, "[[Prototype]]");
        object = (link != nullptr && link->value.Kind() == VALUE_OBJECT) ? link->value.obj : nullptr;
    }
    if (node == nullptr) return true;
    const TypedValue& v = node->value;
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return v.real != 0.0;
        case VALUE_INT32: return v.i32 != 0;
        case VALUE_INT64: return v.i64 != 0;
        default: return true;
    }
}

TypedValue* QBObjectBase::PropertySlotForWrite(const char* name) {
    if (!IsExtensible()) return nullptr;
    TypedValue* slot = FindOrAllocSlotByName(name);
    TypedValue_Release(*slot);
    return slot;
}

void QBObjectBase::AddObject(const char* name, QBObjectBase* object, uint32_t flags) {
    if (TypedValue* slot = PropertySlotForWrite(name)) {
        slot->i64 = 0;
        slot->obj = object;
        slot->kind = VALUE_OBJECT;
        slot->flags = flags;
    }
}

void QBObjectBase::AddBool(const char* name, bool value, uint32_t flags) {
    AddDouble(name, value ? 1.0 : 0.0, flags);
}

void QBObjectBase::AddInt(const char* name, int value, uint32_t flags) {
    AddDouble(name, static_cast<double>(value), flags);
}

void QBObjectBase::AddDouble(const char* name, double value, uint32_t flags) {
    if (TypedValue* slot = PropertySlotForWrite(name)) {
        *slot = TypedValue_FromReal(value);
        slot->flags = flags;
    }
}

void QBObjectBase::AddString(const char* name, const char* text, uint32_t flags) {
    if (TypedValue* slot = PropertySlotForWrite(name)) {
        TypedValue_Reset(*slot);
        TypedValue_SetString(*slot, text);
        slot->flags = flags;
    }
}

void QBObjectBase::AddFunction(const char* name, void* function, uint32_t flags) {
    if (TypedValue* slot = PropertySlotForWrite(name)) {
        *slot = TypedValue_FromPtr(function);
        slot->flags = flags;
        // Hooks have internal names, which always live in a node of the list
        // (FindOrAllocSlotByName): mark it as the runner's own hook, the only
        // kind the object model calls or reads.
        if (name[0] == '[' && name[1] == '[') {
            auto* node = reinterpret_cast<SVariableNode*>(reinterpret_cast<char*>(slot) - offsetof(SVariableNode, value));
            node->hookInstalled = 1;
            node->hook = function;
        }
    }
}

void QBObjectBase::AddNull(const char* name, uint32_t flags) {
    if (TypedValue* slot = PropertySlotForWrite(name)) {
        slot->i64 = 0;
        slot->kind = VALUE_NULL;
        slot->flags = flags;
    }
}

void QBObjectBase::AddValue(const char* name, const TypedValue& value, uint32_t flags) {
    if (TypedValue* slot = PropertySlotForWrite(name)) {
        TypedValue_Reset(*slot);
        slot->Assign(value);
        slot->flags = flags;
    }
}

// ---- the collector's marking ------------------------------------------------

namespace {

// Objects and array records reached but not yet scanned. Each is stamped with
// the collection's generation as it goes on, so it goes on once per
// collection whatever holds it (an array may hold itself, objects hold each
// other); nesting of any depth (arrays in arrays, objects in objects, scope
// chains) costs stack entries, never a machine frame per level.
struct MarkWork {
    std::vector<uintptr_t> items;  // an object, or an array record with kArrayBit set
    uint8_t* reachable = nullptr;
    int32_t length = 0;
    bool draining = false;
    uint32_t deepPlainSince = 0;  // RefArray_DeepPlainSince of this collection
    uint32_t generation = 0;      // the collection deepPlainSince was asked for
};
MarkWork g_MarkWork;
// Records and objects are aligned to at least 8 bytes: the low bit is free.
constexpr uintptr_t kArrayBit = 1;
// Kept between collections up to this many entries (512 KiB); a larger stack,
// left by one very wide or deep structure, is given back.
constexpr size_t kMarkStackKept = size_t{1} << 16;

inline void PushObject(QBObjectBase* object, uint32_t generation) {
    if (object->markGeneration >= generation) return;
    object->markGeneration = generation;
    if (object->liveIndex >= 0 && object->liveIndex < g_MarkWork.length) g_MarkWork.reachable[object->liveIndex] = 1;
    g_MarkWork.items.push_back(reinterpret_cast<uintptr_t>(object));
}

inline void PushValue(const TypedValue& value, uint32_t generation) {
    const uint32_t kind = value.Kind();
    if (kind == VALUE_ARRAY) {
        RefArray* array = value.arr;
        if (array == nullptr || array->plainOnly || array->markGeneration == generation) return;
        if (array->deepPlain && array->markGeneration >= g_MarkWork.deepPlainSince) return;
        array->markGeneration = generation;
        // Until its walk decides again: a holder walked first must not take an old mark for it.
        array->deepPlain = 0;
        g_MarkWork.items.push_back(reinterpret_cast<uintptr_t>(array) | kArrayBit);
    } else if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value.obj != nullptr) {
        PushObject(value.obj, generation);
    }
}

// The same array, object or accessor.
inline bool SameReach(const TypedValue& a, const TypedValue& b) { return a.ptr == b.ptr && a.Kind() == b.Kind(); }

// A record found to hold nothing that reaches an object is skipped by later
// collections until a store of such an element clears the mark again.
void ScanArray(RefArray* array, uint32_t generation) {
    bool reaches = false;
    bool deep = true;  // every element reaching anything is a record known to reach no object
    for (int32_t r = 0; r < array->rowCount; ++r) {
        const RefArrayRow& row = array->rows[r];
        // The records and objects of a row are asked for all at once first:
        // the pushes below branch on what each holds, and each branch waiting
        // for its own miss would make the misses of a row one after another.
        for (int32_t i = 0; i < row.length; ++i) {
            if (TypedValue_CanReachObject(row.items[i])) __builtin_prefetch(row.items[i].ptr);
        }
        // Last to first: the stack gives them back first to last, mostly the
        // order they were made in, which the memory fetches ahead for.
        for (int32_t i = row.length - 1; i >= 0; --i) {
            const TypedValue& item = row.items[i];
            if (!TypedValue_CanReachObject(item)) continue;
            reaches = true;
            const RefArray* inner = item.Kind() == VALUE_ARRAY ? item.arr : nullptr;
            if (inner == nullptr || !(inner->plainOnly || (inner->deepPlain && inner->markGeneration >= g_MarkWork.deepPlainSince)))
                deep = false;
            PushValue(item, generation);
        }
    }
    if (!reaches) array->plainOnly = 1;
    array->deepPlain = reaches && deep ? 1 : 0;
}

void ScanObject(const QBObjectBase* object, uint32_t generation) {
    if (const CSlotMap* map = object->slotMap) {
        for (int32_t i = 0; i < map->capacity; ++i) {
            if (map->entries[i].hash > 0) PushValue(*map->entries[i].cell, generation);
        }
    }
    if (CVariableList* list = object->properties) {
        if (list->reachKnown != 0) {
            // Untouched since a walk found it reaching one value at most (a
            // struct's prototype): its nodes are not read again.
            PushValue(list->onlyReaching, generation);
        } else {
            // Only the buckets that hold nodes (placeholders not made yet reach
            // nothing): reading the whole bucket table would be most of the cost
            // of a struct of a few members.
            const TypedValue* only = nullptr;
            int32_t reaching = 0;
            for (uint64_t used = list->usedBuckets; used != 0; used &= used - 1) {
                for (const SVariableNode* node = list->buckets[__builtin_ctzll(used)]; node != nullptr; node = node->next) {
                    for (const TypedValue* held : {&node->key, &node->value}) {
                        if (!TypedValue_CanReachObject(*held)) continue;
                        if (reaching == 0 || !SameReach(*held, *only)) {
                            only = held;
                            ++reaching;
                        }
                        PushValue(*held, generation);
                    }
                }
            }
            if (reaching <= 1) {
                list->onlyReaching = reaching == 1 ? *only : TypedValue_Undefined();
                list->reachKnown = 1;
            }
        }
    }
    if (object->slots != nullptr) {
        for (int32_t i = 0; i < object->slotCount; ++i) PushValue(object->slots[i], generation);
    }
    // A variable object that a function keeps reaches the scopes it was made
    // in only through this link.
    if (object->scope != nullptr) PushObject(object->scope, generation);
}

// Scans until nothing is left. A call made while scanning (none is today)
// would only add to the stack.
void Drain() {
    if (g_MarkWork.draining) return;
    g_MarkWork.draining = true;
    const uint32_t generation = g_ObjectMarkGeneration;
    std::vector<uintptr_t>& items = g_MarkWork.items;
    // Objects wait a few turns in a ring after their property list is asked
    // for: a struct's scan is mostly that one line, and scanned at once each
    // would wait for its own miss, one after another.
    constexpr uint32_t kRing = 8;
    const QBObjectBase* ring[kRing];
    uint32_t head = 0, held = 0;
    for (;;) {
        if (items.empty()) {
            if (held == 0) break;
            ScanObject(ring[(head - held--) % kRing], generation);
            continue;
        }
        const uintptr_t item = items.back();
        items.pop_back();
        if ((item & kArrayBit) != 0) {
            ScanArray(reinterpret_cast<RefArray*>(item & ~kArrayBit), generation);
            continue;
        }
        const auto* object = reinterpret_cast<const QBObjectBase*>(item);
        if (object->properties != nullptr) __builtin_prefetch(&object->properties->reachKnown);
        if (held == kRing) {
            ScanObject(ring[(head - held--) % kRing], generation);
        }
        ring[head++ % kRing] = object;
        ++held;
    }
    if (items.capacity() > kMarkStackKept) std::vector<uintptr_t>().swap(items);
    g_MarkWork.draining = false;
}

// Where the marks of the outermost call go, set before anything is pushed.
void BeginMark(uint8_t* reachable, int32_t length) {
    if (g_MarkWork.draining) return;
    g_MarkWork.reachable = reachable;
    g_MarkWork.length = length;
    if (g_MarkWork.generation != g_ObjectMarkGeneration) {
        g_MarkWork.generation = g_ObjectMarkGeneration;
        g_MarkWork.deepPlainSince = RefArray_DeepPlainSince(g_ObjectMarkGeneration);
    }
}

}  // namespace

void GC_MarkValue(const TypedValue& value, uint8_t* reachable, int32_t length) {
    const uint32_t kind = value.Kind();
    if (kind != VALUE_ARRAY && kind != VALUE_OBJECT && kind != VALUE_ACCESSOR) return;
    BeginMark(reachable, length);
    PushValue(value, g_ObjectMarkGeneration);
    Drain();
}

void QBObjectBase::Mark(uint8_t* reachable, int32_t length) {
    BeginMark(reachable, length);
    PushObject(this, g_ObjectMarkGeneration);
    Drain();
}

// ---- making and freeing plain objects -------------------------------------

namespace {

void InitDenseSlots(TypedValue* first, int32_t count, uint32_t kind) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].i64 = 0;
        first[i].flags = 0;
        first[i].kind = (kind == VALUE_UNDEFINED) ? VALUE_UNDEFINED : kind;
    }
}

}  // namespace

QBObjectBase* QBObjectBase_Alloc(int32_t count, uint32_t kind, bool wantDense) {
    QBObjectBase* object = g_ObjectFreeList;
    if (object != nullptr) {
        g_ObjectFreeList = object->nextFree;
        object->nextFree = nullptr;
        if (count > static_cast<int32_t>(object->capacity)) {
            if (object->slots != nullptr && wantDense) {
                MEMORY_SETLENGTH(&object->slots, sizeof(TypedValue) * static_cast<size_t>(count));
                InitDenseSlots(object->slots + object->capacity, count - static_cast<int32_t>(object->capacity), kind);
            } else if (object->slots != nullptr) {
                // A dense array too small for the new count would be indexed
                // past its end: drop it and let the slot map serve.
                MemoryManager::Free(object->slots);
                object->slots = nullptr;
            }
            object->capacity = static_cast<uint32_t>(count);
        }
        object->slotCount = count;
        object->defaultKind = kind;
        if (kind != VALUE_UNDEFINED && object->slots != nullptr) {
            for (int32_t i = 0; i < count; ++i) object->slots[i].kind = kind;
        }
    } else {
        object = new QBObjectBase(count, kind);
    }
    if (wantDense && object->slots == nullptr && count > 0) {
        object->slots = static_cast<TypedValue*>(MEMORY_ALLOC(sizeof(TypedValue) * static_cast<size_t>(count)));
        InitDenseSlots(object->slots, count, kind);
        object->capacity = static_cast<uint32_t>(count);
    }
    try {
        object->liveIndex = ObjectTable_Add(object);
    } catch (...) {  // the table could not grow (a reader that survives it): the object waits in the pool
        object->nextFree = g_ObjectFreeList;
        g_ObjectFreeList = object;
        throw;
    }
    return object;
}

void QBObjectBase_Free(QBObjectBase* object) {
    if (object == nullptr) return;
    ObjectTable_Remove(object);
    if (object->objectKind != OBJECT_KIND_PLAIN) {
        delete object;
        return;
    }
    if (object->slots != nullptr) {
        for (uint32_t i = 0; i < object->capacity; ++i) TypedValue_Free(object->slots[i]);
    }
    object->ReleaseSlotMap();
    if (object->properties != nullptr && (object->properties->count > 0 || object->properties->deferred != nullptr))
        object->properties->Clear();
    object->scope = nullptr;
    object->nextFree = g_ObjectFreeList;
    g_ObjectFreeList = object;
}

void QBObjectBase_DeletePooled() {
    while (g_ObjectFreeList != nullptr) {
        QBObjectBase* object = g_ObjectFreeList;
        g_ObjectFreeList = object->nextFree;
        delete object;
    }
}

QBObjectBase* GlobalObject_Create() {
    int32_t count = g_GlobalVariableCount > g_InstanceVariableCount ? g_GlobalVariableCount : g_InstanceVariableCount;
    if (g_pGlobal != nullptr) QBObjectBase_Free(g_pGlobal);
    // The instance accessors belonged to the library of the old global object.
    g_InstanceAccessors.clear();
    g_pGlobal = QBObjectBase_Alloc(count, SLOT_KIND_UNSET, false);
    g_pGlobal->scope = nullptr;
    return g_pGlobal;
}

void GlobalObject_Free() {
    if (g_pGlobal != nullptr) QBObjectBase_Free(g_pGlobal);
    g_pGlobal = nullptr;
    g_InstanceAccessors.clear();
}
