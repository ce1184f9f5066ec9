// The header packets the Vorbis file library reads when it opens a stream,
// handed over by the Ogg library's own sync and stream layers, for every link
// of a chained stream. The file library finds a chained stream's links by
// bisecting the bytes from any offset, so the links weighed here are those
// that start at any page it could find (a page starting at any byte, a page
// inside another's body among them): every page whose beginning-of-stream flag
// is set is a place its reading of a link's headers may start, and from each
// its reading is followed as the library follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The three header packets of one link, as the library's reading of them took
// them: the identification, comment and setup headers (the library checks
// their types and order itself, and refuses the link when they are wrong).
struct OggLinkHeaders {
    uint64_t identificationPage = 0;  // where the page of the first packet starts: one link, however it was reached
    std::vector<uint8_t> packets[3];
};

// Bytes of a stream at an offset: up to `count` of them into `out`, the number read (0 at the end).
using OggByteReader = std::function<size_t(uint64_t offset, uint8_t* out, size_t count)>;

// Takes one link's headers; false stops the scan.
using OggLinkVisit = std::function<bool(const OggLinkHeaders&)>;

// The pages a reading from the first byte to the last finds.
struct OggPageSpan {
    uint64_t pagesEnd = 0;    // where the last one ends (0 when there is none)
    uint64_t largestGap = 0;  // the most bytes that are no page between two of them
};

enum class OggHeaderScan {
    Read,       // every link that could be read was handed over
    TooCostly,  // finding them took past the bound (below): the bytes are refused
    // A link begins on a page inside the bytes of a page that a reading from
    // the start takes: only the library's bisection of a chain finds it, and
    // its opening of such bytes may not end. No encoder writes one: refused.
    HiddenLink,
    Stopped,  // the visitor asked for no more links
};

// Hands each link whose three header packets the library could read from the
// `length` bytes to `visit`, once for each page its identification header
// starts on, in the order of those pages; the scan stops at a hidden link
// (above), and when `visit` answers false (a weighing that has seen enough). Following the readings
// (and one reading of every page in order) is bounded by 8 times the bytes and 8 MiB
// read by the sync layer in all (an honest stream reads each header page once
// or twice); past it the scan stops with TooCostly. `pages`, when given, gets
// what the reading in order found of the pages (below).
OggHeaderScan OggHeaders_EveryLink(uint64_t length, const OggByteReader& read,
                                   const OggLinkVisit& visit,
                                   OggPageSpan* pages = nullptr);
OggHeaderScan OggHeaders_EveryLinkInMemory(const uint8_t* bytes, size_t length,
                                           const OggLinkVisit& visit,
                                           OggPageSpan* pages = nullptr);
// The same over a file; false when it cannot be opened for reading (its size in `fileBytes`).
bool OggHeaders_EveryLinkInFile(const std::string& path, OggHeaderScan& scan, uint64_t& fileBytes,
                                const OggLinkVisit& visit,
                                OggPageSpan* pages = nullptr);
