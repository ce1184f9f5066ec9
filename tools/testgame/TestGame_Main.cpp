// testgame: a small game compiled into the runner, for the end-to-end tests.
// It plays the container named by "-game FILE" (written by the tests with the
// container writer); its rooms and objects come from that container and run
// through the room layer. The compiled handlers, by code id:
//
//   0  create:        logs "testgame: create" and the bound names
//   1  step:          counts steps, logs "testgame: step N", ends the game at step 3
//   2  begin step:    logs "testgame: begin step N"
//   3  room creation: logs "testgame: room code"
//   4  create:        in the first run of the process only (qbg_player_restarted),
//                     asks through qbg_player_run to switch to "second.win" of
//                     the program folder, saving into the folder "child" of
//                     this game's save folder
//   5  create:        logs "testgame: run restarted=R save=FOLDER game=FILE best=NAME"
//                     (NAME: the first entry of the high-score table)
//   6  create:        writes "t.txt" into the runner's temporary folder and logs
//                     "testgame: temp FOLDER"
//   7  create:        logs "testgame: hungry", then asks operator new for 1 TiB (which
//                     fails under any address-space limit a test sets) and logs
//                     "testgame: fed" should it ever get it
#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/Process_Exit.h"
#include "data/File_Area.h"
#include "world/Event_Dispatch.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "world/Run_Score.h"
#include "app/Runner_Entry.h"
#include "services/Services_Main.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

int g_Steps = 0;

VariableRef g_VarX{"x", 0};
VariableRef g_VarTotal{"total", 0};
VariableRef* g_Variables[] = {&g_VarX, &g_VarTotal, nullptr};
FunctionRef g_FnUpper{"string_upper", 0};
FunctionRef g_FnMissing{"no_such_function", 0};
FunctionRef* g_Functions[] = {&g_FnUpper, &g_FnMissing, nullptr};

void Create(CInstance*, CInstance*) {
    g_Steps = 0;
    dbg_csol->Output("testgame: create\n");
    dbg_csol->Output("testgame: bound x=%d total=%d string_upper=%d no_such_function=%d\n", g_VarX.id,
                     g_VarTotal.id, g_FnUpper.id, g_FnMissing.id);
}

void Step(CInstance*, CInstance*) {
    ++g_Steps;
    dbg_csol->Output("testgame: step %d\n", g_Steps);
    if (g_Steps == 3) {
        dbg_csol->Output("testgame: game end after %d steps\n", g_Steps);
        g_PendingRoom = -100;
    }
}

void BeginStep(CInstance*, CInstance*) { dbg_csol->Output("testgame: begin step %d\n", g_Steps + 1); }

void RoomCode(CInstance*, CInstance*) { dbg_csol->Output("testgame: room code\n"); }

// Calls a built-in by name with reals and texts (texts start with '$').
double CallBuiltin(const char* name, std::initializer_list<const char*> arguments) {
    int32_t id = -1;
    if (!Function_Find(name, &id)) return -1;
    std::vector<TypedValue> values;
    for (const char* a : arguments) {
        TypedValue v = TypedValue_Undefined();
        if (a[0] == '$') TypedValue_SetString(v, a + 1);
        else v = TypedValue_FromReal(std::atof(a));
        values.push_back(v);
    }
    std::vector<TypedValue*> pointers;
    for (TypedValue& v : values) pointers.push_back(&v);
    TypedValue result = TypedValue_Undefined();
    CallBuiltinByIndex(nullptr, nullptr, &result, int(values.size()), id, pointers.data());
    for (TypedValue& v : values) TypedValue_Free(v);
    const double answer = result.Kind() == VALUE_REAL ? result.real : 0;
    TypedValue_Free(result);
    return answer;
}

void Switch(CInstance*, CInstance*) {
    if (CallBuiltin("qbg_player_restarted", {}) != 0) return;
    CallBuiltin("qbg_player_run", {"$second.win", "$child", "0", "0"});
    const char* back = g_GameSwitch.returnGame;
    dbg_csol->Output("testgame: switch requested, back to %s\n", back != nullptr ? back : "(refused)");
}

void Report(CInstance*, CInstance*) {
    const char* best = Highscore_Name(1);
    dbg_csol->Output("testgame: run restarted=%d save=%s game=%s best=%s\n", g_PlayerRestarted ? 0 : 1,
                     GetSaveFolder(), g_GameFile != nullptr ? g_GameFile : "", best != nullptr ? best : "");
}

void TempFile(CInstance*, CInstance*) {
    char* folder = Temp_GetFolder();
    const std::string path = std::string(folder) + "t.txt";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs("t", f);
        std::fclose(f);
    }
    dbg_csol->Output("testgame: temp %s\n", folder);
    MemoryManager::Free(folder);
}

// Volatile, so that the compiler can neither see the request's size nor drop the request.
volatile size_t g_HungryBytes = size_t(1) << 40;
char* volatile g_HungryBlock = nullptr;

void Hungry(CInstance*, CInstance*) {
    dbg_csol->Output("testgame: hungry\n");
    g_HungryBlock = new char[g_HungryBytes];
    dbg_csol->Output("testgame: fed\n");
    delete[] g_HungryBlock;
    g_HungryBlock = nullptr;
}

const ScriptTable kScripts[] = {
    {"ksl_Object_obj_counter_Create_0", Create},    {"ksl_Object_obj_counter_Step_0", Step},
    {"ksl_Object_obj_counter_Step_1", BeginStep},   {"ksl_Room_rm_first_Create", RoomCode},
    {"ksl_Object_obj_switcher_Create_0", Switch},   {"ksl_Object_obj_report_Create_0", Report},
    {"ksl_Object_obj_temp_Create_0", TempFile},     {"ksl_Object_obj_hungry_Create_0", Hungry},
};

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

}  // namespace

int main(int argc, char** argv) {
    Process_Exit(Runner_Main({argv, argv + argc}, Fill));
}
