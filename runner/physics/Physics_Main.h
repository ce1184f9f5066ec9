// The physics layer's services to the world below it (bodies of new instances, worlds made, copied
// and deleted with rooms, the motion stage's step, the phy_* variables), installed by the program.
#pragma once

#include <cstdint>

#include "world/Variable_BuiltIn.h"

class CInstance;
class CRoom;

// The steps per second of the game: the game-speed timer's rate in that mode, else the room's speed.
int32_t Physics_StepsPerSecond(const CRoom* room);
void Physics_CreateInstanceBody(CInstance* instance, CRoom* room);
// Releases the instance's body record (its rigid body, joints and waiting contacts).
void Physics_DestroyInstanceBody(CInstance* instance);
// A run-time copy of a room: a world like the source's, or a new one when the source's settings switch
// physics on.
void Physics_CopyWorld(CRoom* dest, const CRoom* source);
void Physics_DeleteWorld(CRoom* room);
bool Physics_StepRoom(CRoom* room, bool anyOnPath);
bool Physics_GetVariable(CInstance* instance, PhysicsVariable row, int32_t index, double* value);
bool Physics_SetVariable(CInstance* instance, PhysicsVariable row, double value);
// The engine the world reaches its bodies through (world/World_Seams.h), over the functions above.
class IRigidBodies;
IRigidBodies& Physics_RigidBodies();
// At shut-down: templates and the wrappers of joints still registered.
void Physics_FreeAll();
