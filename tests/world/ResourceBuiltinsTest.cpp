// The "Resource.." group: its registry order, and the path, timeline, object,
// room-template, sound and by-name rows with their reports and the answers
// they give for missing assets.
#include "core/Error_Report.h"
#include "BuiltinCall.h"
#include "CollisionWorld.h"

#include <sstream>

#include "asset/Background_Main.h"
#include "asset/Path_Main.h"
#include "audio/Audio_Engine.h"
#include "audio/Sound_Main.h"
#include "core/Code_Constant.h"
#include "core/Error.h"
#include "core/Game_Header.h"
#include "world/Function_Resource.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/Timeline_Class.h"

using builtincall::Real;
using builtincall::Text;

namespace {

// Calls the resource builtins by name and checks their answers, the state they leave in the asset
// tables and the text they report. The fixture registers the group afresh for each test under the
// older layout and collects reports in g_ResourceReports. Reports pile up there in call order and
// are compared as one string, so a call that should be silent is proved by the text not growing.
// Later calls use the indices that earlier ones returned, which makes the order inside a test
// matter.
std::string g_ResourceReports;

// Splits at white space. The pieces of kResourceOrder therefore need their trailing blanks:
// without one, the last name of a piece and the first of the next would join into a single word.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The group's order as its registrar gives it, for this game (older layout):
// the depth rows of objects are there, room_get_camera is not.
const char* const kResourceOrder =
    "sprite_name sprite_exists sprite_get_name sprite_get_number sprite_get_width sprite_get_height "
    "sprite_get_transparent sprite_get_smooth sprite_get_preload sprite_get_xoffset sprite_get_yoffset "
    "sprite_get_bbox_mode sprite_get_bbox_left sprite_get_bbox_right sprite_get_bbox_top sprite_get_bbox_bottom "
    "sprite_get_precise sprite_collision_mask sprite_set_cache_size sprite_set_cache_size_ext font_set_cache_size "
    "sprite_get_tpe sprite_set_offset sprite_set_bbox_mode sprite_set_bbox sprite_set_precise "
    "sprite_set_alpha_from_sprite sprite_add sprite_create_from_screen sprite_add_from_screen "
    "sprite_create_from_surface sprite_add_from_surface sprite_replace sprite_add_sprite sprite_replace_sprite "
    "sprite_save_strip sprite_delete sprite_duplicate sprite_assign sprite_merge sprite_save sprite_prefetch "
    "sprite_prefetch_multi sprite_flush sprite_flush_multi background_name background_exists background_get_name "
    "background_get_width background_get_height background_get_transparent background_get_smooth "
    "background_get_preload background_set_alpha_from_background background_create_color background_create_colour "
    "background_replace background_create_from_screen background_create_from_surface background_create_gradient "
    "background_add background_add_background background_replace_background background_delete "
    "background_duplicate background_assign background_save background_prefetch background_prefetch_multi "
    "background_flush background_flush_multi sound_name sound_exists sound_get_name sound_get_kind "
    "sound_get_preload sound_discard sound_restore sound_add sound_replace sound_delete audio_delete font_name "
    "font_exists font_get_name font_get_fontname font_get_size font_get_bold font_get_italic font_get_first "
    "font_get_last font_add font_replace font_add_sprite font_add_sprite_ext font_replace_sprite "
    "font_replace_sprite_ext font_delete script_name script_exists script_get_name script_get_text "
    "script_execute path_name path_exists path_get_name path_get_length path_get_time path_get_kind "
    "path_get_closed path_get_precision path_get_number path_get_point_x path_get_point_y path_get_point_speed "
    "path_get_x path_get_y path_get_speed path_set_kind path_set_closed path_set_precision path_add "
    "path_duplicate path_assign path_append path_delete path_add_point path_insert_point path_change_point "
    "path_delete_point path_clear_points path_reverse path_mirror path_flip path_rotate path_rescale path_shift "
    "timeline_name timeline_exists timeline_get_name timeline_add timeline_delete timeline_moment_clear "
    "timeline_clear timeline_moment_add timeline_moment_add_script timeline_size timeline_max_moment object_name "
    "object_exists object_get_name object_get_sprite object_get_solid object_get_visible object_get_depth "
    "object_set_depth object_get_persistent object_get_mask object_get_parent object_get_physics "
    "object_is_ancestor object_set_sprite object_set_solid object_set_visible object_set_persistent "
    "object_set_mask object_set_parent object_set_collisions object_add object_delete object_event_clear "
    "object_event_add room_name room_exists room_get_name room_set_width room_set_height room_set_caption "
    "room_set_persistent room_set_code room_set_background_color room_set_background_colour room_set_background "
    "room_set_view room_set_view_enabled room_add room_duplicate room_assign room_instance_add "
    "room_instance_clear room_tile_add room_tile_add_ext room_tile_clear asset_get_index asset_get_type";

// Flag 0: every exists, name and get row of sprites, backgrounds, sounds, fonts,
// paths, scripts and object types, and these others.
bool QueryFlag(const std::string& n) {
    // object_is_ancestor, sound_discard, sound_restore, script_execute and the cache-size setters
    // match none of the name patterns below, so they have to be listed.
    static const char* const kOthers[] = {"object_is_ancestor", "sound_discard", "sound_restore",
                                          "sprite_collision_mask", "sprite_set_cache_size",
                                          "sprite_set_cache_size_ext", "font_set_cache_size", "sprite_get_tpe",
                                          "script_execute", "room_exists", "room_name", "room_get_name"};
    for (const char* o : kOthers)
        if (n == o) return true;
    // This test must come before the patterns: room_get_camera, asset_get_index and asset_get_type
    // contain _get_ and would otherwise count as queries. The rfind call with position 0 matches a
    // prefix only.
    if (n == "timeline_size" || n == "timeline_max_moment" || n == "room_get_camera" || n.rfind("asset_", 0) == 0)
        return false;
    // The timeline exists and name rows are not listed above; they count as queries through these
    // patterns.
    return n.find("_exists") != std::string::npos || n.find("_name") != std::string::npos ||
           n.find("_get_") != std::string::npos;
}

// Names of the rows from from up to, but not including, to, in registry order. Function_GetInfo
// fills in the other details as well, which are dropped here.
std::vector<std::string> Registered(int32_t from, int32_t to) {
    std::vector<std::string> names;
    for (int32_t i = from; i < to; ++i) {
        const char* name = nullptr;
        TBuiltinFunction f;
        int32_t count;
        uint8_t flag;
        Function_GetInfo(i, &name, &f, &count, &flag);
        names.push_back(name);
    }
    return names;
}

// Adds to CollisionWorld a registry that holds just the resource group, fresh room and background
// tables, and the collecting of reports.
class ResourceBuiltinsTest : public CollisionWorld {
protected:
    void SetUp() override {
        CollisionWorld::SetUp();
        // The order test compares the registry from index 0 to its end, so rows left from
        // elsewhere would make it fail.
        Function_Clear();
        // Registration picks its rows by this flag, so it has to be set before
        // InitResourceFunctions runs.
        g_NewerLayout = false;
        InitResourceFunctions();
        Room_Init();
        Background_Init();
        // Cleared and attached last, so that nothing reported by the steps above counts towards a
        // test's expected text.
        g_ResourceReports.clear();
        g_ErrorReportsCollected = &g_ResourceReports;
    }
    void TearDown() override {
        // Detached before the tables are freed, so clean-up cannot write into the string.
        g_ErrorReportsCollected = nullptr;
        Room_Free();
        Background_Free();
        Sound_Clear();
        Function_Clear();
        g_NewerLayout = false;
        // The base goes last, in the reverse of SetUp, after the tables added on top of it are
        // gone.
        CollisionWorld::TearDown();
    }
    // Calls a builtin and gives its answer as a number. Asset indices come back as doubles too, so
    // tests cast them to int32_t before using C++ look-ups such as Room_Data.
    static double R(const char* name, std::vector<builtincall::Arg> args = {}) {
        return Real(name, nullptr, nullptr, std::move(args));
    }
};

TEST_F(ResourceBuiltinsTest, RegistryOrderCountsAndFlagsOfTheGroup) {
    // Compares order and number at once: a missing, extra or moved row fails here.
    EXPECT_EQ(Registered(0, Function_Count()), Words(kResourceOrder));
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        TBuiltinFunction f;
        int32_t count;
        uint8_t flag;
        Function_GetInfo(i, &name, &f, &count, &flag);
        // The sense is inverted: a query row carries flag 0, a row that changes something carries
        // 1.
        EXPECT_EQ(flag, QueryFlag(name) ? 0 : 1) << name;
        EXPECT_NE(f, nullptr) << name;
    }
    int32_t id = -1;
    const char* name = nullptr;
    TBuiltinFunction f;
    int32_t count = 0;
    uint8_t flag;
    // The counts include the asset index itself. room_set_background has 12: the room, the slot
    // and ten settings, as in the calls of the room test below. script_execute has -1 in place of
    // a fixed count because its argument list varies.
    for (auto [builtin, expected] : std::vector<std::pair<const char*, int32_t>>{
             {"script_execute", -1}, {"room_set_background", 12}, {"room_set_view", 16}, {"room_tile_add", 9},
             {"room_tile_add_ext", 12}, {"path_insert_point", 5}, {"timeline_moment_add", 3},
             {"object_event_add", 4}, {"sound_replace", 4}}) {
        // A name that is not found must end the test, since id could still hold the row of the
        // name before it.
        ASSERT_TRUE(Function_Find(builtin, &id)) << builtin;
        Function_GetInfo(id, &name, &f, &count, &flag);
        EXPECT_EQ(count, expected) << builtin;
    }

