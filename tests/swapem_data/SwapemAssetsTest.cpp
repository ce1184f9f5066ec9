// The game's sprites, backgrounds, fonts, sounds, shaders and rooms against the plan, read back from
// the container the build wrote; and the embedded copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "SwapemFiles.h"
#include "gamedata/swapem/embed/SwapemEmbedded.h"

using namespace swapem_test;

namespace {


// Plan rows: "index name width height originX originY frames mode [left top right bottom]"; a row
// without a box has an automatic box (mode 0) that must be the box of the opaque pixels.
const char* const kSprites[] = {
    "0 spr_arrow 56 56 28 28 1 0",
    "1 spr_arrow_active_halo 156 156 50 50 1 0",
    "2 spr_arrow_black 56 56 28 28 1 0",
    "3 spr_arrow_black_halo 156 156 50 50 1 0",
    "4 spr_arrow_black_remains 84 84 42 42 1 0",
    "5 spr_ball_green_large 198 198 99 99 1 0",
    "6 spr_ball_red_large 198 198 99 99 1 0",
    "7 spr_arrow_black_remains_flash 74 74 37 37 1 0",
    "8 spr_arrow_black_remains_flash2 58 58 29 29 1 0",
    "9 spr_arrow_box 56 56 0 0 1 1 0 0 55 55",
    "10 spr_arrow_box_active 56 56 0 0 1 0",
    "11 spr_arrow_box_black 56 56 0 0 1 1 0 0 55 55",
    "12 spr_arrow_box_pink 56 56 0 0 1 0",
    "13 spr_arrow_box_pink_active 56 56 0 0 1 0",
    "14 spr_arrow_pink_halo 156 156 50 50 1 0",
    "15 spr_ball_blue 66 66 33 33 1 2 6 6 59 59",
    "16 spr_ball_blue_winner 66 66 33 33 1 0",
    "17 spr_ball_red 66 66 33 33 1 2 6 6 59 59",
    "18 spr_ball_red_winner 66 66 33 33 1 0",
    "19 spr_ball_shadow 75 75 41 34 1 0",
    "20 spr_block 56 56 0 0 1 1 0 0 55 55",
    "21 spr_block2 56 56 0 0 1 1 0 0 55 55",
    "22 spr_block3 56 56 0 0 1 1 0 0 55 55",
    "23 spr_block4 56 56 0 0 1 1 0 0 55 55",
    "24 spr_block5 56 56 0 0 1 1 0 0 55 55",
    "25 spr_block6 56 56 0 0 1 1 0 0 55 55",
    "26 spr_bonus_10 56 56 0 0 1 1 0 0 55 55",
    "27 spr_bonus_20 56 56 0 0 1 1 0 0 55 55",
    "28 spr_bonus_30 56 56 0 0 1 1 0 0 55 55",
    "29 spr_bonus_40 56 56 0 0 1 1 0 0 55 55",
    "30 spr_bonus_50 56 56 0 0 1 1 0 0 55 55",
    "31 spr_cross 66 66 33 33 1 0",
    "32 spr_cursor_normal 48 48 0 0 1 0",
    "33 spr_curtains_bottom 1920 194 0 194 1 0",
    "34 spr_curtains_top 1920 194 0 0 1 0",
    "35 spr_dark_cell 56 56 0 0 1 0",
    "36 spr_game_button_look 172 172 86 86 1 2 4 4 167 167",
    "37 spr_game_button_menu 172 172 86 86 1 2 4 4 167 167",
    "38 spr_game_button_power 172 172 86 86 1 2 4 4 167 167",
    "39 spr_google_play_eng 425 128 212 64 1 1 0 0 424 127",
    "40 spr_google_play_rus 425 128 212 64 1 1 0 0 424 127",
    "41 spr_green_arrow_01 56 56 0 0 1 0",
    "42 spr_green_arrow_02 56 56 0 0 1 0",
    "43 spr_green_arrow_03 56 56 0 0 1 0",
    "44 spr_green_arrow_04 56 56 0 0 1 0",
    "45 spr_green_arrow_lite_01 56 56 0 0 1 0",
    "46 spr_green_arrow_lite_02 56 56 0 0 1 0",
    "47 spr_green_arrow_lite_03 56 56 0 0 1 0",
    "48 spr_green_arrow_lite_04 56 56 0 0 1 0",
    "49 spr_grill_burning 56 56 0 0 38 0",
    "50 spr_grill_cell 56 56 0 0 1 2 1 1 54 54",
    "51 spr_lighten_cell_green 64 64 4 4 1 0",
    "52 spr_lighten_cell_hi 64 64 4 4 1 0",
    "53 spr_lighten_cell_opponent_hi 64 64 4 4 1 0",
    "54 spr_lighten_cell_red 64 64 4 4 1 0",
    "55 spr_menu_logo_front 1688 224 844 112 1 0",
    "56 spr_metal_block 56 56 0 0 1 1 0 0 55 55",
    "57 spr_player_green_01 256 256 128 132 1 0",
    "58 spr_player_green_02 256 256 128 132 1 0",
    "59 spr_player_green_03 256 256 128 132 1 0",
    "60 spr_player_green_04 256 256 128 132 1 0",
    "61 spr_player_green_05 256 256 128 132 1 0",
    "62 spr_player_green_06 256 256 128 116 1 0",
    "63 spr_player_green_07 256 256 128 132 1 0",
    "64 spr_player_green_08 256 256 128 132 1 0",
    "65 spr_player_green_09 256 256 128 132 1 0",
    "66 spr_player_green_head 100 100 50 50 1 0",
    "67 spr_player_red_01 256 256 128 132 1 0",
    "68 spr_player_red_02 256 256 128 132 1 0",
    "69 spr_player_red_03 256 256 128 132 1 0",
    "70 spr_player_red_04 256 256 128 132 1 0",
    "71 spr_player_red_05 256 256 128 132 1 0",
    "72 spr_player_red_06 256 256 128 116 1 0",
    "73 spr_player_red_07 256 256 128 132 1 0",
    "74 spr_player_red_08 256 256 128 132 1 0",
    "75 spr_player_red_09 256 256 128 132 1 0",
    "76 spr_player_red_head 100 100 50 50 1 0",
    "77 spr_progress_bar_bg 316 48 2 2 1 0",
    "78 spr_progress_bar_green 296 36 0 0 1 0",
    "79 spr_progress_bar_green_end 4 36 0 0 1 0",
    "80 spr_progress_bar_red 296 36 0 0 1 0",
    "81 spr_progress_bar_red_end 4 36 0 0 1 0",
    "82 spr_pt_shape_disk 128 128 64 64 1 0",
    "83 spr_pt_shape_flare 128 128 64 64 1 0",
    "84 spr_pt_shape_line 128 32 64 16 1 0",
    "85 spr_pt_shape_sphere 128 128 64 64 1 0",
    "86 spr_red_arrow_01 56 56 0 0 1 0",
    "87 spr_red_arrow_02 56 56 0 0 1 0",
    "88 spr_red_arrow_03 56 56 0 0 1 0",
    "89 spr_red_arrow_04 56 56 0 0 1 0",
    "90 spr_red_arrow_lite_01 56 56 0 0 1 0",
    "91 spr_red_arrow_lite_02 56 56 0 0 1 0",
    "92 spr_red_arrow_lite_03 56 56 0 0 1 0",
    "93 spr_red_arrow_lite_04 56 56 0 0 1 0",
    "94 spr_scroll_obj_mask 4 4 0 0 1 1 0 0 3 3",
    "95 spr_selection_blue 66 66 33 33 1 0",
    "96 spr_selection_red 66 66 33 33 1 0",
    "97 spr_selection_sector 148 148 74 74 1 0",
    "98 spr_teleport 140 140 70 70 1 0",
    "99 spr_teleport_clouds1 120 120 60 60 1 0",
    "100 spr_teleport_clouds2 120 120 60 60 1 0",
    "101 spr_teleport_clouds3 120 120 60 60 1 0",
    "102 spr_teleport_clouds4 120 120 60 60 1 0",
    "103 spr_teleport_clouds5 120 120 60 60 1 0",
    "104 spr_teleport_clouds6 120 120 60 60 1 0",
    "105 spr_text_mask 4 4 2 2 1 1 0 0 3 3",
    "106 spr_tile_mask 56 56 0 0 1 1 0 0 55 55",
    "107 spr_tile_shadow 70 70 11 4 1 0",
    "108 spr_tile_shadow_left 70 70 11 4 1 0",
    "109 spr_tile_shadow_right 70 70 11 4 1 0",
    "110 spr_title_bar_corner 32 32 0 0 1 0",
    "111 spr_title_bar_segment 32 32 0 0 1 0",
    "112 spr_touch_down 446 134 7 7 1 1 0 0 445 133",
    "113 spr_touch_left 240 134 7 7 1 1 0 0 239 133",
    "114 spr_touch_right 240 134 7 7 1 1 0 0 239 133",
    "115 spr_white_bg 1922 1082 961 541 1 0 0 0 1921 1081"
};

// Joins four bytes, lowest first: 2C 01 00 00 gives 44 + 1 * 256 = 300. Each byte is widened
// before its shift, as a promoted int would run into its sign bit. The range is not checked: the
// caller must know that b holds at + 4 bytes.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

TEST(SwapemAssets, SpritesMatchThePlanInSizeOriginFramesAndBox) {
    const gamedata::GameData& g = Game();
    // Fatal because the loop uses the table's index on g.sprites, and a shorter list would be read
    // past its end.
    ASSERT_EQ(std::size(kSprites), g.sprites.size());
    for (size_t i = 0; i < std::size(kSprites); ++i) {
        std::istringstream row(kSprites[i]);
        int index, w, h, ox, oy, frames, mode;
        std::string name;
        row >> index >> name >> w >> h >> ox >> oy >> frames >> mode;
        // Checks the table, not the container: a row left out or doubled would compare each later
        // sprite with its neighbour's values.
        ASSERT_EQ(index, int(i));
        ASSERT_TRUE(g.sprites[i]);
        const gamedata::Sprite& s = *g.sprites[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(s.name, name);
        EXPECT_EQ(s.width, w);
        EXPECT_EQ(s.height, h);
        EXPECT_EQ(s.originX, ox);
        EXPECT_EQ(s.originY, oy);
        // In these rows mode 1 goes with a box over the whole picture (0 0 55 55 for 56 by 56),
        // mode 2 with one set in from the edges (1 1 54 54 for the grill cell), and mode 0 with a
        // box found from the pixels, save for the vector sprite.
        EXPECT_EQ(s.bboxMode, mode);
        EXPECT_FALSE(s.precise);
        int left, top, right, bottom;
        if (s.extended) {
            // The one vector sprite: one frame, its size from the bounds (twentieths of a pixel).
            EXPECT_EQ(name, "spr_white_bg");
            EXPECT_EQ(s.kind, 1u);
            EXPECT_EQ(s.vector.frames.size(), size_t(frames));
            // Both horizontal limits come before the vertical ones: 0, 38440, 0, 21640 for 1922 by
            // 1082. Whole numbers of this size are exact in a float, so they can be compared for
            // equality.
            EXPECT_EQ(s.vector.bounds, (std::array<float, 4>{0, float(w * 20), 0, float(h * 20)}));
            EXPECT_TRUE(s.vector.masks.empty());
        } else {
            ASSERT_EQ(s.frames.size(), size_t(frames));
        }
        // A row of eight fields has nothing left, so the first read fails and the box is worked
        // out below. The vector sprite has mode 0 but spells its box out, which keeps it away from
        // the pixel scan.
        if (row >> left >> top >> right >> bottom) {
            EXPECT_EQ(s.bboxLeft, left);
            EXPECT_EQ(s.bboxTop, top);
            EXPECT_EQ(s.bboxRight, right);
            EXPECT_EQ(s.bboxBottom, bottom);
        } else {
            // Automatic box: exactly the opaque pixels of all frames.
            int l = w, t = h, r = -1, b = -1;
            // The box starts inside out, so the first visible pixel sets all four sides, and it
            // grows over all frames together. Any alpha above 0 counts. Alpha is the last of a
            // pixel's four bytes: for pixel (2, 1) of a 56 wide frame it lies at (56 + 2) * 4 + 3
            // = 235.
            for (const gamedata::Image& f : s.frames)
                for (int y = 0; y < f.height; ++y)
                    for (int x = 0; x < f.width; ++x)
                        if (f.rgba[(size_t(y) * f.width + x) * 4 + 3]) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            // r is still -1 when no pixel was visible; the sides would then hold their start
            // values and the comparisons below would mean nothing.
            ASSERT_GE(r, 0) << "a drawn sprite with no visible pixel";
            EXPECT_EQ(s.bboxLeft, l);
            EXPECT_EQ(s.bboxTop, t);
            EXPECT_EQ(s.bboxRight, r);
            EXPECT_EQ(s.bboxBottom, b);
        }
    }
}

TEST(SwapemAssets, CellCornerTestsSeeBoardPiecesButNotGrillCellsOrBalls) {
    // position_empty at a cell's top-left corner (the sprite origin of a board piece) must hit the
    // pieces that block a cell and miss those that do not.
    const gamedata::GameData& g = Game();
    // Finds the sprite by name and asks whether its box holds the cell's corner. spr_arrow_box has
    // origin 0 and box 0 to 55, so it does; the box of spr_grill_cell starts at 1, so the corner
    // misses by one pixel.
    auto coversCorner = [&](const char* name) {
        for (const auto& s : g.sprites)
            if (s && s->name == name) {
                int x = s->originX, y = s->originY;  // the corner relative to the sprite's own pixels
                // Half of a 56 pixel cell is 28. With the ball's origin at 33 the corner falls on
                // pixel 33 - 28 = 5, one short of the box that starts at 6, so a box one pixel
                // larger would make balls block.
                if (std::string(name).rfind("spr_ball_", 0) == 0) x -= 28, y -= 28;  // a ball centred in its cell
                return s->bboxLeft <= x && x <= s->bboxRight && s->bboxTop <= y && y <= s->bboxBottom;
            }
        // Reached only for a name that no sprite has. The failure must be raised here, since the
        // false below is what the EXPECT_FALSE loop wants and a misspelt name would pass there.
        ADD_FAILURE() << name;
        return false;
    };
    for (const char* blocking : {"spr_arrow_box", "spr_arrow_box_black", "spr_block", "spr_metal_block", "spr_bonus_10", "spr_tile_mask"})
        EXPECT_TRUE(coversCorner(blocking)) << blocking;
    for (const char* open : {"spr_grill_cell", "spr_ball_blue", "spr_ball_red"}) EXPECT_FALSE(coversCorner(open)) << open;
}

TEST(SwapemAssets, GrillFireLoopsOver38DistinctFrames) {
    const gamedata::GameData& g = Game();
    const gamedata::Sprite& fire = *g.sprites[49];
    ASSERT_EQ(fire.name, "spr_grill_burning");
    ASSERT_EQ(fire.frames.size(), 38u);
    // The set holds whole pixel buffers, so two frames with the same pixels fall together and the
    // size drops below 38.
    std::set<std::vector<uint8_t>> distinct;
    for (const auto& f : fire.frames) distinct.insert(f.rgba);
    EXPECT_EQ(distinct.size(), 38u);
}

TEST(SwapemAssets, BackgroundsAreFullScreenPictures) {
    const gamedata::GameData& g = Game();
    // In index order, which counts because the rooms refer to a background by this number: 1 has
    // to be bg_menu.
    const char* names[] = {"bg_game_main", "bg_menu"};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(g.backgrounds[i] && g.backgrounds[i]->image);
        EXPECT_EQ(g.backgrounds[i]->name, names[i]);
        EXPECT_EQ(g.backgrounds[i]->image->width, 1920);
        EXPECT_EQ(g.backgrounds[i]->image->height, 1080);
        // Opaque everywhere: a backdrop never shows what lies beneath.
        const auto& px = g.backgrounds[i]->image->rgba;
        // Looks at one pixel in 997, about 2080 of the 2,073,600. p starts on the first pixel's
        // alpha. 997 does not divide the 1920 of a row, so the samples move across the columns and
        // do not run down a few of them. Being fatal, it prints one failure and not thousands.
        for (size_t p = 3; p < px.size(); p += 4 * 997) ASSERT_EQ(px[p], 255) << names[i];
    }
}

TEST(SwapemAssets, FontsHoldTheirIndicesSizesAndGlyphSets) {
    const gamedata::GameData& g = Game();
    struct Want {
        const char* name;
        int size;
        size_t glyphs;
    } want[] = {{"font_hud_points", 40, 165}, {"font_hud_score", 51, 11}, {"font_progress_bar", 26, 165},
                {"font_menu", 70, 165},      {"font_menu_large", 90, 165}, {"font_unused_5", 12, 95},
                {"font_info", 45, 165}};
    for (size_t i = 0; i < std::size(want); ++i) {
        ASSERT_TRUE(g.fonts[i] && g.fonts[i]->image);
        const gamedata::Font& f = *g.fonts[i];
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.name, want[i].name);
        EXPECT_EQ(f.size, want[i].size);
        EXPECT_EQ(f.glyphs.size(), want[i].glyphs);
        EXPECT_EQ(f.charset, 1);
        EXPECT_EQ(f.antiAlias, 2);
        EXPECT_EQ(f.firstChar, 32);
        // The glyphs rise by character, as the loop below checks, so the last one holds the
        // highest code.
        EXPECT_EQ(f.lastChar, f.glyphs.back().character);
        const int lineH = f.glyphs.front().height;
        int inked = 0;
        for (size_t k = 0; k < f.glyphs.size(); ++k) {
            const gamedata::Glyph& gl = f.glyphs[k];
            // Strictly rising, so a character that appears twice fails as well as one out of
            // order.
            if (k) {
                EXPECT_LT(f.glyphs[k - 1].character, gl.character);
            }
            EXPECT_TRUE(gl.kerning.empty());
            EXPECT_EQ(gl.height, lineH);  // every rectangle starts at the line top and is one line high
            EXPECT_GE(gl.x, 0);
            EXPECT_GE(gl.y, 0);
            EXPECT_LE(gl.x + gl.width, f.image->width);
            EXPECT_LE(gl.y + gl.height, f.image->height);
            int alpha = 0;
            for (int y = gl.y; y < gl.y + gl.height; ++y)
                for (int x = gl.x; x < gl.x + gl.width; ++x) alpha += f.image->rgba[(size_t(y) * f.image->width + x) * 4 + 3];
            if (alpha > 0) {
                ++inked;
            } else {
                EXPECT_EQ(gl.character, ' ') << "glyph " << gl.character << " has no ink";
            }
        }
        // With the check above this also makes the space blank: one glyph has no ink, and if the
        // space had some, the count would reach the full number of glyphs.
        EXPECT_EQ(inked, int(f.glyphs.size()) - 1);
    }
    // The digits glyph set is exactly space and 0-9; the text fonts hold Cyrillic.
    std::string digits;
    for (const auto& gl : g.fonts[1]->glyphs) digits += char(gl.character);
    EXPECT_EQ(digits, " 0123456789");
    auto has = [&](size_t font, uint16_t c) {
        for (const auto& gl : g.fonts[font]->glyphs)
            if (gl.character == c) return true;
        return false;
    };
    // Fonts 1 (digits) and 5 are left out. The codes are edges: 0x410 to 0x44F is the unbroken run
    // of Russian letters, 0x401 and 0x451 are the capital and small yo that Unicode keeps outside
    // it, and ~ is the last printable ASCII character.
    for (size_t font : {0u, 2u, 3u, 4u, 6u})
        for (uint16_t c : {uint16_t(0x401), uint16_t(0x410), uint16_t(0x44F), uint16_t(0x451), uint16_t('~')}) EXPECT_TRUE(has(font, c));
}

