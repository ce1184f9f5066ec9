// The openings of a stream thread's plays, made beside it one after another:
// a play stopped or replaced while it opens is dropped before its turn; one
// under way gives up its weighing at its next block (of a file, or of bytes in
// memory), its wait for its sound's weighing on another thread, and the
// decoder's opening at its next page, so the next play on the thread opens at
// once. The game's end waits for none of them. What an opening given up read
// is not kept as the sound's weighing or length.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AudioFixture.h"
#include "OggFixture.h"
#include "audio/Audio_Buffers.h"
#include "audio/Audio_Engine.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_OggWeigher.h"
#include "audio/Audio_SyncGroup.h"
#include "platform/audio/Platform_Ogg.h"

namespace audiotest {
namespace {

using OpenerClock = std::chrono::steady_clock;

double SecondsSince(OpenerClock::time_point start) {
    return std::chrono::duration<double>(OpenerClock::now() - start).count();
}

// The weighings begun, by name; the weighings of some names held back as they begin, until let go.
struct OpenerWeighings {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> seen;
    std::vector<std::string> holdBack, held;
    bool letGo = false;

    static OpenerWeighings& Get() {
        static OpenerWeighings w;
        return w;
    }
    static void Note(const char* name) {
        OpenerWeighings& w = Get();
        std::unique_lock<std::mutex> hold(w.lock);
        w.seen.emplace_back(name);
        w.changed.notify_all();
        if (std::find(w.holdBack.begin(), w.holdBack.end(), name) == w.holdBack.end()) return;
        w.held.emplace_back(name);
        w.changed.notify_all();
        w.changed.wait_for(hold, std::chrono::seconds(60), [&] { return w.letGo; });
    }
    int Of(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock);
        return int(std::count(seen.begin(), seen.end(), name));
    }
    // Whether a weighing of the name began and was held within 20 s.
    bool BeganHeld(const std::string& name) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(20),
                                [&] { return std::find(held.begin(), held.end(), name) != held.end(); });
    }
    void HoldBack(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock);
        holdBack.push_back(name);
    }
    void LetGo() {
        std::lock_guard<std::mutex> hold(lock);
        letGo = true;
        changed.notify_all();
    }
    void Reset() {
        std::lock_guard<std::mutex> hold(lock);
        seen.clear();
        holdBack.clear();
        held.clear();
        letGo = false;
    }
};

// A chain of 4,096 short honest links (about 5 MB): the most links the bound lets through, and the
// longest opening of the decoding library.
const std::vector<uint8_t>& SlowToOpenChain() {
    static const std::vector<uint8_t> chain = ChainOfCopies(OneBookLink(1000), 4096);
    return chain;
}

// The chain's length: 128 samples a link.
constexpr float kSlowChainSeconds = 4096.0f * 128.0f / 44100.0f;

// Bytes whose weighing takes a large part of a second (59 MB, see SlowToWeighStream).
const std::vector<uint8_t>& SlowToWeighBytes() {
    static const std::vector<uint8_t> bytes = SlowToWeighStream();
    return bytes;
}

// Their length as their whole weighing counts it.
float SlowToWeighSeconds() {
    static const float seconds = [] {
        const OggVerdict verdict = OggWeigher_WeighBytes(SlowToWeighBytes().data(), SlowToWeighBytes().size(), "");
        const OggIndex& index = *verdict.index;
        return index.links.empty() ? -1.0f : float(double(index.TotalSamples()) / index.links.front().codec->rate);
    }();
    return seconds;
}

// Seconds a whole weighing of those bytes takes on this thread (the fastest of two).
double WholeWeighing() {
    double best = 1e9;
    for (int round = 0; round < 2; ++round) {
        const auto start = OpenerClock::now();
        OggWeigher_WeighBytes(SlowToWeighBytes().data(), SlowToWeighBytes().size(), "");
        best = std::min(best, SecondsSince(start));
    }
    return best;
}

class OggOpener : public AudioTest {
protected:
    static constexpr int kThreads = 4;  // the stream threads: source s is fed by thread s % 4
    static constexpr int kPerRound = 2 * kThreads;

    std::string chainPath;

