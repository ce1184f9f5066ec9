// Registers every built-in function group at start-up.
#pragma once

// Fills the built-in registry in the fixed group order; a built-in's registry
// index is its position in that order.
void InitKSLFunctions();
