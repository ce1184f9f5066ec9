// A whole-file write that has to go into the file itself (no temporary file can be made beside
// it) is given the room for all of its bytes before the first old byte is written over: on a
// full disk it fails with the old file whole, and what is said of it is true. The disk is a
// small file system of the test's own, which only the superuser may make: a tmpfs, which sets
// room aside when asked, and an ext2 image on a loop device, which cannot (its free space is
// asked in place of a reservation).
#include "FileBuiltinFixture.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "data/IniFile.h"
#include "platform/system/Platform_Files.h"
#include "support/CommandRun.h"

namespace {

constexpr size_t kOldBytes = 60000;
constexpr size_t kNewBytes = 131072;

// The kind of file system the disk is: "tmpfs" or "ext2".
class FileFullDisk : public FileBuiltinTest, public testing::WithParamInterface<const char*> {
protected:
    std::filesystem::path disk;   // the mount point, a folder of the save area
    std::filesystem::path image;  // the ext2 image, beside the test's tree
    bool mounted = false;

    void SetUp() override {
        FileBuiltinTest::SetUp();
        disk = save / "disk";
        std::filesystem::create_directories(disk);
        if (geteuid() != 0) GTEST_SKIP() << "making a small full file system (a " << GetParam() << " mount) needs the superuser";
        if (std::string(GetParam()) == "tmpfs") {
            if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k,mode=0755") != 0)
                GTEST_SKIP() << "a tmpfs could not be mounted here: " << std::strerror(errno);
        } else {
            if (!std::filesystem::exists("/dev/loop-control"))
                GTEST_SKIP() << "an ext2 image cannot be mounted here: no loop devices (/dev/loop-control)";
            // 1 MiB of 1 KiB blocks, none of them kept back for the superuser.
            image = root.string() + ".ext2";
            const std::string sbin = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
            const CommandRun made =
                RunCommand(sbin + "mkfs.ext2 -q -F -m 0 -b 1024 \"" + image.string() + "\" 1024 2>&1");
            if (made.status != 0)
                GTEST_SKIP() << "an ext2 image cannot be made here (mkfs.ext2, package e2fsprogs): " << made.out;
            const CommandRun loop =
                RunCommand(sbin + "mount -o loop,nosuid,nodev \"" + image.string() + "\" \"" + disk.string() + "\" 2>&1");
            if (loop.status != 0) GTEST_SKIP() << "an ext2 image could not be mounted on a loop device here: " << loop.out;
        }
        mounted = true;
    }
    void TearDown() override {
        Ini_CloseWithoutWriting();
        // Detached, the loop device goes with the last user of the file system.
        if (mounted) umount2(disk.c_str(), MNT_DETACH);
        if (!image.empty()) std::filesystem::remove(image);
        FileBuiltinTest::TearDown();
    }

