// The one search for a run of units inside a longer run: bytes, UTF-16 code
// units of the script's strings, or characters decoded as the runner's UTF-8
// walk decodes them. Every text search of the runner goes through it, so none
// costs more than a constant times the text's and the needle's lengths,
// whatever the two hold (a needle "aaa...ab" in a text of "a" included).
//
// The search is Crochemore and Perrin's two-way matching: the needle is cut
// once at a critical place; the right part is compared forward, the left part
// backward, and the shifts that follow a mismatch never let a unit of the text
// be compared more than a few times. A table of the needle's units (by their
// low byte) first shifts the needle past places whose last unit cannot end a
// match, which makes long needles in ordinary text skip most of it.
//
// A text is read through a small view (Has, At, Passed), so the same search
// reads a block of memory, a block read backwards, or characters decoded as
// they are reached, keeping only the needle's length of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

constexpr size_t TEXT_NOT_FOUND = ~size_t(0);

// What a search does after a match.
enum class TextMatchThen {
    Stop,         // the search ends
    Overlapping,  // the next match may start inside this one (counting)
    After,        // the next match starts after this one ends (replacing)
};

// A run of units in memory, read forward or backward (unit i of a backward
// run is unit count - 1 - i of the block).
template <typename Unit, bool Backward = false>
struct TextUnits {
    const Unit* units;
    size_t count;
    bool Has(size_t i) const { return i < count; }
    Unit At(size_t i) const { return Backward ? units[count - 1 - i] : units[i]; }
    void Passed(size_t) {}
};

// The needle, prepared once for any number of searches. It keeps a pointer
// to the needle's units, which must outlive it.
template <typename Unit>
class TextPattern {
public:
    TextPattern(const Unit* needle, size_t length) : x_(needle), m_(length) { Prepare(); }
    TextPattern(const TextPattern&) = delete;
    TextPattern& operator=(const TextPattern&) = delete;

    size_t Length() const { return m_; }

    // Reads the text from unit `from` on and calls onMatch(j) (answering a
    // TextMatchThen) at every match start j found, in order. A view has
    //   bool Has(size_t i): the text holds unit i (asked in increasing order
    //       of the window's last unit);
    //   Unit At(size_t i): unit i, for i at or after the last Passed and
    //       below the last i Has answered true for;
    //   void Passed(size_t j): no unit before j is read again.
    // An empty needle matches nowhere here (its callers answer for it).
    template <typename Text, typename OnMatch>
    void Search(Text& y, size_t from, OnMatch&& onMatch) const {
        const size_t m = m_;
        if (m == 0) return;
        size_t j = from;
        y.Passed(j);
        if (periodic_) {
            // The needle repeats its first `period_` units: after a match, or a
            // mismatch in its left part, the part of the window already known
            // to match (`memory`) is not compared again.
            size_t memory = 0;
            while (y.Has(j + m - 1)) {
                size_t shift = shift_[Low(y.At(j + m - 1))];
                if (shift > 0) {
                    // The last period holds a unit out of place: no match can
                    // start before the place past it.
                    if (memory != 0 && shift < period_) shift = m - period_;
                    memory = 0;
                    j += shift;
                    y.Passed(j);
                    continue;
                }
                size_t i = std::max(suffix_, memory);
                while (i < m && x_[i] == y.At(i + j)) ++i;
                if (i >= m) {
                    i = suffix_ - 1;  // wraps to the largest size_t when the left part is empty
                    while (memory < i + 1 && x_[i] == y.At(i + j)) --i;
                    if (i + 1 < memory + 1) {
                        const TextMatchThen then = onMatch(j);
                        if (then == TextMatchThen::Stop) return;
                        if (then == TextMatchThen::After) {
                            j += m;
                            memory = 0;
                            y.Passed(j);
                            continue;
                        }
                    }
                    j += period_;
                    memory = m - period_;
                } else {
                    j += i - suffix_ + 1;
                    memory = 0;
                }
                y.Passed(j);
            }
        } else {
            // No such repetition: every shift after a comparison of the left
            // part is at least the larger part's length.
            const size_t shiftAfterLeft = std::max(suffix_, m - suffix_) + 1;
            while (y.Has(j + m - 1)) {
                const size_t shift = shift_[Low(y.At(j + m - 1))];
                if (shift > 0) {
                    j += shift;
                    y.Passed(j);
                    continue;
                }
                size_t i = suffix_;
                while (i < m && x_[i] == y.At(i + j)) ++i;
                if (i >= m) {
                    i = suffix_ - 1;
                    while (i != ~size_t(0) && x_[i] == y.At(i + j)) --i;
                    if (i == ~size_t(0)) {
                        const TextMatchThen then = onMatch(j);
                        if (then == TextMatchThen::Stop) return;
                        j += then == TextMatchThen::After ? m : shiftAfterLeft;
                    } else {
                        j += shiftAfterLeft;
                    }
                } else {
                    j += i - suffix_ + 1;
                }
                y.Passed(j);
            }
        }
    }

