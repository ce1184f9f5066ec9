/*
 * Wraps OpenAL in plain functions that share one output device and one context, held in file-level
 * globals. An open call fills those globals, either directly or by taking over what a background
 * thread has prepared, and PlatformAudio_Close empties them again. Source, buffer and listener
 * calls test the context first, so without one they do nothing or answer a neutral value. Capture
 * devices stand apart: each has its own handle and needs no output context.
 */
#include "platform/audio/Platform_Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/system/Platform_Heap.h"

namespace {

// The open calls test the device and the sound calls test the context. The threads that open ahead
// write neither; PlatformAudio_OpenDefault copies their result here after joining.
ALCdevice* g_Device = nullptr;
ALCcontext* g_Context = nullptr;
bool g_Loopback = false;
// An extension function, so it is looked up at run time. The loopback thread writes it too, but it
// is called only once g_Loopback is set, which happens after that thread is joined.
LPALCRENDERSAMPLESSOFT g_RenderSamples = nullptr;

// Needs g_Device set. A failure closes the device as well, so a false answer leaves nothing half
// open and a later open starts afresh.
bool MakeContext(const ALCint* attributes) {
    g_Context = alcCreateContext(g_Device, attributes);
    if (g_Context == nullptr || alcMakeContextCurrent(g_Context) == ALC_FALSE) {
        PlatformAudio_Close();
        return false;
    }
    // Drops any error left pending, so that the first one read later belongs to a later call.
    alGetError();
    return true;
}

// The default device's context: no effect sends (nothing here uses effect slots), which makes
// each of the context's voices smaller (0.75 MB less for the 256 it makes, all cleared at once).
const ALCint kDefaultContextAttributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};

// The default device and its context opened on a thread of their own while
// the program starts (making them takes a while: the context allocates and
// clears its mixing buffers), taken over by the first PlatformAudio_OpenDefault.
struct OpeningAhead {
    // Joinable means an opening was started and not yet taken over. The device and context below
    // may be read only after the join.
    std::thread thread;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;  // a loopback device (PlatformAudio_OpenLoopbackAhead)
    // A program that ends before it opens its sound.
    ~OpeningAhead() {
        if (!thread.joinable()) return;
        // Destroying a joinable std::thread would end the program, and the two pointers are final
        // only once the thread is done. The context goes before the device, because OpenAL does
        // not close a device that still has contexts.
        thread.join();
        if (context != nullptr) alcDestroyContext(context);
        if (device != nullptr) alcCloseDevice(device);
    }
};
OpeningAhead g_Ahead;

}  // namespace

// Does nothing when a device is open or an opening is already waiting. A failure is not reported
// here: it leaves a null pointer in g_Ahead, and PlatformAudio_OpenDefault then tries again
// itself.
void PlatformAudio_OpenDefaultAhead() {
    if (g_Device != nullptr || g_Ahead.thread.joinable()) return;
    g_Ahead.thread = std::thread([] {
        // The context allocates about 8.5 MB of mixing buffers on this thread's heap and clears
        // them at once: fresh memory, faulted in 4 KB at a time. A block of that size taken and
        // given back first leaves its span as the heap's next free memory, marked for 2 MB pages,
        // so the context's buffers land there and fault in a page per 2 MB instead. The mark is
        // taken off again once the context is made: the heap's later blocks take ordinary pages
        // (those already large stay so, all of them in use by the context).
        constexpr size_t kContextSpan = size_t{12} << 20;
        // 12 << 20 is 12,582,912 bytes, which leaves room above the 8.5 MB or so of the buffers.
        // If the allocation fails, both marks are skipped and the opening goes on with ordinary
        // pages.
        void* block = std::malloc(kContextSpan);
        const uintptr_t span = reinterpret_cast<uintptr_t>(block);
        if (block != nullptr) Platform_AdviseLargePages(block, kContextSpan, true);
        std::free(block);  // the span stays marked: the mark is the mapping's, not the block's
        g_Ahead.device = alcOpenDevice(nullptr);
        // The context is not made current here: that setting is process-wide, and it is left to
        // PlatformAudio_OpenDefault.
        if (g_Ahead.device != nullptr) g_Ahead.context = alcCreateContext(g_Ahead.device, kDefaultContextAttributes);
        // Only the address is used, as a range of the heap's mapping; the block is not read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
        if (span != 0) Platform_AdviseLargePages(reinterpret_cast<void*>(span), kContextSpan, false);
#pragma GCC diagnostic pop
    });
}

