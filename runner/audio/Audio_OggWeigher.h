// Weighing a sound's Ogg Vorbis bytes before the decoder is given them, once a sound: the
// verdict (whether the decoder may open them, and the index of their pages), kept with the sound,
// and the weigher that makes it for the game's thread, which never weighs itself (a long file's
// weighing reads every page): ahead of a stream's first use on a thread of its own, and, when the
// game's thread asks before the answer is known, at once on a thread of the ask's own, so that the
// game's thread waits for no other file's weighing. A stream thread's opener weighs what it opens
// itself, through the handle its decoder is then given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Hook.h"
#include "platform/audio/Platform_OggIndex.h"

class OggDecoder;
class CSoundAsset;

// The answer of a weighing: whether the bytes may be opened, and the index of their pages.
struct OggVerdict {
    bool fits = false;
    std::string refusal;
    // The pages a reading in order finds and the links among them: every decoder of the bytes reads,
    // seeks and measures by it, and never reads a byte that is no page (a hole of damage, a tag
    // between links, megabytes of anything after the last page).
    std::shared_ptr<const OggIndex> index;
};

// Weighs bytes in memory now, on the calling thread (a whole decode). Once `giveUp` answers true
// (asked before each block of the bytes) the weighing ends there, and its verdict is no answer.
OggVerdict OggWeigher_WeighBytes(const uint8_t* bytes, size_t length, const char* name,
                                 const std::function<bool()>& giveUp = nullptr);

// Opens the sound's stream in a decoder: 0, or -1 with the reason in `error`.
// `mayWeigh`: the caller is a worker thread, which weighs bytes not weighed
// yet itself; the game's thread (a probe, or the streams' passes where the
// game's clock pumps them) has the weigher do it. Once `giveUp` answers true
// (asked on the calling thread as the weighing reads, and while it waits for
// another thread's weighing of the sound) the weighing or the wait ends at
// once, and the opening with -1: what it read is kept neither as the sound's
// weighing nor as its length. The decoding library's own opening of the
// bytes ends early only where the decoder is told so (OggDecoder::GiveUpWhen),
// and is then no answer either.
int OggWeigher_OpenStream(OggDecoder& decoder, const CSoundAsset* sound, std::string& error, bool mayWeigh,
                          const std::function<bool()>& giveUp = nullptr);

// A sound's length, as the index of its weighed bytes counts it.
struct OggLength {
    int32_t rate = 0;
    int32_t channels = 0;
    int64_t samples = -1;  // unknown
};
// The sound's length from its weighing, waited for on the weigher when it is not known yet; false,
// with the reason on the console, when the sound is refused or cannot be opened.
bool OggWeigher_Length(CSoundAsset* sound, OggLength& out);

// Gives up a weighing under way and ends the weigher's thread (started again on the next use).
void OggWeigher_Quit();

// Called on the thread that weighs a sound's Ogg bytes, once a weighing (the
// file or sound name): lets a test count the weighings and see their threads.
extern Hook<void(const char* name)> g_OggWeighingObserver;
// Has the weigher weigh a stream's file ahead of its first play or probe, off the game's thread.
void Audio_WeighStreamAhead(CSoundAsset* sound, const std::string& path);
// The sound goes (a stream destroyed, a record freed): its weighing made ahead leaves the weigher's
// queue now, or is given up at its next read when under way.
void Audio_DropWeighingAhead(CSoundAsset* sound);
