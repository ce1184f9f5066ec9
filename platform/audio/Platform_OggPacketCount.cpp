#include "platform/audio/Platform_OggPacketCount.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/Platform_OggIndex.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OGG_COUNT_X86 1
#endif

namespace {

#ifdef OGG_COUNT_X86
bool HasGroupSteps() {
    static const bool has =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
    return has;
}

// Whether the `segments` lacing values (32 or more) are all 0: empty packets only.
__attribute__((target("avx2"))) bool AllEmpty(const uint8_t* lacing, size_t segments) {
    __m256i any = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lacing + segments - 32));
    for (size_t k = 0; k + 32 < segments; k += 32)
        any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lacing + k)));
    return _mm256_testz_si256(any, any) != 0;
}
#endif

}  // namespace

void OggPacketCount::Start(const OggLinkCodec& codec, bool grouped) {
    expected_ = -1;
    unfinished_ = false;
    unfinishedFirst_ = 0;
    samples_ = 0;
    last_ = -1;
    // The tables of the block sizes counted by last are kept (the links of a chain mostly share them).
    if (made_ && groupedAsked_ == grouped && std::memcmp(blockOfMode_, codec.blockOfMode, sizeof blockOfMode_) == 0)
        return;
    made_ = true;
    groupedAsked_ = grouped;
    std::memcpy(blockOfMode_, codec.blockOfMode, sizeof blockOfMode_);
    std::memset(classBlock_, 0, sizeof classBlock_);
    std::memset(modeBits_, 0, sizeof modeBits_);
    for (int byte = 0; byte < 256; ++byte)
        blockOfByte_[byte] = (byte & 1) != 0 ? 0 : std::max(0, codec.blockOfMode[(byte >> 1) & 63]);
    // The codec's two block sizes (its identification header's, powers of two from 64): a pair of
    // packets then completes a quarter of each one's block, and a run of packets completes half of
    // every block in it less a quarter of its first and last.
    int classes = 0;
    bool fits = true;
    for (int mode = 0; mode < 64; ++mode) {
        const int32_t block = codec.blockOfMode[mode];
        if (block <= 0) continue;
        int c = 0;
        while (c < classes && classBlock_[c] != block) ++c;
        if (c == classes) {
            if (classes == 2) {
                fits = false;
                break;
            }
            classBlock_[classes++] = block;
        }
        fits = fits && block % 4 == 0;
        // A first byte's low four bits are the audio bit and the mode's low three; its next three are
        // the mode's high three: the class's bits by the low four, a bit for each high three.
        modeBits_[16 * c + 2 * (mode % 8)] |= uint8_t(1u << (mode / 8));
    }
#ifdef OGG_COUNT_X86
    grouped_ = grouped && fits && HasGroupSteps();
#else
    (void)grouped;
    (void)fits;
#endif
}

void OggPacketCount::Packet(long block) {
    if (block > 0) Count(int32_t(block));
}

void OggPacketCount::Follow(int64_t expected, int unfinishedFirst) {
    expected_ = expected;
    unfinished_ = unfinishedFirst >= 0;
    unfinishedFirst_ = uint8_t(unfinishedFirst);
}

void OggPacketCount::Page(const uint8_t* page, size_t length) {
    if (page[4] != 0) return;  // refused by the stream layer, which reads version 0 only
    const int64_t sequence = int64_t(uint32_t(page[18]) | uint32_t(page[19]) << 8 | uint32_t(page[20]) << 16 |
                                     uint32_t(page[21]) << 24);
    const size_t segments = page[26];
    const uint8_t* lacing = page + 27;
    const uint8_t* body = lacing + segments;
    const size_t bodyLength = length - 27 - segments;
    if (sequence != expected_) unfinished_ = false;  // a hole: the unfinished packet is dropped
    expected_ = sequence + 1;
    size_t k = 0, at = 0;
#ifdef OGG_COUNT_X86
    // A page of empty packets only (many a page, and such pages may be many): its first segment
    // ends the unfinished packet, if any.
    if (grouped_ && segments >= 32 && AllEmpty(lacing, segments)) {
        if (unfinished_) Count(blockOfByte_[unfinishedFirst_]);
        unfinished_ = false;
        return;
    }
#endif
    if (unfinished_ || (page[5] & 1) != 0) {
        // The segments up to the first shorter than 255 end the unfinished packet, or are dropped
        // when none is unfinished.
        bool ended = false;
        while (k < segments && !ended) {
            const uint8_t v = lacing[k++];
            at += v;
            ended = v < 255;
        }
        if (!ended) return;
        if (unfinished_) Count(blockOfByte_[unfinishedFirst_]);
        unfinished_ = false;
    }
#ifdef OGG_COUNT_X86
    if (grouped_) {
        PacketsGrouped(page, length, k, at);
        return;
    }
#endif
    Packets(lacing + k, segments - k, body + at, bodyLength - at);
}

