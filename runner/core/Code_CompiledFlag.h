// Whether the game's code is compiled into the program (set) or carried as
// bytecode in the container (clear).
#pragma once

extern bool g_CodeIsCompiled;
