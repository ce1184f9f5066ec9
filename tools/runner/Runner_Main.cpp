// runner: the runtime without a game of its own. It plays the game data
// container named by "-game FILE", else "data.win" beside the executable.
//
//   runner -game path/to/game.win [-output log.txt] [-headless] ...
//
// Exit status 0 after a normal end, 1 when no usable game data was found or
// the start-up failed.
#include "app/Runner_Entry.h"

int main(int argc, char** argv) {
    return Runner_Main({argv, argv + argc}, nullptr);
}
