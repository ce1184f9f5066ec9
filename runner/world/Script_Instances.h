// The blank instances that layer scripts and camera scripts run on while the
// script object model is off. Neither is in any instance list, so the
// collector of script objects marks them as roots of their own: a script
// object that one of these scripts stored on its instance stays alive.
#pragma once

class CInstance;

// Made when a room's layers are bound (newer layout), deleted when they are
// unbound at room end; null in between.
extern CInstance* g_LayerScriptInstance;
void LayerScript_CreateInstance();
void LayerScript_FreeInstance();

// Made at room start and deleted at room end (newer layout), and dropped
// with the cameras when the game data is read again.
extern CInstance* g_CameraScriptInstance;
void CameraScript_CreateInstance();
void CameraScript_FreeInstance();
