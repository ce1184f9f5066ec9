// What one debugger client can take from the game, over a real loopback
// connection: watches that never end or ask for an absurd text fail within
// their budget, replies past their limit are refused, a client that reads
// slowly neither holds the game's thread nor loses its reply while one that
// reads nothing is dropped, and breakpoints land in the unit whose bytecode
// holds their address while units are made and freed between them. The
// watches are also sent by a peer of its own to the real runner.
#include "DebugWorld.h"

#include <time.h>

#include <filesystem>

#include "gamedata/writer/ContainerWriter.h"
#include "support/CommandRun.h"
#include "support/TextFile.h"

#include "../vm/VmAssembler.h"
#include "app/App_Seams.h"
#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "core/Profiler.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "core/Watch_Output.h"
#include "draw/Function_Graphic.h"
#include "support/BuiltinLookup.h"
#include "world/Room_Class.h"
#include "data/IBuffer.h"
#include "gfx/Graphics_Device.h"
#include "gfx/TexturePage.h"
#include "platform/gpu/Gpu.h"
#include "support/GlContext.h"
#include "net/Debug_Values.h"
#include "net/Profiler_Main.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"
#include "world/Variable_BuiltIn.h"
#include "services/Function_Digest.h"
#include "services/Services_Variables.h"

namespace {

// One page of a buffer-page reply: index, size, type, alignment, position,
// offset, length and 1024 bytes.
constexpr uint32_t kPageEntry = 28 + 1024;

class DebugBoundsTest : public DebugWorld {
protected:
    void SetUp() override {
        SetUpDebugWorld();
        int32_t id = 0;
        if (!Function_Find("string_repeat", &id)) InitMathFunctions();
        if (!Function_Find("buffer_create", &id)) InitBuffersFunctions();
        Load();
        StartLink();
    }
    void TearDown() override {
        StopLink();
        g_DebuggerPaused = false;
        for (int32_t i = 0; i < g_BufferSlotCount; ++i) FreeBuffer(i);
        EventWorld::TearDown();
    }
    std::vector<uint8_t> Ask(uint32_t command, const Fields& f = {}) { return AskDebugger(*client, command, f); }
    // Sends a packet without reading its reply.
    void Post(uint32_t command, const Fields& f) {
        const Fields packet = Packet(command, f);
        client->SendBytes(packet.bytes.data(), packet.bytes.size());
    }
    static Fields Packet(uint32_t command, const Fields& f) {
        std::vector<uint32_t> head = {DEBUG_MAGIC, 44, static_cast<uint32_t>(16 + f.bytes.size()), command};
        Fields packet;
        packet.Raw(head.data(), 16).Raw(f.bytes.data(), f.bytes.size());
        return packet;
    }
    // Sends packets in one write, so that all have arrived by the next poll.
    void PostAll(const std::vector<std::pair<uint32_t, Fields>>& packets) {
        Fields all;
        for (const auto& [command, f] : packets) {
            const Fields p = Packet(command, f);
            all.Raw(p.bytes.data(), p.bytes.size());
        }
        client->SendBytes(all.bytes.data(), all.bytes.size());
    }
    static void ServeUntil(const std::function<bool()>& done, int polls = 3000) {
        for (int i = 0; i < polls && !done(); ++i) {
            Debug_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A 1 MiB buffer of a known pattern and a request for `pages` of its pages.
    Fields PageRequest(uint32_t pages) {
        if (pattern < 0) {
            pattern = CreateBuffer(1 << 20, BUFFER_FIXED, 1);
            for (int i = 0; i < (1 << 20); ++i) GetBufferFromIndex(pattern)->data[i] = uint8_t(i * 13 + i / 1024);
        }
        Fields f;
        f.U32(pages);
        for (uint32_t k = 0; k < pages; ++k) f.U32(uint32_t(pattern)).U32(k % 1024);
        return f;
    }
    int32_t pattern = -1;
};

// One watch block: id, text, code, no fix-ups, its strings and the offsets
// of its string pushes.
void AddBoundsWatch(Fields& f, uint32_t id, const std::string& text, const std::vector<std::string>& strings = {},
                    const std::vector<uint32_t>& marks = {},
                    const std::vector<std::pair<std::string, uint32_t>>& functions = {}) {
    const std::vector<uint8_t> code = vmtest::Assemble(text);
    f.U32(id).Block(std::string("expr", 5)).U32(uint32_t(code.size())).Raw(code.data(), code.size());
    f.U32(0);
    f.U32(uint32_t(functions.size()));
    for (const auto& [name, offset] : functions) f.Block(name + '\0').U32(1).U32(offset);
    f.U32(uint32_t(strings.size()));
    for (const std::string& s : strings) f.Block(s + '\0');
    f.U32(uint32_t(marks.size()));
    for (uint32_t m : marks) f.U32(m);
}

// Watches that would never end (a loop back on itself, one that calls a
// built-in each time round) or make a text no reply could carry fail with
// "Unable to evaluate", and the link goes on. Each is sent in a request of
// its own, followed by a watch that works: after one that never ends, its
// request's budget is spent and that watch is answered unrun; after one that
// fails otherwise, it is evaluated.
TEST_F(DebugBoundsTest, WatchesPastTheirBudgetFailAndTheGameGoesOn) {
    // string_repeat("ab", count): the count pushed first, then the string the watch sends (its push at 16).
    const auto call = [](double count) {
        return "push.d " + std::to_string(count) + "\nconv.d.v\nword 0\nword 0\nconv.s.v\ncall string_repeat 2\n";
    };
    const auto repeat = [&](double count) { return call(count) + "ret.v"; };
    struct Case {
        std::string code;
        std::vector<std::string> strings;
        std::vector<uint32_t> marks;
        std::string answer;  // as text; empty for "Unable to evaluate"
        bool spends;         // spends its request's budget
    };
    const Case cases[] = {
        {"top:\nb top\nret.v", {}, {}, "", true},                                          // endless
        {"top:\npush.d -2\nconv.d.v\ncall abs 1\npopz.v\nb top\nret.v", {}, {}, "", true},   // endless, calling
        // Endless, each time round a built-in that makes a 32 KB text: the bytes its request's
        // watches may make end it.
        {"top:\n" + call(16e3) + "popz.v\nb top\nret.v", {"ab"}, {20}, "", true},
        {repeat(3), {"ab"}, {20}, "ababab", false},
        {repeat(2e9), {"ab"}, {20}, "", false},   // past what a string can hold
        {repeat(40e6), {"ab"}, {20}, "", false},  // 80 MB: more than a watch's answer may be
    };
    for (const Case& c : cases) {
        Fields f;
        f.U32(2);
        AddBoundsWatch(f, 1, c.code, c.strings, c.marks);
        AddBoundsWatch(f, 2, "push.d 1.5\nconv.d.v\nret.v");
        std::vector<uint8_t> r = Ask(10, f);
        ASSERT_EQ(DebugClient::Word(r, 2), 10u) << c.code;
        ReplyReader in(r);
        EXPECT_EQ(in.U32(), 2u);
        EXPECT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.U32(), uint32_t(VALUE_STRING)) << c.code;
        EXPECT_EQ(in.Text(), c.answer.empty() ? "Unable to evaluate" : c.answer) << c.code;
        EXPECT_EQ(in.U32(), 2u);
        if (c.spends) {
            EXPECT_EQ(in.U32(), uint32_t(VALUE_STRING)) << c.code;
            EXPECT_EQ(in.Text(), "Unable to evaluate") << c.code;
        } else {
            EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL)) << c.code;
            EXPECT_EQ(in.F64(), 1.5) << c.code;
        }
        EXPECT_TRUE(in.AtEnd());
    }
    EXPECT_FALSE(g_ErrorWatchEvaluating);
    std::vector<uint8_t> r = Ask(15);
    EXPECT_EQ(DebugClient::Word(r, 2), 15u);
}

