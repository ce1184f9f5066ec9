/*
 * Recognises a library's registration function by its name and hands it the functions for building
 * and posting ds_maps.
 */
#include "asset/Extension_Callbacks.h"

#include <cstring>

#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "data/Function_Data_Structures.h"

namespace {

// The request record the list keeps is no business of the library's.
void PostMapEvent(int32_t map, int32_t event) { PostAsyncMapEvent(map, event); }

using PostFn = void (*)(int32_t, int32_t);
using CreateFn = int32_t (*)(int32_t, ...);
using SetRealFn = void (*)(int32_t, const char*, double);
using SetStringFn = void (*)(int32_t, const char*, const char*);
using RegisterFn = void (*)(PostFn, CreateFn, SetRealFn, SetStringFn);

}  // namespace

// Matches anywhere in the name and respects case: "MyRegisterCallbacksEx" qualifies,
// "registercallbacks" does not.
bool Extension_WantsCallbacks(const char* functionName) {
    return functionName != nullptr && std::strstr(functionName, "RegisterCallbacks") != nullptr;
}

void Extension_PassCallbacks(void* entry) {
    if (entry == nullptr) return;
    // The order of the arguments has to match RegisterFn, the signature the library's function is
    // called with.
    reinterpret_cast<RegisterFn>(entry)(PostMapEvent, CreateDsMap, DS_MapSetReal, DS_MapSetString);
}
