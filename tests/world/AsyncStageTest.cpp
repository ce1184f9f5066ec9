// The asynchronous event stage: posted maps, progress reports and completed
// requests fire their other events with async_load naming the result map,
// which is gone after the event; HTTP requests to a loopback server and
// buffer group saves and loads arrive the same way.
#include "BuiltinCall.h"
#include "EventWorld.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/Function.h"
#include "data/Async_Request.h"
#include "data/Buffer_AsyncGroup.h"
#include "data/Buffer_Manager.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/File_Area.h"
#include "data/Function_File.h"
#include "data/Http_Client.h"
#include "app/Run_Step.h"
#include "world/Async_Stage.h"
#include "LoopbackServer.h"

using eventworld::g_Actions;
using eventworld::g_Ran;

namespace {

// The text of every entry of a map, numbers printed as integers.
std::map<std::string, std::string> MapEntries(int32_t index) {
    std::map<std::string, std::string> entries;
    CDS_Map* map = DS_GetMap(index);
    // An index that names no live map gives an empty result instead of a failure, so a test can
    // tell a freed map by its lack of entries.
    if (!map) return entries;
    for (const CDS_MapNode* n = map->NextNode(nullptr); n; n = map->NextNode(n)) {
        const TypedValue& k = n->entry->key;
        const TypedValue& v = n->entry->value;
        // A numeric key goes through std::to_string as a double, so key 1 becomes "1.000000",
        // while a numeric value is cut to an integer below and 1.0 becomes "1".
        const std::string key = k.Kind() == VALUE_STRING ? TypedValue_GetText(k) : std::to_string(k.real);
        entries[key] = v.Kind() == VALUE_STRING ? TypedValue_GetText(v) : std::to_string(int64_t(v.real));
    }
    return entries;
}

// Each test starts work through a built-in or a post, runs the stage, then checks what the
// listener recorded. The map's contents are copied while the event runs, because the stage frees
// the map straight afterwards.
class AsyncStageTest : public EventWorld {
protected:
    std::filesystem::path root;
    int32_t object = -1;
    // What each fired asynchronous event saw in async_load.
    std::vector<std::pair<int32_t, std::map<std::string, std::string>>> seen;
    // The raw async_load of each event recorded by the shared handler, in step with seen, so that
    // a test can check later that the index no longer names a map.
    std::vector<int32_t> seenIndex;
    // Must be set before the stage runs in a test that counts progress events; otherwise the
    // handler drops them.
    bool keepProgress = false;

    void SetUp() override {
        EventWorld::SetUp();
        // mkdtemp replaces the X's in place, so this has to be a writable array; afterwards it
        // holds the name of the new folder.
        char pattern[] = "/tmp/async_stage_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "program");
        // Sends the save area to the temporary folder: with the game name below, files land under
        // data/AsyncGame, which TearDown removes with the rest of root.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        FileArea_SetProgramFolder((root / "program").c_str());
        FileArea_SetGameName("AsyncGame");
        DS_FreeAll();
        int32_t id = 0;
        // Registers a group of built-ins only when one of its names is not found, so functions
        // left registered by an earlier test are not added again.
        if (!Function_Find("http_get", &id)) InitFileFunctions();
        if (!Function_Find("buffer_save_async", &id)) InitBuffersFunctions();
        // The last number of each triple picks the entry of g_Actions to run, so event 62 runs
        // action 1 and event 65 runs action 6. Event 65 has a listener too, which means its
        // silence in a test comes from the stage and not from the object lacking a handler.
        object = AddObject("oAsync", {{EV_OTHER, 62, 1}, {EV_OTHER, 72, 2}, {EV_OTHER, 69, 3}, {EV_OTHER, 75, 4},
                                      {EV_OTHER, 66, 5}, {EV_OTHER, 65, 6}});
        Load();
        Make(object);
        for (int code = 1; code <= 6; ++code) {
            g_Actions[code] = [this](CInstance*, CInstance*) {
                // Real transfers report progress while they read; most tests look at results only.
                auto entries = MapEntries(g_AsyncLoad);
                // A finished HTTP request carries a "result" entry and a progress report does not.
                // Dropping the reports keeps the event counts independent of how many stages a
                // transfer takes.
                if (!keepProgress && g_CurrentEventNumber == 62 && entries.count("result") == 0) return;
                seen.push_back({g_CurrentEventNumber, entries});
                seenIndex.push_back(g_AsyncLoad);
            };
        }
    }
    void TearDown() override {
        // Running transfers have to end before the requests they report to are freed, so the wait
        // comes first.
        Http_WaitAll();
        AsyncRequest_FreeAll();
        BufferAsync_Reset();
        for (int32_t i = 0; i < g_BufferSlotCount; ++i) FreeBuffer(i);
        DS_FreeAll();
        FileArea_SetGameName(nullptr);
        FileArea_SetProgramFolder(nullptr);
        std::filesystem::remove_all(root);
        EventWorld::TearDown();
    }