// Answers true for a device that is already open, a loopback one included.
bool PlatformAudio_OpenDefault() {
    if (g_Device != nullptr) return true;
    if (g_Ahead.thread.joinable()) {
        // The join waits for the thread, makes its writes visible here, and leaves the thread not
        // joinable, so a later call opens directly.
        g_Ahead.thread.join();
        g_Device = g_Ahead.device;
        g_Context = g_Ahead.context;
        // Ownership has moved to the globals. A later opening that fails early does not write
        // these fields, so old pointers left here would be taken for its result.
        g_Ahead.device = nullptr;
        g_Ahead.context = nullptr;
        // Copied and cleared before the outcome is known. PlatformAudio_OpenDefaultAhead does not
        // write the flag, so a leftover true would mark a default device as loopback.
        const bool loopback = g_Ahead.loopback;
        g_Ahead.loopback = false;
        if (g_Device != nullptr && g_Context != nullptr) {
            g_Loopback = loopback;
            if (alcMakeContextCurrent(g_Context) == ALC_FALSE) {
                PlatformAudio_Close();
                return false;
            }
            alGetError();
            return true;
        }
        // Opened in part: closed, and tried again here as without the thread.
        PlatformAudio_Close();
    }
    g_Device = alcOpenDevice(nullptr);
    if (g_Device == nullptr) return false;
    g_Loopback = false;
    return MakeContext(kDefaultContextAttributes);
}

void PlatformAudio_OpenLoopbackAhead(int32_t rate) {
    if (g_Device != nullptr || g_Ahead.thread.joinable()) return;
    // Set before the thread starts, so the two threads do not touch the flag at the same time.
    g_Ahead.loopback = true;
    g_Ahead.thread = std::thread([rate] {
        // Each early return leaves the device null, which makes PlatformAudio_OpenDefault fall
        // back to the default device.
        if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_FALSE) return;
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        g_RenderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (open == nullptr || g_RenderSamples == nullptr) return;
        g_Ahead.device = open(nullptr);
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, rate, 0};
        if (g_Ahead.device != nullptr) g_Ahead.context = alcCreateContext(g_Ahead.device, attributes);
    });
}

// With a device already open, it answers whether that is a loopback one and does not compare the
// rates.
bool PlatformAudio_OpenLoopback(int32_t rate) {
    if (g_Device != nullptr) return g_Loopback;
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_FALSE) return false;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    g_RenderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (open == nullptr || g_RenderSamples == nullptr) return false;
    g_Device = open(nullptr);
    if (g_Device == nullptr) return false;
    // Set before MakeContext, whose failure path goes through PlatformAudio_Close and clears it
    // again.
    g_Loopback = true;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, rate, 0};
    return MakeContext(attributes);
}

// The context is released as current, then destroyed, then its device closed; OpenAL needs this
// order. An opening still waiting in g_Ahead is left for the next PlatformAudio_OpenDefault.
void PlatformAudio_Close() {
    alcMakeContextCurrent(nullptr);
    if (g_Context != nullptr) alcDestroyContext(g_Context);
    if (g_Device != nullptr) alcCloseDevice(g_Device);
    g_Context = nullptr;
    g_Device = nullptr;
    g_Loopback = false;
}

