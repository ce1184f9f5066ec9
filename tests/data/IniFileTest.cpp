// Ini files: the parsing rules, lookups of repeated names, the text form and
// when a file is written back.
#include "FileBuiltinFixture.h"
#include "data/IniFile.h"

namespace {

// The caller owns the returned ini and must delete it. The text is handed over as a C string
// without a length, so the loader has to stop at the terminating NUL by itself.
IniFile* FromText(const std::string& text) {
    auto* ini = new IniFile();
    ini->LoadFromString(text.c_str());
    return ini;
}

// Flush hands its caller a buffer from the MemoryManager. The text is copied out first and the
// buffer then goes back through MemoryManager::Free, not delete. The ini stays owned by the caller
// and can be flushed again.
std::string FlushText(IniFile* ini) {
    char* text = ini->Flush();
    std::string s = text;
    MemoryManager::Free(text);
    return s;
}

class IniTest : public FileBuiltinTest {
protected:
    // Several tests end with an ini still open, for example after ini_open_from_string. It is
    // closed here, before the fixture's own teardown, so that a test which needs nothing open does
    // not depend on the one run before it.
    void TearDown() override {
        Ini_CloseWithoutWriting();
        FileBuiltinTest::TearDown();
    }
};

}  // namespace

TEST_F(IniTest, ValuesFollowTheQuotingAndCommentRules) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* expected;  // nullptr: the key is missing
    } cases[] = {
        {"[s]\nx=1 ; note\n", "s", "x", "1"},
        {"[s]\ny = \"two words\"   tail\nz=3\n", "s", "y", "two words"},
        {"[s]\ny = \"two words\"   tail\nz=3\n", "s", "z", "3"},
        {"[s]\nq='it''s'\n", "s", "q", "it"},
        {"[s]\nd=\nnext=2\n", "s", "d", nullptr},   // '=' ends its line: dropped
        {"[s]\nd=\nnext=2\n", "s", "next", "2"},
        {"[s]\nlast=", "s", "last", ""},             // '=' ends the text: empty value
        {"[ spaced ]\nk=v\n", " spaced ", "k", "v"},
        {"[ spaced ]\nk=v\n", "spaced", "k", nullptr},
        {"[s]\r\n# comment\r\nk=crlf\r\n", "s", "k", "crlf"},
        {"[s]\n; comment\nk=lf\n", "s", "k", "lf"},
        {"[s]\nk = v\t \t\n", "s", "k", "v"},
        {"[s]\nk=\"open quote\n", "s", "k", "open quote"},
        {"\xEF\xBB\xBF[s]\nk=bom\n", "s", "k", "bom"},
        {"stray=1\n[s]\nk=v\n", "s", "stray", nullptr},
        {"[s]\nk=1\n[s]\nj=2\n", "s", "k", nullptr},  // the later copy hides the earlier
        {"[s]\nk=1\n[s]\nj=2\n", "s", "j", "2"},
    };
    for (const Case& c : cases) {
        IniFile* ini = FromText(c.text);
        const IniKey* key = ini->FindKey(c.section, c.key);
        // The pointer is tested, not the text: the expected "" of "last=" takes this branch, where
        // the key must exist with an empty value, while nullptr demands that there is no key at
        // all.
        if (c.expected) {
            ASSERT_NE(key, nullptr) << c.text;
            EXPECT_EQ(key->value, c.expected) << c.text;
        } else {
            EXPECT_EQ(key, nullptr) << c.text;
        }
        delete ini;
    }
}

TEST_F(IniTest, DamagedTextNeverReadsPastItsEnd) {
    // Each of these stops somewhere odd: inside a section name, a key, a quote.
    const char* texts[] = {"[", "[unclosed\nk=v", "[s]\nkey without equals", "[s]\nk=\"", "[s]\n=", "\0\0[s]", "[s]k"};
    // No lookup is checked in this loop. A text passes when loading, flushing and deleting it all
    // finish; the flush matters because it walks whatever the parser kept from the damaged text.
    for (const char* text : texts) {
        IniFile* ini = FromText(text);
        MemoryManager::Free(ini->Flush());
        delete ini;
    }
    // Damage at the end must not cost what was parsed before it: [s] and its key stay although the
    // last section name is never closed.
    IniFile* ini = FromText("[s]\nk=v\n[broken");
    EXPECT_NE(ini->FindKey("s", "k"), nullptr);
    delete ini;
}

