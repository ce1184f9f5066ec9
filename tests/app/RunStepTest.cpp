// The step runs its stages in their fixed order, ends early when a room
// change becomes pending, and advances images with the animation-end event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/EventWorld.h"
#include "world/RunState.h"
#include "app/Run_Frame.h"
#include "app/Run_Step.h"
#include "app/Runner_Hooks.h"

namespace {

std::vector<std::string> g_Stages;

template <const char* Name>
void Record() {
    g_Stages.push_back(Name);
}
template <const char* Name>
bool RecordTrue() {
    g_Stages.push_back(Name);
    return true;
}

constexpr char kGC[] = "ObjectGC_Collect", kLoad[] = "ExecuteQueuedGameLoad", kServices[] = "Services_Tick",
               kLayers[] = "UpdateLayerAnimation", kNetwork[] = "Network_Process", kSteam[] = "Steam_Process",
               kJoystick[] = "Joystick_DispatchEvents", kAsync[] = "ProcessAsyncEvents",
               kCollision[] = "HandleCollision", kParticles[] = "ParticleSystem_UpdateAll", kDraw[] = "pre draw",
               kScroll[] = "ScrollBackgrounds", kActive[] = "Window_IsActive";

uint64_t g_FakeNow = 0;
uint64_t FakeNow() { return g_FakeNow; }
uint32_t FakeSleep(int64_t) { return 0; }

class RunStep : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        g_Stages.clear();
        g_RunClock = RunClock{FakeNow, FakeSleep};
        g_HookObjectGC_Collect.Set(Record<kGC>);
        g_HookExecuteQueuedGameLoad.Set(Record<kLoad>);
        g_HookServices_Tick.Set(Record<kServices>);
        g_HookUpdateLayerAnimation.Set(Record<kLayers>);
        g_HookNetwork_Process.Set(Record<kNetwork>);
        g_HookSteam_Process.Set(Record<kSteam>);
        g_HookJoystick_DispatchEvents.Set(Record<kJoystick>);
        g_HookProcessAsyncEvents.Set(Record<kAsync>);
        g_HookHandleCollision.Set(Record<kCollision>);
        g_HookParticleSystem_UpdateAll.Set(Record<kParticles>);
        g_HookScrollBackgrounds.Set(Record<kScroll>);
        g_StepCounter = 0;
        g_DrawEnabled = true;
        g_OptionFreezeOnLostFocus = false;
    }
    void TearDown() override {
        RunnerHooks_ResetAll();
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
    g_HookWindow_IsActive.Set([] { return false; });
    g_Stages.clear();
    Run_Step();
    EXPECT_EQ(g_Stages, (std::vector<std::string>{kGC, kLoad, kServices}));
    g_HookWindow_IsActive.Set([] { return true; });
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

}  // namespace
