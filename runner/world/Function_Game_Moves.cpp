// Random moves, snapping, wrapping, motion, distances and paths of the
// calling instance, of the "Game.." group.
#include <cmath>

#include "asset/Sprite_Main.h"
#include "core/Common_Random.h"
#include "core/Number_Checked.h"
#include "world/Collision_Query.h"
#include "world/Function_Game.h"
#include "world/Instance_Class.h"
#include "world/Instance_Designate.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Run_Commands.h"

namespace {

// Places, snaps and wraps the calling instance, sets its motion, measures distances from its
// bounding box and starts or ends its path. Room size comes from the running room, and boxes are
// read as left, top, right, bottom. move_random combines most helpers: it derives a range from
// room and box, draws candidates and moves only to a free one. kFar is the starting value of
// distance_to_object, and so also the answer when nothing qualifies.
constexpr float kFar = 1000000.0f;

bool HasShape(const CInstance* instance) {
    return Sprite_Exists(instance->spriteIndex) || Sprite_Exists(instance->maskIndex);
}

// With no running room both sizes are 0, and the callers carry on with that.
int32_t RoomWidth() { return g_RunRoom != nullptr ? g_RunRoom->width : 0; }
int32_t RoomHeight() { return g_RunRoom != nullptr ? g_RunRoom->height : 0; }

int32_t Nearest(double v) { return Real_ToInteger<int32_t, OutOfRange::Nearest>(std::nearbyint(v)); }

// A candidate in [minimum, maximum) snapped down to the grid when snap > 0.
int32_t Candidate(int32_t minimum, int32_t maximum, int32_t snap) {
    // Subtracted in 64 bits so that far-apart limits cannot overflow before the result is
    // saturated.
    const int32_t span = Integer_Saturate<int32_t>(int64_t{maximum} - minimum);
    int32_t v = Integer_Saturate<int32_t>(minimum + int64_t{Random_Int(span)});
    // Dividing as double and flooring snaps negative values downward too: with snap 16, 37 becomes
    // 32 and -5 becomes -16. The snapped value can therefore lie below minimum.
    if (snap > 0) v = Integer_Saturate<int32_t>(int64_t{snap} * Real_ToInteger<int32_t>(std::floor(double(v) / snap)));
    return v;
}

// The distance between two instances' boxes; kFar when the other is missing,
// is self or is not live.
float BoxDistance(CInstance* self, CInstance* instance) {
    if (instance == nullptr || instance == self || !instance->IsLive()) return kFar;
    const int32_t* a = self->GetBoundingBox();
    const int32_t* b = instance->GetBoundingBox();
    // An axis on which the boxes overlap or touch keeps 0. If a ends at 20 and b starts at 30, dx
    // is 10; the sign does not matter, as both gaps are squared.
    int32_t dx = 0, dy = 0;
    if (b[2] < a[0]) {
        dx = b[2] - a[0];
    } else if (a[2] < b[0]) {
        dx = b[0] - a[2];
    }
    if (b[3] < a[1]) {
        dy = b[3] - a[1];
    } else if (a[3] < b[1]) {
        dy = b[1] - a[3];
    }
    // Converted to float before multiplying, since the square of a large gap would overflow 32-bit
    // integers.
    return std::sqrt(static_cast<float>(dx) * static_cast<float>(dx) + static_cast<float>(dy) * static_cast<float>(dy));
}

// Compares v with the nearest multiple of snap, allowing less than 0.001 of drift: with snap 16,
// 32.0005 is on the grid and 33 is off. snap must not be 0.
bool OffGrid(double v, double snap) { return std::fabs(v - std::nearbyint(v / snap) * snap) >= 0.001; }

}  // namespace

BUILTIN_DEFINITION(move_random) {
    if (self == nullptr) return;
    const int32_t hsnap = QBGetInt32(args, 0);
    const int32_t vsnap = QBGetInt32(args, 1);
    int32_t xmin = 0, xmax = RoomWidth(), ymin = 0, ymax = RoomHeight();
    if (HasShape(self)) {
        const int32_t* box = self->GetBoundingBox();
        // Limits the position so that the box, not the origin, stays in the room. With x 100, box
        // 84 to 116 and room width 640, xmin is 16 and xmax is 640 + 100 - 116 = 624.
        xmin = Nearest(self->x - box[0]);
        xmax = Nearest(RoomWidth() + self->x - box[2]);
        ymin = Nearest(self->y - box[1]);
        ymax = Nearest(RoomHeight() + self->y - box[3]);
    }
    // Gives up after 100 occupied candidates and leaves the instance where it is. x is drawn
    // before y, so swapping them changes the places a given random sequence leads to.
    for (int tries = 0; tries < 100; ++tries) {
        const int32_t x = Candidate(xmin, xmax, hsnap);
        const int32_t y = Candidate(ymin, ymax, vsnap);
        if (Collision_PlaceFree(self, static_cast<float>(x), static_cast<float>(y))) {
            self->SetPosition(static_cast<float>(x), static_cast<float>(y));
            return;
        }
    }
}

