/*
 * Exercises calls into a native shared library: a definition yields an index, and later calls use
 * that index with an array of typed values. The first tests drive the DLL_ functions directly; the
 * later ones go through the builtin registry, which must be filled by InitExternalFunctions before
 * a lookup. A refused definition is expected to answer -1 and a refused call 0. Loaded libraries
 * and the off switch are global state, so the fixtures reset them after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "asset/External_Call.h"
#include "core/Function.h"
#include "data/File_Area.h"

namespace {

struct ExternalCallTest : ::testing::Test {
    void TearDown() override {
        DLL_FreeAll();
        g_ExternalCallsOff = false;
    }
    // Passes numbers only and expects a number back, so it does not suit functions that take or
    // return strings.
    static double Call(int32_t index, std::initializer_list<double> values) {
        std::vector<TypedValue> args;
        for (double v : values) args.push_back(TypedValue_FromReal(v));
        // Starting from -99 separates a call that wrote 0 as its answer from one that left the
        // result untouched.
        TypedValue result = TypedValue_FromReal(-99);
        DLL_Call(index, static_cast<int32_t>(args.size()), args.data(), result);
        EXPECT_EQ(result.kind, VALUE_REAL);
        return result.real;
    }
};

// One flag per argument, true for a string and false for a number, so this array declares up to 16
// numbers.
const bool kNumbers[16] = {};

// Resolves a registered name to its function pointer in two steps, name to id and id to function.
// An unknown name gives nullptr.
TBuiltinFunction Builtin(const char* name) {
    int32_t id = -1;
    if (!Function_Find(name, &id)) return nullptr;
    const char* found = nullptr;
    TBuiltinFunction function = nullptr;
    int32_t count = 0;
    uint8_t flag = 0;
    Function_GetInfo(id, &found, &function, &count, &flag);
    return function;
}

}  // namespace

TEST_F(ExternalCallTest, NumbersTravelAsDoublesInOrder) {
    const int32_t add = DLL_Define(EXTERNAL_TEST_LIB, "add_two", 0, 2, kNumbers, false);
    ASSERT_GE(add, 0);
    EXPECT_EQ(Call(add, {1.5, 2.25}), 3.75);
    const int32_t six = DLL_Define(EXTERNAL_TEST_LIB, "weighted_six", 0, 6, kNumbers, false);
    // The expected sum weights each argument by its position, so swapped arguments would show:
    // five ones give 1 to 5, and the sixth gives 2 * 6 = 12.
    EXPECT_EQ(Call(six, {1, 1, 1, 1, 1, 2}), 1 + 2 + 3 + 4 + 5 + 12);
    // Ten numbers: past the registers, the rest arrive on the stack in order.
    const int32_t ten = DLL_Define(EXTERNAL_TEST_LIB, "sum_ten", 0, 10, kNumbers, false);
    // The first nine arguments count once each and the tenth ten times, 3 * 10 = 30, so losing or
    // misplacing the last one changes the sum.
    EXPECT_EQ(Call(ten, {1, 1, 1, 1, 1, 1, 1, 1, 1, 3}), 9 + 30);
}

TEST_F(ExternalCallTest, StringsAndStringResults) {
    const bool kinds[3] = {true, false, true};
    const int32_t mixed = DLL_Define(EXTERNAL_TEST_LIB, "mixed", 0, 3, kinds, false);
    ASSERT_GE(mixed, 0);
    TypedValue args[3];
    TypedValue_Reset(args[0]);
    TypedValue_SetString(args[0], "abcd");
    args[1] = TypedValue_FromReal(3);
    TypedValue_Reset(args[2]);
    TypedValue_SetString(args[2], "xy");
    TypedValue result = TypedValue_FromReal(0);
    DLL_Call(mixed, 3, args, result);
    EXPECT_EQ(result.real, 14.0);

    const bool one[1] = {true};
    const int32_t greet = DLL_Define(EXTERNAL_TEST_LIB, "greeting", 0, 1, one, true);
    // Passes only the third value, "xy", as the single argument; result changes here from a number
    // to a string.
    DLL_Call(greet, 1, args + 2, result);
    ASSERT_EQ(result.kind, VALUE_STRING);
    EXPECT_STREQ(TypedValue_GetText(result), "hello xy");
    // Releases the returned string before result is reused for the next call.
    TypedValue_Free(result);

    const int32_t none = DLL_Define(EXTERNAL_TEST_LIB, "nothing", 0, 0, kNumbers, true);
    // With no arguments the array pointer may be null. The answer still has the string kind, but
    // its text is null.
    DLL_Call(none, 0, nullptr, result);
    EXPECT_EQ(result.kind, VALUE_STRING);
    EXPECT_EQ(TypedValue_GetText(result), nullptr);
    for (TypedValue& a : args) TypedValue_Free(a);
}

TEST_F(ExternalCallTest, DefinitionFailuresAnswerMinusOne) {
    EXPECT_EQ(DLL_Define(EXTERNAL_TEST_LIB, "no_such_function", 0, 2, kNumbers, false), -1);
    EXPECT_EQ(DLL_Define("/nonexistent/libnothing.so", "add_two", 0, 2, kNumbers, false), -1);
    // One more argument than kNumbers has flags for, so the count has to be refused before the
    // flags are read.
    EXPECT_EQ(DLL_Define(EXTERNAL_TEST_LIB, "add_two", 0, 17, kNumbers, false), -1);
    // The same function with six plain numbers is accepted above; here the one string flag is what
    // makes the definition fail.
    bool kinds[6] = {false, false, true, false, false, false};
    EXPECT_EQ(DLL_Define(EXTERNAL_TEST_LIB, "weighted_six", 0, 6, kinds, false), -1);
}

TEST_F(ExternalCallTest, WrongCountsFreedLibrariesAndTheOffSwitchAnswerZero) {
    const int32_t first = DLL_Define(EXTERNAL_TEST_LIB, "add_two", 0, 2, kNumbers, false);
    const int32_t second = DLL_Define(EXTERNAL_TEST_LIB, "add_two", 0, 2, kNumbers, false);
    ASSERT_GE(second, 0);
    // Defining the same function twice gives two separate records, each with its own index.
    EXPECT_NE(first, second);
    EXPECT_EQ(Call(first, {1, 2, 3}), 0.0);  // declared for 2 arguments
    EXPECT_EQ(Call(first, {1}), 0.0);
    // The argument count is right here, so the index alone causes the 0.
    EXPECT_EQ(Call(42, {1, 2}), 0.0);
    g_ExternalCallsOff = true;
    EXPECT_EQ(Call(first, {1, 2}), 0.0);
    g_ExternalCallsOff = false;
    // The switch only suspends calls: once it is cleared, the existing index works again without a
    // new definition.
    EXPECT_EQ(Call(second, {1, 2}), 3.0);
    DLL_Free(EXTERNAL_TEST_LIB);  // both records shared one library
    EXPECT_EQ(Call(first, {1, 2}), 0.0);
    EXPECT_EQ(Call(second, {1, 2}), 0.0);
}

TEST_F(ExternalCallTest, BuiltinsCheckTheirArguments) {
    InitExternalFunctions();
    TBuiltinFunction define = Builtin("external_define");
    ASSERT_NE(define, nullptr);
    TypedValue args[11];
    auto text = [](TypedValue& v, const char* t) { TypedValue_Reset(v); TypedValue_SetString(v, t); };
    text(args[0], EXTERNAL_TEST_LIB);
    text(args[1], "add_two");
    args[2] = TypedValue_FromReal(0);
    args[3] = TypedValue_FromReal(0);
    // Argument 4 is the declared argument count, and one type per argument follows it, so two
    // arguments need 5 + 2 = 7 values.
    args[4] = TypedValue_FromReal(2);
    args[5] = args[6] = TypedValue_FromReal(0);
    TypedValue result = TypedValue_FromReal(0);
    define(result, nullptr, nullptr, 7, args);
    const double index = result.real;
    ASSERT_GE(index, 0);
    define(result, nullptr, nullptr, 6, args);  // count says 2, one type given
    EXPECT_EQ(result.real, -1);

    TBuiltinFunction call2 = Builtin("external_call2");
    ASSERT_NE(call2, nullptr);
    // The index comes first, then the two numbers to pass: 20 + 22 = 42.
    TypedValue callArgs[3] = {TypedValue_FromReal(index), TypedValue_FromReal(20), TypedValue_FromReal(22)};
    call2(result, nullptr, nullptr, 3, callArgs);
    EXPECT_EQ(result.real, 42.0);
    TypedValue_Free(args[0]);
    TypedValue_Free(args[1]);
}

namespace {

// A game's program folder and save area in a temporary folder.
struct ExternalAreaTest : ExternalCallTest {
    // save has to equal XDG_DATA_HOME plus the game name set in SetUp, or the tests would not be
    // placing files in the real save area.
    std::filesystem::path root, program, save;
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards
        // it holds the created path.
        char pattern[] = "/tmp/external_areaXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        program = root / "program";
        save = root / "data" / "ExtGame";
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(save);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        FileArea_SetProgramFolder(program.c_str());
        FileArea_SetGameName("ExtGame");
        InitExternalFunctions();
    }
    void TearDown() override {
        // Unloads the libraries first, since some were loaded from the folder that is deleted
        // below.
        ExternalCallTest::TearDown();
        Function_Clear();
        FileArea_SetGameName(nullptr);
        FileArea_SetProgramFolder(nullptr);
        unsetenv("XDG_DATA_HOME");
        // Removes the symbolic link one test creates as a link, without following it.
        std::filesystem::remove_all(root);
    }
    // external_define(library, "add_two", 0, 0, 2, 0, 0) through the registry.
    static double DefineAddTwo(const std::string& library) {
        TypedValue args[7];
        TypedValue_Reset(args[0]);
        TypedValue_SetString(args[0], library.c_str());
        TypedValue_Reset(args[1]);
        TypedValue_SetString(args[1], "add_two");
        // Index 4 is the argument count, 2; the other values are 0.
        for (int i = 2; i < 7; ++i) args[i] = TypedValue_FromReal(i == 4 ? 2 : 0);
        TypedValue result = TypedValue_FromReal(-99);
        Builtin("external_define")(result, nullptr, nullptr, 7, args);
        TypedValue_Free(args[0]);
        TypedValue_Free(args[1]);
        return result.real;
    }
};

TEST_F(ExternalAreaTest, LibrariesLoadFromTheProgramAreaAndNeverFromTheSaveArea) {
    std::filesystem::copy_file(EXTERNAL_TEST_LIB, save / "libadd.so");
    std::filesystem::copy_file(EXTERNAL_TEST_LIB, save / "libabs.so");
    // Only in the save area: neither the bare name nor any spelling of its path loads.
    EXPECT_EQ(DefineAddTwo("libadd.so"), -1);
    EXPECT_EQ(DefineAddTwo((save / "libadd.so").string()), -1);
    // Resolves back into the save folder through "..", so the check cannot rest on the path's
    // plain spelling.
    EXPECT_EQ(DefineAddTwo((save / ".." / "ExtGame" / "libabs.so").string()), -1);
    // Through the link, the path no longer contains the save folder's name at all.
    std::filesystem::create_directory_symlink(save, root / "link");
    EXPECT_EQ(DefineAddTwo((root / "link" / "libabs.so").string()), -1);

    // The same library in the program area: defined and called with two doubles.
    std::filesystem::copy_file(EXTERNAL_TEST_LIB, program / "libadd.so");
    // The file is a copy of the one refused above, so the folder alone decides the outcome.
    const double index = DefineAddTwo("libadd.so");
    ASSERT_GE(index, 0);
    TypedValue args[3] = {TypedValue_FromReal(index), TypedValue_FromReal(1.25), TypedValue_FromReal(2.5)};
    TypedValue result = TypedValue_FromReal(0);
    Builtin("external_call2")(result, nullptr, nullptr, 3, args);
    EXPECT_EQ(result.real, 3.75);
}

// A relative path that the program area does not hold is not looked for from
// the current folder; the same path in the program area loads.
TEST_F(ExternalAreaTest, RelativeNamesAreNeverLoadedFromTheCurrentFolder) {
    const std::filesystem::path here = root / "here";
    std::filesystem::create_directories(here / "sub");
    std::filesystem::copy_file(EXTERNAL_TEST_LIB, here / "sub" / "libadd.so");
    std::filesystem::copy_file(EXTERNAL_TEST_LIB, here / "libadd.so");
    // The current folder belongs to the whole process, so it is restored before TearDown deletes
    // the tree containing it.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(here);
    const double nested = DefineAddTwo("sub/libadd.so");
    const double dotted = DefineAddTwo("./libadd.so");
    std::filesystem::create_directories(program / "sub");
    std::filesystem::copy_file(EXTERNAL_TEST_LIB, program / "sub" / "libadd.so");
    // Same name and current folder as the first attempt; only the copy in the program area is new.
    const double fromProgram = DefineAddTwo("sub/libadd.so");
    std::filesystem::current_path(previous);
    EXPECT_EQ(nested, -1);
    EXPECT_EQ(dotted, -1);
    EXPECT_GE(fromProgram, 0);
}

}  // namespace
