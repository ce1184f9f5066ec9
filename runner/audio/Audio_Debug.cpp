/*
 * Turns the current state of the audio engine into lists of texts and boxes for the debug overlay.
 * One list has a row for each playing source with its numbers, its queued buffers and a marker at
 * the play position in the first buffer. The other describes the selected sync group: a heading,
 * its queued buffers and a line per member. Both read the device and engine afresh on each call
 * and keep nothing between calls, so an item shows the values at the moment it was built.
 * Positions are worked out from the line height and text widths the caller supplies.
 */
#include "audio/Audio_Debug.h"

#include <cstdio>

#include "audio/Audio_Engine.h"
#include "audio/Audio_SyncGroup.h"
#include "core/RunSettings.h"
#include "platform/audio/Platform_Audio.h"

namespace {

constexpr float kTop = 100.0f;
constexpr float kBoxWidth = 100.0f;
constexpr float kBoxStep = 105.0f;
constexpr uint32_t kMarkerColour = 0xff0000ffu;

AudioDebugItem Text(float x, float y, uint32_t colour, bool outlined, const char* text) {
    AudioDebugItem item;
    item.x = x;
    item.y = y;
    item.colour = colour;
    item.outlined = outlined;
    item.text = text;
    return item;
}

AudioDebugItem Box(float x, float y, float width, float height, uint32_t colour) {
    AudioDebugItem item;
    item.kind = AudioDebugItem::Kind::Box;
    item.x = x;
    item.y = y;
    item.width = width;
    item.height = height;
    item.colour = colour;
    return item;
}

int32_t Width(const AudioDebugFont& font, const char* text) {
    // Without a measuring function every width is 0, so the columns that depend on widths fall on
    // top of one another but the rows are still built.
    return font.textWidth != nullptr ? font.textWidth(text) : 0;
}

}  // namespace

// Assigns the whole flag word, which is why other overlay parts go off and why `false` also clears
// the sync group display.
void Audio_DebugSources(bool on) { g_DebugOverlayFlags = on ? AUDIO_DEBUG_SOURCES : 0; }

std::vector<AudioDebugItem> Audio_DebugSourceRows(const AudioDebugFont& font) {
    std::vector<AudioDebugItem> items;
    const float w3 = static_cast<float>(Width(font, "MMM"));
    const float w5 = static_cast<float>(Width(font, "MMMMM"));
    const float w8 = static_cast<float>(Width(font, "MMMMMMMM"));
    const float line = static_cast<float>(font.lineHeight);
    float y = kTop;
    char text[64];
    for (int32_t s = 0; s < Audio_SourceCount(); ++s) {
        const uint32_t source = Audio_SourceName(s);
        // Skipping happens before y moves on, so the rows of playing sources stay packed without
        // gaps for the silent ones.
        if (PlatformAudio_SourceState(source) != SourceState::Playing) continue;
        const int32_t processed = PlatformAudio_SourceProcessed(source);
        const int32_t queued = PlatformAudio_SourceQueued(source);
        const int32_t offset = PlatformAudio_SourceSampleOffset(source);
        const uint32_t buffer = PlatformAudio_SourceGetBuffer(source);
        // Each x adds the widths of the columns before it, measured in the letter M. The gain is
        // shown multiplied by 65536, so a gain of 0.5 reads 32768, and the sample offset is shown
        // in hexadecimal.
        const struct {
            float x;
            const char* format;
            long long value;
        } columns[] = {{10.0f, "%d", source},
                       {w8 + 10.0f, "%d", buffer},
                       {w8 + 10.0f + w8, "%d", processed},
                       {w8 + 10.0f + w8 + w3, "%d", queued},
                       {w8 + 10.0f + w8 + w3 + w3,
                        "%d", static_cast<long long>(PlatformAudio_SourceGetGain(source) * 65536.0f)},
                       {w8 + 10.0f + w8 + w3 + w3 + w5, "%08x", offset}};
        for (const auto& column : columns) {
            std::snprintf(text, sizeof text, column.format, static_cast<int>(column.value));
            items.push_back(Text(column.x, y, 0xFFFFFFFFu, true, text));
        }
        int32_t bytes = 0, channels = 0, bits = 0, rate = 0;
        PlatformAudio_BufferInfo(buffer, &bytes, &channels, &bits, &rate);
        float x = columns[5].x + w8;
        for (int32_t j = 0; j < queued; ++j, x += kBoxStep) {
            items.push_back(Box(x, y, kBoxWidth, line, 0xFFFFFFFFu));
            std::snprintf(text, sizeof text, "%d", j);
            items.push_back(Text(x + 40.0f, y, kMarkerColour, false, text));
            // The offset counts sample frames, so it is scaled by the frame size in bytes. At
            // offset 11025 in a 176400-byte buffer of 16-bit stereo, 11025 * 100 * 2 * 2 / 176400
            // puts the marker 25 units into the 100-unit box. An empty buffer gets no marker,
            // which avoids a division by zero.
            if (j == 0 && bytes > 0)
                items.push_back(Box(x + static_cast<float>(offset) * kBoxWidth * (bits / 8) * channels / bytes, y,
                                    1.0f, line, kMarkerColour));
        }
        y += line;
    }
    return items;
}

