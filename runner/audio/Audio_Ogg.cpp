/*
 * Decodes Ogg sounds for OpenAL, piece by piece through two buffers per source or whole into
 * memory. The game's thread posts commands to a channel under its thread's lock; Pass takes them
 * all at once, then stops, starts, seeks and refills. Opening a decoder may be slow, so a job does
 * it and a later pass picks up the result. With pumped streams the same pass runs on the caller's
 * thread and opens decoders itself. Each channel also keeps claims on sounds, which tell the
 * engine when a record or its bytes may be freed.
 */
#include "audio/Audio_Ogg.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "audio/Audio_Engine.h"
#include "audio/Audio_OggBounds.h"
#include "audio/Audio_OggWeigher.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "platform/audio/Platform_Audio.h"
#include "platform/audio/Platform_Ogg.h"
#include "platform/audio/Platform_OggHeaders.h"
#include "platform/system/Platform_Files.h"

namespace {

// Error text waiting for the next DumpErrors is cut at this many bytes.
constexpr size_t kErrorTextLimit = 2047;
// A whole-sound decode larger than this is refused (a damaged stream can claim any length).
constexpr int64_t kMaxDecodedBytes = int64_t(1) << 30;
// Decoded bytes per byte of an Ogg file reserved ahead of decoding at most.
constexpr int64_t kPlausibleOggRatio = 16;

bool g_StreamsPumped = false;

}  // namespace


// ---- Channels -----------------------------------------------------------------------

int SOggChannel::Open(std::string& error, bool mayWeigh, const std::function<bool()>& giveUp) {
    if (giveUp) decoder.GiveUpWhen(giveUp);
    const int rc = OggWeigher_OpenStream(decoder, sound, error, mayWeigh, giveUp);
    // Taken off again whether or not the opening succeeded: the callback is meant for the opening,
    // and later reads of a playing stream must not end through it.
    if (giveUp) decoder.GiveUpWhen(nullptr);
    if (rc != 0) return -1;
    // Two halves, which DecodeChunk fills in turn.
    decodeBuffer.resize(2 * OGG_HALF_BYTES);
    rate = decoder.Rate();
    channels = decoder.Channels();
    return 0;
}

// Takes over a decoder opened by a job; `opened` leaves with the channel's former one. The same
// fields are set as in Open, so BeginPlay need not know which way the decoder came.
void SOggChannel::Take(OggDecoder& opened) {
    decoder.Swap(opened);
    decodeBuffer.resize(2 * OGG_HALF_BYTES);
    rate = decoder.Rate();
    channels = decoder.Channels();
}

// Fills one half with 16-bit samples and uploads it to `buffer`. False means the buffer got
// nothing and must not be queued. A read error or a changed file drops what this piece had
// gathered, while a plain end of stream uploads the short piece.
bool SOggChannel::DecodeChunk(uint32_t buffer, bool loop, std::string& error) {
    char* out = decodeBuffer.data() + half * OGG_HALF_BYTES;
    int filled = 0;
    bool rewoundEmpty = false;
    // A read may give less than asked, hence the loop. When a looping sound ends with 1000 bytes
    // of the half filled, decoding goes on from the start at byte 1000 of the same piece, so the
    // seam has no gap.
    while (filled < OGG_HALF_BYTES) {
        long n = decoder.Read(out + filled, OGG_HALF_BYTES - filled);
        // A file written under its handle reads as ended or failed from then on: the stream stops.
        if (n <= 0 && decoder.FileChanged()) {
            error += Audio_Text("Ogg stream of %s stopped: the file changed while it played\n",
                                sound != nullptr ? sound->fileName.c_str() : "");
            return false;
        }
        if (n < 0) {
            error += Audio_Text("ov_read error: %d\n", static_cast<int>(n));
            return false;
        }
        if (n > 0) {
            filled += static_cast<int>(n);
            // Any data clears the mark, so a looping sound shorter than one piece can be rewound
            // several times within it.
            rewoundEmpty = false;
            continue;
        }
        // The end of the stream: a looping stream starts again (once per empty read, so an empty stream ends).
        if (!loop || rewoundEmpty) break;
        int rc = decoder.RawSeek(0);
        if (rc != 0) {
            error += Audio_Text("ov_raw_seek error %d\n", rc);
            // What was decoded before the failed rewind is still uploaded and played.
            break;
        }
        rewoundEmpty = true;
    }
    if (filled > 0) PlatformAudio_BufferData(buffer, channels == 1 ? 1 : 2, 16, out, filled, rate);
    half ^= 1;
    return filled > 0;
}

// ---- Threads ------------------------------------------------------------------------

COggThread::~COggThread() { Quit(); }

