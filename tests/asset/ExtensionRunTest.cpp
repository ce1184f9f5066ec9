// The extension package through the runner's own wiring: the chunk reader
// and hooks that start-up registers, preparation, the game start and end
// that run the file's initialisation and finalisation functions of the test
// library, and the interpreter's calls by id; "-ext" keeps the library's code
// from running.
#include <gtest/gtest.h>

#include "world/Extension_Main.h"
#include "asset/External_Call.h"
#include "core/Code_CompiledFlag.h"
#include "core/Code_Unit.h"
#include "core/Core_Settings.h"
#include "gamedata/writer/ContainerWriter.h"
#include "world/Object_Main.h"
#include "app/Game_Load.h"
#include "world/Room_Main.h"
#include "app/Run_Game.h"
#include "world/Run_Room.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "app/Run_Stages.h"
#include "app/Runner_Layers.h"
#include "vm/VM_Exec.h"
#include "app/CommandLine.h"

namespace {

// Builds a game with a single room and one package whose single file names the test library. The
// initialisation and finalisation names must also be among the functions passed in, because a
// package searches its own functions for them.
gamedata::GameData GameWithPackage(const std::vector<gamedata::ExtensionFunction>& functions) {
    gamedata::GameData game;
    game.header.gameName = "extension_run";
    game.header.roomOrder = {0};
    gamedata::Room room;
    room.name = "room_only";
    game.rooms.push_back(room);
    gamedata::ExtensionPackage package;
    package.folder = "run_ext";
    package.name = "RunExtension";
    gamedata::ExtensionFile file;
    file.fileName = EXTENSION_TEST_LIB;
    file.kind = 1;
    file.initFunction = "pkg_init_a";
    file.finalFunction = "pkg_final_a";
    file.functions = functions;
    package.files = {file};
    game.extensions = {package};
    return game;
}

// The result starts as the real -1, so a call that leaves it alone cannot pass for a text answer.
// The caller frees a returned text.
TypedValue Call(int32_t id) {
    TypedValue result = TypedValue_FromReal(-1);
    Extension_CallFunction(id, 0, nullptr, result);
    return result;
}

class ExtensionRunTest : public ::testing::Test {
protected:
    // A member, because g_GameDataBase still points into it after Play returns.
    std::vector<uint8_t> bytes;

    // Follows start-up order: the layers register the chunk readers before the chunks are
    // processed, and the packages are prepared before the game starts. A failed ASSERT leaves just
    // this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Play(const gamedata::GameData& game) {
        Runner_RegisterLayers();
        bytes = gamedata::WriteContainer(game);
        g_GameDataBase = bytes.data();
        g_GameDataSize = bytes.size();
        g_CodeIsCompiled = true;
        ASSERT_TRUE(ProcessChunks(bytes.data(), bytes.size()));
        ASSERT_TRUE(Extension_Prepare());
        Game_Start();
        Game_End();
    }
    // Clears the readers and stages that Play registered, so the next test can register them
    // afresh. The empty command line undoes "-ext" even when a test stops early.
    void TearDown() override {
        Run_FreeRooms();
        Run_FreeCarriedInstances();
        Room_Free();
        Object_Free();
        Extension_Free();
        DLL_FreeAll();
        Chunk_ClearReaders();
        RunStages_Reset();
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        g_PendingRoom = -1;
        ParseCommandLine("");
    }
};

// Each entry gives name, id, call type, return type, external name and argument types. A return
// type of 1 is a text, as pkg_trace answers; 2 is a number.
const std::vector<gamedata::ExtensionFunction> kFunctions = {{"pkg_init_a", 1, 12, 2, "pkg_init_a", {}},
                                                             {"pkg_final_a", 2, 12, 2, "pkg_final_a", {}},
                                                             {"pkg_trace", 3, 12, 1, "pkg_trace", {}},
                                                             {"pkg_reset", 4, 12, 2, "pkg_reset", {}}};

}  // namespace

TEST_F(ExtensionRunTest, GameStartAndEndRunTheFilesFunctions) {
    ASSERT_NO_FATAL_FAILURE(Play(GameWithPackage(kFunctions)));
    EXPECT_EQ(Extension_FindFunction("pkg_trace"), 3);
    TypedValue trace = Call(3);
    ASSERT_EQ(trace.kind, VALUE_STRING);
    // The library stays loaded after the game's end, so the trace can still be read; it lists the
    // calls in the order they ran.
    EXPECT_STREQ(TypedValue_GetText(trace), "init_a final_a ");
    TypedValue_Free(trace);
    Call(4);
}

TEST_F(ExtensionRunTest, BytecodeCallsReachThePackagesFunctions) {
    std::vector<gamedata::ExtensionFunction> functions = kFunctions;
    functions.push_back({"pkg_add", 5, 12, 2, "pkg_add", {2, 2}});
    ASSERT_NO_FATAL_FAILURE(Play(GameWithPackage(functions)));
    TypedValue args[2] = {TypedValue_FromReal(1.25), TypedValue_FromReal(2)};
    TypedValue result = TypedValue_FromReal(0);
    // Takes the package's own id, 5, without the extension base. The sum 1.25 + 2 is exact in
    // binary, so plain equality is enough.
    Extension_CallFunctionFromCode(5, 2, args, &result);
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.real, 3.25);
    Call(4);
}

TEST_F(ExtensionRunTest, CallsSwitchedOffOnTheCommandLineRunNothing) {
    // Must come before Play, since the initialisation function runs inside Game_Start.
    ParseCommandLine("-ext");
    ASSERT_NO_FATAL_FAILURE(Play(GameWithPackage(kFunctions)));
    // Calls are switched on again so that pkg_trace itself can answer; its empty text then shows
    // that neither function ran during Play.
    ParseCommandLine("");
    TypedValue trace = Call(3);
    ASSERT_EQ(trace.kind, VALUE_STRING);
    EXPECT_STREQ(TypedValue_GetText(trace), "");
    TypedValue_Free(trace);
}
