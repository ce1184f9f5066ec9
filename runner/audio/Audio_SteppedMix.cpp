/*
 * Turns a run's steps of time into whole frames rendered on the loopback device, keeping running
 * totals so that rounding losses do not add up.
 */
#include "audio/Audio_SteppedMix.h"

#include <vector>

#include "audio/Audio_Ogg.h"
#include "platform/audio/Platform_Audio.h"

namespace {

struct SteppedMix {
    int64_t micros = 0;  // the time mixed since the reset
    int64_t frames = 0;  // the frames mixed since the reset
    std::vector<int16_t> buffer;
};
SteppedMix g_SteppedMix;

}  // namespace

void Audio_ResetSteppedMix() {
    g_SteppedMix.micros = 0;
    g_SteppedMix.frames = 0;
}

void Audio_MixSteppedTime(int64_t micros) {
    if (!PlatformAudio_IsLoopback()) return;
    SteppedMix& mix = g_SteppedMix;
    Audio_PumpStreams();
    mix.micros += micros;
    // Taken from the total: with steps of 16666 microseconds the first gives 734 frames, the
    // second 1469 - 734 = 735.
    const int64_t due = mix.micros * AUDIO_STEPPED_MIX_RATE / 1'000'000;
    const int32_t frames = static_cast<int32_t>(due - mix.frames);
    if (frames > 0) {
        mix.buffer.resize(static_cast<size_t>(frames) * 2);
        PlatformAudio_RenderLoopback(mix.buffer.data(), frames);
        mix.frames = due;
    }
    Audio_PumpStreams();
}
