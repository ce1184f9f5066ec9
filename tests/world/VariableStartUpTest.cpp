// Start-up as it concerns the built-in variables and constants: the
// subsystem initialisation fills the variable table, and the header scan
// registers the constants and the external-call built-ins according to the
// run-wide switch (the header's flag, a game started by another, "-steam").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Code_Variable.h"
#include "core/Error.h"
#include "core/Function.h"
#include "gamedata/writer/ContainerWriter.h"
#include "core/Code_Constant.h"
#include "world/Variable_BuiltIn.h"
#include "core/Game_Header.h"
#include "app/Game_Load.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "app/Runner_StartUp.h"

namespace {

TEST(VariableStartUp, SubsystemInitialisationFillsTheTable) {
    BuiltinVariable_Clear();
    ASSERT_TRUE(Runner_InitSubsystems());
    // The world's rows, then the platform services' six read-only rows.
    EXPECT_EQ(g_BuiltinVariableCount, BUILTIN_INSTANCE_ROWS + BUILTIN_GLOBAL_ROWS + 6);
    EXPECT_EQ(BuiltinVariable_Find("browser_height"), g_BuiltinVariableCount - 1);
    EXPECT_EQ(BuiltinVariable_Find("x"), 0);
    EXPECT_EQ(BuiltinVariable_Find("application_surface"), BUILTIN_INSTANCE_ROWS + BUILTIN_GLOBAL_ROWS - 1);
    EXPECT_NE(g_VariableFlags, nullptr);  // the scope flags are made after the table
    BuiltinVariable_Clear();
    Run_FreeGlobals();
}

TEST(VariableStartUp, ExternalCallsSwitchDecidesTheCallingConventionConstants) {
    struct Case {
        const char* name;
        uint32_t infoFlags;
        bool childGame;
        bool steam;
        bool off;
    };
    const Case cases[] = {
        {"plain", 0, false, false, false},
        {"header flag", INFO_NO_EXTERNAL_CALLS, false, false, true},
        {"started by another game", 0, true, false, true},
        {"-steam", 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gamedata::GameData game;
        game.header.infoFlags = c.infoFlags;
        std::vector<uint8_t> bytes = gamedata::WriteContainer(game);
        g_ErrorChildGame = c.childGame;
        g_SteamOff = c.steam;
        g_GameDataBase = bytes.data();
        g_GameDataSize = bytes.size();
        Function_Clear();
        ScanHeaderChunks(bytes.data(), bytes.size());
        EXPECT_EQ(Run_ExternalCallsOff(), c.off);
        EXPECT_EQ(Constant_Find("dll_cdecl") == nullptr, c.off);
        EXPECT_EQ(Constant_Find("dll_stdcall") == nullptr, c.off);
        EXPECT_NE(Constant_Find("ty_string"), nullptr);
        // Every external built-in goes with the switch, not only the variadic call.
        std::vector<std::string> external = {"external_define", "external_call", "external_free"};
        for (int n = 0; n <= 8; ++n) {
            external.push_back("external_define" + std::to_string(n));
            external.push_back("external_call" + std::to_string(n));
        }
        for (const std::string& name : external) {
            int32_t id = -1;
            EXPECT_EQ(Function_Find(name.c_str(), &id), !c.off) << name;
        }
        int32_t builtIn = 0;
        for (int32_t i = 0; i < g_ConstantCount; ++i)
            if (std::string(g_ConstantNames[i]) == "timezone_utc") builtIn = i + 1;
        EXPECT_EQ(builtIn, c.off ? CONSTANT_BUILTIN_COUNT - 2 : CONSTANT_BUILTIN_COUNT);
    }
    g_ErrorChildGame = false;
    g_SteamOff = false;
    g_GameDataBase = nullptr;
    g_GameDataSize = 0;
    Constants_Free();
    Function_Clear();
    Header_Reset();
}

}  // namespace
