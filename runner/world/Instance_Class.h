// An instance of an object type in a room: its instance variables (the
// numbered slots of the object base) and its built-in state, the
// process-wide table of instances by id and the depth-ordered room lists.
#pragma once

#include <cmath>
#include <cstdint>

#include "world/Instance_Base.h"

class CObjectType;
class CCode;
class CRoom;
class CPhysicsBody;
class CSkeletonInstance;
class IBuffer;
struct CLayerInstanceElement;

constexpr int32_t INSTANCE_ID_FIRST = 100000;
constexpr int32_t INSTANCE_ALARM_COUNT = 12;

class CInstance;

// Depth orders the room's lists and layers: a depth that is no number has no
// place in that order (the lists would come out differently at each sort, and
// a saved game holding one is refused at load), so it is taken as 0.
inline float Instance_Depth(float depth) { return std::isnan(depth) ? 0.0f : depth; }

// An intrusive queue node {next, previous, owning queue}; unlinked it points
// at itself. instance leads back from the node to the instance holding it.
struct SInstanceQueueLink {
    SInstanceQueueLink* next;
    SInstanceQueueLink* previous;
    void* owner;
    CInstance* instance = nullptr;
    void Reset() {
        next = this;
        previous = this;
        owner = nullptr;
    }
};

struct InstanceList;
class CInstance : public QBObjectBase {
public:
    bool bboxDirty = false;
    bool visible = false;
    bool solid = false;
    bool persistent = false;
    bool markedDeleted = false;
    bool deactivated = false;
    bool destroyDone = false;
    bool carried = false;
    bool createDone = false;
    // Given up (Instance_Free) while values of the script object model may
    // still hold it: the record stays, empty, naming nothing, until the
    // collector finds nothing that holds it.
    bool gone = false;
    uint64_t eventStamp = 0;
    int32_t id = 0;
    int32_t objectIndex = 0;
    CObjectType* object = nullptr;
    CPhysicsBody* physicsBody = nullptr;
    CSkeletonInstance* skeleton = nullptr;
    int32_t spriteIndex = -1;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    float imageXScale = 1.0f;
    float imageYScale = 1.0f;
    float imageAngle = 0.0f;
    float imageAlpha = 1.0f;
    uint32_t imageBlend = 0xffffff;
    int32_t maskIndex = -1;
    bool preciseMask = false;
    float x = 0.0f, y = 0.0f;
    float xstart = 0.0f, ystart = 0.0f;
    float xprevious = 0.0f, yprevious = 0.0f;
    float direction = 0.0f;
    float speed = 0.0f;
    float friction = 0.0f;
    float gravityDirection = 270.0f;
    float gravity = 0.0f;
    float hspeed = 0.0f, vspeed = 0.0f;
    int32_t bbox[4] = {0, 0, 0, 0};  // left, top, right, bottom
    int32_t alarm[INSTANCE_ALARM_COUNT];
    int32_t pathIndex = -1;
    float pathPosition = 0.0f;
    float pathPositionPrevious = 0.0f;
    float pathSpeed = 0.0f;
    float pathScale = 1.0f;
    float pathOrientation = 0.0f;
    int32_t pathEndAction = 0;
    float pathOrigin[2] = {0.0f, 0.0f};
    int32_t timelineIndex = -1;
    float timelinePrevious = 0.0f;
    float timelinePosition = 0.0f;
    float timelineSpeed = 1.0f;
    bool timelineRunning = false;
    bool timelineLoop = false;
    bool outsideRoom = false;
    CCode* creationCode = nullptr;
    CObjectType* previousObject = nullptr;
    int32_t mouseState = 2;
    int32_t layer = -1;
    bool onLayer = false;
    // The element holding the instance on its layer (null when none holds it), kept by the layers'
    // module beside the element's own pointer to the instance: finding it costs nothing, however many
    // elements its layer holds.
    CLayerInstanceElement* layerElement = nullptr;
    CInstance* next = nullptr;
    CInstance* previous = nullptr;
    // The room list the links above belong to, null when in none. An instance
    // activated or deactivated in the current stage has its flag changed but
    // still sits in its old list, so the flag alone cannot tell which one.
    InstanceList* roomList = nullptr;
    float depth = 0.0f;
    float listDepth = 0.0f;
    int32_t queryStamp = -1;
    // The slot of this instance's box record in the collision walks' runs, -1 for none.
    int32_t boxRecord = -1;
    SInstanceQueueLink checkLink;
    SInstanceQueueLink movedLink;
    // The spatial index this instance was entered in (its generation, 0 for
    // none) and the rectangle it was entered under {min x, min y, max x, max y},
    // so that its removal goes straight to its leaf.
    uint32_t indexGeneration = 0;
    int32_t indexRect[4] = {0, 0, 0, 0};
    // Node of the with-statement gathering list; unlinked it points at itself.
    CInstance* withNext = this;
    CInstance* withPrevious = this;
    void* withOwner = nullptr;

    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToLists);
    ~CInstance() override;

    void SetObjectIndex(int32_t objectIndex, bool addToLists);
    void ChangeObject(int32_t objectIndex);
    void UpdateObjectLists();
    void SetSpriteIndex(int32_t sprite);
    int GetImageNumber();

    int32_t GetAlarm(int32_t i) const { return (i >= 0 && i < INSTANCE_ALARM_COUNT) ? alarm[i] : -1; }
    void SetAlarm(int32_t i, int32_t value) {
        if (i >= 0 && i < INSTANCE_ALARM_COUNT) alarm[i] = value;
    }

    void SetMaskIndex(int32_t mask);
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    void SetImageAngle(float angle);
    void SetPosition(float x, float y);
    void SetDirection(float d);
    void SetSpeed(float s);
    void SetHSpeed(float h);
    void SetVSpeed(float v);
    void SetPathPosition(float p);
    void SetPathPositionPrevious(float p);
    void SetPathSpeed(float s) { pathSpeed = s; }

    void ComputeSpeedAndDirection();
    void ComputeHVSpeed();

    // Geometry and motion (Instance_BBox.cpp, Instance_Motion.cpp).
    void Compute_BoundingBox(bool updateIndex);
    // The box {left, top, right, bottom}, recomputed first when dirty.
    const int32_t* GetBoundingBox() {
        if (bboxDirty) Compute_BoundingBox(true);
        return bbox;
    }
    void AddMotion(float dir, float amount);
    void ApplyFrictionAndGravity();
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    bool AdvancePath();

    // Collision tests (Instance_Collision.cpp).
    bool CollisionPoint(float px, float py, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Instance(CInstance* other, bool precise);

    // The instance record of saved games (Instance_Save.cpp).
    void Serialise(IBuffer* buffer);
    // False when the record is short or damaged; fields past the damage read as 0.
    [[nodiscard]] bool Deserialise(IBuffer* buffer, bool addToLists);

    void CreatePhysicsBody(CRoom* room);
    void RebuildPhysicsBody(CRoom* room);
    void CopyFrom(CInstance* source, bool addToLists);

    // Live: neither marked deleted nor deactivated.
    bool IsLive() const { return !markedDeleted && !deactivated; }

    // Leaves the tables of the room it is in, but for its room list, its layer
    // and the id table: its object's lists, the spatial index, the deferred
    // sets of the step, and its physics body.
    void Detach();
    // Lets go of everything the instance holds and everything that holds it
    // (Instance_Free, script-object mode): the record stays as a gone instance.
    void Empty();
    // An element still holding the instance as it goes names nothing from then on.
    void LetGoOfElement();

private:
    void MarkMoved();
    void ComputeBox();
};