    void SetUp() override {
        OpenerWeighings::Get().Reset();
        g_OggWeighingObserver.Set(OpenerWeighings::Note);
        AudioTest::SetUp();
        chainPath = folder + "chain.ogg";
        gamedata::WriteBytesToFile(chainPath, SlowToOpenChain());
    }
    void TearDown() override {
        OpenerWeighings::Get().LetGo();
        AudioTest::TearDown();
        g_OggWeighingObserver.Reset();
        OpenerWeighings::Get().Reset();
    }

    // Seconds the decoder takes to open the chain once, on this thread.
    double OneOpening() const {
        OggFile file(chainPath.c_str());
        OggDecoder decoder;
        const auto start = OpenerClock::now();
        EXPECT_EQ(decoder.OpenFile(file, SlowToOpenChain().size()), 0);
        return SecondsSince(start);
    }

    // Holds the weigher's thread on a weighing of its own, so that the chain's streams made from now
    // on are weighed by the openers of their plays (each a weighing seen), not ahead.
    void HoldTheWeigher() {
        gamedata::WriteBytesToFile(folder + "blocker.ogg", swapem::EncodeVorbis(Sine(0.2f, 0.5f, 330.0f), 44100, 9));
        OpenerWeighings::Get().HoldBack(folder + "blocker.ogg");
        ASSERT_GE(Audio_CreateStream("blocker.ogg"), 300000);
        ASSERT_TRUE(OpenerWeighings::Get().BeganHeld(folder + "blocker.ogg"));
    }

    // Rounds of plays of the chain, two on each stream thread, each round stopping the one before
    // (the new plays take the stopped voices' sources): once the first round's openings are under
    // way, each round follows the last once the threads have taken its plays. Returns the
    // voices of the last round, still opening.
    std::vector<int32_t> PlayRounds(int rounds, std::vector<int32_t>& streams) {
        std::vector<int32_t> voices;
        for (int round = 0; round < rounds; ++round) {
            for (int32_t voice : voices) Audio_StopVoice(Audio_FindVoice(voice), true);
            voices.clear();
            for (int play = 0; play < kPerRound; ++play) {
                streams.push_back(Audio_CreateStream("chain.ogg"));
                EXPECT_GE(streams.back(), 300000);
                voices.push_back(Audio_PlaySimpleSound(streams.back(), 1.0, 0));
                EXPECT_GE(voices.back(), 0);
            }
            // (Not one weighing a thread: a weighing ended is the file's verdict for the openings
            // after it, which on a loaded machine may begin only then.)
            if (round == 0) {
                EXPECT_TRUE(Eventually([&] { return OpenerWeighings::Get().Of(chainPath) >= 1; }, 20.0));
            }
            usleep(60000);  // several passes of the stream threads
        }
        return voices;
    }

    // The music played on the next free source, which is `source`, and heard within 20 s.
    int32_t MusicHeardOn(int32_t source) {
        const int32_t music = Audio_PlaySimpleSound(kStream, 1.0, 1);
        EXPECT_EQ(Audio_FindVoice(music)->sourceIndex, source);
        EXPECT_TRUE(Eventually(
            [&] {
                Render(256);
                return Audio_GetTrackPos(music) > 0.02f;
            },
            20.0, 1000))
            << Log();
        return music;
    }
};

TEST(OggDecoderGivingUp, TheOpeningOfALongChainEndsAtItsNextPageOnceGivenUp) {
    const std::vector<uint8_t>& chain = SlowToOpenChain();
    const std::string path = testing::TempDir() + "ogg_giving_up_" + std::to_string(getpid()) + ".ogg";
    gamedata::WriteBytesToFile(path, chain);
    // On the file road and the memory road: the opening reads two pages, then is given up; it reads
    // no page after that and answers an error.
    for (const bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "file");
        int asked = 0, askedAfter = 0;
        const int giveUpAt = 2;
        OggDecoder decoder;
        decoder.GiveUpWhen([&] {
            ++asked;
            if (asked <= giveUpAt) return false;
            ++askedAfter;
            return true;
        });
        OggFile file(path.c_str());
        const int rc = memory ? decoder.OpenMemory(chain.data(), chain.size()) : decoder.OpenFile(file, chain.size());
        EXPECT_NE(rc, 0);
        EXPECT_FALSE(decoder.IsOpen());
        EXPECT_GT(asked, giveUpAt);
        EXPECT_EQ(askedAfter, 1);
        // Without it, the same decoder opens the chain whole.
        decoder.GiveUpWhen(nullptr);
        OggFile again(path.c_str());
        EXPECT_EQ(memory ? decoder.OpenMemory(chain.data(), chain.size()) : decoder.OpenFile(again, chain.size()), 0);
        EXPECT_NEAR(double(decoder.TotalSamples()), 4096.0 * 128.0, 0.5);
    }
    std::remove(path.c_str());
}

