/*
 * Loads and unloads the sounds of audio groups that keep their data in files of their own. A load
 * reads the file and binds the sounds to its records on the caller's thread, then a worker
 * prepares each sound; the poll joins that worker, marks the group loaded and posts the event. An
 * unload also takes two steps: the request stops the sounds, and a later poll frees the bytes once
 * nothing can read them. The worker changes no group state; it hands back the progress, its log
 * and a running flag.
 */
#include "audio/Audio_Groups.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/Audio_Engine.h"
#include "audio/Audio_SyncGroup.h"
#include "core/Console.h"
#include "core/Container_View.h"
#include "core/MemoryManager.h"
#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "data/File_Area.h"
#include "platform/audio/Platform_Audio.h"

namespace {

// A group's id is its place here, so AudioGroup_Get can index with it directly.
std::vector<std::unique_ptr<AudioGroup>> g_Groups;

const char* StateName(AudioGroupState state) {
    switch (state) {
        case AudioGroupState::Unloaded: return "Unloaded";
        case AudioGroupState::Loading: return "Loading...";
        case AudioGroupState::Loaded: return "Loaded";
        case AudioGroupState::Unloading: return "Unloading...";
    }
    return "Unloaded";
}

// Whether a voice plays one of the group's sounds, or a stream channel or a
// sync group's thread may still read one (or the bytes it decodes from).
bool GroupSoundPlays(const AudioGroup& group) {
    for (const AudioVoice* voice : Audio_Voices()) {
        if (!voice->active) continue;
        const CSoundAsset* sound = Audio_GetSoundAsset(voice->soundId);
        if (sound != nullptr && sound->group == group.id) return true;
    }
    // Voices alone do not settle it: a stop is only posted to a stream thread, which keeps its
    // claim on the sound until a later pass. The list is taken once and searched for each sound.
    const std::vector<const CSoundAsset*> held = Audio_HeldSounds();
    for (const CSoundAsset* sound : group.sounds)
        if (Audio_IsHeld(held, sound)) return true;
    return false;
}

// The body of the AUDO chunk an audio-group file holds after its 16-byte
// header, when the header names it and its length fits in the file.
bool GroupFileBody(const uint8_t* file, int32_t size, uint32_t* bodyLength) {
    // The size is tested first, so the comparison and the copy below stay inside the file. A file
    // of 100 bytes may name a body of 1 to 84 bytes; an empty body is refused too.
    if (size < 16 || std::memcmp(file + 8, "AUDO", 4) != 0) return false;
    std::memcpy(bodyLength, file + 12, 4);
    return *bodyLength != 0 && *bodyLength <= static_cast<uint32_t>(size - 16);
}

}  // namespace

// ---- One group -------------------------------------------------------------------

AudioGroup::~AudioGroup() {
    // The worker may still be reading the file's bytes, so they are freed only after it has ended.
    JoinWorker();
    FreeFile();
}

void AudioGroup::SetState(AudioGroupState next) {
    if (state == next) return;
    state = next;
    dbg_csol->Output("Audio group %d -> %s\n", id, StateName(next));
}

// `loaded` belongs to the worker while it runs; only the percentage is shared and needs the lock.
// With 3 sounds it goes 33, 66, 100. The test for 0 sounds avoids a division by zero.
void AudioGroup::CountLoaded() {
    ++loaded;
    std::lock_guard<std::mutex> hold(lock_);
    progress_ = soundCount > 0 ? loaded * 100 / soundCount : 100;
}

int32_t AudioGroup::Progress() {
    std::lock_guard<std::mutex> hold(lock_);
    return progress_;
}

void AudioGroup::WorkerProc() {
    for (CSoundAsset* sound : sounds) {
        sound->Prepare(id, &workerLog);
        CountLoaded();
    }
    // The last act of the worker. The release pairs with the acquire in WorkerRunning, so whoever
    // reads false also sees the prepared sounds and the finished log.
    running_.store(false, std::memory_order_release);
}

