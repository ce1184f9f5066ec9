/*
 * Implements the physics built-ins that game scripts call, on top of Box2D and a particle system.
 * A built-in reads its values from args, looks up what it works on (the current room's world, a
 * fixture template, a joint, a particle group or the calling instance's body) and gives up,
 * usually with a report, when that is absent. Room positions and lengths are as a rule multiplied
 * by the world's scale on the way in and divided by it on the way out. A world has to exist before
 * sized shapes, bindings, joints or particles. InitPhysicsFunctions enters the built-ins in the
 * function table.
 */
#include "physics/Function_Physics.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "asset/Sprite_Class.h"
#include "asset/Sprite_Main.h"
#include "core/Error.h"
#include "core/Error_Report.h"
#include "core/FrameTimer.h"
#include "core/Function.h"
#include "core/Game_Header.h"
#include "core/Number_Checked.h"
#include "data/Buffer_Manager.h"
#include "data/DS_List.h"
#include "data/DS_Tables.h"
#include "data/IBuffer.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "physics/Physics_Debug.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_Particles.h"
#include "physics/Physics_World.h"
#include "world/Instance_Class.h"
#include "world/Instance_Designate.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Self_Kind.h"

namespace {

// These texts are shared by several built-ins; NeedWorld uses the first one unless its caller
// passes another.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoJoint = "A joint does not exist";

// It returns nothing, so a built-in can leave with "return Report(...)" in one statement. The
// caller carries on after it, so code that reports must also return by itself before it touches
// what was not found.
void Report(const char* text) { Error_Report(text, false); }

CPhysicsWorld* World() { return Physics_CurrentWorld(); }

// The world, or a report and none.
CPhysicsWorld* NeedWorld(const char* message = kNoWorld) {
    CPhysicsWorld* w = World();
    if (w == nullptr) Report(message);
    return w;
}

// The target walks below pass over instances that are deactivated or marked as deleted, so a
// built-in aimed at an object or the room does not touch them.
bool Live(const CInstance* i) { return i != nullptr && !i->markedDeleted && !i->deactivated; }

// Visits the instances a target names: -1 self, -3 the room, an id, else an object and its
// descendants. False when an id names no instance.
template <typename Visit>
bool ForTargets(int32_t target, CInstance* self, Visit visit) {
    if (target == -1) {
        // A self that is not an instance is passed over and still counts as success, so the caller
        // reports nothing. Self is not tested with Live here.
        if (Self_IsInstance(self)) visit(self);
        return true;
    }
    if (target == -3) {
        if (g_RunRoom == nullptr) return true;
        for (CInstance* i = g_RunRoom->active.first; i != nullptr;) {
            // The next instance is read before the visit, so the walk can go on even if the visit
            // takes this one out of the list.
            CInstance* next = i->next;
            // A visitor answers true to go on and false to stop; stopping early still counts as a
            // valid target.
            if (Live(i) && !visit(i)) break;
            i = next;
        }
        return true;
    }
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* i = Instance_Designated(target, self, nullptr);
        // This is the one path that answers false: an id that finds nothing, or finds an instance
        // that is not live. The visitor's answer does not matter here, as there is nothing more to
        // visit.
        if (!Live(i)) return false;
        visit(i);
        return true;
    }
    // An unknown object is treated like an object without instances: nothing is visited and no
    // failure is given, so a caller that needs an instance has to notice that its visitor did not
    // run.
    CObjectType* type = Object_Lookup(target);
    if (type == nullptr) return true;
    // The recursive list holds the instances of descendants as well, so one pass is enough. Its
    // links are read ahead as in the room walk.
    for (SLinkedListNode* n = type->instancesRecursive.first; n != nullptr;) {
        SLinkedListNode* next = n->next;
        if (Live(n->item) && !visit(n->item)) break;
        n = next;
    }
    return true;
}

// The one instance a joint's end names: self and other when they are instances, else as ForTargets
// finds them.
CInstance* FindOne(int32_t target, CInstance* self, CInstance* other) {
    if (target == DESIGNATE_SELF || target == DESIGNATE_OTHER) return Instance_Designated(target, self, other);
    CInstance* found = nullptr;
    // The other negative targets, such as -3 for the room, leave found at null: a joint needs one
    // definite instance.
    if (target >= 0)
        ForTargets(target, self, [&](CInstance* i) {
            // Answering false ends the walk, so for an object the first live instance in its list
            // is taken.
            found = i;
            return false;
        });
    return found;
}

// The game's angles are in degrees and Box2D's in radians: 180 becomes PHYSICS_PI and back.
float Degrees(float radians) { return radians * 180.0f / PHYSICS_PI; }
float Radians(float degrees) { return degrees * PHYSICS_PI / 180.0f; }

// ---- World -------------------------------------------------------------------------------

BUILTIN_DEFINITION(physics_world_create) {
    if (g_RunRoom == nullptr) return Report("No room is available to create a physics world for");
    const float scale = QBGetFloat(args, 0);
    // Written as a negated comparison, so NaN fails it as well as zero and negative values. The
    // scale must stay above zero because later code divides by it to get back to room units.
    if (!(scale > 0.0f) || !std::isfinite(scale)) return Report("physics_world_create: the scale must be a positive number");
    const int32_t speed = Physics_StepsPerSecond(g_RunRoom);
    // A room keeps the world it has: a second call changes only the scale and the step speed. What
    // was already placed with the old scale is not converted here, and the gravity is not touched.
    if (CPhysicsWorld* w = g_RunRoom->physicsWorld) {
        w->scale = scale;
        w->updateSpeed = speed;
    } else {
        g_RunRoom->physicsWorld = new CPhysicsWorld(scale, speed);
    }
}

// Tells a missing room from a missing world, with a report for each. Null means the report has
// already gone out, so callers just return.
CPhysicsWorld* RoomWorld() {
    if (g_RunRoom == nullptr) {
        Report("No room is available to create a physics world for");
        return nullptr;
    }
    return NeedWorld();
}

BUILTIN_DEFINITION(physics_world_gravity) {
    CPhysicsWorld* w = RoomWorld();
    const float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1);
    if (w == nullptr) return;
    // The values go to SetGravity without the scale. A NaN would spread through the velocity of
    // the bodies it acts on at the next step, so it is stopped here.
    if (!std::isfinite(x) || !std::isfinite(y)) return Report("physics_world_gravity: gravity is not a number");
    w->SetGravity(x, y);
}

BUILTIN_DEFINITION(physics_world_update_speed) {
    if (CPhysicsWorld* w = RoomWorld()) w->updateSpeed = QBGetInt32(args, 0);
}

BUILTIN_DEFINITION(physics_world_update_iterations) {
    if (CPhysicsWorld* w = RoomWorld()) w->iterations = QBGetInt32(args, 0);
}

BUILTIN_DEFINITION(physics_pause_enable) {
    // World is used instead of NeedWorld because this report carries the built-in's name. Pausing
    // only sets a flag on the world; its bodies and joints stay as they are.
    CPhysicsWorld* w = World();
    if (w == nullptr) return Report("physics_pause_enable() The current room does not have a physics world representation");
    w->paused = QBGetBool(args, 0);
}

BUILTIN_DEFINITION(physics_world_draw_debug) {
    if (CPhysicsWorld* w = NeedWorld()) w->DrawDebug(QBGetUint32(args, 0));
}

// ---- Fixture templates ------------------------------------------------------------------------

CPhysicsFixture* NeedFixture(TypedValue* args) {
    // The template's id is the first argument of the built-ins that use this helper, so their own
    // values start at index 1.
    CPhysicsFixture* f = PhysicsFixture_Find(QBGetInt32(args, 0));
    if (f == nullptr) Report(kNoFixture);
    return f;
}

// The id is how scripts refer to the template from here on, in the setters, in binding and in
// deleting.
BUILTIN_DEFINITION(physics_fixture_create) { Builtin_SetReal(result, PhysicsFixture_Create()->id); }

// Makes a built-in that changes one thing on a template. The statement may use f and args and runs
// only when the template exists. No world is looked up, so this suits only values that need no
// scale; shapes with a size are written out below.
#define FIXTURE_SETTER(name, statement)                  \
    BUILTIN_DEFINITION(name) {                           \
        if (CPhysicsFixture* f = NeedFixture(args)) {    \
            statement;                                   \
        }                                                \
    }

// Kinematic takes no value, so these setters can turn it on but not off again. Density,
// restitution, friction, group and sensor go into the Box2D fixture definition, the others into
// the template itself. The collision group is cut to 16 bits: 70000 would be stored as 4464.
FIXTURE_SETTER(physics_fixture_set_kinematic, f->kinematic = true)
FIXTURE_SETTER(physics_fixture_set_awake, f->awake = QBGetBool(args, 1))
FIXTURE_SETTER(physics_fixture_set_density, f->def.density = QBGetFloat(args, 1))
FIXTURE_SETTER(physics_fixture_set_restitution, f->def.restitution = QBGetFloat(args, 1))
FIXTURE_SETTER(physics_fixture_set_friction, f->def.friction = QBGetFloat(args, 1))
FIXTURE_SETTER(physics_fixture_set_collision_group, f->def.filter.groupIndex = static_cast<int16_t>(QBGetInt32(args, 1)))
FIXTURE_SETTER(physics_fixture_set_sensor, f->def.isSensor = QBGetBool(args, 1))
FIXTURE_SETTER(physics_fixture_set_linear_damping, f->linearDamping = QBGetFloat(args, 1))
FIXTURE_SETTER(physics_fixture_set_angular_damping, f->angularDamping = QBGetFloat(args, 1))
FIXTURE_SETTER(physics_fixture_set_polygon_shape, f->SetPolygonShape())
FIXTURE_SETTER(physics_fixture_set_chain_shape, f->SetChainShape(QBGetBool(args, 1)))

void ZeroSize(const char* name, int32_t id) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: fixture %d: a shape needs a size above zero", name, id);
    Report(text);
}

BUILTIN_DEFINITION(physics_fixture_set_circle_shape) {
    CPhysicsFixture* f = NeedFixture(args);
    // The world is looked up only when the template was found, so at most one report goes out, and
    // a world that is not null also proves that f is not null. The box, edge and point built-ins
    // below rely on the same order.
    CPhysicsWorld* w = f != nullptr ? NeedWorld() : nullptr;
    if (w == nullptr) return;
    // The size is converted when the shape is set: with a scale of 0.1 a radius of 32 is handed
    // over as 3.2. A later change of the world's scale does not reach a template that already has
    // its shape.
    if (!f->SetCircleShape(QBGetFloat(args, 1) * w->scale)) ZeroSize("physics_fixture_set_circle_shape", f->id);
}

