// The game's own files, read by its own scripts in the started game: the language file (lang.data,
// Base64 of a JSON object), the settings (settings.ini) and the statistics (stats.ini). The first
// byte picks the file (0 settings, 1 statistics, any other the language file); the rest is its
// text, written into the save area where the game looks first.
//
// Whatever a player's disk holds, reading it must not stop the game (a runtime error ends the
// process, which the fuzzer and the corpus test both see), settings out of range must not reach the
// game, and the statistics screen must lay out whatever values it read. The game starts once per
// process and stays on its statistics screen, whose control the statistics scripts work on.
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzTargets.h"
#include "game/GameHarness.h"
#include "game/ksl/Ksl_Assets.h"
#include "support/TextFile.h"

namespace fuzz_game_files {

using game_test::GameHarness;

// The started game on its statistics screen, or null when it would not start. It is kept for the
// process (one start per fuzzing run) and shut down as the process ends, so that what the game
// holds is given back before the leak check looks.
GameHarness* Started() {
    static std::unique_ptr<GameHarness> game = [] {
        game_test::Options options;
        options.statsIni = "";
        auto started = std::make_unique<GameHarness>(options);
        if (!started->Start()) return std::unique_ptr<GameHarness>();
        started->GotoRoom(ksl::room_stats);
        return started;
    }();
    FuzzCheck(game != nullptr, "the game did not start");
    return game.get();
}

bool InRange(const ksl::Value& value, double low, double high) {
    return !value.IsText() && !value.IsUndefined() && value.Real() >= low && value.Real() <= high;
}

void Settings(GameHarness& game) {
    CInstance* self = game.Instance("obj_stats_control");
    game.CallScript("script_load_settings", self);
    for (const char* flag : {"sound_fx", "music_fx", "touch_screen", "fullscreen"})
        FuzzCheck(InRange(game.Global(flag), 0, 1), "a settings switch outside 0..1 reached the game");
    const std::string length = game.Global("game_mode").Text(), balls = game.Global("game_balls_mode").Text();
    FuzzCheck(length == "SHORT" || length == "MEDIUM" || length == "LONG",
              "a match length outside the three reached the game");
    FuzzCheck(balls == "HALF" || balls == "FULL", "a ball count outside the two reached the game");
    const std::string language = game.Global("language").Text();
    FuzzCheck(language == "en" || language == "ru", "a language the game has no texts for reached it");
    const ksl::Value difficulty = game.Global("ai_opponent_cfg");
    FuzzCheck(!difficulty.IsText() && !(difficulty.Real() < 0) && !std::isnan(difficulty.Real()),
              "a negative or unreadable difficulty reached the game");
}

void Statistics(GameHarness& game) {
    CInstance* self = game.Instance("obj_stats_control");
    FuzzCheck(self != nullptr, "the statistics screen is not up");
    if (self == nullptr) return;
    game.CallScript("script_statistics_read", self);
    for (const char* quick : {"0", "1"}) {
        game.SetGlobal("quick_game", std::string(quick) == "1" ? 1.0 : 0.0);
        game.CallScript("script_statistics_update_display", self);
        game.Step();  // draws the table with what was read
    }
}

// As the settings page does when it is left: the texts read before go, the file is read afresh.
void Language(GameHarness& game) {
    game.Call("ds_map_destroy", {game.Global("langDecoded")});
    game.CallScript("script_set_language", game.Instance("obj_stats_control"));
    const ksl::Value texts = game.Global("lang_ds_map");
    FuzzCheck(!texts.IsUndefined() && game.Call("ds_exists", {texts, 1.0}).Real() > 0.5,
              "the game was left without a map of texts");
    game.Step();  // the screen's texts looked up in what was read
}

}  // namespace fuzz_game_files

int Fuzz_GameFiles(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    game_test::GameHarness* started = fuzz_game_files::Started();
    if (started == nullptr) return 0;
    game_test::GameHarness& game = *started;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* name = data[0] == 0 ? "settings.ini" : data[0] == 1 ? "stats.ini" : "lang.data";
    std::ofstream(game.SaveFolder() + "/" + name, std::ios::binary | std::ios::trunc) << text;
    switch (data[0]) {
        case 0: fuzz_game_files::Settings(game); break;
        case 1: fuzz_game_files::Statistics(game); break;
        default: fuzz_game_files::Language(game); break;
    }
    return 0;
}

std::vector<uint8_t> FuzzGameFiles_Seed(int32_t file) {
    game_test::GameHarness* started = fuzz_game_files::Started();
    if (started == nullptr) return {};
    game_test::GameHarness& game = *started;
    CInstance* self = game.Instance("obj_stats_control");
    std::string text;
    if (file == 0) {
        game.CallScript("script_save_settings", self);
        text = test_text::ReadFile(game.SaveFolder() + "/settings.ini");
    } else if (file == 1) {
        // A won quick match against the computer, as the game records it at the end of the match.
        game.SetGlobal("quick_game", 1.0);
        game.SetGlobal("game_opponent", "CPU");
        game.SetGlobal("ai_opponent_cfg", 50.0);
        game.SetGlobal("score_green", 1234.0);
        game.SetGlobal("score_red", 56.0);
        game.CallScript("script_statistics_update", self);
        text = test_text::ReadFile(game.SaveFolder() + "/stats.ini");
    } else {
        text = test_text::ReadFile(game.Folder() + "/lang.data");
    }
    std::vector<uint8_t> bytes{uint8_t(file)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}
