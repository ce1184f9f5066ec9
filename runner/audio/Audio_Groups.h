// Audio groups: the sounds of group 0 come with the container; every other
// group's data is the file "audiogroup<N>.dat" of the program area, loaded on
// request by a worker thread that prepares the group's sounds, and unloaded on
// request once none of its sounds plays. The end of a load is reported as the
// asynchronous event 72. A container without an AGRP chunk has no groups and
// every sound counts as group 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Chunk_Context.h"

class CSoundAsset;

constexpr int32_t AUDIO_EVENT_GROUP_LOADED = 72;

enum class AudioGroupState : int32_t { Unloaded = 0, Loading = 1, Loaded = 2, Unloading = 3 };

class AudioGroup {
public:
    AudioGroupState state = AudioGroupState::Unloaded;
    int32_t id = 0;
    int32_t soundCount = 0;
    int32_t listed = 0;
    int32_t loaded = 0;
    std::string name;
    uint8_t* fileData = nullptr;  // memory-manager block of the loaded file
    int32_t fileSize = 0;
    std::vector<CSoundAsset*> sounds;
    std::string workerLog;  // the worker's console lines, printed when the poll sees the load end

    ~AudioGroup();
    void SetState(AudioGroupState next);
    // One more sound prepared: the progress becomes loaded × 100 / sound count.
    void CountLoaded();
    int32_t Progress();
    // Starts the worker that prepares the group's sounds (false when no thread can be made).
    bool StartWorker();
    bool WorkerRunning() const { return running_.load(std::memory_order_acquire); }
    void JoinWorker();
    void FreeFile();

private:
    void WorkerProc();

    std::mutex lock_;  // the progress, written by the worker
    int32_t progress_ = 0;
    std::thread worker_;
    std::atomic<bool> running_{false};
};

// The AGRP chunk: the groups and their names. Logs "AudioGroup_Load()".
bool AudioGroup_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
int32_t AudioGroup_Count();
AudioGroup* AudioGroup_Get(int32_t group);
// Gives each group the list of its sounds, in sound order.
void AudioGroup_AssignSounds(const std::vector<CSoundAsset*>& sounds);
// Waits for running loads and frees every group.
void AudioGroup_FreeAll();

bool AudioGroupLoad(int32_t group);
// Binds the sounds of a group to the records of the group's file (its whole
// bytes, which must outlive the binding); false when the file's header or
// offset table does not fit in it.
bool AudioGroup_ReadFile(const uint8_t* file, int32_t size, int32_t group);
bool AudioGroupUnload(int32_t group);
bool AudioGroupIsLoaded(int32_t group);
int32_t AudioGroupLoadProgress(int32_t group);
const char* AudioGroupName(int32_t group);
void Audio_SetGroupGain(int32_t group, float gain, int32_t milliseconds);
// Once per frame: finishes unloads whose voices have ended and loads whose worker has ended.
void AudioGroupPoll();