bool PlatformAudio_IsOpen() { return g_Context != nullptr; }
bool PlatformAudio_IsLoopback() { return g_Context != nullptr && g_Loopback; }

// A frame is one left and one right value, so 480 frames fill 960 values, or 1,920 bytes. On
// false, out is left untouched.
bool PlatformAudio_RenderLoopback(int16_t* out, int32_t frames) {
    if (!PlatformAudio_IsLoopback() || frames <= 0) return false;
    g_RenderSamples(g_Device, out, frames);
    return true;
}

int32_t PlatformAudio_GetError() { return g_Context != nullptr ? alGetError() : 0; }

const char* PlatformAudio_ErrorText(int32_t error) {
    const ALchar* text = g_Context != nullptr ? alGetString(error) : nullptr;
    return text != nullptr ? text : "unknown error";
}

// ---- Buffers ---------------------------------------------------------------

bool PlatformAudio_GenBuffers(int32_t count, uint32_t* names) {
    if (g_Context == nullptr) return false;
    // Clears an older error, so that the answer below is about this call alone.
    alGetError();
    alGenBuffers(count, names);
    return alGetError() == AL_NO_ERROR;
}

// OpenAL refuses to delete a buffer still attached to a source, so detach it or delete the source
// first.
void PlatformAudio_DeleteBuffers(int32_t count, const uint32_t* names) {
    if (g_Context != nullptr) alDeleteBuffers(count, names);
}

void PlatformAudio_BufferData(uint32_t buffer, int32_t channels, int32_t bits, const void* data, int32_t bytes,
                              int32_t rate) {
    if (g_Context == nullptr) return;
    // Any channel count but 1 is taken as stereo, and any bit depth but 8 as 16-bit: 2 and 16 give
    // AL_FORMAT_STEREO16. OpenAL copies the samples, so the caller may free data afterwards.
    ALenum format = channels == 1 ? (bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                  : (bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    alBufferData(buffer, format, data, bytes, rate);
}

bool PlatformAudio_BufferInfo(uint32_t buffer, int32_t* bytes, int32_t* channels, int32_t* bits, int32_t* rate) {
    if (g_Context == nullptr) return false;
    alGetError();
    alGetBufferi(buffer, AL_SIZE, bytes);
    alGetBufferi(buffer, AL_CHANNELS, channels);
    alGetBufferi(buffer, AL_BITS, bits);
    alGetBufferi(buffer, AL_FREQUENCY, rate);
    // One check covers all four queries, because OpenAL holds the first error until it is read.
    return alGetError() == AL_NO_ERROR;
}

// ---- Sources ---------------------------------------------------------------

bool PlatformAudio_GenSources(int32_t count, uint32_t* names) {
    if (g_Context == nullptr) return false;
    alGetError();
    alGenSources(count, names);
    return alGetError() == AL_NO_ERROR;
}

void PlatformAudio_DeleteSources(int32_t count, const uint32_t* names) {
    if (g_Context != nullptr) alDeleteSources(count, names);
}

// The do-while makes the macro a single statement. Without a context the call is not evaluated, so
// the getters below return the value their local starts with.
#define SOURCE_CALL(call) \
    do {                  \
        if (g_Context != nullptr) call; \
    } while (0)

void PlatformAudio_SourcePlay(uint32_t source) { SOURCE_CALL(alSourcePlay(source)); }
void PlatformAudio_SourceStop(uint32_t source) { SOURCE_CALL(alSourceStop(source)); }
void PlatformAudio_SourcePause(uint32_t source) { SOURCE_CALL(alSourcePause(source)); }
void PlatformAudio_SourcesPlay(int32_t count, const uint32_t* sources) { SOURCE_CALL(alSourcePlayv(count, sources)); }
void PlatformAudio_SourcesStop(int32_t count, const uint32_t* sources) { SOURCE_CALL(alSourceStopv(count, sources)); }

SourceState PlatformAudio_SourceState(uint32_t source) {
    if (g_Context == nullptr) return SourceState::Initial;
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    switch (state) {
        case AL_PLAYING: return SourceState::Playing;
        case AL_PAUSED: return SourceState::Paused;
        case AL_STOPPED: return SourceState::Stopped;
        default: return SourceState::Initial;
    }
}

// OpenAL refuses to change the buffer of a playing or paused source, so stop it first.
void PlatformAudio_SourceBuffer(uint32_t source, uint32_t buffer) {
    SOURCE_CALL(alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer)));
}
void PlatformAudio_SourceLooping(uint32_t source, bool loop) {
    SOURCE_CALL(alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE));
}
void PlatformAudio_SourceGain(uint32_t source, float gain) { SOURCE_CALL(alSourcef(source, AL_GAIN, gain)); }
void PlatformAudio_SourcePitch(uint32_t source, float pitch) { SOURCE_CALL(alSourcef(source, AL_PITCH, pitch)); }
void PlatformAudio_SourceRelative(uint32_t source, bool relative) {
    SOURCE_CALL(alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE));
}
void PlatformAudio_SourcePosition(uint32_t source, float x, float y, float z) {
    SOURCE_CALL(alSource3f(source, AL_POSITION, x, y, z));
}
void PlatformAudio_SourceVelocity(uint32_t source, float x, float y, float z) {
    SOURCE_CALL(alSource3f(source, AL_VELOCITY, x, y, z));
}
void PlatformAudio_SourceReferenceDistance(uint32_t source, float distance) {
    SOURCE_CALL(alSourcef(source, AL_REFERENCE_DISTANCE, distance));
}
void PlatformAudio_SourceMaxDistance(uint32_t source, float distance) {
    SOURCE_CALL(alSourcef(source, AL_MAX_DISTANCE, distance));
}
void PlatformAudio_SourceRolloff(uint32_t source, float factor) {
    SOURCE_CALL(alSourcef(source, AL_ROLLOFF_FACTOR, factor));
}
void PlatformAudio_SourceSetSeconds(uint32_t source, float seconds) {
    SOURCE_CALL(alSourcef(source, AL_SEC_OFFSET, seconds));
}

