/*
 * Mixes the members of a sync group on a thread of the group's own and keeps the table through
 * which groups are reached by index. Callers post sounds and requests under the group's lock;
 * ThreadProc takes them once a pass, claims the sounds, opens the decoders on a start and then
 * refills the buffers as they are played. mixPosition_ is the common clock: members are decoded at
 * the place it gives, which keeps them aligned. Errors travel the other way, gathered by the
 * thread and printed by Audio_SyncGroupsTick, which also deletes a group whose thread gave up.
 */
#include "audio/Audio_SyncGroup.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/Audio_Engine.h"
#include "audio/Audio_Groups.h"
#include "core/Console.h"
#include "core/RunSettings.h"
#include "platform/audio/Platform_Audio.h"

namespace {

constexpr size_t kSyncErrorLimit = 2047;
// Below this gain a member is not decoded at all, though it stays open.
constexpr float kSilentGain = 0.01f;

// The position in this table is the group's index, so a deleted group leaves a null slot and the
// others do not shift.
std::vector<std::unique_ptr<OggSyncThread>> g_SyncGroups;
int32_t g_SyncDebugIndex = -1;
// Group threads begun and not yet at their end: none may be left once the device closes.
std::atomic<int32_t> g_SyncThreadsLive{0};

bool EngineOn() { return !g_NoAudio && Audio_IsActive(); }

// The rate and channels of a sound's stream, probing it once.
void ProbeSound(CSoundAsset* sound) {
    if (sound->sampleRate < 1) Audio_Streamer().GetSoundInfo(sound);
}

}  // namespace

void Sync_MixInto(int16_t* into, const int16_t* samples, int32_t bytes, float from, float to) {
    // Fewer than two bytes hold no sample; returning also keeps the step below from dividing by
    // zero.
    const int32_t n = bytes / 2;
    if (n <= 0) return;
    // A ramp from 0 to 1 over 4 samples uses 0, 0.25, 0.5 and 0.75. The end value itself is first
    // used by the next piece, which starts from it.
    const float step = (to - from) / static_cast<float>(n);
    for (int32_t i = 0; i < n; ++i) {
        const float gain = from + step * static_cast<float>(i);
        float value = gain * static_cast<float>(samples[i]) + static_cast<float>(into[i]);
        // Clamped before the cast, since converting a float outside the range of int16_t is
        // undefined.
        value = value < -32767.0f ? -32767.0f : (value > 32767.0f ? 32767.0f : value);
        into[i] = static_cast<int16_t>(value);
    }
}

// ---- The group -------------------------------------------------------------------------

OggSyncThread::~OggSyncThread() {
    // The thread uses the members, the source and the buffers until it returns, so it is joined
    // before any of them goes. The lock is let go before the join because the thread takes it
    // again on its way out.
    if (started_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            quitRequest_ = true;
        }
        ending_.store(true, std::memory_order_relaxed);
        thread_.join();
        started_ = false;
    }
    // After the join nothing more can be reported, so this prints the last of the errors.
    DumpErrors();
    members_.clear();
    // The source goes before its buffers, so that neither is deleted while still attached to it.
    if (source_ != 0) PlatformAudio_DeleteSources(1, &source_);
    if (buffers_[0] != 0) PlatformAudio_DeleteBuffers(2, buffers_);
}

bool OggSyncThread::Init(int32_t index, bool loop) {
    index_ = index;
    loop_ = loop;
    mix_.assign(2 * SYNC_MIX_BYTES, 0);
    if (!PlatformAudio_GenSources(1, &source_)) source_ = 0;
    PlatformAudio_SourceGain(source_, 0.0f);
    if (!PlatformAudio_GenBuffers(2, buffers_)) buffers_[0] = buffers_[1] = 0;
    Audio_CheckALError("Audio_CreateSyncGroup");
    // All members are made before the thread starts and the vector never grows after that, so the
    // thread can keep references to them without the lock.
    for (int32_t m = 0; m < SYNC_GROUP_CAPACITY; ++m) members_.push_back(std::make_unique<Member>());
    snapshot_.assign(SYNC_GROUP_CAPACITY, 0);
    // Counted before the thread exists, so that the thread's own subtraction at its end cannot
    // come first; taken back below when no thread could be made.
    g_SyncThreadsLive.fetch_add(1);
    try {
        thread_ = std::thread(&OggSyncThread::ThreadProc, this);
    } catch (const std::system_error& e) {
        g_SyncThreadsLive.fetch_sub(1);
        dbg_csol->Output("Error %d creating ogg thread\n", e.code().value());
        return false;
    }
    started_ = true;
    return true;
}