bool AudioGroup::StartWorker() {
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined first.
    JoinWorker();
    {
        std::lock_guard<std::mutex> hold(lock_);
        progress_ = 0;
    }
    loaded = 0;
    workerLog.clear();
    // Set before the thread exists: were it left to the worker, a poll could read false too early
    // and call the group loaded.
    running_.store(true, std::memory_order_release);
    try {
        worker_ = std::thread(&AudioGroup::WorkerProc, this);
    } catch (const std::system_error& e) {
        dbg_csol->Output("Error %d creating audio group thread\n", e.code().value());
        running_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void AudioGroup::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

void AudioGroup::FreeFile() {
    if (fileData != nullptr) MemoryManager::Free(fileData);
    fileData = nullptr;
    fileSize = 0;
}

// ---- The groups ------------------------------------------------------------------

bool AudioGroup_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    dbg_csol->Output("AudioGroup_Load()\n");
    if (size < 4) return false;
    uint32_t count;
    std::memcpy(&count, body, 4);
    // Dividing the size keeps a huge count from wrapping around, as 4 * count could. A chunk of 12
    // bytes has room for 2 entries.
    if (count > (size - 4) / 4) {
        dbg_csol->Output("AGRP: %u audio groups do not fit in %u bytes\n", count, size);
        return false;
    }
    // Comes after the checks, so a chunk that is refused leaves the present groups as they were.
    AudioGroup_FreeAll();
    SContainerView view{context.base, context.size};
    for (uint32_t i = 0; i < count; ++i) {
        auto group = std::make_unique<AudioGroup>();
        group->id = static_cast<int32_t>(i);
        uint32_t entry;
        std::memcpy(&entry, body + 4 + 4 * static_cast<size_t>(i), 4);
        // Cleared for each entry, so a bad name is reported for its own group only. That group is
        // still added, with an empty name, which keeps ids and positions equal.
        view.bad = false;
        const char* name = entry != 0 ? view.Text(view.U32(entry)) : nullptr;
        if (view.bad) dbg_csol->Output("AGRP: the name of audio group %u does not fit in the container\n", i);
        group->name = name != nullptr ? name : "";
        g_Groups.push_back(std::move(group));
    }
    return true;
}

int32_t AudioGroup_Count() { return static_cast<int32_t>(g_Groups.size()); }

AudioGroup* AudioGroup_Get(int32_t group) {
    if (group < 0 || group >= AudioGroup_Count()) return nullptr;
    return g_Groups[static_cast<size_t>(group)].get();
}

// Counts first, reserves, then fills. Null records and sounds whose group number is out of range
// land in no list. The counts start from 0 again, so a second call does not add to the first.
void AudioGroup_AssignSounds(const std::vector<CSoundAsset*>& sounds) {
    if (g_Groups.empty()) return;
    for (auto& group : g_Groups) {
        group->sounds.clear();
        group->soundCount = 0;
    }
    for (CSoundAsset* sound : sounds)
        if (AudioGroup* group = sound != nullptr ? AudioGroup_Get(sound->group) : nullptr) ++group->soundCount;
    for (auto& group : g_Groups) group->sounds.reserve(static_cast<size_t>(group->soundCount));
    for (CSoundAsset* sound : sounds)
        if (AudioGroup* group = sound != nullptr ? AudioGroup_Get(sound->group) : nullptr) group->sounds.push_back(sound);
    for (auto& group : g_Groups) group->listed = static_cast<int32_t>(group->sounds.size());
}

void AudioGroup_FreeAll() { g_Groups.clear(); }

// Refuses group 0, a group without sounds and one in any state but Unloaded, so a second request
// during a load starts nothing.
bool AudioGroupLoad(int32_t index) {
    AudioGroup* group = index > 0 ? AudioGroup_Get(index) : nullptr;
    if (group == nullptr || group->soundCount == 0 || group->state != AudioGroupState::Unloaded) return false;
    char fileName[128];
    std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", index);
    int32_t size = 0;
    uint8_t* file = BundleFile_ReadFile(fileName, &size);
    if (file == nullptr) {
        dbg_csol->Output("Failed to load %s\n", fileName);
        return false;
    }
    if (!AudioGroup_ReadFile(file, size, index)) {
        dbg_csol->Output("Format error loading %s\n", fileName);
        MemoryManager::Free(file);
        return false;
    }
    // The sounds now point into these bytes, so the group owns them until it is unloaded.
    group->fileData = file;
    group->fileSize = size;
    group->SetState(AudioGroupState::Loading);
    if (!group->StartWorker()) {
        group->SetState(AudioGroupState::Unloaded);
        group->FreeFile();
        return false;
    }
    return true;
}

bool AudioGroup_ReadFile(const uint8_t* file, int32_t size, int32_t group) {
    uint32_t bodyLength = 0;
    // The file takes the container's place here, so its own size is the limit for the records.
    const ChunkContext context{file, static_cast<uint32_t>(size), true};
    // The offset table is checked against the file by the binding; records are checked as each is found.
    return GroupFileBody(file, size, &bodyLength) && Audio_WAVs(file + 16, bodyLength, context, group);
}

bool AudioGroupUnload(int32_t index) {
    AudioGroup* group = index > 0 ? AudioGroup_Get(index) : nullptr;
    if (group == nullptr || group->state != AudioGroupState::Loaded) return false;
    // Nothing is freed here: voices and stream threads may go on reading the bytes for a while,
    // and AudioGroupPoll waits for them.
    group->SetState(AudioGroupState::Unloading);
    Audio_StopGroup(index);
    // Sync groups go on without the group's sounds, as its voices stop.
    Audio_SyncGroupsDropGroup(index);
    return true;
}

bool AudioGroupIsLoaded(int32_t index) {
    if (index == 0) return true;
    const AudioGroup* group = AudioGroup_Get(index);
    return group != nullptr && group->state == AudioGroupState::Loaded;
}

int32_t AudioGroupLoadProgress(int32_t index) {
    if (index == 0) return 100;
    AudioGroup* group = AudioGroup_Get(index);
    if (group == nullptr) return 0;
    if (group->state == AudioGroupState::Loaded) return 100;
    return group->state == AudioGroupState::Loading ? group->Progress() : 0;
}

const char* AudioGroupName(int32_t index) {
    const AudioGroup* group = AudioGroup_Get(index);
    return group != nullptr ? group->name.c_str() : "<undefined>";
}

// Walks the whole sound table and not a group's list, so it also works when no groups were read.
void Audio_SetGroupGain(int32_t group, float gain, int32_t milliseconds) {
    for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) {
        const CSoundAsset* sound = Audio_GetSoundAsset(i);
        if (sound != nullptr && sound->group == group) Audio_SetSoundGain(i, gain, milliseconds);
    }
}

