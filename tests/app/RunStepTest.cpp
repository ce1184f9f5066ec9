// The step runs its stages in their fixed order, ends early when a room
// change becomes pending, and advances images with the animation-end event.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <string>
#include <vector>

#include "world/EventWorld.h"
#include "world/RunState.h"
#include "app/Run_Frame.h"
#include "app/Run_Step.h"
#include "app/Run_Stages.h"
#include "asset/Sprite_Class.h"
#include "asset/Sprite_Main.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "world/Instance_Image.h"

namespace {

std::vector<std::string> g_Stages;

constexpr char kGC[] = "ObjectGC_Collect", kLoad[] = "ExecuteQueuedGameLoad", kServices[] = "Services_Tick",
               kLayers[] = "UpdateLayerAnimation", kNetwork[] = "Network_Process", kSteam[] = "Steam_Process",
               kJoystick[] = "Joystick_DispatchEvents", kAsync[] = "ProcessAsyncEvents",
               kCollision[] = "HandleCollision", kParticles[] = "ParticleSystem_UpdateAll", kDraw[] = "pre draw",
               kScroll[] = "ScrollBackgrounds", kActive[] = "Window_IsActive";

// The stages the fixture records in place of their services; the others run for real.
const char* RecordedStageName(RunStage stage) {
    switch (stage) {
        case RunStage::CollectGarbage: return kGC;
        case RunStage::RunQueuedGameLoad: return kLoad;
        case RunStage::ServicesTick: return kServices;
        case RunStage::UpdateLayerAnimation: return kLayers;
        case RunStage::NetworkProcess: return kNetwork;
        case RunStage::SteamProcess: return kSteam;
        case RunStage::JoystickEvents: return kJoystick;
        case RunStage::AsyncEvents: return kAsync;
        case RunStage::Collisions: return kCollision;
        case RunStage::Particles: return kParticles;
        case RunStage::ScrollBackgrounds: return kScroll;
        default: return nullptr;
    }
}
// The window's focus as a test gives it; unset, the real window answers.
std::optional<bool> g_StepWindowActive;

bool RecordStage(RunStageCall& call) {
    if (call.stage == RunStage::WindowIsActive && g_StepWindowActive.has_value()) {
        call.answer = *g_StepWindowActive;
        return true;
    }
    const char* name = RecordedStageName(call.stage);
    if (name == nullptr) return false;
    g_Stages.push_back(name);
    return true;
}

uint64_t g_FakeNow = 0;
uint64_t FakeNow() { return g_FakeNow; }
uint32_t FakeSleep(int64_t) { return 0; }

class RunStep : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        g_Stages.clear();
        g_RunClock = RunClock{FakeNow, FakeSleep};
        g_StepWindowActive.reset();
        g_RunStageObserver.Set(RecordStage);
        g_StepCounter = 0;
        g_DrawEnabled = true;
        g_OptionFreezeOnLostFocus = false;
    }
    void TearDown() override {
        RunStages_Reset();
        RunClock_UseReal();
        g_OptionFreezeOnLostFocus = false;
        EventWorld::TearDown();
    }
    // An object whose begin-step, alarm 0, step, end-step, animation-end and
    // pre-draw handlers record their stage (the pre-draw one stands for the
    // drawing pass); one instance of it with alarm 0 due now.
    CInstance* MakeRecorder() {
        int32_t object =
            AddObject("obj_recorder", {{3, 1, 1}, {2, 0, 2}, {3, 0, 3}, {3, 2, 4}, {7, 7, 5}, {8, 76, 6}});
        Load();
        const char* names[] = {"", "begin step", "alarm 0", "step", "end step", "animation end", kDraw};
        for (int code = 1; code <= 6; ++code) {
            const char* name = names[code];
            eventworld::g_Actions[code] = [name](CInstance*, CInstance*) { g_Stages.push_back(name); };
        }
        CInstance* instance = Make(object);
        instance->alarm[0] = 1;
        return instance;
    }
};

TEST_F(RunStep, StagesRunInTheirOrder) {
    MakeRecorder();
    int32_t inputSteps = g_IOStepCount;
    g_Stages.clear();
    Run_Step();
    EXPECT_EQ(g_Stages, (std::vector<std::string>{kGC, kLoad, kServices, "animation end", kLayers, "begin step",
                                                  kNetwork, kSteam, "alarm 0", kJoystick, "step", kAsync, kCollision,
                                                  "end step", kParticles, kDraw, kScroll}));
    EXPECT_EQ(g_IOStepCount, inputSteps + 1);  // the input stage ran
    EXPECT_EQ(g_StepCounter, 1);
}

TEST_F(RunStep, APendingRoomChangeEndsTheStepAfterItsStage) {
    MakeRecorder();
    eventworld::g_Actions[1] = [](CInstance*, CInstance*) {
        g_Stages.push_back("begin step");
        g_PendingRoom = 2;
    };
    g_Stages.clear();
    Run_Step();
    EXPECT_EQ(g_Stages, (std::vector<std::string>{kGC, kLoad, kServices, "animation end", kLayers, "begin step"}));
    EXPECT_EQ(g_StepCounter, 0);  // no drawing, no scrolling, no count
}

TEST_F(RunStep, FreezeStopsTheStepWhileAnotherWindowIsActive) {
    MakeRecorder();
    g_OptionFreezeOnLostFocus = true;
    g_StepWindowActive = false;
    g_Stages.clear();
    Run_Step();
    EXPECT_EQ(g_Stages, (std::vector<std::string>{kGC, kLoad, kServices}));
    g_StepWindowActive = true;
    g_Stages.clear();
    Run_Step();
    EXPECT_EQ(g_Stages.back(), kScroll);
}

