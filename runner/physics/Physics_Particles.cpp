#include "physics/Physics_Particles.h"

#include <algorithm>
#include <cmath>

namespace {

// Relaxation passes that keep particles apart (and their springs and shapes) within one sub-step.
constexpr int kPasses = 2;
// The most lattice points a group's shape may cover (particles at the particle spacing).
constexpr int64_t kMaxGroupLattice = 4000000;
// The most cells the neighbour grid has beyond a few per particle (scattered particles share cells).
constexpr double kMaxCellsPerParticle = 4.0;
// How strongly each kind acts in one sub-step (fractions of what would settle it at once).
constexpr float kSpringStiffness = 0.25f;   // of a spring's stretch, times the group's strength
constexpr float kElasticStiffness = 0.05f;  // of the way back to the group's shape, times its strength
constexpr float kViscosity = 1.0f;          // of the velocity difference to a neighbour, times its weight
constexpr float kPowderFriction = 0.5f;     // of the sliding between neighbouring grains, times the weight
constexpr float kTension = 0.1f;            // of the gap to a near neighbour closed per second
constexpr int32_t kColourMixing = 64;       // of 256: the share of the colour difference swapped
// Neighbours count within this many spacings (a square lattice's diagonals are inside).
constexpr float kNeighbourRange = 1.5f;
// The neighbour weight of a particle inside a loose square lattice, above which a crowd pushes apart,
// and how hard (spacings per second for each unit of weight).
constexpr float kRestWeight = 1.6f;
constexpr float kPressure = 1.0f;
// The share of a neighbour's closing speed taken away, times its weight.
constexpr float kDamping = 1.0f;
// A body's penetration into particles is undone at this share per sub-step.
constexpr float kContactBias = 0.2f;

bool InShape(const b2Shape& shape, const b2Transform& xf, b2Vec2 p) {
    if (shape.GetType() == b2Shape::e_chain || shape.GetType() == b2Shape::e_edge) return false;
    return shape.TestPoint(xf, p);
}

b2Vec2 ClosestOnSegment(b2Vec2 a, b2Vec2 b, b2Vec2 p) {
    const b2Vec2 e = b - a;
    const float l2 = e.LengthSquared();
    const float t = l2 > 0.0f ? b2Clamp(b2Dot(p - a, e) / l2, 0.0f, 1.0f) : 0.0f;
    return a + t * e;
}

// Where the point is from the fixture's surface: the signed distance (negative inside) and the normal
// pointing out towards it. False when it is farther than reach.
bool SurfaceContact(const b2Shape* shape, int32_t child, const b2Transform& xf, b2Vec2 p, float reach, float* separation,
                    b2Vec2* normal) {
    const b2Vec2 local = b2MulT(xf, p);
    b2Vec2 closest(0.0f, 0.0f);
    switch (shape->GetType()) {
        case b2Shape::e_circle: {
            const auto* c = static_cast<const b2CircleShape*>(shape);
            b2Vec2 d = local - c->m_p;
            const float len = d.Length();
            if (len - c->m_radius >= reach) return false;
            *separation = len - c->m_radius;
            *normal = len > 1e-6f ? b2Mul(xf.q, (1.0f / len) * d) : b2Mul(xf.q, b2Vec2(0.0f, -1.0f));
            return true;
        }
        case b2Shape::e_polygon: {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            int32_t face = 0;
            float most = -b2_maxFloat;
            for (int32_t k = 0; k < poly->m_count; ++k) {
                const float s = b2Dot(poly->m_normals[k], local - poly->m_vertices[k]);
                if (s > most) most = s, face = k;
            }
            if (most - poly->m_radius >= reach) return false;
            if (most <= 0.0f) {  // inside: out through the nearest face
                *separation = most - poly->m_radius;
                *normal = b2Mul(xf.q, poly->m_normals[face]);
                return true;
            }
            float best = b2_maxFloat;
            for (int32_t k = 0; k < poly->m_count; ++k) {
                const b2Vec2 q = ClosestOnSegment(poly->m_vertices[k], poly->m_vertices[(k + 1) % poly->m_count], local);
                const float d2 = b2DistanceSquared(q, local);
                if (d2 < best) best = d2, closest = q;
            }
            break;
        }
        case b2Shape::e_edge: {
            const auto* edge = static_cast<const b2EdgeShape*>(shape);
            closest = ClosestOnSegment(edge->m_vertex1, edge->m_vertex2, local);
            break;
        }
        case b2Shape::e_chain: {
            b2EdgeShape edge;
            static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
            closest = ClosestOnSegment(edge.m_vertex1, edge.m_vertex2, local);
            break;
        }
        default: return false;
    }
    const b2Vec2 d = local - closest;
    const float len = d.Length();
    if (len - shape->m_radius >= reach) return false;
    *separation = len - shape->m_radius;
    *normal = len > 1e-6f ? b2Mul(xf.q, (1.0f / len) * d) : b2Mul(xf.q, b2Vec2(0.0f, -1.0f));
    return true;
}

// The inverse of the body's mass against a push along n at the point (0 for bodies that do not move).
float InverseMassAt(const b2Body* body, b2Vec2 point, b2Vec2 n) {
    if (body->GetType() != b2_dynamicBody || !(body->GetMass() > 0.0f)) return 0.0f;
    const float arm = b2Cross(point - body->GetWorldCenter(), n);
    const float inertia = body->GetInertia() - body->GetMass() * body->GetLocalCenter().LengthSquared();
    return 1.0f / body->GetMass() + (inertia > 0.0f ? arm * arm / inertia : 0.0f);
}

// Colour bytes moved a share of the way towards another's (each byte apart).
uint32_t MixTowards(uint32_t from, uint32_t to) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = static_cast<int32_t>((from >> shift) & 0xFFu), b = static_cast<int32_t>((to >> shift) & 0xFFu);
        const int32_t c = a + ((b - a) * kColourMixing) / 256;
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

}  // namespace

