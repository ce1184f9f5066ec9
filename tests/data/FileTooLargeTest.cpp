// Files past what the runner holds whole (2,147,483,646 bytes). One opened to change or extend
// it fails the open and stays as it is: it is never taken for an empty file and written over at
// the close. A file held whole refuses a write that would take it past the bound, says so, and
// is not written at its close, so the file on the disk keeps what it held. The large files are
// sparse (they take no disk); the refused writes meet a lowered bound.
#include "FileBuiltinFixture.h"

#include <functional>

#include "data/File_Runner.h"
#include "data/IniFile.h"

namespace {

constexpr uintmax_t kThreeGiB = uintmax_t(3) << 30;
constexpr const char kTail[] = "the last line\r\n";

class FileTooLarge : public FileBuiltinTest {
protected:
    void TearDown() override {
        g_FileHeldMostBytes = FILE_HELD_MOST_BYTES;
        Ini_CloseWithoutWriting();
        FileBuiltinTest::TearDown();
    }

    // Three GiB of nothing that end in a line of text.
    static void MakeHuge(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        {
            std::ofstream out(path, std::ios::binary);
            out.seekp(std::streamoff(kThreeGiB - (sizeof kTail - 1)));
            out << kTail;
        }
        ASSERT_EQ(std::filesystem::file_size(path), kThreeGiB);
    }
    // The size, time and last line of a file: what writing over it would change.
    static std::string Look(const std::filesystem::path& path) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (error) return "gone";
        std::ifstream in(path, std::ios::binary);
        in.seekg(std::streamoff(size > 15 ? size - 15 : 0));
        std::string tail(15, '\0');
        in.read(tail.data(), 15);
        tail.resize(size_t(in.gcount()));
        return std::to_string(size) + " bytes ending " + tail + " at " +
               std::to_string(std::filesystem::last_write_time(path).time_since_epoch().count());
    }
};

// As found: an append to a 3 GiB log, one line written and closed, left a file holding the line.
// Every way of opening a file to read, change or extend it fails on such a file (the result each
// opener's failure gives) and the file is the same afterwards, its size, time and last line.
TEST_F(FileTooLarge, AFileTooLargeToHoldIsNeverOpenedToChangeItAndStaysAsItWas) {
    MakeHuge(save / "huge.log");
    MakeHuge(program / "shipped.log");
    const std::string before = Look(save / "huge.log");
    const std::string shippedBefore = Look(program / "shipped.log");

    struct Case {
        const char* what;
        std::function<void()> run;
        const char* error;  // the runtime error that follows, or "" for none
    };
    const Case cases[] = {
        {"text append",
         [] {
             EXPECT_EQ(Real("file_text_open_append", {Str("huge.log")}), -1);
             Call("file_text_write_string", {Num(1), Str("one line")});
             Call("file_text_close", {Num(1)});
         },
         "File not opened for writing."},
        {"text append to a program-area file",
         [] { EXPECT_EQ(Real("file_text_open_append", {Str("shipped.log")}), -1); }, ""},
        {"text read", [] { EXPECT_EQ(Real("file_text_open_read", {Str("huge.log")}), -1); }, ""},
        {"binary read-write",
         [] {
             EXPECT_EQ(Real("file_bin_open", {Str("huge.log"), Num(2)}), -1);
             Call("file_bin_write_byte", {Num(1), Num(65)});
             Call("file_bin_close", {Num(1)});
         },
         "File is not opened."},
        {"binary read", [] { EXPECT_EQ(Real("file_bin_open", {Str("huge.log"), Num(0)}), -1); }, ""},
        {"older append",
         [] {
             Call("file_open_append", {Str("huge.log")});
             Call("file_write_string", {Str("one line")});
             Call("file_close");
         },
         "File not opened for writing."},
        {"ini file",
         [] {
             Call("ini_open", {Str("huge.log")});
             Call("ini_write_string", {Str("s"), Str("k"), Str("v")});
             Call("ini_close");
         },
         "Trying to read from undefined INI file"},
        // Those that only read fail as they fail for a missing file, the log saying why.
        {"buffer_load", [] { EXPECT_EQ(Real("buffer_load", {Str("huge.log")}), -1); }, "Cannot load buffer file"},
        {"ds_map_secure_load", [] { EXPECT_EQ(Real("ds_map_secure_load", {Str("huge.log")}), -1); }, ""},
        {"load_csv", [] { EXPECT_EQ(Real("load_csv", {Str("huge.log")}), -1); }, ""},
    };
    for (const Case& c : cases) {
        ClearLog();
        c.run();
        const std::string errors = TakeErrors();
        if (*c.error) EXPECT_NE(errors.find(c.error), std::string::npos) << c.what << ": " << errors;
        else EXPECT_EQ(errors, "") << c.what;
        EXPECT_NE(Log().find("cannot be read: it holds 3221225472 bytes, more than the 2147483646"), std::string::npos)
            << c.what << ": " << Log();
        EXPECT_EQ(Look(save / "huge.log"), before) << c.what;
        EXPECT_EQ(Look(program / "shipped.log"), shippedBefore) << c.what;
        EXPECT_FALSE(std::filesystem::exists(save / "shipped.log")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(save / "copy.log")) << c.what;
    }
    // Starting the file again is what opening it to write means: that still works.
    const double id = Real("file_text_open_write", {Str("huge.log")});
    ASSERT_GT(id, 0);
    Call("file_text_write_string", {Num(id), Str("new")});
    Call("file_text_close", {Num(id)});
    EXPECT_EQ(ReadText(save / "huge.log"), "new");
}