// The thread serves every `stride`-th source. With first source 1, stride 4 and 3 channels it has
// sources 1, 5 and 9, and the check asks that 9 lies below the source count.
bool COggThread::Init(int32_t index, int32_t firstSource, int32_t stride, int32_t channelCount) {
    if (channelCount < 1 || firstSource + stride * (channelCount - 1) >= Audio_SourceCount()) return false;
    index_ = index;
    channels_.clear();
    for (int32_t c = 0; c < channelCount; ++c) {
        auto channel = std::make_unique<SOggChannel>();
        channel->sourceIndex = firstSource + stride * c;
        channel->source = Audio_SourceName(channel->sourceIndex);
        Audio_CheckALError("SOggChannel before alGenBuffers");
        // Remembered so that Quit deletes only buffers that were really made.
        channel->haveBuffers = PlatformAudio_GenBuffers(2, channel->buffers);
        Audio_CheckALError("SOggChannel alGenBuffers");
        channels_.push_back(std::move(channel));
    }
    snapshot_.assign(static_cast<size_t>(channelCount), 0);
    quit_ = false;
    // Copied at the start, so a later change of the global cannot make Quit join a thread that was
    // never created.
    pumped_ = g_StreamsPumped;
    if (pumped_) {
        started_ = true;
        return true;
    }
    try {
        thread_ = std::thread(&COggThread::ThreadProc, this);
    } catch (const std::system_error& e) {
        dbg_csol->Output("Error %d creating ogg thread\n", e.code().value());
        channels_.clear();
        return false;
    }
    started_ = true;
    return true;
}

void COggThread::Quit() {
    if (!started_) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
    }
    // Read by the give-up test of the openings. It makes a running weighing or opening end early,
    // so the opener's Quit below need not wait for a whole one.
    ending_ = true;
    // No thread exists to run StopAll at its end, so it is done here.
    if (pumped_) StopAll();
    else thread_.join();
    // Every opening was given up as its channel stopped: those waiting are dropped, the one under way
    // ends at its next read, and then nothing reads a sound any more.
    opener_.Quit(true);
    ending_ = false;
    // Only now may these claims go: until the opener had ended, a job could still be reading one
    // of the sounds.
    abandoned_.clear();
    // The stops above took the buffers off their sources; OpenAL does not delete a buffer that is
    // still attached to one.
    for (auto& channel : channels_)
        if (channel->haveBuffers) PlatformAudio_DeleteBuffers(2, channel->buffers);
    channels_.clear();
    snapshot_.clear();
    started_ = false;
    pumped_ = false;
}

// Replaces the whole command word, so a stop, pause or seek not yet taken is forgotten. A looping
// play from 2.5 seconds posts play, loop and seek with a start of 2.5. The start is set to 0
// otherwise, because Progress reports it as the base of the position.
void COggThread::Play(int32_t c, const CSoundAsset* sound, bool loop, float start) {
    std::lock_guard<std::mutex> hold(lock_);
    SOggChannel& channel = *channels_[static_cast<size_t>(c)];
    channel.command = loop ? OGG_PLAY | OGG_LOOP : OGG_PLAY;
    if (start > 0.0f) {
        channel.command |= OGG_SEEK;
        channel.postedStart = start;
    } else {
        channel.postedStart = 0.0f;
    }
    channel.postedSound = sound;
    // True from the moment of posting and not from the first sound: Tick frees the voice of a
    // channel that is not playing, and would otherwise free this one before the thread has started
    // it.
    channel.playing = true;
    channel.pauseWanted = false;
    channel.buffersPlayed = 0;
}

void COggThread::SetPaused(int32_t c, bool pause) {
    std::lock_guard<std::mutex> hold(lock_);
    SOggChannel& channel = *channels_[static_cast<size_t>(c)];
    channel.pauseWanted = pause;
    // The play has not been taken yet. The wish in pauseWanted is enough, since BeginPlay applies
    // it as the stream starts.
    if ((channel.command & OGG_PLAY) != 0) {
        if (pause) channel.command |= OGG_PAUSE;
        else channel.command &= static_cast<uint8_t>(~OGG_PAUSE);
        return;
    }
    // Under the lock the thread cannot be between starting the source and applying the word to it.
    const SourceState state = PlatformAudio_SourceState(channel.source);
    if (state == SourceState::Playing || state == SourceState::Paused) {
        if (pause && state == SourceState::Playing) PlatformAudio_SourcePause(channel.source);
        if (!pause && state == SourceState::Paused) PlatformAudio_SourcePlay(channel.source);
        return;
    }
    // The thread has taken the play and its source may not play yet: the thread pauses or resumes
    // it at its next pass, once it has started.
    if (!channel.playing || (channel.command & OGG_STOP) != 0) return;
    // Each wish removes the other's bit, so the last one said before the pass counts.
    channel.command &= static_cast<uint8_t>(~(OGG_PAUSE | OGG_RESUME));
    channel.command |= pause ? OGG_PAUSE : OGG_RESUME;
}

// Drops any play that was posted and not yet taken. `playing` stays true until the pass has really
// stopped the channel, so the voice is not freed earlier.
void COggThread::Stop(int32_t c) {
    std::lock_guard<std::mutex> hold(lock_);
    channels_[static_cast<size_t>(c)]->command = OGG_STOP;
}

void COggThread::Seek(int32_t c, float seconds) {
    std::lock_guard<std::mutex> hold(lock_);
    SOggChannel& channel = *channels_[static_cast<size_t>(c)];
    channel.command |= OGG_SEEK;
    channel.postedStart = seconds;
}

