// Object types: the templates of instances, with an optional parent from
// which they inherit events, their handlers by event type and number, and
// the lists of their instances.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/Container_View.h"

class CEvent;
class CInstance;

// A doubly linked list of items, appended at the end. Each item's place is also kept by the item, so
// that removing or finding it costs the same however long the list is (a game destroying thousands of
// instances of one type in a step paid the length of the list for each).
struct SLinkedListNode {
    SLinkedListNode* next;
    SLinkedListNode* previous;
    CInstance* item;
};

struct SLinkedList {
    SLinkedListNode* first = nullptr;
    SLinkedListNode* last = nullptr;
    int32_t count = 0;

    void Append(CInstance* item);
    // Removes the item's first node (in list order), when it has one.
    bool Remove(CInstance* item);
    bool Contains(const CInstance* item) const;
    void Clear();  // frees the nodes, leaves the items

private:
    // Each item's first node and how many nodes it has (an item listed twice is a fault, but keeps the
    // order's meaning: the first goes first).
    struct Place {
        SLinkedListNode* node;
        int32_t nodes;
    };
    std::unordered_map<const CInstance*, Place> places_;
};

// Counts every change to any such list, so that a copy of a list's order can tell it is stale.
uint64_t ObjectLists_Changes();

// Object-type flag bits.
constexpr int32_t OBJECT_FLAG_SOLID = 0x01;
constexpr int32_t OBJECT_FLAG_VISIBLE = 0x02;
constexpr int32_t OBJECT_FLAG_PERSISTENT = 0x04;
constexpr int32_t OBJECT_FLAG_COLLISION_EVENTS = 0x08;
constexpr int32_t OBJECT_FLAG_COLLISIONS = 0x10;

constexpr int EVENT_TYPE_COUNT = 12;
constexpr int EVENT_COLLISION = 4;

struct SEventTable {
    int32_t count;
    CEvent** events;
};

struct SPhysicsPoint {
    float x;
    float y;
};

class CObjectType {
public:
    int32_t flags = 0x12;
    int32_t sprite = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t mask = -1;
    char* name = nullptr;
    int32_t index;
    bool usesPhysics = false;
    bool sensor = false;
    int32_t collisionShape = 0;
    int32_t collisionGroup = 0;
    float density = 0.0f;
    float restitution = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float friction = 0.0f;
    bool awake = false;
    bool kinematic = false;
    int32_t pointCount = 0;
    SPhysicsPoint* points = nullptr;
    CObjectType* parent = nullptr;
    SEventTable events[EVENT_TYPE_COUNT] = {};
    SLinkedList instances;        // instances of exactly this type
    SLinkedList instancesRecursive;  // instances of this type and its descendants

    explicit CObjectType(int32_t index);
    ~CObjectType();
    CObjectType(const CObjectType&) = delete;
    CObjectType& operator=(const CObjectType&) = delete;

    void Clear();
    // Fills the record from the OBJT entry at an offset of the container;
    // false when the entry does not fit in the container.
    bool LoadFromChunk(SContainerView& view, uint64_t entryOffset);
    void SetName(const char* text);
    void SetNameNoCopy(char* text);
    bool PrepareEvents();

    CEvent* GetOwnEvent(int32_t type, int32_t number);
    // owner, when given, receives the index of the type holding the handler.
    CEvent* FindEvent(int32_t type, int32_t number, int32_t* owner = nullptr);
    bool HasEvent(int32_t type, int32_t number);
    bool IsDescendantOf(int32_t ancestorIndex);

    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    // Takes the instance out of the lists of its type's ancestors (and this type's own list of
    // descendants' instances), leaving it in this type's own list, which a pass may be walking.
    void LeaveAncestorLists(CInstance* instance);
    void ClearInstanceLists();

    bool Solid() const { return (flags & OBJECT_FLAG_SOLID) != 0; }
    bool Visible() const { return (flags & OBJECT_FLAG_VISIBLE) != 0; }
    bool Persistent() const { return (flags & OBJECT_FLAG_PERSISTENT) != 0; }

private:
    CEvent* EventAt(int32_t type, int32_t number) const;
};
