// A room's physics world: the Box2D world with the runner's state around it (scale, update speed,
// collision categories, the contacts of the current step, particles, the listener and the debug
// drawer), its step with sub-steps and the write-back to instances, and the body records that bind
// rigid bodies to instances.
#pragma once

#include <cstdint>
#include <vector>

#include "physics/Physics_Box2D.h"

class CEvent;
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

// One report of a fixture pair: the pair and their bodies. Reports are appended as the library makes
// them, nothing looked up then (the bodies' instances are read when the reports are gathered). The
// fixtures stay with the manifold at the same index, whose shapes' radii are read through them; a
// fixture that goes while its record waits leaves the radii in the manifold and is cleared here.
struct PhysicsReport {
    b2Fixture* fixtureA;
    b2Fixture* fixtureB;
    const b2Body* bodyA;
    const b2Body* bodyB;
};

// The manifold of a report (at the same index), and where the two shapes were when it was reported:
// its points and normal in world space are worked out from these only when a collision event asks
// for them (most never do). Only what that needs of the library's manifold is kept.
struct PhysicsManifold {
    b2Vec2 localNormal, localPoint;
    b2Vec2 points[b2_maxManifoldPoints];
    uint8_t type, pointCount;
    int32_t next;  // the pair's next manifold, or -1
    b2Transform transformA, transformB;
    float radiusA, radiusB;  // the shapes' radii once a fixture of the report has gone
};

// The reports of one fixture pair in one step, gathered once the world has stepped. The reports,
// their manifolds and the records are flat arrays reused from step to step.
struct PhysicsContact {
    b2Fixture* fixtureA;  // cleared when the fixture goes while the record waits
    b2Fixture* fixtureB;
    CInstance* instanceA;
    CInstance* instanceB;
    int32_t manifoldCount;
    int32_t firstManifold, lastManifold;  // in the world's manifold array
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
    int32_t worldIndex = -1;  // in the world's array of its records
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
    std::vector<PhysicsContact> contacts;  // the stack's storage
    int32_t contactCount = 0;
    std::vector<PhysicsReport> reports;  // a report for each manifold, at the same index
    std::vector<PhysicsManifold> manifolds;
    int32_t manifoldCount = 0;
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
    // Every body record of this world in the order made (the library keeps its bodies newest first,
    // and the write-back visits them in that order), with its body and instance at hand: the steps
    // walk this array rather than chase the library's list. A record that goes leaves a hole,
    // closed up at the next step.
    struct BodyEntry {
        b2Body* body;
        CInstance* instance;
        CPhysicsBody* record;
        float offsetX, offsetY;  // the record's (fixed when it is made)
    };
    std::vector<BodyEntry> bodyEntries;
    int32_t bodyHoles = 0;

private:
    // The record of each fixture pair of this step, in an open-addressed table whose entries count
    // only when stamped with this step: nothing to clear between steps. An entry is 8 bytes (the
    // record holds the pair), and the reports of a step are gathered in one pass once the world has
    // stepped, so the table is looked up warm, not once per report amid the library's own work.
    struct PairSlot {
        uint32_t stamp;
        int32_t record;
    };
    std::vector<PairSlot> m_pairSlots;
    uint32_t m_pairStamp = 0;
    int32_t m_stepManifolds = 0;  // where this step's reports begin
    PairSlot* FindPairSlot(const b2Fixture* a, const b2Fixture* b);
    void GatherContacts();
    const PhysicsManifold* FindPoint(const PhysicsContact* record, int32_t n, int32_t* point) const;

    // The collision handlers found for pairs of object types (self's, the other's), direct-mapped: a
    // step of a thousand touching pairs asks for the same few again and again. An entry holds while
    // the object table's generation is the one it was found under (a parent, an event or a type
    // changed since, even inside the events of this step, and it is looked up again).
    struct HandlerEntry {
        int32_t selfObject = -1, otherObject = -1;
        uint32_t generation = 0;
        int32_t owner = -1;
        CEvent* event = nullptr;
    };
    static constexpr size_t kHandlerEntries = 64;
    HandlerEntry m_handlers[kHandlerEntries];
    void RunCollisionEvent(CInstance* self, CInstance* other);

    void MovePathBodies(CRoom* room);
    void CloseBodyHoles();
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
