#include "world/Collision_Query.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>
#include <cstdio>

#include "world/Collision_Boxes.h"
#include "world/Collision_Tree.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Sets.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "core/Error_Report.h"
#include "core/Number_Checked.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Run_Commands.h"

namespace {

// ---- candidates ------------------------------------------------------------

// Calls visit(instance) for each candidate of an object value in candidate
// order (the room list for all, the descendant list for an object index, the
// one instance for an id) until it answers true; answers that instance.
template <class Visit>
CInstance* FirstCandidate(int32_t object, Visit visit) {
    if (object == QUERY_ALL) {
        if (g_RunRoom == nullptr) return nullptr;
        for (CInstance* i = g_RunRoom->active.first; i != nullptr;) {
            CInstance* next = i->next;
            if (visit(i)) return i;
            i = next;
        }
        return nullptr;
    }
    if (object >= INSTANCE_ID_FIRST) {
        CInstance* i = Instance_Lookup(object);
        return (i != nullptr && visit(i)) ? i : nullptr;
    }
    if (object < 0) return nullptr;
    CObjectType* type = Object_Lookup(object);
    if (type == nullptr) return nullptr;
    for (SLinkedListNode* n = type->instancesRecursive.first; n != nullptr;) {
        SLinkedListNode* next = n->next;
        if (n->item != nullptr && visit(n->item)) return n->item;
        n = next;
    }
    return nullptr;
}

// The list walk of the point, rectangle, ellipse and line queries.
// ---- the walks over dense runs ----------------------------------------------
//
// A candidate whose recorded box is clean, whose sprite poses no skeleton and
// which misses the probe would be turned down by its test with nothing
// changed: the walks over runs pass over it without touching the instance and
// test every other candidate in the list's order, as the plain walk does.

// Whether a sprite index poses a skeleton, remembered while candidates are
// only passed over (nothing can change the sprites then) and forgotten at
// every full test. A few sprites alternate along a run (the pieces of a
// board), so the memo holds one answer for each of a small table of slots.
class SkeletonSpriteMemo {
public:
    bool Poses(int32_t sprite) {
        Entry& e = entries_[static_cast<uint32_t>(sprite) % kEntries];
        if (e.stamp != stamp_ || e.sprite != sprite) {
            e.sprite = sprite;
            e.poses = Sprite_IsPosedSkeleton(sprite);
            e.stamp = stamp_;
        }
        return e.poses;
    }
    void Forget() { ++stamp_; }

private:
    static constexpr uint32_t kEntries = 16;
    struct Entry {
        int32_t sprite = 0;
        bool poses = false;
        uint32_t stamp = 0;
    };
    Entry entries_[kEntries];
    uint32_t stamp_ = 1;
};

// The box rejections of the tests (Box_MissesPoint, Box_MissesArea and
// Boxes_Apart), the same comparisons evaluated without a branch apiece: a walk
// over a run makes them for nearly every candidate and most answer "misses".
struct RunPointMiss {
    float x, y;
    bool operator()(const int32_t* box) const {
        return (x >= static_cast<float>(box[2]) + 1.0f) | (x < static_cast<float>(box[0])) |
               (y >= static_cast<float>(box[3]) + 1.0f) | (y < static_cast<float>(box[1]));
    }
};

struct RunAreaMiss {
    float minX, minY, maxX, maxY;
    RunAreaMiss(float x1, float y1, float x2, float y2)
        : minX(std::min(x1, x2)), minY(std::min(y1, y2)), maxX(std::max(x1, x2)), maxY(std::max(y1, y2)) {}
    bool operator()(const int32_t* box) const {
        return (static_cast<float>(box[2]) + 1.0f <= minX) | (static_cast<float>(box[0]) > maxX) |
               (static_cast<float>(box[3]) + 1.0f <= minY) | (static_cast<float>(box[1]) > maxY);
    }
};

struct RunBoxApart {
    int32_t probe[4];
    bool operator()(const int32_t* a) const {
        const int32_t* b = probe;
        return (b[0] >= int64_t{a[2]} + 1) | (a[0] >= int64_t{b[2]} + 1) | (b[1] >= int64_t{a[3]} + 1) |
               (a[1] >= int64_t{b[3]} + 1);
    }
};

// A walk over a run in progress: a query asked from inside a full test (none
// does today) walks its list plainly, so that the run stays as it is.
int32_t g_RunWalks = 0;

struct RunWalkScope {
    RunWalkScope() { ++g_RunWalks; }
    ~RunWalkScope() { --g_RunWalks; }
};

// The run of an object value's candidates: false for an id, an unknown object
// and no room (which FirstCandidate answers at once), or with the runs off.
bool CandidateRun(int32_t object, SBoxRun& run) {
    if (!CollisionBoxes_Enabled() || g_RunWalks != 0) return false;
    if (object == QUERY_ALL) {
        if (g_RunRoom == nullptr) return false;
        run = CollisionBoxes_RoomRun(g_RunRoom->active);
        return true;
    }
    if (object < 0 || object >= INSTANCE_ID_FIRST) return false;
    CObjectType* type = Object_Lookup(object);
    if (type == nullptr) return false;
    run = CollisionBoxes_TypeRun(type->instancesRecursive);
    return true;
}

uint64_t ListChanges() { return InstanceList_Changes() + ObjectLists_Changes(); }

// The rest of a plain walk from the room list's instance or the type list's node after.
template <class Visit>
CInstance* ContinuePlainly(bool typeList, const void* after, Visit& visit) {
    if (!typeList) {
        for (auto* i = static_cast<CInstance*>(const_cast<void*>(after)); i != nullptr;) {
            CInstance* next = i->next;
            if (visit(i)) return i;
            i = next;
        }
        return nullptr;
    }
    for (auto* n = static_cast<const SLinkedListNode*>(after); n != nullptr;) {
        const SLinkedListNode* next = n->next;
        if (n->item != nullptr && visit(n->item)) return n->item;
        n = next;
    }
    return nullptr;
}

// The first candidate of a run from position start on for which visit
// holds, passing over those that misses(recorded box) turns down. A full test
// that changed a list (none does today) hands the rest of the walk to the
// list itself from where the plain walk stood.
template <class Misses, class Visit>
CInstance* WalkRun(const SBoxRun& run, const std::vector<int32_t>* near, int32_t start, Misses misses,
                   Visit& visit) {
    RunWalkScope scope;
    const SBoxRecord* records = CollisionBoxes_Records();
    SkeletonSpriteMemo memo;
    const int32_t end = near != nullptr ? static_cast<int32_t>(near->size()) : run.count;
    int32_t n = 0;
    if (near != nullptr)
        while (n < end && (*near)[static_cast<size_t>(n)] < start) ++n;
    else
        n = start;
    for (; n < end; ++n) {
        const int32_t k = near != nullptr ? (*near)[static_cast<size_t>(n)] : n;
        CInstance* i = run.instances[k];
        const SBoxRecord& r = records[run.slots[k]];
        if (((r.settled != 0) & (r.owner == i) & misses(r.box)) && !memo.Poses(r.sprite)) continue;
        memo.Forget();
        const uint64_t before = ListChanges();
        const void* after = run.nodes != nullptr ? static_cast<const void*>(run.nodes[k]->next) : i->next;
        if (visit(i)) return i;
        if (ListChanges() != before) return ContinuePlainly(run.nodes != nullptr, after, visit);
    }
    return nullptr;
}

// The integer area a point or an area can meet: a box is met only when it
// meets the columns and rows of the whole pixels the shape touches. False
// when a coordinate is no finite number of a modest size.
bool WholeArea(float x1, float y1, float x2, float y2, int64_t area[4]) {
    constexpr float limit = 1.0e9f;
    for (float v : {x1, y1, x2, y2})
        if (!(v > -limit && v < limit)) return false;
    area[0] = Real_ToInteger<int64_t, OutOfRange::Nearest>(std::floor(std::min(x1, x2)));
    area[1] = Real_ToInteger<int64_t, OutOfRange::Nearest>(std::floor(std::min(y1, y2)));
    area[2] = Real_ToInteger<int64_t, OutOfRange::Nearest>(std::floor(std::max(x1, x2)));
    area[3] = Real_ToInteger<int64_t, OutOfRange::Nearest>(std::floor(std::max(y1, y2)));
    return true;
}

const std::vector<int32_t>* NearArea(const SBoxRun& run, float x1, float y1, float x2, float y2) {
    int64_t area[4];
    if (!WholeArea(x1, y1, x2, y2, area)) return nullptr;
    return CollisionBoxes_Near(run, area[0], area[1], area[2], area[3]);
}

// FirstCandidate's answer, over the object value's run when it has one; the
// shape touches the area {x1, y1, x2, y2}.
template <class Misses, class Visit>
CInstance* FirstUnmissed(int32_t object, float x1, float y1, float x2, float y2, Misses misses, Visit visit) {
    SBoxRun run{};
    if (!CandidateRun(object, run)) return FirstCandidate(object, visit);
    return WalkRun(run, NearArea(run, x1, y1, x2, y2), 0, misses, visit);
}

// The list walk of the point, rectangle, ellipse and line queries; misses
// tells from a clean box that the shape test would answer no.
template <class Misses, class Shape>
CInstance* ShapeWalk(CInstance* self, int32_t object, bool notMe, const float (&area)[4], Misses misses, Shape shape) {
    if (object >= INSTANCE_ID_FIRST && notMe && self != nullptr && self->id == object) return nullptr;
    return FirstUnmissed(object, area[0], area[1], area[2], area[3], misses, [&](CInstance* i) {
        if (notMe && i == self) return false;
        return i->IsLive() && shape(i);
    });
}

// The walk of the place queries with self at the probed place. The plain
// walk's first test that comes to self's box settles it (the box a dirty
// instance keeps is read as it stands by a saved game): that is the test of
// the first candidate that reaches(i) tells, whatever it answers. Before it
// no test does anything; from it on, candidates are passed over on self's
// box at the place, settled there as the plain walk settles it.
template <class Reaches, class Visit>
CInstance* PlaceWalk(CInstance* self, int32_t object, Reaches reaches, Visit visit) {
    SBoxRun run{};
    if (!CollisionBoxes_Enabled() || g_OptionInstanceSpatialIndex || self->markedDeleted ||
        Sprite_IsPosedSkeleton(self->spriteIndex) || !CandidateRun(object, run))
        return FirstCandidate(object, visit);
    int32_t first = 0;
    while (first < run.count && !reaches(run.instances[first])) ++first;
    if (first == run.count) return nullptr;
    RunBoxApart apart{};
    const int32_t* settled = self->GetBoundingBox();
    std::copy(settled, settled + 4, apart.probe);
    const std::vector<int32_t>* near =
        CollisionBoxes_Near(run, apart.probe[0], apart.probe[1], apart.probe[2], apart.probe[3]);
    return WalkRun(run, near, first, apart, visit);
}

bool Matches(CInstance* instance, int32_t wanted) {
    if (wanted == QUERY_ALL) return true;
    if (wanted >= INSTANCE_ID_FIRST) return instance->id == wanted;
    if (instance->objectIndex == wanted) return true;
    return instance->object != nullptr && instance->object->IsDescendantOf(wanted);
}

// What an index search of a query carries to its callback.
struct QueryContext {
    int32_t wanted;
    CInstance* self;
    bool notMe;
    bool precise;
    float x1, y1, x2, y2;
    CInstance* result;
};

// Index callback of the rectangle and line queries: the first live match
// whose shape test holds ends the search.
template <bool (CInstance::*Test)(float, float, float, float, bool)>
bool ShapeCallback(CInstance* found, void* context) {
    auto* q = static_cast<QueryContext*>(context);
    if (!found->IsLive() || !Matches(found, q->wanted) || (q->notMe && found == q->self)) return true;
    CollisionTreeSettleBox(found);
    if (!(found->*Test)(q->x1, q->y1, q->x2, q->y2, q->precise)) return true;
    q->result = found;
    return false;
}

bool InstancePlaceCallback(CInstance* found, void* context) {
    auto* q = static_cast<QueryContext*>(context);
    if (!found->IsLive() || !Matches(found, q->wanted) || found == q->self) return true;
    CollisionTreeSettleBox(found);
    if (!found->Collision_Instance(q->self, true)) return true;
    q->result = found;
    return false;
}

struct PlaceContext {
    CInstance* self;
    bool solidOnly;
    bool free;
};

bool PlaceCallback(CInstance* found, void* context) {
    auto* q = static_cast<PlaceContext*>(context);
    if (Instance_SkipInQuery(found) || !found->IsLive() || found->id == q->self->id) return true;
    if (q->solidOnly && !found->solid) return true;
    CollisionTreeSettleBox(found);
    if (!found->Collision_Instance(q->self, true)) return true;
    q->free = false;
    return false;
}

bool UseIndex(int32_t object) {
    CObjectType* type = nullptr;
    return g_CollisionTree != nullptr && Collision_UseTree(object, &type) == 1;
}

// The calling instance's box as the index stores it, recomputed first.
void ProbeBox(CInstance* self, bool updateIndex, int32_t minCorner[2], int32_t maxCorner[2]) {
    if (self->bboxDirty) self->Compute_BoundingBox(updateIndex);
    CollisionTree_NormalBox(self->bbox, minCorner, maxCorner);
}

// Runs a test with the instance moved to (x, y), then puts it back exactly.
template <class Test>
auto AtProbe(CInstance* self, float x, float y, Test test) {
    const float oldX = self->x, oldY = self->y;
    self->SetPosition(x, y);
    auto answer = test();
    self->SetPosition(oldX, oldY);
    return answer;
}

bool PlaceTest(CInstance* self, float x, float y, bool solidOnly) {
    if (self == nullptr) return true;
    return AtProbe(self, x, y, [&] {
        if (g_OptionInstanceSpatialIndex && g_CollisionTree != nullptr) {
            CollisionTreeUpdateMoved();
            int32_t minCorner[2], maxCorner[2];
            ProbeBox(self, true, minCorner, maxCorner);
            PlaceContext q{self, solidOnly, true};
            g_CollisionTree->Search(minCorner, maxCorner, &PlaceCallback, &q);
            return q.free;
        }
        if (g_RunRoom == nullptr) return true;
        return PlaceWalk(
                   self, QUERY_ALL,
                   [&](CInstance* i) { return !(solidOnly && !i->solid) && i != self && !i->markedDeleted; },
                   [&](CInstance* i) {
                       if (solidOnly && !i->solid) return false;
                       return i->Collision_Instance(self, true);
                   }) == nullptr;
    });
}

template <class Better>
CInstance* Extreme(float x, float y, int32_t object, float start, Better better) {
    if (object >= INSTANCE_ID_FIRST) return nullptr;
    float best = start;
    CInstance* chosen = nullptr;
    FirstCandidate(object, [&](CInstance* i) {
        if (!i->IsLive()) return false;
        const double dx = static_cast<double>(i->x) - x, dy = static_cast<double>(i->y) - y;
        const double d = dx * dx + dy * dy;
        if (better(d, static_cast<double>(best))) {
            best = static_cast<float>(d);
            chosen = i;
        }
        return false;
    });
    return chosen;
}

}  // namespace

