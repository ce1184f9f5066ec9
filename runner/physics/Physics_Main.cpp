/*
 * Connects rooms and instances to the rigid body simulation. A room gets its world from
 * Physics_CopyWorld, instances get bodies through a short-lived fixture template, Physics_StepRoom
 * advances the world, and the variable functions translate between the game's pixels and degrees
 * and Box2D's metres and radians. Box2DBodies puts these functions behind the IRigidBodies
 * interface, and Physics_RigidBodies hands out its single object. Bodies hang on
 * instance->physicsBody and worlds on room->physicsWorld; a null pointer there means there is
 * nothing to simulate.
 */
#include "physics/Physics_Main.h"

#include <cmath>
#include <cstdio>

#include "asset/Sprite_Main.h"
#include "core/Error.h"
#include "core/Error_Report.h"
#include "core/Game_Header.h"
#include "core/FrameTimer.h"
#include "core/RunSettings.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_World.h"
#include "world/Instance_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/World_Seams.h"

int32_t Physics_StepsPerSecond(const CRoom* room) {
    // The newer layout takes one speed for the whole game, otherwise the room's own counts. The
    // cast drops the fraction, so 59.94 becomes 59; a missing room gives 0, which callers must not
    // divide by.
    if (g_NewerLayout) return static_cast<int32_t>(g_GameSpeedTimer.GetFps());
    return room != nullptr ? room->speed : 0;
}

namespace {

// format must hold exactly one %s, since name is the only argument passed; longer text is cut at
// 511 characters.
void ShowError(const char* format, const char* name) {
    char text[512];
    std::snprintf(text, sizeof text, format, name);
    Error_Show(text, false);
}

}  // namespace

void Physics_DestroyInstanceBody(CInstance* instance) {
    CPhysicsBody* record = instance->physicsBody;
    // Cleared before the body goes, so the instance is not left pointing to a destroyed record and
    // a second call does nothing.
    instance->physicsBody = nullptr;
    if (record != nullptr) record->world->DestroyBody(record);
}

void Physics_CopyWorld(CRoom* dest, const CRoom* source) {
    // dest's old world goes first and its pointer is cleared, because dest may end up with none:
    // when source has neither a world nor the physics flag. The two rooms must differ, or source's
    // world would be deleted before it is copied.
    if (dest->physicsWorld != nullptr) {
        delete dest->physicsWorld;
        dest->physicsWorld = nullptr;
    }
    if (source->physicsWorld != nullptr) {
        dest->physicsWorld = CPhysicsWorld_Copy(source->physicsWorld);
    } else if (source->physics) {
        // A source without a live world still has its settings, so a fresh world is built from
        // those.
        const int32_t speed = g_NewerLayout ? static_cast<int32_t>(g_GameHeader.gameSpeed) : source->speed;
        dest->physicsWorld = new CPhysicsWorld(source->physicsScale, speed);
        dest->physicsWorld->SetGravity(static_cast<float>(source->gravityX), static_cast<float>(source->gravityY));
    }
}

void Physics_DeleteWorld(CRoom* room) {
    delete room->physicsWorld;
    room->physicsWorld = nullptr;
}

void Physics_CreateInstanceBody(CInstance* instance, CRoom* room) {
    const CObjectType* type = instance->object;
    if (type == nullptr || !type->usesPhysics || !Sprite_Exists(instance->spriteIndex) || room == nullptr ||
        room->physicsWorld == nullptr)
        return;
    CPhysicsWorld* world = room->physicsWorld;
    const float s = world->scale;
    // The template lives only for this call: filled, bound and deleted. It still uses up a fixture
    // id, so ids handed out later skip that number.
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    float offsetX = 0.0f, offsetY = 0.0f;
    bool shaped = true;
    if (type->collisionShape == 0) {
        // A circle keeps its centre in points[0] and its radius in points[1].x, hence the minimum
        // of two.
        if (type->pointCount < 2) {
            ShowError("Corrupt shape data for %s\n", type->name);
            shaped = false;
        } else {
            float c = instance->imageXScale;
            // Written as a negated test so that a NaN scale is reported too. After the message the
            // circle goes on at scale 1.
            if (!(std::fabs(instance->imageXScale - instance->imageYScale) < 0.0001f)) {
                ShowError("Image scale for physics object using circle collision should not vary across axes: %s\n", type->name);
                c = 1.0f;
            }
            offsetX = -type->points[0].x * c;
            offsetY = -type->points[0].y * c;
            // The offset stays in pixels while the radius becomes metres: with centre 16,16,
            // radius 16, world scale 0.1 and image scale 2, the offset is -32,-32 and the radius
            // 3.2.
            shaped = fixture->SetCircleShape(type->points[1].x * s * c);
        }
    } else {
        fixture->SetPolygonShape();
        // Mirroring along one axis turns clockwise points anti-clockwise, which AddPoint refuses,
        // so they are fed backwards: 2, 1, 0 for three points. Mirroring along both is a half turn
        // and keeps the order.
        const bool reverse = instance->imageXScale * instance->imageYScale < 0.0f;
        for (int32_t i = 0; i < type->pointCount; ++i) {
            const SPhysicsPoint& p = type->points[reverse ? type->pointCount - 1 - i : i];
            bool concave = false;
            // A refused point is left out and the loop goes on. Only concave refusals are
            // reported; a ninth point or one that is not finite is dropped quietly.
            if (!fixture->AddPoint(p.x * s * instance->imageXScale, p.y * s * instance->imageYScale, &concave) && concave) {
                char text[256];
                std::snprintf(text, sizeof text, "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise",
                              fixture->id);
                Error_Report(text, false);
            }
        }
    }
    if (!shaped && type->collisionShape == 0 && type->pointCount >= 2)
        ShowError("The physics shape of %s has no size\n", type->name);
    fixture->linearDamping = type->linearDamping;
    fixture->angularDamping = type->angularDamping;
    fixture->def.isSensor = type->sensor;
    fixture->def.filter.groupIndex = static_cast<int16_t>(type->collisionGroup);
    fixture->def.density = type->density;
    fixture->def.restitution = type->restitution;
    fixture->def.friction = type->friction;
    fixture->awake = type->awake;
    if (type->kinematic) fixture->kinematic = true;
    if (shaped) world->BindFixture(fixture, instance, offsetX, offsetY);
    PhysicsFixture_Delete(fixture->id);
}

