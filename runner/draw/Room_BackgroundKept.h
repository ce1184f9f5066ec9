// The room's clear and the backgrounds behind its instances, kept as a picture for later frames.
// A room whose backgrounds stand still draws the same full-screen picture every frame, blended
// quad by quad over the clear colour; kept in a texture of the view's size, it is copied onto the
// target instead (a block move, not a pass of the rasteriser). The picture is made again whenever
// anything it is drawn from differs: the clear colour, every background's values and image, the
// view (matrices, bounds, viewport), the device's render and sampler states, or the kept texture
// itself is gone. Inputs that change from one frame to the next (a scrolling background) are not
// kept: a picture is made only from inputs that were the same in the frame before.
#pragma once

#include <cstdint>

class CRoom;

// For the room's pass of the current view: clears the target's viewport with `clearColour`
// (0xAARRGGBB as the clear takes it, blue-green-red with alpha on top) and draws the backgrounds
// through `drawBackgrounds`, or copies the kept picture of both. True when the target holds
// them; false when nothing was done (not keepable now): the caller clears and draws as usual.
// The caller has established that nothing is drawn between the clear and the backgrounds and
// that the colour plane is cleared, and passes no room otherwise (whatever is kept is let go);
// depth and stencil are the caller's.
bool RoomBackground_DrawKept(const CRoom* room, uint32_t clearColour, void (*drawBackgrounds)());
// Frees the kept picture and forgets the last frame's inputs (reset, surfaces lost, shut-down).
void RoomBackground_Forget();
// How many times a picture has been made (drawn into the kept texture).
uint64_t RoomBackground_Builds();
