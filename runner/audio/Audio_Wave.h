// RIFF WAVE images in memory: the PCM samples and their format, every chunk
// checked against the image's length.
#pragma once

#include <cstdint>

struct WaveData {
    const uint8_t* samples = nullptr;
    uint32_t bytes = 0;
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t rate = 0;
};

// False with the reason in `why` for an image that is not 8- or 16-bit PCM
// with one or two channels, or whose chunks do not fit in it.
bool Wave_Parse(const uint8_t* data, uint32_t size, WaveData* out, const char** why);