// Only posts the sound: the thread claims it at its next pass and opens it at the next start. A
// member added while the group plays is therefore not heard until the group is stopped and started
// again.
int32_t OggSyncThread::AddSound(const CSoundAsset* sound, bool loop, float start) {
    const int32_t m = memberCount_;
    if (m >= SYNC_GROUP_CAPACITY) {
        dbg_csol->Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    std::lock_guard<std::mutex> hold(lock_);
    SOggChannel& channel = members_[static_cast<size_t>(m)]->channel;
    channel.command = static_cast<uint8_t>((loop ? OGG_PLAY | OGG_LOOP : OGG_PLAY) | (start > 0.0f ? OGG_SEEK : 0));
    channel.postedSound = sound;
    channel.postedStart = start;
    channel.playing = true;
    channel.buffersPlayed = 0;
    // The count never goes down, as dropped members keep their index: a group takes 32 sounds in
    // its whole life.
    ++memberCount_;
    return m;
}

// Runs on the caller's side and touches only the posted fields; the thread's claim and decoder are
// left to ReleaseMember. The stop replaces a play command not yet taken, so a sound added and
// dropped between two passes is never claimed.
template <typename Matches>
void OggSyncThread::DropIf(Matches matches) {
    std::lock_guard<std::mutex> hold(lock_);
    for (int32_t m = 0; m < memberCount_; ++m) {
        SOggChannel& channel = members_[static_cast<size_t>(m)]->channel;
        if (channel.postedSound == nullptr || !matches(channel.postedSound)) continue;
        // The thread closes the member at its next pass and then gives up its claim.
        channel.postedSound = nullptr;
        channel.command = OGG_STOP;
        channel.playing = false;
    }
}

void OggSyncThread::DropSound(const CSoundAsset* sound) {
    DropIf([sound](const CSoundAsset* posted) { return posted == sound; });
}

void OggSyncThread::DropGroupSounds(int32_t group) {
    DropIf([group](const CSoundAsset* posted) { return posted->group == group; });
}

bool OggSyncThread::HoldsSound(const CSoundAsset* sound) {
    // A dropped member names null, which would match a null argument.
    if (sound == nullptr) return false;
    // Both names count: the posted one before the thread has claimed it, and the claim that
    // outlasts a drop until the thread's next pass.
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& member : members_)
        if (member->channel.postedSound == sound || member->channel.sound == sound) return true;
    return false;
}

// Appends to the list without clearing it. A member that is posted and claimed adds its sound
// twice, so callers must expect duplicates.
void OggSyncThread::CollectHeld(std::vector<const CSoundAsset*>& out) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& member : members_) {
        if (member->channel.postedSound != nullptr) out.push_back(member->channel.postedSound);
        if (member->channel.sound != nullptr) out.push_back(member->channel.sound);
    }
}

void OggSyncThread::RequestStart() {
    std::lock_guard<std::mutex> hold(lock_);
    // A group whose members were all dropped has nothing to play.
    bool live = false;
    for (int32_t m = 0; m < memberCount_ && !live; ++m)
        live = members_[static_cast<size_t>(m)]->channel.postedSound != nullptr;
    if (!live) return;
    requestStart_ = true;
    // Set at once, so Playing() is true before the thread has started the source. It follows the
    // requests, not the source, and a pause leaves it true.
    playing_ = true;
}

void OggSyncThread::RequestStop() {
    std::lock_guard<std::mutex> hold(lock_);
    requestStop_ = true;
    playing_ = false;
}