BUILTIN_DEFINITION(physics_fixture_set_box_shape) {
    CPhysicsFixture* f = NeedFixture(args);
    CPhysicsWorld* w = f != nullptr ? NeedWorld() : nullptr;
    if (w == nullptr) return;
    if (!f->SetBoxShape(QBGetFloat(args, 1) * w->scale, QBGetFloat(args, 2) * w->scale))
        ZeroSize("physics_fixture_set_box_shape", f->id);
}

BUILTIN_DEFINITION(physics_fixture_set_edge_shape) {
    CPhysicsFixture* f = NeedFixture(args);
    CPhysicsWorld* w = f != nullptr ? NeedWorld() : nullptr;
    if (w == nullptr) return;
    // All four coordinates of the two end points take the same scale.
    const float s = w->scale;
    if (!f->SetEdgeShape(QBGetFloat(args, 1) * s, QBGetFloat(args, 2) * s, QBGetFloat(args, 3) * s, QBGetFloat(args, 4) * s))
        ZeroSize("physics_fixture_set_edge_shape", f->id);
}

BUILTIN_DEFINITION(physics_fixture_add_point) {
    CPhysicsFixture* f = NeedFixture(args);
    CPhysicsWorld* w = f != nullptr ? NeedWorld() : nullptr;
    if (w == nullptr) return;
    bool concave = false;
    // AddPoint fails in two ways, told apart by concave: the new point would break the polygon's
    // form, or the template cannot take a point at all (the last report below).
    if (f->AddPoint(QBGetFloat(args, 1) * w->scale, QBGetFloat(args, 2) * w->scale, &concave)) return;
    if (concave) {
        // A runtime error the game survives: the point is refused and the polygon stays as it was.
        char text[160];
        std::snprintf(text, sizeof text, "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", f->id);
        Report(text);
        return;
    }
    Report("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

BUILTIN_DEFINITION(physics_fixture_delete) { PhysicsFixture_Delete(QBGetInt32(args, 0)); }

int32_t BindFixture(int32_t templateId, int32_t target, CInstance* self, float ox, float oy) {
    CPhysicsFixture* f = PhysicsFixture_Find(templateId);
    if (f == nullptr) {
        Report(kNoFixture);
        return -1;
    }
    // Checked after the template, so when both are missing only the template is reported.
    CPhysicsWorld* w = World();
    if (w == nullptr) {
        Report("Cannot bind a fixture if no physics world exists for the current room");
        return -1;
    }
    // Stays -1 when the target is valid but has no live instance.
    int32_t id = -1;
    if (!ForTargets(target, self, [&](CInstance* i) {
            // The template is bound once for each instance visited, and id is overwritten each
            // time: for an object with three live instances the script gets the id of the third
            // binding.
            id = w->BindFixture(f, i, ox, oy);
            return true;
        }))
        Report("  is not valid.");
    return id;
}

BUILTIN_DEFINITION(physics_fixture_bind) {
    // The plain form is the extended one with an offset of zero.
    Builtin_SetReal(result, BindFixture(QBGetInt32(args, 0), Instance_TargetArgument(args, 1), self, 0.0f, 0.0f));
}

BUILTIN_DEFINITION(physics_fixture_bind_ext) {
    Builtin_SetReal(result, BindFixture(QBGetInt32(args, 0), Instance_TargetArgument(args, 1), self, QBGetFloat(args, 2), QBGetFloat(args, 3)));
}

// ---- Bodies ---------------------------------------------------------------------------------

CPhysicsBody* NeedBody(CInstance* self) {
    // A caller without an instance is reported in the same way as an instance without a body.
    CPhysicsBody* b = self != nullptr ? self->physicsBody : nullptr;
    if (b == nullptr) Report(kNoBody);
    return b;
}

// Box2D has no way back from NaN or infinity once it is in a body's position or velocity, so the
// four numbers are tested together before any of them is used.
bool Finite4(float a, float b, float c, float d) {
    if (std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d)) return true;
    Report("physics: a point or vector is not a number");
    return false;
}

// Two choices in one value: whether the vector acts as a force or an impulse, and whether point
// and vector are given in the room's frame or the body's own.
enum class Apply { Force, Impulse, LocalForce, LocalImpulse };

void ApplyAt(CInstance* self, TypedValue* args, Apply how) {
    CPhysicsBody* record = NeedBody(self);
    CPhysicsWorld* w = record != nullptr ? NeedWorld() : nullptr;
    if (w == nullptr) return;
    // Only the point is a room position and takes the scale; the force or impulse itself is passed
    // on as given.
    const float x = QBGetFloat(args, 0) * w->scale, y = QBGetFloat(args, 1) * w->scale;
    const float vx = QBGetFloat(args, 2), vy = QBGetFloat(args, 3);
    if (!Finite4(x, y, vx, vy)) return;
    b2Body* b = record->body;
    b2Vec2 point(x, y), vector(vx, vy);
    if (how == Apply::LocalForce || how == Apply::LocalImpulse) {
        // Local values turn with the body: for a body turned by 90 degrees the local vector (1, 0)
        // becomes (0, 1). The point is also moved by the body's position, which a direction must
        // not be, hence the two different calls.
        point = b->GetWorldPoint(point);
        vector = b->GetWorldVector(vector);
    }
    // A force is gathered and acts over the next step, while an impulse changes the velocity at
    // once. The last argument wakes a sleeping body, which would otherwise ignore the call.
    if (how == Apply::Force || how == Apply::LocalForce) b->ApplyForce(vector, point, true);
    else b->ApplyLinearImpulse(vector, point, true);
}

BUILTIN_DEFINITION(physics_apply_force) { ApplyAt(self, args, Apply::Force); }
BUILTIN_DEFINITION(physics_apply_impulse) { ApplyAt(self, args, Apply::Impulse); }
BUILTIN_DEFINITION(physics_apply_local_force) { ApplyAt(self, args, Apply::LocalForce); }
BUILTIN_DEFINITION(physics_apply_local_impulse) { ApplyAt(self, args, Apply::LocalImpulse); }

BUILTIN_DEFINITION(physics_apply_torque) {
    CPhysicsBody* record = NeedBody(self);
    const float t = QBGetFloat(args, 0);
    // A torque that is not finite is dropped without a report. No scale is involved, so the world
    // is not looked up.
    if (record != nullptr && std::isfinite(t)) record->body->ApplyTorque(t, true);
}

BUILTIN_DEFINITION(physics_apply_angular_impulse) {
    CPhysicsBody* record = NeedBody(self);
    // Unlike the torque above, this also asks for a current world, though only for its report.
    if (record == nullptr || NeedWorld() == nullptr) return;
    const float t = QBGetFloat(args, 0);
    if (std::isfinite(t)) record->body->ApplyAngularImpulse(t, true);
}

BUILTIN_DEFINITION(physics_mass_properties) {
    CPhysicsBody* record = NeedBody(self);
    CPhysicsWorld* w = record != nullptr ? NeedWorld() : nullptr;
    if (w == nullptr) return;
    b2MassData data;
    data.mass = QBGetFloat(args, 0);
    // The centre is given relative to the body's origin and is scaled as a length; mass and
    // inertia are passed on unscaled.
    data.center.Set(QBGetFloat(args, 1) * w->scale, QBGetFloat(args, 2) * w->scale);
    data.I = QBGetFloat(args, 3);
    if (!Finite4(data.mass, data.center.x, data.center.y, data.I)) return;
    // Box2D refuses an inertia that leaves nothing about the centre of mass; a mass not above 0 counts
    // as 1 there.
    const float mass = data.mass > 0.0f ? data.mass : 1.0f;
    // Box2D takes the inertia about the body's origin and subtracts mass times the squared
    // distance of the centre. With mass 2 and a centre one unit away that is 2, so an inertia of 2
    // or less is refused. An inertia of 0 skips the test, as Box2D then does no such subtraction.
    if (data.I > 0.0f && data.I - mass * b2Dot(data.center, data.center) <= 0.0f)
        return Report("physics_mass_properties: the inertia is too small for this mass and centre");
    // Box2D does not let a body's mass change while its world is stepping, so a call made from
    // inside a step does nothing.
    if (record->body->GetWorld()->IsLocked()) return;
    record->body->SetMassData(&data);
}

BUILTIN_DEFINITION(physics_draw_debug) {
    if (NeedWorld() == nullptr) return;
    // The drawing gets the inverse of the scale, which brings Box2D units back to room units. An
    // instance without a body simply draws nothing.
    if (self != nullptr && self->physicsBody != nullptr) PhysicsBody_DrawDebug(self->physicsBody, 1.0f / World()->scale);
}

BUILTIN_DEFINITION(physics_test_overlap) {
    // The answer is set before anything can fail, so the early returns below leave 0, no overlap.
    Builtin_SetReal(result, 0);
    CPhysicsBody* record = NeedBody(self);
    int32_t target = Instance_TargetArgument(args, 3);
    // Self is turned into its id, so that ForTargets takes the id path, where a self that is not
    // live is an invalid target instead of being visited unchecked.
    if (target == -1 && self != nullptr) target = self->id;
    CPhysicsWorld* w = record != nullptr ? NeedWorld() : nullptr;
    if (w == nullptr) return;
    // The position and angle are the ones to test with, in place of the body's present ones; they
    // are converted like other room values.
    const float x = QBGetFloat(args, 0) * w->scale, y = QBGetFloat(args, 1) * w->scale, a = Radians(QBGetFloat(args, 2));
    bool hit = false;
    if (!ForTargets(target, self, [&](CInstance* i) {
            hit = w->TestOverlap(self, i, x, y, a);
            // The walk goes on only while nothing was hit, so for an object the first overlap
            // decides.
            return !hit;
        }))
        return Report("physics_test_overlap:   is not valid.");
    Builtin_SetReal(result, hit ? 1 : 0);
}

BUILTIN_DEFINITION(physics_remove_fixture) {
    // The answer is -1 when no visited instance has a body, 1 when the fixture was removed and 0
    // when the body did not have it.
    Builtin_SetReal(result, -1);
    if (World() == nullptr) return Report("Cannot bind a fixture if no physics world exists for the current room");
    const int32_t id = QBGetInt32(args, 1);
    double answer = -1;
    if (!ForTargets(Instance_TargetArgument(args, 0), self, [&](CInstance* i) {
            // With several instances the fixture is removed from each of them that has it, but the
            // answer is that of the last one with a body.
            if (i->physicsBody != nullptr) answer = i->physicsBody->RemoveFixture(id) ? 1 : 0;
            return true;
        }))
        Report("  is not valid.");
    Builtin_SetReal(result, answer);
}

// Lets one getter and one setter serve the three properties below.
enum class Material { Friction, Density, Restitution };

void GetMaterial(TypedValue& result, CInstance* self, TypedValue* args, Material m) {
    CPhysicsBody* record = NeedBody(self);
    // A missing body answers -1 and a fixture id unknown to the body answers 0, so a script can
    // tell the two apart.
    if (record == nullptr) return Builtin_SetReal(result, -1);
    const b2Fixture* f = record->FindFixture(QBGetInt32(args, 0));
    float v = 0.0f;
    if (f != nullptr) v = m == Material::Friction ? f->GetFriction() : m == Material::Density ? f->GetDensity() : f->GetRestitution();
    Builtin_SetReal(result, v);
}

void SetMaterial(TypedValue& result, CInstance* self, TypedValue* args, Material m) {
    // The result is 0 whether or not the value was set.
    Builtin_SetReal(result, 0);
    CPhysicsBody* record = NeedBody(self);
    if (record == nullptr) return;
    b2Fixture* f = record->FindFixture(QBGetInt32(args, 0));
    const float v = QBGetFloat(args, 1);
    if (f == nullptr) return;
    // Box2D accepts no density below zero. Friction and restitution only have to be finite
    // numbers.
    if (!std::isfinite(v) || (m == Material::Density && v < 0.0f))
        return Report("physics: a fixture's material value must be a number (a density not below 0)");
    // Box2D does not work out a body's mass again when a density changes, so the density case
    // follows it with ResetMassData, which also replaces a mass given through
    // physics_mass_properties. Both are left out while the world is stepping.
    if (m == Material::Friction) f->SetFriction(v);
    else if (m == Material::Restitution) f->SetRestitution(v);
    else if (!record->body->GetWorld()->IsLocked()) f->SetDensity(v), record->body->ResetMassData();
}

BUILTIN_DEFINITION(physics_get_friction) { GetMaterial(result, self, args, Material::Friction); }
BUILTIN_DEFINITION(physics_get_density) { GetMaterial(result, self, args, Material::Density); }
BUILTIN_DEFINITION(physics_get_restitution) { GetMaterial(result, self, args, Material::Restitution); }
BUILTIN_DEFINITION(physics_set_friction) { SetMaterial(result, self, args, Material::Friction); }
BUILTIN_DEFINITION(physics_set_density) { SetMaterial(result, self, args, Material::Density); }
BUILTIN_DEFINITION(physics_set_restitution) { SetMaterial(result, self, args, Material::Restitution); }

// ---- Joints ---------------------------------------------------------------------------------

struct JointBodies {
    // Filled in by ResolveBodies and to be used only after it answered true, as a failure can
    // leave it partly filled. It owns nothing: world and bodies belong to the room and its
    // instances.
    CPhysicsWorld* world = nullptr;
    b2Body* a = nullptr;
    b2Body* b = nullptr;
};

// Resolves the two instances of a creation built-in; false after a report.
bool ResolveBodies(const char* name, TypedValue* args, CInstance* self, CInstance* other, JointBodies* out) {
    char text[200];
    const int32_t first = Instance_TargetArgument(args, 0), second = Instance_TargetArgument(args, 1);
    // The first end is resolved and reported before the second is tried, so one call gives one
    // report.
    CInstance* i1 = FindOne(first, self, other);
    if (i1 == nullptr) {
        std::snprintf(text, sizeof text, "Unable to find instance: %d", first);
        Report(text);
        return false;
    }
    CInstance* i2 = FindOne(second, self, other);
    if (i2 == nullptr) {
        std::snprintf(text, sizeof text, "Unable to find instance: %d", second);
        Report(text);
        return false;
    }
    CPhysicsWorld* w = World();
    // The three lookups fail together, but a missing world is the better explanation and is
    // reported in preference to a missing body.
    if (i1->physicsBody == nullptr || i2->physicsBody == nullptr || w == nullptr) {
        if (w != nullptr) {
            std::snprintf(text, sizeof text, "%s: An instance does not have an associated physics representation", name);
            Report(text);
        } else {
            Report(kNoWorld);
        }
        return false;
    }
    // Box2D cannot add a joint while it is stepping the world. This case gives no report: the
    // built-in just keeps its answer of -1.
    if (w->world->IsLocked()) return false;
    out->world = w;
    out->a = i1->physicsBody->body;
    out->b = i2->physicsBody->body;
    // A joint joins bodies of one world.
    if (out->a->GetWorld() != w->world || out->b->GetWorld() != w->world) {
        Report(kNoWorld);
        return false;
    }
    // Box2D ends the process on a joint whose two ends are one body.
    if (out->a == out->b) {
        std::snprintf(text, sizeof text, "%s: a joint needs two different instances", name);
        Report(text);
        return false;
    }
    // Sleeping bodies are not simulated, so without this a joint between two of them would have no
    // effect until something else woke them.
    out->a->SetAwake(true);
    out->b->SetAwake(true);
    return true;
}

// Checks the arguments from up to but not including to. The distance joint passes 2 and 6, which
// covers its four coordinates and leaves out the flag at index 6.
bool FiniteArgs(const char* name, TypedValue* args, int from, int to) {
    for (int i = from; i < to; ++i)
        if (!std::isfinite(QBGetFloat(args, i))) {
            char text[160];
            std::snprintf(text, sizeof text, "%s: an argument is not a number", name);
            Report(text);
            return false;
        }
    return true;
}

// A creation that gave no joint answers -1, the same value the built-ins set before their checks.
void Created(TypedValue& result, CPhysicsJoint* joint) { Builtin_SetReal(result, joint != nullptr ? joint->id : -1); }

BUILTIN_DEFINITION(physics_joint_distance_create) {
    // The joint built-ins set -1 first, so that each refusal after this line can simply return.
    Builtin_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies("physics_joint_distance_create", args, self, other, &jb) ||
        !FiniteArgs("physics_joint_distance_create", args, 2, 6))
        return;
    const float s = jb.world->scale;
    const b2Vec2 a1(QBGetFloat(args, 2) * s, QBGetFloat(args, 3) * s), a2(QBGetFloat(args, 4) * s, QBGetFloat(args, 5) * s);
    b2DistanceJointDef def;
    // Initialize takes the anchors as world points and sets the joint's length to their present
    // distance, so the bodies are held as far apart as they are when the joint is made.
    def.Initialize(jb.a, jb.b, a1, a2);
    def.collideConnected = QBGetBool(args, 6);
    Created(result, PhysicsJoint_Create(jb.world, def, PhysicsJointKind::Distance));
}

