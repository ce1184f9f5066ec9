/*
 * Reads and writes binary data in a memory block through one moving position, and builds
 * hexadecimal text, byte unscrambling and zlib inflation on top of that. Reads stop at the end of
 * the block, while writes go through Reserve, which enlarges it. A stream either owns its block or
 * is a view that borrows another stream's, and the m_View flag decides whether the block may be
 * freed or resized. ZDecompressStream joins the parts: it lays a view over a compressed frame and
 * inflates it into a new stream.
 */
#include "core/ByteStream.h"

#include <zlib.h>

#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"

// One pair of tables serves all streams, and each ByteStream_BuildPermutation call overwrites it,
// so the contents fit only the last seed.
uint8_t g_ByteStreamForward[256];
uint8_t g_ByteStreamInverse[256];

namespace {

constexpr int32_t INFLATE_CHUNK = 16384;

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

voidpf ZAlloc(voidpf, uInt items, uInt size) {
    // Widened before multiplying, so the product is not cut to 32 bits.
    return MEMORY_ALLOC_CLEAR(static_cast<size_t>(items) * size);
}

void ZFree(voidpf, voidpf block) { MemoryManager::Free(block); }

}  // namespace

ByteStream::ByteStream(int64_t n) {
    int32_t size = static_cast<int32_t>(n);
    if (size > 0) {
        m_Data = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(static_cast<size_t>(size)));
        m_Size = size;
    }
}

ByteStream::~ByteStream() { ReleaseData(); }

// Leaves m_View and m_Position alone; a caller that reuses the stream sets them itself.
void ByteStream::ReleaseData() {
    if (!m_View && m_Data != nullptr) MemoryManager::Free(m_Data);
    m_Data = nullptr;
    m_Size = 0;
}

// Does not clamp: the position may lie before the start or past the end, and the read and write
// functions check it when they use it. An unknown origin changes nothing.
int64_t ByteStream::Seek(int64_t offset, int origin) {
    switch (origin) {
        case 0: m_Position = offset; break;
        case 1: m_Position = m_Position + offset; break;
        case 2: m_Position = m_Size + offset; break;
        default: break;
    }
    return m_Position;
}

void ByteStream::Free() {
    if (m_View) return;
    ReleaseData();
}

// Only for streams made with new.
void ByteStream::Delete() { delete this; }

// Gives what is there and returns that count: with size 10 and position 7, a request for 5 copies
// 3 bytes and ends at 10. A negative n reads nothing.
int32_t ByteStream::Read(void* buffer, int32_t n) {
    if (buffer == nullptr) return 0;
    int32_t position = Position32();
    // A position sought before the start has nothing to read (never read before the block).
    if (position < 0) return 0;
    int32_t k = Size32() - position;
    if (n < k) k = n;
    if (k <= 0) return 0;
    std::memcpy(buffer, m_Data + position, static_cast<size_t>(k));
    m_Position = position + k;
    return k;
}

// Reads an n-byte value; bytes the stream does not have read as 0.
void ByteStream::ReadFixed(void* out, int32_t n) {
    std::memset(out, 0, static_cast<size_t>(n));
    int32_t position = Position32();
    if (position < 0 || position >= Size32()) return;
    int32_t available = Size32() - position;
    std::memcpy(out, m_Data + position, static_cast<size_t>(available < n ? available : n));
    // Moves on by the full n even when fewer bytes were left: size 6, position 4 and n 4 copy two
    // bytes, zero the other two and end at 8.
    m_Position = static_cast<int64_t>(position) + n;
}

