/*
 * Runs a room's Box2D world and carries state between its bodies and the game's instances.
 * BindFixture turns a fixture definition into a body tied to an instance, with filter words taken
 * from the object collision pairs. Step advances the world in sub-steps, during which the contact
 * listener only records reports; afterwards the reports are gathered into one record per fixture
 * pair, the instances take their bodies' places, and collision events run. Events may destroy
 * bodies and fixtures, so emptied body entries, cleared fixture pointers and saved radii keep the
 * shared arrays readable until dispatch ends.
 */
#include "physics/Physics_World.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "core/Console.h"
#include "core/Error.h"
#include "core/Error_Report.h"
#include "core/Profiler.h"
#include "core/RunSettings.h"
#include "physics/Physics_Debug.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Particles.h"
#include "world/Collision_Tree.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

// BindFixture stores the instance's address in the body's user data, and this reads it back. A
// body made without user data gives null, so callers test the result.
CInstance* Physics_BodyInstance(const b2Body* body) {
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

// Null both when no room is running and when the running room has no physics world.
CPhysicsWorld* Physics_CurrentWorld() { return g_RunRoom != nullptr ? g_RunRoom->physicsWorld : nullptr; }

// Setters call this in place of applying a bad value, so the call is dropped in either mode and
// debug mode only adds the report. Text beyond the buffer is cut.
void Physics_Refused(const char* what) {
    if (!g_DebugMode) return;
    char text[256];
    std::snprintf(text, sizeof text, "%s ", what);
    Error_Report(text, false);
}

// The loops over bodies, reports and records go by memory the library's step has just pushed out of
// the caches: each asks for what it will need a few places ahead, so that those fetches overlap
// rather than wait one after another.
constexpr size_t kFetchAhead = 12;

// ---- The world ------------------------------------------------------------------------

CPhysicsWorld::CPhysicsWorld(float scale_, int32_t updateSpeed_)
    : world(new b2World(b2Vec2(0.0f, 10.0f))), updateSpeed(updateSpeed_), scale(scale_) {
    world->SetAutoClearForces(false);  // forces last the whole game step, sub-steps and all
    // Box2D keeps bare pointers to the listener, the filter and the debug renderer. They belong to
    // this object, and the destructor has to let go of them in an order that suits the b2World.
    listener = new CRunnerContactListener(this);
    world->SetContactListener(listener);
    world->SetContactFilter(&filter);
    debugRender = new CPhysicsDebugRender(this);
    world->SetDebugDraw(debugRender);
    particles = new PhysicsParticleSystem(world);
}

// Carries over the scale, update speed, iterations and gravity. Bodies, joints, particles and the
// paused state are not copied, so the new world starts empty.
CPhysicsWorld* CPhysicsWorld_Copy(const CPhysicsWorld* source) {
    auto* copy = new CPhysicsWorld(source->scale, source->updateSpeed);
    copy->iterations = source->iterations;
    copy->world->SetGravity(source->world->GetGravity());
    return copy;
}

// The particle system holds a pointer to the b2World, so it goes while that world still exists.
CPhysicsWorld::~CPhysicsWorld() {
    delete particles;
    particles = nullptr;
    // Destroying bodies below ends their contacts, and Box2D would report that to the listener. It
    // is detached before it is deleted so that no call reaches freed memory.
    world->SetContactListener(nullptr);
    delete listener;
    // Whichever room is current, the records of this world's bodies and the wrappers of its joints
    // go with it: nothing may point into the Box2D world once it is gone.
    for (size_t i = bodyEntries.size(); i-- > 0;) {
        CPhysicsBody* record = bodyEntries[i].record;
        if (record == nullptr) continue;
        // Read before the delete, because the record's destructor calls Unlink, which empties this
        // entry. Unlink does not shift the other entries, so the loop's index stays good.
        CInstance* instance = bodyEntries[i].instance;
        delete record;  // unlinks itself
        // Cleared only if the instance still points at this record; the old address is compared,
        // not followed.
        if (instance != nullptr && instance->physicsBody == record) instance->physicsBody = nullptr;
    }
    // Joints attached to the bodies went with them above. This takes the wrappers that remain, and
    // has to come before the b2World is deleted.
    PhysicsJoint_DeleteAllOf(this);
    delete world;
    delete debugRender;
}

// The entry repeats the body, instance and offsets so that the per-step loops need not load the
// record. They are copies: an offset changed in the record alone would not reach UpdateInstances.
// worldIndex lets Unlink find the entry without a search.
void CPhysicsWorld::Link(CPhysicsBody* record) {
    record->worldIndex = static_cast<int32_t>(bodyEntries.size());
    bodyEntries.push_back({record->body, Physics_BodyInstance(record->body), record, record->offsetX, record->offsetY});
}

// Empties the entry in place instead of erasing it, so every other record's worldIndex stays right
// and a loop over the entries can go on. The hole stays until CloseBodyHoles. A second call finds
// -1 and does nothing.
void CPhysicsWorld::Unlink(CPhysicsBody* record) {
    if (record->worldIndex < 0) return;
    bodyEntries[static_cast<size_t>(record->worldIndex)] = {nullptr, nullptr, nullptr, 0.0f, 0.0f};
    record->worldIndex = -1;
    ++bodyHoles;
}

// Moves the live entries down over the holes, keeping their order, and corrects each record's
// worldIndex. With entries A, hole, C, the last moves from place 2 to place 1 and its record is
// told 1. Writing in place works because kept never passes the entry being read.
void CPhysicsWorld::CloseBodyHoles() {
    if (bodyHoles == 0) return;
    size_t kept = 0;
    for (const BodyEntry& entry : bodyEntries) {
        if (entry.record == nullptr) continue;
        entry.record->worldIndex = static_cast<int32_t>(kept);
        bodyEntries[kept++] = entry;
    }
    bodyEntries.resize(kept);
    bodyHoles = 0;
}

void CPhysicsWorld::SetGravity(float x, float y) {
    world->SetGravity(b2Vec2(x, y));
    // Box2D does not apply gravity to sleeping bodies, so a new pull has to wake the dynamic ones.
    // With no gravity there is nothing for them to respond to, and they are left asleep.
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody && !b->IsAwake()) b->SetAwake(true);
}

