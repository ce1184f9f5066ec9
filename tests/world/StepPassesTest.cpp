// Steps driven stage by stage, checked through the trace of the handlers that
// ran: alarms, step passes and the event serial, keyboard, mouse, outside
// room and boundary, views.
#include "EventWorld.h"

#include "asset/Sprite_Main.h"

using eventworld::g_Actions;
using eventworld::g_Ran;
using eventworld::Ran;

namespace {

class StepPassesTest : public EventWorld {
protected:
    void TearDown() override {
        Sprite_FreeAll();
        EventWorld::TearDown();
    }

    // The steps (counted from 1) in which (type, number) ran for an instance.
    std::vector<int> stepsOf(int32_t id, int32_t type, int32_t number, int steps,
                             const std::function<void(int)>& input = {}) {
        std::vector<int> when;
        for (int s = 1; s <= steps; ++s) {
            size_t before = g_Ran.size();
            Step(input ? [&] { input(s); } : std::function<void()>{});
            for (size_t k = before; k < g_Ran.size(); ++k) {
                if (g_Ran[k].id == id && g_Ran[k].type == type && g_Ran[k].number == number) when.push_back(s);
            }
        }
        return when;
    }
};

TEST_F(StepPassesTest, AlarmSetToNFiresInTheNthAlarmPass) {
    int32_t o = AddObject("oTimer", {{EV_ALARM, 0, 1}, {EV_ALARM, 2, 2}});
    int32_t bare = AddObject("oBare", {{EV_ALARM, 0, 3}});
    Load();
    CInstance* i = Make(o);
    CInstance* b = Make(bare);
    i->alarm[0] = 3;
    i->alarm[2] = 0;   // at 0: becomes -1 without firing
    i->alarm[1] = 5;   // no handler for alarm 1: never counts down
    b->alarm[3] = 2;
    EXPECT_EQ(stepsOf(i->id, EV_ALARM, 0, 6), (std::vector<int>{3}));
    EXPECT_EQ(i->alarm[0], -1);
    EXPECT_EQ(i->alarm[2], -1);
    EXPECT_EQ(i->alarm[1], 5);
    EXPECT_EQ(b->alarm[3], 2);
    EXPECT_EQ(CountOf(EV_ALARM, 2), 0u);
}

TEST_F(StepPassesTest, AlarmOrderWithinOnePass) {
    int32_t o = AddObject("oChain", {{EV_ALARM, 0, 1}, {EV_ALARM, 1, 2}});
    Load();
    CInstance* first = Make(o);
    CInstance* second = Make(o);
    first->alarm[0] = 1;
    second->alarm[0] = 1;
    // Alarm 0 of the first sets its alarm 1 (fires later in this pass) and
    // its alarm 0 again (seen by the next pass).
    g_Actions[1] = [&](CInstance* self, CInstance*) {
        if (self != first) return;
        self->alarm[1] = 1;
        self->alarm[0] = 1;
    };
    Step();
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{first->id, EV_ALARM, 0, o}, {second->id, EV_ALARM, 0, o},
                                       {first->id, EV_ALARM, 1, o}}));
    g_Ran.clear();
    Step();
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{first->id, EV_ALARM, 0, o}, {first->id, EV_ALARM, 1, o}}));
}

