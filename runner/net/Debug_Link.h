// The remote debugger's link: a TCP server on 127.0.0.1 only, started only
// when asked for, that greets one debugger like a framed client (one that
// does not answer within a few seconds is closed) and then
// answers its packets (pause, resume, step, breakpoints, the game's structure,
// the read commands and the instance under the mouse). Everything a client
// sends is checked against the packet's length and the runner's own tables; a
// bad command gets an error reply and the game goes on. What one client can
// take is bounded: a reply past DEBUG_MAX_REPLY is refused, replies are sent
// without waiting from a queue of at most one reply (no request is taken
// while one waits), and a client that takes nothing of it for the stall
// limit, or whose requests pile up past twice the packet limit, is dropped. Until a debugger
// connects, the link may announce itself with a datagram to a local port
// every half second; the game may wait for the debugger before its first
// room; while a debugger is connected, console lines are captured for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Hook.h"
#include "net/Debug_Reply.h"

constexpr uint32_t DEBUG_MAGIC = 0xBE11C0DEu;
constexpr uint32_t DEBUG_HEADER_WORD = 44;
constexpr uint32_t DEBUG_ERROR_REPLY = 0xFFFFFFFFu;  // the command word of an error reply
constexpr uint32_t DEBUG_MAX_PACKET = 1u << 20;
constexpr int32_t DEBUG_CAPTURE_SIZE = 32768;

// What the debugger sent that the link has not yet taken. Packets are taken
// from a read position; what is left moves to the front once, when a poll has
// taken all it can, so a poll of many small packets moves no byte twice.
struct DebugInbox {
    std::vector<uint8_t> bytes;
    size_t start = 0;
    uint64_t moved = 0;  // bytes moved to the front so far

    const uint8_t* Data() const { return bytes.data() + start; }
    size_t Size() const { return bytes.size() - start; }
    void Append(const uint8_t* data, size_t n) { bytes.insert(bytes.end(), data, data + n); }
    void Take(size_t n) { start += n; }
    void Settle();
    void Clear() {
        bytes.clear();
        start = 0;
    }
};

// Takes the whole packets at the front of the inbox in order and hands each
// (header included) to `process`, until it answers false or a packet is cut
// short; then settles the inbox. A header that is no packet's answers false
// with its command word in `badCommand`: the bytes are left to the caller.
bool Debug_TakePackets(DebugInbox& inbox, bool (*process)(const uint8_t* packet, uint32_t size, void* context),
                       void* context, uint32_t* badCommand);

constexpr uint64_t DEBUG_GREETING_LIMIT = 3000000;  // microseconds

// What waits to be sent to the debugger: the link never waits for a send.
// At most DEBUG_MAX_QUEUED bytes wait (one whole reply); a client past it, or
// one that takes nothing for the stall limit, is dropped.
struct DebugOutbox : DebugInbox {
    uint64_t lastTaken = 0;  // when the system last took bytes of it (microseconds)
    // Empties it and gives its memory back: a large reply's is not kept.
    void Release() {
        bytes = std::vector<uint8_t>();
        start = 0;
    }
};
constexpr size_t DEBUG_MAX_QUEUED = DEBUG_MAX_REPLY;
constexpr uint64_t DEBUG_SEND_STALL_LIMIT = 10000000;  // microseconds

// What answering the debugger may cost the game: the instructions its
// watches run, the time the game is held, the pixels read back from the
// graphics device (a read-back cannot be stopped once begun, so it is
// measured before it is made), and the bytes of texts and arrays its watches
// walk and make (core/Watch_Output.h: a built-in's call cannot be stopped
// either, and its time grows with them).
struct DebugBudget {
    uint32_t instructions;
    uint64_t microseconds;
    uint64_t pixelBytes;
    uint64_t textBytes;
};
// One request (a batch is one request): its watches share the instructions,
// the time (counted from when the request is taken) and the bytes; the
// watches past it answer "Unable to evaluate" and the pixel entries past it
// answer -1 (no pixels). 2 MiB of the slowest walks a watch may make (a
// digest of a text as UTF-16, a replacement in a text of many-byte
// characters, about 8 ns a byte) cost some 17 ms.
constexpr DebugBudget DEBUG_REQUEST_BUDGET{1000000, 50000, uint64_t(16) << 20, uint64_t(2) << 20};
// One poll: it takes the queued requests in order while what it has spent
// leaves a whole request's budget, so no request is cut short by those
// before it; the rest wait, in order, for the next poll.
constexpr DebugBudget DEBUG_POLL_BUDGET{2000000, 100000, uint64_t(32) << 20, uint64_t(4) << 20};

// What the poll being served, and the request in it, have spent so far.
struct DebugSpent {
    uint64_t pollStarted = 0;  // microseconds
    uint64_t pollInstructions = 0;
    uint64_t pollPixelBytes = 0;
    uint64_t pollTextBytes = 0;
    uint64_t requestPixelBytes = 0;
};

