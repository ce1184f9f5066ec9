// The game's backgrounds, fonts, sounds, shaders, rooms and extension functions.
//
// Choices recorded here (where the game's own description leaves a value open):
// - bg_game_main is 1920x1080 (it is always drawn stretched to that size); backgrounds are smooth;
// - font_hud_points takes index 0 at size 40, and index 5 holds font_unused_5 (size 12, ASCII): the
//   container holds seven fonts and font_info must stay at index 6. Every font is DejaVu Sans Bold
//   but font_info and font_unused_5 (DejaVu Sans). The size field is in points at 72 dots per inch,
//   the convention of fonts added at run time, so a size is also the pixel size of the em;
// - sounds 7-12 and 14 hold the seven effects that stop-all silences, in its stop order; 16 and
//   20-25 the effects it leaves playing. Effects are 16-bit mono 44.1 kHz WAVE data, gain 1.0, AUDO
//   record = sound index - 6; music tracks are "<name>.ogg" beside the program;
// - shader_bloom is 0 (the one shader without in_Colour), 1 is a pass-through placeholder, and
//   shader_bw is 2;
// - front-end rooms show bg_menu tiled from (0,0); room_init and room_game have no background; the
//   controllers of rooms 2, 6 and 7 stand at (24,24), (0,0) and (0,0); captions are empty, room
//   colour black, instance ids 100000 + room index;
// - the extension functions 10 and 11 are GoogleMobileAds_Unused10 and GoogleMobileAds_Unused11.
#include "gamedata/swapem/SwapemTables.h"

namespace swapem {

const std::vector<BackgroundRow>& Backgrounds() {
    static const std::vector<BackgroundRow> rows = {
        {"bg_game_main", 1920, 1080},  // 0: the board, drawn stretched into the board surface
        {"bg_menu", 1920, 1080},       // 1: the front-end backdrop
    };
    return rows;
}

const std::vector<FontRow>& Fonts() {
    static const std::vector<FontRow> rows = {
        {"font_hud_points", 40, true, GlyphSet::Texts},    // 0: rising score and power pop-ups
        {"font_hud_score", 51, true, GlyphSet::Digits},    // 1: HUD score digits
        {"font_progress_bar", 26, true, GlyphSet::Texts},  // 2: power-ready text on the bars
        {"font_menu", 70, true, GlyphSet::Texts},          // 3: captions, titles, HUD titles
        {"font_menu_large", 90, true, GlyphSet::Texts},    // 4: game-over headline
        {"font_unused_5", 12, false, GlyphSet::Ascii},     // 5: placeholder
        {"font_info", 45, false, GlyphSet::Texts},         // 6: rules, credits, statistics
    };
    return rows;
}

const std::vector<SoundRow>& Sounds() {
    static const std::vector<SoundRow> rows = {
        {"snd_music_track_01", true},  // 0
        {"snd_music_track_02", true},  // 1
        {"snd_music_track_03", true},  // 2
        {"snd_music_track_04", true},  // 3
        {"snd_music_track_05", true},  // 4
        {"snd_music_menu", true},      // 5 (played looping)
        {"snd_arrow", false},          // 6
        {"snd_powerbonus", false},     // 7
        {"snd_ball_stop", false},      // 8
        {"snd_ball_wins", false},      // 9
        {"snd_bonus", false},          // 10
        {"snd_pushing", false},        // 11
        {"snd_teleport", false},       // 12
        {"snd_walking", false},        // 13 (the one looping effect)
        {"snd_stone_tap", false},      // 14
        {"snd_ball_to_bonus_pop", false},  // 15
        {"snd_black_arrow", false},    // 16
        {"snd_impact", false},         // 17
        {"snd_power_pickup", false},   // 18
        {"snd_power_bar", false},      // 19
        {"snd_click_press", false},    // 20
        {"snd_click_release", false},  // 21
        {"snd_shutter_photo", false},  // 22
        {"snd_shot_gameover", false},  // 23
        {"snd_intro_whoosh", false},   // 24
        {"snd_sparkle", false},        // 25
    };
    return rows;
}

std::string SoundFileName(const SoundRow& row) { return std::string(row.name) + (row.music ? ".ogg" : ".wav"); }

const std::vector<ShaderRow>& Shaders() {
    static const std::vector<ShaderRow> rows = {
        {"shader_bloom", false},    // 0: glow of the HUD surface (uniforms intensity, blurSize)
        {"shader_unused_1", true},  // 1: pass-through placeholder
        {"shader_bw", true},        // 2: greyscale pause picture
    };
    return rows;
}

const std::vector<RoomRow>& Rooms() {
    // name, background, views enabled, placed object, x, y, creation code
    static const std::vector<RoomRow> rows = {
        {"room_init", "", false, "obj_main_init", 24, 24, true},
        {"room_menu", "bg_menu", false, "obj_menu_control", 48, 24, false},
        {"room_interstitial", "bg_menu", false, "obj_room_interstitial_control", 24, 24, false},
        {"room_advertise_self", "bg_menu", false, "obj_intro_conrol", 24, 24, false},
        {"room_game", "", true, "obj_main_control", 24, 24, false},
        {"room_gameover", "bg_menu", false, "obj_gameover_control", 24, 24, false},
        {"room_rules", "bg_menu", false, "obj_rules_control", 0, 0, false},
        {"room_credits", "bg_menu", false, "obj_credits_control", 0, 0, false},
        {"room_stats", "bg_menu", false, "obj_stats_control", 24, 24, false},
    };
    return rows;
}

const std::vector<ExtensionFunctionRow>& ExtensionFunctions() {
    static const std::vector<ExtensionFunctionRow> rows = {
        {"GoogleMobileAds_Init", {1}, 2},
        {"GoogleMobileAds_LoadInterstitial", {}, 2},
        {"GoogleMobileAds_InterstitialStatus", {}, 1},
        {"GoogleMobileAds_ShowInterstitial", {}, 2},
        {"GoogleMobileAds_AddBannerAt", {1, 2, 2, 2}, 2},
        {"GoogleMobileAds_RemoveBanner", {}, 2},
        {"GoogleMobileAds_MoveBanner", {2, 2}, 2},
        {"GoogleMobileAds_BannerGetWidth", {}, 2},
        {"GoogleMobileAds_BannerGetHeight", {}, 2},
        {"GoogleMobileAds_Unused10", {}, 2},
        {"GoogleMobileAds_Unused11", {}, 2},
    };
    return rows;
}

}  // namespace swapem