    // Runs the stage until an event has been seen (or a few seconds passed).
    void RunUntilSeen(size_t count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The count is the total since the test began, not the number of new events: a test that
        // has seen one event and waits for one more passes 2.
        while (seen.size() < count && std::chrono::steady_clock::now() < end) {
            ProcessAsyncEvents();
            if (seen.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Equality rather than "at least" also catches an extra event delivered in the same stage
        // pass. The assertion returns from this helper, not from the test that called it.
        ASSERT_EQ(seen.size(), count);
    }

    static double Builtin(const char* name, std::vector<TypedValue> args) { return builtincall::Real(name, std::move(args)); }
    static TypedValue S(const std::string& text) {
        TypedValue v = TypedValue_Undefined();
        TypedValue_SetString(v, text.c_str());
        return v;
    }
    static TypedValue N(double d) { return TypedValue_FromReal(d); }
    // A file that cannot be opened reads as an empty string, so comparing with the expected
    // contents also covers a file that was not written.
    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// A request that stays at a given state until the test changes it.
struct TestRequest : HTTP_REQ_CONTEXT {
    // Called when the stage finds the request complete: it hands back a new map through the
    // pointer and returns the number of the event to fire.
    static int32_t Build(HTTP_REQ_CONTEXT*, void*, int32_t* map) {
        *map = CreateDsMap(1, "k", 1.0, nullptr);
        return number;
    }
    // Static because the builder is a plain function pointer with no state of its own. The value
    // outlives a test, so a test that depends on the event number sets it first.
    static inline int32_t number = 72;
    static inline int cleanups = 0;
    // Constructing the request also puts it on the list at g_pHttpHead, which is why tests write
    // new without keeping or deleting the pointer. The stage removes it once complete, and
    // TearDown frees what is left.
    TestRequest() : HTTP_REQ_CONTEXT("u", 0, Build, [](HTTP_REQ_CONTEXT*) { ++cleanups; }, nullptr, false) {}
};

}  // namespace

TEST_F(AsyncStageTest, PostedMapsArriveInOrderAndAreGoneAfterwards) {
    const int32_t a = CreateDsMap(1, "n", 1.0, nullptr);
    const int32_t b = CreateDsMap(1, "n", 2.0, nullptr);
    PostAsyncMapEvent(a, 69);
    PostAsyncMapEvent(b, 75);
    // A leftover value, so that the -1 checked below must have been written by the stage.
    g_AsyncLoad = 5;
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 69);
    EXPECT_EQ(seen[0].second.at("n"), "1");
    EXPECT_EQ(seenIndex[0], a);
    EXPECT_EQ(seen[1].first, 75);
    EXPECT_EQ(seenIndex[1], b);
    EXPECT_EQ(DS_GetMap(a), nullptr);
    EXPECT_EQ(DS_GetMap(b), nullptr);
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(g_pHttpHead, nullptr);
}

TEST_F(AsyncStageTest, PurchaseEventIsDeliveredAndUnlistedNumbersAreNot) {
    // Both posts have a listener, yet one event is expected: 65 is a number the stage does not
    // deliver, while 66 is.
    PostAsyncMapEvent(CreateDsMap(0), 65);
    PostAsyncMapEvent(CreateDsMap(0), 66);
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 66);
}

TEST_F(AsyncStageTest, NumbersBelowSixtyFireNothingButStillFreeTheMap) {
    const int32_t m = CreateDsMap(0);
    PostAsyncMapEvent(m, 0);
    // The posted map uses 0 and the request's builder returns 12, so both ways of naming an event
    // are tried with a number under 60.
    TestRequest::number = 12;
    TestRequest::cleanups = 0;
    (new TestRequest())->SetStatus(ASYNC_STATUS_COMPLETE);
    ProcessAsyncEvents();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(DS_GetMap(m), nullptr);
    // Cleanup runs once even though no event was fired for the request.
    EXPECT_EQ(TestRequest::cleanups, 1);
    EXPECT_EQ(g_pHttpHead, nullptr);
    int32_t slots = 0;
    // The index of the map the builder made is not known here, so the whole slot table is scanned
    // for anything still alive.
    CDS_Map** maps = DS_GetMaps(&slots);
    for (int32_t i = 0; i < slots; ++i) EXPECT_EQ(maps[i], nullptr) << i;  // the builder's maps are gone too
}

TEST_F(AsyncStageTest, MapPostedTwiceFiresTwiceWithTheSecondNamingNothing) {
    const int32_t m = CreateDsMap(1, "x", 1.0, nullptr);
    PostAsyncMapEvent(m, 69);
    // The first delivery frees the map, so the second event still fires but its async_load names
    // an empty slot: one entry is recorded the first time, none the second.
    PostAsyncMapEvent(m, 69);
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second.size(), 1u);
    EXPECT_TRUE(seen[1].second.empty());
}

