// Handler lookup through ancestors, the nesting limit, the current-event
// state, the per-event object lists, the collision pair list, the room-change
// guard and the texts that name events.
#include "app/App_Seams.h"
#include "EventWorld.h"

#include <cstring>

using eventworld::g_Actions;
using eventworld::g_Ran;
using eventworld::Ran;

namespace {

// Drives the event dispatch over small made-up worlds and checks which handlers ran and what
// global state was left behind. A test adds object types whose handlers are code numbers, Load
// writes them into a container, reads it back and builds the lists, and Make places instances.
// Performing an event ends in Handle, which appends a record to g_Ran and then runs the action
// stored in g_Actions under that code. Types added with AddObject have to come before Load. The
// event texts are tested without a world.
class EventDispatchTest : public EventWorld {};

TEST_F(EventDispatchTest, InheritedHandlerRunsWithTheAncestorAsCurrentObject) {
    int32_t a = AddObject("oA", {{EV_STEP, 0, 1}, {EV_OTHER, 10, 2}});
    int32_t b = AddObject("oB", {{EV_OTHER, 10, 3}}, a);
    int32_t c = AddObject("oC", {}, b);
    Load();
    CInstance* i = Make(c);
    // 77 is no object index here (they run from 0 to 2) and neither event below uses 8 or 64, so
    // finding the three again at the end proves a restore and not a reset.
    g_EventType = 8;
    g_EventNumber = 64;
    g_EventObject = 77;
    // Inside the step handler (found on A), user event 0 is found on B.
    g_ArgumentRelative = true;
    g_Actions[1] = [](CInstance* self, CInstance* other) {
        // The flag was true before the dispatch, so false here shows that a handler starts with it
        // cleared.
        EXPECT_FALSE(g_ArgumentRelative);
        g_ArgumentRelative = true;  // an action of the handler sets it
        PerformEventOnInstance(self, other, EV_OTHER, 10);
        EXPECT_TRUE(g_ArgumentRelative);
        // oA was added first and has index 0. The nested event ran with oB, index 1, so 0 means
        // that the outer event object came back.
        EXPECT_EQ(g_CurrentEventObject, 0);
        EXPECT_EQ(g_PerformEventDepth, 1);
    };
    PerformEventOnInstance(i, i, EV_STEP, 0);
    // Both records carry the id of the oC instance, while the object is the ancestor owning the
    // handler. Code 2 on oA does not run, because the search from oC meets oB's handler for that
    // event first.
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{i->id, EV_STEP, 0, a}, {i->id, EV_OTHER, 10, b}}));
    // Everything the dispatch changed is back as it was.
    EXPECT_EQ(g_CurrentEventType, 8);
    EXPECT_EQ(g_CurrentEventNumber, 64);
    EXPECT_EQ(g_CurrentEventObject, 77);
    EXPECT_EQ(g_PerformEventDepth, 0);
    EXPECT_TRUE(g_ArgumentRelative);
    g_ArgumentRelative = false;

    int32_t owner = -5;
    EXPECT_EQ(FindEventHandler(c, EV_KEYBOARD, 65, &owner), nullptr);
    ASSERT_NE(FindEventHandler(c, EV_STEP, 0, &owner), nullptr);
    EXPECT_EQ(owner, a);
}

// The search climbs on both sides: oPlayer inherits the handler of oParent, and that handler names
// oBase, the parent of oWall. The event number of a collision is the index of the other object.
TEST_F(EventDispatchTest, CollisionHandlerIsFoundUnderTheOtherObjectsAncestors) {
    int32_t base = AddObject("oBase", {});
    int32_t wall = AddObject("oWall", {}, base);
    int32_t parent = AddObject("oParent", {{EV_COLLISION, base, 4}});
    int32_t player = AddObject("oPlayer", {}, parent);
    Load();
    int32_t owner = -1;
    CEvent* e = FindEventHandler(player, EV_COLLISION, wall, &owner);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code->index, 4);
    EXPECT_EQ(owner, parent);
    EXPECT_EQ(FindEventHandler(player, EV_COLLISION, player, &owner), nullptr);
    // The lookup is one-sided: oWall has no collision handler of its own, and the one on oParent
    // does not count for it.
    EXPECT_EQ(FindEventHandler(wall, EV_COLLISION, player, &owner), nullptr);
}

