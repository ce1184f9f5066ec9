// A hostile game for the runner: every kind of event the runner performs calls a script that picks,
// with the game's own seeded random numbers, one of a set of destructive built-ins (instances
// destroyed and changed, layers, cameras, sprites, timelines, paths, particle systems, data
// structures, buffers, sockets, streams and sync groups freed, rooms left and restarted, the game
// switched), so that whatever the runner holds across a call into game code is freed under it if it
// can be. Written as bytecode with the tests' assembler; the seed is read by the game from
// "hostile_seed.txt" in its program area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/writer/GameData.h"

namespace hostile {

struct ActionInfo {
    const char* name;
    int weight;  // its share of the draws
};

// Every action the game can take, in a fixed order.
const std::vector<ActionInfo>& Actions();

struct Settings {
    std::vector<std::string> actions;  // the names of the actions the game takes
    int frames = 100;                  // the game ends itself after this many steps
    std::string switchTo;              // a container of the program area to switch to once; empty: none
    int httpPort = 1;                  // a loopback port nothing listens on (requests to it fail)
    int netPort = 1;                   // a loopback port the game's own server listens on
    std::string streamFile;            // an Ogg file of the program area for streams; empty: none
    std::string scratchPng;            // a scratch file for the skeleton's page
    // Script-object mode: actions that hand callbacks to the object model, which act on the self they
    // are called with, and rooms whose creation code does the same.
    bool scriptObjects = false;
    std::string label = "main";        // named in the line the game says as it ends:
                                       // "hostile LABEL: steps=N actions=M seen=DIGITS"
};

// `marked`, when given, receives the names of the marks (kinds of event, scripts handed to the runner)
// in the order of the digits of "seen=" (1 for each that ran).
gamedata::GameData Game(const Settings& settings, std::vector<std::string>* marked = nullptr);

// An input recording of `frames` steps for "-playback": keys held, pressed and released, mouse
// buttons, the wheel and the pointer's place, drawn from `seed`.
std::vector<uint8_t> Recording(uint32_t seed, int frames);

}  // namespace hostile