TEST_F(AsyncStageTest, ProgressFiresEveryStepUntilComplete) {
    // These reports have no "result" entry, so the handler would otherwise discard them and seen
    // would stay empty.
    keepProgress = true;
    TestRequest::number = 72;
    auto* request = new TestRequest();
    request->SetStatus(ASYNC_STATUS_PROGRESS);
    request->expectedLength = 100;
    request->dataLength = 40;
    ProcessAsyncEvents();
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 62);
    EXPECT_EQ(seen[0].second.at("contentLength"), "100");
    EXPECT_EQ(seen[0].second.at("sizeDownloaded"), "40");
    EXPECT_EQ(seen[0].second.at("url"), "u");
    EXPECT_EQ(seen[0].second.at("status"), "1");
    // Two stages follow but one event is added, from 2 to 3: the first pass fires the completion
    // and drops the request, leaving the second nothing to deliver.
    request->SetStatus(ASYNC_STATUS_COMPLETE);
    ProcessAsyncEvents();
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].first, 72);
}

TEST_F(AsyncStageTest, RequestIdsCountAcrossKinds) {
    // Reading the next id does not use it up, since the post that follows receives this same
    // number.
    const int32_t first = AsyncRequest_NextId();
    EXPECT_EQ(PostAsyncMapEvent(CreateDsMap(0), 69)->id, first);
    EXPECT_EQ((new TestRequest())->id, first + 1);
    // A save naming buffer -1 still takes an id from the shared counter; a bad buffer is reported
    // by the event, not by the return value.
    EXPECT_EQ(Builtin("buffer_save_async", {N(-1), S("x"), N(0), N(0)}), first + 2);
}

TEST_F(AsyncStageTest, HeaderLinesBecomeMapEntriesFirstValueKept) {
    auto* request = new TestRequest();
    // Called directly with no transfer behind it. The status line and the line without a colon
    // give no entry, and the second X-A does not replace the first, so five lines leave two
    // entries.
    ParseHttpHeaders(request, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-A: 1\r\nX-A: 2\r\nbroken line\r\n\r\n");
    const auto entries = MapEntries(request->resultMap);
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"Content-Type", "text/html"}, {"X-A", "1"}}));
}

TEST_F(AsyncStageTest, HttpGetArrivesAsEvent62WithItsMapKeys) {
    LoopbackServer server;
    const double id = Builtin("http_get", {S(server.Url("/hello"))});
    ASSERT_GE(id, 0);
    RunUntilSeen(1);
    // A reference into seen, valid as long as no further event is recorded.
    auto& [number, map] = seen[0];
    EXPECT_EQ(number, 62);
    EXPECT_EQ(map.at("id"), std::to_string(int(id)));
    EXPECT_EQ(map.at("url"), server.Url("/hello"));
    EXPECT_EQ(map.at("result"), "hello");
    EXPECT_EQ(map.at("http_status"), "200");
    EXPECT_EQ(map.at("status"), "0");
    // A result delivered as text has no contentLength, unlike a progress report or a response
    // received into a buffer.
    EXPECT_EQ(map.count("contentLength"), 0u);
    // During the event the response headers were a map of their own; both are gone now.
    EXPECT_EQ(DS_GetMap(seenIndex[0]), nullptr);
    EXPECT_EQ(DS_GetMap(std::stoi(map.at("response_headers"))), nullptr);
    EXPECT_EQ(g_pHttpHead, nullptr);
}

