// The event, variable, alarm, speed and debug built-ins: events performed by
// hand and inherited along the parent chain, variables reached by name,
// alarms, and the debug output.
#include "BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "EventWorld.h"

#include "asset/External_Call.h"
#include "core/Code_Variable.h"
#include "core/Console.h"
#include "world/Function_Event.h"
#include "world/Function_Game.h"
#include "world/Function_Instance.h"
#include "core/RunSettings.h"
#include "world/Variable_Access.h"

using builtincall::Real;
using eventworld::g_Actions;
using eventworld::g_Ran;

namespace {

// Runs the built-ins against a function table emptied and refilled for each test, so lookups by
// name find what InitGameFunctions and InitMiscFunctions register. Whatever the tested calls print
// is collected for the tests to compare.
class EventBuiltinsTest : public EventWorld {
protected:
    ConsoleCapture consoles;

    void SetUp() override {
        EventWorld::SetUp();
        Function_Clear();
        InitGameFunctions();
        InitMiscFunctions();
        // Started last, so the text the tests compare holds what the test body prints and not the
        // output of the setup above.
        consoles.Start();
    }
    // Undoes SetUp in reverse: capture stops first, and the base world goes last because the
    // instances and functions were set up on top of it.
    void TearDown() override {
        consoles.Stop();
        Instance_FreeCollection();
        Function_Clear();
        EventWorld::TearDown();
    }
    std::string Errors() const { return consoles.Errors(); }
    std::string DebugLog() const { return consoles.DebugLog(); }
};

TEST_F(EventBuiltinsTest, InheritedRunsTheParentChainInOrder) {
    // oC <- oB <- oA; oA has no Create handler, oB's and oC's call event_inherited.
    const int32_t c = AddObject("oC", {{EV_CREATE, 0, 3}});
    // The last argument of AddObject is the parent, so a parent has to be added before its
    // children to have an index to pass.
    const int32_t b = AddObject("oB", {{EV_CREATE, 0, 2}}, c);
    // The Step handler only makes oA an object with events of its own; code 9 gets no action. The
    // search for Create therefore has to pass oA and start at oB.
    const int32_t a = AddObject("oA", {{EV_STEP, 0, 9}}, b);
    Load();
    // oC has no parent, yet its handler calls event_inherited as well. That last call must find
    // nothing and return, which is why exactly two runs are expected below.
    for (int code : {2, 3}) {
        g_Actions[code] = [](CInstance* self, CInstance* other) { Real("event_inherited", self, other, {}); };
    }
    const double id = Real("instance_create", nullptr, nullptr, {0.0, 0.0, double(a)});
    const auto ran = RanOf(EV_CREATE, 0);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].object, b);  // the handler's own object is the current event object
    EXPECT_EQ(ran[1].object, c);
    for (const auto& r : ran) EXPECT_EQ(r.id, static_cast<int32_t>(id));
    // After the chain the current event state is the caller's again.
    EXPECT_EQ(g_PerformEventDepth, 0);
}

