// What Ogg Vorbis bytes can make, read from the bytes before the decoding
// library is given them: the samples their packets can give, and the tables
// the library builds from the codebooks of the setup header.
#pragma once

#include <cstddef>
#include <cstdint>

// The most bytes of 16-bit samples the bytes can decode to, whatever their
// granule positions claim: half the largest long block named for each packet
// present, times the bytes of a frame.
int64_t OggBounds_MostDecodedBytes(const uint8_t* bytes, size_t length);

// The bytes the decoding library sets aside for the codebooks of the setup
// header (code lengths, decode tables, and each used entry's vector of
// dimension floats, which a book of a few bytes can make 64 MiB) and for its
// residues (partitions^dimension vectors of the phrase book's dimension, a
// megabyte or more from a book of a few kilobytes, for each of up to 64
// residues): their sum over every book and residue; 2^62 for a book of more than 2^17 used entries, for each
// of which the library takes 8 bytes of its thread's stack. The books read
// so far when the headers do not read as the library reads them (it then
// refuses the stream itself), 0 when they are not all in the bytes;
// `complete` says whether the setup header was found whole.
int64_t OggBounds_SetupTableBytes(const uint8_t* bytes, size_t length, bool* complete = nullptr);

// Whether the library's codebook tables fit what a stream of `fileBytes`
// bytes may cost: 256 bytes a byte of the file, and 16 MiB.
bool OggBounds_SetupFits(int64_t tableBytes, int64_t fileBytes);
