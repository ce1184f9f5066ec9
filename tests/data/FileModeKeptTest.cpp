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

}  // namespace
