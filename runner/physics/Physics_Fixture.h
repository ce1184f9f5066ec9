// Fixture templates: a shape, material, group and sensor flag, and the settings of the rigid body a
// first binding makes. One registry for the run, ids from 1, never reused; sizes in metres.
#pragma once

#include <cstdint>
#include <vector>

#include "physics/Physics_Box2D.h"

class CInstance;

enum class PhysicsShapeKind : int32_t { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture {
public:
    explicit CPhysicsFixture(int32_t id);

    // Each shape call replaces the shape and its points. False (nothing changed) for a size
    // Box2D cannot take (zero, negative or not a number).
    bool SetCircleShape(float radius);
    bool SetBoxShape(float halfWidth, float halfHeight);
    bool SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // Polygon: up to 8 points, each prefix of 3 or more convex and clockwise on the screen; chain:
    // any number. False for any other shape (a box too) and a ninth polygon point; *concave is
    // set when the point made the polygon concave or anti-clockwise (the point is then refused).
    bool AddPoint(float x, float y, bool* concave = nullptr);
    bool CheckPolygon() const;
    // Makes the shape a binding uses; false with a message for the game when it has none or
    // cannot be made (too few polygon points, a chain Box2D refuses).
    const b2Shape* FinishShape(const CInstance* instance, bool* fatal);

    int32_t id;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    bool kinematic = false;
    bool loop = false;
    PhysicsShapeKind kind = PhysicsShapeKind::None;
    std::vector<b2Vec2> points;
    b2FixtureDef def;  // density, friction, restitution, sensor, group; its shape is set at binding

private:
    b2CircleShape m_circle;
    b2PolygonShape m_polygon;
    b2EdgeShape m_edge;
    b2ChainShape m_chain;
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
void PhysicsFixture_FreeAll();