TEST_F(EventDispatchTest, ThirtyThirdNestedEventGivesTheRecursionError) {
    App_InstallSeams();  // the report names the event and the object
    int32_t o = AddObject("oLoop", {{EV_OTHER, 10, 5}});
    Load();
    CInstance* i = Make(o);
    int deepest = 0;
    // The action performs its own event again without an end condition, so the nesting limit is
    // the only thing that stops it.
    g_Actions[5] = [&](CInstance* self, CInstance* other) {
        deepest = std::max(deepest, g_PerformEventDepth);
        PerformEventOnInstance(self, other, EV_OTHER, 10);
    };
    PerformEventOnInstance(i, i, EV_OTHER, 10);
    // The event at level 33 is refused before its handler is called, so it leaves no record.
    EXPECT_EQ(g_Ran.size(), 32u);
    EXPECT_EQ(deepest, 32);
    // The refused event must unwind the depth as well, or later events would start nearer to the
    // limit.
    EXPECT_EQ(g_PerformEventDepth, 0);
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::strstr(g_ErrorLast->text,
                          "FATAL ERROR in\naction number 1\nof Other Event: User Defined 0\nfor object oLoop:"),
              nullptr);
    EXPECT_NE(std::strstr(g_ErrorLast->text,
                          "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
              nullptr);
    // The fatal report leaves -400 in g_PendingRoom, where -1 means that no room change is
    // pending.
    EXPECT_EQ(g_PendingRoom, -400);
}

// A report names the running object or timeline from what the world's tables hold when it is made:
// objects and timelines added, deleted (the later timelines move down) and loaded, with no layer
// above the world installed.
TEST_F(EventDispatchTest, ReportsNameTheObjectsAndTimelinesTheTablesHoldNow) {
    AddObject("oFirst", {});
    Load();
    const int32_t added = Object_Add();
    TimeLine_Add();
    TimeLine_Add();
    // Deleting timeline 0 moves the second one down to index 0, where it keeps its name
    // __newtimeline1. Index 1 is then empty.
    ASSERT_TRUE(TimeLine_Delete(0));
    struct Case {
        int32_t type, number, object;
        const char* header;
    };
    // For a collision the number picks the name that is appended, so 0 gives oFirst. For a
    // timeline moment the number is the time step and the object field is the timeline index.
    const Case before[] = {
        {EV_CREATE, 0, 0, "\nof Create Event\nfor object oFirst:"},
        {EV_COLLISION, 0, added, "\nof  Step EventoFirst\nfor object __newobject1:"},
        {EV_TIMELINE_MOMENT, 4, 0, "\nat time step4\nof time line __newtimeline1:"},
        {EV_TIMELINE_MOMENT, 4, 1, "\nof time line <undefined>:"},
        {EV_STEP, 0, -1, "\nfor object <undefined>:"},
    };
    // The same indices as before, now without entries: the names have to be looked up when the
    // report is made, not remembered.
    const Case after[] = {
        {EV_COLLISION, added, added, "\nof  Step Event<undefined>\nfor object <undefined>:"},
        {EV_TIMELINE_MOMENT, 4, 0, "\nof time line <undefined>:"},
    };
    auto check = [](const Case& c) {
        g_EventType = c.type;
        g_EventNumber = c.number;
        g_EventObject = c.object;
        g_ErrorFatalLatch = false;
        testing::internal::CaptureStdout();
        Error_Report("named", false);
        testing::internal::GetCapturedStdout();
        // A failed ASSERT returns from this lambda only, so the loops below go on with the next
        // case.
        ASSERT_NE(g_ErrorLast, nullptr);
        EXPECT_NE(std::strstr(g_ErrorLast->text, c.header), nullptr) << g_ErrorLast->text;
    };
    for (const Case& c : before) check(c);
    ASSERT_TRUE(Object_Delete(added));
    TimeLine_Free();
    for (const Case& c : after) check(c);
}

