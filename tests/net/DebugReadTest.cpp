// The debugger link's read commands and the game structure against a small
// world, over a real loopback connection: instances, the paused and running
// state, data-structure items and setting them, array rows by handle, buffer
// pages, watches, batches, handles and offsets that name nothing, and the
// link's announcement, wait for the debugger, console capture and service
// thread.
#include "DebugWorld.h"

#include "../vm/VmAssembler.h"
#include "app/App_Seams.h"
#include "asset/Sprite_Main.h"
#include "core/Code_Variable.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/Profiler.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "data/IBuffer.h"
#include "gfx/Graphics_Window.h"
#include "input/IO_Main.h"
#include "net/Debug_Values.h"
#include "net/Profiler_Main.h"
#include "world/Dialog_Requests.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Variable_BuiltIn.h"
#include "services/Services_Variables.h"

namespace {

class DebugReadTest : public DebugWorld {
protected:
    void SetUp() override {
        SetUpDebugWorld();
        DS_FreeAll();
        if (int32_t id = 0; !Function_Find("buffer_create", &id)) InitBuffersFunctions();
        object = AddObject("oThing", {{EV_STEP, 0, 1}});
        Load();
        thing = Make(object, 12.5f, 40.0f);
        port = FreePort();
        g_Profiler.Init(nullptr, 0);
    }
    void TearDown() override {
        client.reset();
        Debug_Stop();
        g_DebuggerPingPort = 0;
        g_DebuggerWait = false;
        g_DebugLinkSeam.startGame.Reset();
        g_Profiler.Free();
        g_DebuggerPaused = false;
        for (int32_t i = 0; i < g_BufferSlotCount; ++i) FreeBuffer(i);
        DS_FreeAll();
        EventWorld::TearDown();
    }
    void Connect() {
        ASSERT_TRUE(Debug_Start(port));
        client = std::make_unique<DebugClient>(port);
        ASSERT_TRUE(client->Greet());
    }
    std::vector<uint8_t> Ask(uint32_t command, const Fields& f = {}) { return AskDebugger(*client, command, f); }
    static void ServeUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            Debug_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int32_t object = -1;
    CInstance* thing = nullptr;
};

TEST_F(DebugReadTest, InstancesByIdAnswerTheirRecordOrNotFound) {
    Connect();
    TypedValue seven = TypedValue_FromReal(7);
    thing->GetVariableSlot(3)->Assign(seven);
    thing->alarm[2] = 9;
    const std::vector<uint8_t> r =
        Ask(7, Fields().U32(3).U32(uint32_t(thing->id)).U32(0xFFFFFFFFu).U32(uint32_t(thing->id + 500)));
    ReplyReader in(r);
    EXPECT_EQ(DebugClient::Word(r, 2), 7u);
    EXPECT_EQ(in.U32(), 3u);
    EXPECT_EQ(in.U32(), uint32_t(thing->id));
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), uint32_t(thing->id));
    EXPECT_EQ(in.U32(), uint32_t(object));
    EXPECT_EQ(in.F32(), 12.5f);
    EXPECT_EQ(in.F32(), 40.0f);
    for (int i = 5; i <= 24; ++i) in.U32();  // direction .. alarm 1
    EXPECT_EQ(in.S32(), 9);                  // alarm 2
    for (int i = 26; i <= 79; ++i) in.U32();  // alarm 3 .. timeline loop
    EXPECT_EQ(in.U32(), 1u);                  // one variable set
    EXPECT_EQ(in.S32(), 100003);
    EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
    EXPECT_EQ(in.F64(), 7.0);
    // 0xFFFFFFFF (a negative id) and an id no instance has: found 0.
    EXPECT_EQ(in.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.U32(), uint32_t(thing->id + 500));
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(DebugReadTest, RunningAndPausedStatesAndABatch) {
    Connect();
    // Running, flags 1: the instance list.
    std::vector<uint8_t> r = Ask(11, Fields().U32(1));
    ReplyReader run(r);
    EXPECT_EQ(run.U32(), 0u);  // not paused
    EXPECT_EQ(run.U32(), 0u);  // globals not asked for
    for (int i = 0; i < 6; ++i) run.U32();
    EXPECT_EQ(run.U32(), 1u);
    EXPECT_EQ(run.U32(), uint32_t(thing->id));
    EXPECT_EQ(run.U32(), uint32_t(object));
    EXPECT_TRUE(run.AtEnd());

    // Paused with flags 0 and no code running.
    client->Packet(3);
    ServeUntil([] { return g_DebugLink.paused; });
    g_DebugLink.pendingMessage = "boom";
    r = Ask(11, Fields().U32(0));
    ReplyReader paused(r);
    EXPECT_EQ(paused.U32(), 1u);
    paused.U32();                                // memory in use
    EXPECT_EQ(paused.U64(), 0u);
    EXPECT_EQ(paused.U64(), ~0ull);              // no code being run
    EXPECT_EQ(paused.U32(), 0u);                 // globals
    EXPECT_EQ(paused.Text(), "");                // captured output
    for (int i = 0; i < 6; ++i) paused.U32();    // table sizes
    EXPECT_EQ(paused.U32(), 0u);                 // instances
    EXPECT_EQ(paused.U32(), 0u);                 // graphics
    EXPECT_EQ(paused.U32(), 0u);                 // surfaces
    EXPECT_EQ(paused.Text(), "boom");            // the pending message, given once
    EXPECT_TRUE(paused.AtEnd());

    // Graphics and surfaces asked for: 38 words of render states, colour, alpha and 3D; the texture-page
    // count (no pages here, so no surfaces follow).
    r = Ask(11, Fields().U32(2 | 4));
    ReplyReader drawn(r);
    drawn.U32();
    drawn.U32();
    drawn.U64();
    drawn.U64();
    drawn.U32();
    drawn.Text();
    for (int i = 0; i < 6; ++i) drawn.U32();
    drawn.U32();
    ASSERT_EQ(drawn.U32(), 38u);
    for (int i = 0; i < 38; ++i) drawn.U32();
    EXPECT_EQ(drawn.S32(), 0);
    EXPECT_EQ(drawn.Text(), "");  // the message was given already
    EXPECT_TRUE(drawn.AtEnd());

    // A batch of 1 and 11: one reply, each command number before its fields.
    r = Ask(19, Fields().U32(2).U32(1).U32(5).U32(0).U32(11).U32(0));
    ReplyReader batch(r);
    EXPECT_EQ(DebugClient::Word(r, 2), 19u);
    EXPECT_EQ(batch.U32(), 2u);
    EXPECT_EQ(batch.U32(), 1u);
    EXPECT_EQ(batch.U32(), 1u);  // paused
    EXPECT_EQ(batch.U32(), 5u);  // echo
    batch.S32();
    batch.U32();
    batch.U64();
    batch.Text();
    EXPECT_EQ(batch.U32(), 0u);  // the profiler's block: nothing profiled
    EXPECT_EQ(batch.U32(), 11u);
    EXPECT_EQ(batch.U32(), 1u);  // paused
}