// One game step. The order matters: holes are closed before anything walks the entries, previous
// positions are stored before bodies move, and events run last so that they see the instances
// where the step left them.
void CPhysicsWorld::Step(int32_t stepsPerSecond, bool anyOnPath, CRoom* room) {
    ProfileScope section(PROFILE_SECTION_PHYSICS_WORLD_UPDATE);
    // Guards the division by stepsPerSecond below.
    if (stepsPerSecond <= 0) return;
    // Comes before the pause test, so instances on paths advance even while the simulation is
    // paused.
    if (anyOnPath) MovePathBodies(room);
    if (paused || updateSpeed <= 0 || world->IsLocked()) return;
    CloseBodyHoles();
    StorePreviousPositions();
    const float dt = 1.0f / static_cast<float>(updateSpeed);
    // How many physics updates fit into one game step. With updateSpeed 60 and 40 steps a second e
    // is 1.5: the loop runs one sub-step of 1/60 s and one of half that, together 1/40 s. With 120
    // steps a second e is 0.5, giving a single sub-step of 1/120 s.
    float e = static_cast<float>(updateSpeed) / static_cast<float>(stepsPerSecond);
    const b2Vec2 gravity = world->GetGravity();
    // A pair slot counts as filled only while its stamp equals m_pairStamp, so raising the stamp
    // empties the whole table without touching it. Zero is kept for slots never filled, hence the
    // restart at 1.
    if (++m_pairStamp == 0) {  // the stamps went round: forget every entry
        for (PairSlot& slot : m_pairSlots) slot.stamp = 0;
        m_pairStamp = 1;
    }
    if (contactCount == 0) manifoldCount = 0;  // the last step's records are all dispatched
    // Where this step's reports begin. Records still waiting hold indices below it, and
    // GatherContacts starts reading here.
    m_stepManifolds = manifoldCount;
    while (e > 0.0f) {
        const float h = e > 1.0f ? dt : e * dt;
        world->Step(h, iterations, iterations);
        // Particles move after the bodies of the same sub-step and by the same length of time.
        if (particles->Count() > 0) particles->Step(h, gravity);
        e -= 1.0f;
    }
    // Automatic clearing was switched off in the constructor, so without this call forces would
    // add up from one game step to the next.
    world->ClearForces();
    GatherContacts();
    UpdateInstances();
    DispatchCollisions();
}

// Moves instances along their paths and makes their bodies follow, the reverse of UpdateInstances,
// where the instance follows the body.
void CPhysicsWorld::MovePathBodies(CRoom* room) {
    if (room == nullptr) return;
    for (CInstance* instance = room->active.first; instance != nullptr;) {
        // Read before the event runs, since the event may change this instance's place in the
        // list.
        CInstance* next = instance->next;
        if (instance->IsLive() && instance->pathIndex >= 0) {
            CPhysicsBody* record = instance->physicsBody;
            if (instance->AdvancePath()) PerformEventOnInstance(instance, instance, EV_OTHER, 8);
            record = instance->physicsBody;  // the event may have rebuilt it
            // Dynamic bodies are left to the solver; static and kinematic ones are placed where
            // the path put the instance. A position that is not finite is skipped here, before it
            // reaches SetPosition.
            if (record != nullptr && record->body->GetType() != b2_dynamicBody && std::isfinite(instance->x) &&
                std::isfinite(instance->y))
                record->SetPosition(instance->x * scale, instance->y * scale);
        }
        instance = next;
    }
}

// Keeps each body's position from before the step in its record, in Box2D's units. Because it runs
// once ahead of the sub-step loop, the stored value spans the whole game step.
void CPhysicsWorld::StorePreviousPositions() {
    const size_t n = bodyEntries.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kFetchAhead < n && bodyEntries[i + kFetchAhead].record != nullptr) {
            __builtin_prefetch(bodyEntries[i + kFetchAhead].body);
            // The second argument asks for the line ready to be written, as previousX and
            // previousY are about to be stored there.
            __builtin_prefetch(bodyEntries[i + kFetchAhead].record, 1);
        }
        const BodyEntry& entry = bodyEntries[i];
        if (entry.record == nullptr) continue;
        const b2Vec2& p = entry.body->GetPosition();
        entry.record->previousX = p.x;
        entry.record->previousY = p.y;
    }
}

