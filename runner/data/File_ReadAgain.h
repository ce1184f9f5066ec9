// Bytes of a file that the program holds in memory, handed back to the system while nothing reads
// them and read from the file again when something does: the encoded texture pages of a container
// read from its file, which only a device made again decodes once the pages are on the device.
#pragma once

#include <cstddef>
#include <cstdint>

// Gives back the pages of [bytes, bytes + size), the bytes found at `offset` of the file at `path`,
// which must hold them now; the file as it is now (which file, its size and time) is noted.
void FileBytes_Drop(uint8_t* bytes, size_t size, const char* path, uint64_t offset);
// Before [bytes, bytes + size) is read: where it overlaps dropped bytes, they are read from their
// file again. False when the file no longer holds them (changed or replaced since, gone, short): a
// message says so and those bytes read as zeros.
bool FileBytes_Ensure(const void* bytes, size_t size);
// Forgets what was dropped inside [block, block + size), a block about to be freed.
void FileBytes_Forget(const void* block, size_t size);
