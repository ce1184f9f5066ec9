// Who waits for whom while stream files are weighed and opened: the game's
// thread waits for no file but the one it asks about; a FIFO at a stream's
// path is refused at once, never opened for a writer; a file rewritten in
// place with its old times put back is weighed again; a file changed under its
// handle while it is weighed, opened or played ends that work with a refusal,
// and the game goes on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AudioFixture.h"
#include "OggFixture.h"
#include "audio/Audio_Buffers.h"
#include "audio/Audio_Engine.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_OggWeigher.h"
#include "platform/audio/Platform_Ogg.h"
#include "platform/audio/Platform_OggHeaders.h"

namespace audiotest {
namespace {

// Every weighing by name; a weighing of the name held back (its thread stopped at its start) until
// it is let go, or until a deadline far past any wait a test makes for it.
struct HeldWeighings {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> seen;
    std::string holdBack;
    bool held = false;      // the held-back weighing has begun and waits
    bool letGo = false;
    bool wentOn = false;    // the held-back weighing went on (let go, or at its deadline)
    std::function<void(const std::string&)> onWeigh;  // called on the weighing's thread

    static HeldWeighings& Get() {
        static HeldWeighings w;
        return w;
    }
    static void Note(const char* name) {
        HeldWeighings& w = Get();
        std::unique_lock<std::mutex> hold(w.lock);
        w.seen.emplace_back(name);
        w.changed.notify_all();
        if (w.onWeigh) {
            const auto call = w.onWeigh;
            hold.unlock();
            call(name);
            hold.lock();
        }
        if (!w.holdBack.empty() && w.holdBack == name) {
            w.held = true;
            w.changed.notify_all();
            w.changed.wait_for(hold, std::chrono::seconds(20), [&] { return w.letGo; });
            w.wentOn = true;
        }
    }
    // The weighing of `name` is to be held back as it begins.
    void HoldBack(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock);
        holdBack = name;
    }
    // Whether the held-back weighing began (and waits) within 20 s.
    bool BeganHeld() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(20), [&] { return held; });
    }
    int Of(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock);
        return int(std::count(seen.begin(), seen.end(), name));
    }
    void Reset() {
        std::lock_guard<std::mutex> hold(lock);
        seen.clear();
        holdBack.clear();
        held = letGo = wentOn = false;
        onWeigh = nullptr;
    }
    void OnWeigh(std::function<void(const std::string&)> call) {
        std::lock_guard<std::mutex> hold(lock);
        onWeigh = std::move(call);
    }
    void LetGo() {
        std::lock_guard<std::mutex> hold(lock);
        letGo = true;
        changed.notify_all();
    }
};

class OggWeigher : public AudioTest {
protected:
    void SetUp() override {
        HeldWeighings::Get().Reset();
        g_OggWeighingObserver.Set(HeldWeighings::Note);
        AudioTest::SetUp();
    }
    void TearDown() override {
        HeldWeighings::Get().LetGo();
        AudioTest::TearDown();  // ends the weigher's thread
        g_OggWeighingObserver.Reset();
        HeldWeighings::Get().Reset();
    }
    std::string Since(size_t before) const { return Log().substr(std::min(before, Log().size())); }
};

// A chain of 4,096 short honest links (about 5 MB): the most the bound lets through, and the
// library's longest opening.
const std::vector<uint8_t>& LongChain() {
    static const std::vector<uint8_t> chain = ChainOfCopies(OneBookLink(1000), 4096);
    return chain;
}

