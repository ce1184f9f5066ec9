// The Steam layer's start-up against stand-in libraries built by the tests:
// the app id file, the library loaded from its folder, every export resolved,
// the callbacks pumped once per step and the shut-down; libraries of another
// interface refused before they are read.
#include <dlfcn.h>

#include <fstream>

#include "ServicesFixture.h"
#include "core/Game_Header.h"
#include "services/Services_Main.h"
#include "steamlib/SteamStandIn.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SteamStart : public ServicesTest {
protected:
    std::filesystem::path folder;
    void* library = nullptr;  // the test's own hold on the stand-in, for its controls
    void SetUp() override {
        ServicesTest::SetUp();
        folder = root / "steam";
        std::filesystem::create_directories(folder);
        g_SteamLibraryFolder = folder.string();
    }
    void TearDown() override {
        Steam_ResetForTests();
        g_GameHeader.steamAppId = 0;
        g_SteamLibraryFolder.clear();
        if (library != nullptr) dlclose(library);
        ServicesTest::TearDown();
    }
    // Puts a stand-in beside the "program" and holds it open, so that the
    // test can set its start-up answer and read the calls it received.
    void UseStandIn(const char* variant, bool initResult) {
        std::filesystem::copy_file(std::string(STEAM_STANDIN_DIR) + "/steam_" + variant + "/libsteam_api.so",
                                   folder / "libsteam_api.so");
        library = dlopen((folder / "libsteam_api.so").c_str(), RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        reinterpret_cast<void (*)(bool)>(dlsym(library, "StandIn_Reset"))(initResult);
    }
    std::string Calls() { return reinterpret_cast<const char* (*)()>(dlsym(library, "StandIn_Calls"))(); }
    double Initialised() { return Call("steam_initialised").v.real; }
};

TEST_F(SteamStart, WithAnAppIdTheFileHoldsItsDigitsAndTheLibraryStartsRunsCallbacksAndShutsDown) {
    UseStandIn("full", true);
    { std::ofstream(folder / "steam_appid.txt") << "999999\n"; }
    g_GameHeader.steamAppId = 480;
    const std::string lines = Register();
    EXPECT_EQ(ReadFile(folder / "steam_appid.txt"), "480");
    const std::string file = (folder / "steam_appid.txt").string();
    EXPECT_EQ(lines, "steamfile:" + file +
                         "\nSteam_Init\nSteam - SteamAPI_InitSafe\nSteam - SteamClient()->SetWarningMessageHook()\n"
                         "Steam - Steam_UserStats_Init()\nSteam - Steam_RemoteStorage_Init()\nSteam - Steam_Screenshots_Init()\n"
                         "Steam - Steam_Friends_Init()\nSteam - Steam_UGC_Init()\n"
                         "Logged in steam user id 66\nFound 0 subscribed items\ng_bSteamInitialised being set to "
                         "trueSteam_Init\nLoadSteamLib and _steamInit both ok\nInitPushFunctions...");
    EXPECT_EQ(Initialised(), 1);
    // SteamAPI_Init is resolved, never called; the services register their handlers.
    const std::string started = "InitSafe;SteamClient;RegisterCallback 2;RegisterCallback 3;RegisterCallback 1;"
                                "RequestCurrentStats;RegisterCallback 18;HookScreenshots;RegisterCallback 17;"
                                "RegisterCallback 7;RegisterCallback 8;RegisterCallback 9;";
    EXPECT_EQ(Calls(), started);
    Steam_Process();
    Steam_Process();
    EXPECT_EQ(Calls(), started + "RunCallbacks;RunCallbacks;");
    std::string stopped = started + "RunCallbacks;RunCallbacks;";
    for (int i = 0; i < 8; ++i) stopped += "UnregisterCallback;";
    stopped += "Shutdown;";
    Steam_Init();
    EXPECT_EQ(Console(), "Steam already initialised\n");
    Steam_Shutdown();
    EXPECT_EQ(Console(), "Steam_Shutdown\n");
    EXPECT_EQ(Calls(), stopped);
    EXPECT_EQ(Initialised(), 0);
    Steam_Process();
    Steam_Shutdown();  // nothing more, not even the line
    EXPECT_EQ(Console(), "");
    EXPECT_EQ(Calls(), stopped);
}

