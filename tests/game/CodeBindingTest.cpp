// The binding of the game's compiled code: the script table against the container the game is
// built with, the name tables after load, and the error report of a failure deep in the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "GameHarness.h"
#include "game/GameCode_Rows.h"
#include "game/Game_Module.h"
#include "game/ksl/Ksl_Names.h"
#include "gamedata/swapem/SwapemTables.h"

namespace {

using game_test::GameHarness;
using game_test::Options;

TEST(CodeBinding, TheScriptTableHasARowForEveryCodeIdOfTheContainerWithItsFrameName) {
    CompiledCodeDescriptor descriptor{};
    game::FillCompiledCodeDescriptor(&descriptor);
    EXPECT_EQ(descriptor.codeCount, 592);
    EXPECT_EQ(descriptor.globalSlots, 302);
    EXPECT_EQ(descriptor.instanceSlots, 749);
    EXPECT_EQ(descriptor.stackTraceHead, &g_StackTraceHead);
    ASSERT_NE(descriptor.data, nullptr);
    EXPECT_EQ(std::memcmp(descriptor.data, "FORM", 4), 0);

    const auto rows = swapem::CodeRows();
    ASSERT_EQ(rows.size(), 592u);
    for (const swapem::CodeRow& row : rows) {
        EXPECT_STREQ(descriptor.scriptTable[row.codeId].name, row.frameName.c_str()) << row.codeId;
        EXPECT_NE(descriptor.scriptTable[row.codeId].function, nullptr) << row.frameName;
    }
    EXPECT_STREQ(descriptor.scriptTable[591].name, "ksl_Room_room_init_Create");
    EXPECT_STREQ(descriptor.scriptTable[2].name, "ksl_Script_script_init_vars");
    EXPECT_STREQ(descriptor.scriptTable[178].name, "ksl_Object_obj_main_init_Alarm_1");
}

TEST(CodeBinding, TheRowsOfThisPartOfTheGameAreWrittenAndTheOthersListedAsUnwritten) {
    std::set<int32_t> written = {0,   1,   2,   3,   4,   168, 169, 170, 171, 176, 177, 178, 179, 207, 208, 209, 210,
                                 221, 222, 223, 224, 591,
                                 // the creators', arrows', blocks' and bonus tiles' Create events
                                 263, 268, 269, 315, 322, 329, 333, 341, 345, 346, 347, 348, 349};
    for (int32_t id = 5; id <= 10; ++id) written.insert(id);   // board geometry and leaving a match
    for (int32_t id = 24; id <= 53; ++id) written.insert(id);  // board generation
    // The falling ball, the creators, blocked balls, flashes and the board pieces
    for (const auto& [first, last] : {std::pair{254, 286}, std::pair{314, 356}, std::pair{362, 362}})
        for (int32_t id = first; id <= last; ++id) written.insert(id);
    for (int32_t id = 54; id <= 85; ++id) written.insert(id);  // players and the computer opponent
    for (int32_t id = 287; id <= 313; ++id) written.insert(id);  // look, flare, selector and player figures
    for (int32_t id = 137; id <= 167; ++id) written.insert(id);  // titles, pause, text and drawing utilities
    for (int32_t id = 172; id <= 175; ++id) written.insert(id);  // statistics file
    for (int32_t id = 11; id <= 23; ++id) written.insert(id);  // round reset, the match's set-up, scoring
    for (int32_t id = 180; id <= 199; ++id) written.insert(id);  // the match controller
    // particle effects, sound scripts, the music controls, the shake and the effect objects
    for (const auto& [first, last] : {std::pair{86, 136}, std::pair{211, 215}, std::pair{245, 247},
                                      std::pair{252, 253}, std::pair{522, 541}})
        for (int32_t id = first; id <= last; ++id) written.insert(id);
    // The HUD and power bars, the pause menu and its buttons, the touch pads, the in-game buttons
    for (const auto& [first, last] : {std::pair{238, 244}, std::pair{423, 478}, std::pair{542, 556}})
        for (int32_t id = first; id <= last; ++id) written.insert(id);
    // The text button base, the main menu and its buttons, the statistics screen's buttons
    for (const auto& [first, last] : {std::pair{200, 206}, std::pair{368, 422}, std::pair{501, 521}})
        for (int32_t id = first; id <= last; ++id) written.insert(id);
    // The scrolling base and the fade; the rules, credits, statistics, intro and game-over screens
    for (const auto& [first, last] : {std::pair{216, 219}, std::pair{228, 230}, std::pair{487, 500}, std::pair{569, 590}})
        for (int32_t id = first; id <= last; ++id) written.insert(id);
    // Shadows, letterbox bars, the match room's surfaces, side lights, dark, grill and light cells,
    // pop-ups and the advertising objects
    for (const auto& [first, last] : {std::pair{220, 220}, std::pair{225, 227}, std::pair{231, 237},
                                      std::pair{248, 251}, std::pair{357, 361}, std::pair{363, 367},
                                      std::pair{479, 486}, std::pair{557, 568}})
        for (int32_t id = first; id <= last; ++id) written.insert(id);
    for (int32_t id = 0; id < game::kCodeCount; ++id)
        EXPECT_EQ(game::IsUnwritten(id), written.count(id) == 0) << game::FrameName(id);
}

TEST(CodeBinding, AnEmptyScriptLeavesItsCallersResultAsItWas) {
    const ScriptTable* table = game::ScriptTableRows();
    const auto docSounds = reinterpret_cast<ksl::ScriptFn>(reinterpret_cast<void (*)()>(table[171].function));
    ksl::Value result = 7.0;
    const StackTraceRecord* head = g_StackTraceHead;
    docSounds(nullptr, nullptr, &result.v, 0, nullptr);
    EXPECT_EQ(result.Real(), 7);
    EXPECT_EQ(g_StackTraceHead, head);  // no frame was pushed
}

// Built-ins of the common list that the runner does not have yet: the game logs a call of one and
// goes on. The list must shrink as the runner grows (a name that resolves fails this test).
const std::set<std::string> kNotInRunnerYet = {
};

TEST(CodeBinding, AfterLoadEveryVariableHasAnIdAndEveryFunctionResolvesButThoseTheRunnerLacks) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    int32_t count = 0;
    for (VariableRef** ref = ksl::VariableTable(); *ref != nullptr; ++ref, ++count)
        EXPECT_GE((*ref)->id, 0) << (*ref)->name;
    EXPECT_GT(count, 32);
    std::set<std::string> names;
    count = 0;
    for (FunctionRef** ref = ksl::FunctionTable(); *ref != nullptr; ++ref, ++count) {
        EXPECT_TRUE(names.insert((*ref)->name).second) << (*ref)->name << " twice";
        if (kNotInRunnerYet.count((*ref)->name) != 0)
            EXPECT_EQ((*ref)->id, -1) << (*ref)->name << " is in the runner now: take it off the list";
        else
            EXPECT_NE((*ref)->id, -1) << (*ref)->name;
    }
    EXPECT_GE(count, ksl::kCommonFunctionCount);
    EXPECT_STREQ(ksl::Name(ksl::Fn(157)), "url_open");  // the last of the common list
    // The nine advertising functions are the extension's (ids from 500000).
    EXPECT_GE(ksl::Id(ksl::Fn::GoogleMobileAds_Init), 500000);
    EXPECT_GE(ksl::Id(ksl::Fn::GoogleMobileAds_RemoveBanner), 500000);
}

TEST(CodeBindingDeathTest, AFailureThreeCallsDeepIsReportedWithTheChainInnermostFirstAndEndsWithOne) {
    GTEST_FLAG_SET(death_test_style, "fast");
    Options options;
    options.failingBuiltin = "ini_read_string";  // called by script_load_settings
    GameHarness game(options);
    EXPECT_EXIT(game.Start(), testing::ExitedWithCode(1), "");
    const std::string report = game.Log() + game.ErrorLog();
    const size_t error = report.find("ERROR!!! :: ");
    ASSERT_NE(error, std::string::npos) << report;
    // The compiled function running names the report (compiled code has no line table).
    EXPECT_NE(report.find("ini_read_string failed (a fault the test injected)\nat ksl_Script_script_load_settings\n#",
                          error),
              std::string::npos)
        << report;
    const size_t first = report.find("called from - ksl_Script_script_load_settings (line 2)\n", error);
    const size_t second = report.find("called from - ksl_Script_script_init_vars (line 7)\n", error);
    const size_t third = report.find("called from - ksl_Object_obj_main_init_Create_0 (line 1)\n", error);
    ASSERT_NE(first, std::string::npos) << report;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos);
}

}  // namespace
