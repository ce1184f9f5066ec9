// The pages of Ogg bytes, found at the speed of the bytes, are exactly those
// the Ogg library's sync layer finds reading them in order, over streams
// damaged, cut, shifted, sewn with anything and over random bytes; the page
// checksum folded by the processor and by its table is the format's; and the
// bounds of what the decoding library may make are of the pages it is shown,
// not of bytes after them that it never reads.
#include <ogg/ogg.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "AudioFixture.h"
#include "OggFixture.h"
#include "audio/Audio_Engine.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_OggBounds.h"
#include "audio/Audio_OggWeigher.h"
#include "platform/audio/Platform_Ogg.h"
#include "platform/audio/Platform_OggPages.h"

namespace audiotest {
namespace {

struct FoundPage {
    uint64_t at;
    size_t length;
    bool operator==(const FoundPage& o) const { return at == o.at && length == o.length; }
};

// The pages the sync layer finds, the bytes handed to it in pieces of random sizes.
std::vector<FoundPage> SyncLayerPages(const std::vector<uint8_t>& bytes, std::mt19937& random) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::vector<FoundPage> found;
    ogg_page page;
    uint64_t at = 0;
    size_t fed = 0;
    for (;;) {
        const long more = ogg_sync_pageseek(&sync, &page);
        if (more < 0) {
            at += uint64_t(-more);
        } else if (more > 0) {
            found.push_back({at, size_t(more)});
            at += uint64_t(more);
        } else {
            if (fed == bytes.size()) break;
            const size_t piece = std::min<size_t>(1 + random() % 30000, bytes.size() - fed);
            std::memcpy(ogg_sync_buffer(&sync, long(piece)), bytes.data() + fed, piece);
            ogg_sync_wrote(&sync, long(piece));
            fed += piece;
        }
    }
    ogg_sync_clear(&sync);
    return found;
}

// Whether a capture pattern whose flags say a stream begins lies in the page after its first byte
// (its six bytes all in the page), a byte at a time.
bool HoldsBeginning(const uint8_t* page, size_t length) {
    for (size_t i = 1; i + 6 <= length; ++i)
        if (std::memcmp(page + i, "OggS", 4) == 0 && (page[i + 5] & 2) != 0) return true;
    return false;
}

// `inBlocks`: the reading that may be given up, a block at a time (it is never given up here).
std::vector<FoundPage> PagesInMemory(const std::vector<uint8_t>& bytes, bool inBlocks = false) {
    std::vector<FoundPage> found;
    int asked = 0;
    const bool whole = OggPages_InOrderInMemory(
        bytes.data(), bytes.size(),
        [&](const uint8_t* page, size_t length, uint64_t at, bool quiet) {
            EXPECT_EQ(page, bytes.data() + at);
            EXPECT_FALSE(quiet && HoldsBeginning(page, length)) << "a page at " << at << " called quiet";
            found.push_back({at, length});
            return true;
        },
        inBlocks ? std::function<bool()>([&] { return ++asked < 0; }) : nullptr);
    EXPECT_TRUE(whole);
    // Asked once a block: blocks of 256 KiB, each the next one's start at most a page before its end.
    if (inBlocks) {
        EXPECT_GE(size_t(asked) * (256 << 10), bytes.size());
        EXPECT_LE(size_t(asked - 1) * (192 << 10), bytes.size());
    }
    return found;
}

// Read a block at a time through a reader, as a file is.
std::vector<FoundPage> PagesRead(const std::vector<uint8_t>& bytes) {
    std::vector<FoundPage> found;
    const OggByteReader read = [&](uint64_t offset, uint8_t* out, size_t count) -> size_t {
        if (offset >= bytes.size()) return 0;
        const size_t n = std::min<size_t>(count, bytes.size() - offset);
        std::memcpy(out, bytes.data() + offset, n);
        return n;
    };
    OggPages_InOrder(bytes.size(), read, [&](const uint8_t* page, size_t length, uint64_t at, bool quiet) {
        EXPECT_EQ(std::memcmp(page, bytes.data() + at, length), 0);
        EXPECT_FALSE(quiet && HoldsBeginning(page, length)) << "a page at " << at << " called quiet";
        found.push_back({at, length});
        return true;
    });
    return found;
}

std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& random) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

