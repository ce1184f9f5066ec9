// A game that names the platform queries, the release-mode switch and the
// achievement and leaderboard constants loads and runs in the runner: every
// name binds at load and answers at run time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace {

const std::vector<std::pair<std::string, int>> kConstants = {
    {"achievement_our_info", 1002},
    {"achievement_friends_info", 1003},
    {"achievement_leaderboard_info", 1004},
    {"achievement_achievement_info", 1005},
    {"achievement_pic_loaded", 1006},
    {"achievement_challenge_completed", 1007},
    {"achievement_challenge_completed_by_remote", 1008},
    {"achievement_challenge_received", 1009},
    {"achievement_challenge_list_received", 1010},
    {"achievement_challenge_launched", 1011},
    {"achievement_filter_all_players", 0},
    {"achievement_filter_friends_only", 1},
    {"achievement_filter_favorites_only", 2},
    {"achievement_filter_friends_alt", 3},
    {"achievement_type_achievement_challenge", 0},
    {"achievement_type_achievement_score", 1},
    {"leaderboard_type_number", 0},
    {"leaderboard_type_time_mins_secs", 1},
};

// The create event says "net N" (os_is_network_connected), "info M" (the
// size of the map os_get_info answers: five facts per graphics adapter), then each constant's value as the game finds it
// by name, switches release mode on, and ends the game.
gamedata::GameData NamingGame() {
    gamedata::GameData game = e2e::NamedGame("e2enames", "Names");
    game.strings = {"net ", "info "};
    std::string create =
        "push.s 0\nconv.s.v\ncall os_is_network_connected 0\ncall string 1\nadd.v.v\n"
        "call show_debug_message 1\npopz.v\n"
        "push.s 1\nconv.s.v\ncall os_get_info 0\ncall ds_map_size 1\ncall string 1\nadd.v.v\n"
        "call show_debug_message 1\npopz.v\n";
    for (const auto& [name, value] : kConstants) {
        const size_t index = game.strings.size();
        game.strings.push_back(name);
        create += "push.s " + std::to_string(index) + "\nconv.s.v\ncall asset_get_index 1\ncall string 1\n"
                  "call show_debug_message 1\npopz.v\n";
    }
    create += "pushi 1\nconv.i.v\ncall ksl_release_mode 1\npopz.v\n"
              "call game_end 0\npopz.v\npushi 0\nconv.i.v\nret.v";
    std::map<std::string, gamedata::Function> functions;
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_names_Create_0", create, 0, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_names";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_names");
    return game;
}

TEST(PlatformNamesE2E, EveryNameBindsAndAnswers) {
    e2e::TempFolder folder;
    const std::string container = folder.File("names.win");
    ASSERT_TRUE(e2e::Write(container, gamedata::WriteContainer(NamingGame())));
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run = e2e::Execute("runner", "-headless -noaudio -debugoutput \"" + debug + "\" -game \"" +
                                                    container + "\"",
                                      folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    const std::string said = e2e::ReadFile(debug);
    const std::string all = run.out + "\n--- log\n" + run.log + "\n--- debug\n" + said;
    ASSERT_EQ(run.status, 0) << all;
    const std::vector<std::string> lines = e2e::Lines(said);
    ASSERT_EQ(lines.size(), 2 + kConstants.size()) << all;
    EXPECT_TRUE(lines[0] == "net 0" || lines[0] == "net 1") << lines[0];
    ASSERT_EQ(lines[1].rfind("info ", 0), 0u) << lines[1];
    const int facts = std::stoi(lines[1].substr(5));
    EXPECT_GT(facts, 0);
    EXPECT_EQ(facts % 5, 0);
    for (size_t i = 0; i < kConstants.size(); ++i)
        EXPECT_EQ(lines[2 + i], std::to_string(kConstants[i].second)) << kConstants[i].first;
}

}  // namespace
