// The header, options and languages chunks read from writer-made containers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata/writer/ContainerWriter.h"
#include "core/Code_Variable.h"
#include "core/FrameTimer.h"
#include "app/Game_HeaderRead.h"
#include "core/Game_Header.h"
#include "app/Game_OptionsRead.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "app/Run_Step.h"
#include "services/Function_Quib.h"
#include "world/Room_Main.h"

namespace {

// These tests build a small game in memory, turn it into container bytes and hand a single chunk's
// body to the reader under test, then check the globals the reader filled. Write produces the
// bytes and finds the chunk, and Context describes those same bytes, so it has to be taken after
// Write. The results land in process-wide state such as g_GameHeader, g_GameOptions and the speed
// timer, which is why TearDown puts that state back between tests.
class GameChunks : public testing::Test {
protected:
    // Owns the container that the global base pointer and the returned body pointers refer to; the
    // next Write replaces it, and pointers taken earlier must not be used after that.
    std::vector<uint8_t> bytes;
    // Walks the chunks until the tag matches and returns the body just past its eight-byte header,
    // or a null pointer and size 0 when no chunk has the tag.
    std::pair<const uint8_t*, uint32_t> Write(const gamedata::GameData& game, const char* tag) {
        bytes = gamedata::WriteContainer(game);
        g_GameDataBase = bytes.data();
        g_GameDataSize = bytes.size();
        // Starts at 8 to step over the container's own tag and size; the bound keeps the header
        // read at each step inside the bytes.
        for (size_t at = 8; at + 8 <= bytes.size();) {
            uint32_t size;
            std::memcpy(&size, bytes.data() + at + 4, 4);
            if (std::memcmp(bytes.data() + at, tag, 4) == 0) return {bytes.data() + at + 8, size};
            at += 8 + size;
        }
        return {nullptr, 0};
    }
    ChunkContext Context() const { return ChunkContext{bytes.data(), uint32_t(bytes.size()), false}; }
    // The base pointer is cleared before the fixture's bytes are destroyed, so it does not dangle
    // between tests.
    void TearDown() override {
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        g_InAWindow = false;
        Header_Reset();
        Option_Init();
        // One header test sets the rate to 50 and another expects 0.0, so the rate is put back
        // here to keep them independent of order.
        g_GameSpeedTimer.SetFps(0);
        g_ScopedVariableNames = false;
    }
};

TEST_F(GameChunks, HeaderFieldsRoomOrderAndInAWindow) {
    gamedata::GameData game;
    game.header.gameName = "swap";
    game.header.displayName = "Swap Game";
    game.header.gameId = 77;
    game.header.windowWidth = 800;
    game.header.windowHeight = 600;
    // Two bits are set so that the later check shows bit 0 dropped and 0x2000 kept.
    game.header.infoFlags = 0x2001;
    // Out of numeric order on purpose: a reader that sorted the rooms would fail the comparison.
    game.header.roomOrder = {3, 1, 2};
    auto [body, size] = Write(game, "GEN8");
    g_InAWindow = true;
    ASSERT_TRUE(ReadGen8Header(body, size, Context()));
    EXPECT_STREQ(g_GameHeader.gameName, "swap");
    EXPECT_STREQ(g_GameHeader.displayName, "Swap Game");
    EXPECT_EQ(g_GameId, 77);
    EXPECT_EQ(g_GameHeader.windowWidth, 800u);
    EXPECT_EQ(g_GameHeader.infoFlags, 0x2000u);  // "-inawindow" clears full screen
    EXPECT_EQ(g_GameHeader.roomOrder, (std::vector<int32_t>{3, 1, 2}));
    EXPECT_FALSE(g_NewerLayout);
    EXPECT_DOUBLE_EQ(g_GameSpeedTimer.rate, 0.0);  // major version 1: no game speed
}

TEST_F(GameChunks, NewerHeaderSetsTheGameSpeed) {
    gamedata::GameData game;
    game.header.majorVersion = 2;
    game.header.gameSpeed = 50.0f;
    auto [body, size] = Write(game, "GEN8");
    ASSERT_TRUE(ReadGen8Header(body, size, Context()));
    EXPECT_TRUE(g_NewerLayout);
    EXPECT_DOUBLE_EQ(g_GameSpeedTimer.rate, 50.0);
    // A room order that claims more rooms than the body holds is refused.
    std::vector<uint8_t> cut(body, body + size);
    // A thousand four-byte room numbers need 4000 bytes, far more than this small header has left.
    uint32_t many = 1000;
    // Offset 128 is where the room count sits for format bytes 14 and 15, as the table of cases
    // further down lists it.
    std::memcpy(cut.data() + 128, &many, 4);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadGen8Header(cut.data(), static_cast<uint32_t>(cut.size()), Context()));
    testing::internal::GetCapturedStdout();
}

// Newer bytecode names its variables by the lists of their scopes; an older game read after one
// goes back to the one list, both at the header's pre-scan and at its full read.
TEST_F(GameChunks, TheBytecodeVersionChoosesHowVariablesAreNamed) {
    for (const bool fullRead : {false, true}) {
        SCOPED_TRACE(fullRead ? "full read" : "pre-scan");
        // The order matters: 14 follows 15 and 9 follows 16, so each older version has to clear a
        // flag that the one before it set.
        for (const auto& [version, scoped] : {std::pair{15, true}, {14, false}, {16, true}, {9, false}}) {
            gamedata::GameData game;
            game.header.formatVersion = static_cast<uint8_t>(version);
            auto [body, size] = Write(game, "GEN8");
            ASSERT_TRUE(fullRead ? ReadGen8Header(body, size, Context()) : Header_Scan(body, size));
            EXPECT_EQ(g_ScopedVariableNames, scoped) << version;
        }
    }
}