// Gives every bound instance its body's place and angle. The offset is in room units, turned with
// the body and added after scaling. With scale 0.5, a body at x 10, no rotation and an offset of
// 5, the instance lands at 10 * 2 + 5 = 25; BindFixture does the inverse, (25 - 5) * 0.5 = 10.
void CPhysicsWorld::UpdateInstances() {
    const float k = 1.0f / scale;
    for (size_t i = bodyEntries.size(); i-- > 0;) {
        if (i >= kFetchAhead && bodyEntries[i - kFetchAhead].instance != nullptr) {
            __builtin_prefetch(bodyEntries[i - kFetchAhead].body);
            // The lines of the instance written here (its flags, body, angle and place), not its first.
            CInstance* ahead = bodyEntries[i - kFetchAhead].instance;
            __builtin_prefetch(&ahead->bboxDirty, 1);
            __builtin_prefetch(&ahead->physicsBody, 1);
            __builtin_prefetch(&ahead->y, 1);
        }
        const BodyEntry& entry = bodyEntries[i];
        CInstance* instance = entry.instance;
        // Entries emptied by Unlink have no instance, and an instance that has lost its body keeps
        // its own place.
        if (instance == nullptr || instance->physicsBody == nullptr) continue;
        const b2Body* b = entry.body;
        const float a = b->GetAngle();
        float rx = 0.0f, ry = 0.0f;
        // Most of the work per body is the sine and cosine, so they are taken only when there is
        // an offset to turn.
        if (entry.offsetX != 0.0f || entry.offsetY != 0.0f) {
            const float c = std::cos(a), s = std::sin(a);
            rx = entry.offsetX * c - entry.offsetY * s;
            ry = entry.offsetX * s + entry.offsetY * c;
        }
        instance->x = b->GetPosition().x * k + rx;
        instance->y = b->GetPosition().y * k + ry;
        // What SetImageAngle would mark, marked once for the angle and the place together.
        instance->imageAngle = -a * 180.0f / PHYSICS_PI;
        // Marked for every bound instance, moved or not, because no comparison with the old place
        // is made.
        instance->bboxDirty = true;
        CollisionTreeMarkMoved(instance);
    }
}

// ---- Collision categories -------------------------------------------------------------------

namespace {

// Visits the other side of every collision pair that names the object, whichever side it is on. An
// object paired with itself is visited once, a partner of -1 is passed over, and a partner listed
// in two pairs is visited twice.
template <typename Visit>
void ForEachPartner(int32_t object, Visit visit) {
    for (int32_t i = 0; i < CollisionPairList.count; ++i) {
        const CollisionPair& pair = CollisionPairList.pairs[i];
        if (pair.first == object && pair.second != -1) visit(pair.second);
        else if (pair.second == object && pair.first != -1) visit(pair.first);
    }
}

// Counts pairs, not distinct partners: the same partner listed twice counts as two.
int32_t PartnerCount(int32_t object) {
    int32_t n = 0;
    ForEachPartner(object, [&](int32_t) { ++n; });
    return n;
}

}  // namespace

// Climbs the parents for as long as each has the same number of partners, so that a family of
// objects can share one category bit. If an object and its parent have 3 pairs each and the
// grandparent has 1, the parent is the root. Only the counts are compared, not the partners
// themselves. The guard ends the climb if the parent links form a loop.
int32_t CPhysicsWorld::FindCategoryRoot(int32_t object, int32_t partnerCount) {
    int32_t at = object;
    for (int guard = 0; guard < 100000; ++guard) {
        const CObjectType* type = Object_Lookup(at);
        if (type == nullptr || type->parentIndex < 0 || !Object_Exists(type->parentIndex)) break;
        if (PartnerCount(type->parentIndex) != partnerCount) break;
        at = type->parentIndex;
    }
    return at;
}

// Reuses the slot already held by this root, otherwise takes the first free one, marked by object
// -1. Slot i owns bit i, so slot 3 has category 8; the shift means there can be no more than 32
// slots. When all are taken it reports and returns -1.
int32_t CPhysicsWorld::AssignCategory(int32_t root) {
    for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i)
        if (slots[i].object == root) return i;
    for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i) {
        if (slots[i].object != -1) continue;
        slots[i] = {root, 1u << i, 0u};
        return i;
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                  "overheads where possible.",
                  Object_Name(root));
    Error_Report(text, false);
    return -1;
}

// Returns the object's slot, or -1 if it has no partners or no slot is left. Finding or creating
// the slot comes first, since the masks below need its category bit.
int32_t CPhysicsWorld::CategoryForObject(int32_t object) {
    const int32_t partners = PartnerCount(object);
    if (partners == 0) return -1;
    const int32_t slot = AssignCategory(FindCategoryRoot(object, partners));
    if (slot < 0) return -1;
    // Collision has to be allowed by both sides, so each link is written into both masks. A
    // partner without a slot under its own index is passed over; the link can still be made when
    // that partner is bound, from its side.
    ForEachPartner(object, [&](int32_t partner) {
        for (PhysicsCategorySlot& other : slots) {
            if (other.object != partner) continue;
            slots[slot].mask |= other.category;
            other.mask |= slots[slot].category;
        }
    });
    return slot;
}