TEST_F(OggOpener, PlaysStoppedOrReplacedWhileTheyOpenAreGivenUpAndTheNextPlayOnEachThreadStartsAtOnce) {
    const double single = OneOpening();
    HoldTheWeigher();
    std::vector<int32_t> streams;
    // Four rounds: eight plays on each thread, every one stopped or replaced while it opens (one a
    // round under way on each thread, the other waiting behind it); the last round's replaced by the
    // music.
    const std::vector<int32_t> last = PlayRounds(4, streams);
    std::vector<int32_t> sources;
    for (int32_t voice : last) sources.push_back(Audio_FindVoice(voice)->sourceIndex);
    for (int32_t voice : last) Audio_StopVoice(Audio_FindVoice(voice), true);
    // The music on the same sources (every thread twice), heard at once: it waits for none of the
    // openings given up.
    const auto start = OpenerClock::now();
    std::vector<int32_t> music;
    for (int play = 0; play < kPerRound; ++play) music.push_back(Audio_PlaySimpleSound(kStream, 1.0, 1));
    for (size_t i = 0; i < music.size(); ++i) EXPECT_EQ(Audio_FindVoice(music[i])->sourceIndex, sources[i]);
    const bool heard = Eventually(
        [&] {
            Render(256);
            return std::all_of(music.begin(), music.end(), [](int32_t v) { return Audio_GetTrackPos(v) > 0.02f; });
        },
        60.0, 1000);
    const double waited = SecondsSince(start);
    EXPECT_TRUE(heard) << Log();
    // Each thread's opener ends the opening under way at its next page; without giving up it would
    // open the chain eight times before the music.
    EXPECT_LT(waited, 3 * single + 0.5) << "one opening takes " << single << " s\n" << Log();
    for (int32_t voice : music) EXPECT_TRUE(Audio_IsPlaying(voice));
    // What an opening given up under way leaves on its sound is right: the first round's plays, whose
    // openings were under way as they were stopped, have their length told right.
    for (size_t s = 0; s < 2; ++s) EXPECT_NEAR(Audio_GetSoundLength(streams[s]), kSlowChainSeconds, 0.01f) << Log();
    EXPECT_EQ(Log().find("Ogg stream of"), std::string::npos) << Log();
    for (int32_t voice : music) Audio_StopVoice(Audio_FindVoice(voice), true);
}

TEST_F(OggOpener, AnOpeningThatWaitsForItsSoundsWeighingElsewhereIsGivenUpAndTheNextPlayOnItsSourceStarts) {
    const std::string tunePath = folder + "tune.ogg";
    gamedata::WriteBytesToFile(tunePath, swapem::EncodeVorbis(Sine(2.0f, 0.5f, 330.0f), 44100, 11));
    OpenerWeighings& w = OpenerWeighings::Get();
    // The tune's weighing made ahead is held back as it begins: its play's opening waits for it.
    w.HoldBack(tunePath);
    const int32_t tune = Audio_CreateStream("tune.ogg");
    ASSERT_GE(tune, 300000);
    ASSERT_TRUE(w.BeganHeld(tunePath));
    const int32_t waiting = Audio_PlaySimpleSound(tune, 1.0, 0);
    ASSERT_GE(waiting, 0);
    const int32_t source = Audio_FindVoice(waiting)->sourceIndex;
    usleep(60000);  // several passes: the stream thread takes the play and its opener begins to wait
    Audio_StopVoice(Audio_FindVoice(waiting), true);
    // The music on the same source plays while the tune's weighing is still held, and the opening
    // ends: the tune is held no more.
    const int32_t music = MusicHeardOn(source);
    EXPECT_TRUE(Eventually([&] { return !Audio_Streamer().HoldsSound(Audio_GetSoundAsset(tune)); }, 20.0));
    // Let go, the weighing made ahead is the tune's answer: the opening given up weighed nothing.
    w.LetGo();
    EXPECT_NEAR(Audio_GetSoundLength(tune), 2.0f, 0.01f) << Log();
    EXPECT_EQ(w.Of(tunePath), 1);
    Audio_StopVoice(Audio_FindVoice(music), true);
}

