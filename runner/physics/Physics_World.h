// A room's physics world: the Box2D world with the runner's state around it (scale, update speed,
// collision categories, the contacts of the current step, particles, the listener and the debug
// drawer), its step with sub-steps and the write-back to instances, and the body records that bind
// rigid bodies to instances.
#pragma once

#include <cstdint>
#include <vector>

#include "physics/Physics_Box2D.h"

class CInstance;
class CRoom;
class CPhysicsWorld;
class CPhysicsFixture;
class PhysicsParticleSystem;
class CPhysicsDebugRender;

// Single-precision pi, the one value the physics uses throughout.
constexpr float PHYSICS_PI = 3.1415927410125732f;

constexpr int32_t PHYSICS_MAX_MANIFOLDS = 8;
constexpr int32_t PHYSICS_CATEGORY_COUNT = 32;

// The reports of one fixture pair in one step.
struct PhysicsContact {
    // Where the two shapes were when a manifold was reported: its points and
    // normal in world space are worked out from these only when a collision
    // event asks for them (most never do).
    struct Placement {
        b2Transform transformA, transformB;
        float radiusA, radiusB;
    };
    int32_t manifoldCount = 0;
    b2Fixture* fixtureA = nullptr;  // cleared when the fixture goes while the record waits
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[PHYSICS_MAX_MANIFOLDS];
    Placement placements[PHYSICS_MAX_MANIFOLDS];
};

struct PhysicsCategorySlot {
    int32_t object = -1;
    uint32_t category = 0;
    uint32_t mask = 0;
};

class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* m_world;
};

// An instance's body: its rigid body and the fixtures bound to it, by id.
class CPhysicsBody {
public:
    CPhysicsBody(CPhysicsWorld* world, b2Body* body, int32_t slot, float offsetX, float offsetY);
    ~CPhysicsBody();  // destroys the rigid body with its joints (the world forgets its fixtures)
    CPhysicsBody(const CPhysicsBody&) = delete;
    CPhysicsBody& operator=(const CPhysicsBody&) = delete;

    int32_t AddFixture(b2Fixture* fixture);
    b2Fixture* FindFixture(int32_t id) const;
    bool RemoveFixture(int32_t id);

    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);

    CPhysicsWorld* world;
    b2Body* body;
    float offsetX, offsetY;
    float previousX, previousY;
    int32_t categorySlot;
    int32_t nextFixtureId = 0;
    std::vector<std::pair<int32_t, b2Fixture*>> fixtures;  // in binding order; ids rise
    CPhysicsBody* prevInWorld = nullptr;  // the world's list of its records
    CPhysicsBody* nextInWorld = nullptr;
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // One game step of steps-per-second; see Physics_World.cpp.
    void Step(int32_t stepsPerSecond, bool anyOnPath, CRoom* room);
    void SetGravity(float x, float y);

    // Binding (the template's shape finished, the categories set); the fixture id or -1.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
    void DestroyBody(CPhysicsBody* record);  // the rigid body with its joints and waiting contacts
    void DeleteJoint(int32_t id);
    void DestroyAllJoints();

    int32_t CategoryForObject(int32_t object);
    int32_t FindCategoryRoot(int32_t object, int32_t partnerCount);
    int32_t AssignCategory(int32_t root);
    void RefreshFilters();

    void PushContact(b2Contact* contact);
    PhysicsContact* PopContact();
    void DispatchCollisions();
    void ForgetFixture(const b2Fixture* fixture);  // clears it from every waiting record
    int32_t CountCollisionPoints(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const;

    bool TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle) const;
    void DrawDebug(uint32_t flags);

    void Link(CPhysicsBody* record);
    void Unlink(CPhysicsBody* record);

    b2World* world;
    std::vector<PhysicsContact> contacts;  // the stack's storage: grows by 10 records
    int32_t contactCount = 0;
    PhysicsContact* currentContact = nullptr;
    PhysicsParticleSystem* particles;
    CPhysicsDebugRender* debugRender;
    CRunnerContactListener* listener;
    PhysicsContactFilter filter;
    int32_t updateSpeed;
    int32_t iterations = 10;
    float scale;
    bool paused = false;
    PhysicsCategorySlot slots[PHYSICS_CATEGORY_COUNT];
    CPhysicsBody* bodies = nullptr;  // every body record made in this world

private:
    // The record of each fixture pair pushed in this step, in an open-addressed table whose
    // entries count only when stamped with this step: one probe per report in place of a search of
    // the whole stack, and nothing to clear between steps.
    struct PairSlot {
        const b2Fixture* a;
        const b2Fixture* b;
        int32_t record;
        uint32_t stamp;
    };
    std::vector<PairSlot> m_pairSlots;
    uint32_t m_pairStamp = 0;
    PairSlot* FindPairSlot(const b2Fixture* a, const b2Fixture* b);
    void GrowPairSlots();

    void MovePathBodies(CRoom* room);
    void StorePreviousPositions();
    void UpdateInstances();
};

CInstance* Physics_BodyInstance(const b2Body* body);
// The world of the current room, or none.
CPhysicsWorld* Physics_CurrentWorld();
// The new world of a room copy: the source's iterations, update speed, scale and gravity.
CPhysicsWorld* CPhysicsWorld_Copy(const CPhysicsWorld* source);
// Reports a value Box2D would refuse; only debug mode shows it (as the library's assertions were).
void Physics_Refused(const char* what);
