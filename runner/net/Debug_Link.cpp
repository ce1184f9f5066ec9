#include "net/Debug_Link.h"
#include "core/RunSettings.h"

#include <cstring>

#include "core/Code_Unit.h"
#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/MemoryManager.h"
#include "core/Profiler.h"
#include "core/Timing.h"
#include "core/Watch_Output.h"
#include "data/IBuffer.h"
#include "net/Debug_GameData.h"
#include "net/Debug_Read.h"
#include "net/Debug_Reply.h"
#include "net/Debug_Values.h"
#include "net/Net_Server.h"
#include "net/Net_Socket.h"
#include "net/Profiler_Main.h"
#include "input/IO_Main.h"
#include "platform/net/Platform_Socket.h"
#include "platform/window/Platform_Window.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"
#include "world/Graphics_WindowView.h"
#include "world/Instance_Class.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"
#include "core/Core_Seams.h"

DebuggerLink g_DebugLink;
int32_t g_DebuggerPort = 0;
int32_t g_DebuggerPingPort = 0;
bool g_DebuggerWait = false;
DebugLinkSeam g_DebugLinkSeam;

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;  // 127.0.0.1: the link never listens or announces elsewhere
constexpr int32_t kMaxBreakpoints = vm::BREAKPOINT_COUNT - 1;
using Reply = DebugReply;
using PacketReader = DebugPacketReader;

// Set on the service thread, which has no graphics context and does not own the window.
thread_local bool t_ServiceThread = false;

// Whether a packet's command may read pixels from the graphics device: a pixel request, or a batch
// (which may hold one).
bool ReachesDevice(const uint8_t* packet) {
    const uint32_t command = Net_ReadU32(packet + 12);
    return command == 18 || command == 19;
}

// Drops the client (declared below; the queue's limits end a connection).
void DropClient();
// Answers one packet (below); Debug_ProcessPacket gives it its budget.
void ProcessPacket(const uint8_t* packet, uint32_t size);

// Sends what waits in the queue as far as the system takes it now, never
// waiting: a debugger that reads slowly does not hold the game. One whose
// queue the system has taken nothing of for the stall limit is dropped.
void Flush() {
    DebuggerLink& l = g_DebugLink;
    DebugOutbox& q = l.outbox;
    if (l.clientHandle < 0 || q.Size() == 0) return;
    const uint64_t now = static_cast<uint64_t>(Timing_Now());
    while (q.Size() > 0) {
        const int64_t n = Socket_Send(l.clientHandle, q.Data(), static_cast<int64_t>(q.Size()));
        if (n <= 0) {
            if (Socket_LastError() != SOCKET_EWOULDBLOCK) {
                dbg_csol->Output("Debugger: the connection failed while sending, closed\n");
                return DropClient();
            }
            break;
        }
        q.Take(static_cast<size_t>(n));
        q.lastTaken = now;
    }
    if (q.Size() == 0) return q.Release();
    if (now - q.lastTaken > l.sendStallLimit) {
        dbg_csol->Output("Debugger: the client reads nothing of its replies, connection closed\n");
        DropClient();
    }
}

// Queues bytes for the client and sends what the system takes at once. An
// empty queue takes the bytes themselves: a large reply is not copied.
void SendAll(std::vector<uint8_t>&& bytes) {
    DebuggerLink& l = g_DebugLink;
    if (l.clientHandle < 0) return;
    DebugOutbox& q = l.outbox;
    if (q.Size() + bytes.size() > DEBUG_MAX_QUEUED) {
        dbg_csol->Output("Debugger: the client does not keep up with its replies, connection closed\n");
        return DropClient();
    }
    if (q.Size() == 0) {
        q.lastTaken = static_cast<uint64_t>(Timing_Now());
        q.bytes = std::move(bytes);
        q.start = 0;
    } else {
        q.Settle();
        q.Append(bytes.data(), bytes.size());
    }
    Flush();
}

void SendError(uint32_t command, const char* why);

// A reply that passed its limit is not sent: the request is refused instead.
void Send(Reply& reply) {
    if (reply.over) return SendError(Net_ReadU32(reply.bytes.data() + 8), "the reply would pass its limit of 64 MiB");
    reply.Finish();
    SendAll(std::move(reply.bytes));
}