// Watches of straight code: "push.d 1, popz" twelve times, then the watch's id as its answer.
std::string CountedWatch(uint32_t id) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "push.d 1\nconv.d.v\npopz.v\n";
    return text + "push.d " + std::to_string(id) + "\nconv.d.v\nret.v";
}

// The instructions one such watch runs, measured through the link. The
// clock's budgets are made long from here on: what is counted is
// instructions, so the answers do not hang on the machine's speed.
uint32_t StepsOfCountedWatch(DebugClient& client) {
    g_DebugLink.requestBudget.microseconds = 60000000;
    g_DebugLink.pollBudget.microseconds = 120000000;
    Fields f;
    f.U32(1);
    AddBoundsWatch(f, 1, CountedWatch(1));
    AskDebugger(client, 10, f);
    return vm::VM_WatchStepsUsed();
}

// Whether a watch reply answered the watch `id` with its id (evaluated) or
// with "Unable to evaluate" (false).
bool Evaluated(ReplyReader& in, uint32_t id) {
    EXPECT_EQ(in.U32(), id);
    const uint32_t kind = in.U32();
    if (kind == uint32_t(VALUE_REAL)) return in.F64() == double(id);
    EXPECT_EQ(kind, uint32_t(VALUE_STRING));
    EXPECT_EQ(in.Text(), "Unable to evaluate");
    return false;
}