PhysicsParticleSystem::~PhysicsParticleSystem() {
    for (PhysicsParticleGroup* g : m_groups) delete g;
}

int32_t PhysicsParticleSystem::CreateParticle(uint32_t f, b2Vec2 p, b2Vec2 v, uint32_t c, int32_t cat) {
    if (maxCount > 0 && Count() >= maxCount) return -1;
    if (!Physics_Finite(p) || !Physics_Finite(v)) return -1;
    position.push_back(p);
    velocity.push_back(v);
    flags.push_back(f);
    colour.push_back(c);
    category.push_back(cat);
    owner.push_back(nullptr);
    rest.push_back(p);
    return Count() - 1;
}

PhysicsParticleGroup* PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& def, const b2Shape& shape) {
    auto* group = new PhysicsParticleGroup;
    m_groups.push_back(group);
    group->groupFlags = def.groupFlags;
    group->position = def.position;
    group->angle = def.angle;
    group->strength = def.strength;
    group->userData = def.userData;
    group->first = Count();
    const b2Transform xf(def.position, b2Rot(def.angle));
    const float stride = Spacing();
    if (!(stride > 0.0f) || !Physics_Finite(xf.p) || !std::isfinite(def.angle)) return group;
    // The lattice covers the shape's box in the group's frame (child 0: shapes here have one).
    b2AABB box;
    shape.ComputeAABB(&box, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), 0);
    const float x0 = std::floor(box.lowerBound.x / stride) * stride;
    const float y0 = std::floor(box.lowerBound.y / stride) * stride;
    // A shape far larger than the spacing would fill memory (or never finish): refused whole.
    const double columns = std::floor((box.upperBound.x - x0) / stride) + 1.0;
    const double lattice = columns * (std::floor((box.upperBound.y - y0) / stride) + 1.0);
    if (!(lattice <= static_cast<double>(kMaxGroupLattice))) return group;
    const int32_t cols = static_cast<int32_t>(columns);
    // Spring particles are tied to their lattice neighbours (sides and corners) as they are made.
    const bool springs = (def.flags & PARTICLE_FLAG_SPRING) != 0;
    std::vector<int32_t> at;
    if (springs) at.assign(static_cast<size_t>(lattice), -1);
    const b2Transform local(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
    int32_t row = 0;
    bool full = false;
    for (float y = y0; y < box.upperBound.y && !full; y += stride, ++row) {
        int32_t column = 0;
        for (float x = x0; x < box.upperBound.x; x += stride, ++column) {
            const b2Vec2 q(x, y);
            if (!InShape(shape, local, q)) continue;
            const b2Vec2 p = b2Mul(xf, q);
            const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
            const int32_t index = CreateParticle(def.flags, p, v, def.colour, def.userData);
            if (index < 0) {
                full = true;
                break;
            }
            owner.back() = group;
            rest.back() = q;
            ++group->count;
            // (The sums of the stride may run one point past the counted lattice: such a point gets no springs.)
            const size_t slot = static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(column);
            if (!springs || column >= cols || slot >= at.size()) continue;
            at[slot] = index;
            static constexpr int kBack[4][2] = {{-1, 0}, {0, -1}, {-1, -1}, {1, -1}};
            for (const auto& step : kBack) {
                const int32_t c = column + step[0], r = row + step[1];
                if (c < 0 || c >= cols || r < 0) continue;
                const int32_t other = at[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)];
                if (other >= 0)
                    m_springs.push_back({other, index, b2Distance(position[static_cast<size_t>(other)], p), def.strength});
            }
        }
    }
    return group;
}

void PhysicsParticleSystem::DestroyParticle(int32_t index) {
    if (index < 0 || index >= Count()) return;
    flags[static_cast<size_t>(index)] |= PARTICLE_FLAG_ZOMBIE;
}

int32_t PhysicsParticleSystem::DestroyInShape(const b2Shape& shape, const b2Transform& xf) {
    int32_t n = 0;
    for (size_t i = 0; i < position.size(); ++i) {
        if ((flags[i] & PARTICLE_FLAG_ZOMBIE) || !shape.TestPoint(xf, position[i])) continue;
        flags[i] |= PARTICLE_FLAG_ZOMBIE;
        ++n;
    }
    return n;
}