// A whole-file read tells a file that is missing from one that is there but cannot be read.
TEST_F(FileTooLarge, AWholeFileReadTellsMissingFromUnreadable) {
    MakeHuge(save / "huge.bin");
    WriteText(save / "small.bin", "12345");
    std::filesystem::create_directories(save / "folder");
    struct Case {
        const char* name;
        FileRead found;
        int32_t size;
    } cases[] = {
        {"small.bin", FileRead::Read, 5},
        {"missing.bin", FileRead::Missing, 0},
        {"folder", FileRead::Missing, 0},  // a folder is no file
        {"huge.bin", FileRead::Unreadable, 0},
    };
    for (const Case& c : cases) {
        FileRead found = FileRead::Read;
        int32_t size = -1;
        uint8_t* block = SaveFile_ReadFile(c.name, &size, &found);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_EQ(block != nullptr, c.found == FileRead::Read) << c.name;
        MemoryManager::Free(block);
    }
    // The bound is the one in force: lowered, a five-byte file is past it.
    g_FileHeldMostBytes = 4;
    FileRead found = FileRead::Read;
    int32_t size = -1;
    EXPECT_EQ(SaveFile_ReadFile("small.bin", &size, &found), nullptr);
    EXPECT_EQ(found, FileRead::Unreadable);
    EXPECT_NE(Log().find("small.bin cannot be read: it holds 5 bytes, more than the 4"), std::string::npos) << Log();
}

