// The adapter between the physics layer and Box2D 2.4 (Debian's libbox2d). Every call that the rest of
// the layer makes into Box2D where 2.4 differs from the library the runner's physics was designed for
// goes through here; see Physics_Box2D.cpp for how each difference is bridged.
#pragma once

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>

// Joint kinds as the game reads them (Box2D's own type numbers, with the rope
// joint that 2.4 no longer has as a kind of its own).
enum class PhysicsJointKind : int32_t {
    Revolute = 1,
    Prismatic = 2,
    Distance = 3,
    Pulley = 4,
    Gear = 6,
    Wheel = 7,
    Weld = 8,
    Friction = 9,
    Rope = 10,
};

inline bool Physics_Finite(float v) { return std::isfinite(v); }
inline bool Physics_Finite(b2Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// ---- Collision categories: 32-bit words (Box2D 2.4's filter has 16 bits) ----

// The fixture's category and mask words, kept in its user data.
uint32_t PhysicsAdapter_Category(const b2Fixture* fixture);
uint32_t PhysicsAdapter_Mask(const b2Fixture* fixture);
void PhysicsAdapter_SetCategories(b2Fixture* fixture, uint32_t category, uint32_t mask);
// The user data a fixture definition carries so that its fixture starts with these words.
b2FixtureUserData PhysicsAdapter_CategoryData(uint32_t category, uint32_t mask);
// Whether two filters let their fixtures touch: a shared non-zero group decides, else the words.
bool PhysicsAdapter_FiltersCollide(uint32_t categoryA, uint32_t maskA, int16_t groupA, uint32_t categoryB,
                                   uint32_t maskB, int16_t groupB);

class PhysicsContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

// ---- Shapes -----------------------------------------------------------------------

// Checks that Box2D will accept these points as a convex polygon (3 to 8 points, none
// closer than its weld distance, a positive area in their order); sets it when so.
bool PhysicsAdapter_SetPolygon(b2PolygonShape& shape, const b2Vec2* points, int32_t count);
// A chain through the points: closed when loop, else open with ghost vertices extended
// from its ends. False (nothing made) for too few or coincident neighbouring points.
bool PhysicsAdapter_MakeChain(b2ChainShape& shape, const b2Vec2* points, int32_t count, bool loop);

// ---- Contacts ---------------------------------------------------------------------

// The bodies of a contact, read from the contact's own edges (each edge names the other body) rather
// than through its fixtures: a contact listener called in the middle of the library's step saves a
// fetch from memory per body. The edges are protected; a pointer to member formed in a derived
// class reads them from any contact.
struct PhysicsContactEdges : b2Contact {
    static const b2Body* BodyA(const b2Contact* contact) { return (contact->*(&PhysicsContactEdges::m_nodeB)).other; }
    static const b2Body* BodyB(const b2Contact* contact) { return (contact->*(&PhysicsContactEdges::m_nodeA)).other; }
};

// ---- Bodies -----------------------------------------------------------------------

bool PhysicsAdapter_IsActive(const b2Body* body);
void PhysicsAdapter_SetActive(b2Body* body, bool active);

// ---- Joints -----------------------------------------------------------------------

// A rope: a distance joint with no minimum and the maximum length.
b2Joint* PhysicsAdapter_CreateRope(b2World* world, b2Body* a, b2Body* b, b2Vec2 localA, b2Vec2 localB,
                                   float maxLength, bool collide);
float PhysicsAdapter_RopeMaxLength(b2Joint* joint);
void PhysicsAdapter_SetRopeMaxLength(b2Joint* joint, float length);
// A rigid distance joint of this length (minimum and maximum follow it).
void PhysicsAdapter_SetDistanceLength(b2Joint* joint, float length);
// The spring of a distance, wheel or weld joint given as frequency (Hz) and damping
// ratio, turned into 2.4's stiffness and damping for the joint's bodies.
void PhysicsAdapter_SetSpring(b2Joint* joint, PhysicsJointKind kind, float frequency, float dampingRatio);

// ---- Debug drawing ----------------------------------------------------------------

// The debug drawer's base: 2.4 also asks for points, which the runner's debug view
// does not draw.
class PhysicsDrawAdapter : public b2Draw {
public:
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;
};
