// The Steam services on a running client (app id set, stand-in library
// loaded): statistics and achievements, leaderboards, cloud files and the
// older Workshop publish, Workshop items, and what happens when an interface
// is missing or outside text and names are hostile.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "ServicesFixture.h"
#include "core/Game_Header.h"
#include "data/Async_Request.h"
#include "data/Buffer_Manager.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/File_Area.h"
#include "data/Function_Data_Structures.h"
#include "services/Services_Main.h"
#include "steamlib/SteamStandIn.h"

namespace {

// Plays both sides of the client. A test calls a built-in by name and reads which client functions
// it reached from the log in StandInState; it then queues the client's reply with Answer, for a
// call handle, or Post, for a broadcast. Nothing arrives until Steam_Process runs the callbacks,
// and what the services make of a reply waits in the asynchronous request list, where Events()
// collects it as text. Call handles count from 100 in each test, so a literal 101 means the second
// call that returned a handle. Every test begins with registration, normally through Start.
TypedValue SvcInt64(int64_t v) { return TypedValue_FromInt64(v); }

// A map as sorted "key=value" lines: reals in %g, 64-bit values as "#n", texts quoted.
std::string DumpMap(int32_t index) {
    // The walk goes from key to key in the map's own order, so the lines are sorted to let a test
    // compare the whole text. A key that isn't text shows as "?". %g keeps six significant digits:
    // 1234567 would print as 1.23457e+06, so large ids are compared as 64-bit values.
    CDS_Map* map = DS_GetMap(index);
    if (map == nullptr) return "<no map>";
    std::vector<std::string> lines;
    for (CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
        std::string line = TypedValue_GetText(e->key) ? TypedValue_GetText(e->key) : "?";
        char number[64];
        if (e->value.Kind() == VALUE_REAL) {
            std::snprintf(number, sizeof number, "=%g", e->value.real);
            line += number;
        } else if (e->value.Kind() == VALUE_INT64) {
            std::snprintf(number, sizeof number, "=#%lld", static_cast<long long>(e->value.i64));
            line += number;
        } else {
            line += "=\"" + std::string(TypedValue_GetText(e->value) ? TypedValue_GetText(e->value) : "") + "\"";
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Gives each test a private copy of the client library and a pointer to its state. Both have to be
// in place before registration, which is when the services start; that is why SetUp stops short of
// it and tests call Start or Register themselves.
class SteamServices : public ServicesTest {
protected:
    void* library = nullptr;
    StandInState* state = nullptr;

    void SetUp() override {
        ServicesTest::SetUp();
        const auto folder = root / "steam";
        std::filesystem::create_directories(folder);
        g_SteamLibraryFolder = folder.string();
        std::filesystem::copy_file(std::string(STEAM_STANDIN_DIR) + "/steam_full/libsteam_api.so",
                                   folder / "libsteam_api.so");
        // Opening the same file that the services load gives the same loaded library, not a second
        // copy. The state pointer fetched below is therefore the one the services' calls write to.
        library = dlopen((folder / "libsteam_api.so").c_str(), RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        reinterpret_cast<void (*)(bool)>(dlsym(library, "StandIn_Reset"))(true);
        state = reinterpret_cast<StandInState* (*)()>(dlsym(library, "StandIn_State"))();
        AsyncRequest_FreeAll();
        // The app id must be set before Register, which starts the services for it. 480 is also
        // the id that the reports in these tests must carry to be accepted.
        g_GameHeader.steamAppId = 480;
    }
    void TearDown() override {
        // The services let go of their handlers while the library is still loaded; after dlclose,
        // its functions and the state pointer are no longer valid.
        Steam_ResetForTests();
        AsyncRequest_FreeAll();
        g_GameHeader.steamAppId = 0;
        g_SteamLibraryFolder.clear();
        // TearDown runs even when an assertion stopped SetUp, so the handle may still be null.
        if (library != nullptr) dlclose(library);
        ServicesTest::TearDown();
    }
    void Start() {
        Register();
        ASSERT_TRUE(SteamIsInitialised());
        // Drops the calls and console lines of the start-up, so that a test compares only what it
        // caused itself.
        state->calls.clear();
        Console();
    }
    void StatsArrive() {
        // The report names the app and a result, where 1 is success. It only takes effect in
        // Steam_Process, which also adds "RunCallbacks;" to the log.
        state->Post(STEAM_USER_STATS_RECEIVED, SteamStatsReport{480, 1});
        Steam_Process();
    }
    // Empties the log as it reads it, so each comparison covers the calls since the last one. A
    // bare Calls() throws away what a test doesn't want to compare.
    std::string Calls() {
        std::string c = state->calls;
        state->calls.clear();
        return c;
    }
    // The events waiting for the asynchronous stage, built and freed in list order.
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr;) {
            // The next pointer is read first because the request may be unlinked and deleted
            // below. Requests that are not complete are passed over and stay in the list for a
            // later look.
            HTTP_REQ_CONTEXT* next = r->next;
            if (r->Status() == ASYNC_STATUS_COMPLETE) {
                AsyncRequest_Unlink(r);
                int32_t map = -1;
                // process builds the event's map and returns the number of the event to fire,
                // which is 69 for all of these.
                EXPECT_EQ(r->process(r, r->userData, &map), 69);
                out.push_back(DumpMap(map));
                // The dump is already text, so the map can go; a list held inside it goes too, and
                // a test that needs such a list must build the event itself.
                if (DS_GetMap(map) != nullptr) DS_DestroyMap(map);
                if (r->cleanup) r->cleanup(r);
                delete r;
            }
            r = next;
        }
        return out;
    }
};

TEST_F(SteamServices, StartUpAsksForTheInterfacesAndStartsTheServices) {
    EXPECT_NE(Register().find("Steam_Init\nSteam - SteamAPI_InitSafe\nSteam - SteamClient()->SetWarningMessageHook()\n"
                              "Steam - Steam_UserStats_Init()\nSteam - Steam_RemoteStorage_Init()\n"
                              "Steam - Steam_Screenshots_Init()\nSteam - Steam_Friends_Init()\n"
                              "Steam - Steam_UGC_Init()\nLogged in steam user id 66\nFound 0 subscribed items\n"
                              "g_bSteamInitialised being set to true"),
              std::string::npos);
    // The log fixes the order of the start-up. Statistics are requested only after their handlers
    // are registered, so their answer can't come before there is something to receive it.
    EXPECT_EQ(state->calls, "InitSafe;SteamClient;RegisterCallback 2;RegisterCallback 3;RegisterCallback 1;"
                            "RequestCurrentStats;RegisterCallback 18;HookScreenshots;RegisterCallback 17;"
                            "RegisterCallback 7;RegisterCallback 8;RegisterCallback 9;");
    EXPECT_EQ(Call("steam_get_app_id").v.real, 480);
    // 0x42 is the 66 of the log line and the low 32 bits of the full id below. The full id is
    // above 2 to the 53rd, where a real can no longer hold every integer, so it is returned as a
    // 64-bit value.
    EXPECT_EQ(Call("steam_get_user_account_id").v.real, 0x42);
    EXPECT_EQ(Call("steam_get_user_steam_id").v.i64, int64_t(0x0110000100000042ll));
    EXPECT_EQ(Text("steam_get_persona_name"), "Me");
    Steam_Shutdown();
    EXPECT_EQ(state->callbacks.size(), 0u);  // every handler unregistered
}

TEST_F(SteamServices, AchievementsAndStatisticsAreSetOnlyAfterTheStatisticsArrive) {
    Start();
    EXPECT_EQ(Call("steam_set_achievement", {SvcStr("ACH_WIN")}).v.real, 0);
    EXPECT_EQ(Call("steam_set_stat_int", {SvcStr("wins"), SvcNum(3)}).v.real, 0);
    EXPECT_EQ(Call("steam_stats_ready").v.real, 0);
    EXPECT_EQ(Calls(), "");  // the client heard nothing
    // A report for another game and a failed one change nothing.
    state->Post(STEAM_USER_STATS_RECEIVED, SteamStatsReport{481, 1});
    state->Post(STEAM_USER_STATS_RECEIVED, SteamStatsReport{480, 2});
    Steam_Process();
    // The single line belongs to the failed report for 480. The report for 481 was dropped without
    // a word, and neither made the statistics ready.
    EXPECT_EQ(Console(), "RequestStats - failed: 2\n");
    EXPECT_EQ(Call("steam_stats_ready").v.real, 0);
    StatsArrive();
    EXPECT_EQ(Console(), "Received stats and achievements from Steam\n");
    EXPECT_EQ(Call("steam_stats_ready").v.real, 1);
    // Delivering the reports logged "RunCallbacks;" entries, which would otherwise stand in front
    // of the calls compared below.
    Calls();

    EXPECT_EQ(Call("steam_set_achievement", {SvcStr("ACH_WIN")}).v.real, 1);
    EXPECT_EQ(Call("steam_set_stat_float", {SvcStr("ratio"), SvcNum(2.5)}).v.real, 1);
    EXPECT_EQ(state->statFloats["ratio"], 2.5f);
    EXPECT_EQ(Call("steam_get_achievement", {SvcStr("ACH_WIN")}).v.real, 1);
    EXPECT_EQ(Call("steam_get_achievement", {SvcStr("ACH_NONE")}).v.real, 0);
    EXPECT_EQ(Call("steam_get_stat_float", {SvcStr("ratio")}).v.real, 2.5);
    EXPECT_EQ(Call("steam_get_stat_int", {SvcStr("missing")}).v.real, 0);
    // Two changes, one store at the next step; a refused store is asked again.
    state->storeAnswer = false;
    Steam_Process();
    Steam_Process();
    state->storeAnswer = true;
    Steam_Process();
    Steam_Process();
    // The store request comes after the callbacks in each step. It is refused in the first two
    // steps and accepted in the third, which clears the mark, so the fourth step has only its
    // callbacks. The two changes together need one accepted store.
    EXPECT_EQ(Calls(), "SetAchievement ACH_WIN;SetStatFloat ratio;RunCallbacks;StoreStats;RunCallbacks;StoreStats;"
                       "RunCallbacks;StoreStats;RunCallbacks;");
    // The resets set no result.
    EXPECT_EQ(Call("steam_reset_all_stats").v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Calls(), "ResetAllStats;");
    // Refused changes answer 0 and mark nothing to store.
    state->acceptChanges = false;
    // One step is run and its log dropped first, so a store still pending from earlier can't be
    // mistaken for one caused by the refused change.
    Steam_Process();
    Calls();
    EXPECT_EQ(Call("steam_clear_achievement", {SvcStr("ACH_WIN")}).v.real, 0);
    Steam_Process();
    EXPECT_EQ(Calls(), "ClearAchievement ACH_WIN;RunCallbacks;");
}

// Uploads and downloads need the board's handle, so they queue under its name until the find is
// answered. This test follows three such requests from the queue to their events and shows which
// of them share a call.
TEST_F(SteamServices, LeaderboardUploadsWaitForTheFindAndADownloadBecomesTheJsonTextEvent) {
    Start();
    const double first = Call("steam_upload_score", {SvcStr("Top"), SvcNum(10)}).v.real;
    const double second = Call("steam_upload_score_ext", {SvcStr("Top"), SvcNum(20), SvcNum(1)}).v.real;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    const double download = Call("steam_download_scores", {SvcStr("Top"), SvcNum(1), SvcNum(10)}).v.real;
    EXPECT_EQ(Calls(), "FindLeaderboard Top;");  // one find for the three
    const uint64_t find = 100;
    state->boards["Top"] = 7;
    state->Answer(find, SteamLeaderboardFound{7, 1});
    // Each entry lists user, rank, score and detail count, followed by the detail values. Bo's
    // values 1 and 0x04030201 are the bytes 01 00 00 00 01 02 03 04, low byte first, which gives
    // "AQAAAAECAwQ=" in base 64. An entry without details gets no "data" key.
    state->entries = {{{11, 1, 500, 0, 0}, {}}, {{12, 2, 300, 2, 0}, {1, 0x04030201}}};
    state->personas[11] = "Al \"the\" \\ \n";
    state->personas[12] = "Bo";
    Steam_Process();
    // Newest first: the download, then the forced upload, then the first one.
    EXPECT_EQ(Calls(), "RunCallbacks;DownloadEntries 7 0 1 10;UploadScore 7 2 20 [];UploadScore 7 1 10 [];");
    EXPECT_NE(Console().find("found leaderboard: Top\n"), std::string::npos);
    state->Answer(101, SteamScoresDownloaded{7, 55, 2});
    state->Answer(102, SteamScoreUploaded{1, 7, 20, 1});
    // The last argument marks the call itself as failed, and the event then reports success 0 with
    // the score that was sent.
    state->Answer(103, SteamScoreUploaded{0, 7, 10, 0}, true);
    Steam_Process();
    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0],
              "entries=\"{\n\"entries\": [\n"
              "{ \"name\":\"Al \\\"the\\\" \\\\ \\u000a\" , \"score\":500 , \"rank\":1 },\n"
              "{ \"name\":\"Bo\" , \"score\":300 , \"rank\":2, \"data\":\"AQAAAAECAwQ=\" }\n]}\"\n"
              "event_type=\"leaderboard_download\"\nid=" +
                  std::to_string(int(download)) + "\nlb_name=\"Top\"\nnum_entries=2\nstatus=0\n");
    EXPECT_EQ(events[1], "event_type=\"leaderboard_upload\"\nlb_name=\"Top\"\npost_id=2\nscore=20\nsuccess=1\nupdated=1\n");
    EXPECT_EQ(events[2], "event_type=\"leaderboard_upload\"\nlb_name=\"Top\"\npost_id=1\nscore=10\nsuccess=0\nupdated=0\n");
    // Found now: a create makes no call.
    Calls();
    EXPECT_EQ(Call("steam_create_leaderboard", {SvcStr("Top"), SvcNum(1), SvcNum(1)}).v.real, 1);
    EXPECT_EQ(Calls(), "");
}

// A game started again after the services shut down (a restarted run, the next test) numbers its uploads anew.
TEST_F(SteamServices, PostIdsCountFromOneInEachSession) {
    Start();
    EXPECT_EQ(Call("steam_upload_score", {SvcStr("Top"), SvcNum(1)}).v.real, 1);
    EXPECT_EQ(Call("steam_upload_score", {SvcStr("Top"), SvcNum(2)}).v.real, 2);
    // The counter belongs to the session. After ids 1 and 2, shutting down and starting again
    // gives 1, not 3. The library's state is reset as well, so that the second Start meets a fresh
    // client.
    Steam_ResetForTests();
    reinterpret_cast<void (*)(bool)>(dlsym(library, "StandIn_Reset"))(true);
    Start();
    EXPECT_EQ(Call("steam_upload_score", {SvcStr("Top"), SvcNum(3)}).v.real, 1);
}

TEST_F(SteamServices, LeaderboardFaultsDropQueuedWorkLimitEntriesAndCheckBufferBytes) {
    Start();
    // A missing board ends its queued downloads with a failed event.
    const double download = Call("steam_download_friends_scores", {SvcStr("Gone")}).v.real;
    state->Answer(100, SteamLeaderboardFound{0, 0});
    Steam_Process();
    EXPECT_NE(Console().find("Failed to find leaderboard \"Gone\"\n"), std::string::npos);
    // The download promised an id, so a missing board still has to produce an event for it.
    // "entries" and "lb_name" are the real 0 here instead of text, and status is -1.
    EXPECT_EQ(Events(), std::vector<std::string>{"entries=0\nevent_type=\"leaderboard_download\"\nid=" +
                                                 std::to_string(int(download)) +
                                                 "\nlb_name=0\nnum_entries=0\nstatus=-1\n"});
    // 250 entries arrive as 100; a detail count above the room is cut to it.
    state->boards["Big"] = 9;
    Calls();
    Call("steam_download_scores_around_user", {SvcStr("Big"), SvcNum(-5), SvcNum(5)});
    state->Answer(state->lastCall, SteamLeaderboardFound{9, 1});
    // The first entry claims 1000 detail values, more than there is room for. It is read as 64
    // values, which are 256 zero bytes; in base 64 these are 342 letters A and two padding signs.
    state->entries.assign(250, {{1, 1, 1, 0, 0}, {}});
    state->entries[0].entry.detailCount = 1000;
    Steam_Process();
    state->Answer(state->lastCall, SteamScoresDownloaded{9, 1, 250});
    Steam_Process();
    std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("num_entries=100\n"), std::string::npos);
    EXPECT_NE(events[0].find("\"data\":\"" + std::string(342, 'A') + "==\""), std::string::npos);  // 64 zero values
    // Buffer details: 300 written bytes send 64 values; 5 bytes send two, zero padded; a missing buffer none.
    const int32_t big = CreateBuffer(300, 1, 1);
    // The cursor says how many bytes count as written, so it is set by hand together with the
    // data. 300 bytes would make 75 values of four bytes, and the limit cuts them to 64.
    std::memset(GetBufferFromIndex(big)->data, 0, 300);
    GetBufferFromIndex(big)->cursor = 300;
    const int32_t small = CreateBuffer(16, 1, 1);
    IBuffer* s = GetBufferFromIndex(small);
    // Bytes 1 to 4 form 0x04030201, which is 67305985. The fifth byte is padded with three zeros
    // and gives 5. Both numbers show up in the call below.
    for (int i = 0; i < 5; ++i) s->data[i] = uint8_t(i + 1);
    s->cursor = 5;
    Calls();
    Call("steam_upload_score_buffer", {SvcStr("Big"), SvcNum(1), SvcNum(big)});
    Call("steam_upload_score_buffer_ext", {SvcStr("Big"), SvcNum(2), SvcNum(small), SvcNum(0)});
    Call("steam_upload_score_buffer", {SvcStr("Big"), SvcNum(3), SvcNum(999)});
    const std::string calls = Calls();
    EXPECT_NE(calls.find("UploadScore 9 1 1 [" + [] {
        std::string z;
        for (int i = 0; i < 64; ++i) z += i > 0 ? " 0" : "0";
        return z;
    }() + "]"), std::string::npos);
    EXPECT_NE(calls.find("UploadScore 9 1 2 [67305985 5];UploadScore 9 1 3 [];"), std::string::npos);
    EXPECT_NE(Console().find("buffer index 999 does not exist - no data will be uploaded\n"), std::string::npos);
    FreeBuffer(big);
    FreeBuffer(small);
    // Not logged on: nothing is sent and no id is used.
    state->loggedOn = false;
    // The logon is checked before the board's name is looked up, so even the known board "Big"
    // sends nothing. Uploads and downloads answer -1 because 0 and above could be ids, while the
    // create answers a plain 0.
    EXPECT_EQ(Call("steam_upload_score", {SvcStr("Big"), SvcNum(1)}).v.real, -1);
    EXPECT_EQ(Call("steam_download_scores", {SvcStr("Big"), SvcNum(1), SvcNum(2)}).v.real, -1);
    EXPECT_EQ(Call("steam_create_leaderboard", {SvcStr("New"), SvcNum(1), SvcNum(1)}).v.real, 0);
    EXPECT_EQ(Calls(), "");
}

