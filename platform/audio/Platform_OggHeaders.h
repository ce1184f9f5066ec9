// The header packets the Vorbis file library reads when it opens a stream,
// handed over by the Ogg library's own sync and stream layers, for every link
// of a chained stream. The file library finds a chained stream's links by
// bisecting the bytes it is shown (the pages, below) from any offset, so the
// links weighed here are those that start at any page it could find there (a
// page starting at any byte, a page inside another's body among them): every
// page whose beginning-of-stream flag is set is a place its reading of a
// link's headers may start, and from each its reading is followed as the
// library follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/audio/Platform_OggPageMap.h"

// The three header packets of one link, as the library's reading of them took
// them: the identification, comment and setup headers (the library checks
// their types and order itself, and refuses the link when they are wrong).
struct OggLinkHeaders {
    uint64_t identificationPage = 0;  // where the page of the first packet starts: one link, however it was reached
    std::vector<uint8_t> packets[3];
};

// Takes one link's headers; false stops the scan.
using OggLinkVisit = std::function<bool(const OggLinkHeaders&)>;

enum class OggHeaderScan {
    Read,       // every link that could be read was handed over
    TooCostly,  // finding them took past the bound (below): the bytes are refused
    // A link begins on a page inside the bytes of a page that a reading from
    // the start takes: only the library's bisection of a chain finds it, and
    // its opening of such bytes may not end. No encoder writes one: refused.
    HiddenLink,
    Stopped,  // the visitor asked for no more links
};

// Hands each link whose three header packets the library could read from what it is shown of the
// `length` bytes to `visit`, once for each page its identification header starts on, in the order of
// those pages. The library is shown the pages a reading in order finds, one after another
// (platform/audio/Platform_OggPageMap.h): `pages` gets that view before the first link is visited,
// and the links are those the library can find in it, from a page starting at any of its bytes (a
// capture pattern inside a page, or one whose header runs on into the next page, among them). The
// scan stops at a hidden link (above), and when `visit` answers false (a weighing that has seen
// enough). Following the readings (and one reading of every page in order) is bounded by 8 times the
// view's bytes and 8 MiB read by the sync layer in all (an honest stream reads each header page once
// or twice); past it the scan stops with TooCostly. Each byte is read once in large blocks for the
// pages and the capture patterns; only the readings of links read again.
OggHeaderScan OggHeaders_EveryLink(uint64_t length, const OggByteReader& read, const OggLinkVisit& visit,
                                   OggPageMap& pages);
OggHeaderScan OggHeaders_EveryLinkInMemory(const uint8_t* bytes, size_t length, const OggLinkVisit& visit,
                                           OggPageMap& pages);
