// The debugger's picture of the loaded game (command 2): every code unit with
// its bytecode, the object types and their event handlers, the scripts, the
// names of built-ins and variables, the string table, the rooms' creation
// code and the timelines, each section behind its four-letter tag.
#pragma once

#include "net/Debug_Reply.h"

// Appends everything after the reply header.
void Debug_WriteGameStructure(DebugReply& reply);