TEST_F(SteamServices, CloudFilesCheckTheirByteCountsAndRefuseNamesThatLeaveTheArea) {
    Start();
    EXPECT_EQ(Call("steam_file_write", {SvcStr("dir/./save.txt"), SvcStr("abcdef"), SvcNum(3)}).v.real, 1);
    EXPECT_EQ(state->cloud["dir/save.txt"], "abc");
    // The "." part was removed before the first call, so all three calls and the later read agree
    // on one name. Only 3 of the 6 bytes are sent, as the count asks.
    EXPECT_EQ(Calls(), "FileForget dir/save.txt;FileWrite dir/save.txt 3;SetSyncPlatforms dir/save.txt 4294967295;");
    EXPECT_EQ(Text("steam_file_read", {SvcStr("dir/save.txt")}), "abc");
    EXPECT_EQ(Call("steam_file_size", {SvcStr("dir/save.txt")}).v.real, 3);
    Calls();
    // Counts beyond the data or below 0 write nothing.
    EXPECT_EQ(Call("steam_file_write", {SvcStr("b.txt"), SvcStr("abc"), SvcNum(4)}).v.real, 0);
    EXPECT_EQ(Call("steam_file_write", {SvcStr("b.txt"), SvcStr("abc"), SvcNum(-1)}).v.real, 0);
    // Climbing and absolute names reach no call.
    for (const char* name : {"../escape.txt", "/etc/passwd", "a/../../b.txt", "..", "", "a\\..\\..\\b"}) {
        // The names cover each way to leave the area: climbing at the start, climbing further than
        // the name has descended, backslashes as separators, an absolute path and an empty name.
        // The log stays empty because the name is checked before the client is asked.
        SCOPED_TRACE(name);
        EXPECT_EQ(Call("steam_file_write", {SvcStr(name), SvcStr("abc"), SvcNum(3)}).v.real, 0);
        EXPECT_EQ(Text("steam_file_read", {SvcStr(name)}), "");
        EXPECT_EQ(Call("steam_file_delete", {SvcStr(name)}).v.real, 0);
    }
    EXPECT_EQ(Calls(), "");
    // A zero byte inside the cloud file ends the text.
    state->cloud["z.bin"] = std::string("ab\0cd", 5);
    // The file holds 5 bytes, but the result is a text that ends at its first zero byte, so "cd"
    // is not seen.
    EXPECT_EQ(Text("steam_file_read", {SvcStr("z.bin")}), "ab");
    // A local file written to the cloud.
    std::filesystem::create_directories(save);
    { std::ofstream(save / "local.txt", std::ios::binary) << "local data"; }
    EXPECT_EQ(Call("steam_file_write_file", {SvcStr("c.txt"), SvcStr("local.txt")}).v.real, 1);
    EXPECT_EQ(state->cloud["c.txt"], "local data");
    EXPECT_EQ(Call("steam_get_quota_free").v.real, 400);
}

