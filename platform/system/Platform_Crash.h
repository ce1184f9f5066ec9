// The end of a headless run that crashes: instead of the desktop's crash
// report, one line on standard output and exit status 1, so that scripts
// and tests see a plain failure.
#pragma once

// Installs handlers for the fatal signals (segmentation fault, bus error,
// arithmetic fault, illegal instruction, abort) that write the message to
// standard output and end the process with status 1. The message is copied.
void Platform_InstallCrashHandler(const char* message);
