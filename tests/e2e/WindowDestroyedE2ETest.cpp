// The runner's window destroyed by another X client while the game plays (or
// as it appears), on a real X server without a window manager (Xvfb): the run
// ends as for a close request, with status 0 and no X error. The program draws into the window
// until it reads the news, and some of the errors that brings name another
// resource than the window. Skipped where no X server can be started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "support/ForkedChild.h"
#include "support/XServer.h"

namespace {

constexpr char kDestroyedTitle[] = "destroyed from outside";

// The runner started on the server's display, its output (both streams) going to a file.
class WindowedRunner {
public:
    WindowedRunner(const std::string& display, const std::string& game, const std::string& output) {
        const std::string program = std::string(SWAPEM_BIN_DIR) + "/runner";
        // The desktop bus library SDL loads on X keeps a block it never frees: not the runner's leak.
        const std::string suppressions = output + ".lsan";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        if (child_.Fork() == 0) {
            FILE* out = std::freopen(output.c_str(), "w", stdout);
            if (out == nullptr || dup2(fileno(stdout), 2) < 0) _exit(127);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("ALSOFT_DRIVERS", "null", 1);
            setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            execl(program.c_str(), program.c_str(), "-game", game.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    bool Running() { return child_.Running(); }
    // The exit status, once the run has ended (-1 when it goes on after the seconds).
    int Wait(int seconds = kProgramWaitSeconds) { return child_.Wait(seconds); }

private:
    ForkedChild child_;
};

TEST(WindowDestroyedE2E, TheRunEndsAsForACloseRequestWithStatusZero) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "no X server can be started here: Xvfb is not installed (package xvfb)";
    XServer server(xvfb);
    if (server.display().empty()) GTEST_SKIP() << "no X server can be started here: Xvfb did not start";
    XClient other(server.display());
    ASSERT_TRUE(other.connected()) << "could not connect to " << server.display();

    e2e::TempFolder folder;
    // One instance whose Create event turns full screen on, as a game's settings do; then the game
    // plays until its window is closed.
    gamedata::GameData game = e2e::NamedGame("e2edestroyed", kDestroyedTitle);
    std::map<std::string, gamedata::Function> functions;
    game.bytecode.code.push_back(e2e::BytecodeEntry(
        "gml_Object_obj_full_Create_0", "pushi 1\nconv.i.v\ncall window_set_fullscreen 1\npopz.v", 0, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_full";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_full");
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(game)));

    // The errors come while frames are drawn: a few runs, the window destroyed at different moments;
    // the first as soon as it appears, which may be before its device is made (SDL's context creation
    // then read the gone window's attributes unchecked, and the run crashed).
    for (const int waitMs : {-1, 0, 50, 150, 400}) {
        SCOPED_TRACE(waitMs < 0 ? std::string("destroyed as it appeared")
                                : "destroyed " + std::to_string(waitMs) + " ms into the main loop");
        const std::string output = folder.File("out-" + std::to_string(waitMs) + ".txt");
        WindowedRunner runner(server.display(), folder.File("t.win"), output);
        // Each wait is bounded by what it waits for (the window, the main loop, the end) and by the
        // run's end, not by a time: a loaded machine may take a minute to start the runner.
        const unsigned long window =
            other.WaitFor(kDestroyedTitle, [&] { return runner.Running(); }, kProgramWaitSeconds);
        ASSERT_NE(window, 0u) << "no window appeared; the run " << (runner.Running() ? "goes on" : "ended") << "\n"
                              << e2e::ReadFile(output);
        // Frames are being drawn once the main loop is entered.
        const auto drawing = std::chrono::steady_clock::now() + std::chrono::seconds(kProgramWaitSeconds);
        while (waitMs >= 0 && e2e::ReadFile(output).find("Entering main loop.") == std::string::npos &&
               runner.Running() && std::chrono::steady_clock::now() < drawing)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        other.Destroy(window);
        const int status = runner.Wait();
        const std::string said = e2e::ReadFile(output);
        ASSERT_NE(status, -1) << "the run did not end\n" << said;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << said;
        EXPECT_EQ(said.find("X Error"), std::string::npos) << said;
    }
}

}  // namespace
