// Little-endian byte output with placeholders that are filled in once their target is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gamedata {

class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : m_out(out) {}

    uint32_t Pos() const { return static_cast<uint32_t>(m_out.size()); }

    void U8(uint8_t v) { m_out.push_back(v); }
    void U16(uint16_t v) { Put(&v, 2); }
    void I16(int16_t v) { Put(&v, 2); }
    void U32(uint32_t v) { Put(&v, 4); }
    void I32(int32_t v) { Put(&v, 4); }
    void U64(uint64_t v) { Put(&v, 8); }
    void F32(float v) { Put(&v, 4); }
    void Bool(bool v) { U32(v ? 1u : 0u); }
    void Bytes(const void* data, size_t n) { Put(data, n); }
    void Zeros(size_t n) { m_out.insert(m_out.end(), n, 0); }
    void Align(size_t to) {
        while (m_out.size() % to != 0) m_out.push_back(0);
    }

    // Writes a 32-bit placeholder and answers its position.
    uint32_t Slot() {
        uint32_t at = Pos();
        U32(0);
        return at;
    }
    void Patch(uint32_t at, uint32_t v) { std::memcpy(&m_out[at], &v, 4); }
    // Fills a placeholder with the current position (the offset of what is written next).
    void PatchHere(uint32_t at) { Patch(at, Pos()); }
    uint32_t Read32(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, &m_out[at], 4);
        return v;
    }

private:
    void Put(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_out.insert(m_out.end(), b, b + n);  // the host is little-endian like the container
    }
    std::vector<uint8_t>& m_out;
};

// Strings referenced from a chunk: each reference is a placeholder that later receives the offset of
// the string's bytes; the strings themselves ({u32 length, bytes, NUL}, 4-byte aligned) are written
// once each when the pool is flushed.
class StringPool {
public:
    void Ref(ByteWriter& w, const std::string& text) { m_refs.emplace_back(w.Slot(), text); }
    // A placeholder already written at `slot`.
    void RefAt(uint32_t slot, const std::string& text) { m_refs.emplace_back(slot, text); }
    void Ref(ByteWriter& w, const std::optional<std::string>& text) {
        if (text) Ref(w, *text);
        else w.U32(0);
    }
    bool Empty() const { return m_refs.empty(); }

    void Flush(ByteWriter& w) {
        std::unordered_map<std::string, uint32_t> placed;
        for (auto& [slot, text] : m_refs) {
            auto [it, added] = placed.emplace(text, 0);
            if (added) {
                w.Align(4);
                w.U32(static_cast<uint32_t>(text.size()));
                it->second = w.Pos();
                w.Bytes(text.data(), text.size());
                w.U8(0);
            }
            w.Patch(slot, it->second);
        }
        w.Align(4);
        m_refs.clear();
    }

private:
    std::vector<std::pair<uint32_t, std::string>> m_refs;
};

}  // namespace gamedata
