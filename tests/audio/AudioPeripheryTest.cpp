// Sounds made at run time (buffer sounds, play queues, streams), recording,
// audio groups loaded from their files, sync groups and the debug display,
// over a real OpenAL loopback device.
#include <unistd.h>

#include <cstring>

#include "core/Error_Report.h"
#include "AudioFixture.h"
#include "audio/Audio_Buffers.h"
#include "audio/Audio_Debug.h"
#include "audio/Audio_Groups.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_SyncGroup.h"
#include "audio/Function_Audio.h"
#include "core/Error.h"
#include "core/Function.h"
#include "data/Async_Request.h"
#include "data/Buffer_Manager.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"

namespace audiotest {
namespace {

enum : int32_t {
    kGroupedB = 7,   // group 1, record 1 of its file
    kGroupedC = 8,   // group 1, record 2 of its file
    kSlowOgg = 9,    // compressed Ogg at 22050 Hz
};

std::string g_Reports;

// One delivered asynchronous map: its event number and values.
struct Posted {
    int32_t event;
    CDS_Map* map;
    double Real(const char* key) const {
        TypedValue k{};
        TypedValue_SetString(k, key);
        CDS_MapEntry* e = map->Find(k);
        TypedValue_Free(k);
        return e != nullptr ? e->value.real : -999.0;
    }
    std::string Text(const char* key) const {
        TypedValue k{};
        TypedValue_SetString(k, key);
        CDS_MapEntry* e = map->Find(k);
        TypedValue_Free(k);
        const char* t = e != nullptr ? TypedValue_GetText(e->value) : nullptr;
        return t != nullptr ? t : "";
    }
};

// The posted maps waiting for the asynchronous stage, oldest first.
std::vector<Posted> PostedMaps() {
    std::vector<Posted> out;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->next) {
        const auto* event = static_cast<const AsyncMapEvent*>(r->userData);
        if (event != nullptr && r->process == AsyncMapEvent_Process)
            out.push_back({event->eventNumber, DS_GetMap(event->mapIndex)});
    }
    return out;
}

// A 16-bit little-endian buffer of `samples` full-ish square-wave samples.
int32_t SquareBuffer(int32_t samples) {
    const int32_t index = CreateBuffer(samples * 2, BUFFER_FIXED, 1);
    IBuffer* buffer = GetBufferFromIndex(index);
    for (int32_t i = 0; i < samples; ++i) {
        const int16_t v = (i / 20) % 2 == 0 ? 12000 : -12000;
        std::memcpy(buffer->data + 2 * i, &v, 2);
    }
    buffer->usedSize = samples * 2;
    return index;
}

// An audio-group file: the FORM header, then one AUDO chunk of the records.
std::vector<uint8_t> GroupFile(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> out(16 + 4 + 4 * records.size());
    auto put = [&](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
    std::memcpy(out.data(), "FORM", 4);
    std::memcpy(out.data() + 8, "AUDO", 4);
    put(16, static_cast<uint32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        put(20 + 4 * i, static_cast<uint32_t>(out.size()));
        const uint32_t length = static_cast<uint32_t>(records[i].size());
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
        out.insert(out.end(), records[i].begin(), records[i].end());
    }
    put(4, static_cast<uint32_t>(out.size() - 8));
    put(12, static_cast<uint32_t>(out.size() - 16));
    return out;
}

// The decoding threads can be slow to start when the machine is busy: these
// render until a change is heard, giving up after `seconds` of real time
// (BecomesAudible) or of audio (FallsSilent).
bool BecomesAudible(double seconds = 10.0) {
    return Eventually([] { return Render(1024) > 3000; }, seconds, 8000);
}
// Renders `seconds` of a sync group's audio in pieces, each once the group's
// thread has refilled every buffer its source has played, so that the source
// never runs dry however late the thread is scheduled; the peak heard, or -1
// when the thread stopped refilling (nothing for 10 s).
int HearFed(int32_t group, double seconds) {
    const uint32_t source = Audio_GetSyncGroup(group)->Source();
    int peak = 0;
    for (int done = 0; done < static_cast<int>(seconds * 44100.0); done += 1024) {
        if (!Eventually([&] { return PlatformAudio_SourceProcessed(source) == 0; })) return -1;
        peak = std::max(peak, Render(1024));
    }
    return peak;
}
// Renders at about the pace of real time, so a group's thread (one pass per
// 16 ms) keeps its source fed; the peak heard.
int HearPaced(double seconds) {
    int peak = 0;
    for (int done = 0; done < static_cast<int>(seconds * 44100.0); done += 1024) {
        peak = std::max(peak, Render(1024));
        usleep(20000);
    }
    return peak;
}
bool FallsSilent(double seconds = 4.0) {
    int quiet = 0;
    for (int done = 0; done < static_cast<int>(seconds * 44100.0) && quiet < 4; done += 1024) {
        quiet = Render(1024) <= kSilent ? quiet + 1 : 0;
        usleep(8000);
    }
    return quiet >= 4;
}

class PeripheryTest : public AudioTest {
protected:

    void Describe(gamedata::GameData& game) override {
        AudioTest::Describe(game);
        gamedata::Sound b = MakeSound("snd_grouped_b", 101, "b.wav", 1);
        b.group = 1;
        gamedata::Sound c = MakeSound("snd_grouped_c", 101, "c.wav", 2);
        c.group = 1;
        game.sounds.push_back(b);
        game.sounds.push_back(c);
        const int32_t slow = gamedata::AddAudio(game, swapem::EncodeVorbis(Sine(1.0f, 0.5f), 22050, 9));
        game.sounds.push_back(MakeSound("snd_slow", 102, "slow.ogg", slow));
    }

    void SetUp() override {
        AudioTest::SetUp();
        g_Reports.clear();
        g_ErrorReportsCollected = &g_Reports;
    }

    void TearDown() override {
        AudioTest::TearDown();
        AsyncRequest_FreeAll();
        DS_FreeAll();
        g_ErrorReportsCollected = nullptr;
    }

    void WriteGroupFile(const std::vector<uint8_t>& bytes) {
        gamedata::WriteBytesToFile(folder + "audiogroup1.dat", bytes);
    }
    std::vector<uint8_t> GoodGroupFile() {
        return GroupFile({swapem::WaveFile(Sine(1.0f, 0.5f), 44100), swapem::WaveFile(Sine(0.5f, 0.5f), 44100),
                          swapem::WaveFile(Sine(0.5f, 0.5f), 44100)});
    }
    // Ticks (as frames do) until the group's load has been seen to end.
    void TickUntilLoaded(int32_t group) {
        ASSERT_TRUE(Eventually([&] {
            Audio_Tick();
            return AudioGroupIsLoaded(group);
        }));
    }
};

// ---- Buffer sounds -------------------------------------------------------------------------

TEST_F(PeripheryTest, BufferSoundLengthFollowsFormatRateAndLayout) {
    const int32_t mono = SquareBuffer(16000);  // 32000 bytes
    const struct {
        int32_t format, rate, offset, length, channels;
        float seconds;
    } cases[] = {
        {AUDIO_FORMAT_S16, 16000, 0, 0, AUDIO_MONO, 1.0f},      // 32000 bytes, s16 mono at 16 kHz
        {AUDIO_FORMAT_S16, 8000, 0, 0, AUDIO_STEREO, 1.0f},     // s16 stereo at 8 kHz
        {AUDIO_FORMAT_U8, 16000, 0, 0, AUDIO_3D, 2.0f},         // 3D plays as mono
        {AUDIO_FORMAT_U8, 500, 0, 1000, AUDIO_MONO, 1.0f},      // 500 Hz is raised to 1000
        {AUDIO_FORMAT_U8, 96000, 0, 24000, AUDIO_MONO, 0.5f},   // 96 kHz is lowered to 48000
        {AUDIO_FORMAT_U8, 1000, 31990, 0, AUDIO_MONO, 0.01f},   // length 0: the rest after the offset
        {AUDIO_FORMAT_U8, 1000, -40, 100, AUDIO_MONO, 0.1f},    // a negative offset is 0
    };
    for (const auto& c : cases) {
        const int32_t id = Audio_CreateBufferSound(mono, c.format, c.rate, c.offset, c.length, c.channels);
        ASSERT_GE(id, AUDIO_BUFFER_SOUND_BASE);
        EXPECT_NEAR(Audio_GetSoundLength(id), c.seconds, 1e-5) << c.rate << " " << c.offset;
        EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    }
    EXPECT_EQ(GetBufferFromIndex(mono)->useCount, 0);
    FreeBuffer(mono);
}

TEST_F(PeripheryTest, BufferSoundRefusesBadArgumentsWithTheirMessages) {
    const int32_t index = SquareBuffer(50);  // 100 used bytes
    const int32_t empty = CreateBuffer(64, BUFFER_GROW, 1);
    GetBufferFromIndex(empty)->usedSize = 0;  // nothing written yet
    EXPECT_EQ(Audio_CreateBufferSound(index, 2, 16000, 0, 0, AUDIO_MONO), -1);
    EXPECT_EQ(Audio_CreateBufferSound(index, AUDIO_FORMAT_S16, 16000, 0, 0, 3), -1);
    EXPECT_EQ(g_Reports,
              "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)\n"
              "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d\n");
    EXPECT_EQ(Audio_CreateBufferSound(9999, AUDIO_FORMAT_S16, 16000, 0, 0, AUDIO_MONO), -1);
    EXPECT_NE(Log().find("audio_create_buffer_sound: Invalid buffer id: 9999\n"), std::string::npos);
    EXPECT_EQ(Audio_CreateBufferSound(empty, AUDIO_FORMAT_S16, 16000, 0, 0, AUDIO_MONO), -1);
    EXPECT_NE(Log().find("buffer " + std::to_string(empty) + " is empty\n"), std::string::npos);
    // Past the used size, and a negative length (which would read before the data).
    for (auto [offset, length] : {std::pair{10, 91}, {0, -4}, {101, 0}, {2, 0x7FFFFFFF}}) {
        EXPECT_EQ(Audio_CreateBufferSound(index, AUDIO_FORMAT_U8, 16000, offset, length, AUDIO_MONO), -1);
        EXPECT_NE(Log().find("not enough data in buffer to create sound with offset " + std::to_string(offset) +
                             " length " + std::to_string(length)),
                  std::string::npos);
    }
    EXPECT_EQ(GetBufferFromIndex(index)->useCount, 0);
    EXPECT_EQ(Audio_FreeBufferSound(100000), 0);
}

TEST_F(PeripheryTest, BufferSoundPlaysItsCopiedSamplesAndFreeingItStopsTheVoice) {
    const int32_t index = SquareBuffer(16000);
    const int32_t id = Audio_CreateBufferSound(index, AUDIO_FORMAT_S16, 16000, 0, 0, AUDIO_MONO);
    ASSERT_EQ(id, 100000);
    EXPECT_EQ(GetBufferFromIndex(index)->useCount, 1);
    // The samples were copied: the binary buffer may change (or go) without the sound noticing.
    std::memset(GetBufferFromIndex(index)->data, 0, 32000);
    const int32_t voice = Audio_PlaySimpleSound(id, 1.0, 1);
    EXPECT_GT(Render(2048), 3000);
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    Render(256);
    EXPECT_LE(Render(1024), kSilent);
    EXPECT_EQ(GetBufferFromIndex(index)->useCount, 0);
    FreeBuffer(index);
    // The slot is reused first.
    const int32_t again = SquareBuffer(100);
    EXPECT_EQ(Audio_CreateBufferSound(again, AUDIO_FORMAT_S16, 16000, 0, 0, AUDIO_MONO), 100000);
}

// ---- Play queues ----------------------------------------------------------------------------

TEST_F(PeripheryTest, APlayQueueOfThreeBuffersReportsEachFinishedBufferInOrder) {
    const int32_t queue = Audio_CreatePlayQueue(AUDIO_FORMAT_S16, 16000, AUDIO_MONO);
    ASSERT_EQ(queue, 200000);
    EXPECT_NE(Log().find("create queue 200000\n"), std::string::npos);
    std::vector<int32_t> buffers;
    int32_t voice = -1;
    for (int i = 0; i < 3; ++i) {
        buffers.push_back(SquareBuffer(800));  // 0.05 s each
        voice = Audio_QueueSound(queue, buffers.back(), 0, 0);
        ASSERT_GT(voice, 400000);
    }
    // Queueing does not play.
    EXPECT_LE(Render(1024), kSilent);
    const int32_t played = Audio_PlaySimpleSound(queue, 1.0, 0);
    EXPECT_GT(played, voice);
    EXPECT_EQ(Audio_PlaySimpleSound(queue, 1.0, 0), -1);  // its source already plays
    int peak = 0;
    for (int frame = 0; frame < 12; ++frame) {
        peak = std::max(peak, Render(1024));
        Audio_Tick();
    }
    EXPECT_GT(peak, 3000);
    const std::vector<Posted> posted = PostedMaps();
    ASSERT_EQ(posted.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(posted[i].event, AUDIO_EVENT_PLAYBACK);
        EXPECT_EQ(posted[i].Real("queue_id"), queue);
        EXPECT_EQ(posted[i].Real("buffer_id"), buffers[i]);
        EXPECT_EQ(posted[i].Real("queue_shutdown"), 0.0);
        EXPECT_EQ(GetBufferFromIndex(buffers[i])->useCount, 0);
    }
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    EXPECT_EQ(PostedMaps().size(), 3u);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
}

TEST_F(PeripheryTest, FreeingAQueueReportsItsWaitingBuffersAsShutDown) {
    const int32_t queue = Audio_CreatePlayQueue(AUDIO_FORMAT_S16, 16000, AUDIO_MONO);
    const int32_t a = SquareBuffer(800), b = SquareBuffer(800);
    Audio_QueueSound(queue, a, 0, 0);
    Audio_QueueSound(queue, b, 0, 0);
    // Other plays do not take the waiting queue's source.
    for (int i = 0; i < 4; ++i) Audio_PlaySimpleSound(kTone, 1.0, 0);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    const std::vector<Posted> posted = PostedMaps();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].Real("buffer_id"), a);
    EXPECT_EQ(posted[1].Real("buffer_id"), b);
    for (const Posted& p : posted) {
        EXPECT_EQ(p.Real("queue_shutdown"), 1.0);
        EXPECT_EQ(p.Real("queue_id"), queue);
    }
    // A new queue in the same slot starts without the old one's voice.
    EXPECT_EQ(Audio_CreatePlayQueue(AUDIO_FORMAT_U8, 8000, AUDIO_STEREO), queue);
    EXPECT_EQ(Audio_GetTrackPos(queue), 0.0f);
}

