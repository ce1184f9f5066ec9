// The rows over the current room, its background and view records, its
// instance list, the sprite measures of an instance and the game's identity
// and folders, over a game loaded from a writer-made container.
#include <gtest/gtest.h>

#include <string>

#include "VariableGame.h"
#include "app/Runner_Entry.h"

namespace {

using vargame::VariableTest;

// Starts the game after the base set-up, so each test begins with a current room in g_RunRoom and
// the instances 100001 and 100002 in it.
class VariableRoomTest : public VariableTest {
protected:
    void SetUp() override {
        VariableTest::SetUp();
        Start();
    }
};

TEST_F(VariableRoomTest, RoomRowsReadTheCurrentRoom) {
    struct Case {
        const char* name;
        int32_t index;
        double reads;
    };
    // Expected values come from the container the fixture loads. For example view_xview reads 7
    // from record 3, while indexes 9 and -1 both fall back to the 40 of record 0. The background
    // sizes follow the record's background_index: record 2 uses background 0 and reads 48 by 24.
    const Case cases[] = {
        {"room", ARRAY_INDEX_NO_INDEX, 0}, {"room_first", ARRAY_INDEX_NO_INDEX, 0},
        {"room_last", ARRAY_INDEX_NO_INDEX, 1}, {"room_width", ARRAY_INDEX_NO_INDEX, 800},
        {"room_height", ARRAY_INDEX_NO_INDEX, 600}, {"room_speed", ARRAY_INDEX_NO_INDEX, 30},
        {"background_color", ARRAY_INDEX_NO_INDEX, 0x00FF00}, {"background_colour", ARRAY_INDEX_NO_INDEX, 0x00FF00},
        {"view_enabled", ARRAY_INDEX_NO_INDEX, 1}, {"instance_count", ARRAY_INDEX_NO_INDEX, 2},
        // Records by index; outside 0..7 and without an index: record 0.
        {"view_xview", ARRAY_INDEX_NO_INDEX, 40}, {"view_xview", 3, 7}, {"view_xview", 9, 40},
        {"view_xview", -1, 40}, {"view_wview", 0, 320}, {"view_wport", 3, 200}, {"view_visible", 0, 1},
        {"view_visible", 3, 0}, {"view_camera", 0, -1}, {"background_visible", 2, 1}, {"background_x", 2, 12},
        {"background_index", 2, 0}, {"background_width", 2, 48}, {"background_height", 2, 24},
        {"background_width", 1, 0}, {"background_height", ARRAY_INDEX_NO_INDEX, 0},  // index -1: none
        // The active list in ascending depth; noone past its end or without an index.
        {"instance_id", 0, 100001}, {"instance_id", 1, 100002}, {"instance_id", 2, -4},
        {"instance_id", ARRAY_INDEX_NO_INDEX, -4},
    };
    // These rows belong to the room and not to an instance, so they are read with a null instance.
    for (const Case& c : cases) EXPECT_EQ(Get(c.name, nullptr, c.index), c.reads) << c.name << "[" << c.index << "]";
    EXPECT_EQ(GetText("room_caption"), "Level");
}

// Several results are looked up in g_RunRoom directly, so a setter that wrote to the wrong record
// could not be hidden by a getter making the same mistake.
TEST_F(VariableRoomTest, RecordRowsWriteTheRecordTheIndexSelects) {
    ASSERT_TRUE(Set("background_x", 5, nullptr, 12));  // outside 0..7: background 0
    EXPECT_EQ(g_RunRoom->backgrounds[0].x, 5.0f);
    ASSERT_TRUE(Set("view_yview", 2.5, nullptr, 6));
    EXPECT_EQ(g_RunRoom->views[6].y, 2.5f);
    ASSERT_TRUE(Set("view_object", 100002, nullptr, 1));
    EXPECT_EQ(g_RunRoom->views[1].follow, 100002);
    // Both spellings work on one value: what is written through the British name is read back
    // through the American one.
    ASSERT_TRUE(Set("background_colour", 255));
    EXPECT_EQ(Get("background_color"), 255.0);
    ASSERT_TRUE(Set("background_showcolour", 0));
    EXPECT_EQ(Get("background_showcolor"), 0.0);
    // The width is kept as a whole number and rounded, not cut off: 1023.5 becomes 1024 where
    // truncation would give 1023.
    ASSERT_TRUE(Set("room_width", 1023.5));
    EXPECT_EQ(g_RunRoom->width, 1024);
    ASSERT_TRUE(SetText("room_caption", "Bonus"));
    EXPECT_EQ(GetText("room_caption"), "Bonus");
    // The assignment succeeds but drops the caption. The field is then null, and the getter
    // answers an empty string for it.
    ASSERT_TRUE(Set("room_caption", 3));  // not a string: no caption
    EXPECT_EQ(g_RunRoom->caption, nullptr);
    EXPECT_EQ(GetText("room_caption"), "");
}

TEST_F(VariableRoomTest, SpriteMeasuresFollowTheImageScale) {
    CInstance* ball = Instance_Lookup(100001);
    CInstance* plain = Instance_Lookup(100002);  // its object has no sprite
    ASSERT_TRUE(ball != nullptr && plain != nullptr);
    EXPECT_EQ(Get("sprite_width", ball), 32.0);
    EXPECT_EQ(Get("sprite_height", ball), 16.0);
    EXPECT_EQ(Get("sprite_xoffset", ball), 16.0);
    EXPECT_EQ(Get("sprite_yoffset", ball), 8.0);
    // Offsets and sizes are multiplied by the scale with its sign kept: 16 * -2 = -32 for the
    // offset and 32 * -2 = -64 for the width. A mirrored instance thus has negative measures.
    ASSERT_TRUE(Set("image_xscale", -2, ball));
    EXPECT_EQ(Get("sprite_xoffset", ball), -32.0);
    EXPECT_EQ(Get("sprite_width", ball), -64.0);
    for (const char* name : {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset"})
        EXPECT_EQ(Get(name, plain), 0.0) << name;
    // A fractional sprite index is accepted, and the measures follow at once: the y offset goes
    // from 0 to 8.
    ASSERT_TRUE(Set("sprite_index", 1.7, plain));
    EXPECT_EQ(Get("sprite_yoffset", plain), 8.0);
}

TEST_F(VariableRoomTest, IdentityAndFolders) {
    EXPECT_EQ(GetText("game_project_name"), "vargame");
    EXPECT_EQ(GetText("game_display_name"), "Made with Kestrelan: Forger");
    EXPECT_EQ(GetText("game_guid"), "");
    EXPECT_EQ(Get("debug_mode"), 1.0);
    // The row answers the reverse of the header field: 1 before this line and 0 once the field is
    // 1.
    g_GameHeader.debug = 1;
    EXPECT_EQ(Get("debug_mode"), 0.0);

    const std::string program = GetText("program_directory");
    ASSERT_FALSE(program.empty());
    EXPECT_NE(program.back(), '/');
    const std::string executable = GetExecutablePath();
    // The first check asks that the path starts with the directory and a slash, the second that no
    // further slash follows. Together they make it the executable's immediate parent, given
    // without a trailing slash, unlike working_directory.
    EXPECT_EQ(executable.rfind(program + "/", 0), 0u) << executable;
    EXPECT_EQ(executable.find('/', program.size() + 1), std::string::npos) << executable;

    struct Case {
        const char* file;
        const char* directory;
    };
    // The directory keeps its closing separator, be it a slash or a backslash. A bare file name
    // has none and gives an empty text, and so does a file directly under the root.
    const Case cases[] = {{"/srv/games/frenzy.win", "/srv/games/"}, {"frenzy.win", ""}, {"/frenzy.win", ""},
                          {"C:\\games\\frenzy.win", "C:\\games\\"}};
    for (const Case& c : cases) {
        // Without the reset, the first path of the first round would stay in force for every later
        // case.
        WorkingDirectory_Reset();
        WorkingDirectory_Init(c.file);
        WorkingDirectory_Init("/elsewhere/other.win");  // only the first call counts
        EXPECT_EQ(GetText("working_directory"), c.directory) << c.file;
    }
    // Looks for the banner of the first case. The log is read after all the rounds, so the search
    // has to find it among whatever followed.
    EXPECT_NE(DebugLog().find(std::string(73, '#') + "\n####!!!!$$$$$$ pwd - /srv/games/\n" + std::string(73, '#')),
              std::string::npos)
        << DebugLog();
    WorkingDirectory_Reset();
}

}  // namespace