// A publish has two phases: it shares the level and, if named, the preview, and sends the publish
// call when the last share is answered. Only one publish can be under way, so both a success and a
// failure must clear that state.
TEST_F(SteamServices, PublishSharesItsFilesThenPublishesOnceEveryShareAnswered) {
    Start();
    state->cloud["level.dat"] = "x";
    state->cloud["shot.png"] = "y";
    // Both files are checked before anything is shared. The missing preview therefore leaves no
    // FileShare in the log, and the handles still begin at 100 for the next attempt.
    EXPECT_EQ(Call("steam_publish_workshop_file", {SvcStr("level.dat"), SvcStr("missing.png"), SvcStr("T"),
                                                   SvcStr("D")}).v.real, 0);
    EXPECT_EQ(Console(), "Write file \"missing.png\" to remote storage first\n");
    EXPECT_EQ(Call("steam_publish_workshop_file", {SvcStr("level.dat"), SvcStr("shot.png"), SvcStr("Title"),
                                                   SvcStr("Desc")}).v.real, 1);
    EXPECT_EQ(Call("steam_publish_workshop_file", {SvcStr("level.dat"), SvcStr(""), SvcStr("T"), SvcStr("D")}).v.real, 0);
    EXPECT_EQ(Console(), "workshop publish - uploading to cloud...\nWorkshop publish already in progress...\n");
    EXPECT_EQ(Calls(), "FileShare level.dat;FileShare shot.png;");
    state->Answer(100, SteamShareResult{1, 1});
    Steam_Process();
    EXPECT_EQ(Calls(), "RunCallbacks;");  // waits for the second share
    state->Answer(101, SteamShareResult{1, 2});
    Steam_Process();
    EXPECT_EQ(Calls(), "RunCallbacks;PublishWorkshopFile level.dat shot.png 480 Title Desc 0 0;");
    state->Answer(102, SteamShareResult{1, 0});
    Steam_Process();
    EXPECT_EQ(Console(), "File share success\nFile share success\nworkshop publish success\n");
    // A failed share ends the next publish without publishing.
    Calls();
    // This is accepted because the earlier publish has finished. With an empty preview name there
    // is only one share to wait for.
    EXPECT_EQ(Call("steam_publish_workshop_file", {SvcStr("level.dat"), SvcStr(""), SvcStr("T"), SvcStr("D")}).v.real, 1);
    state->Answer(state->lastCall, SteamShareResult{15, 0});
    Steam_Process();
    EXPECT_EQ(Calls(), "FileShare level.dat;RunCallbacks;");
    // Being accepted again shows that the failed share ended the publish and left nothing marked
    // as in progress.
    EXPECT_EQ(Call("steam_publish_workshop_file", {SvcStr("level.dat"), SvcStr(""), SvcStr("T"), SvcStr("D")}).v.real, 1);
}

