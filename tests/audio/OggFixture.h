// Ogg Vorbis bytes made for the audio tests: pages written by hand (any
// version byte, serial or sequence), Vorbis setup headers of chosen
// codebooks, streams encoded with libvorbisenc in a chosen mode, chains of
// them, and the Vorbis file library's own decode of bytes, to compare with.
#pragma once

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamedata/swapem/Sound_Synth.h"

namespace audiotest {

// The Ogg page checksum (CRC-32 of polynomial 0x04C11DB7, unreflected), a byte at a time.
inline uint32_t OggCrc(const uint8_t* bytes, size_t size) {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i << 24;
            for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
            t[i] = crc;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) crc = crc << 8 ^ table[(crc >> 24 ^ bytes[i]) & 0xFF];
    return crc;
}

// An Ogg page of the given lacing and body, its checksum set; `flags` 2 begins a stream, 4 ends it.
inline void AppendPage(std::vector<uint8_t>& out, uint32_t serial, uint32_t sequence, int64_t granule, bool last,
                       const std::vector<uint8_t>& lacing, const std::vector<uint8_t>& body, uint8_t version = 0,
                       uint8_t flags = 0) {
    std::vector<uint8_t> page = {'O', 'g', 'g', 'S', version, uint8_t((last ? 4 : 0) | flags)};
    for (int i = 0; i < 8; ++i) page.push_back(uint8_t(uint64_t(granule) >> (8 * i)));
    for (uint32_t v : {serial, sequence, 0u})
        for (int i = 0; i < 4; ++i) page.push_back(uint8_t(v >> (8 * i)));
    page.push_back(uint8_t(lacing.size()));
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), body.begin(), body.end());
    const uint32_t crc = OggCrc(page.data(), page.size());
    for (int i = 0; i < 4; ++i) page[22 + i] = uint8_t(crc >> (8 * i));
    out.insert(out.end(), page.begin(), page.end());
}

// The lacing values of packets of these sizes, one after the other.
inline std::vector<uint8_t> LacingOf(std::initializer_list<size_t> sizes) {
    std::vector<uint8_t> lacing;
    for (size_t n : sizes) {
        for (; n >= 255; n -= 255) lacing.push_back(255);
        lacing.push_back(uint8_t(n));
    }
    return lacing;
}

// Where each page of a stream of whole pages starts.
inline std::vector<size_t> OggPageStarts(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> starts;
    for (size_t at = 0; at + 27 <= bytes.size();) {
        starts.push_back(at);
        const size_t segments = bytes[at + 26];
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i) size += bytes[at + 27 + i];
        at += size;
    }
    return starts;
}

// The stream with a copy of its page `index`, of version byte 1 and holding
// `body` (its own when empty), before that page: the Ogg library's stream
// layer refuses the copy and reads the page itself.
inline std::vector<uint8_t> WithVersionOneCopy(const std::vector<uint8_t>& ogg, size_t index,
                                               std::vector<uint8_t> body = {}) {
    const std::vector<size_t> starts = OggPageStarts(ogg);
    const size_t at = starts.at(index), segments = ogg[at + 26];
    const size_t end = index + 1 < starts.size() ? starts[index + 1] : ogg.size();
    std::vector<uint8_t> lacing(ogg.begin() + std::ptrdiff_t(at + 27), ogg.begin() + std::ptrdiff_t(at + 27 + segments));
    if (body.empty()) body.assign(ogg.begin() + std::ptrdiff_t(at + 27 + segments), ogg.begin() + std::ptrdiff_t(end));
    else lacing = LacingOf({body.size()});
    uint32_t serial = 0, sequence = 0;
    int64_t granule = 0;
    std::memcpy(&granule, &ogg[at + 6], 8);
    std::memcpy(&serial, &ogg[at + 14], 4);
    std::memcpy(&sequence, &ogg[at + 18], 4);
    std::vector<uint8_t> out(ogg.begin(), ogg.begin() + std::ptrdiff_t(at));
    AppendPage(out, serial, sequence, granule, false, lacing, body, 1, uint8_t(ogg[at + 5] & 3));
    out.insert(out.end(), ogg.begin() + std::ptrdiff_t(at), ogg.end());
    return out;
}

