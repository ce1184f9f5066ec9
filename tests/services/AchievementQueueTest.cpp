// The achievement queue, its cache file in the save area and its state machine.
#include <fstream>
#include <iterator>

#include "ServicesFixture.h"
#include "data/File_Area.h"
#include "services/Achievement_Queue.h"

namespace {

std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::pair<int32_t, std::string>> g_Sent;
void RecordSend(int32_t kind, const char* name, int32_t) { g_Sent.emplace_back(kind, name); }
void RecordQuery(int32_t kind, const char* name, float) { g_Sent.emplace_back(kind, name); }
struct RecordingService final : IAchievementService {
    void Send(int32_t kind, const char* name, int32_t value) override { RecordSend(kind, name, value); }
    void SendQuery(int32_t kind, const char* name, float value) override { RecordQuery(kind, name, value); }
};

class AchievementQueue : public ServicesTest {
protected:
    std::filesystem::path cache;
    void SetUp() override {
        ServicesTest::SetUp();
        cache = save / "playerachievementcache.dat";
        Achievement_Clear();
    }
    void TearDown() override {
        Achievement_Clear();
        Achievement_SetAvailable(false);
        g_AchievementService = nullptr;
        ServicesTest::TearDown();
    }
};

TEST_F(AchievementQueue, TheCacheIsWrittenReadAndRewrittenByteForByte) {
    Achievement_Queue(1, "ach", 5);
    EXPECT_EQ(Bytes(cache), (std::vector<uint8_t>{1, 0, 0, 0, 'a', 'c', 'h', 0, 5, 0, 0, 0}));
    // Three kinds and an empty name (9 bytes), loaded at start-up in file order.
    const std::vector<uint8_t> file = {1, 0, 0, 0, 'a', 0, 7, 0, 0, 0,                 //
                                       2, 0, 0, 0, 0, 0, 0, 0x80, 0x3f,                // 1.0f, empty name
                                       3, 0, 0, 0, 'b', 'o', 'a', 'r', 'd', 0, 0xff, 0xff, 0xff, 0xff};
    Achievement_Clear();
    WriteBytes(cache, file);
    Register();
    const std::vector<AchievementRequest> entries = Achievement_Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].kind, 1);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(entries[0].value, 7u);
    EXPECT_EQ(entries[1].name, "");
    EXPECT_EQ(entries[1].value, 0x3f800000u);
    EXPECT_EQ(entries[2].name, "board");
    EXPECT_EQ(entries[2].value, 0xffffffffu);
    EXPECT_EQ(Bytes(cache), file);
    Achievement_SaveCache();
    EXPECT_EQ(Bytes(cache), file);
    // This platform has no service: the queue stays as it is, step after step.
    EXPECT_EQ(Call("achievement_available").v.real, 0);
    EXPECT_EQ(Call("achievement_post", {SvcStr("x"), SvcNum(1)}).v.real, 0);
    for (int i = 0; i < 5; ++i) Achievement_ProcessQueue();
    EXPECT_EQ(Achievement_Entries().size(), 3u);
    EXPECT_TRUE(Reports().empty());
    Call("achievement_post", {SvcNum(1), SvcNum(1)});
    Call("achievement_post_score", {SvcStr("b")});
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Illegal argument type", "Illegal argument count"}));
}

TEST_F(AchievementQueue, ACutShortLastEntryEndsTheLoadingWithoutReadingPastTheFile) {
    const std::vector<std::vector<uint8_t>> tails = {
        {2, 0, 0},                       // kind cut short
        {2, 0, 0, 0, 'x', 'y'},          // no zero after the name
        {2, 0, 0, 0, 'x', 0, 1, 2, 3}};  // three value bytes
    for (const auto& tail : tails) {
        std::vector<uint8_t> file = {1, 0, 0, 0, 'o', 'k', 0, 9, 0, 0, 0};
        file.insert(file.end(), tail.begin(), tail.end());
        Achievement_Clear();
        WriteBytes(cache, file);
        Achievement_LoadCache();
        const std::vector<AchievementRequest> entries = Achievement_Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "ok");
        EXPECT_EQ(Bytes(cache).size(), 11u);  // the whole entries written back
    }
}