void OggSyncThread::RequestPause() {
    std::lock_guard<std::mutex> hold(lock_);
    requestPause_ = true;
}

void OggSyncThread::RequestResume() {
    std::lock_guard<std::mutex> hold(lock_);
    requestResume_ = true;
}

bool OggSyncThread::QuitSet() {
    std::lock_guard<std::mutex> hold(lock_);
    // The thread sets quit_ itself when its members fail to open; the destructor's wish is the
    // separate quitRequest_.
    return quit_;
}

// The thread does not print; it leaves its text here for DumpErrors.
void OggSyncThread::ReportError(const std::string& text) {
    if (text.empty()) return;
    std::lock_guard<std::mutex> hold(lock_);
    // The text is cut at the limit: with 2000 characters waiting, only the next 47 are taken until
    // DumpErrors empties it.
    if (errors_.size() < kSyncErrorLimit) errors_.append(text, 0, kSyncErrorLimit - errors_.size());
    errorPending_ = true;
}

void OggSyncThread::DumpErrors() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!errorPending_) return;
    dbg_csol->Output("(%d): %s", index_, errors_.c_str());
    errors_.clear();
    errorPending_ = false;
}

const CSoundAsset* OggSyncThread::MemberSound(int32_t m) {
    std::lock_guard<std::mutex> hold(lock_);
    return m >= 0 && m < memberCount_ ? members_[static_cast<size_t>(m)]->channel.postedSound : nullptr;
}

const CSoundAsset* OggSyncThread::FirstLiveSound() {
    std::lock_guard<std::mutex> hold(lock_);
    for (int32_t m = 0; m < memberCount_; ++m)
        if (const CSoundAsset* sound = members_[static_cast<size_t>(m)]->channel.postedSound) return sound;
    return nullptr;
}

int32_t OggSyncThread::Restarts() {
    std::lock_guard<std::mutex> hold(lock_);
    return restarts_;
}

int64_t OggSyncThread::MemberLength(int32_t m) {
    std::lock_guard<std::mutex> hold(lock_);
    return m >= 0 && m < memberCount_ ? members_[static_cast<size_t>(m)]->length : 0;
}

int64_t OggSyncThread::MixPosition() {
    std::lock_guard<std::mutex> hold(lock_);
    return mixPosition_;
}

// With 22050 samples before the playing piece, an offset of 11025 and a rate of 44100 this gives
// 33075 / 44100 = 0.75 seconds. The rate is found before the lock is taken, because MemberSound
// takes the same lock and it is not recursive.
double OggSyncThread::TrackPosition() {
    int32_t rate = 0;
    // Member 0's record lives while the member holds it, and only this (the main) thread frees it.
    if (auto* sound = const_cast<CSoundAsset*>(MemberSound(0))) {
        ProbeSound(sound);
        if (sound->sampleRate > 0) rate = sound->sampleRate;
    }
    int64_t start;
    int32_t offset;
    {
        // The thread moves the position and unqueues under the lock: both are read together.
        std::lock_guard<std::mutex> hold(lock_);
        // With member 0 dropped, the rate the group plays at (44100 until it first starts).
        if (rate == 0) rate = rate0_;
        start = groupPosition_;
        offset = PlatformAudio_SourceSampleOffset(source_);
        // A source that ran dry (the thread late to refill) has stopped with
        // every queued piece played and reads offset 0: it is at the end of
        // the queue, not back at its start. A stopped group has nothing queued.
        if (offset == 0 && PlatformAudio_SourceState(source_) == SourceState::Stopped) {
            const int32_t queued = PlatformAudio_SourceQueued(source_);
            if (queued > 0 && PlatformAudio_SourceProcessed(source_) == queued) start = mixPosition_;
        }
    }
    // The start is not wrapped, so the time in a looping group keeps growing past the length of
    // its members.
    return static_cast<double>(offset + start) / rate;
}

