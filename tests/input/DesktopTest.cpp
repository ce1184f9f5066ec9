// Desktop services: the clipboard (SDL's, through the offscreen video driver), program priority as nice
// values, opening addresses with the desktop's opener (a recording xdg-open first on PATH) and the
// user's language.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/Builtin_Order.h"
#include "core/BuiltinTestSupport.h"
#include "core/Function.h"
#include "input/Function_Input.h"
#include "platform/system/Platform_Language.h"
#include "platform/system/Platform_Process.h"
#include "platform/system/Platform_UrlHost.h"
#include "platform/window/Platform_Window.h"
#include "support/BuiltinLookup.h"

namespace {

using namespace builtin_test;

struct Answer {
    int kind;
    double real;
    std::string text;
};

Answer CallBuiltin(const char* name, std::initializer_list<TypedValue> values) {
    const FoundBuiltin builtin = FindBuiltin(name);
    ArgList args(values);
    EXPECT_EQ(builtin.argumentCount, args.size()) << name;
    EXPECT_EQ(builtin.flag, 0) << name;
    Result r;
    Call(r, builtin.function, args);
    const bool text = r.value.Kind() == VALUE_STRING;
    return {int(r.value.Kind()), text ? 0.0 : r.value.real, text ? TypedValue_GetText(r.value) : ""};
}

class Desktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Function_Clear();
        InitKSLFunctions();
    }
};

TEST_F(Desktop, ClipboardRoundTripAndEmptying) {
    ASSERT_TRUE(PlatformWindow_InitVideo());
    CallBuiltin("clipboard_set_text", {Str("Swap'em ✓")});
    EXPECT_EQ(CallBuiltin("clipboard_has_text", {}).real, 1.0);
    const Answer text = CallBuiltin("clipboard_get_text", {});
    EXPECT_EQ(text.kind, VALUE_STRING);
    EXPECT_EQ(text.text, "Swap'em ✓");
    // A value that is not a text changes nothing; an empty text empties the clipboard.
    CallBuiltin("clipboard_set_text", {Real(5)});
    EXPECT_EQ(CallBuiltin("clipboard_has_text", {}).real, 1.0);
    CallBuiltin("clipboard_set_text", {Str("")});
    EXPECT_EQ(CallBuiltin("clipboard_has_text", {}).real, 0.0);
    const Answer empty = CallBuiltin("clipboard_get_text", {});
    EXPECT_EQ(empty.kind, VALUE_STRING);
    EXPECT_EQ(empty.text, "");
}