float PlatformAudio_SourceSeconds(uint32_t source) {
    ALfloat seconds = 0.0f;
    SOURCE_CALL(alGetSourcef(source, AL_SEC_OFFSET, &seconds));
    return seconds;
}

// Counted in sample frames: at 44,100 Hz, an offset of 22,050 matches 0.5 from
// PlatformAudio_SourceSeconds.
int32_t PlatformAudio_SourceSampleOffset(uint32_t source) {
    ALint offset = 0;
    SOURCE_CALL(alGetSourcei(source, AL_SAMPLE_OFFSET, &offset));
    return offset;
}

void PlatformAudio_SourceSetSampleOffset(uint32_t source, int32_t offset) {
    SOURCE_CALL(alSourcei(source, AL_SAMPLE_OFFSET, offset));
}

float PlatformAudio_SourceGetGain(uint32_t source) {
    ALfloat gain = 0.0f;
    SOURCE_CALL(alGetSourcef(source, AL_GAIN, &gain));
    return gain;
}

uint32_t PlatformAudio_SourceGetBuffer(uint32_t source) {
    ALint buffer = 0;
    SOURCE_CALL(alGetSourcei(source, AL_BUFFER, &buffer));
    return static_cast<uint32_t>(buffer);
}

void PlatformAudio_SourceQueue(uint32_t source, int32_t count, const uint32_t* buffers) {
    SOURCE_CALL(alSourceQueueBuffers(source, count, buffers));
}
// Ask for no more than PlatformAudio_SourceProcessed reports; a larger count is an OpenAL error
// and removes nothing.
void PlatformAudio_SourceUnqueue(uint32_t source, int32_t count, uint32_t* buffers) {
    SOURCE_CALL(alSourceUnqueueBuffers(source, count, buffers));
}

