// Extension packages read from writer-made containers: the package table and
// the search by name, damaged records, preparation and calls by id through
// the test library, initialisation and finalisation order, and the callbacks
// a library receives.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "asset/Extension_Class.h"
#include "world/Extension_Main.h"
#include "asset/External_Call.h"
#include "asset/Script_Main.h"
#include "core/Code_Unit.h"
#include "core/Console.h"
#include "core/Core_Settings.h"
#include "core/Function.h"
#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "gamedata/writer/ContainerReader.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/SampleGame.h"
#include "core/Code_Constant.h"
#include "world/Instance_Class.h"
#include "core/Error_Report.h"
#include "core/RunSettings.h"
#include "app/CommandLine.h"
#include "support/ConsoleCapture.h"
#include "support/Test_Console.h"

namespace {

using gamedata::ExtensionFile;
using gamedata::ExtensionFunction;
using gamedata::ExtensionPackage;

// Describes a function with call type 12, which the loader reads as EXTENSION_CALL_CDECL. Types
// are 1 for text and 2 for number, and an empty external name means the library exports it under
// the same name.
ExtensionFunction Fn(const std::string& name, uint32_t id, std::vector<uint32_t> arguments = {}, uint32_t returns = 2,
                     const std::string& external = "") {
    return {name, id, 12, returns, external.empty() ? name : external, std::move(arguments)};
}

// Kind 1 marks a file backed by a native library. Kind 4 is read back as EXTENSION_KIND_NONE, so
// its functions are listed but have no implementation to call.
ExtensionFile File(const std::string& name, uint32_t kind, std::vector<ExtensionFunction> functions,
                   const std::string& init = "", const std::string& final = "") {
    ExtensionFile f;
    f.fileName = name;
    f.kind = kind;
    f.initFunction = init;
    f.finalFunction = final;
    f.functions = std::move(functions);
    return f;
}

// Derives the package name from the folder, so "alpha_dir" gives "alpha_dir_package". A nullopt in
// the list is a skipped file that still takes up a slot.
ExtensionPackage Package(const std::string& folder, std::vector<std::optional<ExtensionFile>> files) {
    ExtensionPackage p;
    p.folder = folder;
    p.name = folder + "_package";
    p.files = std::move(files);
    return p;
}

// Resets the value first because a local TypedValue starts with no defined contents. The text
// belongs to the caller, who must free it.
TypedValue Text(const char* text) {
    TypedValue v;
    TypedValue_Reset(v);
    TypedValue_SetString(v, text);
    return v;
}

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// What the initialisation script saw.
struct ScriptSeen {
    // Stays false unless the initialisation script is really called.
    bool ran = false;
    // True only when both pointers are the same instance; two nulls do not count.
    bool selfIsOther = false;
    // Keeps -1 when the script was given no instance, which sets that case apart from the id 0 the
    // test expects.
    int32_t selfId = -1;
};
// Global because the script is a plain function with no way to receive the fixture; SetUp clears
// it for each test.
ScriptSeen g_ScriptSeen;
// Id of the package's note function. A test has to set it before the initialisation functions run,
// since SetupScript calls through it.
int32_t g_NoteId = -1;

// A game script used as an initialisation function: leaves "script" in the
// library's trace through the package's note function.
void SetupScript(CInstance* self, CInstance* other, TypedValue* result, int32_t, TypedValue**) {
    g_ScriptSeen.ran = true;
    g_ScriptSeen.selfIsOther = self != nullptr && self == other;
    g_ScriptSeen.selfId = self != nullptr ? self->id : -1;
    // The argument stays owned by this function across the call, so its text is freed here
    // afterwards.
    TypedValue note[1] = {Text("script")};
    TypedValue ignored = TypedValue_FromReal(0);
    Extension_CallFunction(g_NoteId, 1, note, ignored);
    TypedValue_Free(note[0]);
    *result = TypedValue_FromReal(1);
}

// Pairs the script name found in the container with the native function that stands behind it;
// LoadScripts installs the table.
const ScriptTable kScripts[] = {
    {"scr_setup", reinterpret_cast<TCompiledCode>(reinterpret_cast<void (*)()>(SetupScript))}};

class ExtensionTest : public ::testing::Test, protected ConsoleCapture {
protected:
    // The container under test. The offset helpers read it and g_GameDataBase may point into it,
    // so offsets and loads refer to its present contents.
    std::vector<uint8_t> bytes;

