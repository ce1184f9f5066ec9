// Streaming of Ogg Vorbis sounds: four worker threads, each serving every
// fourth source of the pool with one channel per source, decode in 16 KB
// pieces into a queue of two OpenAL buffers. Each has an opener beside it
// (Audio_OggJobThread.h) that opens its channels' decoders, so that a long
// opening never holds the sources the thread feeds. The main thread only posts
// commands into a channel under the thread's lock; the thread takes them at
// the start of its next pass. Errors of a thread are kept in its error text
// and printed by the main thread's tick.
//
// A sound record (and the bytes a compressed one decodes from) is held by a
// channel from the moment a play of it is posted until the thread has closed
// its decoder on it: the main thread frees a record, or the bytes of an
// unloaded audio group, only once no channel holds it (HoldsSound, asked under
// each thread's lock), so a thread never reads a freed record.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/Audio_OggJobThread.h"
#include "audio/Audio_OggWeigher.h"
#include "core/Hook.h"
#include "platform/audio/Platform_Ogg.h"

class CSoundAsset;
struct AudioVoice;

constexpr int32_t OGG_HALF_BYTES = 16384;

// Command bits posted to a channel.
enum : uint8_t {
    OGG_PLAY = 1,
    OGG_LOOP = 2,
    OGG_PAUSE = 4,
    OGG_STOP = 8,
    OGG_SEEK = 0x10,
    // Without OGG_PLAY, a pause (OGG_PAUSE) or resume posted after the thread took the play and
    // before its source played: applied at the thread's next pass.
    OGG_RESUME = 0x20,
};

// A decoder opened on the opener's thread for a channel, handed over once `done` (under the
// stream thread's lock). A play stopped or replaced while it opens gives its opening up: one not
// `started` yet never starts (and never reads its sound), one under way ends as soon as it may
// (see COggThread::StartChannel).
struct OggOpening {
    OggDecoder decoder;
    std::string error;
    int result = -1;
    bool done = false;
    bool started = false;             // under the stream thread's lock
    std::atomic<bool> givenUp{false};  // set under that lock, read by the opening as it reads
};

struct SOggChannel {
    OggDecoder decoder;
    int32_t rate = 0;
    int32_t channels = 0;
    // Two halves of OGG_HALF_BYTES, made when a stream is first opened on the channel (a thread
    // serves a quarter of all sources, and most of them never stream).
    std::vector<char> decodeBuffer;
    int32_t half = 0;
    uint32_t buffers[2] = {0, 0};
    bool haveBuffers = false;
    uint32_t source = 0;
    int32_t sourceIndex = -1;
    int32_t openState = 0;  // 0 closed, 1 once, 2 looping, 3 ended, 4 opening
    // An opening under way (openState 4), and what the play then starts with.
    std::shared_ptr<OggOpening> opening;
    bool openLoop = false;
    int64_t openStartMs = 0;
    // Guarded by the thread's lock:
    bool playing = false;
    uint8_t command = 0;
    // The game's last word on pausing since it posted the play: the thread
    // pauses or resumes the source to it, under the lock, once it has started
    // the source, so a word said while it was starting is never lost.
    bool pauseWanted = false;
    const CSoundAsset* postedSound = nullptr;
    // The thread's claims, written only under the lock (the thread reads them
    // without it): `sound` is the record the decoder is open on (or being
    // opened on), set as the thread starts the channel and cleared once its
    // decoder is closed; `next` is a play the thread took at the start of a
    // pass and starts later in the same pass.
    const CSoundAsset* sound = nullptr;
    const CSoundAsset* next = nullptr;
    float postedStart = 0.0f;
    int32_t buffersPlayed = 0;
    // The thread's own copy of the posted start, in whole milliseconds.
    int64_t startMs = 0;

    // `mayWeigh`: false on the game's thread (see OpenStream in Audio_Ogg.cpp). Once `giveUp`
    // answers true the weighing, a wait for it and the decoder's opening end at their next block
    // or page, and the opening with -1 (OggWeigher_OpenStream).
    int Open(std::string& error, bool mayWeigh = true, const std::function<bool()>& giveUp = nullptr);
    // Takes over a decoder opened elsewhere on the channel's sound.
    void Take(OggDecoder& opened);
    // Decodes the next half into `buffer`; false when nothing was read.
    bool DecodeChunk(uint32_t buffer, bool loop, std::string& error);
};

class COggThread {
public:
    ~COggThread();
    bool Init(int32_t index, int32_t firstSource, int32_t stride, int32_t channelCount);
    void Quit();
    bool Started() const { return started_; }

    void Play(int32_t channel, const CSoundAsset* sound, bool loop, float start);
    // Pauses or resumes the channel's source now when it plays or is paused, else has the thread do it
    // once it has started it; the game's word is kept in either case (see SOggChannel::pauseWanted).
    void SetPaused(int32_t channel, bool pause);
    void Stop(int32_t channel);
    void Seek(int32_t channel, float seconds);
    void DumpErrors();