TEST_F(StepPassesTest, InstanceMadeDuringAPassGetsNoneOfItsEvents) {
    int32_t maker = AddObject("oMaker", {{EV_STEP, 0, 1}, {EV_ALARM, 0, 2}});
    int32_t made = AddObject("oMade", {{EV_STEP, 0, 3}, {EV_STEP, 2, 4}, {EV_ALARM, 0, 5}, {EV_STEP, 1, 6}});
    Load();
    CInstance* m = Make(maker);
    CInstance* fromStep = nullptr;
    CInstance* fromAlarm = nullptr;
    g_Actions[1] = [&](CInstance*, CInstance*) {
        if (fromStep == nullptr) fromStep = Make(made);
    };
    // Made by an alarm with its own alarm 0 at 1: the alarm pass that made it does not count it.
    g_Actions[2] = [&](CInstance*, CInstance*) {
        fromAlarm = Make(made);
        fromAlarm->alarm[0] = 1;
    };
    m->alarm[0] = 1;
    Step();
    ASSERT_NE(fromStep, nullptr);
    ASSERT_NE(fromAlarm, nullptr);
    EXPECT_EQ(fromAlarm->alarm[0], 1);
    // Both took part in this step's passes after the one that made them.
    EXPECT_EQ(RanOf(EV_STEP, 0), (std::vector<Ran>{{m->id, EV_STEP, 0, maker}, {fromAlarm->id, EV_STEP, 0, made}}));
    EXPECT_EQ(RanOf(EV_STEP, 2),
              (std::vector<Ran>{{fromAlarm->id, EV_STEP, 2, made}, {fromStep->id, EV_STEP, 2, made}}));
    EXPECT_TRUE(RanOf(EV_ALARM, 0).size() == 1 && RanOf(EV_STEP, 1).empty());
    g_Ran.clear();
    Step();
    EXPECT_EQ(RanOf(EV_ALARM, 0), (std::vector<Ran>{{fromAlarm->id, EV_ALARM, 0, made}}));
    EXPECT_EQ(CountOf(EV_STEP, 1), 2u);
}

TEST_F(StepPassesTest, KeyHeldForThreeStepsGivesThreeKeyboardEventsAndOnePress) {
    int32_t o = AddObject("oKeys", {{EV_KEYBOARD, 65, 1},
                                    {EV_KEYPRESS, 65, 2},
                                    {EV_KEYRELEASE, 65, 3},
                                    {EV_KEYBOARD, 1, 4},
                                    {EV_KEYBOARD, 0, 5},
                                    {EV_KEYPRESS, 1, 6},
                                    {EV_KEYRELEASE, 1, 7},
                                    {EV_KEYBOARD, 200, 8},
                                    {EV_KEYPRESS, 200, 9}});
    Load();
    CInstance* i = Make(o);
    auto input = [](int step) {
        if (step == 1) g_IOKeyPressed[65] = 1;
        g_IOKeyHeld[65] = step <= 3;
        if (step == 4) g_IOKeyReleased[65] = 1;
    };
    int32_t id = i->id;
    EXPECT_EQ(stepsOf(id, EV_KEYBOARD, 65, 5, input), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(RanOf(EV_KEYPRESS, 65).size(), 1u);
    EXPECT_EQ(RanOf(EV_KEYRELEASE, 65).size(), 1u);
    EXPECT_EQ(RanOf(EV_KEYBOARD, 1).size(), 3u);  // any key in steps 1 to 3
    EXPECT_EQ(RanOf(EV_KEYBOARD, 0).size(), 2u);  // no key in steps 4 and 5
    EXPECT_EQ(RanOf(EV_KEYPRESS, 1).size(), 1u);
    EXPECT_EQ(RanOf(EV_KEYRELEASE, 1).size(), 1u);

    // Key 200 held: only the any-key numbers see it.
    g_Ran.clear();
    g_IOKeyHeld[65] = 0;
    Step([] {
        g_IOKeyHeld[200] = 1;
        g_IOKeyPressed[200] = 1;
    });
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{id, EV_KEYBOARD, 1, o}, {id, EV_KEYPRESS, 1, o}}));
}