    void SetUp() override {
        ConsoleCapture::Start();
        g_ScriptSeen = {};
    }
    // Drops the package table before the libraries its functions call into. The constants go
    // because preparation defines them, and the error latch is lowered because a missing
    // initialisation function raises it. Capture stops last, so anything printed by the releases
    // is still caught.
    void TearDown() override {
        Extension_Free();
        DLL_FreeAll();
        Script_Free();
        g_ScriptTable = nullptr;
        g_ScriptTableCount = 0;
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        AsyncRequest_FreeAll();
        DS_FreeAll();
        Constants_Free();
        ParseCommandLine("");
        g_ErrorFatalLatch = false;
        ConsoleCapture::Stop();
    }

    // Writes a container with these packages (and scripts) and reads its
    // EXTN chunk (and SCPT chunk).
    void Write(std::vector<std::optional<ExtensionPackage>> packages, std::vector<std::optional<gamedata::Script>> scripts = {}) {
        // Starts from the sample game and replaces both its extensions and its scripts, so a call
        // without scripts leaves none behind.
        gamedata::GameData game = gamedata::SampleGame();
        game.extensions = std::move(packages);
        game.scripts = std::move(scripts);
        bytes = gamedata::WriteContainer(game);
    }
    // Skips the chunk's 8-byte header. The word just before the body, at body - 4, is the chunk's
    // length, which Load and LoadScripts read from there.
    size_t Body(const char* tag) const {
        std::optional<gamedata::ChunkInfo> c = gamedata::FindChunk(bytes, tag);
        EXPECT_TRUE(c.has_value()) << tag;
        return c ? c->offset + 8 : 0;
    }
    bool Load() {
        const size_t body = Body("EXTN");
        // The context spans the whole container because the records and their names are given as
        // container offsets, not as offsets in the chunk.
        return Extension_Load(bytes.data() + body, U32(bytes, body - 4), ChunkContext{bytes.data(), uint32_t(bytes.size()), false});
    }
    void LoadScripts() {
        const size_t body = Body("SCPT");
        // Script names lie in the shared strings, outside the chunk.
        g_GameDataBase = bytes.data();
        g_GameDataSize = bytes.size();
        ASSERT_TRUE(Script_Load(bytes.data() + body, U32(bytes, body - 4), ChunkContext{bytes.data(), uint32_t(bytes.size()), false}));
        // The native table has to be in place before Script_Prepare, which runs once both the
        // names from the container and the functions are available.
        g_ScriptTable = kScripts;
        g_ScriptTableCount = 1;
        ASSERT_TRUE(Script_Prepare());
    }
    // Offsets of the records of package p, its file f and that file's function k.
    size_t PackageAt(size_t p) const { return U32(bytes, Body("EXTN") + 4 + 4 * p); }
    // A package record holds its file count at byte 12 and the file offsets from byte 16 on, so
    // file 1 is found through the word at 20.
    size_t FileAt(size_t p, size_t f) const { return U32(bytes, PackageAt(p) + 16 + 4 * f); }
    // A file record lists its function offsets from byte 20 on. In the function record itself the
    // id is at 4, the external name at 16, the argument count at 20 and the argument types from
    // 24.
    size_t FunctionAt(size_t p, size_t f, size_t k) const { return U32(bytes, FileAt(p, f) + 20 + 4 * k); }
    // Overwrites one word in place without changing the container's size. The caller must keep all
    // four bytes inside it.
    void Put(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }


