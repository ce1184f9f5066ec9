// The built-ins whose arithmetic or integer conversions met numbers at the edges of the ranges, played
// by `runner` with those numbers where their numbers go: ±2^31, 2^53, ±2^63, 1e308, ±inf, NaN, -0
// and 0.5. Each row is called once with every edge argument given the edge number and once with each
// edge argument alone given it (the others their ordinary value). The run must end cleanly (under the
// sanitizers: no report), every call must be reached, and some answers are pinned.
//
// The rows run in a child game (switched to by a parent game, to which it returns), where a runtime
// error reports and lets the code go on; the external-library rows run in the parent, as a child game
// runs with external calls turned off. The error reports go to the log without a dialog (-noerrors):
// each dialog waits for the window to settle, and hundreds of calls report.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace {

struct EdgeNumber {
    const char* label;
    std::string push;  // leaves the number on the stack as a value
};

const std::string kEdgeInfinity = "push.d 1e308\nconv.d.v\npush.d 1e308\nconv.d.v\nmul.v.v\n";

const std::vector<EdgeNumber>& EdgeNumbers() {
    static const std::vector<EdgeNumber> numbers = {
        {"2^31", "push.d 2147483648\nconv.d.v\n"},
        {"-2^31", "push.d -2147483648\nconv.d.v\n"},
        {"2^53", "push.d 9007199254740992\nconv.d.v\n"},
        {"2^63", "push.d 9223372036854775808\nconv.d.v\n"},
        {"-2^63", "push.d -9223372036854775808\nconv.d.v\n"},
        {"1e308", "push.d 1e308\nconv.d.v\n"},
        {"inf", kEdgeInfinity},
        {"-inf", "push.d -1e308\nconv.d.v\npush.d 1e308\nconv.d.v\nmul.v.v\n"},
        {"nan", kEdgeInfinity + kEdgeInfinity + "sub.v.v\n"},
        {"-0", "push.d -0\nconv.d.v\n"},
        {"0.5", "push.d 0.5\nconv.d.v\n"},
    };
    return numbers;
}

// A row: the built-in and its arguments. "E" is an argument that takes the edge numbers (0
// otherwise), "E=V" one whose ordinary value is V; "'text'" a text; anything else a number.
// `shown`, when given, is code leaving on the stack what the line shows in place of the answer.
struct EdgeRow {
    const char* name;
    std::vector<std::string> args;
    const char* shown = nullptr;
};

