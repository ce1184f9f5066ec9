// Dense runs for the collision walks. A walk over the room's list or an
// object type's list visits instances spread over the heap, each several
// cache lines away from the next; most of them are far from the point or
// place asked about and are rejected on their box alone. Here the candidates
// of a list are copied, in walk order, into a run rebuilt only after a list
// changes, and every instance in a run has a record of its box as it last
// settled (the box, whether it is clean, the sprite). A walk reads the run
// and the records and skips a candidate whose clean recorded box misses;
// every other candidate takes the full test in the list's own order, so the
// answer and every side effect of the tests (dirty boxes recomputed,
// skeletons posed) are those of the plain walk.
//
// The record follows the instance: it is read again whenever the box is
// recomputed or copied and marked unsettled whenever the box is marked
// dirty, so a record that says clean holds the box the instance would test.
// Each run also keeps a grid of its recorded boxes, made on its fourth walk
// after the run was made; a record that changes after that is asked about at every
// walk, so a walk visits only the few positions near its point or area.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
struct InstanceList;
struct SLinkedList;

struct SBoxRecord {
    int32_t box[4];  // left, top, right, bottom
    int32_t sprite;
    int32_t settled;  // 1: the instance's box is clean and equal to box
    CInstance* owner;
};

struct SLinkedListNode;

// The candidates of one list in walk order and their records' slots; for an
// object type's list also the list's nodes (null for a room list).
struct SBoxRun {
    CInstance* const* instances;
    const int32_t* slots;
    const SLinkedListNode* const* nodes;
    int32_t count;
    void* grid;  // the run's own grid of its recorded boxes, made on first use
};

// The records; a slot stays valid for the instance until it is destroyed.
const SBoxRecord* CollisionBoxes_Records();

// The run of a room list or an object type's list, made again when the list
// has changed since it was made.
SBoxRun CollisionBoxes_RoomRun(const InstanceList& list);
SBoxRun CollisionBoxes_TypeRun(const SLinkedList& list);

// The positions of a run, ascending, that may meet the integer area
// {left, top, right, bottom} (inclusive): those whose recorded box met a cell
// of the area when the run's grid was made, and those whose record has
// changed since or then was unsettled or of a skeleton sprite. Every position
// left out has a clean recorded box that misses the area. Null when the area
// spans too many cells to be worth it, or the run has no grid yet: then every
// position may.
const std::vector<int32_t>* CollisionBoxes_Near(const SBoxRun& run, int64_t left, int64_t top, int64_t right,
                                                int64_t bottom);

// Upkeep, called where the instance's box changes: read the box again (it
// was recomputed, posed, copied or loaded); the box was marked dirty; the
// instance goes away.
void CollisionBoxes_Note(CInstance* instance);
void CollisionBoxes_Forget(CInstance* instance);
void CollisionBoxes_Release(CInstance* instance);

// Whether the walks read the runs (on unless switched off): off, every walk
// is the plain list walk. For tests and benchmarks that compare the two.
void CollisionBoxes_SetEnabled(bool on);
bool CollisionBoxes_Enabled();
