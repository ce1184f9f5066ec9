// The adapter over Box2D 2.4. How each difference from the physics the runner was designed for
// (a Box2D 2.3 with particles, 32-bit collision words and an assertion hook) is bridged:
// - Collision categories: 2.4's b2Filter has 16-bit category and mask words, and the runner needs
//   32 categories. Each fixture keeps its 32-bit category (low half) and mask (high half) in its user
//   data; PhysicsContactFilter decides pairs from them (a shared non-zero group index first, as Box2D
//   does) and the b2Filter stays at Box2D's default. Changing the words calls Refilter.
// - Rope joint: 2.4 has no rope joint. A rope is a distance joint with minimum length 0 (Box2D keeps
//   it at its linear slop), maximum = the rope's length and no spring; the joint wrapper remembers
//   that it is a rope, so reads of the joint's kind answer 10.
// - Frequency and damping ratio: 2.4's distance, wheel and weld joints take stiffness and damping.
//   The wrapper keeps the frequency and ratio the game gave (what properties 17 and 18 read) and
//   sets stiffness and damping from them with b2LinearStiffness (distance, wheel) or
//   b2AngularStiffness (weld) for the joint's two bodies, at creation and at each write.
// - Distance length: 2.4's distance joint has a length and a [minimum, maximum] range, and runs its
//   spring only when the two differ. A distance joint without a spring gets the range of its length
//   alone (rigid); with a spring (frequency > 0) the range [0, huge], so the spring pulls it toward
//   its length. Writing the length keeps to that rule.
// - Chain shapes: 2.4's open chain needs ghost vertices; they are the end segments extended by
//   their own length. The chain is built from the template's points at each binding (no chain
//   state lives in a template, so a rebound template never reuses a built chain).
// - Active flag: 2.4 names it "enabled" (SetEnabled, IsEnabled).
// - Debug drawing: 2.4's b2Draw has a pure virtual DrawPoint (joints draw points with it); the
//   runner's debug view draws no points, so it does nothing.
// - Assertions: 2.4 calls assert, which ends the process, and has no hook. Every value that one of
//   its asserts would refuse is checked before the call: the game gets a non-fatal error message
//   (or the call does nothing where the runner answers so) and Box2D is never asked.
#include "physics/Physics_Box2D.h"

#include <cstring>

namespace {

uint64_t Words(const b2Fixture* fixture) { return static_cast<uint64_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer); }

}  // namespace

uint32_t PhysicsAdapter_Category(const b2Fixture* fixture) { return static_cast<uint32_t>(Words(fixture)); }
uint32_t PhysicsAdapter_Mask(const b2Fixture* fixture) { return static_cast<uint32_t>(Words(fixture) >> 32); }

b2FixtureUserData PhysicsAdapter_CategoryData(uint32_t category, uint32_t mask) {
    b2FixtureUserData data;
    data.pointer = static_cast<uintptr_t>((static_cast<uint64_t>(mask) << 32) | category);
    return data;
}

void PhysicsAdapter_SetCategories(b2Fixture* fixture, uint32_t category, uint32_t mask) {
    fixture->GetUserData() = PhysicsAdapter_CategoryData(category, mask);
    fixture->Refilter();
}

bool PhysicsAdapter_FiltersCollide(uint32_t categoryA, uint32_t maskA, int16_t groupA, uint32_t categoryB,
                                   uint32_t maskB, int16_t groupB) {
    if (groupA == groupB && groupA != 0) return groupA > 0;
    return (maskA & categoryB) != 0 && (maskB & categoryA) != 0;
}

bool PhysicsContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    return PhysicsAdapter_FiltersCollide(PhysicsAdapter_Category(a), PhysicsAdapter_Mask(a), a->GetFilterData().groupIndex,
                                         PhysicsAdapter_Category(b), PhysicsAdapter_Mask(b), b->GetFilterData().groupIndex);
}

