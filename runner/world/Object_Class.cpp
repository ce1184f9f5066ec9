/*
 * Holds an object type's record: it is read from the container, its handlers are kept in one table
 * per event type indexed by event number, and its instances are listed. Handler lookups climb the
 * ancestry by parent index, while the instance lists follow the linked parent pointers, so those
 * links must be in place before instances are added. Each type keeps two lists, and adding an
 * instance enters it in the recursive list of the type itself and of each linked ancestor. Names,
 * event tables and list nodes belong to MemoryManager, the physics points to malloc, and each must
 * be released the same way.
 */
#include "world/Object_Class.h"

#include <cstdlib>
#include <cstring>

#include "core/Error_Report.h"
#include "core/MemoryManager.h"
#include "world/Event_Class.h"
#include "world/Object_Main.h"
#include "world/RunState.h"

// Marker word of the sprite fields of object entries.
uint32_t g_ObjectSpriteMarker = 0;

namespace {

// Event numbers above this cannot name a key, a mouse event, an alarm or an
// object, so an entry that carries one is bad data.
constexpr uint32_t EVENT_NUMBER_LIMIT = 100000;

// Checks the lower bound of number only; EventAt deals with numbers past the end of a table.
bool BadEventArgument(int32_t type, int32_t number) {
    if (number < 0 || type < 0 || type >= EVENT_TYPE_COUNT) {
        Error_Report("Invalid event argument", true);
        return true;
    }
    return false;
}

}  // namespace

// ---- SLinkedList ----------------------------------------------------------

namespace {
// One counter for all lists, so a change to one list also makes copies of the others look stale.
uint64_t g_LinkedListChanges = 0;
}  // namespace

uint64_t ObjectLists_Changes() { return g_LinkedListChanges; }

// Does not look for duplicates: an item appended twice gets two nodes and needs two removals.
void SLinkedList::Append(CInstance* item) {
    auto* node = static_cast<SLinkedListNode*>(MEMORY_ALLOC(sizeof(SLinkedListNode)));
    node->next = nullptr;
    node->previous = last;
    node->item = item;
    ++g_LinkedListChanges;
    if (last != nullptr) last->next = node;
    else first = node;
    last = node;
    ++count;
    // try_emplace leaves an existing entry alone, so the place keeps pointing at the item's first
    // node and only the number of nodes goes up.
    auto [place, added] = places_.try_emplace(item, Place{node, 1});
    if (!added) ++place->second.nodes;
}

bool SLinkedList::Remove(CInstance* item) {
    const auto place = places_.find(item);
    if (place == places_.end()) return false;
    SLinkedListNode* node = place->second.node;
    if (--place->second.nodes == 0) {
        places_.erase(place);
    } else {
        // The item's next node, after this one in list order.
        SLinkedListNode* later = node->next;
        while (later != nullptr && later->item != item) later = later->next;
        // Has to happen before the node is freed, since the search starts from its next pointer.
        // In the list A B A, removing A moves its place from the first node to the third. The scan
        // is paid only by items listed more than once.
        place->second.node = later;
    }
    ++g_LinkedListChanges;
    if (node->previous != nullptr) node->previous->next = node->next;
    else first = node->next;
    if (node->next != nullptr) node->next->previous = node->previous;
    else last = node->previous;
    --count;
    MemoryManager::Free(node);
    return true;
}

bool SLinkedList::Contains(const CInstance* item) const { return places_.count(item) != 0; }

// Counts as a change even when the list was already empty.
void SLinkedList::Clear() {
    ++g_LinkedListChanges;
    SLinkedListNode* node = first;
    while (node != nullptr) {
        SLinkedListNode* next = node->next;
        MemoryManager::Free(node);
        node = next;
    }
    first = last = nullptr;
    count = 0;
    places_.clear();
}

// ---- CObjectType ----------------------------------------------------------