TEST_F(PeripheryTest, PlayQueueArgumentsAreCheckedAndPositionsCannotBeSet) {
    EXPECT_EQ(Audio_CreatePlayQueue(AUDIO_FORMAT_S16, 16000, 7), -1);
    EXPECT_EQ(Audio_CreatePlayQueue(3, 16000, AUDIO_MONO), -1);
    EXPECT_EQ(g_Reports,
              "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d\n"
              "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)\n");
    EXPECT_EQ(Audio_QueueSound(200005, SquareBuffer(10), 0, 0), -1);
    EXPECT_NE(Log().find("audio_queue_buffer_sound : Invalid queue id: 200005\n"), std::string::npos);
    const int32_t queue = Audio_CreatePlayQueue(AUDIO_FORMAT_S16, 16000, AUDIO_MONO);
    EXPECT_EQ(Audio_QueueSound(queue, 777, 0, 0), -1);
    EXPECT_NE(Log().find("audio_queue_buffer_sound : Invalid buffer sound id: -1\n"), std::string::npos);
    Audio_SetTrackPos(queue, 1.0f);
    EXPECT_NE(Log().find("Error: audio_sound_set_track_position not supported on sound queues.\n"), std::string::npos);
}

// ---- Streams ----------------------------------------------------------------------------------

