// The game module's one entry point for the runner: the compiled-code descriptor.
//
//   int status = Runner_Main({argv, argv + argc}, game::FillCompiledCodeDescriptor);
#pragma once

#include "app/Game_Load.h"

namespace game {

// Writes the nine fields (the embedded container, the slot counts, the code count, the name
// tables, the script table and the stack-trace head) and answers the descriptor.
CompiledCodeDescriptor* FillCompiledCodeDescriptor(CompiledCodeDescriptor* descriptor);

}  // namespace game