TEST_F(DebugReadTest, DataStructureItemsAndSettingThem) {
    Connect();
    const int32_t list = DS_AllocListIndex();
    DS_InstallList(list, new CDS_List());
    for (int i = 0; i < 120; ++i) DS_GetList(list)->Add(TypedValue_FromReal(i));
    const int32_t stack = DS_CreateStack();
    for (int i = 1; i <= 3; ++i) g_DSStacks.Get(stack)->Push(TypedValue_FromReal(i));
    const int32_t small = DS_CreateGrid(20, 20), wide = DS_CreateGrid(21, 20);
    g_DSGrids.Get(small)->SetCell(3, 19, TypedValue_FromReal(42));
    const int32_t queue = g_DSQueues.Alloc();
    g_DSQueues.slots[queue] = new CDS_Queue();
    for (int i = 0; i < 4; ++i) g_DSQueues.Get(queue)->Enqueue(TypedValue_FromReal(i));

    struct Case {
        uint32_t kind;
        int32_t index, start;
        std::vector<uint32_t> head;  // what follows {kind, index, start}: the range or the grid's counts
        double first;                // the first value sent (none when the range sends nothing)
    };
    const Case cases[] = {
        {0, list, 100, {120, 20}, 100},  {0, list, -1, {120, 0}, 0},   {0, list, 130, {120, 0}, 0},
        {2, stack, 0, {3, 3}, 3},        {5, small, -1, {20, 20, 20}, 0}, {5, wide, -1, {21, 20, 0}, 0},
        {5, small, 3, {20, 20, 1}, 0},   {5, small, 20, {20, 20, 0}, 0},  {3, queue, 1, {4, 3}, 1},
        {0, list + 7, 0, {0xFFFFFFFFu}, 0}, {9, 0, 0, {0xFFFFFFFFu}, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> r = Ask(13, Fields().U32(1).U32(c.kind).U32(uint32_t(c.index)).U32(uint32_t(c.start)));
        ReplyReader in(r);
        EXPECT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.U32(), c.kind);
        EXPECT_EQ(in.U32(), uint32_t(c.index));
        EXPECT_EQ(in.U32(), uint32_t(c.start < 0 ? 0 : c.start));
        for (uint32_t h : c.head) EXPECT_EQ(in.U32(), h) << c.kind << " from " << c.start;
        const uint32_t sent = c.head.size() > 1 ? c.head.back() : 0;
        if (sent > 0) {
            EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
            EXPECT_EQ(in.F64(), c.first) << c.kind << " from " << c.start;
        }
        if (c.kind == 5 && c.start == 3) {  // column 3: rows 1 .. 19, the last holding 42
            for (int row = 1; row < 19; ++row) in.U32(), in.F64();
            in.U32();
            EXPECT_EQ(in.F64(), 42.0);
            EXPECT_TRUE(in.AtEnd());
        }
    }
    // Setting: inside the container only.
    auto set = [&](uint32_t kind, int32_t index, int32_t position, int32_t row, double value) {
        std::vector<uint8_t> r = Ask(17, Fields().U32(kind).U32(uint32_t(index)).U32(uint32_t(position))
                                             .U32(uint32_t(row)).U32(0).F64(value));
        return DebugClient::Word(r, 3);
    };
    EXPECT_EQ(set(3, queue, 4, 0, 5), 0u);  // position == count
    EXPECT_EQ(set(3, queue, 3, 0, 5), 1u);
    EXPECT_EQ(g_DSQueues.Get(queue)->Tail()->real, 5.0);
    EXPECT_EQ(set(2, stack, 0, 0, 8), 1u);  // position 0 is the top
    EXPECT_EQ(g_DSStacks.Get(stack)->Top()->real, 8.0);
    EXPECT_EQ(set(5, small, 19, 19, 6), 1u);
    EXPECT_EQ(set(5, small, 20, 0, 6), 0u);
    EXPECT_EQ(set(5, small, 0, 20, 6), 0u);
    EXPECT_EQ(set(5, small, -1, 0, 6), 0u);
    EXPECT_EQ(set(5, small, 0, -1, 6), 0u);
    EXPECT_EQ(set(0, list, 120, 0, 1), 0u);  // position == count
    EXPECT_EQ(set(2, stack, 3, 0, 1), 0u);
    EXPECT_EQ(set(4, 99, 0, 0, 1), 0u);  // a priority queue that does not exist
    EXPECT_EQ(set(0, list, -1, 0, 1), 0u);
    // A text value.
    std::vector<uint8_t> r =
        Ask(17, Fields().U32(0).U32(uint32_t(list)).U32(2).U32(0).U32(1).Block(std::string("hi", 3)));
    EXPECT_EQ(DebugClient::Word(r, 3), 1u);
    EXPECT_STREQ(TypedValue_StringText(*DS_GetList(list)->GetValue(2)), "hi");
}