// The watches of one request share one budget: with room for two and a half
// watches, the first two are evaluated, the third is stopped where the
// budget ends and the rest are answered without being run; the next request
// has a budget of its own.
TEST_F(DebugBoundsTest, TheWatchesOfARequestShareOneBudget) {
    const uint32_t steps = StepsOfCountedWatch(*client);
    ASSERT_GT(steps, 30u);
    g_DebugLink.requestBudget = {steps * 5 / 2, 60000000, DEBUG_REQUEST_BUDGET.pixelBytes, DEBUG_REQUEST_BUDGET.textBytes};
    g_DebugLink.pollBudget = {steps * 5, 120000000, DEBUG_POLL_BUDGET.pixelBytes, DEBUG_POLL_BUDGET.textBytes};
    Fields f;
    f.U32(6);
    for (uint32_t id = 1; id <= 6; ++id) AddBoundsWatch(f, id, CountedWatch(id));
    for (int round = 0; round < 2; ++round) {
        std::vector<uint8_t> r = Ask(10, f);
        ASSERT_EQ(DebugClient::Word(r, 2), 10u);
        ReplyReader in(r);
        EXPECT_EQ(in.U32(), 6u);
        std::vector<bool> answered;
        for (uint32_t id = 1; id <= 6; ++id) answered.push_back(Evaluated(in, id));
        EXPECT_EQ(answered, (std::vector<bool>{true, true, false, false, false, false})) << round;
        EXPECT_TRUE(in.AtEnd());
        // The third ran to the end of the budget, the three after it not at all.
        EXPECT_EQ(vm::VM_WatchStepsUsed(), steps * 5 / 2 + 1);
    }
    // A batch is one request: its two watch commands share the budget too.
    // The second's watches name functions, which are read past unlooked-up.
    Fields two;
    two.U32(2);
    AddBoundsWatch(two, 1, CountedWatch(1));
    AddBoundsWatch(two, 2, CountedWatch(2));
    Fields named;
    named.U32(2);
    AddBoundsWatch(named, 1, CountedWatch(1), {}, {}, {{"abs", 0}, {"no_such_function", 12}});
    AddBoundsWatch(named, 2, CountedWatch(2), {}, {}, {{"sqrt", 24}});
    Fields batch;
    batch.U32(2).U32(10).Raw(two.bytes.data(), two.bytes.size()).U32(10).Raw(named.bytes.data(), named.bytes.size());
    std::vector<uint8_t> r = Ask(19, batch);
    ASSERT_EQ(DebugClient::Word(r, 2), 19u);
    ReplyReader in(r);
    EXPECT_EQ(in.U32(), 2u);
    std::vector<bool> answered;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(in.U32(), 10u);
        EXPECT_EQ(in.U32(), 2u);
        for (uint32_t id = 1; id <= 2; ++id) answered.push_back(Evaluated(in, id));
    }
    EXPECT_EQ(answered, (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(in.AtEnd());
}

// Requests queued at once are answered in order over the polls that follow:
// a poll takes the next request only while it has a whole request's budget
// left (here one request's watches and a whole budget more), none is lost,
// and each request's watches run with the whole of its own budget.
TEST_F(DebugBoundsTest, QueuedRequestsAreAnsweredInOrderOverTheFollowingPolls) {
    const uint32_t steps = StepsOfCountedWatch(*client);
    g_DebugLink.requestBudget = {steps * 2, 60000000, DEBUG_REQUEST_BUDGET.pixelBytes, DEBUG_REQUEST_BUDGET.textBytes};
    g_DebugLink.pollBudget = {steps * 3, 120000000, DEBUG_POLL_BUDGET.pixelBytes, DEBUG_POLL_BUDGET.textBytes};
    client->serve = false;
    std::vector<std::pair<uint32_t, Fields>> packets;
    for (uint32_t id = 1; id <= 5; ++id) {
        Fields f;
        f.U32(1);
        AddBoundsWatch(f, id, CountedWatch(id));
        packets.emplace_back(10, f);
    }
    packets.emplace_back(15, Fields{});  // costs no budget: it is taken with the last watch request
    PostAll(packets);
    std::vector<uint32_t> perPoll;
    uint32_t next = 1;
    for (int poll = 0; poll < 4; ++poll) {
        Debug_Poll();
        uint32_t got = 0;
        while (client->HasBytes()) {
            std::vector<uint8_t> r = client->Reply();
            ++got;
            if (next > 5) {
                EXPECT_EQ(DebugClient::Word(r, 2), 15u);
                continue;
            }
            ASSERT_EQ(DebugClient::Word(r, 2), 10u);
            ReplyReader in(r);
            EXPECT_EQ(in.U32(), 1u);
            EXPECT_TRUE(Evaluated(in, next++));
            EXPECT_TRUE(in.AtEnd());
        }
        perPoll.push_back(got);
    }
    EXPECT_EQ(perPoll, (std::vector<uint32_t>{2, 2, 2, 0}));
    EXPECT_EQ(next, 6u);
    EXPECT_EQ(g_DebugLink.inbox.Size(), 0u);
}

// The processor time the process has used, in seconds.
double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A watch making string_repeat("ab", count), then calling `then` (a built-in of one argument) on it.
std::string RepeatThen(double count, const std::string& then) {
    return "push.d " + std::to_string(count) + "\nconv.d.v\nword 0\nword 0\nconv.s.v\ncall string_repeat 2\n" +
           (then.empty() ? "" : "call " + then + " 1\n") + "ret.v";
}

// What a watch's built-ins walk and make, and its answer copied into the
// reply, count against the bytes its request may use (2 MiB): a watch that
// would make a text of 64,000,000 bytes (well within the 64 MiB a watch's text
// may hold), or hand one to a built-in that walks it whole, is stopped before
// the work, so that no poll holds the game's processor for long; within the
// count the same watches are answered. The clock's budgets are made long:
// what is counted here is bytes, so the answers do not hang on the machine.
TEST_F(DebugBoundsTest, TheTextsAWatchWalksAndMakesCountAgainstItsRequest) {
    int32_t id = 0;
    if (!Function_Find("md5_string_unicode", &id)) InitDigestFunctions();
    g_DebugLink.requestBudget.microseconds = 60000000;
    g_DebugLink.pollBudget.microseconds = 120000000;
    struct Case {
        std::string code;
        double length;  // of the answer: a real for string_length, a text's bytes; -1 "Unable to evaluate"
    };
    const Case cases[] = {
        {RepeatThen(32e6, ""), -1},  // makes 64,000,000 bytes
        {RepeatThen(32e6, "string_length"), -1},
        {RepeatThen(32e6, "md5_string_unicode"), -1},
        {RepeatThen(32e6, "string_upper"), -1},
        {RepeatThen(4e5, "string_length"), 800000},  // 800,000 bytes made, then walked
        {RepeatThen(6e5, "string_length"), -1},      // 1,200,000 made: the walk would pass 2 MiB
        {RepeatThen(5e5, "md5_string_unicode"), 32},
        {RepeatThen(5e5, ""), 1000000},  // 1,000,000 made and copied into the reply
        {RepeatThen(6e5, ""), -1},       // 1,200,000 made: its copy would pass 2 MiB
    };
    double longest = 0;
    for (const Case& c : cases) {
        Fields f;
        f.U32(2);
        AddBoundsWatch(f, 1, c.code, {"ab"}, {20});
        AddBoundsWatch(f, 2, "push.d 1.5\nconv.d.v\nret.v");
        const double before = ProcessSeconds();
        std::vector<uint8_t> r = Ask(10, f);
        longest = std::max(longest, ProcessSeconds() - before);
        ASSERT_EQ(DebugClient::Word(r, 2), 10u) << c.code;
        ReplyReader in(r);
        EXPECT_EQ(in.U32(), 2u);
        EXPECT_EQ(in.U32(), 1u);
        const uint32_t kind = in.U32();
        if (kind == uint32_t(VALUE_REAL)) {
            EXPECT_EQ(in.F64(), c.length) << c.code;
        } else {
            ASSERT_EQ(kind, uint32_t(VALUE_STRING)) << c.code;
            const std::string text = in.Text();
            if (c.length < 0)
                EXPECT_TRUE(text == "Unable to evaluate") << c.code << "\nanswered " << text.size() << " bytes";
            else
                EXPECT_EQ(double(text.size()), c.length) << c.code;
        }
        // The watch after it is answered: a watch stopped by the count fails alone.
        EXPECT_EQ(in.U32(), 2u);
        EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL)) << c.code;
        EXPECT_EQ(in.F64(), 1.5) << c.code;
        EXPECT_TRUE(in.AtEnd());
    }
    // The processor time of a request (its polls, and the client reading its reply in this
    // process) bounds its longest poll's. Any of the 64,000,000-byte ones took most of a second
    // (a digest of it as UTF-16 alone some 500 ms); what the count lets through takes a few
    // milliseconds, tens under the sanitizer.
    EXPECT_LT(longest, 0.25);
    EXPECT_FALSE(g_ErrorWatchEvaluating);
}

