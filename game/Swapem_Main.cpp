// swapem: Swap'em Frenzy. The runner with the game's container embedded and its compiled code
// bound to it. lang.data, the music and the ini defaults stand beside the program.
//
//   swapem [-output log.txt] [-noerrors] ...
#include "app/Runner_Entry.h"
#include "core/Process_Exit.h"
#include "game/Game_Module.h"

int main(int argc, char** argv) {
    // The end goes through Process_Exit like every other: no static object's destructor runs.
    Process_Exit(Runner_Main({argv, argv + argc}, game::FillCompiledCodeDescriptor));
}