void OggPacketCount::Packets(const uint8_t* lacing, size_t segments, const uint8_t* body, size_t bodyLength) {
    (void)bodyLength;
    bool within = false;  // within a packet of more than one segment
    uint8_t first = 0;
    size_t at = 0;
    for (size_t k = 0; k < segments; ++k) {
        const uint8_t v = lacing[k];
        if (!within) {
            if (v == 255) within = true, first = body[at];
            else if (v != 0) Count(blockOfByte_[body[at]]);  // an empty packet is no audio packet
        } else if (v < 255) {
            Count(blockOfByte_[first]);
            within = false;
        }
        at += v;
    }
    if (within) unfinished_ = true, unfinishedFirst_ = first;
}

#ifdef OGG_COUNT_X86
// The bytes of `window`'s piece `q` (its sixteen bytes from 16 q) at the lanes whose index falls in
// it, added to `firsts`: an index with its top bit set (below the piece, or made so above it) takes
// nothing.
__attribute__((target("avx2"), always_inline)) inline __m256i FromPiece(__m256i firsts, const uint8_t* window,
                                                                      __m256i index, int q) {
    const __m256i piece =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * q)));
    const __m256i in = _mm256_sub_epi8(index, _mm256_set1_epi8(char(16 * q)));
    const __m256i taken = _mm256_or_si256(in, _mm256_cmpgt_epi8(in, _mm256_set1_epi8(15)));
    return _mm256_or_si256(firsts, _mm256_shuffle_epi8(piece, taken));
}