TEST_F(StepPassesTest, MouseButtonsWheelAndGlobalEvents) {
    int32_t o = AddObject("oMouse", {{EV_MOUSE, 12, 1}, {EV_MOUSE, 50, 2}, {EV_MOUSE, 54, 3}, {EV_MOUSE, 60, 4},
                                     {EV_MOUSE, 13, 5}, {EV_MOUSE, 3, 6}});
    Load();
    Make(o);
    Step([] {
        g_IOMousePressed[0] = g_IOMouseHeld[0] = 1;  // left
        g_IOMousePressed[1] = g_IOMouseHeld[1] = 1;  // right
        g_IOWheelUp[0] = 1;
    });
    EXPECT_EQ(CountOf(EV_MOUSE, 12), 2u);  // global press once per button
    EXPECT_EQ(CountOf(EV_MOUSE, 50), 1u);
    EXPECT_EQ(CountOf(EV_MOUSE, 54), 1u);
    EXPECT_EQ(CountOf(EV_MOUSE, 60), 1u);
    EXPECT_EQ(CountOf(EV_MOUSE, 3), 0u);
    g_Ran.clear();
    Step([] {
        g_IOMouseHeld[0] = g_IOMouseHeld[1] = 0;
        g_IOMouseReleased[0] = 1;
    });
    EXPECT_EQ(CountOf(EV_MOUSE, 13), 1u);
    EXPECT_EQ(CountOf(EV_MOUSE, 50), 0u);
    // "No button" is tested at the cursor: this instance has no mask there.
    EXPECT_EQ(CountOf(EV_MOUSE, 3), 0u);
    // No mouse pass while the window is hidden.
    g_Ran.clear();
    g_WindowVisible = false;
    Step([] { g_IOMousePressed[0] = 1; });
    EXPECT_TRUE(g_Ran.empty());
}

// A 10 x 10 sprite with its origin at its centre.
int32_t SquareSprite() {
    auto* s = new CSprite();
    s->width = s->height = 10;
    s->xOrigin = s->yOrigin = 5;
    s->bbox = {0, 0, 9, 9};
    s->frameCount = 1;
    return Sprite_Add(s);
}

TEST_F(StepPassesTest, MouseAtCursorEnterAndLeave) {
    int32_t o = AddObject("oButton", {{EV_MOUSE, 0, 1}, {EV_MOUSE, 4, 2}, {EV_MOUSE, 10, 3}, {EV_MOUSE, 11, 4}});
    Load();
    CInstance* i = Make(o, 50, 50);
    i->SetSpriteIndex(SquareSprite());
    auto at = [](int x, int y, bool press) {
        return [=] {
            g_IOMouseX[0] = x;
            g_IOMouseY[0] = y;
            g_IOMousePressed[0] = g_IOMouseHeld[0] = press;
        };
    };
    Step(at(0, 0, true));  // not over it
    EXPECT_TRUE(g_Ran.empty());
    Step(at(52, 48, true));
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{i->id, EV_MOUSE, 0, o}, {i->id, EV_MOUSE, 4, o}, {i->id, EV_MOUSE, 10, o}}));
    g_Ran.clear();
    Step(at(52, 48, false));
    EXPECT_TRUE(g_Ran.empty()) << "still over it: no second enter";
    Step(at(80, 48, false));
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{i->id, EV_MOUSE, 11, o}}));
}

TEST_F(StepPassesTest, OutsideRoomFiresOncePerDepartureBoundaryEveryStep) {
    int32_t o = AddObject("oRunner", {{EV_OTHER, 0, 1}, {EV_OTHER, 1, 2}});
    Load();
    CInstance* point = Make(o, 98, 20);   // a point: its position is tested
    CInstance* boxed = Make(o, 50, 93);  // 10 x 10 box from y = 88
    boxed->SetSpriteIndex(SquareSprite());
    point->SetHSpeed(1);
    boxed->SetVSpeed(3);
    std::vector<int> pointOut, boxedOut, pointBoundary;
    for (int s = 1; s <= 12; ++s) {
        if (s == 6) point->SetHSpeed(-1);  // back in at step 7 (x 100), out again later
        if (s == 9) point->SetHSpeed(1);
        size_t before = g_Ran.size();
        Step();
        for (size_t k = before; k < g_Ran.size(); ++k) {
            const Ran& r = g_Ran[k];
            if (r.id == point->id && r.number == 0) pointOut.push_back(s);
            if (r.id == boxed->id && r.number == 0) boxedOut.push_back(s);
            if (r.id == point->id && r.number == 1) pointBoundary.push_back(s);
        }
    }
    // The point moves 99, 100, 101 (out), 102, 103, 102 (x at step 6), 101, 100 (in), 101 (out)...
    EXPECT_EQ(pointOut, (std::vector<int>{3, 9}));
    EXPECT_EQ(pointBoundary, (std::vector<int>{3, 4, 5, 6, 7, 9, 10, 11, 12}));
    // The box's top passes the room's bottom (100) when y reaches 108 (top 103): step 5.
    EXPECT_EQ(boxedOut, (std::vector<int>{5}));
    EXPECT_TRUE(boxed->outsideRoom);
}