void PhysicsParticleSystem::DestroyGroupParticles(PhysicsParticleGroup* group) {
    for (int32_t i = group->first; i < group->first + group->count; ++i) flags[static_cast<size_t>(i)] |= PARTICLE_FLAG_ZOMBIE;
}

void PhysicsParticleSystem::DeleteGroup(PhysicsParticleGroup* group) {
    DestroyGroupParticles(group);
    group->deleted = true;
    if (group->count > 0) return;  // the record goes with its particles
    m_groups.erase(std::remove(m_groups.begin(), m_groups.end(), group), m_groups.end());
    delete group;
}

void PhysicsParticleSystem::SetGroupFlags(PhysicsParticleGroup* group, uint32_t f) {
    const bool becomesRigid = (f & PARTICLE_GROUP_RIGID) && !(group->groupFlags & PARTICLE_GROUP_RIGID);
    group->groupFlags = f;
    if (becomesRigid) Capture(group);  // it keeps the shape it has now
}

void PhysicsParticleSystem::Capture(PhysicsParticleGroup* g) {
    const b2Transform xf(g->position, b2Rot(g->angle));
    for (int32_t i = g->first; i < g->first + g->count; ++i) rest[static_cast<size_t>(i)] = b2MulT(xf, position[static_cast<size_t>(i)]);
}

void PhysicsParticleSystem::JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b) {
    if (a == b) return;
    // New order: everything but b's particles, with b's inserted right after a's last.
    std::vector<int32_t> order;
    order.reserve(position.size());
    const int32_t aEnd = a->first + a->count;
    for (int32_t i = 0; i < Count(); ++i) {
        if (owner[static_cast<size_t>(i)] == b) continue;
        order.push_back(i);
        if (i + 1 == aEnd || (a->count == 0 && i + 1 == a->first)) {
            for (int32_t k = b->first; k < b->first + b->count; ++k) order.push_back(k);
        }
    }
    if (static_cast<int32_t>(order.size()) != Count())  // a had no place in the list yet
        for (int32_t k = b->first; k < b->first + b->count; ++k) order.push_back(k);
    // b's particles take their places in a's frame where they are now.
    const b2Transform xf(a->position, b2Rot(a->angle));
    for (int32_t k = b->first; k < b->first + b->count; ++k) {
        owner[static_cast<size_t>(k)] = a;
        rest[static_cast<size_t>(k)] = b2MulT(xf, position[static_cast<size_t>(k)]);
    }
    m_groups.erase(std::remove(m_groups.begin(), m_groups.end(), b), m_groups.end());
    delete b;
    Reorder(order);
}