// As found: three writes of 10^9 bytes to a text file and its close left a file of 2*10^9 bytes
// (the third write refused without a word). Every writer of an open file now reports the first
// write the bound refuses as its runtime error, and the close keeps the file as it was.
TEST_F(FileTooLarge, AWritePastTheBoundIsReportedAndTheFileIsKeptAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> run;  // opens file.txt, writes past 40 bytes and closes
        const char* builtin;        // the one that reports
    };
    const Case cases[] = {
        {"text",
         [] {
             const double id = Real("file_text_open_write", {Str("file.txt")});
             for (int i = 0; i < 3; ++i) Call("file_text_write_string", {Num(id), Str("0123456789abcdef")});
             Call("file_text_writeln", {Num(id)});
             Call("file_text_close", {Num(id)});
         },
         "file_text_write_string"},
        {"text lines",
         [] {
             const double id = Real("file_text_open_append", {Str("file.txt")});
             for (int i = 0; i < 20; ++i) Call("file_text_writeln", {Num(id)});
             Call("file_text_close", {Num(id)});
         },
         "file_text_writeln"},
        {"numbers",
         [] {
             const double id = Real("file_text_open_write", {Str("file.txt")});
             for (int i = 0; i < 10; ++i) Call("file_text_write_real", {Num(id), Num(123456.5)});
             Call("file_text_close", {Num(id)});
         },
         "file_text_write_real"},
        {"binary",
         [] {
             const double id = Real("file_bin_open", {Str("file.txt"), Num(1)});
             for (int i = 0; i < 50; ++i) Call("file_bin_write_byte", {Num(id), Num(66)});
             Call("file_bin_close", {Num(id)});
         },
         "file_bin_write_byte"},
        {"older",
         [] {
             Call("file_open_write", {Str("file.txt")});
             for (int i = 0; i < 3; ++i) Call("file_write_string", {Str("0123456789abcdef")});
             Call("file_close");
         },
         "file_write_string"},
    };
    for (const Case& c : cases) {
        WriteText(save / "file.txt", "what the file held");
        g_FileHeldMostBytes = 40;
        ClearLog();
        c.run();
        g_FileHeldMostBytes = FILE_HELD_MOST_BYTES;
        const std::string errors = TakeErrors();
        EXPECT_NE(errors.find(std::string(c.builtin) + " :: the file "), std::string::npos) << c.what << ": " << errors;
        EXPECT_NE(errors.find("file.txt would grow past the 40 bytes a file may hold"), std::string::npos) << errors;
        // One report for the file, not one for every write refused after it.
        EXPECT_EQ(errors.find("would grow past", errors.find("would grow past") + 1), std::string::npos)
            << c.what << ": " << errors;
        EXPECT_EQ(ReadText(save / "file.txt"), "what the file held") << c.what;
        EXPECT_NE(Log().find("file.txt is not written"), std::string::npos) << c.what << ": " << Log();
    }
    // Within the bound, the same writes reach the file.
    const double id = Real("file_text_open_write", {Str("file.txt")});
    Call("file_text_write_string", {Num(id), Str("0123456789abcdef")});
    Call("file_text_close", {Num(id)});
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(ReadText(save / "file.txt"), "0123456789abcdef");
}

// A binary file sought past what a 32-bit position holds stays past its end: a byte written
// there is refused and reported (the position once fell back to 0, and the byte overwrote the
// file's first one), and a byte read there is the read error.
TEST_F(FileTooLarge, SeekingPastTheLargestPositionNeverLandsAtTheStart) {
    WriteText(save / "pair.bin", "ab");
    const double id = Real("file_bin_open", {Str("pair.bin"), Num(2)});
    ASSERT_GT(id, 0);
    Call("file_bin_seek", {Num(id), Num(3e9)});
    EXPECT_EQ(Real("file_bin_position", {Num(id)}), 2147483647.0);
    EXPECT_EQ(Real("file_bin_read_byte", {Num(id)}), 0);
    EXPECT_NE(TakeErrors().find("Error reading byte."), std::string::npos);
    Call("file_bin_write_byte", {Num(id), Num(90)});
    EXPECT_NE(TakeErrors().find("file_bin_write_byte :: the file "), std::string::npos);
    Call("file_bin_close", {Num(id)});
    EXPECT_EQ(ReadText(save / "pair.bin"), "ab");

    // A seek within the file still lands where it says.
    const double again = Real("file_bin_open", {Str("pair.bin"), Num(2)});
    Call("file_bin_seek", {Num(again), Num(1)});
    Call("file_bin_write_byte", {Num(again), Num(90)});
    Call("file_bin_close", {Num(again)});
    EXPECT_EQ(ReadText(save / "pair.bin"), "aZ");
    EXPECT_EQ(TakeErrors(), "");
}

}  // namespace