// A poll takes queued requests while it has a whole request's bytes left: of
// three requests each walking and making 1,600,000 bytes, two fit the poll's
// 4 MiB, the third waits for the next poll and is answered whole.
TEST_F(DebugBoundsTest, APollTakesRequestsWhileItHasARequestsBytesLeft) {
    g_DebugLink.requestBudget.microseconds = 60000000;
    g_DebugLink.pollBudget.microseconds = 120000000;
    client->serve = false;
    std::vector<std::pair<uint32_t, Fields>> packets;
    for (int k = 0; k < 3; ++k) {
        Fields f;
        f.U32(1);
        AddBoundsWatch(f, 1, RepeatThen(4e5, "string_length"), {"ab"}, {20});
        packets.emplace_back(10, f);
    }
    PostAll(packets);
    std::vector<uint32_t> perPoll;
    for (int poll = 0; poll < 3; ++poll) {
        Debug_Poll();
        uint32_t got = 0;
        while (client->HasBytes()) {
            std::vector<uint8_t> r = client->Reply();
            ASSERT_EQ(DebugClient::Word(r, 2), 10u);
            ReplyReader in(r);
            EXPECT_EQ(in.U32(), 1u);
            EXPECT_EQ(in.U32(), 1u);
            EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
            EXPECT_EQ(in.F64(), 800000.0);
            ++got;
        }
        perPoll.push_back(got);
    }
    EXPECT_EQ(perPoll, (std::vector<uint32_t>{2, 1, 0}));
}