bool COggThread::IsPlaying(int32_t c) {
    std::lock_guard<std::mutex> hold(lock_);
    return channels_[static_cast<size_t>(c)]->playing;
}

bool COggThread::PauseWanted(int32_t c) {
    std::lock_guard<std::mutex> hold(lock_);
    return channels_[static_cast<size_t>(c)]->pauseWanted;
}

// A sound can be claimed in four places: the posted play, `next` once a pass has taken that play,
// `sound` while its decoder opens or runs, and an abandoned opening. Claims move between them
// under this lock, so a sound in transit is never missed.
bool COggThread::HoldsSound(const CSoundAsset* sound) {
    if (sound == nullptr) return false;
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& channel : channels_)
        if ((channel->playing && channel->postedSound == sound) || channel->sound == sound || channel->next == sound)
            return true;
    for (const auto& given : abandoned_)
        if (given.second == sound) return true;
    return false;
}

// Gathers the same claims as HoldsSound. One sound may be added several times, for instance as
// posted and as opened.
void COggThread::CollectHeld(std::vector<const CSoundAsset*>& out) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& channel : channels_) {
        if (channel->playing && channel->postedSound != nullptr) out.push_back(channel->postedSound);
        if (channel->sound != nullptr) out.push_back(channel->sound);
        if (channel->next != nullptr) out.push_back(channel->next);
    }
    for (const auto& given : abandoned_) out.push_back(given.second);
}

// One hold of the lock covers all three values, so they fit together when Position adds them up.
void COggThread::Progress(int32_t c, int32_t* buffersPlayed, float* start, int32_t* sampleOffset) {
    std::lock_guard<std::mutex> hold(lock_);
    const SOggChannel& channel = *channels_[static_cast<size_t>(c)];
    *buffersPlayed = channel.buffersPlayed;
    *start = channel.postedStart;
    *sampleOffset = PlatformAudio_SourceSampleOffset(channel.source);
}

void COggThread::ReportError(const std::string& text) {
    // Lets callers hand over their text without testing whether anything went wrong.
    if (text.empty()) return;
    std::lock_guard<std::mutex> hold(lock_);
    // With 2000 bytes waiting, a text of 100 bytes is cut to its first 47.
    if (errors_.size() < kErrorTextLimit) errors_.append(text, 0, kErrorTextLimit - errors_.size());
    errorPending_ = true;
}

// Called from Tick on the game's thread, since the stream threads may not write to the console
// themselves.
void COggThread::DumpErrors() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!errorPending_) return;
    dbg_csol->Output("(%d): %s", index_, errors_.c_str());
    errors_.clear();
    errorPending_ = false;
}

void COggThread::ClearPlaying(SOggChannel& channel) {
    std::lock_guard<std::mutex> hold(lock_);
    // A play posted since this pass took its commands keeps the channel playing: it starts next pass.
    if ((channel.command & OGG_PLAY) == 0) channel.playing = false;
}

void COggThread::ReleaseSound(SOggChannel& channel) {
    std::lock_guard<std::mutex> hold(lock_);
    channel.sound = nullptr;
}

// Leaves the channel with no decoder and no claim. The states, as the code sets them: 0 closed, 1
// playing once, 2 looping, 3 decoded to the end with pieces perhaps still sounding, 4 opening.
// `playing` is not touched, because a new play may follow in the same pass; where the play is
// over, the caller adds ClearPlaying.
void COggThread::StopChannel(SOggChannel& channel) {
    if (channel.openState == 4) {
        // Given up without waiting. An opening not begun yet is dropped (it never reads the sound);
        // one under way ends at its next read (see StartChannel), and the claim on its sound is
        // kept until it is done.
        std::lock_guard<std::mutex> hold(lock_);
        // Both this mark and `started` change under the lock. So either the job sees the mark and
        // never reads the sound, or it has started and its claim moves to the abandoned list.
        channel.opening->givenUp = true;
        if (channel.opening->started && !channel.opening->done)
            abandoned_.emplace_back(std::move(channel.opening), channel.sound);
        channel.opening.reset();
        channel.sound = nullptr;
        channel.openState = 0;
        return;
    }
    if (channel.openState == 0) {
        // A start that failed before its decoder opened still claims the sound.
        if (channel.sound != nullptr) ReleaseSound(channel);
        return;
    }
    // Stopping a source turns its queued buffers into processed ones, which OpenAL then lets go. A
    // channel has two buffers, so two names are enough.
    PlatformAudio_SourceStop(channel.source);
    uint32_t names[2];
    int32_t queued = PlatformAudio_SourceQueued(channel.source);
    if (queued > 0) PlatformAudio_SourceUnqueue(channel.source, queued > 2 ? 2 : queued, names);
    channel.decoder.Close();
    channel.openState = 0;
    // The claim ends only after the decoder is closed. The other way round, the game's thread
    // could free the bytes while the decoder still had them.
    std::lock_guard<std::mutex> hold(lock_);
    channel.buffersPlayed = 0;
    channel.sound = nullptr;
}