BUILTIN_DEFINITION(physics_joint_rope_create) {
    Builtin_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies("physics_joint_rope_create", args, self, other, &jb) ||
        !FiniteArgs("physics_joint_rope_create", args, 2, 7))
        return;
    const float s = jb.world->scale;
    const b2Vec2 a1(QBGetFloat(args, 2) * s, QBGetFloat(args, 3) * s), a2(QBGetFloat(args, 4) * s, QBGetFloat(args, 5) * s);
    const float length = QBGetFloat(args, 6) * s;
    // Tested after the scaling, so a length that shrinks to zero in Box2D units is refused too.
    if (!(length > 0.0f)) return Report("physics_joint_rope_create: the maximum length must be above zero");
    // The rope is made through the adapter from anchors in each body's own frame, so the room
    // points are converted with GetLocalPoint. The finished joint is then wrapped in a record,
    // where the other kinds have PhysicsJoint_Create do both.
    b2Joint* j = PhysicsAdapter_CreateRope(jb.world->world, jb.a, jb.b, jb.a->GetLocalPoint(a1), jb.b->GetLocalPoint(a2), length,
                                           QBGetBool(args, 7));
    Created(result, PhysicsJoint_Wrap(jb.world, j, PhysicsJointKind::Rope));
}

BUILTIN_DEFINITION(physics_joint_revolute_create) {
    Builtin_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies("physics_joint_revolute_create", args, self, other, &jb) ||
        !FiniteArgs("physics_joint_revolute_create", args, 2, 10))
        return;
    const float s = jb.world->scale;
    b2RevoluteJointDef def;
    // Initialize also takes the present angle between the bodies as the reference, so the two
    // limits below count from the pose the bodies have now.
    def.Initialize(jb.a, jb.b, b2Vec2(QBGetFloat(args, 2) * s, QBGetFloat(args, 3) * s));
    def.lowerAngle = Radians(QBGetFloat(args, 4));
    def.upperAngle = Radians(QBGetFloat(args, 5));
    // Box2D needs its limits in order. They are checked even when the limit is switched off, since
    // it could be switched on later.
    if (def.lowerAngle > def.upperAngle) return Report("physics_joint_revolute_create: the lower angle is above the upper angle");
    def.enableLimit = QBGetBool(args, 6);
    def.maxMotorTorque = QBGetFloat(args, 7);
    def.motorSpeed = QBGetFloat(args, 8);
    def.enableMotor = QBGetBool(args, 9);
    def.collideConnected = QBGetBool(args, 10);
    Created(result, PhysicsJoint_Create(jb.world, def, PhysicsJointKind::Revolute));
}

