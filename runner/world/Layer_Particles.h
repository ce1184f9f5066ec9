// Where the particle systems sit on the running room's layers: in the newer layout the room's
// layers hold an element for each system, and this keeps which element a system has and at what
// depth, so that a room starting puts every system on its layers and a room ending takes them off.
#pragma once

#include <cstdint>

// A new system (or one cleared) at `depth`; nothing is placed yet.
void ParticleLayer_Track(int32_t system, float depth);
// A system gone: taken off its layer and forgotten.
void ParticleLayer_Untrack(int32_t system);
// Every system gone at once; their elements stay where they are.
void ParticleLayer_UntrackAll();
// The depth a tracked system is placed at from now on.
void ParticleLayer_SetDepth(int32_t system, float depth);
// Newer-layout rooms draw a system through its element on a managed layer of its depth: puts it
// there in the running room (a system not tracked, an older-layout game or no room: nothing).
void ParticleLayer_Place(int32_t system);
void ParticleLayer_TakeOff(int32_t system);
// The system's element in the running room, or -1.
int32_t ParticleLayer_Element(int32_t system);
// The running room starts: every tracked system not on a layer is placed, in the order of their
// numbers. It ends: every one is taken off.
void ParticleLayer_PlaceAll();
void ParticleLayer_TakeOffAll();
