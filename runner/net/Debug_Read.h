// The debugger's read commands: the game state, instances, script objects,
// watches, the paused state, array rows, data-structure items, buffer pages,
// setting an item and surface pixels. Each reads its fields from the packet
// (never past it) and appends its reply fields.
#pragma once

#include <cstdint>

#include "net/Debug_Reply.h"

bool Debug_IsReadCommand(uint32_t command);
// Appends one command's reply fields; false when the packet does not hold its fields.
bool Debug_ReadCommand(uint32_t command, DebugReply& reply, DebugPacketReader& in);
// Frees the instance watches run as (the link is stopped).
void Debug_FreeWatchInstance();
