#include "core/Text_Search.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// The first place at or after `from` where a needle of 2 to
// TEXT_FILTER_MOST_BYTES bytes starts: sixteen places a step, those whose
// first and last bytes are the needle's compared in full. `onMatch(at)`
// answers whether to go on (counting) or stop.
template <typename OnMatch>
void FilterSearch(const char* text, size_t n, const char* needle, size_t m, size_t from, OnMatch&& onMatch) {
    if (m > n || from > n - m) return;
    const size_t lastStart = n - m;  // the last place a match may start
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[m - 1]);
    size_t i = from;
    // Sixteen starts a step while the block of last bytes lies in the text.
    for (; i + 16 <= lastStart + 1; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
        uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        for (; hits != 0; hits &= hits - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(hits));
            if (std::memcmp(text + at + 1, needle + 1, m - 2) == 0 && !onMatch(at)) return;
        }
    }
    for (; i <= lastStart; ++i)
        if (text[i] == needle[0] && text[i + m - 1] == needle[m - 1] && std::memcmp(text + i + 1, needle + 1, m - 2) == 0 &&
            !onMatch(i))
            return;
}

}  // namespace

TextBytesFinder::TextBytesFinder(const char* needle, size_t length) : needle_(needle), m_(length) {
    if (m_ > TEXT_FILTER_MOST_BYTES) pattern_ = new TextPattern<uint8_t>(reinterpret_cast<const uint8_t*>(needle), m_);
}

TextBytesFinder::~TextBytesFinder() { delete pattern_; }

size_t TextBytesFinder::Find(const char* text, size_t n, size_t from) const {
    if (from > n) return TEXT_NOT_FOUND;
    if (m_ == 0) return from;
    if (m_ == 1) {
        const void* hit = std::memchr(text + from, needle_[0], n - from);
        return hit == nullptr ? TEXT_NOT_FOUND : static_cast<size_t>(static_cast<const char*>(hit) - text);
    }
    if (pattern_ != nullptr) {
        TextUnits<uint8_t> units{reinterpret_cast<const uint8_t*>(text), n};
        return pattern_->Find(units, from);
    }
    size_t found = TEXT_NOT_FOUND;
    FilterSearch(text, n, needle_, m_, from, [&found](size_t at) {
        found = at;
        return false;
    });
    return found;
}

size_t TextBytesFinder::Count(const char* text, size_t n) const {
    if (m_ == 0) return 0;
    size_t count = 0;
    if (m_ == 1) {
        for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, needle_[0], static_cast<size_t>(text + n - p)))) != nullptr; ++p)
            ++count;
        return count;
    }
    if (pattern_ != nullptr) {
        TextUnits<uint8_t> units{reinterpret_cast<const uint8_t*>(text), n};
        pattern_->Search(units, 0, [&count](size_t) {
            ++count;
            return TextMatchThen::Overlapping;
        });
        return count;
    }
    FilterSearch(text, n, needle_, m_, 0, [&count](size_t) {
        ++count;
        return true;
    });
    return count;
}

size_t Text_FindBytes(const char* text, size_t n, const char* needle, size_t m, size_t from) {
    return TextBytesFinder(needle, m).Find(text, n, from);
}