TEST_F(SteamServices, WorkshopCallsRunTheirRequestsWithIdsOfTheirOwnAndDownloadsStayInTheSaveArea) {
    Start();
    const double create = Call("steam_ugc_create_item", {SvcNum(480), SvcNum(0)}).v.real;
    const SvcValue update = Call("steam_ugc_start_item_update", {SvcNum(480), SvcInt64(77)});
    // The update handle needs the full 64 bits, so it travels as a 64-bit value. In decimal it is
    // the 5764607523034234881 of the call log below.
    EXPECT_EQ(update.v.i64, 0x5000000000000001ll);
    EXPECT_EQ(Call("steam_ugc_set_item_title", {SvcInt64(update.v.i64), SvcStr("Level")}).v.real, 1);
    const double submit = Call("steam_ugc_submit_item_update", {SvcInt64(update.v.i64), SvcStr("note")}).v.real;
    const double subscribe = Call("steam_ugc_subscribe_item", {SvcInt64(77)}).v.real;
    const double download = Call("steam_ugc_download", {SvcInt64(5), SvcStr("maps/./level.dat")}).v.real;
    // Every request has its own id, and a plain request of the list takes the next one.
    const std::set<double> ids = {create, submit, subscribe, download, double(AsyncRequest_NextId())};
    EXPECT_EQ(ids.size(), 5u);
    const std::string savePath = std::string(GetSaveFolder());
    // The client gets the full path in the save folder with the "." part removed. The slash is
    // added only if the folder's name doesn't already end in one.
    const std::string expected = "CreateItem 480 0;StartItemUpdate 480 77;SetItemTitle Level;"
                                 "SubmitItemUpdate 5764607523034234881 note;SubscribeItem 77;"
                                 "UGCDownloadToLocation 5 " +
                                 savePath + (savePath.back() == '/' ? "" : "/") + "maps/level.dat 0;";
    EXPECT_EQ(Calls(), expected);
    // Names that would leave the save folder are refused before the client is asked.
    for (const char* name : {"../outside.dat", "/tmp/abs.dat", "maps/../../x.dat", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Call("steam_ugc_download", {SvcInt64(5), SvcStr(name)}).v.real, -1);
        EXPECT_EQ(Console(), "steam_ugc_download: refusing file name " + std::string(name) + "\n");
    }
    EXPECT_EQ(Calls(), "");
    state->Answer(100, SteamItemResult{1, 1, 900});
    // Handles follow the order of the calls that answer later: 100 create, 101 submit, 102
    // subscribe, 103 download. The submit is marked as failed, so its event shows result 0 and not
    // the 2 in the data.
    state->Answer(101, SteamItemResult{2, 0, 0}, true);
    SteamUgcDownloaded done{1, 5, {}};
    std::snprintf(done.fileName, sizeof done.fileName, "remote.dat");
    state->Answer(103, done);
    // Reports for another app post nothing.
    state->Post(STEAM_ITEM_SUBSCRIBED, SteamItemReport{31, 481});
    // Both reports name item 31, but the one for app 481 is dropped, so only the installation
    // becomes the fourth event. The console writes the item in hexadecimal, 1f, and the event in
    // decimal.
    state->Post(STEAM_ITEM_INSTALLED, SteamItemReport{0x1f, 480});
    Steam_Process();
    const std::vector<std::string> events = Events();
    const auto id = [](double v) { return std::to_string(int(v)); };
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], "event_type=\"ugc_create_item\"\nid=" + id(create) +
                             "\nlegal_agreement_required=1\npublished_file_id=#900\nresult=1\n");
    EXPECT_EQ(events[1], "event_type=\"ugc_update_item\"\nid=" + id(submit) + "\nlegal_agreement_required=0\nresult=0\n");
    // The event returns the destination exactly as the game wrote it, with the "." part, so the
    // game can match it with its request. Only the path given to the client was tidied.
    EXPECT_EQ(events[2], "dest_filename=\"maps/./level.dat\"\nevent_type=\"ugc_download\"\nid=" + id(download) +
                             "\noriginal_filename=\"remote.dat\"\nresult=1\nugc_handle=#5\n");
    EXPECT_EQ(events[3], "event_type=\"ugc_item_installed\"\npublished_file_id=#31\n");
    EXPECT_EQ(Console(), "SteamUGC - an item was installed (1f)\n");
    // Subscribed items fill a list, as many as the client gives.
    state->subscribed = {3, 4};
    const int32_t list = DsListCreateDirect();
    EXPECT_EQ(Call("steam_ugc_get_subscribed_items", {SvcNum(list)}).v.real, 2);
    EXPECT_EQ(Call("steam_ugc_num_subscribed_items").v.real, 2);
    // The subscribe request never answered: shut-down unbinds it.
    ASSERT_EQ(state->callResults.size(), 1u);
    // The pending answer is still bound to a handler in the services. Shutting down must unbind
    // it, or the client would keep a reference to an object that is gone.
    Steam_Shutdown();
    EXPECT_EQ(state->callResults.size(), 0u);
}