TEST_F(StepPassesTest, OutsideViewAndBoundaryOfView) {
    int32_t o = AddObject("oViewed", {{EV_OTHER, 41, 1}, {EV_OTHER, 51, 2}, {EV_OTHER, 40, 3}});
    Load();
    CInstance* inside = Make(o, 20, 20);
    CInstance* edge = Make(o, 28, 20);  // box 23..32 crosses the view's right edge at 30
    edge->SetSpriteIndex(SquareSprite());
    CInstance* away = Make(o, 80, 80);
    room->viewsEnabled = true;
    room->views[1].visible = true;
    room->views[1].x = 10;
    room->views[1].y = 10;
    room->views[1].width = 20;
    room->views[1].height = 20;
    Step();
    // View 0 is not visible: its events never fire.
    EXPECT_EQ(CountOf(EV_OTHER, 40), 0u);
    EXPECT_EQ(RanOf(EV_OTHER, 41), (std::vector<Ran>{{away->id, EV_OTHER, 41, o}}));
    EXPECT_EQ(RanOf(EV_OTHER, 51), (std::vector<Ran>{{edge->id, EV_OTHER, 51, o}, {away->id, EV_OTHER, 51, o}}));
    (void)inside;
    g_Ran.clear();
    room->viewsEnabled = false;
    Step();
    EXPECT_TRUE(g_Ran.empty());
}

TEST_F(StepPassesTest, EachViewSubPassHasOneStampForAllViews) {
    int32_t o = AddObject("oViews", {{EV_OTHER, 41, 1}, {EV_OTHER, 42, 2}});
    Load();
    CInstance* first = Make(o, 80, 80);
    room->viewsEnabled = true;
    for (int v : {1, 2}) {
        room->views[v].visible = true;
        room->views[v].width = 10;
        room->views[v].height = 10;
    }
    // Made during the outside-view sub-pass: no later view of that sub-pass reaches it.
    CInstance* made = nullptr;
    g_Actions[1] = [&](CInstance*, CInstance*) {
        if (made == nullptr) made = Make(o, 90, 90);
    };
    Step();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(RanOf(EV_OTHER, 42), (std::vector<Ran>{{first->id, EV_OTHER, 42, o}}));
}

TEST_F(StepPassesTest, AsyncEventsOnlyForAsyncNumbers) {
    std::vector<std::array<int32_t, 3>> events;
    for (int32_t n : {10, 59, 60, 62, 64, 65, 66, 67, 68, 69, 75, 76}) events.push_back({EV_OTHER, n, 1});
    int32_t o = AddObject("oAsync", events);
    Load();
    CInstance* i = Make(o);
    for (const auto& e : events) FireAsyncEvent(e[1]);
    std::vector<Ran> expected;
    for (int32_t n : {60, 62, 64, 66, 67, 69, 75}) expected.push_back({i->id, EV_OTHER, n, o});
    EXPECT_EQ(g_Ran, expected);
}

TEST_F(StepPassesTest, RoomChangeInBeginStepEndsTheStep) {
    int32_t o = AddObject("oGoto", {{EV_STEP, 1, 1}, {EV_STEP, 0, 2}, {EV_ALARM, 0, 3}});
    Load();
    CInstance* i = Make(o);
    i->alarm[0] = 1;
    g_Actions[1] = [](CInstance*, CInstance*) { g_PendingRoom = 1; };
    Step();
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{i->id, EV_STEP, 1, o}}));
    EXPECT_EQ(i->alarm[0], 1);
}

}  // namespace