// Starts the source with one or two pieces. On false the error is reported and the channel stopped
// already, so callers just return.
bool COggThread::QueueFirstBuffers(SOggChannel& channel, bool loop, std::string& error) {
    if (!channel.DecodeChunk(channel.buffers[0], loop, error)) {
        ReportError(error);
        StopChannel(channel);
        ClearPlaying(channel);
        return false;
    }
    // Failure here is no failure of the play: a sound that fits in one piece plays from one
    // buffer, and RefillChannel ends it afterwards. Error text is left in `error` for the caller
    // to report.
    const bool second = channel.DecodeChunk(channel.buffers[1], loop, error);
    PlatformAudio_SourceQueue(channel.source, second ? 2 : 1, channel.buffers);
    PlatformAudio_SourcePlay(channel.source);
    return true;
}

// Compares the wish with what the source does, so calling it when both agree changes nothing. The
// lock keeps SetPaused from changing the wish in between.
void COggThread::ApplyPauseWanted(SOggChannel& channel) {
    std::lock_guard<std::mutex> hold(lock_);
    const SourceState state = PlatformAudio_SourceState(channel.source);
    if (channel.pauseWanted && state == SourceState::Playing) PlatformAudio_SourcePause(channel.source);
    if (!channel.pauseWanted && state == SourceState::Paused) PlatformAudio_SourcePlay(channel.source);
}

// Pass has stopped the channel before this, so no decoder is open and no opening is under way. A
// `startMs` of 0 means the beginning.
void COggThread::StartChannel(SOggChannel& channel, bool loop, int64_t startMs) {
    {
        // The claim moves from the play taken to the record the decoder opens.
        std::lock_guard<std::mutex> hold(lock_);
        channel.sound = channel.next;
        channel.next = nullptr;
    }
    // Where the game's clock pumps the streams this pass runs on its thread, which weighs nothing
    // itself; it opens the decoder in its step, as it decodes.
    if (!pumped_) {
        // Shared by the job, the channel and perhaps the abandoned list, so the decoder lives
        // until the last of them is done with it.
        auto opening = std::make_shared<OggOpening>();
        const CSoundAsset* sound = channel.sound;
        const auto job = [this, opening, sound] {
            {
                // Given up before its turn: the sound is no longer this opening's to read.
                std::lock_guard<std::mutex> hold(lock_);
                if (opening->givenUp) return;
                opening->started = true;
            }
            // The weighing (of a file or of bytes in memory, at its next block), a wait for another
            // thread's weighing of the sound, and the decoder's opening (at its next page) end once
            // the play is given up or the streamer ends, so the next play on the thread waits for
            // no play given up.
            const OggOpening* mine = opening.get();
            // Holds a plain pointer because this function is stored in the opening's own decoder.
            // A shared pointer would make the opening own itself and never be freed.
            const auto givenUp = [this, mine] {
                return mine->givenUp.load(std::memory_order_relaxed) || ending_.load(std::memory_order_relaxed);
            };
            opening->decoder.GiveUpWhen(givenUp);
            std::string error;
            const int rc = OggWeigher_OpenStream(opening->decoder, sound, error, true, givenUp);
            opening->decoder.GiveUpWhen(nullptr);
            // Result, error and `done` are written in one hold, so a pass that sees `done` finds
            // the other two complete.
            std::lock_guard<std::mutex> hold(lock_);
            opening->result = rc;
            opening->error = std::move(error);
            opening->done = true;
        };
        // The queue keeps no opening given up before its turn.
        const bool posted =
            opener_.Post(job, [opening] { return opening->givenUp.load(std::memory_order_relaxed); });
        if (posted) {
            channel.opening = std::move(opening);
            channel.openState = 4;
            // Kept with the channel because the command that carried them is gone by the pass that
            // finds the opening done.
            channel.openLoop = loop;
            channel.openStartMs = startMs;
            return;
        }
    }
    // Reached with pumped streams, or when the opener did not accept the job. The decoder then
    // opens on this thread and the other channels wait for it; weighing is allowed only off the
    // pumped path.
    std::string error;
    const int rc = channel.Open(error, !pumped_);
    BeginPlay(channel, loop, startMs, rc, std::move(error));
}

// False while the job is still at work. True means only that it has ended: after a failed opening
// the state is 0, which Pass tests next.
bool COggThread::TakeOpening(SOggChannel& channel) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!channel.opening->done) return false;
    }
    // Moved out so the channel holds no opening once play begins. The job no longer touches it
    // after `done`, so no lock is needed from here on.
    const std::shared_ptr<OggOpening> opening = std::move(channel.opening);
    if (opening->result == 0) channel.Take(opening->decoder);
    channel.openState = 0;
    BeginPlay(channel, channel.openLoop, channel.openStartMs, opening->result, std::move(opening->error));
    return true;
}