    // The newer layout drops the object-depth rows and adds room_get_camera before the look-ups.
    Function_Clear();
    // The registry was emptied first, because registering again on top of the old rows would leave
    // the depth rows findable. TearDown sets the flag back to false.
    g_NewerLayout = true;
    InitResourceFunctions();
    EXPECT_FALSE(Function_Find("object_get_depth", &id));
    EXPECT_FALSE(Function_Find("object_set_depth", &id));
    // Three rows from the end are enough to show that room_get_camera stands directly before the
    // two asset look-ups.
    const auto names = Registered(Function_Count() - 3, Function_Count());
    EXPECT_EQ(names, (std::vector<std::string>{"room_get_camera", "asset_get_index", "asset_get_type"}));
}

TEST_F(ResourceBuiltinsTest, PathQueriesChangesAndTheirReports) {
    const double p = R("path_add");
    // Three sides of a square of 100. The fourth side, from (0, 100) back to (0, 0), counts only
    // while the path is closed.
    for (auto [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {100.0, 100.0}, {0.0, 100.0}})
        R("path_add_point", {p, x, y, 50.0});
    EXPECT_EQ(R("path_get_number", {p}), 4);
    EXPECT_EQ(R("path_get_point_x", {p, 1.0}), 100);
    // A point number outside the path answers the shared default point.
    EXPECT_EQ(R("path_get_point_speed", {p, 99.0}), 1);
    // The default point lies at x 0 with speed 1, whereas the path's own points all have speed 50.
    EXPECT_EQ(R("path_get_point_x", {p, 99.0}), 0);
    // Only the proportion is tested: doubling the second argument doubles the answer. Both sides
    // are cut to float so that rounding in the last digits of a double does not matter.
    EXPECT_FLOAT_EQ(static_cast<float>(R("path_get_time", {p, 2.0})), static_cast<float>(2 * R("path_get_time", {p, 1.0})));
    R("path_set_closed", {p, 0.0});
    EXPECT_EQ(R("path_get_closed", {p}), 0);
    // Open, the path has three sides of 100 each, which makes 300 without the closing side.
    EXPECT_EQ(R("path_get_length", {p}), 300);
    R("path_shift", {p, 10.0, 5.0});
    // Position 0 is the start of the path, moved by the shift from (0, 0) to (10, 5).
    EXPECT_EQ(R("path_get_x", {p, 0.0}), 10);
    R("path_append", {p, p});  // a path appended to itself doubles its points
    EXPECT_EQ(R("path_get_number", {p}), 8);

    // Missing paths: getters answer -1 (0 for the closed flag), changers do nothing.
    for (const char* getter : {"path_get_length", "path_get_kind", "path_get_precision", "path_get_number"})
        EXPECT_EQ(R(getter, {77.0}), -1) << getter;
    // A missing path is noticed before the point number matters: the answer is -1, not the default
    // point's speed of 1.
    EXPECT_EQ(R("path_get_point_speed", {77.0, 99.0}), -1);
    EXPECT_EQ(R("path_get_closed", {77.0}), 0);
    EXPECT_EQ(R("path_exists", {77.0}), 0);
    EXPECT_EQ(Text("path_get_name", {77.0}), "<undefined>");
    R("path_add_point", {77.0, 1.0, 1.0, 1.0});
    // Nothing so far has reported, and that includes adding a point to a missing path.
    EXPECT_EQ(g_ResourceReports, "");

    // path_duplicate of a missing path answers 0, which is also a valid index.
    EXPECT_EQ(R("path_duplicate", {77.0}), 0);
    R("path_append", {77.0, p});
    EXPECT_EQ(R("path_delete", {77.0}), 0);
    R("path_assign", {77.0, p});
    // Four calls give five lines, because appending to the missing path 77 produces both append
    // lines.
    EXPECT_EQ(g_ResourceReports,
              "Trying to duplicate non-existing path.\n"
              "Appending to non-existing path.\nAppending a non-existing path.\n"
              "Trying to delete non-existing path.\n"
              "Error assigning a path.\n");
    // Copied after the append, hence 8 points and not 4.
    const double copy = R("path_duplicate", {p});
    EXPECT_EQ(R("path_get_number", {copy}), 8);
    EXPECT_EQ(R("path_delete", {copy}), 1);
    EXPECT_EQ(R("path_exists", {copy}), 0);
}

