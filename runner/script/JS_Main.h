// The script object model: made when the game header asks for script
// objects (info flag bit 15). JS_InitBuiltinObjects builds the library
// (script/JS_Library.h); JS_InstallSeams connects the interpreter's and the
// core's conversions to the model (called from App_InstallSeams).
#pragma once

void JS_InitBuiltinObjects();
void JS_InstallSeams();
// The global "resource" object: each asset's name mapped to its index (after
// the game data's last chunk was read).
void JS_AddResourceObject();