void COggThread::BeginPlay(SOggChannel& channel, bool loop, int64_t startMs, int rc, std::string error) {
    if (rc != 0) {
        ReportError(error);
        channel.openState = 0;
        ReleaseSound(channel);
        ClearPlaying(channel);
        return;
    }
    // Set before the first pieces are queued: should they fail, StopChannel must see an open
    // channel to close its decoder and release the sound.
    channel.openState = loop ? 2 : 1;
    channel.half = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        channel.buffersPlayed = 0;
    }
    // A source that last played a plain sound still has its buffer attached, and OpenAL refuses to
    // queue buffers on such a source.
    PlatformAudio_SourceBuffer(channel.source, 0);
    if (int32_t e = PlatformAudio_GetError()) error += Audio_Text("AL Error %x detaching buffer", e);
    // A looping source never reports its buffers as processed, so nothing would be refilled.
    // DecodeChunk does the looping by rewinding the decoder.
    PlatformAudio_SourceLooping(channel.source, false);
    if (int32_t e = PlatformAudio_GetError()) error += Audio_Text("AL Error %x set looping to false", e);
    if (startMs > 0) channel.decoder.TimeSeekMs(startMs);
    if (!QueueFirstBuffers(channel, loop, error)) return;
    // A pause posted with the play, or said since, takes effect as the stream starts.
    ApplyPauseWanted(channel);
    ReportError(error);
}

// Replaces each piece that has been played with a newly decoded one. `loop` is false once the
// state is 3, so a stream that has ended is not rewound.
void COggThread::RefillChannel(SOggChannel& channel, bool loop) {
    std::string error;
    int32_t processed = PlatformAudio_SourceProcessed(channel.source);
    while (processed-- > 0) {
        uint32_t buffer = 0;
        {
            // Unqueued and counted together, so a reader of the position sees both or neither.
            std::lock_guard<std::mutex> hold(lock_);
            PlatformAudio_SourceUnqueue(channel.source, 1, &buffer);
            ++channel.buffersPlayed;
        }
        // A buffer that got no data stays off the queue, and state 3 notes that only the pieces
        // already queued remain.
        if (channel.DecodeChunk(buffer, loop, error)) PlatformAudio_SourceQueue(channel.source, 1, &buffer);
        else channel.openState = 3;
    }
    if (PlatformAudio_SourceState(channel.source) == SourceState::Stopped) {
        // A source that ran dry just as the stream ended still has its last piece to play.
        if (channel.openState == 3 && PlatformAudio_SourceQueued(channel.source) == 0) {
            StopChannel(channel);
            ClearPlaying(channel);
        } else {
            // Suppose a late pass finds both pieces played, refills one and gets nothing for the
            // other. The state is 3 but one piece is queued, so the source starts again, and a
            // later pass ends the play when the queue is empty. A source that ran dry in
            // mid-stream starts again the same way.
            PlatformAudio_SourcePlay(channel.source);
        }
    }
    ReportError(error);
}

void COggThread::SeekChannel(SOggChannel& channel, int64_t ms) {
    if (channel.openState == 0) return;
    if (channel.openState == 4) {
        channel.openStartMs = ms;  // the play starts there once open
        return;
    }
    std::string error;
    const bool loop = channel.openState == 2;
    // Remembered because QueueFirstBuffers sets the source playing.
    const bool wasPaused = PlatformAudio_SourceState(channel.source) == SourceState::Paused;
    PlatformAudio_SourceStop(channel.source);
    uint32_t names[2];
    int32_t queued = PlatformAudio_SourceQueued(channel.source);
    if (queued > 0) PlatformAudio_SourceUnqueue(channel.source, queued > 2 ? 2 : queued, names);
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The position counts from the posted start. After a seek to 30 seconds, pieces counted
        // before it would be added to the 30.
        channel.buffersPlayed = 0;
    }
    // Has to come after the old pieces are unqueued and before new ones are decoded, or sound from
    // the old place would follow the seek.
    channel.decoder.TimeSeekMs(ms);
    channel.half = 0;
    if (!QueueFirstBuffers(channel, loop, error)) return;
    PlatformAudio_SourceSetSampleOffset(channel.source, 0);
    if (wasPaused) PlatformAudio_SourcePause(channel.source);
    ReportError(error);
}