void PhysicsParticleSystem::Compact() {
    std::vector<int32_t> order;
    order.reserve(position.size());
    for (size_t i = 0; i < position.size(); ++i)
        if (!(flags[i] & PARTICLE_FLAG_ZOMBIE)) order.push_back(static_cast<int32_t>(i));
    Reorder(order);
    // Deleted groups whose particles have all gone go too.
    for (size_t i = 0; i < m_groups.size();) {
        if (m_groups[i]->deleted && m_groups[i]->count == 0) {
            delete m_groups[i];
            m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void PhysicsParticleSystem::Reorder(const std::vector<int32_t>& order) {
    auto permute = [&order](auto& v) {
        auto copy = v;
        v.resize(order.size());
        for (size_t i = 0; i < order.size(); ++i) v[i] = copy[static_cast<size_t>(order[i])];
    };
    std::vector<int32_t> moved(position.size(), -1);
    for (size_t i = 0; i < order.size(); ++i) moved[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
    permute(position);
    permute(velocity);
    permute(flags);
    permute(colour);
    permute(category);
    permute(owner);
    permute(rest);
    // Springs follow their particles; those that lost one go.
    size_t out = 0;
    for (const Spring& s : m_springs) {
        const int32_t a = moved[static_cast<size_t>(s.a)], b = moved[static_cast<size_t>(s.b)];
        if (a >= 0 && b >= 0) m_springs[out++] = {a, b, s.length, s.strength};
    }
    m_springs.resize(out);
    RefreshGroups();
}

void PhysicsParticleSystem::RefreshGroups() {
    for (PhysicsParticleGroup* g : m_groups) g->count = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        PhysicsParticleGroup* g = owner[static_cast<size_t>(i)];
        if (g == nullptr) continue;
        if (g->count == 0) g->first = i;
        ++g->count;
    }
}

// One sub-step: forces, the exchanges between neighbours and with bodies at the velocity level, the
// move, then passes that keep particles apart, hold springs and shapes and keep particles out of
// fixtures. Collisions (between particles, and with bodies) keep momentum: what one side loses the
// other gains. Springs and shapes only take away a particle's motion against their pull, never add
// motion of their own.
void PhysicsParticleSystem::Step(float dt, b2Vec2 gravity) {
    if (!(dt > 0.0f)) return;
    m_allFlags = 0;
    for (uint32_t f : flags) m_allFlags |= f;
    if (m_allFlags & PARTICLE_FLAG_ZOMBIE) {
        Compact();
        m_allFlags = 0;
        for (uint32_t f : flags) m_allFlags |= f;
    }
    const size_t n = position.size();
    if (n == 0) return;
    const b2Vec2 g = gravityScale * gravity;
    const float keep = std::max(0.0f, 1.0f - dt * damping);
    for (size_t i = 0; i < n; ++i) {
        if (flags[i] & PARTICLE_FLAG_WALL) velocity[i].SetZero();
        else velocity[i] = keep * (velocity[i] + dt * g);
    }
    const float d = Spacing();
    FindNeighbours(kNeighbourRange * d);
    FindContacts(d);
    MixVelocities(dt);
    ExchangeMomentum(dt);
    std::vector<b2Vec2>& previous = m_previous;
    previous = position;
    for (size_t i = 0; i < n; ++i)
        if (!(flags[i] & PARTICLE_FLAG_WALL)) position[i] += dt * velocity[i];
    // Springs and shapes move particles without a partner taking the opposite motion: what they undo
    // of a particle's motion is taken from its velocity below (collisions keep their momentum in
    // Separate and PushOut themselves).
    const bool shapes = !m_springs.empty() || (m_allFlags & PARTICLE_FLAG_ELASTIC);
    if (shapes) m_shapeMoves.assign(n, b2Vec2(0.0f, 0.0f));
    for (int pass = 0; pass < kPasses; ++pass) {
        Separate();
        if (shapes) m_beforeShapes = position;
        if (!m_springs.empty()) SolveSprings();
        MatchShapes(false);
        if (shapes)
            for (size_t i = 0; i < n; ++i) m_shapeMoves[i] += position[i] - m_beforeShapes[i];
        PushOut(previous);
    }
    MatchShapes(true);
    const float inv = 1.0f / dt;
    for (size_t i = 0; i < n; ++i) {
        if (flags[i] & PARTICLE_FLAG_WALL) {
            position[i] = previous[i];
            continue;
        }
        const PhysicsParticleGroup* group = owner[i];
        if (group != nullptr && (group->groupFlags & PARTICLE_GROUP_RIGID)) {  // the motion its shape made
            velocity[i] = inv * (position[i] - previous[i]);
            continue;
        }
        if (!shapes) continue;
        const b2Vec2 correction = m_shapeMoves[i];
        const float length = correction.Length();
        if (length < 1e-9f) continue;
        const b2Vec2 along = (1.0f / length) * correction;
        const float against = -b2Dot(velocity[i], along);
        if (against > 0.0f) velocity[i] += std::min(against, length * inv) * along;
    }
    MoveRigidGroupsAsOne();
}

// Particles sorted into square cells one range wide (wider when they are scattered far apart, so that
// the grid stays a few cells per particle), and every pair closer than the range.
void PhysicsParticleSystem::FindNeighbours(float range) {
    const size_t n = position.size();
    float minX = position[0].x, minY = position[0].y, maxX = minX, maxY = minY;
    for (const b2Vec2& q : position) {
        minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    }
    float cell = range;
    const double limit = kMaxCellsPerParticle * static_cast<double>(n) + 1024.0;
    const double area = (static_cast<double>(maxX - minX) / cell + 1.0) * (static_cast<double>(maxY - minY) / cell + 1.0);
    if (!(area <= limit)) cell = static_cast<float>(static_cast<double>(cell) * std::sqrt(area / limit)) * 1.01f;
    if (!std::isfinite(cell) || !(cell > 0.0f)) cell = std::max(maxX - minX, maxY - minY) + 1.0f;
    m_cell = cell, m_minX = minX, m_minY = minY;
    m_cols = std::max(1, static_cast<int32_t>((maxX - minX) / cell) + 1);
    m_rows = std::max(1, static_cast<int32_t>((maxY - minY) / cell) + 1);
    const size_t cells = static_cast<size_t>(m_cols) * static_cast<size_t>(m_rows);
    m_cellStart.assign(cells + 1, 0);
    std::vector<int32_t> cellOf(n);
    for (size_t i = 0; i < n; ++i) {
        const int32_t cx = std::clamp(static_cast<int32_t>((position[i].x - minX) / cell), 0, m_cols - 1);
        const int32_t cy = std::clamp(static_cast<int32_t>((position[i].y - minY) / cell), 0, m_rows - 1);
        cellOf[i] = cy * m_cols + cx;
        ++m_cellStart[static_cast<size_t>(cellOf[i]) + 1];
    }
    for (size_t c = 0; c < cells; ++c) m_cellStart[c + 1] += m_cellStart[c];
    m_sorted.resize(n);
    m_sortedPosition.resize(n);
    {
        std::vector<int32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
        for (size_t i = 0; i < n; ++i) {
            const size_t at = static_cast<size_t>(fill[static_cast<size_t>(cellOf[i])]++);
            m_sorted[at] = static_cast<int32_t>(i);
            m_sortedPosition[at] = position[i];  // the search below reads cell by cell
        }
    }
    m_pairs.clear();
    const float r2 = range * range;
    for (int32_t cy = 0; cy < m_rows; ++cy) {
        for (int32_t cx = 0; cx < m_cols; ++cx) {
            const int32_t c = cy * m_cols + cx;
            // This cell with itself, then with the four cells after it (right, and the row below).
            static constexpr int kNext[5][2] = {{0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
            for (const auto& step : kNext) {
                const int32_t ox = cx + step[0], oy = cy + step[1];
                if (ox < 0 || ox >= m_cols || oy >= m_rows) continue;
                const int32_t o = oy * m_cols + ox;
                const int32_t end = m_cellStart[static_cast<size_t>(o) + 1];
                for (int32_t s = m_cellStart[static_cast<size_t>(c)]; s < m_cellStart[static_cast<size_t>(c) + 1]; ++s) {
                    const b2Vec2 p = m_sortedPosition[static_cast<size_t>(s)];
                    for (int32_t t = o == c ? s + 1 : m_cellStart[static_cast<size_t>(o)]; t < end; ++t) {
                        if (b2DistanceSquared(p, m_sortedPosition[static_cast<size_t>(t)]) >= r2) continue;
                        const int32_t i = m_sorted[static_cast<size_t>(s)], j = m_sorted[static_cast<size_t>(t)];
                        m_pairs.push_back({std::min(i, j), std::max(i, j)});
                    }
                }
            }
        }
    }
}

// The particles near each fixture: those in the grid cells under its box grown by the margin.
void PhysicsParticleSystem::FindContacts(float margin) {
    m_contacts.clear();
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        if (!PhysicsAdapter_IsActive(body)) continue;
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
            if (f->IsSensor()) continue;
            for (int32_t child = 0; child < f->GetShape()->GetChildCount(); ++child) {
                b2AABB box = f->GetAABB(child);
                box.lowerBound -= b2Vec2(margin, margin);
                box.upperBound += b2Vec2(margin, margin);
                const auto cellX = [this](float x) { return std::clamp(static_cast<int32_t>(std::floor((x - m_minX) / m_cell)), 0, m_cols - 1); };
                const auto cellY = [this](float y) { return std::clamp(static_cast<int32_t>(std::floor((y - m_minY) / m_cell)), 0, m_rows - 1); };
                const int32_t x0 = cellX(box.lowerBound.x), x1 = cellX(box.upperBound.x);
                const int32_t y0 = cellY(box.lowerBound.y), y1 = cellY(box.upperBound.y);
                for (int32_t cy = y0; cy <= y1; ++cy) {
                    const size_t row = static_cast<size_t>(cy) * static_cast<size_t>(m_cols);
                    for (int32_t s = m_cellStart[row + static_cast<size_t>(x0)]; s < m_cellStart[row + static_cast<size_t>(x1) + 1]; ++s) {
                        const int32_t i = m_sorted[static_cast<size_t>(s)];
                        const b2Vec2& p = position[static_cast<size_t>(i)];
                        if (p.x >= box.lowerBound.x && p.x <= box.upperBound.x && p.y >= box.lowerBound.y && p.y <= box.upperBound.y)
                            m_contacts.push_back({i, f, child, 0.0f, b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f)});
                    }
                }
            }
        }
    }
}

// What neighbours do to each other's velocity and colour. Every particle feels the pressure of a crowd:
// each neighbour within the range adds a weight falling from 1 at no distance to 0 at the range, and
// weight beyond a loose lattice's pushes the pair apart (so a column of water slumps and spreads). The
// kinds add their own: viscosity and friction with near neighbours, tension, colour between touching ones.
void PhysicsParticleSystem::MixVelocities(float dt) {
    constexpr uint32_t kMixing = PARTICLE_FLAG_VISCOUS | PARTICLE_FLAG_POWDER | PARTICLE_FLAG_TENSILE |
                                 PARTICLE_FLAG_COLOUR_MIXING;
    const float d = Spacing(), range = kNeighbourRange * d;
    const float inv = 1.0f / dt;
    m_weight.assign(position.size(), 0.0f);
    // A surface counts as a neighbour mirrored behind it.
    for (Contact& c : m_contacts) {
        const b2Body* body = c.fixture->GetBody();
        float separation;
        c.weight = 0.0f;
        if (!SurfaceContact(c.fixture->GetShape(), c.child, body->GetTransform(), position[static_cast<size_t>(c.particle)],
                            0.5f * range, &separation, &c.normal))
            continue;
        c.weight = std::max(0.0f, 1.0f - 2.0f * separation / range);
        c.point = position[static_cast<size_t>(c.particle)] - separation * c.normal;
        m_weight[static_cast<size_t>(c.particle)] += c.weight;
    }
    for (const Pair& pair : m_pairs) {
        const float w = 1.0f - b2Distance(position[static_cast<size_t>(pair.a)], position[static_cast<size_t>(pair.b)]) / range;
        if (w <= 0.0f) continue;
        m_weight[static_cast<size_t>(pair.a)] += w;
        m_weight[static_cast<size_t>(pair.b)] += w;
    }
    // Now the pressure; grains and tensile particles keep to themselves (no pressure of their own).
    for (size_t i = 0; i < m_weight.size(); ++i)
        m_weight[i] = (flags[i] & (PARTICLE_FLAG_POWDER | PARTICLE_FLAG_TENSILE)) ? 0.0f : std::max(0.0f, m_weight[i] - kRestWeight);
    // A crowd's pressure pushes on the fixtures around it as on its own particles, and bodies are
    // pushed back by it: particles hold up what floats on them and carry it along.
    const float inverseParticle = 1.0f / std::max(ParticleMass(), 1e-12f);
    for (const Contact& c : m_contacts) {
        const size_t i = static_cast<size_t>(c.particle);
        if (c.weight <= 0.0f || m_weight[i] <= 0.0f) continue;
        const float push = kPressure * d * inv * m_weight[i] * c.weight;  // the particle's change of velocity
        b2Body* body = c.fixture->GetBody();
        if (!(flags[i] & PARTICLE_FLAG_WALL)) velocity[i] += push * c.normal;
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse((-push / inverseParticle) * c.normal, c.point, true);
    }
    for (const Pair& pair : m_pairs) {
        const size_t a = static_cast<size_t>(pair.a), b = static_cast<size_t>(pair.b);
        const uint32_t fa = flags[a], fb = flags[b];
        const bool wallA = (fa & PARTICLE_FLAG_WALL) != 0, wallB = (fb & PARTICLE_FLAG_WALL) != 0;
        if (wallA && wallB) continue;
        const PhysicsParticleGroup* ga = owner[a];
        if (ga != nullptr && ga == owner[b] && (ga->groupFlags & PARTICLE_GROUP_RIGID)) continue;
        b2Vec2 delta = position[b] - position[a];
        const float dist = delta.Length();
        if (dist < 1e-6f || dist >= range) continue;
        const b2Vec2 n = (1.0f / dist) * delta;
        const int ra = Rank(a, owner[b]), rb = Rank(b, ga);
        auto share = [&](b2Vec2 change) {  // change is what a gains and b loses, split by who may move
            const float ka = ra > rb ? 0.0f : (rb > ra ? 1.0f : 0.5f);
            velocity[a] += (2.0f * ka) * change;
            velocity[b] -= (2.0f * (1.0f - ka)) * change;
        };
        const float pressure = m_weight[a] + m_weight[b];
        if (pressure > 0.0f) share((-0.5f * kPressure * d * inv * pressure * (1.0f - dist / range)) * n);
        // Pairs closing in on each other lose some of it (so a crowd settles instead of trembling).
        const float closing = b2Dot(velocity[b] - velocity[a], n);
        if (closing < 0.0f) share((0.5f * kDamping * (1.0f - dist / range) * closing) * n);
        if (!((fa | fb) & kMixing)) continue;
        const bool touching = dist < d;
        const float weight = 1.0f - dist / range;
        if ((fa | fb) & PARTICLE_FLAG_VISCOUS) share((0.5f * kViscosity * weight) * (velocity[b] - velocity[a]));
        if (fa & fb & PARTICLE_FLAG_POWDER) {
            const b2Vec2 rel = velocity[b] - velocity[a];
            share((0.5f * kPowderFriction * weight) * (rel - b2Dot(rel, n) * n));
        }
        if ((fa & fb & PARTICLE_FLAG_TENSILE) && dist > 0.9f * d) share((0.5f * kTension * (dist - 0.9f * d) * inv) * n);
        if (touching && (fa & fb & PARTICLE_FLAG_COLOUR_MIXING)) {
            const uint32_t ca = colour[a], cb = colour[b];
            colour[a] = MixTowards(ca, cb);
            colour[b] = MixTowards(cb, ca);
        }
    }
}

// Particles and bodies at the velocity level: where a particle and a fixture close in on each other
// (or overlap), an impulse along the contact normal stops the closing, shared by their masses, with a
// share of the overlap undone; the body takes the opposite impulse. Wall particles weigh as if
// without end, so bodies bounce off them; fixtures of static and kinematic bodies do the same.
void PhysicsParticleSystem::ExchangeMomentum(float dt) {
    const float reach = 0.5f * Spacing();
    const float inverseParticle = 1.0f / std::max(ParticleMass(), 1e-12f);
    const float inv = 1.0f / dt;
    for (const Contact& c : m_contacts) {
        const size_t i = static_cast<size_t>(c.particle);
        b2Body* body = c.fixture->GetBody();
        float separation;
        b2Vec2 n;
        if (!SurfaceContact(c.fixture->GetShape(), c.child, body->GetTransform(), position[i], 1.5f * reach, &separation, &n))
            continue;
        const b2Vec2 point = position[i] - separation * n;
        const float wp = (flags[i] & PARTICLE_FLAG_WALL) ? 0.0f : inverseParticle;
        const float wb = InverseMassAt(body, point, n);
        if (wp + wb <= 0.0f) continue;
        const float closing = b2Dot(velocity[i] - body->GetLinearVelocityFromWorldPoint(point), n);
        const float wanted = kContactBias * std::max(0.0f, reach - separation) * inv;
        if (closing >= wanted) continue;
        const float j = (wanted - closing) / (wp + wb);
        velocity[i] += (j * wp) * n;
        if (wb > 0.0f) body->ApplyLinearImpulse(-j * n, point, true);
    }
}

// Who gives way when two particles push each other: the lower rank moves (equal ranks share). A wall
// particle never moves, nor one of a solid group against particles of other groups.
int PhysicsParticleSystem::Rank(size_t i, const PhysicsParticleGroup* other) const {
    if (flags[i] & PARTICLE_FLAG_WALL) return 2;
    const PhysicsParticleGroup* g = owner[i];
    return g != nullptr && g != other && (g->groupFlags & PARTICLE_GROUP_SOLID) ? 1 : 0;
}

// Pairs closer than the spacing move apart by the overlap, shared by rank, and stop closing in on
// each other (a collision that keeps their momentum); particles of one rigid group keep their places
// by their shape instead.
void PhysicsParticleSystem::Separate() {
    const float d = Spacing();
    const float d2 = d * d;
    for (const Pair& pair : m_pairs) {
        const size_t a = static_cast<size_t>(pair.a), b = static_cast<size_t>(pair.b);
        b2Vec2 delta = position[b] - position[a];
        const float dist2 = delta.LengthSquared();
        if (dist2 >= d2) continue;
        const PhysicsParticleGroup* ga = owner[a];
        if (ga != nullptr && ga == owner[b] && (ga->groupFlags & PARTICLE_GROUP_RIGID)) continue;
        const int ra = Rank(a, owner[b]), rb = Rank(b, ga);
        if (ra == 2 && rb == 2) continue;
        float dist = std::sqrt(dist2);
        if (dist < 1e-6f) {
            delta.Set(0.0f, 1.0f);  // stacked exactly: part them vertically
            dist = 0.0f;
        } else {
            delta *= 1.0f / dist;
        }
        const float overlap = d - dist;
        const float shareA = ra > rb ? 0.0f : (rb > ra ? 1.0f : 0.5f);
        position[a] -= (overlap * shareA) * delta;
        position[b] += (overlap * (1.0f - shareA)) * delta;
        // Their closing speed goes too, shared as the push is: what one loses the other gains.
        const float closing = b2Dot(velocity[b] - velocity[a], delta);
        if (closing < 0.0f) {
            velocity[a] += (shareA * closing) * delta;
            velocity[b] -= ((1.0f - shareA) * closing) * delta;
        }
    }
}

void PhysicsParticleSystem::SolveSprings() {
    for (const Spring& s : m_springs) {
        const size_t a = static_cast<size_t>(s.a), b = static_cast<size_t>(s.b);
        b2Vec2 delta = position[b] - position[a];
        const float dist = delta.Length();
        if (dist < 1e-6f) continue;
        const float k = b2Clamp(kSpringStiffness * s.strength, 0.0f, 1.0f);
        const bool wallA = (flags[a] & PARTICLE_FLAG_WALL) != 0, wallB = (flags[b] & PARTICLE_FLAG_WALL) != 0;
        if (wallA && wallB) continue;
        const b2Vec2 pull = (k * (dist - s.length) / dist) * delta;
        const float shareA = wallA ? 0.0f : (wallB ? 1.0f : 0.5f);
        position[a] += shareA * pull;
        position[b] -= (1.0f - shareA) * pull;
    }
}

// Shape matching: the rotation and place that best fit the group's shape to where its particles are.
// A rigid group's particles are put there (and the group's frame with them); elastic particles are
// drawn a share of the way, more with a stronger group.
void PhysicsParticleSystem::MatchShapes(bool rigidOnly) {
    for (PhysicsParticleGroup* g : m_groups) {
        if (g->count == 0 || g->deleted) continue;
        const bool rigid = (g->groupFlags & PARTICLE_GROUP_RIGID) != 0;
        if (!rigid && (rigidOnly || !(m_allFlags & PARTICLE_FLAG_ELASTIC))) continue;
        const uint32_t need = rigid ? 0u : PARTICLE_FLAG_ELASTIC;
        const size_t from = static_cast<size_t>(g->first), to = from + static_cast<size_t>(g->count);
        b2Vec2 c(0.0f, 0.0f), qc(0.0f, 0.0f);
        int32_t m = 0;
        for (size_t i = from; i < to; ++i) {
            if ((flags[i] & need) != need) continue;
            c += position[i], qc += rest[i], ++m;
        }
        if (m == 0) continue;
        c *= 1.0f / static_cast<float>(m), qc *= 1.0f / static_cast<float>(m);
        float dot = 0.0f, cross = 0.0f;
        for (size_t i = from; i < to; ++i) {
            if ((flags[i] & need) != need) continue;
            const b2Vec2 q = rest[i] - qc, p = position[i] - c;
            dot += b2Dot(q, p), cross += b2Cross(q, p);
        }
        const b2Rot turn = (dot == 0.0f && cross == 0.0f) ? b2Rot(g->angle) : b2Rot(std::atan2(cross, dot));
        const float share = rigid ? 1.0f : b2Clamp(kElasticStiffness * g->strength, 0.0f, 1.0f);
        for (size_t i = from; i < to; ++i) {
            if ((flags[i] & need) != need || (flags[i] & PARTICLE_FLAG_WALL)) continue;
            const b2Vec2 goal = c + b2Mul(turn, rest[i] - qc);
            position[i] += share * (goal - position[i]);
        }
        if (rigid) {
            g->angle = turn.GetAngle();
            g->position = c - b2Mul(turn, qc);
        }
    }
}

// Particles that end inside a fixture, or nearer its surface than their radius, are put out along its
// normal: all the way against a fixture that does not move, by their share of the two masses against
// a dynamic body (which took its share as an impulse), and stop closing in on it, the body taking the
// momentum; the fixture's friction takes its share of the sliding along a surface that does not move.
void PhysicsParticleSystem::PushOut(const std::vector<b2Vec2>& previous) {
    const float reach = 0.5f * Spacing();
    const float inverseParticle = 1.0f / std::max(ParticleMass(), 1e-12f);
    for (const Contact& c : m_contacts) {
        const size_t i = static_cast<size_t>(c.particle);
        if (flags[i] & PARTICLE_FLAG_WALL) continue;
        b2Body* body = c.fixture->GetBody();
        float separation;
        b2Vec2 n;
        if (!SurfaceContact(c.fixture->GetShape(), c.child, body->GetTransform(), position[i], reach, &separation, &n)) continue;
        const b2Vec2 point = position[i] - separation * n;
        const float wb = InverseMassAt(body, point, n);
        position[i] += (inverseParticle / (inverseParticle + wb) * (reach - separation)) * n;
        // A particle still closing in on the body (pushed on by the particles behind it) stops, and the
        // body takes the momentum it gave up.
        const float closing = b2Dot(velocity[i] - body->GetLinearVelocityFromWorldPoint(point), n);
        if (closing < 0.0f) {
            const float j = -closing / (inverseParticle + wb);
            velocity[i] += (j * inverseParticle) * n;
            if (wb > 0.0f) body->ApplyLinearImpulse(-j * n, point, true);
        }
        if (wb > 0.0f || body->GetType() != b2_staticBody) continue;
        const b2Vec2 moved = position[i] - previous[i];
        const b2Vec2 along = moved - b2Dot(moved, n) * n;
        position[i] -= b2Clamp(c.fixture->GetFriction(), 0.0f, 1.0f) * along;
    }
}

// A rigid group's particles share one motion: its momentum and angular momentum about its centre.
void PhysicsParticleSystem::MoveRigidGroupsAsOne() {
    for (PhysicsParticleGroup* g : m_groups) {
        if (g->count == 0 || g->deleted || !(g->groupFlags & PARTICLE_GROUP_RIGID)) continue;
        const b2Vec2 c = GroupCentre(g), v = GroupVelocity(g);
        const float w = GroupAngularVelocity(g);
        for (int32_t i = g->first; i < g->first + g->count; ++i) {
            const size_t k = static_cast<size_t>(i);
            if (!(flags[k] & PARTICLE_FLAG_WALL)) velocity[k] = v + b2Cross(w, position[k] - c);
        }
    }
}

float PhysicsParticleSystem::GroupMass(const PhysicsParticleGroup* g) const { return static_cast<float>(g->count) * ParticleMass(); }

b2Vec2 PhysicsParticleSystem::GroupCentre(const PhysicsParticleGroup* g) const {
    b2Vec2 c(0.0f, 0.0f);
    if (g->count == 0) return c;
    for (int32_t i = g->first; i < g->first + g->count; ++i) c += position[static_cast<size_t>(i)];
    return (1.0f / static_cast<float>(g->count)) * c;
}

b2Vec2 PhysicsParticleSystem::GroupVelocity(const PhysicsParticleGroup* g) const {
    b2Vec2 v(0.0f, 0.0f);
    if (g->count == 0) return v;
    for (int32_t i = g->first; i < g->first + g->count; ++i) v += velocity[static_cast<size_t>(i)];
    return (1.0f / static_cast<float>(g->count)) * v;
}

float PhysicsParticleSystem::GroupInertia(const PhysicsParticleGroup* g) const {
    const float m = ParticleMass();
    const b2Vec2 c = GroupCentre(g);
    float inertia = 0.0f;
    for (int32_t i = g->first; i < g->first + g->count; ++i) inertia += m * b2DistanceSquared(position[static_cast<size_t>(i)], c);
    return inertia;
}

float PhysicsParticleSystem::GroupAngularVelocity(const PhysicsParticleGroup* g) const {
    const float inertia = GroupInertia(g);
    if (!(inertia > 0.0f)) return 0.0f;
    const float m = ParticleMass();
    const b2Vec2 c = GroupCentre(g), vc = GroupVelocity(g);
    float angular = 0.0f;
    for (int32_t i = g->first; i < g->first + g->count; ++i)
        angular += m * b2Cross(position[static_cast<size_t>(i)] - c, velocity[static_cast<size_t>(i)] - vc);
    return angular / inertia;
}