// Samples per channel in one piece, at two bytes a sample: a stereo piece of 4096 bytes would hold
// 4096 / 4 = 1024. It is the unit in which both positions advance, so it depends on the layout set
// by OpenMembers.
int32_t OggSyncThread::PieceSamples() const { return SYNC_MIX_BYTES / (2 * format0Channels_); }

// Runs on the group's thread. The decoder and openState are the thread's own, while the two fields
// under the lock are shared. The claim on the sound stays, so a member that ended can be opened
// again at the next start.
void OggSyncThread::CloseMember(Member& member) {
    member.channel.decoder.Close();
    member.channel.openState = 0;
    std::lock_guard<std::mutex> hold(lock_);
    member.channel.buffersPlayed = 0;
    member.channel.playing = false;
}

void OggSyncThread::ReleaseMember(Member& member) {
    CloseMember(member);
    // Locked only now, because CloseMember takes the same lock itself.
    std::lock_guard<std::mutex> hold(lock_);
    member.channel.sound = nullptr;
}

// Decodes one piece into the free half of the member's own buffer and adds it to the current half
// of the group's mix. False means nothing was decoded, and callers then close the member. A short
// piece still counts: the rest of the mix keeps what the other members put there.
bool OggSyncThread::DecodeAndMix(Member& member, bool loop) {
    SOggChannel& channel = member.channel;
    char* out = channel.decodeBuffer.data() + channel.half * SYNC_MIX_BYTES;
    int32_t filled = 0;
    bool rewoundEmpty = false;
    std::string error;
    while (filled < SYNC_MIX_BYTES) {
        const long n = channel.decoder.Read(out + filled, SYNC_MIX_BYTES - filled);
        if (n < 0) {
            error += Audio_Text("ov_read error: %d\n", static_cast<int>(n));
            // What was decoded before the error is thrown away too, so the result is false and the
            // member gets closed.
            filled = 0;
            break;
        }
        if (n > 0) {
            filled += static_cast<int32_t>(n);
            rewoundEmpty = false;
            continue;
        }
        // A stream that gives nothing even right after a rewind would otherwise keep this loop
        // turning forever.
        if (!loop || rewoundEmpty) break;
        // The rewind happens inside the piece, so a loop has no gap: with 1000 bytes left of a
        // 4096 byte piece, the other 3096 come from the stream's start.
        if (int rc = channel.decoder.RawSeek(0)) {
            error += Audio_Text("ov_raw_seek error %d\n", rc);
            break;
        }
        rewoundEmpty = true;
    }
    ReportError(error);
    // Read once for the whole piece, so that the value kept in mixGain is exactly where this ramp
    // ended and the next one begins.
    const float to = channel.sound != nullptr ? channel.sound->gain.load() : 0.0f;
    Sync_MixInto(Half(half_), reinterpret_cast<const int16_t*>(out), filled, member.mixGain, to);
    member.mixGain = to;
    channel.half ^= 1;
    return filled > 0;
}

// Opens the claimed members and mixes their first piece into half 0. False makes the thread give
// up the whole group; a member refused for its layout is only closed and the others play on.
bool OggSyncThread::OpenMembers(int32_t count) {
    for (int32_t m = 0; m < count; ++m) {
        Member& member = *members_[static_cast<size_t>(m)];
        SOggChannel& channel = member.channel;
        if (channel.sound == nullptr) continue;
        std::string error;
        // The ramp starts at the current gain, so the first piece does not fade in from a value
        // left by an earlier run.
        member.mixGain = channel.sound->gain.load();
        const auto ending = [this] { return ending_.load(std::memory_order_relaxed); };
        if (channel.Open(error, true, ending) != 0) {
            // (A group destroyed while it opens has nobody left to tell.)
            if (ending()) return false;
            ReportError(error.empty() ? "failed to open stream file!\n" : error + "failed to open stream file!\n");
            return false;
        }
        if (formatKnown_ && (channel.rate != rate0_ || channel.channels != format0Channels_)) {
            // Mixed as they are, samples of another layout would play garbled: the member stays silent.
            ReportError(Audio_Text("sync group member %d refused: %d channels at %d Hz, the group plays %d at %d Hz\n",
                                   m, channel.channels, channel.rate, format0Channels_, rate0_));
            CloseMember(member);
            continue;
        }
        if (!formatKnown_) {
            // The first member that opens sets the layout (member 0, unless it was dropped).
            std::lock_guard<std::mutex> hold(lock_);
            rate0_ = channel.rate;
            format0Channels_ = channel.channels == 1 ? 1 : 2;
            formatKnown_ = true;
        }
        // This code tests only for 0, which means closed.
        channel.openState = loop_ ? 2 : 1;
        channel.half = 0;
        const int64_t total = channel.decoder.TotalSamples();
        {
            // A member that ended in an earlier run plays again from the start of this one.
            std::lock_guard<std::mutex> hold(lock_);
            channel.buffersPlayed = 0;
            channel.playing = true;
            member.length = total > 0 ? total : 0;
        }
        // A silent member is left open but undecoded; MixMembers seeks it to the right place once
        // its gain rises.
        if (channel.sound->gain.load() < kSilentGain) continue;
        if (!DecodeAndMix(member, loop_)) CloseMember(member);
    }
    return true;
}