// Only fixtures whose words differ from their slot's are refiltered: a refilter makes Box2D look at the
// fixture's proxies again in the next step, and doing it to every fixture at every binding made
// binding n bodies cost n * n / 2 broad-phase moves.
void CPhysicsWorld::RefreshFilters() {
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        const CInstance* instance = Physics_BodyInstance(b);
        // Bodies without a slot were bound with empty category words, and no slot's change
        // concerns them.
        if (instance == nullptr || instance->physicsBody == nullptr || instance->physicsBody->categorySlot < 0) continue;
        const PhysicsCategorySlot& slot = slots[instance->physicsBody->categorySlot];
        for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext())
            if (PhysicsAdapter_Category(f) != slot.category || PhysicsAdapter_Mask(f) != slot.mask)
                PhysicsAdapter_SetCategories(f, slot.category, slot.mask);
    }
}

// ---- Contacts -----------------------------------------------------------------------------

void CRunnerContactListener::BeginContact(b2Contact* contact) {
    // Box2D does not solve sensor contacts, so PostSolve never comes for them and the start of the
    // overlap is the moment to record them. Solid contacts are left to PostSolve, otherwise their
    // first touch would be recorded twice.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->PushContact(contact);
}

// Comes for each solved contact in every sub-step, so one pair can report several times in a game
// step; GatherContacts joins those reports.
void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_world->PushContact(contact); }

namespace {

// A manifold's points and normal in world space (zero when it has no points).
b2WorldManifold WorldManifold(const PhysicsManifold& entry, const PhysicsReport& report) {
    // Rebuilds a Box2D manifold from the saved copy, using the transforms of the moment of the
    // report. The work is done only when an event asks for a point or a normal.
    b2WorldManifold wm;
    wm.normal.SetZero();
    wm.points[0].SetZero();
    wm.points[1].SetZero();
    if (entry.pointCount == 0) return wm;
    b2Manifold manifold;
    manifold.type = static_cast<b2Manifold::Type>(entry.type);
    manifold.pointCount = entry.pointCount;
    manifold.localNormal = entry.localNormal;
    manifold.localPoint = entry.localPoint;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i) manifold.points[i].localPoint = entry.points[i];
    // A fixture still in the report supplies its own radius. Once ForgetFixture has cleared the
    // pointer, the radius it saved is used instead.
    const float radiusA = report.fixtureA != nullptr ? report.fixtureA->GetShape()->m_radius : entry.radiusA;
    const float radiusB = report.fixtureB != nullptr ? report.fixtureB->GetShape()->m_radius : entry.radiusB;
    wm.Initialize(&manifold, entry.transformA, radiusA, entry.transformB, radiusB);
    return wm;
}

}  // namespace

// Called from the listener while the b2World is stepping and locked, so it only copies data and
// runs no events. manifolds and reports run in parallel: one index names both halves of a report,
// and they must grow together.
void CPhysicsWorld::PushContact(b2Contact* contact) {
    if (manifoldCount == static_cast<int32_t>(manifolds.size())) {
        // Grows 0, 64, 192, 448 and so on; the added 64 gets an empty vector started.
        manifolds.resize(manifolds.size() * 2 + 64);
        reports.resize(manifolds.size());
    }
    const size_t at = static_cast<size_t>(manifoldCount++);
    // Only the contact and the bodies' transforms are read here: the fixtures themselves are not
    // touched until the reports are gathered.
    const b2Body* bodyA = PhysicsContactEdges::BodyA(contact);
    const b2Body* bodyB = PhysicsContactEdges::BodyB(contact);
    reports[at] = {contact->GetFixtureA(), contact->GetFixtureB(), bodyA, bodyB};
    const b2Manifold* m = contact->GetManifold();
    PhysicsManifold& entry = manifolds[at];
    // A sensor's manifold has no points and nothing else set.
    entry.pointCount = static_cast<uint8_t>(m->pointCount);
    if (entry.pointCount > 0) {
        entry.localNormal = m->localNormal;
        entry.localPoint = m->localPoint;
        entry.points[0] = m->points[0].localPoint;
        entry.points[1] = m->points[1].localPoint;
        entry.type = static_cast<uint8_t>(m->type);
    }
    // No further manifold of the pair yet; GatherContacts links them.
    entry.next = -1;
    // Copied, because later sub-steps and events move the bodies while the manifold's points are
    // local to where they are now.
    entry.transformA = bodyA->GetTransform();
    entry.transformB = bodyB->GetTransform();
}

namespace {

size_t PairHash(const b2Fixture* a, const b2Fixture* b) {
    // Put in a fixed order so that a pair hashes the same whichever fixture is reported first.
    if (b < a) std::swap(a, b);
    const uintptr_t h = (reinterpret_cast<uintptr_t>(a) >> 4) * 0x9E3779B97F4A7C15ull ^ (reinterpret_cast<uintptr_t>(b) >> 4);
    // Folds the high bits down, since callers keep only the low bits through a mask.
    return static_cast<size_t>(h ^ (h >> 29));
}

}  // namespace

