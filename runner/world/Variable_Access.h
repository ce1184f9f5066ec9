// Reading and writing variables by id or slot on an instance, on every
// instance of an object, on a target (an instance id, an object index, or
// self/other/global) and in the global scope; the names and ids themselves
// are the core's (core/Code_Variable.h).
#pragma once

#include <cstdint>

class CInstance;
class QBObjectBase;
struct TypedValue;

// The slot a name has in an object's own variables, or -1.
int32_t Variable_FindSlotFor(QBObjectBase* object, const char* name);

bool Variable_GetById(CInstance* instance, int32_t id, int32_t arrayIndex, TypedValue* result);
bool Variable_SetById(CInstance* instance, int32_t id, int32_t arrayIndex, TypedValue* value);
bool Variable_GetOnInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, TypedValue* result);
bool Variable_GetSlotOnInstanceId(int32_t instanceId, int32_t slot, int32_t arrayIndex, TypedValue* result);
bool Variable_GetOnObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, TypedValue* result);
bool Variable_GetSlotOnObject(int32_t objectIndex, int32_t slot, int32_t arrayIndex, TypedValue* result);
bool GetTargetVariable(int32_t target, int32_t id, int32_t arrayIndex, TypedValue* result);
bool ReadTargetVariable(int32_t target, int32_t slot, int32_t arrayIndex, TypedValue* result);
const char* Target_ObjectName(int32_t target);
bool SetTargetVariableById(int32_t target, int32_t id, int32_t arrayIndex, TypedValue* value);
bool SetTargetVariable(int32_t target, int32_t slot, int32_t arrayIndex, TypedValue* value);
bool Variable_GlobalGet(int32_t id, int32_t arrayIndex, TypedValue* result);
bool Variable_GlobalSet(int32_t id, int32_t arrayIndex, TypedValue* value);
