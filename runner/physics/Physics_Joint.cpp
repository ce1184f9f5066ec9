/*
 * Gives Box2D joints ids and wrappers, and lets their properties be read and written by number.
 * PhysicsJoint_Create makes a joint and hands it to PhysicsJoint_Wrap, which links the two both
 * ways: the wrapper holds the joint, and the joint's user data holds the wrapper. The registry
 * g_Joints owns the wrappers while the Box2D world owns the joints, so deletion has to take down
 * both, in a set order. The value functions switch on the property number, then on the wrapper's
 * kind, and convert lengths between pixels and metres.
 */
#include "physics/Physics_Joint.h"

#include <unordered_map>
#include <vector>

#include "physics/Physics_World.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

std::unordered_map<int32_t, CPhysicsJoint*> g_Joints;
int32_t g_NextJointId = 1;

CPhysicsJoint* WrapperOf(const b2Joint* joint) {
    return reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

// Box2D keeps no link from a joint to the gear joints that lean on it: they go first.
void DeleteGearsOn(CPhysicsWorld* world, const b2Joint* joint) {
    // A Box2D gear joint can join just revolute and prismatic joints, so no other type can have a
    // gear on it. This also ends the recursion: deleting a gear comes back here and returns at
    // once.
    if (joint->GetType() != e_revoluteJoint && joint->GetType() != e_prismaticJoint) return;
    // Ids are collected first because PhysicsJoint_Delete unlinks joints from the very list the
    // loop walks.
    std::vector<int32_t> gears;
    for (b2Joint* j = world->world->GetJointList(); j != nullptr; j = j->GetNext()) {
        if (j->GetType() != e_gearJoint) continue;
        auto* gear = static_cast<b2GearJoint*>(j);
        if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) {
            if (CPhysicsJoint* w = WrapperOf(j)) gears.push_back(w->id);
        }
    }
    for (int32_t id : gears) PhysicsJoint_Delete(world, id);
}

// With no current world the factor is 1, so callers can still divide by it and pixels count as
// metres.
float Scale() {
    const CPhysicsWorld* w = Physics_CurrentWorld();
    return w != nullptr ? w->scale : 1.0f;
}

// Box2D keeps joint impulses and wants steps per second to turn them into forces: an impulse of
// 0.5 at 60 steps reads as 30. Without a world the result is 0.
float InverseStep(const CPhysicsWorld* w) { return w != nullptr ? static_cast<float>(w->updateSpeed) : 0.0f; }

}  // namespace

CPhysicsJoint* PhysicsJoint_Wrap(CPhysicsWorld* world, b2Joint* joint, PhysicsJointKind kind) {
    auto* wrapper = new CPhysicsJoint{world, joint, g_NextJointId++, kind};
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(wrapper);
    g_Joints[wrapper->id] = wrapper;
    return wrapper;
}

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, PhysicsJointKind kind) {
    // Box2D makes no joint while the world is stepping, and PhysicsJoint_Wrap would write through
    // the null it returns. Callers have to expect null from here.
    if (world->world->IsLocked()) return nullptr;
    return PhysicsJoint_Wrap(world, world->world->CreateJoint(&def), kind);
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
    auto it = g_Joints.find(id);
    return it != g_Joints.end() ? it->second : nullptr;
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
    CPhysicsJoint* wrapper = WrapperOf(joint);
    // The wrapper counts only if the registry holds this same pointer under its id.
    return wrapper != nullptr && PhysicsJoint_Find(wrapper->id) == wrapper ? wrapper : nullptr;
}

bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id) {
    auto it = g_Joints.find(id);
    if (it == g_Joints.end()) return false;
    CPhysicsJoint* wrapper = it->second;
    // A joint belongs to the world it was made in; asked through another world, it stays.
    if (wrapper->world != world || world->world->IsLocked()) return false;
    // Gears go while the joint they refer to still exists. The wrapper is freed last, because the
    // joint's user data points to it until DestroyJoint is done.
    DeleteGearsOn(world, wrapper->joint);
    g_Joints.erase(id);
    world->world->DestroyJoint(wrapper->joint);
    delete wrapper;
    return true;
}

void PhysicsJoint_DeleteAllOf(CPhysicsWorld* world) {
    // Gear joints lean on others: delete them first, then the rest.
    std::vector<int32_t> ids;
    // Pass 0 takes the gears, pass 1 whatever is left. Ids are copied out each time since
    // PhysicsJoint_Delete erases from the map being walked. In a locked world each delete is
    // refused and the joints stay.
    for (int pass = 0; pass < 2; ++pass) {
        ids.clear();
        for (auto& [id, wrapper] : g_Joints)
            if (wrapper->world == world && (pass == 1 || wrapper->kind == PhysicsJointKind::Gear)) ids.push_back(id);
        for (int32_t id : ids) PhysicsJoint_Delete(world, id);
    }
}

