// What json_decode holds at its busiest, counted as the corpus run counts an
// input's cost (every malloc block the process takes), for the texts that
// cost it most: many empty maps, lists nested deep, maps nested deep. The
// JSON library's whole tree was made before the maps and lists, and both were
// held at once: 285 to 382 times the text. And the counter itself: a block a
// C library takes with malloc counts.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>

#include "FuzzCost.h"
#include "core/TypedValue.h"
#include "data/DS_Tables.h"
#include "data/Json_Convert.h"

namespace {

std::string JsonPeakShape(int shape, size_t bytes) {
    std::string text;
    switch (shape) {
        case 0:
            text = "[{}";
            while (text.size() + 4 <= bytes) text += ",{}";
            return text + "]";
        case 1: return std::string(bytes / 2, '[') + std::string(bytes / 2, ']');
        default:
            for (size_t level = 0; level < bytes / 6; ++level) text += "{\"k\":";
            return text + "1" + std::string(bytes / 6, '}');
    }
}

TEST(JsonPeak, DecodeHoldsWhatItsMapsAndListsHold) {
    // The rule docs/OutsideBytes.md gives every reader. The maps and lists
    // themselves take most of it: counted so, a list of one list about 90
    // times such a text, a map of one map about 200; the decode's own records
    // a few tens more at most.
    constexpr int64_t kMostPerByte = 256;
    constexpr size_t kBytes = 256 << 10;
    for (int shape = 0; shape < 3; ++shape) {
        const std::string text = JsonPeakShape(shape, kBytes);
        TypedValue argument = TypedValue_Undefined();
        TypedValue_MakeString(argument, text.c_str());
        TypedValue result = TypedValue_FromReal(0.0);
        FuzzCost_Start();
        F_json_decode(result, nullptr, nullptr, 1, &argument);
        const int64_t peak = FuzzCost_Peak();
        TypedValue_Free(argument);
        ASSERT_GE(result.real, 0.0) << shape;
        EXPECT_LT(peak, kMostPerByte * int64_t(text.size()))
            << "shape " << shape << ": " << peak / int64_t(text.size()) << " bytes a byte of text";
        DS_DestroyMap(int32_t(result.real));
    }
}

TEST(JsonPeak, BlocksACLibraryTakesWithMallocAreCounted) {
    if (!FuzzCost_CountsMalloc()) GTEST_SKIP() << "the sanitizer keeps its own malloc: only operator new is counted";
    const std::string text = JsonPeakShape(0, 64 << 10);
    FuzzCost_Start();
    json_object* tree = json_tokener_parse(text.c_str());
    const int64_t peak = FuzzCost_Peak();
    ASSERT_NE(tree, nullptr);
    json_object_put(tree);
    // json-c takes a few hundred bytes for each empty object, all with malloc.
    EXPECT_GT(peak, int64_t(100) * int64_t(text.size()));
}

}  // namespace
