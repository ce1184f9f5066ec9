// runner: the runtime without a game of its own. It plays the game data
// container named by "-game FILE", else "data.win" beside the executable.
//
//   runner -game path/to/game.win [-output log.txt] [-headless] ...
//
// Exit status 0 after a normal end, 1 when no usable game data was found or
// the start-up failed.
#include "app/Runner_Entry.h"
#include "core/Process_Exit.h"

int main(int argc, char** argv) {
    // The end goes through Process_Exit like every other: no static object's destructor runs.
    Process_Exit(Runner_Main({argv, argv + argc}, nullptr));
}
