// The script object model's library: made when the game header asks for
// script objects (info flag bit 15). JS_InitBuiltinObjects builds it
// (script/JS_Library.h) over the model's core (vm/JS_Object.h).
#pragma once

#include <cstdint>

void JS_InitBuiltinObjects();
// At a game's end, once nothing of the game holds a script object any more
// (its global object, instances, data structures and script-running
// instances freed): frees every script object left, the library among them,
// and forgets the well-known objects, so that a game switched to next builds
// its own library on nothing of this one's (and one without script objects,
// which never collects, holds none of it). Answers the objects still live
// after it (those something the runner keeps still reaches); -1 outside
// script-object mode, where nothing is done.
int32_t JS_FreeBuiltinObjects();
// The global "resource" object: each asset's name mapped to its index (after
// the game data's last chunk was read).
void JS_AddResourceObject();
