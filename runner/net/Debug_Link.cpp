#include "net/Debug_Link.h"

#include <cstring>

#include "core/Code_Unit.h"
#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "data/IBuffer.h"
#include "net/Net_Server.h"
#include "net/Net_Socket.h"
#include "net/Profiler_Main.h"
#include "platform/net/Platform_Socket.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"

DebuggerLink g_DebugLink;
int32_t g_DebuggerPort = 0;

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;  // 127.0.0.1: the link never listens elsewhere
constexpr int32_t kMaxBreakpoints = vm::BREAKPOINT_COUNT - 1;

// Reads little-endian fields and never past the packet: a short read marks it bad.
struct PacketReader {
    const uint8_t* data;
    uint32_t size;
    uint32_t at;
    bool ok = true;
    uint32_t U32() {
        if (!ok || size - at < 4 || at > size) return ok = false, 0;
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        at += 4;
        return v;
    }
    uint64_t U64() {
        uint64_t low = U32(), high = U32();
        return ok ? (high << 32 | low) : 0;
    }
};

struct Reply {
    std::vector<uint8_t> bytes;
    explicit Reply(uint32_t command) {
        U32(DEBUG_MAGIC);
        U32(0);
        U32(command);
    }
    void U32(uint32_t v) { Raw(&v, 4); }
    void S32(int32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void Text(const char* text, size_t length) {
        U32(static_cast<uint32_t>(length + 1));
        Raw(text, length);
        bytes.push_back(0);
    }
};

void SendAll(const std::vector<uint8_t>& bytes) {
    DebuggerLink& l = g_DebugLink;
    if (l.clientHandle < 0) return;
    size_t sent = 0;
    while (sent < bytes.size()) {
        int64_t n = Socket_Send(l.clientHandle, bytes.data() + sent, static_cast<int64_t>(bytes.size() - sent));
        if (n <= 0) {
            if (Socket_LastError() == SOCKET_EWOULDBLOCK) {
                Socket_WaitWritable(l.clientHandle, 100);
                continue;
            }
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

void Send(Reply& reply) {
    const uint32_t size = static_cast<uint32_t>(reply.bytes.size());
    std::memcpy(reply.bytes.data() + 4, &size, 4);
    SendAll(reply.bytes);
}

// The error reply: the command it answers and why.
void SendError(uint32_t command, const char* why) {
    dbg_csol->Output("Debugger: command %u refused: %s\n", command, why);
    Reply reply(DEBUG_ERROR_REPLY);
    reply.U32(command);
    reply.Text(why, std::strlen(why));
    Send(reply);
}

void WriteCapturedOutput(Reply& reply) {
    DebuggerLink& l = g_DebugLink;
    if (l.capture.empty()) {
        reply.Text("", 0);
        return;
    }
    reply.Text(reinterpret_cast<const char*>(l.capture.data()), static_cast<size_t>(l.captureLength));
    l.captureLength = 0;
}

// The code unit whose bytecode a debugger address falls in, and the offset in it.
VMBuffer* FindCodeAddress(uint64_t address, uint32_t* offset) {
    for (CCode* code = g_CodeList; code != nullptr; code = code->next) {
        VMBuffer* buffer = code->bytecode;
        if (buffer == nullptr || buffer->code.empty()) continue;
        const uint64_t handle = reinterpret_cast<uintptr_t>(buffer);
        if (address >= handle && address - handle < buffer->code.size()) {
            *offset = static_cast<uint32_t>(address - handle);
            return buffer;
        }
    }
    return nullptr;
}

bool SetBreakpoint(uint64_t address, bool set) {
    uint32_t offset = 0;
    VMBuffer* buffer = FindCodeAddress(address, &offset);
    if (buffer == nullptr) return false;
    int32_t used = 0;
    for (vm::Breakpoint& b : vm::g_VMDebug.breakpoints) {
        if (b.buffer == nullptr) continue;
        ++used;
        if (b.buffer == buffer && b.offset == offset) {
            if (!set) {
                // The saved word goes back before the entry is freed.
                std::memcpy(buffer->code.data() + offset, &b.savedWord, 4);
                b = vm::Breakpoint{nullptr, 0, 0};
            }
            return true;
        }
    }
    if (!set) return true;
    if (used >= kMaxBreakpoints) return true;  // the table is full: nothing more is set
    return vm::VM_AddBreakpoint(buffer, offset);
}

void WriteGameState(Reply& reply, PacketReader& in) {
    DebuggerLink& l = g_DebugLink;
    const uint32_t echo = in.U32();
    const int32_t flags = static_cast<int32_t>(in.U32());
    if (!in.ok) return;
    g_Profiler.SetEnabled((flags & 1) != 0);
    reply.U32(l.paused ? 1 : 0);
    reply.U32(echo);
    reply.S32(l.frameCount > 0 ? static_cast<int32_t>(l.frameRateSum / static_cast<float>(l.frameCount)) : 0);
    l.frameRateSum = 0;
    l.frameCount = 0;
    reply.U32(static_cast<uint32_t>(MemoryManager::BytesInUse()));
    reply.U64(0);
    WriteCapturedOutput(reply);
    IBuffer profile;
    g_Profiler.WriteToBuffer(&profile);
    reply.Raw(profile.data, static_cast<size_t>(profile.cursor));
}

void Greet() {
    DebuggerLink& l = g_DebugLink;
    SendAll(std::vector<uint8_t>(NET_GREETING, NET_GREETING + sizeof NET_GREETING));
    l.loginState = 1;
}

// The client's answer to the greeting: 16 bytes {KSCL, version, 16, 0}.
bool CheckLogin() {
    DebuggerLink& l = g_DebugLink;
    if (l.inbox.size() < 16) return true;
    const bool valid = Net_ReadU32(l.inbox.data()) == NET_CLIENT_WORD_1 &&
                       Net_ReadU32(l.inbox.data() + 4) == NET_CLIENT_WORD_2 && Net_ReadU32(l.inbox.data() + 8) == 16;
    if (!valid) return false;
    l.inbox.erase(l.inbox.begin(), l.inbox.begin() + 16);
    uint8_t ack[12];
    Net_WriteU32(ack, NET_SERVER_WORD_1);
    Net_WriteU32(ack + 4, NET_SERVER_WORD_2);
    Net_WriteU32(ack + 8, 12);
    SendAll(std::vector<uint8_t>(ack, ack + 12));
    l.loginState = 2;
    Debug_SetConnected(true);
    return true;
}

void DropClient() {
    DebuggerLink& l = g_DebugLink;
    if (l.clientHandle >= 0) Socket_Close(l.clientHandle);
    l.clientHandle = -1;
    l.inbox.clear();
    const bool wasConnected = l.loginState == 2;
    l.loginState = 0;
    if (wasConnected) {
        vm::VM_ClearBreakpoints();
        Debug_SetPaused(false);
        Debug_SetConnected(false);
    }
}

void ServeOnce() {
    DebuggerLink& l = g_DebugLink;
    if (l.listenHandle < 0) return;
    if (l.clientHandle < 0) {
        SocketAddress peer;
        const int h = Socket_Accept(l.listenHandle, &peer);
        if (h < 0) return;
        Socket_SetNonBlocking(h, true);
        Socket_SetNoDelay(h, true);
        l.clientHandle = h;
        Greet();
    }
    uint8_t chunk[65536];
    for (;;) {
        const int64_t n = Socket_ReceiveNow(l.clientHandle, chunk, sizeof chunk);
        if (n == 0) return DropClient();
        if (n < 0) break;
        l.inbox.insert(l.inbox.end(), chunk, chunk + n);
        if (l.inbox.size() > 2 * DEBUG_MAX_PACKET) return DropClient();
    }
    if (l.loginState == 1 && !CheckLogin()) {
        dbg_csol->Output("ERROR: login failed\n");
        return DropClient();
    }
    while (l.loginState == 2 && l.inbox.size() >= 16) {
        const uint8_t* p = l.inbox.data();
        const uint32_t size = Net_ReadU32(p + 8);
        if (Net_ReadU32(p) != DEBUG_MAGIC || Net_ReadU32(p + 4) != DEBUG_HEADER_WORD || size < 16 ||
            size > DEBUG_MAX_PACKET) {
            // No way to find the next packet: the bytes are dropped after an error reply.
            SendError(Net_ReadU32(p + 12), "bad packet header");
            l.inbox.clear();
            return;
        }
        if (l.inbox.size() < size) break;
        std::vector<uint8_t> packet(l.inbox.begin(), l.inbox.begin() + size);
        l.inbox.erase(l.inbox.begin(), l.inbox.begin() + size);
        Debug_ProcessPacket(packet.data(), size);
        if (l.clientHandle < 0) return;
    }
}

}  // namespace

bool Debug_Start(int32_t port) {
    DebuggerLink& l = g_DebugLink;
    Debug_Stop();
    if (port <= 0 || port > 65535) {
        dbg_csol->Output("Debugger: no port %d\n", port);
        return false;
    }
    const int h = Socket_Create(false);
    if (h < 0) return false;
    Socket_SetReuseAddress(h);
    if (Socket_Bind(h, kLoopback, port) < 0 || Socket_Listen(h, 1) < 0) {
        dbg_csol->Output("Debugger: cannot listen on 127.0.0.1:%d\n", port);
        Socket_Close(h);
        return false;
    }
    Socket_SetNonBlocking(h, true);
    l.listenHandle = h;
    // The profiler records frames for the debugger unless a dump file asks for more.
    if (!g_Profiler.initialised) g_Profiler.Init(nullptr, 0);
    dbg_csol->Output("Debugger: listening on 127.0.0.1:%d\n", port);
    return true;
}

void Debug_Stop() {
    DebuggerLink& l = g_DebugLink;
    DropClient();
    if (l.listenHandle >= 0) Socket_Close(l.listenHandle);
    l = DebuggerLink{};
}

void Debug_Poll() {
    DebuggerLink& l = g_DebugLink;
    if (l.listenHandle < 0) return;
    vm::g_VMDebug.lastService = Timing_Now();
    ServeOnce();
    if (l.paused) return;
    l.frameRateSum += g_FpsReal;
    ++l.frameCount;
}

int32_t Debug_PausedLoop() {
    DebuggerLink& l = g_DebugLink;
    vm::g_VMDebug.pauseRequested = false;
    l.paused = g_DebuggerPaused = true;
    while (l.listenHandle >= 0) {
        vm::g_VMDebug.lastService = Timing_Now();
        g_CoreSeam.pumpMessages();
        ServeOnce();
        if (vm::g_VMDebug.stepKind >= 0) return 1;  // the interpreter clears it where the step ends
        if (!l.paused) return 0;
        Thread_Sleep(1);
    }
    Debug_SetPaused(false);
    return 0;
}

bool Debug_IsConnected() { return g_DebugLink.connected; }

void Debug_SetConnected(bool connected) {
    g_DebugLink.connected = connected;
    vm::g_VMDebug.connected = connected;
    rel_csol->Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    if (!connected) g_Profiler.SetEnabled(false);
}

void Debug_SetPaused(bool paused) {
    g_Profiler.SetPaused(paused);
    g_DebugLink.paused = g_DebuggerPaused = paused;
    vm::g_VMDebug.stepLine = -1;
    vm::g_VMDebug.stepSource = nullptr;
}

void Debug_SetStepMode(int32_t kind) {
    DebuggerLink& l = g_DebugLink;
    vm::g_VMDebug.stepSource = nullptr;
    vm::g_VMDebug.stepLine = -1;
    l.paused = g_DebuggerPaused = false;
    vm::g_VMDebug.stepKind = kind;
}

void Debug_CaptureOutput(const char* text) {
    DebuggerLink& l = g_DebugLink;
    if (text == nullptr) return;
    if (l.capture.empty()) l.capture.assign(DEBUG_CAPTURE_SIZE, 0);
    const size_t length = std::strlen(text);
    // Text that would not fit is dropped whole.
    if (static_cast<size_t>(l.captureLength) + length > DEBUG_CAPTURE_SIZE - 2) return;
    std::memcpy(l.capture.data() + l.captureLength, text, length + 1);
    l.captureLength += static_cast<int32_t>(length);
}

void Debug_ProcessPacket(const uint8_t* packet, uint32_t size) {
    DebuggerLink& l = g_DebugLink;
    const uint32_t command = Net_ReadU32(packet + 12);
    PacketReader in{packet, size, 16};
    switch (command) {
    case 3:
        Debug_SetPaused(true);
        return;
    case 4:
        Debug_SetPaused(false);
        vm::g_VMDebug.stepKind = -1;
        return;
    case 5:
        return;
    case 6: {
        const uint32_t kind = in.U32();
        if (!in.ok || kind > 2) return SendError(command, "bad step kind");
        Debug_SetStepMode(static_cast<int32_t>(kind));
        return;
    }
    case 9: {
        const uint32_t count = in.U32();
        // Each entry is 12 bytes: the count must fit the packet before anything changes.
        if (!in.ok || count > (size - 20) / 12) return SendError(command, "breakpoint count exceeds the packet");
        bool allFound = true;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t address = in.U64();
            const bool set = in.U32() == 1;
            allFound &= SetBreakpoint(address, set);
        }
        if (!allFound) SendError(command, "no instruction at a breakpoint address");
        return;
    }
    case 14:
        g_PendingRoom = -200;  // the game restarts at the end of the step
        return;
    case 15: {
        Reply reply(15);
        reply.S32(l.pickedInstance);
        Send(reply);
        return;
    }
    case 1: {
        Reply reply(1);
        WriteGameState(reply, in);
        if (!in.ok) return SendError(command, "packet too short");
        Send(reply);
        return;
    }
    case 19: {
        // A batch: the read commands this link answers, each after its command word.
        const int32_t count = static_cast<int32_t>(in.U32());
        if (!in.ok || count < 0 || static_cast<uint32_t>(count) > (size - 20) / 4)
            return SendError(command, "batch count exceeds the packet");
        Reply reply(19);
        reply.U32(static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t inner = in.U32();
            if (!in.ok) return SendError(command, "packet too short");
            reply.U32(inner);
            if (inner == 1) {
                WriteGameState(reply, in);
                if (!in.ok) return SendError(command, "packet too short");
            } else if (inner == 7 || inner == 8 || inner == 10 || (inner >= 11 && inner <= 13) ||
                       (inner >= 16 && inner <= 18)) {
                // Its fields cannot be skipped without reading them: the rest of the batch is lost.
                return SendError(command, "read command not served by this runner");
            } else {
                dbg_csol->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(inner));
            }
        }
        Send(reply);
        return;
    }
    default:
        break;
    }
    if (command >= 1 && command <= 19) return SendError(command, "command not served by this runner");
    rel_csol->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
    SendError(command, "unknown command");
}

void Debug_InstallSeams() {
    g_DebuggerSeam.poll.Set(Debug_Poll);
    g_DebuggerSeam.pausedLoop.Set([] { Debug_PausedLoop(); });
    g_DebuggerSeam.isConnected.Set(Debug_IsConnected);
    g_DebuggerSeam.showError.Set([](const char* text) { g_DebugLink.pendingMessage = text != nullptr ? text : ""; });
    // The link is off unless the command line names a port.
    g_DebuggerSeam.init.Set([] {
        if (g_DebuggerPort > 0) Debug_Start(g_DebuggerPort);
    });
}