BUILTIN_DEFINITION(physics_joint_prismatic_create) {
    Builtin_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies("physics_joint_prismatic_create", args, self, other, &jb) ||
        !FiniteArgs("physics_joint_prismatic_create", args, 2, 12))
        return;
    const float s = jb.world->scale;
    b2Vec2 axis(QBGetFloat(args, 4), QBGetFloat(args, 5));
    // Normalize gives back the old length and scales the axis to length 1: (3, 4) gives 5 and the
    // axis (0.6, 0.8). A length near zero has no direction to keep. The axis is only a direction,
    // so it takes no scale.
    if (axis.Normalize() < b2_epsilon) return Report("physics_joint_prismatic_create: the axis has no direction");
    b2PrismaticJointDef def;
    def.Initialize(jb.a, jb.b, b2Vec2(QBGetFloat(args, 2) * s, QBGetFloat(args, 3) * s), axis);
    // The limits are distances along the axis from the present position, so they are scaled, while
    // the axis is not.
    def.lowerTranslation = QBGetFloat(args, 6) * s;
    def.upperTranslation = QBGetFloat(args, 7) * s;
    if (def.lowerTranslation > def.upperTranslation)
        return Report("physics_joint_prismatic_create: the lower translation is above the upper translation");
    def.enableLimit = QBGetBool(args, 8);
    def.maxMotorForce = QBGetFloat(args, 9);
    def.motorSpeed = QBGetFloat(args, 10);
    def.enableMotor = QBGetBool(args, 11);
    def.collideConnected = QBGetBool(args, 12);
    Created(result, PhysicsJoint_Create(jb.world, def, PhysicsJointKind::Prismatic));
}

BUILTIN_DEFINITION(physics_joint_pulley_create) {
    Builtin_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies("physics_joint_pulley_create", args, self, other, &jb) ||
        !FiniteArgs("physics_joint_pulley_create", args, 2, 11))
        return;
    const float s = jb.world->scale;
    // The ground anchors are fixed points in the room from which the two ropes hang.
    const b2Vec2 g1(QBGetFloat(args, 2) * s, QBGetFloat(args, 3) * s), g2(QBGetFloat(args, 4) * s, QBGetFloat(args, 5) * s);
    // The anchors on the bodies are given in each body's own frame, while Initialize expects world
    // points, so they are converted with the body's present position and angle.
    const b2Vec2 a1 = jb.a->GetWorldPoint(b2Vec2(QBGetFloat(args, 6), QBGetFloat(args, 7)));
    const b2Vec2 a2 = jb.b->GetWorldPoint(b2Vec2(QBGetFloat(args, 8), QBGetFloat(args, 9)));
    // Box2D keeps the first rope's length plus ratio times the second's constant: with a ratio of
    // 2 the first body moves two units for each unit of the second.
    const float ratio = QBGetFloat(args, 10);
    // Box2D needs a positive ratio and both ropes longer than its slop.
    if (!(ratio > b2_epsilon) || b2Distance(g1, a1) < b2_linearSlop || b2Distance(g2, a2) < b2_linearSlop)
        return Report("physics_joint_pulley_create: the ratio must be above zero and each rope must have a length");
    b2PulleyJointDef def;
    def.Initialize(jb.a, jb.b, g1, g2, a1, a2, ratio);
    def.collideConnected = QBGetBool(args, 11);
    Created(result, PhysicsJoint_Create(jb.world, def, PhysicsJointKind::Pulley));
}

BUILTIN_DEFINITION(physics_joint_wheel_create) {
    Builtin_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies("physics_joint_wheel_create", args, self, other, &jb) ||
        !FiniteArgs("physics_joint_wheel_create", args, 2, 11))
        return;
    const float s = jb.world->scale;
    b2Vec2 axis(QBGetFloat(args, 4), QBGetFloat(args, 5));
    // As for the prismatic joint, the axis must have a direction; this one is the line along which
    // the wheel's suspension moves.
    if (axis.Normalize() < b2_epsilon) return Report("physics_joint_wheel_create: the axis has no direction");
    const float frequency = QBGetFloat(args, 9), ratio = QBGetFloat(args, 10);
    // Zero is allowed for both; only negative values have no meaning for a spring.
    if (frequency < 0.0f || ratio < 0.0f) return Report("physics_joint_wheel_create: frequency and damping must not be negative");
    b2WheelJointDef def;
    def.Initialize(jb.a, jb.b, b2Vec2(QBGetFloat(args, 2) * s, QBGetFloat(args, 3) * s), axis);
    def.enableMotor = QBGetBool(args, 6);
    def.maxMotorTorque = QBGetFloat(args, 7);
    def.motorSpeed = QBGetFloat(args, 8);
    def.collideConnected = QBGetBool(args, 11);
    CPhysicsJoint* w = PhysicsJoint_Create(jb.world, def, PhysicsJointKind::Wheel);
    // The spring is set on the finished joint through the adapter, not in the definition. The
    // frequency and damping are also kept in the joint's record, so both places have to be changed
    // together.
    if (w != nullptr) {
        w->frequency = frequency, w->dampingRatio = ratio;
        PhysicsAdapter_SetSpring(w->joint, w->kind, frequency, ratio);
    }
    Created(result, w);
}

BUILTIN_DEFINITION(physics_joint_weld_create) {
    Builtin_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies("physics_joint_weld_create", args, self, other, &jb) ||
        !FiniteArgs("physics_joint_weld_create", args, 2, 7))
        return;
    const float s = jb.world->scale;
    const float frequency = QBGetFloat(args, 5), ratio = QBGetFloat(args, 6);
    if (frequency < 0.0f || ratio < 0.0f) return Report("physics_joint_weld_create: frequency and damping must not be negative");
    b2WeldJointDef def;
    def.Initialize(jb.a, jb.b, b2Vec2(QBGetFloat(args, 2) * s, QBGetFloat(args, 3) * s));
    // Initialize has set the reference angle from the bodies' present angles, so this has to come
    // after it to take effect. The sign is turned round: 30 degrees from the script become about
    // -0.52 radians.
    def.referenceAngle = -Radians(QBGetFloat(args, 4));
    def.collideConnected = QBGetBool(args, 7);
    CPhysicsJoint* w = PhysicsJoint_Create(jb.world, def, PhysicsJointKind::Weld);
    // Same two steps as for the wheel: remember the spring in the record, then apply it to the
    // joint.
    if (w != nullptr) {
        w->frequency = frequency, w->dampingRatio = ratio;
        PhysicsAdapter_SetSpring(w->joint, w->kind, frequency, ratio);
    }
    Created(result, w);
}

BUILTIN_DEFINITION(physics_joint_friction_create) {
    Builtin_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies("physics_joint_friction_create", args, self, other, &jb) ||
        !FiniteArgs("physics_joint_friction_create", args, 2, 6))
        return;
    const float s = jb.world->scale;
    b2FrictionJointDef def;
    def.Initialize(jb.a, jb.b, b2Vec2(QBGetFloat(args, 2) * s, QBGetFloat(args, 3) * s));
    def.maxForce = QBGetFloat(args, 4);
    def.maxTorque = QBGetFloat(args, 5);
    // Zero is accepted and gives a joint that holds nothing back. Both are upper limits on what
    // the joint may apply, so a negative one makes no sense to Box2D.
    if (def.maxForce < 0.0f || def.maxTorque < 0.0f)
        return Report("physics_joint_friction_create: the maximum force and torque must not be negative");
    def.collideConnected = QBGetBool(args, 6);
    Created(result, PhysicsJoint_Create(jb.world, def, PhysicsJointKind::Friction));
}

BUILTIN_DEFINITION(physics_joint_gear_create) {
    Builtin_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies("physics_joint_gear_create", args, self, other, &jb)) return;
    // The gear links two joints that already exist, named by the ids their creation answered.
    CPhysicsJoint* j1 = PhysicsJoint_Find(QBGetInt32(args, 2));
    CPhysicsJoint* j2 = PhysicsJoint_Find(QBGetInt32(args, 3));
    if (j1 == nullptr || j2 == nullptr) return Report(kNoJoint);
    // A gear in Box2D can be built only from revolute and prismatic joints.
    auto gearable = [](const CPhysicsJoint* j) {
        return j->kind == PhysicsJointKind::Revolute || j->kind == PhysicsJointKind::Prismatic;
    };
    // A wrong kind or a joint from another room's world leaves -1 without a report.
    if (!gearable(j1) || !gearable(j2) || j1->world != jb.world || j2->world != jb.world) return;
    const float ratio = QBGetFloat(args, 4);
    // The gear ties the first joint's movement to ratio times the second's; a ratio of zero would
    // leave the second joint out of it.
    if (!std::isfinite(ratio) || ratio == 0.0f) return Report("physics_joint_gear_create: the ratio must be a number other than zero");
    b2GearJointDef def;
    def.bodyA = jb.a;
    def.bodyB = jb.b;
    // Box2D's gear keeps pointers to both joints, so they must stay alive as long as the gear
    // does: a gear has to be destroyed before the joints it links.
    def.joint1 = j1->joint;
    def.joint2 = j2->joint;
    def.ratio = ratio;
    def.collideConnected = false;
    Created(result, PhysicsJoint_Create(jb.world, def, PhysicsJointKind::Gear));
}

BUILTIN_DEFINITION(physics_joint_enable_motor) {
    CPhysicsJoint* j = PhysicsJoint_Find(QBGetInt32(args, 0));
    if (j == nullptr) return Report(kNoJoint);
    // The record carries the joint's kind, so the shared functions for motors and values can serve
    // every joint id here.
    PhysicsJoint_EnableMotor(j, QBGetBool(args, 1));
}

BUILTIN_DEFINITION(physics_joint_get_value) {
    CPhysicsJoint* j = PhysicsJoint_Find(QBGetInt32(args, 0));
    if (j == nullptr) return Report(kNoJoint);
    // The second argument chooses which of the joint's values is read; set_value uses the same
    // kind of selector and puts the new value third.
    Builtin_SetReal(result, PhysicsJoint_GetValue(j, QBGetInt32(args, 1)));
}

BUILTIN_DEFINITION(physics_joint_set_value) {
    CPhysicsJoint* j = PhysicsJoint_Find(QBGetInt32(args, 0));
    if (j == nullptr) return Report(kNoJoint);
    PhysicsJoint_SetValue(j, QBGetInt32(args, 1), QBGetFloat(args, 2));
}

BUILTIN_DEFINITION(physics_joint_delete) {
    // Goes through the current room's world rather than through the joint lookup used above.
    if (CPhysicsWorld* w = NeedWorld()) w->DeleteJoint(QBGetInt32(args, 0));
}

// ---- Particles ------------------------------------------------------------------------------

