/*
 * Moves an instance in small steps, asking the collision queries whether a place is open and then
 * setting position and direction on the instance itself. The single-step functions leave the
 * instance where they put it. The two path builders run those same steps in a loop on the real
 * instance, record each place in a path, and put the instance back before they return. Angles are
 * in degrees, counterclockwise on a screen whose y grows downwards, which is why every sine is
 * negated before it is added to y. The potential-field functions share the settings in
 * g_MotionPotential.
 */
#include "world/Motion_Operations.h"

#include <cmath>

#include "asset/Path_Class.h"
#include "world/Collision_Query.h"
#include "world/Instance_Class.h"

MotionPotentialSettings g_MotionPotential;

namespace {

constexpr double PI_SINGLE = 3.1415927410125732;

float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * PI_SINGLE / 180.0); }
float Cos(float degrees) { return static_cast<float>(std::cos(static_cast<double>(Radians(degrees)))); }
float Sin(float degrees) { return static_cast<float>(std::sin(static_cast<double>(Radians(degrees)))); }

// a + b in double precision, kept as a float.
float Add(float a, double b) { return static_cast<float>(static_cast<double>(a) + b); }

// Free for the contact, outside and bounce moves.
bool PlaceOpen(CInstance* instance, float x, float y, int32_t all) {
    return (all == 1) ? Collision_PlaceEmpty(instance, x, y) : Collision_PlaceFree(instance, x, y);
}

// A limit of zero, a negative one or NaN means 1000 steps; the negated comparison is what catches
// NaN. Other limits are rounded to whole steps, so 0.4 gives no step at all, and huge ones are
// capped because the cast to int32_t would be undefined for them.
int32_t StepCount(float maxDistance) {
    if (!(maxDistance > 0.0f)) return 1000;
    const double steps = std::nearbyint(static_cast<double>(maxDistance));
    return steps >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(steps);
}

// The sum of squares is narrowed to float before the root is taken. Callers compare the result
// with step and with length limits, so moving a rounding can change which branch they take.
float Distance(float x1, float y1, float x2, float y2) {
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    const float squares = static_cast<float>(dx * dx + dy * dy);
    return static_cast<float>(std::sqrt(static_cast<double>(squares)));
}

// Puts back what a path core changed: position, then the direction (which
// recomputes hspeed and vspeed).
struct Remembered {
    CInstance* instance;
    float x, y, direction;
    // Reads the state at construction, so it has to be built before the first trial step.
    explicit Remembered(CInstance* i) : instance(i), x(i->x), y(i->y), direction(i->direction) {}
    void Restore() const {
        instance->SetPosition(x, y);
        instance->SetDirection(direction);
    }
};

// Empties the caller's path, so its earlier points are gone even when the search that follows
// fails.
void StartPath(CPath* path) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
}

}  // namespace

// Each step is one unit long and is tested before it is taken, so the instance ends on the last
// open place. When the starting place is already taken it does not move.
void Motion_MoveContact(CInstance* instance, float direction, float maxDistance, int32_t all) {
    if (instance == nullptr) return;
    const float dx = Cos(direction), dy = -Sin(direction);
    const int32_t steps = StepCount(maxDistance);
    if (!PlaceOpen(instance, instance->x, instance->y, all)) return;
    for (int32_t i = 1; i <= steps; ++i) {
        const float nx = Add(instance->x, dx), ny = Add(instance->y, dy);
        if (!PlaceOpen(instance, nx, ny, all)) break;
        instance->SetPosition(nx, ny);
    }
}

// Steps first and tests afterwards, the reverse of Motion_MoveContact, because the places passed
// through are expected to be taken. When the steps run out the instance stays where it got to and
// the answer is false.
bool Motion_MoveOutside(CInstance* instance, float direction, float maxDistance, int32_t all) {
    if (instance == nullptr) return false;
    const float dx = Cos(direction), dy = -Sin(direction);
    const int32_t steps = StepCount(maxDistance);
    bool free = PlaceOpen(instance, instance->x, instance->y, all);
    for (int32_t moves = 0; !free && moves < steps; ++moves) {
        instance->SetPosition(Add(instance->x, dx), Add(instance->y, dy));
        free = PlaceOpen(instance, instance->x, instance->y, all);
    }
    return free;
}