// Bits least significant first, as Vorbis packs them.
struct VorbisWriter {
    std::vector<uint8_t> bytes;
    size_t bit = 0;
    void Put(uint64_t value, int count) {
        for (int i = 0; i < count; ++i, ++bit) {
            if (bit % 8 == 0) bytes.push_back(0);
            bytes.back() |= uint8_t((value >> i & 1) << (bit % 8));
        }
    }
};

// A setup header of `books` codebooks (`book` writes each; the first is the
// phrase book of the residues); one empty floor, one mapping, one short-block mode.
inline std::vector<uint8_t> SetupOfBooks(int books, const std::function<void(VorbisWriter&)>& book,
                                         int residues = 1, int partitions = 1) {
    VorbisWriter w;
    w.Put(5, 8);
    for (char c : std::string("vorbis")) w.Put(uint8_t(c), 8);
    w.Put(uint64_t(books - 1), 8);
    for (int b = 0; b < books; ++b) book(w);
    w.Put(0, 6), w.Put(0, 16);                                        // one time transform, 0
    w.Put(0, 6), w.Put(1, 16), w.Put(0, 5), w.Put(0, 2), w.Put(4, 4);  // one floor of type 1, no partitions
    w.Put(uint64_t(residues - 1), 6);
    for (int r = 0; r < residues; ++r) {
        w.Put(0, 16), w.Put(0, 24), w.Put(0, 24), w.Put(0, 24), w.Put(uint64_t(partitions - 1), 6), w.Put(0, 8);
        for (int p = 0; p < partitions; ++p) w.Put(0, 3), w.Put(0, 1);  // no cascade
    }
    w.Put(0, 6), w.Put(0, 16), w.Put(0, 1), w.Put(0, 1), w.Put(0, 2);  // one mapping, one submap, no coupling
    w.Put(0, 8), w.Put(0, 8), w.Put(0, 8);                              // the submap: floor 0, residue 0
    w.Put(0, 6), w.Put(0, 1), w.Put(0, 16), w.Put(0, 16), w.Put(0, 8);  // one mode: short blocks, mapping 0
    w.Put(1, 1);                                                        // framing
    return w.bytes;
}

inline std::vector<uint8_t> SetupOfOneBook(const std::function<void(VorbisWriter&)>& book, int residues = 1,
                                           int partitions = 1) {
    return SetupOfBooks(1, book, residues, partitions);
}

// An ordered book of `entries` codes of one dimension, all of one length (2^22 of them: 32 MiB of the
// library's stack while it makes the book's tables; 2^23 - 1: 8 MiB of code lengths besides).
inline void OrderedBook(VorbisWriter& w, uint32_t entries) {
    int length = 0;
    while ((uint64_t(1) << length) < entries) ++length;
    int runBits = 0;
    while ((uint64_t(1) << runBits) <= entries) ++runBits;
    w.Put(0x564342, 24), w.Put(1, 16), w.Put(entries, 24);
    w.Put(1, 1), w.Put(uint64_t(length - 1), 5), w.Put(entries, runBits), w.Put(0, 4);
}

// An ordered lattice book (lookup type 1) of `entries` codes of `dim`
// dimensions, a whole code tree (codes of two lengths, as the library asks
// of a book of more than one entry), its values of one bit each: `values` of
// them written (none: the values the packet claims are missing).
inline void LatticeBook(VorbisWriter& w, uint32_t entries, uint32_t dim, uint64_t values) {
    auto bitsOf = [](uint64_t v) {
        int bits = 0;
        for (; v != 0; v >>= 1) ++bits;
        return bits;
    };
    // 2^length <= entries < 2^(length + 1): `shorter` codes of that length, the rest one longer.
    const int length = std::max(1, bitsOf(entries) - 1);
    const uint64_t shorter = entries == 1 ? 1 : (uint64_t(2) << length) - entries;
    w.Put(0x564342, 24), w.Put(dim, 16), w.Put(entries, 24);
    w.Put(1, 1), w.Put(uint64_t(length - 1), 5), w.Put(shorter, bitsOf(entries));
    if (shorter < entries) w.Put(entries - shorter, bitsOf(entries - shorter));
    w.Put(1, 4), w.Put(0, 32), w.Put(0, 32), w.Put(0, 4), w.Put(0, 1);  // lookup 1: minimum, delta, 1 bit, no sequence
    for (uint64_t v = 0; v < values; ++v) w.Put(0, 1);
}