TEST_F(AchievementQueue, AnEmptyQueueRemovesTheFileAndTheQueueHoldsAtMost2049Entries) {
    Achievement_Queue(1, "a", 1);
    ASSERT_TRUE(std::filesystem::exists(cache));
    Achievement_Clear();
    Achievement_SaveCache();
    EXPECT_FALSE(std::filesystem::exists(cache));
    // A cache of 2,050 entries loads 2,049 of them; a further request is dropped.
    std::vector<uint8_t> file;
    for (int i = 0; i < 2050; ++i) file.insert(file.end(), {1, 0, 0, 0, 'n', 0, uint8_t(i), 0, 0, 0});
    WriteBytes(cache, file);
    Achievement_LoadCache();
    EXPECT_EQ(Achievement_Entries().size(), 2049u);
    Achievement_Queue(1, "late", 1);
    EXPECT_EQ(Achievement_Entries().size(), 2049u);
    EXPECT_EQ(Achievement_Entries().back().value, 2048u % 256);
    EXPECT_EQ(std::filesystem::file_size(cache), 2049u * 10);
}

// A cache file that is there but cannot be read (past what the runner holds of a file) is not
// taken for a missing one: neither an empty queue nor a new entry writes over it or removes it.
TEST_F(AchievementQueue, ACacheTooLargeToReadIsLeftAsItIs) {
    WriteBytes(cache, {1, 0, 0, 0, 'a', 0, 7, 0, 0, 0});
    g_FileHeldMostBytes = 9;
    Achievement_LoadCache();
    g_FileHeldMostBytes = FILE_HELD_MOST_BYTES;
    EXPECT_TRUE(Achievement_Entries().empty());
    Achievement_SaveCache();
    Achievement_Queue(1, "b", 1);
    EXPECT_EQ(Bytes(cache), (std::vector<uint8_t>{1, 0, 0, 0, 'a', 0, 7, 0, 0, 0}));
    // A queue started afresh reads it again.
    Achievement_Clear();
    Achievement_LoadCache();
    EXPECT_EQ(Achievement_Entries().size(), 1u);
}

TEST_F(AchievementQueue, SuccessSendsTheNextAtOnceFailureRetriesFromTheBackAfterAPause) {
    RecordingService service;
    g_AchievementService = &service;
    g_Sent.clear();
    Achievement_SetAvailable(true);
    Achievement_Queue(1, "first", 1);
    Achievement_Queue(7, "odd", 0);
    Achievement_Queue(2, "query", 0);
    Achievement_ProcessQueue();
    EXPECT_EQ(Achievement_State(), AchievementQueueState::Sent);
    Achievement_ProcessQueue();  // no answer yet
    EXPECT_EQ(g_Sent.size(), 1u);
    Achievement_SetAnswer(AchievementQueueState::Failed);
    Achievement_ProcessQueue();
    EXPECT_EQ(Achievement_State(), AchievementQueueState::Waiting);
    ASSERT_EQ(Achievement_Entries().size(), 3u);
    EXPECT_EQ(Achievement_Entries().back().name, "first");
    EXPECT_EQ(Bytes(cache)[4], 'o');  // the file follows the queue's order
    for (int i = 0; i < ACHIEVEMENT_RETRY_STEPS; ++i) Achievement_ProcessQueue();
    EXPECT_EQ(Achievement_State(), AchievementQueueState::Idle);
    // The unknown kind at the head is dropped and pauses again.
    Achievement_ProcessQueue();
    EXPECT_EQ(Achievement_Entries().size(), 2u);
    EXPECT_EQ(Achievement_State(), AchievementQueueState::Waiting);
    for (int i = 0; i < ACHIEVEMENT_RETRY_STEPS; ++i) Achievement_ProcessQueue();
    Achievement_ProcessQueue();
    ASSERT_EQ(g_Sent.size(), 2u);
    EXPECT_EQ(g_Sent[1].first, 2);
    Achievement_SetAnswer(AchievementQueueState::Succeeded);
    Achievement_ProcessQueue();
    EXPECT_EQ(Achievement_State(), AchievementQueueState::Idle);
    Achievement_ProcessQueue();  // the next goes out on the next step
    ASSERT_EQ(g_Sent.size(), 3u);
    EXPECT_EQ(g_Sent[2].second, "first");
    Achievement_SetAnswer(AchievementQueueState::Succeeded);
    Achievement_ProcessQueue();
    EXPECT_TRUE(Achievement_Entries().empty());
    EXPECT_FALSE(std::filesystem::exists(cache));
}

}  // namespace
