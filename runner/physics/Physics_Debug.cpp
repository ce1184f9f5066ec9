/*
 * Turns Box2D geometry into lines, triangles and ellipses in room pixels, by two routes. The
 * renderer's overrides take metres and a colour from Box2D, set that colour and scale by K().
 * PhysicsBody_DrawDebug walks one body's fixtures and joints itself, takes its factor from the
 * caller and leaves the drawing colour alone. Both routes go out through the function table
 * g_PhysicsDrawSink, so replacing its pointers redirects the whole view.
 */
#include "physics/Physics_Debug.h"

#include <cmath>

#include "draw/Draw_Primitives.h"
#include "draw/Draw_State.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_World.h"

PhysicsDrawSink g_PhysicsDrawSink = {SetDrawColourDirect, DrawLineDirect, DrawTriangleDirect, DrawEllipseDirect};

// Packs red into the lowest byte, green into the next and blue into the third: (0.5, 0.25, 0.0)
// gives 128 | 64 << 8 = 16512. The float goes through a signed integer because converting a
// negative float straight to unsigned is undefined.
uint32_t PhysicsDebug_Colour(const b2Color& c) {
    auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 256.0f)) & 0xFFu; };
    return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16);
}

// The scale is metres per pixel, so its inverse is pixels per metre: at 0.1 a point 3 m along
// lands on pixel 30.
float CPhysicsDebugRender::K() const { return 1.0f / m_world->scale; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    const float k = K();
    g_PhysicsDrawSink.colour(PhysicsDebug_Colour(colour));
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = v[i];
        // The remainder joins the last vertex to the first and closes the outline; with a count of
        // 0 the loop body never runs, so nothing is divided by 0.
        const b2Vec2& b = v[(i + 1) % count];
        g_PhysicsDrawSink.line(a.x * k, a.y * k, b.x * k, b.y * k);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    const float k = K();
    g_PhysicsDrawSink.colour(PhysicsDebug_Colour(colour));
    // A fan around v[0]: four vertices give the triangles 0-1-2 and 0-2-3, and fewer than three
    // give none. A fan fills convex outlines, which Box2D's polygons are.
    for (int32 i = 0; i + 2 < count; ++i)
        g_PhysicsDrawSink.triangle(v[0].x * k, v[0].y * k, v[i + 1].x * k, v[i + 1].y * k, v[i + 2].x * k,
                                   v[i + 2].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
    const float k = K();
    g_PhysicsDrawSink.colour(PhysicsDebug_Colour(colour));
    g_PhysicsDrawSink.ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
    const float k = K();
    g_PhysicsDrawSink.colour(PhysicsDebug_Colour(colour));
    g_PhysicsDrawSink.ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    const float k = K();
    g_PhysicsDrawSink.colour(PhysicsDebug_Colour(colour));
    g_PhysicsDrawSink.line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    const float k = K();
    const float axis = 0.4f;
    const b2Vec2 p = xf.p;
    const b2Vec2 ex = p + axis * xf.q.GetXAxis();
    const b2Vec2 ey = p + axis * xf.q.GetYAxis();
    // 255 fills the red byte of the layout PhysicsDebug_Colour uses and 16711680 (255 << 16) the
    // blue one, so the x axis is red and the y axis blue.
    g_PhysicsDrawSink.colour(255);
    g_PhysicsDrawSink.line(p.x * k, p.y * k, ex.x * k, ex.y * k);
    g_PhysicsDrawSink.colour(16711680);
    g_PhysicsDrawSink.line(p.x * k, p.y * k, ey.x * k, ey.y * k);
}

void PhysicsBody_DrawDebug(const CPhysicsBody* record, float k) {
    if (record == nullptr || record->body == nullptr) return;
    const b2Body* body = record->body;
    const b2Transform& xf = body->GetTransform();
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        // Edge and chain shapes match neither branch and are not drawn.
        if (shape->GetType() == b2Shape::e_circle) {
            const float r = shape->m_radius;
            const b2Vec2 c = body->GetPosition();
            g_PhysicsDrawSink.ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            for (int32 i = 0; i < poly->m_count; ++i) {
                const b2Vec2 a = b2Mul(xf, poly->m_vertices[i]);
                const b2Vec2 b = b2Mul(xf, poly->m_vertices[(i + 1) % poly->m_count]);
                g_PhysicsDrawSink.line(a.x * k, a.y * k, b.x * k, b.y * k);
            }
        }
    }
    for (const b2JointEdge* e = const_cast<b2Body*>(body)->GetJointList(); e != nullptr; e = e->next) {
        b2Joint* j = e->joint;
        const CPhysicsJoint* w = PhysicsJoint_FindByJoint(j);
        // The wrapper's kind wins; a joint without a registered wrapper has Box2D's own type
        // number read as a kind instead.
        const PhysicsJointKind kind = w != nullptr ? w->kind : static_cast<PhysicsJointKind>(j->GetType());
        const b2Vec2 a = j->GetAnchorA(), b = j->GetAnchorB();
        switch (kind) {
            case PhysicsJointKind::Revolute: {
                const float ax = a.x * k, ay = a.y * k;
                // The 2 is in pixels, added after scaling, so the cross is 4 pixels wide at any
                // world scale.
                g_PhysicsDrawSink.line(ax - 2.0f, ay - 2.0f, ax + 2.0f, ay + 2.0f);
                g_PhysicsDrawSink.line(ax - 2.0f, ay + 2.0f, ax + 2.0f, ay - 2.0f);
                break;
            }
            case PhysicsJointKind::Prismatic:
                g_PhysicsDrawSink.line(a.x * k, a.y * k, body->GetPosition().x * k, body->GetPosition().y * k);
                break;
            case PhysicsJointKind::Distance:
                g_PhysicsDrawSink.line(a.x * k, a.y * k, b.x * k, b.y * k);
                break;
            case PhysicsJointKind::Pulley: {
                const auto* pulley = static_cast<const b2PulleyJoint*>(j);
                // A joint is in the lists of both its bodies, so each body draws its own rope,
                // from its anchor to its ground anchor; the line between the ground anchors is
                // drawn from both.
                const bool first = j->GetBodyA() == body;
                const b2Vec2 mine = first ? a : b;
                const b2Vec2 ground = first ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB();
                g_PhysicsDrawSink.line(mine.x * k, mine.y * k, ground.x * k, ground.y * k);
                const b2Vec2 g1 = pulley->GetGroundAnchorA(), g2 = pulley->GetGroundAnchorB();
                g_PhysicsDrawSink.line(g1.x * k, g1.y * k, g2.x * k, g2.y * k);
                break;
            }
            default:
                break;
        }
    }
}
