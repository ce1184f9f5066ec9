// Opening URLs and game files through the desktop's opener (a recording
// xdg-open first on PATH), virtual keys, the pause event and the player values.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "ServicesFixture.h"
#include "input/IO_VirtualKeys.h"
#include "data/Function_File.h"
#include "services/Function_Url.h"
#include "services/Services_Main.h"
#include "support/ProbeRun.h"

namespace {

class UrlOpen : public ServicesTest {
protected:
    std::filesystem::path bin, record;
    std::string previousPath;
    void SetUp() override {
        ServicesTest::SetUp();
        bin = root / "bin";
        record = root / "opened.txt";
        std::filesystem::create_directories(bin);
        // Writes each argument on a line of its own, then moves the record in
        // place whole so that the test never reads half of it.
        {
            std::ofstream script(bin / "xdg-open");
            script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                   << record.string() << ".part'\nmv '" << record.string() << ".part' '" << record.string() << "'\n";
        }
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        previousPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin.string() + ":" + previousPath).c_str(), 1);
        Register();
    }
    void TearDown() override {
        setenv("PATH", previousPath.c_str(), 1);
        ServicesTest::TearDown();
    }
    // The arguments the opener received: the count, then one per line.
    std::string Opened() {
        for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(record);
        return text;
    }
};