TEST_F(DebugReadTest, ArrayRowsByTheHandleTheValueGave) {
    Connect();
    auto makeArray = [](int rows) {
        TypedValue a = TypedValue_Undefined();
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col <= row % 3; ++col)
                TypedValue_SetIndexed(a, TypedValue_FromReal(row * 10 + col), row * ARRAY_ROW_LENGTH + col);
        return a;
    };
    TypedValue eleven = makeArray(11), ten = makeArray(10);
    thing->GetVariableSlot(0)->Assign(eleven);
    thing->GetVariableSlot(1)->Assign(ten);
    TypedValue_Free(eleven);
    TypedValue_Free(ten);
    // The handles come with the instance's variables.
    std::vector<uint8_t> r = Ask(7, Fields().U32(1).U32(uint32_t(thing->id)));
    ReplyReader in(r);
    for (int i = 0; i < 3 + 79; ++i) in.U32();
    ASSERT_EQ(in.U32(), 2u);
    uint64_t handles[2] = {};
    for (int i = 0; i < 2; ++i) {
        const int32_t id = in.S32();
        EXPECT_EQ(in.U32(), uint32_t(VALUE_ARRAY));
        handles[id - 100000] = in.U64();
    }
    ASSERT_NE(handles[0], 0u);
    ASSERT_NE(handles[1], handles[0]);

    struct Case {
        uint64_t handle;
        int32_t first;
        uint32_t rows, start, sent;
    };
    const Case cases[] = {{handles[0], -1, 11, 0, 0}, {handles[1], -1, 10, 0, 10}, {handles[0], 9, 11, 9, 2},
                          {handles[0], 12, 11, 12, 0}, {0xDEADBEEFull, 0, 0, 0, 0}, {handles[1] + 5, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        r = Ask(12, Fields().U32(1).U64(c.handle).U32(uint32_t(c.first)));
        ReplyReader a(r);
        EXPECT_EQ(a.U32(), 1u);
        EXPECT_EQ(a.U64(), c.handle);
        EXPECT_EQ(a.U32(), c.rows);
        EXPECT_EQ(a.U32(), c.start);
        EXPECT_EQ(a.U32(), c.sent);
        for (uint32_t row = c.start; row < c.start + c.sent; ++row) {
            EXPECT_EQ(a.U32(), row % 3 + 1);
            for (uint32_t col = 0; col <= row % 3; ++col) {
                EXPECT_EQ(a.U32(), uint32_t(VALUE_REAL));
                EXPECT_EQ(a.F64(), row * 10.0 + col);
            }
        }
        EXPECT_TRUE(a.AtEnd()) << c.first;
    }
}

