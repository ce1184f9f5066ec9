// Sounds made while the game runs: buffer sounds (samples copied from a binary
// buffer into an OpenAL buffer), play queues (a voice that plays a chain of
// buffer sounds and reports each one it finishes), streams (Ogg files named at
// run time) and recorders (OpenAL capture delivered in binary buffers). Each
// kind has its own table; an empty slot is reused first.
#pragma once

#include <cstdint>

class CSoundAsset;
struct AudioVoice;

constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
constexpr int32_t AUDIO_QUEUE_BASE = 200000;
constexpr int32_t AUDIO_STREAM_BASE = 300000;

// Sample formats and channel layouts the game passes.
constexpr int32_t AUDIO_FORMAT_U8 = 1;
constexpr int32_t AUDIO_FORMAT_S16 = 4;
constexpr int32_t AUDIO_MONO = 0;
constexpr int32_t AUDIO_STEREO = 1;
constexpr int32_t AUDIO_3D = 2;

// Asynchronous event numbers.
constexpr int32_t AUDIO_EVENT_RECORDING = 73;
constexpr int32_t AUDIO_EVENT_PLAYBACK = 74;

inline bool Audio_IsQueueId(int32_t id) { return id >= AUDIO_QUEUE_BASE && id < AUDIO_STREAM_BASE; }

// The record an id of 100000 .. 399999 names, or null (an empty slot, a destroyed stream).
CSoundAsset* Audio_GetRuntimeSound(int32_t id);

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
int32_t Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queue);
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);

// The voice that plays the queue's buffers now, or null (none yet, or its
// voice was taken by another sound or remade with the pool).
AudioVoice* Audio_QueueVoice(const CSoundAsset* queue, int32_t queueId);

// Unqueues the buffers the voice's source has finished, frees their buffer
// sounds and reports each with event 74.
void Audio_UpdatePlayQueue(AudioVoice* voice, int32_t queueId, bool shutdown);

// Parts of the engine's tick.
void Audio_RuntimeFadesTick();
void Audio_PlayQueuesTick();
void Audio_StreamsTick();
// Frees every record (the engine is shutting down).
void Audio_FreeRuntimeSounds();

// ---- Recording (Audio_Record.cpp) ------------------------------------------------

int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t device);
int32_t Audio_StartRecording(int32_t device);
int32_t Audio_StopRecording(int32_t recorder);
void Audio_RecordersTick();
void Audio_FreeRecorders();
