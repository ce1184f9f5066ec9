// Asynchronous dialogs: each request answers with event 63 and its map, in call order, one dialog at a
// time. Runs headless, where no box can be shown and each dialog gives the answer it gives without
// the player (a message its OK, the others their Cancel); the completion paths of the answers a player
// gives are driven through Dialog_SetResult and Dialog_SetLoginResult.
#include "BuiltinCall.h"
#include "EventWorld.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "core/Core_Settings.h"
#include "core/Function.h"
#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/File_Area.h"
#include "platform/system/Platform_Process.h"
#include "app/Run_Step.h"
#include "world/Async_Stage.h"
#include "world/Dialog_Requests.h"
#include "world/Function_Interaction.h"
#include "support/MapEntries.h"

using eventworld::g_Actions;

namespace {


using Map = std::map<std::string, std::string>;

class DialogTest : public EventWorld {
protected:
    std::vector<Map> seen;

    void SetUp() override {
        EventWorld::SetUp();
        g_Headless = true;
        int32_t id = 0;
        if (!Function_Find("show_message_async", &id)) {
            InitInteractionFunctions();
            InitInteractionDialogFunctions();
        }
        const int32_t object = AddObject("oDialog", {{EV_OTHER, 63, 1}});
        Load();
        Make(object);
        g_Actions[1] = [this](CInstance*, CInstance*) { seen.push_back(MapEntryTexts(g_AsyncLoad)); };
    }
    void TearDown() override {
        AsyncRequest_FreeAll();
        Dialog_Reset();
        g_Headless = false;
        EventWorld::TearDown();
    }
    static double Builtin(const char* name, std::vector<TypedValue> args) { return builtincall::Real(name, std::move(args)); }
    static TypedValue S(const char* text) {
        TypedValue v = TypedValue_Undefined();
        TypedValue_SetString(v, text);
        return v;
    }
};

TEST_F(DialogTest, ThreeMessagesAnswerInCallOrder) {
    const double a = Builtin("show_message_async", {S("first")});
    const double b = Builtin("show_message_async", {TypedValue_FromReal(12)});
    const double c = Builtin("show_message_async", {S("third#line")});
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 3u);
    const double ids[] = {a, b, c};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i], (Map{{"id", std::to_string(int64_t(ids[i]))}, {"status", "1"}})) << i;
    EXPECT_EQ(g_pHttpHead, nullptr);
}

TEST_F(DialogTest, WithoutADesktopDialogQueriesAndLoginsAnswerCancel) {
    const double q = Builtin("show_question_async", {S("Sure?")});
    const double s = Builtin("get_string_async", {S("Name"), S("Bob")});
    const double l = Builtin("get_login_async", {S("me"), S("secret")});
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 3u);
    auto id = [](double v) { return std::to_string(int64_t(v)); };
    EXPECT_EQ(seen[0], (Map{{"id", id(q)}, {"result", ""}, {"value", "0"}, {"status", "0"}}));
    EXPECT_EQ(seen[1], (Map{{"id", id(s)}, {"result", ""}, {"value", "0"}, {"status", "0"}}));
    EXPECT_EQ(seen[2], (Map{{"id", id(l)}, {"username", ""}, {"password", ""}, {"status", "0"}}));
}

TEST_F(DialogTest, AnswersOfThePlayerBuildTheirMaps) {
    // One dialog at a time: the open one (answered Cancel here at once) gets the player's answer over
    // it before the stage runs.
    auto answer = [&](const char* builtin, std::vector<TypedValue> args, auto give) {
        const int32_t id = int32_t(Builtin(builtin, std::move(args)));
        give(id);
        ProcessAsyncEvents();
        EXPECT_EQ(seen.size(), 1u) << builtin;
        Map m = seen.empty() ? Map{} : seen.back();
        seen.clear();
        EXPECT_EQ(m["id"], std::to_string(id));
        m.erase("id");
        return m;
    };
    auto text = [](const char* t) { return [t](int32_t id) { Dialog_SetResult(id, 1, t); }; };
    auto login = [](int32_t n, const char* t) { return [n, t](int32_t id) { Dialog_SetLoginResult(id, n, t); }; };
    EXPECT_EQ(answer("get_integer_async", {S("How many?"), TypedValue_FromReal(3)}, text("12ab")),
              (Map{{"result", "12ab"}, {"value", "12"}, {"status", "1"}}));
    EXPECT_EQ(answer("get_integer_async", {S("How many?"), S("")}, text("x12")),
              (Map{{"result", "x12"}, {"value", "0"}, {"status", "1"}}));
    EXPECT_EQ(answer("get_login_async", {S(""), S("")}, login(2, "me#pw")),
              (Map{{"username", "me"}, {"password", "pw"}, {"status", "3"}}));
    EXPECT_EQ(answer("get_login_async", {S(""), S("")}, login(0, "#pw")),
              (Map{{"username", ""}, {"password", "pw"}, {"status", "0"}}));
    // An id that no live request has changes nothing.
    Dialog_SetResult(99999, 1, "nobody");
    ProcessAsyncEvents();
    EXPECT_TRUE(seen.empty());
}

