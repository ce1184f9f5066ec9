/*
 * Holds one blank instance for layer scripts and one for camera scripts. Creating does nothing
 * while the instance exists, and freeing resets the pointer to null, so the next create call makes
 * a fresh instance.
 */
#include "world/Script_Instances.h"

#include "world/Instance_Class.h"

CInstance* g_LayerScriptInstance = nullptr;
CInstance* g_CameraScriptInstance = nullptr;

namespace {

// At 0, 0 with id 0 and no object type, entered in no list.
CInstance* BlankScriptInstance() { return new CInstance(0.0f, 0.0f, 0, -1, false); }

}  // namespace

void LayerScript_CreateInstance() {
    if (g_LayerScriptInstance == nullptr) g_LayerScriptInstance = BlankScriptInstance();
}

void LayerScript_FreeInstance() {
    Instance_Free(g_LayerScriptInstance);
    g_LayerScriptInstance = nullptr;
}

void CameraScript_CreateInstance() {
    if (g_CameraScriptInstance == nullptr) g_CameraScriptInstance = BlankScriptInstance();
}

void CameraScript_FreeInstance() {
    Instance_Free(g_CameraScriptInstance);
    g_CameraScriptInstance = nullptr;
}
