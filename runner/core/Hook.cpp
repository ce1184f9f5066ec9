/*
 * Logs a missing hook's name; the caller's reported_ flag prevents repeats.
 */
#include "core/Hook.h"

#include "core/Console.h"

void Hook_ReportMissing(const char* name) { dbg_csol->Output("Hook not registered: %s\n", name); }