TEST_F(OggWeigher, ALengthIsAnsweredWhileAnotherFilesWeighingMadeAheadIsUnderWayAndAGoneStreamIsNotWeighed) {
    gamedata::WriteBytesToFile(folder + "a.ogg", LongChain());
    gamedata::WriteBytesToFile(folder + "b.ogg", swapem::EncodeVorbis(Sine(1.0f, 0.5f, 440.0f), 44100, 3));
    gamedata::WriteBytesToFile(folder + "c.ogg", LongChain());
    gamedata::WriteBytesToFile(folder + "d.ogg", swapem::EncodeVorbis(Sine(0.5f, 0.5f, 440.0f), 44100, 4));
    HeldWeighings& w = HeldWeighings::Get();
    w.HoldBack(folder + "a.ogg");
    // A's weighing made ahead begins, and stays under way.
    const int32_t a = Audio_CreateStream("a.ogg");
    ASSERT_GE(a, 300000);
    ASSERT_TRUE(w.BeganHeld());
    // C is made and goes again before its turn; D is made after it.
    const int32_t c = Audio_CreateStream("c.ogg");
    ASSERT_GE(c, 300000);
    Audio_DestroyStream(c);
    Audio_Tick();  // the record goes once no thread holds it
    const int32_t d = Audio_CreateStream("d.ogg");
    ASSERT_GE(d, 300000);

    // B's length is its own weighing's: answered while A's is still held back.
    const int32_t b = Audio_CreateStream("b.ogg");
    ASSERT_GE(b, 300000);
    EXPECT_NEAR(Audio_GetSoundLength(b), 1.0f, 0.01f) << Log();
    {
        std::lock_guard<std::mutex> hold(w.lock);
        EXPECT_FALSE(w.wentOn) << "B's length waited for A's weighing";
    }
    EXPECT_EQ(w.Of(folder + "b.ogg"), 1);
    EXPECT_EQ(w.Of(folder + "a.ogg"), 1);

    // Once A's weighing goes on, the weighings made ahead follow: C's is dropped, D's is made.
    w.LetGo();
    EXPECT_TRUE(Eventually([&] { return w.Of(folder + "d.ogg") == 1; }, 30.0));
    EXPECT_EQ(w.Of(folder + "c.ogg"), 0);
    // A's weighing made ahead is kept: its length asks for no other.
    EXPECT_GT(Audio_GetSoundLength(a), 10.0f) << Log();
    EXPECT_EQ(w.Of(folder + "a.ogg"), 1);
    EXPECT_NEAR(Audio_GetSoundLength(d), 0.5f, 0.01f);
    EXPECT_EQ(w.Of(folder + "d.ogg"), 1);
    for (int32_t s : {a, b, d}) Audio_DestroyStream(s);
}