// The error reply: the command it answers and why.
void SendError(uint32_t command, const char* why) {
    dbg_csol->Output("Debugger: command %u refused: %s\n", command, why);
    Reply reply(DEBUG_ERROR_REPLY);
    reply.U32(command);
    reply.Text(why, std::strlen(why));
    Send(reply);
}

bool SetBreakpoint(uint64_t address, bool set) {
    uint32_t offset = 0;
    VMBuffer* buffer = Debug_FindCodeAddress(address, &offset);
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

void Greet() {
    DebuggerLink& l = g_DebugLink;
    SendAll(std::vector<uint8_t>(NET_GREETING, NET_GREETING + sizeof NET_GREETING));
    if (l.clientHandle < 0) return;
    l.loginState = 1;
    l.greetedAt = static_cast<uint64_t>(Timing_Now());
}

// The client's answer to the greeting: 16 bytes {KSCL, version, 16, 0}.
bool CheckLogin() {
    DebuggerLink& l = g_DebugLink;
    if (l.inbox.Size() < 16) return true;
    const uint8_t* p = l.inbox.Data();
    const bool valid = Net_ReadU32(p) == NET_CLIENT_WORD_1 && Net_ReadU32(p + 4) == NET_CLIENT_WORD_2 &&
                       Net_ReadU32(p + 8) == 16;
    if (!valid) return false;
    l.inbox.Take(16);
    l.inbox.Settle();
    uint8_t ack[12];
    Net_WriteU32(ack, NET_SERVER_WORD_1);
    Net_WriteU32(ack + 4, NET_SERVER_WORD_2);
    Net_WriteU32(ack + 8, 12);
    SendAll(std::vector<uint8_t>(ack, ack + 12));
    if (l.clientHandle < 0) return true;  // the send failed and dropped it
    l.loginState = 2;
    Debug_SetConnected(true);
    return true;
}

void DropClient() {
    DebuggerLink& l = g_DebugLink;
    if (l.clientHandle >= 0) Socket_Close(l.clientHandle);
    l.clientHandle = -1;
    l.inbox.Clear();
    l.outbox.Release();
    l.heldForGame.clear();
    const bool wasConnected = l.loginState == 2;
    l.loginState = 0;
    if (wasConnected) {
        vm::VM_ClearBreakpoints();
        Debug_SetPaused(false);
        Debug_SetConnected(false);
    }
}

// Whether the poll has a whole request's budget left: the next request is
// taken now, else it waits for the next poll.
bool PollHasRoom() {
    const DebuggerLink& l = g_DebugLink;
    const DebugBudget& poll = l.pollBudget;
    const DebugBudget& request = l.requestBudget;
    const DebugSpent& spent = l.spent;
    const uint64_t held = static_cast<uint64_t>(Timing_Now()) - spent.pollStarted;
    return held + request.microseconds <= poll.microseconds &&
           spent.pollInstructions + request.instructions <= poll.instructions &&
           spent.pollPixelBytes + request.pixelBytes <= poll.pixelBytes &&
           spent.pollTextBytes + request.textBytes <= poll.textBytes;
}

void ServeOnce() {
    DebuggerLink& l = g_DebugLink;
    if (l.listenHandle < 0) return;
    l.spent.pollStarted = static_cast<uint64_t>(Timing_Now());
    l.spent.pollInstructions = 0;
    l.spent.pollPixelBytes = 0;
    l.spent.pollTextBytes = 0;
    if (l.clientHandle < 0) {
        SocketAddress peer;
        const int h = Socket_Accept(l.listenHandle, &peer);
        if (h < 0) return;
        Socket_SetNonBlocking(h, true);
        Socket_SetNoDelay(h, true);
        l.clientHandle = h;
        Greet();
        if (l.clientHandle < 0) return;
    }
    Flush();
    if (l.clientHandle < 0) return;
    uint8_t chunk[65536];
    for (;;) {
        const int64_t n = Socket_ReceiveNow(l.clientHandle, chunk, sizeof chunk);
        if (n == 0) return DropClient();
        if (n < 0) break;
        l.inbox.Append(chunk, static_cast<size_t>(n));
        if (l.inbox.Size() > 2 * DEBUG_MAX_PACKET) {
            dbg_csol->Output("Debugger: the client's requests pile up unanswered, connection closed\n");
            return DropClient();
        }
    }
    if (l.loginState == 1 && !CheckLogin()) {
        dbg_csol->Output("ERROR: login failed\n");
        return DropClient();
    }
    if (l.loginState == 1 && static_cast<uint64_t>(Timing_Now()) - l.greetedAt > l.greetingLimit) {
        dbg_csol->Output("Debugger: no answer to the greeting, connection closed\n");
        return DropClient();
    }
    // The debugger asks and reads: no packet is taken while a reply still
    // waits to be sent, so what one client has queued stays one reply.
    if (l.loginState != 2 || l.outbox.Size() > 0) return;
    // A packet left for the game's thread is answered first: the ones behind it wait.
    if (!l.heldForGame.empty()) return;
    uint32_t badCommand = 0;
    const auto process = [](const uint8_t* packet, uint32_t size, void*) {
        DebuggerLink& link = g_DebugLink;
        if (t_ServiceThread && link.waitLoopServes && ReachesDevice(packet)) {
            link.heldForGame.assign(packet, packet + size);
            return false;
        }
        Debug_ProcessPacket(packet, size);
        return g_DebugLink.clientHandle >= 0 && g_DebugLink.outbox.Size() == 0 && PollHasRoom();
    };
    if (!Debug_TakePackets(l.inbox, process, nullptr, &badCommand) && l.clientHandle >= 0) {
        // No way to find the next packet: the bytes are dropped after an error reply.
        SendError(badCommand, "bad packet header");
        l.inbox.Clear();
    }
}

}  // namespace