TEST_F(UrlOpen, AUrlReachesTheOpenerAsOneArgumentAndAFileOfTheGameAsAFileUrl) {
    // Blanks and quotes reach it escaped, as a browser sends them.
    EXPECT_EQ(Call("url_open", {SvcStr("https://example.com/a b\";rm -rf x")}).v.real, 0);
    EXPECT_EQ(Opened(), "1\nhttps://example.com/a%20b%22;rm%20-rf%20x\n");
    EXPECT_EQ(Call("url_open", {SvcStr("mailto:a@example.com?subject=Top score <1000>")}).v.real, 0);
    EXPECT_EQ(Opened(), "1\nmailto:a@example.com?subject=Top%20score%20%3C1000%3E\n");
    EXPECT_EQ(Call("url_open_ext", {SvcStr("http://h//p\\q"), SvcStr("_blank")}).v.real, 0);
    EXPECT_EQ(Opened(), "1\nhttp://h/p/q\n");
    { std::ofstream(program / "help.html") << "<p>"; }
    EXPECT_EQ(Call("url_open_full", {SvcStr("help.html"), SvcStr("t"), SvcStr("o")}).v.real, 0);
    EXPECT_EQ(Opened(), "1\nfile:" + (program / "help.html").string() + "\n");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(UrlOpen, RefusedCallsReportAndStartNothing) {
    EXPECT_EQ(Call("url_open", {SvcStr("missing.html")}).v.real, 0);
    EXPECT_EQ(Call("url_open", {SvcStr("C:\\games\\x.html")}).v.real, 0);  // a drive letter: a file name
    EXPECT_EQ(Call("url_open", {SvcStr("FILE:///etc/passwd")}).v.real, 0);
    EXPECT_EQ(Call("url_open", {SvcNum(1)}).v.real, 0);
    EXPECT_EQ(Call("url_open", {SvcStr("a:"), SvcStr("b")}).v.real, 0);
    const std::string missing =
        "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";
    EXPECT_EQ(Reports(), (std::vector<std::string>{missing, missing, "file URI protocol not support.",
                                                           "Illegal argument type", "Illegal argument count"}));
    // Only web and mail addresses reach the opener: other schemes (and a text
    // the opener would take as an option) start nothing.
    // Nor does an address holding a control character (a header slipped into a
    // mail address, a second line).
    for (const char* refused : {"--help:x", "ftp://host/file", "smb://host/share", "javascript:alert(1)",
                                "x-scheme-handler:run", "httpx://host", "https://example.com/\n--help",
                                "mailto:a@example.com\r\nBcc: b@example.com", "http://a\tb", "https://x/\x7f",
                                "https://x/\x1b[2J"}) {
        Reports().clear();
        EXPECT_EQ(Call("url_open", {SvcStr(refused)}).v.real, 1) << refused;
        EXPECT_EQ(Reports(), std::vector<std::string>{"Could not launch openUrl"}) << refused;
        EXPECT_FALSE(std::filesystem::exists(record)) << refused;
    }
    EXPECT_EQ(Call("url_open", {SvcStr("MAILTO:someone@example.com")}).v.real, 0);
    EXPECT_EQ(Opened(), "1\nMAILTO:someone@example.com\n");
    EXPECT_EQ(Text("url_get_domain", {SvcNum(0)}), "localhost");
}

// The characters that handlers further on may split a line on, or that make an
// address read otherwise than it is (format characters, noncharacters), are
// refused as the control characters are, and so are bytes that are not UTF-8;
// other characters beyond ASCII reach the opener as they are.
TEST_F(UrlOpen, LineSeparatorsC1ControlsDirectionMarksAndBrokenUtf8AreRefused) {
    const struct {
        const char* what;
        const char* text;
    } refused[] = {
        {"line separator", "\xE2\x80\xA8"},        {"paragraph separator", "\xE2\x80\xA9"},
        {"next line (C1)", "\xC2\x85"},             {"first C1", "\xC2\x80"},
        {"last C1 (CSI)", "\xC2\x9B[2J\xC2\x9F"},   {"right-to-left override", "\xE2\x80\xAE"},
        {"left-to-right embedding", "\xE2\x80\xAA"}, {"pop directional format", "\xE2\x80\xAC"},
        {"first isolate", "\xE2\x81\xA6"},         {"pop isolate", "\xE2\x81\xA9"},
        {"right-to-left mark", "\xE2\x80\x8F"},    {"left-to-right mark", "\xE2\x80\x8E"},
        {"Arabic letter mark", "\xD8\x9C"},         {"a byte no UTF-8 has", "\xFF"},
        {"a stray continuation byte", "\x80"},     {"an overlong '/'", "\xC0\xAF"},
        {"a surrogate", "\xED\xA0\x80"},           {"a cut sequence", "\xE2\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},    {"zero-width space", "\xE2\x80\x8B"},
        {"zero-width joiner", "\xE2\x80\x8D"},    {"byte order mark", "\xEF\xBB\xBF"},
        {"soft hyphen", "\xC2\xAD"},               {"word joiner", "\xE2\x81\xA0"},
        {"tag letter A", "\xF3\xA0\x81\x81"},     {"noncharacter U+FDD0", "\xEF\xB7\x90"},
        {"noncharacter U+FFFF", "\xEF\xBF\xBF"},
    };
    for (const auto& c : refused) {
        for (const std::string& address : {"https://example.com/a" + std::string(c.text) + "b",
                                           "mailto:a@example.com?subject=" + std::string(c.text)}) {
            Reports().clear();
            EXPECT_EQ(Call("url_open", {SvcStr(address.c_str())}).v.real, 1) << c.what;
            EXPECT_EQ(Reports(), std::vector<std::string>{"Could not launch openUrl"}) << c.what;
            EXPECT_FALSE(std::filesystem::exists(record)) << c.what;
        }
    }
    // A file of the game whose name hides its real end behind an override.
    { std::ofstream(program / "readme\xE2\x80\xAEtxt.html") << "<p>"; }
    EXPECT_EQ(Call("url_open", {SvcStr("readme\xE2\x80\xAEtxt.html")}).v.real, 1);
    EXPECT_FALSE(std::filesystem::exists(record));
    // Letters and signs beyond ASCII (the last C1 control's neighbour U+00A0
    // among them) are addresses' own; a joiner goes escaped.
    const std::string kept = "https://example.com/caf\xC3\xA9\xC2\xA0\xE2\x82\xAC\xF0\x9F\x91\xA9%E2%80%8D\xF0\x9F\x92\xBB";
    EXPECT_EQ(Call("url_open", {SvcStr(kept.c_str())}).v.real, 0);
    EXPECT_EQ(Opened(), "1\n" + kept + "\n");
}

// A browser maps a host before it reads its labels (the IDNA mapping: fullwidth letters and hyphens,
// U+2179 as "x", the ideographic full stops as dots, after its %-escapes are decoded), so a punycode
// label spelt any of those ways is the label "xn--11b2ezcs70k", whose second letter hides a
// zero-width non-joiner. Each spelling is refused as the plain one is, by url_open and by
// execute_shell; hosts those spellings map to harmless labels still open.
TEST_F(UrlOpen, AHostIsJudgedAfterTheMappingABrowserGivesIt) {
    InitFileFunctions();
    const struct {
        const char* what;
        std::string host;
    } refused[] = {
        {"as punycode", "xn--11b2ezcs70k.com"},
        {"fullwidth", "\xEF\xBD\x98\xEF\xBD\x8E\xEF\xBC\x8D\xEF\xBC\x8D" "11b2ezcs70k.com"},
        {"fullwidth capitals", "\xEF\xBC\xB8\xEF\xBC\xAE\xEF\xBC\x8D\xEF\xBC\x8D" "11b2ezcs70k.com"},
        {"fullwidth, %-escaped", "%EF%BD%98%EF%BD%8E%EF%BC%8D%EF%BC%8D11b2ezcs70k.com"},
        {"a fullwidth hyphen alone", "xn-\xEF\xBC\x8D" "11b2ezcs70k.com"},
        {"small roman numeral ten", "\xE2\x85\xB9n--11b2ezcs70k.com"},
        {"ideographic full stop", "a\xE3\x80\x82xn--11b2ezcs70k.com"},
        {"fullwidth full stop", "a\xEF\xBC\x8Exn--11b2ezcs70k.com"},
        {"halfwidth ideographic full stop", "a\xEF\xBD\xA1xn--11b2ezcs70k.com"},
        {"ideographic full stop, %-escaped", "a%E3%80%82xn--11b2ezcs70k.com"},
    };
    for (const auto& c : refused) {
        // (url_open takes only addresses that begin "https://"; the backslashes are execute_shell's.)
        for (const std::string& address : {"https://" + c.host + "/", "https:\\\\" + c.host, "mailto:a@" + c.host}) {
            Reports().clear();
            EXPECT_EQ(Call("url_open", {SvcStr(address.c_str())}).v.real, 1) << c.what << ": " << address;
            EXPECT_EQ(Reports(), std::vector<std::string>{"Could not launch openUrl"}) << c.what;
            EXPECT_EQ(Call("execute_shell", {SvcStr(address.c_str()), SvcStr("")}).v.real, -1)
                << c.what << ": " << address;
            EXPECT_FALSE(std::filesystem::exists(record)) << c.what << ": " << address;
        }
    }
    // Hosts that map to harmless labels, which a browser opens: fullwidth letters, an ideographic
    // full stop before a label beyond ASCII, ASCII labels the mapping of name servers would not take,
    // and hosts beyond ASCII that only that mapping refuses (a browser checks no hyphens, and takes
    // symbols, emoji and dashes: the snowman is "xn--n3h.com" to it).
    const struct {
        const char* what;
        std::string host;
    } kept[] = {
        {"fullwidth letters", "\xEF\xBD\x85\xEF\xBD\x98\xEF\xBD\x81mple.com"},
        {"an ideographic full stop", "b\xC3\xBC" "cher\xE3\x80\x82" "example"},
        {"\"--\" in places 3 and 4, ASCII", "ab--cd.example"},
        {"edge hyphens, ASCII", "-a-.example"},
        {"a snowman", "\xE2\x98\x83.com"},
        {"the same as punycode", "xn--n3h.com"},
        {"an emoji", "\xF0\x9F\x8E\xAE.example"},
        {"an emoji among letters", "play\xF0\x9F\x8E\xAE" "now.example"},
        {"a hyphen (U+2010)", "a\xE2\x80\x90" "b.example"},
        {"an em dash", "a\xE2\x80\x94" "b.example"},
        {"\"--\" in places 3 and 4 beside a label beyond ASCII", "ab--c.b\xC3\xBC" "cher.example"},
        {"\"--\" in places 3 and 4 of a label beyond ASCII", "ab--\xC3\xBC.example"},
        {"a leading hyphen", "-a.b\xC3\xBC" "cher.example"},
        {"a trailing hyphen", "a-.b\xC3\xBC" "cher.example"},
        {"a leading hyphen beyond ASCII", "-\xC3\xBC.example"},
        {"a trailing hyphen beyond ASCII", "\xC3\xBC-.example"},
        {"a fullwidth leading hyphen", "\xEF\xBC\x8D\xEF\xBD\x81.example"},
    };
    for (const auto& c : kept) {
        const std::string address = "https://" + c.host + "/";
        EXPECT_EQ(Call("url_open", {SvcStr(address.c_str())}).v.real, 0) << c.what << ": " << address;
        EXPECT_EQ(Opened(), "1\n" + address + "\n") << c.what;
        EXPECT_EQ(Call("execute_shell", {SvcStr(address.c_str()), SvcStr("")}).v.real, 0) << c.what << ": " << address;
        EXPECT_EQ(Opened(), "1\n" + address + "\n") << c.what;
    }
}

// ICU's tables are those of the Unicode version it was built with, a browser's may be newer: a host
// they refuse only for code points they do not know (letters assigned since, U+1806 whose IDNA
// status changed) is judged as its punycode form is, which opens. The rest of such a host is still
// mapped and checked: a label that hides a joiner, a code point the tables refuse, a label whose
// direction breaks the rule with the new letter's direction, and an unassigned code point reserved
// as one a host would ignore are refused.
TEST_F(UrlOpen, AHostOnlyNewerTablesKnowIsJudgedAsItsPunycodeFormIs) {
    InitFileFunctions();
    const std::string todoSoftHyphen = "\xE1\xA0\x86";     // U+1806
    const std::string cjkExtensionI = "\xF0\xAE\xAF\xB0";  // U+2EBF0, Unicode 15.1
    const std::string olOnal = "\xF0\x9E\x97\x90";         // U+1E5D0, Unicode 16.0, left to right
    const std::string garay = "\xF0\x90\xB5\x90";          // U+10D50, Unicode 16.0, right to left
    const struct {
        const char* what;
        std::string host;
    } kept[] = {
        {"U+1806 between letters", "a" + todoSoftHyphen + "b.example"},
        {"U+1806 between letters beyond ASCII", "b\xC3\xBC" + todoSoftHyphen + "cher.example"},
        {"a letter of Unicode 15.1", cjkExtensionI + ".example"},
        {"a letter of Unicode 15.1 among ideographs", "\xE4\xB8\xAD" + cjkExtensionI + "\xE6\x96\x87.example"},
        {"a letter of Unicode 15.1, %-escaped", "%F0%AE%AF%B0.example"},
        {"a letter of Unicode 16.0 among capitals", "AB" + olOnal + ".example"},
        {"a right-to-left letter of Unicode 16.0 alone", garay + ".example"},
        {"new letters beside a fullwidth label", cjkExtensionI + "\xE3\x80\x82\xEF\xBD\x85\xEF\xBD\x98.example"},
    };
    for (const auto& c : kept) {
        const std::string address = "https://" + c.host + "/";
        EXPECT_EQ(Call("url_open", {SvcStr(address.c_str())}).v.real, 0) << c.what << ": " << address;
        EXPECT_EQ(Opened(), "1\n" + address + "\n") << c.what;
        EXPECT_EQ(Call("execute_shell", {SvcStr(address.c_str()), SvcStr("")}).v.real, 0) << c.what;
        EXPECT_EQ(Opened(), "1\n" + address + "\n") << c.what;
    }
    const struct {
        const char* what;
        std::string host;
    } refused[] = {
        {"beside a label hiding a zero-width non-joiner", cjkExtensionI + ".xn--11b2ezcs70k.com"},
        {"beside the same label spelt fullwidth",
         cjkExtensionI + ".\xEF\xBD\x98\xEF\xBD\x8E\xEF\xBC\x8D\xEF\xBC\x8D" "11b2ezcs70k.com"},
        {"beside an ideographic description character", cjkExtensionI + "\xE2\xBF\xB0.example"},
        {"beside U+1806, a private use character", "a" + todoSoftHyphen + "\xEE\x80\x80.example"},
        {"a right-to-left letter in a left-to-right label", "ab" + garay + ".example"},
        {"an unassigned default-ignorable code point", "a\xE2\x81\xA5" "b.example"},
    };
    for (const auto& c : refused) {
        const std::string address = "https://" + c.host + "/";
        Reports().clear();
        EXPECT_EQ(Call("url_open", {SvcStr(address.c_str())}).v.real, 1) << c.what << ": " << address;
        EXPECT_EQ(Reports(), std::vector<std::string>{"Could not launch openUrl"}) << c.what;
        EXPECT_EQ(Call("execute_shell", {SvcStr(address.c_str()), SvcStr("")}).v.real, -1) << c.what;
        EXPECT_FALSE(std::filesystem::exists(record)) << c.what << ": " << address;
    }
}

// From outside, as a game's calls reach the runner: the probe tool with the
// recording opener first on its PATH. Only the address without a line break
// reaches the opener, escaped.
TEST_F(UrlOpen, FromTheProbeAnAddressWithALineBreakReachesNoOpener) {
    const ProbeRun run = RunProbe({"url_open(\"https://example.com/a b\")", "url_open(\"https://example.com/\n--help\")",
                                   "execute_shell(\"smb://host/share\n--help\", \"\")",
                                   "url_open(\"https://example.com/\xE2\x80\xA8--help\")",
                                   "url_open(\"https://example.com/\xC2\x85x\")",
                                   "execute_shell(\"smb://host/\xE2\x80\xAE" "exe.txt\", \"\")"});
    EXPECT_EQ(ResultLines(run.output), (std::vector<std::string>{"= real 0", "= real 1", "= real -1", "= real 1",
                                                                 "= real 1", "= real -1"}))
        << run.output;
    EXPECT_EQ(Opened(), "1\nhttps://example.com/a%20b\n");
}

TEST(OpenUrlNormalise, BackslashesBecomeSlashesAndDoubledSlashesCollapseButAfterAColon) {
    EXPECT_EQ(OpenURL_Normalise("http://host//a\\b"), "http://host/a/b");
    EXPECT_EQ(OpenURL_Normalise("file:///c/x"), "file://c/x");
    EXPECT_EQ(OpenURL_Normalise("//x///y"), "/x/y");
}

class VirtualKeys : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        IO_CreateVirtualKeys();
        Register();
    }
    void TearDown() override {
        IO_FreeVirtualKeys();
        ServicesTest::TearDown();
    }
};