    // Takes every byte the disk has left.
    void Fill() const {
        FILE* filler = std::fopen((disk / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        std::setvbuf(filler, nullptr, _IONBF, 0);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
        // Whatever a page's end left is taken a byte at a time.
        filler = std::fopen((disk / "filler").c_str(), "ab");
        std::setvbuf(filler, nullptr, _IONBF, 0);
        while (std::fputc('f', filler) != EOF) {
        }
        std::fclose(filler);
    }
    static std::string OldText() {
        std::string text;
        while (text.size() < kOldBytes) text += "old line " + std::to_string(text.size()) + "\r\n";
        text.resize(kOldBytes);
        return text;
    }
};

// As found: where no temporary file could be made, a save onto a full disk wrote its first bytes
// over the old ones before the disk ran out (60,000 old bytes became the first 61,440 of the new
// text), the console said "could not be written; it stays as it was", and file_copy left the
// destination partly overwritten; zip_unzip still wrote over the old file and said only "Failed
// to write compressed file entry". On ext2, which sets no room aside, every such write over a file
// of a block or more failed with "Bad file descriptor", full disk or not. A name too long to take the temporary suffix stands for a
// folder the game may not write into, which the superuser would write all the same.
TEST_P(FileFullDisk, AWriteInPlaceOntoAFullDiskFailsWithTheOldFileWhole) {
    const std::string relative = "disk/" + std::string(246, 'n') + ".ini";
    const std::filesystem::path file = save / relative;
    const std::string big(kNewBytes, 'n');
    WriteText(save / "source.bin", big);
    // What the write answers (where its caller is answered at all) and what the console says.
    constexpr const char* kFull = "No space left on device; it stays as it was";
    struct Case {
        const char* what;
        std::function<bool()> write;  // true when the caller was told of a success, or told nothing
        bool answers;                 // whether the caller is told
        const char* failure;          // what the debug console says, when it says anything
    };
    const Case cases[] = {
        {"a save-area write", [&] { return SaveFile_WriteFile(relative.c_str(), big.data(), big.size()); }, true,
         nullptr},
        {"file_text_close",
         [&] {
             const double id = Real("file_text_open_write", {Str(relative.c_str())});
             Call("file_text_write_string", {Num(id), Str(big.c_str())});
             Call("file_text_close", {Num(id)});
             return true;
         },
         false, kFull},
        {"ini_close",
         [&] {
             Call("ini_open", {Str(relative.c_str())});
             Call("ini_write_string", {Str("s"), Str("k"), Str(big.c_str())});
             Call("ini_close");
             return true;
         },
         false, kFull},
        {"buffer_save",
         [&] {
             const double buffer = Real("buffer_create", {Num(double(kNewBytes)), Num(0), Num(1)});
             Call("buffer_fill", {Num(buffer), Num(0), Num(1), Num('n'), Num(double(kNewBytes))});
             Call("buffer_save", {Num(buffer), Str(relative.c_str())});
             Call("buffer_delete", {Num(buffer)});
             return true;
         },
         false, kFull},
        {"ds_map_secure_save",
         [&] {
             const double map = Real("ds_map_create");
             Call("ds_map_add", {Num(map), Str("k"), Str(big.c_str())});
             Call("ds_map_secure_save", {Num(map), Str(relative.c_str())});
             Call("ds_map_destroy", {Num(map)});
             return true;
         },
         false, kFull},
        {"file_bin_close",
         [&] {
             const double id = Real("file_bin_open", {Str(relative.c_str()), Num(1)});
             for (size_t i = 0; i < kNewBytes; ++i) Call("file_bin_write_byte", {Num(id), Num('n')});
             Call("file_bin_close", {Num(id)});
             return true;
         },
         false, kFull},
        {"file_copy", [&] { return Real("file_copy", {Str("source.bin"), Str(relative.c_str())}) == 0; }, true,
         "Unable to open destination file"},
        // The archive's entry is named as the file, unpacked into the disk's folder.
        {"zip_unzip", [&] { return Real("zip_unzip", {Str("pack.zip"), Str("disk")}) == 1; }, false, kFull},
    };
    MakeZip(save / "pack.zip", {{relative.substr(std::strlen("disk/")), big}});
    const std::string old = OldText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(disk / "filler");
        WriteText(file, old);
        Fill();
        ClearLog();
        const bool answered = c.write();
        if (c.answers) {
            EXPECT_FALSE(answered);
        }
        EXPECT_TRUE(ReadText(file) == old) << "the old file now holds " << std::filesystem::file_size(file)
                                           << " bytes, beginning " << ReadText(file).substr(0, 12);
        if (c.failure) {
            EXPECT_NE(Log().find(c.failure), std::string::npos) << Log();
        }
        EXPECT_EQ(Log().find("part of the new bytes"), std::string::npos) << Log();
        TakeErrors();
        // With the room back the same write goes through, in place.
        std::filesystem::remove(disk / "filler");
        ClearLog();
        EXPECT_TRUE(c.write()) << Log();
        EXPECT_EQ(Log(), "");
        EXPECT_GE(std::filesystem::file_size(file), kNewBytes);
        EXPECT_EQ(ReadText(file).find("old line"), std::string::npos);
        TakeErrors();
    }
    EXPECT_EQ(Files(), "data/TestGame/" + relative + ";data/TestGame/pack.zip;data/TestGame/source.bin;");
}

// A write whose length is not known beforehand cannot set its room aside: when it fails part way
// the outcome says that the file holds part of the new bytes, and the console text says so; one
// of known length fails untouched and says that.
TEST_P(FileFullDisk, WhatAFailedWriteLeftIsToldTruly) {
    const std::string name = std::string(246, 'n') + ".ini";
    const std::string old = OldText(), big(kNewBytes, 'n');
    for (const int64_t length : {int64_t(-1), int64_t(kNewBytes)}) {
        SCOPED_TRACE(length);
        std::filesystem::remove(disk / "filler");
        WriteText(disk / name, old);
        Fill();
        bool given = false;
        PlatformWriteOutcome outcome;
        EXPECT_FALSE(Platform_WriteFileUnder(
            disk.c_str(), name.c_str(),
            [&](const void** piece, size_t* size) {
                *piece = big.data();
                *size = given ? 0 : big.size();
                given = true;
                return true;
            },
            length, &outcome));
        EXPECT_EQ(outcome.error, ENOSPC);
        const bool partly = length < 0;
        EXPECT_EQ(outcome.partlyWritten, partly);
        EXPECT_EQ(ReadText(disk / name) == old, !partly);
        EXPECT_EQ(SaveFile_FailureText(outcome).find("may hold part of the new bytes") != std::string::npos, partly)
            << SaveFile_FailureText(outcome);
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, FileFullDisk, testing::Values("tmpfs", "ext2"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
