// Recording: 16-bit mono at 16000 Hz from a capture device, handed to the
// game in binary buffers whenever more than a tenth of a second has gathered.
#include <string>
#include <vector>

#include "audio/Audio_Buffers.h"
#include "core/Console.h"
#include "data/Async_Request.h"
#include "data/Buffer_Manager.h"
#include "data/DS_Map.h"
#include "platform/audio/Platform_Audio.h"

namespace {

// The rate asked of the device at the open, and the one reported to the game.
constexpr int32_t kRecordRate = 16000;
// Two seconds of sound at 16000 samples a second, far above the tenth of a second a tick waits
// for.
constexpr int32_t kRecordRoom = 32000;  // samples the device holds between ticks
constexpr int32_t kRecordFormatS16 = 4;

// One open capture device. The recorder owns `device`, which FreeRecorder stops and closes, and
// `deviceName` is the key by which a second start on the same device is recognised.
struct Recorder {
    int32_t rate = kRecordRate;
    std::string deviceName;
    bool recording = false;
    CaptureDevice* device = nullptr;
};

// A recorder's position here is the number the game holds, so a freed entry becomes null and is
// never erased: erasing would renumber the recorders after it.
std::vector<Recorder*> g_Recorders;
// Filled by Audio_GetRecorderCount alone. Until that has run the list is empty, and every device
// number is refused.
std::vector<std::string> g_CaptureDevices;

void CheckCaptureError(CaptureDevice* device, const char* context) {
    if (int32_t error = PlatformAudio_CaptureError(device)) dbg_csol->Output("OpenAL error: %d (%s)\n", error, context);
}

// The slot must hold a recorder: callers test for null first.
void FreeRecorder(size_t slot) {
    Recorder* recorder = g_Recorders[slot];
    if (recorder->device != nullptr) {
        PlatformAudio_CaptureStop(recorder->device);
        PlatformAudio_CaptureClose(recorder->device);
    }
    delete recorder;
    g_Recorders[slot] = nullptr;
}

}  // namespace

int32_t Audio_GetRecorderCount() {
    g_CaptureDevices = PlatformAudio_CaptureDeviceNames();
    return static_cast<int32_t>(g_CaptureDevices.size());
}

int32_t Audio_GetRecorderInfo(int32_t device) {
    const int32_t count = static_cast<int32_t>(g_CaptureDevices.size());
    // A number equal to the count passes here and gets its own message below. With two devices, 0
    // and 1 are valid, 2 is "no longer attached" and 3 is "not available".
    if (device < 0 || device > count) {
        dbg_csol->Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    if (device == count) {
        dbg_csol->Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    // Each entry is a key, a number and a text, with a null text where the number is the value.
    return CreateDsMap(5, "name", 0.0, g_CaptureDevices[static_cast<size_t>(device)].c_str(), "index", double(device),
                       nullptr, "data_format", double(kRecordFormatS16), nullptr, "sample_rate", double(kRecordRate),
                       nullptr, "channels", 0.0, nullptr);
}

int32_t Audio_StartRecording(int32_t device) {
    const int32_t count = static_cast<int32_t>(g_CaptureDevices.size());
    if (device < 0 || device > count) {
        dbg_csol->Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    if (device == count) {
        dbg_csol->Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    const std::string& name = g_CaptureDevices[static_cast<size_t>(device)];
    Recorder* recorder = nullptr;
    // Matched by name and not by number, since a new count replaces the list and may move a device
    // within it.
    for (Recorder* r : g_Recorders)
        if (r != nullptr && r->deviceName == name) recorder = r;
    if (recorder != nullptr && recorder->recording) {
        dbg_csol->Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    if (recorder == nullptr) {
        size_t slot = 0;
        while (slot < g_Recorders.size() && g_Recorders[slot] != nullptr) ++slot;
        // If the open below fails, this null entry stays, and the next start takes it.
        if (slot == g_Recorders.size()) g_Recorders.push_back(nullptr);
        CaptureDevice* capture = PlatformAudio_CaptureOpen(name.c_str(), kRecordRate, kRecordRoom);
        CheckCaptureError(capture, "alcCaptureOpenDevice");
        if (capture == nullptr) {
            dbg_csol->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        recorder = new Recorder;
        recorder->device = capture;
        recorder->deviceName = name;
        g_Recorders[slot] = recorder;
    }
    PlatformAudio_CaptureStart(recorder->device);
    CheckCaptureError(recorder->device, "alcCaptureStart");
    recorder->recording = true;
    for (size_t slot = 0; slot < g_Recorders.size(); ++slot)
        if (g_Recorders[slot] == recorder) return static_cast<int32_t>(slot);
    dbg_csol->Output("audio_start_recording: error finding recording device\n");
    return -1;
}

int32_t Audio_StopRecording(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_Recorders.size()) || g_Recorders[static_cast<size_t>(index)] == nullptr ||
        !g_Recorders[static_cast<size_t>(index)]->recording) {
        dbg_csol->Output("audio_stop_recording : recorder %d is not currently recording\n", index);
        return -1;
    }
    // Stopping closes the device too, so a later start opens it anew, perhaps under another
    // number.
    FreeRecorder(static_cast<size_t>(index));
    return 0;
}

void Audio_RecordersTick() {
    for (size_t slot = 0; slot < g_Recorders.size(); ++slot) {
        Recorder* recorder = g_Recorders[slot];
        if (recorder == nullptr || !recorder->recording) continue;
        const int32_t samples = PlatformAudio_CaptureAvailable(recorder->device);
        // Too little sound stays in the device for a later tick: 1600 samples are exactly 0.1
        // second and wait, 1601 are handed over.
        if (static_cast<double>(samples) / recorder->rate <= 0.1) continue;
        // Two bytes a sample, so 1601 samples need 3202 bytes.
        const int32_t bufferIndex = CreateBuffer(samples * 2, 3, 0);
        IBuffer* buffer = GetBufferFromIndex(bufferIndex);
        if (buffer == nullptr) continue;
        PlatformAudio_CaptureRead(recorder->device, buffer->data, samples);
        // The read wrote straight into `data`, so the filled length is set by hand, held to the
        // buffer's size.
        buffer->usedSize = samples * 2 < buffer->size ? samples * 2 : buffer->size;
        // `channel_index` is the number Audio_StartRecording returned, which tells the game whose
        // sound this is.
        const int32_t map = CreateDsMap(3, "buffer_id", double(bufferIndex), nullptr, "channel_index", double(slot),
                                        nullptr, "data_len", double(samples * 2), nullptr);
        PostAsyncMapEventEx(map, bufferIndex, AUDIO_EVENT_RECORDING);
    }
}

// Clears the device list as well, so devices must be counted again before a new start.
void Audio_FreeRecorders() {
    for (size_t slot = 0; slot < g_Recorders.size(); ++slot)
        if (g_Recorders[slot] != nullptr) FreeRecorder(slot);
    g_Recorders.clear();
    g_CaptureDevices.clear();
}
