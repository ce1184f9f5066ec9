/*
 * Keeps the records of sounds made at run time, and turns a public id into a table slot by
 * subtracting the base of its kind. Samples given to a queue first become a buffer sound, whose
 * OpenAL buffer is chained to the source of the queue's voice. Later ticks take finished buffers
 * back, free their records and post an event for each. A record still held elsewhere, by a queue's
 * source or by the stream threads, is first marked destroyed, which hides it from lookups, and is
 * deleted once it is let go. Each buffer sound also raises the use count of its binary buffer
 * until its record is freed.
 */
#include "audio/Audio_Buffers.h"

#include <vector>

#include "audio/Audio_Engine.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_OggWeigher.h"
#include "audio/Audio_SyncGroup.h"
#include "core/Console.h"
#include "core/Error.h"
#include "data/Async_Request.h"
#include "data/Buffer_Manager.h"
#include "data/DS_Map.h"
#include "data/File_Area.h"
#include "platform/audio/Platform_Audio.h"

namespace {

// Freed slots are set to null and not erased, since erasing would shift the later records and
// change the ids the game already holds.
std::vector<CSoundAsset*> g_BufferSounds;
std::vector<CSoundAsset*> g_Queues;
std::vector<CSoundAsset*> g_Streams;

// The first empty slot, else a new one at the end.
int32_t PlaceRecord(std::vector<CSoundAsset*>& table, CSoundAsset* record) {
    // Because slots are reused, an old id can come to name a new record, so voices playing an id
    // have to be stopped before its slot is emptied. With {A, null, B} the new record gets slot 1;
    // with {A, B} it gets slot 2.
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == nullptr) {
            table[i] = record;
            return static_cast<int32_t>(i);
        }
    }
    table.push_back(record);
    return static_cast<int32_t>(table.size() - 1);
}

CSoundAsset* Slot(const std::vector<CSoundAsset*>& table, int32_t id, int32_t base) {
    // Worked out in 64 bits so that a very negative id from the game cannot overflow. 200003 with
    // base 200000 gives slot 3, while a failure id of -1 gives a negative slot and so null.
    // Records marked destroyed are still returned; callers filter them with Live.
    const int64_t slot = int64_t(id) - base;
    if (slot < 0 || slot >= static_cast<int64_t>(table.size())) return nullptr;
    return table[static_cast<size_t>(slot)];
}

bool ValidFormat(int32_t format) { return format == AUDIO_FORMAT_U8 || format == AUDIO_FORMAT_S16; }
// Relies on the three layout constants being consecutive, 0 to 2.
bool ValidLayout(int32_t channels) { return channels >= AUDIO_MONO && channels <= AUDIO_3D; }

void StopVoicesOf(int32_t id) {
    // Voices refer to a sound by id and not by record, so this has to run while the id still
    // belongs to the sound being freed.
    for (AudioVoice* voice : Audio_Voices())
        if (voice->active && voice->soundId == id) Audio_StopVoice(voice, true);
}

// Frees a buffer sound's record and empties its slot; its binary buffer's count drops.
void FreeBufferSoundAt(size_t slot) {
    // The slot must hold a record, as it is read without a null check; the callers test it first.
    CSoundAsset* sound = g_BufferSounds[slot];
    // The binary buffer is looked up again by index because it may no longer exist, and the count
    // is kept from going below zero.
    if (IBuffer* buffer = GetBufferFromIndex(sound->bufferIndex))
        if (buffer->useCount > 0) --buffer->useCount;
    delete sound;
    g_BufferSounds[slot] = nullptr;
}