// A built-in a watch may call that makes an array of what the game holds
// (every tile of the room) is held to the watch's size limit before it makes
// it: past it the watch fails; the same call in the game's own code is not limited.
TEST_F(DebugBoundsTest, AnArrayABuiltInMakesInAWatchIsHeldToTheWatchsLimit) {
    int32_t id = 0;
    if (!Function_Find("tile_get_ids", &id)) InitTileFunctions();
    for (int32_t k = 0; k < 100; ++k) {
        RoomTile tile;
        tile.id = 10000000 + k;
        g_RunRoom->AddTile(tile);
    }
    const std::string code = "call tile_get_ids 0\nret.v";
    const auto ask = [&] {
        Fields f;
        f.U32(1);
        AddBoundsWatch(f, 1, code);
        std::vector<uint8_t> r = Ask(10, f);
        ReplyReader in(r);
        in.U32();
        in.U32();
        return in.U32();
    };
    EXPECT_EQ(ask(), uint32_t(VALUE_ARRAY));
    g_WatchOutputLimit = 100 * sizeof(TypedValue) - 1;
    EXPECT_EQ(ask(), uint32_t(VALUE_STRING));  // "Unable to evaluate"
    const FoundBuiltin builtin = FindBuiltin("tile_get_ids");
    ASSERT_NE(builtin.function, nullptr);
    TypedValue result = TypedValue_Undefined();
    builtin.function(result, nullptr, nullptr, 0, nullptr);
    g_WatchOutputLimit = WATCH_OUTPUT_LIMIT;
    ASSERT_EQ(result.Kind(), VALUE_ARRAY);
    EXPECT_EQ(result.arr->rows[0].length, 100);
    TypedValue_Free(result);
}

// A request whose reply would pass the limit is refused with an error reply
// before it is made whole (131,070 pages of a 1 MiB buffer fill one 1 MiB
// packet and would make 128 MiB); one just under it is answered whole; a
// batch is measured as one reply.
TEST_F(DebugBoundsTest, RepliesPastTheirLimitAreRefused) {
    const uint32_t most = (DEBUG_MAX_PACKET - 20) / 8;
    std::vector<uint8_t> r = Ask(16, PageRequest(most));
    ASSERT_GE(r.size(), 16u);
    EXPECT_EQ(DebugClient::Word(r, 2), DEBUG_ERROR_REPLY);
    EXPECT_EQ(DebugClient::Word(r, 3), 16u);
    EXPECT_LT(r.size(), 256u);
    // 60,000 pages: 60,000 × 1052 bytes, just under the limit.
    r = Ask(16, PageRequest(60000));
    ASSERT_EQ(DebugClient::Word(r, 2), 16u);
    ASSERT_EQ(r.size(), 16u + 60000u * kPageEntry);
    ReplyReader in(r);
    EXPECT_EQ(in.U32(), 60000u);
    in.at += 59999u * kPageEntry;
    EXPECT_EQ(in.U32(), uint32_t(pattern));
    for (int k = 0; k < 4; ++k) in.U32();
    EXPECT_EQ(in.U32(), (59999u % 1024) * 1024);
    EXPECT_EQ(in.U32(), 1024u);
    EXPECT_EQ(in.Get<uint8_t>(), GetBufferFromIndex(pattern)->data[(59999u % 1024) * 1024]);
    // Two such requests in one batch pass the limit together.
    const Fields half = PageRequest(40000);
    Fields batch;
    batch.U32(2).U32(16).Raw(half.bytes.data(), half.bytes.size()).U32(16).Raw(half.bytes.data(), half.bytes.size());
    r = Ask(19, batch);
    EXPECT_EQ(DebugClient::Word(r, 2), DEBUG_ERROR_REPLY);
    EXPECT_EQ(DebugClient::Word(r, 3), 19u);
    r = Ask(15);
    EXPECT_EQ(DebugClient::Word(r, 2), 15u);
}

