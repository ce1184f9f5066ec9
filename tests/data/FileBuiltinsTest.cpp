// The file built-ins: open-file tables and their limit, binary and text
// files over both areas, the older single-file built-ins and file names.
#include "FileBuiltinFixture.h"

#include <chrono>
#include <thread>

#include "core/Core_Seams.h"
#include "core/MemoryManager.h"
#include "core/RunSettings.h"

namespace {

using FileBuiltins = FileBuiltinTest;

// The pump hook is handed a bare function, so the count lives at namespace scope; the test that
// installs the hook zeroes it first.
int g_PumpsWhileWaiting = 0;
bool CountPumpWhileWaiting() {
    ++g_PumpsWhileWaiting;
    return true;
}

// The text of a file a program started without waiting writes (atomically,
// by a rename), once it is there; empty after 5 s.
std::string AwaitFile(const std::filesystem::path& path) {
    // Up to 1000 sleeps of 5 ms give the 5 s bound. Existence alone is enough to stop on, because
    // the writing script renames a finished file into place.
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // After a timeout this stream fails to open and its buffer yields no characters, so the result
    // is an empty text and the caller's comparison fails instead of hanging.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Removing the file makes the next wait on the same path see only a new run's output, and lets
    // a later check that the path is absent mean that nothing was started. Removing a missing file
    // is no error.
    std::filesystem::remove(path);
    return text.str();
}

}  // namespace

TEST_F(FileBuiltins, ThirtyOneFilesOpenThenTheNextFailsCleanly) {
    // Ids start at 1 and follow the order of opening. None of the files is closed here, so the
    // table is full when the 32nd open returns -1.
    for (int i = 1; i <= 31; ++i) EXPECT_EQ(Real("file_text_open_write", {Str(("t" + std::to_string(i)).c_str())}), i);
    EXPECT_EQ(Real("file_text_open_write", {Str("t32")}), -1);
    EXPECT_NE(TakeErrors().find("Cannot open another file (maximum exceeded)."), std::string::npos);
    // Binary ids are counted apart from text ids.
    WriteText(save / "b.bin", "x");
    // All 31 text files are still open at this point, yet the first binary file gets id 1.
    EXPECT_EQ(Real("file_bin_open", {Str("b.bin"), Num(0)}), 1);
    Call("file_text_close", {Num(5)});
    // Closing 5 left the only gap in a full table, so the next open must reuse that id. The files
    // still open are closed by the fixture's TearDown.
    EXPECT_EQ(Real("file_text_open_write", {Str("again")}), 5);
}

TEST_F(FileBuiltins, BinaryWriteOfAProgramFileLandsInTheSaveArea) {
    WriteText(program / "data.bin", "original");
    const double id = Real("file_bin_open", {Str("data.bin"), Num(1)});
    ASSERT_GT(id, 0);
    Call("file_bin_write_byte", {Num(id), Num(65)});
    // A byte is kept modulo 256: 257 - 256 = 1, so the file ends up as the two bytes 65 ('A') and
    // 1.
    Call("file_bin_write_byte", {Num(id), Num(257)});
    Call("file_bin_close", {Num(id)});
    EXPECT_EQ(ReadText(program / "data.bin"), "original");
    EXPECT_EQ(ReadText(save / "data.bin"), std::string("A\x01", 2));
}

