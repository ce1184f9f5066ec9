// Every walk of the core over nested values, over a list nested a million deep
// (what a game makes with node = [value, node] in a loop): text, release,
// copy, compare and number read each end with the right answer, on no more
// machine stack than a flat array takes.
//
// Each walk runs in a child process of its own: a walk that recursed per level
// would end the process on a stack overflow, which then fails that walk's row
// by name instead of ending the test binary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "core/MathEpsilon.h"
#include "core/TypedValue_Convert.h"
#include "core/ValueCompare.h"
#include "ValueTestSupport.h"

namespace deepvalues {

constexpr int32_t kDepth = 1000000;

// A list `depth` deep in node (holding nothing yet): level k is [k, level k - 1]
// (or [level k - 1, k] when `throughFirst`), below level 0 the real `bottom`.
// Each level is held only by the level above it, as in a game's loop.
void MakeDeepList(TypedValue& node, int32_t depth, bool throughFirst, double bottom = 0) {
    node = TypedValue_FromReal(bottom);
    TypedValue level = TypedValue_Undefined();
    for (int32_t k = 0; k < depth; ++k) {
        TypedValue_SetIndexed(level, node, throughFirst ? 0 : 1);
        TypedValue_SetIndexed(level, TypedValue_FromReal(k), throughFirst ? 1 : 0);
        node.Assign(level);
        TypedValue_Free(level);
    }
}

// The text of the list MakeDeepList makes (not through its first elements):
// level k prints "{ { k," + the level below + " },  }".
size_t DeepListTextLength(int32_t depth) {
    size_t length = 1;  // the bottom's "0"
    for (int32_t k = 0; k < depth; ++k) length += 11 + std::to_string(k).size();
    return length;
}

// What a walk found that it did not expect, one line each ("" when all was as expected).
struct Findings {
    std::string lines;
    template <typename A, typename B>
    void Same(const char* what, const A& found, const B& expected) {
        if (found == expected) return;
        std::ostringstream line;
        line << what << ": " << found << ", expected " << expected << "\n";
        lines += line.str();
    }
};

struct Walk {
    const char* name;
    std::string (*run)();
};

const Walk kWalks[] = {
    {"text",
     [] {
         Findings f;
         TypedValue node;
         MakeDeepList(node, kDepth, false);
         TextBuffer buffer;
         TextBuffer_Init(buffer, 64);
         TypedValue_ToText(buffer, node);
         const std::string text = buffer.start;
         TextBuffer_Free(buffer);
         f.Same("length", text.size(), DeepListTextLength(kDepth));
         f.Same("start", text.substr(0, 26), "{ { 999999,{ { 999998,{ { ");
         // The bottom level, then the closing of every level above it.
         f.Same("bottom at", text.rfind("{ { 0,0 },  }"), text.size() - 13 - 6 * size_t(kDepth - 1));
         f.Same("end", text.substr(text.size() - std::min(text.size(), size_t(12))), " },  } },  }");
         TypedValue_Free(node);
         return f.lines;
     }},
    {"release",
     [] {
         Findings f;
         TypedValue node;
         MakeDeepList(node, kDepth, false);
         TypedValue_Free(node);
         f.Same("kind", node.Kind(), VALUE_UNDEFINED);
         return f.lines;
     }},
    {"copy",
     [] {
         // The copy a write through a second holder makes takes the top level only: below it
         // both share.
         Findings f;
         TypedValue node, copy = TypedValue_Undefined();
         MakeDeepList(node, kDepth, false);
         copy.kind = VALUE_ARRAY;
         copy.arr = RefArray_Copy(node.arr, &copy);
         TypedValue_SetIndexed(copy, TypedValue_FromReal(-1), 0);
         f.Same("copied", copy.arr != node.arr, true);
         f.Same("below shared", copy.arr->rows[0].items[1].arr == node.arr->rows[0].items[1].arr, true);
         f.Same("holders below", node.arr->rows[0].items[1].arr->refCount, 2);
         f.Same("original's element 0", TypedValue_ToReal(node.arr->rows[0].items[0]), kDepth - 1);
         f.Same("copy's element 0", TypedValue_ToReal(copy.arr->rows[0].items[0]), -1);
         TypedValue_Free(node);
         TypedValue_Free(copy);
         return f.lines;
     }},
    {"compare",
     [] {
         // Arrays compare by no walk of their elements: two lists alike are still two.
         Findings f;
         TypedValue a, b;
         MakeDeepList(a, kDepth, false);
         MakeDeepList(b, kDepth, false);
         f.Same("equal", CompareValues(a, b, g_MathEpsilon) == 0, false);
         f.Same("hash", TypedValue_Hash(a), TypedValue_Hash(a));
         TypedValue_Free(a);
         TypedValue_Free(b);
         return f.lines;
     }},
    {"number read",
     [] {
         // Nested through element 0: the read goes down all the way to the bottom.
         Findings f;
         TypedValue node;
         MakeDeepList(node, kDepth, true, 7.5);
         RefArray* const top = node.arr;
         f.Same("real", TypedValue_ToReal(node), 7.5);
         f.Same("int32", TypedValue_ToInt32(node), 7);
         f.Same("int64", TypedValue_ToInt64(node), 7);
         f.Same("pointer", TypedValue_ToPtr(node), reinterpret_cast<void*>(7));
         f.Same("top kept", node.arr == top, true);
         TypedValue_Free(node);
         return f.lines;
     }},
};

}  // namespace deepvalues

TEST(DeepValues, EveryCoreWalkOverAListAMillionDeepEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const deepvalues::Walk& walk : deepvalues::kWalks) {
        SCOPED_TRACE(walk.name);
        // The child ends with 0 only when the walk ended and found what it expects.
        // What the child found goes to its standard error, which the parent prints when the row fails.
        EXPECT_EXIT(
            {
                const std::string findings = walk.run();
                std::fputs(findings.c_str(), stderr);
                std::fflush(nullptr);
                _exit(findings.empty() ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), "")
            << "the walk: " << walk.name;
    }
}