const std::vector<EdgeRow>& EdgeChildRows() {
    static const std::vector<EdgeRow> rows = {
        // A handle less one.
        {"virtual_key_show", {"E=1"}},
        {"virtual_key_hide", {"E=1"}},
        {"virtual_key_delete", {"E=2"}},
        // Relative score and lives add to what is there; the line shows the score then.
        {"action_set_relative", {"1"}},
        {"action_set_score", {"E"}, "pushb b:score\n"},
        {"action_set_life", {"E"}, "pushb b:lives\n"},
        {"action_set_relative", {"0"}},
        {"action_set_score", {"0"}},
        // Years and months less their base.
        {"date_set_timezone", {"1"}},
        {"date_create_datetime", {"E=2000", "E=1", "E=1", "E", "E", "E"}},
        {"date_create_date", {"E=2000", "E=1", "E=1"}},
        {"date_inc_week", {"36526", "E"}},
        {"date_inc_year", {"36526", "E"}},
        // Window positions less the window's.
        {"display_mouse_set", {"E", "E"}},
        {"screen_save_part", {"'edge_shot.png'", "E", "E", "E=4", "E=4"}},
        // Rectangle corners nudged when whole.
        {"draw_rectangle", {"E", "E", "E=8", "E=8", "0"}},
        {"draw_rectangle_colour", {"E", "E", "E=8", "E=8", "255", "255", "255", "255", "0"}},
        {"draw_rectangle_color", {"E", "E", "E=8", "E=8", "255", "255", "255", "255", "1"}},
        {"draw_roundrect", {"E", "E", "E=8", "E=8", "0"}},
        {"draw_roundrect_colour", {"E", "E", "E=8", "E=8", "255", "255", "0"}},
        {"draw_roundrect_color", {"E", "E", "E=8", "E=8", "255", "255", "1"}},
        {"draw_roundrect_ext", {"E", "E", "E=8", "E=8", "E=2", "E=2", "0"}},
        {"draw_roundrect_colour_ext", {"E", "E", "E=8", "E=8", "E=2", "E=2", "255", "255", "0"}},
        {"draw_roundrect_color_ext", {"E", "E", "E=8", "E=8", "E=2", "E=2", "255", "255", "1"}},
        {"draw_healthbar", {"E", "E", "E=8", "E=8", "E=50", "0", "255", "65280", "E", "1", "1"}},
        {"draw_button", {"E", "E", "E=8", "E=8", "1"}},
        {"action_draw_rectangle", {"E", "E", "E=8", "E=8", "0"}},
        {"action_draw_gradient_hor", {"E", "E", "E=8", "E=8", "255", "65280"}},
        {"action_draw_gradient_vert", {"E", "E", "E=8", "E=8", "255", "65280"}},
        {"action_draw_health", {"E", "E", "E=8", "E=8", "0", "1"}},
        // Tiled copies stepped across the room.
        {"draw_surface_tiled", {"0", "E", "E"}},
        {"draw_surface_tiled_ext", {"0", "E", "E", "E=1", "E=1", "255", "E=1"}},
        {"draw_sprite_tiled", {"0", "0", "E", "E"}},
        {"draw_sprite_tiled_ext", {"0", "0", "E", "E", "E=1", "E=1", "255", "E=1"}},
        {"draw_background_tiled", {"0", "E", "E"}},
        {"draw_background_tiled_ext", {"0", "E", "E", "E=1", "E=1", "255", "E=1"}},
        // The table's rows between two heights.
        {"draw_highscore", {"E", "E", "E=100", "E=100"}},
        // A particle system's depth made a layer's.
        {"part_system_depth", {"0", "E"}},
        {"action_partsyst_create", {"E"}},
        // A room's instance at a position.
        {"room_instance_add", {"0", "E", "E", "0"}},
        // Rows of 32000 elements.
        {"variable_global_array2_set", {"'edge_global'", "E", "E", "7"}},
        {"variable_global_array2_get", {"'edge_global'", "E", "E"}},
        {"variable_local_array2_set", {"'edge_local'", "E", "E", "7"}},
        {"variable_local_array2_get", {"'edge_local'", "E", "E"}},
        // Channels mixed by an amount that is not clamped.
        {"merge_colour", {"255", "65280", "E"}},
        {"merge_color", {"E", "E", "E=0.5"}},
        // User events numbered from 10.
        {"event_user", {"E"}},
    };
    return rows;
}

const std::vector<EdgeRow>& EdgeParentRows() {
    static const std::vector<EdgeRow> rows = {
        {"external_define0", {"'edge_no_library.so'", "'f'", "E"}},
        {"external_define1", {"'edge_no_library.so'", "'f'", "E", "E"}},
        {"external_define2", {"'edge_no_library.so'", "'f'", "E", "E", "E"}},
        {"external_define3", {"'edge_no_library.so'", "'f'", "E", "E", "E", "E"}},
        {"external_define4", {"'edge_no_library.so'", "'f'", "E", "E", "E", "E", "E"}},
        {"external_define5", {"'edge_no_library.so'", "'f'", "E"}},
        {"external_define6", {"'edge_no_library.so'", "'f'", "E"}},
        {"external_define7", {"'edge_no_library.so'", "'f'", "E"}},
        {"external_define8", {"'edge_no_library.so'", "'f'", "E"}},
        {"external_call0", {"E"}},
        {"external_call1", {"E", "E"}},
        {"external_call2", {"E", "E", "E"}},
        {"external_call3", {"E", "E", "E", "E"}},
        {"external_call4", {"E", "E", "E", "E", "E"}},
        {"external_call5", {"E", "E", "E", "E", "E", "E"}},
        {"external_call6", {"E", "E", "E", "E", "E", "E", "E"}},
        {"external_call7", {"E", "E", "E", "E", "E", "E", "E", "E"}},
        {"external_call8", {"E", "E", "E", "E", "E", "E", "E", "E", "E"}},
    };
    return rows;
}

struct EdgeGame : e2e::BytecodeGame {
    size_t calls = 0;

    std::string Say(const std::string& text) { return PushText(text) + "call show_debug_message 1\npopz.v\n"; }

    // The value of an argument: the edge number where `edge` is given and the argument takes it.
    std::string Argument(const std::string& arg, const EdgeNumber* edge) {
        if (arg[0] == 'E') {
            if (edge != nullptr) return edge->push;
            return "push.d " + (arg.size() > 2 ? arg.substr(2) : std::string("0")) + "\nconv.d.v\n";
        }
        if (arg[0] == '\'') return PushText(arg.substr(1, arg.size() - 2));
        return "push.d " + arg + "\nconv.d.v\n";
    }

