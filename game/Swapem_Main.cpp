// swapem: Swap'em Frenzy. The runner with the game's container embedded and its compiled code
// bound to it. lang.data, the music and the ini defaults stand beside the program.
//
//   swapem [-output log.txt] [-noerrors] ...
#include "app/Runner_Entry.h"
#include "game/Game_Module.h"

int main(int argc, char** argv) {
    return Runner_Main({argv, argv + argc}, game::FillCompiledCodeDescriptor);
}