// Sets a page's checksum right (for pages made by hand out of other bytes).
void SetChecksum(std::vector<uint8_t>& bytes, size_t at, size_t length) {
    std::fill_n(bytes.begin() + std::ptrdiff_t(at + 22), 4, uint8_t(0));
    const uint32_t crc = OggCrc(bytes.data() + at, length);
    for (int i = 0; i < 4; ++i) bytes[at + 22 + size_t(i)] = uint8_t(crc >> (8 * i));
}

// Every road the pages may take, narrowed to each in turn, the widest the processor has last (the
// one the other tests take).
const OggPagesRoads kRoads[] = {OggPagesRoads::Table, OggPagesRoads::Folded128, OggPagesRoads::Widest};

const char* RoadName(OggPagesRoads road) {
    return road == OggPagesRoads::Table ? "the table" : road == OggPagesRoads::Folded128 ? "128-bit folds" : "the widest";
}

TEST(OggPages, TheChecksumIsTheFormatsByTheProcessorAndByTheTable) {
    std::mt19937 random(11);
    const std::vector<uint8_t> bytes = RandomBytes(70000, random);
    std::vector<size_t> lengths = {0,   1,   25,  26,  27,  31,  32,   33,   47,   48,   63,   64,  65,
                                   127, 128, 129, 255, 511, 512, 513, 537, 538, 1049, 4096, 4097, 65307};
    for (int i = 0; i < 300; ++i) lengths.push_back(random() % 70000);
    // Every length over one and two groups of 64 bytes: the bytes past the last whole group are
    // taken apart from the groups, and each count of them has its own carry.
    for (size_t length = 64; length < 192; ++length) lengths.push_back(length);
    for (size_t length : lengths) {
        for (size_t offset : {size_t(0), size_t(1), size_t(7)}) {
            if (offset + length > bytes.size()) continue;
            SCOPED_TRACE(testing::Message() << length << " bytes at " << offset);
            std::vector<uint8_t> page(bytes.begin() + std::ptrdiff_t(offset),
                                      bytes.begin() + std::ptrdiff_t(offset + length));
            const std::vector<uint8_t> asRead = page;
            if (length >= 26) std::fill_n(page.begin() + 22, 4, uint8_t(0));
            const uint32_t expected = OggCrc(page.data(), page.size());
            for (OggPagesRoads road : kRoads) {
                OggPages_AllowRoads(road);
                EXPECT_EQ(OggPages_Checksum(bytes.data() + offset, length), expected) << RoadName(road);
            }
            EXPECT_EQ(OggPages_TableChecksum(bytes.data() + offset, length), expected);
            EXPECT_EQ(asRead, std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(offset),
                                                   bytes.begin() + std::ptrdiff_t(offset + length)));
        }
    }
}

TEST(OggPages, TheSearchForABeginningFindsTheFirstWhereverItLies) {
    std::mt19937 random(3);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = RandomBytes(1 + random() % 700, random);
        for (int k = int(random() % 4); k > 0; --k) {
            const size_t at = random() % bytes.size();
            const char* pattern = random() % 2 ? "OggS\0\2" : "OggS\0\0";  // a beginning, or a page that is none
            for (size_t i = 0; i < 6 && at + i < bytes.size(); ++i) bytes[at + i] = uint8_t(pattern[i]);
        }
        const size_t from = random() % bytes.size(), end = from + random() % (bytes.size() - from + 1);
        const uint8_t* expected = nullptr;
        for (size_t i = from; i + 6 <= end && expected == nullptr; ++i)
            if (std::memcmp(&bytes[i], "OggS", 4) == 0 && (bytes[i + 5] & 2) != 0) expected = &bytes[i];
        // Past `end` the bytes are gone: a search reading them would be caught by the sanitizers.
        const std::vector<uint8_t> shown(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(end));
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (OggPagesRoads road : kRoads) {
            OggPages_AllowRoads(road);
            const uint8_t* found = OggPages_FindBeginning(shown.data(), shown.data() + shown.size());
            EXPECT_EQ(found == nullptr ? nullptr : &bytes[from] + (found - shown.data()), expected) << RoadName(road);
        }
    }
}