BUILTIN_DEFINITION(place_snapped) {
    if (self == nullptr) return;
    const double hsnap = QBGetReal(args, 0);
    const double vsnap = QBGetReal(args, 1);
    // A snap of 0 or less skips its axis, which also keeps OffGrid from dividing by 0. With both
    // skipped the answer is 1.0.
    const bool off = (hsnap > 0.0 && OffGrid(self->x, hsnap)) || (vsnap > 0.0 && OffGrid(self->y, vsnap));
    Builtin_SetReal(result, off ? 0.0 : 1.0);
}

BUILTIN_DEFINITION(move_snap) { Command_MoveSnap(self, QBGetFloat(args, 0), QBGetFloat(args, 1)); }

BUILTIN_DEFINITION(move_towards_point) {
    Command_MoveTowardsPoint(self, QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2));
}

BUILTIN_DEFINITION(move_wrap) {
    if (self == nullptr) return;
    const bool horizontal = QBGetBool(args, 0);
    const bool vertical = QBGetBool(args, 1);
    const float margin = QBGetFloat(args, 2);
    if (horizontal) {
        const float width = static_cast<float>(RoomWidth());
        // Shifts by the width plus both margins, once per call. With width 640 and margin 10, x
        // -15 becomes 645, still within 650, so the next test does not send it back.
        if (self->x < -margin) self->SetPosition(width + self->x + 2.0f * margin, self->y);
        if (self->x > width + margin) self->SetPosition(self->x - width - 2.0f * margin, self->y);
    }
    if (vertical) {
        const float height = static_cast<float>(RoomHeight());
        if (self->y < -margin) self->SetPosition(self->x, height + self->y + 2.0f * margin);
        if (self->y > height + margin) self->SetPosition(self->x, self->y - height - 2.0f * margin);
    }
}

BUILTIN_DEFINITION(motion_set) {
    if (self == nullptr) return;
    self->SetDirection(QBGetFloat(args, 0));
    self->SetSpeed(QBGetFloat(args, 1));
}

BUILTIN_DEFINITION(motion_add) {
    if (self != nullptr) self->AddMotion(QBGetFloat(args, 0), QBGetFloat(args, 1));
}

BUILTIN_DEFINITION(distance_to_point) {
    if (self == nullptr) return;
    const double x = QBGetReal(args, 0), y = QBGetReal(args, 1);
    const int32_t* box = self->GetBoundingBox();
    // Stays 0 on an axis where the point is within the box. A point 5 right of the box and 12
    // above it is at distance 13.
    double dx = 0.0, dy = 0.0;
    if (x < box[0]) {
        dx = x - box[0];
    } else if (x > box[2]) {
        dx = x - box[2];
    }
    if (y < box[1]) {
        dy = y - box[1];
    } else if (y > box[3]) {
        dy = y - box[3];
    }
    Builtin_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

BUILTIN_DEFINITION(distance_to_object) {
    const int32_t target = Instance_TargetArgument(args, 0);
    float best = kFar;
    if (Self_IsInstance(self)) {
        auto take = [&](CInstance* i) {
            // Missing, dead and own instances come back as kFar, which never beats best, so take
            // needs no tests of its own.
            const float d = BoxDistance(self, i);
            if (d < best) best = d;
        };
        if (target == QUERY_ALL) {
            if (g_RunRoom != nullptr) {
                for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next) take(i);
            }
        } else if (target == DESIGNATE_OTHER || target >= INSTANCE_ID_FIRST) {
            take(Instance_Designated(target, self, other));
        } else if (CObjectType* type = Object_Lookup(target); type != nullptr) {
            for (SLinkedListNode* n = type->instancesRecursive.first; n != nullptr; n = n->next) take(n->item);
        }
    }
    Builtin_SetReal(result, best);
}

BUILTIN_DEFINITION(path_start) {
    if (self == nullptr) return;
    // The third and fourth script arguments change places, and the fourth is negated on the way: a
    // script's true arrives as false.
    self->StartPath(QBGetInt32(args, 0), QBGetFloat(args, 1), 1.0f, 0.0f, !QBGetBool(args, 3), QBGetInt32(args, 2));
}

BUILTIN_DEFINITION(path_end) {
    // Ending a path is a start with -1 in place of the path index and a speed of 0.
    if (self != nullptr) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}