void Motion_MoveBounce(CInstance* instance, int32_t advanced, int32_t all) {
    if (instance == nullptr) return;
    bool hit = false;
    if (!PlaceOpen(instance, instance->x, instance->y, all)) {
        // An overlapping instance is first taken back to its previous place, so that the probes
        // below start from there and not from inside the obstacle.
        instance->SetPosition(instance->xprevious, instance->yprevious);
        hit = true;
    }
    const float x0 = instance->x, y0 = instance->y;
    if (advanced == 1) {
        // Rounded to the nearest ten degrees: a direction of 47 is probed as 50.
        const float d = 10.0f * static_cast<float>(std::nearbyint(static_cast<double>(instance->direction) / 10.0));
        // The first free direction found turning one way from d in 10-degree steps.
        auto probe = [&](float sign) {
            for (int k = 1; k <= 35; ++k) {
                const float a = d + sign * 10.0f * static_cast<float>(k);
                const float s = instance->speed;
                if (PlaceOpen(instance, Add(x0, static_cast<double>(s * Cos(a))),
                              Add(y0, -static_cast<double>(s * Sin(a))), all))
                    return a;
                // One blocked probe on either side is enough to count as a hit; without one, and
                // without the step back above, the direction is left alone.
                hit = true;
            }
            return d + sign * 350.0f;
        };
        const float a1 = probe(-1.0f);
        const float a2 = probe(1.0f);
        // Mirrors d about the surface found between the two open angles. With d = 300 (down and
        // right) and open angles of 180 and 360, a level floor, the sum is 180 + 360 + 180 - 300 =
        // 420, which is 60 degrees, up and right.
        if (hit) instance->SetDirection(a1 + a2 + 180.0f - d);
        return;
    }
    // The three places are tested with the speeds as they were on entry, before a reversal below
    // can change them.
    const float hs = instance->hspeed, vs = instance->vspeed;
    const bool h = PlaceOpen(instance, Add(x0, hs), y0, all);
    const bool v = PlaceOpen(instance, x0, Add(y0, vs), all);
    const bool c = PlaceOpen(instance, Add(x0, hs), Add(y0, vs), all);
    if (!h) instance->SetHSpeed(-instance->hspeed);
    if (!v) instance->SetVSpeed(-instance->vspeed);
    // An outside corner: each axis is open by itself but the diagonal is not, so both speeds are
    // reversed.
    if (h && v && !c) {
        instance->SetHSpeed(-instance->hspeed);
        instance->SetVSpeed(-instance->vspeed);
    }
}

// With a particular object the all flag plays no part.
bool Motion_IsFree(CInstance* instance, float x, float y, int32_t object, int32_t all) {
    if (object != QUERY_ALL) return !Collision_PlaceMeeting(instance, object, x, y);
    return PlaceOpen(instance, x, y, all);
}

float Motion_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    // A vertical line is answered exactly, without the rounding of atan2, and two equal points
    // give 0.
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0f;
        if (dy < 0.0f) return 90.0f;
        return 0.0f;
    }
    const float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / M_PI);
    // Flips the sign because y grows downwards. From (0, 0) to (1, 1) atan2 gives 45, and the
    // answer is 315; the result is at least 0 and below 360.
    return (a <= 0.0f) ? -a : 360.0f - a;
}

namespace {

// Into range by whole turns; far angles are reduced first so that adding a
// turn still changes them.
float Wrap(float a, bool zeroIsFullTurn) {
    // An infinity would keep the loops below running for ever, since adding or subtracting a turn
    // leaves it infinite.
    if (!std::isfinite(a)) return 0.0f;
    if (std::fabs(a) >= 3600.0f) a = std::fmod(a, 360.0f);
    if (zeroIsFullTurn) {
        while (a <= 0.0f) a += 360.0f;
    } else {
        while (a < 0.0f) a += 360.0f;
    }
    while (a >= 360.0f) a -= 360.0f;
    // The result lies from 0 up to but not including 360. A tiny negative such as -0.000001
    // becomes exactly 360 when a turn is added in float, and the last loop takes it to 0.
    return a;
}

}  // namespace

// The shorter way round, from 0 to 180: for 350 and 10 the plain difference is 340, so the answer
// is 20.
float Motion_AngleDifference(float a, float b) {
    a = Wrap(a, true);
    b = Wrap(b, false);
    const float d = std::fabs(b - a);
    return (d > 180.0f) ? 360.0f - d : d;
}

// True means that the goal was at most one step away, not that the instance stands on it: if the
// goal place is taken it stays put and the answer is still true.
bool Motion_LinearStep(CInstance* instance, float xGoal, float yGoal, float step, int32_t object, int32_t all) {
    if (instance == nullptr) return false;
    const float x = instance->x, y = instance->y;
    if (x == xGoal && y == yGoal) return true;
    const float dist = Distance(x, y, xGoal, yGoal);
    float tx = xGoal, ty = yGoal;
    bool arrived = true;
    if (step < dist) {
        // Goes the fraction step / dist of the way: from (0, 0) to (30, 40) with step 10 the
        // distance is 50 and the target is (6, 8).
        tx = Add(x, (static_cast<double>(xGoal) - x) * step / dist);
        ty = Add(y, (static_cast<double>(yGoal) - y) * step / dist);
        arrived = false;
    }
    if (Motion_IsFree(instance, tx, ty, object, all)) {
        instance->SetDirection(Motion_PointDirection(x, y, tx, ty));
        instance->SetPosition(tx, ty);
    }
    return arrived;
}

