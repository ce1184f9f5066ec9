// Views and their cameras. A view of a room maps a rectangle of the room onto
// a port of the application surface and may follow an instance. In the newer
// layout each view is bound to a camera (gfx/Camera_Main.h): the room gives
// each view one when it is read, clones it when it is copied and destroys it
// when it is cleared; the camera follows its target or runs its scripts on the
// room's camera script instance.
#pragma once

#include <cstdint>

class CCamera;
class CRoom;
struct RoomView;

// A new camera made from a room's view: its rectangle, borders, speeds and target.
CCamera* Camera_CreateFromRoomView(const RoomView& view);
// Follows the camera's target, or runs its update script instead (which may
// destroy the camera: the caller finds it again by its id to go on with it).
void Camera_Update(CCamera* camera);
// Runs one of a camera's scripts (-1: none), with event_object the camera's
// id. Cameras are held across it by id only: the script may destroy any.
void Camera_RunScript(int32_t cameraId, int32_t script);

// The new top-left of a view of width x height that follows `target` in the
// room, with its borders and its largest step (negative: unlimited); false
// (and nothing changed) when the target names no live instance.
bool View_Follow(const CRoom* room, int32_t target, float* x, float* y, float width, float height, float borderX,
                 float borderY, float speedX, float speedY);
// Before drawing: each visible view follows its object, or its camera updates.
void View_UpdateAll(CRoom* room);