// Script objects by handle: a live object answers its properties; a handle of
// the wrong kind, an index past the table, index 0 and an object that has
// gone answer "not found".
TEST_F(DebugReadTest, ScriptObjectsByHandleAnswerTheirPropertiesOrNotFound) {
    Connect();
    const bool savedMode = g_ScriptObjectMode;
    g_ScriptObjectMode = true;  // objects with named properties
    auto* object = new QBObjectBase(0, SLOT_KIND_UNSET);
    g_ScriptObjectMode = savedMode;
    object->liveIndex = ObjectTable_Add(object);
    object->AddDouble("speed", 2.5, 0);
    const uint64_t handle = Debug_ObjectHandle(object);
    ASSERT_NE(handle, 0u);
    const uint64_t nowhere[] = {DEBUG_HANDLE_ARRAY | (handle & 0xFFFFFFFFFFFFull), DEBUG_HANDLE_OBJECT | 0xFFFFFFFFFFFFull,
                                DEBUG_HANDLE_OBJECT, 0xDEADBEEFull};
    Fields f;
    f.U32(1 + 4).U64(handle);
    for (uint64_t h : nowhere) f.U64(h);
    std::vector<uint8_t> r = Ask(8, f);
    ASSERT_EQ(DebugClient::Word(r, 2), 8u);
    ReplyReader in(r);
    EXPECT_EQ(in.U32(), 5u);
    EXPECT_EQ(in.U64(), handle);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 1u);  // one property
    EXPECT_EQ(in.Text(), "speed");
    EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
    EXPECT_EQ(in.F64(), 2.5);
    for (uint64_t h : nowhere) {
        EXPECT_EQ(in.U64(), h);
        EXPECT_EQ(in.U32(), 0u) << std::hex << h;
    }
    EXPECT_TRUE(in.AtEnd());
    // Gone from the table: its handle names nothing any more.
    ObjectTable_Remove(object);
    delete object;
    r = Ask(8, Fields().U32(1).U64(handle));
    ReplyReader gone(r);
    EXPECT_EQ(gone.U32(), 1u);
    EXPECT_EQ(gone.U64(), handle);
    EXPECT_EQ(gone.U32(), 0u);
    EXPECT_TRUE(gone.AtEnd());
    // A count beyond the packet is an error reply.
    r = Ask(8, Fields().U32(3).U64(handle));
    EXPECT_EQ(DebugClient::Word(r, 2), DEBUG_ERROR_REPLY);
}

