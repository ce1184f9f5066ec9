// The debugger link's two byte streams: a reader over one packet that never
// reads past it (a short read marks the packet bad and answers zeros), and
// the reply being built, with the encodings the debugger reads: little-endian
// fields, texts as {u32 length + 1, bytes, 0} and byte blocks padded to 4.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct DebugPacketReader {
    const uint8_t* data;
    uint32_t size;
    uint32_t at;
    bool ok = true;

    uint32_t Left() const { return ok && at <= size ? size - at : 0; }
    uint32_t U32() {
        if (Left() < 4) return ok = false, 0;
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        at += 4;
        return v;
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    uint64_t U64() {
        const uint64_t low = U32(), high = U32();
        return ok ? (high << 32 | low) : 0;
    }
    uint8_t U8() {
        if (Left() < 1) return ok = false, 0;
        return data[at++];
    }
    double F64() {
        const uint64_t bits = U64();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // A byte block {u32 length, bytes}: false (the packet marked bad) when
    // the length is more than the packet holds.
    bool Bytes(std::string& out) {
        const uint32_t length = U32();
        if (!ok || length > Left()) return ok = false;
        out.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return true;
    }
    // A counted list of entries of `entryBytes` each: the count, or 0 with
    // the packet marked bad when that many entries cannot be in the packet.
    uint32_t Count(uint32_t entryBytes) {
        const uint32_t count = U32();
        if (ok && entryBytes > 0 && count > Left() / entryBytes) ok = false;
        return ok ? count : 0;
    }
};

// The most one reply may hold: a 4096 x 4096 texture's pixels with room for
// their fields. A request that would make more is refused whole.
constexpr size_t DEBUG_MAX_REPLY = (size_t(64) << 20) + (size_t(64) << 10);

struct DebugReply {
    std::vector<uint8_t> bytes;
    size_t limit = DEBUG_MAX_REPLY;
    // Set when a field did not fit under the limit: nothing more is added and
    // the reply is not sent (the request is refused).
    bool over = false;

    explicit DebugReply(uint32_t command) { Begin(command); }
    // Whether n more bytes fit; marks the reply over when they do not.
    bool Fits(size_t n) {
        if (!over && n <= limit - bytes.size()) return true;
        return over = true, false;
    }
    // Starts again as the reply to a command: {magic, size (filled in by Finish), command}.
    void Begin(uint32_t command) {
        bytes.clear();
        over = false;
        U32(0xBE11C0DEu);
        U32(0);
        U32(command);
    }
    void Finish() {
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        std::memcpy(bytes.data() + 4, &size, 4);
    }
    size_t Position() const { return bytes.size(); }
    void Patch(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

    void Raw(const void* p, size_t n) {
        if (!Fits(n)) return;
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void U8(uint8_t v) { Raw(&v, 1); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void S32(int32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    void Text(const char* text, size_t length) {
        U32(static_cast<uint32_t>(length + 1));
        Raw(text, length);
        U8(0);
    }
    // A missing text is written as "<null>".
    void Text(const char* text) {
        if (text == nullptr) text = "<null>";
        Text(text, std::strlen(text));
    }
    void Block(const void* p, size_t n) {
        U32(static_cast<uint32_t>(n));
        Raw(p, n);
        static constexpr uint8_t kZeros[4] = {};
        Raw(kZeros, (4 - n % 4) % 4);
    }
};
