// The pages of Ogg Vorbis bytes, found once in order by the page finder (platform/audio/Platform_OggPages.h),
// and the links of a chain among them: everything the decoder (platform/audio/Platform_Ogg.h) reads,
// seeks and measures by. Each page is known by where it is, its length, serial number, granule
// position, flags and checksum, so that a page read again is known to be the same page; each link by
// its pages, its three header packets and its samples as the page granule positions count them.
// Nothing else of the bytes is ever read: the bytes between pages (holes of damage, tags, a tail of
// anything) are not pages, and no page is looked for inside another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct OggIndexPage {
    uint64_t at = 0;      // where it starts in the bytes
    uint32_t length = 0;  // header, segment table and body
    uint32_t serial = 0;
    int64_t granule = -1;
    uint32_t checksum = 0;
    uint8_t flags = 0;  // 1 continues a packet, 2 begins a stream, 4 ends it
};

// What decoding a link needs from its headers: the three packets, and what its identification
// header says. Links of one chain with the same header packets share one.
struct OggLinkCodec {
    std::vector<uint8_t> packets[3];
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t longBlock = 0;  // samples of a long block
    // The block size of an audio packet by the six bits after its type bit (0: not a valid mode).
    int32_t blockOfMode[64] = {};
    // The block size of the packet, as the codec's reading of it gives it; negative when it is no
    // audio packet (a header) or names no mode.
    long BlockSize(const uint8_t* packet, long bytes) const {
        if (bytes < 1 || (packet[0] & 1) != 0) return -1;
        const int32_t size = blockOfMode[(packet[0] >> 1) & 63];
        return size > 0 ? size : -2;
    }
};

struct OggIndexLink {
    size_t firstPage = 0;  // its first page (one beginning a stream)
    size_t dataPage = 0;   // the page after the one its setup header ends on
    size_t endPage = 0;    // one past its last page: the next link's first, or the last page's end
    uint32_t serial = 0;   // the Vorbis stream's
    std::shared_ptr<const OggLinkCodec> codec;
    // The granule position of its first sample (the samples before it are no part of it), its
    // samples, and the samples of every link before it.
    int64_t pcmOffset = 0;
    int64_t pcmLength = 0;
    int64_t pcmStart = 0;
    // Its pages of the Vorbis stream that carry a granule position, a range of OggIndex::granulePages.
    size_t granuleBegin = 0;
    size_t granuleEnd = 0;
};

struct OggIndex {
    std::vector<OggIndexPage> pages;
    std::vector<OggIndexLink> links;
    std::vector<uint32_t> granulePages;  // indices into `pages`, each link's in order
    uint64_t pageBytes = 0;              // the bytes of every page together
    size_t runs = 0;                     // stretches of pages that follow one another in the bytes

    int64_t TotalSamples() const {
        return links.empty() ? 0 : links.back().pcmStart + links.back().pcmLength;
    }
    // The link a page belongs to, or -1 for a page before the first link.
    int LinkOfPage(size_t page) const;
};