// Adds the piece that starts at mixPosition_ to the current half, which the caller must have
// cleared. Only members counted at the last start take part.
void OggSyncThread::MixMembers() {
    for (int32_t m = 0; m < active_; ++m) {
        Member& member = *members_[static_cast<size_t>(m)];
        SOggChannel& channel = member.channel;
        if (channel.openState == 0) continue;
        const float gain = channel.sound != nullptr ? channel.sound->gain.load() : 0.0f;
        // Both ends of the ramp must be silent. A gain falling from 0.5 to 0 is still mixed for
        // one piece as a fade, and skipped from the next piece on.
        if (member.mixGain < kSilentGain && gain < kSilentGain) continue;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Cleared by a drop, which silences the member before the thread has released it.
            if (!channel.playing) continue;
            ++channel.buffersPlayed;
        }
        // In a looping group a member shorter than the group wraps on its own
        // length; in one that does not loop it ends at its end (wrapping there
        // would play it forever). A silenced member rejoins at the place it
        // would have reached.
        if (!loop_ && mixPosition_ >= member.length) {
            CloseMember(member);
            continue;
        }
        // At position 250000 a member 100000 samples long stands at 50000.
        const int64_t target = member.length > 0 ? mixPosition_ % member.length : 0;
        // A member decoded without a break is already there, even after wrapping inside a piece;
        // the seek serves those that skipped pieces.
        if (channel.decoder.PcmTell() != target) channel.decoder.PcmSeek(target);
        if (!DecodeAndMix(member, loop_)) CloseMember(member);
    }
}

void OggSyncThread::Upload(uint32_t buffer) {
    PlatformAudio_BufferData(buffer, format0Channels_, 16, Half(half_), SYNC_MIX_BYTES, rate0_);
}

// Gives each played buffer the next piece and queues it again. With restart the source had run dry
// and needs to be played anew.
void OggSyncThread::Refill(bool restart) {
    for (int32_t processed = PlatformAudio_SourceProcessed(source_); processed > 0; --processed) {
        uint32_t buffer = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // With pieces of P samples, a start leaves mixPosition_ at 2P. Once the first buffer
            // is played, the source is in the piece that began at 2P - P = P. If both were played,
            // the second turn of the loop sets 3P - P = 2P, the first piece of the new queue.
            PlatformAudio_SourceUnqueue(source_, 1, &buffer);
            // The source now plays the piece that began one piece before the one mixed next.
            groupPosition_ = mixPosition_ - PieceSamples();
        }
        // Members are added to what is there, so the old piece must be wiped first.
        std::memset(Half(half_), 0, SYNC_MIX_BYTES);
        MixMembers();
        Upload(buffer);
        half_ ^= 1;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Moved on only after the mixing, which reads it as the start of the piece.
            mixPosition_ += PieceSamples();
        }
        PlatformAudio_SourceQueue(source_, 1, &buffer);
    }
    if (restart) {
        // Queuing buffers does not wake a source that has stopped by itself.
        PlatformAudio_SourcePlay(source_);
        std::lock_guard<std::mutex> hold(lock_);
        ++restarts_;
    }
}