// A page found with its checksum folded is quiet unless a pattern saying a stream begins lies in
// it: at its head, in the fold's steps, across their edges or in the bytes after the last step.
TEST(OggPages, APageIsQuietOnlyWithoutABeginningInIt) {
    std::mt19937 random(8);
    for (size_t bodyLength : {size_t(300), size_t(1000), size_t(4000), size_t(4096 - 28), size_t(20000)}) {
        std::vector<size_t> places = {0, 1, 2, 30, 40, 60, 61, 62, 63, 64, 65, 66, bodyLength - 6, bodyLength - 7};
        for (size_t edge = 512; edge < bodyLength; edge += 512)
            for (size_t d = 0; d < 6; ++d) places.push_back(edge - 30 - d);
        for (int i = 0; i < 20; ++i) places.push_back(random() % (bodyLength - 6));
        places.push_back(SIZE_MAX);  // none
        for (size_t place : places) {
            if (place != SIZE_MAX && place + 6 > bodyLength) continue;
            for (const char* pattern : {"OggS\0\2", "OggS\0\0", "OgzS\0\2"}) {
                std::vector<uint8_t> body = RandomBytes(bodyLength, random);
                for (uint8_t& b : body) b = b == 'O' ? 'o' : b;  // no pattern but the one put in
                if (place != SIZE_MAX) std::memcpy(&body[place], pattern, 6);
                const std::vector<uint8_t> lacing = LacingOf({body.size()});
                std::vector<uint8_t> bytes;
                AppendPage(bytes, 7, 1, 0, false, lacing, body, 0, 2);
                SCOPED_TRACE(testing::Message() << bodyLength << " bytes, " << pattern << " at " << place);
                int pages = 0;
                bool quiet = false;
                OggPages_InOrderInMemory(bytes.data(), bytes.size(), [&](const uint8_t*, size_t, uint64_t, bool q) {
                    ++pages, quiet = q;
                    return true;
                });
                ASSERT_EQ(pages, 1);
                const bool holds = HoldsBeginning(bytes.data(), bytes.size());
                EXPECT_EQ(holds, place != SIZE_MAX && pattern[2] == 'g' && pattern[5] == 2);
                EXPECT_FALSE(holds && quiet);
            }
        }
    }
}