// The world, or a report opening with the built-in's own name (or the given opening).
CPhysicsWorld* ParticleWorld(const char* opening) {
    // The opening comes with its brackets, as in "physics_particle_count()", and the fixed
    // sentence is added after it.
    CPhysicsWorld* w = World();
    if (w == nullptr) {
        char text[256];
        std::snprintf(text, sizeof text, "%s The current room does not have a physics world representation", opening);
        Report(text);
    }
    return w;
}

uint32_t ParticleColour(int32_t colour, float alpha) {
    // The alpha is cut to its low byte, not limited: 1.0 gives 255, but 2.0 gives 510 and wraps to
    // 254. The byte goes on top of the 24 colour bits; whatever the script had above those is
    // dropped.
    const uint32_t a = static_cast<uint32_t>(Real_ToInteger<int32_t>(alpha * 255.0f)) & 0xFFu;
    return (static_cast<uint32_t>(colour) & 0xFFFFFFu) | (a << 24);
}

// The game's packed colour word of a particle: alpha, red, green, blue from the top byte down.
uint32_t ParticleWord(uint32_t rgba) {
    // Red sits in the lowest byte on the way in and above green on the way out, so red and blue
    // change places: opaque red 0xFF0000FF becomes 0xFFFF0000.
    const uint32_t r = rgba & 0xFFu, g = (rgba >> 8) & 0xFFu, b = (rgba >> 16) & 0xFFu, a = rgba >> 24;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Null stands for an index outside the table as well as for a slot whose group was deleted or
// joined to another, so callers need only one check.
PhysicsParticleGroup* GroupAt(CPhysicsWorld* w, int32_t index) {
    const auto& table = w->particles->table;
    return index >= 0 && index < static_cast<int32_t>(table.size()) ? table[static_cast<size_t>(index)] : nullptr;
}

// Declares w and ps in the built-in's own scope and returns from it when there is no world. It
// holds several statements without braces, so it may appear only once in a function and not as the
// body of an if. The cast keeps the compiler quiet where ps is not used.
#define PARTICLE_WORLD(name)                           \
    CPhysicsWorld* w = ParticleWorld(name "()");       \
    if (w == nullptr) return;                          \
    PhysicsParticleSystem& ps = *w->particles;         \
    (void)ps;

BUILTIN_DEFINITION(physics_particle_create) {
    Builtin_SetReal(result, -1);
    PARTICLE_WORLD("physics_particle_create")
    const float s = w->scale;
    // Position and velocity are both scaled. The index can be passed to the built-ins that take a
    // particle.
    const int32_t index =
        ps.CreateParticle(QBGetUint32(args, 0), b2Vec2(QBGetFloat(args, 1) * s, QBGetFloat(args, 2) * s),
                          b2Vec2(QBGetFloat(args, 3) * s, QBGetFloat(args, 4) * s),
                          ParticleColour(QBGetInt32(args, 5), QBGetFloat(args, 6)), QBGetInt32(args, 7));
    Builtin_SetReal(result, index);
}

BUILTIN_DEFINITION(physics_particle_delete) {
    PARTICLE_WORLD("physics_particle_delete")
    ps.DestroyParticle(QBGetInt32(args, 0));
}

BUILTIN_DEFINITION(physics_particle_delete_region_circle) {
    PARTICLE_WORLD("physics_particle_delete_region_circle")
    const float s = w->scale;
    b2CircleShape c;
    // A negative radius counts as its positive size.
    c.m_radius = std::fabs(QBGetFloat(args, 2) * s);
    const b2Vec2 at(QBGetFloat(args, 0) * s, QBGetFloat(args, 1) * s);
    // A region that is not finite deletes nothing and is not reported.
    if (!Physics_Finite(at) || !std::isfinite(c.m_radius)) return;
    ps.DestroyInShape(c, b2Transform(at, b2Rot(0.0f)));
}

BUILTIN_DEFINITION(physics_particle_delete_region_box) {
    PARTICLE_WORLD("physics_particle_delete_region_box")
    const float s = w->scale;
    // SetAsBox takes half the width and half the height, so the values 10 and 5 clear an area of
    // 20 by 10 around the point.
    const float hw = std::fabs(QBGetFloat(args, 2) * s), hh = std::fabs(QBGetFloat(args, 3) * s);
    const b2Vec2 at(QBGetFloat(args, 0) * s, QBGetFloat(args, 1) * s);
    // Unlike the circle, a box without a size is turned away here, because Box2D cannot build a
    // polygon that has no area.
    if (!Physics_Finite(at) || !(hw > 0.0f) || !(hh > 0.0f) || !std::isfinite(hw) || !std::isfinite(hh)) return;
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    ps.DestroyInShape(box, b2Transform(at, b2Rot(0.0f)));
}

BUILTIN_DEFINITION(physics_particle_delete_region_poly) {
    PARTICLE_WORLD("physics_particle_delete_region_poly")
    CDS_List* list = DS_GetList(QBGetInt32(args, 0));
    if (list == nullptr) return Report("Data structure with index does not exist.");
    const int32_t n = list->Size();
    if (n < 1) return;
    std::vector<b2Vec2> points;
    // The list holds x and y in turn. Reading stops at 8 points, and a last value without a
    // partner is left out: a list of 7 values gives 3 points.
    for (int32_t i = 0; i + 1 < n && points.size() < 8; i += 2)
        points.emplace_back(QBGetFloat(list->GetValue(i), 0) * w->scale, QBGetFloat(list->GetValue(i + 1), 0) * w->scale);
    b2PolygonShape poly;
    // Too few points fail here as well, and then again in reverse order, before the report goes
    // out.
    if (!PhysicsAdapter_SetPolygon(poly, points.data(), static_cast<int32_t>(points.size()))) {
        // Box2D takes the points anticlockwise in its own frame; the game may give them either way.
        std::vector<b2Vec2> reversed(points.rbegin(), points.rend());
        if (!PhysicsAdapter_SetPolygon(poly, reversed.data(), static_cast<int32_t>(reversed.size())))
            return Report("physics_particle_delete_region_poly: the points do not make a convex polygon");
    }
    // The points are already world positions, so the shape is placed without any shift or turn.
    ps.DestroyInShape(poly, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)));
}

BUILTIN_DEFINITION(physics_particle_set_flags) {
    PARTICLE_WORLD("physics_particle_set_flags")
    const int32_t i = QBGetInt32(args, 0);
    // The new flags replace the old ones. An index out of range is ignored without a report.
    if (i >= 0 && i < ps.Count()) ps.flags[static_cast<size_t>(i)] = QBGetUint32(args, 1);
}

BUILTIN_DEFINITION(physics_particle_set_category_flags) {
    PARTICLE_WORLD("physics_particle_set_category_flags")
    const int32_t category = QBGetInt32(args, 0);
    const uint32_t flags = QBGetUint32(args, 1);
    // Category 0 stands for all particles, here as well as in the drawing filter, so particles of
    // category 0 cannot be picked out alone.
    for (int32_t i = 0; i < ps.Count(); ++i)
        if (category == 0 || ps.category[static_cast<size_t>(i)] == category) ps.flags[static_cast<size_t>(i)] = flags;
}

bool Passes(const PhysicsParticleSystem& ps, size_t i, uint32_t typeFlags, int32_t category) {
    // A particle without flags passes whatever the mask; another must share at least one bit with
    // it: flags 4 pass a mask of 6 but not one of 2. The category has to match as well, unless 0
    // is asked for.
    return (ps.flags[i] == 0 || (ps.flags[i] & typeFlags) != 0) && (category == 0 || ps.category[i] == category);
}