// The step's reports into one record per fixture pair, in the order of each pair's first report, with
// its manifolds in report order.
void CPhysicsWorld::GatherContacts() {
    const int32_t count = manifoldCount - m_stepManifolds;
    if (count <= 0) return;
    // The size stays a power of two, so the mask can replace a division, and at least twice the
    // possible number of records. 200 reports with none waiting need 400, so 256 doubles to 512.
    // The table is then at most half full, which is what lets the probe in FindPairSlot end.
    size_t size = m_pairSlots.empty() ? 256 : m_pairSlots.size();
    while (size < static_cast<size_t>(contactCount + count) * 2) size *= 2;
    if (size != m_pairSlots.size()) m_pairSlots.assign(size, PairSlot{0, 0});  // before any record of this step
    // Sized for the worst case, every report a new pair, so the loop below never has to grow the
    // vector.
    if (contacts.size() < static_cast<size_t>(contactCount + count)) contacts.resize(static_cast<size_t>(contactCount + count));
    // Each report costs little here but its slot and bodies' lines: they are asked for further ahead.
    constexpr size_t kGatherAhead = 16;
    const size_t mask = m_pairSlots.size() - 1;
    for (int32_t at = m_stepManifolds; at < manifoldCount; ++at) {
        if (at + static_cast<int32_t>(kGatherAhead) < manifoldCount) {
            const PhysicsReport& ahead = reports[static_cast<size_t>(at) + kGatherAhead];
            __builtin_prefetch(&m_pairSlots[PairHash(ahead.fixtureA, ahead.fixtureB) & mask]);
            __builtin_prefetch(&const_cast<b2Body*>(ahead.bodyA)->GetUserData());
            __builtin_prefetch(&const_cast<b2Body*>(ahead.bodyB)->GetUserData());
        }
        const PhysicsReport& entry = reports[static_cast<size_t>(at)];
        PairSlot* slot = FindPairSlot(entry.fixtureA, entry.fixtureB);
        // An old stamp means this is the pair's first report in the step: the slot is claimed and
        // a record opened whose first and last manifold are both this one.
        if (slot->stamp != m_pairStamp) {
            *slot = {m_pairStamp, contactCount};
            contacts[static_cast<size_t>(contactCount++)] = {entry.fixtureA, entry.fixtureB, Physics_BodyInstance(entry.bodyA),
                                                              Physics_BodyInstance(entry.bodyB), 1, at, at};
            continue;
        }
        // A later report of the same pair is hung on the end of its chain. If reports 0, 1 and 2
        // are for AB, CD and BA, there are two records, and the first one's chain runs 0, 2.
        PhysicsContact& record = contacts[static_cast<size_t>(slot->record)];
        // Past the limit the manifold is left out, but the record and its event remain.
        if (record.manifoldCount >= PHYSICS_MAX_MANIFOLDS) {
            dbg_csol->Output("WARNING: Too many manifolds in collision\n");
            continue;
        }
        ++record.manifoldCount;
        manifolds[static_cast<size_t>(record.lastManifold)].next = at;
        record.lastManifold = at;
    }
    m_stepManifolds = manifoldCount;
}

// Probes forward from the hash until it meets the pair, in either order, or a slot not filled in
// this step, which the caller may claim. Slots are not removed within a step, so a gap means the
// pair is absent. It relies on GatherContacts keeping free slots in the table.
CPhysicsWorld::PairSlot* CPhysicsWorld::FindPairSlot(const b2Fixture* a, const b2Fixture* b) {
    const size_t mask = m_pairSlots.size() - 1;
    for (size_t i = PairHash(a, b) & mask;; i = (i + 1) & mask) {
        PairSlot& slot = m_pairSlots[i];
        if (slot.stamp != m_pairStamp) return &slot;
        const PhysicsContact& record = contacts[static_cast<size_t>(slot.record)];
        if ((record.fixtureA == a && record.fixtureB == b) || (record.fixtureA == b && record.fixtureB == a)) return &slot;
    }
}

// Takes the newest record first. The returned record lies just past the count, so it stays
// readable during its event, but only as long as contacts is neither resized nor refilled.
PhysicsContact* CPhysicsWorld::PopContact() {
    if (contactCount <= 0) return nullptr;
    return &contacts[static_cast<size_t>(--contactCount)];
}

// Has to run before Box2D destroys the fixture, as it reads the radius from the shape. The
// instances stay in the record; the cleared pointer is what tells the dispatch and the point
// queries that a side has gone.
void CPhysicsWorld::ForgetFixture(const b2Fixture* fixture) {
    // The waiting records, and the one being dispatched (it lies past the count); records dispatched
    // before it are never read again.
    auto forget = [this, fixture](PhysicsContact& record) {
        if (record.fixtureA != fixture && record.fixtureB != fixture) return;
        if (record.fixtureA == fixture) record.fixtureA = nullptr;
        if (record.fixtureB == fixture) record.fixtureB = nullptr;
        // Its shape goes with it: the radii its manifolds need are kept now.
        for (int32_t i = 0, at = record.firstManifold; i < record.manifoldCount; ++i) {
            PhysicsManifold& entry = manifolds[static_cast<size_t>(at)];
            PhysicsReport& report = reports[static_cast<size_t>(at)];
            if (report.fixtureA != nullptr) entry.radiusA = report.fixtureA->GetShape()->m_radius;
            if (report.fixtureB != nullptr) entry.radiusB = report.fixtureB->GetShape()->m_radius;
            // Both are cleared after both radii are saved, so if the second fixture is forgotten
            // later, this pass does not read the first one's freed shape.
            report.fixtureA = report.fixtureB = nullptr;
            at = entry.next;
        }
    };
    for (int32_t i = 0; i < contactCount; ++i) forget(contacts[static_cast<size_t>(i)]);
    if (currentContact != nullptr) forget(*currentContact);
}