    // Takes over the arguments and frees them after the call. The result goes in with a known
    // value, -99 by default, so a test can tell an answer from a result left alone. A text that
    // comes back is the caller's to free.
    static TypedValue Call(int32_t id, std::vector<TypedValue> arguments, TypedValue result = TypedValue_FromReal(-99),
                           bool* answered = nullptr) {
        const bool ok = Extension_CallFunction(id, static_cast<int32_t>(arguments.size()), arguments.data(), result);
        if (answered != nullptr) *answered = ok;
        for (TypedValue& a : arguments) TypedValue_Free(a);
        return result;
    }
    // For functions that answer a number; a result left at its starting value would show up as
    // -99.
    static double Real(int32_t id, std::vector<TypedValue> arguments) {
        TypedValue r = Call(id, std::move(arguments));
        EXPECT_EQ(r.kind, VALUE_REAL);
        return r.real;
    }
    // Copies the text before freeing the result, so the returned string does not depend on it. An
    // answer of another kind gives a marker that no expected trace matches, which makes the
    // failure readable.
    static std::string Trace(int32_t traceId) {
        TypedValue r = Call(traceId, {});
        std::string text = r.kind == VALUE_STRING && TypedValue_GetText(r) ? TypedValue_GetText(r) : "<not a text>";
        TypedValue_Free(r);
        return text;
    }
};

}  // namespace

TEST_F(ExtensionTest, ReadsPackagesFilesAndFunctionsAndFindsTheFirstOfAName) {
    // "wide" declares 18 argument types: a text, fifteen numbers and two more texts at indices 16
    // and 17.
    ExtensionPackage alpha = Package("alpha_dir", {File("alpha.ext", 4, {Fn("shared", 3), Fn("wide", 1, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1})}),
                                                   std::nullopt});
    alpha.className = "AlphaClass";
    // Beta repeats the name "shared" with another id, leaves its folder empty and gives beta_fn a
    // different external name, which sets up the search checks below.
    ExtensionPackage beta = Package("", {File("beta.ext", 4, {Fn("shared", 7), Fn("beta_fn", 2, {1}, 1, "beta_external")},
                                              "beta_init", "beta_final")});
    Write({alpha, std::nullopt, beta});
    ASSERT_TRUE(Load());
    // An empty slot and a skipped file are ordinary data, so neither writes a line to the log.
    EXPECT_EQ(DebugLog(), "");

    ASSERT_EQ(Extension_PackageCount(), 3);
    // A null package is the answer both for an empty slot inside the table and for an index just
    // past its end.
    EXPECT_EQ(Extension_Package(1), nullptr);
    EXPECT_EQ(Extension_Package(3), nullptr);
    const CExtensionPackage* a = Extension_Package(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->folder, "alpha_dir");
    EXPECT_EQ(a->name, "alpha_dir_package");
    EXPECT_EQ(a->className, "AlphaClass");
    ASSERT_EQ(a->files.size(), 2u);
    EXPECT_EQ(a->files[0]->kind, EXTENSION_KIND_NONE);
    // A skipped file keeps an empty record in its slot.
    ASSERT_NE(a->files[1], nullptr);
    EXPECT_TRUE(a->files[1]->fileName.empty() && a->files[1]->functions.empty());

    // Eighteen declared arguments: the count is kept, types past the sixteenth are not stored.
    const CExtensionFunction* wide = a->files[0]->FindFunction("wide");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->argumentCount, 18);
    EXPECT_EQ(wide->GetArgumentType(0), EXTENSION_TYPE_STRING);
    EXPECT_EQ(wide->GetArgumentType(15), EXTENSION_TYPE_NUMBER);
    // The data declares a text here, but its type was not kept, so the lookup answers the number
    // type instead.
    EXPECT_EQ(wide->GetArgumentType(16), EXTENSION_TYPE_NUMBER);
    EXPECT_EQ(wide->callType, EXTENSION_CALL_CDECL);

    const CExtensionPackage* b = Extension_Package(2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->folder, "");  // the data's empty folder replaces the made-up one
    const CExtensionFile& bf = *b->files[0];
    EXPECT_EQ(bf.initFunction, "beta_init");
    EXPECT_EQ(bf.finalFunction, "beta_final");
    const CExtensionFunction* betaFn = b->FindFunction("beta_fn");
    ASSERT_NE(betaFn, nullptr);
    EXPECT_EQ(betaFn->externalName, "beta_external");
    EXPECT_EQ(betaFn->returnType, EXTENSION_TYPE_STRING);
    EXPECT_EQ(betaFn->argumentCount, 1);

    EXPECT_EQ(Extension_FindFunction("shared"), 3);  // the first package's
    EXPECT_EQ(Extension_FindFunction("beta_fn"), 2);
    // The search goes by the name the game uses, not by the library's export name. It is also
    // case-sensitive and answers -1 for an empty or null name.
    EXPECT_EQ(Extension_FindFunction("beta_external"), -1);
    EXPECT_EQ(Extension_FindFunction("Shared"), -1);
    EXPECT_EQ(Extension_FindFunction(""), -1);
    EXPECT_EQ(Extension_FindFunction(nullptr), -1);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("beta_fn", &id));
    // Among all functions an extension function is known by the base plus its own id, here base +
    // 2.
    EXPECT_EQ(id, FUNCTION_ID_EXTENSION_BASE + 2);

    // A later container replaces the whole table.
    Write({Package("only", {File("only.ext", 4, {Fn("fresh", 9)})})});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Extension_PackageCount(), 1);
    EXPECT_EQ(Extension_FindFunction("shared"), -1);
    EXPECT_EQ(Extension_FindFunction("fresh"), 9);
}