// A weighing of bytes in memory that may be given up reads them a block at a time and ends at the
// block after it is given up; an opening given up so keeps nothing of it.
TEST(OggMemoryWeighingGivingUp, EndsAtItsNextBlockAndWhatItReadIsNoAnswer) {
    const std::vector<uint8_t>& bytes = SlowToWeighBytes();
    const OggVerdict whole = OggWeigher_WeighBytes(bytes.data(), bytes.size(), "whole");
    ASSERT_TRUE(whole.fits) << whole.refusal;
    // Given up once two blocks are read: no page past the second block is indexed, and it is asked
    // no more once it said so.
    int asked = 0, askedAfter = 0;
    const OggVerdict cut = OggWeigher_WeighBytes(bytes.data(), bytes.size(), "cut", [&] {
        if (++asked <= 2) return false;
        ++askedAfter;
        return true;
    });
    EXPECT_EQ(askedAfter, 1);
    ASSERT_FALSE(cut.index->pages.empty());
    EXPECT_LT(cut.index->pages.back().at, uint64_t(2) << 18);
    EXPECT_LT(cut.index->pages.size(), whole.index->pages.size());
    // A sound's opening given up so keeps nothing: the next opening weighs the bytes again, whole.
    CSoundAsset sound;
    sound.fileName = "memory.ogg";
    sound.compressed = true;
    sound.compressedBytes = bytes.data();
    sound.compressedLength = int32_t(bytes.size());
    OpenerWeighings& w = OpenerWeighings::Get();
    w.Reset();
    g_OggWeighingObserver.Set(OpenerWeighings::Note);
    OggDecoder decoder;
    std::string error;
    int looks = 0;
    EXPECT_EQ(OggWeigher_OpenStream(decoder, &sound, error, true, [&] { return ++looks > 3; }), -1);
    EXPECT_NE(error.find("memory.ogg: its opening was given up"), std::string::npos) << error;
    EXPECT_FALSE(decoder.IsOpen());
    error.clear();
    EXPECT_EQ(OggWeigher_OpenStream(decoder, &sound, error, true), 0) << error;
    EXPECT_EQ(decoder.TotalSamples(), whole.index->TotalSamples());
    EXPECT_EQ(w.Of("memory.ogg"), 2);
    g_OggWeighingObserver.Reset();
    w.Reset();
}

TEST_F(OggOpener, PlaysOfBytesInMemoryStoppedWhileTheyAreWeighedLetGoAtOnceAndTheNextPlayStarts) {
    const std::vector<uint8_t>& bytes = SlowToWeighBytes();
    const double whole = WholeWeighing();
    CSoundAsset* sound = Audio_GetSoundAsset(kCompressed);
    const uint8_t* own = sound->compressedBytes;
    const int32_t ownLength = sound->compressedLength;
    sound->compressedBytes = bytes.data();
    sound->compressedLength = int32_t(bytes.size());
    OpenerWeighings& w = OpenerWeighings::Get();
    // A play on each stream thread: one opener weighs the bytes, the others wait for its answer.
    std::vector<int32_t> voices;
    for (int play = 0; play < kThreads; ++play) voices.push_back(Audio_PlaySimpleSound(kCompressed, 1.0, 0));
    for (int32_t voice : voices) ASSERT_GE(voice, 0);
    const int32_t source = Audio_FindVoice(voices.front())->sourceIndex;
    ASSERT_TRUE(Eventually([&] { return w.Of(sound->fileName) >= 1; }, 20.0));
    const auto start = OpenerClock::now();
    for (int32_t voice : voices) Audio_StopVoice(Audio_FindVoice(voice), true);
    // Every opening ends within a block of the weighing, not at its end: the sound is let go.
    EXPECT_TRUE(Eventually([&] { return !Audio_Streamer().HoldsSound(sound); }, 20.0));
    const double letGo = SecondsSince(start);
    EXPECT_LT(letGo, whole / 3) << "a whole weighing takes " << whole << " s";
    const int32_t music = MusicHeardOn(source);
    // What the weighing given up read is not the sound's: its length weighs the bytes again.
    const float ownSeconds = sound->length;
    const int32_t ownRate = sound->sampleRate, ownChannels = sound->channels;
    const int64_t ownSamples = sound->samples;
    sound->length = -1.0f;  // not known: asked of the weighing
    const int before = w.Of(sound->fileName);
    EXPECT_NEAR(Audio_GetSoundLength(kCompressed), SlowToWeighSeconds(), 0.001f) << Log();
    EXPECT_EQ(w.Of(sound->fileName), before + 1);
    EXPECT_EQ(Log().find("Ogg stream of"), std::string::npos) << Log();
    Audio_StopVoice(Audio_FindVoice(music), true);
    sound->length = ownSeconds;
    sound->sampleRate = ownRate;
    sound->channels = ownChannels;
    sound->samples = ownSamples;
    sound->compressedBytes = own;
    sound->compressedLength = ownLength;
}

