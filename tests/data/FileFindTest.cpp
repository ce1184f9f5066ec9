/*
 * Checks the mask search over the save and program areas: which entries the attribute number
 * selects, how both areas merge into one list, and which names the list drops. The fixture lays
 * out the same files for each search, and the result is flattened to one text, so order and
 * repeats can be checked by position.
 */
#include "FileAreaFixture.h"

#include <sys/stat.h>

#include "data/File_Find.h"

namespace {
// Ends each name with ';' so a check can match a whole name, and clears the list, which leaves its
// count at 0.
std::string Listed(FoundFileList& list) {
    std::string text;
    for (int32_t i = 0; i < list.count; ++i) text += std::string(list.names[i]) + ";";
    FoundFileList_Clear(&list);
    return text;
}
}  // namespace

class FileFindTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        WriteText(save / "both.txt", "s");
        WriteText(save / "saved.txt", "s");
        WriteText(program / "both.txt", "p");
        WriteText(program / "shipped.txt", "p");
        WriteText(program / "locked.txt", "p");
        WriteText(program / "notes.md", "p");
        chmod((program / "locked.txt").c_str(), 0444);
        std::filesystem::create_directories(program / "levels.txt");  // a folder that matches the mask
    }
    std::string Search(const char* mask, double attributes) {
        FoundFileList list = {0, 0, nullptr};
        FindFilesUtf8(&list, (save.string() + "/" + mask).c_str(), (program.string() + "/" + mask).c_str(),
                      attributes);
        std::string names = Listed(list);
        return names;
    }
};

TEST_F(FileFindTest, AttributesSelectEntries) {
    // Save area first; a name in both areas is listed once, in the save area's place.
    const std::string plain = Search("*.txt", 0);
    EXPECT_EQ(plain.find("levels.txt"), std::string::npos);
    for (const char* name : {"both.txt;", "saved.txt;", "shipped.txt;", "locked.txt;"})
        EXPECT_NE(plain.find(name), std::string::npos) << name;
    // First and last occurrence coincide, so the name is listed once.
    EXPECT_EQ(plain.find("both.txt"), plain.rfind("both.txt"));
    EXPECT_LT(plain.find("saved.txt"), plain.find("shipped.txt"));
    EXPECT_LT(plain.find("both.txt"), plain.find("shipped.txt"));

    const std::string withFolders = Search("*.txt", 16);
    EXPECT_NE(withFolders.find("levels.txt;"), std::string::npos);
    // With 1 only the read-only file is left; 0 listed it beside the ordinary ones.
    EXPECT_EQ(Search("*", 1), "locked.txt;");
    EXPECT_EQ(Search("n?tes.*", 0), "notes.md;");
    EXPECT_NE(Search("*.*", 0).find("notes.md;"), std::string::npos);

    EXPECT_EQ(FindFileAttributes((program / "locked.txt").c_str()), FILE_ATTR_READONLY);
    EXPECT_EQ(FindFileAttributes((program / "levels.txt").c_str()), FILE_ATTR_DIRECTORY);
    EXPECT_EQ(FindFileAttributes((program / "missing").c_str()), 0);
}

TEST(FoundFileList, SkipsDotsAndDuplicates) {
    FoundFileList list = {0, 0, nullptr};
    for (const char* name : {".", "a", "..", "b", "a", "A"}) FoundFileList_Add(&list, name);
    // The second "a" is dropped but "A" stays: names are compared with case.
    EXPECT_EQ(Listed(list), "a;b;A;");
    EXPECT_EQ(list.count, 0);
}
