// The CD operations over the command layer: the strict grammar, the answers of
// a machine without a drive, and the command strings sent to a simulated
// drive (a stand-in: no CD drive or command service exists on this system).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/Audio_CdAudio.h"

namespace {

// A five-track disc whose state the test sets; it records every command it receives.
struct FakeDisc {
    bool present = true;
    std::string mode = "stopped";
    // Fields are track, minutes, seconds and frames: track 1 at 12 min 34 s, which is (12 * 60 +
    // 34) * 1000 = 754000 ms into the track.
    std::string position = "01:12:34:00";
    std::vector<std::string> commands;
};
// DiscDriver takes no context argument, so it finds the running test's disc through this pointer.
// It is set only between SetUp and TearDown, and the driver dereferences it unchecked.
FakeDisc* g_Disc = nullptr;

int32_t DiscDriver(const char* command, char* reply, int32_t size) {
    g_Disc->commands.push_back(command);
    const std::string c = command;
    std::string answer;
    // Queries are matched on their exact text, except length, which matches as a prefix and so
    // gives the same answer for the disc and for any track number. Everything else, such as play,
    // seek or set, succeeds with an empty reply.
    if (c == "status cdaudio media present") answer = g_Disc->present ? "true" : "false";
    else if (c == "status cdaudio number of tracks") answer = "5";
    else if (c == "status cdaudio mode") answer = g_Disc->mode;
    else if (c == "status cdaudio position") answer = g_Disc->position;
    else if (c.rfind("status cdaudio length", 0) == 0) answer = "2712000";
    std::snprintf(reply, static_cast<size_t>(size), "%s", answer.c_str());
    return 0;
}

class CdAudioTest : public testing::Test {
protected:
    // A member, so each test starts with a fresh disc and an empty command list.
    FakeDisc disc;
    void SetUp() override {
        g_Disc = &disc;
        Mci_SetDriver(DiscDriver);
    }
    void TearDown() override {
        // The driver goes first, so no command can reach DiscDriver once g_Disc is null. Removing
        // it also restores the driverless state that the CdCommands tests expect.
        Mci_SetDriver(nullptr);
        g_Disc = nullptr;
    }
    // The commands after the presence test's last status that change the drive.
    std::vector<std::string> Sent() const {
        // The list covers everything recorded since the last clear, so tests clear disc.commands
        // before each operation they check separately.
        std::vector<std::string> out;
        for (const std::string& c : disc.commands)
            if (c.rfind("status", 0) != 0 && c != "open cdaudio") out.push_back(c);
        return out;
    }
};

TEST(CdCommands, TheGrammarIsStrict) {
    const struct {
        const char* command;
        int32_t error;
    } cases[] = {
        {"open cdaudio", 0},
        {"play cdaudio from 2 to 3", 0},
        {"play cdaudio from 4:1:15", 0},
        {"play cdaudio", 0},
        {"seek cdaudio to 75500", 0},
        {"set cdaudio time format tmsf wait", 0},
        {"set cdaudio door closed", 0},
        {"status cdaudio length track 3", 0},
        {"STATUS CDAUDIO MODE", 0},
        {"", MCI_ERROR_SYNTAX},
        {"eject cdaudio", MCI_ERROR_SYNTAX},
        {"play", MCI_ERROR_SYNTAX},
        {"play waveaudio", MCI_ERROR_NO_DEVICE},
        {"play cdaudio from x", MCI_ERROR_SYNTAX},
        {"play cdaudio from 1:2:3:4:5", MCI_ERROR_SYNTAX},
        {"play cdaudio to 3 from 2", MCI_ERROR_SYNTAX},
        {"seek cdaudio 5", MCI_ERROR_SYNTAX},
        {"set cdaudio time format frames", MCI_ERROR_SYNTAX},
        {"status cdaudio length track -1", MCI_ERROR_SYNTAX},
        {"open cdaudio shareable", MCI_ERROR_SYNTAX},
        {"stop cdaudio; close cdaudio", MCI_ERROR_NO_DEVICE},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(Mci_Check(c.command, &why), c.error) << c.command;
        // An explanation must be given exactly when the command is refused; the string is new for
        // each case, so no text carries over.
        EXPECT_EQ(why.empty(), c.error == 0) << c.command;
    }
}

TEST(CdCommands, WithoutADriveEveryQueryAnswersNothing) {
    EXPECT_FALSE(CdAudioPresent());
    EXPECT_EQ(CdAudioTrackCount(), 0);
    EXPECT_FALSE(CdAudioIsPlaying());
    EXPECT_FALSE(CdAudioIsPaused());
    EXPECT_EQ(CdAudioCurrentTrack(), 0);
    EXPECT_EQ(CdAudioLength(), 0);
    EXPECT_EQ(CdAudioTrackLength(1), 0);
    EXPECT_EQ(CdAudioPosition(), 0);
    EXPECT_EQ(CdAudioTrackPosition(), 0);
    EXPECT_EQ(CdAudioReopen(), MCI_ERROR_NOT_READY);
    // Filled beforehand, so the empty string below shows that a failed command still clears the
    // caller's buffer.
    char reply[8] = "junk";
    EXPECT_EQ(Mci_SendString("status cdaudio mode", reply, sizeof reply), MCI_ERROR_NOT_READY);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(Mci_Command("status cdaudio mode"), "");
    EXPECT_EQ(Mci_Command("capability waveaudio can play"), "");
}

TEST_F(CdAudioTest, PlayBuildsItsRangeFromTheTrackCount) {
    // The last track is played in full, so the range ends where the next one starts: last 2 gives
    // "to 3".
    CdAudioPlay(2, 2);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"set cdaudio time format tmsf wait", "play cdaudio from 2 to 3"}));
    disc.commands.clear();
    // Track 5 is the last of five, so there is no track 6 to name and "to" is left out.
    CdAudioPlay(2, 5);
    EXPECT_EQ(Sent().back(), "play cdaudio from 2");
    disc.commands.clear();
    // A first track after the last one sets the time format but plays nothing.
    CdAudioPlay(3, 2);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"set cdaudio time format tmsf wait"}));
    disc.commands.clear();
    // A first track below 1 is raised to 1.
    CdAudioPlay(-4, 1);
    EXPECT_EQ(Sent().back(), "play cdaudio from 1 to 2");
}