// A texture page of side x side made from a known pattern; the device is made first.
class DebugPixelsTest : public DebugBoundsTest {
protected:
    void SetUp() override {
        DebugBoundsTest::SetUp();
        ResetGraphicsModules();
        window = gpu::CreateHiddenWindow(64, 64);
        ASSERT_NE(window, nullptr) << gpu::LastError();
        ASSERT_TRUE(GlContext_InitDevice(window, 64, 64, 0));
    }
    void TearDown() override {
        TexturePage_FreeTable();  // the page table's size is what later tests read
        Display_Shutdown();
        gpu::DestroyHiddenWindow(window);
        ResetGraphicsModules();
        DebugBoundsTest::TearDown();
    }
    int32_t Page(int32_t side) {
        rgba.resize(size_t(side) * side * 4);
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7 + i / 4096);
        return TexturePage_CreateFromPixels(side, side, rgba.data(), uint32_t(rgba.size()));
    }
    static Fields Copies(int32_t page, uint32_t copies) {
        Fields f;
        f.U32(copies);
        for (uint32_t k = 0; k < copies; ++k) f.U32(uint32_t(page)).U32(1);
        return f;
    }
    // Reads a pixel reply of `copies` entries; answers which of them carried pixels.
    std::vector<bool> ReadPixelReply(const std::vector<uint8_t>& r, uint32_t copies, int32_t page, int32_t side) {
        std::vector<bool> read;
        EXPECT_EQ(DebugClient::Word(r, 2), 18u);
        ReplyReader in(r);
        EXPECT_EQ(in.U32(), copies);
        for (uint32_t k = 0; k < copies && !in.shortRead; ++k) {
            const int32_t first = in.S32();
            read.push_back(first != -1);
            if (first == -1) continue;
            EXPECT_EQ(first, page);
            EXPECT_EQ(in.S32(), -1);
            EXPECT_EQ(in.U32(), uint32_t(side));
            EXPECT_EQ(in.U32(), uint32_t(side));
            EXPECT_EQ(in.U32(), uint32_t(rgba.size()));
            EXPECT_EQ(std::memcmp(r.data() + in.at, rgba.data(), rgba.size()), 0);
            in.at += rgba.size();
        }
        EXPECT_TRUE(in.AtEnd());
        return read;
    }
    SDL_Window* window = nullptr;
    std::vector<uint8_t> rgba;
};

// Pixels are read back within the request's budget (16 MiB), measured before
// any is read: of 17 copies of a 1024 x 1024 page (68 MiB) the first four are
// answered with their pixels and the rest as having none (-1), in the reply
// the debugger reads; a page past the budget alone is never read.
TEST_F(DebugPixelsTest, PixelsAreReadBackWithinTheRequestsBudget) {
    const int32_t page = Page(1024);
    ASSERT_GE(page, 0);
    std::vector<uint8_t> r = Ask(18, Copies(page, 17));
    EXPECT_EQ(r.size(), 16u + 4 * (20 + rgba.size()) + 13 * 4);
    std::vector<bool> expected(17, false);
    for (int k = 0; k < 4; ++k) expected[size_t(k)] = true;
    EXPECT_EQ(ReadPixelReply(r, 17, page, 1024), expected);
    g_DebugLink.requestBudget.pixelBytes = rgba.size() - 1;
    r = Ask(18, Copies(page, 1));
    EXPECT_EQ(ReadPixelReply(r, 1, page, 1024), std::vector<bool>{false});
    r = Ask(15);
    EXPECT_EQ(DebugClient::Word(r, 2), 15u);
}

// A poll reads back at most its own budget of pixels: with room for four
// pages a request and eight a poll, three requests of four pages queued at
// once are answered two in one poll and the third in the next.
TEST_F(DebugPixelsTest, PixelRequestsPastThePollsBudgetWaitForTheNextPoll) {
    const int32_t page = Page(32);
    ASSERT_GE(page, 0);
    g_DebugLink.requestBudget.pixelBytes = 4 * rgba.size();
    g_DebugLink.pollBudget.pixelBytes = 8 * rgba.size();
    client->serve = false;
    PostAll({{18, Copies(page, 4)}, {18, Copies(page, 4)}, {18, Copies(page, 4)}});
    std::vector<uint32_t> perPoll;
    for (int poll = 0; poll < 3; ++poll) {
        Debug_Poll();
        uint32_t got = 0;
        while (client->HasBytes()) {
            EXPECT_EQ(ReadPixelReply(client->Reply(), 4, page, 32), std::vector<bool>(4, true));
            ++got;
        }
        perPoll.push_back(got);
    }
    EXPECT_EQ(perPoll, (std::vector<uint32_t>{2, 1, 0}));
}

// A client that asks for 40 MB and reads nothing yet: the game's poll queues
// the reply and returns (it used to wait for the client and then cut the
// connection); the client then reads it whole while the game goes on. The
// link takes no further request while a reply waits.
TEST_F(DebugBoundsTest, ASlowReaderGetsItsWholeReplyWithoutHoldingTheGame) {
    client->serve = false;
    Post(16, PageRequest(40000));
    Post(15, {});
    ServeUntil([] { return g_DebugLink.outbox.Size() > 0; });
    ASSERT_GT(g_DebugLink.outbox.Size(), 0u);
    ASSERT_TRUE(Debug_IsConnected());
    for (int i = 0; i < 20; ++i) Debug_Poll();  // the game goes on; the client still reads nothing
    EXPECT_TRUE(Debug_IsConnected());
    EXPECT_LE(g_DebugLink.outbox.Size(), 40000u * kPageEntry + 16);
    EXPECT_GT(g_DebugLink.inbox.Size(), 0u);  // the second request waits its turn
    client->serve = true;
    std::vector<uint8_t> r = client->Reply();
    ASSERT_EQ(r.size(), 16u + 40000u * kPageEntry);
    ReplyReader in(r);
    EXPECT_EQ(in.U32(), 40000u);
    bool same = true;
    for (uint32_t k = 0; k < 40000 && same; ++k) {
        const uint32_t offset = (k % 1024) * 1024;
        same = std::memcmp(r.data() + in.at + 28, GetBufferFromIndex(pattern)->data + offset, 1024) == 0;
        in.at += kPageEntry;
    }
    EXPECT_TRUE(same);
    r = client->Reply();
    EXPECT_EQ(DebugClient::Word(r, 2), 15u);
}