TEST_F(ResourceBuiltinsTest, TimelinesAnswerForMissingAndEmptyOnesAndAddScriptsByTime) {
    const double t = R("timeline_add");
    EXPECT_EQ(R("timeline_exists", {t}), 1);
    EXPECT_EQ(R("timeline_max_moment", {t}), 0);  // empty
    // A missing timeline answers -1, which keeps it apart from an empty one with its 0.
    EXPECT_EQ(R("timeline_max_moment", {t + 5}), -1);
    EXPECT_EQ(R("timeline_size", {t + 5}), -1);
    // Added out of time order on purpose: 30, then 10, then 30 again.
    R("timeline_moment_add_script", {t, 30.0, 4.0});
    R("timeline_moment_add_script", {t, 10.0, 2.0});
    R("timeline_moment_add_script", {t, 30.0, 7.0});  // same time: the moment's script changes
    // Three additions make two moments, since the second one at 30 reuses the first.
    EXPECT_EQ(R("timeline_size", {t}), 2);
    EXPECT_EQ(R("timeline_max_moment", {t}), 30);
    const CTimeLine* line = TimeLine_Data(static_cast<int32_t>(t));
    // Script 7 is stored as 7 * 2 + 1 = 15, the index doubled with the low bit set, so the stored
    // value must not be read as a plain script index.
    EXPECT_EQ(line->GetEvent(line->FindMoment(30)), uintptr_t{7 * 2 + 1});
    // The argument is a time and not a position: the moment at 10 goes and the one at 30 stays.
    R("timeline_moment_clear", {t, 10.0});
    EXPECT_EQ(R("timeline_size", {t}), 1);
    R("timeline_clear", {t});
    EXPECT_EQ(R("timeline_size", {t}), 0);
    EXPECT_EQ(R("timeline_delete", {t + 5}), 0);
    // The size and moment queries on the same missing index were silent; the delete is what
    // reports.
    EXPECT_EQ(g_ResourceReports, "Trying to delete non-existing timeline.\n");
    EXPECT_EQ(R("timeline_delete", {t}), 1);
}