TEST_F(PeripheryTest, StreamsPreferTheSaveAreaPlayAndAreDeletedOnceNoChannelPlaysThem) {
    const std::string save = folder + "save/";
    std::filesystem::create_directories(save);
    FileArea_SetSaveFolder(save.c_str());
    std::filesystem::copy_file(folder + "stream_test.ogg", save + "stream_test.ogg");
    const int32_t stream = Audio_CreateStream("stream_test.ogg");
    ASSERT_EQ(stream, 300000);
    const CSoundAsset* asset = Audio_GetSoundAsset(stream);
    EXPECT_EQ(asset->path, save + "stream_test.ogg");
    EXPECT_NEAR(Audio_GetSoundLength(stream), 1.0f, 0.01f);
    const int32_t voice = Audio_PlaySimpleSound(stream, 1.0, 1);
    EXPECT_TRUE(BecomesAudible());
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    EXPECT_EQ(Audio_GetSoundAsset(stream), nullptr);
    EXPECT_EQ(Audio_DestroyStream(stream), -1);
    // Its channel lets go of it at the thread's next pass; the tick after that deletes it.
    EXPECT_TRUE(Eventually([&] { return !Audio_Streamer().HoldsSound(asset); }));
    Audio_Tick();
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(Audio_CreateStream("stream_test.ogg"), 300000);  // the slot was freed
    EXPECT_EQ(Audio_CreateStream("missing.ogg"), -1);
    EXPECT_NE(Log().find("audio_create_stream : could not file file 'missing.ogg'\n"), std::string::npos);
    EXPECT_EQ(Audio_DestroyStream(12), -1);
    EXPECT_NE(Log().find("audio_destroy_stream : Invalid stream id: 12\n"), std::string::npos);
}