TEST(OggPages, AreThoseTheSyncLayerFindsReadingInOrder) {
    std::mt19937 random(5);
    // A chain of some hundreds of pages, longer than a block of the reading.
    const std::vector<uint8_t> stream =
        ChainOfCopies(EncodeOggMode(NoisyChord(5.0, 2, 44100, 330.0f), 2, 44100, 0.4f, 9), 8);
    ASSERT_GT(stream.size(), size_t(600000));
    const std::vector<size_t> starts = OggPageStarts(stream);
    const size_t middle = starts[starts.size() / 2] + 100;

    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    cases.emplace_back("a stream", stream);
    {
        std::vector<uint8_t> b = stream;
        std::fill_n(b.begin() + std::ptrdiff_t(middle), 70000, uint8_t(0));
        cases.emplace_back("70,000 bytes zeroed from inside a page", b);
    }
    {
        std::vector<uint8_t> b = stream;
        for (size_t i = 500; i < b.size(); i += 997) b[i] ^= 0x20;
        cases.emplace_back("a byte in 997 changed", b);
    }
    {
        std::vector<uint8_t> b = stream;
        b.insert(b.begin(), {'O', 'g', 'g'});
        b.erase(b.begin() + std::ptrdiff_t(middle), b.begin() + std::ptrdiff_t(middle + 3));
        cases.emplace_back("shifted by three bytes, three bytes of a page gone", b);
    }
    {
        // The page a block of the reading ends inside (it is carried to the next) damaged, and the
        // page after it whole: the reading goes on from the damaged page's second byte.
        std::vector<uint8_t> b = stream;
        for (size_t block = size_t(1) << 18; block < b.size(); block += size_t(1) << 18) b[block] ^= 0x40;
        cases.emplace_back("a byte changed where each block ends", b);
    }
    cases.emplace_back("cut inside its last page",
                       std::vector<uint8_t>(stream.begin(), stream.begin() + std::ptrdiff_t(starts.back() + 30)));
    {
        // Pages among bytes of anything: junk full of capture patterns, false ones whose headers
        // claim long pages, capture patterns overlapping ("OggSOggS") and pages of random bodies.
        std::vector<uint8_t> b;
        for (size_t p = 0; p + 1 < starts.size() && b.size() < 900000; ++p) {
            b.insert(b.end(), stream.begin() + std::ptrdiff_t(starts[p]), stream.begin() + std::ptrdiff_t(starts[p + 1]));
            std::vector<uint8_t> junk = RandomBytes(random() % 600, random);
            for (size_t i = 0; i + 32 < junk.size(); i += 1 + random() % 60) {
                std::memcpy(&junk[i], random() % 2 ? "OggSOggS" : "OOggS\0\2", 8);
                if (random() % 3 == 0) junk[i + 26] = 255;  // a segment table claiming up to 65 KB
            }
            b.insert(b.end(), junk.begin(), junk.end());
            if (random() % 4 == 0) {
                // A page of a random body whose checksum is right, or wrong by one bit.
                std::vector<uint8_t> body = RandomBytes(random() % 3000, random);
                std::vector<uint8_t> lacing = LacingOf({body.size()});
                const size_t at = b.size();
                AppendPage(b, uint32_t(random()), 0, 0, false, lacing, body, uint8_t(random() % 2), 2);
                if (!body.empty() && random() % 2 == 0) b[at + 27 + lacing.size() + body.size() / 2] ^= 1;
            }
        }
        cases.emplace_back("pages sewn with junk", b);
    }
    {
        // Random bytes with capture patterns at random places, some of them starting whole pages
        // made of the bytes after them, and a last one claiming more than the bytes hold.
        std::vector<uint8_t> b = RandomBytes(1 << 20, random);
        for (int i = 0; i < 3000; ++i) {
            const size_t at = random() % (b.size() - 400);
            std::memcpy(&b[at], "OggS", 4);
            if (i % 3 == 0) {
                b[at + 26] = uint8_t(1 + random() % 4);
                size_t length = 27 + b[at + 26];
                for (size_t s = 0; s < b[at + 26]; ++s) length += b[at + 27 + s] %= 64;
                SetChecksum(b, at, length);
            }
        }
        const size_t last = b.size() - 300;
        std::memcpy(&b[last], "OggS", 4);
        b[last + 26] = 10;
        cases.emplace_back("random bytes", b);
    }
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const std::vector<FoundPage> expected = SyncLayerPages(bytes, random);
        EXPECT_GT(expected.size(), size_t(10));
        for (OggPagesRoads road : kRoads) {
            OggPages_AllowRoads(road);
            EXPECT_TRUE(PagesInMemory(bytes) == expected) << RoadName(road);
            EXPECT_TRUE(PagesInMemory(bytes, true) == expected) << RoadName(road);
            EXPECT_TRUE(PagesRead(bytes) == expected) << RoadName(road);
        }
        // The index the decoder reads by holds those pages, each where and as long as it is.
        const OggSetupWeight weight = OggBounds_WeighSetups(bytes.data(), bytes.size());
        std::vector<FoundPage> indexed;
        for (const OggIndexPage& page : weight.index->pages) indexed.push_back({page.at, page.length});
        EXPECT_TRUE(indexed == expected);
        uint64_t pageBytes = 0;
        for (const FoundPage& page : expected) pageBytes += page.length;
        EXPECT_EQ(weight.index->pageBytes, pageBytes);
        if (what == "a stream") {
            EXPECT_EQ(weight.index->runs, size_t(1));
        }
    }
}

// `pattern` over and over, `n` bytes of it.
std::vector<uint8_t> Over(const char* pattern, size_t patternLength, size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(pattern[i % patternLength]);
    return out;
}