TEST_F(ResourceBuiltinsTest, ObjectParentsRefuseCyclesAndAncestryEndsAtMinusOne) {
    const int32_t a = AddObject("oA", {}), b = AddObject("oB", {}), c = AddObject("oC", {});
    Load();
    const double A = a, B = b, C = c;
    // The chain is built through the builtin after loading, because its checks are what this test
    // is about.
    R("object_set_parent", {B, A});
    R("object_set_parent", {C, B});  // a <- b <- c
    EXPECT_EQ(R("object_get_parent", {C}), b);
    // The object comes first and the supposed ancestor second; swapping them, as in the next line,
    // gives 0.
    EXPECT_EQ(R("object_is_ancestor", {C, A}), 1);
    EXPECT_EQ(R("object_is_ancestor", {A, C}), 0);
    // A missing object has no chain to follow, so it does not reach -1 the way an existing one
    // does further down.
    EXPECT_EQ(R("object_is_ancestor", {99.0, -1.0}), 0);

    // Kept to show below that the refused changes left oA's parent as it was.
    const double parentOfA = R("object_get_parent", {A});  // "no parent" as the game data writes it
    R("object_set_parent", {A, A});  // nothing, silently
    R("object_set_parent", {A, C});  // c's chain reaches a: refused
    EXPECT_EQ(R("object_get_parent", {A}), parentOfA);
    R("object_set_parent", {A, 99.0});
    // One line for the cycle and one for parent 99. Making oA its own parent added none.
    EXPECT_EQ(g_ResourceReports, "Creating a cycle in the parent relation.\nSetting a non-existing parent.\n");
    R("object_set_parent", {C, -5.0});
    // The -5 is not kept: it reads back as -1, the value that ends the chain in the next check.
    EXPECT_EQ(R("object_get_parent", {C}), -1);
    EXPECT_EQ(R("object_is_ancestor", {C, -1.0}), 1);  // a chain ending at -1 reaches it

    // Flags, fields, and missing objects (-1 for indices, 0 for flags).
    R("object_set_solid", {A, 1.0});
    R("object_set_visible", {A, 0.0});
    R("object_set_collisions", {A, 0.0});
    EXPECT_EQ(R("object_get_solid", {A}), 1);
    EXPECT_EQ(R("object_get_visible", {A}), 0);
    // The group has a setter for this flag but no getter, so it is read from the type itself.
    EXPECT_EQ(Object_Lookup(a)->flags & OBJECT_FLAG_COLLISIONS, 0);
    // The depth rows exist here because SetUp selects the older layout.
    R("object_set_depth", {A, -30.0});
    EXPECT_EQ(R("object_get_depth", {A}), -30);
    EXPECT_EQ(R("object_get_sprite", {99.0}), -1);
    EXPECT_EQ(R("object_get_solid", {99.0}), 0);
    EXPECT_EQ(Text("object_get_name", {A}), "oA");

    const double made = R("object_add");
    EXPECT_EQ(R("object_exists", {made}), 1);
    // The cycle and parent lines were checked above; clearing them leaves just the report of the
    // delete to compare.
    g_ResourceReports.clear();
    EXPECT_EQ(R("object_delete", {99.0}), 0);
    EXPECT_EQ(g_ResourceReports, "Trying to delete non-existing object.\n");
    EXPECT_EQ(R("object_delete", {made}), 1);
}

