// Timelines: the TMLN reader, the table and moment operations, and the
// timeline pass with its speeds, looping and positions set by moments.
#include "app/App_Seams.h"
#include "EventWorld.h"

#include <algorithm>
#include <cstring>

#include "world/Timeline_Class.h"

using eventworld::g_Actions;
using eventworld::g_Ran;
using eventworld::Ran;

namespace {

// Each test runs on a small built world. LoadTimeline must come first, because it creates both the
// container and the player. Passes then drives HandleTimelines and turns the recorded runs in
// g_Ran into lists of moment times.
class TimelineTest : public EventWorld {
protected:
    int32_t object = -1;
    CInstance* player = nullptr;

    // A timeline "tl" at index 1 (slot 0 empty) with moments at the given
    // times; moment k runs code 10 + k.
    void LoadTimeline(const std::vector<int32_t>& times, std::vector<std::array<int32_t, 3>> handlers = {}) {
        gamedata::Timeline t;
        t.name = "tl";
        for (size_t k = 0; k < times.size(); ++k) t.moments.push_back({times[k], static_cast<int32_t>(10 + k)});
        game.timelines = {std::nullopt, t};
        // The object goes into the world description before Load(), while the instance is made
        // from the loaded data, so these calls cannot be swapped.
        object = AddObject("oPlayer", handlers);
        Load();
        player = Make(object);
        player->timelineIndex = 1;
        player->timelineRunning = true;
    }

    // The moment times performed in each of n passes.
    std::vector<std::vector<int32_t>> Passes(int n) {
        std::vector<std::vector<int32_t>> out;
        for (int p = 0; p < n; ++p) {
            // Cleared inside the loop so that each inner list holds the moments of one pass only.
            // An empty list means the pass ran nothing.
            g_Ran.clear();
            HandleTimelines();
            std::vector<int32_t> times;
            for (const Ran& r : g_Ran) {
                EXPECT_EQ(r.type, EV_TIMELINE_MOMENT);
                // For a moment the record's object field holds the timeline index, here 1, and its
                // number field holds the moment's time.
                EXPECT_EQ(r.object, 1);
                times.push_back(r.number);
            }
            out.push_back(times);
        }
        return out;
    }
};

TEST_F(TimelineTest, ReaderFillsTheTableFromTheContainer) {
    LoadTimeline({0, 10, 20});
    EXPECT_EQ(TimeLine_Count(), 2);
    EXPECT_FALSE(TimeLine_Exists(0));
    EXPECT_TRUE(TimeLine_Exists(1));
    EXPECT_FALSE(TimeLine_Exists(2));
    EXPECT_STREQ(TimeLine_Name(1), "tl");
    EXPECT_STREQ(TimeLine_Name(0), "<undefined>");
    EXPECT_STREQ(TimeLine_Name(-1), "<undefined>");
    EXPECT_EQ(TimeLine_Find("tl"), 1);
    EXPECT_EQ(TimeLine_Find("t"), -1);
    CTimeLine* t = TimeLine_Data(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetCount(), 3);
    EXPECT_EQ(t->GetTime(2), 20);
    // An index past the end answers 0, which is also a valid moment time, so a caller has to
    // compare against GetCount() first.
    EXPECT_EQ(t->GetTime(3), 0);
    EXPECT_EQ(t->GetEvent(3), 0u);
    // For a moment read from the container the event value is a CEvent address held as an integer.
    // Moment 1 was given code 10 + 1 = 11.
    auto* e = reinterpret_cast<CEvent*>(t->GetEvent(1));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code->index, 11);
    // The name points into the container.
    EXPECT_GE(TimeLine_Name(1), reinterpret_cast<const char*>(bytes.data()));
    EXPECT_LT(TimeLine_Name(1), reinterpret_cast<const char*>(bytes.data() + bytes.size()));
}

TEST_F(TimelineTest, DamagedChunkIsRefused) {
    LoadTimeline({0});
    auto [body, length] = eventworld::FindChunk(bytes, "TMLN");
    std::vector<uint8_t> copy = bytes;
    // The globals are pointed at the damaged copy together with the ChunkContext, so both describe
    // the same bytes while the reader runs.
    g_GameDataBase = copy.data();
    g_GameDataSize = copy.size();
    uint32_t entry;
    // The body starts with a four-byte slot count, followed by one four-byte offset per slot: slot
    // 0 at body + 4 and slot 1 at body + 8. The offset counts from the start of the container, not
    // of the chunk.
    std::memcpy(&entry, copy.data() + body + 8, 4);  // slot 1
    // At only four bytes a moment this count needs 2^32 bytes, a product that wraps to 0 in 32
    // bits. A bounds check multiplying in uint32_t would therefore accept it.
    uint32_t huge = 0x40000000;
    std::memcpy(copy.data() + entry + 4, &huge, 4);   // moment count
    EXPECT_FALSE(TimeLine_Load(copy.data() + body, length, ChunkContext{copy.data(), uint32_t(copy.size()), false}));
    // LoadTimeline left two slots in the table, so a count of 0 shows that a refused load leaves
    // none of the earlier entries behind.
    EXPECT_EQ(TimeLine_Count(), 0);
    uint32_t slots = 0x10000000;
    std::memcpy(copy.data() + body, &slots, 4);
    EXPECT_FALSE(TimeLine_Load(copy.data() + body, length, ChunkContext{copy.data(), uint32_t(copy.size()), false}));
    // Must happen before the copy goes out of scope, or the globals would point at freed memory
    // during TearDown.
    g_GameDataBase = bytes.data();
    g_GameDataSize = bytes.size();
}

