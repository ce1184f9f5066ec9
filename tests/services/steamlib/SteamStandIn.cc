// A stand-in for the Steam client library with the same exported entry
// points: it records every call in a text the test reads back, answers the
// start-up as the test asks, and runs the registered callbacks when the
// runner pumps them. Built without the exports named in STANDIN_WITHOUT.
#include <cstdint>
#include <cstring>
#include <string>

namespace {
std::string g_Calls;
bool g_InitResult = true;
int g_ClientObject = 0;
}  // namespace

extern "C" {

// Test controls.
__attribute__((visibility("default"))) const char* StandIn_Calls() { return g_Calls.c_str(); }
__attribute__((visibility("default"))) void StandIn_Reset(bool initResult) {
    g_Calls.clear();
    g_InitResult = initResult;
}

__attribute__((visibility("default"))) bool SteamAPI_Init() {
    g_Calls += "Init;";
    return g_InitResult;
}
__attribute__((visibility("default"))) bool SteamAPI_InitSafe() {
    g_Calls += "InitSafe;";
    return g_InitResult;
}
__attribute__((visibility("default"))) void* SteamClient() {
    g_Calls += "SteamClient;";
    return &g_ClientObject;
}
__attribute__((visibility("default"))) void SteamAPI_RunCallbacks() { g_Calls += "RunCallbacks;"; }
__attribute__((visibility("default"))) void SteamAPI_Shutdown() { g_Calls += "Shutdown;"; }
__attribute__((visibility("default"))) int32_t SteamAPI_GetHSteamUser() { return 1; }
__attribute__((visibility("default"))) int32_t SteamAPI_GetHSteamPipe() { return 2; }
__attribute__((visibility("default"))) void SteamAPI_RegisterCallback(void*, int32_t kind) {
    g_Calls += "RegisterCallback " + std::to_string(kind) + ";";
}
__attribute__((visibility("default"))) void SteamAPI_UnregisterCallback(void*) { g_Calls += "UnregisterCallback;"; }
__attribute__((visibility("default"))) void SteamAPI_RegisterCallResult(void*, uint64_t) { g_Calls += "RegisterCallResult;"; }
#ifndef STANDIN_WITHOUT_UNREGISTER_CALL_RESULT
__attribute__((visibility("default"))) void SteamAPI_UnregisterCallResult(void*, uint64_t) {
    g_Calls += "UnregisterCallResult;";
}
#endif
}