void PhysicsJoint_FreeAll() {
    // Frees the wrappers without touching the Box2D joints, which belong to their worlds.
    // Afterwards no joint that had a wrapper may be passed to PhysicsJoint_FindByJoint, as its
    // user data is stale.
    for (auto& [id, wrapper] : g_Joints) delete wrapper;
    g_Joints.clear();
    // As fixtures: each game counts its joints from 1.
    g_NextJointId = 1;
}

int32_t PhysicsJoint_Count() { return static_cast<int32_t>(g_Joints.size()); }

void PhysicsJoint_EnableMotor(CPhysicsJoint* w, bool enable) {
    b2Joint* j = w->joint;
    switch (w->kind) {
        case PhysicsJointKind::Revolute:
            // Both bodies are woken even when the motor is already in the state asked for; the
            // step leaves sleeping bodies out.
            j->GetBodyA()->SetAwake(true), j->GetBodyB()->SetAwake(true);
            static_cast<b2RevoluteJoint*>(j)->EnableMotor(enable);
            break;
        case PhysicsJointKind::Prismatic:
            j->GetBodyA()->SetAwake(true), j->GetBodyB()->SetAwake(true);
            static_cast<b2PrismaticJoint*>(j)->EnableMotor(enable);
            break;
        case PhysicsJointKind::Wheel:
            j->GetBodyA()->SetAwake(true), j->GetBodyB()->SetAwake(true);
            static_cast<b2WheelJoint*>(j)->EnableMotor(enable);
            break;
        default:
            break;
    }
}

// A property the kind does not have, or an unknown number, reads as 0. Positions and lengths are
// divided by the current world's scale (3.2 m at 0.1 reads as 32 pixels); speeds, forces and
// torques come back as Box2D gives them.
double PhysicsJoint_GetValue(CPhysicsJoint* w, int32_t property) {
    using K = PhysicsJointKind;
    b2Joint* j = w->joint;
    const K kind = w->kind;
    const float scale = Scale();
    // Each cast only where the kind says the joint is of that class.
    auto rev = [j] { return static_cast<b2RevoluteJoint*>(j); };
    auto pri = [j] { return static_cast<b2PrismaticJoint*>(j); };
    auto whe = [j] { return static_cast<b2WheelJoint*>(j); };
    float v = 0.0f;
    switch (property) {
        case 0: v = j->GetAnchorA().x / scale; break;
        case 1: v = j->GetAnchorA().y / scale; break;
        case 2: v = j->GetAnchorB().x / scale; break;
        case 3: v = j->GetAnchorB().y / scale; break;
        case 4: v = j->GetReactionForce(InverseStep(Physics_CurrentWorld())).x; break;
        case 5: v = j->GetReactionForce(InverseStep(Physics_CurrentWorld())).y; break;
        case 6: v = j->GetReactionTorque(InverseStep(Physics_CurrentWorld())); break;
        case 7:
            if (kind == K::Revolute) v = rev()->GetMotorSpeed();
            else if (kind == K::Prismatic) v = pri()->GetMotorSpeed();
            else if (kind == K::Wheel) v = whe()->GetMotorSpeed();
            break;
        case 8:
            // Angles here stay in radians, while the limits under 19 and 20 are turned into
            // degrees.
            if (kind == K::Revolute) v = rev()->GetJointAngle();
            else if (kind == K::Weld) v = static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
            break;
        case 9:
            if (kind == K::Revolute) v = rev()->GetMotorTorque(InverseStep(w->world));
            else if (kind == K::Wheel) v = whe()->GetMotorTorque(InverseStep(w->world));
            break;
        case 10:
            if (kind == K::Revolute) v = rev()->GetMaxMotorTorque();
            else if (kind == K::Wheel) v = whe()->GetMaxMotorTorque();
            break;
        case 11:
            if (kind == K::Prismatic) v = pri()->GetJointTranslation() / scale;
            else if (kind == K::Wheel) v = whe()->GetJointTranslation() / scale;
            break;
        case 12:
            if (kind == K::Prismatic) v = pri()->GetJointSpeed();
            else if (kind == K::Wheel) v = whe()->GetJointLinearSpeed();
            break;
        case 13: if (kind == K::Prismatic) v = pri()->GetMotorForce(InverseStep(w->world)); break;
        case 14: if (kind == K::Prismatic) v = pri()->GetMaxMotorForce(); break;
        case 15:
            if (kind == K::Distance) v = static_cast<b2DistanceJoint*>(j)->GetLength() / scale;
            else if (kind == K::Pulley) v = static_cast<b2PulleyJoint*>(j)->GetLengthA() / scale;
            break;
        case 16: if (kind == K::Pulley) v = static_cast<b2PulleyJoint*>(j)->GetLengthB() / scale; break;
        // Read from the wrapper, which keeps the numbers as PhysicsJoint_SetValue stored them,
        // rather than from the joint.
        case 17: if (kind == K::Distance || kind == K::Wheel || kind == K::Weld) v = w->dampingRatio; break;
        case 18: if (kind == K::Distance || kind == K::Wheel || kind == K::Weld) v = w->frequency; break;
        case 19: if (kind == K::Revolute) v = rev()->GetLowerLimit() * 180.0f / PHYSICS_PI; break;
        case 20: if (kind == K::Revolute) v = rev()->GetUpperLimit() * 180.0f / PHYSICS_PI; break;
        case 21: if (kind == K::Revolute) v = rev()->IsLimitEnabled() ? 1.0f : 0.0f; break;
        case 22: if (kind == K::Rope) v = PhysicsAdapter_RopeMaxLength(j) / scale; break;
        case 23: if (kind == K::Friction) v = static_cast<b2FrictionJoint*>(j)->GetMaxTorque(); break;
        case 24: if (kind == K::Friction) v = static_cast<b2FrictionJoint*>(j)->GetMaxForce(); break;
        default: break;
    }
    return static_cast<double>(v);
}