void PostPlaybackEvent(int32_t queueId, int32_t bufferIndex, bool shutdown) {
    const int32_t map = CreateDsMap(3, "queue_id", double(queueId), nullptr, "buffer_id", double(bufferIndex), nullptr,
                                    "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
    PostAsyncMapEvent(map, AUDIO_EVENT_PLAYBACK);
}

// Makes one step per call, with fadeFrames counting the calls left. A gain of 1.0 with a step of
// -0.25 and 4 frames reaches 0 after four calls and then stays there. Null is accepted because the
// tables contain empty slots.
void AdvanceFade(CSoundAsset* sound) {
    if (sound == nullptr || sound->fadeFrames <= 0) return;
    float gain = sound->gain + sound->fadeStep;
    sound->gain = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
    --sound->fadeFrames;
}

// A record the game can still name (not given up).
CSoundAsset* Live(CSoundAsset* sound) { return sound != nullptr && !sound->destroyed ? sound : nullptr; }

}  // namespace

// The voice of a queue that still belongs to it (a voice reused by another
// sound has stopped being the queue's).
AudioVoice* Audio_QueueVoice(const CSoundAsset* queue, int32_t queueId) {
    // queueSource was stored when the voice was taken, so it is checked against the present size
    // of the pool. It doubles as an index into the voices, which needs each voice to sit at the
    // position of its own sourceIndex.
    const auto& voices = Audio_Voices();
    if (queue->queueSource < 0 || static_cast<size_t>(queue->queueSource) >= voices.size()) return nullptr;
    AudioVoice* voice = voices[static_cast<size_t>(queue->queueSource)];
    return voice->soundId == queueId ? voice : nullptr;
}

// The bases are tested from the highest down, so each test also bounds the range below it: 200005
// fails the stream test and reaches queue slot 5. Queues need no Live filter, since they are
// deleted at once and not marked destroyed.
CSoundAsset* Audio_GetRuntimeSound(int32_t id) {
    if (id >= AUDIO_STREAM_BASE) return Live(Slot(g_Streams, id, AUDIO_STREAM_BASE));
    if (id >= AUDIO_QUEUE_BASE) return Slot(g_Queues, id, AUDIO_QUEUE_BASE);
    if (id >= AUDIO_BUFFER_SOUND_BASE) return Live(Slot(g_BufferSounds, id, AUDIO_BUFFER_SOUND_BASE));
    return nullptr;
}

// ---- Buffer sounds -----------------------------------------------------------------

int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
    if (!ValidFormat(format)) {
        Error_Report("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* buffer = GetBufferFromIndex(bufferIndex);
    if (buffer == nullptr) {
        dbg_csol->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
        return -1;
    }
    if (buffer->usedSize == 0) {
        dbg_csol->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferIndex);
        return -1;
    }
    // A rate out of range is clamped, not refused, and the clamped value is used both for the
    // upload and for the length in seconds.
    rate = rate < 1000 ? 1000 : (rate > 48000 ? 48000 : rate);
    if (!ValidLayout(channels)) {
        Error_Report("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d",
                           false);
        return -1;
    }
    // A negative offset means the start of the data. It is raised to 0 before the range check,
    // which then works with the corrected value.
    if (offset < 0) offset = 0;
    // A negative length would read before the data (and wrap the size given to OpenAL).
    if (length < 0 || int64_t(offset) + length > buffer->usedSize) {
        dbg_csol->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                         offset, length);
        return -1;
    }
    // Zero asks for everything after the offset: with 1000 bytes used and an offset of 200, the
    // length becomes 800.
    if (length == 0) length = buffer->usedSize - offset;

    auto* sound = new CSoundAsset;
    const int32_t slot = PlaceRecord(g_BufferSounds, sound);
    uint32_t name = 0;
    if (!PlatformAudio_GenBuffers(1, &name)) Audio_CheckALError("Audio_CreateBufferSound(1)");
    // The 3D layout is stored as one channel like mono, because OpenAL positions only mono buffers
    // in space.
    const int32_t layoutChannels = channels == AUDIO_STEREO ? 2 : 1;
    const int32_t bytesPerSample = format == AUDIO_FORMAT_S16 ? 2 : 1;
    // Without a buffer name the upload is skipped, but the record is still filled in and its id
    // returned.
    if (name != 0) {
        PlatformAudio_BufferData(name, layoutChannels, bytesPerSample * 8, buffer->data + offset, length, rate);
        Audio_CheckALError("Audio_CreateBufferSound(2)");
    }
    sound->alBuffer = static_cast<int32_t>(name);
    sound->channels = layoutChannels;
    sound->sampleRate = rate;
    sound->bufferIndex = bufferIndex;
    // Bytes divided by bytes per second: 176400 bytes of 16-bit stereo at 44100 Hz make 176400 /
    // (44100 * 2 * 2) = 1 second.
    sound->length = static_cast<float>(double(length) / (double(rate) * layoutChannels * bytesPerSample));
    // Balanced by the decrement in FreeBufferSoundAt, so every path that removes a buffer sound
    // has to go through that function.
    ++buffer->useCount;
    return AUDIO_BUFFER_SOUND_BASE + slot;
}