bool Motion_LinearPath(CInstance* instance, CPath* path, float xGoal, float yGoal, float step, int32_t object,
                       int32_t all) {
    if (instance == nullptr || path == nullptr || !(step > 0.0f)) return false;
    const Remembered start(instance);
    StartPath(path);
    for (;;) {
        const float x = instance->x, y = instance->y;
        path->AddPoint(x, y, 100.0f);
        if (Motion_LinearStep(instance, xGoal, yGoal, step, object, all)) {
            path->AddPoint(xGoal, yGoal, 100.0f);
            start.Restore();
            return true;
        }
        // No movement means the next place was taken, or the step was too small to change the
        // coordinates. Repeating it would give the same result, so the search ends; the path keeps
        // the points gathered so far.
        if (instance->x == x && instance->y == y) break;
    }
    start.Restore();
    return false;
}

// The lower bound of 1 on rotationStep makes the search in Motion_PotentialStep advance, and the
// one on lookAhead keeps the place tested ahead from being nearer than the step itself.
void Motion_PotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool onSpot) {
    g_MotionPotential.maxRotation = (maxRotation < 1.0f) ? 1.0f : maxRotation;
    g_MotionPotential.rotationStep = (rotationStep < 1.0f) ? 1.0f : rotationStep;
    g_MotionPotential.lookAhead = (lookAhead < 1.0f) ? 1.0f : lookAhead;
    g_MotionPotential.onSpot = onSpot;
}

// Refuses a turn sharper than maxRotation from the current direction, then requires two open
// places: the one lookAhead steps away and the one a single step away. With step 4 and lookAhead 3
// these are 12 and 4 units off; nothing between them is tested. The instance changes only on
// success.
bool Motion_PotentialTryDirection(float direction, CInstance* instance, float step, int32_t object, int32_t all) {
    if (Motion_AngleDifference(direction, instance->direction) > g_MotionPotential.maxRotation) return false;
    const float c = Cos(direction), s = Sin(direction);
    const float ahead = g_MotionPotential.lookAhead * step;
    if (!Motion_IsFree(instance, Add(instance->x, static_cast<double>(c * ahead)),
                       Add(instance->y, -static_cast<double>(s * ahead)), object, all))
        return false;
    const float nx = Add(instance->x, static_cast<double>(c * step));
    const float ny = Add(instance->y, -static_cast<double>(s * step));
    if (!Motion_IsFree(instance, nx, ny, object, all)) return false;
    instance->SetDirection(direction);
    instance->SetPosition(nx, ny);
    return true;
}

bool Motion_PotentialStep(CInstance* instance, float xGoal, float yGoal, float step, int32_t object, int32_t all) {
    if (instance == nullptr) return false;
    const float x = instance->x, y = instance->y;
    if (x == xGoal && y == yGoal) return true;
    const float dist = Distance(x, y, xGoal, yGoal);
    if (step >= dist) {
        if (Motion_IsFree(instance, xGoal, yGoal, object, all)) {
            instance->SetDirection(Motion_PointDirection(x, y, xGoal, yGoal));
            instance->SetPosition(xGoal, yGoal);
        }
        return true;
    }
    const float g = Motion_PointDirection(x, y, xGoal, yGoal);
    // Fans out from the goal direction g: with a rotationStep of 10 it tries g, g - 10, g + 10, g
    // - 20 and so on up to 170 either way. The g - m side is tried first and wins when both are
    // open.
    float m = 0.0f;
    do {
        if (Motion_PotentialTryDirection(g - m, instance, step, object, all) ||
            Motion_PotentialTryDirection(g + m, instance, step, object, all))
            return false;
        m += g_MotionPotential.rotationStep;
    } while (m < 180.0f);
    // Turning on the spot brings other directions within maxRotation of the current one, so a
    // later call may get out where this one could not.
    if (g_MotionPotential.onSpot) instance->SetDirection(instance->direction + g_MotionPotential.maxRotation);
    return false;
}

bool Motion_PotentialPath(CInstance* instance, CPath* path, float xGoal, float yGoal, float step, float factor,
                          int32_t object, int32_t all) {
    if (instance == nullptr || path == nullptr || !(factor >= 1.0f) || !(step > 0.0f)) return false;
    const Remembered start(instance);
    StartPath(path);
    path->AddPoint(instance->x, instance->y, 100.0f);
    // Bounds the detour: a goal 100 away with factor 3 gives up once the path is longer than 300.
    const float limit = Distance(instance->x, instance->y, xGoal, yGoal) * factor;
    int32_t stuck = 0;
    float last = 0.0f;
    while (!Motion_PotentialStep(instance, xGoal, yGoal, step, object, all)) {
        path->AddPoint(instance->x, instance->y, 100.0f);
        const float length = path->GetLength();
        if (length > limit) {
            start.Restore();
            return false;
        }
        // An unchanged length means the instance only turned or stood still. A hundred such steps
        // in a row are allowed, giving it time to turn round; the next one ends the search.
        if (length == last) {
            if (++stuck > 100) {
                start.Restore();
                return false;
            }
        } else {
            stuck = 0;
        }
        last = length;
    }
    path->AddPoint(xGoal, yGoal, 100.0f);
    start.Restore();
    return true;
}
