// Sync groups: layers of one piece of music played in lockstep. The group's
// own thread decodes every member and mixes them, sample by sample, into one
// 16-bit buffer pair that plays on a source of the group's own (outside the
// engine's pool). A member's volume follows its sound's gain with a linear
// ramp over each mixed piece, so layers fade in and out without losing their
// place. Members have no voice; the group is addressed by its index.
//
// A member holds its sound record (and the bytes a compressed one decodes
// from) until it is dropped: a stream the game destroys and the sounds of an
// audio group it unloads are dropped from every group at once (the member
// keeps its index and plays nothing from then on), and the record or bytes
// are freed only once no group holds them (HoldsSound, asked under the group's
// lock). The group's thread reads a record only through its own claim
// (`sound` of the member), which it clears under the lock after closing the
// member's decoder. A group itself is freed only after its thread has been
// joined; callers keep its index and look it up at every call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/Audio_Ogg.h"

class CSoundAsset;

constexpr int32_t SYNC_GROUP_CAPACITY = 32;
constexpr int32_t SYNC_MIX_BYTES = OGG_HALF_BYTES;

// Adds bytes / 2 samples, scaled by a gain ramping from `from` to `to`, into
// `into`, clamping every sum to -32767 .. 32767.
void Sync_MixInto(int16_t* into, const int16_t* samples, int32_t bytes, float from, float to);

class OggSyncThread {
public:
    struct Member {
        SOggChannel channel;
        float mixGain = 1.0f;  // the gain the previous piece ended at
        int64_t length = 0;    // samples per channel of the member's stream
    };

    ~OggSyncThread();
    // The group's source, buffers and thread (an error logged when there is no thread).
    bool Init(int32_t index, bool loop);
    // The member index, or -1 when the group is full.
    int32_t AddSound(const CSoundAsset* sound, bool loop, float start);
    // Drops every member that plays the sound (or, with `group` >= 0, any sound
    // of that audio group): it falls silent and names no sound from then on.
    void DropSound(const CSoundAsset* sound);
    void DropGroupSounds(int32_t group);
    // Whether a member holds the sound (see the top of this file).
    bool HoldsSound(const CSoundAsset* sound);
    void CollectHeld(std::vector<const CSoundAsset*>& out);
    void RequestStart();
    void RequestStop();
    void RequestPause();
    void RequestResume();
    bool Playing() const { return playing_; }
    bool QuitSet();
    void DumpErrors();
    // Seconds into the group: the source's offset plus the start of the piece it plays.
    double TrackPosition();

    // For the debug display.
    int32_t MemberCount() const { return memberCount_; }
    int32_t Restarts();
    uint32_t Source() const { return source_; }
    // The member's sound while it holds one (null once dropped).
    const CSoundAsset* MemberSound(int32_t m);
    // The first member that still holds a sound, or null.
    const CSoundAsset* FirstLiveSound();
    int64_t MemberLength(int32_t m);
    int64_t MixPosition();

private:
    void ThreadProc();
    void ReportError(const std::string& text);
    bool OpenMembers(int32_t count);
    void CloseMember(Member& member);
    // Closes a dropped member and gives up its claim on the sound.
    void ReleaseMember(Member& member);
    template <typename Matches>
    void DropIf(Matches matches);
    void MixMembers();
    bool DecodeAndMix(Member& member, bool loop);
    void Upload(uint32_t buffer);
    void Refill(bool restart);
    int16_t* Half(int32_t h) { return reinterpret_cast<int16_t*>(mix_.data() + h * SYNC_MIX_BYTES); }
    int32_t PieceSamples() const;

    std::mutex lock_;  // "OggMutex": requests, posted members, playing flags, error text
    std::string errors_;
    bool errorPending_ = false;
    bool quit_ = false;
    bool quitRequest_ = false;
    // Set as the group is destroyed (beside quitRequest_, without the lock): a member's opening
    // under way gives up at its next block or page, so the destruction waits for none.
    std::atomic<bool> ending_{false};
    bool started_ = false;
    std::vector<std::unique_ptr<Member>> members_;
    int32_t memberCount_ = 0;
    int32_t index_ = -1;
    int64_t groupPosition_ = 0;
    int64_t mixPosition_ = 0;
    int32_t restarts_ = 0;       // under the lock: the debug display reads it
    bool formatKnown_ = false;   // the thread's: a member has set the group's layout since the start
    std::vector<uint8_t> snapshot_;
    std::thread thread_;
    bool requestStop_ = false, requestStart_ = false, requestPause_ = false, requestResume_ = false;
    bool loop_ = false;
    bool playing_ = false;
    std::vector<uint8_t> mix_;  // two halves
    int32_t half_ = 0;
    int32_t active_ = 0;  // members mixed since the last start
    uint32_t buffers_[2] = {0, 0};
    uint32_t source_ = 0;
    int32_t format0Channels_ = 2;
    int32_t rate0_ = 44100;      // written under the lock: the track position reads it
};

int32_t Audio_CreateSyncGroup(bool loop);
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
double Audio_SyncGroupGetTrackPos(int32_t group);
void Audio_DestroySyncGroup(int32_t group);
void Audio_SyncGroupDebug(int32_t group);
int32_t Audio_SyncGroupSlots();
int32_t Audio_SyncGroupDebugIndex();
OggSyncThread* Audio_GetSyncGroup(int32_t group);
// Prints the groups' errors and deletes groups whose thread gave up.
void Audio_SyncGroupsTick();
// Drops the sound (a destroyed stream), or every sound of an audio group being
// unloaded, from every group; and the sounds some group still holds.
void Audio_SyncGroupsDropSound(const CSoundAsset* sound);
void Audio_SyncGroupsDropGroup(int32_t group);
void Audio_SyncGroupsCollectHeld(std::vector<const CSoundAsset*>& out);
// Joins every group's thread: before the device closes, whether the engine plays or not (a game
// without it still makes groups, which then hold no sound).
void Audio_FreeSyncGroups();
// The group threads running now (each has begun and not yet ended).
int32_t Audio_SyncGroupThreadsLive();
