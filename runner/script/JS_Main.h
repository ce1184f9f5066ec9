// The script object model's library: made when the game header asks for
// script objects (info flag bit 15). JS_InitBuiltinObjects builds it
// (script/JS_Library.h) over the model's core (vm/JS_Object.h).
#pragma once

void JS_InitBuiltinObjects();
// The global "resource" object: each asset's name mapped to its index (after
// the game data's last chunk was read).
void JS_AddResourceObject();