TEST_F(PeripheryTest, AStreamWhoseSourceRunsDryAsItEndsStillPlaysItsLastPiece) {
    // The streams served by hand. The compressed sound is six pieces of 8192 frames, the last one
    // short; after a first pass that refills one piece, every later pass finds the source dry with
    // both its pieces played, and the one that decodes the sixth also finds the stream's end.
    struct Pumped {
        Pumped() { Audio_SetStreamsPumped(true); }
        ~Pumped() { Audio_SetStreamsPumped(false); }
    } pumped;
    const int32_t voice = Audio_PlaySimpleSound(kCompressed, 1.0, 0);
    ASSERT_GT(voice, 400000);
    Audio_PumpStreams();  // the first two pieces
    int32_t audible = 0;  // mixed pieces of 256 frames that sound
    for (int k = 0; k < 40; ++k) audible += Render(256) > 3000 ? 1 : 0;
    for (int pass = 0; pass < 20 && Audio_IsPlaying(voice); ++pass) {
        Audio_PumpStreams();
        for (int k = 0; k < 96; ++k) audible += Render(256) > 3000 ? 1 : 0;
        Audio_Tick();
    }
    EXPECT_FALSE(Audio_IsPlaying(voice));
    // A second of sound, all of it heard: 172 of these and a bit (160 and the passes' edges
    // without the last piece).
    EXPECT_GE(audible * 256, 44100 - 256) << audible;
}

// ---- Recording -------------------------------------------------------------------------------

TEST_F(PeripheryTest, RecordingWithoutACaptureDeviceGivesTheFailureAnswers) {
    if (Function_Count() == 0) InitAudioFunctions();
    const int32_t count = Audio_GetRecorderCount();
    EXPECT_EQ(Audio_GetRecorderInfo(-1), -1);
    EXPECT_NE(Log().find("audio_get_recorder_info: device -1 not available\n"), std::string::npos);
    EXPECT_EQ(Audio_GetRecorderInfo(count), -1);
    EXPECT_NE(Log().find("audio_get_recorder_info: device " + std::to_string(count) + " no longer attached\n"),
              std::string::npos);
    EXPECT_EQ(Audio_StartRecording(count + 1), -1);
    EXPECT_NE(Log().find("out of range\n"), std::string::npos);
    EXPECT_EQ(Audio_StartRecording(count), -1);
    EXPECT_NE(Log().find("audio_start_recording: device " + std::to_string(count) + " not available\n"),
              std::string::npos);
    // Stopping answers even with audio off.
    g_NoAudio = true;
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("audio_stop_recording", &id));
    const char* name;
    TBuiltinFunction f;
    int32_t argc;
    uint8_t flag;
    Function_GetInfo(id, &name, &f, &argc, &flag);
    TypedValue result, arg;
    Builtin_SetReal(result, 5);
    Builtin_SetReal(arg, 3);
    f(result, nullptr, nullptr, 1, &arg);
    g_NoAudio = false;
    EXPECT_EQ(result.real, -1.0);
    EXPECT_NE(Log().find("audio_stop_recording : recorder 3 is not currently recording\n"), std::string::npos);
}

// ---- Audio groups ----------------------------------------------------------------------------

TEST_F(PeripheryTest, GroupZeroIsAlwaysLoadedAndOthersNeedTheirFile) {
    EXPECT_TRUE(AudioGroupIsLoaded(0));
    EXPECT_EQ(AudioGroupLoadProgress(0), 100);
    EXPECT_FALSE(AudioGroupLoad(0));
    EXPECT_STREQ(AudioGroupName(1), "audiogroup_music");
    EXPECT_STREQ(AudioGroupName(2), "<undefined>");
    EXPECT_FALSE(AudioGroupIsLoaded(1));
    EXPECT_EQ(Audio_PlaySimpleSound(kGrouped, 1.0, 0), -1);
    EXPECT_EQ(AudioGroupLoadProgress(1), 0);
    EXPECT_FALSE(AudioGroupLoad(1));
    EXPECT_NE(Log().find("Failed to load audiogroup1.dat\n"), std::string::npos);
    EXPECT_FALSE(AudioGroupLoad(5));
}

