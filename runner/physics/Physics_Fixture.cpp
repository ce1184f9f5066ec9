/*
 * Builds fixture templates step by step and keeps them in a registry by id. A shape call picks the
 * kind, AddPoint then fills a polygon or chain, and FinishShape turns the result into a Box2D
 * shape at binding time. Polygon points are checked as they arrive, while a chain is judged by the
 * adapter at the end. The registry owns the templates: a pointer from Create or Find is good until
 * Delete or FreeAll.
 */
#include "physics/Physics_Fixture.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "core/Error.h"
#include "core/Error_Report.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"

namespace {

std::unordered_map<int32_t, CPhysicsFixture*> g_Fixtures;
int32_t g_NextFixtureId = 1;

bool PositiveSize(float v) { return std::isfinite(v) && v > 0.0f; }

}  // namespace

CPhysicsFixture::CPhysicsFixture(int32_t id_) : id(id_) {
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = 0.0f;
    def.isSensor = false;
    def.filter.groupIndex = 0;
}

bool CPhysicsFixture::SetCircleShape(float radius) {
    // The size is tested before anything is touched, so a refused radius leaves the earlier shape
    // in place.
    if (!PositiveSize(radius)) return false;
    points.clear();
    m_circle = b2CircleShape();
    m_circle.m_radius = radius;
    kind = PhysicsShapeKind::Circle;
    return true;
}

bool CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
    // Box2D needs an area: half extents of at least its weld distance each way.
    if (!PositiveSize(halfWidth) || !PositiveSize(halfHeight) || halfWidth < b2_linearSlop || halfHeight < b2_linearSlop)
        return false;
    points.clear();
    m_polygon.SetAsBox(halfWidth, halfHeight);
    kind = PhysicsShapeKind::Box;
    return true;
}

bool CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    const b2Vec2 a(x1, y1), b(x2, y2);
    // Squared lengths are compared, which avoids a root; ends no further apart than b2_linearSlop
    // are refused as one point.
    if (!Physics_Finite(a) || !Physics_Finite(b) || b2DistanceSquared(a, b) <= b2_linearSlop * b2_linearSlop) return false;
    m_edge.SetTwoSided(a, b);
    points = {a, b};
    kind = PhysicsShapeKind::Edge;
    return true;
}

void CPhysicsFixture::SetPolygonShape() {
    points.clear();
    points.reserve(8);
    kind = PhysicsShapeKind::Polygon;
}

void CPhysicsFixture::SetChainShape(bool loop_) {
    points.clear();
    points.reserve(8);
    loop = loop_;
    kind = PhysicsShapeKind::Chain;
}

bool CPhysicsFixture::AddPoint(float x, float y, bool* concave) {
    if (concave != nullptr) *concave = false;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (kind == PhysicsShapeKind::Chain) {
        // Growth by half plus one: 8 becomes 13, then 20. The one matters at small capacities,
        // where 1 * 3 / 2 is still 1.
        if (points.size() == points.capacity()) points.reserve(points.capacity() * 3 / 2 + 1);
        points.emplace_back(x, y);
        return true;
    }
    if (kind != PhysicsShapeKind::Polygon || points.size() >= 8) return false;
    // The point goes in first because CheckPolygon judges the whole list; the first two always
    // pass.
    points.emplace_back(x, y);
    if (CheckPolygon()) return true;
    points.pop_back();  // a refused point is not kept: the polygon stays convex
    if (concave != nullptr) *concave = true;
    return false;
}

bool CPhysicsFixture::CheckPolygon() const {
    const size_t n = points.size();
    if (n <= 2) return true;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 a = points[i], b = points[(i + 1) % n];
        for (size_t j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n) continue;
            // Positive when point j lies on the inner side of the edge a-b. For (0,0), (1,0),
            // (1,1) the first edge gives 1; in the order (0,0), (1,1), (1,0) it gives -1 and the
            // polygon is refused. The small tolerance lets points in a straight line pass despite
            // rounding.
            const float cross = (points[j].y - a.y) * (b.x - a.x) - (points[j].x - a.x) * (b.y - a.y);
            if (cross <= -0.00001f) return false;
        }
    }
    return true;
}

// The pointer returned is to a member of this template, so it is good only until the template is
// changed or deleted. The instance must not be null: its object's name goes into the messages.
const b2Shape* CPhysicsFixture::FinishShape(const CInstance* instance, bool* fatal) {
    *fatal = false;
    // A case that breaks out of the switch must fill this first, as the shared report after the
    // switch prints it.
    char text[256];
    const char* name = Object_Name(instance->objectIndex);
    switch (kind) {
        case PhysicsShapeKind::Circle:
            return &m_circle;
        case PhysicsShapeKind::Box:
            return &m_polygon;
        case PhysicsShapeKind::Edge:
            return &m_edge;
        case PhysicsShapeKind::Polygon:
            if (points.size() <= 2) {
                std::snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", name);
            } else if (!PhysicsAdapter_SetPolygon(m_polygon, points.data(), static_cast<int32_t>(points.size()))) {
                std::snprintf(text, sizeof text, "The polygon shape of fixture %d for %s has no area", id, name);
            } else {
                return &m_polygon;
            }
            break;
        case PhysicsShapeKind::Chain:
            if (PhysicsAdapter_MakeChain(m_chain, points.data(), static_cast<int32_t>(points.size()), loop)) return &m_chain;
            std::snprintf(text, sizeof text, "The chain shape of fixture %d for %s needs %s distinct points", id, name,
                          loop ? "3" : "2");
            break;
        case PhysicsShapeKind::None:
            std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", name);
            break;
    }
    // The game survives a shape that cannot be bound: a non-fatal report, and nothing is bound.
    Error_Report(text, false);
    return nullptr;
}

CPhysicsFixture* PhysicsFixture_Create() {
    auto* fixture = new CPhysicsFixture(g_NextFixtureId++);
    g_Fixtures[fixture->id] = fixture;
    return fixture;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    auto it = g_Fixtures.find(id);
    return it != g_Fixtures.end() ? it->second : nullptr;
}

bool PhysicsFixture_Delete(int32_t id) {
    auto it = g_Fixtures.find(id);
    if (it == g_Fixtures.end()) return false;
    delete it->second;
    g_Fixtures.erase(it);
    return true;
}

void PhysicsFixture_FreeAll() {
    for (auto& [id, fixture] : g_Fixtures) delete fixture;
    g_Fixtures.clear();
    // The ids are the game's: the next game (a switch, or the one returned to) counts its own from 1.
    g_NextFixtureId = 1;
}
