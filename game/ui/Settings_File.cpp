// settings.ini in the save area: the player's language, sound, music, touch and full-screen
// switches and the game options (difficulty, length, ball count). Read once at start-up over the
// default_loaded_ globals; written back when the settings or game-options pages are left.
//
// Values out of range do not reach the game: a length other than 0-2 or a ball count other than
// 0-1 reads as its default, a negative difficulty or one that is no number as the default
// difficulty, and the four switches are kept within 0..1 (one that is no number reads as its default).
//
// A settings.ini that is there but cannot be read (no permission, not a regular file, too large to
// hold) is not opened: the game then starts with the defaults, as without a file, and the saves
// leave that file as the player made it.
#include <algorithm>
#include <cmath>

#include "data/IniFile.h"
#include "game/Game_Values.h"
#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
constinit ksl::Code kLoad{"ksl_Script_script_load_settings"};
constinit ksl::Code kSave{"ksl_Script_script_save_settings"};
constinit ksl::Code kSaveOptions{"ksl_Script_script_save_game_options"};
constinit ksl::Code kDocSounds{"ksl_Script_DOC_SOUNDS"};
constexpr const char kFile[] = "settings.ini";

using ksl::Fn;
using ksl::G;

// The index of a whole number 0..count-1 within the runtime's epsilon, or -1.
int Choice(double value, int count) {
    for (int i = 0; i < count; ++i)
        if (ksl::Equal(TypedValue_FromReal(value), double(i))) return i;
    return -1;
}

// A switch read from the file, kept within 0..1; a value that is no number ("nan" written by hand)
// would pass any clamp unchanged, so it reads as the switch's default.
double Switch(const ksl::Value& value, const TypedValue& fallback) {
    const double read = value.Real();
    if (std::isnan(read)) return std::clamp(ksl::Real(fallback), 0.0, 1.0);
    return std::clamp(read, 0.0, 1.0);
}

}  // namespace

bool IniFileOpened() { return CurrentIniFile != nullptr; }

void script_load_settings(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kLoad, self, other);
    bool opened = false;
    auto readReal = [&](const char* section, const char* key, G fallback) {
        if (!opened) return ksl::Value::Of(f.Global(fallback));
        return f.Call(Fn::ini_read_real, {section, key, ksl::Value::Of(f.Global(fallback))});
    };

    f.Line(1);
    f.Call(Fn::ini_open, {kFile});
    opened = IniFileOpened();
    f.Line(2);
    const ksl::Value language =
        opened ? f.Call(Fn::ini_read_string,
                        {"interface", "language", ksl::Value::Of(f.Global(G::default_loaded_language))})
               : ksl::Value::Of(f.Global(G::default_loaded_language));
    f.Line(3);
    ksl::Set(f.Global(G::sound_fx), Switch(readReal("audio", "sound_fx", G::default_loaded_sound_fx), f.Global(G::default_loaded_sound_fx)));
    f.Line(4);
    ksl::Set(f.Global(G::music_fx), Switch(readReal("audio", "music_fx", G::default_loaded_music_fx), f.Global(G::default_loaded_music_fx)));
    f.Line(5);
    ksl::Set(f.Global(G::touch_screen), Switch(readReal("controls", "touch_controls", G::default_loaded_touch_screen), f.Global(G::default_loaded_touch_screen)));
    f.Line(6);
    ksl::Set(f.Global(G::fullscreen), Switch(readReal("controls", "full_screen", G::default_loaded_fullscreen), f.Global(G::default_loaded_fullscreen)));
    f.Line(7);
    ksl::Set(f.Global(G::ai_opponent_cfg), readReal("gameplay", "difficulty", G::default_loaded_ai_difficulty));
    f.Line(8);
    const double length = readReal("gameplay", "length_mode", G::default_loaded_game_mode).Real();
    f.Line(9);
    const double balls = readReal("gameplay", "balls_mode", G::default_loaded_game_balls_mode).Real();
    f.Line(10);
    f.Call(Fn::ini_close);

    f.Line(11);
    ksl::Set(f.Global(G::language), language.IsText() && language.Text() == "ru" ? "ru" : "en");
    f.Line(12);
    int lengthChoice = Choice(length, 3);
    if (lengthChoice < 0) {
        lengthChoice = std::max(0, Choice(ksl::Real(f.Global(G::default_loaded_game_mode)), 3));
        f.Call(Fn::show_debug_message, {"settings.ini: length_mode is not 0, 1 or 2; the default is used"});
    }
    Store(f.Global(G::game_mode), static_cast<MatchLength>(lengthChoice));
    f.Line(13);
    int ballsChoice = Choice(balls, 2);
    if (ballsChoice < 0) {
        ballsChoice = std::max(0, Choice(ksl::Real(f.Global(G::default_loaded_game_balls_mode)), 2));
        f.Call(Fn::show_debug_message, {"settings.ini: balls_mode is not 0 or 1; the default is used"});
    }
    Store(f.Global(G::game_balls_mode), static_cast<BallsMode>(ballsChoice));

    f.Line(14);
    TypedValue& difficulty = f.Global(G::ai_opponent_cfg);
    if (ksl::Less(difficulty, 0)) {
        ksl::Set(difficulty, f.Global(G::default_loaded_ai_difficulty));
        f.Call(Fn::show_debug_message, {"settings.ini: difficulty is negative; the default is used"});
    } else if (std::isnan(ksl::Real(difficulty))) {
        ksl::Set(difficulty, f.Global(G::default_loaded_ai_difficulty));
        f.Call(Fn::show_debug_message, {"settings.ini: difficulty is not a number; the default is used"});
    }
    if (ksl::Equal(difficulty, 0)) {
        Store(f.Global(G::game_opponent), Player::Human);
    } else if (ksl::Greater(difficulty, 0)) {
        Store(f.Global(G::game_opponent), Player::Cpu);
        if (ksl::Equal(difficulty, 1)) {
            ksl::Set(f.Global(G::cpu_stupidity_factor), 0);
        } else if (ksl::Equal(difficulty, 25) || ksl::Equal(difficulty, 50) || ksl::Equal(difficulty, 95)) {
            ksl::Set(f.Global(G::cpu_stupidity_factor), ksl::Real(difficulty) / 100);
        } else {
            ksl::Set(difficulty, f.Global(G::default_loaded_ai_difficulty));
            ksl::Set(f.Global(G::cpu_stupidity_factor), ksl::Real(difficulty) / 100);
        }
    }
}

