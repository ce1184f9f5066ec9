// Sound mixed by a run's own clock. A run with a fixed step time (the test harness, the replay
// player) that played on a device running by the wall clock would see a sound end after however
// many steps the machine ran meanwhile, and the game asks audio_is_playing (a click waits for the
// one before, the music starts the next track when one ends). Such a run opens a loopback device
// and mixes it here after each step: exactly the step's time of frames, the fractions carried on,
// so a sound lasts the same number of steps on any machine. Its streams are served here too
// (Audio_SetStreamsPumped).
#pragma once

#include <cstdint>

constexpr int32_t AUDIO_STEPPED_MIX_RATE = 44100;

// The mixed time back to 0 (a new run).
void Audio_ResetSteppedMix();
// One step of `micros`: the streams take what the step posted, the loopback device mixes the
// step's frames, and the streams refill what the mixing used up. Nothing without a loopback device.
void Audio_MixSteppedTime(int64_t micros);
