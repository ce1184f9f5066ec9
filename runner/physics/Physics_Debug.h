// The debug view of a world: Box2D draws through this renderer with the immediate drawing primitives,
// in room pixels (metres × 1 / scale).
#pragma once

#include "physics/Physics_Box2D.h"

class CPhysicsWorld;
class CPhysicsBody;

class CPhysicsDebugRender : public PhysicsDrawAdapter {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_world(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;

private:
    float K() const;
    CPhysicsWorld* m_world;
};

// The engine colour of a Box2D colour: each component × 256, its low 8 bits.
uint32_t PhysicsDebug_Colour(const b2Color& colour);
// The calling instance's fixtures and joints in the current drawing colour.
void PhysicsBody_DrawDebug(const CPhysicsBody* record, float k);

// Where the debug view draws: the immediate drawing primitives (a test records the calls instead).
struct PhysicsDrawSink {
    void (*colour)(uint32_t colour);
    void (*line)(float x1, float y1, float x2, float y2);
    void (*triangle)(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
    void (*ellipse)(float x1, float y1, float x2, float y2, bool outline);
};
extern PhysicsDrawSink g_PhysicsDrawSink;