TEST_F(SteamServices, OverlayPersonaNamesScreenshotsAndLanguages) {
    Start();
    // The overlay pages are numbered from 0 to 5, so 5 is the last one accepted. 6 and -1 answer 0
    // and make no call.
    EXPECT_EQ(Call("steam_activate_overlay", {SvcNum(5)}).v.real, 1);
    EXPECT_EQ(Call("steam_activate_overlay", {SvcNum(6)}).v.real, 0);
    EXPECT_EQ(Call("steam_activate_overlay", {SvcNum(-1)}).v.real, 0);
    EXPECT_EQ(Call("steam_activate_overlay_store", {SvcNum(480)}).v.real, 1);
    EXPECT_EQ(Calls(), "ActivateOverlay Achievements;ActivateOverlayToStore 480 0;");
    state->Post(STEAM_OVERLAY_ACTIVATED, SteamOverlayReport{1});
    Steam_Process();
    EXPECT_EQ(Call("steam_is_overlay_activated").v.real, 1);
    EXPECT_EQ(Console(), "Steam overlay now active\n");
    // A known name comes as an event at once, an unknown one later; every call has its own id.
    state->personas[9] = "Zed \"Z\"";
    const double known = Call("steam_get_user_persona_name", {SvcInt64(9)}).v.real;
    const double again = Call("steam_get_user_persona_name", {SvcInt64(9)}).v.real;
    const double unknown = Call("steam_get_user_persona_name", {SvcInt64(10)}).v.real;
    EXPECT_EQ(std::set<double>({known, again, unknown}).size(), 3u);
    const std::vector<std::string> events = Events();
    // Only the two requests for user 9 are complete. The one for user 10 stays in the list until
    // the client supplies the name.
    ASSERT_EQ(events.size(), 2u);
    // The name goes into the map as a plain value, so its quotes are not escaped as they are in
    // the leaderboard's JSON text.
    EXPECT_EQ(events[0], "event_type=\"user_persona_name\"\nid=" + std::to_string(int(known)) +
                             "\npersona_name=\"Zed \"Z\"\"\nsteamid=#9\n");
    // Two requests before one look count once.
    state->Post(STEAM_SCREENSHOT_REQUESTED, SteamOverlayReport{0});
    state->Post(STEAM_SCREENSHOT_REQUESTED, SteamOverlayReport{0});
    Steam_Process();
    EXPECT_EQ(Call("steam_is_screenshot_requested").v.real, 1);
    // Reading the answer clears it, so a game that asks in each step sees a request once.
    EXPECT_EQ(Call("steam_is_screenshot_requested").v.real, 0);
    std::filesystem::create_directories(save);
    { std::ofstream(save / "shot.png") << "png"; }
    Calls();
    // The client's screenshot handle is an unsigned 32-bit number. 4294967280 is 0xFFFFFFF0, which
    // would come out as -16 if it passed through a signed int, and a negative answer such as the
    // -1 below means failure.
    EXPECT_EQ(Call("steam_send_screenshot", {SvcStr("shot.png"), SvcNum(64), SvcNum(32)}).v.real, 4294967280.0);
    EXPECT_EQ(Calls(), "AddScreenshotToLibrary " + (save / "shot.png").string() + " <null> 64 32;");
    EXPECT_EQ(Call("steam_send_screenshot", {SvcStr("none.png"), SvcNum(64), SvcNum(32)}).v.real, -1);
    EXPECT_EQ(Text("steam_current_game_language", {SvcNum(0)}), "english");
    EXPECT_EQ(Text("steam_available_languages", {SvcNum(0)}), "english,german");
}