uint32_t Le32At(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Sets the four bytes at `place` (in the page's body) so that the page at `at` of `length` bytes is
// whole with the checksum field it holds: the checksum is linear in those bytes, and onto.
void ForceChecksum(std::vector<uint8_t>& bytes, size_t at, size_t length, size_t place) {
    std::vector<uint8_t> page(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
    std::fill_n(page.begin() + 22, 4, uint8_t(0));
    const auto sumWith = [&](uint32_t v) {
        for (size_t i = 0; i < 4; ++i) page[place - at + i] = uint8_t(v >> (8 * i));
        return OggCrc(page.data(), page.size());
    };
    const uint32_t none = sumWith(0);
    uint32_t pivot[32] = {}, mix[32] = {};  // by highest bit: a sum of columns, and which
    for (int i = 0; i < 32; ++i) {
        uint32_t v = sumWith(1u << i) ^ none, m = 1u << i;
        for (int b = 31; b >= 0 && v != 0; --b) {
            if (((v >> b) & 1) == 0) continue;
            if (pivot[b] == 0) {
                pivot[b] = v, mix[b] = m;
                break;
            }
            v ^= pivot[b], m ^= mix[b];
        }
    }
    uint32_t want = Le32At(bytes, at + 22) ^ none, chosen = 0;
    for (int b = 31; b >= 0; --b)
        if (((want >> b) & 1) != 0) want ^= pivot[b], chosen ^= mix[b];
    ASSERT_EQ(want, 0u);
    for (size_t i = 0; i < 4; ++i) bytes[place + i] = uint8_t(chosen >> (8 * i));
    std::vector<uint8_t> check(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
    std::fill_n(check.begin() + 22, 4, uint8_t(0));
    ASSERT_EQ(OggCrc(check.data(), check.size()), Le32At(bytes, at + 22));
}

// The length a capture pattern's header claims (its bytes all there).
size_t ClaimedLength(const std::vector<uint8_t>& bytes, size_t at) {
    size_t length = 27 + bytes[at + 26];
    for (size_t i = 0; i < bytes[at + 26]; ++i) length += bytes[at + 27 + i];
    return length;
}

// Capture patterns over and over, each false one claiming a long page: between a stream's pages, as
// the bodies of its pages, repeating every 4 to 65 bytes, some of them true pages hidden where the
// run's bytes end, long runs across the reading's blocks. The finder hands over the sync layer's
// pages on every road (its checks of such candidates are its own: any slip shows here).
TEST(OggPages, RunsOfCapturePatternsGiveTheSyncLayersPages) {
    std::mt19937 random(17);
    const std::vector<uint8_t> stream = EncodeOggMode(NoisyChord(3.0, 2, 44100, 330.0f), 2, 44100, 0.4f, 9);
    const std::vector<size_t> starts = OggPageStarts(stream);
    const auto pageOf = [&](size_t p) {
        const size_t end = p + 1 < starts.size() ? starts[p + 1] : stream.size();
        return std::vector<uint8_t>(stream.begin() + std::ptrdiff_t(starts[p]), stream.begin() + std::ptrdiff_t(end));
    };
    // The stream's pages with a run of `pattern` after each, `gap(p)` bytes; with `hide`, one
    // candidate in some runs is made a true page by its last four bytes (past the run); with
    // `anywhere`, one in every run, anywhere among those whose pages reach past the run and whose
    // headers do not (those whose checksums follow one another); with `lastShared`, one in every
    // run among the last eight of those (where a run leaves its candidates short of a block).
    std::map<std::string, std::vector<size_t>> hidden;  // where pages were hidden, by case
    std::vector<size_t>* hiding = nullptr;
    const auto between = [&](const char* pattern, size_t patternLength, const std::function<size_t(size_t)>& gap,
                             bool hide, size_t pages, bool anywhere = false, bool deep = false,
                             bool lastShared = false) {
        std::vector<uint8_t> out;
        std::vector<std::pair<size_t, size_t>> runs;  // where each run starts, its length
        for (size_t p = 0; p < pages; ++p) {
            const std::vector<uint8_t> page = pageOf(p % starts.size()), run = Over(pattern, patternLength, gap(p));
            out.insert(out.end(), page.begin(), page.end());
            runs.push_back({out.size(), run.size()});
            out.insert(out.end(), run.begin(), run.end());
        }
        if (hide) {
            for (size_t r = 0; r < runs.size(); r += anywhere || lastShared ? 1 : 2) {
                const auto [from, length] = runs[r];
                const size_t captures = length >= 4 ? (length - 4) / patternLength + 1 : 0;
                if (captures == 0) continue;
                // A capture of the run: one of the first, one of the first whose page reaches past
                // the run, one of the first whose header does, or one of the last.
                const size_t claimedFirst = ClaimedLength(out, from), headerFirst = 27 + out[from + 26];
                const size_t firstPast = length + 4 > claimedFirst ? (length + 4 - claimedFirst) / patternLength + 1 : 0;
                const size_t headerPast = length + 4 > headerFirst ? (length + 4 - headerFirst) / patternLength : 0;
                const size_t mode = (r / 2) % 4, shift = (r / 8) % 5;
                const size_t k = lastShared  ? (headerPast > firstPast + 8 ? headerPast - 1 - random() % 8 : captures)
                                 : anywhere  ? firstPast + (headerPast > firstPast ? random() % (headerPast - firstPast) : 0)
                                 : mode == 0 ? shift
                                 : mode == 1 ? firstPast + shift
                                 : mode == 2 ? headerPast + shift / 2
                                             : captures - 1 - std::min(shift, captures - 1);
                if (deep) {
                    // One whose page ends well inside the next run, its checksum made right by
                    // bytes of the page between (so its last bytes still repeat as the run's).
                    if (r + 1 >= runs.size()) continue;
                    const auto [nextFrom, nextLength] = runs[r + 1];
                    const size_t low = nextFrom + 600, high = nextFrom + nextLength;
                    if (high < low + 600 || from + firstPast * patternLength + claimedFirst > low) continue;
                    const size_t kLow = std::max(firstPast, (low - from - claimedFirst + patternLength - 1) / patternLength);
                    const size_t kHigh = std::min(headerPast, (high - 600 - from - claimedFirst) / patternLength);
                    if (kHigh <= kLow) continue;
                    const size_t at = from + (kLow + random() % (kHigh - kLow)) * patternLength;
                    const size_t claimed = ClaimedLength(out, at), between = from + length;
                    ForceChecksum(out, at, claimed, between + (nextFrom - between) / 2);
                    hiding->push_back(at);
                    continue;
                }
                const size_t at = from + k * patternLength;
                if (k >= captures || at + 27 > out.size() || std::memcmp(&out[at], "OggS", 4) != 0) continue;
                const size_t claimed = ClaimedLength(out, at);
                // Its last four bytes past its header and the run, inside the bytes.
                if (at + claimed > out.size() || at + claimed < std::max(from + length, at + 27 + out[at + 26]) + 4) continue;
                ForceChecksum(out, at, claimed, at + claimed - 4);
                hiding->push_back(at);
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    cases.emplace_back("\"OggS\" between pages, 9,600 bytes a gap", between("OggS", 4, [](size_t) { return 9600; }, false, 24));
    cases.emplace_back("\"OggS\" between pages, gaps of 0 to 20,000 bytes",
                       between("OggS", 4, [&](size_t) { return size_t(random() % 20000); }, false, 30));
    hiding = &hidden["\"OggS\" between pages, true pages at the runs' ends"];
    cases.emplace_back("\"OggS\" between pages, true pages at the runs' ends",
                       between("OggS", 4, [&](size_t) { return 200 + size_t(random() % 9000); }, true, 30));
    hiding = &hidden["\"OggS\" between pages, true pages anywhere in the runs"];
    cases.emplace_back("\"OggS\" between pages, true pages anywhere in the runs",
                       between("OggS", 4, [&](size_t) { return 2000 + size_t(random() % 12000); }, true, 40, true));
    hiding = &hidden["\"OggS\" between pages, true pages ending deep in the next run"];
    cases.emplace_back("\"OggS\" between pages, true pages ending deep in the next run",
                       between("OggS", 4, [&](size_t) { return 11000 + size_t(random() % 3000); }, true, 30, true, true));
    for (const auto& [pattern, length] : {std::pair<const char*, size_t>{"OggS", 4}, {"OggS\0\0\0\1", 8}, {"OggSOggOggggSSSS", 16}}) {
        const std::string what = std::to_string(length) + "-byte runs, true pages among the last sharing a header";
        hiding = &hidden[what];
        cases.emplace_back(what, between(pattern, length, [&](size_t) { return 2000 + size_t(random() % 12000); }, true, 30,
                                         false, false, true));
    }
    hiding = &hidden["8-byte runs, true pages anywhere in them"];
    cases.emplace_back("8-byte runs, true pages anywhere in them",
                       between("OggS\0\0\0\1", 8, [&](size_t) { return 2000 + size_t(random() % 12000); }, true, 30, true));
    hiding = &hidden["16-byte runs, true pages anywhere in them"];
    cases.emplace_back("16-byte runs, true pages anywhere in them",
                       between("OggSOggOggggSSSS", 16, [&](size_t) { return 2000 + size_t(random() % 12000); }, true, 30, true));
    hiding = &hidden["\"OggS\\0\\0\" between pages, true pages at the runs' ends"];
    cases.emplace_back("\"OggS\\0\\0\" between pages, true pages at the runs' ends",
                       between("OggS\0\0", 6, [&](size_t) { return 300 + size_t(random() % 6000); }, true, 30));
    hiding = &hidden["8-byte runs, true pages at the runs' ends"];
    cases.emplace_back("8-byte runs, true pages at the runs' ends",
                       between("OggS\0\0\0\1", 8, [&](size_t) { return 300 + size_t(random() % 6000); }, true, 30));
    hiding = &hidden["16-byte runs, true pages at the runs' ends"];
    cases.emplace_back("16-byte runs, true pages at the runs' ends",
                       between("OggSOggOggggSSSS", 16, [&](size_t) { return 300 + size_t(random() % 6000); }, true, 30));
    hiding = &hidden["5-byte runs"];
    cases.emplace_back("5-byte runs", between("OggSO", 5, [&](size_t) { return size_t(random() % 8000); }, true, 30));
    cases.emplace_back("two capture patterns every 9 bytes",
                       between("OggSOggSg", 9, [&](size_t) { return size_t(random() % 8000); }, false, 30));
    {
        std::string wide = "OggS";
        while (wide.size() < 64) wide += char('a' + wide.size() % 26);
        hiding = &hidden["64-byte runs"];
    cases.emplace_back("64-byte runs", between(wide.c_str(), 64, [&](size_t) { return size_t(random() % 20000); }, true, 30));
        wide += 'z';
        cases.emplace_back("65-byte runs", between(wide.c_str(), 65, [&](size_t) { return size_t(random() % 20000); }, false, 30));
    }
    hiding = &hidden["runs of 100 KB, across the reading's blocks"];
    cases.emplace_back("runs of 100 KB, across the reading's blocks",
                       between("OggS", 4, [&](size_t p) { return p % 4 == 0 ? 100000 + size_t(random() % 1000) : 50; },
                               true, 14));
    {
        // Three header pages, then pages of 65 KB whose bodies are "OggS" (or "OggS\0\0") over and
        // over, in links; a byte changed in some of them, whose capture patterns are then searched.
        std::vector<uint8_t> b;
        for (int link = 0; link < 4; ++link) {
            for (size_t p = 0; p < 3; ++p) {
                const std::vector<uint8_t> page = pageOf(p);
                b.insert(b.end(), page.begin(), page.end());
            }
            const std::vector<uint8_t> body = link % 2 == 0 ? Over("OggS", 4, 255 * 255) : Over("OggS\0\0", 6, 255 * 255);
            for (int p = 0; p < 2; ++p) {
                const size_t at = b.size();
                AppendPage(b, 9, uint32_t(3 + p), -1, p == 1, std::vector<uint8_t>(255, 255), body);
                if ((link + p) % 2 == 1) b[at + 27 + 255 + 1000 + size_t(link)] ^= 1;
            }
        }
        cases.emplace_back("pages of capture patterns, some damaged", b);
    }
    cases.emplace_back("cut inside a run", [&] {
        std::vector<uint8_t> b = between("OggS", 4, [](size_t) { return 30000; }, false, 3);
        b.resize(b.size() - 20000);
        return b;
    }());
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const std::vector<FoundPage> expected = SyncLayerPages(bytes, random);
        EXPECT_GE(expected.size(), size_t(2));
        // Most pages hidden in runs are among them (the sync layer stops short of some, at a false
        // one claiming more bytes than follow).
        size_t reached = 0;
        for (size_t at : hidden[what])
            reached += std::any_of(expected.begin(), expected.end(), [&](const FoundPage& f) { return f.at == at; });
        EXPECT_GE(2 * reached, hidden[what].size());
        for (OggPagesRoads road : kRoads) {
            OggPages_AllowRoads(road);
            EXPECT_TRUE(PagesInMemory(bytes) == expected) << RoadName(road);
            EXPECT_TRUE(PagesInMemory(bytes, true) == expected) << RoadName(road);
            EXPECT_TRUE(PagesRead(bytes) == expected) << RoadName(road);
        }
    }
    OggPages_AllowRoads(OggPagesRoads::Widest);
}

// Sixteen lattice books of 255 entries and 30,000 dimensions: 490 MB of the
// library's vectors from a kilobyte of pages.
std::vector<uint8_t> SixteenCostlyBooks() {
    return StreamWithSetup(SetupOfBooks(16, [](VorbisWriter& w) {
        w.Put(0x564342, 24), w.Put(30000, 16), w.Put(255, 24);
        w.Put(1, 1), w.Put(6, 5), w.Put(1, 8), w.Put(254, 8);  // ordered: one code of 7 bits, 254 of 8
        w.Put(1, 4), w.Put(0, 32), w.Put(0, 32), w.Put(0, 4), w.Put(0, 1), w.Put(0, 1);
    }));
}

// The tables the library would make of a stream's books are judged against the
// pages it is shown: zeros after the pages, which it never reads, pay for nothing.
TEST(OggPagesView, CostlyBooksFollowedByMegabytesOfZerosAreJudgedByThePagesAlone) {
    const std::vector<uint8_t> costly = SixteenCostlyBooks();
    ASSERT_LT(costly.size(), size_t(2000));
    std::vector<uint8_t> bytes = costly;
    bytes.resize(costly.size() + 2400000, 0);
    const OggSetupWeight weight = OggBounds_WeighSetups(bytes.data(), bytes.size());
    EXPECT_EQ(weight.index->pageBytes, costly.size());
    // Within what the whole file's bytes would pay for, past what the pages pay for.
    ASSERT_TRUE(OggBounds_SetupFits(weight.tableBytes, int64_t(bytes.size())));
    EXPECT_FALSE(OggBounds_SetupFits(weight.tableBytes, int64_t(costly.size())));
    OggPcm pcm;
    std::string log;
    EXPECT_FALSE(Ogg_DecodeWhole(bytes.data(), bytes.size(), "tail.ogg", pcm, &log));
    EXPECT_NE(log.find("tail.ogg refused: its codebooks would take"), std::string::npos) << log;

    // As a stream from a file, weighed by the thread that opens it.
    const std::string path = testing::TempDir() + "ogg_costly_tail_" + std::to_string(getpid()) + ".ogg";
    gamedata::WriteBytesToFile(path, bytes);
    CSoundAsset sound;
    sound.streamed = true;
    sound.fileName = "tail_stream.ogg";
    sound.path = path;
    OggDecoder decoder;
    std::string error;
    EXPECT_EQ(OggWeigher_OpenStream(decoder, &sound, error, true), -1);
    EXPECT_NE(error.find("tail_stream.ogg refused: its codebooks would take"), std::string::npos) << error;
    EXPECT_FALSE(decoder.IsOpen());
    std::remove(path.c_str());
}

}  // namespace
}  // namespace audiotest