CObjectType::CObjectType(int32_t objectIndex) : index(objectIndex) { Clear(); }

// Clear does not release the physics points, so they are freed here, with std::free because they
// come from malloc.
CObjectType::~CObjectType() {
    Clear();
    std::free(points);
    points = nullptr;
}

// Returns the record to its defaults and releases the name and the events. The constructor, the
// destructor and LoadFromChunk all go through it, so it must cope with a record that is already
// empty. The physics fields are not reset here.
void CObjectType::Clear() {
    Object_TypesChanged();  // its parent and events go
    flags = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISIONS;
    sprite = -1;
    depth = 0;
    parentIndex = -1;
    mask = -1;
    parent = nullptr;
    if (name != nullptr) MemoryManager::Free(name);
    name = nullptr;
    for (SEventTable& table : events) {
        for (int32_t i = 0; i < table.count; ++i) delete table.events[i];
        if (table.events != nullptr) MemoryManager::Free(table.events);
        table.events = nullptr;
        table.count = 0;
    }
    ClearInstanceLists();
}

// The old name is freed before the new one is copied, so text must not point into the current
// name. Null or empty text leaves the name null.
void CObjectType::SetName(const char* text) {
    if (name != nullptr) MemoryManager::Free(name);
    name = nullptr;
    if (text == nullptr || text[0] == '\0') return;
    size_t length = std::strlen(text);
    name = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(name, text, length + 1);
}

// Takes ownership of text, which is later released with MemoryManager::Free and so must come from
// that allocator.
void CObjectType::SetNameNoCopy(char* text) {
    if (name != nullptr) MemoryManager::Free(name);
    name = text;
}