void CPhysicsWorld::DispatchCollisions() {
    while (PhysicsContact* record = PopContact()) {
        if (contactCount >= static_cast<int32_t>(kFetchAhead)) {
            const PhysicsContact& ahead = contacts[static_cast<size_t>(contactCount) - kFetchAhead];
            __builtin_prefetch(&ahead.instanceA->objectIndex);  // the line the dispatch reads
            __builtin_prefetch(&ahead.instanceB->objectIndex);
        }
        // A fixture still in the record still has its body, and with it the instance it had when
        // reported.
        if (record->fixtureA == nullptr || record->fixtureB == nullptr) continue;
        CInstance* a = record->instanceA;
        CInstance* b = record->instanceB;
        if (a == nullptr || b == nullptr) continue;
        // Opens the contact to the point and normal queries, and to ForgetFixture, for as long as
        // its events run. Outside that time the queries find nothing.
        currentContact = record;
        RunCollisionEvent(a, b);
        // The first event may have taken a body away (an object change rebuilds it at once): its
        // fixtures were cleared from this record, and the second event is skipped.
        if (record->fixtureA != nullptr && record->fixtureB != nullptr) RunCollisionEvent(b, a);
        currentContact = nullptr;
    }
}

// Self's collision event with other's object, as PerformEventOnInstance runs it, its handler taken
// from the cache. The object indices are read now: an earlier event may have changed either.
void CPhysicsWorld::RunCollisionEvent(CInstance* self, CInstance* other) {
    const int32_t selfObject = self->objectIndex, otherObject = other->objectIndex;
    // A negative number is refused by the look-up with a report, every time it is asked.
    if (otherObject < 0) return PerformEventOnInstance(self, other, EV_COLLISION, otherObject);
    // One place per hash, overwritten when another object pair lands on it. kHandlerEntries has to
    // be a power of two for the mask to work.
    const uint32_t hash = static_cast<uint32_t>(selfObject) * 0x9E3779B1u ^ static_cast<uint32_t>(otherObject);
    HandlerEntry& entry = m_handlers[(hash ^ (hash >> 16)) & (kHandlerEntries - 1)];
    // The generation is part of the match, so a change of g_ObjectGeneration makes every cached
    // handler stale without clearing the table.
    if (entry.selfObject != selfObject || entry.otherObject != otherObject || entry.generation != g_ObjectGeneration) {
        entry.selfObject = selfObject;
        entry.otherObject = otherObject;
        entry.generation = g_ObjectGeneration;
        entry.event = FindEventHandler(selfObject, EV_COLLISION, otherObject, &entry.owner);
    }
    PerformFoundEventOnInstance(self, other, entry.event, entry.owner, EV_COLLISION, otherObject);
}

namespace {

// An instance is party to the contact only while its own fixture is still in the record. After its
// body has gone the other side may still ask.
bool ContactOf(const PhysicsContact* record, const CInstance* instance) {
    if (record == nullptr || instance == nullptr) return false;
    return (record->fixtureA != nullptr && record->instanceA == instance) ||
           (record->fixtureB != nullptr && record->instanceB == instance);
}

}  // namespace

// The manifold holding point n (from 0 over the manifolds in order) and the point's index in it.
const PhysicsManifold* CPhysicsWorld::FindPoint(const PhysicsContact* record, int32_t n, int32_t* point) const {
    // A negative n reads the first point. With manifolds of 2 and 1 points, n = 2 skips the first
    // and gives point 0 of the second; n = 3 gives null and leaves point unset. Manifolds without
    // points, such as a sensor's, are stepped over.
    if (n < 0) n = 0;
    int32_t before = 0;
    for (int32_t i = 0, at = record->firstManifold; i < record->manifoldCount; ++i) {
        const PhysicsManifold& entry = manifolds[static_cast<size_t>(at)];
        const int32_t count = entry.pointCount;
        if (before + count > n) {
            *point = n - before;
            return &entry;
        }
        before += count;
        at = entry.next;
    }
    return nullptr;
}