TEST_F(EventDispatchTest, ListsHoldTheTypesWithAHandlerThroughAncestors) {
    int32_t plain = AddObject("oPlain", {{EV_STEP, 0, 1}});
    int32_t keys = AddObject("oKeys", {{EV_KEYBOARD, 65, 2}, {EV_KEYBOARD, 200, 3}, {EV_ALARM, 11, 4}});
    int32_t child = AddObject("oChild", {}, keys);
    // An empty slot takes index 3, so oLate gets 4. Building the lists has to step over the gap.
    game.objects.push_back(std::nullopt);
    int32_t late = AddObject("oLate", {{EV_KEYBOARD, 65, 6}, {EV_STEP, 16, 7}});
    Load();
    auto listed = [](int32_t type, int32_t number) {
        const EventObjectList& l = ObjectLists_Get(type, number);
        return std::vector<int32_t>(l.objects, l.objects + l.count);
    };
    EXPECT_EQ(listed(EV_KEYBOARD, 65), (std::vector<int32_t>{keys, child, late}));
    EXPECT_EQ(listed(EV_ALARM, 11), (std::vector<int32_t>{keys, child}));
    EXPECT_EQ(listed(EV_STEP, 0), (std::vector<int32_t>{plain}));
    EXPECT_EQ(listed(EV_STEP, 16), (std::vector<int32_t>{late}));
    // Keys above 128 have no lists; neither has a number past 255.
    EXPECT_TRUE(listed(EV_KEYBOARD, 200).empty());
    EXPECT_TRUE(listed(EV_KEYBOARD, 300).empty());
    EXPECT_TRUE(listed(EV_KEYBOARD, 66).empty());

    // A parent that loses its handler's parent link is rebuilt out of the lists.
    Object_Lookup(child)->parentIndex = -1;
    // The lists are derived from the parent links, so oChild drops out once they are built again
    // with its link cut.
    ObjectLists_Rebuild();
    EXPECT_EQ(listed(EV_KEYBOARD, 65), (std::vector<int32_t>{keys, late}));
}

TEST_F(EventDispatchTest, CollisionPairListHoldsEachPairOnce) {
    struct Case {
        const char* what;
        // The position in the outer vector is the type index. {{}, {0}} means that type 1 has a
        // handler for type 0 and type 0 has none.
        std::vector<std::vector<int32_t>> handlersFor;  // per type: the objects it has collision handlers for
        std::vector<std::pair<int32_t, int32_t>> pairs;
    };
    // The type with the handler comes first, hence {1, 0} in the first case. When both have one,
    // the pair appears once with the lower index first: in the last case types 0 and 2 name each
    // other and give only {0, 2}.
    const Case cases[] = {
        {"only B has one for A", {{}, {0}}, {{1, 0}}},
        {"both have one for the other", {{1}, {0}}, {{0, 1}}},
        {"one for its own type", {{0}, {}}, {{0, 0}}},
        {"none", {{}, {}}, {}},
        {"A for B and for C", {{1, 2}, {}, {0}}, {{0, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the container's objects and the loaded table are emptied, so the indices of every
        // case start at 0 again.
        game.objects.clear();
        Object_Free();
        Object_Init();
        for (size_t t = 0; t < c.handlersFor.size(); ++t) {
            std::vector<std::array<int32_t, 3>> handlers;
            for (int32_t other : c.handlersFor[t]) handlers.push_back({EV_COLLISION, other, 1});
            AddObject("o" + std::to_string(t), handlers);
        }
        Load();
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (int32_t k = 0; k < CollisionPairList.count; ++k) {
            const CollisionPair& p = CollisionPairList.pairs[k];
            pairs.emplace_back(p.first, p.second);
            EXPECT_EQ(p.firstType, Object_Lookup(p.first));
            EXPECT_EQ(p.secondType, Object_Lookup(p.second));
            EXPECT_EQ(p.enabled, 1);
            // Both types carry the flag, even the one that has no handler itself, such as type 0
            // in the first case.
            EXPECT_NE(p.firstType->flags & OBJECT_FLAG_COLLISION_EVENTS, 0);
            EXPECT_NE(p.secondType->flags & OBJECT_FLAG_COLLISION_EVENTS, 0);
        }
        EXPECT_EQ(pairs, c.pairs);
    }
}

TEST_F(EventDispatchTest, RoomChangeGuardLetsOnlyPersistentCreateDestroyAlarmOtherRun) {
    int32_t o = AddObject("oGuarded", {{EV_DESTROY, 0, 1}, {EV_STEP, 0, 2}, {EV_ALARM, 0, 3}});
    Load();
    CInstance* i = Make(o);
    g_PendingRoom = 3;
    PerformEventOnInstance(i, i, EV_DESTROY, 0);
    EXPECT_TRUE(g_Ran.empty()) << "not persistent, room not persistent";
    // A persistent room is enough for the destroy event, but the step event stays refused.
    room->persistent = true;
    PerformEventOnInstance(i, i, EV_DESTROY, 0);
    PerformEventOnInstance(i, i, EV_STEP, 0);
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{i->id, EV_DESTROY, 0, o}}));
    // Now the other way round: the instance is persistent and the room is not, and the alarm still
    // runs.
    room->persistent = false;
    i->persistent = true;
    PerformEventOfObject(i, i, o, EV_ALARM, 0);
    EXPECT_EQ(g_Ran.size(), 2u);
    // Nothing for all while a change is pending, and nothing for no instance.
    PerformEventForAll(EV_ALARM, 0);
    PerformEventOnInstance(nullptr, nullptr, EV_ALARM, 0);
    EXPECT_EQ(g_Ran.size(), 2u);
    g_PendingRoom = -1;
    PerformEventForAll(EV_ALARM, 0);
    EXPECT_EQ(g_Ran.size(), 3u);

    // Without a calling instance the room decides: a persistent room lets the
    // object's event run while the change is pending, another room does not.
    g_PendingRoom = 3;
    PerformEventOfObject(nullptr, nullptr, o, EV_ALARM, 0);
    EXPECT_EQ(g_Ran.size(), 3u);
    room->persistent = true;
    PerformEventOfObject(nullptr, nullptr, o, EV_STEP, 0);
    EXPECT_EQ(g_Ran.size(), 3u) << "a step event is refused in any room";
    PerformEventOfObject(nullptr, nullptr, o, EV_ALARM, 0);
    // Handle records -1 as the id when there is no calling instance, which marks the last entry.
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{i->id, EV_DESTROY, 0, o}, {i->id, EV_ALARM, 0, o}, {i->id, EV_ALARM, 0, o},
                                       {-1, EV_ALARM, 0, o}}));
}

