// What the interpreter reaches above itself, in one seam that the program installs once at start-up
// (App_InstallSeams). Every slot points up: its owner sits above the interpreter. An unset lookup
// finds nothing. The remote debugger is the core's seam's (g_CoreSeam.debugger).
#pragma once

#include <cstdint>

#include "core/Hook.h"

class CCode;

struct VMSeam {
    // The game's scripts and strings come from the program's code-chunk readers. The script unit of
    // call ids 100000 and above (index = id - 100000), null when there is no such script; whoever
    // sets it calls vm::VM_ForgetScripts, since calls keep the units it answered.
    Hook<CCode*(int32_t index)> findScript{"Code_ScriptUnit", nullptr, false};
    // The text of the game's string of that index, null when there is none.
    Hook<const char*(int32_t index)> gameString{"Code_GameString", nullptr, false};
};
extern VMSeam g_VMSeam;