TEST_F(SteamServices, QueriesBecomeEventsWithTheirItemsAndReleaseTheirHandles) {
    Start();
    EXPECT_EQ(Call("steam_ugc_create_query_user", {SvcNum(6), SvcNum(0), SvcNum(3), SvcNum(1)}).v.i64,
              0x7000000000000007ll);
    // The page is the third argument of the game's call but the last of the client's: 11, 2, 3, 5,
    // 6 becomes 11 2 5 6 3 in the log. The user query gets account 66 and app 480 filled in by the
    // services.
    const SvcValue query = Call("steam_ugc_create_query_all_ex", {SvcNum(11), SvcNum(2), SvcNum(3), SvcNum(5), SvcNum(6)});
    EXPECT_EQ(query.v.i64, 0x7000000000000008ll);
    EXPECT_EQ(Call("steam_ugc_query_set_search_text", {SvcInt64(query.v.i64), SvcStr("castle")}).v.real, 1);
    state->acceptChanges = false;
    // The client saw the call, as the log shows, and its refusal comes back as 0. The argument 2
    // is passed on as a truth value, so the log has 1.
    EXPECT_EQ(Call("steam_ugc_query_set_match_any_tag", {SvcInt64(query.v.i64), SvcNum(2)}).v.real, 0);
    EXPECT_EQ(Calls(), "CreateQueryUser 66 6 0 3 0 480 1;CreateQueryAll 11 2 5 6 3;SetSearchText castle;"
                       "SetMatchAnyTag 1;");
    // Three results, the second refused: two maps in the list, "num_results" 3.
    SteamItemDetails item{};
    item.item = 41;
    item.result = 1;
    item.owner = 0x0110000100000099ull;
    item.score = 0.5f;
    // The title fills its array to the last byte, so whoever reads it must stop at the array's
    // size. The event is expected to show exactly 128 letters.
    std::memset(item.title, 'T', sizeof item.title);  // no terminator in its room
    std::snprintf(item.tags, sizeof item.tags, "a,b");
    state->queryResults = {item, item, item};
    state->refusedResults = {1};
    const double sent = Call("steam_ugc_send_query", {SvcInt64(query.v.i64)}).v.real;
    state->Answer(state->lastCall, SteamQueryCompleted{uint64_t(query.v.i64), 1, 3, 40, 1});
    // The same query is sent a second time and its answer marked as failed. Its event keeps the
    // counts of the answer but has result 0, cached_data 0 and no results list.
    const double failed = Call("steam_ugc_send_query", {SvcInt64(query.v.i64)}).v.real;
    state->Answer(state->lastCall, SteamQueryCompleted{uint64_t(query.v.i64), 1, 3, 40, 0}, true);
    // A details request for a missing item carries the client's code and four keys.
    SteamDetailsResult missing{};
    missing.details.result = 9;
    const double details = Call("steam_ugc_request_item_details", {SvcInt64(41), SvcNum(60)}).v.real;
    state->Answer(state->lastCall, missing);
    EXPECT_EQ(std::set<double>({sent, failed, details}).size(), 3u);
    Calls();
    Steam_Process();
    // Two sent queries give two releases, so a failed answer releases its handle as well. The
    // details request has no query handle and adds nothing here.
    EXPECT_EQ(Calls(), "RunCallbacks;ReleaseQuery 8070450532247928840;ReleaseQuery 8070450532247928840;");
    ASSERT_NE(g_pHttpHead, nullptr);
    {
        // The first event built by hand, to read its results list before the map frees it.
        int32_t map = -1;
        // The request is built but neither unlinked nor deleted, so Events() finds it again below
        // and builds a second map. That is why three events are counted there.
        g_pHttpHead->process(g_pHttpHead, g_pHttpHead->userData, &map);
        const std::string dump = DumpMap(map);
        EXPECT_NE(dump.find("num_results=3\n"), std::string::npos);
        EXPECT_NE(dump.find("total_matching=40\n"), std::string::npos);
        EXPECT_NE(dump.find("cached_data=1\n"), std::string::npos);
        const size_t at = dump.find("results_list=");
        ASSERT_NE(at, std::string::npos) << dump;
        // 13 is the length of "results_list=", so the number after it is the index of the list.
        CDS_List* results = DS_GetList(std::atoi(dump.c_str() + at + 13));
        ASSERT_NE(results, nullptr);
        // The list is shorter than num_results because the refused result is skipped, not added as
        // an empty map.
        ASSERT_EQ(results->Size(), 2);
        const std::string first = DumpMap(int32_t(results->GetValue(0)->real));
        EXPECT_NE(first.find("title=\"" + std::string(128, 'T') + "\"\n"), std::string::npos);
        // The account number is the low 32 bits of the owner's id: 0x99 is 153. The whole id stays
        // a 64-bit value on the next line.
        EXPECT_NE(first.find("account_id_owner=153\n"), std::string::npos);
        EXPECT_NE(first.find("steam_id_owner=#76561197960265881\n"), std::string::npos);
        EXPECT_NE(first.find("score=0.5\n"), std::string::npos);
        EXPECT_NE(first.find("tags=\"a,b\"\n"), std::string::npos);
        EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 27);
        DS_DestroyMap(map);
    }
    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], "cached_data=0\nevent_type=\"ugc_query\"\nid=" + std::to_string(int(failed)) +
                             "\nnum_results=3\nresult=0\ntotal_matching=40\nugc_query_handle=#8070450532247928840\n");
    EXPECT_EQ(events[2], "cached_data=0\nevent_type=\"ugc_item_details\"\nid=" + std::to_string(int(details)) +
                             "\nresult=9\n");
}