TEST_F(OggOpener, TheGamesEndWaitsForNoWeighingOfBytesInMemoryUnderWay) {
    const double whole = WholeWeighing();
    CSoundAsset* sound = Audio_GetSoundAsset(kCompressed);
    sound->compressedBytes = SlowToWeighBytes().data();  // the bytes outlive the record
    sound->compressedLength = int32_t(SlowToWeighBytes().size());
    for (int play = 0; play < kThreads; ++play) ASSERT_GE(Audio_PlaySimpleSound(kCompressed, 1.0, 0), 0);
    ASSERT_TRUE(Eventually([&] { return OpenerWeighings::Get().Of(sound->fileName) >= 1; }, 20.0));
    const auto start = OpenerClock::now();
    Sound_SystemQuit();
    const double waited = SecondsSince(start);
    EXPECT_LT(waited, whole / 3) << "a whole weighing takes " << whole << " s\n" << Log();
}

// A sync group's members open on the group's own thread: one destroyed while a member's bytes are
// weighed waits for none of it, and what the weighing given up read is not the sound's.
TEST_F(OggOpener, ASyncGroupDestroyedWhileAMemberOpensWaitsForNoWeighing) {
    const double whole = WholeWeighing();
    CSoundAsset* sound = Audio_GetSoundAsset(kCompressed);
    sound->compressedBytes = SlowToWeighBytes().data();  // the bytes outlive the record
    sound->compressedLength = int32_t(SlowToWeighBytes().size());
    const int32_t group = Audio_CreateSyncGroup(false);
    ASSERT_GE(group, 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, kCompressed), 0);
    Audio_StartSyncGroup(group);
    ASSERT_TRUE(Eventually([&] { return OpenerWeighings::Get().Of(sound->fileName) >= 1; }, 20.0));
    const auto start = OpenerClock::now();
    Audio_DestroySyncGroup(group);
    const double waited = SecondsSince(start);
    EXPECT_LT(waited, whole / 3) << "a whole weighing takes " << whole << " s\n" << Log();
    EXPECT_NEAR(Audio_GetSoundLength(kCompressed), SlowToWeighSeconds(), 0.01f) << Log();
    EXPECT_EQ(OpenerWeighings::Get().Of(sound->fileName), 2);
    EXPECT_EQ(Log().find("failed to open"), std::string::npos) << Log();
}

TEST_F(OggOpener, TheGamesEndWaitsForNoOpeningGivenUpOrUnderWay) {
    const double single = OneOpening();
    HoldTheWeigher();
    std::vector<int32_t> streams;
    // Given up openings queued and under way on every thread, and the last round's still opening.
    PlayRounds(3, streams);
    OpenerWeighings::Get().LetGo();
    const auto start = OpenerClock::now();
    Sound_SystemQuit();
    const double waited = SecondsSince(start);
    EXPECT_LT(waited, std::max(0.5, single / 2)) << "one opening takes " << single << " s\n" << Log();
}

}  // namespace
}  // namespace audiotest
