// Every fuzz target over its checked-in corpus (tests/fuzz/corpus/<target>/):
// a few sound inputs per reader and the reproducers of faults fuzzing found.
// A failed check of a target is a test failure here; a crash or a read
// outside a block is caught by the sanitizer build. What an input costs is
// judged too: the most memory it held at once (FuzzCost.h) stays within
// kCostPerByte times its size and kCostFree, so a reader that sets aside what
// a count or a size claims before the bytes are there fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzCost.h"
#include "FuzzTargets.h"

namespace {

std::string g_CurrentInput;

// The bound of docs/OutsideBytes.md: the copies the container listing makes
// are its largest multiple; the free part holds a reader's fixed tables and,
// now that every malloc block is counted, the new span of the runner's
// small-block pools (5 MiB, taken whole whichever input fills the last one).
constexpr int64_t kCostPerByte = 256;
constexpr int64_t kCostFree = int64_t(10) << 20;

void RecordFailure(const char* what) { ADD_FAILURE() << what << " (input " << g_CurrentInput << ")"; }

class FuzzCorpus : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzCorpus, EveryInputRunsClean) {
    const FuzzTarget target = GetParam();
    const std::filesystem::path folder = std::filesystem::path(SWAPEM_SOURCE_DIR) / "tests/fuzz/corpus" / target.name;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    FuzzFailureHandler previous = g_FuzzFailure;
    g_FuzzFailure = RecordFailure;
    int inputs = 0;
    bool started = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        g_CurrentInput = entry.path().filename().string();
        // A target's first run makes what it keeps for all (a started game, tables): not an input's cost.
        if (!started) target.run(bytes.data(), bytes.size());
        started = true;
        FuzzCost_Start();
        EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0) << g_CurrentInput;
        const int64_t peak = FuzzCost_Peak();
        EXPECT_LE(peak, kCostPerByte * int64_t(bytes.size()) + kCostFree)
            << g_CurrentInput << " of " << bytes.size() << " bytes held " << peak << " bytes at once";
        ++inputs;
    }
    g_FuzzFailure = previous;
    EXPECT_GE(inputs, 3) << "a corpus holds a few sound inputs at least";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(kFuzzTargets),
                         [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

}  // namespace