TEST_F(ResourceBuiltinsTest, RoomTemplatesTilesSlotsAndTexts) {
    const double r = R("room_add");
    // The tile calls need an existing background, or they would stop at that test before reaching
    // the room.
    const int32_t background = Background_AddEmpty();
    const double bg = background;
    // The alpha becomes the colour's top byte.
    for (auto [alpha, colour] : std::vector<std::pair<double, uint32_t>>{
             {0.5, 0x7FFFFFFFu}, {2.0, 0xFFFFFFFFu}, {-1.0, 0x00FFFFFFu}, {1.0, 0xFFFFFFFFu}}) {
        // The alpha is limited to 0..1, scaled by 255 and cut to a whole number: 0.5 gives 127.5,
        // so 127 or 0x7F. 2.0 ends as 0xFF and -1.0 as 0x00, while the lower three bytes stay
        // 0xFFFFFF.
        const double id = R("room_tile_add_ext", {r, bg, 0.0, 0.0, 16.0, 16.0, 5.0, 6.0, 100.0, 2.0, 3.0, alpha});
        const CRoom* room = Room_Data(static_cast<int32_t>(r));
        // New tiles go to the end of the array, so the last definition is the one just added.
        const RoomTileDef& tile = room->tileDefs[room->tileDefCount - 1];
        // The call answers the tile's id, not its place in the array.
        EXPECT_EQ(tile.id, id);
        EXPECT_EQ(tile.colour, colour) << alpha;
        EXPECT_EQ(tile.xscale, 2.0f);
    }
    EXPECT_EQ(Room_Data(static_cast<int32_t>(r))->tileDefs[0].depth, 100);
    // The background is tested before the room; a missing room alone is silent.
    EXPECT_EQ(R("room_tile_add", {99.0, 99.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0}), -1);
    EXPECT_EQ(R("room_tile_add", {99.0, bg, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0}), -1);
    // Only the first of the two calls reported. It names the background although room 99 is
    // missing as well, which shows which test comes first.
    EXPECT_EQ(g_ResourceReports, "Background does not exist.\n");
    R("room_tile_clear", {r});
    EXPECT_EQ(Room_Data(static_cast<int32_t>(r))->tileDefCount, 0);

    // Slots outside 0..7 change nothing; a set slot keeps its blend colour.
    CRoom* room = Room_Data(static_cast<int32_t>(r));
    // Set directly, because room_set_background has no argument for the blend colour.
    room->backgrounds[2].blend = 0x123456;
    R("room_set_background", {r, 8.0, 1.0, 1.0, bg, 1.0, 2.0, 0.0, 0.0, 3.0, 4.0, 0.5});
    R("room_set_background", {r, -1.0, 1.0, 1.0, bg, 1.0, 2.0, 0.0, 0.0, 3.0, 4.0, 0.5});
    // Neighbouring settings differ, 0 and 1 for the tiling pair, 3 and 4 for the speeds, so that
    // swapped arguments would show in the checks below.
    R("room_set_background", {r, 2.0, 1.0, 0.0, bg, 1.0, 2.0, 0.0, 1.0, 3.0, 4.0, 0.5});
    // The calls for slots 8 and -1 asked for a visible background too, so wrapping or limiting the
    // slot number would light up a second one here.
    for (int32_t s = 0; s < ROOM_BACKGROUND_COUNT; ++s) EXPECT_EQ(room->backgrounds[s].visible, s == 2);
    EXPECT_EQ(room->backgrounds[2].blend, 0x123456);
    EXPECT_FALSE(room->backgrounds[2].tileH);
    EXPECT_EQ(room->backgrounds[2].vspeed, 4.0f);
    EXPECT_EQ(room->backgrounds[2].alpha, 0.5f);
    // As with the blend colour, the view call takes no angle, and the value must survive it.
    room->views[1].angle = 45;
    R("room_set_view", {r, 8.0, 1.0, 0.0, 0.0, 10.0, 10.0, 0.0, 0.0, 10.0, 10.0, 1.0, 1.0, 1.0, 1.0, -1.0});
    R("room_set_view", {r, 1.0, 1.0, 5.0, 6.0, 320.0, 240.0, 0.0, 0.0, 640.0, 480.0, 32.0, 32.0, -1.0, -1.0, 3.0});
    // View 8 was asked to be visible as well; that must not show in another view.
    for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) EXPECT_EQ(room->views[v].visible, v == 1);
    EXPECT_EQ(room->views[1].follow, 3);
    EXPECT_EQ(room->views[1].portWidth, 640);
    EXPECT_EQ(room->views[1].angle, 45.0f);

    R("room_set_caption", {r, std::string("first")});
    R("room_set_caption", {r, std::string("second")});
    // The second text replaces the first and is not added to it.
    EXPECT_STREQ(room->caption, "second");
    R("room_set_width", {r, 1920.0});
    EXPECT_EQ(room->width, 1920);
    // The answer is the id of the new instance definition, compared with the stored one below.
    const double def = R("room_instance_add", {r, 10.0, 20.0, 0.0});
    R("room_instance_clear", {r});  // leaves the definitions
    EXPECT_EQ(room->instanceDefCount, 1);
    EXPECT_EQ(room->instanceDefs[0].id, def);
    EXPECT_EQ(R("room_instance_add", {99.0, 0.0, 0.0, 0.0}), -1);
    // Unlike path_duplicate with its 0, this answers -1 for a missing source, so the result is
    // enough to notice the failure.
    EXPECT_EQ(R("room_duplicate", {99.0}), -1);
    const double copy = R("room_duplicate", {r});
    EXPECT_EQ(Room_Data(static_cast<int32_t>(copy))->width, 1920);
    R("room_assign", {99.0, r});
    // These are the reports of the whole test. Slots out of range, adding an instance to a missing
    // room and duplicating a missing room were therefore all silent.
    EXPECT_EQ(g_ResourceReports, "Background does not exist.\nError assigning a room.\n");
}

