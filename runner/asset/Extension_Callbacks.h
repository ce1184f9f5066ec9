// The runner functions that a library receives when it defines a function
// whose name contains "RegisterCallbacks": with them the library posts
// asynchronous events carrying ds_maps. The defined function is called at
// once, with the C calling convention, as
//
//   void NameRegisterCallbacks(void (*postAsyncMapEvent)(int32_t map, int32_t event),
//                              int32_t (*createDsMap)(int32_t count, ...),  // count × (key, double, text)
//                              void (*dsMapSetReal)(int32_t map, const char* key, double value),
//                              void (*dsMapSetString)(int32_t map, const char* key, const char* text));
//
// A triple of createDsMap with a non-null text stores the text, else the
// number. Posted maps are delivered by the step's asynchronous stage, which
// destroys them after the event. The library calls them on the main thread
// only (from inside its own calls).
#pragma once

#include <cstdint>

// True when a function of that name receives the callbacks at definition.
bool Extension_WantsCallbacks(const char* functionName);
// Calls entry with the four runner functions.
void Extension_PassCallbacks(void* entry);