TEST_F(Desktop, PrioritiesAreNiceValuesNeverRealTime) {
    const struct {
        int32_t priority;
        int nice;
    } cases[] = {{3, -10}, {2, -5}, {1, -2}, {0, 0}, {7, 0}, {-1, 2}, {-2, 5}, {-3, 19}, {-4, 0}};
    for (const auto& c : cases) EXPECT_EQ(Desktop_PriorityNice(c.priority), c.nice) << c.priority;
    // Lowering priority cannot be undone without privilege: done in a child process.
    EXPECT_EXIT(
        {
            CallBuiltin("set_program_priority", {Real(-3)});
            std::_Exit(Platform_GetNice() == 19 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class UrlOpening : public ::testing::Test {
protected:
    std::filesystem::path folder;
    std::string oldPath;
    void SetUp() override {
        char pattern[] = "/tmp/url_open_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Records its arguments one a line; the file appears complete (renamed into place).
        std::ofstream script(folder / "xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (folder / "argv.tmp").string()
               << "\"\nmv \"" << (folder / "argv.tmp").string() << "\" \"" << (folder / "argv").string() << "\"\n";
        script.close();
        std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        std::filesystem::remove_all(folder);
    }
    std::string RecordedArguments() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(folder / "argv") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(folder / "argv");
        std::stringstream s;
        s << in.rdbuf();
        std::filesystem::remove(folder / "argv");
        return s.str();
    }
};

TEST_F(UrlOpening, OpenerGetsTheTidiedAddressAsItsOneArgument) {
    // Quotes, semicolons and $() reach the opener as text: no shell reads the address.
    ASSERT_TRUE(Platform_OpenUrl("https://example.org//a\\b//c?q=\"x\";$(touch pwned)"));
    EXPECT_EQ(RecordedArguments(), "https://example.org/a/b/c?q=%22x%22;$(touch%20pwned)\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    ASSERT_TRUE(Platform_OpenUrl("mailto:someone@example.org"));
    EXPECT_EQ(RecordedArguments(), "mailto:someone@example.org\n");
}

TEST_F(UrlOpening, OnlyWebAndMailAddressesOpen) {
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "ftp://host/x", "",
                                "https://x/\n--help", "mailto:a@b\r\nBcc: c@d", "http://x/\x7f",
                                "https://x/\xE2\x80\xA8--help", "https://x/\xC2\x9B", "https://x/\xE2\x80\xAE" "fdp.exe",
                                "https://x/\xC3"})
        EXPECT_FALSE(Platform_OpenUrl(refused)) << refused;
    // Nor does anything handed to the opener as it is that it could read as an
    // option or that holds a control character (C1 ones too), a line separator, a mark of text
    // direction or bytes that are not UTF-8.
    for (const char* refused : {"-x:y", "--help", "smb://host/share\n--help", "file:///tmp/a\tb", "",
                                "smb://host/share\xE2\x80\xA9--help", "file:///tmp/\xC2\x85", "file:///tmp/\xE2\x81\xA7" "a",
                                "file:///tmp/\xED\xBF\xBF"})
        EXPECT_FALSE(Platform_OpenWithDesktop(refused)) << refused;
    EXPECT_FALSE(Platform_OpenUrl(nullptr));
    EXPECT_FALSE(std::filesystem::exists(folder / "argv"));
}

// Every format character (Unicode category Cf) and every noncharacter is
// refused as the control characters are, on every road to another program:
// the opener of addresses and of anything else, the shell's open (whichever
// way it goes) and a program started, in a path, a host (as it stands, %XX
// escaped, or inside a punycode label) or a mail address's host. Escapes
// outside a host stay escapes, and a host of letters beyond ASCII, plain or
// as punycode, opens.
TEST_F(UrlOpening, FormatCharactersAndNoncharactersAreRefusedOnEveryRoad) {
    const struct {
        const char* what;
        const char* utf8;
        const char* escaped;
    } refused[] = {
        {"zero-width space", "\xE2\x80\x8B", "%E2%80%8B"},
        {"zero-width non-joiner", "\xE2\x80\x8C", "%e2%80%8c"},
        {"zero-width joiner", "\xE2\x80\x8D", "%E2%80%8D"},
        {"word joiner", "\xE2\x81\xA0", "%E2%81%A0"},
        {"invisible times", "\xE2\x81\xA2", "%E2%81%A2"},
        {"byte order mark", "\xEF\xBB\xBF", "%EF%BB%BF"},
        {"soft hyphen", "\xC2\xAD", "%C2%AD"},
        {"Mongolian vowel separator", "\xE1\xA0\x8E", "%E1%A0%8E"},
        {"Arabic number sign", "\xD8\x80", "%D8%80"},
        {"interlinear annotation anchor", "\xEF\xBF\xB9", "%EF%BF%B9"},
        {"language tag", "\xF3\xA0\x80\x81", "%F3%A0%80%81"},
        {"tag letter A", "\xF3\xA0\x81\x81", "%F3%A0%81%81"},
        {"cancel tag", "\xF3\xA0\x81\xBF", "%F3%A0%81%BF"},
        {"shorthand format letter overlap", "\xF0\x9B\xB2\xA0", "%F0%9B%B2%A0"},
        {"musical symbol begin beam", "\xF0\x9D\x85\xB3", "%F0%9D%85%B3"},
        {"first noncharacter of U+FDD0..U+FDEF", "\xEF\xB7\x90", "%EF%B7%90"},
        {"last noncharacter of U+FDD0..U+FDEF", "\xEF\xB7\xAF", "%EF%B7%AF"},
        {"U+FFFE", "\xEF\xBF\xBE", "%EF%BF%BE"},
        {"U+FFFF", "\xEF\xBF\xBF", "%EF%BF%BF"},
        {"U+1FFFE", "\xF0\x9F\xBF\xBE", "%F0%9F%BF%BE"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "%F4%8F%BF%BF"},
        {"a line feed escaped in a host", "\n", "%0A"},
    };
    const std::string program = (folder / "xdg-open").string();
    for (const auto& c : refused) {
        const std::string u = c.utf8, e = c.escaped;
        for (const std::string& address :
             {"https://example.com/a" + u + "b", "https://exa" + u + "mple.com/", "https://exa" + e + "mple.com/",
              "http://user@exa" + e + "mple.com:8080/", "mailto:a@example.org,b@exa" + e + "mple.com?subject=hi"}) {
            if (u == "\n" && address.find(u) != std::string::npos) continue;  // refused as a control already
            EXPECT_FALSE(Platform_OpenUrl(address.c_str())) << c.what << ": " << address;
            EXPECT_FALSE(Platform_ShellOpen(address.c_str(), nullptr)) << c.what << ": " << address;
        }
        EXPECT_FALSE(Platform_OpenWithDesktop(("smb://host/share" + u).c_str())) << c.what;
        EXPECT_FALSE(Platform_OpenWithDesktop(("smb://ho" + e + "st/share").c_str())) << c.what;
        EXPECT_FALSE(Platform_ShellOpen(program.c_str(), ("a" + u).c_str())) << c.what;
        EXPECT_FALSE(Platform_RunProgram(program.c_str(), ("a" + u + "b").c_str(), true)) << c.what;
        EXPECT_FALSE(Platform_RunProgram((program + u).c_str(), "a", true)) << c.what;
    }
    // Hosts whose punycode labels hide them: exa<U+200B>mple, pay<U+00AD>pal, <U+202E>example,
    // exa<tag A>mple, exa<U+FDD0>mple, goo<U+200D>gle; and labels that do not decode.
    for (const char* host : {"xn--example-2z6c", "xn--paypal-dja", "XN--EXAMPLE-Z76C", "www.xn--example-5p501d",
                             "xn--example-rr73b", "xn--google-rf0c", "xn--abc-999999999999", "xn--b\xC3\xBC" "cher",
                             "xn--ab!c"})
        EXPECT_FALSE(Platform_OpenUrl(("https://" + std::string(host) + "/").c_str())) << host;
    EXPECT_FALSE(std::filesystem::exists(folder / "argv"));

    // What stays: an escape outside a host (a mail's line break, a joiner in a path), and a host of
    // letters beyond ASCII, as it is or as punycode.
    for (const char* kept : {"mailto:a@example.org?body=one%0Atwo", "https://example.com/a%E2%80%8Bb",
                             "https://b\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example/",
                             "https://[::1]:8080/x", "https://user:p%40ss@example.com/"}) {
        ASSERT_TRUE(Platform_OpenUrl(kept)) << kept;
        EXPECT_EQ(RecordedArguments(), std::string(kept) + "\n");
    }
    ASSERT_TRUE(Platform_RunProgram(program.c_str(), "plain", true));
    EXPECT_EQ(RecordedArguments(), "plain\n");
}

// A browser reads a web address loosely: blanks around it dropped, any number of slashes or backslashes
// after the scheme, a backslash ending the host, the user's part running to the last '@' before that.
// However the address is spelt, the host that would be opened is the one judged, on every road.
TEST_F(UrlOpening, AHostIsJudgedAsABrowserReadsItHoweverTheAddressIsSpelt) {
    const std::string hidden = "exa%E2%80%8Bmple.com";  // a zero-width space in the host
    for (const std::string& address :
         {"https:" + hidden + "/", "https:/" + hidden + "/", "https:\\\\" + hidden + "/", "https:\\" + hidden,
          "https:///" + hidden, "https:/\\/" + hidden + "/a", "https://" + hidden + "\\@good.com/",
          "https://" + hidden + "\\x@good.com", " https://" + hidden + "/", "  https:" + hidden + " ",
          "HTTPS:" + hidden, "http:" + hidden + ":8080/", "http:user:pw@" + hidden + "/", "wss:" + hidden,
          "ftp:\\\\" + hidden + "\\f", "file:\\\\" + hidden + "\\share", "file:/\\" + hidden + "/share",
          std::string("https:\\\\xn--example-2z6c/")}) {
        EXPECT_FALSE(Platform_ShellOpen(address.c_str(), nullptr)) << address;
        EXPECT_FALSE(Platform_OpenWithDesktop(address.c_str())) << address;
        EXPECT_FALSE(Platform_OpenUrl(address.c_str())) << address;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "argv"));

    // Ordinary addresses, spelt either way, still open; those the web road does not take go to the
    // opener as they are. Text after the host (a path, a query, a fragment, a user part before it)
    // is not the host.
    const struct {
        std::string target;
        std::string given;
    } kept[] = {
        {"https:example.org/a", "https:example.org/a"},
        {" https://example.org/", " https://example.org/"},
        {"https:\\\\example.org\\a", "https://example.org/a"},
        {"https://example.org\\@good.com/", "https://example.org/@good.com/"},
        {"https:b\xC3\xBC" "cher.example", "https:b\xC3\xBC" "cher.example"},
        {"https://example.org/" + hidden, "https://example.org/" + hidden},
        {"https://example.org?q=" + hidden + "@x", "https://example.org?q=" + hidden + "@x"},
        {"https://example.org#" + hidden, "https://example.org#" + hidden},
        {"https://" + hidden + "@example.org/", "https://" + hidden + "@example.org/"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"smb:" + hidden, "smb:" + hidden},  // no host without "//" outside the web schemes
        {"file:/" + hidden + "/x", "file:/" + hidden + "/x"},
    };
    for (const auto& c : kept) {
        ASSERT_TRUE(Platform_ShellOpen(c.target.c_str(), nullptr)) << c.target;
        EXPECT_EQ(RecordedArguments(), c.given + "\n") << c.target;
    }
}

// The hosts an address names, read as a browser reads them.
TEST(AddressHosts, TheHostIsReadAsABrowserReadsIt) {
    using Hosts = std::vector<std::string>;
    const struct {
        const char* address;
        Hosts hosts;
    } cases[] = {
        {"https://example.org/a", {"example.org"}},
        {"\x01 https:\\/\\example.org\t\n\\a ", {"example.org"}},
        {"HtTp:ex%41mple.org:80", {"exAmple.org"}},
        {"https://a@b@exa\nmple.org\\@c/", {"example.org"}},
        {"https://u%40v@[::1]:8080/", {"[::1]"}},
        {"https:", {""}},
        {"file:\\/server\\share", {"server"}},
        {"file:/server/share", {}},
        {"smb://u@server:445/share", {"server"}},
        {"smb:\\\\server\\share", {}},
        {"mailto:a@one.org,b%40two.org?cc=c@three.org", {"one.org", "two.org"}},
        {"C:\\games\\x.html", {}},
        {"notes.txt", {}},
        {"1http://example.org", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform_AddressHosts(c.address), c.hosts) << c.address;
}

// A process that has ended but is not reaped yet (a zombie) no longer runs: the
// folders and files it left are a later run's to sweep.
TEST(ProcessLiveness, ARunningProcessRunsAnEndedOneNotEvenBeforeItIsReaped) {
    const pid_t sleeper = fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        pause();
        std::_Exit(0);
    }
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) std::_Exit(0);
    // Until the ended child shows as a zombie.
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(ended) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        if (text.find(") Z") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Platform_ProcessRuns(sleeper));
    EXPECT_TRUE(Platform_ProcessRuns(getpid()));
    EXPECT_TRUE(Platform_ProcessRuns(1));  // another user's, or one this process may not signal
    EXPECT_FALSE(Platform_ProcessRuns(ended));
    kill(sleeper, SIGKILL);
    int status = 0;
    waitpid(sleeper, &status, 0);
    waitpid(ended, &status, 0);
    EXPECT_FALSE(Platform_ProcessRuns(ended));
    EXPECT_FALSE(Platform_ProcessRuns(0));
}

TEST(UrlTidying, DoubledSlashesCollapseExceptAfterAColon) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://host//path///x", "http://host/path/x"},
        {"http:\\\\host\\a", "http://host/a"},
        {"file:///x", "file://x"},
        {"//start", "/start"},
        {"https://h/a://b//c", "https://h/a://b/c"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform_NormaliseUrl(c.in), c.out) << c.in;
}

TEST(Language, LocaleNamesTheLanguageCode) {
    const char* saved[3];
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string keep[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = std::getenv(names[i]);
        if (saved[i]) keep[i] = saved[i];
        unsetenv(names[i]);
    }
    const struct {
        const char* lang;
        const char* code;
    } cases[] = {{"da_DK.UTF-8", "da"}, {"ru_RU.UTF-8", "ru"}, {"nb_NO", "no"}, {"C", "--"}, {"xx_YY", "--"}};
    for (const auto& c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(Platform_GetLanguage(), c.code) << c.lang;
    }
    setenv("LC_ALL", "da_DK.UTF-8", 1);
    setenv("LANG", "en_GB.UTF-8", 1);
    EXPECT_EQ(Platform_GetLanguage(), "da");
    // The game asks through its built-in.
    Function_Clear();
    InitKSLFunctions();
    const Answer language = CallBuiltin("os_get_language", {});
    EXPECT_EQ(language.kind, VALUE_STRING);
    EXPECT_EQ(language.text, "da");
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) setenv(names[i], keep[i].c_str(), 1);
        else unsetenv(names[i]);
    }
}

}  // namespace