TEST_F(CdAudioTest, PositionsReadAndSetInTheirTimeFormats) {
    EXPECT_EQ(CdAudioTrackPosition(), 754000);  // 01:12:34:00
    EXPECT_EQ(CdAudioCurrentTrack(), 1);
    EXPECT_EQ(CdAudioTrackCount(), 5);
    EXPECT_EQ(CdAudioLength(), 2712000);       // milliseconds, not seconds
    // The simulated drive would answer 2712000 for track 6 too, so the 0 has to come from the
    // check against the track count.
    EXPECT_EQ(CdAudioTrackLength(6), 0);
    disc.position = "04:00:10:00";
    disc.mode = "playing";
    disc.commands.clear();
    // 75500 ms is 1 min 15 s, the half second being dropped, within current track 4. A playing
    // disc is sent play, while the paused one below is sent seek.
    CdAudioSetTrackPosition(75500);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"set cdaudio time format tmsf wait", "set cdaudio time format tmsf wait",
                                                "play cdaudio from 4:1:15", "set cdaudio time format tmsf"}));
    disc.mode = "paused";
    EXPECT_TRUE(CdAudioIsPaused());
    disc.commands.clear();
    CdAudioSetPosition(1234);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"set cdaudio time format milliseconds wait", "seek cdaudio to 1234",
                                                "set cdaudio time format tmsf"}));
}

TEST_F(CdAudioTest, WithoutADiscOperationsSendNothingAfterThePresenceTest) {
    disc.present = false;
    CdAudioPlay(1, 2);
    CdAudioStop();
    CdAudioPause();
    CdAudioResume();
    CdAudioSetPosition(10);
    CdAudioSetTrackPosition(10);
    EXPECT_TRUE(Sent().empty());
    // The drive would still answer "5", so the absent disc alone makes this 0.
    EXPECT_EQ(CdAudioTrackCount(), 0);
    // Opening the door is the one operation here that must work without a disc.
    CdAudioOpenDoor();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"set cdaudio door open"}));
}

}  // namespace
