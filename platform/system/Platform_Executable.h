// The running program's own file.
#pragma once

// The program file's full path (computed once).
const char* GetExecutablePath();