TEST(FileDialogs, FilterBecomesChooserArgumentsAndDefaultExtension) {
    EXPECT_EQ(FileDialog_Arguments(true, "Text files|*.txt;*.log|All|*.*", "notes", "/home/p", "Save it"),
              (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                        "--title=Save it", "--filename=/home/p/notes",
                                        "--file-filter=Text files | *.txt *.log", "--file-filter=All | *.*"}));
    EXPECT_EQ(FileDialog_Arguments(false, nullptr, nullptr, nullptr, nullptr),
              (std::vector<std::string>{"zenity", "--file-selection"}));
    const struct {
        const char* filter;
        const char* extension;
    } cases[] = {{"Text|*.txt|All|*.*", "txt"}, {"Pics|*.png;*.jpg", "png"}, {"All|*.*", ""}, {"no bar", ""},
                 {nullptr, ""}};
    for (const auto& c : cases) EXPECT_EQ(FileDialog_DefaultExtension(c.filter), c.extension);
}

// A stand-in chooser first on PATH: records its arguments and answers with a fixed name (or cancels).
class FileDialogRun : public DialogTest {
protected:
    std::filesystem::path folder;
    std::string oldPath;
    void SetUp() override {
        DialogTest::SetUp();
        char pattern[] = "/tmp/file_dialog_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);
        g_Headless = false;
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        std::filesystem::remove_all(folder);
        DialogTest::TearDown();
    }
    // The asynchronous stage run step after step until that many answers have arrived (at most 10 s):
    // an asynchronous dialog answers from its own thread.
    void AwaitAnswers(size_t count) {
        for (int i = 0; i < 2000 && seen.size() < count; ++i) {
            ProcessAsyncEvents();
            if (seen.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(seen.size(), count);
    }
    // A stand-in that stays open until the test lets it go (the file "release" appears), then answers
    // with its status; its process id is in the file "pid". Never let go, it gives up after about 10 s
    // with status 1 (a dialog run in the game's own thread would otherwise never return).
    void HeldDialog(int status) {
        std::ofstream script(folder / "zenity");
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (folder / "argv").string() << "'\necho $$ > '"
               << (folder / "pid.tmp").string() << "'\nmv '" << (folder / "pid.tmp").string() << "' '"
               << (folder / "pid").string() << "'\ni=0\nwhile [ ! -e '" << (folder / "release").string()
               << "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n[ -e '" << (folder / "release").string()
               << "' ] || exit 1\nexit " << status << "\n";
        script.close();
        std::filesystem::permissions(folder / "zenity", std::filesystem::perms::owner_all);
    }
    int HeldPid() {
        for (int i = 0; i < 2000 && !std::filesystem::exists(folder / "pid"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(folder / "pid");
        int pid = 0;
        in >> pid;
        return pid;
    }
    std::string RecordedArguments() {
        std::ifstream in(folder / "argv");
        std::stringstream recorded;
        recorded << in.rdbuf();
        return recorded.str();
    }
    void Chooser(const std::string& answer, int status) {
        std::ofstream script(folder / "zenity");
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (folder / "argv").string() << "'\nprintf '%s\\n' '"
               << answer << "'\nexit " << status << "\n";
        script.close();
        std::filesystem::permissions(folder / "zenity", std::filesystem::perms::owner_all);
    }
    static std::string Text(const char* name, std::vector<TypedValue> args) {
        TypedValue result = TypedValue_Undefined();
        builtincall::CallWithValues(result, name, std::move(args));
        std::string text = result.Kind() == VALUE_STRING ? TypedValue_GetText(result) : "<not a string>";
        TypedValue_Free(result);
        return text;
    }
};

TEST_F(FileDialogRun, ChosenNamesAreAnsweredAndMayBeUsed) {
    const std::string picked = (folder / "notes").string();
    Chooser(picked, 0);
    EXPECT_EQ(Text("get_save_filename_ext", {S("Text|*.txt"), S("notes"), S("/srv; rm -rf x"), S("T")}),
              picked + ".txt");
    std::ifstream in(folder / "argv");
    std::stringstream recorded;
    recorded << in.rdbuf();
    EXPECT_NE(recorded.str().find("--filename=/srv; rm -rf x/notes\n"), std::string::npos) << recorded.str();
    EXPECT_TRUE(Whitelist_Contains(WriteWhitelist, (picked + ".txt").c_str()));

    Chooser(picked + ".log", 0);
    EXPECT_EQ(Text("get_open_filename", {S("Logs|*.log"), S("")}), picked + ".log");
    EXPECT_TRUE(Whitelist_Contains(ReadWhitelist, (picked + ".log").c_str()));

    // Cancelled: an empty answer.
    Chooser("", 1);
    EXPECT_EQ(Text("get_open_filename", {S("All|*.*"), S("")}), "");
}

}  // namespace

TEST_F(DialogTest, EntryDialogArgumentsAreOneEachAndNeverAShell) {
    EXPECT_EQ(InputQuery_Arguments("Game", "Name; rm -rf ~", "--version"),
              (std::vector<std::string>{"zenity", "--entry", "--title=Game", "--text=Name; rm -rf ~",
                                        "--entry-text=--version"}));
    EXPECT_EQ(Login_Arguments("Login", ""),
              (std::vector<std::string>{"zenity", "--password", "--username", "--title=Login"}));
    // A given user name is shown in the name field's label, as one argument.
    EXPECT_EQ(Login_Arguments("Login", "ann; rm -rf ~"),
              (std::vector<std::string>{"zenity", "--forms", "--title=Login", "--add-entry=Username (ann; rm -rf ~)",
                                        "--add-password=Password", "--separator=|"}));
    struct Case {
        const char* output;
        const char* userName;  // the name the game gave
        bool given;
        int32_t userLength;
        const char* answer;
    } cases[] = {{"me|pw", "", true, 2, "me#pw"},
                 {"|pw|x", "", true, 0, "#pw|x"},
                 {"no separator", "", false, 0, ""},
                 {"|pw", "ann", true, 3, "ann#pw"},  // the field left empty keeps the given name
                 {"bo|pw", "ann", true, 2, "bo#pw"}};
    for (const Case& c : cases) {
        int32_t n = -1;
        std::string answer;
        EXPECT_EQ(Login_ParseAnswer(c.output, c.userName, &n, &answer), c.given) << c.output;
        if (!c.given) continue;
        EXPECT_EQ(n, c.userLength);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(FileDialogRun, EntryDialogsAnswerWhatThePlayerTyped) {
    Chooser("Alice", 0);
    EXPECT_EQ(Text("get_string", {S("Your name?"), S("Bob")}), "Alice");
    std::ifstream in(folder / "argv");
    std::stringstream recorded;
    recorded << in.rdbuf();
    const std::string argv = recorded.str();
    EXPECT_EQ(argv.rfind("--entry\n--title=", 0), 0u) << argv;
    EXPECT_NE(argv.find("\n--text=Your name?\n--entry-text=Bob\n"), std::string::npos) << argv;

    // A long answer is cut at 4097 characters (here two bytes each, never split).
    std::string wide;
    for (int i = 0; i < 4200; ++i) wide += "\xC3\xA9";
    Chooser(wide, 0);
    EXPECT_EQ(Text("get_string", {S("?"), S("")}), wide.substr(0, 2 * 4097));

    Chooser("", 1);  // Cancel
    EXPECT_EQ(Text("get_string", {S("Name"), S("Bob")}), "");

    Chooser("12ab", 0);
    EXPECT_EQ(Builtin("get_integer", {S("How many?"), TypedValue_FromReal(3)}), 12.0);

    // The asynchronous forms post event 63 with the typed answer (one dialog open at a time).
    auto ask = [&](const char* answer, int status, const char* builtin, std::vector<TypedValue> args) {
        Chooser(answer, status);
        const double id = Builtin(builtin, std::move(args));
        AwaitAnswers(seen.size() + 1);
        return id;
    };
    const double s = ask("42", 0, "get_integer_async", {S("How many?"), TypedValue_FromReal(3)});
    const double l = ask("me|secret", 0, "get_login_async", {S(""), S("")});
    // Given a user name, the dialog shows it, and a name field left empty answers it.
    const double named = ask("|secret", 0, "get_login_async", {S("ann"), S("")});
    const std::string namedArguments = RecordedArguments();
    const double c = ask("", 1, "get_string_async", {S("Name"), S("")});
    ASSERT_EQ(seen.size(), 4u);
    auto id = [](double v) { return std::to_string(int64_t(v)); };
    EXPECT_EQ(seen[0], (Map{{"id", id(s)}, {"result", "42"}, {"value", "42"}, {"status", "1"}}));
    EXPECT_EQ(seen[1], (Map{{"id", id(l)}, {"username", "me"}, {"password", "secret"}, {"status", "3"}}));
    EXPECT_EQ(seen[2], (Map{{"id", id(named)}, {"username", "ann"}, {"password", "secret"}, {"status", "4"}}));
    EXPECT_NE(namedArguments.find("\n--add-entry=Username (ann)\n"), std::string::npos) << namedArguments;
    EXPECT_EQ(seen[3], (Map{{"id", id(c)}, {"result", ""}, {"value", "0"}, {"status", "0"}}));
}

TEST_F(FileDialogRun, TheGameGoesOnWhileAnAsynchronousDialogIsOpen) {
    // A question with markup-like text: the built-in returns at once, steps pass with no answer, and
    // the player's Yes arrives after the dialog closes.
    HeldDialog(0);
    const double id = Builtin("show_question_async", {S("Keep <b>&</b> go?")});
    const int pid = HeldPid();
    ASSERT_GT(pid, 0);
    for (int step = 0; step < 20; ++step) ProcessAsyncEvents();
    EXPECT_TRUE(seen.empty());
    const std::string argv = RecordedArguments();
    EXPECT_EQ(argv.rfind("--question\n--no-markup\n--title=", 0), 0u) << argv;
    EXPECT_NE(argv.find("\n--text=Keep <b>&</b> go?\n"), std::string::npos) << argv;
    std::ofstream(folder / "release").close();
    AwaitAnswers(1);
    EXPECT_EQ(seen[0], (Map{{"id", std::to_string(int64_t(id))}, {"result", "1"}, {"value", "1"}, {"status", "1"}}));
}

TEST_F(FileDialogRun, ADialogStillOpenWhenItsRequestGoesIsClosedAndTheNextAnswersInTurn) {
    // A message stays open; a second waits behind it. The run ends: the open dialog's program is
    // stopped, the one behind it is never shown, and nothing is answered.
    HeldDialog(0);
    Builtin("show_message_async", {S("first")});
    Builtin("show_message_async", {S("second")});
    const int pid = HeldPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(RecordedArguments(), "--info\n--no-markup\n--title=Made with Kestrelan: Forger\n--text=first\n");
    AsyncRequest_FreeAll();
    Dialog_Reset();
    bool stopped = false;
    for (int i = 0; i < 2000 && !stopped; ++i) {
        stopped = !Platform_ProcessRuns(pid);
        if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(stopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int step = 0; step < 5; ++step) ProcessAsyncEvents();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(RecordedArguments(), "--info\n--no-markup\n--title=Made with Kestrelan: Forger\n--text=first\n");

    // Closed by the player, the first answers OK, and only then is the second shown.
    std::filesystem::remove(folder / "pid");
    const double first = Builtin("show_message_async", {S("one")});
    const double second = Builtin("show_message_async", {S("two")});
    ASSERT_GT(HeldPid(), 0);
    std::filesystem::remove(folder / "pid");
    std::ofstream(folder / "release").close();
    AwaitAnswers(2);
    EXPECT_EQ(RecordedArguments(), "--info\n--no-markup\n--title=Made with Kestrelan: Forger\n--text=two\n");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (Map{{"id", std::to_string(int64_t(first))}, {"status", "1"}}));
    EXPECT_EQ(seen[1], (Map{{"id", std::to_string(int64_t(second))}, {"status", "1"}}));
}

TEST_F(FileDialogRun, WithoutTheDialogProgramAMessageAndAQuestionFallBackOnTheMessageBox) {
    // Nothing on PATH starts, and no desktop to show a message box on: the message is written to the
    // error console and answers OK, the question answers No, the entry dialog Cancel.
    setenv("PATH", folder.string().c_str(), 1);
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    const double m = Builtin("show_message_async", {S("note")});
    const double q = Builtin("show_question_async", {S("Sure?")});
    const double e = Builtin("get_string_async", {S("Name"), S("Bob")});
    AwaitAnswers(3);
    if (display != nullptr) setenv("DISPLAY", savedDisplay.c_str(), 1);
    ASSERT_EQ(seen.size(), 3u);
    auto id = [](double v) { return std::to_string(int64_t(v)); };
    EXPECT_EQ(seen[0], (Map{{"id", id(m)}, {"status", "1"}}));
    EXPECT_EQ(seen[1], (Map{{"id", id(q)}, {"result", ""}, {"value", "0"}, {"status", "0"}}));
    EXPECT_EQ(seen[2], (Map{{"id", id(e)}, {"result", ""}, {"value", "0"}, {"status", "0"}}));
}
