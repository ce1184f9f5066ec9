// swapem: Swap'em Frenzy. The runner with the game's container embedded and its compiled code
// bound to it. lang.data, the music and the ini defaults stand beside the program.
//
//   swapem [-output log.txt] [-noerrors] ...
#include "app/Runner_Entry.h"
#include "core/MemoryManager.h"
#include "game/Game_Module.h"

int main(int argc, char** argv) {
    char* commandLine = Runner_BuildCommandLine(argc, argv);
    const int status = Runner_Main(commandLine, game::FillCompiledCodeDescriptor);
    MemoryManager::Free(commandLine);
    return status;
}
