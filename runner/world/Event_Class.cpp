/*
 * Ties an event to one owned code unit, read from the container, and runs it with the relative
 * flag cleared.
 */
#include "world/Event_Class.h"

#include "core/Code_Unit.h"
#include "world/RunState.h"

bool g_ArgumentRelative = false;

CEvent::~CEvent() { delete code; }

bool CEvent::LoadFromChunk(SContainerView& view, uint64_t actionListOffset) {
    if (!g_HasCodeChunk && !g_CodeIsCompiled) return true;
    uint32_t actionCount = view.U32(actionListOffset);
    // An empty list succeeds and leaves code as it was; a bad read fails.
    if (view.bad || actionCount == 0) return !view.bad;
    uint32_t firstAction = view.U32(actionListOffset + 4);
    // An action record is fourteen words; the ninth is the code id.
    int32_t codeId = view.I32(static_cast<uint64_t>(firstAction) + 32);
    // Checked before the delete, so a failed read keeps the earlier code.
    if (view.bad) return false;
    delete code;
    code = new CCode(codeId, 0);
    hasCode = code;
    return true;
}

void CEvent::Execute(CInstance* self, CInstance* other) {
    // Saved because events can nest: the outer code gets its own setting back.
    bool relative = g_ArgumentRelative;
    g_ArgumentRelative = false;
    Code_ExecuteReport(self, other, code, nullptr, nullptr);
    g_ArgumentRelative = relative;
}