// Adds up the points of all the pair's manifolds, so it can exceed what a single Box2D manifold
// holds. It is 0 outside a collision event, for an instance not in the contact, and for a sensor
// contact.
int32_t CPhysicsWorld::CountCollisionPoints(const CInstance* instance) const {
    if (!ContactOf(currentContact, instance)) return 0;
    int32_t n = 0;
    for (int32_t i = 0, at = currentContact->firstManifold; i < currentContact->manifoldCount; ++i) {
        const PhysicsManifold& entry = manifolds[static_cast<size_t>(at)];
        n += entry.pointCount;
        at = entry.next;
    }
    return n;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const {
    int32_t p = 0;
    const PhysicsManifold* entry = ContactOf(currentContact, instance) ? FindPoint(currentContact, n, &p) : nullptr;
    if (entry == nullptr) return false;
    // The entry's distance from the start of manifolds is also the index of its report, as the two
    // arrays run in parallel.
    const b2Vec2 point = WorldManifold(*entry, reports[static_cast<size_t>(entry - manifolds.data())]).points[p];
    // From Box2D's units back to the room's. On failure above, x and y are left as they were.
    const float k = 1.0f / scale;
    *x = point.x * k;
    *y = point.y * k;
    return true;
}

// The normal belongs to the manifold holding point n and runs from its fixture A towards fixture
// B. It is not turned round for the asking instance, and being a direction it is not scaled.
bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const {
    int32_t p = 0;
    const PhysicsManifold* entry = ContactOf(currentContact, instance) ? FindPoint(currentContact, n, &p) : nullptr;
    if (entry == nullptr) return false;
    const b2Vec2 normal = WorldManifold(*entry, reports[static_cast<size_t>(entry - manifolds.data())]).normal;
    *x = normal.x;
    *y = normal.y;
    return true;
}

// ---- Bodies -----------------------------------------------------------------------------

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY) {
    bool fatal = false;
    const b2Shape* shape = fixture->FinishShape(instance, &fatal);
    if (shape == nullptr) return -1;
    if (world->IsLocked()) return -1;
    // Kept to see whether CategoryForObject below changes any mask.
    uint32_t masksBefore[PHYSICS_CATEGORY_COUNT];
    for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i) masksBefore[i] = slots[i].mask;
    const int32_t slot = CategoryForObject(instance->objectIndex);
    // The bodies already bound need new words only when this binding widened a slot's mask (the
    // first body of an object among its partners); later bodies of the same objects change nothing.
    bool widened = false;
    for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i) widened = widened || masksBefore[i] != slots[i].mask;
    // A copy, so the shape, filter words and corrected density set here do not alter the caller's
    // fixture, which can be bound again.
    b2FixtureDef def = fixture->def;
    def.shape = shape;
    def.userData = slot >= 0 ? PhysicsAdapter_CategoryData(slots[slot].category, slots[slot].mask)
                             : PhysicsAdapter_CategoryData(0, 0);
    if (!Physics_Finite(def.density) || def.density < 0.0f) def.density = 0.0f;
    if (instance->physicsBody != nullptr) {
        b2Fixture* made = instance->physicsBody->body->CreateFixture(&def);
        if (widened) RefreshFilters();
        return instance->physicsBody->AddFixture(made);
    }
    b2BodyDef body;
    if (fixture->def.density > 0.0f) body.type = b2_dynamicBody;
    else if (fixture->kinematic) body.type = b2_kinematicBody;
    else body.type = b2_staticBody;
    // Instances measure angles in degrees and with the opposite sign to Box2D's radians: an
    // imageAngle of 90 becomes minus half pi.
    const float angle = -instance->imageAngle * PHYSICS_PI / 180.0f;
    float rx = 0.0f, ry = 0.0f;
    if (offsetX != 0.0f || offsetY != 0.0f) {
        rx = offsetX * std::cos(angle) - offsetY * std::sin(angle);
        ry = offsetX * std::sin(angle) + offsetY * std::cos(angle);
    }
    body.angle = angle;
    body.position.Set((instance->x - rx) * scale, (instance->y - ry) * scale);
    if (!Physics_Finite(body.position) || !Physics_Finite(body.angle)) {
        char text[256];
        std::snprintf(text, sizeof text, "Cannot make a physics body for %s: its position or angle is not a number",
                      Object_Name(instance->objectIndex));
        Error_Report(text, false);
        return -1;
    }
    // A damping that is negative or not a number becomes 0.
    body.linearDamping = Physics_Finite(fixture->linearDamping) && fixture->linearDamping > 0.0f ? fixture->linearDamping : 0.0f;
    body.angularDamping =
        Physics_Finite(fixture->angularDamping) && fixture->angularDamping > 0.0f ? fixture->angularDamping : 0.0f;
    body.allowSleep = true;
    body.awake = fixture->awake;
    // Has to be set before the CPhysicsBody is constructed, because Link reads the instance back
    // from the body.
    body.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    b2Body* made = world->CreateBody(&body);
    b2Fixture* first = made->CreateFixture(&def);
    auto* record = new CPhysicsBody(this, made, slot, offsetX, offsetY);
    instance->physicsBody = record;
    const int32_t id = record->AddFixture(first);
    // The new fixture already has its final words. The refresh is for bodies bound earlier, whose
    // slot masks have just gained a bit.
    if (widened) RefreshFilters();
    return id;
}

void CPhysicsWorld::DestroyBody(CPhysicsBody* record) { delete record; }

void CPhysicsWorld::DeleteJoint(int32_t id) { PhysicsJoint_Delete(this, id); }

void CPhysicsWorld::DestroyAllJoints() { PhysicsJoint_DeleteAllOf(this); }

// Asks whether the instance's fixtures would touch the other's if its body stood at x, y and
// angle, given in Box2D's units and radians. Nothing is moved, and filter categories are not
// consulted.
bool CPhysicsWorld::TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle) const {
    if (instance->physicsBody == nullptr || other->physicsBody == nullptr) return false;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle)) return false;
    const b2Transform at(b2Vec2(x, y), b2Rot(angle));
    const b2Body* theirs = other->physicsBody->body;
    for (const b2Fixture* s = instance->physicsBody->body->GetFixtureList(); s != nullptr; s = s->GetNext())
        for (const b2Fixture* f = theirs->GetFixtureList(); f != nullptr; f = f->GetNext())
            if (b2TestOverlap(s->GetShape(), 0, f->GetShape(), 0, at, theirs->GetTransform())) return true;
    return false;
}