// Damages one word at a time in the first package and expects that package alone to be dropped,
// with a log line that leads to the broken record.
TEST_F(ExtensionTest, DamagedPackagesAreRefusedWithALineAndTheOthersLoad) {
    Write({Package("first", {File("first.ext", 4, {Fn("first_fn", 1, {2, 2})})}),
           Package("second", {File("second.ext", 4, {Fn("second_fn", 2)})})});
    const std::vector<uint8_t> good = bytes;
    // An offset 64 bytes beyond the container's end, so it cannot land on real data.
    const uint32_t past = static_cast<uint32_t>(good.size()) + 64;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        // The message without the "EXTN: " prefix and the line end, both of which are added at the
        // comparison.
        std::string line;
    };
    // The offsets are worked out here, while the container is still whole. The helpers follow
    // offsets stored in the bytes, so calling them after a word was damaged could lead them
    // astray.
    const Case cases[] = {
        {"package name outside", PackageAt(0) + 4, past, "package 0 refused: name lies outside the game data"},
        {"file table too long", PackageAt(0) + 12, 0x40000000u,
         "package 0 refused: file table of 1073741824 entries runs outside the game data"},
        {"file outside", PackageAt(0) + 16, past, "package 0 refused: file 0: name lies outside the game data"},
        {"function record outside", FileAt(0, 0) + 20, 0xFFFFFFF0u,
         "package 0 refused: file 0: function 0: name lies outside the game data"},
        {"function record missing", FileAt(0, 0) + 20, 0, "package 0 refused: file 0: function 0: no record"},
        {"argument types too long", FunctionAt(0, 0, 0) + 20, 0x7FFFFFFFu,
         "package 0 refused: file 0: function 0: argument types of 2147483647 entries runs outside the game data"},
        {"id too large", FunctionAt(0, 0, 0) + 4, 0xFFFFFFFFu,
         "package 0 refused: file 0: function 0: id 4294967295 is above 2146983647"},
        {"external name outside", FunctionAt(0, 0, 0) + 16, past,
         "package 0 refused: file 0: function 0: external name lies outside the game data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bytes = good;
        Put(c.at, c.value);
        // A new console for each case lets the log be compared whole, which also proves that the
        // damage caused exactly one line. dbg_csol has to be pointed at the new console because
        // the old one is deleted.
        delete debugText;
        debugText = new TestConsole();
        dbg_csol = debugText;
        // The load still succeeds. The refused package leaves a null slot, so the second one keeps
        // index 1 and its function can still be found.
        EXPECT_TRUE(Load());
        EXPECT_EQ(DebugLog(), "EXTN: " + c.line + "\n");
        EXPECT_EQ(Extension_Package(0), nullptr);
        EXPECT_EQ(Extension_FindFunction("first_fn"), -1);
        ASSERT_NE(Extension_Package(1), nullptr);
        EXPECT_EQ(Extension_FindFunction("second_fn"), 2);
    }

    // A package table longer than its chunk reads nothing.
    bytes = good;
    // The first word of the body is the package count. Damage here fails the whole load, unlike
    // damage in a single package, because the table itself cannot be relied on.
    Put(Body("EXTN"), 1000000);
    EXPECT_FALSE(Load());
    EXPECT_EQ(Extension_PackageCount(), 0);
    EXPECT_NE(DebugLog().find("EXTN: 1000000 packages do not fit in"), std::string::npos) << DebugLog();
}

