// Ogg Vorbis files, as the game ships or downloads them: decoded whole (as a
// sound decoded when prepared), and read in pieces with seeks in between (as
// a stream thread plays and seeks, once the weighing of every link's
// codebooks lets the bytes through). A stream either is refused at open or
// gives whole 16-bit frames, and nothing is reserved past what it decodes and
// what its size makes plausible.
#include <algorithm>
#include <string>

#include "FuzzTargets.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_OggBounds.h"
#include "platform/audio/Platform_Ogg.h"

int Fuzz_Ogg(const uint8_t* data, size_t size) {
    OggPcm pcm;
    if (Ogg_DecodeWhole(data, size, "fuzz.ogg", pcm, nullptr)) {
        FuzzCheck(pcm.samples.size() % (pcm.channels == 1 ? 2u : 4u) == 0, "a whole decode of part of a frame");
        FuzzCheck(pcm.samples.capacity() <= std::max<size_t>(2 * pcm.samples.size() + 65536, 16 * size),
                  "a whole decode reserved past its data and its file's size");
    }
    // The decoder is given only what a stream thread gives it: the index of
    // bytes whose every link's codebooks the weighing lets through.
    const OggSetupWeight weight = OggBounds_WeighSetups(data, size);
    if (weight.tooManyLinks || weight.tooSlowToRead ||
        !OggBounds_SetupFits(weight.tableBytes, int64_t(weight.index->pageBytes)))
        return 0;
    OggDecoder decoder;
    if (decoder.OpenMemory(data, size, weight.index) != 0) return 0;
    const int64_t total = decoder.TotalSamples();
    char piece[OGG_HALF_BYTES];
    // A bounded number of pieces, with the seeks of a playing stream between them.
    for (int round = 0; round < 8; ++round) {
        if (decoder.Read(piece, sizeof piece) <= 0) break;
        switch (round % 4) {
            case 1: decoder.TimeSeekMs(50 * round); break;
            case 2: decoder.PcmSeek(total > 0 ? total / 2 : 0); break;
            case 3: decoder.RawSeek(0); break;
            default: break;
        }
    }
    return 0;
}
