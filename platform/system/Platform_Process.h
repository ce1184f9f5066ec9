// Starting other programs without a shell: the argument text is split into an
// argument vector (blanks separate, double quotes group), never handed to a
// command interpreter.
#pragma once

// Starts the program with the arguments in the current folder; waits for it
// to end when wait is set. False when it could not be started.
bool Platform_RunProgram(const char* program, const char* arguments, bool wait);
// Opens an http, https or mailto address with the desktop's opener
// (xdg-open). False for any other target or when the opener cannot start.
bool Platform_OpenUrl(const char* url);
// Whether a process with this id runs (also one of another user).
bool Platform_ProcessRuns(int pid);