void AudioGroupPoll() {
    // Group 0 is passed over, since AudioGroupLoad and AudioGroupUnload never move it out of its
    // first state.
    for (size_t i = 1; i < g_Groups.size(); ++i) {
        AudioGroup& group = *g_Groups[i];
        if (group.state == AudioGroupState::Unloading && !GroupSoundPlays(group)) {
            for (CSoundAsset* sound : group.sounds) {
                // Neither 0 nor the initial -1 names a buffer.
                if (sound->alBuffer > 0) {
                    const uint32_t name = static_cast<uint32_t>(sound->alBuffer);
                    PlatformAudio_DeleteBuffers(1, &name);
                }
                sound->alBuffer = 0;
                // The bytes go with the file: nothing may point into them afterwards.
                sound->data = nullptr;
                sound->dataLength = 0;
                sound->compressedBytes = nullptr;
                sound->compressedLength = 0;
            }
            group.FreeFile();
            group.SetState(AudioGroupState::Unloaded);
        } else if (group.state == AudioGroupState::Loading && !group.WorkerRunning()) {
            // The flag was the worker's last write, so this hardly waits, and the log can then be
            // read without a lock.
            group.JoinWorker();
            if (!group.workerLog.empty()) dbg_csol->Output("%s", group.workerLog.c_str());
            group.workerLog.clear();
            // The state changes before the event is posted, so its handler finds the group loaded.
            group.SetState(AudioGroupState::Loaded);
            const int32_t map =
                CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", double(group.id), nullptr);
            PostAsyncMapEvent(map, AUDIO_EVENT_GROUP_LOADED);
        }
    }
}