// A stream destroyed takes its weighing made ahead out of the weigher's queue at once (its record
// stays until a tick lets it go, and no weighing waits for that), and one destroyed while its
// weighing is under way has it given up at the next read, its answer not kept.
TEST_F(OggWeigher, AStreamDestroyedHasItsWeighingMadeAheadDroppedOrGivenUpAtOnce) {
    gamedata::WriteBytesToFile(folder + "a.ogg", swapem::EncodeVorbis(Sine(0.5f, 0.5f, 330.0f), 44100, 5));
    gamedata::WriteBytesToFile(folder + "c.ogg", swapem::EncodeVorbis(Sine(0.5f, 0.5f, 440.0f), 44100, 6));
    gamedata::WriteBytesToFile(folder + "d.ogg", swapem::EncodeVorbis(Sine(0.5f, 0.5f, 550.0f), 44100, 7));
    gamedata::WriteBytesToFile(folder + "e.ogg", swapem::EncodeVorbis(Sine(0.5f, 0.5f, 660.0f), 44100, 8));
    // A file whose weighing takes a large part of a second (59 MB), and how long that is here.
    const std::vector<uint8_t> slow = SlowToWeighStream();
    gamedata::WriteBytesToFile(folder + "slow.ogg", slow);
    double whole = 1e9;
    float slowSeconds = -1.0f;
    for (int round = 0; round < 2; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const OggVerdict verdict = OggWeigher_WeighBytes(slow.data(), slow.size(), "");
        whole = std::min(whole, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ASSERT_TRUE(verdict.fits && !verdict.index->links.empty());
        slowSeconds = float(double(verdict.index->TotalSamples()) / verdict.index->links.front().codec->rate);
    }
    HeldWeighings& w = HeldWeighings::Get();

    // While A's weighing holds the weigher, streams of C are made and destroyed, with no tick.
    w.HoldBack(folder + "a.ogg");
    const int32_t a = Audio_CreateStream("a.ogg");
    ASSERT_GE(a, 300000);
    ASSERT_TRUE(w.BeganHeld());
    for (int i = 0; i < 64; ++i) {
        const int32_t c = Audio_CreateStream("c.ogg");
        ASSERT_GE(c, 300000);
        EXPECT_EQ(Audio_DestroyStream(c), 1);
    }
    const int32_t d = Audio_CreateStream("d.ogg");
    ASSERT_GE(d, 300000);
    w.LetGo();
    // D's weighing, posted after theirs, is made; none of theirs is.
    EXPECT_TRUE(Eventually([&] { return w.Of(folder + "d.ogg") == 1; }, 30.0));
    EXPECT_EQ(w.Of(folder + "c.ogg"), 0);

    // The slow file's stream destroyed once its weighing is under way: the next weighing begins at once.
    const int32_t first = Audio_CreateStream("slow.ogg");
    ASSERT_GE(first, 300000);
    ASSERT_TRUE(Eventually([&] { return w.Of(folder + "slow.ogg") == 1; }, 20.0));
    const auto start = std::chrono::steady_clock::now();
    Audio_DestroyStream(first);
    const int32_t e = Audio_CreateStream("e.ogg");
    ASSERT_GE(e, 300000);
    EXPECT_TRUE(Eventually([&] { return w.Of(folder + "e.ogg") == 1; }, 20.0));
    const double next = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(next, whole / 3) << "a whole weighing takes " << whole << " s";
    // What it read was kept neither with the stream nor for the file: a new stream of it is weighed
    // again, whole.
    const int32_t again = Audio_CreateStream("slow.ogg");
    ASSERT_GE(again, 300000);
    EXPECT_NEAR(Audio_GetSoundLength(again), slowSeconds, 0.001f) << Log();
    EXPECT_EQ(w.Of(folder + "slow.ogg"), 2);
    for (int32_t stream : {a, d, e, again}) Audio_DestroyStream(stream);
}

TEST_F(OggWeigher, AFifoAtAStreamsPathIsRefusedAtOnceAndOtherStreamsGoOn) {
    const std::string fifo = folder + "fifo.ogg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Should anything open the FIFO for reading and wait for a writer, it is let go here, late,
    // so that the test fails instead of hanging.
    std::atomic<bool> done{false};
    std::atomic<bool> waitedForWriter{false};
    std::thread guard([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done) {
            if (std::chrono::steady_clock::now() > deadline) {
                const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) waitedForWriter = true, close(fd);
            }
            usleep(20000);
        }
    });
    const size_t before = Log().size();
    const int32_t stream = Audio_CreateStream("fifo.ogg");
    ASSERT_GE(stream, 300000);
    gamedata::WriteBytesToFile(folder + "other.ogg", swapem::EncodeVorbis(Sine(1.0f, 0.5f, 440.0f), 44100, 3));
    const int32_t other = Audio_CreateStream("other.ogg");
    ASSERT_GE(other, 300000);
    // Another stream's length, asked after the FIFO's weighing made ahead; then the FIFO's own.
    EXPECT_NEAR(Audio_GetSoundLength(other), 1.0f, 0.01f) << Log();
    EXPECT_EQ(Audio_GetSoundLength(stream), -1.0f);
    EXPECT_NE(Since(before).find(fifo + " refused: it is not a regular file"), std::string::npos) << Since(before);
    // A play of it: refused by the stream thread, the voice freed.
    const int32_t voice = Audio_PlaySimpleSound(stream, 1.0, 1);
    WaitUntilStopped(voice);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    Audio_Tick();
    // Said twice: for the length, and by the stream thread for the play.
    EXPECT_NE(Since(before).rfind("not a regular file"), Since(before).find("not a regular file")) << Since(before);
    EXPECT_EQ(HeldWeighings::Get().Of(fifo), 0);
    done = true;
    guard.join();
    EXPECT_FALSE(waitedForWriter) << "the FIFO was opened and waited for a writer";
    Audio_DestroyStream(stream);
    Audio_DestroyStream(other);
}

