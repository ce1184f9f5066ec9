// What Ogg Vorbis bytes can make, read from the bytes before the decoding
// library is given them: the samples their packets can give, and the tables
// the library builds from the codebooks of every link's setup header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/Platform_OggHeaders.h"

// The most bytes of 16-bit samples the `length` bytes can decode to when the
// library is shown `view` of them, whatever their granule positions claim:
// half the largest long block named for each packet present, times the bytes
// of a frame.
int64_t OggBounds_MostDecodedBytes(const uint8_t* bytes, size_t length, const OggPageMap& view);

// The bytes the decoding library sets aside for the codebooks of a setup
// header packet (code lengths, decode tables, and each used entry's vector of
// dimension floats, which a book of a few bytes can make 64 MiB) and for its
// residues (partitions^dimension vectors of the phrase book's dimension, a
// megabyte or more from a book of a few kilobytes, for each of up to 64
// residues): their sum over every book and residue; 2^62 for a book of more
// than 2^17 used entries, for each of which the library takes 8 bytes of its
// thread's stack. The books read so far when the packet does not read as the
// library reads it (it then refuses the stream itself). `dimensionSteps`,
// when given, gets the steps the library's reading of the packet takes over
// books' dimensions (a lattice book's count of its values, a residue's check
// of its phrase book: each a pass over up to 65,535 dimensions, for a few
// bytes of the packet).
int64_t OggBounds_SetupPacketTableBytes(const std::vector<uint8_t>& setup, int64_t* dimensionSteps = nullptr);

// The most links a chained stream may have. To open a seekable chain the
// file library bisects the bytes for the next link and recurses once a link
// (about 320 bytes of the opening thread's stack each in an optimised build):
// an 8 MiB stack ends past about 26,000 links. A few thousand leaves room for
// the thread's other frames, for smaller thread stacks and for builds whose
// frames are larger; an encoder's chain has a handful of links, a joined
// playlist a few hundred.
inline constexpr int32_t OGG_MOST_LINKS = 4096;

// The setup headers of every link of a stream the decoding library may read
// when it opens it (it reads every link's headers then, and keeps every
// link's books), as the Ogg library's layers hand them over
// (platform/audio/Platform_OggHeaders.h), weighed. The library is shown the
// pages only (`pages`), and every bound is of the bytes it is shown. The
// weighing stops at the first link past OGG_MOST_LINKS, and once the tables'
// sum passes what those bytes may cost (OggBounds_SetupFits,
// OggBounds_StepsFit): the sums are then those so far.
struct OggSetupWeight {
    int64_t tableBytes = 0;   // every link's tables together, 2^62 at most
    int64_t largestLink = 0;  // the most one link's take
    int32_t links = 0;
    bool tooCostly = false;  // finding the links took past the scan's bound: refuse the bytes
    bool hiddenLink = false;  // a link begins inside another page's bytes: refuse them
    bool tooManyLinks = false;  // more than OGG_MOST_LINKS links: refuse them
    int64_t dimensionSteps = 0;  // every link's, together
    bool tooSlowToRead = false;  // they pass OggBounds_StepsFit: refuse them
    // What the library is shown: the pages a reading in order finds, one after another (never null).
    std::shared_ptr<const OggPageMap> pages;
};
OggSetupWeight OggBounds_WeighSetups(const uint8_t* bytes, size_t length);
// The same for `length` bytes read through `read` (a file already open).
OggSetupWeight OggBounds_WeighReadSetups(uint64_t length, const OggByteReader& read);

// Whether the library's codebook tables fit what a stream of `fileBytes`
// bytes (those the library is shown) may cost: 256 bytes a byte, and 16 MiB.
bool OggBounds_SetupFits(int64_t tableBytes, int64_t fileBytes);

// Whether the library's steps over books' dimensions while it reads every
// link's setup fit what a stream of `fileBytes` bytes may cost: 16 a byte of
// the file, and 2^20 (an encoder's link takes a few hundred).
bool OggBounds_StepsFit(int64_t dimensionSteps, int64_t fileBytes);