TEST_F(SteamStart, FailuresLeaveSteamOffWithTheirLinesAndAreNotRetried) {
    struct Case {
        const char* variant;  // null: no library at all
        bool initResult;
        int32_t appId;
        std::string lines;
    } cases[] = {
        {nullptr, true, 480,
         "Steam_Init\nERROR: Failed to load steam_api.dll error 0\nFailed LoadSteamLib() call: Error loading "
         "steam_api.dll\nSteamInit failed: Error loading steam_api.dll\n"},
        {"partial", true, -480,
         "Steam being initialised with appId 480\nSteam_Init\nERROR: Failed to find function "
         "SteamAPI_UnregisterCallResult error 0\nFailed LoadSteamLib() call: Failed to find steam api "
         "functions\nSteamInit failed: Failed to find steam api functions\n"},
        {"full", false, -7,
         "Steam being initialised with appId 7\nSteam_Init\nSteam - SteamAPI_InitSafe\nSteamAPI_InitSafe() "
         "failed\nSteam_Init\nSteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() "
         "failed)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant != nullptr ? c.variant : "none");
        // A folder of its own: the loader knows a library by its path.
        folder = root / ("steam-" + std::to_string(&c - cases));
        g_SteamLibraryFolder = folder.string();
        std::filesystem::create_directories(folder);
        if (library != nullptr) dlclose(library);
        library = nullptr;
        if (c.variant != nullptr) UseStandIn(c.variant, c.initResult);
        Steam_ResetForTests();
        g_GameHeader.steamAppId = c.appId;
        Steam_Init();
        std::string lines = Console();
        if (c.appId > 0) lines = lines.substr(lines.find('\n') + 1);  // after the steamfile line
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(std::filesystem::exists(folder / "steam_appid.txt"), c.appId > 0);
        EXPECT_FALSE(SteamIsInitialised());
        Steam_Init();
        EXPECT_EQ(Console(), "Steam already initialised\n");
    }
}

// A library whose interface is not the tables the services read is never read
// through them: one line says why, and the services stay off.
TEST_F(SteamStart, ALibraryOfAnotherInterfaceLeavesSteamOffWithOneLineAndIsNeverReadAsTables) {
    const std::string failed = "Failed LoadSteamLib() call: Steam library interface does not match this runner\n"
                               "SteamInit failed: Steam library interface does not match this runner\n";
    struct Case {
        const char* variant;
        std::string why;  // after the library's path
    } cases[] = {
        {"foreign", " does not say which interface tables it offers (no SteamAPI_RunnerTablesVersion)\n"},
        {"newer", " offers interface tables version 2, this runner reads version 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        folder = root / c.variant;
        g_SteamLibraryFolder = folder.string();
        std::filesystem::create_directories(folder);
        if (library != nullptr) dlclose(library);
        UseStandIn(c.variant, true);
        Steam_ResetForTests();
        g_GameHeader.steamAppId = -480;
        Steam_Init();
        EXPECT_EQ(Console(), "Steam being initialised with appId 480\nSteam_Init\nSteam services off: " +
                                 (folder / "libsteam_api.so").string() + c.why + failed);
        EXPECT_EQ(Calls(), "");  // not even started, so the client object is never asked for
        EXPECT_FALSE(SteamIsInitialised());
    }

    // Tables of the right version with an entry point missing: started, then shut down again.
    folder = root / "holed";
    g_SteamLibraryFolder = folder.string();
    std::filesystem::create_directories(folder);
    dlclose(library);
    UseStandIn("full", true);
    reinterpret_cast<StandInState* (*)()>(dlsym(library, "StandIn_State"))()->statsTableHole = true;
    Steam_ResetForTests();
    g_GameHeader.steamAppId = -480;
    Steam_Init();
    EXPECT_EQ(Console(), "Steam being initialised with appId 480\nSteam_Init\nSteam - SteamAPI_InitSafe\n"
                         "Steam services off: the library's user statistics table lacks an entry point\nSteam_Init\n"
                         "SteamInit failed: Steam library interface does not match this runner\n");
    EXPECT_EQ(Calls(), "InitSafe;SteamClient;Shutdown;");
    EXPECT_FALSE(SteamIsInitialised());
}

TEST_F(SteamStart, AppIdZeroWritesNothingLoadsNothingAndLogsNothing) {
    UseStandIn("full", true);
    g_GameHeader.steamAppId = 0;
    EXPECT_EQ(Register(), "InitPushFunctions...");
    EXPECT_FALSE(std::filesystem::exists(folder / "steam_appid.txt"));
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Initialised(), 0);
}

}  // namespace