    bool IsPlaying(int32_t channel);
    // The game's last word on pausing the channel's play (see SOggChannel::pauseWanted).
    bool PauseWanted(int32_t channel);
    // Whether a channel holds the sound: a play of it is posted or pending, or
    // the thread may still read it (see the top of this file).
    bool HoldsSound(const CSoundAsset* sound);
    // Adds every sound a channel holds to `out`.
    void CollectHeld(std::vector<const CSoundAsset*>& out);
    // The channel's buffers played, posted start (seconds) and its source's
    // sample offset, read together: the thread unqueues and counts under the same lock.
    void Progress(int32_t channel, int32_t* buffersPlayed, float* start, int32_t* sampleOffset);
    int32_t ChannelCount() const { return static_cast<int32_t>(channels_.size()); }
    const SOggChannel& Channel(int32_t c) const { return *channels_[c]; }
    // One pass over the channels, on the caller's thread, for a streamer without threads.
    void Pump();

private:
    void ThreadProc();
    // Takes the posted commands and serves every channel once; false when told to quit.
    bool Pass();
    void StopAll();
    void ReportError(const std::string& text);
    // Claims the play taken and has its decoder opened: by the opener, or here where the game's
    // clock pumps the streams.
    void StartChannel(SOggChannel& channel, bool loop, int64_t startMs);
    // Starts the source on the decoder opened (rc 0), else reports `error` and ends the play.
    void BeginPlay(SOggChannel& channel, bool loop, int64_t startMs, int rc, std::string error);
    // Begins the play of a channel whose opening is done; false while it is under way.
    bool TakeOpening(SOggChannel& channel);
    // Pauses or resumes the started source to the game's last word (SOggChannel::pauseWanted).
    void ApplyPauseWanted(SOggChannel& channel);
    void RefillChannel(SOggChannel& channel, bool loop);
    void SeekChannel(SOggChannel& channel, int64_t ms);
    void StopChannel(SOggChannel& channel);
    // Clears the channel's claim on its sound (its decoder is closed).
    void ReleaseSound(SOggChannel& channel);
    // Decodes the first buffer (false, the error reported and the channel
    // stopped, when it yields nothing), then the second, queues the one or two
    // filled and starts the source.
    bool QueueFirstBuffers(SOggChannel& channel, bool loop, std::string& error);
    void ClearPlaying(SOggChannel& channel);

    std::mutex lock_;  // "OggMutex"
    std::string errors_;
    bool errorPending_ = false;
    bool quit_ = false;
    bool started_ = false;
    bool pumped_ = false;  // no thread: the owner of the clock runs the passes
    int32_t index_ = -1;
    std::vector<std::unique_ptr<SOggChannel>> channels_;
    std::vector<uint8_t> snapshot_;
    std::thread thread_;
    // Openings given up (their play stopped or replaced) while under way: the opener may still read
    // their sounds until they are done (at the next block or page read, of a file or of bytes in
    // memory), and the sounds stay held until then. Under lock_.
    std::vector<std::pair<std::shared_ptr<OggOpening>, const CSoundAsset*>> abandoned_;
    // The streamer ends: an opening under way ends at its next read.
    std::atomic<bool> ending_{false};
    // Declared last: ended first, once the thread that waits for its openings has ended.
    COggJobThread opener_;
};

class COggAudio {
public:
    void Init(int32_t threadCount, int32_t channelCount);
    void Quit();
    // Posts a play on the source's channel: the channel index, or -1.
    int32_t PlaySound(int32_t sourceIndex, CSoundAsset* sound, bool loop, float start);
    void StopSound(int32_t sourceIndex);
    void SetPosition(int32_t sourceIndex, float seconds);
    void PauseSound(int32_t sourceIndex);
    void ResumeSound(int32_t sourceIndex);
    // Whether the game last paused the stream it plays: its word, even while the stream thread has
    // not started it yet (the source still shows what its previous sound left).
    bool IsPaused(int32_t sourceIndex);
    void Tick(const std::vector<AudioVoice*>& voices);
    // Opens the sound once to learn its length, rate, channels and samples.
    void GetSoundInfo(CSoundAsset* sound);
    // Seconds into the stream of a streaming voice.
    float Position(const AudioVoice& voice, CSoundAsset* sound);
    COggThread* ThreadOf(int32_t sourceIndex, bool start);
    // Whether any channel of the stream threads holds the sound (COggThread::HoldsSound).
    bool HoldsSound(const CSoundAsset* sound);
    void CollectHeld(std::vector<const CSoundAsset*>& out);
    // One pass of every started channel set, where the streams are pumped (Audio_SetStreamsPumped).
    void Pump();

private:
    int32_t threadCount_ = 0;
    int32_t channelCount_ = 0;
    std::vector<std::unique_ptr<COggThread>> threads_;
};

// An Ogg Vorbis sound decoded whole: 16-bit samples, channels interleaved.
struct OggPcm {
    int32_t channels = 0;
    int32_t rate = 0;
    int64_t claimedBytes = 0;  // the length the stream's last granule position claims
    std::vector<char> samples;
};
// Decodes Ogg Vorbis bytes whole; false (with the reason in `log`) when the
// stream is refused or its block cannot be had. It reads up to the length the
// stream claims (a claim past 1 GiB is refused) and never past what the
// packets present can give (half a long block each); a claim within that is
// reserved whole, one past it reserves what the file's size makes plausible
// and the samples grow with the decoded data, up to what the packets give.
bool Ogg_DecodeWhole(const uint8_t* bytes, size_t length, const char* name, OggPcm& out, std::string* log);

// Decodes a compressed sound whole into a new OpenAL buffer: its name, or 0.
uint32_t DecompressOgg(CSoundAsset* sound, std::string* log = nullptr);
// Maps a streamed sound's file name into the program area and keeps the path when the file exists.
void Audio_ResolveStreamPath(CSoundAsset* sound);

COggAudio& Audio_Streamer();


// A run that mixes its sound itself, step by step (a loopback device under a fixed clock), has the
// streams decoded in its own steps as well: with this set before a stream first plays, the streamer
// makes no threads and each Audio_PumpStreams serves every stream once (takes what was posted,
// refills what the mixing used up). The stream threads sleep by the wall clock, so a stream they
// serve would run dry, or end, after a number of steps that depends on the machine's speed.
void Audio_SetStreamsPumped(bool pumped);
bool Audio_StreamsPumped();
void Audio_PumpStreams();