TEST_F(PeripheryTest, DamagedGroupFilesFailTheLoadAndLeaveTheGroupUnloaded) {
    std::vector<std::vector<uint8_t>> damaged;
    std::vector<uint8_t> good = GoodGroupFile();
    std::vector<uint8_t> tag = good;
    std::memcpy(tag.data() + 8, "AUDX", 4);
    damaged.push_back(tag);
    std::vector<uint8_t> zero = good;
    std::memset(zero.data() + 12, 0, 4);
    damaged.push_back(zero);
    std::vector<uint8_t> count = good;
    const uint32_t huge = 0x10000000;
    std::memcpy(count.data() + 16, &huge, 4);
    damaged.push_back(count);
    std::vector<uint8_t> cut(good.begin(), good.begin() + 40);
    damaged.push_back(cut);
    damaged.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 10));
    for (const auto& bytes : damaged) {
        WriteGroupFile(bytes);
        EXPECT_FALSE(AudioGroupLoad(1));
        EXPECT_FALSE(AudioGroupIsLoaded(1));
        EXPECT_EQ(AudioGroup_Get(1)->fileData, nullptr);
    }
    EXPECT_NE(Log().find("Format error loading audiogroup1.dat\n"), std::string::npos);
    // A record whose length runs past the file leaves that sound silent; the load completes.
    std::vector<uint8_t> record = good;
    uint32_t firstRecord;
    std::memcpy(&firstRecord, record.data() + 20, 4);
    const uint32_t tooLong = 0x7FFFFFF0;
    std::memcpy(record.data() + firstRecord, &tooLong, 4);
    // And damaged WAVE data leaves its sound silent, reported once the load ends.
    uint32_t secondRecord;
    std::memcpy(&secondRecord, record.data() + 24, 4);
    std::memcpy(record.data() + secondRecord + 4, "JUNK", 4);
    WriteGroupFile(record);
    ASSERT_TRUE(AudioGroupLoad(1));
    TickUntilLoaded(1);
    EXPECT_EQ(Audio_GetSoundAsset(kGrouped)->data, nullptr);
    EXPECT_NE(Log().find("Sound snd_grouped refused: its audio record does not fit"), std::string::npos);
    EXPECT_EQ(Audio_GetSoundAsset(kGroupedB)->alBuffer, 0);
    EXPECT_NE(Log().find("Sound b.wav refused: damaged WAVE data"), std::string::npos);
    EXPECT_NE(Audio_GetSoundAsset(kGroupedC)->alBuffer, 0);
}

TEST_F(PeripheryTest, GroupLoadsOnItsWorkerReportsOnceAndUnloadsWhenItsVoicesEnd) {
    WriteGroupFile(GoodGroupFile());
    ASSERT_TRUE(AudioGroupLoad(1));
    EXPECT_FALSE(AudioGroupLoad(1));  // already loading
    TickUntilLoaded(1);
    EXPECT_EQ(AudioGroupLoadProgress(1), 100);
    EXPECT_NE(Log().find("Audio group 1 -> Loading...\n"), std::string::npos);
    EXPECT_NE(Log().find("Audio group 1 -> Loaded\n"), std::string::npos);
    for (int i = 0; i < 3; ++i) Audio_Tick();
    std::vector<Posted> posted = PostedMaps();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].event, AUDIO_EVENT_GROUP_LOADED);
    EXPECT_EQ(posted[0].Text("type"), "audiogroup_load");
    EXPECT_EQ(posted[0].Real("group_id"), 1.0);

    const int32_t voice = Audio_PlaySimpleSound(kGrouped, 1.0, 1);
    EXPECT_GT(Render(2048), 3000);
    EXPECT_TRUE(AudioGroupUnload(1));
    EXPECT_FALSE(AudioGroupUnload(1));
    for (int k = 0; k < 4; ++k) Render(512);  // the mixer's ramp to the new gain
    EXPECT_LE(Render(1024), kSilent);  // silent before any tick
    Audio_Tick();                       // the soft stop completes
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(AudioGroup_Get(1)->state, AudioGroupState::Unloading);
    Audio_Tick();
    EXPECT_EQ(AudioGroup_Get(1)->state, AudioGroupState::Unloaded);
    EXPECT_EQ(AudioGroup_Get(1)->fileData, nullptr);
    EXPECT_EQ(Audio_GetSoundAsset(kGrouped)->alBuffer, 0);
    EXPECT_EQ(Audio_PlaySimpleSound(kGrouped, 1.0, 0), -1);
    // And it loads again.
    ASSERT_TRUE(AudioGroupLoad(1));
    TickUntilLoaded(1);
    EXPECT_GT(Audio_PlaySimpleSound(kGroupedC, 1.0, 0), 400000);
    // The group's gain is its sounds' gain; other groups keep theirs.
    Audio_SetGroupGain(1, 0.25f, 0);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(kGroupedB), 0.25f);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(kTone), 1.0f);
}

TEST_F(PeripheryTest, GroupProgressCountsWholePercentsOfItsSounds) {
    AudioGroup* group = AudioGroup_Get(1);
    ASSERT_EQ(group->soundCount, 3);
    EXPECT_EQ(group->Progress(), 0);
    std::vector<int32_t> seen;
    for (int i = 0; i < 3; ++i) {
        group->CountLoaded();
        seen.push_back(group->Progress());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{33, 66, 100}));
}

// ---- Sync groups ----------------------------------------------------------------------------

TEST(SyncMix, RampsTheGainAcrossThePieceAndClampsTheSum) {
    std::vector<int16_t> into(4, 30000);
    const std::vector<int16_t> full(4, 30000);
    Sync_MixInto(into.data(), full.data(), 8, 1.0f, 1.0f);
    EXPECT_EQ(into, (std::vector<int16_t>(4, 32767)));
    std::vector<int16_t> low(4, -30000);
    Sync_MixInto(low.data(), std::vector<int16_t>(4, -30000).data(), 8, 1.0f, 1.0f);
    EXPECT_EQ(low, (std::vector<int16_t>(4, -32767)));
    // From full to silence: gain 1, 0.75, 0.5, 0.25 on the four samples.
    std::vector<int16_t> ramp(4, 0);
    Sync_MixInto(ramp.data(), std::vector<int16_t>(4, 1000).data(), 8, 1.0f, 0.0f);
    EXPECT_EQ(ramp, (std::vector<int16_t>{1000, 750, 500, 250}));
}