void script_save_settings(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kSave, self, other);
    auto global = [&](G g) { return ksl::Value::Of(f.Global(g)); };
    f.Line(1);
    f.Call(Fn::ini_open, {kFile});
    if (!IniFileOpened()) return;  // the settings stay this run's own
    f.Line(2);
    f.Call(Fn::ini_write_string, {"interface", "language", global(G::language)});
    f.Line(3);
    f.Call(Fn::ini_write_real, {"audio", "sound_fx", global(G::sound_fx)});
    f.Line(4);
    f.Call(Fn::ini_write_real, {"audio", "music_fx", global(G::music_fx)});
    f.Line(5);
    f.Call(Fn::ini_write_real, {"controls", "touch_controls", global(G::touch_screen)});
    f.Line(6);
    f.Call(Fn::ini_write_real, {"controls", "full_screen", global(G::fullscreen)});
    f.Line(7);
    f.Call(Fn::ini_close);
}

void script_save_game_options(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kSaveOptions, self, other);
    // A mode the game does not know is written as 0.
    // The file keeps a mode as its place in the enum's order.
    auto index = [&](G g, const auto& table) {
        for (const auto& row : table)
            if (Holds(f.Global(g), row.value)) return static_cast<int>(row.value);
        return 0;
    };
    f.Line(1);
    const int length = index(G::game_mode, kMatchLengthTexts);
    f.Line(2);
    const int balls = index(G::game_balls_mode, kBallsModeTexts);
    f.Line(3);
    f.Call(Fn::ini_open, {kFile});
    if (!IniFileOpened()) return;  // the options stay this run's own
    f.Line(4);
    f.Call(Fn::ini_write_real, {"gameplay", "difficulty", ksl::Value::Of(f.Global(G::ai_opponent_cfg))});
    f.Line(5);
    f.Call(Fn::ini_write_real, {"gameplay", "length_mode", length});
    f.Line(6);
    f.Call(Fn::ini_write_real, {"gameplay", "balls_mode", balls});
    f.Line(7);
    f.Call(Fn::ini_close);
}

namespace {

// An empty script: it leaves its caller's result as it was.
void DOC_SOUNDS(CInstance*, CInstance*, TypedValue*, int32_t, TypedValue**) {}

const Binding kBindings[] = {
    Script(kLoad, script_load_settings),
    Script(kSave, script_save_settings),
    Script(kSaveOptions, script_save_game_options),
    Script(kDocSounds, DOC_SOUNDS),
};

}  // namespace

std::span<const Binding> SettingsFileBindings() { return kBindings; }

}  // namespace game