TEST_F(RunStep, StepDeltaIsTheTimeSinceThePreviousStep) {
    g_LastStepTime = 1000;
    g_FakeNow = 18000;
    Run_Step();
    EXPECT_EQ(g_StepDelta, 17000);
    EXPECT_EQ(g_LastStepTime, 18000);
}

TEST_F(RunStep, ImageAdvanceWrapsBothWaysAndFiresAnimationEnd) {
    int32_t object = AddObject("obj_anim", {{7, 7, 5}});
    Load();
    int ends = 0;
    eventworld::g_Actions[5] = [&](CInstance*, CInstance*) { ++ends; };
    CInstance* instance = Make(object);
    // Without a sprite the image count is 0: every index of 0 or more wraps.
    instance->imageIndex = 0.5f;
    instance->imageSpeed = 0.25f;
    Instance_AdvanceImage(instance);
    EXPECT_FLOAT_EQ(instance->imageIndex, 0.75f);
    EXPECT_EQ(ends, 1);
    instance->imageIndex = 0.0f;
    instance->imageSpeed = -0.5f;
    Instance_AdvanceImage(instance);
    EXPECT_FLOAT_EQ(instance->imageIndex, -0.5f);  // truncates to 0, which is not below n = 0
    EXPECT_EQ(ends, 2);
}

TEST_F(RunStep, ImageIndicesOutsideTheIntegersAdvanceWithoutACast) {
    int32_t object = AddObject("obj_anim", {{7, 7, 5}});
    Load();
    int ends = 0;
    eventworld::g_Actions[5] = [&](CInstance*, CInstance*) { ++ends; };
    CInstance* instance = Make(object);
    instance->imageSpeed = 1.0f;
    instance->imageIndex = 3.4e38f;  // past every integer type: wraps by n = 0 and fires
    Instance_AdvanceImage(instance);
    EXPECT_EQ(instance->imageIndex, 3.4e38f);
    EXPECT_EQ(ends, 1);
    instance->imageIndex = std::nanf("");  // no number: no wrap, no event
    Instance_AdvanceImage(instance);
    EXPECT_TRUE(std::isnan(instance->imageIndex));
    EXPECT_EQ(ends, 1);
}

TEST_F(RunStep, NewerLayoutAdvancesAtThePlaybackSpeedOfTheSpriteBackwardsToo) {
    int32_t object = AddObject("obj_anim", {{7, 7, 5}});
    Load();
    int ends = 0;
    eventworld::g_Actions[5] = [&](CInstance*, CInstance*) { ++ends; };
    auto* sprite = new CSprite();
    sprite->frameCount = 4;
    const int32_t index = Sprite_Add(sprite);
    CInstance* instance = Make(object);
    instance->spriteIndex = index;
    instance->imageSpeed = 1.0f;
    g_NewerLayout = true;
    g_GameSpeedTimer.SetFps(30.0);
    struct Case {
        float playback, start, expected;
        int ends;
    } cases[] = {
        {15.0f, 1.0f, 1.5f, 0},
        {-15.0f, 1.0f, 0.5f, 0},   // a negative speed moves backwards
        {-15.0f, 0.25f, 3.75f, 1}, // and wraps from below 0 to the end
        {0.0f, 2.0f, 2.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playback);
        ends = 0;
        sprite->playbackSpeed = c.playback;
        instance->imageIndex = c.start;
        Instance_AdvanceImage(instance);
        EXPECT_FLOAT_EQ(instance->imageIndex, c.expected);
        EXPECT_EQ(ends, c.ends);
    }
    g_NewerLayout = false;
    g_GameSpeedTimer.Reset();
    instance->spriteIndex = -1;
    Sprite_Delete(index);
}

// What an observer may do with a stage: nothing (the service runs and gives the answer), stand in for
// it (the service does not run; the observer's answer holds), or run the service itself around its own
// work (a benchmark's timer), which keeps the service's answer.
enum class StageObserverMode { StandIn, RunService };
StageObserverMode g_StageObserverMode = StageObserverMode::StandIn;
int g_StageObserverCalls = 0;

bool ObserveStageForTest(RunStageCall& call) {
    ++g_StageObserverCalls;
    if (g_StageObserverMode == StageObserverMode::RunService) {
        call.RunService();
        return true;
    }
    call.answer = true;
    return true;
}

TEST(RunStageObserver, TheServiceRunsUnlessTheObserverStandsInOrRunsItItself) {
    int serviceRuns = 0;
    auto service = [&serviceRuns] {
        ++serviceRuns;
        return false;
    };
    EXPECT_FALSE(Run_Stage({RunStage::WindowIsActive}, service));  // no observer: the service's answer
    EXPECT_EQ(serviceRuns, 1);

    g_StageObserverCalls = 0;
    g_RunStageObserver.Set(ObserveStageForTest);
    g_StageObserverMode = StageObserverMode::StandIn;
    EXPECT_TRUE(Run_Stage({RunStage::WindowIsActive}, service));
    EXPECT_EQ(serviceRuns, 1);
    g_StageObserverMode = StageObserverMode::RunService;
    EXPECT_FALSE(Run_Stage({RunStage::WindowIsActive}, service));
    EXPECT_EQ(serviceRuns, 2);
    int32_t switchedTo = -1;
    EXPECT_TRUE(Run_Stage({.stage = RunStage::SwitchRoom, .room = 3}, [&switchedTo] { switchedTo = 3; }));
    EXPECT_EQ(switchedTo, 3);  // a service of no answer answers true
    EXPECT_EQ(g_StageObserverCalls, 3);
    RunStages_Reset();
}

}  // namespace
