// A private tree for file tests: the save area ($XDG_DATA_HOME) and the program
// area point into a temporary folder, the current folder is the program folder,
// and the debug console is captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <algorithm>

#include "core/Console.h"
#include "data/File_Area.h"
#include "support/Test_Console.h"

// SetUp changes state of the whole process (environment, current folder, area names, dbg_csol), so
// two of these tests cannot run at once in one process.
class FileAreaTest : public ::testing::Test {
protected:
    std::filesystem::path root, program, dataHome, save, previousDir;
    TErrStreamConsole* captured = nullptr;
    tagIConsole* previousConsole = nullptr;
    std::string previousXdg;
    // Tells an unset variable from one set to an empty text, so TearDown can restore either.
    bool hadXdg = false;

    void SetUp() override {
        char pattern[] = "/tmp/file_area_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        program = root / "program";
        dataHome = root / "data";
        // Only named here, not created, so a test can see whether a write made it.
        save = dataHome / "TestGame";
        std::filesystem::create_directories(program);
        if (const char* x = std::getenv("XDG_DATA_HOME")) {
            hadXdg = true;
            previousXdg = x;
        }
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        FileArea_SetProgramFolder(program.c_str());
        FileArea_SetGameName("TestGame");
        FileArea_SetWorkingFolder(nullptr);
        previousDir = std::filesystem::current_path();
        std::filesystem::current_path(program);
        captured = new TestConsole();
        previousConsole = dbg_csol;
        // Swapped in last: messages from the setup calls above go to the previous console, not
        // into the captured text.
        dbg_csol = captured;
    }

    void TearDown() override {
        // The global pointer is put back before the delete, so later teardown calls cannot log to
        // a freed console.
        dbg_csol = previousConsole;
        delete captured;
        // Leaves the tree before it is removed; otherwise the next SetUp would ask for a current
        // folder that no longer exists.
        std::filesystem::current_path(previousDir);
        if (hadXdg) setenv("XDG_DATA_HOME", previousXdg.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        FileArea_SetGameName(nullptr);
        FileArea_SetProgramFolder(nullptr);  // back to the folder of the executable
        FileArea_SetWorkingFolder(nullptr);
        std::filesystem::remove_all(root);
    }

    std::string Log() const { return captured->text; }
    void ClearLog() { captured->text[0] = '\0'; }

    static void WriteText(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream closes at the end of this statement, so the text can be read back at
        // once.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::filesystem::path& path) {
        // A missing file reads as an empty text, so tests that must tell the two apart check for
        // existence as well.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every regular file under the test tree, relative to it.
    std::string Files() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
            if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), root).string());
        }
        // Directory iteration has no fixed order; sorting lets tests compare the list with one
        // literal text.
        std::sort(names.begin(), names.end());
        std::string list;
        for (const auto& n : names) list += n + ";";
        return list;
    }
};
