#include "shell/Run_Commands.h"

#include <cstdio>

#include "instance/Event_Dispatch.h"
#include "instance/Instance_Class.h"
#include "instance/Object_Main.h"
#include "shell/Error_Report.h"

void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool perform) {
    if (instance == nullptr) return;
    if (Object_Lookup(objectIndex) == nullptr) {
        char message[96];
        std::snprintf(message, sizeof(message), "Asking to change into non-existing object: %d", objectIndex);
        Error_Report(message, false);
        return;
    }
    if (instance->objectIndex == objectIndex) return;
    if (perform && !instance->destroyDone) PerformEventOnInstance(instance, instance, EV_DESTROY, 0);
    instance->ChangeObject(objectIndex);
    if (perform) PerformEventOnInstance(instance, instance, EV_CREATE, 0);
}
