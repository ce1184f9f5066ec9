#include "services/Services_Main.h"

#include <vector>

#include "asset/Script_Main.h"
#include "core/Console.h"
#include "core/Mutex.h"
#include "data/DS_Queue.h"
#include "data/DS_Tables.h"
#include "services/Achievement_Queue.h"
#include "services/Function_IAP.h"
#include "services/Function_Stubs.h"
#include "services/Steam_Main.h"

ServicesShellSeam g_ServicesShellSeam;
bool g_PlayerRestarted = true;
int32_t g_ScriptCallbackQueue = -1;

namespace {

bool g_PauseEventRequest = false;
bool g_PauseEventFlag = false;
Mutex g_CallbackLock("comskslcallbacks");

// Takes the queue's next value as the caller's own copy.
bool TakeQueued(CDS_Queue* queue, TypedValue& out) {
    TypedValue* slot = queue->Dequeue();
    if (slot == nullptr) return false;
    out = TypedValue_Undefined();
    out.Assign(*slot);
    return true;
}

}  // namespace

void Services_Tick() {
    Achievement_ProcessQueue();
    Services_UpdatePauseEvent();
}

void Steam_Process() { Steam_Poll(); }

void Services_RequestPauseEvent() { g_PauseEventRequest = true; }

void Services_UpdatePauseEvent() {
    if (g_PauseEventRequest) {
        dbg_csol->Output("Pause event has been registered for this frame\n");
        g_PauseEventFlag = true;
        g_PauseEventRequest = false;
    } else if (g_PauseEventFlag) {
        dbg_csol->Output("Pause event has been unregistered\n");
        g_PauseEventFlag = false;
    }
}

bool Services_PauseEventActive() { return g_PauseEventFlag; }

void Services_Shutdown() {
    Achievement_SaveCache();
    // Store events the game never took (it ended before the next asynchronous stage) go with it,
    // not on to the next game of the process.
    IAP_Reset();
}

void Services_RunQueuedCallbacks() {
    g_CallbackLock.Lock();
    // The queue is looked up again before each record: a script it runs may destroy it.
    CDS_Queue* queue = nullptr;
    TypedValue head = TypedValue_Undefined();
    while ((queue = g_DSQueues.Get(g_ScriptCallbackQueue)) != nullptr && TakeQueued(queue, head)) {
        // A record starts with a script index (a real, 0 or more); anything
        // else is dropped on its own and the next value is looked at.
        const bool isIndex = head.Kind() == VALUE_REAL && head.real >= 0;
        const int32_t script = isIndex ? static_cast<int32_t>(head.real) : -1;
        TypedValue_Free(head);
        if (!isIndex) continue;
        TypedValue count = TypedValue_Undefined();
        if (!TakeQueued(queue, count)) break;
        const int32_t n = count.Kind() == VALUE_REAL && count.real > 0 ? static_cast<int32_t>(count.real) : 0;
        TypedValue_Free(count);
        std::vector<TypedValue> arguments;
        TypedValue value = TypedValue_Undefined();
        for (int32_t i = 0; i < n && TakeQueued(queue, value); ++i) arguments.push_back(value);
        TypedValue result = TypedValue_Undefined();
        Script_Perform(script, nullptr, nullptr, static_cast<int32_t>(arguments.size()), &result,
                       arguments.empty() ? nullptr : arguments.data());
        TypedValue_Free(result);
        for (TypedValue& a : arguments) TypedValue_Free(a);
    }
    g_CallbackLock.Unlock();
}

void Services_Reset() { g_PauseEventRequest = g_PauseEventFlag = false; }

void Services_PostAsyncResults() {
    IAP_ProcessQueue();
    Push_ProcessAsync();
    Services_RunQueuedCallbacks();
}
