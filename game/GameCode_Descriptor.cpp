#include "core/Error.h"
#include "game/GameCode_Rows.h"
#include "game/Game_Module.h"
#include "game/ksl/Ksl_Names.h"
#include "gamedata/swapem/embed/SwapemEmbedded.h"

namespace game {

namespace {

// The loader fixes some of the container's fields in place (texture-page entries come to name the
// loaded pages), and the embedded bytes lie in read-only memory: the runner gets the program's
// writable copy of them, kept for the whole process.
const uint8_t* WritableContainer() { return swapem::EmbeddedContainerWritable(); }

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