// Thirty-two segments at a time: a group without a segment of 255 (no packet longer than 254 bytes,
// none unfinished before it) is packets of one segment each or empty ones, whose first bytes are
// taken at once (from the 256 body bytes ahead at most: a byte shuffle for each sixteen the group's
// bytes take, one at a time past them) and whose modes are looked up as bits; any other group is
// counted a packet at a time (each of its segments of 255 bytes pays for that).
__attribute__((target("avx2,popcnt,bmi"))) void OggPacketCount::PacketsGrouped(const uint8_t* page, size_t length,
                                                                             size_t k, size_t at) {
    const size_t segments = page[26];
    const uint8_t* lacing = page + 27;
    const uint8_t* body = lacing + segments;
    const uint8_t* end = page + length;
    // 32 bytes of 0xFF then 32 of 0: loaded from 32 - n, the first n lanes.
    static const uint8_t kLanes[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m256i zero = _mm256_setzero_si256(), all = _mm256_set1_epi8(char(0xFF));
    const __m256i shorterBits =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(modeBits_)));
    const __m256i longerBits =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(modeBits_ + 16)));
    const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(128), 1, 2, 4, 8, 16, 32, 64, char(128), 1, 2,
                                           4, 8, 16, 32, 64, char(128), 1, 2, 4, 8, 16, 32, 64, char(128));
    const __m256i low3 = _mm256_set1_epi8(7), fifteen = _mm256_set1_epi8(15);
    const int64_t q0 = classBlock_[0] / 4, q1 = classBlock_[1] / 4;
    int64_t samples = samples_, last = last_;
    auto count = [&](int32_t block) {
        if (block <= 0) return;
        if (last != -1) samples += (last + block) >> 2;
        last = block;
    };
    // The audio packets of groups in a row are counted together: a run of them completes half of
    // every block in it less a quarter of its first and last (and a quarter of the block before it,
    // when there was one). The run is how many of each block, its first's block and its last's.
    bool running = false;
    int64_t shorterRun = 0, longerRun = 0, runFirst = 0;
    unsigned lastShorter = 0, lastAny = 0;
    auto endRun = [&] {
        if (!running) return;
        running = false;
        const int64_t lastBlock =
            (lastShorter >> (31 - __builtin_clz(lastAny)) & 1) != 0 ? classBlock_[0] : classBlock_[1];
        samples += (last != -1 ? last / 4 : -(runFirst / 4)) - lastBlock / 4 + 2 * (shorterRun * q0 + longerRun * q1);
        last = lastBlock;
        shorterRun = longerRun = 0;
    };
    bool within = false;
    uint8_t first = 0;
    alignas(32) uint8_t tail[32];
    while (k < segments) {
        // The group's lacing values are read where they lie, or as the page's last 32 bytes (the
        // lanes before them zero: empty packets that are not there), or from a copy on a page shorter.
        size_t lanes = 32, from = 0;
        const uint8_t* group = lacing + k;
        unsigned valid = ~0u;
        __m256i v;
        if (k + 32 <= segments) {
            v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group));
        } else {
            lanes = segments - k;
            if (group + 32 > end) {
                if (length >= 32) {
                    from = size_t(group - (end - 32));
                    group = end - 32;
                } else {
                    std::memset(tail, 0, sizeof tail);
                    std::memcpy(tail, group, lanes);
                    group = tail;
                }
            }
            valid = ((1u << lanes) - 1) << from;
            v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(group)),
                                 _mm256_andnot_si256(
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLanes + 32 - from)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLanes + 32 - from - lanes))));
        }
        k += lanes;
        if (!within && _mm256_testz_si256(v, v)) continue;  // empty packets
        const unsigned full = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, all))) & valid;
        if (within || full != 0) {
            endRun();
            for (size_t j = from; j < from + lanes; ++j) {
                const uint8_t s = group[j];
                if (!within) {
                    if (s == 255) within = true, first = body[at];
                    else if (s != 0) count(blockOfByte_[body[at]]);
                } else if (s < 255) {
                    count(blockOfByte_[first]);
                    within = false;
                }
                at += s;
            }
            continue;
        }
        const unsigned filled = ~unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero))) & valid;
        const __m256i sums = _mm256_sad_epu8(v, zero);
        const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        const size_t bytes = size_t(_mm_cvtsi128_si64(halves)) + size_t(_mm_extract_epi64(halves, 1));
        __m256i firsts;
        // The sixteen-byte pieces of the body the group's bytes lie in (from its first packet's, or
        // ending at the page's end when it ends sooner): two, four, eight or sixteen of them. (An
        // index, 255 at most, less a piece's start takes the piece's bytes exactly when it is 0-15
        // modulo 256.)
        const size_t pieces = bytes <= 32 ? 2 : bytes <= 64 ? 4 : bytes <= 128 ? 8 : 16;
        if (bytes <= 256 && length >= 16 * pieces) {
            // Where each packet starts among them: the sums of the segments before it (each half of
            // the group summed, the first half's total added to the second).
            __m256i before = _mm256_add_epi8(v, _mm256_slli_si256(v, 1));
            before = _mm256_add_epi8(before, _mm256_slli_si256(before, 2));
            before = _mm256_add_epi8(before, _mm256_slli_si256(before, 4));
            before = _mm256_add_epi8(before, _mm256_slli_si256(before, 8));
            const __m256i totals = _mm256_shuffle_epi8(before, fifteen);
            before = _mm256_add_epi8(before, _mm256_permute2x128_si256(totals, totals, 0x08));
            const uint8_t* start = body + at;
            const uint8_t* window = start + 16 * pieces <= end ? start : end - 16 * pieces;
            before = _mm256_add_epi8(_mm256_sub_epi8(before, v), _mm256_set1_epi8(char(start - window)));
            // Each lane takes its byte from the piece its index falls in.
            firsts = FromPiece(zero, window, before, 0);
            firsts = FromPiece(firsts, window, before, 1);
            if (pieces > 2) {
                firsts = FromPiece(firsts, window, before, 2);
                firsts = FromPiece(firsts, window, before, 3);
                if (pieces > 4)
                    for (int q = 4; q < 8; ++q) firsts = FromPiece(firsts, window, before, q);
                if (pieces > 8)
                    for (int q = 8; q < 16; ++q) firsts = FromPiece(firsts, window, before, q);
            }
        } else {
            alignas(32) uint8_t gathered[32] = {};
            const size_t bodyLength = size_t(end - body);
            size_t a = at;
            for (size_t j = from; j < from + lanes; ++j) {
                gathered[j] = body[std::min(a, bodyLength - 1)];
                a += group[j];
            }
            firsts = _mm256_load_si256(reinterpret_cast<const __m256i*>(gathered));
        }
        at += bytes;
        // An audio packet's first bit is 0 and its mode is the six bits after: each class's bits by the
        // byte's low four bits, the bit by its next three.
        const __m256i lowFour = _mm256_and_si256(firsts, fifteen);
        const __m256i bit = _mm256_shuffle_epi8(bitOf, _mm256_and_si256(_mm256_srli_epi16(firsts, 4), low3));
        const __m256i notShorter =
            _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(shorterBits, lowFour), bit), zero);
        const __m256i notLonger =
            _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(longerBits, lowFour), bit), zero);
        const unsigned shorter = ~unsigned(_mm256_movemask_epi8(notShorter)) & filled;
        const unsigned longer = ~unsigned(_mm256_movemask_epi8(notLonger)) & filled;
        const unsigned any = shorter | longer;
        if (any == 0) continue;
        if (!running) {
            running = true;
            runFirst = (shorter >> __builtin_ctz(any) & 1) != 0 ? classBlock_[0] : classBlock_[1];
        }
        shorterRun += __builtin_popcount(shorter);
        longerRun += __builtin_popcount(longer);
        lastShorter = shorter;
        lastAny = any;
    }
    endRun();
    samples_ = samples;
    last_ = last;
    if (within) unfinished_ = true, unfinishedFirst_ = first;
}
#else
void OggPacketCount::PacketsGrouped(const uint8_t* page, size_t length, size_t k, size_t at) {
    const size_t segments = page[26];
    Packets(page + 27 + k, segments - k, page + 27 + segments + at, length - 27 - segments - at);
}
#endif