TEST_F(DebugReadTest, BufferPagesAndPixelsThatDoNotExist) {
    Connect();
    const int32_t b = CreateBuffer(3000, BUFFER_FIXED, 1);
    IBuffer* buffer = GetBufferFromIndex(b);
    for (int i = 0; i < 3000; ++i) buffer->data[i] = uint8_t(i * 7);
    buffer->cursor = 17;
    std::vector<uint8_t> r = Ask(16, Fields().U32(3).U32(uint32_t(b)).U32(5).U32(uint32_t(b)).U32(0).U32(uint32_t(b + 9)).U32(0));
    ReplyReader in(r);
    EXPECT_EQ(in.U32(), 3u);
    EXPECT_EQ(in.U32(), uint32_t(b));
    EXPECT_EQ(in.U32(), 3000u);
    EXPECT_EQ(in.U32(), uint32_t(BUFFER_FIXED));
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 17u);
    EXPECT_EQ(in.U32(), 2048u);  // page 5 lies past the end: the last page
    ASSERT_EQ(in.U32(), 952u);
    for (int i = 0; i < 952; ++i) ASSERT_EQ(in.Get<uint8_t>(), uint8_t((2048 + i) * 7));
    EXPECT_EQ(in.U32(), uint32_t(b));
    for (int i = 0; i < 4; ++i) in.U32();
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.U32(), 1024u);
    in.at += 1024;
    EXPECT_EQ(in.U32(), uint32_t(b + 9));
    EXPECT_EQ(in.U32(), 0xFFFFFFFFu);
    EXPECT_TRUE(in.AtEnd());

    // No graphics device, surface or page here: each request answers -1.
    r = Ask(18, Fields().U32(2).U32(0).U32(0).U32(123).U32(1));
    ReplyReader px(r);
    EXPECT_EQ(px.U32(), 2u);
    EXPECT_EQ(px.S32(), -1);
    EXPECT_EQ(px.S32(), -1);
    EXPECT_TRUE(px.AtEnd());
}

TEST_F(DebugReadTest, WatchesEvaluateOrAnswerUnableToEvaluate) {
    Connect();
    // One watch block: id, text, code, variable and function fix-ups, strings, string marks.
    auto watch = [](Fields& f, uint32_t id, const std::vector<uint8_t>& code,
                    const std::vector<std::pair<std::string, uint32_t>>& variables,
                    const std::vector<std::string>& strings, const std::vector<uint32_t>& marks) {
        f.U32(id).Block(std::string("expr", 5)).U32(uint32_t(code.size())).Raw(code.data(), code.size());
        f.U32(uint32_t(variables.size()));
        for (const auto& [name, offset] : variables) f.Block(name + '\0').U32(1).U32(offset);
        f.U32(0);  // functions
        f.U32(uint32_t(strings.size()));
        for (const std::string& s : strings) f.Block(s + '\0');
        f.U32(uint32_t(marks.size()));
        for (uint32_t m : marks) f.U32(m);
    };
    const std::vector<uint8_t> constant = vmtest::Assemble("push.d 1.5\nconv.d.v\nret.v");
    const std::vector<uint8_t> variable = vmtest::Assemble("push.v self id:0\nret.v");
    // A string operand the runner fills in: a word it overwrites with the string push, then the index.
    const std::vector<uint8_t> text = vmtest::Assemble("word 0\nword 0\nconv.s.v\nret.v");
    // Code that names what is not there: a branch past its end, a string the watch did not send.
    const std::vector<uint8_t> away = vmtest::Assemble("b 1000\nret.v");
    const std::vector<uint8_t> unsent = vmtest::Assemble("push.s 7\nconv.s.v\nret.v");
    Fields f;
    f.U32(8);
    watch(f, 1, constant, {}, {}, {});
    watch(f, 2, variable, {{"image_xscale", 0}}, {}, {});       // a variable of the instance
    watch(f, 3, variable, {{"no_such_variable", 0}}, {}, {});   // never set: an error
    watch(f, 4, text, {}, {"hello"}, {4});
    watch(f, 5, variable, {{"x", 400}}, {}, {});                // a fix-up outside the code
    watch(f, 6, {0xFF, 0xFF, 0xFF, 0x7F}, {}, {}, {});          // no valid code
    watch(f, 7, away, {}, {}, {});
    watch(f, 8, unsent, {}, {"only"}, {});
    std::vector<uint8_t> r = Ask(10, f);
    ASSERT_EQ(DebugClient::Word(r, 2), 10u);
    ReplyReader in(r);
    EXPECT_EQ(in.U32(), 8u);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
    EXPECT_EQ(in.F64(), 1.5);
    EXPECT_EQ(in.U32(), 2u);
    EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
    EXPECT_EQ(in.F64(), 1.0);  // the watch instance's scale
    for (uint32_t id : {3u, 5u, 6u, 7u, 8u}) {
        if (id == 5) {
            EXPECT_EQ(in.U32(), 4u);
            EXPECT_EQ(in.U32(), uint32_t(VALUE_STRING));
            EXPECT_EQ(in.Text(), "hello");
        }
        EXPECT_EQ(in.U32(), id);
        EXPECT_EQ(in.U32(), uint32_t(VALUE_STRING));
        EXPECT_EQ(in.Text(), "Unable to evaluate") << id;
    }
    EXPECT_TRUE(in.AtEnd());
    // The game goes on: the link still answers.
    r = Ask(15);
    EXPECT_EQ(DebugClient::Word(r, 2), 15u);
}