TEST_F(FileBuiltins, BinaryReadSeekSizeAndErrors) {
    WriteText(save / "r.bin", "\x05\xff");
    const double id = Real("file_bin_open", {Str("r.bin"), Num(0)});
    EXPECT_EQ(Real("file_bin_size", {Num(id)}), 2);
    EXPECT_EQ(Real("file_bin_read_byte", {Num(id)}), 5);
    // The byte 0xff comes back as 255, not -1: bytes are read as unsigned.
    EXPECT_EQ(Real("file_bin_read_byte", {Num(id)}), 255);
    // Both bytes are used up, so this third read returns 0. A stored zero byte would give the same
    // number, and only the reported error tells the two apart.
    EXPECT_EQ(Real("file_bin_read_byte", {Num(id)}), 0);
    EXPECT_NE(TakeErrors().find("Error reading byte."), std::string::npos);
    // Seeking back after the failed read works: the position counts from 0, so 1 is the second
    // byte.
    Call("file_bin_seek", {Num(id), Num(1)});
    EXPECT_EQ(Real("file_bin_position", {Num(id)}), 1);
    Call("file_bin_write_byte", {Num(id), Num(1)});  // read-only: nothing happens
    Call("file_bin_close", {Num(id)});
    EXPECT_EQ(ReadText(save / "r.bin"), "\x05\xff");
    // The id was released by the first close, so closing it again is reported as an error.
    Call("file_bin_close", {Num(id)});
    EXPECT_NE(TakeErrors().find("Trying to close unopened file."), std::string::npos);
    // 40 lies beyond the 31 ids a table can give out; it is reported like an unopened file.
    Call("file_bin_size", {Num(40)});
    EXPECT_NE(TakeErrors().find("File is not opened."), std::string::npos);
    // A name that climbs out of the area with ".." is refused with -1 even when opened for
    // writing.
    EXPECT_EQ(Real("file_bin_open", {Str("../outside.bin"), Num(1)}), -1);
}

TEST_F(FileBuiltins, BinaryRewriteEmptiesTheFile) {
    WriteText(save / "w.bin", "abc");
    const double id = Real("file_bin_open", {Str("w.bin"), Num(2)});
    // The rewrite drops all of "abc" before the next byte is written. Overwriting in place would
    // leave "Zbc"; the expected file is the single byte 90, 'Z'.
    Call("file_bin_rewrite", {Num(id)});
    Call("file_bin_write_byte", {Num(id), Num(90)});
    Call("file_bin_close", {Num(id)});
    EXPECT_EQ(ReadText(save / "w.bin"), "Z");
}

TEST_F(FileBuiltins, TextReadingStopsBeforeLineEnds) {
    WriteText(program / "lines.txt", "abc\r\n1.5 def\nlast");
    const double id = Real("file_text_open_read", {Str("lines.txt")});
    ASSERT_GT(id, 0);
    // Reading a string stops in front of "\r\n" and leaves it unread, which is why eoln is 1 next
    // and readln then returns just the line end.
    EXPECT_EQ(Text("file_text_read_string", {Num(id)}), "abc");
    EXPECT_EQ(Real("file_text_eoln", {Num(id)}), 1);
    EXPECT_EQ(Text("file_text_readln", {Num(id)}), "\r\n");
    // Reading a number takes "1.5" and stops at the space, so the string read after it starts with
    // that space.
    EXPECT_EQ(Real("file_text_read_real", {Num(id)}), 1.5);
    EXPECT_EQ(Text("file_text_read_string", {Num(id)}), " def");
    Call("file_text_readln", {Num(id)});
    // The last line has no line end, so readln returns what is left, "last", and the file is then
    // at its end. One more readln gives an empty text.
    EXPECT_EQ(Text("file_text_readln", {Num(id)}), "last");
    EXPECT_EQ(Real("file_text_eof", {Num(id)}), 1);
    EXPECT_EQ(Text("file_text_readln", {Num(id)}), "");
    Call("file_text_write_string", {Num(id), Str("x")});
    EXPECT_NE(TakeErrors().find("File not opened for writing."), std::string::npos);
    Call("file_text_close", {Num(id)});
    // A missing file gives -1 and a line in the log, whereas the misuse of an open file above is
    // looked for among the captured errors.
    EXPECT_EQ(Real("file_text_open_read", {Str("absent.txt")}), -1);
    EXPECT_NE(Log().find("ERROR!!! :: Failed to open file: absent.txt"), std::string::npos);
}

