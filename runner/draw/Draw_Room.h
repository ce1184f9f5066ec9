// The room's drawing pass, once per frame: the application surface kept
// alive, the draw-type events in their order, the room drawn through each
// visible view, the application surface copied into the window (letterboxed
// when the aspect is kept), the GUI events in GUI coordinates and the cursor.
#pragma once

#include <cstdint>

#include "gfx/GUI_Transform.h"

class CInstance;
class CRoom;

// Draw-type event numbers (event type 8).
enum : int32_t {
    kDrawEvent = 0,
    kDrawGUI = 64,
    kDrawBegin = 72,
    kDrawEnd = 73,
    kDrawGUIBegin = 74,
    kDrawGUIEnd = 75,
    kDrawPre = 76,
    kDrawPost = 77,
};

// Draws one frame of the current room.
void DrawRoom();
// The room for one view (the view rectangle is the device's view bounds).
void DrawTheRoom();
void PerformDrawEvent(int32_t type, int32_t number);
// The same, clearing the target to the window colour right before the first
// handler when asked; true when it cleared.
bool PerformPreDrawEvent(int32_t type, int32_t number, bool clearFirst);
// The instance's Draw event, or its sprite when it has none.
void Draw_Instance(CInstance* instance);
// The instance whose sprite the default drawing is drawing now, or none.
CInstance* Draw_InstanceBeingDrawn();
void DrawInstancesAndTilesByDepth();
void DrawInstancesOnly();
void DrawInstancesAndParticlesByDepth();
// Copies the application surface to the current target at (x, y) in a box of
// width x height, keeping its aspect with bars when asked.
void DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                            bool resetStates);
void UpdateViews();
// Back to the start: GUI settings and transform, pass state (tests and a new run).
void DrawRoom_Reset();