// The layout written straight into the vertex buffer: position, colour and texture coordinates, 24
// bytes without gaps. Its size is passed as the stride, so a change here changes the format the
// buffer is asked for.
struct ParticleVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Draws each particle that passes the filter as one sprite frame, written as two triangles into a
// single vertex allocation. The extended form adds a scale, an angle and one colour for all; the
// plain form uses each particle's own colour.
void DrawParticles(CPhysicsWorld* w, TypedValue* args, bool ext) {
    PhysicsParticleSystem& ps = *w->particles;
    const uint32_t typeFlags = QBGetUint32(args, 0);
    const int32_t category = QBGetInt32(args, 1);
    CSprite* sprite = Sprite_Data(QBGetInt32(args, 2));
    if (sprite == nullptr || sprite->frameCount <= 0) return;
    int32_t frame = QBGetInt32(args, 3) % sprite->frameCount;  // a frame outside the sprite wraps
    // The remainder keeps the sign in C++: with 4 frames, -1 stays -1 and becomes 3 here.
    if (frame < 0) frame += sprite->frameCount;
    const TexturePageEntry* e = sprite->FrameEntry(frame);
    TexturePageEntry whole{};
    if (e == nullptr && sprite->FrameTexture(frame) >= 0) {
        // A frame made at run time is a page of its own: the whole page at the sprite's size.
        const auto w = static_cast<uint16_t>(sprite->width), h = static_cast<uint16_t>(sprite->height);
        whole = {0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(sprite->FrameTexture(frame))};
        e = &whole;
    }
    if (e == nullptr || !TexturePage_Exists(e->page)) return;
    size_t passing = 0;
    // The passing particles are counted first because the buffer is requested once at its exact
    // size. The loop that fills it must use the same filter, or it would write past the end or
    // leave vertices unset.
    for (size_t i = 0; i < ps.position.size(); ++i) passing += Passes(ps, i, typeFlags, category) ? 1 : 0;
    if (passing == 0) return;
    float xs = 1.0f, ys = 1.0f, angle = 0.0f;
    uint32_t extColour = 0;
    if (ext) {
        xs = QBGetFloat(args, 4), ys = QBGetFloat(args, 5), angle = Radians(QBGetFloat(args, 6));
        // Here the alpha is limited, not wrapped: 2.0 gives 510 and is brought down to 255, and a
        // negative one becomes 0.
        int32_t a = Real_ToInteger<int32_t, OutOfRange::Nearest>(QBGetFloat(args, 8) * 255.0f);
        a = a >= 256 ? 255 : a < 0 ? 0 : a;
        const uint32_t c = static_cast<uint32_t>(QBGetInt32(args, 7));
        extColour = ParticleWord((c & 0xFFFFFFu) | (static_cast<uint32_t>(a) << 24));
    }
    // Six vertices for each particle, so 10 particles ask for 60. When the buffer cannot be had,
    // nothing is drawn.
    auto* v = static_cast<ParticleVertex*>(
        VertexBuffer_Allocate(4, TexturePage_GetTexture(e->page), sizeof(ParticleVertex), static_cast<uint32_t>(6 * passing)));
    if (v == nullptr) return;
    // The inverse of the scale brings positions back to the room: with a scale of 0.1, 3.2 becomes
    // 32.
    const float k = 1.0f / w->scale;
    const float du = TexturePage_GetUVWidth(e->page), dv = TexturePage_GetUVHeight(e->page);
    // A frame with no target size is drawn one unit wide or high, before the scale factors.
    const float tw = e->targetWidth != 0 ? e->targetWidth : 1.0f, th = e->targetHeight != 0 ? e->targetHeight : 1.0f;
    // The edges are measured from the sprite's origin, so that the origin lands on the particle.
    // An origin of 16, a target at 0 and 32 wide, and a scale of 2 give left -32 and right 32.
    const float left = (static_cast<float>(e->targetX) - static_cast<float>(sprite->xOrigin)) * xs;
    const float top = (static_cast<float>(e->targetY) - static_cast<float>(sprite->yOrigin)) * ys;
    const float right = left + tw * xs, bottom = top + th * ys;
    // The page gives the texture size of one pixel, which turns the frame's pixel rectangle into
    // texture coordinates.
    const float ul = e->sourceX * du, vt = e->sourceY * dv, ur = (e->sourceX + e->sourceWidth) * du,
                vb = (e->sourceY + e->sourceHeight) * dv;
    const float z = g_Transform.depth2D;
    // Angles under a thousandth of a radian skip the rotation. Sine and cosine are taken once,
    // since all particles share the angle.
    const bool turn = std::fabs(angle) >= 0.001f;
    const float ca = std::cos(angle), sa = std::sin(angle);
    auto corner = [&](float px, float py, float cx, float cy, float* x, float* y) {
        if (turn) {
            // Both results are worked out before either is stored, as each needs the old cx and
            // cy. At 90 degrees (1, 0) goes to (0, -1), which is anticlockwise where y grows
            // downwards.
            const float rx = cx * ca + cy * sa, ry = cy * ca - cx * sa;
            cx = rx, cy = ry;
        }
        *x = px + cx, *y = py + cy;
    };
    for (size_t i = 0; i < ps.position.size(); ++i) {
        // The same test as in the count above, so the buffer is filled exactly.
        if (!Passes(ps, i, typeFlags, category)) continue;
        const float px = ps.position[i].x * k, py = ps.position[i].y * k;
        const uint32_t colour = ext ? extColour : ParticleWord(ps.colour[i]);
        float x0, y0, x1, y1, x2, y2, x3, y3;
        // The corners run round the frame from the top left: 0 and 1 on top, 2 and 3 below. The
        // triangles are 0, 1, 2 and 2, 3, 0, sharing the diagonal from 2 to 0.
        corner(px, py, left, top, &x0, &y0);
        corner(px, py, right, top, &x1, &y1);
        corner(px, py, right, bottom, &x2, &y2);
        corner(px, py, left, bottom, &x3, &y3);
        *v++ = {x0, y0, z, colour, ul, vt};
        *v++ = {x1, y1, z, colour, ur, vt};
        *v++ = {x2, y2, z, colour, ur, vb};
        *v++ = {x2, y2, z, colour, ur, vb};
        *v++ = {x3, y3, z, colour, ul, vb};
        *v++ = {x0, y0, z, colour, ul, vt};
    }
}

BUILTIN_DEFINITION(physics_particle_draw) {
    CPhysicsWorld* w = ParticleWorld("physics_particles_draw()");
    if (w != nullptr) DrawParticles(w, args, false);
}

BUILTIN_DEFINITION(physics_particle_draw_ext) {
    CPhysicsWorld* w = ParticleWorld("physics_particles_draw()");
    // The last argument makes DrawParticles read arguments 4 to 8, which the plain form is not
    // given and must not read.
    if (w != nullptr) DrawParticles(w, args, true);
}

BUILTIN_DEFINITION(physics_particle_count) {
    Builtin_SetReal(result, -1);
    PARTICLE_WORLD("physics_particle_count")
    Builtin_SetReal(result, ps.Count());
}

// Writes the records of particles start .. end - 1 and puts the buffer's position back.
void WriteParticleData(CPhysicsWorld* w, IBuffer* buffer, uint32_t dataFlags, int32_t start, int32_t end) {
    PhysicsParticleSystem& ps = *w->particles;
    // The range must begin at an existing particle, so a system without particles writes nothing,
    // as does a range whose start equals its end.
    if (!(start >= 0 && start < ps.Count() && start <= end && end <= ps.Count())) return;
    // The records go in from the buffer's present position, which is remembered so that a script
    // can read them from there without seeking.
    const int32_t at = buffer->Seek(1, 0);
    const float k = 1.0f / w->scale;
    // The buffer takes its values as a TypedValue; a double holds every 32-bit integer exactly, so
    // flags and colours pass through it unchanged.
    auto put = [buffer](int32_t type, double value) {
        TypedValue v = TypedValue_FromReal(value);
        buffer->Write(type, &v);
    };
    for (int32_t i = start; i < end; ++i) {
        const size_t n = static_cast<size_t>(i);
        // Each bit of dataFlags adds one field, in this fixed order from the lowest bit up. A
        // value of 6 gives x, y and the two velocity parts, 16 bytes of values per particle; all
        // five bits give 28. A reader has to use the same bits to find its way.
        if (dataFlags & 1) put(BUFFER_U32, ps.flags[n]);
        if (dataFlags & 2) put(BUFFER_F32, ps.position[n].x * k), put(BUFFER_F32, ps.position[n].y * k);
        if (dataFlags & 4) put(BUFFER_F32, ps.velocity[n].x * k), put(BUFFER_F32, ps.velocity[n].y * k);
        if (dataFlags & 8) put(BUFFER_U32, ParticleWord(ps.colour[n]));
        if (dataFlags & 16) put(BUFFER_S32, ps.category[n]);
    }
    buffer->Seek(0, at);
}

// Returns null after the report, so callers only skip their writing.
IBuffer* NeedBuffer(int32_t index) {
    IBuffer* b = GetBufferFromIndex(index);
    if (b == nullptr) Report("Illegal Buffer Index");
    return b;
}

BUILTIN_DEFINITION(physics_particle_get_data) {
    Builtin_SetReal(result, -1);
    CPhysicsWorld* w = ParticleWorld("physics_particle_data()");
    if (w == nullptr) return;
    if (IBuffer* b = NeedBuffer(QBGetInt32(args, 0))) WriteParticleData(w, b, QBGetUint32(args, 1), 0, w->particles->Count());
}

BUILTIN_DEFINITION(physics_particle_get_data_particle) {
    Builtin_SetReal(result, -1);
    PARTICLE_WORLD("physics_particle_get_data_particle")
    const int32_t i = QBGetInt32(args, 0);
    // The addition stops at the largest integer instead of overflowing. A bad index, negative or
    // too large, is then refused by the range check in WriteParticleData.
    if (IBuffer* b = NeedBuffer(QBGetInt32(args, 1))) WriteParticleData(w, b, QBGetUint32(args, 2), i, Int32_AddSaturate(i, 1));
}

BUILTIN_DEFINITION(physics_particle_group_begin) {
    PARTICLE_WORLD("physics_particle_group_begin")
    const float s = w->scale;
    // A group is built over several calls: this one stores its properties, one of the shape calls
    // stores its outline, and physics_particle_group_end makes it. The shape is kept apart from
    // these properties and stays chosen until another shape call replaces it.
    PhysicsParticleGroupDef& d = ps.pending;
    d.flags = QBGetUint32(args, 0);
    d.groupFlags = QBGetUint32(args, 1);
    d.position.Set(QBGetFloat(args, 2) * s, QBGetFloat(args, 3) * s);
    // The sign is turned round as for the weld joint's angle, so 90 degrees are stored as about
    // -1.57 radians.
    d.angle = -Radians(QBGetFloat(args, 4));
    d.linearVelocity.Set(QBGetFloat(args, 5) * s, QBGetFloat(args, 6) * s);
    d.angularVelocity = Radians(QBGetFloat(args, 7));
    d.colour = ParticleColour(QBGetInt32(args, 8), QBGetFloat(args, 9));
    d.strength = QBGetFloat(args, 10);
    d.userData = QBGetInt32(args, 11);
}

BUILTIN_DEFINITION(physics_particle_group_circle) {
    PARTICLE_WORLD("physics_particle_group_circle")
    ps.pendingCircle = b2CircleShape();
    // The shape was just made afresh, so its centre is at the group's own position. A radius of
    // zero is accepted here and refused when the group is ended.
    ps.pendingCircle.m_radius = std::fabs(QBGetFloat(args, 0) * w->scale);
    ps.pendingShape = PhysicsGroupShape::Circle;
}

BUILTIN_DEFINITION(physics_particle_group_box) {
    PARTICLE_WORLD("physics_particle_group_box")
    float hw = QBGetFloat(args, 0), hh = QBGetFloat(args, 1);
    // A size of 0 counts as 1 room unit, set before the scaling.
    if (hw == 0.0f) hw = 1.0f;
    if (hh == 0.0f) hh = 1.0f;
    hw = std::fabs(hw * w->scale), hh = std::fabs(hh * w->scale);
    if (!std::isfinite(hw) || !std::isfinite(hh)) return Report("physics_particle_group_box: a size is not a number");
    if (!(hw >= b2_linearSlop) || !(hh >= b2_linearSlop)) return Report("physics_particle_group_box: the box is too small");
    ps.pendingPolygon.SetAsBox(hw, hh);
    ps.pendingShape = PhysicsGroupShape::Box;
}

BUILTIN_DEFINITION(physics_particle_group_polygon) {
    PARTICLE_WORLD("physics_particle_group_polygon")
    ps.pendingPoints.clear();
    // Choosing a polygon also empties the list of points, so each polygon starts afresh and its
    // points must be added after this call.
    ps.pendingShape = PhysicsGroupShape::Polygon;
}

