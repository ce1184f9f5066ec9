/*
 * Keeps lights twice: g_LightState in the form the shaders read, and the g_Device values in the
 * form the graphics device takes. A LightState_ call that defines or enables a light checks its
 * number, writes the first copy, hands the value to its Light_ counterpart, and calls
 * Shader_SendLights last, once both copies agree. The Light_ functions record the value before
 * asking for a device, so definitions made without one are held. Light_RestoreDevice then replays
 * the device copy on a new device.
 */
#include "gfx/Light_State.h"

#include <cmath>

#include "core/Error_Report.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Shader_Main.h"
#include "gfx/VertexBatch.h"
#include "platform/gpu/Gpu.h"

LightState g_LightState;

namespace {

constexpr const char* kLightIndexError = "Light index out of range - must be between 0 and 7 (inclusive)";

// Callers test this before writing anything, so a bad number is reported and leaves both copies as
// they were.
bool LightIndexOk(int32_t light) {
    if (light >= 0 && light < kLightCount) return true;
    Error_Report(kLightIndexError, false);
    return false;
}

// Unpacks with red in the low byte: 0x0080FF gives 1.0, 0.502, 0.0. The top byte of the colour is
// ignored and alpha is stored as 1.
void StoreColour(int32_t light, int32_t colour) {
    float* c = g_LightState.colour[light];
    c[0] = float(colour & 0xFF) / 255.0f;
    c[1] = float((colour >> 8) & 0xFF) / 255.0f;
    c[2] = float((colour >> 16) & 0xFF) / 255.0f;
    c[3] = 1.0f;
}

// Same byte order as StoreColour, but alpha goes out as 0, so the 0xFF000000 the callers put in
// has no effect here.
void DiffuseOf(uint32_t colour, float* out) {
    out[0] = float(colour & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 0.0f;
}

// Pending vertices are drawn under the lights they were given with.
gpu::Device* LightDevice() {
    // With no device nothing is flushed and null comes back; callers then skip the device call,
    // having already kept their value.
    if (g_Display.device == nullptr) return nullptr;
    GraphicsFlush();
    return g_Display.device;
}

// The device lights as last defined, for a device made again.
gpu::Light g_DeviceLights[kLightCount];
bool g_DeviceLightOn[kLightCount] = {};
// Held in the device's byte order, red and blue already exchanged, so a restore sends it
// unchanged.
uint32_t g_DeviceAmbient = 0;
// Tells an ambient of 0 that was defined from one that never was; a restore sends material and
// ambient only when this is set.
bool g_DeviceAmbientSet = false;

}  // namespace

// Clears the kept copies only: no call goes to the device or the shaders from here.
void LightState_Reset() {
    g_LightState = LightState{};
    for (auto& l : g_DeviceLights) l = gpu::Light{};
    for (bool& on : g_DeviceLightOn) on = false;
    g_DeviceAmbient = 0;
    g_DeviceAmbientSet = false;
}

void LightState_DefineAmbient(int32_t colour) {
    g_LightState.ambient = colour;
    Light_DefineAmbient(uint32_t(colour));
    Shader_SendLights();
}

// The two copies hold opposite vectors. The device gets the normalised direction as given, the
// shaders its negative: (0, 0, 2) is sent to the device as (0, 0, 1) and stored for the shaders as
// (0, 0, -1) with w 1.
bool LightState_DefineDirection(int32_t light, float dx, float dy, float dz, int32_t colour) {
    if (!LightIndexOk(light)) return false;
    // A zero vector gives non-finite components; they are kept as they are.
    const float f = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
    const float nx = dx * f, ny = dy * f, nz = dz * f;
    float* d = g_LightState.direction[light];
    d[0] = -nx, d[1] = -ny, d[2] = -nz, d[3] = 1.0f;
    // The shaders receive both arrays for each light, so values left from an earlier point light
    // under this number must go.
    for (float& v : g_LightState.posRange[light]) v = 0.0f;
    StoreColour(light, colour);
    g_LightState.type[light] = 0;
    Light_DefineDirection(light, nx, ny, nz, uint32_t(colour) | 0xFF000000u);
    Shader_SendLights();
    return true;
}

bool LightState_DefinePoint(int32_t light, float x, float y, float z, float range, int32_t colour) {
    if (!LightIndexOk(light)) return false;
    float* p = g_LightState.posRange[light];
    p[0] = x, p[1] = y, p[2] = z, p[3] = range;
    // Clears w too, so a point light's direction has w 0 where a directional light's has 1.
    for (float& v : g_LightState.direction[light]) v = 0.0f;
    StoreColour(light, colour);
    g_LightState.type[light] = 1;
    Light_DefinePoint(light, x, y, z, range, uint32_t(colour) | 0xFF000000u);
    Shader_SendLights();
    return true;
}

bool LightState_Enable(int32_t light, bool on) {
    if (!LightIndexOk(light)) return false;
    // Kept as a number because LightState_ShaderValues multiplies the colour by it; the stored
    // colour survives switching off and returns when switched on.
    g_LightState.enabled[light] = on ? 1.0f : 0.0f;
    Light_Enable(light, on);
    Shader_SendLights();
    return true;
}

void LightState_SetLighting(bool on) {
    g_LightState.lighting = on;
    GPUState_SetLighting(on);
    Shader_SendLights();
}

// The light number wraps (9 reads light 1) without a report. Fractions are cut, not rounded. Pure
// red with alpha 1 gives 255 + 255 * 16777216 = 4278190335; a light with no colour defined gives
// 0.
uint32_t LightState_ColourWord(int32_t light) {
    const float* c = g_LightState.colour[light & 7];
    const uint32_t r = uint32_t(int32_t(c[0] * 255.0f)) & 0xFF;
    const uint32_t g = uint32_t(int32_t(c[1] * 255.0f)) & 0xFF;
    const uint32_t b = uint32_t(int32_t(c[2] * 255.0f)) & 0xFF;
    const uint32_t a = uint32_t(int32_t(c[3] * 255.0f));
    return r + 256u * g + 65536u * b + 16777216u * a;
}

// Fills the caller's arrays, four floats a light. A disabled light's colour comes out as four
// zeros while its direction and position are still written. The undefined ambient of -1 unpacks to
// four ones.
void LightState_ShaderValues(float* ambient4, float* direction32, float* colour32, float* posRange32) {
    const uint32_t a = uint32_t(g_LightState.ambient);
    for (int i = 0; i < 4; ++i) ambient4[i] = float((a >> (8 * i)) & 0xFF) / 255.0f;
    for (int l = 0; l < kLightCount; ++l) {
        for (int i = 0; i < 4; ++i) {
            direction32[l * 4 + i] = g_LightState.direction[l][i];
            colour32[l * 4 + i] = g_LightState.colour[l][i] * g_LightState.enabled[l];
            posRange32[l * 4 + i] = g_LightState.posRange[l][i];
        }
    }
}

void Light_DefineAmbient(uint32_t colour) {
    // Exchanges the red and blue bytes and leaves green and the top byte in place: 0x80112233
    // becomes 0x80332211.
    g_DeviceAmbient = (colour & 0xFF000000u) | ((colour & 0xFF) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFF);
    g_DeviceAmbientSet = true;
    gpu::Device* d = LightDevice();
    if (d == nullptr) return;
    // The same material is set in Light_RestoreDevice; a change to one must be made in both, or a
    // new device would light differently.
    d->SetMaterial(gpu::Material{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 1.0f});
    d->SetRenderState(gpu::RS_AMBIENT, g_DeviceAmbient);
}

void Light_DefineDirection(int32_t light, float x, float y, float z, uint32_t colour) {
    gpu::Light& l = g_DeviceLights[light & 7];
    // Starts from a default light so that no range or attenuation stays behind from a point light.
    l = gpu::Light{};
    l.type = gpu::LIGHT_DIRECTIONAL;
    DiffuseOf(colour, l.diffuse);
    l.direction[0] = x, l.direction[1] = y, l.direction[2] = z;
    if (gpu::Device* d = LightDevice()) d->SetLight(uint32_t(light & 7), l);
}

void Light_DefinePoint(int32_t light, float x, float y, float z, float range, uint32_t colour) {
    gpu::Light& l = g_DeviceLights[light & 7];
    l = gpu::Light{};
    l.type = gpu::LIGHT_POINT;
    DiffuseOf(colour, l.diffuse);
    l.position[0] = x, l.position[1] = y, l.position[2] = z;
    l.range = range;
    l.attenuation0 = 1.0f;
    // Under the usual falloff of 1 / (a0 + a1 * distance), a light is at half strength at its
    // range: range 100 gives a1 = 0.01 and 1 / (1 + 1) there. A range of zero or less gets no
    // falloff with distance, which also avoids the division.
    l.attenuation1 = range > 0.0f ? 1.0f / range : 0.0f;
    l.attenuation2 = 0.0f;
    if (gpu::Device* d = LightDevice()) d->SetLight(uint32_t(light & 7), l);
}

void Light_Enable(int32_t light, bool on) {
    g_DeviceLightOn[light & 7] = on;
    if (gpu::Device* d = LightDevice()) d->LightEnable(uint32_t(light & 7), on);
}

// Takes the device directly, not through LightDevice, so pending vertices are not flushed. Lights
// that are off are sent as well, ready for a later Light_Enable.
void Light_RestoreDevice() {
    gpu::Device* d = g_Display.device;
    if (d == nullptr) return;
    for (int i = 0; i < kLightCount; ++i) {
        d->SetLight(uint32_t(i), g_DeviceLights[i]);
        d->LightEnable(uint32_t(i), g_DeviceLightOn[i]);
    }
    if (g_DeviceAmbientSet) {
        d->SetMaterial(gpu::Material{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 1.0f});
        d->SetRenderState(gpu::RS_AMBIENT, g_DeviceAmbient);
    }
}
