// What the world reaches above itself: room layers and their elements (drawn by the drawing layer),
// physics variables, cameras, text drawing for the high-score table, services' variables and the end
// of the process after a headless run's first room. Each is installed by the program when the layer
// that serves it exists; until then a call writes "Hook not registered" once and answers its default.
#pragma once

#include <cstdint>

#include "core/Hook.h"
#include "world/Variable_BuiltIn.h"

class CInstance;
class CRoom;
struct TypedValue;

// Room layers and their elements.
struct RoomLayerSeam {
    Hook<void(CInstance* instance, int32_t layerId)> addInstanceElement{"Layer_AddInstanceElement"};
    // What the room layer system registers: the id of a layer found by id or by
    // name (-1 when none), and placing an instance on a layer (its depth taken
    // from the layer). Unregistered, every layer is missing.
    Hook<int32_t(int32_t layerId)> findById{"Layer_FindById", -1};
    Hook<int32_t(const char* name)> findByName{"Layer_FindByName", -1};
    // Room layers of the current room: whether the layer with that id is one
    // the runner made for a depth; taking an instance off its layer; putting it
    // on a layer (recording the layer's id in it); following a change of its
    // depth. findById tells whether a layer exists.
    Hook<bool(int32_t layerId)> isManaged{"Layer_IsManaged", false};
    Hook<int32_t(int32_t layerId)> layerDepth{"Layer_GetDepth", 0};
    Hook<void(CInstance* instance, int32_t layerId)> placeInstance{"Layer_PlaceInstance"};
    Hook<void(CInstance* instance)> removeInstance{"Layer_RemoveInstance"};
    Hook<void(CInstance* instance)> updateInstanceDepth{"Layer_UpdateInstanceDepth"};
    // Seams of the drawing and extension layers, called as rooms start and end.
    Hook<void(CRoom* room)> startRoom{"Room_StartLayers"}; // bind layer elements, particle layers
    Hook<void(CRoom* room)> endRoom{"Room_EndLayers"}; // drop layer elements' run-time objects
    // The drawing layer's part of a newer-layout room's layer animation.
    Hook<void(CRoom* room)> animate{"Room_AnimateLayers"};
    // The layer records a room owns: built from the room's layer list in the
    // game data (base and size bound the reads), copied with the room, freed
    // when the room is cleared (and released when it is deleted); instances
    // join a layer as a room makes them and leave it as the room removes
    // them. Unset (the world alone), rooms have no layers.
    void (*buildLayers)(CRoom* room, const uint8_t* base, uint64_t size, uint32_t listOffset) = nullptr;
    void (*copyLayers)(CRoom* dest, const CRoom* source) = nullptr;
    void (*freeLayers)(CRoom* room, bool release) = nullptr;
    void (*addInstance)(CRoom* room, CInstance* instance) = nullptr;
    void (*leaveRoom)(CRoom* room, CInstance* instance) = nullptr;
};
extern RoomLayerSeam g_RoomLayerSeam;

// Physics variables, cameras, text drawing, services and the process.
struct WorldUpSeam {
    Hook<bool(CInstance* instance, PhysicsVariable row, int32_t arrayIndex, double* value)> physicsGet{"Physics_GetVariable", false};
    Hook<bool(CInstance* instance, PhysicsVariable row, double value)> physicsSet{"Physics_SetVariable", false};
    // Games of the newer layout map views through their cameras: the camera's
    // view-projection matrix, or its inverse, as 16 floats; false when there is
    // no such camera. Registered by the camera layer.
    Hook<bool(int32_t camera, bool inverse, float* matrix)> cameraViewProjection{"Camera_ViewProjection", false};
    Hook<void(CRoom* room)> setWindowSizeForRoom{"SetWindowSizeForRoom"};
    // The text layer's drawing and width of a text, used by Highscore_Draw.
    Hook<void(float x, float y, const char* text)> textDraw{"Text_Draw"};
    Hook<float(const char* text)> textStringWidth{"Text_StringWidth", 0.0f};
    // The platform services add their read-only rows (os_type, os_device,
    // os_version, os_browser, browser_width, browser_height) at the end.
    Hook<void()> servicesAddVariables{"Services_AddVariables"};
    // Headless runs end after the first room's creation code; tests replace the exit.
    Hook<void(int code)> runExit{"Run_Exit"};
};
extern WorldUpSeam g_WorldSeam;