// Does nothing unless a polygon is the chosen shape, and drops points after the eighth, both
// without a report. The points are checked only when the group is ended.
BUILTIN_DEFINITION(physics_particle_group_add_point) {
    PARTICLE_WORLD("physics_particle_group_add_point")
    if (ps.pendingShape == PhysicsGroupShape::Polygon && ps.pendingPoints.size() < 8)
        ps.pendingPoints.emplace_back(QBGetFloat(args, 0) * w->scale, QBGetFloat(args, 1) * w->scale);
}

BUILTIN_DEFINITION(physics_particle_group_end) {
    Builtin_SetReal(result, -1);
    PARTICLE_WORLD("physics_particle_group_end")
    const b2Shape* shape = nullptr;
    // Each kind of shape must be usable before it is picked. The box was checked when it was set;
    // the polygon is built only now, from the collected points, into the same field the box uses.
    if (ps.pendingShape == PhysicsGroupShape::Circle && ps.pendingCircle.m_radius > 0.0f && std::isfinite(ps.pendingCircle.m_radius))
        shape = &ps.pendingCircle;
    else if (ps.pendingShape == PhysicsGroupShape::Box)
        shape = &ps.pendingPolygon;
    else if (ps.pendingShape == PhysicsGroupShape::Polygon &&
             PhysicsAdapter_SetPolygon(ps.pendingPolygon, ps.pendingPoints.data(), static_cast<int32_t>(ps.pendingPoints.size())))
        shape = &ps.pendingPolygon;
    // A group without a shape of some area has no particles (Box2D is not asked to fill it).
    PhysicsParticleGroup* group = shape != nullptr ? ps.CreateGroup(ps.pending, *shape) : nullptr;
    // group is read only when there was a shape, since without one it is null. The reports do not
    // stop the call: the script still gets an index.
    if (shape == nullptr) Report("physics_particle_group_end: the group has no shape with an area");
    else if (group->count == 0) Report("physics_particle_group_end: the shape holds no particles (too small, or too large for the particle radius)");
    auto& table = ps.table;
    // Takes the first free slot, so the index of a deleted or joined group is given out again, and
    // a script must not go on using an old one.
    size_t slot = 0;
    while (slot < table.size() && table[slot] != nullptr) ++slot;
    // The growth gives at least one new slot, even from nothing: the sizes go 0, 1, 3, 6, 10. The
    // new slots start as null, which marks them free.
    if (slot == table.size()) table.resize((table.size() * 3 + 3) / 2, nullptr);
    table[slot] = group;
    Builtin_SetReal(result, static_cast<double>(slot));
}

BUILTIN_DEFINITION(physics_particle_group_join) {
    PARTICLE_WORLD("physics_particle_group_join")
    const int32_t ia = QBGetInt32(args, 0), ib = QBGetInt32(args, 1);
    PhysicsParticleGroup* a = GroupAt(w, ia);
    PhysicsParticleGroup* b = GroupAt(w, ib);
    // Joining a group to itself is refused, because the slot cleared below would be the one still
    // in use.
    if (a == nullptr || b == nullptr || a == b) return;
    ps.JoinGroups(a, b);
    // The second group is now part of the first, so only the first index remains valid. The slot
    // must be cleared so that no later call follows the old pointer.
    ps.table[static_cast<size_t>(ib)] = nullptr;
}

BUILTIN_DEFINITION(physics_particle_group_delete) {
    PARTICLE_WORLD("physics_particle_group_delete")
    const int32_t index = QBGetInt32(args, 0);
    PhysicsParticleGroup* g = GroupAt(w, index);
    if (g == nullptr) return;
    ps.DeleteGroup(g);
    // The table would otherwise keep a pointer to the deleted group. Clearing the slot also frees
    // the index for the next group.
    ps.table[static_cast<size_t>(index)] = nullptr;
}

BUILTIN_DEFINITION(physics_particle_group_count) {
    Builtin_SetReal(result, -1);
    PARTICLE_WORLD("physics_particle_group_count")
    const PhysicsParticleGroup* g = GroupAt(w, QBGetInt32(args, 0));
    // An unknown group counts 0 particles; -1 means that there is no world.
    Builtin_SetReal(result, g != nullptr ? g->count : 0);
}

BUILTIN_DEFINITION(physics_particle_group_get_data) {
    Builtin_SetReal(result, -1);
    PARTICLE_WORLD("physics_particle_group_get_data")
    const PhysicsParticleGroup* g = GroupAt(w, QBGetInt32(args, 0));
    IBuffer* b = NeedBuffer(QBGetInt32(args, 1));
    // A group's particles lie side by side in the system's arrays, so first and count describe
    // them all: first 10 and count 5 cover the particles 10 to 14.
    if (b != nullptr && g != nullptr && g->count > 0) WriteParticleData(w, b, QBGetUint32(args, 2), g->first, g->first + g->count);
}

// Names what GroupStat reads. It is a template argument, so each of the built-ins below gets its
// own copy with the choice already made.
enum class Stat { Mass, Inertia, CentreX, CentreY, VelX, VelY, AngVel, X, Y, Angle };

template <Stat S>
void GroupStat(TypedValue& result, TypedValue* args, const char* name) {
    Builtin_SetReal(result, -1);
    CPhysicsWorld* w = ParticleWorld(name);
    if (w == nullptr) return;
    const PhysicsParticleGroup* g = GroupAt(w, QBGetInt32(args, 0));
    const PhysicsParticleSystem& ps = *w->particles;
    const float k = 1.0f / w->scale;
    // Stays 0 when the index names no group; only a missing world answers -1.
    float v = 0.0f;
    if (g != nullptr) {
        // Positions and velocities are brought back to room units and angles to degrees, while
        // mass and inertia stay as Box2D units give them. The centre and the motion are worked out
        // by the system on request; X, Y and Angle are read from the group itself.
        switch (S) {
            case Stat::Mass: v = ps.GroupMass(g); break;
            case Stat::Inertia: v = ps.GroupInertia(g); break;
            case Stat::CentreX: v = ps.GroupCentre(g).x * k; break;
            case Stat::CentreY: v = ps.GroupCentre(g).y * k; break;
            case Stat::VelX: v = ps.GroupVelocity(g).x * k; break;
            case Stat::VelY: v = ps.GroupVelocity(g).y * k; break;
            case Stat::AngVel: v = Degrees(ps.GroupAngularVelocity(g)); break;
            case Stat::X: v = g->position.x * k; break;
            case Stat::Y: v = g->position.y * k; break;
            case Stat::Angle: v = Degrees(g->angle); break;
        }
    }
    Builtin_SetReal(result, v);
}