namespace {

// Handlers that create, destroy, change, re-depth, deactivate and activate
// instances in every pass, step after step: the room lists and the object
// lists must stay consistent (each live instance once in its object's list,
// deactivated ones in none) and nothing is touched after it is freed.
TEST_F(StepPassesTest, ChurnDuringPassesKeepsTheListsConsistent) {
    std::vector<int32_t> types;
    for (const char* name : {"oA", "oB", "oC"}) {
        types.push_back(AddObject(name, {{EV_STEP, 0, 1}, {EV_STEP, 2, 1}, {EV_ALARM, 0, 1}}));
    }
    Load();
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    auto pick = [&]() -> CInstance* {
        uint32_t count = static_cast<uint32_t>(room->active.count + room->deactivated.count);
        if (count == 0) return nullptr;
        uint32_t k = next(count);
        for (InstanceList* list : {&room->active, &room->deactivated}) {
            for (CInstance* i = list->first; i != nullptr; i = i->next) {
                if (k-- == 0) return i;
            }
        }
        return nullptr;
    };
    g_Actions[1] = [&](CInstance* self, CInstance*) {
        CInstance* target = pick();
        switch (next(6)) {
            case 0: Make(types[next(3)], 0, 0)->alarm[0] = 1; break;
            case 1:
                if (target != nullptr) target->markedDeleted = true;
                break;
            case 2:
                if (target != nullptr && target->IsLive()) target->ChangeObject(types[next(3)]);  // as instance_change on self
                break;
            case 3:
                if (target != nullptr) {
                    target->depth = static_cast<float>(next(5));
                    PointerSet_AddUnique(DepthChangeSet, target);
                }
                break;
            default:
                if (target != nullptr) {
                    target->deactivated = !target->deactivated;
                    PointerSet_AddUnique(ActivationChangeSet, target);
                }
                break;
        }
        self->alarm[0] = 1;
    };
    for (int32_t k = 0; k < 6; ++k) Make(types[static_cast<size_t>(k % 3)]);
    for (int step = 0; step < 60; ++step) {
        Step();
        room->RemoveDeleted();
        int32_t activeCount = 0;
        for (CInstance* i = room->active.first; i != nullptr; i = i->next, ++activeCount) {
            ASSERT_FALSE(i->deactivated);
            ASSERT_TRUE(i->next == nullptr || i->next->previous == i);
            ASSERT_TRUE(i->next == nullptr || i->listDepth <= i->next->listDepth) << step;
        }
        ASSERT_EQ(activeCount, room->active.count);
        int32_t inactiveCount = 0;
        for (CInstance* i = room->deactivated.first; i != nullptr; i = i->next) ++inactiveCount;
        ASSERT_EQ(inactiveCount, room->deactivated.count);
        int32_t listed = 0;
        for (int32_t t : types) {
            for (SLinkedListNode* n = Object_Lookup(t)->instances.first; n != nullptr; n = n->next, ++listed) {
                ASSERT_FALSE(n->item->deactivated) << step;
                ASSERT_EQ(n->item->object, Object_Lookup(t)) << step;
            }
        }
        ASSERT_EQ(listed, activeCount) << step;
    }
}

}  // namespace

namespace {

// An event that deletes its own object type in the middle of a pass over that type's instances: the
// pass goes on over the instances it had (now of no type, with no events), the type's memory and its
// list stay until the step's next safe point, and then go.
TEST_F(StepPassesTest, AnEventDeletingItsOwnObjectTypeLeavesThePassesWhatTheyWalk) {
    int32_t doomed = AddObject("oDoomed", {{EV_STEP, 0, 1}, {EV_COLLISION, 0, 2}});
    Load();
    CInstance* first = Make(doomed);
    CInstance* second = Make(doomed);
    Make(doomed);
    int deletions = 0;
    g_Actions[1] = [&](CInstance*, CInstance*) { deletions += Object_Delete(doomed) ? 1 : 0; };
    g_Actions[2] = g_Actions[1];
    Step();
    EXPECT_EQ(deletions, 1);
    EXPECT_FALSE(Object_Exists(doomed));
    EXPECT_EQ(CountOf(EV_STEP, 0), 1u);  // the other instances had no type left to run an event of
    EXPECT_EQ(first->object, nullptr);
    EXPECT_EQ(second->object, nullptr);
    Step();  // nothing of the deleted type is walked again
    EXPECT_EQ(CountOf(EV_STEP, 0), 1u);
}

}  // namespace
