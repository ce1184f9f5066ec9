// What the debugger link writes about the runner's state: values, instance
// records, variables, the instance list, data structures and their items,
// the graphics state, the surfaces and the code being run with its calls;
// and the setters the debugger changes data-structure items through.
//
// Arrays and script objects are named to the debugger by handles of the
// link's own, never by their addresses: an array handed out is held (one
// reference) in the link's table until the debugger goes, and an object's
// handle is its place in the live-object table, checked again on every use.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"
#include "net/Debug_Reply.h"

class CInstance;
class QBObjectBase;
struct VMBuffer;

constexpr uint64_t DEBUG_HANDLE_ARRAY = 1ull << 48;
constexpr uint64_t DEBUG_HANDLE_OBJECT = 2ull << 48;
constexpr uint32_t DEBUG_NOT_FOUND = 0xFFFFFFFFu;

// Handles: 0 when an array could not be held (the table is full).
uint64_t Debug_ArrayHandle(RefArray* array);
uint64_t Debug_ObjectHandle(QBObjectBase* object);
RefArray* Debug_FindArray(uint64_t handle);
QBObjectBase* Debug_FindObject(uint64_t handle);
// Drops every array the link holds (the debugger went).
void Debug_ForgetHandles();
// Calls `visit` with each array the link holds (the collector marks through them).
void Debug_EachHeldArray(void (*visit)(const TypedValue& value, void* context), void* context);
// The code handle of a bytecode buffer (the address of its first byte; 0 for
// none), the buffer whose bytes hold an instruction address among the code
// units' with the offset in it, and the buffer a handle names (nullptr for
// any other).
uint64_t Debug_CodeHandle(const VMBuffer* buffer);
VMBuffer* Debug_FindCodeAddress(uint64_t address, uint32_t* offset);
VMBuffer* Debug_FindCodeBuffer(uint64_t handle);

void Debug_WriteValue(DebugReply& r, const TypedValue& value);
void Debug_WriteInstance(DebugReply& r, CInstance* instance);
void Debug_WriteInstanceVars(DebugReply& r, CInstance* instance, bool asked);
void Debug_WriteGlobals(DebugReply& r, bool asked);
void Debug_WriteInstanceList(DebugReply& r, bool asked);
void Debug_WriteDataStructureCounts(DebugReply& r);
void Debug_WriteGraphicsState(DebugReply& r, bool asked);
void Debug_WriteSurfaceList(DebugReply& r, bool asked);
void Debug_WriteVMState(DebugReply& r, int32_t flags);
// The paused state: the code being run (its locals, self and call stack as
// the flags ask), then the globals, the captured output, the table sizes,
// the instances, the graphics state, the surfaces and the pending message.
void Debug_WriteCurrentCode(DebugReply& r, int32_t flags);
void Debug_WriteObjectProperties(DebugReply& r, QBObjectBase* object);

// Data-structure items by kind (0 list, 1 map, 2 stack, 3 queue, 4 priority,
// 5 grid); false for a kind outside them.
bool Debug_WriteItems(DebugReply& r, uint32_t kind, int32_t index, int32_t start);
// Command 17's setters: true when the item exists and now holds a copy of the value.
bool Debug_SetItem(uint32_t kind, int32_t index, int32_t position, int32_t row, const TypedValue& value);
