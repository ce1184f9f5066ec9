// The script object model: its built-in objects, made when the header asks for script objects.
// Not built yet: the entry says so once.
#pragma once

void JS_InitBuiltinObjects();