// Works in two steps: the commands of all channels are taken under the lock, then carried out
// without holding it throughout, so the game's thread need not wait for decoding. False means Quit
// was asked for and nothing was carried out.
bool COggThread::Pass() {
    bool quit;
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit = quit_;
        // An abandoned opening that is done reads its sound no more, so its claim ends here.
        std::erase_if(abandoned_, [](const auto& given) { return given.first->done; });
        for (size_t c = 0; c < channels_.size(); ++c) {
            SOggChannel& channel = *channels_[c];
            snapshot_[c] = channel.command;
            // Claims the sound apart from the posted play: a newer Play may overwrite postedSound
            // before this one has been started.
            if ((channel.command & OGG_PLAY) != 0) channel.next = channel.postedSound;
            // Seconds become whole milliseconds, 2.5 giving 2500; a smaller fraction is cut off.
            channel.startMs = static_cast<int64_t>(channel.postedStart * 1000.0f);
            channel.command = 0;
        }
    }
    if (quit) return false;
    for (size_t c = 0; c < channels_.size(); ++c) {
        SOggChannel& channel = *channels_[c];
        const uint8_t command = snapshot_[c];
        if (command == 0 && channel.openState == 0) continue;
        // A new play first ends the old stream on the channel. `playing` is cleared for a plain
        // stop only, since the new play is about to use it.
        if ((command & OGG_PLAY) != 0 || command == OGG_STOP) {
            StopChannel(channel);
            if (command == OGG_STOP) ClearPlaying(channel);
        }
        if ((command & OGG_PLAY) != 0) {
            // Without the seek bit the play starts at 0, whatever start was posted earlier.
            StartChannel(channel, (command & OGG_LOOP) != 0, (command & OGG_SEEK) != 0 ? channel.startMs : 0);
        } else if ((command & OGG_SEEK) != 0) {
            SeekChannel(channel, channel.startMs);
        }
        // A play whose opening was done since starts now (its pause word applied as it starts).
        if (channel.openState == 4 && !TakeOpening(channel)) continue;
        if (channel.openState != 0) RefillChannel(channel, channel.openState == 2);
        // A play is left out because BeginPlay has applied the pause wish already.
        if ((command & OGG_PLAY) == 0 && (command & (OGG_PAUSE | OGG_RESUME)) != 0 && channel.openState != 0)
            ApplyPauseWanted(channel);
    }
    return true;
}

// Run by the stream thread at its end, or by Quit for pumped streams. `next` is cleared because
// the last pass may have taken a play and returned before starting it.
void COggThread::StopAll() {
    for (auto& channel : channels_) {
        StopChannel(*channel);
        std::lock_guard<std::mutex> hold(lock_);
        channel->next = nullptr;
        channel->playing = false;
    }
}

void COggThread::ThreadProc() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        const auto passStart = Clock::now();
        if (!Pass()) break;
        // Passes begin about 16 ms apart: one that took 5 ms is followed by a sleep of 11, and one
        // that took 16 or more by the next pass at once.
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - passStart).count();
        if (16 - spent > 0) std::this_thread::sleep_for(std::chrono::milliseconds(16 - spent));
    }
    StopAll();
}

void COggThread::Pump() {
    if (started_ && pumped_) Pass();
}

// ---- The streamer ---------------------------------------------------------------------

void COggAudio::Init(int32_t threadCount, int32_t channelCount) {
    // Destroying the old threads runs their Quit, so their streams end before the new set is made.
    threads_.clear();
    threadCount_ = threadCount;
    // Rounded down to a multiple of the thread count, which must be at least 1: with 4 threads,
    // 130 channels become 128, and no thread serves the sources above. The threads themselves
    // start on the first play that needs them.
    channelCount_ = threadCount * (channelCount / threadCount);
    for (int32_t t = 0; t < threadCount_; ++t) threads_.push_back(std::make_unique<COggThread>());
}

void COggAudio::Quit() {
    for (auto& thread : threads_) thread->Quit();
    threads_.clear();
    // From here ThreadOf finds no thread, so stops and seeks do nothing and pauses act on the
    // source directly.
    threadCount_ = 0;
    // A weighing under way is given up (its sound is weighed again when next opened).
    OggWeigher_Quit();
}

// Sources are dealt out in turn: with 4 threads, source 6 belongs to thread 2 as its channel 1 (6
// / 4). Null for a source outside the streamed range, for a thread that cannot start, and, when
// `start` is false, for one not started yet.
COggThread* COggAudio::ThreadOf(int32_t sourceIndex, bool start) {
    if (threadCount_ <= 0 || sourceIndex < 0 || sourceIndex >= channelCount_) return nullptr;
    COggThread& thread = *threads_[static_cast<size_t>(sourceIndex % threadCount_)];
    if (!thread.Started()) {
        if (!start) return nullptr;
        const int32_t t = sourceIndex % threadCount_;
        if (!thread.Init(t, t, threadCount_, channelCount_ / threadCount_)) return nullptr;
    }
    return &thread;
}

void COggAudio::Pump() {
    for (auto& thread : threads_) thread->Pump();
}

bool COggAudio::HoldsSound(const CSoundAsset* sound) {
    for (auto& thread : threads_)
        if (thread->Started() && thread->HoldsSound(sound)) return true;
    return false;
}

void COggAudio::CollectHeld(std::vector<const CSoundAsset*>& out) {
    for (auto& thread : threads_)
        if (thread->Started()) thread->CollectHeld(out);
}

// Only posts the play, so errors of the opening show up later through DumpErrors. Returns the
// channel on its thread, or -1. A streamed sound must have its path resolved beforehand.
int32_t COggAudio::PlaySound(int32_t sourceIndex, CSoundAsset* sound, bool loop, float start) {
    if (sound->streamed && sound->path.empty()) {
        dbg_csol->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->fileName.c_str());
        return -1;
    }
    COggThread* thread = ThreadOf(sourceIndex, true);
    if (thread == nullptr) return -1;
    const int32_t channel = sourceIndex / threadCount_;
    thread->Play(channel, sound, loop, start);
    return channel;
}

void COggAudio::StopSound(int32_t sourceIndex) {
    if (COggThread* thread = ThreadOf(sourceIndex, false)) thread->Stop(sourceIndex / threadCount_);
}

