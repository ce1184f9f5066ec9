// Bytes of an Ogg stream read at an offset (a file through its handle, or bytes in memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Up to `count` bytes at `offset` into `out`: the number read (0 at the end, or short where a read fails).
using OggByteReader = std::function<size_t(uint64_t offset, uint8_t* out, size_t count)>;
