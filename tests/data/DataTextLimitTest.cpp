// Texts the data layer makes (a structure's text, an ini file's text) are
// counted before they are made: past the bound of a text (the watch's 64 MiB
// here, so the cases stay small) the built-in fails with nothing made, and a
// text within it holds no more memory at its busiest than the text itself.
#include "FileBuiltinFixture.h"

#include <functional>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "core/Text_Limit.h"
#include "data/DS_Encoding.h"
#include "data/DS_List.h"
#include "data/IniFile.h"
#include "support/PeakMemory.h"

namespace {

class DataTextLimit : public WatchBoundBuiltinTest {
protected:
    void TearDown() override {
        Ini_CloseWithoutWriting();
        WatchBoundBuiltinTest::TearDown();
    }

    // A structure of `kind` holding `count` copies of the text (a grid of
    // count x 1 cells), by its built-ins; its index.
    static double Filled(const std::string& kind, const TypedValue& text, int count) {
        const double id = kind == "grid" ? Real("ds_grid_create", {Num(count), Num(1)}) : Real(("ds_" + kind + "_create").c_str());
        for (int i = 0; i < count; ++i) {
            TypedValue copy = TypedValue_Undefined();
            copy.Assign(text);
            if (kind == "grid") Call("ds_grid_set", {Num(id), Num(i), Num(0), copy});
            else if (kind == "map") Call("ds_map_add", {Num(id), Num(i), copy});
            else if (kind == "priority") Call("ds_priority_add", {Num(id), copy, Num(i)});
            else if (kind == "list") Call("ds_list_add", {Num(id), copy});
            else if (kind == "queue") Call("ds_queue_enqueue", {Num(id), copy});
            else Call("ds_stack_push", {Num(id), copy});
        }
        return id;
    }
};

// A counted copy, for a call that releases its arguments.
TypedValue Copy(const TypedValue& v) {
    TypedValue copy = TypedValue_Undefined();
    copy.Assign(v);
    return copy;
}

TypedValue Repeated(char c, size_t bytes) {
    TypedValue text = TypedValue_Undefined();
    TypedValue_SetString(text, std::string(bytes, c).c_str());
    return text;
}

// Every write built-in on a structure whose text (twice its bytes, as
// hexadecimal) would pass the bound: the watch fails, the answer is the empty
// text, and nothing of the text was made (the bytes, then their digits,
// took three times the text's bytes before).
TEST_F(DataTextLimit, EveryStructureWriteRefusesATextPastTheBoundBeforeMakingIt) {
    TypedValue text = Repeated('x', size_t(20) << 20);  // 20 MiB, twice over: 80 MiB of digits
    for (const char* kind : {"list", "map", "grid", "queue", "stack", "priority"}) {
        const double id = Filled(kind, text, 2);
        g_ErrorEvaluationFailed = false;
        std::string made;
        const double peak = peak_memory::PeakAboveMiB([&] { made = Text((std::string("ds_") + kind + "_write").c_str(), {Num(id)}); });
        EXPECT_TRUE(g_ErrorEvaluationFailed) << kind;
        EXPECT_EQ(made, "") << kind;
        peak_memory::ExpectBelow(peak, 8.0, kind);
    }
    TypedValue_Free(text);
}

// A grid of many cells that share one short text (as the game's large grids
// do): 1024 x 1024 cells of a 30-byte text make 80 MB of digits from 30
// bytes of input. Refused before anything is made, as is one that fits
// once it is one cell smaller made whole.
TEST_F(DataTextLimit, AGridOfOneSharedTextIsCountedCellByCell) {
    TypedValue text = Repeated('g', 30);
    const double id = Real("ds_grid_create", {Num(1024), Num(1024)});
    Call("ds_grid_set_region", {Num(id), Num(0), Num(0), Num(1023), Num(1023), Copy(text)});
    std::string made;
    double peak = peak_memory::PeakAboveMiB([&] { made = Text("ds_grid_write", {Num(id)}); });
    EXPECT_TRUE(g_ErrorEvaluationFailed);
    EXPECT_EQ(made, "");
    peak_memory::ExpectBelow(peak, 8.0, "the refusal");

    // 1024 x 800 cells: 2 * (12 + 819,200 * 38) = 62,259,224 digits, within the bound.
    g_ErrorEvaluationFailed = false;
    Call("ds_grid_resize", {Num(id), Num(1024), Num(800)});
    peak = peak_memory::PeakAboveMiB([&] { made = Text("ds_grid_write", {Num(id)}); });
    EXPECT_FALSE(g_ErrorEvaluationFailed);
    ASSERT_EQ(made.size(), 62259224u);
    std::string first = "5A020000" "00040000" "20030000" "01000000" "1E000000";
    for (int i = 0; i < 30; ++i) first += "67";
    EXPECT_EQ(made.substr(0, first.size()), first);
    // The text and its copy in this test: the writer itself held no more than the text.
    peak_memory::ExpectBelow(peak, 2 * 59.4 + 8.0, "the text and its copy");
    TypedValue_Free(text);
}

// The hexadecimal written straight into the text is the byte stream's, for
// every kind of value a structure holds.
TEST_F(DataTextLimit, TheTextWrittenInPlaceIsTheByteStreamsText) {
    g_ErrorWatchEvaluating = false;
    CDS_List list;
    TypedValue array = TypedValue_Undefined();
    TypedValue_SetIndexed(array, TypedValue_FromReal(2.5), 0);
    TypedValue name = Repeated('\xC3', 3);
    TypedValue_SetIndexed(array, name, 3);
    const TypedValue values[] = {TypedValue_FromReal(1), name, array, TypedValue_FromInt32(-7), TypedValue_FromInt64(int64_t(1) << 40),
                                 TypedValue_Undefined(), TypedValue_FromReal(-0.0)};
    ByteStream stream(0);
    stream.WriteInt32(302);
    stream.WriteInt32(int32_t(std::size(values)));
    for (const TypedValue& v : values) {
        list.Add(v);
        WriteValue(&stream, v);
    }
    char* expected = nullptr;
    stream.ToHex(&expected);
    char* made = list.WriteToString();
    EXPECT_STREQ(made, expected);
    MemoryManager::Free(made);
    MemoryManager::Free(expected);
    list.Clear();
    TypedValue_Free(array);
    TypedValue_Free(name);
}

// ini_close of values whose text passes the bound: the file is written whole,
// piece by piece, and the text is refused before it is made (it was built,
// then copied, before: three times the text's bytes).
TEST_F(DataTextLimit, IniCloseWritesTheFileWholeAndRefusesATextPastTheBound) {
    const std::string value(size_t(36) << 20, 'v');
    Call("ini_open", {Str("big.ini")});
    Call("ini_write_string", {Str("s"), Str("a"), Str(value.c_str())});
    Call("ini_write_string", {Str("s"), Str("b"), Str(value.c_str())});
    std::string made;
    const double peak = peak_memory::PeakAboveMiB([&] { made = Text("ini_close"); });
    EXPECT_TRUE(g_ErrorEvaluationFailed);
    EXPECT_EQ(made, "");
    peak_memory::ExpectBelow(peak, 8.0, "the refusal");
    // The file holds both values: it reads back.
    g_ErrorEvaluationFailed = false;
    Call("ini_open", {Str("big.ini")});
    EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("b"), Str("")}).size(), value.size());
    EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("a"), Str("")}).size(), value.size());
    // Within the bound the text is made.
    Call("ini_write_string", {Str("s"), Str("a"), Str("1")});
    Call("ini_write_string", {Str("s"), Str("b"), Str("2")});
    EXPECT_EQ(Text("ini_close"), "[s]\r\na=\"1\"\r\nb=\"2\"\r\n");
    EXPECT_FALSE(g_ErrorEvaluationFailed);
}

}  // namespace
