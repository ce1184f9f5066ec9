// Joints between the rigid bodies of two instances, addressed by the game through ids (from 1, never
// reused); their properties are read and written by number.
#pragma once

#include <cstdint>

#include "physics/Physics_Box2D.h"

class CPhysicsWorld;

struct CPhysicsJoint {
    CPhysicsWorld* world;
    b2Joint* joint;  // the user data of the joint points back here
    int32_t id;
    PhysicsJointKind kind;
    float frequency = 0.0f;  // the spring of distance, wheel and weld joints as the game gave it
    float dampingRatio = 0.0f;
};

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, PhysicsJointKind kind);
// Wraps a joint Box2D already made.
CPhysicsJoint* PhysicsJoint_Wrap(CPhysicsWorld* world, b2Joint* joint, PhysicsJointKind kind);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// Destroys the joint (gear joints that lean on it first) and its wrapper; false when none.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
// Every joint of the world goes; its wrappers too.
void PhysicsJoint_DeleteAllOf(CPhysicsWorld* world);
void PhysicsJoint_FreeAll();
int32_t PhysicsJoint_Count();

void PhysicsJoint_EnableMotor(CPhysicsJoint* joint, bool enable);
double PhysicsJoint_GetValue(CPhysicsJoint* joint, int32_t property);
void PhysicsJoint_SetValue(CPhysicsJoint* joint, int32_t property, float value);
