// The remote debugger's link: a TCP server on 127.0.0.1 only, started only
// when asked for, that greets one debugger like a framed client and then
// answers its packets (pause, resume, step, breakpoints, game state and the
// instance under the mouse). Everything a client sends is checked against the
// packet's length and the runner's own tables; a bad command gets an error
// reply and the game goes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t DEBUG_MAGIC = 0xBE11C0DEu;
constexpr uint32_t DEBUG_HEADER_WORD = 44;
constexpr uint32_t DEBUG_ERROR_REPLY = 0xFFFFFFFFu;  // the command word of an error reply
constexpr uint32_t DEBUG_MAX_PACKET = 1u << 20;
constexpr int32_t DEBUG_CAPTURE_SIZE = 32768;

struct DebuggerLink {
    int listenHandle = -1;
    int clientHandle = -1;
    int32_t loginState = 0;  // 0 none, 1 greeting sent, 2 logged in
    bool connected = false;
    bool paused = false;
    float frameRateSum = 0.0f;
    int32_t frameCount = 0;
    std::vector<uint8_t> inbox;
    std::vector<uint8_t> capture;  // made on first use
    int32_t captureLength = 0;
    std::string pendingMessage;
    int32_t pickedInstance = -1;
};
extern DebuggerLink g_DebugLink;
// "-debugport N": the port the link listens on at start-up (0: the link stays off).
extern int32_t g_DebuggerPort;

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
// One packet of the debugger (header included); the replies go to the client.
void Debug_ProcessPacket(const uint8_t* packet, uint32_t size);
// Connects the interpreter's and the frame driver's debugger seam to the link.
void Debug_InstallSeams();