TEST_F(SteamServices, ItemSettingsInstallInformationAndPermittedFolders) {
    Start();
    // Tags: the strings of the array, in order; none gives 0 and no call.
    auto array = [](std::vector<TypedValue> items) {
        TypedValue v = TypedValue_Undefined();
        v.kind = VALUE_ARRAY;
        v.arr = RefArray_Create(&v);
        for (size_t i = 0; i < items.size(); ++i) {
            TypedValue_SetArrayElement(v, items[i], int32_t(i));
            TypedValue_Free(items[i]);
        }
        return v;
    };
    EXPECT_EQ(Call("steam_ugc_set_item_tags", {SvcInt64(1), array({SvcStr("red"), SvcNum(3), SvcStr("blue")})}).v.real, 1);
    EXPECT_EQ(Call("steam_ugc_set_item_tags", {SvcInt64(1), array({SvcNum(3)})}).v.real, 0);
    EXPECT_EQ(Call("steam_ugc_set_item_tags", {SvcInt64(1), SvcNum(3)}).v.real, 0);
    EXPECT_EQ(Calls(), "SetItemTags red blue;");
    // Content folder and preview file found in the save area, or refused with their lines.
    std::filesystem::create_directories(save / "content");
    { std::ofstream(save / "preview.png") << "png"; }
    EXPECT_EQ(Call("steam_ugc_set_item_content", {SvcInt64(1), SvcStr("content")}).v.real, 1);
    EXPECT_EQ(Call("steam_ugc_set_item_preview", {SvcInt64(1), SvcStr("preview.png")}).v.real, 1);
    EXPECT_EQ(Call("steam_ugc_set_item_content", {SvcInt64(1), SvcStr("nothing")}).v.real, 0);
    EXPECT_EQ(Call("steam_ugc_set_item_preview", {SvcInt64(1), SvcStr("../preview.png")}).v.real, 0);
    EXPECT_EQ(Calls(), "SetItemContent " + (save / "content").string() + ";SetItemPreview " +
                           (save / "preview.png").string() + ";");
    // Progress and install information fill their maps.
    const int32_t map = DsMapCreateDirect();
    EXPECT_EQ(Call("steam_ugc_get_item_update_progress", {SvcInt64(1), SvcNum(map)}).v.real, 1);
    EXPECT_EQ(DumpMap(map), "bytes_processed=5\nbytes_total=10\nstatus_code=3\nstatus_string=\"UploadingContent\"\n");
    // Nothing is installed under 50 yet, so the answer is 0. The map is cleared all the same, so
    // the progress from the previous call can't be taken for install information.
    EXPECT_EQ(Call("steam_ugc_get_item_install_info", {SvcInt64(50), SvcNum(map)}).v.real, 0);
    EXPECT_EQ(DumpMap(map), "");  // cleared, left empty
    state->installed[50] = {2 | 4, "/ws/item1/data.bin"};  // a legacy item: its file's folder
    state->installed[51] = {4, "/ws/item10"};
    state->installed[52] = {4, "/ws/../etc"};
    Console();
    EXPECT_EQ(Call("steam_ugc_get_item_install_info", {SvcInt64(50), SvcNum(map)}).v.real, 1);
    EXPECT_EQ(DumpMap(map), "folder=\"/ws/item1/data.bin\"\nlegacy_item=1\nsize_on_disk=1234\n");
    // With -1 there is no map to fill, yet the answer is still 1, and asking about a folder
    // already on the list adds no second line.
    EXPECT_EQ(Call("steam_ugc_get_item_install_info", {SvcInt64(50), SvcNum(-1)}).v.real, 1);  // listed once
    // A neighbour sharing the start of a listed folder is listed on its own;
    // a folder that climbs is never listed.
    EXPECT_EQ(Call("steam_ugc_get_item_install_info", {SvcInt64(51), SvcNum(-1)}).v.real, 1);
    EXPECT_EQ(Call("steam_ugc_get_item_install_info", {SvcInt64(52), SvcNum(-1)}).v.real, 1);
    // The legacy item names a file, so its folder /ws/item1/ is listed. The slash at the end keeps
    // the entry from covering item10 or item1-other, which begin with the same letters. The folder
    // containing ".." answers 1 above but leaves no line.
    EXPECT_EQ(Console(), "Adding Workshop Item to whitelist: /ws/item1/\nAdding Workshop Item to whitelist: /ws/item10/\n");
    EXPECT_TRUE(Whitelist_Contains(ReadWhitelist, "/ws/item1/level.dat"));
    EXPECT_FALSE(Whitelist_Contains(ReadWhitelist, "/ws/item1-other/level.dat"));
    EXPECT_FALSE(Whitelist_Contains(ReadWhitelist, "/etc/passwd"));
    EXPECT_EQ(Call("steam_ugc_get_item_update_info", {SvcInt64(51), SvcNum(map)}).v.real, 1);
    EXPECT_EQ(DumpMap(map), "bytes_downloaded=7\nbytes_total=9\nis_download_pending=0\nis_downloading=0\n"
                            "is_installed=1\nis_legacy=0\nneeds_update=0\n");
}