// Loads 3000 randomly damaged copies and walks whatever each load kept. A read outside the
// container is left for a memory checker to catch; the checks here make sure that the kept records
// are consistent.
TEST_F(ExtensionTest, RandomlyDamagedRecordsNeverReadOutsideTheContainer) {
    Write({Package("first", {File("first.ext", 4, {Fn("first_fn", 1, {1, 2}), Fn("other_fn", 3)}, "first_fn", ""),
                             std::nullopt}),
           Package("second", {File("second.ext", 4, {Fn("second_fn", 2, {2, 2, 2}, 1)})})});
    const std::vector<uint8_t> good = bytes;
    // The words of the chunk and of every record it points at.
    const size_t from = Body("EXTN");
    // The last function's record is 24 bytes of fixed fields plus three argument types of 4 bytes
    // each, which makes 36.
    const size_t to = FunctionAt(1, 0, 0) + 36;
    const uint32_t size = static_cast<uint32_t>(good.size());
    // Values at the edges where a bounds check can go wrong: zero, small counts, offsets just
    // before, at and after the container's end, and the largest signed and unsigned words.
    const uint32_t values[] = {0, 1, 3, 4, size - 4, size - 1, size, size + 4, 0x7FFFFFFFu, 0xFFFFFFFFu};
    // A fixed seed makes each run damage the same words, so a failing round can be repeated.
    uint32_t seed = 12345;
    // A linear congruential generator that wraps at 32 bits. Its lowest bits follow short cycles,
    // which is why the position and the value are picked after shifting eight bits away.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        bytes = good;
        const int changes = 1 + static_cast<int>(next() % 3);
        for (int c = 0; c < changes; ++c) {
            // Picks a whole word between from and to, so Put stays inside the container and hits
            // complete fields.
            const size_t at = from + ((next() >> 8) % ((to - from) / 4)) * 4;
            const uint32_t pick = next() >> 8;
            // One pick in three writes a random word; the rest take one of the edge values.
            Put(at, pick % 3 == 0 ? next() : values[pick % std::size(values)]);
        }
        delete debugText;
        debugText = new TestConsole();
        dbg_csol = debugText;
        // Counts rounds where the load went through but logged a refusal. A load that failed as a
        // whole is not counted, though its table is still walked below.
        if (Load()) refused += DebugLog().empty() ? 0 : 1;
        // Whatever was kept reads back through the table and the name index.
        for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
            const CExtensionPackage* package = Extension_Package(p);
            if (package == nullptr) continue;
            for (const auto& file : package->files) {
                // Skipped files have an empty record in their slot, so a null here would mean a
                // half-built package was kept.
                ASSERT_NE(file, nullptr);
                for (const auto& function : file->functions) {
                    ASSERT_NE(function, nullptr);
                    ASSERT_GE(function->id, 0);
                    ASSERT_GE(function->argumentCount, 0);
                    // Damage can give two functions the same name, and the search then answers the
                    // first one's id. The check therefore asks for some id, not for this
                    // function's own.
                    ASSERT_GE(Extension_FindFunction(function->name.c_str()), 0);
                }
            }
        }
    }
    // Guards against a test that passes without testing anything, as it would if the damage missed
    // the fields the loader checks.
    EXPECT_GT(refused, 100);  // the damage did reach the records
}

