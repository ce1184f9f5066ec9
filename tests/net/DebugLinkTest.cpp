// The remote debugger's link with a real client on 127.0.0.1: the greeting,
// pause, step and resume, the game state with the profiler's block, the
// picked instance, and hostile packets answered with error replies.
#include "DebugClient.h"

#include <SDL.h>

#include <cstring>
#include <memory>

#include "../vm/VmAssembler.h"
#include "core/Code_Unit.h"
#include "core/Error_Report.h"
#include "core/Profiler.h"
#include "net/Debug_Link.h"
#include "net/Debug_Values.h"
#include "net/Net_Server.h"
#include "net/Profiler_Main.h"
#include "platform/window/Platform_Window.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"

namespace {

class DebugLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = FreePort();
        ASSERT_TRUE(Debug_Start(port));
        g_Profiler.Init(nullptr, 0);
    }
    void TearDown() override {
        Debug_Stop();
        g_Profiler.Free();
        g_DebuggerPaused = false;
    }
    // Serves the link until `done` or a second passes.
    static void ServeUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            Debug_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int port = 0;
};

TEST_F(DebugLinkTest, ListensOnLoopbackOnlyAndNotUntilStarted) {
    Debug_Stop();
    DebugClient before(port);
    EXPECT_FALSE(before.connected);  // the link is off until asked for
    ASSERT_TRUE(Debug_Start(port));
    // Bound to 127.0.0.1: the machine's other addresses refuse.
    EXPECT_EQ(g_DebugLink.listenHandle >= 0, true);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(::getsockname(g_DebugLink.listenHandle, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST_F(DebugLinkTest, GreetsPausesStepsResumesAndAnswersGameState) {
    DebugClient client(port);
    ASSERT_TRUE(client.connected);
    ASSERT_TRUE(client.Greet());
    EXPECT_TRUE(Debug_IsConnected());
    EXPECT_TRUE(vm::g_VMDebug.connected);

    client.Packet(3);
    ServeUntil([] { return g_DebugLink.paused; });
    EXPECT_TRUE(g_DebuggerPaused);

    client.Packet(6, {1});  // step over
    ServeUntil([] { return vm::g_VMDebug.stepKind == 1; });
    EXPECT_EQ(vm::g_VMDebug.stepKind, 1);
    EXPECT_FALSE(g_DebuggerPaused);

    // The paused loop hands a step to the interpreter at once.
    EXPECT_EQ(Debug_PausedLoop(), 1);
    vm::g_VMDebug.stepKind = -1;  // as the interpreter does where the step ends

    client.Packet(4);
    ServeUntil([] { return !g_DebugLink.paused; });
    EXPECT_FALSE(g_DebugLink.paused);

    // Two frames at 50 and 70 fps, then the game state: their average, the
    // echo, the capture and the profiler's block (a lone 0: nothing profiled).
    g_DebugLink.frameRateSum = 0;
    g_DebugLink.frameCount = 0;
    g_FpsReal = 50;
    Debug_Poll();
    g_FpsReal = 70;
    Debug_Poll();
    Debug_CaptureOutput("hello\n");
    client.Packet(1, {1234, 1});
    std::vector<uint8_t> r = client.Reply();
    ASSERT_GE(r.size(), 12u);
    EXPECT_EQ(DebugClient::Word(r, 0), DEBUG_MAGIC);
    EXPECT_EQ(DebugClient::Word(r, 1), r.size());
    EXPECT_EQ(DebugClient::Word(r, 2), 1u);
    EXPECT_EQ(DebugClient::Word(r, 3), 0u);     // not paused
    EXPECT_EQ(DebugClient::Word(r, 4), 1234u);  // echo
    EXPECT_EQ(DebugClient::Word(r, 5), 60u);  // the average of the frames counted since the last reply
    EXPECT_EQ(DebugClient::Word(r, 9), 7u);  // "hello\n" and its zero
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 40, 6), "hello\n");
    ASSERT_EQ(r.size(), 40u + 7 + 4);
    uint32_t profile = 1;
    std::memcpy(&profile, r.data() + 47, 4);
    EXPECT_EQ(profile, 0u);  // the profiler's block
    EXPECT_TRUE(g_Profiler.enabled);          // flags bit 0 switched it on

    // The instance under the mouse.
    g_DebugLink.pickedInstance = 100007;
    client.Packet(15);
    r = client.Reply();
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(DebugClient::Word(r, 3), 100007u);

    // Restarting the game goes through the pending room.
    const int32_t savedPending = g_PendingRoom;
    client.Packet(14);
    ServeUntil([] { return g_PendingRoom == -200; });
    EXPECT_EQ(g_PendingRoom, -200);
    g_PendingRoom = savedPending;

    // A batch of one game state.
    client.Packet(19, {1, 1, 7, 0});
    r = client.Reply();
    ASSERT_GE(r.size(), 20u);
    EXPECT_EQ(DebugClient::Word(r, 2), 19u);
    EXPECT_EQ(DebugClient::Word(r, 3), 1u);
    EXPECT_EQ(DebugClient::Word(r, 4), 1u);
    EXPECT_EQ(DebugClient::Word(r, 6), 7u);  // the echo inside the batch
}

// A breakpoint is named by an address inside a code unit's bytecode: set at an
// instruction it patches the code, cleared it restores the word; an address
// inside an operand or past the code is an error reply and changes nothing.
TEST_F(DebugLinkTest, BreakpointsAreSetAndClearedAtInstructionsOfALiveCodeUnit) {
    DebugClient client(port);
    ASSERT_TRUE(client.Greet());
    const std::vector<uint8_t> code = vmtest::Assemble("pushi 1\nconv.i.v\npush.d 2.5\nconv.d.v\nadd.v.v\nret.v");
    auto unit = std::make_unique<CCode>(0, 0);  // in the list of live code units
    unit->bytecode = new VMBuffer(code.data(), static_cast<uint32_t>(code.size()), 1, 0);
    VMBuffer* buffer = unit->bytecode;
    const uint64_t handle = Debug_CodeHandle(buffer);
    ASSERT_NE(handle, 0u);
    auto breakpoint = [&](uint64_t address, uint32_t set) {
        client.Send({DEBUG_MAGIC, 44, 32, 9, 1, uint32_t(address), uint32_t(address >> 32), set});
    };
    auto entries = [&] {
        int n = 0;
        for (const vm::Breakpoint& b : vm::g_VMDebug.breakpoints) n += b.buffer == buffer ? 1 : 0;
        return n;
    };
    // "push.d" at offset 8: its word is replaced while the breakpoint stands.
    uint32_t original = 0, now = 0;
    std::memcpy(&original, code.data() + 8, 4);
    breakpoint(handle + 8, 1);
    ServeUntil([&] { return entries() == 1; });
    ASSERT_EQ(entries(), 1);
    std::memcpy(&now, buffer->code.data() + 8, 4);
    EXPECT_NE(now, original);
    // Inside push.d's 8-byte operand, and past the code's end: error replies, nothing set.
    for (uint64_t address : {handle + 12, handle + code.size()}) {
        breakpoint(address, 1);
        std::vector<uint8_t> r = client.Reply();
        ASSERT_GE(r.size(), 16u);
        EXPECT_EQ(DebugClient::Word(r, 2), DEBUG_ERROR_REPLY);
        EXPECT_EQ(DebugClient::Word(r, 3), 9u);
    }
    EXPECT_EQ(entries(), 1);
    // Cleared: the word is the code's own again.
    breakpoint(handle + 8, 0);
    ServeUntil([&] { return entries() == 0; });
    EXPECT_EQ(entries(), 0);
    std::memcpy(&now, buffer->code.data() + 8, 4);
    EXPECT_EQ(now, original);
    vm::VM_ClearBreakpoints();
    delete unit->bytecode;
}

TEST_F(DebugLinkTest, HostilePacketsGetErrorRepliesAndTheLinkGoesOn) {
    DebugClient client(port);
    ASSERT_TRUE(client.Greet());
    struct Case {
        std::vector<uint32_t> words;
        uint32_t command;
    };
    const std::vector<Case> cases = {
        {{DEBUG_MAGIC, 44, 16, 77}, 77},                               // unknown command
        {{DEBUG_MAGIC, 44, 20, 6, 9}, 6},                              // step kind out of range
        {{DEBUG_MAGIC, 44, 16, 6}, 6},                                 // step without its field
        {{DEBUG_MAGIC, 44, 20, 9, 0x7FFFFFFF}, 9},                     // a breakpoint count the packet cannot hold
        {{DEBUG_MAGIC, 44, 32, 9, 1, 0xDEAD0000u, 0x7FFF, 1}, 9},      // an address in no code unit
        {{DEBUG_MAGIC, 44, 20, 1, 5}, 1},                              // game state cut short
        {{DEBUG_MAGIC, 44, 28, 19, 2, 1, 5}, 19},                      // batch cut short
        {{DEBUG_MAGIC, 44, 24, 19, 1, 7}, 19},                         // a read command this runner does not serve
        {{DEBUG_MAGIC, 44, 20, 19, 0x40000000}, 19},                   // batch count beyond the packet
        {{DEBUG_MAGIC, 44, 16, 7}, 7},                                 // instances: not served
    };
    for (const Case& c : cases) {
        client.Send(c.words);
        std::vector<uint8_t> r = client.Reply();
        ASSERT_GE(r.size(), 16u) << c.command;
        EXPECT_EQ(DebugClient::Word(r, 2), DEBUG_ERROR_REPLY) << c.command;
        EXPECT_EQ(DebugClient::Word(r, 3), c.command);
    }
    // No breakpoint was set by any of them.
    for (const vm::Breakpoint& b : vm::g_VMDebug.breakpoints) EXPECT_EQ(b.buffer, nullptr);
    // A header that is not one: an error reply, and the stream starts afresh.
    client.Send({0x12345678, 44, 16, 3});
    std::vector<uint8_t> r = client.Reply();
    EXPECT_EQ(DebugClient::Word(r, 2), DEBUG_ERROR_REPLY);
    client.Send({DEBUG_MAGIC, 44, 0xFFFFFFF0u, 3});  // a size beyond any packet
    r = client.Reply();
    EXPECT_EQ(DebugClient::Word(r, 2), DEBUG_ERROR_REPLY);
    // Still served.
    client.Packet(15);
    r = client.Reply();
    EXPECT_EQ(DebugClient::Word(r, 2), 15u);
}

TEST_F(DebugLinkTest, DisconnectWhilePausedResumesTheGame) {
    {
        DebugClient client(port);
        ASSERT_TRUE(client.Greet());
        client.Packet(3);
        ServeUntil([] { return g_DebugLink.paused; });
        ASSERT_TRUE(g_DebuggerPaused);
    }
    ServeUntil([] { return !Debug_IsConnected(); });
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_FALSE(g_DebuggerPaused);
    // A wrong greeting answer is dropped, and the next debugger is welcome.
    DebugClient wrong(port);
    std::vector<uint8_t> greeting = wrong.Read(18);
    ASSERT_EQ(greeting.size(), 18u);
    wrong.Send({1, 2, 3, 4});
    ServeUntil([] { return g_DebugLink.clientHandle < 0; });
    EXPECT_FALSE(Debug_IsConnected());
    wrong.Close();
    DebugClient next(port);
    EXPECT_TRUE(next.Greet());
}

// While a modal dialog holds the game, the link's own thread serves it and the profiler rests; a
// pause the debugger sends meanwhile still holds the profiler once the dialog ends.
TEST_F(DebugLinkTest, APauseServedDuringADialogStillHoldsTheProfilerAfterIt) {
    DebugClient client(port);
    ASSERT_TRUE(client.Greet());
    g_Profiler.SetEnabled(true);
    Debug_StartServiceThread(false);  // as a message box does
    EXPECT_TRUE(g_Profiler.paused);
    client.Packet(3);
    client.Packet(1, {77, 1});  // answered once the pause before it is served; the profiler stays on
    std::vector<uint8_t> r = client.Reply();
    ASSERT_GE(r.size(), 20u);
    EXPECT_EQ(DebugClient::Word(r, 3), 1u);  // paused
    Debug_StopServiceThread();
    EXPECT_TRUE(g_DebugLink.paused);
    EXPECT_TRUE(g_Profiler.paused);
    g_Profiler.BeginFrame();
    EXPECT_FALSE(g_ProfilerActive);
    g_Profiler.EndFrame();
    client.Packet(4);
    ServeUntil([] { return !g_DebugLink.paused; });
    EXPECT_FALSE(g_Profiler.paused);
    // A dialog with no pause in it hands the profiler back running.
    Debug_StartServiceThread(false);
    Debug_StopServiceThread();
    EXPECT_FALSE(g_Profiler.paused);
    g_Profiler.BeginFrame();
    EXPECT_TRUE(g_ProfilerActive);
    g_Profiler.EndFrame();
}

// A connection that never answers the greeting would hold the link's only
// place: once the greeting's time is up it is closed and the next debugger
// is greeted.
TEST_F(DebugLinkTest, AConnectionThatNeverAnswersTheGreetingGivesUpItsPlace) {
    g_DebugLink.greetingLimit = 300000;  // seconds in the game; shortened here
    DebugClient silent(port);
    ASSERT_EQ(silent.Read(18).size(), 18u);  // greeted, and says nothing
    DebugClient next(port);                   // waits behind it
    ASSERT_TRUE(next.connected);
    EXPECT_TRUE(silent.ClosedByRunner());
    EXPECT_TRUE(next.Greet());
    EXPECT_TRUE(Debug_IsConnected());
    g_DebugLink.greetingLimit = DEBUG_GREETING_LIMIT;
}

// Resuming shows the game's window and brings it to the front.
TEST_F(DebugLinkTest, ResumingShowsTheGameWindow) {
    ASSERT_TRUE(PlatformWindow_InitVideo()) << PlatformWindow_LastError();
    PlatformWindowDesc desc;
    desc.title = "debugger resume";
    desc.clientWidth = 64;
    desc.clientHeight = 48;
    desc.hidden = true;
    ASSERT_TRUE(PlatformWindow_Create(desc)) << PlatformWindow_LastError();
    auto* window = static_cast<SDL_Window*>(PlatformWindow_Handle());
    ASSERT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN, 0u);
    DebugClient client(port);
    ASSERT_TRUE(client.Greet());
    client.Packet(3);
    ServeUntil([] { return g_DebugLink.paused; });
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN, 0u);  // pausing leaves it as it is
    client.Packet(4);
    ServeUntil([] { return !g_DebugLink.paused; });
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN, 0u);
    PlatformWindow_Destroy();
}