TEST_F(TimelineTest, ForwardAtSpeedOne) {
    LoadTimeline({0, 10, 20});
    auto passes = Passes(22);
    for (int p = 0; p < 22; ++p) {
        std::vector<int32_t> expected;
        // Pass p starts at position p and covers p up to, but not including, p + 1. The moment at
        // 10 thus runs in the pass that leaves 10, not in the one that arrives there.
        if (p == 0 || p == 10 || p == 20) expected.push_back(p);
        EXPECT_EQ(passes[static_cast<size_t>(p)], expected) << "pass " << p + 1;
    }
    EXPECT_FLOAT_EQ(player->timelinePosition, 22.0f);
    EXPECT_FLOAT_EQ(player->timelinePrevious, 21.0f);
}

TEST_F(TimelineTest, SpeedsLoopingAndBackwards) {
    struct Case {
        const char* what;
        float position, speed;
        bool loop;
        std::vector<std::vector<int32_t>> passes;
        float after;
    };
    // A pass runs the moment it starts on and leaves the one it lands on for the next. Backwards
    // from 25 by 5, the first pass lands on 20 and runs nothing, the second goes from 20 to 15 and
    // runs 20, and the third lands on 10 without running it. The backwards loop goes from 4 to -1,
    // runs 0, and is put back at 20, the time of the last moment.
    const Case cases[] = {
        {"speed 4 from 8", 8, 4, false, {{10}}, 12},
        {"loop after the last moment", 20, 1, true, {{20}, {0}}, 1},
        {"backwards from 25 by 5", 25, -5, false, {{}, {20}, {}}, 10},
        {"backwards from 25 by 10", 25, -10, false, {{20}}, 15},
        {"backwards loop below 0", 4, -5, true, {{0}}, 20},
        // The previous position starts at 0: the first pass catches up from there.
        {"speed 0 from 3", 3, 0, false, {{0}, {}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the world so that no position, speed or previous position leaks from one case
        // to the next. Ending on SetUp also leaves a live world for the TearDown the framework
        // calls itself.
        TearDown();
        SetUp();
        LoadTimeline({0, 10, 20});
        player->timelinePosition = c.position;
        player->timelineSpeed = c.speed;
        player->timelineLoop = c.loop;
        EXPECT_EQ(Passes(static_cast<int>(c.passes.size())), c.passes);
        EXPECT_FLOAT_EQ(player->timelinePosition, c.after);
    }
}

TEST_F(TimelineTest, SpeedZeroPerformsWhatThePositionJumpedOver) {
    LoadTimeline({5, 10});
    player->timelinePosition = 5;
    EXPECT_EQ(Passes(1), (std::vector<std::vector<int32_t>>{{5}}));  // 5 to 6
    // With speed 0 the pass covers the span from the previous position to the current one. From 5
    // to 6 it runs the moment at 5 a second time. After that both positions are 6, so the next
    // pass finds nothing.
    player->timelineSpeed = 0;
    EXPECT_EQ(Passes(2), (std::vector<std::vector<int32_t>>{{5}, {}}));
    player->timelinePosition = 15;  // the game moves it from 6 past 10
    // Moving the previous position back to 3 makes the span 3 to 15, which holds both moments.
    // Left at 6, the span would hold only the one at 10.
    player->timelinePrevious = 3;
    EXPECT_EQ(Passes(1), (std::vector<std::vector<int32_t>>{{5, 10}}));
}

TEST_F(TimelineTest, MomentThatSetsThePositionKeepsIt) {
    LoadTimeline({0, 10});
    // Code 10 belongs to the moment at 0. The pass must not overwrite the position set here with
    // its own advanced value of 1, or the second pass would miss the moment at 10.
    g_Actions[10] = [](CInstance* self, CInstance*) { self->timelinePosition = 10; };
    EXPECT_EQ(Passes(2), (std::vector<std::vector<int32_t>>{{0}, {10}}));
    EXPECT_FLOAT_EQ(player->timelinePosition, 11.0f);
}

TEST_F(TimelineTest, PassSkipsStoppedNewAndMissingTimelines) {
    LoadTimeline({0});
    CInstance* stopped = Make(object);
    stopped->timelineIndex = 1;
    CInstance* missing = Make(object);
    // Slot 0 of the table is empty, so this instance is running but has no timeline to play, and
    // its position must stay at 0.
    missing->timelineIndex = 0;
    missing->timelineRunning = true;
    // A moment that makes an instance playing the same timeline: not in this pass.
    CInstance* made = nullptr;
    g_Actions[10] = [&](CInstance*, CInstance*) {
        // The made instance runs the same code in the second pass. Without this guard it would
        // create yet another instance there.
        if (made != nullptr) return;
        made = Make(object);
        made->timelineIndex = 1;
        made->timelineRunning = true;
    };
    HandleTimelines();
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{player->id, EV_TIMELINE_MOMENT, 0, 1}}));
    EXPECT_FLOAT_EQ(stopped->timelinePosition, 0.0f);
    EXPECT_FLOAT_EQ(missing->timelinePosition, 0.0f);
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->timelinePosition, 0.0f);
    g_Ran.clear();
    HandleTimelines();
    // The player already stands at 1, past the only moment, so this pass runs the moment for the
    // made instance alone.
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{made->id, EV_TIMELINE_MOMENT, 0, 1}}));
}