void DebugInbox::Settle() {
    if (start == 0) return;
    moved += bytes.size() - start;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    start = 0;
}

bool Debug_TakePackets(DebugInbox& inbox, bool (*process)(const uint8_t* packet, uint32_t size, void* context),
                       void* context, uint32_t* badCommand) {
    bool sound = true;
    while (inbox.Size() >= 16) {
        const uint8_t* p = inbox.Data();
        const uint32_t size = Net_ReadU32(p + 8);
        if (Net_ReadU32(p) != DEBUG_MAGIC || Net_ReadU32(p + 4) != DEBUG_HEADER_WORD || size < 16 ||
            size > DEBUG_MAX_PACKET) {
            if (badCommand != nullptr) *badCommand = Net_ReadU32(p + 12);
            sound = false;
            break;
        }
        if (inbox.Size() < size) break;
        // The packet is taken before it is processed: processing may empty the inbox.
        const std::vector<uint8_t> packet(p, p + size);
        inbox.Take(size);
        if (!process(packet.data(), size, context)) break;
    }
    inbox.Settle();
    return sound;
}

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
    if (g_DebuggerPingPort > 0 && g_DebuggerPingPort <= 65535) {
        l.pingHandle = Socket_Create(true);
        l.pingPort = g_DebuggerPingPort;
        if (l.pingHandle >= 0) Socket_SetNonBlocking(l.pingHandle, true);
    }
    if (g_DebuggerWait) {
        l.waitForDebugger = true;
        l.paused = g_DebuggerPaused = true;
    }
    dbg_csol->Output("Debugger: listening on 127.0.0.1:%d\n", port);
    return true;
}

void Debug_Stop() {
    DebuggerLink& l = g_DebugLink;
    Debug_StopServiceThread();
    DropClient();
    DebuggerDestroyIPSocket();
    if (l.listenHandle >= 0) Socket_Close(l.listenHandle);
    l.listenHandle = -1;
    l.loginState = 0;
    l.connected = l.paused = l.captureOn = l.waitForDebugger = false;
    l.frameRateSum = 0;
    l.frameCount = 0;
    l.inbox.Clear();
    {
        std::lock_guard<std::mutex> lock(l.captureMutex);
        l.capture.clear();
        l.captureLength = 0;
    }
    l.pendingMessage.clear();
    l.pickedInstance = -1;
    l.mouseWasDown = false;
    l.lastPing = 0;
    l.requestBudget = DEBUG_REQUEST_BUDGET;
    l.pollBudget = DEBUG_POLL_BUDGET;
    Debug_ForgetHandles();
    Debug_FreeWatchInstance();
}