TEST_F(EventBuiltinsTest, PerformUserAndObjectEventsOnTheCallingInstance) {
    // Both oBase and oOwn handle alarm 4, under different codes, so the recorded owner tells
    // whether the child's handler or the parent's one ran.
    const int32_t base = AddObject("oBase", {{EV_OTHER, 0, 1}, {EV_OTHER, 13, 2}, {EV_ALARM, 4, 3}});
    const int32_t own = AddObject("oOwn", {{EV_ALARM, 4, 4}}, base);
    const int32_t elsewhere = AddObject("oElsewhere", {{EV_ALARM, 4, 5}});
    Load();
    CInstance* self = Make(own);
    CInstance* other = Make(elsewhere);
    CInstance* seenOther = nullptr;
    g_Actions[5] = [&](CInstance*, CInstance* o) { seenOther = o; };

    // User event n is number 10 + n of EV_OTHER: 3 gives 13, which oOwn inherits from oBase.
    Real("event_user", self, other, {3.0});
    // The offset is added without a lower limit: -10 + 10 = 0 reaches the EV_OTHER 0 handler.
    Real("event_user", self, other, {-10.0});
    Real("event_perform", self, other, {double(EV_ALARM), 4.0});
    // The named object only supplies the handler. oElsewhere is no ancestor of oOwn, and its code
    // still runs with the caller as self and the caller's other passed on.
    Real("event_perform_object", self, other, {double(elsewhere), double(EV_ALARM), 4.0});
    // Naming the parent skips oOwn's own alarm 4 handler, which the plain event_perform above
    // picked.
    Real("event_perform_object", self, other, {double(base), double(EV_ALARM), 4.0});
    Real("event_perform_object", self, other, {77.0, double(EV_ALARM), 4.0});  // no such object
    Real("event_perform", self, other, {double(EV_STEP), 0.0});                 // no handler

    // Seven calls leave five entries, since the missing object and the missing handler run
    // nothing. The order is that of the calls.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> seen;  // type, number, owner
    for (const auto& r : g_Ran) {
        EXPECT_EQ(r.id, self->id);
        seen.emplace_back(r.type, r.number, r.object);
    }
    EXPECT_EQ(seen, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{EV_OTHER, 13, base},
                                                                         {EV_OTHER, 0, base},
                                                                         {EV_ALARM, 4, own},
                                                                         {EV_ALARM, 4, elsewhere},
                                                                         {EV_ALARM, 4, base}}));
    EXPECT_EQ(seenOther, other);
}

TEST_F(EventBuiltinsTest, AlarmsOutsideTheTwelveAreIgnored) {
    const int32_t a = AddObject("oA", {});
    Load();
    CInstance* i = Make(a);
    Real("alarm_set", i, i, {3.0, 25.0});
    // Valid indices are 0 to 11, so 12 and -1 are the nearest ones outside on either side.
    Real("alarm_set", i, i, {12.0, 5.0});
    Real("alarm_set", i, i, {-1.0, 5.0});
    EXPECT_EQ(Real("alarm_get", i, i, {3.0}), 25);
    // An alarm that was not set reads -1, the same answer as an index out of range, so a caller
    // can't tell the two apart.
    EXPECT_EQ(Real("alarm_get", i, i, {0.0}), -1);
    EXPECT_EQ(Real("alarm_get", i, i, {12.0}), -1);
    EXPECT_EQ(Real("alarm_get", i, i, {-1.0}), -1);
}

TEST_F(EventBuiltinsTest, DebugMessagesGoToTheErrorConsole) {
    Real("show_debug_message", nullptr, nullptr, {3.0});
    Real("show_debug_message", nullptr, nullptr, {0.5});
    Real("show_debug_message", nullptr, nullptr, {std::string("hello %s")});
    // Whole numbers print without decimals and 0.5 with two. The %s comes out unchanged, which
    // shows that the message is not used as a format string.
    EXPECT_EQ(Errors(), "3\n0.50\nhello %s\n");

    Real("show_debug_overlay", nullptr, nullptr, {1.0});
    EXPECT_EQ(g_DebugOverlayFlags & DEBUG_OVERLAY_FPS, DEBUG_OVERLAY_FPS);
    Real("show_debug_overlay", nullptr, nullptr, {0.0});
    EXPECT_EQ(g_DebugOverlayFlags & DEBUG_OVERLAY_FPS, 0);

    Real("debug_event", nullptr, nullptr, {std::string("Dump")});
    // Checked before the matching event is sent, because that one puts the same text in the log.
    EXPECT_EQ(DebugLog().find("Total memory"), std::string::npos);
    Real("debug_event", nullptr, nullptr, {std::string("DumpMe please")});
    EXPECT_NE(DebugLog().find("Total memory"), std::string::npos);
}