TEST_F(PeripheryTest, SyncGroupRefusesPlainSoundsOtherLayoutsAndThe33rdMember) {
    const int32_t group = Audio_CreateSyncGroup(true);
    EXPECT_EQ(group, 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, kTone), -1);
    EXPECT_NE(Log().find("Error: cannot play uncompressed sounds in a sync group\n"), std::string::npos);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, 4242), -1);
    EXPECT_EQ(Audio_PlayInSyncGroup(7, kCompressed), 0);  // no such group
    for (int32_t m = 0; m < 32; ++m) ASSERT_EQ(Audio_PlayInSyncGroup(group, kCompressed), m);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, kCompressed), -1);
    EXPECT_NE(Log().find("Too many sounds added to sync group, not adding this one.\n"), std::string::npos);
    EXPECT_EQ(Audio_GetSyncGroup(group)->MemberCount(), 32);
    const int32_t other = Audio_CreateSyncGroup(false);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(Audio_PlayInSyncGroup(other, kStream), 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(other, kSlowOgg), -1);  // 22050 Hz in a 44100 Hz group
    Audio_DestroySyncGroup(group);
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(group), -1.0);
    EXPECT_EQ(Audio_CreateSyncGroup(false), 0);  // the first empty slot
}

TEST_F(PeripheryTest, SyncGroupMixesItsMembersOnItsOwnSourceAndAdvances) {
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_StartSyncGroup(group);  // without members: nothing
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
    ASSERT_EQ(Audio_PlayInSyncGroup(group, kCompressed), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, kStream), 1);
    Audio_StartSyncGroup(group);
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
    ASSERT_TRUE(BecomesAudible());
    const double before = Audio_SyncGroupGetTrackPos(group);
    EXPECT_GT(HearPaced(0.4), 3000);
    // What has been heard since: at most the 0.42 s rendered.
    const double position = Audio_SyncGroupGetTrackPos(group);
    EXPECT_GT(position, before);
    EXPECT_LT(position - before, 0.45);
    Audio_StartSyncGroup(group);
    for (int i = 0; i < 100 && Log().find("already playing") == std::string::npos; ++i) {
        usleep(5000);
        Audio_Tick();
    }
    EXPECT_NE(Log().find("(0): OggSyncThread already playing, ignoring new play request\n"), std::string::npos);
    // Silencing one member keeps the other audible; the pool of voices was never used.
    Audio_SetSoundGain(kCompressed, 0.0f, 0);
    EXPECT_GT(HearPaced(0.2), 3000);
    for (const AudioVoice* voice : Audio_Voices()) EXPECT_FALSE(voice->active);
    Audio_PauseSyncGroup(group);
    EXPECT_TRUE(FallsSilent());
    Audio_ResumeSyncGroup(group);
    EXPECT_TRUE(BecomesAudible());
    Audio_StopSyncGroup(group);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
    EXPECT_TRUE(FallsSilent());
}

TEST_F(PeripheryTest, ASyncGroupWhoseSourceRanDryIsAtTheEndOfWhatItPlayed) {
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, kStream), 0);
    Audio_StartSyncGroup(group);
    ASSERT_TRUE(BecomesAudible());
    OggSyncThread* sync = Audio_GetSyncGroup(group);
    const uint32_t source = sync->Source();
    for (int round = 0; round < 3; ++round) {
        // Every queued piece unplayed, then far more rendered than is queued at once, before the
        // thread (a pass per 16 ms) can refill: the source runs dry and stops. Its position is the
        // end of what was queued (or beyond it, once the thread refilled), never the queue's start.
        ASSERT_TRUE(Eventually([&] { return PlatformAudio_SourceProcessed(source) == 0; }));
        const int64_t queuedEnd = sync->MixPosition();
        const double before = Audio_SyncGroupGetTrackPos(group);
        Render(44100);
        const double after = Audio_SyncGroupGetTrackPos(group);
        EXPECT_GE(after * 44100.0, static_cast<double>(queuedEnd) - 1.0) << "round " << round;
        EXPECT_GT(after, before) << "round " << round;
    }
    Audio_StopSyncGroup(group);
}

TEST_F(PeripheryTest, ASyncGroupThatRanToItsEndPlaysWholeWhenStartedAgain) {
    const int32_t group = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, kCompressed), 0);  // 1 s
    Audio_StartSyncGroup(group);
    ASSERT_TRUE(BecomesAudible());
    EXPECT_TRUE(FallsSilent(6.0));  // a group that does not loop ends
    Audio_StopSyncGroup(group);
    // The thread's pass takes the stop (and lets go of the source's buffers) before the start is
    // asked for: the silence heard may be a source run dry while the thread was late.
    const uint32_t source = Audio_GetSyncGroup(group)->Source();
    ASSERT_TRUE(Eventually([&] { return PlatformAudio_SourceQueued(source) == 0; }));
    Audio_StartSyncGroup(group);
    ASSERT_TRUE(BecomesAudible());
    // Well past the first mixed piece (0.19 s) it still sounds.
    HearFed(group, 0.4);
    EXPECT_GT(HearFed(group, 0.2), 3000);
}

TEST_F(PeripheryTest, ASyncGroupWhoseMembersCannotOpenIsDeletedByTheTick) {
    const int32_t group = Audio_CreateSyncGroup(false);
    CSoundAsset* sound = Audio_GetSoundAsset(kCompressed);
    const uint8_t* bytes = sound->compressedBytes;
    const int32_t length = sound->compressedLength;
    sound->compressedLength = 12;  // too short to be a stream
    Audio_PlayInSyncGroup(group, kCompressed);
    Audio_StartSyncGroup(group);
    EXPECT_TRUE(Eventually([&] {
        Audio_Tick();
        return Audio_GetSyncGroup(group) == nullptr;
    }, 10.0, 5000));
    EXPECT_NE(Log().find("failed to open stream file!"), std::string::npos);
    sound->compressedBytes = bytes;
    sound->compressedLength = length;
}

