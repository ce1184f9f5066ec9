// Recording the step side to a file and playing it back instead of live input.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "InputFixture.h"

namespace {

// Each test drives the same cycle: Open starts a session that records or plays back, window events
// are posted, IO_StartStep takes in one step, and the IO_ queries show what the game would see.
// Feed and Trace are the two ends of the comparison: one posts input computed from the step number
// alone, the other turns the resulting state into a string. The recording lives in a directory
// made for each test and removed after it.
class RecordPlayback : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        // The process id keeps test binaries running at the same time out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("swapem-record-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "input.rec").string();
    }
    void TearDown() override {
        InputFixture::TearDown();
        std::filesystem::remove_all(dir);
    }

    // Can be called again within a test: the running session is ended first, and the flags and
    // file name are set before IO_Init, which already tries to open the file to play.
    void Open(bool record, bool playback) {
        IO_End();
        g_IORecordFlag = record;
        g_IOPlaybackFlag = playback;
        std::snprintf(g_IORecordFileName, sizeof g_IORecordFileName, "%s", file.c_str());
        IO_Init();
    }

    // The live input of step s of a scripted session.
    static void Feed(int s) {
        if (s % 7 == 1) IO_WindowKeyDown(37 + s % 4, false);
        // Releases the key pressed three steps earlier: step 8 presses 37 + 8 % 4 = 37, and step
        // 11 releases 37 + (11 - 3) % 4 = 37. The mouse buttons below pair up in the same way.
        if (s % 7 == 4) IO_WindowKeyUp(37 + (s - 3) % 4, 0);
        if (s % 11 == 2) IO_WindowMouseDown(1 + s % 3, s, 2 * s);
        if (s % 11 == 5) IO_WindowMouseUp(1 + (s - 3) % 3, s, 2 * s);
        if (s % 13 == 0) IO_WindowWheelUp();
        if (s % 5 == 0) IO_WindowChar(static_cast<uint16_t>('a' + s % 26));
        IO_WindowMouseMove(s * 3, 500 - s);
    }

    // What the game sees of one step.
    static std::string Trace() {
        std::string t;
        // Only keys that are down or have an edge are listed, so a mismatch prints a short string.
        for (int k = 0; k < IO_KEY_COUNT; ++k) {
            if (IO_KeyDown(k) || IO_KeyPressed(k) || IO_KeyReleased(k)) t += std::to_string(k) + KeyState(k) + " ";
        }
        for (int b = 1; b <= 3; ++b) {
            t += std::to_string(IO_MouseButtonDown(b, 0)) + std::to_string(IO_MouseButtonPressed(b, 0)) +
                 std::to_string(IO_MouseButtonReleased(b, 0));
        }
        t += " w" + std::to_string(IO_MouseWheelUp(0)) + " k" + std::to_string(IO_GetLastKey()) + "/" +
             std::to_string(IO_GetCurrentKey()) + " m" + std::to_string(g_IOMouseX[0]) + "," +
             std::to_string(g_IOMouseY[0]) + " '" + IO_GetKeyboardString() + "'";
        return t;
    }

    std::filesystem::path dir;
    std::string file;
};

TEST_F(RecordPlayback, HundredStepsHaveTheRecordSizeAndPlayBackTheSameTrace) {
    Open(true, false);
    std::vector<std::string> live;
    for (int s = 0; s < 100; ++s) {
        Feed(s);
        IO_StartStep();
        live.push_back(Trace());
    }
    IO_End();
    // 100 steps of 3034 bytes each, with no room for a file header.
    EXPECT_EQ(std::filesystem::file_size(file), 303400u);

    ResetInput();
    Open(false, true);
    for (int s = 0; s < 100; ++s) {
        // Feed never presses key 90, so if it got through it would show in the trace.
        IO_WindowKeyDown(90, false);  // live input is not taken during playback
        IO_StartStep();
        ASSERT_EQ(Trace(), live[static_cast<size_t>(s)]) << "step " << s;
    }
    // At the end of the file held input stays and the edges stay cleared.
    IO_StartStep();
    EXPECT_FALSE(IO_KeyDown(90));
    for (int k = 0; k < IO_KEY_COUNT; ++k) EXPECT_FALSE(IO_KeyPressed(k) || IO_KeyReleased(k)) << k;
}

TEST_F(RecordPlayback, RecordAndPlaybackTogetherOnlyRead) {
    {
        std::ofstream out(file, std::ios::binary);
        out << "untouched";
    }
    Open(true, true);
    IO_StartStep();
    IO_End();
    // Still the nine bytes of "untouched": with both flags set, nothing is written.
    EXPECT_EQ(std::filesystem::file_size(file), 9u);
    EXPECT_FALSE(g_IORecordFlag);
}

TEST_F(RecordPlayback, DamagedFilesStopPlaybackWithoutApplyingThem) {
    // One good record with key 65 held, then what the case appends.
    Open(true, false);
    IO_WindowKeyDown(65, false);
    IO_StartStep();
    IO_End();
    std::vector<char> good(IO_RECORD_SIZE);
    {
        std::ifstream in(file, std::ios::binary);
        in.read(good.data(), IO_RECORD_SIZE);
    }
    struct Case {
        const char* name;
        std::vector<char> tail;
    };
    // Full record length, so only its contents can give it away.
    std::vector<char> foreign(IO_RECORD_SIZE, 7);  // a record of another layout
    std::vector<char> cut(good.begin(), good.begin() + 2100);
    // Offset 2090 is within the 2100 bytes kept, so the mark does reach the file.
    cut[2060 + 30] = 1;  // would hold key 30 if half a record were applied
    for (const Case& c : {Case{"cut short", cut}, Case{"another layout", foreign}}) {
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(good.data(), IO_RECORD_SIZE);
            out.write(c.tail.data(), static_cast<std::streamsize>(c.tail.size()));
        }
        ResetInput();
        Open(false, true);
        IO_StartStep();
        EXPECT_TRUE(IO_KeyPressed(65)) << c.name;
        // Captured around the second step only, so the message must come from the step that meets
        // the bad record.
        testing::internal::CaptureStdout();
        IO_StartStep();
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("stopped after 1 steps"), std::string::npos) << c.name << ": " << said;
        EXPECT_TRUE(IO_KeyDown(65)) << c.name;
        // The press edge from the good record is gone while the key itself stays held.
        EXPECT_FALSE(IO_KeyDown(30) || IO_KeyPressed(65)) << c.name;
        EXPECT_EQ(IO_GetLastKey(), 65) << c.name;
        IO_StartStep();  // and it stays stopped
        EXPECT_TRUE(IO_KeyDown(65)) << c.name;
    }
}

TEST_F(RecordPlayback, MissingPlaybackFileTakesNoLiveInput) {
    file = (dir / "absent.rec").string();
    testing::internal::CaptureStdout();
    Open(false, true);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("cannot be opened"), std::string::npos);
    IO_WindowKeyDown(65, false);
    IO_StartStep();
    // A failed open does not fall back to live input: the key posted before the step stays unseen.
    EXPECT_FALSE(IO_KeyDown(65));
}

}  // namespace
