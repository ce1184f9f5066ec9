// What the world reaches above itself, in one seam that the program installs once at start-up
// (App_InstallSeams). Every slot points up: its owner sits above the world and is built on it.
// The Hook slots write "Hook not registered" once and answer their default until installed; an
// engine not installed is skipped (tests of the world alone: no bodies).
#pragma once

#include <cstdint>

#include "core/Hook.h"
#include "world/Variable_BuiltIn.h"

class CInstance;
class CRoom;
struct TypedValue;

// The rigid-body engine, one object: the physics layer's (Box2D over the world's instances and rooms)
// sits above the world; tests put their own in place. None installed: no bodies, no worlds, the phy_*
// variables answer nothing.
class IRigidBodies {
public:
    virtual ~IRigidBodies() = default;
    // The body of a new instance of an object that uses physics, in its room's world.
    virtual void CreateBody(CInstance* instance, CRoom* room) = 0;
    // Releases the instance's body record (its rigid body, joints and waiting contacts).
    virtual void DestroyBody(CInstance* instance) = 0;
    // A run-time copy of a room: a world like the source's, or a new one when the source's settings
    // switch physics on; made before the copy's instances.
    virtual void CopyWorld(CRoom* dest, const CRoom* source) = 0;
    // Deletes the room's world (the room may not be the current one).
    virtual void DeleteWorld(CRoom* room) = 0;
    // Steps the world of the room in the motion stage; true when the room has one (paused or not).
    virtual bool Step(CRoom* room, bool anyOnPath) = 0;
    // The phy_* built-in variables read and write the instance's body; false: no answer.
    virtual bool GetVariable(CInstance* instance, PhysicsVariable row, int32_t arrayIndex, double* value) = 0;
    virtual bool SetVariable(CInstance* instance, PhysicsVariable row, double value) = 0;
};

struct WorldUpSeam {
    // Rigid bodies are the physics layer's: the engine it installs.
    IRigidBodies* physics = nullptr;

    // Headless runs end the program after the first room's creation code; tests replace the exit.
    Hook<void(int code)> runExit{"Run_Exit"};
};
extern WorldUpSeam g_WorldSeam;
