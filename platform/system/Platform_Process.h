// Starting other programs without a shell: the argument text is split into an
// argument vector (blanks separate, double quotes group), never handed to a
// command interpreter.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/Platform_UnsafeText.h"

// Starts the program with the arguments in the current folder; waits for it
// to end when wait is set, calling whileWaiting (when given) every 50 ms
// meanwhile so that the caller's window keeps answering. False when it could
// not be started, or when the program's name or the arguments hold what
// Platform_HoldsUnsafeCharacter refuses.
bool Platform_RunProgram(const char* program, const char* arguments, bool wait,
                         const std::function<void()>& whileWaiting = {});
// Opens a target as the desktop's shell does: an http, https or mailto
// address and any existing document, picture or folder go to the desktop's
// opener (Platform_OpenUrl, Platform_OpenWithDesktop); an executable file, or
// a name without a folder that names a program on PATH, runs with the
// parameters. Nothing passes through a command interpreter. False when
// nothing could be started, or when the target or the parameters hold what
// Platform_HoldsUnsafeCharacter refuses (whichever road they would take).
bool Platform_ShellOpen(const char* target, const char* parameters);
// Opens an http, https or mailto address with the desktop's opener
// (xdg-open, given the address as its one argument). The address is tidied
// first (Platform_NormaliseUrl), then its blanks and the other characters no
// address holds as they are escaped (Platform_EscapeUrl). False for any other
// target, one that Platform_HoldsUnsafeCharacter refuses, or when the opener
// cannot start.
bool Platform_OpenUrl(const char* url);
// Hands any target (a URL of any scheme, a file: URL, a file's name) to the
// desktop's opener as one argument. False for an empty target, one that could
// pass as an option (leading '-'; the opener has no "--"), one that
// Platform_HoldsUnsafeCharacter refuses, or when the opener cannot start.
bool Platform_OpenWithDesktop(const char* target);
// Space, '"', '<', '>' and '`' of an address in their %XX form, as a browser
// sends them; everything else as it is.
std::string Platform_EscapeUrl(const std::string& url);
// Backslashes become slashes and doubled slashes collapse, except the pair
// after a colon: "http://host//a\b" gives "http://host/a/b".
std::string Platform_NormaliseUrl(const char* url);
// Runs a program (found on PATH) with an argument vector, waits for it and
// collects what it writes to its standard output. True when it ran and
// ended with status 0.
bool Platform_RunForOutput(const std::vector<std::string>& arguments, std::string* output);
// The same, answering the program's exit status (128 + the signal when one ended it), or -1 when
// it could not be started. *running (when given, 0 at the start) holds the program's process id
// while it runs, for Platform_StopCollecting from another thread. `whileWaiting` (when given) is
// called on the waiting thread every 16 ms or so while the program writes nothing.
int Platform_RunCollecting(const std::vector<std::string>& arguments, std::string* output,
                           std::atomic<int>* running = nullptr, const std::function<void()>& whileWaiting = {});
// Stops the program that Platform_RunCollecting runs with this slot (SIGTERM), or keeps it from
// starting when it has not started yet.
void Platform_StopCollecting(std::atomic<int>* running);
// Whether a process with this id runs (also one of another user); one that
// has ended and waits to be reaped does not.
bool Platform_ProcessRuns(int pid);
// The scheduling niceness of the process (-20 most favoured .. 19 least), and
// setting it; setting fails (false) where the user may not raise priority.
int Platform_GetNice();
bool Platform_SetNice(int nice);

// The processors this process may run on (its affinity), at least 1.
unsigned Platform_UsableProcessors();