// Writes the bytes over the file in place (the same file, truncated and written again), as `cp`
// onto an existing file or a game's own file writes do.
void WriteInPlace(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The bytes, zeros after them up to `size`: pages first, what follows the last one is not given on.
std::vector<uint8_t> PaddedTo(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(std::max(size, bytes.size()), 0);
    return bytes;
}

TEST_F(OggWeigher, AFileRewrittenInPlaceWithItsOldTimesPutBackIsWeighedAgain) {
    const std::vector<uint8_t> one = swapem::EncodeVorbis(Sine(1.0f, 0.5f, 330.0f), 44100, 5);
    const std::vector<uint8_t> two = swapem::EncodeVorbis(Sine(2.0f, 0.5f, 330.0f), 44100, 5);
    const size_t size = std::max(one.size(), two.size()) + 100;
    const std::string path = folder + "inplace.ogg";
    gamedata::WriteBytesToFile(path, PaddedTo(one, size));
    const int32_t stream = Audio_CreateStream("inplace.ogg");
    ASSERT_GE(stream, 300000);
    EXPECT_NEAR(Audio_GetSoundLength(stream), 1.0f, 0.01f);
    ASSERT_EQ(HeldWeighings::Get().Of(path), 1);
    const auto modified = std::filesystem::last_write_time(path);
    struct stat was {};
    ASSERT_EQ(stat(path.c_str(), &was), 0);
    // The system's clock for file times moves in ticks of some milliseconds: the rewrite comes later.
    usleep(50000);
    WriteInPlace(path, PaddedTo(two, size));
    std::filesystem::last_write_time(path, modified);
    ASSERT_EQ(std::filesystem::file_size(path), size);
    ASSERT_EQ(std::filesystem::last_write_time(path), modified);
    struct stat now {};
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    ASSERT_EQ(now.st_ino, was.st_ino);
    // The play opens what is there now: another file than the one weighed.
    const int32_t voice = Audio_PlaySimpleSound(stream, 1.0, 0);
    int peak = 0;
    EXPECT_TRUE(Eventually([&] { return (peak = std::max(peak, Render(1024))) > 3000; }, 20.0, 3000)) << Log();
    EXPECT_EQ(HeldWeighings::Get().Of(path), 2);
    Audio_StopVoice(Audio_FindVoice(voice), true);
    WaitUntilStopped(voice);
    Audio_DestroyStream(stream);
}

// A 90 s stream, long enough that its pages are not those of the chain it is written over.
const std::vector<uint8_t>& LongTune() {
    static const std::vector<uint8_t> tune = swapem::EncodeVorbis(Sine(90.0f, 0.5f, 330.0f), 44100, 8);
    return tune;
}

TEST_F(OggWeigher, AChainWrittenOverInPlaceWhileItIsWeighedIsRefusedAndTheGameGoesOn) {
    const std::vector<uint8_t> chain = ChainOfCopies(OneBookLink(1000), 1500);
    const std::string path = folder + "chain.ogg";
    gamedata::WriteBytesToFile(path, chain);
    // Written over as its weighing begins, through the handle the weighing opened.
    HeldWeighings::Get().OnWeigh([&](const std::string& name) {
        if (name == path) WriteInPlace(path, LongTune());
    });
    const size_t before = Log().size();
    const int32_t stream = Audio_CreateStream("chain.ogg");
    ASSERT_GE(stream, 300000);
    const float length = Audio_GetSoundLength(stream);
    EXPECT_EQ(length, -1.0f) << Since(before);
    EXPECT_NE(Since(before).find("chain.ogg refused: the file changed while it was being weighed"), std::string::npos)
        << Since(before);
    HeldWeighings::Get().OnWeigh(nullptr);
    // The file as it is now is weighed and plays.
    EXPECT_NEAR(Audio_GetSoundLength(stream), 90.0f, 0.05f) << Log();
    const int32_t voice = Audio_PlaySimpleSound(stream, 1.0, 0);
    EXPECT_TRUE(Eventually(
        [&] {
            Render(1024);
            return Audio_GetTrackPos(voice) > 0.05f;
        },
        20.0, 3000))
        << Log();
    Audio_StopVoice(Audio_FindVoice(voice), true);
    WaitUntilStopped(voice);
    Audio_DestroyStream(stream);
}

// The index of the file behind an open handle, as a weighing makes it.
std::shared_ptr<const OggIndex> IndexOf(OggFile& file) {
    auto index = std::make_shared<OggIndex>();
    OggHeaders_Index(
        uint64_t(file.Info().size),
        [&](uint64_t offset, uint8_t* out, size_t count) { return file.ReadAt(offset, out, count); }, nullptr,
        *index);
    return index;
}

// Every sample a decoder gives, to its end (a hole passed over), and whether it ended on a change.
std::vector<char> DecodeAll(OggDecoder& decoder, const std::function<void(size_t)>& between = nullptr) {
    std::vector<char> pcm, piece(16384);
    for (size_t reads = 0;; ++reads) {
        if (between) between(reads);
        const long n = decoder.Read(piece.data(), int(piece.size()));
        if (n <= 0) break;
        pcm.insert(pcm.end(), piece.begin(), piece.begin() + n);
    }
    return pcm;
}

TEST(OggFileChange, ADecoderOpeningOrPlayingAFileWrittenOverInPlaceEndsWithTheChange) {
    const std::vector<uint8_t> chain = ChainOfCopies(OneBookLink(1000), 1500);
    const std::string path = testing::TempDir() + "ogg_change_" + std::to_string(getpid()) + ".ogg";
    // Opening: the handle's file indexed, then written over before the decoder reads it.
    gamedata::WriteBytesToFile(path, chain);
    {
        OggFile file(path.c_str());
        ASSERT_TRUE(file.IsOpen());
        const std::shared_ptr<const OggIndex> index = IndexOf(file);
        ASSERT_EQ(index->links.size(), size_t(1500));
        WriteInPlace(path, LongTune());
        OggDecoder decoder;
        EXPECT_EQ(decoder.OpenFile(file, index), OggDecoder::kFileChanged);
        EXPECT_FALSE(decoder.IsOpen());
    }
    // Playing: the page read after the change differs from the index, and every read after fails.
    gamedata::WriteBytesToFile(path, LongTune());
    {
        OggFile file(path.c_str());
        OggDecoder decoder;
        ASSERT_EQ(decoder.OpenFile(file, IndexOf(file)), 0);
        std::vector<char> out(65536);
        ASSERT_GT(decoder.Read(out.data(), int(out.size())), 0);
        EXPECT_FALSE(decoder.FileChanged());
        WriteInPlace(path, chain);
        // What was read before (the block of pages the last read brought) comes out; then the stream
        // ends, never reading on.
        long answer = 1;
        int reads = 0;
        for (; answer > 0 && reads < 100000; ++reads) answer = decoder.Read(out.data(), int(out.size()));
        EXPECT_LT(answer, 0);
        EXPECT_LT(reads, 2000);
        EXPECT_TRUE(decoder.FileChanged());
        EXPECT_LT(decoder.Read(out.data(), int(out.size())), 0);
    }
    std::remove(path.c_str());
}

// What moves a file's name or its metadata and leaves its bytes as they are never ends a decoder
// reading it through its handle: it gives every sample, as it gives them untouched.
TEST(OggFileChange, ARenameUnlinkLinkChmodOrTouchDuringADecodeChangesNothingItGives) {
    const std::string dir = testing::TempDir() + "ogg_meta_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "music.ogg";
    gamedata::WriteBytesToFile(path, LongTune());
    std::vector<char> expected;
    {
        OggFile file(path.c_str());
        OggDecoder decoder;
        ASSERT_EQ(decoder.OpenFile(file, IndexOf(file)), 0);
        expected = DecodeAll(decoder);
    }
    ASSERT_GT(expected.size(), size_t(80 * 44100) * 2);
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"another file renamed over its name",
         [&] {
             gamedata::WriteBytesToFile(dir + "new.ogg", OneBookLink(1000));
             std::filesystem::rename(dir + "new.ogg", path);
         }},
        {"unlinked", [&] { std::filesystem::remove(path); }},
        {"a hard link made", [&] { std::filesystem::create_hard_link(path, dir + "linked.ogg"); }},
        {"its mode changed", [&] { chmod(path.c_str(), 0400); }},
        {"touched", [&] { std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now()); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir + "linked.ogg");
        std::filesystem::remove(path);
        gamedata::WriteBytesToFile(path, LongTune());
        OggFile file(path.c_str());
        OggDecoder decoder;
        ASSERT_EQ(decoder.OpenFile(file, IndexOf(file)), 0);
        const std::vector<char> got = DecodeAll(decoder, [&](size_t reads) {
            if (reads == 20) c.change();
        });
        EXPECT_FALSE(decoder.FileChanged());
        EXPECT_TRUE(got == expected) << got.size() << " bytes, " << expected.size() << " untouched";
    }
    std::filesystem::remove_all(dir);
}

