// The two hashes the whole runner shares.
//
// CRC-32 here deliberately omits the final inversion of the published
// algorithm: names, keys and datagrams were always hashed this way, so the
// value is the bitwise complement of the usual CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes the CRC table; called once at start-up before anything hashes. The
// table is also made on first use, so an early caller never sees it empty.
void CRC32_InitTable();
// CRC of the bytes of a NUL-terminated text; a null text hashes like the empty one.
uint32_t CRC32_String(const char* text);
uint32_t CRC32_Bytes(const void* data, size_t length);

// MurmurHash3, x86 32-bit variant, blocks read little-endian.
uint32_t MurmurHash3_x86_32(const void* data, size_t length, uint32_t seed);
// The text's bytes without the terminator, seed 0. Text-keyed maps clear the top bit themselves.
uint32_t MurmurHash3_String(const char* text);
