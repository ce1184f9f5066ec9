#include <vector>

#include "core/Error.h"
#include "game/GameCode_Rows.h"
#include "game/Game_Module.h"
#include "game/ksl/Ksl_Names.h"
#include "gamedata/swapem/embed/SwapemEmbedded.h"

namespace game {

namespace {

// The loader fixes some of the container's fields in place (texture-page entries come to name the
// loaded pages), and the embedded bytes lie in read-only memory: the runner gets a writable copy,
// made once and kept for the whole process.
const uint8_t* WritableContainer() {
    static const std::vector<uint8_t> copy(swapem::EmbeddedContainerData(),
                                           swapem::EmbeddedContainerData() + swapem::EmbeddedContainerSize());
    return copy.data();
}

}  // namespace

CompiledCodeDescriptor* FillCompiledCodeDescriptor(CompiledCodeDescriptor* descriptor) {
    descriptor->data = WritableContainer();
    descriptor->dataSize = static_cast<uint32_t>(swapem::EmbeddedContainerSize());
    descriptor->globalSlots = ksl::kGlobalSlotCount;
    descriptor->instanceSlots = ksl::kInstanceSlotCount;
    descriptor->codeCount = kCodeCount;
    descriptor->variables = ksl::VariableTable();
    descriptor->functions = ksl::FunctionTable();
    descriptor->scriptTable = ScriptTableRows();
    descriptor->stackTraceHead = &g_StackTraceHead;
    return descriptor;
}

}  // namespace game