    // "edge NAME|VARIANT|EDGE = <answer>" for each call of the row.
    std::string Row(const EdgeRow& row) {
        std::vector<size_t> edges;
        for (size_t i = 0; i < row.args.size(); ++i)
            if (row.args[i][0] == 'E') edges.push_back(i);
        std::string code;
        auto call = [&](const std::string& variant, const EdgeNumber* edge, long only) {
            std::string pushed;
            for (size_t i = row.args.size(); i-- > 0;)
                pushed += Argument(row.args[i], only < 0 || static_cast<size_t>(only) == i ? edge : nullptr);
            const std::string label = std::string("edge ") + row.name + "|" + variant + "|" +
                                      (edge != nullptr ? edge->label : "none") + " = ";
            const std::string answer = pushed + "call " + row.name + " " + std::to_string(row.args.size()) + "\n";
            code += row.shown != nullptr ? answer + "popz.v\n" + Show(label, row.shown) : Show(label, answer);
            ++calls;
        };
        if (edges.empty()) {
            std::string given;
            for (const std::string& arg : row.args) given += (given.empty() ? "" : ",") + arg;
            call(given, nullptr, -1);
            return code;
        }
        for (const EdgeNumber& edge : EdgeNumbers()) {
            call("all", &edge, -1);
            if (edges.size() > 1)
                for (size_t at : edges) call(std::to_string(at), &edge, static_cast<long>(at));
        }
        return code;
    }
};

gamedata::GameData EdgeChildGame(size_t* calls) {
    EdgeGame g;
    g.game = e2e::NamedGame("e2eedges", "Numbers at the edges");
    g.game.header.majorVersion = 2;  // rooms of layers: a particle system's depth makes a layer
    // What the rows draw and name: surface 0, a sprite and a background of it, particle system 0 and
    // virtual keys 1 and 2.
    std::string create =
        e2e::Call("surface_create", {e2e::Num(8), e2e::Num(8)}) + "popz.v\n" +
        e2e::Call("sprite_create_from_surface",
                  {e2e::Num(0), e2e::Num(0), e2e::Num(0), e2e::Num(8), e2e::Num(8), e2e::Num(0), e2e::Num(0),
                   e2e::Num(0), e2e::Num(0)}) +
        "popz.v\n" +
        e2e::Call("background_create_from_surface",
                  {e2e::Num(0), e2e::Num(0), e2e::Num(0), e2e::Num(8), e2e::Num(8), e2e::Num(0), e2e::Num(0)}) +
        "popz.v\n" + e2e::Call("part_system_create", {}) + "popz.v\n";
    for (int key = 0; key < 2; ++key)
        create += e2e::Call("virtual_key_add", {e2e::Num(0), e2e::Num(0), e2e::Num(8), e2e::Num(8), e2e::Num(65)}) +
                  "popz.v\n";
    create += g.Say("edge rows");
    for (const EdgeRow& row : EdgeChildRows()) create += g.Row(row);
    create += g.Say("edge rows done") + "call game_end 0\npopz.v\n";
    const int32_t code = g.Code("gml_Object_obj_edges_Create_0", create);
    gamedata::Object edges;
    edges.name = "obj_edges";
    edges.events[0].push_back({0, code});
    g.game.objects = {edges};
    e2e::AddRoomWithOneInstance(g.game, "rm_edges");
    *calls = g.calls;
    return g.Finish();
}

// The parent: in its first run it calls the external-library rows and switches to the child game
// (which returns to it); it ends the game at its first step.
gamedata::GameData EdgeParentGame(const std::string& child, size_t* calls) {
    EdgeGame g;
    g.game = e2e::NamedGame("e2eedgesparent", "Numbers at the edges, parent");
    std::string rows = g.Say("edge parent rows");
    for (const EdgeRow& row : EdgeParentRows()) rows += g.Row(row);
    rows += g.Say("edge parent rows done");
    const std::string create = "call qbg_player_restarted 0\npushi 0\nconv.i.v\nset.v.v eq\nbf said\n" + rows +
                               e2e::Call("qbg_player_run", {g.PushText(child), g.PushText("child"), e2e::Num(0),
                                                            e2e::Num(0)}) +
                               "popz.v\nsaid:\n";
    const int32_t createCode = g.Code("gml_Object_obj_parent_Create_0", create);
    const int32_t stepCode = g.Code("gml_Object_obj_parent_Step_0", "call game_end 0\npopz.v\n");
    gamedata::Object parent;
    parent.name = "obj_parent";
    parent.events[0].push_back({0, createCode});
    parent.events[3].push_back({0, stepCode});
    g.game.objects = {parent};
    e2e::AddRoomWithOneInstance(g.game, "rm_parent");
    *calls = g.calls;
    return g.Finish();
}

