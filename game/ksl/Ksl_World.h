// The room as the game's code asks it: random draws, instances by id, their variables, creation and
// destruction, with-statements, and the place and position queries of the board scripts.
//
//   ksl::Frame f(...);
//   if (ksl::PositionEmpty(f, x, y) && !ksl::PlaceMeeting(f, x - 56, y, ksl::obj_arrow)) ...
//   ksl::With(f, ksl::obj_arrow, [&] { ksl::Set(ksl::Var(f.self, ksl::I::arrow_change_state), 1); });
//
// The queries that the game binds by name (place_meeting, position_empty, instance_nearest,
// instance_find, point_distance) are called through their bound ids with the frame's self; the
// draws, creation, destruction and counting use the runner's direct forms, as compiled code does.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/ksl/Ksl_Frame.h"
#include "game/ksl/Ksl_Value.h"
#include "vm/With.h"

namespace ksl {

// The instance designator of no instance.
constexpr double noone = -4;

// irandom: a whole number from 0 to n inclusive.
double IRandom(double n);
// choose: one of the values, each equally likely.
Value Choose(std::initializer_list<Value> values);

// The live instance with this id, or null (noone, an id that no longer stands).
CInstance* InstanceById(double id);
// Creates an instance at (x, y) and runs its Create event before it returns; null when none was made.
CInstance* Create(double x, double y, int32_t object);
void Destroy(CInstance* instance);
// instance_number: the active instances of the object and its descendants.
int32_t InstanceNumber(const Frame& f, int32_t object);

// An instance's own variable slot and its position.
TypedValue& Var(CInstance* instance, I slot);
double X(CInstance* instance);
double Y(CInstance* instance);

// The bound built-ins, asked with the frame's self.
bool PlaceMeeting(Frame& f, double x, double y, int32_t object);
bool PositionEmpty(Frame& f, double x, double y);
double InstanceNearest(Frame& f, double x, double y, int32_t object);  // an id, or noone
double InstanceFind(Frame& f, int32_t object, double n);               // an id, or noone
double PointDistance(Frame& f, double x1, double y1, double x2, double y2);

// position_meeting, instance_position and instance_place in the runner's direct forms (the point
// and the place taken in single precision, as the built-ins take them).
bool PositionMeeting(double x, double y, int32_t object);
CInstance* InstancePosition(double x, double y, int32_t object);  // null for noone
CInstance* InstancePlace(CInstance* self, double x, double y, int32_t object);

// with (target) { body }: the body runs once for each target as the frame's self, the frame's
// former self as other; both are restored afterwards.
template <class Body>
void With(Frame& f, int32_t target, Body body) {
    WithIterator iterator;
    if (WithBegin(&iterator, &f.self, &f.other, target) > 0) {
        do {
            body();
        } while (WithNext(&iterator, &f.self));
    }
    WithEnd(&iterator, &f.self, &f.other);
}

}  // namespace ksl
