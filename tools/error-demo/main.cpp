// Raises a runtime error three compiled calls deep inside a timeline moment,
// the way a game's compiled code does: the report names the moment and lists
// the running functions, and the process ends with exit code 1.
//
//   error-demo [-output FILE] [-debugoutput FILE] [-headless]
#include <string>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "app/Runner_Layers.h"
#include "app/CommandLine.h"

namespace {

void gml_Script_inner(int depth) {
    StackTraceScope trace("gml_Script_inner", 3);
    Error_RuntimeError("Division by zero in %s (depth %d)", "inner", depth);
}

void gml_Script_middle() {
    StackTraceScope trace("gml_Script_middle");
    trace.Line(7);
    gml_Script_inner(3);
}

void gml_Script_outer() {
    StackTraceScope trace("gml_Script_outer", 12);
    gml_Script_middle();
}

}  // namespace

int main(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line += ' ';
        line += '"';
        line += argv[i];
        line += '"';
    }
    ParseCommandLine(line.c_str());
    Runner_RegisterLayers();
    Memory_InstallHandlers();
    g_MemoryTagThread = true;
    Timing_Init();

    g_EventType = 100000;  // a timeline moment
    g_EventNumber = 42;
    g_EventObject = -1;
    g_EventAction = 0;
    gml_Script_outer();
    return 0;  // not reached: the error ends the process
}
