// The run-time side of a room: its active and deactivated instance lists
// and the making and removal of its instances.
#pragma once

#include <cstdint>

#include "instance/Instance_Class.h"

class CPhysicsWorld;

constexpr int32_t ROOM_VIEW_COUNT = 8;

struct RoomView {
    bool visible = false;
    float x = 0.0f, y = 0.0f, width = 640.0f, height = 480.0f;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    float angle = 0.0f;
    int32_t borderH = 32, borderV = 32;
    int32_t speedH = -1, speedV = -1;
    int32_t follow = -1;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

class CRoom {
public:
    InstanceList active;       // in ascending depth
    InstanceList deactivated;
    int32_t speed = 30;
    int32_t width = 0;
    int32_t height = 0;
    bool persistent = false;
    CPhysicsWorld* physicsWorld = nullptr;
    bool viewsEnabled = false;
    RoomView views[ROOM_VIEW_COUNT];

    CRoom() = default;
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // A new instance with the next instance id, in the active list by depth
    // and in the id table; runs no event.
    CInstance* CreateInstance(float x, float y, int32_t objectIndex);
    CInstance* CreateInstanceDepth(float x, float y, int32_t objectIndex, float depth);
    // Unlinks every instance marked deleted from the room's lists and the id
    // table and deletes it.
    void RemoveDeleted();
    // Removes and deletes every instance of the room.
    void DeleteInstances();
};