TEST_F(EventBuiltinsTest, ExternalCallPassesItsArgumentsInOrderToTheDefinedFunction) {
    EXPECT_EQ(Real("external_call", nullptr, nullptr, {-1.0}), -1);
    // An unknown id answers 0, while the id -1 above answers -1.
    EXPECT_EQ(Real("external_call", nullptr, nullptr, {2000.0, 1.0}), 0);  // no such function
    const bool numbers[6] = {};
    // The weights make the order visible: 1 to 6 in place sum to 91, and any other order gives
    // less. Swapping the first two, for example, gives 2 + 2*1 = 4 instead of 5, so 90.
    const int32_t six = DLL_Define(EXTERNAL_TEST_LIB, "weighted_six", 0, 6, numbers, false);
    ASSERT_GE(six, 0);
    // 1 + 2*2 + 3*3 + 4*4 + 5*5 + 6*6: each value reaches its own parameter.
    EXPECT_EQ(Real("external_call", nullptr, nullptr, {double(six), 1.0, 2.0, 3.0, 4.0, 5.0, 6.0}), 91);
    EXPECT_EQ(Real("external_call", nullptr, nullptr, {double(six), 1.0, 2.0}), 0);  // too few: not called
    DLL_FreeAll();
}

// Adds variables to the function setup: a list of built-in variables that holds only x, and a
// global object for the variable_global functions to work on.
class VariableBuiltinsTest : public EventBuiltinsTest {
protected:
    void SetUp() override {
        EventBuiltinsTest::SetUp();
        BuiltinVariable_Clear();
        VariableFlags_Init();
        BuiltinVariable_Add("x", [](CInstance* i, int32_t, TypedValue* r) {
            *r = TypedValue_FromReal(i->x);
            return true;
        }, [](CInstance* i, int32_t, TypedValue* v) {
            // Goes through SetPosition with the present y, so writing x moves the instance along
            // one axis. The script's double is narrowed to float here.
            i->SetPosition(static_cast<float>(v->real), i->y);
            return true;
        });
        GlobalObject_Create();
    }
    // The globals are freed before the variable names, and the base fixture is torn down last.
    void TearDown() override {
        GlobalObject_Free();
        BuiltinVariable_Clear();
        Variable_FreeNames();
        EventBuiltinsTest::TearDown();
    }
};

TEST_F(VariableBuiltinsTest, GlobalsByNameReadAndWriteElements) {
    EXPECT_EQ(Real("variable_global_exists", nullptr, nullptr, {std::string("score")}), 0);
    Real("variable_global_set", nullptr, nullptr, {std::string("score"), 5.0});
    EXPECT_EQ(Real("variable_global_get", nullptr, nullptr, {std::string("score")}), 5);
    EXPECT_EQ(Real("variable_global_exists", nullptr, nullptr, {std::string("score")}), 1);
    // Element 0 written: the variable holds an array of one element.
    EXPECT_EQ(Real("variable_global_array_get", nullptr, nullptr, {std::string("score"), 1.0}), 0);
    TypedValue slot = TypedValue_Undefined();
    // The index with only the top bit set asks for the variable as a whole instead of one element,
    // which is how the test sees the array itself.
    ASSERT_TRUE(Variable_GlobalGet(Variable_Id("score"), static_cast<int32_t>(0x80000000), &slot));
    EXPECT_EQ(slot.Kind(), VALUE_ARRAY);
    TypedValue_Free(slot);

    Real("variable_global_array2_set", nullptr, nullptr, {std::string("grid"), 2.0, 5.0, 7.0});
    TypedValue flat = TypedValue_Undefined();
    // Two indices are stored as one, row * 32000 + column: [2, 5] is 2 * 32000 + 5 = 64005.
    ASSERT_TRUE(Variable_GlobalGet(Variable_Id("grid"), 2 * 32000 + 5, &flat));
    EXPECT_EQ(flat.real, 7);
    EXPECT_EQ(Real("variable_global_array2_get", nullptr, nullptr, {std::string("grid"), 2.0, 5.0}), 7);
    // 31999 is the highest index allowed; an element never written reads 0.
    EXPECT_EQ(Real("variable_global_array_get", nullptr, nullptr, {std::string("grid"), 31999.0}), 0);

    // Index 32000 or more: reported, nothing read or written.
    TypedValue result = TypedValue_Undefined();
    // Uses Call instead of Real because the kind of the result matters: it has to stay undefined,
    // not become 0.
    builtincall::Call(result, "variable_global_array_get", nullptr, nullptr, {std::string("grid"), 32000.0});
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    // Column 32000 of row 0 would flatten to 32000, the same slot as column 0 of row 1, so the
    // limit keeps rows apart. The refused write must not create the variable either.
    Real("variable_global_array2_set", nullptr, nullptr, {std::string("fresh"), 0.0, 32000.0, 1.0});
    EXPECT_EQ(Real("variable_global_exists", nullptr, nullptr, {std::string("fresh")}), 0);
    EXPECT_NE(Errors().find("Array index >= 32000"), std::string::npos);
}