TEST_F(FileBuiltins, TextWritingAndAppendingGoToTheSaveArea) {
    // The folder "out" does not exist yet; it is made on the way to writing the file.
    const double id = Real("file_text_open_write", {Str("out/w.txt")});
    Call("file_text_write_real", {Num(id), Num(1.5)});
    Call("file_text_write_string", {Num(id), Str("s")});
    Call("file_text_writeln", {Num(id)});
    EXPECT_FALSE(std::filesystem::exists(save / "out/w.txt"));  // nothing before the close
    Call("file_text_close", {Num(id)});
    // Neither argument holds a space, so the one between 1.5 and "s" comes from the built-ins. The
    // line end written is "\r\n".
    EXPECT_EQ(ReadText(save / "out/w.txt"), "1.5 s\r\n");

    // The file exists only in the program area. Appending must carry its text over to the save
    // area first, so the save copy holds both parts while the shipped file stays as it was.
    WriteText(program / "log.txt", "shipped\r\n");
    const double a = Real("file_text_open_append", {Str("log.txt")});
    Call("file_text_write_string", {Num(a), Str("more")});
    Call("file_text_close", {Num(a)});
    EXPECT_EQ(ReadText(save / "log.txt"), "shipped\r\nmore");
    EXPECT_EQ(ReadText(program / "log.txt"), "shipped\r\n");
}

TEST_F(FileBuiltins, TextFromStringIsReadAndNeverWritten) {
    const double id = Real("file_text_open_from_string", {Str("one\ntwo")});
    EXPECT_EQ(Text("file_text_read_string", {Num(id)}), "one");
    Call("file_text_readln", {Num(id)});
    EXPECT_EQ(Text("file_text_read_string", {Num(id)}), "two");
    Call("file_text_close", {Num(id)});
    EXPECT_EQ(Files(), "");
    // A number in place of the text is not converted: the open fails with -1 and the log names the
    // wrong type.
    EXPECT_EQ(Real("file_text_open_from_string", {Num(1)}), -1);
    EXPECT_NE(Log().find("ERROR!!! :: wrong type for filename"), std::string::npos);
}

TEST_F(FileBuiltins, OlderSingleFileBuiltinsUseTheAreasToo) {
    // These calls pass no id: they act on one current file, so each open has to be closed before
    // the next.
    Call("file_open_write", {Str("old.txt")});
    Call("file_write_real", {Num(2.25)});
    Call("file_writeln");
    Call("file_write_string", {Str("word")});
    Call("file_close");
    // The number is padded to ten characters with four decimals: four spaces plus "2.2500". The
    // line end is a plain "\n", unlike the "\r\n" of file_text_writeln.
    EXPECT_EQ(ReadText(save / "old.txt"), "    2.2500\nword");
    Call("file_open_read", {Str("old.txt")});
    EXPECT_EQ(Real("file_read_real"), 2.25);
    // Reading the number stops before the line end; this call steps past it so that the next read
    // starts at "word".
    Call("file_readln");
    EXPECT_EQ(Text("file_read_string"), "word");
    EXPECT_EQ(Real("file_eof"), 1);
    Call("file_close");
    Call("file_read_string");
    EXPECT_NE(TakeErrors().find("File not opened for reading."), std::string::npos);
}

TEST_F(FileBuiltins, FilesAndFolders) {
    WriteText(program / "p.txt", "p");
    WriteText(save / "s.txt", "s");
    EXPECT_EQ(Real("file_exists", {Str("p.txt")}), 1);
    EXPECT_EQ(Real("file_exists", {Str("nope.txt")}), 0);
    EXPECT_EQ(Real("file_delete", {Str("p.txt")}), 0);  // the program area is never touched
    EXPECT_TRUE(std::filesystem::exists(program / "p.txt"));
    // Copying reports success as 0 and failure as -1, while delete, rename and directory_create
    // return 1 for success. The copy lands in the save area, in a folder made for it.
    EXPECT_EQ(Real("file_copy", {Str("p.txt"), Str("copy/p2.txt")}), 0);
    EXPECT_EQ(ReadText(save / "copy/p2.txt"), "p");
    EXPECT_EQ(Real("file_copy", {Str("nope.txt"), Str("x.txt")}), -1);
    EXPECT_EQ(Real("file_rename", {Str("s.txt"), Str("t.txt")}), 1);
    EXPECT_EQ(ReadText(save / "t.txt"), "s");
    EXPECT_EQ(Real("file_delete", {Str("t.txt")}), 1);
    EXPECT_EQ(Real("directory_create", {Str("a/b")}), 1);
    EXPECT_EQ(Real("directory_exists", {Str("a/b")}), 1);
    // "a" still holds "b", so the folder is removed with its contents.
    Call("directory_destroy", {Str("a")});
    EXPECT_EQ(Real("directory_exists", {Str("a")}), 0);
    Call("directory_destroy", {Str(".")});  // never the save folder itself
    EXPECT_TRUE(std::filesystem::exists(save / "copy/p2.txt"));
    // The second argument does not change the answer: 99 and 0 give the same attributes.
    EXPECT_EQ(Real("file_attributes", {Str("p.txt"), Num(99)}), Real("file_attributes", {Str("p.txt"), Num(0)}));
}