TEST_F(TimelineTest, MomentsRunInTheTimelinePassOfTheStep) {
    LoadTimeline({0, 2}, {{EV_STEP, 1, 1}, {EV_ALARM, 0, 2}});
    // An alarm of 1 reaches 0 in the first step, which brings the begin step, the moment at 0 and
    // the alarm into the same step, where their order can be compared.
    player->alarm[0] = 1;
    Step();
    // Begin step, then the moments, then the alarms.
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{player->id, EV_STEP, 1, object},
                                       {player->id, EV_TIMELINE_MOMENT, 0, 1},
                                       {player->id, EV_ALARM, 0, object}}));
    g_Ran.clear();
    Step();
    Step();
    // The first step moved the position from 0 to 1. The second takes it to 2 and the third leaves
    // 2, so the moment at 2 runs once over these two steps.
    EXPECT_EQ(RanOf(EV_TIMELINE_MOMENT, 2), (std::vector<Ran>{{player->id, EV_TIMELINE_MOMENT, 2, 1}}));
    EXPECT_EQ(CountOf(EV_TIMELINE_MOMENT, 0), 0u);
}

TEST_F(TimelineTest, ErrorInAMomentNamesTheTimeline) {
    App_InstallSeams();  // the report names the timeline
    LoadTimeline({7});
    g_Actions[10] = [](CInstance*, CInstance*) { Error_Report("bad thing", false); };
    player->timelinePosition = 7;
    g_EventType = 3;
    HandleTimelines();
    ASSERT_NE(g_ErrorLast, nullptr);
    // The text is compared exactly, without a space between "step" and the time. The 7 is the time
    // of the moment and "tl" is the name of its timeline.
    EXPECT_NE(std::strstr(g_ErrorLast->text, "ERROR in\naction number 1\nat time step7\nof time line tl:\n\n\nbad thing"),
              nullptr);
    EXPECT_EQ(g_CurrentEventType, 3);
}

// A moment runs as an event does: it counts toward the nesting limit, so a moment whose code starts a
// chain of events leaves room for one event fewer, and a moment reached at the limit does not run.
TEST_F(TimelineTest, AMomentCountsTowardTheEventNestingLimit) {
    App_InstallSeams();
    LoadTimeline({0}, {{EV_OTHER, 10, 5}});
    int deepest = 0;
    g_Actions[10] = [&](CInstance* self, CInstance* other) {
        EXPECT_EQ(g_PerformEventDepth, 1);
        PerformEventOnInstance(self, other, EV_OTHER, 10);
    };
    // Calls itself without a stopping condition, so the chain ends only when
    // PerformEventOnInstance refuses to go deeper.
    g_Actions[5] = [&](CInstance* self, CInstance* other) {
        deepest = std::max(deepest, g_PerformEventDepth);
        PerformEventOnInstance(self, other, EV_OTHER, 10);
    };
    HandleTimelines();
    // The moment takes depth 1 and the user events take depths 2 to 32, which makes 31 events. The
    // call that would be the next one is refused and reported.
    ASSERT_EQ(g_Ran.size(), 32u);  // the moment and 31 user events
    EXPECT_EQ(g_Ran[0], (Ran{player->id, EV_TIMELINE_MOMENT, 0, 1}));
    EXPECT_EQ(deepest, 32);
    EXPECT_EQ(g_PerformEventDepth, 0);
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::strstr(g_ErrorLast->text, "PerformEvent recursion depth failure"), nullptr);

    g_PendingRoom = -1;  // the report ended the game; the next moment is run by hand
    g_Ran.clear();
    // Drops the code that starts the chain, so the moment run by hand leaves exactly one record.
    g_Actions.erase(10);
    PerformTimelineMoment(player, player, 1, 0);
    ASSERT_EQ(g_Ran.size(), 1u) << "a moment below the limit runs";
    g_Ran.clear();
    g_PerformEventDepth = PERFORM_EVENT_DEPTH_LIMIT;
    PerformTimelineMoment(player, player, 1, 0);
    EXPECT_TRUE(g_Ran.empty()) << "a moment ran past the limit";
    // A refused moment must leave the depth as it found it. An unmatched decrement would let later
    // events nest one level too deep.
    EXPECT_EQ(g_PerformEventDepth, PERFORM_EVENT_DEPTH_LIMIT);
    // The depth is a global set by hand above, so no call unwinds it. Left at the limit, it would
    // stop events in the tests that follow.
    g_PerformEventDepth = 0;
}