// A client that asks and never reads is dropped once nothing of its reply
// has been taken for the stall limit (shortened here); one that keeps
// asking without reading is dropped when its requests pile up. Neither ever
// has more than one reply queued, and the next debugger is welcome.
TEST_F(DebugBoundsTest, AClientThatDoesNotKeepUpIsDropped) {
    g_DebugLink.sendStallLimit = 300000;
    client->serve = false;
    Post(16, PageRequest(40000));
    size_t most = 0;
    ServeUntil([&] {
        most = std::max(most, g_DebugLink.outbox.Size());
        return !Debug_IsConnected();
    });
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_LE(most, DEBUG_MAX_QUEUED);
    EXPECT_TRUE(client->ClosedByRunner());
    g_DebugLink.sendStallLimit = DEBUG_SEND_STALL_LIMIT;

    client = std::make_unique<DebugClient>(port);
    ASSERT_TRUE(client->Greet());
    client->serve = false;
    const Fields request = PageRequest(20000);
    most = 0;
    for (int i = 0; i < 40 && Debug_IsConnected(); ++i) {
        Post(16, request);
        for (int k = 0; k < 5; ++k) Debug_Poll();
        most = std::max(most, g_DebugLink.outbox.Size());
    }
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_LE(most, 20000u * kPageEntry + 16);
    client = std::make_unique<DebugClient>(port);
    EXPECT_TRUE(client->Greet());
}

// Code units of different lengths, some freed and longer ones made between
// rounds: a code handle is the address of the unit's bytecode, so a
// breakpoint set at a short unit's handle plus an offset lands in that unit
// at that instruction, and a clear puts its word back.
TEST_F(DebugBoundsTest, BreakpointsLandInTheUnitWhoseBytecodeHoldsTheirAddress) {
    std::string longText;
    for (int i = 0; i < 400; ++i) longText += "pushi 1\nconv.i.v\npopz.v\n";
    longText += "pushi 0\nconv.i.v\nret.v";
    const std::vector<uint8_t> shortCode = vmtest::Assemble("pushi 1\nconv.i.v\nret.v");
    const std::vector<uint8_t> longCode = vmtest::Assemble(longText);
    std::vector<std::unique_ptr<CCode>> shorts, longs;
    const auto make = [](const std::vector<uint8_t>& bytes) {
        auto unit = std::make_unique<CCode>(0, 0);  // in the list of live units
        unit->bytecode = new VMBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0);
        return unit;
    };
    const auto drop = [](std::unique_ptr<CCode>& unit) {
        delete unit->bytecode;
        unit.reset();
    };
    int landed = 0, tried = 0;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 8; ++i) shorts.push_back(make(shortCode));
        for (int i = 0; i < 3; ++i) longs.push_back(make(longCode));
        // Some units go between rounds; longer ones take their memory.
        if (round > 0) {
            drop(shorts[size_t(round)]);
            drop(longs[0]);
            longs.erase(longs.begin());
            longs.push_back(make(longCode));
        }
        for (std::unique_ptr<CCode>& unit : shorts) {
            if (unit == nullptr) continue;
            VMBuffer* buffer = unit->bytecode;
            const uint64_t handle = Debug_CodeHandle(buffer);
            ASSERT_EQ(handle, reinterpret_cast<uintptr_t>(buffer->code.data()));
            const uint64_t at = handle + 4;  // conv.i.v
            client->Send({DEBUG_MAGIC, 44, 32, 9, 1, uint32_t(at), uint32_t(at >> 32), 1});
            const auto entry = [] {
                for (const vm::Breakpoint& b : vm::g_VMDebug.breakpoints)
                    if (b.buffer != nullptr) return b;
                return vm::Breakpoint{nullptr, 0, 0};
            };
            ServeUntil([&] { return entry().buffer != nullptr; });
            ++tried;
            const vm::Breakpoint b = entry();
            landed += b.buffer == buffer && b.offset == 4 ? 1 : 0;
            client->Send({DEBUG_MAGIC, 44, 32, 9, 1, uint32_t(at), uint32_t(at >> 32), 0});
            ServeUntil([&] { return entry().buffer == nullptr; });
            ASSERT_EQ(entry().buffer, nullptr);
            EXPECT_EQ(std::memcmp(buffer->code.data(), shortCode.data(), shortCode.size()), 0);
        }
        for (const std::unique_ptr<CCode>& unit : longs)
            EXPECT_EQ(std::memcmp(unit->bytecode->code.data(), longCode.data(), longCode.size()), 0);
    }
    EXPECT_EQ(landed, tried);
    // A unit freed while a breakpoint stands in it takes the breakpoint with it:
    // no entry names bytes that are gone (the poll writes words back at each).
    VMBuffer* held = shorts.back()->bytecode;
    const uint64_t at = Debug_CodeHandle(held) + 4;
    client->Send({DEBUG_MAGIC, 44, 32, 9, 1, uint32_t(at), uint32_t(at >> 32), 1});
    const auto used = [] {
        int n = 0;
        for (const vm::Breakpoint& b : vm::g_VMDebug.breakpoints) n += b.buffer != nullptr ? 1 : 0;
        return n;
    };
    ServeUntil([&] { return used() == 1; });
    ASSERT_EQ(used(), 1);
    drop(shorts.back());
    EXPECT_EQ(used(), 0);
    Debug_Poll();
    for (auto* units : {&shorts, &longs})
        for (std::unique_ptr<CCode>& unit : *units)
            if (unit != nullptr) drop(unit);
}