// ---- shape queries ------------------------------------------------------------

CInstance* Collision_Point(CInstance* self, float x, float y, int32_t object, bool precise, bool notMe) {
    return ShapeWalk(
        self, object, notMe, {x, y, x, y}, RunPointMiss{x, y},
        [&](CInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CInstance* Collision_Ellipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool precise,
                             bool notMe) {
    return ShapeWalk(
        self, object, notMe, {x1, y1, x2, y2}, RunAreaMiss(x1, y1, x2, y2),
        [&](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool precise,
                               bool notMe) {
    if (UseIndex(object)) {
        CollisionTreeUpdateMoved();
        QueryContext q{object, self, notMe, precise, x1, y1, x2, y2, nullptr};
        const int32_t minCorner[2] = {Coordinate_ToInt32(std::min(x1, x2)), Coordinate_ToInt32(std::min(y1, y2))};
        const int32_t maxCorner[2] = {Coordinate_ToInt32(std::max(x1, x2)), Coordinate_ToInt32(std::max(y1, y2))};
        g_CollisionTree->Search(minCorner, maxCorner, &ShapeCallback<&CInstance::CollisionRectangle>, &q);
        return q.result;
    }
    return ShapeWalk(
        self, object, notMe, {x1, y1, x2, y2}, RunAreaMiss(x1, y1, x2, y2),
        [&](CInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool precise,
                          bool notMe) {
    if (UseIndex(object)) {
        CollisionTreeUpdateMoved();
        QueryContext q{object, self, notMe, precise, x1, y1, x2, y2, nullptr};
        g_CollisionTree->SearchSegment(Coordinate_ToInt32(x1), Coordinate_ToInt32(y1), Coordinate_ToInt32(x2),
                                       Coordinate_ToInt32(y2), &ShapeCallback<&CInstance::CollisionLine>, &q);
        return q.result;
    }
    return ShapeWalk(
        self, object, notMe, {x1, y1, x2, y2}, RunAreaMiss(x1, y1, x2, y2),
        [&](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); });
}

// ---- instance queries -----------------------------------------------------------

CInstance* Instance_Position(float x, float y, int32_t object) {
    return FirstUnmissed(
        object, x, y, x, y, RunPointMiss{x, y},
        [&](CInstance* i) { return i->IsLive() && i->CollisionPoint(x, y, true); });
}

bool Collision_PositionMeeting(float x, float y, int32_t object) { return Instance_Position(x, y, object) != nullptr; }

CInstance* Instance_Nearest(float x, float y, int32_t object) {
    return Extreme(x, y, object, FLT_MAX, [](double d, double best) { return d < best; });
}

CInstance* Instance_Furthest(float x, float y, int32_t object) {
    return Extreme(x, y, object, -1.0f, [](double d, double best) { return d > best; });
}

int32_t Instance_Count(int32_t object) {
    if (object >= INSTANCE_ID_FIRST) {
        CInstance* i = Instance_Lookup(object);
        return (i != nullptr && i->IsLive()) ? 1 : 0;
    }
    if (object != QUERY_ALL && (object < 0 || Object_Lookup(object) == nullptr)) return 0;
    int32_t n = 0;
    FirstCandidate(object, [&](CInstance* i) {
        if (i->IsLive()) ++n;
        return false;
    });
    if (object == QUERY_ALL) return n;
    // Instances changed into the type in this stage have taken its index but
    // not yet joined its lists (one changed away and back is there already).
    const CObjectType* type = Object_Lookup(object);
    for (int32_t k = 0; k < ObjectChangeSet.count; ++k) {
        CInstance* i = ObjectChangeSet.items[k];
        if (i->IsLive() && i->objectIndex == object && !type->instancesRecursive.Contains(i)) ++n;
    }
    return n;
}

void Instance_DestroyAtPosition(float x, float y) {
    if (g_RunRoom == nullptr) return;
    for (CInstance* i = g_RunRoom->active.first; i != nullptr;) {
        CInstance* next = i->next;
        if (!i->destroyDone && i->CollisionPoint(x, y, true)) Command_DestroyInstance(i);
        i = next;
    }
}

void Instance_ChangeAtPosition(float x, float y, int32_t object, bool perform) {
    if (Object_Lookup(object) == nullptr) {
        char message[96];
        std::snprintf(message, sizeof(message), "Asking to change into non-existing object: %d", object);
        Error_Report(message, false);
        return;
    }
    if (g_RunRoom == nullptr) return;
    for (CInstance* i = g_RunRoom->active.first; i != nullptr;) {
        CInstance* next = i->next;
        if (i->CollisionPoint(x, y, true)) Command_ChangeInstance(i, object, perform);
        i = next;
    }
}

// ---- placing the calling instance ---------------------------------------------------

CInstance* Collision_InstancePlace(CInstance* self, float x, float y, int32_t object) {
    if (self == nullptr) return nullptr;
    return AtProbe(self, x, y, [&]() -> CInstance* {
        if (UseIndex(object)) {
            CollisionTreeUpdateMoved();
            int32_t minCorner[2], maxCorner[2];
            ProbeBox(self, false, minCorner, maxCorner);
            QueryContext q{object, self, true, true, 0, 0, 0, 0, nullptr};
            g_CollisionTree->Search(minCorner, maxCorner, &InstancePlaceCallback, &q);
            return q.result;
        }
        return PlaceWalk(
            self, object, [&](CInstance* i) { return i->IsLive() && i != self; },
            [&](CInstance* i) { return i->IsLive() && i->Collision_Instance(self, true); });
    });
}

bool Collision_PlaceMeeting(CInstance* self, int32_t object, float x, float y) {
    return Collision_InstancePlace(self, x, y, object) != nullptr;
}

bool Collision_PlaceEmpty(CInstance* self, float x, float y) { return PlaceTest(self, x, y, false); }

bool Collision_PlaceFree(CInstance* self, float x, float y) { return PlaceTest(self, x, y, true); }

int32_t Collision_UseTree(int32_t object, CObjectType** type) {
    // All instances take the list walk: the room list is every candidate.
    if (object >= INSTANCE_ID_FIRST || object == QUERY_ALL || !g_OptionInstanceSpatialIndex) return 2;
    CObjectType* found = (object >= 0) ? Object_Lookup(object) : nullptr;
    if (type != nullptr) *type = found;
    if (found == nullptr) return -1;
    return (found->instancesRecursive.count >= CollisionTreeRootLevel()) ? 1 : 2;
}

bool Instance_SkipInQuery(CInstance* /*instance*/) { return false; }

namespace {

struct PointContext {
    int32_t x, y;
    int32_t target;
    bool found;
};

bool PositionCallback(CInstance* found, void* context) {
    auto* q = static_cast<PointContext*>(context);
    if (Instance_SkipInQuery(found) || !found->IsLive() || !Matches(found, q->target)) return true;
    CollisionTreeSettleBox(found);
    if (!found->CollisionPoint(static_cast<float>(q->x), static_cast<float>(q->y), true)) return true;
    q->found = true;
    return false;
}

}  // namespace

bool PositionMeetingDirect(float x, float y, int32_t target) {
    CObjectType* type = nullptr;
    const int32_t road = Collision_UseTree(target, &type);
    if (road == -1) return false;
    if (road == 2 || g_CollisionTree == nullptr) return Collision_PositionMeeting(x, y, target);
    CollisionTreeUpdateMoved();
    PointContext q{Coordinate_ToInt32(x), Coordinate_ToInt32(y), target, false};
    const int32_t corner[2] = {q.x, q.y};
    g_CollisionTree->Search(corner, corner, &PositionCallback, &q);
    return q.found;
}