// What a failure shows of a long run: the first sanitizer report and the run's last lines.
std::string EdgeExcerpt(const std::string& all) {
    std::string out;
    size_t report = all.find("runtime error:");
    if (report == std::string::npos) report = all.find("==ERROR:");
    if (report != std::string::npos) out = all.substr(report > 200 ? report - 200 : 0, 4000) + "\n...\n";
    return out + (all.size() > 3000 ? all.substr(all.size() - 3000) : all);
}

TEST(EdgeNumbersE2E, BuiltinsTakeNumbersAtTheEdgesCleanlyAndAnswerSensibly) {
    if (BuiltinVariable_Find("score") < 0) BuiltInVariables_Init();
    e2e::TempFolder folder;
    size_t childCalls = 0, parentCalls = 0;
    ASSERT_TRUE(e2e::Write(folder.File("edges.win"), gamedata::WriteContainer(EdgeChildGame(&childCalls))));
    ASSERT_TRUE(e2e::Write(folder.File("parent.win"),
                           gamedata::WriteContainer(EdgeParentGame(folder.File("edges.win"), &parentCalls))));
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run = e2e::Execute("runner",
                                      "-noaudio -noerrors -debugoutput \"" + debug + "\" -game \"" + folder.File("parent.win") +
                                          "\"",
                                      folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    const std::string messages = e2e::ReadFile(debug);
    const std::string all = run.out + run.log + messages;
    EXPECT_EQ(run.status, 0) << EdgeExcerpt(all);
    EXPECT_EQ(all.find("runtime error:"), std::string::npos) << EdgeExcerpt(all);
    EXPECT_EQ(all.find("AddressSanitizer"), std::string::npos) << EdgeExcerpt(all);

    // Every call was reached and said its answer.
    std::map<std::string, std::string> answers;
    for (const std::string& line : e2e::Lines(messages)) {
        if (line.rfind("edge ", 0) != 0) continue;
        const size_t is = line.find(" = ");
        if (is != std::string::npos) answers[line.substr(5, is - 5)] = line.substr(is + 3);
    }
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(messages), {"edge parent rows", "edge parent rows done", "edge rows",
                                                     "edge rows done"}))
        << EdgeExcerpt(all);
    EXPECT_EQ(answers.size(), childCalls + parentCalls) << EdgeExcerpt(all);

    // Answers of note. An amount of 1e308 is an infinite float: no channel has a number, each is 0;
    // the infinities themselves read as amount 0 (the getters' reading), so colour 1 whole.
    const std::map<std::string, std::string> pinned = {
        {"merge_colour|all|1e308", "0"},
        {"merge_colour|all|inf", "255"},
        {"merge_colour|all|nan", "255"},
        {"merge_colour|all|-0", "255"},
        {"merge_colour|all|0.5", "32896"},
        // Relative scores stop at the end of the range (the edges read as -2147483648, 0 or 0).
        {"action_set_score|all|2^31", "-2147483648"},
        {"action_set_score|all|-2^31", "-2147483648"},
        {"action_set_score|all|-0", "-2147483648"},
        // Years far out convert to nothing: the date of -1 seconds, after the runtime error.
        {"date_create_datetime|0|2^31", "25569.00"},
        {"date_create_datetime|0|-2^31", "25569.00"},
        {"date_create_date|0|2^53", "25569.00"},
        // A week stepped -2147483648 times lands before 1970: the date of -1 seconds; none leaves the date.
        {"date_inc_week|all|-2^31", "25569.00"},
        {"date_inc_week|all|nan", "36526.00"},
    };
    for (const auto& [call, answer] : pinned) {
        const auto found = answers.find(call);
        ASSERT_NE(found, answers.end()) << call;
        EXPECT_EQ(found->second, answer) << call;
    }
    EXPECT_NE(all.find("invalid date conversion"), std::string::npos);
    EXPECT_NE(all.find("Illegal virtual key handle"), std::string::npos);
}

}  // namespace
