// Per-event object lists: for each event type and number, the ascending
// object indices whose type (or an ancestor) has a handler, so that the step's
// passes visit only those; and the list of object pairs with collision handlers.
#pragma once

#include <cstdint>

class CObjectType;

constexpr int32_t EVENT_LIST_NUMBERS = 256;

struct EventObjectList {
    int32_t count;
    int32_t capacity;
    int32_t* objects;
};

// [event type 0..11][event number 0..255]
extern EventObjectList EventObjectLists[12][EVENT_LIST_NUMBERS];

struct CollisionPair {
    int32_t first;
    int32_t second;
    CObjectType* firstType;
    CObjectType* secondType;
    int32_t enabled;
};

struct CollisionPairListData {
    int32_t count;
    int32_t capacity;
    CollisionPair* pairs;
};
extern CollisionPairListData CollisionPairList;

// The list of (type, number); an empty list for numbers outside 0..255 or a
// type outside 0..11.
const EventObjectList& ObjectLists_Get(int32_t type, int32_t number);

void ObjectLists_Rebuild();
void ObjectLists_BuildForType(int32_t type, int32_t highest);
void ObjectLists_BuildCollisionPairs();
void ObjectLists_FreeAll();