void COggAudio::SetPosition(int32_t sourceIndex, float seconds) {
    if (COggThread* thread = ThreadOf(sourceIndex, false)) thread->Seek(sourceIndex / threadCount_, seconds);
}

void COggAudio::PauseSound(int32_t sourceIndex) {
    if (COggThread* thread = ThreadOf(sourceIndex, false)) return thread->SetPaused(sourceIndex / threadCount_, true);
    // No stream thread is running for this source, so nothing else drives it and it can be paused
    // directly.
    const uint32_t source = Audio_SourceName(sourceIndex);
    if (PlatformAudio_SourceState(source) == SourceState::Playing) PlatformAudio_SourcePause(source);
}

bool COggAudio::IsPaused(int32_t sourceIndex) {
    if (COggThread* thread = ThreadOf(sourceIndex, false)) return thread->PauseWanted(sourceIndex / threadCount_);
    return PlatformAudio_SourceState(Audio_SourceName(sourceIndex)) == SourceState::Paused;
}

void COggAudio::ResumeSound(int32_t sourceIndex) {
    if (COggThread* thread = ThreadOf(sourceIndex, false)) return thread->SetPaused(sourceIndex / threadCount_, false);
    const uint32_t source = Audio_SourceName(sourceIndex);
    if (PlatformAudio_SourceState(source) == SourceState::Paused) PlatformAudio_SourcePlay(source);
}

// Prints the errors of the running threads and frees voices whose stream has ended. The index t +
// threadCount_ * c undoes the division in ThreadOf: thread 2, channel 1 of 4 threads is source 6.
void COggAudio::Tick(const std::vector<AudioVoice*>& voices) {
    for (int32_t t = 0; t < threadCount_; ++t) {
        COggThread& thread = *threads_[static_cast<size_t>(t)];
        if (!thread.Started()) continue;
        thread.DumpErrors();
        for (int32_t c = 0; c < thread.ChannelCount(); ++c) {
            const size_t sourceIndex = static_cast<size_t>(t + threadCount_ * c);
            // The list may be shorter than the channels; later channels have higher indices still,
            // so the loop can end.
            if (sourceIndex >= voices.size()) break;
            AudioVoice* voice = voices[sourceIndex];
            if (voice->active && voice->streams && !thread.IsPlaying(c)) Audio_FreeVoice(voice);
        }
    }
}

void COggAudio::GetSoundInfo(CSoundAsset* sound) {
    if (sound->streamed && sound->path.empty()) {
        Audio_ResolveStreamPath(sound);
        if (sound->path.empty()) {
            char mapped[1024];
            if (!BundleFile_MapPath(mapped, sizeof mapped, sound->fileName.c_str())) mapped[0] = '\0';
            dbg_csol->Output("can't find file for %s at %s\n", sound->fileName.c_str(), mapped);
            return;
        }
    }
    OggLength length;
    // On failure the sound keeps its old values. A sample rate still below 1 makes Position ask
    // again next time and answer 0.
    if (!OggWeigher_Length(sound, length)) return;
    const int64_t total = length.samples;
    sound->sampleRate = length.rate;
    sound->channels = length.channels;
    sound->samples = total < 0 ? 0 : total;
    // 441000 samples at 44100 per second give 10 seconds; an unknown total counts as 0.
    sound->length = total < 0 ? 0.0f : static_cast<float>(static_cast<double>(total) / sound->sampleRate);
}

float COggAudio::Position(const AudioVoice& voice, CSoundAsset* sound) {
    if (voice.stopping) return 0.0f;
    if (sound->sampleRate < 1) GetSoundInfo(sound);
    COggThread* thread = ThreadOf(voice.sourceIndex, false);
    if (thread == nullptr || sound->sampleRate < 1) return 0.0f;
    int32_t played = 0;
    float start = 0.0f;
    int32_t offset = 0;
    thread->Progress(voice.sourceIndex / threadCount_, &played, &start, &offset);
    const int32_t k = sound->channels < 1 ? 1 : sound->channels;
    // A sample takes 2 bytes, so a piece holds OGG_HALF_BYTES / (2 * k) frames. Were that 11025 at
    // 44100 per second, 4 played pieces, an offset of 11025 and a start of 2 seconds would give
    // 1.25 + 2 = 3.25.
    double position =
        (static_cast<double>(OGG_HALF_BYTES / (2 * k)) * played + offset) / sound->sampleRate + start;
    // Past the end, a looping sound wraps around and a plain one stays at its length: 23 seconds
    // into a sound of 10 gives 3 or 10.
    if (sound->length > 0.0f && position > sound->length)
        position = voice.loop ? std::fmod(position, static_cast<double>(sound->length)) : sound->length;
    return static_cast<float>(position);
}

// ---- Whole decodes and paths ------------------------------------------------------------