// A group's thread polls its source on the device: it has ended by the time the device closes,
// whether the engine plays the game's sounds (the group playing a member) or the older layer does
// (a group made all the same, which can hold no sound).
TEST_F(PeripheryTest, NoSyncGroupThreadOutlivesTheDeviceWithOrWithoutTheEngine) {
    for (const bool engine : {true, false}) {
        SCOPED_TRACE(engine ? "engine" : "older layer");
        Sound_SystemQuit();  // the fixture's start, or the round before
        Sound_Clear();
        g_AudioEngineFlag = engine;
        ASSERT_TRUE(PlatformAudio_OpenLoopback(44100));
        ReadAudioChunks(container);
        ASSERT_TRUE(Sound_SystemInit());
        Sound_Prepare();
        Audio_PrepareSounds();
        const int32_t group = Audio_CreateSyncGroup(true);
        ASSERT_NE(Audio_GetSyncGroup(group), nullptr);
        EXPECT_EQ(Audio_SyncGroupThreadsLive(), 1);
        if (engine) {
            ASSERT_EQ(Audio_PlayInSyncGroup(group, kStream), 0);
            Audio_StartSyncGroup(group);
            const uint32_t source = Audio_GetSyncGroup(group)->Source();
            ASSERT_TRUE(Eventually([&] { return PlatformAudio_SourceState(source) == SourceState::Playing; }));
        } else {
            EXPECT_EQ(Audio_PlayInSyncGroup(group, kStream), -1);
        }
        Sound_SystemQuit();
        EXPECT_FALSE(PlatformAudio_IsOpen());
        EXPECT_EQ(Audio_SyncGroupThreadsLive(), 0);
        EXPECT_EQ(Audio_GetSyncGroup(group), nullptr);
    }
}

// ---- Debug display ----------------------------------------------------------------------------

int32_t TenPerCharacter(const char* text) { return 10 * static_cast<int32_t>(std::strlen(text)); }

TEST_F(PeripheryTest, DebugDisplayListsPlayingSourcesAndTheSelectedSyncGroup) {
    const AudioDebugFont font{TenPerCharacter, 14};
    EXPECT_TRUE(Audio_DebugSourceRows(font).empty());
    Audio_PlaySimpleSound(kTone, 1.0, 1);
    const std::vector<AudioDebugItem> rows = Audio_DebugSourceRows(font);
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0].x, 10.0f);
    EXPECT_EQ(rows[0].y, 100.0f);
    EXPECT_EQ(rows[0].text, std::to_string(Audio_SourceName(0)));
    EXPECT_EQ(rows[1].x, 90.0f);                       // w8 + 10
    EXPECT_EQ(rows[4].text, std::to_string(65536));    // gain 1
    EXPECT_EQ(rows[5].text.size(), 8u);                // the offset in hexadecimal

    g_DebugOverlayFlags = 2;
    Audio_DebugSources(true);
    EXPECT_EQ(g_DebugOverlayFlags, AUDIO_DEBUG_SOURCES);
    Audio_CreateSyncGroup(true);
    Audio_CreateSyncGroup(true);
    Audio_SyncGroupDebug(5);
    EXPECT_EQ(g_DebugOverlayFlags, AUDIO_DEBUG_SYNC_GROUP);
    std::vector<AudioDebugItem> text = Audio_DebugSyncGroupText(font);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, "Audio Sync Count 2");
    Audio_PlayInSyncGroup(1, kCompressed);
    Audio_SyncGroupDebug(1);
    text = Audio_DebugSyncGroupText(font);
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text[0].text, "Audio Sync Count 2 Debug 1, 1 channels, 0 fails");
    EXPECT_EQ(text.back().text.rfind("Channel 0 : snd_compressed.ogg : 0 bytes 1 channels 44100 hz", 0), 0u)
        << text.back().text;
    EXPECT_EQ(text.back().colour, 0xff00ffffu);  // the group's source has not started
    Audio_SyncGroupDebug(-1);
    EXPECT_EQ(g_DebugOverlayFlags, 0);
    EXPECT_TRUE(Audio_DebugSyncGroupText(font).empty());
}

// ---- Built-ins --------------------------------------------------------------------------------

