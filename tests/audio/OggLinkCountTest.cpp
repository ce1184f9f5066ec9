// A chained Ogg stream of more links than the Vorbis file library's opening
// can take (it recurses once a link while it bisects the chain, and 28,000
// small links overflow an 8 MiB stack) is refused before the library sees
// it, on every road a sound takes to the library: a stream from a file, a
// stream from memory, a whole decode. A chain of a few hundred links, as a
// joined playlist has, plays through every link.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AudioFixture.h"
#include "OggFixture.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_OggBounds.h"
#include "support/ForkedChild.h"

namespace audiotest {
namespace {

const std::string kTooManyLinks = "refused: it chains more than 4096 links";

// 28,000 honest links of 1.2 KB (an encoder's smallest are as large; the
// scan's reading of each costs a few kilobytes, which smaller links would
// pass the bound of before their count): 34 MB.
const std::vector<uint8_t>& ManyLinks() {
    static const std::vector<uint8_t> chain = ChainOfCopies(OneBookLink(1000), 28000);
    return chain;
}

// 300 links of a real encoder's mono stream, 0.02 s each.
const std::vector<uint8_t>& PlaylistChain() {
    static const std::vector<uint8_t> chain =
        ChainOfCopies(EncodeOggMode(Chord(0.02, 1, 44100, 440.0f), 1, 44100, 0.3f, 1), 300);
    return chain;
}

// The bound is on the links themselves: as many as it allows are weighed
// through, one more is refused, and a chain far past it stops being weighed
// at the first link past it.
TEST(OggLinkCount, AChainOfMoreLinksThanTheBoundIsRefusedAtTheFirstLinkPastIt) {
    const std::vector<uint8_t> link = OneBookLink(1000);
    ASSERT_EQ(LibraryDecode(link).size(), 256u);
    struct Case {
        int links;
        bool refused;
        int weighed;
    };
    for (const Case c : {Case{OGG_MOST_LINKS, false, OGG_MOST_LINKS}, Case{OGG_MOST_LINKS + 1, true, OGG_MOST_LINKS},
                         Case{28000, true, OGG_MOST_LINKS}}) {
        SCOPED_TRACE(c.links);
        const std::vector<uint8_t> chain = c.links == 28000 ? ManyLinks() : ChainOfCopies(link, c.links);
        const OggSetupWeight weight = OggBounds_WeighSetups(chain.data(), chain.size());
        EXPECT_EQ(weight.tooManyLinks, c.refused);
        EXPECT_EQ(weight.links, c.weighed);
        EXPECT_TRUE(OggBounds_SetupFits(weight.tableBytes, int64_t(chain.size())));
    }
}

// The whole decode in a child: the library's opening of the chain would end
// the process with SIGSEGV; refused, the child ends with the console line.
TEST(OggLinkCount, AWholeDecodeOf28000LinksIsRefusedWithItsConsoleLine) {
    const std::vector<uint8_t>& chain = ManyLinks();
    ForkedChild child;
    if (child.Fork() == 0) {
        OggPcm pcm;
        std::string log;
        const bool decoded = Ogg_DecodeWhole(chain.data(), chain.size(), "links.ogg", pcm, &log);
        _exit(decoded ? 1 : log.find("links.ogg " + kTooManyLinks) == std::string::npos ? 2 : 0);
    }
    ASSERT_GT(child.pid(), 0);
    const int status = child.Wait(60);
    ASSERT_NE(status, -1) << "the child did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: decoded, 2: no refusal logged";
}

// Every link of the playlist decodes, as the library's own decode gives them.
TEST(OggLinkCount, AChainOf300LinksDecodesThroughEveryLink) {
    const std::vector<uint8_t>& chain = PlaylistChain();
    const OggSetupWeight weight = OggBounds_WeighSetups(chain.data(), chain.size());
    EXPECT_EQ(weight.links, 300);
    EXPECT_FALSE(weight.tooManyLinks);
    const std::vector<char> expected = LibraryDecode(chain);
    ASSERT_EQ(expected.size(), size_t(0.02 * 44100) * 2 * 300);
    OggPcm pcm;
    std::string log;
    ASSERT_TRUE(Ogg_DecodeWhole(chain.data(), chain.size(), "playlist.ogg", pcm, &log)) << log;
    EXPECT_TRUE(pcm.samples == expected);
}

// The chains as music beside the program, as compressed bytes of the
// container played from memory, and as sounds decoded whole when prepared.
class OggLinkCountSounds : public AudioTest {
protected:
    static constexpr int32_t kManyStreamed = 7;
    static constexpr int32_t kManyCompressed = 8;
    static constexpr int32_t kManyDecoded = 9;
    static constexpr int32_t kPlaylistStreamed = 10;
    static constexpr int32_t kPlaylistCompressed = 11;