// The built-in's name is turned into text with brackets, which becomes the opening of the report
// about a missing world.
#define GROUP_STAT(name, stat) \
    BUILTIN_DEFINITION(name) { GroupStat<stat>(result, args, #name "()"); }
GROUP_STAT(physics_particle_group_get_mass, Stat::Mass)
GROUP_STAT(physics_particle_group_get_inertia, Stat::Inertia)
GROUP_STAT(physics_particle_group_get_centre_x, Stat::CentreX)
GROUP_STAT(physics_particle_group_get_centre_y, Stat::CentreY)
GROUP_STAT(physics_particle_group_get_vel_x, Stat::VelX)
GROUP_STAT(physics_particle_group_get_vel_y, Stat::VelY)
GROUP_STAT(physics_particle_group_get_ang_vel, Stat::AngVel)
GROUP_STAT(physics_particle_group_get_x, Stat::X)
GROUP_STAT(physics_particle_group_get_y, Stat::Y)
GROUP_STAT(physics_particle_group_get_angle, Stat::Angle)

BUILTIN_DEFINITION(physics_particle_set_group_flags) {
    PARTICLE_WORLD("physics_particle_set_group_flags")
    if (PhysicsParticleGroup* g = GroupAt(w, QBGetInt32(args, 0))) ps.SetGroupFlags(g, QBGetUint32(args, 1));
}

BUILTIN_DEFINITION(physics_particle_get_group_flags) {
    Builtin_SetReal(result, -1);
    PARTICLE_WORLD("physics_particle_get_group_flags")
    const PhysicsParticleGroup* g = GroupAt(w, QBGetInt32(args, 0));
    // An unknown group answers 0, the same as a group without flags.
    Builtin_SetReal(result, g != nullptr ? g->groupFlags : 0);
}

// Makes a built-in that reads one property of the particle system. The expression is worked out
// after the world check, so it may use w freely. The opening is passed on its own because the
// report's text is not the built-in's full name.
#define SYSTEM_GET(name, opening, expression)        \
    BUILTIN_DEFINITION(name) {                       \
        Builtin_SetReal(result, -1);                 \
        CPhysicsWorld* w = ParticleWorld(opening);   \
        if (w == nullptr) return;                    \
        Builtin_SetReal(result, expression);         \
    }
// Only the radius is a length, so it alone is divided by the scale.
SYSTEM_GET(physics_particle_get_max_count, "physics_particle_max_count()", w->particles->maxCount)
SYSTEM_GET(physics_particle_get_radius, "physics_particle_radius()", w->particles->radius / w->scale)
SYSTEM_GET(physics_particle_get_density, "physics_particle_density()", w->particles->density)
SYSTEM_GET(physics_particle_get_damping, "physics_particle_damping()", w->particles->damping)
SYSTEM_GET(physics_particle_get_gravity_scale, "physics_particle_gravity_scale()", w->particles->gravityScale)

BUILTIN_DEFINITION(physics_particle_set_max_count) {
    PARTICLE_WORLD("physics_particle_set_max_count")
    const int32_t n = QBGetInt32(args, 0);
    // A negative number is stored as 0.
    ps.maxCount = n > 0 ? n : 0;
}

// Makes a setter for a property that must be above zero. The check comes after the factor, so a
// value that shrinks to zero by scaling is refused too, and NaN fails the negated comparison.
// field is put in as the member's name.
#define SYSTEM_SET_POSITIVE(name, field, factor)                                                   \
    BUILTIN_DEFINITION(name) {                                                                     \
        PARTICLE_WORLD(#name)                                                                      \
        const float v = QBGetFloat(args, 0) * (factor);                                            \
        if (!(v > 0.0f) || !std::isfinite(v)) return Report(#name ": the value must be above zero"); \
        ps.field = v;                                                                              \
    }
// The radius is stored in Box2D units: 5 with a scale of 0.1 is kept as 0.5, and
// physics_particle_get_radius gives 5 again. The density passes through unchanged.
SYSTEM_SET_POSITIVE(physics_particle_set_radius, radius, w->scale)
SYSTEM_SET_POSITIVE(physics_particle_set_density, density, 1.0f)

BUILTIN_DEFINITION(physics_particle_set_damping) {
    PARTICLE_WORLD("physics_particle_set_damping")
    const float v = QBGetFloat(args, 0);
    // Zero is allowed here, which is why the macro above is not used.
    if (!(v >= 0.0f) || !std::isfinite(v)) return Report("physics_particle_set_damping: the value must not be negative");
    ps.damping = v;
}

BUILTIN_DEFINITION(physics_particle_set_gravity_scale) {
    PARTICLE_WORLD("physics_particle_set_gravity_scale")
    const float v = QBGetFloat(args, 0);
    // Any finite number will do: 0 takes the particles out of gravity and a negative one turns it
    // round.
    if (!std::isfinite(v)) return Report("physics_particle_set_gravity_scale: the value is not a number");
    ps.gravityScale = v;
}

}  // namespace

// Links the names scripts use to the functions above. The third value of a row is its argument
// count and has to cover the highest index the function reads: the revolute joint reads up to
// index 10 and is listed with 11. TakesArguments gives a lowest and highest count instead, and
// ActsOnSelf marks built-ins that work on the calling instance. A new built-in needs a row here
// before scripts can reach it.
void InitPhysicsFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"physics_world_create", F_physics_world_create, 1, 1},
        {"physics_world_gravity", F_physics_world_gravity, 2, 1},
        {"physics_world_update_speed", F_physics_world_update_speed, 1, 1},
        {"physics_world_update_iterations", F_physics_world_update_iterations, 1, 1},
        {"physics_world_draw_debug", F_physics_world_draw_debug, 1, 1},
        {"physics_pause_enable", F_physics_pause_enable, 1, 1},
        {"physics_fixture_create", F_physics_fixture_create, 0, 1},
        {"physics_fixture_set_kinematic", F_physics_fixture_set_kinematic, 1, 1},
        {"physics_fixture_set_awake", F_physics_fixture_set_awake, 2, 1},
        {"physics_fixture_set_density", F_physics_fixture_set_density, 2, 1},
        {"physics_fixture_set_restitution", F_physics_fixture_set_restitution, 2, 1},
        {"physics_fixture_set_friction", F_physics_fixture_set_friction, 2, 1},
        {"physics_fixture_set_collision_group", F_physics_fixture_set_collision_group, 2, 1},
        {"physics_fixture_set_sensor", F_physics_fixture_set_sensor, 2, 1},
        {"physics_fixture_set_linear_damping", F_physics_fixture_set_linear_damping, 2, 1},
        {"physics_fixture_set_angular_damping", F_physics_fixture_set_angular_damping, 2, 1},
        {"physics_fixture_set_circle_shape", F_physics_fixture_set_circle_shape, 2, 1},
        {"physics_fixture_set_box_shape", F_physics_fixture_set_box_shape, 3, 1},
        {"physics_fixture_set_edge_shape", F_physics_fixture_set_edge_shape, 5, 1},
        {"physics_fixture_set_polygon_shape", F_physics_fixture_set_polygon_shape, 1, 1},
        {"physics_fixture_set_chain_shape", F_physics_fixture_set_chain_shape, 2, 1},
        {"physics_fixture_add_point", F_physics_fixture_add_point, 3, 1},
        {"physics_fixture_bind", F_physics_fixture_bind, 2, 1},
        {"physics_fixture_bind_ext", F_physics_fixture_bind_ext, 4, 1},
        {"physics_fixture_delete", F_physics_fixture_delete, 1, 1},
        ActsOnSelf({"physics_apply_force", F_physics_apply_force, 4, 1}),
        ActsOnSelf({"physics_apply_impulse", F_physics_apply_impulse, 4, 1}),
        ActsOnSelf({"physics_apply_angular_impulse", F_physics_apply_angular_impulse, 1, 1}),
        ActsOnSelf({"physics_apply_local_force", F_physics_apply_local_force, 4, 1}),
        ActsOnSelf({"physics_apply_local_impulse", F_physics_apply_local_impulse, 4, 1}),
        ActsOnSelf({"physics_apply_torque", F_physics_apply_torque, 1, 1}),
        ActsOnSelf({"physics_mass_properties", F_physics_mass_properties, 4, 1}),
        ActsOnSelf({"physics_draw_debug", F_physics_draw_debug, 0, 1}),
        ActsOnSelf({"physics_test_overlap", F_physics_test_overlap, 4, 1}),
        {"physics_remove_fixture", F_physics_remove_fixture, 2, 1},
        ActsOnSelf({"physics_get_friction", F_physics_get_friction, 1, 1}),
        ActsOnSelf({"physics_get_density", F_physics_get_density, 1, 1}),
        ActsOnSelf({"physics_get_restitution", F_physics_get_restitution, 1, 1}),
        ActsOnSelf({"physics_set_friction", F_physics_set_friction, 2, 1}),
        ActsOnSelf({"physics_set_density", F_physics_set_density, 2, 1}),
        ActsOnSelf({"physics_set_restitution", F_physics_set_restitution, 2, 1}),
        {"physics_joint_distance_create", F_physics_joint_distance_create, 7, 1},
        {"physics_joint_rope_create", F_physics_joint_rope_create, 8, 1},
        {"physics_joint_revolute_create", F_physics_joint_revolute_create, 11, 1},
        {"physics_joint_prismatic_create", F_physics_joint_prismatic_create, 13, 1},
        {"physics_joint_pulley_create", F_physics_joint_pulley_create, 12, 1},
        {"physics_joint_wheel_create", F_physics_joint_wheel_create, 12, 1},
        {"physics_joint_gear_create", F_physics_joint_gear_create, 5, 1},
        {"physics_joint_weld_create", F_physics_joint_weld_create, 8, 1},
        {"physics_joint_friction_create", F_physics_joint_friction_create, 7, 0},
        {"physics_joint_enable_motor", F_physics_joint_enable_motor, 2, 1},
        {"physics_joint_get_value", F_physics_joint_get_value, 2, 1},
        {"physics_joint_set_value", F_physics_joint_set_value, 3, 1},
        {"physics_joint_delete", F_physics_joint_delete, 1, 1},
        {"physics_particle_create", F_physics_particle_create, 8, 1},
        {"physics_particle_delete", F_physics_particle_delete, 1, 1},
        {"physics_particle_delete_region_circle", F_physics_particle_delete_region_circle, 3, 0},
        {"physics_particle_delete_region_box", F_physics_particle_delete_region_box, 4, 0},
        {"physics_particle_delete_region_poly", F_physics_particle_delete_region_poly, 1, 0},
        {"physics_particle_set_flags", F_physics_particle_set_flags, 2, 0},
        {"physics_particle_set_category_flags", F_physics_particle_set_category_flags, 2, 0},
        {"physics_particle_draw", F_physics_particle_draw, 4, 1},
        {"physics_particle_draw_ext", F_physics_particle_draw_ext, 9, 1},
        {"physics_particle_count", F_physics_particle_count, 0, 1},
        {"physics_particle_get_data", F_physics_particle_get_data, 2, 1},
        {"physics_particle_get_data_particle", F_physics_particle_get_data_particle, 3, 1},
        {"physics_particle_group_begin", F_physics_particle_group_begin, 12, 1},
        TakesArguments(1, 2, {"physics_particle_group_circle", F_physics_particle_group_circle, 2, 1}),
        TakesArguments(2, 3, {"physics_particle_group_box", F_physics_particle_group_box, 3, 1}),
        TakesArguments(0, 1, {"physics_particle_group_polygon", F_physics_particle_group_polygon, 1, 1}),
        TakesArguments(2, 3, {"physics_particle_group_add_point", F_physics_particle_group_add_point, 3, 1}),
        {"physics_particle_group_end", F_physics_particle_group_end, 0, 1},
        {"physics_particle_group_join", F_physics_particle_group_join, 2, 1},
        {"physics_particle_group_delete", F_physics_particle_group_delete, 1, 1},
        {"physics_particle_group_count", F_physics_particle_group_count, 1, 1},
        {"physics_particle_group_get_data", F_physics_particle_group_get_data, 3, 1},
        {"physics_particle_group_get_mass", F_physics_particle_group_get_mass, 1, 0},
        {"physics_particle_group_get_inertia", F_physics_particle_group_get_inertia, 1, 0},
        {"physics_particle_group_get_centre_x", F_physics_particle_group_get_centre_x, 1, 0},
        {"physics_particle_group_get_centre_y", F_physics_particle_group_get_centre_y, 1, 0},
        {"physics_particle_group_get_vel_x", F_physics_particle_group_get_vel_x, 1, 0},
        {"physics_particle_group_get_vel_y", F_physics_particle_group_get_vel_y, 1, 0},
        {"physics_particle_group_get_ang_vel", F_physics_particle_group_get_ang_vel, 1, 0},
        {"physics_particle_group_get_x", F_physics_particle_group_get_x, 1, 0},
        {"physics_particle_group_get_y", F_physics_particle_group_get_y, 1, 0},
        {"physics_particle_group_get_angle", F_physics_particle_group_get_angle, 1, 0},
        {"physics_particle_set_group_flags", F_physics_particle_set_group_flags, 2, 0},
        {"physics_particle_get_group_flags", F_physics_particle_get_group_flags, 1, 0},
        {"physics_particle_get_max_count", F_physics_particle_get_max_count, 0, 0},
        {"physics_particle_get_radius", F_physics_particle_get_radius, 0, 0},
        {"physics_particle_get_density", F_physics_particle_get_density, 0, 0},
        {"physics_particle_get_damping", F_physics_particle_get_damping, 0, 0},
        {"physics_particle_get_gravity_scale", F_physics_particle_get_gravity_scale, 0, 0},
        {"physics_particle_set_max_count", F_physics_particle_set_max_count, 1, 0},
        {"physics_particle_set_radius", F_physics_particle_set_radius, 1, 0},
        {"physics_particle_set_density", F_physics_particle_set_density, 1, 0},
        {"physics_particle_set_damping", F_physics_particle_set_damping, 1, 0},
        {"physics_particle_set_gravity_scale", F_physics_particle_set_gravity_scale, 1, 0},
    };
    Function_AddTable(kRows);
}