TEST_F(VirtualKeys, HandlesAreSlotPlusOneNewKeysAreHiddenAndBadHandlesAreReported) {
    EXPECT_EQ(Call("virtual_key_add", {SvcNum(10), SvcNum(20), SvcNum(30), SvcNum(40), SvcNum(65)}).v.real, 1);
    const IOVirtualKey& k = g_IOVirtualKeys[0];
    EXPECT_EQ(k.flags, IO_VK_IN_USE);
    EXPECT_EQ(k.x2, 40);
    EXPECT_EQ(k.y2, 60);
    EXPECT_EQ(k.key, 65);
    Call("virtual_key_show", {SvcNum(1)});
    EXPECT_EQ(k.flags, IO_VK_IN_USE | IO_VK_VISIBLE);
    Call("Quib_HideVirtualKey", {SvcNum(1)});
    EXPECT_EQ(k.flags, IO_VK_IN_USE);
    EXPECT_EQ(Call("virtual_key_add", {SvcNum(0), SvcNum(0), SvcNum(1), SvcNum(1), SvcNum(66)}).v.real, 2);
    Call("virtual_key_delete", {SvcNum(1)});
    EXPECT_EQ(Call("virtual_key_add", {SvcNum(0), SvcNum(0), SvcNum(1), SvcNum(1), SvcNum(67)}).v.real, 1);
    EXPECT_TRUE(Reports().empty());
    Call("virtual_key_show", {SvcNum(0)});
    Call("virtual_key_delete", {SvcNum(IO_VIRTUAL_KEY_SLOTS + 1)});
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Illegal virtual key handle", "Illegal virtual key handle"}));
    for (int i = 2; i < IO_VIRTUAL_KEY_SLOTS; ++i) Call("virtual_key_add", {SvcNum(0), SvcNum(0), SvcNum(1), SvcNum(1), SvcNum(1)});
    EXPECT_EQ(Call("virtual_key_add", {SvcNum(0), SvcNum(0), SvcNum(1), SvcNum(1), SvcNum(1)}).v.Kind(), VALUE_UNDEFINED);
}