int32_t ByteStream::ReadInt32() {
    uint8_t b[4];
    ReadFixed(b, 4);
    // Built by shifts, so the stream is little-endian on whatever machine runs it: bytes 10 27 00
    // 00 in hexadecimal give 10000.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

int64_t ByteStream::ReadInt64() {
    uint8_t b[8];
    ReadFixed(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return static_cast<int64_t>(v);
}

double ByteStream::ReadReal() {
    int64_t bits = ReadInt64();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Returns null, not empty text, for a length of 0 or less, so an empty string written by
// WriteString comes back as null. Otherwise the caller owns the block. The extra zeroed byte ends
// the text.
char* ByteStream::ReadString() {
    int32_t length = ReadInt32();
    if (length <= 0) return nullptr;
    // The block never needs to be larger than what remains: the text would end
    // at the first missing byte anyway, and a corrupt length cannot ask for gigabytes.
    int32_t position = Position32();
    int32_t remaining = position >= 0 && position < Size32() ? Size32() - position : 0;
    int32_t wanted = length < remaining ? length : remaining;
    char* text = static_cast<char*>(MEMORY_ALLOC_CLEAR(static_cast<size_t>(wanted) + 1));
    Read(text, wanted);
    return text;
}

// Makes room for n bytes at the position, at least doubling the block so that many small writes do
// not each resize it. Size 100, position 90 and n 20 need 110 bytes and get 200. The spare tail
// counts in m_Size, so after writing it is the position, not the size, that marks the end of the
// data.
bool ByteStream::Reserve(int32_t n) {
    int32_t position = Position32();
    if (position < 0) return false;
    if (static_cast<int64_t>(Size32()) - position >= n) return true;
    // A view must not move or resize the block it borrows.
    if (m_View) return false;
    uint64_t doubled = 2ull * static_cast<uint32_t>(Size32());
    uint64_t needed = static_cast<uint64_t>(position) + static_cast<uint64_t>(n);
    uint64_t newSize = needed >= doubled ? needed : doubled;
    // Sizes must fit a signed 32-bit number: doubling is cut to that limit, and only a real need
    // beyond it fails.
    if (newSize > 0x7FFFFFFFull) {
        if (needed > 0x7FFFFFFFull) return false;
        newSize = 0x7FFFFFFFull;
    }
    MEMORY_SETLENGTH(&m_Data, static_cast<size_t>(newSize));
    if (m_Data == nullptr) return false;
    m_Size = static_cast<int64_t>(newSize);
    return true;
}

// All or nothing: the result is n or 0, never a part.
int32_t ByteStream::Write(const void* bytes, int32_t n) {
    if (bytes == nullptr || n <= 0) return 0;
    if (!Reserve(n)) return 0;
    int32_t position = Position32();
    std::memcpy(m_Data + position, bytes, static_cast<size_t>(n));
    m_Position = static_cast<int64_t>(position) + n;
    return n;
}

void ByteStream::WriteInt32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                    static_cast<uint8_t>(u >> 24)};
    Write(b, 4);
}

void ByteStream::WriteInt64(int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
    Write(b, 8);
}

void ByteStream::WriteReal(double x) {
    int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    WriteInt64(bits);
}

void ByteStream::WriteString(const char* text) {
    int32_t length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    WriteInt32(length);
    Write(text, length);
}

// Converts the bytes before the position, not the whole block, and returns the count of bytes, not
// of characters. Bytes 0A and FF give "0AFF" and 2. The caller owns the text.
int32_t ByteStream::ToHex(char** output) const {
    static const char digits[] = "0123456789ABCDEF";
    int32_t count = Position32();
    if (count > Size32()) count = Size32();  // a position sought past the end has no bytes behind it
    if (count <= 0) {
        *output = nullptr;
        return 0;
    }
    char* text = static_cast<char*>(MEMORY_ALLOC(static_cast<size_t>(count) * 2 + 1));
    for (int32_t i = 0; i < count; ++i) {
        text[2 * i] = digits[m_Data[i] >> 4];
        text[2 * i + 1] = digits[m_Data[i] & 15];
    }
    text[2 * static_cast<size_t>(count)] = 0;
    *output = text;
    return count;
}

// Counts the valid pairs first to size the block, then decodes them. "4G7F" drops the pair "4G"
// and yields the one byte 7F; an odd last character is ignored. Empty text leaves the stream as it
// was.
void ByteStream::FromHex(const char* text) {
    if (text == nullptr || *text == 0) return;
    size_t length = std::strlen(text);
    size_t pairs = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        if (HexValue(text[i]) >= 0 && HexValue(text[i + 1]) >= 0) ++pairs;
    if (pairs > 0x7FFFFFFFu) pairs = 0x7FFFFFFFu;

    ReleaseData();
    // Cleared only after ReleaseData, which needs the old flag to know that a borrowed block is
    // not its own to free.
    m_View = false;
    if (pairs > 0) m_Data = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(pairs));
    m_Size = static_cast<int64_t>(pairs);
    m_Position = 0;
    // Only the pairs that are hexadecimal make bytes, in order, so a stray
    // character never turns into a byte the text does not spell.
    size_t k = 0;
    for (size_t i = 0; i + 1 < length && k < pairs; i += 2) {
        int high = HexValue(text[i]);
        int low = HexValue(text[i + 1]);
        if (high >= 0 && low >= 0) m_Data[k++] = static_cast<uint8_t>((high << 4) | low);
    }
}

// Length 0 means the whole source from its start, copied even when a view is asked for. Otherwise
// bytes are taken from the source's position, which moves past them. A view points straight into
// the source's block, so the source must outlive it and must not grow meanwhile. Either way this
// stream ends up behind the bytes taken, and a reader has to rewind it first.
int32_t ByteStream::InitView(ByteStream* source, int32_t length, bool view) {
    if (length == 0) {
        m_View = false;
        int32_t whole = source->Size32();
        if (whole > 0) Write(source->m_Data, whole);
        source->m_Position = whole;
        return whole < 0 ? 0 : whole;
    }
    // Only bytes that lie inside the source can be taken.
    int32_t position = source->Position32();
    int32_t available = position >= 0 && position < source->Size32() ? source->Size32() - position : 0;
    int32_t taken = length < 0 ? 0 : (length < available ? length : available);
    if (view) {
        ReleaseData();
        m_View = true;
        m_Data = taken > 0 ? source->m_Data + position : nullptr;
        m_Size = taken;
        m_Position = taken;
    } else {
        m_View = false;
        if (taken > 0) Write(source->m_Data + position, taken);
    }
    source->m_Position = static_cast<int64_t>(position) + taken;
    return taken;
}