bool PhysicsAdapter_SetPolygon(b2PolygonShape& shape, const b2Vec2* points, int32_t count) {
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    const float weld = 0.5f * b2_linearSlop;
    for (int32_t i = 0; i < count; ++i) {
        if (!Physics_Finite(points[i])) return false;
        for (int32_t j = i + 1; j < count; ++j)
            if (b2DistanceSquared(points[i], points[j]) <= weld * weld) return false;
    }
    // Twice the signed area, relative to the first point: Box2D needs a positive area.
    float area = 0.0f;
    for (int32_t i = 1; i + 1 < count; ++i) area += b2Cross(points[i] - points[0], points[i + 1] - points[0]);
    if (!(area > 2.0f * 100.0f * b2_epsilon)) return false;
    shape.Set(points, count);
    return shape.m_count >= 3;
}

bool PhysicsAdapter_MakeChain(b2ChainShape& shape, const b2Vec2* points, int32_t count, bool loop) {
    if (count < (loop ? 3 : 2)) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!Physics_Finite(points[i])) return false;
        const b2Vec2& next = points[(i + 1) % count];
        if ((i + 1 < count || loop) && b2DistanceSquared(points[i], next) <= b2_linearSlop * b2_linearSlop) return false;
    }
    shape.Clear();
    if (loop) {
        shape.CreateLoop(points, count);
    } else {
        const b2Vec2 before = points[0] + (points[0] - points[1]);
        const b2Vec2 after = points[count - 1] + (points[count - 1] - points[count - 2]);
        shape.CreateChain(points, count, before, after);
    }
    return true;
}

bool PhysicsAdapter_IsActive(const b2Body* body) { return body->IsEnabled(); }

void PhysicsAdapter_SetActive(b2Body* body, bool active) {
    if (!body->GetWorld()->IsLocked()) body->SetEnabled(active);
}

b2Joint* PhysicsAdapter_CreateRope(b2World* world, b2Body* a, b2Body* b, b2Vec2 localA, b2Vec2 localB,
                                   float maxLength, bool collide) {
    b2DistanceJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.localAnchorA = localA;
    def.localAnchorB = localB;
    def.maxLength = maxLength;
    def.length = maxLength;
    def.minLength = 0.0f;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = collide;
    return world->CreateJoint(&def);
}

float PhysicsAdapter_RopeMaxLength(b2Joint* joint) { return static_cast<b2DistanceJoint*>(joint)->GetMaxLength(); }

void PhysicsAdapter_SetRopeMaxLength(b2Joint* joint, float length) {
    auto* rope = static_cast<b2DistanceJoint*>(joint);
    rope->SetMaxLength(length);
    rope->SetLength(length);
}

namespace {

// 2.4 runs the spring only between a minimum and a maximum that differ: a distance joint
// with a spring gets the whole range, a rigid one the range of its length alone.
void FitDistanceRange(b2DistanceJoint* distance) {
    distance->SetMaxLength(b2_maxFloat);  // widen first so the range never turns over while it moves
    if (distance->GetStiffness() > 0.0f) {
        distance->SetMinLength(0.0f);
    } else {
        distance->SetMinLength(distance->GetLength());
        distance->SetMaxLength(distance->GetLength());
    }
}

}  // namespace

void PhysicsAdapter_SetDistanceLength(b2Joint* joint, float length) {
    auto* distance = static_cast<b2DistanceJoint*>(joint);
    distance->SetLength(length);
    FitDistanceRange(distance);
}

void PhysicsAdapter_SetSpring(b2Joint* joint, PhysicsJointKind kind, float frequency, float dampingRatio) {
    float stiffness = 0.0f, damping = 0.0f;
    if (kind == PhysicsJointKind::Weld)
        b2AngularStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    else
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    if (!Physics_Finite(stiffness) || !Physics_Finite(damping)) stiffness = damping = 0.0f;
    switch (kind) {
        case PhysicsJointKind::Distance:
            static_cast<b2DistanceJoint*>(joint)->SetStiffness(stiffness);
            static_cast<b2DistanceJoint*>(joint)->SetDamping(damping);
            FitDistanceRange(static_cast<b2DistanceJoint*>(joint));
            break;
        case PhysicsJointKind::Wheel:
            static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
            static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
            break;
        case PhysicsJointKind::Weld:
            static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
            static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
            break;
        default:
            break;
    }
}

void PhysicsDrawAdapter::DrawPoint(const b2Vec2&, float, const b2Color&) {}
