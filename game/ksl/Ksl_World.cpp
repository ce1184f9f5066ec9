/*
 * Gives game code short calls for random draws, instances and collision queries. One group goes
 * through Frame::Call and reads the answer back as a number; the other calls the runner directly
 * and needs no frame, apart from the instance count, which takes self and other from one.
 * Functions returning CInstance* report a miss as null, while InstanceNearest and InstanceFind
 * return an id that InstanceById can resolve.
 */
#include "game/ksl/Ksl_World.h"

#include <vector>

#include "core/Code_Variable.h"
#include "core/Common_Random.h"
#include "core/Function_Random.h"
#include "core/TypedValue_Convert.h"
#include "world/Collision_Query.h"
#include "world/Function_Instance.h"
#include "world/Instance_Class.h"

namespace ksl {

double IRandom(double n) { return static_cast<double>(IRandomDirect(Real_ToInt32(n))); }

Value Choose(std::initializer_list<Value> values) {
    std::vector<TypedValue*> pointers;
    pointers.reserve(values.size());
    // The pointers borrow the caller's list, which outlives this call; the cast is there because
    // ChooseDirect takes non-const pointers.
    for (const Value& value : values) pointers.push_back(const_cast<TypedValue*>(&value.v));
    Value chosen;
    ChooseDirect(&chosen.v, static_cast<int>(pointers.size()), pointers.data());
    return chosen;
}

CInstance* InstanceById(double id) {
    // Turns away noone (-4) and other values below the id range before the lookup.
    if (id < INSTANCE_ID_FIRST) return nullptr;
    CInstance* instance = Instance_Lookup(Real_ToInt32(id));
    // An instance can still be found by id when it is no longer live, so both are tested.
    return instance != nullptr && instance->IsLive() ? instance : nullptr;
}

CInstance* Create(double x, double y, int32_t object) {
    const int32_t id = InstanceCreate(x, y, object);
    return id < 0 ? nullptr : Instance_Lookup(id);
}

void Destroy(CInstance* instance) {
    if (instance != nullptr) InstanceDestroyDirect(instance);
}

int32_t InstanceNumber(const Frame& f, int32_t object) { return InstanceNumberDirect(f.self, f.other, object); }

// The instance is dereferenced unchecked, so callers test for null first, as script_create_points
// does.
TypedValue& Var(CInstance* instance, I slot) { return *instance->GetVariableSlot(int32_t(slot)); }
double X(CInstance* instance) { return instance->x; }
double Y(CInstance* instance) { return instance->y; }

bool PlaceMeeting(Frame& f, double x, double y, int32_t object) {
    // The built-in answers with a number, 0 or 1, and 0.5 separates the two.
    return f.Call(Fn::place_meeting, {x, y, object}).Real() > 0.5;
}

bool PositionEmpty(Frame& f, double x, double y) { return f.Call(Fn::position_empty, {x, y}).Real() > 0.5; }

double InstanceNearest(Frame& f, double x, double y, int32_t object) {
    return f.Call(Fn::instance_nearest, {x, y, object}).Real();
}

double InstanceFind(Frame& f, int32_t object, double n) { return f.Call(Fn::instance_find, {object, n}).Real(); }

double PointDistance(Frame& f, double x1, double y1, double x2, double y2) {
    return f.Call(Fn::point_distance, {x1, y1, x2, y2}).Real();
}

bool PositionMeeting(double x, double y, int32_t object) {
    return PositionMeetingDirect(static_cast<float>(x), static_cast<float>(y), object);
}

CInstance* InstancePosition(double x, double y, int32_t object) {
    return Instance_Position(static_cast<float>(x), static_cast<float>(y), object);
}

CInstance* InstancePlace(CInstance* self, double x, double y, int32_t object) {
    return Collision_InstancePlace(self, static_cast<float>(x), static_cast<float>(y), object);
}

}  // namespace ksl