// A match track that ends makes way for another that fades in over two seconds: each must last a
// minute or more so a match does not hear that seam every few moves, and still be a small file.
TEST(SwapemAssets, EachMatchTrackLastsAMinuteOrMoreAndStaysSmall) {
    for (const char* name : {"snd_music_track_01", "snd_music_track_02", "snd_music_track_03", "snd_music_track_04",
                             "snd_music_track_05"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> ogg = ReadFile(BuildFile(std::string(name) + ".ogg"));
        ASSERT_GT(ogg.size(), 27u);
        // The last page's granule position is the count of samples in the stream.
        const std::string bytes(ogg.begin(), ogg.end());
        const size_t last = bytes.rfind("OggS");
        ASSERT_NE(last, std::string::npos);
        // The granule position takes 8 bytes from offset 6 of the page, so its last byte is at
        // last + 13; the loop below has no other bounds check.
        ASSERT_LE(last + 14, ogg.size());
        uint64_t samples = 0;
        // The lowest byte is stored first, so the loop goes from byte 7 down to 0. F0 5F 28 and
        // five zeros give 0x285FF0 = 2,646,000 samples, which is 60 seconds at 44100 a second, the
        // shortest length that passes.
        for (int i = 7; i >= 0; --i) samples = samples << 8 | ogg[last + 6 + size_t(i)];
        EXPECT_GE(double(samples) / 44100.0, 60.0);
        EXPECT_LT(double(samples) / 44100.0, 90.0);
        EXPECT_LT(ogg.size(), 1000000u);
    }
}

TEST(SwapemAssets, SoundsAreMusicFilesBesideTheProgramAndWaveEffectsInTheContainer) {
    const gamedata::GameData& g = Game();
    // In sound index order: the first six are the music files, and from index 6 on a sound's place
    // also fixes its entry in g.audio.
    const char* names[] = {"snd_music_track_01", "snd_music_track_02", "snd_music_track_03", "snd_music_track_04",
                           "snd_music_track_05", "snd_music_menu", "snd_arrow", "snd_powerbonus", "snd_ball_stop",
                           "snd_ball_wins", "snd_bonus", "snd_pushing", "snd_teleport", "snd_walking", "snd_stone_tap",
                           "snd_ball_to_bonus_pop", "snd_black_arrow", "snd_impact", "snd_power_pickup",
                           "snd_power_bar", "snd_click_press", "snd_click_release", "snd_shutter_photo",
                           "snd_shot_gameover", "snd_intro_whoosh", "snd_sparkle"};
    for (size_t i = 0; i < 26; ++i) {
        ASSERT_TRUE(g.sounds[i]);
        const gamedata::Sound& s = *g.sounds[i];
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(s.name, names[i]);
        EXPECT_EQ(s.group, 0);
        EXPECT_EQ(s.volume, 1.0f);
        if (i < 6) {
            EXPECT_EQ(s.kind, 100);
            EXPECT_EQ(s.audioIndex, -1);
            EXPECT_EQ(s.fileName, std::string(names[i]) + ".ogg");
            std::vector<uint8_t> ogg = ReadFile(BuildFile(s.fileName));
            ASSERT_GT(ogg.size(), 1000u);
            EXPECT_EQ(std::string(ogg.begin(), ogg.begin() + 4), "OggS");
            // The first page carries the codec's identification packet. After 27 header bytes, a
            // one byte segment table and the packet's type byte, the word stands at 29 to 34, well
            // within these 64 bytes.
            EXPECT_NE(std::string(ogg.begin(), ogg.begin() + 64).find("vorbis"), std::string::npos);
        } else {
            EXPECT_EQ(s.kind, 101);
            // Effects count from 0 after the six music files: snd_arrow at 6 takes entry 0,
            // snd_sparkle at 25 takes entry 19.
            EXPECT_EQ(s.audioIndex, int(i) - 6);
            ASSERT_TRUE(g.audio[i - 6]);
            const std::vector<uint8_t>& w = *g.audio[i - 6];
            // The header of a plain wave file has 44 bytes. The fixed offsets below lie inside it,
            // and more than 44 means there are samples too.
            ASSERT_GT(w.size(), 44u);
            EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
            // Takes the form type at 8 and the first chunk's tag at 12 in one go, so no other
            // chunk may come before the format; the offsets from 20 on depend on that.
            EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
            EXPECT_EQ(U32(w, 4), w.size() - 8);
            EXPECT_EQ(w[20] | w[21] << 8, 1);  // PCM
            EXPECT_EQ(w[22] | w[23] << 8, 1);  // mono
            EXPECT_EQ(U32(w, 24), 44100u);
            EXPECT_EQ(w[34] | w[35] << 8, 16);
            // The sample data must run from byte 44 to the end of the file; a further chunk after
            // it would make the two differ.
            EXPECT_EQ(U32(w, 40), w.size() - 44);
            // Effects are short; the release click waits for the press click, so that one is tiny.
            double seconds = double(w.size() - 44) / 2 / 44100;
            // At two bytes a sample in one channel, 1.5 seconds are 132,300 bytes of data.
            EXPECT_LT(seconds, 1.5);
            if (s.name == "snd_click_press") {
                EXPECT_LT(seconds, 0.05);
            }
        }
    }
}

TEST(SwapemAssets, ShadersNameTheirAttributesAndSources) {
    const gamedata::GameData& g = Game();
    const char* names[] = {"shader_bloom", "shader_unused_1", "shader_bw"};
    for (size_t i = 0; i < 3; ++i) {
        const gamedata::Shader& s = *g.shaders[i];
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(s.name, names[i]);
        EXPECT_EQ(s.type, 1u);
        EXPECT_TRUE(s.extended);
        EXPECT_EQ(s.version, 2u);
        for (int slot = 0; slot < 6; ++slot) ASSERT_TRUE(s.sources[size_t(slot)]) << slot;
        // With position 0, rfind tries only the start of the text, so this is a prefix test: the
        // version line must come first.
        EXPECT_EQ(s.sources[gamedata::Shader::GlslVertex]->rfind("#version 330 core", 0), 0u);
        bool colour = std::find(s.attributes.begin(), s.attributes.end(), "in_Colour") != s.attributes.end();
        EXPECT_EQ(colour, i != 0);  // only the bloom shader does without vertex colours
        // The attribute list and the vertex source must agree: an attribute listed but absent from
        // the source, or the other way round, fails here.
        EXPECT_EQ(s.sources[gamedata::Shader::GlslVertex]->find("in_Colour") != std::string::npos, colour);
    }
    const std::string& bloom = *g.shaders[0]->sources[gamedata::Shader::GlslFragment];
    EXPECT_NE(bloom.find("uniform float intensity"), std::string::npos);
    EXPECT_NE(bloom.find("uniform float blurSize"), std::string::npos);
    // The weights are matched as text, so 0.4390 in place of 0.439 would fail though the value is
    // the same.
    EXPECT_NE(g.shaders[2]->sources[gamedata::Shader::GlslFragment]->find("0.439, 0.457, 0.104"), std::string::npos);
}

TEST(SwapemAssets, RoomsPlaceTheirControllerAndOnlyTheMatchUsesViews) {
    const gamedata::GameData& g = Game();
    // background is the index shown by the room's first background layer, with -1 for none.
    struct Want {
        const char* room;
        const char* object;
        int x, y, background;
    } want[] = {{"room_init", "obj_main_init", 24, 24, -1},
                {"room_menu", "obj_menu_control", 48, 24, 1},
                {"room_interstitial", "obj_room_interstitial_control", 24, 24, 1},
                {"room_advertise_self", "obj_intro_conrol", 24, 24, 1},
                {"room_game", "obj_main_control", 24, 24, -1},
                {"room_gameover", "obj_gameover_control", 24, 24, 1},
                {"room_rules", "obj_rules_control", 0, 0, 1},
                {"room_credits", "obj_credits_control", 0, 0, 1},
                {"room_stats", "obj_stats_control", 24, 24, 1}};
    for (size_t i = 0; i < std::size(want); ++i) {
        const gamedata::Room& r = *g.rooms[i];
        SCOPED_TRACE(want[i].room);
        EXPECT_EQ(r.name, want[i].room);
        EXPECT_EQ(r.width, 1920u);
        EXPECT_EQ(r.height, 1080u);
        EXPECT_EQ(r.speed, 60u);
        EXPECT_FALSE(r.persistent);
        EXPECT_EQ(r.flags & 1, std::string(want[i].room) == "room_game" ? 1 : 0);
        // The first view is filled in for each room, also where bit 0 of the flags leaves views
        // off.
        EXPECT_TRUE(r.views[0].visible);
        EXPECT_EQ(r.views[0].viewWidth, 1920);
        EXPECT_EQ(r.views[0].portHeight, 1080);
        ASSERT_EQ(r.instances.size(), 1u);
        // The instance stores an object index, which is turned into a name here, so a shifted
        // object table fails even if the number stays the same.
        EXPECT_EQ(g.objects[size_t(r.instances[0].object)]->name, want[i].object);
        EXPECT_EQ(r.instances[0].x, want[i].x);
        EXPECT_EQ(r.instances[0].y, want[i].y);
        // Ids run on through the rooms in order, from 100000 for room_init to 100008 for
        // room_stats, so a room put in between renumbers all that follow.
        EXPECT_EQ(r.instances[0].id, 100000 + int(i));
        EXPECT_EQ(r.instances[0].creationCode, -1);
        EXPECT_EQ(r.backgrounds[0].visible, want[i].background >= 0);
        if (want[i].background >= 0) {
            EXPECT_EQ(r.backgrounds[0].index, want[i].background);
            EXPECT_TRUE(r.backgrounds[0].tileH && r.backgrounds[0].tileV);
        }
        EXPECT_FALSE(r.physics);
        EXPECT_TRUE(r.tiles.empty());
    }
}

TEST(SwapemAssets, EmbeddedContainerIsTheFileTheBuildWrote) {
    const std::vector<uint8_t>& file = ContainerBytes();
    // Fatal because memcmp reads file.size() bytes from the embedded data, and a smaller copy
    // would be read past its end.
    ASSERT_EQ(swapem::EmbeddedContainerSize(), file.size());
    EXPECT_EQ(std::memcmp(swapem::EmbeddedContainerData(), file.data(), file.size()), 0);
    // The game's writable copy too (no game has run in this process to patch it), in its own memory.
    EXPECT_EQ(std::memcmp(swapem::EmbeddedContainerWritable(), file.data(), file.size()), 0);
    // Equal bytes would also come from one block handed out twice. The addresses must differ so
    // that a patch to the writable copy leaves the constant one as the file has it.
    EXPECT_NE(swapem::EmbeddedContainerWritable(), swapem::EmbeddedContainerData());
}
