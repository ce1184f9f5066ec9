// Moving between rooms: leaving a room (room end, carrying persistent
// instances, keeping or destroying its run-time copy), entering one (a kept
// copy or a fresh copy of the template, carried instances placed, create
// events and creation codes, room start) (the start and end of a game are app/Run_Game.h).
#pragma once

#include <cstdint>

#include "core/Hook.h"
#include "audio/Audio_Engine.h"

class CRoom;
class CInstance;

// The run-time rooms by room index; a slot is empty until its room is
// entered and again after a non-persistent room is left.
CRoom* RunRoom_Get(int32_t index);
int32_t RunRoom_Count();
// Replaces the table by n empty slots (rooms it held are deleted).
void RunRoom_Reset(int32_t n);
// Puts a room into a slot (the previous one is deleted), growing the table.
void RunRoom_Set(int32_t index, CRoom* room);

// Sizes the window for a room as it starts: the bounding box of its visible
// view ports (at least 8 x 8), or the room's size without views, held within
// the desktop; the window (and its back buffer with it) takes that size when
// it differs from the window's base size.
void SetWindowSizeForRoom(const CRoom* room);
void Room_End(bool gameEnd);
void Room_Start(int32_t index, bool gameStart);
void SwitchRoom(int32_t index);
// Every instance the rooms hold beside the running room's id table: the active and deactivated
// instances of every run-time room (kept rooms away included) and the carried ones waiting to be placed.
void RunRoom_EachHeldInstance(void (*each)(CInstance* instance, void* context), void* context);
// Forgets the carried copies still waiting to be placed.
void Run_DiscardCarried();
// Shut-down: the carried copies still waiting, and every run-time room.
void Run_FreeCarriedInstances();
void Run_FreeRooms();