// Offsets are followed as absolute positions in the container. A false answer can leave the record
// partly filled; what was loaded still belongs to it and goes with the next Clear or the
// destructor.
bool CObjectType::LoadFromChunk(SContainerView& view, uint64_t entry) {
    Clear();
    uint32_t rawSprite = view.U32(entry + 4);
    // The top bit is split off into the marker only when the three bits below it are clear:
    // 0x80000005 gives sprite 5, while 0xffffffff is kept whole and stays -1.
    if ((rawSprite & 0x70000000u) == 0) {
        g_ObjectSpriteMarker |= rawSprite & 0x80000000u;
        rawSprite &= 0x7fffffffu;
    }
    sprite = static_cast<int32_t>(rawSprite);
    // Clear has just set the visible flag, so the three flags read from the entry are taken off
    // first; the collisions flag stays on.
    flags &= ~(OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT);
    if (view.U32(entry + 12) != 0) flags |= OBJECT_FLAG_SOLID;
    if (view.U32(entry + 8) != 0) flags |= OBJECT_FLAG_VISIBLE;
    if (view.U32(entry + 20) != 0) flags |= OBJECT_FLAG_PERSISTENT;
    depth = view.I32(entry + 16);
    parentIndex = view.I32(entry + 24);
    mask = view.I32(entry + 28);
    uint64_t at = entry + 32;

    if (g_GameDataVersion > 5) {
        usesPhysics = view.U32(at) != 0;
        sensor = view.U32(at + 4) != 0;
        collisionShape = view.I32(at + 8);
        density = view.F32(at + 12);
        restitution = view.F32(at + 16);
        collisionGroup = view.I32(at + 20);
        linearDamping = view.F32(at + 24);
        angularDamping = view.F32(at + 28);
        uint32_t count = view.U32(at + 32);
        at += 36;
        if (g_GameDataVersion >= 9) {
            friction = view.F32(at);
            awake = view.U32(at + 4) != 0;
            kinematic = view.U32(at + 8) != 0;
            at += 12;
        } else {
            // Versions 6 to 8 have no such fields, so they get fixed values and the points follow
            // directly.
            friction = 0.2f;
            awake = true;
            kinematic = false;
        }
        // Checked before allocating, so a corrupt count cannot ask for more points than the data
        // holds: 80 bytes left allow at most 10. Dividing the remainder, instead of multiplying
        // count, avoids overflow, and view.bad comes first because the remainder means nothing
        // after a failed read.
        if (view.bad || count > (view.size - at) / 8) return false;
        std::free(points);
        points = nullptr;
        pointCount = static_cast<int32_t>(count);
        if (count > 0) {
            points = static_cast<SPhysicsPoint*>(std::malloc(sizeof(SPhysicsPoint) * count));
            if (points == nullptr) Memory_OutOfMemory(sizeof(SPhysicsPoint) * count);
            for (uint32_t i = 0; i < count; ++i) {
                points[i].x = view.F32(at + 8 * i);
                points[i].y = view.F32(at + 8 * i + 4);
            }
        }
        at += 8 * static_cast<uint64_t>(count);
    }

    uint32_t typeCount = view.U32(at);
    if (view.bad) return false;
    // Event types beyond the known ones are skipped, not treated as an error.
    for (uint32_t t = 0; t < typeCount && t < EVENT_TYPE_COUNT; ++t) {
        uint64_t list = view.U32(at + 4 + 4 * static_cast<uint64_t>(t));
        uint32_t entryCount = view.U32(list);
        if (view.bad) return false;
        SEventTable& table = events[t];
        for (uint32_t j = 0; j < entryCount; ++j) {
            uint64_t eventEntry = view.U32(list + 4 + 4 * static_cast<uint64_t>(j));
            uint32_t number = view.U32(eventEntry);
            if (view.bad || number >= EVENT_NUMBER_LIMIT) return false;
            // The event number is the index into the table, so gaps are filled with null: if the
            // first entry has number 5 the table gets 6 slots, of which 0 to 4 stay null.
            if (static_cast<int32_t>(number) >= table.count) {
                size_t bytes = sizeof(CEvent*) * (number + 1);
                MEMORY_SETLENGTH(&table.events, bytes);
                for (uint32_t k = static_cast<uint32_t>(table.count); k <= number; ++k) table.events[k] = nullptr;
                table.count = static_cast<int32_t>(number + 1);
            }
            // A number that comes up again reuses the event already in its slot.
            if (table.events[number] == nullptr) table.events[number] = new CEvent();
            if (!table.events[number]->LoadFromChunk(view, eventEntry + 4)) return false;
        }
    }
    return !view.bad;
}

// The event type and number globals are set before each Prepare and are not put back afterwards.
// The first failure ends the pass, leaving later events unprepared.
bool CObjectType::PrepareEvents() {
    for (int32_t t = 0; t < EVENT_TYPE_COUNT; ++t) {
        for (int32_t n = 0; n < events[t].count; ++n) {
            g_EventType = t;
            g_EventNumber = n;
            CEvent* event = events[t].events[n];
            if (event != nullptr && !event->Prepare()) return false;
        }
    }
    return true;
}

// Expects a valid type and a number that is not negative. An event without code counts as absent,
// so lookups go on to the parent.
CEvent* CObjectType::EventAt(int32_t type, int32_t number) const {
    const SEventTable& table = events[type];
    if (number >= table.count) return nullptr;
    CEvent* event = table.events[number];
    if (event == nullptr || event->hasCode == nullptr) return nullptr;
    return event;
}

CEvent* CObjectType::GetOwnEvent(int32_t type, int32_t number) {
    if (BadEventArgument(type, number)) return nullptr;
    return EventAt(type, number);
}