    void Describe(gamedata::GameData& game) override {
        AudioTest::Describe(game);
        gamedata::AddAudio(game, ManyLinks());      // record 3
        gamedata::AddAudio(game, PlaylistChain());  // record 4
        game.sounds.push_back(MakeSound("snd_many_stream", 100, "many_stream.ogg", -1));
        game.sounds.push_back(MakeSound("snd_many_compressed", 102, "many_compressed.ogg", 3));
        game.sounds.push_back(MakeSound("snd_many_decoded", 103, "many_decoded.ogg", 3));
        game.sounds.push_back(MakeSound("snd_playlist_stream", 100, "playlist_stream.ogg", -1));
        game.sounds.push_back(MakeSound("snd_playlist_compressed", 102, "playlist_compressed.ogg", 4));
        gamedata::WriteBytesToFile(folder + "many_stream.ogg", ManyLinks());
        gamedata::WriteBytesToFile(folder + "playlist_stream.ogg", PlaylistChain());
    }
};

TEST_F(OggLinkCountSounds, TooManyLinksAreRefusedOnEveryRoadAndThePlaylistPlays) {
    // Decoded whole when prepared: refused then, with its line.
    EXPECT_NE(Log().find("many_decoded.ogg " + kTooManyLinks), std::string::npos) << Log();
    for (int32_t sound : {kManyStreamed, kManyCompressed, kManyDecoded}) {
        const int32_t voice = Audio_PlaySimpleSound(sound, 1.0, 0);
        WaitUntilStopped(voice);
        EXPECT_FALSE(Audio_IsPlaying(voice)) << sound;
    }
    EXPECT_NE(Log().find("many_stream.ogg " + kTooManyLinks), std::string::npos) << Log();
    EXPECT_NE(Log().find("many_compressed.ogg " + kTooManyLinks), std::string::npos) << Log();
    // 300 links of 0.02 s: well past the first few links the playlist is still heard (a stream
    // thread on a loaded machine, or under the sanitizers, may fall behind the mix for a moment).
    for (int32_t sound : {kPlaylistStreamed, kPlaylistCompressed}) {
        SCOPED_TRACE(sound);
        const int32_t voice = Audio_PlaySimpleSound(sound, 1.0, 0);
        EXPECT_TRUE(Eventually([&] { return Audio_IsPlaying(voice) && Hear(0.05) > kSilent; }));
        Hear(0.5);
        EXPECT_TRUE(Audio_IsPlaying(voice));
        EXPECT_TRUE(Eventually([&] { return Audio_IsPlaying(voice) && Hear(0.05) > kSilent; }));
        Audio_StopSound(voice);
        Audio_Tick();
    }
    EXPECT_EQ(Log().find("playlist_stream.ogg refused"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("playlist_compressed.ogg refused"), std::string::npos) << Log();
}

}  // namespace
}  // namespace audiotest

namespace audiotest {
namespace {

// A lattice book's values are the largest q whose dim-th power is at most its
// entries, the library's count: one book of each shape, its q values written,
// weighs its entries, tables and q values, and the library reads the same
// setup and decodes the stream (a q off by one would shift every bit after
// the values). The largest one-dimensional book is judged by its entries
// alone, before its values (which are missing) are counted.
TEST(OggLatticeValues, ALatticeBooksValuesAreTheLibrarysCountOfThem) {
    struct Case {
        uint32_t entries, dim;
        uint64_t values;
    };
    const Case cases[] = {{1000, 1, 1000},   {131072, 2, 362}, {131044, 2, 362}, {131043, 2, 361},
                          {4096, 2, 64},     {4095, 2, 63},    {125, 3, 5},      {124, 3, 4},
                          {125000, 3, 50},   {124999, 3, 49},  {65536, 8, 4},    {65535, 8, 3},
                          {3, 65535, 1},     {1, 7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries of " << c.dim);
        const std::vector<uint8_t> setup =
            SetupOfOneBook([&](VorbisWriter& w) { LatticeBook(w, c.entries, c.dim, c.values); });
        const int64_t entries = c.entries, dim = c.dim, values = int64_t(c.values);
        EXPECT_EQ(OggBounds_SetupPacketTableBytes(setup),
                  entries + 20 * entries + 4 * values + 4 * entries * dim + (4 * dim + 16));
        EXPECT_EQ(LibraryDecode(StreamWithSetup(setup)).size(), 256u);
    }
    const std::vector<uint8_t> largest =
        SetupOfOneBook([](VorbisWriter& w) { LatticeBook(w, (uint32_t(1) << 23) - 1, 1, 0); });
    EXPECT_EQ(OggBounds_SetupPacketTableBytes(largest), int64_t(1) << 62);
}

// The library's reading of a setup passes over a lattice book's dimensions to
// count its values, and over a residue's phrase book's to check its
// partitions: up to 65,535 steps for a few bytes, 2^25 for a link of 5 KB
// (14 ms of the library's opening a link). Such a link is refused with its
// console line; every encoder's link takes a few hundred steps.
TEST(OggLatticeValues, BooksOfTheMostDimensionsAreRefusedBeforeTheLibraryPassesOverThem) {
    struct Case {
        const char* name;
        std::vector<uint8_t> setup;
    };
    const Case cases[] = {
        {"256 lattice books of 65,535 dimensions",
         SetupOfBooks(256, [](VorbisWriter& w) { LatticeBook(w, 3, 65535, 1); })},
        {"64 residues of one partition over a phrase book of 65,535 dimensions",
         SetupOfOneBook([](VorbisWriter& w) { LatticeBook(w, 3, 65535, 1); }, 64, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> ogg = StreamWithSetup(c.setup);
        ASSERT_LT(ogg.size(), 6000u);
        ASSERT_EQ(LibraryDecode(ogg).size(), 256u);  // the library reads it, slowly
        const OggSetupWeight weight = OggBounds_WeighSetups(ogg.data(), ogg.size());
        EXPECT_TRUE(weight.tooSlowToRead);
        EXPECT_GT(weight.dimensionSteps, int64_t(4) << 20);
        OggPcm pcm;
        std::string log;
        EXPECT_FALSE(Ogg_DecodeWhole(ogg.data(), ogg.size(), "wide.ogg", pcm, &log));
        EXPECT_NE(log.find("wide.ogg refused: its codebooks' dimensions would take too long to read"),
                  std::string::npos)
            << log;
    }
    // A chain of every encoder mode's links takes a few hundred steps a link.
    std::vector<uint8_t> chain;
    for (float quality : {-0.1f, 0.3f, 0.6f, 1.0f}) {
        const std::vector<uint8_t> link = EncodeOggMode(Chord(0.1, 2, 44100, 330.0f), 2, 44100, quality, 9);
        chain.insert(chain.end(), link.begin(), link.end());
    }
    const OggSetupWeight weight = OggBounds_WeighSetups(chain.data(), chain.size());
    EXPECT_EQ(weight.links, 4);
    EXPECT_FALSE(weight.tooSlowToRead);
    EXPECT_LT(weight.dimensionSteps, 4 * 2000);
}

}  // namespace
}  // namespace audiotest