TEST_F(GameChunks, RoomOrderStartsWhereTheFormatByteSaysAndTheConfigurationIsAnswered) {
    struct Case {
        uint8_t format;
        // Byte offset of the room count within the body; the room numbers follow it directly.
        uint32_t at;
    } cases[] = {{7, 36}, {8, 100}, {9, 100}, {10, 104}, {11, 112}, {12, 120}, {13, 124}, {14, 128}, {15, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        std::vector<uint8_t> body(200, 0);
        body[1] = c.format;
        // The first word is the count, so {2, 5, 6} means two rooms, 5 and 6.
        const uint32_t order[] = {2, 5, 6};
        std::memcpy(body.data() + c.at, order, sizeof order);
        ASSERT_TRUE(Room_LoadOrder(body.data(), uint32_t(body.size())));
        EXPECT_EQ(g_GameHeader.roomOrder, (std::vector<int32_t>{5, 6}));
        const uint32_t many = 1000;
        std::memcpy(body.data() + c.at, &many, 4);
        EXPECT_FALSE(Room_LoadOrder(body.data(), uint32_t(body.size())));
        // The successful load just before left {5, 6}; a refused one must not leave that order
        // behind.
        EXPECT_TRUE(g_GameHeader.roomOrder.empty());
    }

    gamedata::GameData game;
    game.header.configName = "Default";
    auto [body, size] = Write(game, "GEN8");
    ASSERT_TRUE(ReadGen8Header(body, size, Context()));
    TypedValue result = TypedValue_Undefined();
    F_os_get_config(result, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_STREQ(TypedValue_GetText(result), "Default");
    TypedValue_Free(result);
}

TEST_F(GameChunks, OptionsBothLayoutsAndTheirConstants) {
    gamedata::GameData game;
    game.options.flags = (1u << 15) | (1u << 21) | (1u << 26);
    // The two version entries also fill versionMajor and versionMinor, yet they stay in the list,
    // which is why three constants are expected.
    game.options.constants = {{"VersionMajor", "2"}, {"VersionMinor", "7"}, {"other", "x"}};
    auto [body, size] = Write(game, "OPTN");
    ASSERT_TRUE(Option_Load(body, size, Context()));
    EXPECT_TRUE(g_GameOptions.freeze);
    EXPECT_TRUE(g_OptionFreezeOnLostFocus);
    EXPECT_TRUE(g_AllErrorsFatal);
    EXPECT_TRUE(g_OptionInstanceSpatialIndex);
    EXPECT_FALSE(g_GameOptions.showCursor);
    EXPECT_EQ(g_GameOptions.versionMajor, 2);
    EXPECT_EQ(g_GameOptions.versionMinor, 7);
    ASSERT_EQ(g_GameOptions.constants.size(), 3u);

    game.options.layoutVersion = 3;  // an unknown newer layout keeps the defaults
    std::tie(body, size) = Write(game, "OPTN");
    // The first load turned the cursor off and fatal errors on; without this reset, the checks
    // below could not tell kept defaults from leftovers.
    Option_Init();
    EXPECT_FALSE(Option_Load(body, size, Context()));
    EXPECT_TRUE(g_GameOptions.showCursor);
    EXPECT_FALSE(g_AllErrorsFatal);

    game.options = gamedata::Options{};
    game.options.newerLayout = false;
    // The older layout is a plain list of values addressed by index instead of a word of flags.
    game.options.olderValues.assign(35, 0);
    game.options.olderValues[22] = 1;  // freeze
    game.options.olderValues[32] = 1;  // every error fatal
    std::tie(body, size) = Write(game, "OPTN");
    ASSERT_TRUE(Option_Load(body, size, Context()));
    EXPECT_TRUE(g_GameOptions.freeze);
    EXPECT_TRUE(g_AllErrorsFatal);
    EXPECT_FALSE(g_GameOptions.spatialIndex);
}

TEST_F(GameChunks, LanguagesTableOrNone) {
    gamedata::GameData game;
    auto [body, size] = Write(game, "LANG");
    ASSERT_TRUE(Language_Load(body, size, Context()));
    // An empty table still loads successfully, and -1 stands for no language being chosen.
    EXPECT_EQ(g_CurrentLanguage, -1);
    game.languages.entries = {"hello", "bye"};
    // Each language lists its texts in the order of the entries, so index 1 is "bye" and its
    // Russian text is "Poka".
    game.languages.languages = {{"English", "GB", {"Hello", "Bye"}}, {"Russian", "RU", {"Privet", "Poka"}}};
    std::tie(body, size) = Write(game, "LANG");
    ASSERT_TRUE(Language_Load(body, size, Context()));
    EXPECT_EQ(g_CurrentLanguage, 0);
    ASSERT_EQ(g_Languages.size(), 2u);
    EXPECT_STREQ(g_Languages[1].region, "RU");
    EXPECT_STREQ(g_Languages[1].texts[1], "Poka");
    EXPECT_STREQ(g_LanguageEntries[0], "hello");
}

}  // namespace
