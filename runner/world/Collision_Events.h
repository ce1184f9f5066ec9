// The collision pass of the step: pairs of overlapping instances whose
// object types handle collisions with each other get their collision events,
// and solid ones are put back where they were and stepped once more.
#pragma once

#include <cstdint>

class CInstance;

struct InstancePair {
    CInstance* first;
    CInstance* second;
};

// The pass; the spatial index finds the pairs when the game option keeps
// one, else the collision pair list of the object types is walked.
void HandleCollision();
// Spatial-search callback: records (querying, found) when wanted; always true.
bool Collision_CollectPair(CInstance* found, void* querying);
void Collision_HandlePair(InstancePair pair);

// The query stamp of the spatial-index road (only grows).
extern int32_t g_CollisionQueryStamp;
// Frees the pending-pair list (end of a run).
void Collision_FreePairs();