TEST(TimelineTableTest, AddDeleteAndMoments) {
    TimeLine_Init();
    EXPECT_EQ(TimeLine_Add(), 0);
    EXPECT_EQ(TimeLine_Add(), 1);
    EXPECT_EQ(TimeLine_Add(), 2);
    EXPECT_STREQ(TimeLine_Name(0), "__newtimeline0");
    EXPECT_STREQ(TimeLine_Name(1), "__newtimeline1");
    CTimeLine* second = TimeLine_Data(2);
    // Deleting moves the later timelines down one slot and keeps the table's size, so the last
    // slot becomes empty. An index kept from before the call may now mean another timeline, while
    // the CTimeLine pointer stays valid, as the check on slot 1 shows.
    EXPECT_TRUE(TimeLine_Delete(1));
    EXPECT_FALSE(TimeLine_Delete(2)) << "the last slot is empty now";
    EXPECT_FALSE(TimeLine_Delete(5));
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_Data(1), second);
    EXPECT_STREQ(TimeLine_Name(1), "__newtimeline2");
    EXPECT_STREQ(TimeLine_Name(2), "<undefined>");
    EXPECT_EQ(TimeLine_Find("__newtimeline2"), 1);

    CTimeLine* t = TimeLine_Data(0);
    // The times are inserted out of order on purpose: the list keeps itself sorted, and the two
    // searches below depend on that.
    t->InsertMomentScript(20, 1);
    t->InsertMomentScript(10, 2);
    t->InsertMomentScript(15, 3);
    t->InsertMomentScript(15, 9);  // the time exists: nothing
    t->InsertMomentScript(25, 4);
    ASSERT_EQ(t->GetCount(), 4);
    EXPECT_EQ((std::vector<int32_t>{t->GetTime(0), t->GetTime(1), t->GetTime(2), t->GetTime(3)}),
              (std::vector<int32_t>{10, 15, 20, 25}));
    // A moment set by script holds a number rather than an event address: script 3 gives 2 * 3 + 1
    // = 7, and script 5 gives 11.
    EXPECT_EQ(t->GetEvent(1), 7u);  // script 3
    t->SetMomentScript(15, 5);
    // No moment has time 16, so this neither changes nor adds one. The count is still 4 further
    // down.
    t->SetMomentScript(16, 6);
    EXPECT_EQ(t->GetEvent(1), 11u);
    EXPECT_EQ(t->FindMoment(16), -1);
    EXPECT_EQ(t->FindFirstAtOrAfter(15.5), 2);
    // The two searches report a miss differently: this one answers the count, 4, and the backward
    // one answers -1. Neither may be used as an index unchecked.
    EXPECT_EQ(t->FindFirstAtOrAfter(26), 4);
    EXPECT_EQ(t->FindLastAtOrBefore(9.9), -1);
    EXPECT_EQ(t->FindLastAtOrBefore(15), 1);
    t->DeleteMoment(16);
    t->DeleteMoment(30);
    EXPECT_EQ(t->GetCount(), 4);
    t->DeleteMoment(15);
    EXPECT_EQ(t->GetCount(), 3);
    EXPECT_EQ(t->GetTime(1), 20);
    t->Clear();
    EXPECT_EQ(t->GetCount(), 0);
    EXPECT_EQ(t->FindFirstAtOrAfter(0), 0);
    // Deleting from an empty list has to return without touching anything.
    t->DeleteMoment(0);
    TimeLine_Free();
    EXPECT_EQ(TimeLine_Count(), 0);
}

}  // namespace