TEST_F(ResourceBuiltinsTest, SoundRowsOfTheOlderTableAndAssetKinds) {
    // No sound has been added, so index 0 is missing. The kind answers -1 then, but preload
    // answers 0.
    EXPECT_EQ(R("sound_get_kind", {0.0}), -1);
    EXPECT_EQ(R("sound_get_preload", {0.0}), 0);
    EXPECT_EQ(R("sound_exists", {0.0}), 0);
    EXPECT_EQ(Text("sound_get_name", {0.0}), "<undefined>");
    EXPECT_EQ(R("sound_delete", {0.0}), 0);
    EXPECT_EQ(R("sound_replace", {0.0, std::string("x.wav"), 0.0, 1.0}), 0);  // silently
    EXPECT_EQ(g_ResourceReports, "Trying to delete non-existing sound.\n");

    // With the audio engine in use the older table's changers do nothing and set
    // no result; kind and preload still answer from the older table.
    g_AudioEngineFlag = true;
    // Starts as undefined so that a call which sets no result can be recognised; R would hand back
    // just a number.
    TypedValue result = TypedValue_Undefined();
    builtincall::Call(result, "sound_add", nullptr, nullptr, {std::string("x.wav"), 0.0, 1.0});
    EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    builtincall::Call(result, "audio_delete", nullptr, nullptr, {0.0});
    EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    EXPECT_EQ(R("sound_get_kind", {0.0}), -1);
    EXPECT_EQ(R("sound_exists", {0.0}), 0);
    // The TearDown of this class does not reset the flag, so it is put back here before other
    // tests run.
    g_AudioEngineFlag = false;
    // Still the single line from before: sound_add and audio_delete reported nothing while the
    // engine was in use.
    EXPECT_EQ(g_ResourceReports, "Trying to delete non-existing sound.\n");

    // An object and a sprite of one name: the object wins.
    Asset_RegisterFinders();
    const int32_t sprite = Square(8), other = Square(8);
    // The object is given the name the sprite already has, which makes one name stand for two
    // kinds of asset.
    const std::string shared = Sprite_Name(sprite);
    AddObject(shared, {});
    Load();
    EXPECT_EQ(R("asset_get_type", {shared}), 0);
    // For a shared name the two answers do not belong together: the type says object (0) while the
    // index is the sprite's. Code must not combine them to reach the asset.
    EXPECT_EQ(R("asset_get_index", {shared}), sprite);  // by index, sprites come first
    // No object has this name, so the search goes on to the sprites and answers 1.
    EXPECT_EQ(R("asset_get_type", {std::string(Sprite_Name(other))}), 1);
    EXPECT_EQ(R("asset_get_type", {std::string("nothing")}), -1);
}

}  // namespace
