// A debugger's watch that calls a data-structure built-in walking a large
// grid, list, priority queue or map is refused before the call, over a real
// loopback link: the cells and entries the call would walk count against the
// bytes its request's watches share (16 a cell or entry), as the texts and
// arrays a call is given do. Calls within what is left are answered, a region
// or disk counts only what lies within its grid, and the watches of one
// request share the count. The same holds for the trees a call walks whole:
// the maps, lists, arrays and texts a map names when it is written as JSON,
// the arrays nested in an array whose text is made, and the points of a
// changed path worked out before it is read.
#include "DebugWorld.h"

#include <optional>

#include "../vm/VmAssembler.h"
#include "asset/Function_Path.h"
#include "asset/Path_Main.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "core/Watch_Output.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/Function_Data_Structures.h"
#include "data/Function_File.h"
#include "net/Debug_Link.h"
#include "vm/VM_WatchWalk.h"
#include "support/DeepValue.h"

namespace {

class DebugWatchWalk : public DebugWorld {
protected:
    void SetUp() override {
        SetUpDebugWorld();
        int32_t id = 0;
        if (!Function_Find("ds_grid_value_exists", &id)) InitDSFunctions();
        if (!Function_Find("json_encode", &id)) InitFileFunctions();
        if (!Function_Find("path_get_x", &id)) InitPathFunctions();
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

// The texts the watches of one request answer: nullopt for "Unable to evaluate".
std::vector<std::optional<std::string>> AskWatchTexts(DebugClient& client, const std::vector<std::string>& watches) {
    Fields f;
    f.U32(uint32_t(watches.size()));
    for (uint32_t i = 0; i < watches.size(); ++i) AddWalkWatch(f, i + 1, watches[i]);
    const std::vector<uint8_t> reply = AskDebugger(client, 10, f);
    std::vector<std::optional<std::string>> answers;
    if (DebugClient::Word(reply, 2) != 10u) return answers;
    ReplyReader in(reply);
    const uint32_t count = in.U32();
    for (uint32_t i = 0; i < count; ++i) {
        in.U32();  // the id
        EXPECT_EQ(in.U32(), uint32_t(VALUE_STRING));
        const std::string text = in.Text();
        answers.push_back(text == "Unable to evaluate" ? std::nullopt : std::optional<std::string>(text));
    }
    return answers;
}

// A new map (of few buckets) or list in the tables; its index.
int32_t NewMap(CDS_Map** made = nullptr) {
    auto* map = new CDS_Map(16);
    const int32_t index = DS_AllocMapIndex();
    DS_InstallMap(index, map);
    if (made != nullptr) *made = map;
    return index;
}
int32_t NewList(CDS_List** made) {
    *made = new CDS_List();
    const int32_t index = DS_AllocListIndex();
    DS_InstallList(index, *made);
    return index;
}
TypedValue Marked(int32_t index, uint32_t mark) {
    TypedValue v = TypedValue_FromReal(index);
    v.kind |= mark;
    return v;
}
// A map of `entries` whole keys 0, 1, ... each to its own number.
int32_t CountingMap(int32_t entries, CDS_Map** made = nullptr) {
    CDS_Map* map;
    const int32_t index = NewMap(&map);
    for (int32_t i = 0; i < entries; ++i) map->Add(TypedValue_FromReal(i), TypedValue_FromReal(i));
    if (made != nullptr) *made = map;
    return index;
}
// A map naming, under "l", a list of `maps` maps of `entries` entries each.
int32_t MapOfListOfMaps(int32_t maps, int32_t entries) {
    CDS_List* list;
    const int32_t listIndex = NewList(&list);
    for (int32_t m = 0; m < maps; ++m) list->Add(Marked(CountingMap(entries), DS_MARK_MAP));
    CDS_Map* top;
    const int32_t index = NewMap(&top);
    TypedValue key = TypedValue_Undefined();
    TypedValue_MakeString(key, "l");
    top->Add(key, Marked(listIndex, DS_MARK_LIST));
    TypedValue_Free(key);
    return index;
}

// json_encode of a map of 2^20 entries, or of one naming a list of 1,024
// maps of 1,024, walks far more than a request's 2 MiB may (each entry
// counts 512 bytes): the call is refused before the writer starts (the large
// map keeps its dense part, which the writer's walk would spread into
// chains), where small trees, and a map that names itself, are written.
TEST_F(DebugWatchWalk, JsonOfATreePastTheRequestsBytesIsRefusedBeforeItIsWritten) {
    CDS_Map* big;
    const double huge = CountingMap(1 << 20, &big);
    ASSERT_TRUE(big->DenseOn());
    const double nested = MapOfListOfMaps(1024, 1024);
    const double few = MapOfListOfMaps(2, 3);
    CDS_Map* self;
    const double selfNaming = NewMap(&self);
    TypedValue key = TypedValue_Undefined();
    TypedValue_MakeString(key, "me");
    self->Add(key, Marked(int32_t(selfNaming), DS_MARK_MAP));
    TypedValue_Free(key);
    // Within the bytes in all, but one entry past what each counts: 4,096 entries of 512 bytes are a request's 2 MiB.
    const double edge = CountingMap(4096);
    const auto answers =
        AskWatchTexts(*client, {CallWatch("json_encode", {huge}), CallWatch("json_encode", {nested}),
                                CallWatch("json_encode", {edge}), CallWatch("json_encode", {few}),
                                CallWatch("json_encode", {selfNaming})});
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_FALSE(answers[0].has_value()) << "2^20 entries";
    EXPECT_TRUE(big->DenseOn()) << "the writer never walked the large map";
    EXPECT_FALSE(answers[1].has_value()) << "a list of 1,024 maps of 1,024";
    EXPECT_FALSE(answers[2].has_value()) << "4,096 entries and their buckets pass 2 MiB";
    EXPECT_EQ(answers[3].value_or("refused"), R"({ "l": [ { "0": 0.000000, "1": 1.000000, "2": 2.000000 }, { "0": 0.000000, "1": 1.000000, "2": 2.000000 } ] })");
    ASSERT_TRUE(answers[4].has_value()) << "a map naming itself is written once";
    EXPECT_EQ(AskWatchTexts(*client, {CallWatch("json_encode", {static_cast<double>(CountingMap(3000))})})[0].has_value(), true)
        << "3,000 entries fit a request of their own";
    EXPECT_FALSE(g_ErrorWatchEvaluating);
}

// Values nest in a watch's JSON text to any depth, and the watch counts every
// level it would write: a map naming a chain of lists 3,000 deep (within what
// a request walks) is written whole, where a map holding an array a million
// levels deep is refused before the writer starts, and the game plays on.
TEST_F(DebugWatchWalk, JsonOfDeepValuesIsWrittenWholeOrRefusedByItsCount) {
    constexpr int32_t kListDepth = 3000;
    CDS_List* list;
    int32_t inner = NewList(&list);
    list->Add(TypedValue_FromReal(0));
    for (int32_t level = 1; level < kListDepth; ++level) {
        const int32_t outer = NewList(&list);
        list->Add(Marked(inner, DS_MARK_LIST));
        inner = outer;
    }
    CDS_Map* top;
    const double lists = NewMap(&top);
    TypedValue key = TypedValue_Undefined();
    TypedValue_MakeString(key, "k");
    top->Add(key, Marked(inner, DS_MARK_LIST));
    TypedValue deep = DeepArray_Make(1000000);
    CDS_Map* holder;
    const double arrays = NewMap(&holder);
    holder->Add(key, deep);
    TypedValue_Free(key);

    const auto answers = AskWatchTexts(*client, {CallWatch("json_encode", {lists})});
    ASSERT_EQ(answers.size(), 1u);
    std::string nested;
    for (int32_t level = 0; level < kListDepth; ++level) nested += "[ ";
    nested += "0.000000";
    for (int32_t level = 0; level < kListDepth; ++level) nested += " ]";
    EXPECT_TRUE(answers[0].value_or("refused") == "{ \"k\": " + nested + " }") << answers[0].value_or("refused").substr(0, 400);
    const auto refused = AskWatchTexts(*client, {CallWatch("json_encode", {arrays})});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_FALSE(refused[0].has_value()) << refused[0]->substr(0, 400);
    EXPECT_EQ(AskWatches(*client, {CallWatch("ds_map_size", {arrays})}), std::vector<double>{1}) << "the game plays on";
    DS_DestroyMap(int32_t(arrays));
    DeepArray_Free(deep);
}

// What the watch counts before a call of `string` or of a path reader: the
// arrays nested in the given one (each once, as its text form walks them),
// and the points a changed path works out first. Counting stops past its bound.
TEST_F(DebugWatchWalk, NestedArraysAndChangedPathsAreCountedBeforeTheCall) {
    // An array of 1,024 arrays of 1,024 reals: 16 KiB given, 16 MiB nested.
    TypedValue outer = TypedValue_Undefined();
    for (int32_t i = 0; i < 1024; ++i) {
        TypedValue* row = TypedValue_ArrayElementForWrite(outer, i);
        for (int32_t j = 1023; j >= 0; --j) *TypedValue_ArrayElementForWrite(*row, j) = TypedValue_FromReal(j);
    }
    EXPECT_EQ(Watch_ValueBytes(outer), 1024u * 16);
    EXPECT_EQ(VM_WatchWalkBytes(F_string, 1, &outer, ~uint64_t(0)), 1024u * 1024 * 16);
    const uint64_t bounded = VM_WatchWalkBytes(F_string, 1, &outer, 100000);
    EXPECT_GT(bounded, 100000u);
    EXPECT_LE(bounded, 100000u + 1024 * 16) << "counting stops within one array past its bound";
    TypedValue_Free(outer);

    // A smooth path of 10,000 points at precision 8, changed since it was last read: up to
    // 2,560,002 points worked out by the read, counted before; none once they stand.
    const int32_t path = Path_Add();
    CPath* p = Path_Data(path);
    ASSERT_NE(p, nullptr);
    p->SetKind(1);
    p->SetPrecision(8);
    for (int32_t i = 0; i < 10000; ++i) p->AddPoint(float(i * 10 % 997), float(i * 37 % 1009), 100);
    int32_t id = 0;
    ASSERT_TRUE(Function_Find("path_get_x", &id));
    const TBuiltinFunction pathGetX = g_BuiltinFunctions[id].function;
    TypedValue args[2] = {TypedValue_FromReal(path), TypedValue_FromReal(0.5)};
    EXPECT_EQ(VM_WatchWalkBytes(pathGetX, 2, args, ~uint64_t(0)), uint64_t(10000 * 256 + 2) * 16);
    const std::vector<double> refused = AskWatches(*client, {CallWatch("path_get_length", {double(path)})});
    EXPECT_EQ(refused, std::vector<double>{-1});
    p->GetLength();  // the game reads it: its points stand
    EXPECT_EQ(VM_WatchWalkBytes(pathGetX, 2, args, ~uint64_t(0)), 0u);
    const std::vector<double> answered = AskWatches(*client, {CallWatch("path_get_length", {double(path)})});
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0], double(p->GetLength()));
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
