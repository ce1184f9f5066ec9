// The pages of Ogg bytes as the Ogg library's sync layer takes them (`ogg_sync_pageseek`), found at
// the speed of the bytes: a page where the capture pattern "OggS" starts a header of 27 bytes and a
// segment table, the whole page is present and its checksum is right; anything else is passed over
// to the next capture pattern. The sync layer compares each byte with the pattern in turn and checks
// a checksum a byte at a time; here the pattern is searched sixteen (or sixty-four) bytes at a time
// and the checksum folded with the processor's carry-less multiply (a table over sixteen bytes a step
// where it has none), a page's bytes searched for a stream's beginning as they are folded where the
// processor has 512-bit registers. The pages found are exactly those the sync layer finds reading the bytes from the first to
// the last (its reading stops, as here, at a page that the bytes end inside). The sync layer sums
// again every page a false capture pattern claims, as far as 65 KB at each one; here a false
// candidate costs a few steps whatever length it claims (the bytes under it summed once for all the
// candidates there): its checksum follows from checksums running over the bytes, from a few
// products where all its bytes repeat, or from the candidate's before it where capture patterns
// repeat every few bytes (there each candidate is tested by one carry-less multiply, none waiting
// on another, and those whose headers the run ends inside are checked together).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/audio/Platform_OggBytes.h"

// The checksum of a page of `length` bytes, its own checksum field (bytes 22 to 25) read as zeros:
// CRC-32 of the polynomial 0x04C11DB7, unreflected, from 0 (a page is whole when it equals the field,
// read little-endian).
uint32_t OggPages_Checksum(const uint8_t* page, size_t length);
// The same by a table, sixteen bytes a step: the checksum where the processor has no carry-less multiply.
uint32_t OggPages_TableChecksum(const uint8_t* page, size_t length);

// The first capture pattern "OggS" at or after `from` whose four bytes lie before `end`; null when none.
const uint8_t* OggPages_FindCapture(const uint8_t* from, const uint8_t* end);

// The first capture pattern at or after `from` whose flags (the sixth byte, before `end`) say a stream
// begins there; null when none.
const uint8_t* OggPages_FindBeginning(const uint8_t* from, const uint8_t* end);

// The roads taken, the widest the processor has by default: tests narrow them to prove each road
// on a processor that has them all. Widest: 512-bit folding and 64-byte searches; Folded128: 128-bit
// folding and 16-byte searches; Table: the table checksum (and the 16-byte searches where x86 has them).
enum class OggPagesRoads { Table, Folded128, Widest };
void OggPages_AllowRoads(OggPagesRoads roads);

// Takes each page found: its bytes (valid during the call only), where it starts, and whether it is
// known quiet: no capture pattern whose flags say a stream begins lies in it after its first byte
// (found while its checksum was folded; false when not known). False ends the reading.
using OggPageVisit = std::function<bool(const uint8_t* page, size_t length, uint64_t at, bool quiet)>;

// Hands over, in order, every page the sync layer finds reading the `length` bytes from the first to
// the last, each byte read once through `read` in large blocks (a read that comes short ends the
// bytes there). False when `visit` ended the reading.
bool OggPages_InOrder(uint64_t length, const OggByteReader& read, const OggPageVisit& visit);
// The same over bytes in memory, read where they are. With `giveUp`, they are read a block at a time
// as a file's are, and it is asked before each block: once it answers true the reading ends there
// (false, as when `visit` ends it).
bool OggPages_InOrderInMemory(const uint8_t* bytes, size_t length, const OggPageVisit& visit,
                              const std::function<bool()>& giveUp = nullptr);