// Lengths written in pixels, as they are read: properties 15 and 22 go through the current world's scale.
void PhysicsJoint_SetValue(CPhysicsJoint* w, int32_t property, float value) {
    using K = PhysicsJointKind;
    // Numbers without a case below, such as the anchors and reactions, and properties the kind
    // lacks are ignored without a message.
    b2Joint* j = w->joint;
    const K kind = w->kind;
    if (!std::isfinite(value)) return Physics_Refused("physics_joint_set_value: the value is not a number");
    auto wake = [j] {
        j->GetBodyA()->SetAwake(true);
        j->GetBodyB()->SetAwake(true);
    };
    auto rev = [j] { return static_cast<b2RevoluteJoint*>(j); };
    switch (property) {
        case 7:
            if (kind == K::Revolute) wake(), rev()->SetMotorSpeed(value);
            else if (kind == K::Prismatic) wake(), static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(value);
            else if (kind == K::Wheel) wake(), static_cast<b2WheelJoint*>(j)->SetMotorSpeed(value);
            break;
        case 10:
            if (kind == K::Revolute) rev()->SetMaxMotorTorque(value);
            else if (kind == K::Wheel) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(value);
            break;
        case 14:
            if (kind == K::Prismatic) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(value);
            break;
        case 15:
            if (kind == K::Distance) {
                const float metres = value * Scale();
                // Tested after scaling, so a value that shrinks to 0 is refused as well; 64 pixels
                // at 0.1 give 6.4 m.
                if (!(metres > 0.0f)) return Physics_Refused("physics_joint_set_value: a length must be positive");
                PhysicsAdapter_SetDistanceLength(j, metres);
            }
            break;
        case 17:
        case 18:
            if (kind == K::Distance || kind == K::Wheel || kind == K::Weld) {
                if (value < 0.0f) return Physics_Refused("physics_joint_set_value: a spring value must not be negative");
                (property == 17 ? w->dampingRatio : w->frequency) = value;
                // The adapter takes both values at once, so the one not being set is passed again
                // from the wrapper.
                PhysicsAdapter_SetSpring(j, kind, w->frequency, w->dampingRatio);
            }
            break;
        case 19:
        case 20:
            if (kind == K::Revolute) {
                const float a = value * PHYSICS_PI / 180.0f;
                // One end moves per call, and the other is read back from the joint. To go from
                // 0..10 to 20..30 degrees the upper limit must be set first: a lower limit of 20
                // would be above 10 and refused. Equal limits are accepted.
                const float lower = property == 19 ? a : rev()->GetLowerLimit();
                const float upper = property == 20 ? a : rev()->GetUpperLimit();
                if (lower > upper) return Physics_Refused("physics_joint_set_value: the lower limit is above the upper");
                rev()->SetLimits(lower, upper);
            }
            break;
        case 21:
            if (kind == K::Revolute) rev()->EnableLimit(value > 0.5f);
            break;
        case 22:
            if (kind == K::Rope) {
                const float metres = value * Scale();
                if (!(metres > 0.0f)) return Physics_Refused("physics_joint_set_value: a length must be positive");
                PhysicsAdapter_SetRopeMaxLength(j, metres);
            }
            break;
        case 23:
        case 24:
            if (kind == K::Friction) {
                // Box2D asserts that these maximums are not negative, so such a value is stopped
                // before it gets there.
                if (value < 0.0f) return Physics_Refused("physics_joint_set_value: a friction joint's maximum must not be negative");
                if (property == 23) static_cast<b2FrictionJoint*>(j)->SetMaxTorque(value);
                else static_cast<b2FrictionJoint*>(j)->SetMaxForce(value);
            }
            break;
        default:
            break;
    }
}