TEST_F(VariableBuiltinsTest, LocalsByNameReachUserAndBuiltInVariablesOfTheCaller) {
    const int32_t a = AddObject("oA", {});
    Load();
    CInstance* i = Make(a, 10, 10);
    // A second instance of the same object shows that hp belongs to the instance it was set on,
    // not to the object.
    CInstance* j = Make(a, 10, 10);
    Real("variable_local_array_set", i, i, {std::string("hp"), 3.0, 40.0});
    EXPECT_EQ(Real("variable_local_array_get", i, i, {std::string("hp"), 3.0}), 40);
    EXPECT_EQ(Real("variable_local_exists", j, j, {std::string("hp")}), 0);
    EXPECT_EQ(Real("variable_local_exists", i, i, {std::string("hp")}), 1);
    // The name x is registered as built-in, so the write goes to the setter added in SetUp and
    // changes the instance's position.
    Real("variable_local_set", i, i, {std::string("x"), 64.0});
    EXPECT_EQ(i->x, 64.0f);
    EXPECT_EQ(Real("variable_local_get", i, i, {std::string("x")}), 64);
    // A built-in variable's name on the global forms designates no global slot.
    Real("variable_global_set", nullptr, nullptr, {std::string("x"), 1.0});
    EXPECT_EQ(Real("variable_global_exists", nullptr, nullptr, {std::string("x")}), 0);
}

}  // namespace

namespace {

TEST_F(EventBuiltinsTest, GameSpeedInFramesOrMicrosecondsAndNeverBackwards) {
    Real("game_set_speed", nullptr, nullptr, {60.0, 0.0});
    EXPECT_DOUBLE_EQ(Real("game_get_speed", nullptr, nullptr, {0.0}), 60);
    // Type 1 is microseconds per frame: 1000000 / 60 is about 16666.67.
    EXPECT_NEAR(Real("game_get_speed", nullptr, nullptr, {1.0}), 16666.666666666668, 1e-6);
    // The other way round, 1000000 / 20000 gives 50 frames per second.
    Real("game_set_speed", nullptr, nullptr, {20000.0, 1.0});  // microseconds per frame
    EXPECT_DOUBLE_EQ(Real("game_get_speed", nullptr, nullptr, {0.0}), 50);
    Real("game_set_speed", nullptr, nullptr, {30.0, 7.0});  // unknown type: unchanged
    EXPECT_DOUBLE_EQ(Real("game_get_speed", nullptr, nullptr, {0.0}), 50);
    // A negative speed is reported and the 50 set before stays in force.
    Real("game_set_speed", nullptr, nullptr, {-1.0, 0.0});
    EXPECT_DOUBLE_EQ(Real("game_get_speed", nullptr, nullptr, {0.0}), 50);
    EXPECT_NE(Errors().find("game_set_speed() - game time can't run backwards"), std::string::npos);
    // Zero microseconds per frame is accepted and reads back as 0 in both units, so neither
    // conversion may divide by it.
    Real("game_set_speed", nullptr, nullptr, {0.0, 1.0});  // measured
    EXPECT_EQ(Real("game_get_speed", nullptr, nullptr, {0.0}), 0);
    EXPECT_EQ(Real("game_get_speed", nullptr, nullptr, {1.0}), 0);
}

}  // namespace
