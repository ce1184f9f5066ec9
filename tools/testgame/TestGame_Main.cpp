// testgame: a small game compiled into the runner, for the end-to-end tests.
// It plays the container named by "-game FILE" (written by the tests with the
// container writer) whose object 0 carries these handlers by code id:
//
//   0  create:      logs "testgame: create"
//   1  step:        counts steps, logs "testgame: step N", ends the game at step 3
//   2  begin step:  logs "testgame: begin step N"
//
// Until the room layer exists the game starts itself: one room (speed 60)
// with one instance of object 0.
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "instance/Event_Dispatch.h"
#include "shell/Room_Class.h"
#include "shell/RunState.h"
#include "shell/Runner_Entry.h"
#include "shell/Runner_Hooks.h"

namespace {

int g_Steps = 0;

void Create(CInstance*, CInstance*) { dbg_csol->Output("testgame: create\n"); }

void Step(CInstance*, CInstance*) {
    ++g_Steps;
    dbg_csol->Output("testgame: step %d\n", g_Steps);
    if (g_Steps == 3) g_PendingRoom = -100;
}

void BeginStep(CInstance*, CInstance*) { dbg_csol->Output("testgame: begin step %d\n", g_Steps + 1); }

const ScriptTable kScripts[] = {
    {"ksl_Object_obj_counter_Create_0", Create},
    {"ksl_Object_obj_counter_Step_0", Step},
    {"ksl_Object_obj_counter_Step_1", BeginStep},
};

VariableRef g_VarX{"x", 0};
VariableRef g_VarTotal{"total", 0};
VariableRef* g_Variables[] = {&g_VarX, &g_VarTotal, nullptr};
FunctionRef g_FnUpper{"string_upper", 0};
FunctionRef g_FnMissing{"no_such_function", 0};
FunctionRef* g_Functions[] = {&g_FnUpper, &g_FnMissing, nullptr};

CompiledCodeDescriptor* Fill(CompiledCodeDescriptor* d) {
    d->data = nullptr;
    d->dataSize = 0;
    d->globalSlots = 4;
    d->instanceSlots = 6;
    d->codeCount = static_cast<int32_t>(sizeof kScripts / sizeof kScripts[0]);
    d->variables = g_Variables;
    d->functions = g_Functions;
    d->scriptTable = kScripts;
    d->stackTraceHead = &g_StackTraceHead;
    return d;
}

void GameStart() {
    dbg_csol->Output("testgame: bound x=%d total=%d string_upper=%d no_such_function=%d\n", g_VarX.id,
                     g_VarTotal.id, g_FnUpper.id, g_FnMissing.id);
    g_RunRoom = new CRoom;
    g_RunRoom->speed = 60;
    g_RunRoomIndex = 0;
    CInstance* instance = g_RunRoom->CreateInstance(0, 0, 0);
    PerformEvent(instance, instance, 0, EV_CREATE, 0);
}

void GameEnd() { dbg_csol->Output("testgame: game end after %d steps\n", g_Steps); }

void RoomFree() {
    delete g_RunRoom;
    g_RunRoom = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    g_HookGame_Start.Set(GameStart);
    g_HookGame_End.Set(GameEnd);
    g_HookRoom_Free.Set(RoomFree);
    char* commandLine = Runner_BuildCommandLine(argc, argv);
    int status = Runner_Main(commandLine, Fill);
    MemoryManager::Free(commandLine);
    return status;
}
