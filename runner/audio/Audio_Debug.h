// The audio debug display: what the on-screen debug overlay draws at the end
// of a frame when its flag word has bit 16 (one row per playing source of the
// pool) or bit 32 (the selected sync group). This module lays the display out
// as a list of texts and boxes; the overlay draws them with its own font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t AUDIO_DEBUG_SOURCES = 16;
constexpr int32_t AUDIO_DEBUG_SYNC_GROUP = 32;

struct AudioDebugItem {
    enum class Kind { Text, Box };
    Kind kind = Kind::Text;
    float x = 0, y = 0;
    float width = 0, height = 0;  // boxes
    uint32_t colour = 0xFFFFFFFFu;
    bool outlined = false;        // texts drawn with the outline colour 0x0FF00000 behind them
    std::string text;
};

// The overlay's measures: the width of a text in its font, and its line height.
struct AudioDebugFont {
    int32_t (*textWidth)(const char* text) = nullptr;
    int32_t lineHeight = 14;
};

// audio_debug: the overlay shows the source rows (16) or nothing (0); other overlay parts go off.
void Audio_DebugSources(bool on);
// The rows of the playing sources of the pool.
std::vector<AudioDebugItem> Audio_DebugSourceRows(const AudioDebugFont& font);
// The state of the sync group audio_sync_group_debug selected (nothing when none is selected).
std::vector<AudioDebugItem> Audio_DebugSyncGroupText(const AudioDebugFont& font);