std::vector<AudioDebugItem> Audio_DebugSyncGroupText(const AudioDebugFont& font) {
    std::vector<AudioDebugItem> items;
    const int32_t index = Audio_SyncGroupDebugIndex();
    // An index of -1 gives no items at all, while an index whose group is gone still gives the
    // line with the slot count.
    if (index == -1) return items;
    const float line = static_cast<float>(font.lineHeight);
    char text[512];
    OggSyncThread* group = Audio_GetSyncGroup(index);
    if (group == nullptr) {
        std::snprintf(text, sizeof text, "Audio Sync Count %d", Audio_SyncGroupSlots());
        items.push_back(Text(10.0f, kTop, 0xFFFFFFFFu, false, text));
        return items;
    }
    std::snprintf(text, sizeof text, "Audio Sync Count %d Debug %d, %d channels, %d fails", Audio_SyncGroupSlots(),
                  index, group->MemberCount(), group->Restarts());
    items.push_back(Text(10.0f, kTop, 0xFFFFFFFFu, false, text));

    CSoundAsset* first = const_cast<CSoundAsset*>(group->MemberSound(0));
    const int32_t firstChannels = first != nullptr ? first->channels : 1;
    const uint32_t source = group->Source();
    const int32_t queued = PlatformAudio_SourceQueued(source);
    const int32_t offset = PlatformAudio_SourceSampleOffset(source);
    // With a line height of 14 the heading is at 100, the boxes at 128, the queue count at 142 and
    // the members start at 170.
    float y = kTop + 2 * line;
    for (int32_t j = 0; j < queued; ++j) {
        const float x = 10.0f + kBoxStep * j;
        items.push_back(Box(x, y, kBoxWidth, line, 0xFFFFFFFFu));
        // The marker takes two bytes per sample and the first member's channel count, and measures
        // against SYNC_MIX_BYTES as the size of the buffer.
        if (j == 0)
            items.push_back(Box(10.0f + static_cast<float>(offset) * kBoxWidth * 2 * firstChannels / SYNC_MIX_BYTES, y,
                                1.0f, line, kMarkerColour));
    }
    std::snprintf(text, sizeof text, "%d buffers queued", queued);
    items.push_back(Text(10.0f, y + line, 0xFFFFFFFFu, false, text));

    const SourceState state = PlatformAudio_SourceState(source);
    const int64_t mixPosition = group->MixPosition();
    y += 3 * line;
    for (int32_t m = 0; m < group->MemberCount(); ++m, y += line) {
        CSoundAsset* sound = const_cast<CSoundAsset*>(group->MemberSound(m));
        // A sample rate below 1 means the sound's format has not been read yet, so it is fetched
        // before the row prints it.
        if (sound != nullptr && sound->sampleRate < 1) Audio_Streamer().GetSoundInfo(sound);
        // The mix position keeps growing while members repeat, so the remainder is the place
        // within this member: position 250000 with length 100000 shows 50000. A length of 0 shows
        // 0 and skips the division.
        const int64_t length = group->MemberLength(m);
        const long long samples = sound != nullptr && state != SourceState::Initial ? sound->samples : 0;
        std::snprintf(text, sizeof text, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", m,
                      sound != nullptr ? sound->fileName.c_str() : "NULL", samples, sound != nullptr ? sound->channels : 1,
                      sound != nullptr ? sound->sampleRate : 44100, static_cast<long long>(length),
                      static_cast<long long>(length > 0 ? mixPosition % length : 0));
        // Gain picks the colour only while the source plays. The other three states replace it, so
        // a loud member of a paused group still shows the paused colour.
        uint32_t colour = sound != nullptr && sound->gain > 0.01f ? 0xff00ff00u : 0xff0000ffu;
        if (state == SourceState::Initial) colour = 0xff00ffffu;
        else if (state == SourceState::Paused) colour = 0xffff0000u;
        else if (state == SourceState::Stopped) colour = 0xffff00ffu;
        items.push_back(Text(10.0f, y, colour, false, text));
    }
    return items;
}