// A play of a stream goes on to its end whatever happens to the file's name and metadata (another
// file renamed over the name, as the game's own file writes do, an unlink, a hard link, a mode or a
// time changed); a rewrite of its bytes in place stops it with its console line.
TEST_F(OggWeigher, APlayGoesOnThroughRenamesAndTouchesAndStopsWhenTheFileIsWrittenOverInPlace) {
    // 12 s of music, some 200 KB: more than the decoder reads in one block, so that a page read after
    // the rewrite is one of the new bytes.
    const std::vector<uint8_t> tune = EncodeOggMode(NoisyChord(12.0, 2, 44100, 330.0f), 2, 44100, 0.4f, 8);
    ASSERT_GT(tune.size(), size_t(160000));
    const std::string path = folder + "moved.ogg";
    for (bool rewrite : {false, true}) {
        SCOPED_TRACE(rewrite ? "written over in place" : "renamed over, unlinked, linked, chmod, touched");
        gamedata::WriteBytesToFile(path, tune);
        const size_t before = Log().size();
        const int32_t stream = Audio_CreateStream("moved.ogg");
        ASSERT_GE(stream, 300000);
        ASSERT_NEAR(Audio_GetSoundLength(stream), 12.0f, 0.01f) << Since(before);
        const int32_t voice = Audio_PlaySimpleSound(stream, 1.0, 0);
        ASSERT_TRUE(Eventually(
            [&] {
                Render(1024);
                return Audio_GetTrackPos(voice) > 0.3f;
            },
            20.0, 3000))
            << Since(before);
        if (rewrite) {
            WriteInPlace(path, LongTune());
        } else {
            gamedata::WriteBytesToFile(folder + "other.ogg", OneBookLink(1000));
            std::filesystem::rename(folder + "other.ogg", path);
            std::filesystem::create_hard_link(path, folder + "linked.ogg");
            chmod(path.c_str(), 0400);
            std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
            std::filesystem::remove(path);
            std::filesystem::remove(folder + "linked.ogg");
        }
        // Played on: heard to near its end. Written over: it stops long before.
        float reached = 0.0f;
        Eventually(
            [&] {
                Render(1024);
                Audio_Tick();
                reached = std::max(reached, Audio_GetTrackPos(voice));
                return !Audio_IsPlaying(voice);
            },
            60.0, 1000);
        Audio_Tick();
        const bool stopped = Since(before).find("moved.ogg stopped: the file changed while it played") != std::string::npos;
        EXPECT_EQ(stopped, rewrite) << Since(before);
        if (rewrite) EXPECT_LT(reached, 10.0f);
        else EXPECT_GT(reached, 11.5f) << Since(before);
        Audio_StopVoice(Audio_FindVoice(voice), true);
        WaitUntilStopped(voice);
        Audio_DestroyStream(stream);
        std::filesystem::remove(path);
    }
}