TEST_F(ExtensionTest, PreparedFunctionsCallTheLibraryByIdAndOtherKindsDoNothing) {
    // The ids are spread over the packages on purpose: 1, 2 and 5 for the library, 40 in the
    // package that preparation drops, 8 in a file without implementation and 6 in a library that
    // cannot be opened. Id 3 is left unused.
    Write({Package("lib", {File(EXTENSION_TEST_LIB, 1,
                                {Fn("pkg_add", 1, {2, 2}), Fn("repeat", 2, {1, 2}, 1, "pkg_repeat"),
                                 Fn("gone", 5, {}, 2, "pkg_not_exported")})}),
           Package("QuibGames", {File("quib.ext", 4, {Fn("quib_only", 40)})}),
           Package("other", {File("other.ext", 4, {Fn("stub", 8)})}),
           Package("nolib", {File("/nonexistent/libnothing.so", 1, {Fn("lost", 6)})})});
    ASSERT_TRUE(Load());
    // The data carries no constants; a package's constants are defined at
    // preparation unless the package is dropped.
    for (auto [p, name] : {std::pair{0, "PKG_CONST"}, std::pair{1, "QUIB_CONST"}}) {
        // Edits the loaded table directly, which has to happen between Load and Extension_Prepare
        // because preparation is what defines the constants.
        CExtensionFile& file = *Extension_Package(p)->files[0];
        file.SetConstantCount(1);
        file.constants[0]->name = name;
        file.constants[0]->value = "7";
    }
    // The function can be found until preparation drops its package; afterwards the slot is null,
    // the name is gone and its constant was not defined.
    EXPECT_EQ(Extension_FindFunction("quib_only"), 40);
    ASSERT_TRUE(Extension_Prepare());
    // A library that cannot be opened is reported as an error, yet preparation still succeeds and
    // the other packages work.
    EXPECT_NE(Errors().find("LoadLibraryA failed with error code"), std::string::npos) << Errors();
    EXPECT_EQ(Extension_Package(1), nullptr);
    EXPECT_EQ(Extension_FindFunction("quib_only"), -1);
    EXPECT_NE(Constant_FindExact("PKG_CONST"), nullptr);
    EXPECT_EQ(Constant_FindExact("QUIB_CONST"), nullptr);

    EXPECT_EQ(Real(1, {TypedValue_FromReal(2.5), TypedValue_FromReal(4)}), 6.5);
    TypedValue repeated = Call(2, {Text("ab"), TypedValue_FromReal(3)});
    ASSERT_EQ(repeated.kind, VALUE_STRING);
    EXPECT_STREQ(TypedValue_GetText(repeated), "ababab");  // called under its external name
    TypedValue_Free(repeated);
    EXPECT_EQ(Real(1, {TypedValue_FromReal(1)}), 0.0);  // wrong argument count

    // Ids: a missing symbol or library and an id no function uses answer the
    // real 0; a file without implementation leaves the result alone; ids
    // outside the kept packages' range answer false.
    struct IdCase {
        int32_t id;
        // Whether Extension_CallFunction returns true, which tells an id in range from one outside
        // it.
        bool answered;
        // Whether the result passed in must come back unchanged.
        bool untouched;
    };
    // The highest id among the kept packages is 8, so 9 is the first one out of range. Id 40 is
    // refused because its package was dropped.
    for (const IdCase& c : {IdCase{5, true, false}, IdCase{6, true, false}, IdCase{3, true, false},
                            IdCase{8, true, true}, IdCase{9, false, true}, IdCase{40, false, true},
                            IdCase{-1, false, true}}) {
        SCOPED_TRACE(c.id);
        // Starts as the opposite of the expected answer, so a flag that was not written fails the
        // check.
        bool answered = !c.answered;
        TypedValue r = Call(c.id, {}, Text("before"), &answered);
        EXPECT_EQ(answered, c.answered);
        if (c.untouched) {
            ASSERT_EQ(r.kind, VALUE_STRING);
            EXPECT_STREQ(TypedValue_GetText(r), "before");
        } else {
            EXPECT_EQ(r.kind, VALUE_REAL);
            EXPECT_EQ(r.real, 0.0);
        }
        TypedValue_Free(r);
    }

    // Full function ids: the registry's form and compiled code's pointer form,
    // which leaves the caller's arguments as they were.
    TypedValue args[2] = {TypedValue_FromReal(1), TypedValue_FromReal(2)};
    TypedValue result = TypedValue_FromReal(0);
    EXPECT_TRUE(CallExtensionFunction(FUNCTION_ID_EXTENSION_BASE + 1, 2, args, result));
    EXPECT_EQ(result.real, 3.0);
    TypedValue text = Text("xy");
    TypedValue times = TypedValue_FromReal(2);
    TypedValue* pointers[2] = {&text, &times};
    // This form hands back the result pointer it was given, so compiled code can use the call as
    // an expression.
    EXPECT_EQ(CallExtensionByIndex(nullptr, nullptr, &result, 2, FUNCTION_ID_EXTENSION_BASE + 2, pointers), &result);
    ASSERT_EQ(result.kind, VALUE_STRING);
    EXPECT_STREQ(TypedValue_GetText(result), "xyxy");
    EXPECT_STREQ(TypedValue_GetText(text), "xy");
    CallExtensionByIndex(nullptr, nullptr, &result, 0, FUNCTION_ID_EXTENSION_BASE + 8, pointers);
    EXPECT_STREQ(TypedValue_GetText(result), "xyxy");  // no implementation: untouched
    // What the result held is released once the library has answered (its text
    // left behind would be a leak the sanitizer reports) ...
    CallExtensionByIndex(nullptr, nullptr, &result, 2, FUNCTION_ID_EXTENSION_BASE + 2, pointers);
    EXPECT_STREQ(TypedValue_GetText(result), "xyxy");
    // ... and not before: a result that is an argument too (x = f(x, 2), the
    // text's only holder) is read whole by the library, then released once.
    TypedValue* same[2] = {&result, &times};
    // The result holds "xyxy" from the call before, and repeating it twice gives "xyxyxyxy".
    CallExtensionByIndex(nullptr, nullptr, &result, 2, FUNCTION_ID_EXTENSION_BASE + 2, same);
    ASSERT_EQ(result.kind, VALUE_STRING);
    EXPECT_STREQ(TypedValue_GetText(result), "xyxyxyxy");
    TypedValue_Free(result);
    TypedValue_Free(text);

    // "-ext" on the command line switches every library call off.
    ParseCommandLine("-ext");
    // The switch is looked at when a call is made, not at preparation: the same id answers 0 now
    // and 6.5 again below, with no new preparation.
    EXPECT_EQ(Real(1, {TypedValue_FromReal(2.5), TypedValue_FromReal(4)}), 0.0);
    ParseCommandLine("");
    EXPECT_EQ(Real(1, {TypedValue_FromReal(2.5), TypedValue_FromReal(4)}), 6.5);
}

