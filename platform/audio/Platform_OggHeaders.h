// The index of Ogg Vorbis bytes (platform/audio/Platform_OggIndex.h), made in one reading of them in
// order: every page the page finder hands over, and from those pages alone (never a search of the
// bytes) every link of a chain with its three header packets. A link begins at a page that begins a
// stream after pages that do not (the pages beginning streams together are one link's); its Vorbis
// stream is the first of them whose first packet is an identification header, and its comment and
// setup headers are that stream's next two packets, from its pages only (a page of another stream
// between is passed over; a hole, or a page beginning a stream, before they are read ends the
// reading, and the pages are no link). A link's samples are counted as a reading from its first
// audio page counts them: the first granule position, less the samples of the packets completed by
// then, is where they start; the granule position of its last page of the stream is where they end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/audio/Platform_OggBytes.h"
#include "platform/audio/Platform_OggIndex.h"

// The three header packets of one link, as the stream layer took them from its pages: the
// identification, comment and setup headers.
struct OggLinkHeaders {
    size_t identificationPage = 0;  // the index of the page its first packet is on
    std::vector<uint8_t> packets[3];
};

// Takes one link's headers before the codec reads them; false stops the reading (a weighing that
// has seen enough).
using OggLinkVisit = std::function<bool(const OggLinkHeaders&)>;

enum class OggHeaderScan {
    Read,     // every page was indexed, every link that could be read was handed over
    Stopped,  // the visitor asked for no more links
};

// Indexes the `length` bytes read through `read` (each byte once, in large blocks), handing each
// link to `visit` (null: every link taken) before its headers are read by the codec, whose reading
// of them (the block sizes of its modes) is kept in the link. A link whose headers the codec refuses
// is no link (its pages are the link's before); headers the same as those refused last are not read
// again, and past 16 refusals no more links are read.
OggHeaderScan OggHeaders_Index(uint64_t length, const OggByteReader& read, const OggLinkVisit& visit,
                               OggIndex& index);
// The same over bytes in memory. With `giveUp` they are read a block at a time, and the reading ends
// at the first block after it answers true (Stopped: the index is then of the pages read so far).
OggHeaderScan OggHeaders_IndexInMemory(const uint8_t* bytes, size_t length, const OggLinkVisit& visit,
                                       OggIndex& index, const std::function<bool()>& giveUp = nullptr);
