// A world for physics tests: the event world (objects with recorded handlers, a room that is current)
// with the physics layer's seams and built-ins installed, a physics world in the room, error reports
// collected, and helpers that call the physics built-ins by name.
#pragma once

#include "core/Error_Report.h"
#include "world/EventWorld.h"
#include "world/BuiltinCall.h"

#include <string>
#include <vector>

#include "app/App_Seams.h"
#include "core/Error.h"
#include "physics/Function_Physics.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_World.h"
#include "world/World_Seams.h"

namespace physicsworld {
inline std::string g_Reports;  // the error reports' messages, one a line
}

class PhysicsWorld : public EventWorld {
protected:

    void SetUp() override {
        EventWorld::SetUp();
        App_InstallSeams();  // the world reaches the bodies through its seam
        int32_t id = -1;
        if (!Function_Find("physics_world_create", &id)) InitPhysicsFunctions();
        physicsworld::g_Reports.clear();
        g_ErrorReportsCollected = &physicsworld::g_Reports;
        room->speed = 60;
    }

    void TearDown() override {
        // The room goes first (its instances' bodies, then its world), then the templates and joints.
        EventWorld::TearDown();
        Physics_FreeAll();
        g_ErrorReportsCollected = nullptr;
    }

    // Makes the room's world (scale in metres per pixel) with the room's speed as update speed.
    CPhysicsWorld* MakeWorld(double scale = 0.1) {
        Call("physics_world_create", nullptr, {scale});
        return room->physicsWorld;
    }

    static double Call(const char* name, CInstance* self, std::vector<double> args) {
        return builtincall::Real(name, self, nullptr, std::vector<builtincall::Arg>(args.begin(), args.end()));
    }

    // A template with a box of half extents (pixels) and a density; its id.
    static int32_t BoxFixture(double halfWidth, double halfHeight, double density) {
        const auto id = static_cast<int32_t>(Call("physics_fixture_create", nullptr, {}));
        Call("physics_fixture_set_box_shape", nullptr, {double(id), halfWidth, halfHeight});
        Call("physics_fixture_set_density", nullptr, {double(id), density});
        return id;
    }

    static double Bind(int32_t fixture, CInstance* instance) {
        return Call("physics_fixture_bind", instance, {double(fixture), -1.0});
    }

    // One motion stage of the step, as the step driver runs it.
    void PhysicsStep() {
        UpdateActiveLists();
        HandleInstanceMovement(false);
        UpdateActiveLists();
    }

    static bool Reported(const std::string& part) {
        return physicsworld::g_Reports.find(part) != std::string::npos;
    }
};