TEST_F(ExtensionTest, InitialisationAndFinalisationRunPackagesAndFilesInOrder) {
    // The note, trace and reset functions sit in the first file, so the test can write to the
    // library's record of calls, read it and clear it.
    const std::vector<ExtensionFunction> tools = {Fn("pkg_note", 1, {1}), Fn("pkg_trace", 2, {}, 1), Fn("pkg_reset", 3),
                                                  Fn("pkg_final_b", 4)};
    // The first file's initialisation is a game script that is not among its functions. The
    // QuibGames names exist nowhere, but the package is dropped at preparation, so they cause no
    // error.
    Write({Package("a", {File(EXTENSION_TEST_LIB, 1, tools, "scr_setup", "pkg_final_b"),
                         File(EXTENSION_TEST_LIB, 1, {Fn("pkg_init_a", 5)}, "pkg_init_a", "")}),
           Package("QuibGames", {File("quib.ext", 4, {}, "never_called", "never_called")}),
           Package("c", {File(EXTENSION_TEST_LIB, 1, {Fn("pkg_init_b", 6), Fn("pkg_final_a", 7)}, "pkg_init_b",
                              "pkg_final_a")})},
          {gamedata::Script{"scr_setup", 0}});
    ASSERT_TRUE(Load());
    LoadScripts();
    ASSERT_TRUE(Extension_Prepare());
    // The id of pkg_note, set before the initialisation functions run because the script writes
    // its entry through it.
    g_NoteId = 1;
    // Clears entries that earlier calls into the library may have left, so the next trace can be
    // compared whole.
    Call(3, {});

    ASSERT_TRUE(Extension_CallInitFunctions());
    // Package a's two files come first, in file order, then package c.
    EXPECT_EQ(Trace(2), "script init_a init_b ");
    // The script ran on a temporary instance as self and other.
    EXPECT_TRUE(g_ScriptSeen.ran && g_ScriptSeen.selfIsOther);
    EXPECT_EQ(g_ScriptSeen.selfId, 0);
    Call(3, {});
    ASSERT_TRUE(Extension_CallFinalFunctions());
    // Finalisation uses the same forward order, not the reverse. The second file of package a has
    // no finalisation name and is passed over.
    EXPECT_EQ(Trace(2), "final_b final_a ");
    EXPECT_EQ(Errors(), "");
    EXPECT_FALSE(g_ErrorFatalLatch);
}