int32_t Audio_FreeBufferSound(int32_t id) {
    // Live makes a second free of a sound that is still queued return 0, though its record is
    // still in the table.
    CSoundAsset* sound = Live(Slot(g_BufferSounds, id, AUDIO_BUFFER_SOUND_BASE));
    if (sound == nullptr) return 0;
    StopVoicesOf(id);
    if (sound->queued) {
        // A queue's source still holds its buffer (OpenAL refuses to delete it): the id names
        // nothing from now on, and the record goes when the queue gives the buffer back, reported
        // as any finished piece.
        sound->destroyed = true;
        return 1;
    }
    FreeBufferSoundAt(static_cast<size_t>(id - AUDIO_BUFFER_SOUND_BASE));
    return 1;
}

// ---- Play queues -------------------------------------------------------------------

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
    if (!ValidLayout(channels)) {
        Error_Report("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (rate < 1000) rate = 1000;
    if (!ValidFormat(format)) {
        Error_Report("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    auto* queue = new CSoundAsset;
    queue->sampleRate = rate > 48000 ? 48000 : rate;
    queue->queueFormat = format;
    // This is the layout constant handed on to each queued piece, not a count: AUDIO_3D is stored
    // as 2 although its buffers have one channel.
    queue->queueChannels = channels;
    queue->isQueue = true;
    queue->channels = 1;
    queue->length = 0.0f;
    const int32_t id = AUDIO_QUEUE_BASE + PlaceRecord(g_Queues, queue);
    dbg_csol->Output("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length) {
    if (!Audio_IsActive()) return -1;
    CSoundAsset* queue = Slot(g_Queues, queueId, AUDIO_QUEUE_BASE);
    if (queue == nullptr) {
        dbg_csol->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    // Every piece is made with the queue's own format, rate and layout, because OpenAL wants all
    // buffers queued on one source to share a format. A failure returns -1, which the lookup below
    // turns into null.
    const int32_t soundId =
        Audio_CreateBufferSound(bufferIndex, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
    CSoundAsset* sound = Slot(g_BufferSounds, soundId, AUDIO_BUFFER_SOUND_BASE);
    if (sound == nullptr) {
        dbg_csol->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    // A voice is taken only when the queue has none, so later pieces join the same source and
    // return the same voice id.
    AudioVoice* voice = Audio_QueueVoice(queue, queueId);
    if (voice == nullptr) {
        voice = Audio_AllocVoice(queueId, 10.0);
        if (voice == nullptr) return -1;
        voice->voiceId = Audio_TakeVoiceId();
        voice->soundId = queueId;
        voice->gain = 1.0f;
        voice->fadeStep = 0.0f;
        voice->fadeFrames = 0;
        voice->listenerMask = Audio_GetListenerMask();
        voice->loop = false;
        voice->priority = 10.0;
        const uint32_t source = Audio_SourceName(voice->sourceIndex);
        PlatformAudio_SourceMaxDistance(source, 100000.0f);
        PlatformAudio_SourceGain(source, queue->gain);
        PlatformAudio_SourcePitch(source, queue->pitch);
        // A position of zero relative to the listener keeps the queue centred on the listener
        // wherever the listener moves.
        PlatformAudio_SourceRelative(source, true);
        PlatformAudio_SourcePosition(source, 0, 0, 0);
        PlatformAudio_SourceVelocity(source, 0, 0, 0);
        // Audio_QueueVoice finds the voice through this index; without it the next piece would
        // take another voice.
        queue->queueSource = voice->sourceIndex;
    }
    const uint32_t source = Audio_SourceName(voice->sourceIndex);
    const uint32_t name = static_cast<uint32_t>(sound->alBuffer);
    PlatformAudio_SourceQueue(source, 1, &name);
    // From here Audio_FreeBufferSound only marks the record, and Audio_UpdatePlayQueue deletes it
    // when the source returns the buffer.
    sound->queued = true;
    if (PlatformAudio_GetError() != 0) dbg_csol->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    // OpenAL never counts the buffers of a looping source as processed, so with looping on no
    // piece would be given back.
    PlatformAudio_SourceLooping(source, false);
    if (PlatformAudio_GetError() != 0)
        dbg_csol->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return voice->voiceId;
}

void Audio_UpdatePlayQueue(AudioVoice* voice, int32_t queueId, bool shutdown) {
    const uint32_t source = Audio_SourceName(voice->sourceIndex);
    // The count is read once; a buffer that finishes during the loop waits for the next call.
    // OpenAL unqueues the oldest first, so events follow the order of queueing.
    for (int32_t processed = PlatformAudio_SourceProcessed(source); processed > 0; --processed) {
        uint32_t name = 0;
        PlatformAudio_SourceUnqueue(source, 1, &name);
        // Stays -1 in the event when no record carries the returned buffer name.
        int32_t bufferIndex = -1;
        // The table is scanned directly, without Live, so that sounds freed by the game while
        // queued are found and deleted here too. Name 0 is ruled out because a record whose OpenAL
        // buffer could not be made also holds 0.
        for (size_t i = 0; i < g_BufferSounds.size(); ++i) {
            CSoundAsset* sound = g_BufferSounds[i];
            if (sound == nullptr || sound->alBuffer != static_cast<int32_t>(name) || name == 0) continue;
            // Copied out first, as the next call deletes the record.
            bufferIndex = sound->bufferIndex;
            FreeBufferSoundAt(i);
            break;
        }
        PostPlaybackEvent(queueId, bufferIndex, shutdown);
    }
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
    CSoundAsset* queue = Slot(g_Queues, queueId, AUDIO_QUEUE_BASE);
    if (queue == nullptr) return 0;
    if (AudioVoice* voice = Audio_QueueVoice(queue, queueId)) {
        const uint32_t source = Audio_SourceName(voice->sourceIndex);
        // Played and stopped at once, every queued buffer counts as processed.
        PlatformAudio_SourcePlay(source);
        PlatformAudio_SourceStop(source);
        // Passing true sets queue_shutdown to 1 in these events; those posted from the tick carry
        // 0.
        Audio_UpdatePlayQueue(voice, queueId, true);
        Audio_StopVoice(voice, true);
        // The slot may name a new queue later: this voice no longer plays any.
        if (!voice->active) voice->soundId = -1;
    }
    delete queue;
    g_Queues[static_cast<size_t>(queueId - AUDIO_QUEUE_BASE)] = nullptr;
    return 1;
}

void Audio_PlayQueuesTick() {
    for (size_t i = 0; i < g_Queues.size(); ++i) {
        if (g_Queues[i] == nullptr) continue;
        const int32_t queueId = AUDIO_QUEUE_BASE + static_cast<int32_t>(i);
        for (AudioVoice* voice : Audio_Voices()) {
            // A voice with a stop countdown under way is passed over. The first other voice with
            // the queue's id is the one served.
            if (voice->soundId != queueId || voice->stopCountdown != 0) continue;
            Audio_UpdatePlayQueue(voice, queueId, false);
            break;
        }
    }
}

// ---- Streams -----------------------------------------------------------------------

int32_t Audio_CreateStream(const char* fileName) {
    char mapped[2048];
    // The save area is tried before the bundle, so a saved file takes the place of a bundled one
    // with the same name. Both attempts write to the same array, which ends up holding the path
    // that was found.
    bool found = SaveFile_MapPath(mapped, sizeof mapped, fileName) && LoadSave_FileExists(mapped);
    if (!found) found = BundleFile_MapPath(mapped, sizeof mapped, fileName) && LoadSave_FileExists(mapped);
    if (!found) {
        dbg_csol->Output("audio_create_stream : could not file file '%s'\n", fileName);
        return -1;
    }
    auto* stream = new CSoundAsset;
    stream->streamed = true;
    stream->compressed = true;
    stream->fileName = mapped;
    stream->path = mapped;
    stream->channels = 1;
    // Unknown until the stream is first probed (a stored length of 0 would never be probed).
    stream->length = -1.0f;
    stream->group = 0;
    const int32_t id = AUDIO_STREAM_BASE + PlaceRecord(g_Streams, stream);
    // Weighed now, off this thread: its first play or length does not wait for the whole file to be read.
    Audio_WeighStreamAhead(stream, mapped);
    dbg_csol->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id) {
    if (id < AUDIO_STREAM_BASE || id >= AUDIO_VOICE_ID_BASE) {
        dbg_csol->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    // Destroying a stream twice gives -1 the second time, even while its record waits to be
    // deleted.
    CSoundAsset* stream = Live(Slot(g_Streams, id, AUDIO_STREAM_BASE));
    if (stream == nullptr) return -1;
    StopVoicesOf(id);
    // Sync groups go on without it; the record stays until the stream threads and the groups'
    // threads have let it go (Audio_StreamsTick).
    Audio_SyncGroupsDropSound(stream);
    // Its weighing made ahead is no longer wanted: it waits in no queue.
    Audio_DropWeighingAhead(stream);
    // Lookups no longer find the stream, but its slot stays occupied, so the id cannot pass to a
    // new stream before Audio_StreamsTick deletes this one.
    stream->destroyed = true;
    return 1;
}

void Audio_StreamsTick() {
    bool pending = false;
    // Looks for destroyed streams first, so that the list of held sounds is not built on ticks
    // with nothing to delete.
    for (const CSoundAsset* stream : g_Streams) pending = pending || (stream != nullptr && stream->destroyed);
    if (!pending) return;
    const std::vector<const CSoundAsset*> held = Audio_HeldSounds();
    // Taken by reference so that the slot itself can be set to null. A stream that is still held
    // is left for a later tick.
    for (CSoundAsset*& stream : g_Streams) {
        if (stream == nullptr || !stream->destroyed || Audio_IsHeld(held, stream)) continue;
        delete stream;
        stream = nullptr;
    }
}

// ---- Tick and shut-down ------------------------------------------------------------

void Audio_RuntimeFadesTick() {
    // Only buffer sounds and queues are stepped here, not streams.
    for (CSoundAsset* sound : g_BufferSounds) AdvanceFade(sound);
    for (CSoundAsset* queue : g_Queues) AdvanceFade(queue);
}

void Audio_FreeRuntimeSounds() {
    // Buffer sounds go through FreeBufferSoundAt so that the use counts of their binary buffers
    // drop. Queues and streams have no such count and are deleted directly, empty slots included,
    // as deleting null does nothing.
    for (size_t i = 0; i < g_BufferSounds.size(); ++i)
        if (g_BufferSounds[i] != nullptr) FreeBufferSoundAt(i);
    for (CSoundAsset* queue : g_Queues) delete queue;
    for (CSoundAsset* stream : g_Streams) delete stream;
    g_BufferSounds.clear();
    g_Queues.clear();
    g_Streams.clear();
}
