// The object base under every variable holder: the global-variable object,
// instances, interpreted-script frames and script objects. An object keeps
// numbered variable slots, either in a dense array or in a small slot map
// filled on first use from a shared pool of value cells, and, in
// script-object mode, a list of named properties.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class CVariableList;

// Object kinds.
constexpr uint32_t OBJECT_KIND_PLAIN = 0;
constexpr uint32_t OBJECT_KIND_INSTANCE = 1;
constexpr uint32_t OBJECT_KIND_ACCESSOR = 2;

// The kind word of a slot that was never written.
constexpr uint32_t SLOT_KIND_UNSET = VALUE_UNSET;

struct CSlotMapEntry {
    int32_t key;
    TypedValue* cell;
    int32_t hash;  // 0: empty entry
};

// Open-addressing map from slot number to value cell (Robin Hood probing).
// The hash of key k is (k + 1) & 0x7fffffff, so it identifies the key alone.
// A cell stays where it is for the life of the map (growing moves entries,
// not cells), and every map made has a serial of its own (never 0, never
// reused): a cell found once may be kept beside the serial and used while
// the object's map still has that serial.
struct CSlotMap {
    int32_t capacity;
    int32_t count;
    int32_t mask;
    int32_t threshold;
    CSlotMapEntry* entries;
    uint64_t serial;

    static CSlotMap* Create(int32_t capacity);
    static void Destroy(CSlotMap* map);
    // Inline: slot lookups sit on the hot paths of property and element access.
    TypedValue* Find(int32_t key) const {
        const int32_t hash = (key + 1) & 0x7fffffff;
        int32_t i = hash & mask;
        for (int32_t distance = 0;; ++distance) {
            const CSlotMapEntry& entry = entries[i];
            if (entry.hash == 0) return nullptr;
            const int32_t displacement = (capacity + i - (entry.hash & mask)) & mask;
            if (displacement < distance) return nullptr;
            if (entry.hash == hash) return entry.cell;
            i = (i + 1) & mask;
        }
    }
    void Insert(int32_t key, TypedValue* cell);

private:
    void Grow();
};

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    virtual TypedValue* GetVariableSlot(int32_t slot) = 0;
};

class QBObjectBase : public CInstanceBase {
public:
    TypedValue* slots = nullptr;           // dense array, or null when the slot map is used
    QBObjectBase* nextFree = nullptr;      // free-list link while pooled
    QBObjectBase* scope = nullptr;         // enclosing scope of a scope chain
    int32_t slotCount = 0;
    uint32_t capacity = 0;                 // slots the dense array can hold
    CVariableList* properties = nullptr;   // named properties (script-object mode)
    uint32_t reserved = 0;
    uint32_t markGeneration = 0;
    int32_t liveIndex = -1;
    uint32_t objectKind = OBJECT_KIND_PLAIN;
    uint32_t defaultKind = SLOT_KIND_UNSET;
    uint32_t mapScratch = 0;
    CSlotMap* slotMap = nullptr;

    QBObjectBase(int32_t slotCount, uint32_t defaultKind);
    ~QBObjectBase() override;
    QBObjectBase(const QBObjectBase&) = delete;
    QBObjectBase& operator=(const QBObjectBase&) = delete;

    TypedValue* GetVariableSlot(int32_t slot) override { return FindOrAllocSlot(slot); }
    TypedValue* FindOrAllocSlot(int32_t slot) {
        if (slots != nullptr) return &slots[slot];
        return FindOrAllocMappedSlot(slot);
    }
    TypedValue* FindOrAllocSlotByName(const char* name);

    bool IsExtensible();
    void AddObject(const char* name, QBObjectBase* object, uint32_t flags);
    void AddBool(const char* name, bool value, uint32_t flags);
    void AddInt(const char* name, int value, uint32_t flags);
    void AddDouble(const char* name, double value, uint32_t flags);
    void AddString(const char* name, const char* text, uint32_t flags);
    void AddFunction(const char* name, void* function, uint32_t flags);
    void AddNull(const char* name, uint32_t flags);
    void AddValue(const char* name, const TypedValue& value, uint32_t flags);

    void Mark(uint8_t* reachable, int32_t length);

    // Gives every slot-map cell back to the pool and frees the map.
    void ReleaseSlotMap();

private:
    TypedValue* FindOrAllocMappedSlot(int32_t slot);
    TypedValue* PropertySlotForWrite(const char* name);
};

// Script-object mode (game header information flag bit 15).
extern bool g_ScriptObjectMode;
// The collector's current generation; objects stamped with it are marked.
extern uint32_t g_ObjectMarkGeneration;

QBObjectBase* QBObjectBase_Alloc(int32_t slotCount, uint32_t defaultKind, bool wantDense);
void QBObjectBase_Free(QBObjectBase* object);
// Deletes every pooled object (end of a run).
void QBObjectBase_DeletePooled();
// Marks what a value holds (an object or accessor, an array record) and everything reachable from
// it: objects' values and scope links, arrays' elements, to any depth, each object and array record
// once per collection (generation g_ObjectMarkGeneration), on an explicit stack rather than the
// machine's. `reachable` gets a 1 at the live index of each object marked. QBObjectBase::Mark
// does the same from an object.
void GC_MarkValue(const TypedValue& value, uint8_t* reachable, int32_t length);

// The pool of value cells that slot maps point to.
TypedValue* SlotCellPool_Take();
void SlotCellPool_Give(TypedValue* cell);  // ignored for cells outside the pool's blocks
int64_t SlotCellPool_InUse();
int64_t SlotCellPool_FreeCount();

// The live-object table.
struct LiveObjectTable {
    QBObjectBase** items;
    int32_t capacity;
    int32_t count;
    int32_t rover;
};
extern LiveObjectTable g_LiveObjects;
int32_t ObjectTable_Add(QBObjectBase* object);
void ObjectTable_Remove(QBObjectBase* object);

// The global-variable object (made while the game data is read).
extern QBObjectBase* g_pGlobal;

// Makes the global-variable object: as many slots as the larger of the
// game's global and instance slot counts, no dense array.
QBObjectBase* GlobalObject_Create();
// Frees it (end of a run).
void GlobalObject_Free();
