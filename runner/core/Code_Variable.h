// Variable ids, the name lists that turn names into ids and back, the table
// of built-in variables and reading and writing a variable by id on an
// instance, on every instance of a target or on the global object.
//
// Ids: 0..9999 index the built-in variable table; 100000 and above are user
// variables whose slot number is id - 100000.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class CInstance;
class IBuffer;
class QBObjectBase;

constexpr int32_t VARIABLE_ID_FIRST_USER = 100000;
constexpr int32_t VARIABLE_ID_BUILTIN_LIMIT = 10000;
constexpr int32_t BUILTIN_VARIABLE_MAX = 500;

// Target designators.
constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t TARGET_GLOBAL = -5;
constexpr int32_t TARGET_LOCAL = -7;

using TBuiltinVariableGet = bool (*)(CInstance* self, int32_t arrayIndex, TypedValue* result);
using TBuiltinVariableSet = bool (*)(CInstance* self, int32_t arrayIndex, TypedValue* value);

struct BuiltinVariableEntry {
    char* name;
    TBuiltinVariableGet getter;
    TBuiltinVariableSet setter;
    uint8_t settable;
};

extern BuiltinVariableEntry g_BuiltinVariables[BUILTIN_VARIABLE_MAX];
extern int32_t g_BuiltinVariableCount;
// Changes whenever the table is cleared: a row seen under one generation keeps
// its getter and setter while the generation stands (rows are only appended).
extern uint32_t g_BuiltinVariableGeneration;

// Set when a target routine finds no instance to answer.
extern bool g_VariableMissingTarget;
// The variable scope flags: one byte per user variable id (index id - 100000).
extern uint8_t* g_VariableFlags;
extern int32_t g_VariableFlagsLength;
// Scoped name lists are in use (games whose bytecode format is above 14).
extern bool g_ScopedVariableNames;

void BuiltinVariable_Add(const char* name, TBuiltinVariableGet getter, TBuiltinVariableSet setter);
int32_t BuiltinVariable_Find(const char* name);
const char* BuiltinVariable_Name(int32_t index);
void BuiltinVariable_Clear();

int32_t Variable_GlobalId(const char* name);
int32_t Variable_FindGlobalId(const char* name);
int32_t Variable_Id(const char* name);
// The user ids the names reach: 100000 up to 100000 + this - 1 (with scoped
// lists: the names given at run time, none while there are none).
int32_t Variable_UserNameCount();
void Variable_AllocNames(int32_t globalCount, int32_t instanceCount, int32_t localCount);
int32_t Variable_SetName(const char* name, int32_t scope, int32_t slot);
int32_t Variable_FindGlobalSlot(const char* name);
int32_t Variable_FindInstanceSlot(const char* name);
// A user variable asked for by name at run time (by a built-in, the debugger,
// a saved game) in a scope: TARGET_GLOBAL for a global, any other for a
// variable of an instance or object. A game that names its variables by scope
// finds the name in the list of that scope; a name that list lacks has an id
// past every slot of every scope, given at its first use. An older game has
// the one list of user names.
// The id, or -1 when the name has none yet.
int32_t Variable_FindUserId(const char* name, int32_t scope);
// Variable_Id by scope: a built-in variable's index, else the user id, a new
// name given one.
int32_t Variable_IdInScope(const char* name, int32_t scope);
// Reads the local-variable names of each code unit from the function chunk
// body (lying inside the loaded container); false when it does not fit.
bool Variable_LoadLocalNames(const uint8_t* body, uint32_t length);
// Whether Variable_LoadLocalNames would find every unit and name inside the
// chunk and the container (nothing is read into the lists).
bool Variable_LocalNamesFit(const uint8_t* body, uint32_t length);
const char* Variable_NameById(const char* codeName, int32_t scope, int32_t id);
const char* Variable_Name(const char* codeName, int32_t scope, int32_t id);
// Variable_Name for a message or a property key: never null (a slot the game
// data gave no name shows as an unknown variable).
const char* Variable_ShownName(const char* codeName, int32_t scope, int32_t id);
// Frees the name lists (between runs and in tests).
// The name lists as the remote debugger lists them: the global or instance
// names (scope TARGET_GLOBAL or TARGET_SELF; without scoped lists both are
// the one list of user names), and the code units' local names.
int32_t Variable_ListCount(int32_t scope);
const char* Variable_ListName(int32_t scope, int32_t slot);
int32_t Variable_LocalListCount();
const char* Variable_LocalListCode(int32_t list);
int32_t Variable_LocalListLength(int32_t list);
const char* Variable_LocalListName(int32_t list, int32_t slot);

void Variable_FreeNames();
void Variable_Shutdown();

void VariableFlags_Init();
uint8_t VariableFlags_Get(int32_t id);