TEST_F(DebugLinkTest, CaptureDropsTextThatDoesNotFit) {
    std::string big(32760, 'x');
    Debug_CaptureOutput(big.c_str());
    EXPECT_EQ(g_DebugLink.captureLength, 32760);
    Debug_CaptureOutput("1234567");  // 32767 > 32766: dropped whole
    EXPECT_EQ(g_DebugLink.captureLength, 32760);
    Debug_CaptureOutput("123456");
    EXPECT_EQ(g_DebugLink.captureLength, 32766);
}

// 2 MB of 16-byte packets arrive before one poll: every packet is taken in
// order, and no byte of the inbox is moved more than once (taking each from
// the front by moving the rest made one poll quadratic).
TEST(DebugInbox, ManySmallPacketsAreTakenInOrderWithoutMovingTheRest) {
    DebugInbox inbox;
    constexpr uint32_t kPackets = 2 * 1024 * 1024 / 16;
    for (uint32_t i = 0; i < kPackets; ++i) {
        uint8_t packet[16];
        for (uint32_t w = 0; w < 4; ++w) {
            const uint32_t word = w == 0 ? DEBUG_MAGIC : w == 1 ? DEBUG_HEADER_WORD : w == 2 ? 16 : i;
            std::memcpy(packet + 4 * w, &word, 4);
        }
        inbox.Append(packet, sizeof packet);
    }
    const uint8_t cut[10] = {};  // the start of a packet still on its way
    inbox.Append(cut, sizeof cut);
    struct Seen {
        uint32_t count = 0;
        bool ordered = true;
    } seen;
    const auto take = [](const uint8_t* packet, uint32_t size, void* context) {
        auto* s = static_cast<Seen*>(context);
        uint32_t command;
        std::memcpy(&command, packet + 12, 4);
        s->ordered = s->ordered && size == 16 && command == s->count;
        ++s->count;
        return true;
    };
    uint32_t bad = 0;
    EXPECT_TRUE(Debug_TakePackets(inbox, take, &seen, &bad));
    EXPECT_EQ(seen.count, kPackets);
    EXPECT_TRUE(seen.ordered);
    EXPECT_EQ(inbox.Size(), sizeof cut);
    EXPECT_EQ(inbox.moved, sizeof cut);  // only the cut-short packet moved to the front

    // A process that stops keeps the rest for the next poll; a header that is
    // no packet's answers its command word.
    inbox.Clear();
    for (uint32_t command : {5u, 6u}) {
        const uint32_t words[4] = {DEBUG_MAGIC, DEBUG_HEADER_WORD, 16, command};
        inbox.Append(reinterpret_cast<const uint8_t*>(words), sizeof words);
    }
    const uint32_t broken[4] = {0x12345678, DEBUG_HEADER_WORD, 16, 9};
    inbox.Append(reinterpret_cast<const uint8_t*>(broken), sizeof broken);
    seen = {};
    const auto once = [](const uint8_t*, uint32_t, void* context) {
        ++static_cast<Seen*>(context)->count;
        return false;
    };
    EXPECT_TRUE(Debug_TakePackets(inbox, once, &seen, &bad));
    EXPECT_EQ(seen.count, 1u);
    EXPECT_EQ(inbox.Size(), 32u);
    EXPECT_FALSE(Debug_TakePackets(inbox, take, &seen, &bad));
    EXPECT_EQ(bad, 9u);
    EXPECT_EQ(inbox.Size(), 16u);  // the bad header is left to the caller
}

}  // namespace