bool Physics_StepRoom(CRoom* room, bool anyOnPath) {
    if (room == nullptr || room->physicsWorld == nullptr) return false;
    room->physicsWorld->Step(Physics_StepsPerSecond(room), anyOnPath, room);
    return true;
}

bool Physics_GetVariable(CInstance* instance, PhysicsVariable row, int32_t index, double* value) {
    CPhysicsWorld* world = Physics_CurrentWorld();
    // Collision rows are answered by the world, ahead of the check for a body. The comparison
    // relies on their standing last in PhysicsVariable, from PHY_COLLISION_POINTS on.
    if (row >= PHY_COLLISION_POINTS) {
        if (world == nullptr) return false;
        float x = 0.0f, y = 0.0f;
        switch (row) {
            case PHY_COLLISION_POINTS: *value = world->CountCollisionPoints(instance); return true;
            case PHY_COLLISION_X:
            case PHY_COLLISION_Y:
                if (!world->GetCollisionPoint(instance, index, &x, &y)) return false;
                *value = row == PHY_COLLISION_X ? x : y;
                return true;
            default:
                if (!world->GetCollisionNormal(instance, index, &x, &y)) return false;
                *value = row == PHY_COL_NORMAL_X ? x : y;
                return true;
        }
    }
    if (instance == nullptr || instance->physicsBody == nullptr) return false;
    const b2Body* b = instance->physicsBody->body;
    const float s = world != nullptr ? world->scale : 1.0f;
    const float sps = static_cast<float>(Physics_StepsPerSecond(g_RunRoom));
    // Metres per second to pixels per step: 3 m/s at scale 0.1 and 60 steps per second is 0.5. At
    // 0 steps per second the result is 0 instead of a division by 0.
    auto perStep = [&](float v) { return sps != 0.0f ? v / s / sps : 0.0f; };
    float v = 0.0f;
    switch (row) {
        case PHY_ROTATION: v = b->GetAngle() * 180.0f / PHYSICS_PI; break;
        case PHY_POSITION_X: v = b->GetPosition().x / s; break;
        case PHY_POSITION_Y: v = b->GetPosition().y / s; break;
        case PHY_ANGULAR_VELOCITY: v = b->GetAngularVelocity() * 180.0f / PHYSICS_PI; break;
        case PHY_LINEAR_VELOCITY_X: v = b->GetLinearVelocity().x / s; break;
        case PHY_LINEAR_VELOCITY_Y: v = b->GetLinearVelocity().y / s; break;
        case PHY_SPEED_X: v = perStep(b->GetLinearVelocity().x); break;
        case PHY_SPEED_Y: v = perStep(b->GetLinearVelocity().y); break;
        case PHY_ANGULAR_DAMPING: v = b->GetAngularDamping(); break;
        case PHY_LINEAR_DAMPING: v = b->GetLinearDamping(); break;
        case PHY_BULLET: v = b->IsBullet() ? 1.0f : 0.0f; break;
        case PHY_FIXED_ROTATION: v = b->IsFixedRotation() ? 1.0f : 0.0f; break;
        case PHY_ACTIVE: v = PhysicsAdapter_IsActive(b) ? 1.0f : 0.0f; break;
        case PHY_MASS: v = b->GetMass(); break;
        case PHY_INERTIA: v = b->GetInertia(); break;
        case PHY_COM_X: v = b->GetWorldCenter().x / s; break;
        case PHY_COM_Y: v = b->GetWorldCenter().y / s; break;
        case PHY_SPEED: {
            const float sx = perStep(b->GetLinearVelocity().x), sy = perStep(b->GetLinearVelocity().y);
            v = std::sqrt(sx * sx + sy * sy);
            break;
        }
        case PHY_DYNAMIC: v = b->GetType() == b2_dynamicBody ? 1.0f : 0.0f; break;
        case PHY_KINEMATIC: v = b->GetType() == b2_kinematicBody ? 1.0f : 0.0f; break;
        case PHY_SLEEPING: v = b->IsAwake() ? 0.0f : 1.0f; break;
        case PHY_POSITION_XPREVIOUS: v = instance->physicsBody->previousX / s; break;
        case PHY_POSITION_YPREVIOUS: v = instance->physicsBody->previousY / s; break;
        default: return false;
    }
    *value = v;
    return true;
}