TEST_F(EventDispatchTest, PerformEventForAllWalksLiveInstancesInListOrder) {
    int32_t o = AddObject("oAll", {{EV_OTHER, 4, 1}});
    int32_t other = AddObject("oNone", {});
    Load();
    CInstance* first = Make(o);
    CInstance* gone = Make(o);
    CInstance* off = Make(o);
    CInstance* last = Make(o);
    Make(other);
    // The two skipped instances stand between first and last, so the walk has to pass over them
    // and still reach last.
    gone->markedDeleted = true;
    off->deactivated = true;
    // The first one's handler makes a room change pending: later ones run only under the guard.
    g_Actions[1] = [&](CInstance* self, CInstance*) {
        if (self == first) g_PendingRoom = 2;
    };
    // The walk does not stop when a change becomes pending midway. last passes the guard because
    // it is persistent and the event is of the Other type. A change already pending before the
    // call would have kept every handler from running.
    last->persistent = true;
    PerformEventForAll(EV_OTHER, 4);
    EXPECT_EQ(g_Ran, (std::vector<Ran>{{first->id, EV_OTHER, 4, o}, {last->id, EV_OTHER, 4, o}}));
}

TEST(EventTextTest, DescriptionsAndNames) {
    struct Case {
        int type, number;
        const char* text;
    };
    // User events count from 10, so 25 is User Defined 15. The view events count from 40 and 50,
    // so 47 is Outside View 7. Type 7 covers the async texts too, and numbers in the gaps, such as
    // 31, read as unknown. No object has index 3 here, so the type 4 row ends in <undefined>.
    const Case cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {3, 2, " Step Event2"},
        {4, 3, " Step Event<undefined>"},
        {5, 65, "Keyboard Event for A-key Key"},
        {5, 100, "Keyboard Event for Keypad-4 Key"},
        {5, 1, "Keyboard Event for <any key> Key"},
        {9, 113, "Key Press Event for F2 Key"},
        {10, 200, "Key Release Event for <unknown> Key"},
        {6, 25, "Mouse Event for Joystick 1 Button 5"},
        {6, 42, "Mouse Event for Joystick 2 Button 7"},
        {6, 57, "Mouse Event for Glob Right Released"},
        {6, 12, "Mouse Event for <unknown>"},
        {7, 62, "Async Event: HTTP"},
        {7, 64, "Async Event: <unknown>"},
        {7, 25, "Other Event: User Defined 15"},
        {7, 47, "Other Event: Outside View 7"},
        {7, 50, "Other Event: Boundary View 0"},
        {7, 31, "Other Event: <unknown>"},
        {8, 0, "Draw Event"},
        {11, 0, "<Unknown Event>"},
        {100000, 5, "<Unknown Event>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(EventDescription(c.type, c.number), c.text) << c.type << "," << c.number;
    EXPECT_STREQ(EventKeyName(48), "0-key");
    EXPECT_STREQ(EventKeyName(111), "Keypad /");
    EXPECT_STREQ(EventKeyName(124), "<unknown>");
    EXPECT_STREQ(EventOtherName(58), "Animation Update");
    EXPECT_STREQ(EventAsyncName(65), "<unknown>");
}

}  // namespace
