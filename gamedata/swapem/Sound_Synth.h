// The game's sound effects and music, synthesised at build time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swapem {

constexpr int32_t kSampleRate = 44100;

// Samples (-1..1, mono, 44.1 kHz) of a sound effect by its sound name; std::invalid_argument for a
// name without a recipe.
std::vector<float> SynthEffect(const std::string& name);
// A music track by its sound name, ending where it began: the menu's is a short loop, each match track
// a minute or more.
std::vector<float> SynthMusic(const std::string& name);

// A RIFF "WAVE" file: 16-bit PCM, mono.
std::vector<uint8_t> WaveFile(const std::vector<float>& samples, int32_t rate);
// An Ogg Vorbis file (mono, quality ~0.4) with a fixed stream serial, so equal input gives equal bytes.
std::vector<uint8_t> EncodeVorbis(const std::vector<float>& samples, int32_t rate, int32_t serial);
// The same of interleaved samples of `channels` channels at a quality of -0.1 to 1.0 (the command-line
// encoders' -1 to 10); throws when libvorbisenc refuses the mode.
std::vector<uint8_t> EncodeVorbisMode(const std::vector<float>& samples, int32_t channels, int32_t rate, float quality,
                                      int32_t serial);

}  // namespace swapem
