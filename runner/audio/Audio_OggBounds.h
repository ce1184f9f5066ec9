// What Ogg Vorbis bytes can make, read from the bytes before the decoding
// library is given them: the samples their packets can give, and the tables
// the library builds from the codebooks of every link's setup header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/Platform_OggHeaders.h"

// The most bytes of 16-bit samples the `length` bytes can decode to, read by their index, whatever
// their granule positions claim: half the largest long block of any link for each packet that ends
// on an indexed page, times the bytes of the largest frame.
int64_t OggBounds_MostDecodedBytes(const uint8_t* bytes, size_t length, const OggIndex& index);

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

// The most links a chained stream may have. The links are found in the one
// reading of the pages in order, with no recursion over them; what each costs
// is its entry in the index (a hundred bytes, its header packets shared with
// the link before when they are the same) and the codec's reading of its
// headers when they differ from the link before's. An encoder's chain has a
// handful of links, a joined playlist a few hundred: the bound keeps what a
// file of many distinct links costs to index (every setup header read by the
// codec) within what the weighing of its codebooks already allows.
inline constexpr int32_t OGG_MOST_LINKS = 4096;

// The setup headers of every link of a stream, as the index of its pages
// hands them over (platform/audio/Platform_OggHeaders.h), weighed before the
// codec reads any (it reads each link's setup once the link is weighed, and
// a decoder each link's as it plays it). Every bound is of the bytes of the
// pages (`index->pageBytes`). The weighing stops at the first link past
// OGG_MOST_LINKS, and once the tables' sum passes what those bytes may cost
// (OggBounds_SetupFits, OggBounds_StepsFit): the sums are then those so far.
struct OggSetupWeight {
    int64_t tableBytes = 0;   // every link's tables together, 2^62 at most
    int64_t largestLink = 0;  // the most one link's take
    int32_t links = 0;
    bool tooManyLinks = false;  // more than OGG_MOST_LINKS links: refuse them
    int64_t dimensionSteps = 0;  // every link's, together
    bool tooSlowToRead = false;  // they pass OggBounds_StepsFit: refuse them
    // The pages a reading in order finds and the links among them (never null).
    std::shared_ptr<const OggIndex> index;
};
// `giveUp`, when given, is asked before each block of the bytes is read: once it answers true the
// weighing ends there, and its sums and index are of the bytes read so far (no answer for them).
OggSetupWeight OggBounds_WeighSetups(const uint8_t* bytes, size_t length,
                                     const std::function<bool()>& giveUp = nullptr);
// The same for `length` bytes read through `read` (a file already open).
OggSetupWeight OggBounds_WeighReadSetups(uint64_t length, const OggByteReader& read);

// Whether the library's codebook tables fit what a stream of `fileBytes`
// bytes (those of its pages) may cost: 256 bytes a byte, and 16 MiB.
bool OggBounds_SetupFits(int64_t tableBytes, int64_t fileBytes);

// Whether the library's steps over books' dimensions while it reads every
// link's setup fit what a stream of `fileBytes` bytes may cost: 16 a byte of
// the file, and 2^20 (an encoder's link takes a few hundred).
bool OggBounds_StepsFit(int64_t dimensionSteps, int64_t fileBytes);
