// The world's particle system (this project's own; Box2D has none): particles with flags, a colour, a
// category and an optional group, moved with the world's sub-steps by position-based dynamics, kept
// apart from each other and in two-way contact with the world's fixtures. Units are metres and seconds.
#pragma once

#include <cstdint>
#include <vector>

#include "physics/Physics_Box2D.h"

// Particle flags: the words games pass, bit for bit. A particle with none of them is water.
constexpr uint32_t PARTICLE_FLAG_WATER = 0;
constexpr uint32_t PARTICLE_FLAG_ZOMBIE = 1u << 1;         // removed at the start of the next step
constexpr uint32_t PARTICLE_FLAG_WALL = 1u << 2;           // never moves; others keep off it
constexpr uint32_t PARTICLE_FLAG_SPRING = 1u << 3;         // held at its distance to its group's neighbours
constexpr uint32_t PARTICLE_FLAG_ELASTIC = 1u << 4;        // pulled back towards its group's shape
constexpr uint32_t PARTICLE_FLAG_VISCOUS = 1u << 5;        // takes on its neighbours' velocity
constexpr uint32_t PARTICLE_FLAG_POWDER = 1u << 6;         // grains: friction, no cohesion
constexpr uint32_t PARTICLE_FLAG_TENSILE = 1u << 7;        // drawn to its neighbours (surface tension)
constexpr uint32_t PARTICLE_FLAG_COLOUR_MIXING = 1u << 8;  // swaps colour with touching mixing particles
// Carried as given: no destruction call-backs reach games.
constexpr uint32_t PARTICLE_FLAG_DESTRUCTION_LISTENER = 1u << 9;

// Group flags.
constexpr uint32_t PARTICLE_GROUP_SOLID = 1u << 0;  // other particles do not get in
constexpr uint32_t PARTICLE_GROUP_RIGID = 1u << 1;  // moves and turns as one body

struct PhysicsParticleGroup {
    int32_t first = 0;  // its particles are contiguous
    int32_t count = 0;
    uint32_t groupFlags = 0;
    // Where the group's frame is: where it was made, and for a rigid group where its shape is now.
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    float strength = 1.0f;
    int32_t userData = 0;
    bool deleted = false;  // its entry emptied: the record goes when its particles have gone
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

    // Zombies included: a deleted particle keeps its index until the next step.
    int32_t Count() const { return static_cast<int32_t>(position.size()); }
    // The new particle's index, or -1 when the maximum count is reached.
    int32_t CreateParticle(uint32_t flags, b2Vec2 p, b2Vec2 v, uint32_t colour, int32_t category);
    // A group filling the shape on a lattice of the particle spacing; never none.
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& def, const b2Shape& shape);
    // Deletion marks particles as zombies: they stay where they are, counted and readable, until the
    // next step removes them and moves the later particles down.
    void DestroyParticle(int32_t index);
    // The particles whose centres lie inside the shape placed at xf; how many were marked.
    int32_t DestroyInShape(const b2Shape& shape, const b2Transform& xf);
    void DestroyGroupParticles(PhysicsParticleGroup* group);
    // Moves b's particles after a's at once and makes them a's; b's record goes.
    void JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b);
    // The group's particles marked; its record goes with them at the next step.
    void DeleteGroup(PhysicsParticleGroup* group);
    void SetGroupFlags(PhysicsParticleGroup* group, uint32_t flags);

    void Step(float dt, b2Vec2 gravity);

    float ParticleMass() const { return density * Spacing() * Spacing(); }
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
    std::vector<b2Vec2> rest;                  // its place in its group's frame (the group's shape)

    // What the group built-ins fill before a group is made (the shape lasts until replaced), and the
    // game's group indices: an entry is empty once its group was deleted or joined into another.
    PhysicsParticleGroupDef pending;
    PhysicsGroupShape pendingShape = PhysicsGroupShape::None;
    b2CircleShape pendingCircle;
    b2PolygonShape pendingPolygon;
    std::vector<b2Vec2> pendingPoints;
    std::vector<PhysicsParticleGroup*> table;

private:
    struct Pair {
        int32_t a, b;
    };
    struct Spring {
        int32_t a, b;
        float length, strength;
    };
    struct Contact {
        int32_t particle;
        b2Fixture* fixture;
        int32_t child;
        float weight;  // as a neighbour's, at the step's start
        b2Vec2 normal, point;
    };

    float Spacing() const { return 2.0f * radius * 0.75f; }
    void Compact();  // drops particles flagged zombie, keeping the order
    void Reorder(const std::vector<int32_t>& order);  // particle i becomes old particle order[i]
    void RefreshGroups();
    void FindNeighbours(float range);
    void FindContacts(float margin);
    void MixVelocities(float dt);
    void ExchangeMomentum(float dt);
    int Rank(size_t i, const PhysicsParticleGroup* other) const;
    void Separate();
    void SolveSprings();
    void MatchShapes(bool rigidOnly);
    void PushOut(const std::vector<b2Vec2>& previous);
    void MoveRigidGroupsAsOne();
    void Capture(PhysicsParticleGroup* g);  // the group's shape becomes where its particles are

    b2World* m_world;
    std::vector<PhysicsParticleGroup*> m_groups;  // every group record made
    std::vector<Spring> m_springs;
    uint32_t m_allFlags = 0;  // the union of every particle's flags at the step's start
    // The neighbours and body contacts of a step, from a grid of cells one neighbour range wide.
    std::vector<Pair> m_pairs;
    std::vector<float> m_weight;
    std::vector<b2Vec2> m_previous;  // where each particle was at the sub-step's start
    std::vector<b2Vec2> m_beforeShapes, m_shapeMoves;  // what springs and shapes moved in a sub-step
    std::vector<Contact> m_contacts;
    std::vector<int32_t> m_cellStart, m_sorted;
    std::vector<b2Vec2> m_sortedPosition;
    int32_t m_cols = 0, m_rows = 0;
    float m_minX = 0.0f, m_minY = 0.0f, m_cell = 1.0f;
};
