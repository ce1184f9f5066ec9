// Where every layer wires itself into the runner at start-up: its hooks
// (Runner_Hooks.h, core/Timing.h, core/Error.h, shell/Error_Report.h,
// instance/Event_Dispatch.h, shell/Run_Step.h) and its chunk readers
// (Chunk_RegisterReader, Game_Load.h). A layer adds one call of its own
// registration function here.
#include "instance/Object_Lists.h"
#include "shell/Runner_Hooks.h"

namespace {

// The objects' preparation as far as the instance layer has it: the per-event
// object lists that the step's passes walk.
bool ObjectPrepare() {
    ObjectLists_Rebuild();
    return true;
}

}  // namespace

void Runner_RegisterLayers() {
    if (!g_HookObject_Prepare.IsSet()) g_HookObject_Prepare.Set(ObjectPrepare);
}