// The caller's bits are numbered differently from Box2D's, so each is translated; other bits are
// ignored. The renderer's flags go back to 0 afterwards, leaving it drawing nothing until the next
// call.
void CPhysicsWorld::DrawDebug(uint32_t flags) {
    uint32 draw = 0;
    if (flags & 1) draw |= b2Draw::e_shapeBit;
    if (flags & 2) draw |= b2Draw::e_jointBit;
    if (flags & 4) draw |= b2Draw::e_centerOfMassBit;
    if (flags & 8) draw |= b2Draw::e_aabbBit;
    if (flags & 64) draw |= b2Draw::e_pairBit;
    debugRender->SetFlags(draw);
    if (draw != 0 && !world->IsLocked()) world->DebugDraw();
    debugRender->SetFlags(0);
}

// ---- Body records ------------------------------------------------------------------------

CPhysicsBody::CPhysicsBody(CPhysicsWorld* world_, b2Body* body_, int32_t slot, float offsetX_, float offsetY_)
    : world(world_), body(body_), offsetX(offsetX_), offsetY(offsetY_), previousX(body_->GetPosition().x),
      previousY(body_->GetPosition().y), categorySlot(slot) {
    // Comes after the initialisers because Link reads the body and offsets from this record. The
    // previous position starts at the current one, so there is no movement before the first step.
    world->Link(this);
}

// The record owns its b2Body. Box2D does not destroy bodies while it is stepping, so this must not
// run from a contact call-back. The instance's pointer to the record is left for the caller to
// clear.
CPhysicsBody::~CPhysicsBody() {
    world->Unlink(this);
    // Joints first (and gear joints that lean on them), then the fixtures leave the waiting contacts,
    // then the body.
    while (b2JointEdge* edge = body->GetJointList()) {
        CPhysicsJoint* wrapper = PhysicsJoint_FindByJoint(edge->joint);
        // Joints with a wrapper go through PhysicsJoint_Delete, so that the wrapper does not
        // outlive the joint; bare ones go directly. Each pass has to shorten the body's joint
        // list, or the loop would not end.
        if (wrapper != nullptr) PhysicsJoint_Delete(world, wrapper->id);
        else world->world->DestroyJoint(edge->joint);
    }
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) world->ForgetFixture(f);
    world->world->DestroyBody(body);
}

// Ids count up and are not reused within a body, so an old id cannot come to mean a newer fixture.
// A null fixture still uses up an id, which FindFixture then does not find.
int32_t CPhysicsBody::AddFixture(b2Fixture* fixture) {
    const int32_t id = nextFixtureId++;
    if (fixture != nullptr && fixture->GetBody() == body) fixtures.emplace_back(id, fixture);
    return id;
}

b2Fixture* CPhysicsBody::FindFixture(int32_t id) const {
    for (const auto& [key, fixture] : fixtures)
        if (key == id) return fixture;
    return nullptr;
}

// False for an unknown id or while the world is stepping. Waiting contacts forget the fixture
// before it is destroyed, since they take its radius from the shape. The body stays, even without
// fixtures.
bool CPhysicsBody::RemoveFixture(int32_t id) {
    for (auto it = fixtures.begin(); it != fixtures.end(); ++it) {
        if (it->first != id) continue;
        if (world->world->IsLocked()) return false;
        world->ForgetFixture(it->second);
        body->DestroyFixture(it->second);
        fixtures.erase(it);
        return true;
    }
    return false;
}

// Takes Box2D's units, not room units. The body jumps there with its angle and velocity kept, and
// is woken so that its contacts are looked at again.
void CPhysicsBody::SetPosition(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return Physics_Refused("physics: position is not a number");
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    body->SetAwake(true);
}

// The degrees are used with Box2D's sign: 90 here sets half pi, and UpdateInstances then gives the
// instance an imageAngle of -90.
void CPhysicsBody::SetRotation(float degrees) {
    const float a = degrees * PHYSICS_PI / 180.0f;
    if (!std::isfinite(a)) return Physics_Refused("physics: rotation is not a number");
    body->SetTransform(body->GetPosition(), a);
    body->SetAwake(true);
}

void CPhysicsBody::SetLinearVelocity(float vx, float vy) {
    if (!std::isfinite(vx) || !std::isfinite(vy)) return Physics_Refused("physics: velocity is not a number");
    // Box2D ignores velocity on static bodies, so one asked to move becomes kinematic. A zero
    // velocity leaves it static.
    if (vx * vx + vy * vy > 0.0f && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) {
        if (vx != 0.0f || vy != 0.0f) body->SetAwake(true);
        body->SetLinearVelocity(b2Vec2(vx, vy));
    }
    body->SetAwake(true);
}

void CPhysicsBody::SetAngularVelocity(float degreesPerSecond) {
    const float w = degreesPerSecond * PHYSICS_PI / 180.0f;
    if (!std::isfinite(w)) return Physics_Refused("physics: angular velocity is not a number");
    // Unlike in SetLinearVelocity, a static body stays static here and the speed has no effect on
    // it.
    if (body->GetType() != b2_staticBody) {
        if (w != 0.0f) body->SetAwake(true);
        body->SetAngularVelocity(w);
    }
    body->SetAwake(true);
}