struct DebuggerLink {
    int listenHandle = -1;
    int clientHandle = -1;
    int32_t loginState = 0;  // 0 none, 1 greeting sent, 2 logged in
    bool connected = false;
    bool paused = false;
    float frameRateSum = 0.0f;
    int32_t frameCount = 0;
    DebugInbox inbox;
    DebugOutbox outbox;
    uint64_t sendStallLimit = DEBUG_SEND_STALL_LIMIT;
    DebugBudget requestBudget = DEBUG_REQUEST_BUDGET;
    DebugBudget pollBudget = DEBUG_POLL_BUDGET;
    DebugSpent spent;
    std::vector<uint8_t> capture;  // made on first use
    int32_t captureLength = 0;
    // A modal dialog's thread may write console lines while the service thread sends the capture.
    std::mutex captureMutex;
    std::string pendingMessage;
    int32_t pickedInstance = -1;
    bool mouseWasDown = false;  // the primary button as the last pick saw it
    uint64_t greetedAt = 0;     // when the connection was greeted (microseconds)
    // A connection that has not answered the greeting this long is closed: it
    // would hold the link's only place.
    uint64_t greetingLimit = DEBUG_GREETING_LIMIT;
    std::atomic<bool> captureOn{false};
    bool waitForDebugger = false;  // the first room starts when the debugger first lets the game run
    int pingHandle = -1;           // the announcement's UDP socket
    int32_t pingPort = 0;          // on 127.0.0.1
    uint64_t lastPing = 0;         // microseconds
    // The service thread that serves the link while a modal dialog holds the main thread.
    std::thread* serviceThread = nullptr;
    std::mutex serviceMutex;
    bool serviceStop = false;
    // While it runs, one thread serves at a time: it, or the game's thread in the dialog's wait loop.
    std::mutex serveMutex;
    // What reaches the graphics device (the pixels of commands 18 and 19) is served on the game's
    // thread only. When the dialog's wait loop serves (waitLoopServes), the service thread leaves
    // such a packet to it (heldForGame; the packets behind it wait their turn); else they are
    // answered here as having no pixels. The window is shown and raised by the game's thread once
    // the dialog has closed (raiseWindow).
    bool waitLoopServes = false;
    std::vector<uint8_t> heldForGame;
    bool raiseWindow = false;
};
extern DebuggerLink g_DebugLink;
// "-debugport N": the port the link listens on at start-up (0: the link stays off).
extern int32_t g_DebuggerPort;
// "-debugping N": the local UDP port the link announces itself to until a debugger connects (0: none).
extern int32_t g_DebuggerPingPort;
// "-debugwait": the game waits for the debugger before its first room.
extern bool g_DebuggerWait;
constexpr uint64_t DEBUG_PING_INTERVAL = 500000;  // microseconds

// What the link asks of the program above it, installed by App_InstallSeams.
struct DebugLinkSeam {
    // The game's start is the program's run stages: it runs once the debugger lets the game go on.
    Hook<void()> startGame{"Run_GameStart"};
};
extern DebugLinkSeam g_DebugLinkSeam;

// Starts listening on 127.0.0.1:port; false (with a line on the debug console) when it cannot.
bool Debug_Start(int32_t port);
void Debug_Stop();
// Accepts, greets and answers what has arrived; counts the frame's rate.
void Debug_Poll();
// Serves the link until the debugger resumes (0) or asks for a step (1).
int32_t Debug_PausedLoop();
bool Debug_IsConnected();
void Debug_SetConnected(bool connected);
void Debug_SetPaused(bool paused);
void Debug_SetStepMode(int32_t kind);
void Debug_CaptureOutput(const char* text);
// The captured text (emptied) and the pending message (cleared), as reply texts.
void Debug_WriteCapturedOutput(DebugReply& reply);
void Debug_WritePendingMessage(DebugReply& reply);
// While paused: a press of the primary mouse button picks the first live
// instance of the room whose shape holds the point under the mouse (-1 none).
void Debug_PickInstanceUnderMouse();
// True while the first room waits for the debugger (the frame driver starts paused).
bool Debug_HoldsGameStart();
// Announces the link to the ping port, at most every half second.
void Debug_Ping();
// Stops the announcement and closes its socket.
void DebuggerDestroyIPSocket();
// Serve the link from a thread of its own while a modal dialog blocks the main thread; a dialog
// whose wait loop calls Debug_ServeFromWaitLoop says so (waitLoopServes). Stopping serves on the
// game's thread what was left for it and shows the window when a resume asked for it.
void Debug_StartServiceThread(bool waitLoopServes);
void Debug_StopServiceThread();
// From a dialog's wait loop on the game's thread: serves the packet the service thread left for it.
void Debug_ServeFromWaitLoop();
// Whether the link is being served on the service thread now (by the calling thread), where
// neither the graphics device nor the window may be reached.
bool Debug_OnServiceThread();
// One packet of the debugger (header included), as one request with a
// budget of its own (DebuggerLink::requestBudget); the replies go to the client.
void Debug_ProcessPacket(const uint8_t* packet, uint32_t size);
// Whether `bytes` of pixels may still be read back for the request being
// answered; counts them when they may.
bool Debug_SpendPixels(uint64_t bytes);
// The pixel bytes the request being answered may still read back.
uint64_t Debug_PixelsLeft();
// Starts the link at start-up when the command line names a port (it is off otherwise).
void Debug_Init();
// An error report handed to the connected debugger (shown by it instead of the error dialog).
void Debug_ShowError(const char* text);
// The link as the lower layers reach it (g_CoreSeam.debugger): the interpreter's polls and pause
// loop, the dialogs' service thread, and the consoles' lines while a debugger reads them.
class IRemoteDebugger;
IRemoteDebugger& Debug_Remote();
