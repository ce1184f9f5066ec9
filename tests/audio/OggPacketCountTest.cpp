// The count of samples before a stream's first granule position, read from the pages' lacing values
// and bodies, against libogg's stream layer handing over the same packets (`ogg_stream_pagein`, then
// `ogg_stream_packetout` until none is left) and the codec's block size of each: random pages of
// empty, one-byte, short and long packets, packets continued across pages (flagged or not), holes,
// repeated and wrapping sequence numbers and pages of another version; then whole files indexed,
// their header pages holding audio packets or an unfinished one after the setup header, pages of
// other streams among them, links after them and pages of encoded streams dropped, repeated or
// changed, each link's first sample where a reading with the stream layer puts it.
#include <ogg/ogg.h>

#include <random>
#include <string>
#include <vector>

#include "OggFixture.h"
#include "platform/audio/Platform_OggHeaders.h"
#include "platform/audio/Platform_OggPacketCount.h"

namespace audiotest {
namespace {

// The count as it is made with the stream layer: each page handed to it, every packet taken.
class StreamLayerCount {
public:
    StreamLayerCount(const OggLinkCodec& codec, uint32_t serial) : codec_(codec) { ogg_stream_init(&state_, int(serial)); }
    ~StreamLayerCount() { ogg_stream_clear(&state_); }
    StreamLayerCount(const StreamLayerCount&) = delete;
    StreamLayerCount& operator=(const StreamLayerCount&) = delete;
    void PageIn(std::vector<uint8_t>& page) {
        ogg_page og{page.data(), 27 + long(page[26]), page.data() + 27 + page[26], long(page.size()) - 27 - page[26]};
        ogg_stream_pagein(&state_, &og);
    }
    // Every packet the stream layer has, counted.
    void Drain() {
        ogg_packet packet;
        for (int result; (result = ogg_stream_packetout(&state_, &packet)) != 0;) {
            if (result < 0) continue;
            const long block = codec_.BlockSize(packet.packet, packet.bytes);
            if (block < 0) continue;
            if (last_ != -1) samples_ += (last_ + block) >> 2;
            last_ = block;
        }
    }
    // The next packet (false: none whole yet, or a hole).
    bool Next(ogg_packet& packet, int& result) { return (result = ogg_stream_packetout(&state_, &packet)) > 0; }
    int64_t samples_ = 0;

private:
    const OggLinkCodec& codec_;
    ogg_stream_state state_;
    long last_ = -1;
};

std::vector<uint8_t> PageOf(uint32_t serial, uint32_t sequence, int64_t granule, uint8_t flags, uint8_t version,
                            const std::vector<uint8_t>& lacing, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> page;
    AppendPage(page, serial, sequence, granule, false, lacing, body, version, flags);
    return page;
}

// Random pages of the shapes that matter: all empty packets, all of one byte, short ones, packets of
// 255-byte segments running on across pages, and a mixture; first bytes all audio, none, or mixed.
struct PageMaker {
    std::mt19937 random;
    uint32_t serial = 7;
    uint32_t sequence = 3;

    int Pick(int n) { return int(random() % uint32_t(n)); }