// A 10 × 10 sprite with its origin at the top-left: a plain box, or a
// precise one whose only set pixels are its top-left 3 × 3.
int32_t AddPickSprite(bool cornerOnly) {
    auto* s = new CSprite();
    s->width = 10;
    s->height = 10;
    s->bbox = {0, 0, 9, 9};
    s->frameCount = 1;
    s->preciseMask = cornerOnly ? 1 : 0;
    if (cornerOnly) {
        std::vector<uint8_t> mask(100, 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) mask[static_cast<size_t>(y * 10 + x)] = 1;
        s->masks.push_back(std::move(mask));
    }
    return Sprite_Add(s);
}

// While the game is held, a press of the primary button picks the first live
// instance of the room whose shape holds the point under the mouse (the
// window being twice the room's size), and command 15 answers it; holding
// the button or pressing while the game runs picks nothing new.
TEST_F(DebugReadTest, APressWhilePausedPicksTheInstanceUnderTheMouse) {
    Connect();
    const int32_t savedWidth = g_WindowClientWidth, savedHeight = g_WindowClientHeight;
    g_WindowClientWidth = 200;
    g_WindowClientHeight = 200;
    CInstance* front = room->CreateInstanceDepth(20, 20, object, -10);
    CInstance* back = room->CreateInstanceDepth(20, 20, object, 10);
    front->SetSpriteIndex(AddPickSprite(true));
    back->SetSpriteIndex(AddPickSprite(false));
    bool frontFirst = false;
    for (CInstance* i = room->active.first; i != nullptr && i != back; i = i->next) frontFirst |= i == front;
    ASSERT_TRUE(frontFirst);
    auto press = [&](int x, int y) {
        IO_WindowMouseMove(x, y);
        IO_WindowMouseDown(1, x, y);
        Debug_Poll();
        IO_WindowMouseUp(1, x, y);
        Debug_Poll();
    };
    auto picked = [&] {
        const std::vector<uint8_t> r = Ask(15);
        EXPECT_EQ(r.size(), 16u);
        return static_cast<int32_t>(DebugClient::Word(r, 3));
    };
    press(42, 42);  // running: nothing is picked
    EXPECT_EQ(picked(), -1);
    client->Packet(3);
    ServeUntil([] { return g_DebugLink.paused; });
    ASSERT_TRUE(g_DebugLink.paused);
    struct Case {
        int x, y;
        CInstance* expected;
    };
    const Case cases[] = {
        {42, 42, front},    // room (21, 21): a set pixel of the front one
        {50, 50, back},     // room (25, 25): outside the front one's set pixels
        {160, 160, nullptr},
    };
    for (const Case& c : cases) {
        press(c.x, c.y);
        EXPECT_EQ(picked(), c.expected != nullptr ? c.expected->id : -1) << c.x;
    }
    // Held and moved: no new pick until the next press.
    IO_WindowMouseMove(50, 50);
    IO_WindowMouseDown(1, 50, 50);
    Debug_Poll();
    IO_WindowMouseMove(160, 160);
    Debug_Poll();
    EXPECT_EQ(picked(), back->id);
    IO_WindowMouseUp(1, 160, 160);
    Debug_Poll();
    // One marked for deletion is not picked.
    front->markedDeleted = true;
    press(42, 42);
    EXPECT_EQ(picked(), back->id);
    front->markedDeleted = false;
    g_WindowClientWidth = savedWidth;
    g_WindowClientHeight = savedHeight;
    Sprite_FreeAll();
}

