// A file the runner writes whole replaces the old one by a rename; the new file keeps the old
// one's permission bits, and a file its owner made read-only is not replaced at all: the write
// fails (out loud) as writing it in place would, and the file stays as it was.
#include "FileBuiltinFixture.h"

#include <sys/stat.h>

#include <functional>

#include "data/IniFile.h"

namespace {

class FileModeKept : public FileBuiltinTest {
protected:
    void TearDown() override {
        Ini_CloseWithoutWriting();
        FileBuiltinTest::TearDown();
    }
    static unsigned ModeOf(const std::filesystem::path& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 01000000;
    }
};

// As found: settings.ini made private (0600) came back 0644 after the game's next ini_close, and
// a read-only one (0444) was replaced by a writable one. Every writer of a whole file of the save
// area is tried on both.
TEST_F(FileModeKept, WholeFileWritesKeepTheModeAndLeaveAReadOnlyFileAlone) {
    struct Case {
        const char* what;
        std::function<void(const char* name)> write;
        const char* failure;  // what says that the read-only file was not written
    };
    const Case cases[] = {
        {"a save-area write",
         [](const char* name) { EXPECT_EQ(SaveFile_WriteFile(name, "new", 3), ModeOf(name) != 0444); },
         ""},
        {"ini_close",
         [](const char* name) {
             Call("ini_open", {Str(name)});
             Call("ini_write_string", {Str("s"), Str("k"), Str("new")});
             Call("ini_close");
         },
         "Could not write the ini file"},
        {"file_text_close",
         [](const char* name) {
             const double id = Real("file_text_open_write", {Str(name)});
             if (id > 0) {
                 Call("file_text_write_string", {Num(id), Str("new")});
                 Call("file_text_close", {Num(id)});
             }
         },
         "ERROR!!! :: Failed to open file"},
        {"file_bin_close",
         [](const char* name) {
             const double id = Real("file_bin_open", {Str(name), Num(2)});
             if (id > 0) {
                 Call("file_bin_write_byte", {Num(id), Num('N')});
                 Call("file_bin_close", {Num(id)});
             }
         },
         "Error opening binary file"},
        {"buffer_save",
         [](const char* name) {
             const double buffer = Real("buffer_create", {Num(3), Num(0), Num(1)});
             Call("buffer_write", {Num(buffer), Num(13), Str("new")});
             Call("buffer_save", {Num(buffer), Str(name)});
             Call("buffer_delete", {Num(buffer)});
         },
         "buffer_save: could not write"},
        {"ds_map_secure_save",
         [](const char* name) {
             const double map = Real("ds_map_create");
             Call("ds_map_secure_save", {Num(map), Str(name)});
             Call("ds_map_destroy", {Num(map)});
         },
         "ds_map_secure_save: could not write"},
    };
    for (const Case& c : cases) {
        for (const unsigned mode : {0600u, 0640u, 0666u, 0444u}) {
            const std::filesystem::path file = save / "settings.ini";
            std::filesystem::remove(file);
            WriteText(file, "old");
            ASSERT_EQ(chmod(file.c_str(), mode), 0);
            ClearLog();
            c.write(file.c_str());
            EXPECT_EQ(ModeOf(file), mode) << c.what << " " << std::oct << mode;
            if (mode == 0444) {
                EXPECT_EQ(ReadText(file), "old") << c.what;
                EXPECT_NE((Log() + TakeErrors()).find(c.failure), std::string::npos) << c.what << ": " << Log();
            } else {
                EXPECT_NE(ReadText(file), "old") << c.what << " " << std::oct << mode;
            }
            TakeErrors();
            // Neither way leaves a temporary file beside it.
            EXPECT_EQ(Files(), "data/TestGame/settings.ini;") << c.what;
            chmod(file.c_str(), 0600);
        }
    }
}

// As found: file_rename replaced a file its owner had made read-only. A rename onto it now fails
// as a write would and both files stay; onto a writable one it goes on replacing it.
TEST_F(FileModeKept, ARenameDoesNotReplaceAReadOnlyFile) {
    for (const unsigned mode : {0444u, 0644u}) {
        WriteText(save / "new.ini", "new");
        WriteText(save / "kept.ini", "old");
        ASSERT_EQ(chmod((save / "kept.ini").c_str(), mode), 0);
        const bool replaces = mode != 0444;
        EXPECT_EQ(Real("file_rename", {Str("new.ini"), Str("kept.ini")}), replaces ? 1 : 0) << std::oct << mode;
        EXPECT_EQ(ReadText(save / "kept.ini"), replaces ? "new" : "old");
        EXPECT_EQ(std::filesystem::exists(save / "new.ini"), !replaces);
        EXPECT_EQ(ModeOf(save / "kept.ini"), replaces ? 0644u : 0444u);
        chmod((save / "kept.ini").c_str(), 0600);
        std::filesystem::remove(save / "new.ini");
    }
}

// Where no temporary file can be made beside a file, a whole-file write goes into the file itself
// rather than being lost. The superuser makes files in any folder; a name too long to take the
// temporary suffix is refused to everyone, so it stands for a folder the game may not write into.
TEST_F(FileModeKept, WithoutATemporaryFileTheBytesAreWrittenInPlace) {
    const std::string name = std::string(246, 'n') + ".ini";  // a name of 250 bytes: the suffix would pass 255
    const std::filesystem::path file = save / name;
    struct Case {
        const char* what;
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"a save-area write", [&] { return SaveFile_WriteFile(name.c_str(), "new", 3); }},
        {"ini_close",
         [&] {
             Call("ini_open_from_string", {Str("")});  // closes any file open
             Call("ini_open", {Str(name.c_str())});
             Call("ini_write_string", {Str("s"), Str("k"), Str("new")});
             Call("ini_close");
             return Log().find("Could not write") == std::string::npos;
         }},
        {"file_copy",
         [&] {
             WriteText(save / "source.txt", "new");
             const bool copied = Real("file_copy", {Str("source.txt"), Str(name.c_str())}) == 0;
             std::filesystem::remove(save / "source.txt");
             return copied;
         }},
    };
    for (const Case& c : cases) {
        // Over a longer file (cut to the new length, its mode kept), and where none was.
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (existed ? " over a file" : " as a new file"));
            std::filesystem::remove(file);
            if (existed) {
                WriteText(file, "the old and longer text");
                ASSERT_EQ(chmod(file.c_str(), 0640), 0);
            }
            ClearLog();
            EXPECT_TRUE(c.write()) << Log();
            EXPECT_NE(ReadText(file).find("new"), std::string::npos);
            EXPECT_EQ(ReadText(file).find("old"), std::string::npos);
            if (existed) {
                EXPECT_EQ(ModeOf(file), 0640u);
            }
            EXPECT_EQ(Files(), "data/TestGame/" + name + ";");
        }
    }
    // A read-only file, or a FIFO, standing there is left as it is.
    WriteText(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_FALSE(SaveFile_WriteFile(name.c_str(), "new", 3));
    EXPECT_EQ(ReadText(file), "old");
    std::filesystem::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(SaveFile_WriteFile(name.c_str(), "new", 3));
    EXPECT_TRUE(std::filesystem::is_fifo(file));
}

// As found: a save into a folder the game may not write into was lost although the file itself
// was writable. Only a process bound by the folder's mode sees this; the superuser is not.
TEST_F(FileModeKept, AWritableFileInAFolderThatMayNotBeWrittenIsWrittenInPlace) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser makes files in a read-only folder; the long name stands for it";
    WriteText(save / "settings.ini", "old");
    ASSERT_EQ(chmod(save.c_str(), 0555), 0);
    Call("ini_open", {Str("settings.ini")});
    Call("ini_write_string", {Str("s"), Str("k"), Str("new")});
    Call("ini_close");
    chmod(save.c_str(), 0755);
    EXPECT_EQ(ReadText(save / "settings.ini"), "[s]\r\nk=\"new\"\r\n");
    EXPECT_EQ(Log().find("Could not write"), std::string::npos) << Log();
}

}  // namespace
