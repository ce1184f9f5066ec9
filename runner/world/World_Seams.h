// What the world reaches above itself, in one seam that the program installs once at start-up
// (App_InstallSeams). Every slot points up: its owner sits above the world and is built on it.
// The Hook slots write "Hook not registered" once and answer their default until installed; an unset
// plain slot is skipped (tests of the world alone: no particle layers, no bodies, no cameras).
#pragma once

#include <cstdint>

#include "core/Hook.h"
#include "world/Variable_BuiltIn.h"

class CInstance;
class CRoom;
struct RoomView;
struct TypedValue;

struct WorldUpSeam {
    // Particle systems are the drawing layer's: each gets its layer element back as the running room
    // starts and loses it as the room ends.
    void (*particleLayersStart)() = nullptr;
    void (*particleLayersEnd)() = nullptr;

    // Rigid bodies are the physics layer's (Box2D over the world's instances and rooms).
    // The body of a new instance of an object that uses physics, in its room's world.
    void (*createBody)(CInstance* instance, CRoom* room) = nullptr;
    // Releases the instance's body record (its rigid body, joints and waiting contacts).
    void (*destroyBody)(CInstance* instance) = nullptr;
    // A run-time copy of a room: a world like the source's, or a new one when the source's settings
    // switch physics on; made before the copy's instances.
    void (*copyWorld)(CRoom* dest, const CRoom* source) = nullptr;
    // Deletes the room's world (the room may not be the current one).
    void (*deleteWorld)(CRoom* room) = nullptr;
    // Steps the world of the room in the motion stage; true when the room has one (paused or not).
    bool (*step)(CRoom* room, bool anyOnPath) = nullptr;
    // The phy_* built-in variables read and write the instance's body.
    Hook<bool(CInstance* instance, PhysicsVariable row, int32_t arrayIndex, double* value)> physicsGet{"Physics_GetVariable", false};
    Hook<bool(CInstance* instance, PhysicsVariable row, double value)> physicsSet{"Physics_SetVariable", false};

    // Cameras are the drawing layer's. Newer-layout rooms give each view a camera: made from the view
    // when the room is read, cloned when the room is copied and destroyed when it is cleared.
    int32_t (*cameraFromView)(const RoomView& view) = nullptr;
    int32_t (*cameraClone)(int32_t camera) = nullptr;
    void (*cameraDestroy)(int32_t camera) = nullptr;
    // Views of the newer layout map through their cameras: the camera's view-projection matrix, or
    // its inverse, as 16 floats; false when there is no such camera.
    Hook<bool(int32_t camera, bool inverse, float* matrix)> cameraViewProjection{"Camera_ViewProjection", false};
    // The drawing layer sizes the window for a room as it starts.
    Hook<void(CRoom* room)> setWindowSizeForRoom{"SetWindowSizeForRoom"};
    // The drawing layer's text: Highscore_Draw writes the table with it.
    Hook<void(float x, float y, const char* text)> textDraw{"Text_Draw"};
    Hook<float(const char* text)> textStringWidth{"Text_StringWidth", 0.0f};

    // The platform services add their read-only rows (os_type, os_device, os_version, os_browser,
    // browser_width, browser_height) at the end of the built-in variables.
    Hook<void()> servicesAddVariables{"Services_AddVariables"};
    // The remote debugger (the network layer's) serves its link from a thread of its own while a
    // modal dialog holds the main thread.
    void (*dialogDebuggerStart)() = nullptr;
    void (*dialogDebuggerStop)() = nullptr;
    // Headless runs end the program after the first room's creation code; tests replace the exit.
    Hook<void(int code)> runExit{"Run_Exit"};
};
extern WorldUpSeam g_WorldSeam;
