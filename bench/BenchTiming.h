// Side-by-side timing for the benchmark programs: each case runs our code and
// a reference doing the same work, at three sizes a factor of ten apart, and
// prints both figures per item and their ratio.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>

namespace bench {

// Seconds taken by one call of f (the best of `repeats` runs).
inline double TimeOnce(const std::function<void()>& f, int repeats = 3) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best) best = s;
    }
    return best;
}

// Times ours and the reference in turn, `repeats` rounds, keeping the best of
// each: both then meet the allocator and the caches in the same warmed state.
struct Pair {
    double ours;
    double reference;
};
// `untimed`, when given, runs before each round outside the timing (to make
// the input afresh, or to free what the previous round built).
inline Pair Compare(const std::function<void()>& ours, const std::function<void()>& reference, int repeats = 5,
                    const std::function<void()>& untimed = nullptr) {
    Pair best{1e300, 1e300};
    for (int r = 0; r < repeats; ++r) {
        if (untimed) untimed();
        const double o = TimeOnce(ours, 1);
        const double f = TimeOnce(reference, 1);
        if (o < best.ours) best.ours = o;
        if (f < best.reference) best.reference = f;
    }
    return best;
}

inline void Header(const char* title) {
    std::printf("\n%s\n%-44s %12s %14s %14s %8s\n", title, "work", "size", "ours", "reference", "ratio");
}

// Prints one line: per-item times in nanoseconds (items = the work's unit count).
inline void LinePerItem(const char* work, long size, double ours, double reference, double items) {
    const double o = ours / items * 1e9;
    const double r = reference / items * 1e9;
    std::printf("%-44s %12ld %11.2f ns %11.2f ns %8.2f\n", work, size, o, r, r > 0 ? o / r : 0.0);
    std::fflush(stdout);
}

// Prints one line as throughput (bytes per second, shown in MB/s); the ratio
// is how many times slower ours is.
inline void LineThroughput(const char* work, long size, double ours, double reference, double bytes) {
    const double o = bytes / ours / 1e6;
    const double r = bytes / reference / 1e6;
    std::printf("%-44s %12ld %9.0f MB/s %9.0f MB/s %8.2f\n", work, size, o, r, o > 0 ? r / o : 0.0);
    std::fflush(stdout);
}

// Keeps a value alive so the optimiser cannot drop the work that made it.
template <typename T>
inline void Keep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace bench