void DebuggerDestroyIPSocket() {
    DebuggerLink& l = g_DebugLink;
    if (l.pingHandle >= 0) {
        rel_csol->Output("DebuggerDestroyIPSocket %d\n", l.pingHandle);
        Socket_Close(l.pingHandle);
    }
    l.pingHandle = -1;
    l.pingPort = 0;
}

void Debug_Ping() {
    DebuggerLink& l = g_DebugLink;
    if (l.pingHandle < 0 || l.pingPort <= 0) return;
    const uint64_t now = static_cast<uint64_t>(Timing_Now());
    if (l.lastPing != 0 && now - l.lastPing < DEBUG_PING_INTERVAL) return;
    l.lastPing = now;
    rel_csol->Output("PingIP %s Port:%d\n", "127.0.0.1", l.pingPort);
    uint8_t datagram[FRAME_HEADER_SIZE + 8];
    Net_WriteU32(datagram, FRAME_MAGIC);
    Net_WriteU32(datagram + 4, FRAME_HEADER_SIZE);
    Net_WriteU32(datagram + 8, 8);
    std::memcpy(datagram + FRAME_HEADER_SIZE, "KSF:Ping", 8);
    const int64_t sent = Socket_SendTo(l.pingHandle, datagram, sizeof datagram, kLoopback, l.pingPort);
    rel_csol->Output("---sent= %d\n", static_cast<int32_t>(sent));
}

void Debug_Poll() {
    DebuggerLink& l = g_DebugLink;
    if (l.listenHandle < 0) return;
    // While a modal dialog runs, its service thread serves the link.
    if (l.serviceThread != nullptr) return;
    vm::g_VMDebug.lastService = Timing_Now();
    ServeOnce();
    if (l.waitForDebugger && !l.paused) {
        l.waitForDebugger = false;
        g_DebugLinkSeam.startGame();
    }
    Debug_Ping();
    if (l.paused) {
        Debug_PickInstanceUnderMouse();
        if (l.paused) return;
    }
    l.frameRateSum += g_FpsReal;
    ++l.frameCount;
}

bool Debug_HoldsGameStart() { return g_DebugLink.waitForDebugger; }

