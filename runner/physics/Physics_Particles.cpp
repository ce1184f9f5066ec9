#include "physics/Physics_Particles.h"

#include <algorithm>
#include <box2d/b2_distance.h>
#include <cmath>

namespace {

// Relaxation passes that keep particles apart within one sub-step.
constexpr int kSeparationPasses = 2;
// The most lattice points a group's shape may cover (particles at the particle spacing).
constexpr int64_t kMaxGroupLattice = 4000000;

// Fixtures near one particle, collected by a query of its box.
class NearFixtures : public b2QueryCallback {
public:
    std::vector<b2Fixture*> found;
    bool ReportFixture(b2Fixture* fixture) override {
        if (!fixture->IsSensor()) found.push_back(fixture);
        return true;
    }
};

bool InShape(const b2Shape& shape, const b2Transform& xf, b2Vec2 p) {
    if (shape.GetType() == b2Shape::e_chain || shape.GetType() == b2Shape::e_edge) return false;
    return shape.TestPoint(xf, p);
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
    const double lattice = (std::floor((box.upperBound.x - x0) / stride) + 1.0) * (std::floor((box.upperBound.y - y0) / stride) + 1.0);
    if (!(lattice <= static_cast<double>(kMaxGroupLattice))) return group;
    const b2Transform local(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
    for (float y = y0; y < box.upperBound.y; y += stride) {
        for (float x = x0; x < box.upperBound.x; x += stride) {
            const b2Vec2 q(x, y);
            if (!InShape(shape, local, q)) continue;
            const b2Vec2 p = b2Mul(xf, q);
            const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
            if (CreateParticle(def.flags, p, v, def.colour, def.userData) < 0) break;
            owner.back() = group;
            ++group->count;
        }
    }
    return group;
}

void PhysicsParticleSystem::DestroyParticle(int32_t index) {
    if (index < 0 || index >= Count()) return;
    flags[static_cast<size_t>(index)] |= PARTICLE_FLAG_ZOMBIE;
    Compact();
}

int32_t PhysicsParticleSystem::DestroyInShape(const b2Shape& shape, const b2Transform& xf) {
    int32_t n = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        if (!shape.TestPoint(xf, position[static_cast<size_t>(i)])) continue;
        flags[static_cast<size_t>(i)] |= PARTICLE_FLAG_ZOMBIE;
        ++n;
    }
    if (n > 0) Compact();
    return n;
}

void PhysicsParticleSystem::DestroyGroupParticles(PhysicsParticleGroup* group) {
    for (int32_t i = group->first; i < group->first + group->count; ++i) flags[static_cast<size_t>(i)] |= PARTICLE_FLAG_ZOMBIE;
    Compact();
}

void PhysicsParticleSystem::DestroyGroup(PhysicsParticleGroup* group) {
    if (group->count > 0) DestroyGroupParticles(group);
    m_groups.erase(std::remove(m_groups.begin(), m_groups.end(), group), m_groups.end());
    delete group;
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
    auto permute = [&order](auto& v) {
        auto copy = v;
        for (size_t i = 0; i < order.size(); ++i) v[i] = copy[static_cast<size_t>(order[i])];
    };
    permute(position);
    permute(velocity);
    permute(flags);
    permute(colour);
    permute(category);
    permute(owner);
    for (auto& o : owner)
        if (o == b) o = a;
    RefreshGroups();
}

void PhysicsParticleSystem::Compact() {
    size_t out = 0;
    for (size_t i = 0; i < position.size(); ++i) {
        if (flags[i] & PARTICLE_FLAG_ZOMBIE) continue;
        position[out] = position[i];
        velocity[out] = velocity[i];
        flags[out] = flags[i];
        colour[out] = colour[i];
        category[out] = category[i];
        owner[out] = owner[i];
        ++out;
    }
    position.resize(out);
    velocity.resize(out);
    flags.resize(out);
    colour.resize(out);
    category.resize(out);
    owner.resize(out);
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

void PhysicsParticleSystem::Step(float dt, b2Vec2 gravity) {
    if (!(dt > 0.0f)) return;
    bool zombies = false;
    for (uint32_t f : flags) zombies = zombies || (f & PARTICLE_FLAG_ZOMBIE) != 0;
    if (zombies) Compact();
    const size_t n = position.size();
    if (n == 0) return;
    const b2Vec2 g = gravityScale * gravity;
    const float keep = std::max(0.0f, 1.0f - dt * damping);
    std::vector<b2Vec2> previous = position;
    for (size_t i = 0; i < n; ++i) {
        if (flags[i] & PARTICLE_FLAG_WALL) continue;
        velocity[i] = keep * (velocity[i] + dt * g);
        position[i] += dt * velocity[i];
    }
    const std::vector<b2Vec2> predicted = position;
    for (int pass = 0; pass < kSeparationPasses; ++pass) Separate(position);
    Collide(position, previous);
    // Corrections are inelastic: the velocity a correction gives a particle only takes away its
    // motion against the correction, never adds motion of its own (no particle is thrown out of
    // a crowd or off a surface by being pushed back into place).
    const float inv = 1.0f / dt;
    for (size_t i = 0; i < n; ++i) {
        if (flags[i] & PARTICLE_FLAG_WALL) {
            velocity[i].SetZero();
            position[i] = previous[i];
            continue;
        }
        const b2Vec2 correction = position[i] - predicted[i];
        const float length = correction.Length();
        if (length < 1e-9f) continue;
        const b2Vec2 along = (1.0f / length) * correction;
        const float against = -b2Dot(velocity[i], along);
        if (against > 0.0f) velocity[i] += std::min(against, length * inv) * along;
    }
}

// Pairs closer than the spacing move apart, each by half the overlap (a wall particle does not
// move, its partner takes it all). Neighbours come from a grid of cells one spacing wide.
void PhysicsParticleSystem::Separate(std::vector<b2Vec2>& p) {
    const float d = Spacing();
    const size_t n = p.size();
    float minX = p[0].x, minY = p[0].y, maxX = p[0].x, maxY = p[0].y;
    for (const b2Vec2& q : p) {
        minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    }
    const float inv = 1.0f / d;
    const double spanX = std::floor((maxX - minX) * inv) + 1.0, spanY = std::floor((maxY - minY) * inv) + 1.0;
    if (!(spanX * spanY < 4.0 * static_cast<double>(n) + 1024.0)) return;  // scattered far apart: nothing touches
    const int32_t cols = static_cast<int32_t>(spanX), rows = static_cast<int32_t>(spanY);
    m_cellStart.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), -1);
    m_cellNext.assign(n, -1);
    auto cellOf = [&](const b2Vec2& q, int32_t* cx, int32_t* cy) {
        *cx = std::clamp(static_cast<int32_t>((q.x - minX) * inv), 0, cols - 1);
        *cy = std::clamp(static_cast<int32_t>((q.y - minY) * inv), 0, rows - 1);
    };
    for (size_t i = 0; i < n; ++i) {
        int32_t cx, cy;
        cellOf(p[i], &cx, &cy);
        const size_t cell = static_cast<size_t>(cy) * static_cast<size_t>(cols) + static_cast<size_t>(cx);
        m_cellNext[i] = m_cellStart[cell];
        m_cellStart[cell] = static_cast<int32_t>(i);
    }
    const float d2 = d * d;
    for (size_t i = 0; i < n; ++i) {
        int32_t cx, cy;
        cellOf(p[i], &cx, &cy);
        for (int32_t y = std::max(0, cy - 1); y <= std::min(rows - 1, cy + 1); ++y) {
            for (int32_t x = std::max(0, cx - 1); x <= std::min(cols - 1, cx + 1); ++x) {
                for (int32_t j = m_cellStart[static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x)];
                     j >= 0; j = m_cellNext[static_cast<size_t>(j)]) {
                    if (static_cast<size_t>(j) <= i) continue;
                    b2Vec2 delta = p[static_cast<size_t>(j)] - p[i];
                    const float dist2 = delta.LengthSquared();
                    if (dist2 >= d2) continue;
                    const bool wallI = (flags[i] & PARTICLE_FLAG_WALL) != 0;
                    const bool wallJ = (flags[static_cast<size_t>(j)] & PARTICLE_FLAG_WALL) != 0;
                    if (wallI && wallJ) continue;
                    float dist = std::sqrt(dist2);
                    if (dist < 1e-6f) {
                        delta.Set(0.0f, 1.0f);  // stacked exactly: part them vertically
                        dist = 0.0f;
                    } else {
                        delta *= 1.0f / dist;
                    }
                    const float overlap = d - dist;
                    const float shareI = wallI ? 0.0f : (wallJ ? 1.0f : 0.5f);
                    p[i] -= (overlap * shareI) * delta;
                    p[static_cast<size_t>(j)] += (overlap * (1.0f - shareI)) * delta;
                }
            }
        }
    }
}