TEST_F(DebugReadTest, GameStructureCarriesItsTaggedSections) {
    Connect();
    std::vector<uint8_t> r = Ask(2);
    ASSERT_GE(r.size(), 16u);
    EXPECT_EQ(DebugClient::Word(r, 1), r.size());
    EXPECT_EQ(DebugClient::Word(r, 2), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 12, 4), "_REV");
    ReplyReader in(r, 16);
    EXPECT_EQ(in.U32(), 4u);
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.U32(), 0x434F4445u);
    const uint32_t codes = in.U32();
    for (uint32_t i = 0; i < codes; ++i) {
        in.U32();
        in.Text();
        const uint32_t n = in.U32();
        in.at += (n + 3) / 4 * 4;
    }
    EXPECT_EQ(in.U32(), 0x4F424A5Fu);
    const uint32_t objects = in.U32();
    EXPECT_EQ(objects, uint32_t(g_ObjectCount));
    bool sawThing = false;
    for (uint32_t i = 0; i < objects; ++i) {
        for (int k = 0; k < 6; ++k) in.U32();
        sawThing |= in.Text() == "oThing";
        for (int type = 0; type < 11; ++type) {
            const uint32_t n = in.U32();
            if (type == EV_STEP && sawThing) {
                EXPECT_GE(n, 1u);
            }
            for (uint32_t e = 0; e < n; ++e) in.U32(), in.U32(), in.U64(), in.Text();
        }
    }
    EXPECT_TRUE(sawThing);
    EXPECT_EQ(in.U32(), 0x53435254u);
    const uint32_t scripts = in.U32();
    for (uint32_t i = 0; i < scripts; ++i) {
        if (in.U32() != 0xFFFFFFFFu) in.U64();
        in.Text();
    }
    EXPECT_EQ(in.U32(), 0x46554E43u);
    const uint32_t functions = in.U32();
    EXPECT_EQ(functions, uint32_t(Function_Count()));
    for (uint32_t i = 0; i < functions; ++i) in.Text();
    const uint32_t builtins = in.U32();
    for (uint32_t i = 0; i < builtins; ++i) in.Text();
    for (int list = 0; list < 2; ++list) {
        const uint32_t n = in.U32();
        for (uint32_t i = 0; i < n; ++i) in.S32(), in.Text();
    }
    const uint32_t locals = in.U32();
    for (uint32_t i = 0; i < locals; ++i) {
        in.Text();
        const uint32_t n = in.U32();
        for (uint32_t k = 0; k < n; ++k) in.S32(), in.Text();
    }
    in.U64();
    const uint32_t strings = in.U32();
    for (uint32_t i = 0; i < strings; ++i) in.Text();
    EXPECT_EQ(in.U32(), 0x43434F44u);
    const uint32_t rooms = in.U32();
    for (uint32_t i = 0; i < rooms; ++i) {
        in.Text();
        if (in.U32() != 0xFFFFFFFFu) in.U64();
        const uint32_t n = in.U32();
        for (uint32_t k = 0; k < n; ++k) in.U32(), in.U64(), in.Text(), in.U32();
    }
    EXPECT_EQ(in.U32(), 0x544D4C4Eu);
    EXPECT_EQ(in.U32(), 0u);  // no timelines
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(DebugReadTest, HostileReadPacketsGetErrorRepliesAndNothingIsTouched) {
    Connect();
    const int32_t b = CreateBuffer(16, BUFFER_FIXED, 1);
    const std::vector<Fields> cases = {
        Fields().U32(0x40000000u),                        // 7: a count beyond the packet
        Fields().U32(2).U32(1),                           // 7: one id short
        Fields().U32(1).U32(uint32_t(b)),                 // 16: its page missing
        Fields().U32(1).U32(0).U32(0).U32(0).U32(1).U32(1000).Raw("ab", 2),  // 17: a text beyond the packet
        Fields().U32(1).U32(1).Block("x").U32(0x7FFFFFF0u),  // 10: code longer than the packet
        Fields().U32(1).U64(1),                           // 12: its first row missing
    };
    const uint32_t commands[] = {7, 7, 16, 17, 10, 12};
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<uint8_t> r = Ask(commands[i], cases[i]);
        EXPECT_EQ(DebugClient::Word(r, 2), DEBUG_ERROR_REPLY) << i;
        EXPECT_EQ(DebugClient::Word(r, 3), commands[i]) << i;
    }
    std::vector<uint8_t> r = Ask(15);
    EXPECT_EQ(DebugClient::Word(r, 2), 15u);
}