// Gives up an instance that has left its room's lists (every place the runner
// frees an instance comes here); it leaves the id table here if it has not. Outside script-object mode
// it is deleted. In script-object mode values of the object model may still
// hold it, and they are not counted: it is emptied instead (Empty) and stays,
// gone, for the collector to free once nothing reachable holds it. A value
// that holds a gone instance names nothing, as an id of a gone instance does.
void Instance_Free(CInstance* instance);
// The instance a value of the object model holds, when that value names a
// live instance of the current room as its id would (found in the id table,
// neither marked deleted nor deactivated); null otherwise.
CInstance* Instance_Named(QBObjectBase* object);

// The instance-id table: one instance an id (an insert for an id the table
// holds takes the place of the one it named).
void InstanceMap_Insert(int32_t id, CInstance* instance);
bool InstanceMap_Remove(int32_t id);
// Takes the instance's entry out when the table names that very instance.
void InstanceMap_Forget(const CInstance* instance);
// mode 1 deletes the instance, 2 frees it as raw memory, 3 destructs then frees;
// any other mode only drops the table's nodes.
void InstanceMap_Clear(int mode);
void InstanceMap_DeleteAll();
int32_t InstanceMap_Count();
CInstance* Instance_Lookup(int32_t id);

// Iteration over every instance of the table: start with position {-1, null}.
struct SInstanceMapIterator {
    int32_t bucket = -1;
    void* node = nullptr;
};
CInstance* InstanceMap_Next(SInstanceMapIterator& iterator);

// A room's active (or deactivated) instance list, in ascending list depth.
struct InstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
    // The instance inserted by depth last, while every one after it is deeper: the next one of the
    // same depth goes right after it without a walk (a script creating many of one object).
    CInstance* depthHint = nullptr;
};
void InstanceList_InsertByDepth(InstanceList& list, CInstance* instance);
void InstanceList_Append(InstanceList& list, CInstance* instance);
bool InstanceList_Contains(const InstanceList& list, const CInstance* instance);
// `replacement` (in no list) takes the place of `instance` (in the list), which leaves it.
void InstanceList_Replace(InstanceList& list, CInstance* instance, CInstance* replacement);
// Counts every change to any room list, so that a copy of a list's order can tell it is stale.
uint64_t InstanceList_Changes();
void InstanceList_Remove(InstanceList& list, CInstance* instance);
// The instance at position index of the list (0 = first), or nullptr outside
// it. The list's order is kept in a table made again only after a list has
// changed, so reading every position in turn costs O(1) a read, not a walk.
CInstance* InstanceList_At(const InstanceList& list, int32_t index);