// One pass takes the posted requests, releases dropped members, then starts, stops or refills, and
// last pauses or resumes. Everything slow, such as opening and decoding, is done outside the lock
// so that callers are not held up by it.
void OggSyncThread::ThreadProc() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        const auto passStart = Clock::now();
        bool quit, start, stop, pause, resume;
        {
            std::lock_guard<std::mutex> hold(lock_);
            quit = quit_ || quitRequest_;
            start = requestStart_;
            stop = requestStop_;
            pause = requestPause_;
            resume = requestResume_;
            // Each request acts once, and the same request posted several times between two passes
            // counts as one.
            requestStart_ = requestStop_ = requestPause_ = requestResume_ = false;
            for (int32_t m = 0; m < SYNC_GROUP_CAPACITY; ++m) {
                SOggChannel& channel = members_[static_cast<size_t>(m)]->channel;
                // Kept for after the unlock, since ReleaseMember takes the lock itself.
                snapshot_[static_cast<size_t>(m)] = channel.command;
                // A member's claim begins here, while the posted sound still names it.
                if ((channel.command & OGG_PLAY) != 0) channel.sound = channel.postedSound;
                channel.startMs = static_cast<int64_t>(channel.postedStart * 1000.0f);
                channel.command = 0;
            }
        }
        if (quit) break;
        // Dropped members fall silent now, before anything reads their sound again.
        for (int32_t m = 0; m < SYNC_GROUP_CAPACITY; ++m)
            if (snapshot_[static_cast<size_t>(m)] == OGG_STOP) ReleaseMember(*members_[static_cast<size_t>(m)]);
        const SourceState state = PlatformAudio_SourceState(source_);
        if (start) {
            if (state == SourceState::Playing) {
                ReportError("OggSyncThread already playing, ignoring new play request\n");
                continue;
            }
            std::memset(mix_.data(), 0, mix_.size());
            {
                std::lock_guard<std::mutex> hold(lock_);
                mixPosition_ = 0;
                groupPosition_ = 0;
            }
            half_ = 0;
            formatKnown_ = false;
            int32_t count = 0;
            // Dropped members leave gaps, so this is the last claimed index plus one: with members
            // 0 and 2 claimed the count is 3, and OpenMembers skips member 1.
            for (int32_t m = 0; m < SYNC_GROUP_CAPACITY; ++m)
                if (members_[static_cast<size_t>(m)]->channel.sound != nullptr) count = m + 1;
            for (int32_t m = 0; m < count; ++m) members_[static_cast<size_t>(m)]->channel.decoder.Close();
            if (!OpenMembers(count)) {
                for (int32_t m = 0; m < count; ++m) CloseMember(*members_[static_cast<size_t>(m)]);
                std::lock_guard<std::mutex> hold(lock_);
                // The next pass leaves the loop, and Audio_SyncGroupsTick finds the flag and
                // deletes the group.
                quit_ = true;
                continue;
            }
            active_ = count;
            // Takes off whatever an earlier run left queued, so that both buffers can be filled
            // and queued afresh.
            PlatformAudio_SourceStop(source_);
            PlatformAudio_SourceBuffer(source_, 0);
            // OpenMembers has already mixed the first piece into half 0. The second goes into half
            // 1, which the clearing above left silent.
            Upload(buffers_[0]);
            half_ = 1;
            {
                std::lock_guard<std::mutex> hold(lock_);
                // The clock must move before MixMembers, or the members would be sought back to
                // the first piece.
                mixPosition_ += PieceSamples();
            }
            MixMembers();
            Upload(buffers_[1]);
            {
                std::lock_guard<std::mutex> hold(lock_);
                mixPosition_ += PieceSamples();
            }
            PlatformAudio_SourceQueue(source_, 2, buffers_);
            PlatformAudio_SourceGain(source_, 1.0f);
            PlatformAudio_SourcePlay(source_);
            // Buffer 0 is played out first, so half 0 is the next to be mixed.
            half_ = 0;
        } else if (stop) {
            PlatformAudio_SourceStop(source_);
            uint32_t names[2];
            const int32_t queued = PlatformAudio_SourceQueued(source_);
            // Stopping marks every queued buffer as played, which allows them to be taken off; the
            // array has room for the two there are.
            if (queued > 0) PlatformAudio_SourceUnqueue(source_, queued > 2 ? 2 : queued, names);
            // The claims are kept, so a later start plays the same members from their beginning.
            for (int32_t m = 0; m < active_; ++m) {
                members_[static_cast<size_t>(m)]->channel.decoder.Close();
                members_[static_cast<size_t>(m)]->channel.openState = 0;
            }
            // With no active members the branch below does not mistake the stopped source for one
            // that ran dry.
            active_ = 0;
        } else if (active_ > 0) {
            // A source stopped without a request has run dry and is restarted; a paused one
            // matches neither state and is left as it is.
            if (state == SourceState::Playing) Refill(false);
            else if (state == SourceState::Stopped) Refill(true);
        }
        // Read again because the steps above may have changed it: a start and a pause taken in the
        // same pass leave the new run paused. The state is tested before a resume because playing
        // a source that already plays would rewind it.
        const SourceState now = PlatformAudio_SourceState(source_);
        if (pause && now == SourceState::Playing) PlatformAudio_SourcePause(source_);
        if (resume && now == SourceState::Paused) PlatformAudio_SourcePlay(source_);
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - passStart).count();
        // A pass that worked 5 ms sleeps 11; one that took 16 or more goes on at once, as the
        // buffers may be waiting.
        if (16 - spent > 0) std::this_thread::sleep_for(std::chrono::milliseconds(16 - spent));
    }
    // Empties the source, so that the destructor can delete it and its buffers.
    PlatformAudio_SourceStop(source_);
    uint32_t names[2];
    const int32_t queued = PlatformAudio_SourceQueued(source_);
    if (queued > 0) PlatformAudio_SourceUnqueue(source_, queued > 2 ? 2 : queued, names);
    for (auto& member : members_) CloseMember(*member);
    // Comes last, so a count of zero means that no group thread will touch the device again.
    g_SyncThreadsLive.fetch_sub(1);
}

