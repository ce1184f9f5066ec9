// Services of the program entry: at-named files moved into their folders,
// options.ini beside the game applied, and the headless crash handler.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Timing.h"
#include "gfx/GPUTexture.h"
#include "platform/system/Platform_Crash.h"
#include "app/Game_OptionsRead.h"
#include "input/IO_VirtualKeys.h"
#include "core/RunSettings.h"
#include "app/Runner_Entry.h"

namespace fs = std::filesystem;

namespace {

// Gives a test one fresh folder of its own and deletes it, contents included, when the object
// leaves scope, so a failed ASSERT still cleans up.
class TempDir {
public:
    TempDir() {
        // A writable array, not a pointer to a literal, because mkdtemp overwrites the six X
        // characters in place.
        char pattern[] = "/tmp/swapem_entry_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code error;
        // Removing entries needs write permission on the folder itself, so that is restored first.
        // The error_code overloads keep a failure from throwing out of the destructor.
        fs::permissions(path, fs::perms::owner_all, error);
        fs::remove_all(path, error);
    }
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // code under test runs. Parent folders are not created: "taken/z" needs its folder made first.
    void Write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
    fs::path path;
};

TEST(MoveAtNamedFiles, NamesWithAtSignsBecomeFoldersOthersStay) {
    TempDir dir;
    // Each file holds its own name as text, so a file can still be recognised after it has moved.
    for (const char* name : {"maps@pack@one.dat", "plain.txt", ".hidden@x", "ro@y", "..@escape", "a@.@b",
                             "taken@z", "trailing@"})
        dir.Write(name, name);
    fs::create_directory(dir.path / "taken");
    dir.Write("taken/z", "already here");
    // Done only after the write, which a read-only file would refuse.
    fs::permissions(dir.path / "ro@y", fs::perms::owner_read);

    MoveAtNamedFiles(dir.path.c_str());

    EXPECT_TRUE(fs::is_regular_file(dir.path / "maps/pack/one.dat"));
    EXPECT_FALSE(fs::exists(dir.path / "maps@pack@one.dat"));
    std::ifstream moved(dir.path / "maps/pack/one.dat");
    std::string text;
    moved >> text;
    EXPECT_EQ(text, "maps@pack@one.dat");  // the same file, now deeper
    // Plain, hidden, read-only, climbing, dot-part and trailing names stay; a
    // file in place is not replaced.
    for (const char* name : {"plain.txt", ".hidden@x", "ro@y", "..@escape", "a@.@b", "taken@z", "trailing@"})
        EXPECT_TRUE(fs::exists(dir.path / name)) << name;
    // A refused move must not leave an empty folder behind either.
    EXPECT_FALSE(fs::exists(dir.path / "ro"));
    // Split at the sign, "..@escape" would name a file beside the temporary folder, outside the
    // tree being handled.
    EXPECT_FALSE(fs::exists(dir.path.parent_path() / "escape"));
    std::ifstream kept(dir.path / "taken/z");
    // Read with getline because the text has a space, where >> would stop after "already".
    std::getline(kept, text);
    EXPECT_EQ(text, "already here");
}

// The settings are globals of the process, so they are put back both before and after each test;
// otherwise one test's options would leak into the next.
class OptionsIni : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        OptionsIni_Free();
        IO_FreeVirtualKeys();
        Reset();
    }
    static void Reset() {
        // Differs from every margin the tests expect (0 and 7), so a load that did nothing cannot
        // pass by chance.
        g_SleepMargin = 10;
        g_SleepMarginGiven = false;
        g_VertexBufferMethod = 0;
        g_VertexBufferMethodGiven = false;
        g_CreateTexturesOnDemand = false;
        g_AlternateSync = false;
        g_AlternateSyncGiven = false;
        g_DebugMode = false;
        g_DebugOverlayFlags = 0;
        g_Trace = false;
    }
};

TEST_F(OptionsIni, KeysAreAppliedAndButtonsMade) {
    TempDir dir;
    dir.Write("options.ini",
              "[Windows]\nCreateTexturesOnDemand=1\nVertexBufferMethod=2\nAlternateSyncMethod=1\nSleepMargin=-4\n"
              "[DEFAULT]\nDebug=1\nTrace=1\n"
              "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\nX=5\nY=6\nW=10\nH=20\nKEY=A\n");
    testing::internal::CaptureStdout();
    OptionsIni_Load((dir.path / "options.ini").c_str());
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("options.ini file contents: [Windows]"), std::string::npos) << log;
    ASSERT_NE(g_OptionsIni, nullptr);
    EXPECT_TRUE(g_CreateTexturesOnDemand);
    EXPECT_EQ(g_VertexBufferMethod, 2);
    EXPECT_TRUE(g_AlternateSync);
    EXPECT_EQ(g_SleepMargin, 0);  // below 1 becomes 0
    EXPECT_TRUE(g_DebugMode);
    EXPECT_EQ(g_DebugOverlayFlags, 2);
    EXPECT_TRUE(g_Trace);
    ASSERT_NE(g_IOVirtualKeys, nullptr);
    EXPECT_EQ(g_IOVirtualKeys[0].flags, IO_VK_IN_USE);
    // The right edge is derived from the section's X and W: 5 + 10 = 15.
    EXPECT_EQ(g_IOVirtualKeys[0].x2, 15);
    EXPECT_EQ(g_IOVirtualKeys[0].key, 'A');
}

TEST_F(OptionsIni, CommandLineSettingsWinAndAMissingFileChangesNothing) {
    TempDir dir;
    dir.Write("options.ini", "[Windows]\nSleepMargin=3\nVertexBufferMethod=1\nAlternateSyncMethod=1\n");
    // 7 is neither the file's 3 nor the default 10, so the later check shows which source won.
    g_SleepMargin = 7;
    g_SleepMarginGiven = true;
    g_VertexBufferMethodGiven = true;
    g_AlternateSyncGiven = true;
    testing::internal::CaptureStdout();
    OptionsIni_Load((dir.path / "options.ini").c_str());
    OptionsIni_Load((dir.path / "missing.ini").c_str());
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_SleepMargin, 7);
    EXPECT_EQ(g_VertexBufferMethod, 0);
    EXPECT_FALSE(g_AlternateSync);
    // The first load found its file, the second did not: the failed load leaves no options behind
    // from the earlier one.
    EXPECT_EQ(g_OptionsIni, nullptr);
    EXPECT_NE(log.find("!!!!No INI File"), std::string::npos);
}

// The handler ends the process, so the signal is raised in a forked child and the parent judges
// its output and exit code.
TEST(CrashHandler, AFatalSignalPrintsOneLineAndEndsWithOne) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        Platform_InstallCrashHandler("Exception detected during the unit tests!\n");
        raise(SIGSEGV);
        // Reached only if the signal did not end the child. 7 cannot be mistaken for the expected
        // 1, and _exit skips the exit handlers and stream flushes inherited from the parent.
        _exit(7);
    }
    // While the parent holds a write end, read would never report end of file and the loop below
    // would hang.
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // True only for a normal exit: a child killed by the signal itself would fail here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text, "Exception detected during the unit tests!\n");
}

}  // namespace