TEST_F(SteamServices, AMissingInterfaceIsNeverCalled) {
    // The user statistics are missing; every interface asked after them is missing too.
    state->missingInterfaces = {"STEAMUSERSTATS_INTERFACE_VERSION011"};
    Start();
    EXPECT_EQ(Console(), "");
    state->Post(STEAM_USER_STATS_RECEIVED, SteamStatsReport{480, 1});  // arrives, with nothing to call
    Steam_Process();
    EXPECT_EQ(Call("steam_set_achievement", {SvcStr("A")}).v.real, 0);
    EXPECT_EQ(Call("steam_get_stat_int", {SvcStr("A")}).v.real, 0);
    EXPECT_EQ(Call("steam_create_leaderboard", {SvcStr("B"), SvcNum(0), SvcNum(0)}).v.real, 0);
    // Calls that would return a request id answer -1, and those that return a truth value or a
    // number answer 0, so a game sees the same failure values as for a refused request.
    EXPECT_EQ(Call("steam_upload_score", {SvcStr("B"), SvcNum(1)}).v.real, -1);
    EXPECT_EQ(Call("steam_file_write", {SvcStr("a"), SvcStr("abc"), SvcNum(3)}).v.real, 0);
    EXPECT_EQ(Text("steam_file_read", {SvcStr("a")}), "");
    EXPECT_EQ(Call("steam_ugc_create_item", {SvcNum(480), SvcNum(0)}).v.real, -1);
    EXPECT_EQ(Call("steam_ugc_download", {SvcInt64(5), SvcStr("a")}).v.real, -1);
    EXPECT_EQ(Call("steam_get_app_id").v.real, 480);  // the utilities came before
    // The log holds only the callbacks of the one step, so none of the built-ins above reached the
    // client.
    EXPECT_EQ(Calls(), "RunCallbacks;");
}

}  // namespace
