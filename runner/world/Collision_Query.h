// Collision and instance queries over the current room: which instance of
// an object type (with its descendants), of an id, or of all instances meets
// a point, a rectangle, an ellipse, a line or another instance's shape, the
// nearest and furthest, how many, and the place tests that probe the calling
// instance at another position. With the spatial-index option on, the
// rectangle, line and place queries ask the index when it pays.
#pragma once

#include <cstdint>

class CInstance;
class CObjectType;

constexpr int32_t QUERY_ALL = -3;
constexpr int32_t QUERY_NOONE = -4;

CInstance* Collision_Point(CInstance* self, float x, float y, int32_t object, bool precise, bool notMe);
CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool precise,
                               bool notMe);
CInstance* Collision_Ellipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool precise,
                             bool notMe);
CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool precise,
                          bool notMe);

CInstance* Instance_Position(float x, float y, int32_t object);
bool Collision_PositionMeeting(float x, float y, int32_t object);
CInstance* Instance_Nearest(float x, float y, int32_t object);
CInstance* Instance_Furthest(float x, float y, int32_t object);
int32_t Instance_Count(int32_t object);
void Instance_DestroyAtPosition(float x, float y);
void Instance_ChangeAtPosition(float x, float y, int32_t object, bool perform);

CInstance* Collision_InstancePlace(CInstance* self, float x, float y, int32_t object);
bool Collision_PlaceMeeting(CInstance* self, int32_t object, float x, float y);
bool Collision_PlaceEmpty(CInstance* self, float x, float y);
bool Collision_PlaceFree(CInstance* self, float x, float y);

// Which road a query with this object value takes: 1 the spatial index,
// 2 a list walk, -1 no such object type (type receives the object type).
int32_t Collision_UseTree(int32_t object, CObjectType** type);
// Instances that the place queries' index searches leave out (none).
bool Instance_SkipInQuery(CInstance* instance);

// position_meeting with both of its roads: whether an instance matching the
// target covers the point (precise).
bool PositionMeetingDirect(float x, float y, int32_t target);
