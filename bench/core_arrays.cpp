// Arrays: filling a[i] = i one element at a time against std::vector (up to
// 1M elements, which spans 32 rows); the text of a flat array, and the release
// of a flat array and of a list nested deep (node = [i, node]).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "core/TypedValue.h"
#include "core/TypedValue_Convert.h"

namespace {

// Both sides free their array inside the timed part, so the figure covers growth, writes and
// release together.
void Fill(long n) {
    const bench::Pair t = bench::Compare([&] {
        TypedValue a = TypedValue_Undefined();
        for (long i = 0; i < n; ++i) TypedValue_SetIndexed(a, TypedValue_FromReal(static_cast<double>(i)), static_cast<int32_t>(i));
        bench::Keep(a);
        TypedValue_Free(a);
    },
        [&] {
        std::vector<double> v;
        for (long i = 0; i < n; ++i) {
            // The size is checked on every write and grown just far enough for index i, since an
            // indexed write may land past the end.
            if (static_cast<long>(v.size()) <= i) v.resize(static_cast<size_t>(i) + 1);
            v[static_cast<size_t>(i)] = static_cast<double>(i);
        }
        bench::Keep(v);
    });
    bench::LinePerItem("a[i] = i, growing from empty (per element)", n, t.ours, t.reference, static_cast<double>(n));
}

void Fill2D(long rows) {
    const bench::Pair t = bench::Compare([&] {
        TypedValue a = TypedValue_Undefined();
        // Row and column share one index: a[2, 3] is element 2 * ARRAY_ROW_LENGTH + 3. Each row
        // gets only 4 elements, so this measures opening new rows more than filling them.
        for (long r = 0; r < rows; ++r)
            for (int c = 0; c < 4; ++c)
                TypedValue_SetIndexed(a, TypedValue_FromReal(1.0), static_cast<int32_t>(r * ARRAY_ROW_LENGTH + c));
        bench::Keep(a);
        TypedValue_Free(a);
    },
        [&] {
        std::vector<std::vector<double>> v;
        for (long r = 0; r < rows; ++r) {
            v.emplace_back();
            for (int c = 0; c < 4; ++c) v.back().push_back(1.0);
        }
        bench::Keep(v);
    });
    bench::LinePerItem("a[r, c] = 1 over rows of 4 (per element)", rows, t.ours, t.reference, static_cast<double>(rows * 4));
}

void FillWhole(TypedValue& a, long n) {
    TypedValue_Reset(a);
    for (long i = 0; i < n; ++i) TypedValue_SetIndexed(a, TypedValue_FromReal(static_cast<double>(i)), static_cast<int32_t>(i));
}

// The array is built once before the timing and only read by it, so only the making of the text is
// measured.
void TextFlat(long n) {
    TypedValue a;
    FillWhole(a, n);
    const bench::Pair t = bench::Compare([&] {
        TextBuffer buffer;
        TextBuffer_Init(buffer, 256);
        TypedValue_ToText(buffer, a);
        bench::Keep(buffer);
        TextBuffer_Free(buffer);
    },
        [&] {
        // Builds the same shape of text by hand: for n = 3 it is "{ { 0,1,2 },  }".
        std::string s = "{ { ";
        char text[32];
        for (long i = 0; i < n; ++i) {
            if (i > 0) s += ',';
            std::snprintf(text, sizeof text, "%ld", i);
            s += text;
        }
        s += " },  }";
        bench::Keep(s);
    });
    bench::LinePerItem("string() of a flat array (per element)", n, t.ours, t.reference, static_cast<double>(n));
    TypedValue_Free(a);
}

// Releasing empties what is measured, so the last lambda passed to Compare fills both sides again
// outside the timed part. With n = 1000, one run releases 100 arrays, 100,000 elements in all.
void ReleaseFlat(long n) {
    constexpr int kArrays = 100;
    std::vector<TypedValue> arrays(kArrays);
    std::vector<std::vector<double>> vectors(kArrays);
    // Swapping with an empty temporary really gives the vector's memory back; clear() would keep
    // the capacity and free nothing.
    const bench::Pair t = bench::Compare([&] { for (TypedValue& a : arrays) TypedValue_Free(a); },
        [&] { for (auto& v : vectors) std::vector<double>().swap(v); }, 5,
        [&] {
        for (TypedValue& a : arrays) FillWhole(a, n);
        for (auto& v : vectors) v.assign(static_cast<size_t>(n), 1.0);
    });
    bench::LinePerItem("release of a flat array (per array)", n, t.ours, t.reference, kArrays);
}

struct ListNode {
    double value;
    std::unique_ptr<ListNode> next;
};

// One TypedValue_Free on the outermost node must release every level below it. The reference is a
// linked list of the same depth.
void ReleaseDeep(long depth) {
    TypedValue node = TypedValue_FromReal(0);
    std::unique_ptr<ListNode> head;
    // The list is unlinked from the head in a loop: each node's next is moved out before the node
    // is deleted. Dropping head in one go would instead recurse through the destructors, one level
    // of stack per node.
    const bench::Pair t = bench::Compare([&] { TypedValue_Free(node); },
        [&] {
        while (head) head = std::move(head->next);
    }, 5,
        [&] {
        node = TypedValue_FromReal(0);
        TypedValue level = TypedValue_Undefined();
        // Each turn wraps the previous node in a new two-element array, number in slot 0 and child
        // in slot 1. Depth 2 gives [1, [0, 0]], the innermost 0 being the starting value.
        for (long k = 0; k < depth; ++k) {
            TypedValue_SetIndexed(level, node, 1);
            TypedValue_SetIndexed(level, TypedValue_FromReal(static_cast<double>(k)), 0);
            node.Assign(level);
            // Drops level's own hold on the array, leaving it to node. The next turn then starts a
            // new array instead of writing into the one just stored, and the timed free finds no
            // other holder.
            TypedValue_Free(level);
            auto fresh = std::make_unique<ListNode>();
            fresh->value = static_cast<double>(k);
            fresh->next = std::move(head);
            head = std::move(fresh);
        }
    });
    bench::LinePerItem("release of a list nested deep (per level)", depth, t.ours, t.reference, static_cast<double>(depth));
}

}  // namespace

int main() {
    bench::Header("Arrays (reference: std::vector)");
    for (long n : {320L, 3200L, 32000L}) Fill(n);
    Fill(1000000L);  // past one row: 32 rows filled in order
    // The largest run writes 40,000 elements across 10,000 rows, and each row is a separate vector
    // on the reference side.
    for (long n : {100L, 1000L, 10000L}) Fill2D(n);
    for (long n : {10L, 100L, 1000L}) TextFlat(n);
    for (long n : {10L, 100L, 1000L}) ReleaseFlat(n);
    for (long n : {1000L, 10000L}) ReleaseDeep(n);  // deeper ends the process without the walk's own loop
    return 0;
}