    // The first match at or after `from`, or TEXT_NOT_FOUND.
    template <typename Text>
    size_t Find(Text& y, size_t from) const {
        size_t found = TEXT_NOT_FOUND;
        Search(y, from, [&found](size_t j) {
            found = j;
            return TextMatchThen::Stop;
        });
        return found;
    }

private:
    static uint8_t Low(Unit u) { return static_cast<uint8_t>(u); }

    // The critical factorization: the later of the two maximal suffixes
    // (under the unit order and its reverse) and the period of that suffix.
    void Prepare() {
        const size_t m = m_;
        // The shift that brings the needle's last unit with this low byte
        // under the window's last unit (m when none has it): the smallest
        // such shift of any unit with that low byte, so never too far.
        const size_t most = m;
        for (size_t& s : shift_) s = most;
        for (size_t i = 0; i + 1 < m; ++i) shift_[Low(x_[i])] = m - 1 - i;
        if (m > 0) shift_[Low(x_[m - 1])] = 0;

        size_t period = 1;
        const size_t forward = MaximalSuffix(false, &period);
        size_t periodReverse = 1;
        const size_t reverse = MaximalSuffix(true, &periodReverse);
        if (reverse + 1 >= forward + 1) {
            suffix_ = reverse + 1;
            period = periodReverse;
        } else {
            suffix_ = forward + 1;
        }
        period_ = period;
        // Periodic when the left part reappears one period on.
        periodic_ = suffix_ + period_ <= m && Same(x_, x_ + period_, suffix_);
    }

    // The start (less one, as a wrapping size_t) of the maximal suffix of the
    // needle under the unit order (or its reverse), and its period.
    size_t MaximalSuffix(bool reverse, size_t* period) const {
        const size_t m = m_;
        size_t maxSuffix = ~size_t(0);
        size_t j = 0, k = 1, p = 1;
        while (j + k < m) {
            const Unit a = x_[j + k];
            const Unit b = x_[maxSuffix + k];
            if (reverse ? b < a : a < b) {
                j += k;
                k = 1;
                p = j - maxSuffix;
            } else if (a == b) {
                if (k != p) {
                    ++k;
                } else {
                    j += p;
                    k = 1;
                }
            } else {
                maxSuffix = j++;
                k = p = 1;
            }
        }
        *period = p;
        return maxSuffix;
    }

    static bool Same(const Unit* a, const Unit* b, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    const Unit* x_;
    size_t m_;
    size_t suffix_ = 0;
    size_t period_ = 1;
    bool periodic_ = false;
    size_t shift_[256];
};

// Bytes: a needle of a few bytes is found by a filter on its first and last
// bytes, sixteen places a step, each candidate compared in full (a few bytes,
// so the work stays linear); a longer one by the two-way search.
class TextBytesFinder {
public:
    TextBytesFinder(const char* needle, size_t length);
    ~TextBytesFinder();
    TextBytesFinder(const TextBytesFinder&) = delete;
    TextBytesFinder& operator=(const TextBytesFinder&) = delete;

    // The first match in text[0, n) starting at or after `from`; `from` for
    // an empty needle (when from <= n); TEXT_NOT_FOUND when there is none.
    size_t Find(const char* text, size_t n, size_t from = 0) const;
    // The number of matches in text[0, n), overlapping ones included (0 for
    // an empty needle).
    size_t Count(const char* text, size_t n) const;

private:
    const char* needle_;
    size_t m_;
    TextPattern<uint8_t>* pattern_ = nullptr;  // long needles
};

// Needles of at most this many bytes take the filter (here and in the
// scans that check UTF-8 as they search): each candidate costs at most that
// many bytes compared. Longer ones take the two-way search.
constexpr size_t TEXT_FILTER_MOST_BYTES = 64;

// One search with a needle used once: TextBytesFinder(needle, m).Find(...).
size_t Text_FindBytes(const char* text, size_t n, const char* needle, size_t m, size_t from = 0);