TEST_F(IniTest, RepeatedKeyReadsTheLaterValueAndWritesBackOnce) {
    IniFile* ini = FromText("[s]\nk=1\nk=2\n");
    // The default 0 differs from both copies, so a failure tells which went wrong: 0 means the key
    // was lost, 1 that the earlier copy won.
    EXPECT_EQ(ini->ReadInt("s", "k", 0), 2);
    // Written back reversed, the hidden copy would read as the value next time.
    EXPECT_EQ(FlushText(ini), "[s]\r\nk=\"2\"\r\n");
    delete ini;
}

TEST_F(IniTest, WhatIsWrittenReadsBackTheSame) {
    // Each written text is read again and must give the lookups it was made from.
    struct Case {
        const char* name;
        const char* text;
        const char* section;
        const char* key;
        const char* value;     // written before the flush
        // Differs from value where the written form cannot carry all of it: the text ends at the
        // first quote or line break, so say"hi" now comes back as say.
        const char* expected;  // read after the reload
        const char* neighbour; // a key of the same section that must survive, or nullptr
    } cases[] = {
        {"two sections of one name", "[a]\n[a]\n", "a", "b", "c", "c", nullptr},
        {"key in the hidden copy", "[a]\nb=old\n[a]\nx=1\n", "a", "b", "new", "new", "x"},
        {"value with a quote", "[s]\nnext=2\n", "s", "k", "say\"hi\" now", "say", "next"},
        {"value with a line break", "[s]\nnext=2\n", "s", "k", "one\r\ntwo=3", "one", "next"},
        {"value with a line feed", "[s]\nnext=2\n", "s", "k", "one\n", "one", "next"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile* ini = FromText(c.text);
        // In the hidden-copy case a lookup cannot see b=old before this write, since the later [a]
        // holds only x. The new value has to end up where a reload finds it, beside x.
        ASSERT_TRUE(ini->WriteKey(c.section, c.key, c.value));
        const std::string written = FlushText(ini);
        delete ini;
        IniFile* back = FromText(written);
        // LOST is no case's expected value, so a key that went missing cannot pass for one that
        // was read.
        EXPECT_STREQ(back->ReadString(c.section, c.key, "LOST"), c.expected) << written;
        if (c.neighbour != nullptr) {
            EXPECT_NE(back->FindKey(c.section, c.neighbour), nullptr) << written;
        }
        // With the value one\r\ntwo=3, a line break written as it stands would put two=3 on a line
        // of its own, and the reload would take it for a key.
        EXPECT_EQ(back->FindKey(c.section, "two"), nullptr) << written;  // no key made from a value
        // Written again (in the reverse order), it still reads the same.
        const std::string again = FlushText(back);
        delete back;
        IniFile* third = FromText(again);
        EXPECT_STREQ(third->ReadString(c.section, c.key, "LOST"), c.expected) << again;
        delete third;
    }
}

TEST_F(IniTest, DuplicateSectionFileKeepsAWrittenKeyThroughCloseAndOpen) {
    // The reproducer of the fault: the write went to one copy, the flush wrote the other last.
    WriteText(save / "dup.ini", ReadText(std::filesystem::path(SWAPEM_SOURCE_DIR) / "tests/data/inputs" /
                                         "T1-ini-duplicate-section-loses-written-key.txt")
                                    .substr(1));  // the first byte chose the text kind of the fuzzer that found it
    Real("ini_open", {Str("dup.ini")});
    Call("ini_write_string", {Str("a"), Str("b"), Str("c")});
    // Closing writes the changed ini to disk. The second ini_open has only that file to read from,
    // so the last check covers the written text and not what was in memory.
    Call("ini_close");
    Real("ini_open", {Str("dup.ini")});
    EXPECT_EQ(Text("ini_read_string", {Str("a"), Str("b"), Str("LOST")}), "c");
}

TEST_F(IniTest, FileIsWrittenOnlyAfterAChangeWithTheLaterSectionFirst) {
    WriteText(save / "two.ini", "[a]\nx=1\n[b]\ny=2\n");
    const auto before = std::filesystem::last_write_time(save / "two.ini");
    Real("ini_open", {Str("two.ini")});
    // The close returns the flushed text even though nothing changed and the file is left alone.
    EXPECT_EQ(Text("ini_close"), "[b]\r\ny=\"2\"\r\n[a]\r\nx=\"1\"\r\n");
    // A rewrite would show here even if the file time were too coarse to move: the flushed form
    // has \r\n line ends, quoted values and [b] before [a].
    EXPECT_EQ(ReadText(save / "two.ini"), "[a]\nx=1\n[b]\ny=2\n");
    EXPECT_EQ(std::filesystem::last_write_time(save / "two.ini"), before);

    Real("ini_open", {Str("two.ini")});
    Real("ini_write_real", {Str("a"), Str("half"), Num(0.5)});
    Call("ini_close");
    // Keys are reversed like sections: half was added after x, so it comes first. The real 0.5 is
    // stored as text with six decimals.
    EXPECT_EQ(ReadText(save / "two.ini"), "[b]\r\ny=\"2\"\r\n[a]\r\nhalf=\"0.500000\"\r\nx=\"1\"\r\n");
}

TEST_F(IniTest, ProgramAreaFileIsReadAndWrittenToTheSaveArea) {
    WriteText(program / "settings.ini", "[Game]\nlevel=3\n");
    IniOpenDirect("settings.ini");
    EXPECT_EQ(IniReadRealDirect("Game", "level", 0), 3);
    EXPECT_EQ(IniReadRealDirect("Game", "missing", 7.5), 7.5);
    IniWriteRealDirect("Game", "level", 4);
    Call("ini_close");
    // The change goes to a new file in the save area, and the program's copy must keep its old
    // level and line ends.
    EXPECT_EQ(ReadText(program / "settings.ini"), "[Game]\nlevel=3\n");
    EXPECT_EQ(ReadText(save / "settings.ini"), "[Game]\r\nlevel=\"4.000000\"\r\n");
}

TEST_F(IniTest, FlushCommandWritesAtOnceAndStoresNothing) {
    Real("ini_open", {Str("stats.ini")});
    Real("ini_write_string", {Str("s"), Str("k"), Str("v")});
    EXPECT_FALSE(std::filesystem::exists(save / "stats.ini"));
    // This section, key and value together act as a command: the pending change reaches the disk
    // while the ini stays open.
    Real("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("NOW")});
    EXPECT_EQ(ReadText(save / "stats.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(Real("ini_section_exists", {Str("SYSTEM_COMMAND")}), 0);
}

TEST_F(IniTest, StringFileIsNeverWrittenAndCloseReturnsItsText) {
    Real("ini_open_from_string", {Str("[s]\nk=v\n")});
    Real("ini_write_string", {Str("s"), Str("n"), Str("w")});
    EXPECT_EQ(Text("ini_close"), "[s]\r\nn=\"w\"\r\nk=\"v\"\r\n");
    // The write above did change the ini, but one opened from a string has no file to go to, so
    // the text returned by ini_close is the only result.
    EXPECT_EQ(Files(), "");
    EXPECT_EQ(Text("ini_close"), "");  // nothing open
}

TEST_F(IniTest, BuiltinsReadWriteAndDelete) {
    Real("ini_open_from_string", {Str("[s]\nk=2.5\nt=text\n")});
    EXPECT_EQ(Real("ini_read_real", {Str("s"), Str("k"), Num(0)}), 2.5);
    EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("t"), Str("d")}), "text");
    // A default that is a number comes back as text, here 3 as "3" without decimals.
    EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("none"), Num(3)}), "3");
    EXPECT_EQ(Real("ini_key_exists", {Str("s"), Str("k")}), 1);
    Call("ini_key_delete", {Str("s"), Str("k")});
    EXPECT_EQ(Real("ini_key_exists", {Str("s"), Str("k")}), 0);
    // Deleting k left t in the section, so the section has to be removed by its own call.
    Call("ini_section_delete", {Str("s")});
    EXPECT_EQ(Real("ini_section_exists", {Str("s")}), 0);
}

TEST_F(IniTest, BuiltinsWithoutAFileReportAndKeepTheirDefaults) {
    // With nothing open the two reads differ: the string read reports an error and gives a value
    // that is no string, not even its default d, while the real read below returns its default 9.
    EXPECT_FALSE(Call("ini_read_string", {Str("s"), Str("k"), Str("d")}).IsString());
    EXPECT_NE(TakeErrors().find("Trying to read from undefined INI file"), std::string::npos);
    EXPECT_EQ(Real("ini_read_real", {Str("s"), Str("k"), Num(9)}), 9);
    Call("ini_key_delete", {Str("s"), Str("k")});
    EXPECT_NE(TakeErrors().find("Trying to change undefined INI file"), std::string::npos);
}