TEST_F(VirtualKeys, APauseRequestLastsOneStepAndTheConsoleSaysSo) {
    Services_RequestPauseEvent();
    Services_RequestPauseEvent();
    Services_Tick();
    EXPECT_TRUE(Services_PauseEventActive());
    EXPECT_EQ(Console(), "Pause event has been registered for this frame\n");
    Services_Tick();
    EXPECT_FALSE(Services_PauseEventActive());
    EXPECT_EQ(Console(), "Pause event has been unregistered\n");
    Services_Tick();
    EXPECT_EQ(Console(), "");
}

std::string g_SwitchGame, g_SwitchFolder;
const char* RecordSwitch(const char* game, const char* folder) {
    g_SwitchGame = game;
    g_SwitchFolder = folder != nullptr ? folder : "<none>";
    return "";
}

TEST_F(VirtualKeys, PlayerRunMapsTheGameAndFolderAndHandsThemToTheShell) {
    const auto previous = g_ServicesShellSeam.requestGameSwitch.Get();
    g_ServicesShellSeam.requestGameSwitch.Set(RecordSwitch);
    g_PlayerRestarted = false;
    { std::ofstream(program / "other.win") << "x"; }
    Call("qbg_player_run", {SvcStr("other.win"), SvcStr("slot"), SvcNum(0), SvcNum(0)});
    EXPECT_EQ(g_SwitchGame, (program / "other.win").string());
    EXPECT_EQ(g_SwitchFolder, (save / "slot").string());
    Call("qbg_player_run", {SvcStr("new.win"), SvcStr("s"), SvcNum(0), SvcNum(0)});
    EXPECT_EQ(g_SwitchGame, (save / "new.win").string());  // in neither area: the save area's
    EXPECT_EQ(Call("qbg_player_restarted").v.real, 1);
    EXPECT_EQ(Text("qbg_player_launch_args"), "");
    g_ServicesShellSeam.requestGameSwitch.Set(previous);
    g_PlayerRestarted = true;
}

}  // namespace

