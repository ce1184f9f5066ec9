// The built-in variables: the rows of the built-in variable table
// (core/Code_Variable.h) through which game code reads and writes the state
// of an instance (x, alarm, sprite_index, ...), of the script being run
// (argument0, ...), of the current room (room_speed, view_xview, ...) and of
// the run (score, mouse_x, current_time, ...).
//
// Every getter answers numbers as reals and text as strings. A setter first
// reads the value as a real and then, by field, rounds it to the nearest
// 32-bit integer (ties to even), narrows it to a 32-bit float or makes it a
// flag (true above 0.5). Rows over eight records (alarms have twelve) take
// the array index as the record number; an index outside the range, and no
// index at all, select record 0.
#pragma once

#include <cstdint>

#include "core/Hook.h"

class CInstance;
struct TypedValue;

// Empties the table and registers every row: the instance rows first (the
// lowest ids), then the global ones. Called once per run before the game
// data is read; the table is emptied again at shut-down.
void BuiltInVariables_Init();
// The 85 rows of an instance, in their fixed order.
void Variables_RegisterInstance();
// The global rows in their fixed order (script arguments first, the current
// room's rows among them), then the platform services' rows.
void Variables_RegisterGlobal();

// Counts registered by the two lists (the services add six more).
constexpr int32_t BUILTIN_INSTANCE_ROWS = 85;
constexpr int32_t BUILTIN_GLOBAL_ROWS = 118;

// Records the folder of the game data file as `working_directory` (with its
// trailing separator; empty for a file named without a folder) and writes it
// to the debug console. Only the first call of a run counts.
void WorkingDirectory_Init(const char* gameFile);
const char* WorkingDirectory_Get();
// Forgets the working directory (between tests).
void WorkingDirectory_Reset();

// ---- Run-wide values that belong to layers not built yet ------------------
// The measured frame rate, kept by the frame-timing code of the profiler.
extern float g_FpsReal;
// The id of the map of the in-app purchase event being performed.
extern int32_t g_IapData;
// Set once `show_score` has been assigned; saved with the run state.
extern bool g_ScoreDisplaySet;



// Physics: the rows of an instance's physics body, in their order. The
// physics layer reads and writes them (lengths in pixels through the world's
// scale, angles in degrees, per-step speeds through the steps per second);
// each answers false when the body or the world cannot answer. The variables
// call them only for an instance with a body (the collision rows: a room
// with a physics world).
enum PhysicsVariable : int32_t {
    PHY_ROTATION,
    PHY_POSITION_X,
    PHY_POSITION_Y,
    PHY_ANGULAR_VELOCITY,
    PHY_LINEAR_VELOCITY_X,
    PHY_LINEAR_VELOCITY_Y,
    PHY_SPEED_X,
    PHY_SPEED_Y,
    PHY_ANGULAR_DAMPING,
    PHY_LINEAR_DAMPING,
    PHY_BULLET,
    PHY_FIXED_ROTATION,
    PHY_ACTIVE,
    PHY_MASS,
    PHY_INERTIA,
    PHY_COM_X,
    PHY_COM_Y,
    PHY_SPEED,
    PHY_DYNAMIC,
    PHY_KINEMATIC,
    PHY_SLEEPING,
    PHY_POSITION_XPREVIOUS,
    PHY_POSITION_YPREVIOUS,
    PHY_COLLISION_POINTS,
    PHY_COLLISION_X,
    PHY_COLLISION_Y,
    PHY_COL_NORMAL_X,
    PHY_COL_NORMAL_Y,
    PHY_VARIABLE_COUNT
};
// The rows from PHY_MASS on are read-only.
constexpr int32_t PHY_FIRST_READ_ONLY = PHY_MASS;
// A row of the instance's body as the physics layer answers it (false when it cannot).
bool Variable_PhysicsValue(CInstance* instance, PhysicsVariable row, int32_t arrayIndex, double* value);