// The real runner started with "-debugport N -debugwait" on a small game and a
// debugger peer written from the wire format: watches that never end or ask
// for an absurd text answer "Unable to evaluate" beside those that work (the
// one after a watch that never ends too: their request's budget is spent),
// the link answers on, and the game then runs to its end and exits cleanly.
TEST(DebugRunnerLink, AHostileDebuggerNeitherHoldsNorEndsTheGame) {
    char pattern[] = "/tmp/swapem_debug_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    gamedata::GameData game;
    game.header.gameName = "debugbounds";
    game.header.roomOrder = {0};
    game.header.lastInstanceId = 100010;
    gamedata::Object counter;
    counter.name = "obj_counter";
    counter.events[0].push_back({0, 0});  // create
    counter.events[3].push_back({0, 1});  // step: the game ends at step 3
    game.objects = {counter};
    gamedata::Room room;
    room.name = "rm_first";
    room.speed = 60;
    room.instances.push_back({0, 0, 0, 100001, -1});
    game.rooms.push_back(room);
    ASSERT_TRUE(gamedata::WriteBytesToFile(folder + "/g.win", gamedata::WriteContainer(game)));

    // string_repeat(text, count) as the runner names it: the call's operand is a function fix-up.
    const auto repeat = [](double count) {
        return "push.d " + std::to_string(count) + "\nconv.d.v\nword 0\nword 0\nconv.s.v\ncall id:0 2\nret.v";
    };
    // The watch that never ends spends its request's budget: the one after it is answered unrun.
    Fields watches;
    watches.U32(5);
    AddBoundsWatch(watches, 1, repeat(2e9), {"ab"}, {20}, {{"string_repeat", 28}});
    AddBoundsWatch(watches, 2, repeat(3), {"ab"}, {20}, {{"string_repeat", 28}});
    AddBoundsWatch(watches, 3, "push.d 1.5\nconv.d.v\nret.v");
    AddBoundsWatch(watches, 4, "top:\nb top\nret.v");
    AddBoundsWatch(watches, 5, "push.d 1.5\nconv.d.v\nret.v");
    std::string hex;
    for (uint8_t b : watches.bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }

    const int port = FreePort();
    const std::string log = folder + "/log.txt";
    CommandRun ran;
    std::thread runner([&] {
        ran = RunCommand("SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null timeout " + std::to_string(kProgramWaitSeconds) + " " + std::string(SWAPEM_BIN_DIR) +
                         "/testgame -game \"" + folder + "/g.win\" -debugport " + std::to_string(port) +
                         " -debugwait -output \"" + log + "\" 2>&1");
    });
    PythonPeer peer("debug_peer.py", std::to_string(port) + " " + hex);
    peer.Join();
    runner.join();
    const std::string said = peer.Output();
    const std::string logged = test_text::ReadFile(log);
    EXPECT_EQ(peer.status, 0) << said;
    EXPECT_EQ(ran.status, 0) << ran.out << logged;
    for (const char* line : {"GREETED", "WATCH 1 Unable to evaluate", "WATCH 2 ababab", "WATCH 3 1.5",
                             "WATCH 4 Unable to evaluate", "WATCH 5 Unable to evaluate", "STATE 1 echo 77", "CLOSED"})
        EXPECT_NE(said.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << said << logged;
    EXPECT_NE(logged.find("testgame: game end after 3 steps"), std::string::npos) << logged;
    std::filesystem::remove_all(folder);
}

}  // namespace
