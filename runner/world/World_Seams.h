// What the world reaches above itself, in one seam that the program installs once at start-up
// (App_InstallSeams). Every slot points up: its owner sits above the world and is built on it.
// The Hook slots write "Hook not registered" once and answer their default until installed; an
// engine not installed is skipped (tests of the world alone: no bodies, no cameras).
#pragma once

#include <cstdint>

#include "core/Hook.h"
#include "world/Variable_BuiltIn.h"

class CInstance;
class CRoom;
struct RoomView;
struct TypedValue;

// The views' cameras, one object: cameras are the drawing layer's, above the world. Newer-layout
// rooms give each view a camera: made from the view when the room is read, cloned when the room is
// copied and destroyed when it is cleared. None installed: views have no cameras.
class IViewCameras {
public:
    virtual ~IViewCameras() = default;
    virtual int32_t FromView(const RoomView& view) = 0;
    virtual int32_t Clone(int32_t camera) = 0;
    virtual void Destroy(int32_t camera) = 0;
    // The camera's view-projection matrix, or its inverse, as 16 floats; false when there is no
    // such camera.
    virtual bool ViewProjection(int32_t camera, bool inverse, float* matrix) = 0;
};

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
    // Particle systems are the drawing layer's: each gets its layer element back as the running room
    // starts and loses it as the room ends.
    Hook<void()> particleLayersStart{"ParticleSystem_AddLayerElements", false};
    Hook<void()> particleLayersEnd{"ParticleSystem_RemoveLayerElements", false};

    // Rigid bodies are the physics layer's: the engine it installs.
    IRigidBodies* physics = nullptr;

    // Cameras are the drawing layer's: the views of the newer layout map through them.
    IViewCameras* cameras = nullptr;
    // The drawing layer sizes the window for a room as it starts.
    Hook<void(CRoom* room)> setWindowSizeForRoom{"SetWindowSizeForRoom"};

    // Headless runs end the program after the first room's creation code; tests replace the exit.
    Hook<void(int code)> runExit{"Run_Exit"};
};
extern WorldUpSeam g_WorldSeam;