bool Ogg_DecodeWhole(const uint8_t* bytes, size_t length, const char* name, OggPcm& out, std::string* log) {
    out = OggPcm{};
    const OggVerdict verdict = OggWeigher_WeighBytes(bytes, length, name);
    if (!verdict.fits) {
        Audio_Log(log, "%s", verdict.refusal.c_str());
        return false;
    }
    OggDecoder decoder;
    // The decoder reads the pages of the verdict's index only, and every bound is of those.
    int rc = decoder.OpenMemory(bytes, length, verdict.index);
    if (rc != 0) {
        Audio_Log(log, "Error %d opening ogg stream for %s\n", rc, name);
        return false;
    }
    out.channels = decoder.Channels();
    out.rate = decoder.Rate();
    const int64_t total = decoder.TotalSamples();
    if (out.channels < 1 || out.channels > 2 || out.rate < 1 || total < 0) {
        Audio_Log(log, "Error %d opening ogg stream for %s\n", -1, name);
        return false;
    }
    const int64_t frameBytes = out.channels == 1 ? 2 : 4;
    // Dividing the limit avoids an overflow in total * frameBytes. For stereo, at 4 bytes a frame,
    // at most 268435456 frames pass.
    if (total > kMaxDecodedBytes / frameBytes) {
        Audio_Log(log, "ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                  static_cast<long long>(total) * frameBytes, name);
        return false;
    }
    out.claimedBytes = total * frameBytes;
    // The samples are read up to the claim, and no block passes what the
    // packets present can give. A claim within that is reserved whole (an
    // honest stream is sized once); one past it is a lie, and its samples
    // grow from what the pages' size makes plausible (music compresses about
    // tenfold) as they decode.
    const int64_t most = OggBounds_MostDecodedBytes(bytes, length, *verdict.index);
    const size_t wanted = static_cast<size_t>(std::min(out.claimedBytes, most));
    const size_t shown = static_cast<size_t>(verdict.index->pageBytes);
    // Say the pages have 1000 bytes, the packets can give at most 100000 and the stream claims
    // 500000. Then `wanted` is 100000, but only 16000 are reserved at first.
    const size_t ahead =
        out.claimedBytes <= most ? wanted : std::min(wanted, shown * size_t(kPlausibleOggRatio));
    size_t got = 0, asked = ahead;
    try {
        MemoryFailureThrowScope failureIsAnAnswer;  // a sound too large for memory is refused
        out.samples.reserve(ahead);
        while (got < wanted) {
            const size_t piece = std::min<size_t>(wanted - got, 65536);
            if (got + piece > out.samples.capacity()) {
                // Grows at least twofold, never past `wanted`. Continuing that example, a first
                // piece of 65536 does not fit a capacity of 16000, so 65536 is reserved. `asked`
                // also serves the message if memory runs out.
                asked = std::min(wanted, std::max(got + piece, 2 * out.samples.capacity()));
                out.samples.reserve(asked);
            }
            out.samples.resize(got + piece);
            const long n = decoder.Read(out.samples.data() + got, static_cast<int>(piece));
            if (n < 0) Audio_Log(log, "ov_read error: %d\n", static_cast<int>(n));
            // An error or an early end keeps the samples decoded so far.
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        Audio_Log(log, "ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                  static_cast<long long>(asked), name);
        out = OggPcm{};
        return false;
    }
    // Cuts off the part of the last piece that was never filled. A size that differs from the
    // claim is only logged, and the shorter sound is still used.
    out.samples.resize(got);
    if (got != static_cast<size_t>(out.claimedBytes))
        Audio_Log(log, "Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int>(got),
                  static_cast<int>(out.claimedBytes));
    return true;
}

// Returns the name of a new OpenAL buffer, which the caller then owns, or 0 when there is nothing
// to decode or a step fails. OpenAL copies the samples, so the decoded memory can go at the
// return.
uint32_t DecompressOgg(CSoundAsset* sound, std::string* log) {
    if (sound->compressedBytes == nullptr) return 0;
    Audio_Log(log, "Decoding ogg %s ...\n", sound->fileName.c_str());
    OggPcm pcm;
    const size_t length = sound->compressedLength > 0 ? static_cast<size_t>(sound->compressedLength) : 0;
    if (!Ogg_DecodeWhole(sound->compressedBytes, length, sound->fileName.c_str(), pcm, log)) return 0;
    uint32_t buffer = 0;
    if (!PlatformAudio_GenBuffers(1, &buffer)) return 0;
    PlatformAudio_BufferData(buffer, pcm.channels, 16, pcm.samples.data(), static_cast<int32_t>(pcm.samples.size()),
                             pcm.rate);
    Audio_CheckALError("DecompressOgg: alBufferData", log);
    return buffer;
}

// Leaves the path empty when the file is not found; GetSoundInfo and PlaySound test for that.
void Audio_ResolveStreamPath(CSoundAsset* sound) {
    char mapped[1024];
    if (BundleFile_MapPath(mapped, sizeof mapped, sound->fileName.c_str()) && LoadSave_FileExists(mapped))
        sound->path = mapped;
}

// Takes effect for stream threads started afterwards; a running one keeps the mode it began with.
void Audio_SetStreamsPumped(bool pumped) { g_StreamsPumped = pumped; }
bool Audio_StreamsPumped() { return g_StreamsPumped; }
void Audio_PumpStreams() { Audio_Streamer().Pump(); }