TEST_F(DebugReadTest, AnnouncesItselfUntilADebuggerConnects) {
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    ::getsockname(udp, reinterpret_cast<sockaddr*>(&a), &length);
    g_DebuggerPingPort = ntohs(a.sin_port);
    ASSERT_TRUE(Debug_Start(port));
    Debug_Poll();
    pollfd p{udp, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    uint8_t datagram[64];
    ASSERT_EQ(::recv(udp, datagram, sizeof datagram, 0), 20);
    const std::vector<uint8_t> bytes(datagram, datagram + 20);
    EXPECT_EQ(DebugClient::Word(bytes, 0), 0xDEADC0DEu);
    EXPECT_EQ(DebugClient::Word(bytes, 1), 12u);
    EXPECT_EQ(DebugClient::Word(bytes, 2), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(datagram) + 12, 8), "KSF:Ping");
    // At most one a half second.
    Debug_Poll();
    EXPECT_EQ(::poll(&p, 1, 50), 0);
    // Found: the announcements stop.
    client = std::make_unique<DebugClient>(port);
    ASSERT_TRUE(client->Greet());
    EXPECT_EQ(g_DebugLink.pingHandle, -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(520));
    Debug_Poll();
    EXPECT_EQ(::poll(&p, 1, 50), 0);
    ::close(udp);
}

int g_GameStarts = 0;

TEST_F(DebugReadTest, WaitsForTheDebuggerBeforeTheFirstRoom) {
    g_DebuggerWait = true;
    g_GameStarts = 0;
    g_DebugLinkSeam.startGame.Set([] { ++g_GameStarts; });
    Connect();
    EXPECT_TRUE(Debug_HoldsGameStart());
    EXPECT_TRUE(g_DebuggerPaused);
    for (int i = 0; i < 5; ++i) Debug_Poll();
    EXPECT_EQ(g_GameStarts, 0);
    client->Packet(4);
    ServeUntil([] { return g_GameStarts > 0; });
    EXPECT_EQ(g_GameStarts, 1);
    EXPECT_FALSE(Debug_HoldsGameStart());
    for (int i = 0; i < 5; ++i) Debug_Poll();
    EXPECT_EQ(g_GameStarts, 1);
}

TEST_F(DebugReadTest, ConsoleLinesReachTheDebuggerWhileConnected) {
    dbg_csol->Output("before anyone listens\n");
    Connect();
    dbg_csol->Output("line %d\n", 1);
    rel_csol->Output("error line\n");
    std::vector<uint8_t> r = Ask(1, Fields().U32(0).U32(0));
    ReplyReader in(r);
    for (int i = 0; i < 4; ++i) in.U32();
    in.U64();
    const std::string captured = in.Text();
    EXPECT_NE(captured.find("line 1\nerror line\n"), std::string::npos) << captured;
    EXPECT_EQ(captured.find("before anyone"), std::string::npos);
}

TEST_F(DebugReadTest, AModalDialogLetsTheServiceThreadServeTheLink) {
    Connect();
    {
        DialogDebuggerService service(ModalDialog::Message);  // as a modal dialog does: the main thread serves nothing now
        ASSERT_NE(g_DebugLink.serviceThread, nullptr);
        client->Packet(15);
        // Debug_Poll, which the client calls while it reads, serves nothing while the thread runs.
        const std::vector<uint8_t> r = client->Reply();
        EXPECT_EQ(DebugClient::Word(r, 2), 15u);
    }
    EXPECT_EQ(g_DebugLink.serviceThread, nullptr);
}

}  // namespace