// ---- The table of groups -----------------------------------------------------------------

OggSyncThread* Audio_GetSyncGroup(int32_t group) {
    if (group < 0 || group >= static_cast<int32_t>(g_SyncGroups.size())) return nullptr;
    return g_SyncGroups[static_cast<size_t>(group)].get();
}

int32_t Audio_CreateSyncGroup(bool loop) {
    if (g_NoAudio) return -1;
    // The first empty slot is reused, so the index of a deleted group can come to name a new one.
    size_t slot = 0;
    while (slot < g_SyncGroups.size() && g_SyncGroups[slot] != nullptr) ++slot;
    if (slot == g_SyncGroups.size()) g_SyncGroups.emplace_back();
    g_SyncGroups[slot] = std::make_unique<OggSyncThread>();
    g_SyncGroups[slot]->Init(static_cast<int32_t>(slot), loop);
    return static_cast<int32_t>(slot);
}

int32_t Audio_PlayInSyncGroup(int32_t groupIndex, int32_t soundId) {
    if (!EngineOn()) return -1;
    CSoundAsset* sound = Audio_GetSoundAsset(soundId);
    if (sound == nullptr) {
        dbg_csol->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->Streams()) {
        dbg_csol->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroupIsLoaded(sound->group)) {
        dbg_csol->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
        return -1;
    }
    // Done before the sound is posted, so the group's thread does not have to find the path.
    if (sound->streamed && sound->path.empty()) Audio_ResolveStreamPath(sound);
    OggSyncThread* group = Audio_GetSyncGroup(groupIndex);
    if (group == nullptr) return 0;
    // Members are mixed sample by sample: one of another rate or channel count is refused.
    if (group->MemberCount() > 0) {
        // Compared with the first sound still held, since member 0 may have been dropped. When all
        // were dropped there is nothing to match and any layout is taken. The const is cast away
        // because probing writes to the record.
        if (auto* first = const_cast<CSoundAsset*>(group->FirstLiveSound())) {
            ProbeSound(first);
            ProbeSound(sound);
            if (sound->sampleRate != first->sampleRate || sound->channels != first->channels) {
                dbg_csol->Output("Sync group %d: %s plays %d channels at %d Hz, the group %d at %d Hz; not adding it.\n",
                                 groupIndex, Audio_GetName(soundId), sound->channels, sound->sampleRate,
                                 first->channels, first->sampleRate);
                return -1;
            }
        }
    }
    return group->AddSound(sound, false, 0.0f);
}

