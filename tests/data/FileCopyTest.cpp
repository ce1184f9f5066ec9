// file_copy of files of any size the file system holds: the bytes are streamed, never held whole,
// and the stretches a sparse file keeps as holes are skipped, so that a 3 GiB file of a few bytes
// is copied at once and takes no disk. Files that are not regular are never opened for a writer.
#include "FileBuiltinFixture.h"

#include <sys/stat.h>

namespace {

constexpr int64_t kCopyThreeGiB = int64_t(3) << 30;

class FileCopy : public FileBuiltinTest {
protected:
    // Writes text at an offset of a file (made when missing), leaving what is before it a hole.
    static void WriteAt(const std::filesystem::path& path, int64_t offset, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary).flush();
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(std::streamoff(offset));
        out << text;
    }
    static std::string ReadAt(const std::filesystem::path& path, int64_t offset, size_t length) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(std::streamoff(offset));
        std::string text(length, '\0');
        in.read(text.data(), std::streamsize(length));
        text.resize(size_t(in.gcount()));
        return text;
    }
    static int64_t DiskBytes(const std::filesystem::path& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? int64_t(info.st_blocks) * 512 : -1;
    }
};

// As found: a file past 2 GiB was refused as a source ("Unable to open source file") and nothing
// was copied. Now it is copied whole from either area: its size, its bytes at the start, across
// the 2 GiB mark (a stretch of several pieces) and at the very end, and its holes stay holes.
TEST_F(FileCopy, AFilePastTwoGiBIsCopiedWholeAndItsHolesStayHoles) {
    std::string middle(3 << 20, '\0');
    for (size_t i = 0; i < middle.size(); ++i) middle[i] = char('a' + i % 23);
    const int64_t middleAt = (int64_t(1) << 31) - (1 << 20) - 5;
    for (const std::filesystem::path& source : {save / "big.bin", program / "shipped.bin"}) {
        SCOPED_TRACE(source.string());
        WriteAt(source, 0, "head");
        WriteAt(source, middleAt, middle);
        WriteAt(source, kCopyThreeGiB - 4, "tail");
        ASSERT_EQ(int64_t(std::filesystem::file_size(source)), kCopyThreeGiB);
        ClearLog();
        EXPECT_EQ(Real("file_copy", {Str(source.filename().c_str()), Str("copies/copy.bin")}), 0) << Log();
        const std::filesystem::path copy = save / "copies" / "copy.bin";
        ASSERT_EQ(int64_t(std::filesystem::file_size(copy)), kCopyThreeGiB);
        EXPECT_EQ(ReadAt(copy, 0, 6), std::string("head\0\0", 6));
        EXPECT_TRUE(ReadAt(copy, middleAt, middle.size()) == middle);
        EXPECT_EQ(ReadAt(copy, middleAt + int64_t(middle.size()), 2), std::string(2, '\0'));
        EXPECT_EQ(ReadAt(copy, kCopyThreeGiB - 6, 10), std::string("\0\0tail", 6));
        EXPECT_LT(DiskBytes(copy), int64_t(16) << 20);  // the data, not the 3 GiB
        std::filesystem::remove(copy);
        std::filesystem::remove(source);
    }
    EXPECT_EQ(Files(), "");  // no temporary file left
}

// A file that ends in a hole keeps its length, and an empty file is copied as one.
TEST_F(FileCopy, TheLengthOfAFileEndingInAHoleAndOfAnEmptyFileIsKept) {
    WriteAt(save / "sparse.bin", 0, "x");
    std::filesystem::resize_file(save / "sparse.bin", 5 << 20);
    WriteText(save / "empty.bin", "");
    EXPECT_EQ(Real("file_copy", {Str("sparse.bin"), Str("sparse2.bin")}), 0);
    EXPECT_EQ(std::filesystem::file_size(save / "sparse2.bin"), uintmax_t(5) << 20);
    EXPECT_EQ(ReadAt(save / "sparse2.bin", 0, 2), std::string("x\0", 2));
    EXPECT_EQ(Real("file_copy", {Str("empty.bin"), Str("empty2.bin")}), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(save / "empty2.bin"));
    EXPECT_EQ(std::filesystem::file_size(save / "empty2.bin"), 0u);
}

// A FIFO as the source is refused at once: it is never opened for a writer that would not come.
TEST_F(FileCopy, AFifoIsNeitherReadNorWrittenThrough) {
    std::filesystem::create_directories(save);
    ASSERT_EQ(mkfifo((save / "pipe").c_str(), 0600), 0);
    WriteText(save / "a.txt", "text");
    EXPECT_EQ(Real("file_copy", {Str("pipe"), Str("b.txt")}), -1);
    EXPECT_NE(Log().find("Unable to open source file pipe"), std::string::npos) << Log();
    EXPECT_FALSE(std::filesystem::exists(save / "b.txt"));
}

}  // namespace