TEST_F(AsyncStageTest, HttpHeadersMapHoldsTheResponseHeaders) {
    LoopbackServer server;
    std::map<std::string, std::string> headers;
    // Replaces the fixture's handler for event 62, because the header map has to be read during
    // the event: it is freed along with the result map.
    g_Actions[1] = [&](CInstance*, CInstance*) {
        // A slow transfer reports progress first; only the finished request carries the headers.
        const auto entries = MapEntries(g_AsyncLoad);
        if (entries.count("result") == 0) return;
        headers = MapEntries(std::stoi(entries.at("response_headers")));
        // The empty entry is there just to be counted by RunUntilSeen.
        seen.push_back({62, {}});
    };
    Builtin("http_get", {S(server.Url("/redirect"))});
    RunUntilSeen(1);
    EXPECT_EQ(headers.at("X-A"), "1");
    EXPECT_EQ(headers.at("Content-Type"), "text/plain");
    EXPECT_EQ(headers.count("Location"), 0u);  // only the last response of a redirect
}

TEST_F(AsyncStageTest, HttpFailuresAndRefusedUrls) {
    LoopbackServer server;
    // Refused addresses answer -1 at once and fire no event, so the first event seen below belongs
    // to /empty. The scheme is matched by case, which is why HTTP in capitals is refused too.
    EXPECT_EQ(Builtin("http_get", {S("ftp://127.0.0.1/x")}), -1);
    EXPECT_EQ(Builtin("http_get", {S("HTTP://127.0.0.1/x")}), -1);
    EXPECT_EQ(Builtin("http_get", {S("file:///etc/passwd")}), -1);
    Builtin("http_get", {S(server.Url("/empty"))});
    RunUntilSeen(1);
    EXPECT_EQ(seen[0].second.at("http_status"), "200");
    // The two entries are independent: http_status is what the server answered, status tells
    // whether the transfer succeeded, so a 200 can come with -1.
    EXPECT_EQ(seen[0].second.at("status"), "-1");
    Builtin("http_get", {S(server.Url("/loop"))});
    RunUntilSeen(2);
    EXPECT_EQ(seen[1].second.at("status"), "-1");
    // One request for /empty, one for the first fetch of /loop and up to HTTP_MAX_REDIRECTS more,
    // with one to spare. The refused addresses never reach the server.
    EXPECT_LE(server.served.load(), 2 + HTTP_MAX_REDIRECTS + 1);
    Builtin("http_get", {S(server.Url("/ftp"))});
    RunUntilSeen(3);
    EXPECT_EQ(seen[2].second.at("status"), "-1");
    // The redirect is not followed, so the code of the redirecting response itself is what
    // remains.
    EXPECT_EQ(seen[2].second.at("http_status"), "302");
}

TEST_F(AsyncStageTest, HttpPostAndRequestWithBufferBothWays) {
    LoopbackServer server;
    Builtin("http_post_string", {S(server.Url("/echo")), S("a=1&b=2")});
    RunUntilSeen(1);
    EXPECT_EQ(seen[0].second.at("result"), "a=1&b=2");
    EXPECT_EQ(seen[0].second.at("http_status"), "201");

    // Entries are given as key, number, text; the text is used unless it is null. The second value
    // contains a line break that would begin a header line of its own, and the check below expects
    // that line not to be sent.
    const int32_t headers = CreateDsMap(2, "X-Game", 0.0, "swap", "Bad", 0.0, "a\r\nInjected: 1");
    const int32_t buffer = CreateBuffer(4, BUFFER_GROW, 1);
    // Position 0: the response is received into the buffer.
    Builtin("http_request", {S(server.Url("/hello")), S("GET"), N(headers), N(buffer)});
    RunUntilSeen(2);
    EXPECT_EQ(server.lastRequest.find("Injected"), std::string::npos);
    EXPECT_NE(server.lastRequest.find("X-Game: swap\r\n"), std::string::npos);
    // With a buffer as destination, result is the number of bytes received, 5 for "hello", and the
    // text itself is in the buffer.
    EXPECT_EQ(seen[1].second.at("result"), "5");
    EXPECT_EQ(seen[1].second.at("contentLength"), "5");
    EXPECT_EQ(seen[1].second.at("sizeDownloaded"), "5");
    IBuffer* b = GetBufferFromIndex(buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data), 5), "hello");
    // Now at position 5: the buffer's bytes are the body.
    Builtin("http_request", {S(server.Url("/echo")), S("PUT"), N(-1), N(buffer)});
    RunUntilSeen(3);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(server.lastRequest.rfind("PUT /echo", 0), 0u);
    EXPECT_EQ(seen[2].second.at("result"), "hello");
    // The method would be written into the request line, so one containing spaces and a line break
    // is refused with -1 before anything is sent.
    EXPECT_EQ(Builtin("http_request", {S(server.Url("/echo")), S("GET /x HTTP/1.1\r\n"), N(-1), S("")}), -1);
}

