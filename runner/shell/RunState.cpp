/*
 * Defines the error-related run state, starting with no room change pending and no error.
 */
#include "shell/RunState.h"

int32_t g_PendingRoom = -1;
int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
int32_t g_EventObject = -1;
int32_t g_EventAction = 0;
bool g_AllErrorsFatal = false;
bool g_ErrorOccurred = false;
RefString* g_ErrorLast = nullptr;
