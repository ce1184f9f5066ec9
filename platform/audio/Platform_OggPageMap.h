// What the Vorbis file library is shown of Ogg bytes: the pages a reading of them in order finds
// (platform/audio/Platform_OggPages.h), one after another, the bytes between and after them left
// out. The library's reads, searches and seeks are in this view, so it never meets a byte that is no
// page: neither its backward searches for a page (64 KiB a step, reading to where they began again
// at each) nor its bisections step through a hole, a tag or a tail of anything, and a damaged file
// plays as the library plays the same pages. The map holds one run a stretch of pages that follow
// one another in the bytes (one entry a gap), so a valid file's is one run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// Bytes of a stream at an offset: up to `count` of them into `out`, the number read (0 at the end).
using OggByteReader = std::function<size_t(uint64_t offset, uint8_t* out, size_t count)>;

struct OggPageMap {
    // From `view` on the library's bytes are the underlying bytes from `bytes` on, up to the next
    // run's `view` (the last run's up to `size`).
    struct Run {
        uint64_t view = 0;
        uint64_t bytes = 0;
    };
    std::vector<Run> runs;
    uint64_t size = 0;  // the bytes the library is shown

    // Every one of `length` bytes, as they are (bytes opened unweighed).
    static OggPageMap Whole(uint64_t length) {
        OggPageMap map;
        if (length > 0) map.runs.push_back({0, 0});
        map.size = length;
        return map;
    }

    // A page of `length` bytes at `at` in the underlying bytes, after the pages added so far.
    void Add(uint64_t at, uint64_t length) {
        if (runs.empty() || End() != at) runs.push_back({size, at});
        size += length;
    }

    // Where the last page ends in the underlying bytes (0 without pages).
    uint64_t End() const { return runs.empty() ? 0 : runs.back().bytes + (size - runs.back().view); }

    // Where byte `at` of the view is in the underlying bytes, and how many bytes from there on are
    // the view's unbroken; false past the view's end. `hint` (a run index, kept by the caller between
    // calls) makes the reads of a reading in order find their run at once.
    bool Locate(uint64_t at, uint64_t& where, uint64_t& unbroken, size_t* hint = nullptr) const {
        if (at >= size || runs.empty()) return false;
        size_t r = hint != nullptr && *hint < runs.size() ? *hint : 0;
        if (!(runs[r].view <= at && (r + 1 == runs.size() || at < runs[r + 1].view))) {
            auto after = std::upper_bound(runs.begin(), runs.end(), at,
                                          [](uint64_t v, const Run& run) { return v < run.view; });
            r = size_t(after - runs.begin()) - 1;
        }
        if (hint != nullptr) *hint = r;
        const uint64_t end = r + 1 < runs.size() ? runs[r + 1].view : size;
        where = runs[r].bytes + (at - runs[r].view);
        unbroken = end - at;
        return true;
    }

    // Up to `count` bytes of the view at `at` through `read` (which reads the underlying bytes), a
    // read a run: the number read, short at the view's end or where a read comes short.
    size_t Read(const OggByteReader& read, uint64_t at, uint8_t* out, size_t count, size_t* hint = nullptr) const {
        size_t done = 0;
        uint64_t where = 0, unbroken = 0;
        while (done < count && Locate(at + done, where, unbroken, hint)) {
            const size_t piece = size_t(std::min<uint64_t>(count - done, unbroken));
            const size_t got = read(where, out + done, piece);
            done += got;
            if (got < piece) break;
        }
        return done;
    }

    // The same from bytes in memory, of which there are `length`.
    size_t Copy(const uint8_t* bytes, size_t length, uint64_t at, uint8_t* out, size_t count,
                size_t* hint = nullptr) const {
        size_t done = 0;
        uint64_t where = 0, unbroken = 0;
        while (done < count && Locate(at + done, where, unbroken, hint)) {
            const size_t piece = size_t(std::min<uint64_t>(count - done, unbroken));
            const size_t there = where < length ? size_t(std::min<uint64_t>(piece, length - where)) : 0;
            if (there > 0) std::memcpy(out + done, bytes + where, there);
            done += there;
            if (there < piece) break;
        }
        return done;
    }
};