// The identification and comment headers of a real mono stream (serial 6), as packets.
struct RealHeaders {
    std::vector<uint8_t> firstPage;  // the page of the identification header
    std::vector<uint8_t> comment;
};
inline RealHeaders RealMonoHeaders() {
    const std::vector<uint8_t> real = swapem::EncodeVorbis(std::vector<float>(4410, 0.0f), 44100, 6);
    // The first page holds the identification header alone; the comment header opens the second.
    const size_t firstPage = 27 + real[26] + real[27];
    RealHeaders headers;
    headers.firstPage.assign(real.begin(), real.begin() + std::ptrdiff_t(firstPage));
    const uint8_t* second = real.data() + firstPage;
    size_t comment = 0, lace = 0;
    do comment += lace = second[27 + comment / 255]; while (lace == 255);
    const uint8_t* body = second + 27 + second[26];
    headers.comment.assign(body, body + comment);
    return headers;
}

// A mono stream (serial 6): the identification and comment headers of a
// real one, the given setup header, and one page of two short silent packets.
inline std::vector<uint8_t> StreamWithSetup(const std::vector<uint8_t>& setup) {
    const RealHeaders real = RealMonoHeaders();
    std::vector<uint8_t> out = real.firstPage, body = real.comment;
    body.insert(body.end(), setup.begin(), setup.end());
    AppendPage(out, 6, 1, 0, false, LacingOf({real.comment.size(), setup.size()}), body);
    AppendPage(out, 6, 2, 128, true, {1, 1}, {0, 0});
    return out;
}

// Samples, channels interleaved, encoded by libvorbisenc at a quality (-0.1
// to 1.0: the command-line encoders' -1 to 10) into an Ogg stream of `serial`.
inline std::vector<uint8_t> EncodeOggMode(const std::vector<float>& samples, int channels, long rate,
                                          float quality, int serial) {
    return swapem::EncodeVorbisMode(samples, channels, int32_t(rate), quality, serial);
}

// `seconds` of a chord, channels interleaved, a different pitch on each channel.
inline std::vector<float> Chord(double seconds, int channels, long rate, float hz) {
    std::vector<float> samples(size_t(seconds * double(rate)) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i / size_t(channels)) / double(rate);
        const double f = hz * (1.0 + 0.25 * double(i % size_t(channels)));
        samples[i] = float(0.3 * std::sin(6.283185307 * f * t) + 0.1 * std::sin(6.283185307 * 2.7 * f * t));
    }
    return samples;
}

// The chord with a little noise over it (a fixed sequence): encoded at about
// the rate music is (a 30 s stereo stream at quality 0.4 is some 500 KB).
inline std::vector<float> NoisyChord(double seconds, int channels, long rate, float hz) {
    std::vector<float> samples = Chord(seconds, channels, rate, hz);
    uint32_t state = 12345;
    for (float& s : samples) {
        state = state * 1664525u + 1013904223u;
        s += 0.05f * (float(state >> 8) / float(1 << 24) - 0.5f);
    }
    return samples;
}

// The samples of a file the library has open, read to its end (a hole in the data passed over,
// as players of the library pass it), then the file closed.
inline std::vector<char> LibraryReadAll(OggVorbis_File& file) {
    std::vector<char> pcm;
    char piece[4096];
    int section = 0;
    for (long n; (n = ov_read(&file, piece, sizeof piece, 0, 2, 1, &section)) != 0;) {
        if (n > 0) pcm.insert(pcm.end(), piece, piece + n);
        else if (n != OV_HOLE) break;
    }
    ov_clear(&file);
    return pcm;
}

