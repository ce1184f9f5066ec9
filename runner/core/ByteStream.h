// The runner's growable in-memory byte stream.
//
// One position serves reading and writing; writers treat the position as the
// length of what they wrote, readers treat the size as the end. Multi-byte
// values are little-endian. Growing zero-fills, so bytes past the last write
// read as 0. Size and position are kept in 64-bit fields but computed on
// their low 32 bits, so a stream holds less than 2^31 bytes.
#pragma once

#include <cstdint>

class ByteStream {
public:
    bool m_View = false;      // the data belongs to another stream; never freed here
    int64_t m_Size = 0;       // bytes in the block: capacity for writing, end for reading
    int64_t m_Position = 0;
    uint8_t* m_Data = nullptr;  // memory-manager block, or null when size is 0

    ByteStream() = default;
    explicit ByteStream(int64_t n);
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    uint8_t* Data() const { return m_Data; }
    int64_t Position() const { return m_Position; }
    int64_t Size() const { return m_Size; }
    void SetPosition(int64_t p) { m_Position = p; }
    // origin 0: from the start, 1: from the position, 2: from the end; others leave it.
    int64_t Seek(int64_t offset, int origin);
    // Drops owned data (size 0); the position stays.
    void Free();
    // Frees owned data and destroys a stream made with new.
    void Delete();

    int32_t Read(void* buffer, int32_t n);
    int32_t ReadBytes(void* buffer, int32_t n) { return Read(buffer, n); }
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadReal();
    // A new zero-terminated memory-manager text after a 32-bit length; null for length 0.
    char* ReadString();

    int32_t Write(const void* bytes, int32_t n);
    void WriteInt32(int32_t v);
    void WriteInt64(int64_t v);
    void WriteReal(double x);
    // 32-bit byte length then the bytes, no terminator.
    void WriteString(const char* text);

    // The bytes written so far (the first position bytes) as upper-case
    // hexadecimal text in a new memory-manager block; null when none.
    int32_t ToHex(char** output) const;
    // Replaces the bytes by those the text spells; the position becomes 0.
    void FromHex(const char* text);

    // Takes length bytes at the source's position: as a view on them, or as an
    // appended copy; length 0 copies the whole source. Answers the bytes taken.
    int32_t InitView(ByteStream* source, int32_t length, bool view);

    // Replaces the bytes by a file's contents less its first skip bytes: from
    // the save area when it holds the file, else from the program area; the
    // position stays. A file in neither area leaves the stream empty.
    // Defined by the data layer (data/ByteStream_File.cpp), which owns the file areas.
    void LoadFile(const char* name, int32_t skip);

    // Replaces bytes start .. start + length - 1 (to the end for length < 1)
    // by their entries in the inverse permutation of the seed.
    void Unscramble(int32_t seed, int32_t start, int32_t length);

private:
    int32_t Size32() const { return static_cast<int32_t>(m_Size); }
    int32_t Position32() const { return static_cast<int32_t>(m_Position); }
    bool Reserve(int32_t n);
    void ReadFixed(void* out, int32_t n);
    void ReleaseData();
};

// Inflates the zlib stream at the source's position and appends the output to
// the destination. Answers 0 at the end of the stream, else a zlib status
// (-3 also when the input ends first or a dictionary is asked for, -1 when the
// destination cannot take the output).
int ByteStream_Inflate(ByteStream* source, ByteStream* destination);
// Reads a compressed block framed by a 32-bit length at the source's position
// and answers a new stream positioned at 0 with the inflated bytes, or null.
ByteStream* ZDecompressStream(ByteStream* source);

// Fills the process-wide permutation tables for the seed: the forward table
// starts as the identity; 1024 times a counter (start seed * 2654435761,
// step (seed >> 8) * 2 + 1, both modulo 2^32) advances by its step and the
// entries at 1 + counter % 254 and the one after it are exchanged, so entry 0
// never moves; the inverse table then satisfies inverse[forward[i]] = i.
// Scrambled data is written through the forward table of the same seed.
void ByteStream_BuildPermutation(int32_t seed);
extern uint8_t g_ByteStreamForward[256];
extern uint8_t g_ByteStreamInverse[256];