TEST_F(ExtensionTest, AnInitialisationNameOutsideItsPackageStopsWithAFatalError) {
    // The name exists, but in another package: each package looks only at its own functions.
    Write({Package("a", {File("a.ext", 4, {Fn("a_fn", 1)}, "b_fn", "")}),
           Package("b", {File("b.ext", 4, {Fn("b_fn", 2)}, "", "nowhere")})});
    // Neither file has a library, so the failures below come from the name search alone.
    ASSERT_TRUE(Load());
    ASSERT_TRUE(Extension_Prepare());
    EXPECT_FALSE(Extension_CallInitFunctions());
    EXPECT_NE(Errors().find("Could not locate initialization function b_fn"), std::string::npos) << Errors();
    EXPECT_TRUE(g_ErrorFatalLatch);
    // Lowered by hand so that the finalisation check does not start with the error raised above.
    g_ErrorFatalLatch = false;
    // Package a has an empty finalisation name, which is not an error; the failure comes from
    // package b.
    EXPECT_FALSE(Extension_CallFinalFunctions());
    EXPECT_NE(Errors().find("Could not locate finalization function nowhere"), std::string::npos) << Errors();
}

TEST_F(ExtensionTest, RegisterCallbacksFunctionsReceiveTheRunnerCallbacksWhenDefined) {
    Write({Package("lib", {File(EXTENSION_TEST_LIB, 1,
                                {Fn("pkg_trace", 1, {}, 1), Fn("Pkg_RegisterCallbacks", 2), Fn("pkg_post", 3, {2, 2})})})});
    ASSERT_TRUE(Load());
    ASSERT_TRUE(Extension_Prepare());
    // Called once, at its definition, before any call of the game.
    const std::string trace = Trace(1);
    // Only the end is compared, because the trace may still hold entries that an earlier test in
    // the process left in the library.
    EXPECT_TRUE(trace.ends_with("callbacks ")) << trace;

    // The library builds a map with the callbacks and posts it as event 70.
    const double map = Real(3, {TypedValue_FromReal(70), TypedValue_FromReal(21)});
    ASSERT_GE(map, 0);
    CDS_Map* posted = DS_GetMap(static_cast<int32_t>(map));
    ASSERT_NE(posted, nullptr);
    // Answers a pointer into the map's own entry, or null when the key is missing. The map keeps
    // ownership, so the value must not be freed here.
    auto value = [&](const char* key) -> const TypedValue* {
        TypedValue k = Text(key);
        CDS_MapEntry* e = posted->Find(k);
        TypedValue_Free(k);
        return e != nullptr ? &e->value : nullptr;
    };
    ASSERT_NE(value("kind"), nullptr);
    EXPECT_STREQ(TypedValue_GetText(*value("kind")), "reward");
    ASSERT_NE(value("value"), nullptr);
    EXPECT_EQ(value("value")->real, 21.0);
    ASSERT_NE(value("doubled"), nullptr);
    EXPECT_EQ(value("doubled")->real, 42.0);
    ASSERT_NE(value("from"), nullptr);
    EXPECT_STREQ(TypedValue_GetText(*value("from")), "library");
    ASSERT_NE(g_pHttpHead, nullptr);
    const auto* event = static_cast<const AsyncMapEvent*>(g_pHttpHead->userData);
    ASSERT_NE(event, nullptr);
    // The queued event refers to the map by index; TearDown releases the request and the map
    // separately.
    EXPECT_EQ(event->mapIndex, static_cast<int32_t>(map));
    EXPECT_EQ(event->eventNumber, 70);
    // The request is complete as soon as it is posted, with no download or further step to wait
    // for.
    EXPECT_EQ(g_pHttpHead->Status(), ASYNC_STATUS_COMPLETE);
}
