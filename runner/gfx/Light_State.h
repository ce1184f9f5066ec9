// The eight lights of 3D drawing and the ambient colour: the copy kept for
// reading back and for the shaders' light uniforms, and the device side that
// lights vertices with normals when lighting is on.
#pragma once

#include <cstdint>

constexpr int kLightCount = 8;

struct LightState {
    float enabled[kLightCount] = {};  // 1 or 0
    int32_t type[kLightCount] = {};   // 0 directional, 1 point
    float direction[kLightCount][4] = {};  // the way to the light, w 1 (directional lights)
    float posRange[kLightCount][4] = {};   // x, y, z, range (point lights)
    float colour[kLightCount][4] = {};     // red, green, blue, alpha in 0..1
    int32_t ambient = -1;                  // a game colour; all bits set until defined
    bool lighting = false;
};
extern LightState g_LightState;

void LightState_Reset();

// Stores and defines (false, after a report, for a light number outside 0..7).
void LightState_DefineAmbient(int32_t colour);
bool LightState_DefineDirection(int32_t light, float dx, float dy, float dz, int32_t colour);
bool LightState_DefinePoint(int32_t light, float x, float y, float z, float range, int32_t colour);
bool LightState_Enable(int32_t light, bool on);
void LightState_SetLighting(bool on);
// A light's colour as a number: red + 256 green + 65536 blue + 16777216 alpha.
uint32_t LightState_ColourWord(int32_t light);

// The device side. Colours are game colours (red in the low byte); only the
// low three bits of a light number count.
void Light_DefineAmbient(uint32_t colour);
void Light_DefineDirection(int32_t light, float x, float y, float z, uint32_t colour);
void Light_DefinePoint(int32_t light, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int32_t light, bool on);
// Called when the view or the clears change; lights are kept in world space,
// so there is nothing to redo.
inline void Light_Changed() {}
// Defines every light on a new device from the kept copy.
void Light_RestoreDevice();

// The light uniforms a shader receives: ambient (4), directions (32),
// colours times enabled (32), positions and ranges (32).
void LightState_ShaderValues(float* ambient4, float* direction32, float* colour32, float* posRange32);