bool Physics_SetVariable(CInstance* instance, PhysicsVariable row, double value) {
    if (instance == nullptr || instance->physicsBody == nullptr) return false;
    CPhysicsBody* record = instance->physicsBody;
    b2Body* b = record->body;
    const CPhysicsWorld* world = Physics_CurrentWorld();
    const float s = world != nullptr ? world->scale : 1.0f;
    const float f = static_cast<float>(value);
    const float sps = static_cast<float>(Physics_StepsPerSecond(g_RunRoom));
    // While a step runs, for instance in a contact callback, Box2D forbids such changes.
    if (b->GetWorld()->IsLocked()) return false;
    switch (row) {
        case PHY_ROTATION: record->SetRotation(f); break;
        // One axis is written at a time, so the other is passed back as the body has it.
        case PHY_POSITION_X: record->SetPosition(f * s, b->GetPosition().y); break;
        case PHY_POSITION_Y: record->SetPosition(b->GetPosition().x, f * s); break;
        case PHY_ANGULAR_VELOCITY: record->SetAngularVelocity(f); break;
        case PHY_LINEAR_VELOCITY_X: record->SetLinearVelocity(f * s, b->GetLinearVelocity().y); break;
        case PHY_LINEAR_VELOCITY_Y: record->SetLinearVelocity(b->GetLinearVelocity().x, f * s); break;
        // The reverse of perStep in Physics_GetVariable: 0.5 pixels per step at 0.1 and 60 steps
        // per second is 3 m/s.
        case PHY_SPEED_X: record->SetLinearVelocity(f * s * sps, b->GetLinearVelocity().y); break;
        case PHY_SPEED_Y: record->SetLinearVelocity(b->GetLinearVelocity().x, f * s * sps); break;
        case PHY_ANGULAR_DAMPING:
        case PHY_LINEAR_DAMPING:
            // Box2D refuses a negative or non-number damping.
            if (!(f >= 0.0f) || !std::isfinite(f)) {
                // The damping keeps its old value, yet the function still returns true, since the
                // row itself is known.
                Physics_Refused("physics: a damping must be a number of 0 or more");
                break;
            }
            if (row == PHY_ANGULAR_DAMPING) b->SetAngularDamping(f);
            else b->SetLinearDamping(f);
            break;
        case PHY_BULLET: b->SetBullet(value > 0.5); break;
        case PHY_FIXED_ROTATION: b->SetFixedRotation(value > 0.5); break;
        case PHY_ACTIVE: PhysicsAdapter_SetActive(b, value > 0.5); break;
        // Rows that can be read but not set, such as PHY_MASS, PHY_SPEED or PHY_SLEEPING, end
        // here.
        default: return false;
    }
    return true;
}

void Physics_FreeAll() {
    // Templates and joint wrappers go, and their ids restart; worlds and bodies are not touched
    // here.
    PhysicsFixture_FreeAll();
    PhysicsJoint_FreeAll();
}

namespace {
class Box2DBodies final : public IRigidBodies {
public:
    void CreateBody(CInstance* instance, CRoom* room) override { Physics_CreateInstanceBody(instance, room); }
    void DestroyBody(CInstance* instance) override { Physics_DestroyInstanceBody(instance); }
    void CopyWorld(CRoom* dest, const CRoom* source) override { Physics_CopyWorld(dest, source); }
    void DeleteWorld(CRoom* room) override { Physics_DeleteWorld(room); }
    bool Step(CRoom* room, bool anyOnPath) override { return Physics_StepRoom(room, anyOnPath); }
    bool GetVariable(CInstance* instance, PhysicsVariable row, int32_t arrayIndex, double* value) override {
        return Physics_GetVariable(instance, row, arrayIndex, value);
    }
    bool SetVariable(CInstance* instance, PhysicsVariable row, double value) override {
        return Physics_SetVariable(instance, row, value);
    }
};
}  // namespace

IRigidBodies& Physics_RigidBodies() {
    // Built on the first call and kept until the program ends; callers share this one object and
    // must not delete it.
    static Box2DBodies bodies;
    return bodies;
}
