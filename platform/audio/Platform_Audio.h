// The audio output: one OpenAL device and context, and the source, buffer
// and listener operations the audio engine needs. Names of sources and
// buffers are OpenAL's own numbers; 0 names nothing. Every call needs an open
// device (a call without one does nothing and answers 0 or false).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Device and context ----------------------------------------------------

// Opens the system's default output device and makes its context current.
bool PlatformAudio_OpenDefault();
// Starts opening the default device and its context on another thread, for the
// next PlatformAudio_OpenDefault to take (it waits for them): a program opens
// its sound this way while it makes its window.
void PlatformAudio_OpenDefaultAhead();
// Opens a loopback device (stereo 16-bit at the rate): nothing plays on its
// own; the owner pulls mixed samples with PlatformAudio_RenderLoopback.
bool PlatformAudio_OpenLoopback(int32_t rate);
// Starts opening a loopback device as PlatformAudio_OpenDefaultAhead does the
// default one: the next PlatformAudio_OpenDefault takes it in the default's
// place (a program that mixes its sound itself, step by step, while the
// runner opens the sound as usual; the default device is opened instead
// when the loopback cannot be).
void PlatformAudio_OpenLoopbackAhead(int32_t rate);
// Closes the context and the device (sources and buffers go with them).
void PlatformAudio_Close();
bool PlatformAudio_IsOpen();
bool PlatformAudio_IsLoopback();
// Mixes `frames` stereo frames of the loopback device into out (2 × frames values).
bool PlatformAudio_RenderLoopback(int16_t* out, int32_t frames);

// The pending error (0 none), cleared by reading; and its text.
int32_t PlatformAudio_GetError();
const char* PlatformAudio_ErrorText(int32_t error);

// ---- Buffers ---------------------------------------------------------------

bool PlatformAudio_GenBuffers(int32_t count, uint32_t* names);
void PlatformAudio_DeleteBuffers(int32_t count, const uint32_t* names);
// PCM samples: channels 1 or 2, bits 8 or 16.
void PlatformAudio_BufferData(uint32_t buffer, int32_t channels, int32_t bits, const void* data, int32_t bytes,
                              int32_t rate);
bool PlatformAudio_BufferInfo(uint32_t buffer, int32_t* bytes, int32_t* channels, int32_t* bits, int32_t* rate);

// ---- Sources ---------------------------------------------------------------

enum class SourceState { Initial, Playing, Paused, Stopped };

bool PlatformAudio_GenSources(int32_t count, uint32_t* names);
void PlatformAudio_DeleteSources(int32_t count, const uint32_t* names);
void PlatformAudio_SourcePlay(uint32_t source);
void PlatformAudio_SourceStop(uint32_t source);
void PlatformAudio_SourcePause(uint32_t source);
// Plays or stops many sources in one call.
void PlatformAudio_SourcesPlay(int32_t count, const uint32_t* sources);
void PlatformAudio_SourcesStop(int32_t count, const uint32_t* sources);
SourceState PlatformAudio_SourceState(uint32_t source);
void PlatformAudio_SourceBuffer(uint32_t source, uint32_t buffer);  // 0 detaches
void PlatformAudio_SourceLooping(uint32_t source, bool loop);
void PlatformAudio_SourceGain(uint32_t source, float gain);
void PlatformAudio_SourcePitch(uint32_t source, float pitch);
void PlatformAudio_SourceRelative(uint32_t source, bool relative);
void PlatformAudio_SourcePosition(uint32_t source, float x, float y, float z);
void PlatformAudio_SourceVelocity(uint32_t source, float x, float y, float z);
void PlatformAudio_SourceReferenceDistance(uint32_t source, float distance);
void PlatformAudio_SourceMaxDistance(uint32_t source, float distance);
void PlatformAudio_SourceRolloff(uint32_t source, float factor);
void PlatformAudio_SourceSetSeconds(uint32_t source, float seconds);
float PlatformAudio_SourceSeconds(uint32_t source);
int32_t PlatformAudio_SourceSampleOffset(uint32_t source);
void PlatformAudio_SourceSetSampleOffset(uint32_t source, int32_t offset);
float PlatformAudio_SourceGetGain(uint32_t source);
uint32_t PlatformAudio_SourceGetBuffer(uint32_t source);  // the attached (or current queued) buffer
void PlatformAudio_SourceQueue(uint32_t source, int32_t count, const uint32_t* buffers);
void PlatformAudio_SourceUnqueue(uint32_t source, int32_t count, uint32_t* buffers);
int32_t PlatformAudio_SourceProcessed(uint32_t source);
int32_t PlatformAudio_SourceQueued(uint32_t source);

// ---- Listener and distance model ---------------------------------------------

void PlatformAudio_ListenerPosition(float x, float y, float z);
void PlatformAudio_ListenerVelocity(float x, float y, float z);
void PlatformAudio_ListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
void PlatformAudio_ListenerGain(float gain);
// OpenAL's distance model numbers: 0 none, 0xD001 to 0xD006.
void PlatformAudio_DistanceModel(int32_t model);

// ---- Capture (16-bit mono) ---------------------------------------------------

struct CaptureDevice;
// The names of the capture devices the system reports (none where capture is not available).
std::vector<std::string> PlatformAudio_CaptureDeviceNames();
// Opens a capture device with room for `samples` samples; null when it cannot be opened.
CaptureDevice* PlatformAudio_CaptureOpen(const char* name, int32_t rate, int32_t samples);
// The pending error of a capture device (0 none), cleared by reading.
int32_t PlatformAudio_CaptureError(CaptureDevice* device);
void PlatformAudio_CaptureStart(CaptureDevice* device);
void PlatformAudio_CaptureStop(CaptureDevice* device);
void PlatformAudio_CaptureClose(CaptureDevice* device);
int32_t PlatformAudio_CaptureAvailable(CaptureDevice* device);
void PlatformAudio_CaptureRead(CaptureDevice* device, void* out, int32_t samples);
