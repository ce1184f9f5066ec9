// A debugger's watch that calls a data-structure built-in walking a large
// grid, list, priority queue or map is refused before the call, over a real
// loopback link: the cells and entries the call would walk count against the
// bytes its request's watches share (16 a cell or entry), as the texts and
// arrays a call is given do. Calls within what is left are answered, a region
// or disk counts only what lies within its grid, and the watches of one
// request share the count.
#include "DebugWorld.h"

#include "../vm/VmAssembler.h"
#include "core/Function.h"
#include "data/DS_Grid.h"
#include "data/DS_Tables.h"
#include "data/Function_Data_Structures.h"
#include "net/Debug_Link.h"

namespace {

class DebugWatchWalk : public DebugWorld {
protected:
    void SetUp() override {
        SetUpDebugWorld();
        int32_t id = 0;
        if (!Function_Find("ds_grid_value_exists", &id)) InitDSFunctions();
        Load();
        StartLinkCountingBytes();
    }
    void TearDown() override {
        StopLink();
        DS_FreeAll();
        EventWorld::TearDown();
    }
    // Calls a data-structure built-in as the game does.
    static double Call(TBuiltinFunction f, std::vector<TypedValue> args) {
        TypedValue result = TypedValue_FromReal(0.0);
        f(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result.real;
    }
    // A grid of zeros with 7 at (10, 10).
    static int32_t Grid(int32_t width, int32_t height) {
        const int32_t g = DS_CreateGrid(width, height);
        g_DSGrids.Get(g)->SetCell(10, 10, TypedValue_FromReal(7.0));
        return g;
    }
};

// A watch calling `name` with real arguments (pushed last first) that returns its answer.
std::string CallWatch(const char* name, const std::vector<double>& args) {
    std::string code;
    for (auto a = args.rbegin(); a != args.rend(); ++a) code += "push.d " + std::to_string(*a) + "\nconv.d.v\n";
    return code + "call " + std::string(name) + " " + std::to_string(args.size()) + "\nret.v\n";
}

void AddWalkWatch(Fields& f, uint32_t id, const std::string& text) {
    const std::vector<uint8_t> code = vmtest::Assemble(text);
    f.U32(id).Block(std::string("expr", 5)).U32(uint32_t(code.size())).Raw(code.data(), code.size());
    f.U32(0).U32(0).U32(0).U32(0);  // no variables, functions, strings or string marks
}

// The answers of one request's watches: a real, or -1 for "Unable to evaluate".
std::vector<double> AskWatches(DebugClient& client, const std::vector<std::string>& watches) {
    Fields f;
    f.U32(uint32_t(watches.size()));
    for (uint32_t i = 0; i < watches.size(); ++i) AddWalkWatch(f, i + 1, watches[i]);
    const std::vector<uint8_t> reply = AskDebugger(client, 10, f);
    std::vector<double> answers;
    if (DebugClient::Word(reply, 2) != 10u) return answers;
    ReplyReader in(reply);
    const uint32_t count = in.U32();
    for (uint32_t i = 0; i < count; ++i) {
        in.U32();  // the id
        const uint32_t kind = in.U32();
        if (kind == uint32_t(VALUE_REAL)) {
            answers.push_back(in.F64());
        } else {
            EXPECT_EQ(kind, uint32_t(VALUE_STRING));
            EXPECT_EQ(in.Text(), "Unable to evaluate");
            answers.push_back(-1);
        }
    }
    return answers;
}

// Grids: a 512 x 512 grid holds 4 MiB of cells, twice what a request may walk;
// a 50 x 50 one is small however wide the region or disk asked of it.
TEST_F(DebugWatchWalk, AGridWalkPastTheRequestsBytesIsRefused) {
    const double big = Grid(512, 512), small = Grid(50, 50);
    struct Case {
        const char* name;
        std::vector<double> args;
        double answer;  // -1: refused
    };
    const Case cases[] = {
        {"ds_grid_value_exists", {big, 0, 0, 511, 511, 7}, -1},
        {"ds_grid_value_exists", {big, 511, 511, 0, 0, 3}, -1},  // corners either way round
        {"ds_grid_get_max", {big, 0, 0, 511, 511}, -1},
        {"ds_grid_get_sum", {big, 0, 0, 511, 300}, -1},
        {"ds_grid_value_x", {big, -1e9, 0, 1e9, 511, 7}, -1},
        {"ds_grid_get_disk_sum", {big, 256, 256, 3000}, -1},
        {"ds_grid_value_disk_exists", {big, 256, 256, 200, 7}, -1},  // a box of 401 x 401
        {"ds_grid_value_exists", {big, 0, 0, 99, 99, 7}, 1},
        {"ds_grid_get_max", {big, 5, 5, 200, 200}, 7},
        {"ds_grid_value_y", {big, 0, 0, 100, 100, 7}, 10},
        {"ds_grid_get_disk_max", {big, 12, 12, 20}, 7},
        {"ds_grid_value_exists", {small, -1e9, -1e9, 1e9, 1e9, 7}, 1},
        {"ds_grid_get_disk_sum", {small, 25, 25, 3000}, 7},
    };
    for (const Case& c : cases) {
        const std::vector<double> answers =
            AskWatches(*client, {CallWatch(c.name, c.args), "push.d 1.5\nconv.d.v\nret.v\n"});
        ASSERT_EQ(answers.size(), 2u) << c.name;
        if (c.answer < 0) {
            EXPECT_EQ(answers[0], -1) << c.name << " walks the grid past the request's bytes";
        } else {
            EXPECT_EQ(answers[0], c.answer) << c.name;
        }
        EXPECT_EQ(answers[1], 1.5) << c.name << ": the watch after it is still answered";
    }
    EXPECT_FALSE(g_ErrorWatchEvaluating);
}

// A request's watches share what they may walk: two regions of 300 x 250
// cells (1.2 MB each) do not both fit its 2 MiB; the next request has its own.
TEST_F(DebugWatchWalk, TheWatchesOfARequestShareWhatTheyWalk) {
    const double big = Grid(512, 512);
    const std::string region = CallWatch("ds_grid_value_exists", {big, 0, 0, 299, 249, 7});
    EXPECT_EQ(AskWatches(*client, {region, region, "push.d 1.5\nconv.d.v\nret.v\n"}), (std::vector<double>{1, -1, 1.5}));
    EXPECT_EQ(AskWatches(*client, {region}), (std::vector<double>{1}));
}

// Lists, priority queues and maps of 5,000 entries (80,000 bytes) are
// refused by a request that may walk 64 KiB, where ones of 100 entries are
// answered.
TEST_F(DebugWatchWalk, ListQueueAndMapScansPastTheRequestsBytesAreRefused) {
    g_DebugLink.requestBudget.textBytes = 64 << 10;
    auto make = [](int32_t entries) {
        struct Made {
            double list, queue, map;
        } m;
        m.list = DsListCreateDirect();
        m.queue = Call(F_ds_priority_create, {});
        m.map = DsMapCreateDirect();
        for (int32_t i = 0; i < entries; ++i) {
            Call(F_ds_list_add, {TypedValue_FromReal(m.list), TypedValue_FromReal(i)});
            Call(F_ds_priority_add, {TypedValue_FromReal(m.queue), TypedValue_FromReal(i), TypedValue_FromReal(entries - i)});
            Call(F_ds_map_add, {TypedValue_FromReal(m.map), TypedValue_FromReal(i), TypedValue_FromReal(i)});
        }
        return m;
    };
    const auto big = make(5000), small = make(100);
    const std::vector<double> answers = AskWatches(
        *client, {CallWatch("ds_list_find_index", {big.list, 4999}), CallWatch("ds_priority_find_min", {big.queue}),
                  CallWatch("ds_priority_find_priority", {big.queue, 5}), CallWatch("ds_map_find_last", {big.map}),
                  CallWatch("ds_map_find_next", {big.map, 5})});
    EXPECT_EQ(answers, (std::vector<double>{-1, -1, -1, -1, -1}));
    const std::vector<double> within = AskWatches(
        *client, {CallWatch("ds_list_find_index", {small.list, 42}), CallWatch("ds_priority_find_min", {small.queue}),
                  CallWatch("ds_priority_find_priority", {small.queue, 5}), CallWatch("ds_map_exists", {small.map, 7})});
    ASSERT_EQ(within.size(), 4u);
    EXPECT_EQ(within[0], 42);
    EXPECT_EQ(within[1], 99);
    EXPECT_EQ(within[2], 95);
    EXPECT_EQ(within[3], 1);
    EXPECT_FALSE(g_ErrorWatchEvaluating);
}

}  // namespace
