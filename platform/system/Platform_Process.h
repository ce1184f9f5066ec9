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
// Hands any target (a URL of any scheme, a file: URL) to the desktop's opener
// as one argument. False for an empty target, one that could pass as an option
// (leading '-'), or when the opener cannot start.
bool Platform_OpenWithDesktop(const char* target);
// Whether a process with this id runs (also one of another user).
bool Platform_ProcessRuns(int pid);
