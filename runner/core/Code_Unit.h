// Code units: one runnable piece of game code (an event handler, a script,
// a room's or an instance's creation code), identified by a code id. In the
// compiled build a unit is bound to a row of the game's script table and
// running it calls that row's function.
#pragma once

#include <cstdint>

#include "core/Code_CompiledFlag.h"
#include "core/TypedValue.h"

class CInstance;
struct VMBuffer;

using TCompiledCode = void (*)(CInstance* self, CInstance* other);

// A row of the compiled game's script table; row i belongs to code id i.
struct ScriptTable {
    const char* name;
    TCompiledCode function;
};

extern const ScriptTable* g_ScriptTable;
extern int32_t g_ScriptTableCount;

class CCode {
public:
    CCode* next = nullptr;           // list of all units
    const char* sourceText = "";
    const char* sourceTextCopy = "";
    TypedValue constant;
    VMBuffer* bytecode = nullptr;
    VMBuffer* lineTable = nullptr;
    const char* name = nullptr;
    int32_t index = -1;
    const ScriptTable* scriptRow = nullptr;
    int32_t localsCount = 0;
    int32_t argumentCount = 0;

    CCode(int32_t codeId, int32_t flag);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;
};

// The list of all units with a code id of 0 or more.
extern CCode* g_CodeList;
extern int32_t g_CodeListCount;

// The code table that rooms keep positions in.
struct SCodeTable {
    CCode** units;
    int32_t capacity;
    int32_t count;
};
extern SCodeTable g_CodeTable;

int32_t Code_Add(int32_t codeId, int32_t flag);
CCode* Code_Get(int32_t position);
// Deletes every unit of the code table and frees it.
void Code_FreeTable();

bool Code_Execute(CInstance* self, CInstance* other, CCode* unit, TypedValue* result, void* argument);
bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* unit, TypedValue* result, void* argument);
bool Code_ExecuteToValue(CInstance* self, CInstance* other, CCode* unit, TypedValue* result, void* argument);