int32_t PlatformAudio_SourceProcessed(uint32_t source) {
    ALint count = 0;
    SOURCE_CALL(alGetSourcei(source, AL_BUFFERS_PROCESSED, &count));
    return count;
}

// Includes buffers already played: with four queued and one finished, this answers 4 and the
// processed count 1, until the finished one is unqueued.
int32_t PlatformAudio_SourceQueued(uint32_t source) {
    ALint count = 0;
    SOURCE_CALL(alGetSourcei(source, AL_BUFFERS_QUEUED, &count));
    return count;
}

// ---- Listener and distance model ---------------------------------------------

void PlatformAudio_ListenerPosition(float x, float y, float z) { SOURCE_CALL(alListener3f(AL_POSITION, x, y, z)); }
void PlatformAudio_ListenerVelocity(float x, float y, float z) { SOURCE_CALL(alListener3f(AL_VELOCITY, x, y, z)); }
void PlatformAudio_ListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ) {
    const ALfloat values[6] = {atX, atY, atZ, upX, upY, upZ};
    SOURCE_CALL(alListenerfv(AL_ORIENTATION, values));
}
void PlatformAudio_ListenerGain(float gain) { SOURCE_CALL(alListenerf(AL_GAIN, gain)); }
// The model and the listener settings belong to the context, so they must be set again after a
// close and reopen.
void PlatformAudio_DistanceModel(int32_t model) { SOURCE_CALL(alDistanceModel(model)); }

// ---- Capture ---------------------------------------------------------------

struct CaptureDevice {
    ALCdevice* device;
};

std::vector<std::string> PlatformAudio_CaptureDeviceNames() {
    std::vector<std::string> names;
    // For "Mic\0Line\0\0" the loop stands at offsets 0, 4 and 9, and stops at 9 with two names. A
    // null list gives an empty vector.
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // Names separated by NUL, ending with an empty name.
    for (const ALCchar* p = list; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) names.emplace_back(p);
    return names;
}

// A null name asks for the default device. The capture buffer holds `samples` 16-bit values: 8,000
// at a rate of 16,000 is half a second. The caller owns the result and ends it with
// PlatformAudio_CaptureClose.
CaptureDevice* PlatformAudio_CaptureOpen(const char* name, int32_t rate, int32_t samples) {
    ALCdevice* device = alcCaptureOpenDevice(name, static_cast<ALCuint>(rate), AL_FORMAT_MONO16, samples);
    return device != nullptr ? new CaptureDevice{device} : nullptr;
}

int32_t PlatformAudio_CaptureError(CaptureDevice* device) {
    // After a failed open there is no handle, and OpenAL keeps that error under the null device.
    return device != nullptr ? alcGetError(device->device) : alcGetError(nullptr);
}

void PlatformAudio_CaptureStart(CaptureDevice* device) {
    if (device != nullptr) alcCaptureStart(device->device);
}

void PlatformAudio_CaptureStop(CaptureDevice* device) {
    if (device != nullptr) alcCaptureStop(device->device);
}

void PlatformAudio_CaptureClose(CaptureDevice* device) {
    if (device == nullptr) return;
    alcCaptureCloseDevice(device->device);
    delete device;
}

int32_t PlatformAudio_CaptureAvailable(CaptureDevice* device) {
    if (device == nullptr) return 0;
    ALCint samples = 0;
    alcGetIntegerv(device->device, ALC_CAPTURE_SAMPLES, 1, &samples);
    return samples;
}

// Needs 2 bytes in out per sample. Asking for more than PlatformAudio_CaptureAvailable reports is
// an OpenAL error, so callers check that first.
void PlatformAudio_CaptureRead(CaptureDevice* device, void* out, int32_t samples) {
    if (device != nullptr && samples > 0) alcCaptureSamples(device->device, out, samples);
}