void Audio_StartSyncGroup(int32_t group) {
    if (OggSyncThread* g = g_NoAudio ? nullptr : Audio_GetSyncGroup(group)) g->RequestStart();
}
void Audio_StopSyncGroup(int32_t group) {
    if (OggSyncThread* g = g_NoAudio ? nullptr : Audio_GetSyncGroup(group)) g->RequestStop();
}
void Audio_PauseSyncGroup(int32_t group) {
    if (OggSyncThread* g = g_NoAudio ? nullptr : Audio_GetSyncGroup(group)) g->RequestPause();
}
void Audio_ResumeSyncGroup(int32_t group) {
    if (OggSyncThread* g = g_NoAudio ? nullptr : Audio_GetSyncGroup(group)) g->RequestResume();
}

bool Audio_SyncGroupIsPlaying(int32_t group) {
    const OggSyncThread* g = EngineOn() ? Audio_GetSyncGroup(group) : nullptr;
    return g != nullptr && g->Playing();
}

double Audio_SyncGroupGetTrackPos(int32_t group) {
    OggSyncThread* g = g_NoAudio ? nullptr : Audio_GetSyncGroup(group);
    return g != nullptr ? g->TrackPosition() : -1.0;
}

void Audio_DestroySyncGroup(int32_t group) {
    // Waits for the thread to finish its pass, including its sleep. The slot stays, empty, for
    // Audio_CreateSyncGroup.
    if (Audio_GetSyncGroup(group) != nullptr) g_SyncGroups[static_cast<size_t>(group)].reset();
}

void Audio_SyncGroupDebug(int32_t group) {
    g_SyncDebugIndex = group;
    // Replaces all the overlay's flags rather than adding one.
    g_DebugOverlayFlags = group == -1 ? 0 : 32;
}

int32_t Audio_SyncGroupSlots() { return static_cast<int32_t>(g_SyncGroups.size()); }
int32_t Audio_SyncGroupDebugIndex() { return g_SyncDebugIndex; }

void Audio_SyncGroupsTick() {
    for (auto& group : g_SyncGroups) {
        if (group == nullptr) continue;
        group->DumpErrors();
        // Resetting through the reference empties the slot but keeps it. The join is short, since
        // the thread leaves at the pass after it set the flag.
        if (group->QuitSet()) group.reset();
    }
}

// On return the threads may still hold the sound until their next pass, so the record must not be
// freed before CollectHeld or HoldsSound no longer reports it.
void Audio_SyncGroupsDropSound(const CSoundAsset* sound) {
    for (auto& group : g_SyncGroups)
        if (group != nullptr) group->DropSound(sound);
}

void Audio_SyncGroupsDropGroup(int32_t audioGroup) {
    for (auto& group : g_SyncGroups)
        if (group != nullptr) group->DropGroupSounds(audioGroup);
}

void Audio_SyncGroupsCollectHeld(std::vector<const CSoundAsset*>& out) {
    for (auto& group : g_SyncGroups)
        if (group != nullptr) group->CollectHeld(out);
}

void Audio_FreeSyncGroups() {
    // Destroys the groups one after another, each joining its thread. Indices start again from 0
    // afterwards.
    g_SyncGroups.clear();
    g_SyncDebugIndex = -1;
}

int32_t Audio_SyncGroupThreadsLive() { return g_SyncThreadsLive.load(); }