    std::vector<uint8_t> Lacing() {
        const int segments = Pick(8) == 0 ? Pick(256) : Pick(3) == 0 ? 255 : 1 + Pick(40);
        std::vector<uint8_t> lacing(static_cast<size_t>(segments));
        const int shape = Pick(9);
        for (uint8_t& v : lacing) {
            switch (shape) {
                case 0: v = 0; break;
                case 1: v = 1; break;
                case 2: v = uint8_t(1 + Pick(3)); break;
                case 7: v = uint8_t(Pick(8)); break;
                case 8: v = uint8_t(Pick(16)); break;
                case 3: v = uint8_t(Pick(40)); break;
                case 4: v = Pick(6) == 0 ? uint8_t(Pick(255)) : 255; break;
                case 5: v = uint8_t(Pick(3) == 0 ? 255 : Pick(2) == 0 ? 0 : 1 + Pick(254)); break;
                default: v = uint8_t(Pick(2) == 0 ? 1 : Pick(4) == 0 ? 0 : Pick(8) == 0 ? 255 : 2 + Pick(20)); break;
            }
        }
        return lacing;
    }
    std::vector<uint8_t> Body(size_t bytes) {
        std::vector<uint8_t> body(bytes);
        const int shape = Pick(5);
        for (uint8_t& b : body) {
            switch (shape) {
                case 0: b = 0; break;
                case 1: b = 1; break;
                case 2: b = uint8_t(2 * Pick(4)); break;  // audio packets of the first four modes
                case 3: b = uint8_t(Pick(4)); break;
                default: b = uint8_t(random()); break;
            }
        }
        return body;
    }
    // The next page: mostly in sequence, sometimes after a hole, the same number again, a number near
    // where 31 or 32 bits wrap, another version, or flagged as continuing a packet (truly or not).
    std::vector<uint8_t> Next(int64_t granule = -1) {
        const int order = Pick(40);
        if (order == 0) sequence += 1 + uint32_t(Pick(3));
        else if (order == 1) sequence -= 1;
        else if (order == 2) sequence = Pick(2) == 0 ? 0x7FFFFFFEu + uint32_t(Pick(3)) : 0xFFFFFFFEu + uint32_t(Pick(3));
        const std::vector<uint8_t> lacing = Lacing();
        size_t bytes = 0;
        for (uint8_t v : lacing) bytes += v;
        uint8_t flags = 0;
        if (Pick(3) == 0) flags |= 1;
        if (Pick(30) == 0) flags |= 4;
        const uint8_t version = Pick(30) == 0 ? 1 : 0;
        return PageOf(serial, sequence++, granule, flags, version, lacing, Body(bytes));
    }
};

OggLinkCodec CodecOf(std::initializer_list<std::pair<int, int32_t>> modes) {
    OggLinkCodec codec;
    for (const auto& [mode, block] : modes) codec.blockOfMode[mode] = block;
    return codec;
}

TEST(OggPacketCount, CountsThePacketsTheStreamLayerHandsOverPageByPage) {
    struct Case {
        const char* what;
        OggLinkCodec codec;
    };
    const Case cases[] = {
        {"two modes, short and long", CodecOf({{0, 256}, {1, 2048}})},
        {"one block size", CodecOf({{0, 512}, {1, 512}, {2, 512}})},
        {"modes spread over the table", CodecOf({{0, 64}, {3, 8192}, {9, 64}, {31, 8192}, {40, 64}, {63, 8192}})},
        {"block sizes no codec reads (three, not multiples of four)", CodecOf({{0, 100}, {1, 301}, {2, 7}})},
        {"no mode", OggLinkCodec{}},
    };
    for (const Case& c : cases) {
        for (bool grouped : {true, false}) {
            for (uint32_t seed = 1; seed <= 12; ++seed) {
                PageMaker maker{std::mt19937(seed)};
                StreamLayerCount reference(c.codec, maker.serial);
                OggPacketCount count;
                count.Start(c.codec, grouped);
                count.Follow(-1, -1);
                for (int p = 0; p < 200; ++p) {
                    std::vector<uint8_t> page = maker.Next();
                    reference.PageIn(page);
                    reference.Drain();
                    count.Page(page.data(), page.size());
                    ASSERT_EQ(count.Samples(), reference.samples_)
                        << c.what << (grouped ? ", grouped" : ", one at a time") << ", seed " << seed << ", page " << p;
                }
            }
        }
    }
}

TEST(OggPacketCount, APacketRunsOnAcrossSequenceNumbersWhereTheyWrapAsTheStreamLayerRunsIt) {
    const OggLinkCodec codec = CodecOf({{0, 256}, {1, 2048}});
    const std::pair<uint32_t, uint32_t> wraps[] = {
        {0x7FFFFFFFu, 0x80000000u}, {0xFFFFFFFFu, 0u}, {0xFFFFFFFEu, 0xFFFFFFFFu}, {5u, 6u}, {5u, 7u}};
    for (const auto& [before, after] : wraps) {
        for (bool grouped : {true, false}) {
            StreamLayerCount reference(codec, 7);
            OggPacketCount count;
            count.Start(codec, grouped);
            count.Follow(-1, -1);
            // A short packet, then one of mode 1 left unfinished; the next page ends it and adds two.
            std::vector<uint8_t> pages[] = {
                PageOf(7, before - 1, -1, 0, 0, {1}, {0}),
                PageOf(7, before, -1, 0, 0, {1, 255}, std::vector<uint8_t>(256, 2)),
                PageOf(7, after, -1, 1, 0, {3, 1, 1}, {2, 2, 2, 0, 2}),
            };
            for (std::vector<uint8_t>& page : pages) {
                reference.PageIn(page);
                reference.Drain();
                count.Page(page.data(), page.size());
            }
            EXPECT_EQ(count.Samples(), reference.samples_) << before << " then " << after;
        }
    }
}

TEST(OggPacketCount, PagesOfEmptyPacketsEndTheUnfinishedOneAndAnyOtherPacketAmongThemCounts) {
    const OggLinkCodec codec = CodecOf({{0, 256}, {1, 2048}});
    auto emptyBut = [](size_t segments, size_t at) {
        std::vector<uint8_t> lacing(segments, 0);
        if (at < segments) lacing[at] = 1;
        return lacing;
    };
    for (bool grouped : {true, false}) {
        StreamLayerCount reference(codec, 7);
        OggPacketCount count;
        count.Start(codec, grouped);
        count.Follow(-1, -1);
        std::vector<uint8_t> pages[] = {
            PageOf(7, 0, -1, 0, 0, {1}, {0}),
            PageOf(7, 1, -1, 0, 0, {255}, std::vector<uint8_t>(255, 2)),  // unfinished, of mode 1
            PageOf(7, 2, -1, 1, 0, emptyBut(255, 255), {}),               // ends it
            PageOf(7, 3, -1, 0, 0, emptyBut(255, 254), {2}),              // one packet, the last
            PageOf(7, 4, -1, 0, 0, emptyBut(40, 3), {0}),
            PageOf(7, 5, -1, 0, 0, emptyBut(33, 32), {2}),
            PageOf(7, 6, -1, 1, 0, emptyBut(255, 255), {}),  // continuing nothing
            PageOf(7, 7, -1, 0, 0, {255}, std::vector<uint8_t>(255, 0)),
            PageOf(7, 9, -1, 1, 0, emptyBut(64, 64), {}),  // after a hole: nothing to end
        };
        for (size_t p = 0; p < std::size(pages); ++p) {
            reference.PageIn(pages[p]);
            reference.Drain();
            count.Page(pages[p].data(), pages[p].size());
            EXPECT_EQ(count.Samples(), reference.samples_) << (grouped ? "grouped" : "one at a time") << ", page " << p;
        }
        EXPECT_GT(count.Samples(), 0);
    }
}

// --- Whole files ---

// The first sample's granule position of each link, as the reading with the stream layer finds it:
// its stream's pages from its identification page through the setup header given to the stream
// layer, then each later page of the stream until its first granule position or a page beginning a
// stream, every packet counted.
std::vector<int64_t> OffsetsByTheStreamLayer(const std::vector<uint8_t>& bytes, const OggIndex& index) {
    std::vector<int64_t> offsets;
    for (const OggIndexLink& link : index.links) {
        auto pageAt = [&](size_t p) {
            const OggIndexPage& e = index.pages[p];
            return std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(e.at), bytes.begin() + std::ptrdiff_t(e.at + e.length));
        };
        size_t first = link.firstPage;
        while (first < link.dataPage && !(index.pages[first].serial == link.serial && (index.pages[first].flags & 2) != 0))
            ++first;
        StreamLayerCount layer(*link.codec, link.serial);
        ogg_packet packet;
        int result = 0, taken = 0;
        for (size_t p = first; p < link.dataPage; ++p) {
            if (index.pages[p].serial != link.serial) continue;
            std::vector<uint8_t> page = pageAt(p);
            layer.PageIn(page);
            while (taken < 3 && layer.Next(packet, result)) ++taken;
        }
        EXPECT_EQ(taken, 3);
        int64_t offset = -1;
        bool found = false;
        for (size_t p = link.dataPage; p < link.endPage && !found; ++p) {
            const OggIndexPage& e = index.pages[p];
            if ((e.flags & 2) != 0) break;
            if (e.serial != link.serial) continue;
            std::vector<uint8_t> page = pageAt(p);
            layer.PageIn(page);
            layer.Drain();
            if (e.granule != -1) offset = e.granule - layer.samples_, found = true;
        }
        offsets.push_back(std::max<int64_t>(0, found ? offset : layer.samples_));
    }
    return offsets;
}

struct Headers {
    std::vector<uint8_t> packets[3];
};
Headers HeadersOf(const std::vector<uint8_t>& ogg) {
    OggIndex index;
    OggHeaders_IndexInMemory(ogg.data(), ogg.size(), nullptr, index);
    Headers h;
    if (!index.links.empty())
        for (int i = 0; i < 3; ++i) h.packets[i] = index.links[0].codec->packets[i];
    return h;
}

// A link of `serial`: its identification page, then the comment and setup headers on one page or two,
// audio packets after the setup header on its page and perhaps one left unfinished there, then random
// pages (a few with a granule position, some of another stream).
void AppendLink(std::vector<uint8_t>& out, const Headers& h, PageMaker& maker, uint32_t serial) {
    maker.serial = serial;
    maker.sequence = 0;
    AppendPage(out, serial, maker.sequence++, 0, false, LacingOf({h.packets[0].size()}), h.packets[0], 0, 2);
    std::vector<uint8_t> lacing = LacingOf({h.packets[1].size()}), body = h.packets[1];
    if (maker.Pick(3) == 0) {
        AppendPage(out, serial, maker.sequence++, 0, false, lacing, body);
        lacing.clear(), body.clear();
    }
    const std::vector<uint8_t> setup = LacingOf({h.packets[2].size()});
    lacing.insert(lacing.end(), setup.begin(), setup.end());
    body.insert(body.end(), h.packets[2].begin(), h.packets[2].end());
    for (int extra = maker.Pick(3) == 0 ? 0 : maker.Pick(6); extra > 0; --extra) {
        const size_t size = size_t(maker.Pick(4) == 0 ? 0 : 1 + maker.Pick(300));
        const std::vector<uint8_t> l = LacingOf({size}), b = maker.Body(size);
        lacing.insert(lacing.end(), l.begin(), l.end());
        body.insert(body.end(), b.begin(), b.end());
    }
    for (int unfinished = maker.Pick(3) == 0 ? 1 + maker.Pick(3) : 0; unfinished > 0 && lacing.size() < 255; --unfinished) {
        const std::vector<uint8_t> b = maker.Body(255);
        lacing.push_back(255);
        body.insert(body.end(), b.begin(), b.end());
    }
    AppendPage(out, serial, maker.sequence++, 0, false, lacing, body);
    for (int p = maker.Pick(60); p > 0; --p) {
        if (maker.Pick(12) == 0) {
            const uint32_t own = maker.serial, at = maker.sequence;
            maker.serial = serial + 1000;
            const std::vector<uint8_t> other = maker.Next();
            maker.serial = own, maker.sequence = at;
            out.insert(out.end(), other.begin(), other.end());
            continue;
        }
        const std::vector<uint8_t> page = maker.Next(maker.Pick(15) == 0 ? int64_t(maker.random() % 300000) : -1);
        out.insert(out.end(), page.begin(), page.end());
    }
}

// The stream with pages dropped, repeated, flagged as continuing a packet or of another version, a
// granule position taken off, or a page of small packets put in, each checksum made again.
std::vector<uint8_t> Mutated(const std::vector<uint8_t>& ogg, PageMaker& maker) {
    const std::vector<size_t> starts = OggPageStarts(ogg);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : ogg.size();
        std::vector<uint8_t> page(ogg.begin() + std::ptrdiff_t(starts[i]), ogg.begin() + std::ptrdiff_t(end));
        const bool header = i < 2;
        switch (header ? -1 : maker.Pick(14)) {
            case 0: continue;                                      // dropped: a hole
            case 1: out.insert(out.end(), page.begin(), page.end()); break;  // twice
            case 2: page[5] ^= 1; break;
            case 3: page[4] = 1; break;
            case 4: std::fill(page.begin() + 6, page.begin() + 14, uint8_t(0xFF)); break;
            case 5: {
                maker.serial = uint32_t(page[14]) | uint32_t(page[15]) << 8 | uint32_t(page[16]) << 16 | uint32_t(page[17]) << 24;
                maker.sequence = uint32_t(page[18]) | uint32_t(page[19]) << 8 | uint32_t(page[20]) << 16 | uint32_t(page[21]) << 24;
                const std::vector<uint8_t> small = maker.Next();
                out.insert(out.end(), small.begin(), small.end());
                break;
            }
            default: break;
        }
        std::fill(page.begin() + 22, page.begin() + 26, uint8_t(0));
        const uint32_t crc = OggCrc(page.data(), page.size());
        for (int b = 0; b < 4; ++b) page[22 + size_t(b)] = uint8_t(crc >> (8 * b));
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

TEST(OggPacketCount, EachLinksFirstSampleIsWhereTheStreamLayersCountPutsIt) {
    const std::vector<uint8_t> stereo = EncodeOggMode(NoisyChord(0.6, 2, 44100, 330.0f), 2, 44100, 0.4f, 31);
    const std::vector<uint8_t> mono = EncodeOggMode(NoisyChord(0.4, 1, 22050, 440.0f), 1, 22050, 0.1f, 32);
    const Headers headers[] = {HeadersOf(stereo), HeadersOf(mono)};
    ASSERT_FALSE(headers[0].packets[2].empty());
    ASSERT_FALSE(headers[1].packets[2].empty());
    size_t links = 0, counted = 0;
    auto check = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
        OggIndex index;
        OggHeaders_IndexInMemory(bytes.data(), bytes.size(), nullptr, index);
        const std::vector<int64_t> expected = OffsetsByTheStreamLayer(bytes, index);
        for (size_t k = 0; k < index.links.size(); ++k) {
            EXPECT_EQ(index.links[k].pcmOffset, expected[k]) << what << ", link " << k;
            counted += expected[k] > 0;
        }
        links += index.links.size();
    };
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        PageMaker maker{std::mt19937(seed)};
        std::vector<uint8_t> bytes;
        for (int link = 1 + maker.Pick(3); link > 0; --link) {
            if (maker.Pick(4) == 0) {  // a stream begun that is no Vorbis link
                AppendPage(bytes, 900 + seed, 0, 0, false, {5}, {1, 2, 3, 4, 5}, 0, 2);
            }
            AppendLink(bytes, headers[maker.Pick(2)], maker, 10 * seed + uint32_t(link));
        }
        check(bytes, "made, seed " + std::to_string(seed));
    }
    const std::vector<uint8_t> chain = [&] {
        std::vector<uint8_t> c = stereo;
        c.insert(c.end(), mono.begin(), mono.end());
        return c;
    }();
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        PageMaker maker{std::mt19937(100 + seed)};
        check(Mutated(seed % 2 ? stereo : chain, maker), "changed, seed " + std::to_string(seed));
    }
    check(stereo, "the encoder's stream");
    check(chain, "the encoder's chain");
    // The cases ran: links were read, and many began past their streams' first granule position's count.
    EXPECT_GT(links, 120u);
    EXPECT_GT(counted, 20u);
}

}  // namespace
}  // namespace audiotest