TEST_F(OggWeigher, AChainWrittenOverAgainAndAgainWhileStreamsOfItAreMadeNeverHoldsTheGame) {
    const std::vector<uint8_t> chain = ChainOfCopies(OneBookLink(1000), 1500);
    const std::string path = folder + "busy.ogg";
    gamedata::WriteBytesToFile(path, chain);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int round = 0; !stop; ++round) {
            WriteInPlace(path, round % 2 == 0 ? LongTune() : chain);
            usleep(7000);
        }
    });
    // Each step a stream of it, its length and a play, as a game would make them: every answer
    // comes (a length, or a refusal), and the stream threads go on.
    int answered = 0;
    for (int step = 0; step < 25; ++step) {
        const int32_t stream = Audio_CreateStream("busy.ogg");
        ASSERT_GE(stream, 300000);
        Audio_GetSoundLength(stream);
        const int32_t voice = Audio_PlaySimpleSound(stream, 1.0, 0);
        Render(1024);
        Audio_Tick();
        Audio_StopVoice(Audio_FindVoice(voice), true);
        Audio_DestroyStream(stream);
        ++answered;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(answered, 25);
    // Left as the chain: weighed, and its length answered.
    WriteInPlace(path, chain);
    const int32_t stream = Audio_CreateStream("busy.ogg");
    EXPECT_GT(Audio_GetSoundLength(stream), 1.0f) << Log();
    // The streamer ends: no thread is left inside an opening.
    Audio_DestroyStream(stream);
}