TEST_F(AsyncStageTest, HttpGetFileWritesTheSaveArea) {
    LoopbackServer server;
    Builtin("http_get_file", {S(server.Url("/hello")), S("dl/page.txt")});
    RunUntilSeen(1);
    EXPECT_EQ(seen[0].second.at("status"), "0");
    const std::filesystem::path file = root / "data/AsyncGame/dl/page.txt";
    // For a download to a file, result is the full path written, not the contents.
    EXPECT_EQ(seen[0].second.at("result"), file.string());
    EXPECT_EQ(ReadFile(file), "hello");
}

TEST_F(AsyncStageTest, BufferSaveAsyncWritesUnderTheGroupFolder) {
    const int32_t buffer = CreateBuffer(8, BUFFER_FIXED, 1);
    std::memcpy(GetBufferFromIndex(buffer)->data, "abcdefgh", 8);
    Builtin("buffer_async_group_begin", {S("slot1")});
    // Inside a group each save answers -1 and just joins the group; the one id comes from the
    // group's end. Offset 2 and length 3 of "abcdefgh" select "cde".
    EXPECT_EQ(Builtin("buffer_save_async", {N(buffer), S("a.sav"), N(2), N(3)}), -1);
    // A length past the end is cut to what the buffer holds, so asking for 100 writes 8 bytes.
    EXPECT_EQ(Builtin("buffer_save_async", {N(buffer), S("b.sav"), N(0), N(100)}), -1);
    const double id = Builtin("buffer_async_group_end", {});
    ASSERT_GE(id, 0);
    EXPECT_FALSE(std::filesystem::exists(root / "data/AsyncGame/slot1/a.sav"));  // only at the stage
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 72);
    // One event answers for both files. Here status 1 means success, unlike HTTP requests, where 0
    // is success and 1 is progress.
    EXPECT_EQ(seen[0].second,
              (std::map<std::string, std::string>{{"id", std::to_string(int(id))}, {"status", "1"}, {"error", "0"}}));
    EXPECT_EQ(ReadFile(root / "data/AsyncGame/slot1/a.sav"), "cde");
    EXPECT_EQ(ReadFile(root / "data/AsyncGame/slot1/b.sav"), "abcdefgh");

    // Loads read the group folder back into another buffer at an offset.
    const int32_t target = CreateBuffer(1, BUFFER_FIXED, 1);
    Builtin("buffer_async_group_begin", {S("slot1")});
    // Length -1 loads the whole file: 3 bytes at offset 1 need a size of 4, so the one-byte target
    // is enlarged even though it is of the fixed kind.
    Builtin("buffer_load_async", {N(target), S("a.sav"), N(1), N(-1)});
    Builtin("buffer_async_group_end", {});
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].second.at("status"), "1");
    IBuffer* t = GetBufferFromIndex(target);
    ASSERT_GE(t->size, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t->data) + 1, 3), "cde");
}

TEST_F(AsyncStageTest, BufferAsyncFailuresReportStatusZero) {
    const int32_t buffer = CreateBuffer(4, BUFFER_GROW, 1);
    Builtin("buffer_load_async", {N(buffer), S("missing.sav"), N(0), N(-1)});
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second.at("status"), "0");
    // A name that climbs out of its folder is refused when the stage runs, so the failure arrives
    // as an event with status 0 and no file appears one level up.
    Builtin("buffer_save_async", {N(buffer), S("../escape.sav"), N(0), N(4)});
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].second.at("status"), "0");
    EXPECT_FALSE(std::filesystem::exists(root / "data/AsyncGame/escape.sav"));
    // A buffer deleted before the stage runs is not written into.
    Builtin("buffer_load_async", {N(buffer), S("missing.sav"), N(0), N(-1)});
    FreeBuffer(buffer);
    ProcessAsyncEvents();
    EXPECT_EQ(seen[2].second.at("status"), "0");
}