TEST_F(FileBuiltins, FindFirstAndNextListBothAreas) {
    WriteText(program / "f/one.sav", "");
    WriteText(save / "f/two.sav", "");
    WriteText(save / "f/skip.txt", "");
    std::vector<std::string> found;
    // An empty name marks the end of the search. Names come back without the folder of the mask,
    // so "f/one.sav" is listed as "one.sav".
    for (std::string n = Text("file_find_first", {Str("f/*.sav"), Num(0)}); !n.empty(); n = Text("file_find_next"))
        found.push_back(n);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"one.sav", "two.sav"}));
    Call("file_find_close");
    EXPECT_EQ(Text("file_find_next"), "");
}

TEST_F(FileBuiltins, FileNames) {
    // Changing an extension cuts the name at its dot and appends the new text as given, so "bak"
    // on "dir/a.txt" gives "dir/abak". A name without a dot gets one added before a non-empty
    // extension: "noext.bak".
    struct Case {
        const char* function;
        const char* name;
        // Null marks a function that takes only the name; the loop then passes one argument
        // instead of two.
        const char* extension;
        const char* expected;
    } cases[] = {
        {"filename_change_ext", "dir/a.txt", ".bak", "dir/a.bak"},
        {"filename_change_ext", "dir/a.txt", "bak", "dir/abak"},
        {"filename_change_ext", "noext", "bak", "noext.bak"},
        {"filename_change_ext", "noext", "", "noext"},
        {"filename_name", "dir/sub/a.txt", nullptr, "a.txt"},
        {"filename_ext", "dir/a.tar.gz", nullptr, ".gz"},
        {"filename_path", "dir/a.txt", nullptr, "dir\\"},
        {"filename_dir", "dir/a.txt", nullptr, "dir"},
        {"filename_drive", "dir/a.txt", nullptr, ""},
    };
    for (const Case& c : cases) {
        std::vector<TypedValue> args{Str(c.name)};
        if (c.extension) args.push_back(Str(c.extension));
        EXPECT_EQ(Text(c.function, std::move(args)), c.expected) << c.function << " " << c.name;
    }
    WriteText(save / "here.txt", "");
    // A bare name of a file in the save area resolves to that folder's full path, closed with a
    // backslash like the "dir\\" above.
    EXPECT_EQ(Text("filename_path", {Str("here.txt")}), save.string() + "\\");
}

TEST_F(FileBuiltins, ParametersAndEnvironment) {
    // The built-ins read the argument list the command line's parse fills.
    for (const char* token : {"runner", "-game", "x.win"}) {
        g_Arguments[g_ArgumentCount] = static_cast<char*>(MEMORY_ALLOC(std::strlen(token) + 1));
        std::memcpy(g_Arguments[g_ArgumentCount++], token, std::strlen(token) + 1);
    }
    EXPECT_EQ(Real("parameter_count"), 3);
    // Parameters count from 0, so 1 is the second token. With three tokens, 3 is one past the end
    // and gives an empty text, as -1 does.
    EXPECT_EQ(Text("parameter_string", {Num(1)}), "-game");
    EXPECT_EQ(Text("parameter_string", {Num(3)}), "");
    EXPECT_EQ(Text("parameter_string", {Num(-1)}), "");
    RunSettings_Free();
    EXPECT_EQ(Real("parameter_count"), 0);
    setenv("SWAPEM_FILE_TEST", "value", 1);
    EXPECT_EQ(Text("environment_get_variable", {Str("SWAPEM_FILE_TEST")}), "value");
}