TEST_F(OggWeigher, AMusicStreamPlaysOnWhileALongChainsOpeningBesideItIsHeldBack) {
    // The music (the fixture's looping stream), heard.
    const int32_t music = Audio_PlaySimpleSound(kStream, 1.0, 1);
    ASSERT_TRUE(Eventually([&] { return Render(1024) > 3000; }, 20.0, 3000)) << Log();
    // A stream of a 4,096-link chain, its weighing held back as it begins: its plays' openings wait
    // for it, one on each stream thread, beside the music's thread among them.
    gamedata::WriteBytesToFile(folder + "chain.ogg", LongChain());
    HeldWeighings& w = HeldWeighings::Get();
    w.HoldBack(folder + "chain.ogg");
    const int32_t chain = Audio_CreateStream("chain.ogg");
    ASSERT_GE(chain, 300000);
    ASSERT_TRUE(w.BeganHeld());
    std::vector<int32_t> plays;
    for (int play = 0; play < 8; ++play) plays.push_back(Audio_PlaySimpleSound(chain, 1.0, 0));
    // Far more of the music is heard than its two buffers hold (0.19 s): its thread goes on feeding it.
    int heard = 0;
    EXPECT_TRUE(Eventually(
        [&] {
            if (Render(1024) > 3000) ++heard;
            return heard >= 100;  // 2.3 s of sound
        },
        30.0, 5000))
        << heard << " pieces heard\n" << Log();
    {
        std::lock_guard<std::mutex> hold(w.lock);
        EXPECT_FALSE(w.wentOn) << "the music was heard only once the chain's weighing went on";
    }
    EXPECT_TRUE(Audio_IsPlaying(music));
    // Let go; stopped while they may still open, the plays end (a play's sound stays held until its
    // opening is done), and the chain's record goes after them.
    w.LetGo();
    for (int32_t voice : plays) Audio_StopVoice(Audio_FindVoice(voice), true);
    for (int32_t voice : plays) WaitUntilStopped(voice);
    for (int32_t voice : plays) EXPECT_FALSE(Audio_IsPlaying(voice));
    Audio_DestroyStream(chain);
    EXPECT_EQ(w.Of(folder + "chain.ogg"), 1);
    Audio_StopVoice(Audio_FindVoice(music), true);
    WaitUntilStopped(music);
}

}  // namespace
}  // namespace audiotest