// The Vorbis file library's own decode of bytes in memory: 16-bit samples,
// little-endian, channels interleaved, every link in turn; empty when it
// refuses the bytes. The bytes are read as a stream, from first to last: a
// stream the library may seek in it reads from its second link on when read
// straight after opening (the runner's decoder goes back to the start first).
inline std::vector<char> LibraryDecode(const std::vector<uint8_t>& bytes) {
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } source{&bytes, 0};
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* out, size_t size, size_t count, void* s) -> size_t {
        auto* src = static_cast<Source*>(s);
        const size_t n = std::min(size * count, src->bytes->size() - src->at);
        std::memcpy(out, src->bytes->data() + src->at, n);
        src->at += n;
        return size == 0 ? 0 : n / size;
    };
    OggVorbis_File file;
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0) return {};
    return LibraryReadAll(file);
}

}  // namespace audiotest

namespace audiotest {

// The stream with every page's serial set to `serial`, each checksum made again.
inline std::vector<uint8_t> WithSerial(std::vector<uint8_t> ogg, uint32_t serial) {
    const std::vector<size_t> starts = OggPageStarts(ogg);
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t at = starts[i], end = i + 1 < starts.size() ? starts[i + 1] : ogg.size();
        for (int b = 0; b < 4; ++b) ogg[at + 14 + size_t(b)] = uint8_t(serial >> (8 * b));
        std::fill(ogg.begin() + std::ptrdiff_t(at + 22), ogg.begin() + std::ptrdiff_t(at + 26), uint8_t(0));
        const uint32_t crc = OggCrc(ogg.data() + at, end - at);
        for (int b = 0; b < 4; ++b) ogg[at + 22 + size_t(b)] = uint8_t(crc >> (8 * b));
    }
    return ogg;
}

// A chain of `count` copies of one stream, each of its own serial (1, 2, ...).
inline std::vector<uint8_t> ChainOfCopies(const std::vector<uint8_t>& link, int count) {
    std::vector<uint8_t> chain;
    chain.reserve(link.size() * size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t> copy = WithSerial(link, uint32_t(i + 1));
        chain.insert(chain.end(), copy.begin(), copy.end());
    }
    return chain;
}

// A small honest link of one book: a real stream's identification and comment
// headers, a setup of one ordered book of 16 entries, two short silent packets
// (the second of `audioBytes`, its bits past the first few zeros).
inline std::vector<uint8_t> OneBookLink(size_t audioBytes = 1) {
    const RealHeaders real = RealMonoHeaders();
    const std::vector<uint8_t> setup = SetupOfOneBook([](VorbisWriter& w) { OrderedBook(w, 16); });
    std::vector<uint8_t> out = real.firstPage, body = real.comment;
    body.insert(body.end(), setup.begin(), setup.end());
    AppendPage(out, 6, 1, 0, false, LacingOf({real.comment.size(), setup.size()}), body);
    AppendPage(out, 6, 2, 128, true, LacingOf({1, audioBytes}), std::vector<uint8_t>(1 + audioBytes, 0));
    return out;
}

// A chain whose weighing takes a while for its size (59 MB, some 0.3-0.4 s here): 1,211 mono links,
// each a real stream's identification and comment headers, a setup of four lattice books of 65,535
// dimensions (three in every other link, so that no link's headers are the last's) and one page of
// a silent packet and one of 48,000 bytes. The weighing has the codec read every link's setup, which
// passes over each book's dimensions: some 10 steps a byte of the chain, where the bound is 16.
// Its length is every link's 128 samples.
inline std::vector<uint8_t> SlowToWeighStream() {
    const RealHeaders real = RealMonoHeaders();
    std::vector<uint8_t> links[2];
    for (int k = 0; k < 2; ++k) {
        const std::vector<uint8_t> setup = SetupOfBooks(4 - k, [](VorbisWriter& w) { LatticeBook(w, 3, 65535, 1); });
        std::vector<uint8_t> body = real.comment;
        body.insert(body.end(), setup.begin(), setup.end());
        links[k] = real.firstPage;
        AppendPage(links[k], 6, 1, 0, false, LacingOf({real.comment.size(), setup.size()}), body);
        AppendPage(links[k], 6, 2, 128, true, LacingOf({1, 48000}), std::vector<uint8_t>(48001, 0));
    }
    constexpr size_t kLinks = 1211;
    std::vector<uint8_t> out;
    out.reserve(kLinks * links[0].size());
    for (size_t i = 0; i < kLinks; ++i) out.insert(out.end(), links[i % 2].begin(), links[i % 2].end());
    return out;
}

}  // namespace audiotest