// Starts from the identity and swaps neighbours 1024 times, so the table stays a permutation and
// has an inverse. Unsigned arithmetic wraps by design. With seed 0 the counter goes 1, 2, 3, and
// the first swap is of entries 2 and 3.
void ByteStream_BuildPermutation(int32_t seed) {
    uint32_t s = static_cast<uint32_t>(seed);
    for (int i = 0; i < 256; ++i) g_ByteStreamForward[i] = static_cast<uint8_t>(i);
    uint32_t counter = s * 2654435761u;
    uint32_t step = (s >> 8) * 2u + 1u;
    for (int e = 0; e < 1024; ++e) {
        counter += step;
        // Gives 1 to 254, so at + 1 stays within the table and entry 0 never moves: a zero byte
        // maps to itself.
        uint32_t at = 1 + counter % 254;
        uint8_t t = g_ByteStreamForward[at];
        g_ByteStreamForward[at] = g_ByteStreamForward[at + 1];
        g_ByteStreamForward[at + 1] = t;
    }
    for (int i = 0; i < 256; ++i) g_ByteStreamInverse[g_ByteStreamForward[i]] = static_cast<uint8_t>(i);
}

// Works in place, so on a view it changes the source's bytes. A length below 1 means up to the
// end. The end is counted from the start as given: start -4 with length 10 touches bytes 0 to 5.
void ByteStream::Unscramble(int32_t seed, int32_t start, int32_t length) {
    ByteStream_BuildPermutation(seed);
    if (length < 1) length = Size32() - start;
    // Only the part of the range that lies inside the block is touched.
    int64_t from = start < 0 ? 0 : start;
    int64_t to = static_cast<int64_t>(start) + length;
    if (to > Size32()) to = Size32();
    for (int64_t i = from; i < to; ++i) m_Data[i] = g_ByteStreamInverse[m_Data[i]];
}

// Returns 0 only when the zlib stream reached its end, so input that runs out early is a data
// error. After a failure the destination may already hold part of the output.
int ByteStream_Inflate(ByteStream* source, ByteStream* destination) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    int status = inflateInit(&zs);
    if (status != Z_OK) return status;

    uint8_t in[INFLATE_CHUNK];
    uint8_t out[INFLATE_CHUNK];
    do {
        int32_t got = source->Read(in, INFLATE_CHUNK);
        if (got <= 0) break;
        zs.next_in = in;
        zs.avail_in = static_cast<uInt>(got);
        // A full output buffer may mean more is waiting inside zlib, so it is drained before the
        // next input is read.
        do {
            zs.next_out = out;
            zs.avail_out = INFLATE_CHUNK;
            status = inflate(&zs, Z_NO_FLUSH);
            if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
            if (status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR) {
                inflateEnd(&zs);
                return status;
            }
            int32_t produced = INFLATE_CHUNK - static_cast<int32_t>(zs.avail_out);
            if (produced > 0 && destination->Write(out, produced) < produced) {
                inflateEnd(&zs);
                return -1;
            }
        } while (zs.avail_out == 0 && status != Z_STREAM_END);
    } while (status != Z_STREAM_END);

    inflateEnd(&zs);
    return status == Z_STREAM_END ? 0 : Z_DATA_ERROR;
}

// Expects a 32-bit length followed by that many compressed bytes. The source moves past the frame
// even if inflating fails, and the caller owns the result.
ByteStream* ZDecompressStream(ByteStream* source) {
    int32_t length = 0;
    if (source->Position() >= 0 && source->Position() < source->Size()) length = source->ReadInt32();
    if (dbg_csol) dbg_csol->Output("ZDecompressStream %d\n", length);
    // An empty or negative frame has nothing to inflate (and a zero length
    // would make the view copy the whole source).
    if (length <= 0) return nullptr;

    ByteStream* result = new ByteStream();
    ByteStream* view = new ByteStream();
    view->InitView(source, length, true);
    // InitView leaves the view at its end, where there would be nothing to read.
    view->SetPosition(0);
    int status = ByteStream_Inflate(view, result);
    view->Delete();
    if (status != 0) {
        result->Delete();
        return nullptr;
    }
    if (dbg_csol) dbg_csol->Output("Done ZDecompressStream\n");
    result->SetPosition(0);
    return result;
}