// A particle ends its sub-step outside every fixture, at least a radius from its surface: pushed
// out along the line from the nearest surface point (losing the fixture's friction's share of its
// sliding), or back where it was when it went in.
void PhysicsParticleSystem::Collide(std::vector<b2Vec2>& p, const std::vector<b2Vec2>& previous) {
    const float r = radius * 0.75f;
    NearFixtures near;
    b2CircleShape dot;
    dot.m_radius = 0.0f;
    b2DistanceProxy proxyDot;
    proxyDot.Set(&dot, 0);
    for (size_t i = 0; i < p.size(); ++i) {
        if (flags[i] & PARTICLE_FLAG_WALL) continue;
        b2AABB box;
        box.lowerBound = p[i] - b2Vec2(r, r);
        box.upperBound = p[i] + b2Vec2(r, r);
        near.found.clear();
        m_world->QueryAABB(&near, box);
        for (b2Fixture* f : near.found) {
            const b2Transform& xf = f->GetBody()->GetTransform();
            const b2Shape* shape = f->GetShape();
            const int32_t children = shape->GetChildCount();
            for (int32_t c = 0; c < children; ++c) {
                b2DistanceInput in;
                in.proxyA = proxyDot;
                in.proxyB.Set(shape, c);
                in.transformA = b2Transform(p[i], b2Rot(0.0f));
                in.transformB = xf;
                in.useRadii = true;
                b2SimplexCache cache;
                cache.count = 0;
                b2DistanceOutput out;
                b2Distance(&out, &cache, &in);
                if (out.distance >= r) continue;
                b2Vec2 normal = p[i] - out.pointB;
                const float len = normal.Length();
                const bool inside = out.distance <= 0.0f && InShape(*shape, xf, p[i]);
                if (inside || len < 1e-6f) {
                    p[i] = previous[i];
                    continue;
                }
                normal *= 1.0f / len;
                p[i] = out.pointB + r * normal;
                // The fixture's friction takes its share of the sliding along the surface.
                const b2Vec2 moved = p[i] - previous[i];
                const b2Vec2 along = moved - b2Dot(moved, normal) * normal;
                p[i] -= b2Clamp(f->GetFriction(), 0.0f, 1.0f) * along;
            }
        }
    }
}

float PhysicsParticleSystem::GroupMass(const PhysicsParticleGroup* g) const {
    const float stride = Spacing();
    return static_cast<float>(g->count) * density * stride * stride;
}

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
    const float stride = Spacing();
    const float m = density * stride * stride;
    const b2Vec2 c = GroupCentre(g);
    float inertia = 0.0f;
    for (int32_t i = g->first; i < g->first + g->count; ++i) inertia += m * b2DistanceSquared(position[static_cast<size_t>(i)], c);
    return inertia;
}

float PhysicsParticleSystem::GroupAngularVelocity(const PhysicsParticleGroup* g) const {
    const float inertia = GroupInertia(g);
    if (!(inertia > 0.0f)) return 0.0f;
    const float stride = Spacing();
    const float m = density * stride * stride;
    const b2Vec2 c = GroupCentre(g), vc = GroupVelocity(g);
    float angular = 0.0f;
    for (int32_t i = g->first; i < g->first + g->count; ++i)
        angular += m * b2Cross(position[static_cast<size_t>(i)] - c, velocity[static_cast<size_t>(i)] - vc);
    return angular / inertia;
}
