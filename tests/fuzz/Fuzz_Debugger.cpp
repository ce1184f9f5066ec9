// The debugger's commands: the bytes are what a logged-in debugger sent,
// taken packet by packet from the link's inbox and processed as the link
// does (with no client to answer, the replies go nowhere). Every packet taken
// was whole and in order, and the inbox keeps only what follows them.
#include "FuzzTargets.h"
#include "net/Debug_Link.h"
#include "vm/VM_Debug.h"
#include "world/RunState.h"

namespace {

struct Taken {
    uint64_t bytes = 0;
    bool whole = true;
};

bool Process(const uint8_t* packet, uint32_t size, void* context) {
    auto* taken = static_cast<Taken*>(context);
    taken->bytes += size;
    taken->whole = taken->whole && size >= 16 && size <= DEBUG_MAX_PACKET;
    Debug_ProcessPacket(packet, size);
    return true;
}

}  // namespace

int Fuzz_Debugger(const uint8_t* data, size_t size) {
    if (size > 2 * DEBUG_MAX_PACKET) return 0;
    DebugInbox inbox;
    inbox.Append(data, size);
    Taken taken;
    uint32_t bad = 0;
    Debug_TakePackets(inbox, Process, &taken, &bad);
    FuzzCheck(taken.whole, "a debugger packet of a size outside its header's limits");
    FuzzCheck(taken.bytes + inbox.Size() == size, "the debugger inbox lost or repeated bytes");
    // What the commands changed goes back for the next input.
    vm::VM_ClearBreakpoints();
    Debug_SetPaused(false);
    vm::g_VMDebug.stepKind = -1;
    g_DebugLink.pendingMessage.clear();
    g_DebugLink.pickedInstance = -1;
    return 0;
}