int32_t Debug_PausedLoop() {
    DebuggerLink& l = g_DebugLink;
    vm::g_VMDebug.pauseRequested = false;
    l.paused = g_DebuggerPaused = true;
    while (l.listenHandle >= 0) {
        Debug_PickInstanceUnderMouse();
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

void Debug_StartServiceThread(bool waitLoopServes) {
    DebuggerLink& l = g_DebugLink;
    if (!l.connected) return;
    g_Profiler.SetPaused(true);
    if (l.serviceThread != nullptr) return;
    vm::g_VMDebug.pauseRequested = false;
    {
        std::lock_guard<std::mutex> lock(l.serviceMutex);
        l.serviceStop = false;
    }
    l.waitLoopServes = waitLoopServes;
    l.serviceThread = new std::thread([&l] {
        t_ServiceThread = true;
        for (;;) {
            {
                std::lock_guard<std::mutex> serving(l.serveMutex);
                ServeOnce();
            }
            {
                std::lock_guard<std::mutex> lock(l.serviceMutex);
                if (l.serviceStop) return;
            }
            Thread_Sleep(16);
        }
    });
}

void Debug_StopServiceThread() {
    DebuggerLink& l = g_DebugLink;
    if (l.serviceThread == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(l.serviceMutex);
        l.serviceStop = true;
    }
    l.serviceThread->join();
    delete l.serviceThread;
    l.serviceThread = nullptr;
    // Back on the game's thread alone: what was left for it is answered before the rest, and the
    // window a resume asked for is shown now that the dialog has closed.
    if (!l.heldForGame.empty()) {
        const std::vector<uint8_t> packet = std::move(l.heldForGame);
        l.heldForGame.clear();
        Debug_ProcessPacket(packet.data(), static_cast<uint32_t>(packet.size()));
    }
    l.waitLoopServes = false;
    if (l.raiseWindow) {
        l.raiseWindow = false;
        PlatformWindow_Show();
        PlatformWindow_Raise();
    }
    // Once every command of the dialog's time is served: a pause the debugger sent during the dialog holds.
    g_Profiler.SetPaused(l.paused);
}

void Debug_ServeFromWaitLoop() {
    DebuggerLink& l = g_DebugLink;
    if (l.serviceThread == nullptr || t_ServiceThread) return;
    std::lock_guard<std::mutex> serving(l.serveMutex);
    if (l.heldForGame.empty()) return;
    const std::vector<uint8_t> packet = std::move(l.heldForGame);
    l.heldForGame.clear();
    // Taken within the service thread's serving and its budget; what of the reply the system does
    // not take at once, that thread sends on.
    Debug_ProcessPacket(packet.data(), static_cast<uint32_t>(packet.size()));
}

bool Debug_OnServiceThread() { return t_ServiceThread; }

bool Debug_IsConnected() { return g_DebugLink.connected; }

void Debug_SetConnected(bool connected) {
    DebuggerLink& l = g_DebugLink;
    l.connected = connected;
    vm::g_VMDebug.connected = connected;
    rel_csol->Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    // Console lines reach the debugger only while one is there to read them.
    l.captureOn = connected;
    if (connected) {
        DebuggerDestroyIPSocket();  // announced: the debugger found the link
        return;
    }
    g_FrameSleeping = true;
    g_Profiler.SetEnabled(false);
    Debug_ForgetHandles();
}

void Debug_SetPaused(bool paused) {
    g_Profiler.SetPaused(paused);
    g_DebugLink.paused = g_DebuggerPaused = paused;
    vm::VM_DebugForgetStep();
    if (paused) return;
    // The game goes on where the user can see it, in front of the debugger. The window is the game
    // thread's: a resume served while a dialog holds it is shown once the dialog has closed.
    if (t_ServiceThread) {
        g_DebugLink.raiseWindow = true;
        return;
    }
    PlatformWindow_Show();
    PlatformWindow_Raise();
}

void Debug_SetStepMode(int32_t kind) {
    DebuggerLink& l = g_DebugLink;
    // The step is measured from the code, line and depth the game is held at.
    vm::VM_DebugBeginStep(kind);
    l.paused = g_DebuggerPaused = false;
}

void Debug_PickInstanceUnderMouse() {
    DebuggerLink& l = g_DebugLink;
    const bool down = g_IOWindow.mouseHeld[0] != 0;
    if (down == l.mouseWasDown) return;
    l.mouseWasDown = down;
    if (!down || g_RunRoom == nullptr) return;
    l.pickedInstance = -1;
    // The step side's mouse stands still while the game is held: the window's is read.
    int32_t x = 0, y = 0;
    WindowView_MouseToRoomAll(g_IOWindow.mouseX, g_IOWindow.mouseY, &x, &y);
    for (CInstance* in = g_RunRoom->active.first; in != nullptr; in = in->next) {
        if (in->markedDeleted || in->deactivated) continue;
        if (in->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true)) {
            l.pickedInstance = in->id;
            return;
        }
    }
}

void Debug_CaptureOutput(const char* text) {
    DebuggerLink& l = g_DebugLink;
    if (text == nullptr) return;
    std::lock_guard<std::mutex> lock(l.captureMutex);
    if (l.capture.empty()) l.capture.assign(DEBUG_CAPTURE_SIZE, 0);
    const size_t length = std::strlen(text);
    // Text that would not fit is dropped whole.
    if (static_cast<size_t>(l.captureLength) + length > DEBUG_CAPTURE_SIZE - 2) return;
    std::memcpy(l.capture.data() + l.captureLength, text, length + 1);
    l.captureLength += static_cast<int32_t>(length);
}

void Debug_WriteCapturedOutput(DebugReply& reply) {
    DebuggerLink& l = g_DebugLink;
    std::lock_guard<std::mutex> lock(l.captureMutex);
    if (l.capture.empty()) return reply.Text("", 0);
    reply.Text(reinterpret_cast<const char*>(l.capture.data()), static_cast<size_t>(l.captureLength));
    l.captureLength = 0;
}

void Debug_WritePendingMessage(DebugReply& reply) {
    DebuggerLink& l = g_DebugLink;
    reply.Text(l.pendingMessage.c_str(), l.pendingMessage.size());
    l.pendingMessage.clear();
}

bool Debug_SpendPixels(uint64_t bytes) {
    DebugSpent& spent = g_DebugLink.spent;
    if (bytes > Debug_PixelsLeft()) return false;
    spent.requestPixelBytes += bytes;
    return true;
}

uint64_t Debug_PixelsLeft() {
    const DebuggerLink& l = g_DebugLink;
    const uint64_t budget = l.requestBudget.pixelBytes;
    return l.spent.requestPixelBytes < budget ? budget - l.spent.requestPixelBytes : 0;
}

void Debug_ProcessPacket(const uint8_t* packet, uint32_t size) {
    DebuggerLink& l = g_DebugLink;
    vm::VM_WatchBegin(l.requestBudget.instructions, l.requestBudget.microseconds);
    Watch_OpenBytes(l.requestBudget.textBytes);
    l.spent.requestPixelBytes = 0;
    ProcessPacket(packet, size);
    l.spent.pollInstructions += vm::VM_WatchStepsUsed();
    l.spent.pollPixelBytes += l.spent.requestPixelBytes;
    l.spent.pollTextBytes += Watch_CloseBytes();
}

namespace {

void ProcessPacket(const uint8_t* packet, uint32_t size) {
    DebuggerLink& l = g_DebugLink;
    const uint32_t command = Net_ReadU32(packet + 12);
    PacketReader in{packet, size, 16};
    switch (command) {
    case 2: {
        Reply reply(2);
        Debug_WriteGameStructure(reply);
        if (!reply.over)
            dbg_csol->Output("Debug_SendGameStructure: packet size %d\n", static_cast<int32_t>(reply.bytes.size()));
        Send(reply);
        return;
    }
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
        const uint32_t count = in.Count(12);
        // The count must fit the packet before anything changes.
        if (!in.ok) return SendError(command, "breakpoint count exceeds the packet");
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
    case 19: {
        // A batch: each entry is a command word and that command's fields.
        const int32_t count = in.S32();
        if (!in.ok || count < 0 || static_cast<uint32_t>(count) > in.Left() / 4)
            return SendError(command, "batch count exceeds the packet");
        Reply reply(19);
        reply.U32(static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count && !reply.over; ++i) {
            const uint32_t inner = in.U32();
            reply.U32(inner);
            if (!in.ok || !Debug_ReadCommand(inner, reply, in)) return SendError(command, "packet too short");
        }
        Send(reply);
        return;
    }
    default:
        break;
    }
    if (Debug_IsReadCommand(command)) {
        Reply reply(command);
        if (!Debug_ReadCommand(command, reply, in)) return SendError(command, "packet too short");
        Send(reply);
        return;
    }
    rel_csol->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
    SendError(command, "unknown command");
}

}  // namespace

void Debug_Init() {
    if (g_DebuggerPort > 0) Debug_Start(g_DebuggerPort);
}

void Debug_ShowError(const char* text) { g_DebugLink.pendingMessage = text != nullptr ? text : ""; }

namespace {
class RemoteDebugger final : public IRemoteDebugger {
public:
    void Poll() override { Debug_Poll(); }
    void PausedLoop() override { Debug_PausedLoop(); }
    void ServeFromThread(bool on) override {
        if (on) Debug_StartServiceThread(false);
        else Debug_StopServiceThread();
    }
    void ServeFromThreadAndLoop(bool on) override {
        if (on) Debug_StartServiceThread(true);
        else Debug_StopServiceThread();
    }
    void ServeFromWaitLoop() override { Debug_ServeFromWaitLoop(); }
    void CaptureConsole(const char* text) override {
        if (g_DebugLink.captureOn) Debug_CaptureOutput(text);
    }
    void EachHeldValue(void (*visit)(const TypedValue& value, void* context), void* context) override {
        Debug_EachHeldArray(visit, context);
    }
};
}  // namespace

IRemoteDebugger& Debug_Remote() {
    static RemoteDebugger debugger;
    return debugger;
}