// Work that lands after the built-in that started it names the buffer it was
// given: freed in between, the buffer's index may already hold a new buffer,
// which is neither written into nor freed.
TEST_F(AsyncStageTest, AsyncWorkOfAFreedBufferLeavesTheBufferThatTookItsIndex) {
    const int32_t source = CreateBuffer(4, BUFFER_FIXED, 1);
    std::memcpy(GetBufferFromIndex(source)->data, "wxyz", 4);
    Builtin("buffer_save_async", {N(source), S("f.sav"), N(0), N(4)});
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].second.at("status"), "1");
    // Frees a buffer and creates another that must take the same index, which is checked because
    // the test proves nothing otherwise. The dots mark its contents so that a stray write shows.
    auto remadeAfterFreeing = [](int32_t index) {
        FreeBuffer(index);
        const int32_t remade = CreateBuffer(4, BUFFER_FIXED, 1);
        EXPECT_EQ(remade, index);
        std::memcpy(GetBufferFromIndex(remade)->data, "....", 4);
        return remade;
    };
    // Checks both risks at once: a null pointer means the new buffer was freed, other contents
    // mean it was written into.
    auto untouched = [](int32_t index) {
        IBuffer* b = GetBufferFromIndex(index);
        return b != nullptr && std::string(reinterpret_cast<char*>(b->data), 4) == "....";
    };

    const int32_t loadTarget = CreateBuffer(4, BUFFER_FIXED, 1);
    Builtin("buffer_load_async", {N(loadTarget), S("f.sav"), N(0), N(-1)});
    // The swap falls between the built-in that queued the load and the stage that performs it, so
    // the index is valid again but belongs to a different buffer.
    const int32_t afterLoad = remadeAfterFreeing(loadTarget);
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].second.at("status"), "0");
    EXPECT_TRUE(untouched(afterLoad));

    LoopbackServer server;
    const int32_t download = CreateBuffer(4, BUFFER_GROW, 1);
    Builtin("http_request", {S(server.Url("/hello")), S("GET"), N(-1), N(download)});
    const int32_t afterDownload = remadeAfterFreeing(download);
    RunUntilSeen(3);
    // The transfer still completes and fires its event, but no bytes are stored, so the count is 0
    // instead of 5.
    EXPECT_EQ(seen[2].second.at("result"), "0");
    EXPECT_TRUE(untouched(afterDownload));

    // A posted map whose buffer the runner frees after delivery (a recording's).
    const int32_t posted = CreateBuffer(4, BUFFER_FIXED, 1);
    PostAsyncMapEventEx(CreateDsMap(0), posted, 69);
    const int32_t afterPost = remadeAfterFreeing(posted);
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(untouched(afterPost));
    // The same index posted again, this time with the buffer that really holds it, so the stage
    // does free it.
    PostAsyncMapEventEx(CreateDsMap(0), afterPost, 69);
    ProcessAsyncEvents();
    EXPECT_EQ(GetBufferFromIndex(afterPost), nullptr);  // still its own buffer: freed after delivery
}

TEST_F(AsyncStageTest, MoreRequestsThanWorkersAllArriveOnce) {
    LoopbackServer server;
    std::set<std::string> ids;
    // Half as many requests again as there are workers, so some have to wait for a free one; a
    // limit of 4, for instance, gives 6 requests.
    for (int i = 0; i < 3 * HTTP_MAX_WORKERS / 2; ++i)
        ids.insert(std::to_string(int(Builtin("http_get", {S(server.Url("/hello"))}))));
    RunUntilSeen(ids.size());
    std::set<std::string> arrived;
    for (const auto& [number, map] : seen) {
        EXPECT_EQ(map.at("result"), "hello");
        arrived.insert(map.at("id"));
    }
    // The number of events already equals the number of distinct ids, so equal sets mean that each
    // request arrived exactly once.
    EXPECT_EQ(arrived, ids);
}
