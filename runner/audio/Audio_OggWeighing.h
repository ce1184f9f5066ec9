// What weighing a sound's Ogg Vorbis bytes found, kept with the sound
// (CSoundAsset::oggWeighing) so that a stream is weighed once however often it
// plays or is asked for its length, and never on the game's thread: the
// weighing reads every page of the bytes, which for a long file takes a large
// part of a second (Audio_Ogg.cpp weighs, and keeps the answer here).
//
// The answer is of one file, known again by its identity at the open (device,
// file number, size, modification and change times): a file changed or
// replaced since is weighed again, even when its modification time was put
// back (the change time is the system's own). For bytes in memory it is of their address and
// length, forgotten when the sound is given new bytes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/Platform_OggIndex.h"
#include "platform/system/Platform_Files.h"

struct OggWeighing {
    std::mutex lock;
    std::condition_variable settled;  // a weighing ended (or was given up)
    // Everything below is guarded by the lock.
    bool busy = false;   // a thread weighs the sound now: others wait for its answer
    bool known = false;  // the answer below is of `file`, or of `bytes` and `length`
    PlatformFileInfo file;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    bool fits = false;       // else `refusal` says why, in the console's words
    std::string refusal;
    std::shared_ptr<const OggIndex> index;  // the pages and links found, shared by every decoder of the bytes
    // The sound's length for a probe on the game's thread, from the index (no decoder is opened for it).
    bool described = false;
    std::string openError;   // why a decoder would not open them ("" when it would)
    int32_t rate = 0;
    int32_t channels = 0;
    int64_t samples = -1;

    // The sound is gone (a stream destroyed, a record freed): a weighing made ahead of its use is
    // dropped before its turn, or given up under way. Not guarded by the lock.
    std::atomic<bool> gone{false};

    // Forgets the answer (the sound's bytes changed).
    void Forget() {
        std::lock_guard<std::mutex> hold(lock);
        known = false;
        described = false;
    }
};