#include "data/DS_Queue.h"
#include "data/DS_Tables.h"

namespace {

TEST(ScriptCallbackQueue, ValuesThatStartNoRecordAreDroppedAndTheQueueIsDrained) {
    EXPECT_EQ(g_ScriptCallbackQueue, -1);
    Services_RunQueuedCallbacks();  // no queue: nothing to do
    const int32_t index = g_DSQueues.Alloc();
    g_DSQueues.slots[index] = new CDS_Queue();
    CDS_Queue* queue = g_DSQueues.slots[index];
    TypedValue text = TypedValue_Undefined();
    TypedValue_SetString(text, "not an index");
    queue->Enqueue(text);
    queue->Enqueue(TypedValue_FromReal(-1));
    // A record for a script that does not exist, with two arguments.
    queue->Enqueue(TypedValue_FromReal(12345));
    queue->Enqueue(TypedValue_FromReal(2));
    queue->Enqueue(text);
    queue->Enqueue(TypedValue_FromReal(7));
    TypedValue_Free(text);
    g_ScriptCallbackQueue = index;
    Services_RunQueuedCallbacks();
    EXPECT_TRUE(queue->Empty());
    g_ScriptCallbackQueue = -1;
    delete queue;
    g_DSQueues.slots[index] = nullptr;
}

}  // namespace
