// Every name a game can use, as the runner registers it at start-up: the
// built-in functions with their argument counts, the named constants with their
// values and the built-in variables. A game's container binds its names when it
// is loaded, and one name missing makes the whole game refuse to load, so the
// table (RegistryNames.txt) is compared both ways with the registries of a
// started runner: each listed name must be there, and nothing may be there that
// the table does not list.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/App_Seams.h"
#include "app/Game_Load.h"
#include "app/Runner_StartUp.h"
#include "core/Code_Constant.h"
#include "core/Code_Variable.h"
#include "core/Core_Settings.h"
#include "core/Function.h"
#include "core/Game_Header.h"
#include "gamedata/writer/ContainerWriter.h"
#include "support/StartedRunner.h"

namespace {

// The start in which a function is expected: Both for either start, Older for Start(false) alone,
// Layers for Start(true) alone. Constants and variables carry no mode.
enum class Mode { Both, Older, Layers };

struct NameTable {
    std::map<std::string, std::pair<int32_t, Mode>> functions;
    std::map<std::string, double> constants;
    std::set<std::string> variables;
};

// Faults in the table are reported with EXPECT, so reading goes on and one run shows them all. An
// unreadable file gives an empty table, which the callers' size checks then stop on.
NameTable ReadTable() {
    NameTable table;
    std::ifstream in(std::string(SWAPEM_SOURCE_DIR) + "/tests/app/RegistryNames.txt");
    EXPECT_TRUE(in.good()) << "RegistryNames.txt cannot be read";
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        // A word missing from the line stays empty: a variable needs only its kind and name, and a
        // function without a fourth word gets Mode::Both.
        std::string kind, name, value, mode;
        words >> kind >> name >> value >> mode;
        SCOPED_TRACE("RegistryNames.txt line " + std::to_string(number) + ": " + line);
        if (kind == "function") {
            EXPECT_TRUE(mode.empty() || mode == "older" || mode == "layers");
            const Mode m = mode == "older" ? Mode::Older : mode == "layers" ? Mode::Layers : Mode::Both;
            // "function f 2 layers" is stored as f -> {2, Layers}. A missing or non-numeric count
            // makes std::stoi throw, which ends the test. A second line for the same name is
            // reported and the first one kept.
            EXPECT_TRUE(table.functions.emplace(name, std::make_pair(std::stoi(value), m)).second) << "twice";
        } else if (kind == "constant") {
            EXPECT_TRUE(table.constants.emplace(name, std::stod(value)).second) << "twice";
        } else if (kind == "variable") {
            EXPECT_TRUE(table.variables.insert(name).second) << "twice";
        } else {
            ADD_FAILURE() << "unknown kind";
        }
    }
    return table;
}


TEST_F(StartedRunner, RegistersEveryListedFunctionWithItsCountAndNoOther) {
    const NameTable table = ReadTable();
    // Without a floor on the size, a cut-off table would show up as thousands of unlisted names
    // instead of one clear failure.
    ASSERT_GT(table.functions.size(), 2000u);
    for (const bool layers : {false, true}) {
        SCOPED_TRACE(layers ? "data with layers" : "data without layers");
        Start(layers);
        std::map<std::string, int32_t> registered;
        for (int32_t i = 0; i < Function_Count(); ++i) {
            const char* name = nullptr;
            int32_t count = 0;
            Function_GetInfo(i, &name, nullptr, &count, nullptr);
            EXPECT_TRUE(registered.emplace(name, count).second) << name << " registered twice";
        }
        for (const auto& [name, expected] : table.functions) {
            const auto [count, mode] = expected;
            // With layers false, Older gives (false == false), so it is wanted, and Layers gives
            // (true == false), so it is not; with layers true the two swap.
            const bool wanted = mode == Mode::Both || (mode == Mode::Layers) == layers;
            const auto found = registered.find(name);
            if (!wanted) {
                EXPECT_EQ(found, registered.end()) << name << " is registered only in the other mode";
            } else if (found == registered.end()) {
                ADD_FAILURE() << "no built-in " << name;
            } else {
                EXPECT_EQ(found->second, count) << name;
            }
        }
        // The other direction looks at the name alone, since a listed function registered in the
        // wrong mode has already failed above.
        for (const auto& [name, count] : registered)
            EXPECT_EQ(table.functions.count(name), 1u) << name << " is registered but not listed";
        // Ends this start before the next one begins. The framework calls TearDown again after the
        // test, so it has to bear being called more than once.
        TearDown();
    }
}

TEST_F(StartedRunner, RegistersEveryListedConstantWithItsValueAndNoOther) {
    const NameTable table = ReadTable();
    ASSERT_GT(table.constants.size(), 400u);
    Start(true);
    std::set<std::string> registered;
    for (int32_t i = 0; i < g_ConstantCount; ++i) {
        const std::string name = g_ConstantNames[i];
        EXPECT_TRUE(registered.insert(name).second) << name << " registered twice";
        const auto listed = table.constants.find(name);
        if (listed == table.constants.end()) {
            ADD_FAILURE() << name << " is registered but not listed";
            continue;
        }
        // The kind is checked first because the next line reads the real member directly; a
        // constant of another kind ends the test here.
        ASSERT_EQ(g_ConstantValues[i].Kind(), VALUE_REAL) << name;
        // Compared exactly, with no tolerance, so the table must give enough digits for std::stod
        // to yield the very same double.
        EXPECT_EQ(g_ConstantValues[i].real, listed->second) << name;
    }
    for (const auto& [name, value] : table.constants)
        EXPECT_EQ(registered.count(name), 1u) << "no constant " << name;
}

TEST_F(StartedRunner, RegistersEveryListedVariableAndNoOther) {
    const NameTable table = ReadTable();
    ASSERT_GT(table.variables.size(), 150u);
    Start(false);
    std::set<std::string> registered;
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        const std::string name = g_BuiltinVariables[i].name;
        EXPECT_TRUE(registered.insert(name).second) << name << " registered twice";
        EXPECT_EQ(table.variables.count(name), 1u) << name << " is registered but not listed";
    }
    for (const std::string& name : table.variables) {
        EXPECT_EQ(registered.count(name), 1u) << "no built-in variable " << name;
        // Being in the array is not enough: the lookup by name must find it too, and index 0
        // counts as found.
        EXPECT_GE(BuiltinVariable_Find(name.c_str()), 0) << name;
    }
}

}  // namespace