TEST_F(PeripheryTest, TheSoundGroupRegistersAllAudioBuiltInsFromListenerPositionToDebug) {
    if (Function_Count() == 0) InitAudioFunctions();
    int32_t first = -1, last = -1, id = -1;
    ASSERT_TRUE(Function_Find("audio_listener_position", &first));
    ASSERT_TRUE(Function_Find("audio_debug", &last));
    EXPECT_EQ(last - first + 1, 93);
    ASSERT_TRUE(Function_Find("audio_play_in_sync_group", &id));
    const char* name;
    TBuiltinFunction f;
    int32_t count;
    uint8_t flag;
    Function_GetInfo(id, &name, &f, &count, &flag);
    EXPECT_EQ(count, 4);
    // sound_play does nothing while the engine is on, even for a sound that does not exist.
    ASSERT_TRUE(Function_Find("sound_play", &id));
    Function_GetInfo(id, &name, &f, &count, &flag);
    TypedValue result, arg;
    Builtin_SetReal(result, -7);
    Builtin_SetReal(arg, 12345);
    f(result, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(result.real, -7.0);
    EXPECT_EQ(g_Reports, "");
    // ... while sound_3d_set_sound_cone still reports the missing sound.
    ASSERT_TRUE(Function_Find("sound_3d_set_sound_cone", &id));
    Function_GetInfo(id, &name, &f, &count, &flag);
    std::vector<TypedValue> args(7);
    for (auto& a : args) Builtin_SetReal(a, 0);
    Builtin_SetReal(args[0], 12345);
    f(result, nullptr, nullptr, 7, args.data());
    EXPECT_EQ(g_Reports, "Sound does not exist.\n");
}

// ---- What the game gives up while something still holds it -----------------------------------

// The streams served by hand (set before a stream first plays): each pump is one pass of the channels.
struct PumpedStreams {
    PumpedStreams() { Audio_SetStreamsPumped(true); }
    ~PumpedStreams() { Audio_SetStreamsPumped(false); }
};

TEST_F(PeripheryTest, ADestroyedStreamStaysUntilItsChannelClosedItThoughAnotherPlayTookTheChannel) {
    PumpedStreams pumped;
    const int32_t stream = Audio_CreateStream("stream_test.ogg");
    ASSERT_EQ(stream, 300000);
    const int32_t voice = Audio_PlaySimpleSound(stream, 1.0, 1);
    ASSERT_GT(voice, 400000);
    Audio_PumpStreams();  // the channel opens the stream
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    // Another streamed play takes the stopping voice, and with it the channel, before the channel's
    // next pass: the channel's decoder is still open on the destroyed stream.
    const int32_t other = Audio_PlaySimpleSound(kStream, 1.0, 1);
    ASSERT_GT(other, voice);
    Audio_Tick();
    EXPECT_EQ(Audio_CreateStream("stream_test.ogg"), 300001);  // the record (and its slot) stay
    Audio_PumpStreams();  // the channel closes it and opens the other
    Audio_Tick();
    EXPECT_EQ(Audio_CreateStream("stream_test.ogg"), 300000);
    EXPECT_TRUE(Audio_IsPlaying(other));
}

TEST_F(PeripheryTest, ASyncGroupGoesOnWithoutADestroyedStreamWhichGoesOnceTheGroupLetsItGo) {
    const int32_t stream = Audio_CreateStream("stream_test.ogg");
    const CSoundAsset* asset = Audio_GetSoundAsset(stream);
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, stream), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, kCompressed), 1);
    const int32_t lone = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(lone, stream), 0);
    Audio_StartSyncGroup(group);
    ASSERT_TRUE(BecomesAudible());
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    // The member keeps its index and names nothing; the position is read at the group's own rate.
    OggSyncThread* sync = Audio_GetSyncGroup(group);
    EXPECT_EQ(sync->MemberCount(), 2);
    EXPECT_EQ(sync->MemberSound(0), nullptr);
    EXPECT_EQ(sync->MemberSound(1), Audio_GetSoundAsset(kCompressed));
    EXPECT_GT(Audio_SyncGroupGetTrackPos(group), 0.0);
    // The other member plays on; the group keeps its place.
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
    EXPECT_GT(HearFed(group, 0.4), 3000);
    // A group left without a live member has nothing to start.
    Audio_StartSyncGroup(lone);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(lone));
    // The record goes once every group's thread has closed it (it may still be mid-piece on it).
    EXPECT_TRUE(Eventually([&] {
        Audio_Tick();
        return !sync->HoldsSound(asset) && !Audio_GetSyncGroup(lone)->HoldsSound(asset);
    }));
    Audio_Tick();
    EXPECT_EQ(Audio_CreateStream("stream_test.ogg"), 300000);
    // Destroyed while it plays, the group takes its thread with it; its index names nothing.
    Audio_DestroySyncGroup(group);
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(group), -1.0);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
}

TEST_F(PeripheryTest, ABufferSoundFreedWhileQueuedGoesWhenTheQueueGivesItBack) {
    const int32_t queue = Audio_CreatePlayQueue(AUDIO_FORMAT_S16, 16000, AUDIO_MONO);
    const int32_t piece = SquareBuffer(800);
    ASSERT_GT(Audio_QueueSound(queue, piece, 0, 0), 400000);
    const int32_t pieceSound = AUDIO_BUFFER_SOUND_BASE;  // the queue made it in the first slot
    PlatformAudio_GetError();
    EXPECT_EQ(Audio_FreeBufferSound(pieceSound), 1);
    EXPECT_EQ(Audio_GetSoundAsset(pieceSound), nullptr);
    EXPECT_EQ(Audio_FreeBufferSound(pieceSound), 0);
    EXPECT_EQ(PlatformAudio_GetError(), 0);  // nothing asked OpenAL to delete a buffer still queued
    ASSERT_GT(Audio_PlaySimpleSound(queue, 1.0, 0), 400000);
    int peak = 0;
    for (int frame = 0; frame < 8; ++frame) {
        peak = std::max(peak, Render(1024));
        Audio_Tick();
    }
    EXPECT_GT(peak, 3000);
    // Played out, the piece is reported as any other (its binary buffer named) and its record goes.
    const std::vector<Posted> posted = PostedMaps();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].Real("buffer_id"), piece);
    EXPECT_EQ(posted[0].Real("queue_shutdown"), 0.0);
    EXPECT_EQ(GetBufferFromIndex(piece)->useCount, 0);
    EXPECT_EQ(Audio_CreateBufferSound(SquareBuffer(100), AUDIO_FORMAT_S16, 16000, 0, 0, AUDIO_MONO), pieceSound);
}

TEST_F(PeripheryTest, AQueueFindsItsVoiceAgainAfterTheChannelCountRemadeThePool) {
    const int32_t queue = Audio_CreatePlayQueue(AUDIO_FORMAT_S16, 16000, AUDIO_MONO);
    ASSERT_GT(Audio_QueueSound(queue, SquareBuffer(800), 0, 0), 400000);
    Audio_SetChannelCount(64);  // every voice is made again
    const int32_t voice = Audio_QueueSound(queue, SquareBuffer(800), 0, 0);
    ASSERT_GT(voice, 400000);
    EXPECT_GT(Audio_PlaySimpleSound(queue, 1.0, 0), voice);
    int peak = 0;
    for (int frame = 0; frame < 4; ++frame) {
        peak = std::max(peak, Render(1024));
        Audio_Tick();
    }
    EXPECT_GT(peak, 3000);
}

}  // namespace
}  // namespace audiotest