TEST_F(FileBuiltins, ProgramsRunWithoutAShell) {
    // The argument text is split into words: the ';' reaches the program as a word, no shell runs it.
    EXPECT_EQ(Real("execute_program", {Str("/bin/sh"), Str("-c \"echo x > made.txt\" ; touch injected.txt"), Num(1)}), 0);
    // The quotes keep "echo x > made.txt" one word, the script sh runs; the words after it only
    // become that script's parameters. The file appears in the program area, the working folder of
    // the started program.
    EXPECT_TRUE(std::filesystem::exists(program / "made.txt"));
    EXPECT_FALSE(std::filesystem::exists(program / "injected.txt"));
    EXPECT_EQ(Real("execute_program", {Str("/no/such/program"), Str(""), Num(1)}), -1);
    EXPECT_NE(Log().find("Cannot execute /no/such/program"), std::string::npos);
}

TEST_F(FileBuiltins, WaitingForAProgramKeepsTheWindowAnswering) {
    // The hook is global, so the previous one is kept and put back before the checks that follow.
    const auto previous = g_CoreSeam.pumpMessages.Get();
    g_CoreSeam.pumpMessages.Set(CountPumpWhileWaiting);
    g_PumpsWhileWaiting = 0;
    EXPECT_EQ(Real("execute_program", {Str("/bin/sh"), Str("-c \"sleep 0.4; echo x > late.txt\""), Num(1)}), 0);
    g_CoreSeam.pumpMessages.Set(previous);
    // The call came back only after the program ended, and the window was served meanwhile.
    EXPECT_TRUE(std::filesystem::exists(program / "late.txt"));
    EXPECT_GE(g_PumpsWhileWaiting, 2);
}

