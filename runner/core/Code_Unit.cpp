/*
 * Builds code units, keeps them in a table by position and runs them. Code_Add makes a unit, whose
 * constructor ties it to a script table row or hands it to the bytecode seam; Code_Get turns the
 * position back into the unit, and Code_Execute picks the route from what the constructor bound.
 * Units with an id of 0 or more also sit on a linked list, which the destructor keeps in step.
 */
#include "core/Core_Seams.h"
#include "core/Code_Unit.h"

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Core_Settings.h"

const ScriptTable* g_ScriptTable = nullptr;
int32_t g_ScriptTableCount = 0;
CCode* g_CodeList = nullptr;
int32_t g_CodeListCount = 0;
SCodeTable g_CodeTable = {nullptr, 0, 0};

CCode::CCode(int32_t codeId, int32_t /*flag*/) {
    TypedValue_Reset(constant);
    index = codeId;
    if (g_CodeIsCompiled) {
        // The ids come from the game's own tables; one outside the script
        // table still makes a unit, but one that runs nothing.
        if (codeId >= 0 && codeId < g_ScriptTableCount && g_ScriptTable != nullptr) {
            scriptRow = &g_ScriptTable[codeId];
            name = scriptRow->name;
        }
    } else if (g_HasCodeChunk && g_CoreSeam.bytecode != nullptr) {
        g_CoreSeam.bytecode->Bind(*this);
    }
    if (codeId >= 0) {
        next = g_CodeList;
        g_CodeList = this;
        ++g_CodeListCount;
    }
}

// Walks the links rather than the units, so removing the head needs no special case. A unit with a
// negative id was never linked: the walk finds nothing and the count stays.
CCode::~CCode() {
    for (CCode** where = &g_CodeList; *where != nullptr; where = &(*where)->next) {
        if (*where == this) {
            *where = next;
            --g_CodeListCount;
            break;
        }
    }
}

int32_t Code_Add(int32_t codeId, int32_t flag) {
    SCodeTable& table = g_CodeTable;
    if (table.count >= table.capacity) {
        // Grows by half, rounded up: 1 becomes 2, 10 becomes 15. An empty table gives 0 and starts
        // at g_CodeCount instead.
        int32_t grown = (table.capacity * 3 + 1) / 2;
        if (grown == 0) grown = g_CodeCount;
        if (grown <= 0) return 0;  // a game without any code
        MEMORY_SETLENGTH(&table.units, sizeof(CCode*) * static_cast<size_t>(grown));
        table.capacity = grown;
    }
    int32_t position = table.count++;
    bool hasCode = g_CodeIsCompiled || g_HasCodeChunk;
    // A null unit still takes its position, and Code_Get then returns null for it.
    table.units[position] = (hasCode && codeId != -1) ? new CCode(codeId, flag) : nullptr;
    return position;
}

CCode* Code_Get(int32_t position) {
    if (position < 0 || position >= g_CodeTable.count) return nullptr;
    return g_CodeTable.units[position];
}

void Code_FreeTable() {
    for (int32_t i = 0; i < g_CodeTable.count; ++i) delete g_CodeTable.units[i];
    if (g_CodeTable.units != nullptr) MemoryManager::Free(g_CodeTable.units);
    g_CodeTable = {nullptr, 0, 0};
}


bool Code_Execute(CInstance* self, CInstance* other, CCode* unit, TypedValue* result, void* /*argument*/) {
    // With the run flag off this counts as success and leaves the error flag as it was.
    if (!g_CodeRunFlag) return true;
    g_ErrorEvaluationFailed = false;
    if (unit == nullptr) return true;
    if (unit->scriptRow != nullptr) {
        // Compiled functions return nothing, so `result` stays untouched; a row without a function
        // also succeeds.
        if (unit->scriptRow->function != nullptr) unit->scriptRow->function(self, other);
        return true;
    }
    if (unit->bytecode != nullptr)
        return g_CoreSeam.bytecode != nullptr && g_CoreSeam.bytecode->Run(self, other, *unit, result);
    return true;
}

bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* unit, TypedValue* result, void* argument) {
    return Code_Execute(self, other, unit, result, argument);
}

bool Code_ExecuteToValue(CInstance* self, CInstance* other, CCode* unit, TypedValue* result, void* argument) {
    return Code_Execute(self, other, unit, result, argument);
}