namespace {

// Looks the parent up afresh by index instead of using the linked pointer, so a parentIndex
// changed at run time takes effect at once.
CObjectType* ParentOf(const CObjectType* t) { return t->parentIndex < 0 ? nullptr : Object_Lookup(t->parentIndex); }

// Walks from start up its parents by parent index and answers the first type
// for which found answers true, or null. Each walk is bounded by the number of
// object types, so a parent cycle made at run time cannot hang it.
template <typename Found>
CObjectType* FirstInAncestry(CObjectType* start, Found found) {
    // With 3 types the limit is 4, and a cycle is left after 5 visits.
    const int32_t limit = g_ObjectCount + 1;
    int32_t steps = 0;
    for (CObjectType* t = start; t != nullptr && steps <= limit; t = ParentOf(t), ++steps)
        if (found(t)) return t;
    return nullptr;
}

// The same walk over the linked parents (the links made when the table was
// read), visiting every type.
template <typename Visit>
void ForEachLinkedAncestor(CObjectType* start, Visit visit) {
    const int32_t limit = g_ObjectCount + 1;
    int32_t steps = 0;
    for (CObjectType* t = start; t != nullptr && steps <= limit; t = t->parent, ++steps) visit(t);
}

}  // namespace

// The nearest type with a handler wins, starting with this one. The lambda stores each result in
// event as it goes, so event belongs to holder when the walk stops. owner is written only on
// success.
CEvent* CObjectType::FindEvent(int32_t type, int32_t number, int32_t* owner) {
    if (BadEventArgument(type, number)) return nullptr;
    CEvent* event = nullptr;
    CObjectType* holder = FirstInAncestry(this, [&](CObjectType* t) { return (event = t->EventAt(type, number)); });
    if (holder == nullptr && type == EVENT_COLLISION) {
        // A collision with a child of another type falls back to handlers for
        // that type's ancestors, nearest first.
        if (CObjectType* other = Object_Lookup(number)) {
            // Starts at the other type's parent, as its own number was tried above. If type 7 has
            // parent 3 and grandparent 1, this type's whole ancestry is searched for 3 and then
            // for 1, so a handler inherited here for 3 beats an own handler for 1.
            FirstInAncestry(ParentOf(other), [&](CObjectType* ancestor) {
                holder = FirstInAncestry(
                    this, [&](CObjectType* t) { return (event = t->EventAt(EVENT_COLLISION, ancestor->index)); });
                return holder != nullptr;
            });
        }
    }
    if (holder == nullptr) return nullptr;
    if (owner != nullptr) *owner = holder->index;
    return event;
}

// Unlike FindEvent, this stays silent on bad arguments and does not fall back to the other type's
// ancestors for collisions.
bool CObjectType::HasEvent(int32_t type, int32_t number) {
    if (type < 0 || type >= EVENT_TYPE_COUNT || number < 0) return false;
    return FirstInAncestry(this, [&](CObjectType* t) { return t->EventAt(type, number) != nullptr; }) != nullptr;
}

// Starts at the parent, so a type does not count as its own descendant.
bool CObjectType::IsDescendantOf(int32_t ancestorIndex) {
    return FirstInAncestry(ParentOf(this), [&](CObjectType* t) { return t->index == ancestorIndex; }) != nullptr;
}

// The walk begins with this type, so the instance also enters this type's own recursive list. The
// parent links must be the same when it is removed, or entries stay behind in the former
// ancestors' lists.
void CObjectType::AddInstance(CInstance* instance) {
    instances.Append(instance);
    ForEachLinkedAncestor(this, [&](CObjectType* t) { t->instancesRecursive.Append(instance); });
}

// Works after LeaveAncestorLists too, since removing an item that is not listed does nothing.
void CObjectType::RemoveInstance(CInstance* instance) {
    instances.Remove(instance);
    ForEachLinkedAncestor(this, [&](CObjectType* t) { t->instancesRecursive.Remove(instance); });
}

void CObjectType::LeaveAncestorLists(CInstance* instance) {
    ForEachLinkedAncestor(this, [&](CObjectType* t) { t->instancesRecursive.Remove(instance); });
}

// Empties this type's two lists; the ancestors' recursive lists are not touched.
void CObjectType::ClearInstanceLists() {
    instances.Clear();
    instancesRecursive.Clear();
}