TEST_F(FileBuiltins, ShellOpensDocumentsThroughTheDesktopsOpenerAndRunsPrograms) {
    // A stand-in opener first on PATH records the arguments it was given.
    const std::filesystem::path bin = root / "bin";
    std::filesystem::create_directories(bin);
    const std::string opened = (root / "opened").string();
    // The script writes to a ".tmp" name and moves it into place, so AwaitFile cannot read half an
    // answer.
    WriteText(bin / "xdg-open",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened + ".tmp'\nmv '" + opened + ".tmp' '" + opened + "'\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    // The name doubles as a probe: if a shell ever saw it, "touch x.png" would create the file
    // whose absence is checked after the loop.
    WriteText(program / "my pic; touch x.png", "picture");
    WriteText(program / "-rf.txt", "notes");
    std::filesystem::create_directories(program / "docs");
    struct Case {
        std::string target;
        std::string given;  // what the opener received, one argument a line
    } cases[] = {
        {"my pic; touch x.png", "my pic; touch x.png\n"},  // one argument, no shell
        {(program / "docs").string(), (program / "docs").string() + "\n"},
        {"-rf.txt", "./-rf.txt\n"},  // never read as an option
        {"http://example.com//a\\b", "http://example.com/a/b\n"},
        {"http://example.com/a b", "http://example.com/a%20b\n"},
        {"smb://host/share", "smb://host/share\n"},  // any scheme is the opener's to judge
        {"smb://host/caf\xC3\xA9", "smb://host/caf\xC3\xA9\n"},  // letters beyond ASCII as they are
    };
    for (const Case& c : cases) {
        // The call returns without waiting for the opener, hence AwaitFile. "--ignored" appears in
        // no expected text: parameters are not passed on with a document.
        EXPECT_EQ(Real("execute_shell", {Str(c.target.c_str()), Str("--ignored")}), 0) << c.target;
        EXPECT_EQ(AwaitFile(opened), c.given) << c.target;
    }
    EXPECT_FALSE(std::filesystem::exists(program / "x.png"));
    // What the opener would read as an option, or a text with a line break in it, is not handed over;
    // nor a line or paragraph separator, a C1 control, a mark or override of text direction (a
    // document that shows another end than it has) or bytes that are not UTF-8.
    WriteText(program / "photo\xE2\x80\xAEgnp.txt", "notes");
    // Some literals are split, as in "\xA9" "b", because a hex escape takes every hex digit that
    // follows and would swallow the letter.
    for (const char* refused : {"-x:y", "smb://host/share\n--help", "file:///tmp/a\rb", "smb://host/a\xE2\x80\xA8--help",
                                "smb://host/a\xE2\x80\xA9" "b", "smb://host/a\xC2\x85" "b", "photo\xE2\x80\xAEgnp.txt",
                                "smb://host/\xE2\x81\xA6" "a", "smb://host/\xE2\x80\x8F" "a", "smb://host/\xFF",
                                "smb://host/\xC0\xAF"}) {
        EXPECT_EQ(Real("execute_shell", {Str(refused), Str("")}), -1) << refused;
        EXPECT_FALSE(std::filesystem::exists(opened)) << refused;
    }

    // A host hiding an invisible character behind an escape is refused however the address is spelt
    // for a browser; the same host spelt plainly still opens.
    for (const char* refused : {"https:exa%E2%80%8Bmple.com", "https:/exa%E2%80%8Bmple.com/a",
                                "https:\\\\exa%E2%80%8Bmple.com", "https://exa%E2%80%8Bmple.com\\@good.com",
                                " https://exa%E2%80%8Bmple.com/"}) {
        EXPECT_EQ(Real("execute_shell", {Str(refused), Str("")}), -1) << refused;
        EXPECT_FALSE(std::filesystem::exists(opened)) << refused;
    }
    EXPECT_EQ(Real("execute_shell", {Str("https:example.com"), Str("")}), 0);
    EXPECT_EQ(AwaitFile(opened), "https:example.com\n");

    // A program of the current folder runs with the parameters split into words.
    const std::string ran = (root / "ran").string();
    WriteText(program / "tool.sh",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + ran + ".tmp'\nmv '" + ran + ".tmp' '" + ran + "'\n");
    std::filesystem::permissions(program / "tool.sh", std::filesystem::perms::owner_all);
    EXPECT_EQ(Real("execute_shell", {Str("tool.sh"), Str("a \"b c\"")}), 0);
    // The quotes group words and are dropped: the parameters a "b c" reach the script as two
    // arguments, printed one a line.
    EXPECT_EQ(AwaitFile(ran), "a\nb c\n");
    EXPECT_FALSE(std::filesystem::exists(opened));

    // Nothing to open with: -1 and the line.
    setenv("PATH", (root / "empty").c_str(), 1);
    EXPECT_EQ(Real("execute_shell", {Str("-rf.txt"), Str("")}), -1);
    // PATH belongs to the whole process, so it is restored before the last check.
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_NE(Log().find("Cannot execute -rf.txt"), std::string::npos) << Log();
}

TEST_F(FileBuiltins, GroupRegistersItsSeventyThreeNamesInOrder) {
    // Starting from an empty registry makes an index equal to the position within this group.
    Function_Clear();
    InitFileFunctions();
    ASSERT_EQ(Function_Count(), 73);
    auto nameAt = [](int32_t i) {
        const char* name = nullptr;
        TBuiltinFunction function = nullptr;
        int32_t count = 0;
        uint8_t flag = 0;
        Function_GetInfo(i, &name, &function, &count, &flag);
        return std::make_pair(std::string(name), count);
    };
    EXPECT_EQ(nameAt(0), std::make_pair(std::string("file_bin_open"), 2));
    EXPECT_EQ(nameAt(53), std::make_pair(std::string("environment_get_variable"), 1));
    EXPECT_EQ(nameAt(54), std::make_pair(std::string("ini_open_from_string"), 1));
    EXPECT_EQ(nameAt(65), std::make_pair(std::string("http_post_string"), 2));
    EXPECT_EQ(nameAt(69), std::make_pair(std::string("json_encode"), 1));
    EXPECT_EQ(nameAt(72), std::make_pair(std::string("load_csv"), 1));
    // With the registry left empty, the next fixture's SetUp finds none of its probe names and
    // registers the three groups again.
    Function_Clear();
}
