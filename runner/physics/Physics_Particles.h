// The world's particle system (this project's own; Box2D has none): particles with flags, a colour, a
// category and an optional group, moved with the world's sub-steps by position-based dynamics, kept
// apart from each other and pushed out of the world's fixtures. Units are metres and seconds.
#pragma once

#include <cstdint>
#include <vector>

#include "physics/Physics_Box2D.h"

// Particle flags that change the motion (the rest are carried as they are).
constexpr uint32_t PARTICLE_FLAG_ZOMBIE = 1u << 1;  // removed at the next step
constexpr uint32_t PARTICLE_FLAG_WALL = 1u << 2;    // never moves

struct PhysicsParticleGroup {
    int32_t first = 0;  // its particles are contiguous
    int32_t count = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    float strength = 1.0f;
    int32_t userData = 0;
};

// The definition the group built-ins fill before a group is made.
struct PhysicsParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    uint32_t colour = 0;  // bytes red, green, blue, alpha from the low byte up
    float strength = 1.0f;
    int32_t userData = 0;
};

enum class PhysicsGroupShape : int32_t { None, Circle, Box, Polygon };

class PhysicsParticleSystem {
public:
    explicit PhysicsParticleSystem(b2World* world) : m_world(world) {}
    ~PhysicsParticleSystem();
    PhysicsParticleSystem(const PhysicsParticleSystem&) = delete;
    PhysicsParticleSystem& operator=(const PhysicsParticleSystem&) = delete;

    int32_t Count() const { return static_cast<int32_t>(position.size()); }
    // The new particle's index, or -1 when the maximum count is reached.
    int32_t CreateParticle(uint32_t flags, b2Vec2 p, b2Vec2 v, uint32_t colour, int32_t category);
    // A group filling the shape on a lattice of the particle spacing; never none.
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& def, const b2Shape& shape);
    void DestroyParticle(int32_t index);
    // The particles whose centres lie inside the shape placed at xf; how many went.
    int32_t DestroyInShape(const b2Shape& shape, const b2Transform& xf);
    void DestroyGroupParticles(PhysicsParticleGroup* group);
    // Moves b's particles after a's and makes them a's; b is left empty.
    void JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b);
    void DestroyGroup(PhysicsParticleGroup* group);  // the record (its particles must be gone)

    void Step(float dt, b2Vec2 gravity);

    // Group statistics (Box2D-style units).
    float GroupMass(const PhysicsParticleGroup* g) const;
    float GroupInertia(const PhysicsParticleGroup* g) const;
    b2Vec2 GroupCentre(const PhysicsParticleGroup* g) const;
    b2Vec2 GroupVelocity(const PhysicsParticleGroup* g) const;
    float GroupAngularVelocity(const PhysicsParticleGroup* g) const;

    float radius = 1.0f;
    float density = 1.0f;
    float damping = 0.0f;
    float gravityScale = 1.0f;
    int32_t maxCount = 0;  // 0: no limit

    std::vector<b2Vec2> position;
    std::vector<b2Vec2> velocity;
    std::vector<uint32_t> flags;
    std::vector<uint32_t> colour;
    std::vector<int32_t> category;
    std::vector<PhysicsParticleGroup*> owner;  // the group of each particle, or none

    // What the group built-ins fill before a group is made (the shape lasts until replaced), and the
    // game's group indices: an entry is empty once its group was deleted or joined into another.
    PhysicsParticleGroupDef pending;
    PhysicsGroupShape pendingShape = PhysicsGroupShape::None;
    b2CircleShape pendingCircle;
    b2PolygonShape pendingPolygon;
    std::vector<b2Vec2> pendingPoints;
    std::vector<PhysicsParticleGroup*> table;

private:
    float Spacing() const { return 2.0f * radius * 0.75f; }
    void Compact();  // drops particles flagged zombie, keeping the order
    void RefreshGroups();
    void Separate(std::vector<b2Vec2>& p);
    void Collide(std::vector<b2Vec2>& p, const std::vector<b2Vec2>& previous);

    b2World* m_world;
    std::vector<PhysicsParticleGroup*> m_groups;  // every group record made
    std::vector<int32_t> m_cellStart, m_cellNext;  // the neighbour grid of a step
};
