#include "FileAreaFixture.h"

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "support/ManagedText.h"
#include "data/File_Support.h"
#include "platform/system/Platform_Process.h"
#include "platform/system/Platform_ProcessIdentity.h"


namespace {
std::string MapSave(const char* name) {
    char out[2048];
    SaveFile_MapPath(out, sizeof out, name);
    return out;
}
std::string MapBundle(const char* name) {
    char out[2048];
    BundleFile_MapPath(out, sizeof out, name);
    return out;
}
}  // namespace

TEST_F(FileAreaTest, ReadLooksInSaveAreaThenProgramAreaAndWritesGoToSaveArea) {
    WriteText(program / "settings.ini", "shipped");
    EXPECT_FALSE(SaveFile_Exists("settings.ini"));
    EXPECT_TRUE(BundleFile_Exists("settings.ini"));
    int32_t size = -1;
    EXPECT_EQ(managed_text::Take(BundleFile_ReadFile("settings.ini", &size), size), "shipped");
    EXPECT_FALSE(std::filesystem::exists(save));  // nothing made before the first write

    ASSERT_TRUE(SaveFile_WriteFile("settings.ini", "changed", 7));
    EXPECT_EQ(ReadText(save / "settings.ini"), "changed");
    EXPECT_EQ(ReadText(program / "settings.ini"), "shipped");
    EXPECT_TRUE(SaveFile_Exists("settings.ini"));
    EXPECT_EQ(managed_text::Take(SaveFile_ReadFile("settings.ini", &size), size), "changed");

    // Overwriting replaces the whole file and leaves no temporary file beside it.
    ASSERT_TRUE(SaveFile_WriteFile("settings.ini", "x", 1));
    EXPECT_EQ(ReadText(save / "settings.ini"), "x");
    EXPECT_EQ(Files(), "data/TestGame/settings.ini;program/settings.ini;");

    EXPECT_TRUE(SaveFile_Delete("settings.ini"));
    EXPECT_FALSE(SaveFile_Exists("settings.ini"));
    EXPECT_EQ(Log(), "");
}

// A save that fails part-way (a crash of the writer looks the same to the file) never touches
// the file it replaces: the new bytes go to a temporary file beside it, renamed over it only
// once whole, and a failed temporary is removed.
TEST_F(FileAreaTest, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
    ASSERT_TRUE(SaveFile_WriteFile("slot.sav", "old save", 8));
    int pieces = 0;
    EXPECT_FALSE(SaveFile_WritePieces("slot.sav", [&](const void** piece, size_t* size) {
        if (++pieces > 1) return false;  // the second piece cannot be made
        *piece = "new, half";
        *size = 9;
        return true;
    }));
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(ReadText(save / "slot.sav"), "old save");
    EXPECT_EQ(Files(), "data/TestGame/slot.sav;");
}

TEST_F(FileAreaTest, BackslashNamesMakeTheirFolders) {
    ASSERT_TRUE(SaveFile_WriteFile("data\\level1.txt", "L1", 2));
    EXPECT_EQ(ReadText(save / "data" / "level1.txt"), "L1");
    ASSERT_TRUE(SaveFile_WriteFile("a/b/c.txt", "", 0));
    EXPECT_TRUE(std::filesystem::is_regular_file(save / "a" / "b" / "c.txt"));
    EXPECT_EQ(MapBundle("gfx\\x.png"), (program / "gfx" / "x.png").string());
}

TEST_F(FileAreaTest, NamesLeavingTheAreasAreRefused) {
    WriteText(root / "outside.txt", "secret");
    // The refusal names the full name, "." and ".." resolved.
    const std::string outside = (root / "outside.txt").string();
    const std::pair<const char*, std::string> cases[] = {
        {"../outside.txt", outside},
        {"..\\outside.txt", outside},
        {"sub/../../outside.txt", outside},
        {"/etc/passwd", "/etc/passwd"},
        {"/../../etc/passwd", "/etc/passwd"},
    };
    const std::string before = Files();
    for (const auto& [name, shown] : cases) {
        ClearLog();
        EXPECT_EQ(MapSave(name), "") << name;
        EXPECT_EQ(Log(), "Error! not allowing save with filename '" + shown + "'\n") << name;
        EXPECT_FALSE(SaveFile_WriteFile(name, "bad", 3)) << name;
        EXPECT_EQ(MapBundle(name), "") << name;
        EXPECT_FALSE(BundleFile_Exists(name)) << name;
    }
    const std::string outsideAbsolute = (root / "outside.txt").string();
    EXPECT_FALSE(SaveFile_WriteFile(outsideAbsolute.c_str(), "bad", 3));
    EXPECT_EQ(MapBundle(outsideAbsolute.c_str()), "");
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(ReadText(root / "outside.txt"), "secret");
}

TEST_F(FileAreaTest, AbsoluteNamesInsideTheAreas) {
    const std::string saveText = save.string();
    const std::string programText = program.string();
    EXPECT_EQ(MapSave("."), saveText + "/");  // the current folder itself
    EXPECT_EQ(MapSave((saveText + "/x.txt").c_str()), saveText + "/x.txt");
    EXPECT_EQ(MapSave((programText + "/x.txt").c_str()), saveText + "/x.txt");  // current folder: redirected
    EXPECT_EQ(MapBundle((programText + "/y.txt").c_str()), programText + "/y.txt");

    // The folder the game file was named from stands for the program area too.
    std::filesystem::create_directories(root / "launch");
    FileArea_SetWorkingFolder((root / "launch").c_str());
    EXPECT_EQ(MapSave((root / "launch" / "z.txt").c_str()), saveText + "/z.txt");
    EXPECT_EQ(MapBundle((root / "launch" / "z.txt").c_str()), programText + "/z.txt");
    // A sibling whose name only starts like the folder is not inside it.
    EXPECT_EQ(MapBundle((root / "launchpad" / "z.txt").c_str()), "");
    EXPECT_EQ(Log().find("redirected"), std::string::npos);
}

// The current folder is not the program folder here, as when the program is
// started from elsewhere.
TEST_F(FileAreaTest, MappingDoesNotDependOnTheCurrentFolder) {
    const std::string saveText = save.string();
    const std::string programText = program.string();
    for (const std::filesystem::path& current : {dataHome, root, std::filesystem::path("/")}) {
        SCOPED_TRACE(current.string());
        std::filesystem::create_directories(current);
        std::filesystem::current_path(current);
        // An already-mapped save name maps to itself, not into a nested copy.
        EXPECT_EQ(MapSave((saveText + "/x.txt").c_str()), saveText + "/x.txt");
        EXPECT_EQ(MapSave((saveText + "/sub/x.txt").c_str()), saveText + "/sub/x.txt");
        // A program-area file written back lands at the same place in the save area.
        EXPECT_EQ(MapSave((programText + "/levels/1.txt").c_str()), saveText + "/levels/1.txt");
        EXPECT_EQ(MapBundle((programText + "/levels/1.txt").c_str()), programText + "/levels/1.txt");
        // Relative names mean the areas whatever the current folder is.
        EXPECT_EQ(MapSave("./levels//x.txt"), saveText + "/levels/x.txt");
        EXPECT_EQ(MapSave("levels/../x.txt"), "");  // a ".." is refused wherever it leads
        EXPECT_EQ(MapBundle("x.txt"), programText + "/x.txt");
    }
    // Written through the whole-file path as well.
    std::filesystem::current_path(dataHome);
    ASSERT_TRUE(SaveFile_WriteFile((saveText + "/deep.txt").c_str(), "ok", 2));
    EXPECT_EQ(ReadText(save / "deep.txt"), "ok");
    EXPECT_FALSE(std::filesystem::exists(save / "TestGame"));
}

TEST(FileWhitelist, WholeNamesMatchWithUnicodeCaseFolding) {
    Whitelist list;
    const struct {
        const char* entry;
        const char* asked;
        bool matches;
    } cases[] = {
        {"/d/Mine.txt", "/D/MINE.TXT", true},
        {"/d/Ωμέγα.txt", "/d/ΩΜΈΓΑ.TXT", true},                  // Greek with an accent
        {"/d/σας.txt", "/d/ΣΑΣ.txt", true},                      // final sigma folds like sigma
        {"/d/Straße.txt", "/d/STRASSE.txt", true},                // full folding: ß is ss
        {"/d/Արամ.txt", "/d/ԱՐԱՄ.txt", true},                     // Armenian
        {"/d/ᏣᎳᎩ.txt", "/d/ꮳꮃꭹ.txt", true},                      // Cherokee
        {"/d/Ǆ.txt", "/d/ǆ.txt", true},                          // title-case digraph
        {"/d/e\xCC\x81t\xC3\xA9.txt", "/d/\xC3\x89T\xC3\x89.txt", true},  // decomposed and composed é
        {"/d/mine.txt", "/d/mine.txt2", false},
        {"/d/\xFF\xFE.txt", "/d/\xFF\xFE.txt", true},            // not UTF-8: only the same bytes
        {"/d/\xFF\xFE" "A.txt", "/d/\xFF\xFE" "a.txt", false},
    };
    for (const auto& c : cases) {
        Whitelist_Add(list, c.entry, false);
        EXPECT_EQ(Whitelist_Contains(list, c.asked), c.matches) << c.entry << " / " << c.asked;
        WhitelistEntry* first = list.head;
        list.head = first->next;
        MemoryManager::Free(first->name);
        MemoryManager::Free(first);
    }
}

TEST_F(FileAreaTest, FilesChosenInDialogsAreAllowed) {
    const std::string chosen = (root / "chosen" / "mine.txt").string();
    EXPECT_FALSE(SaveFile_WriteFile(chosen.c_str(), "a", 1));
    Whitelist_Add(WriteWhitelist, chosen.c_str(), false);
    ClearLog();
    ASSERT_TRUE(SaveFile_WriteFile(chosen.c_str(), "a", 1));
    EXPECT_EQ(ReadText(chosen), "a");
    EXPECT_EQ(Log(), "");
    // A whole-name entry ignores case; a prefix entry compares exactly.
    EXPECT_TRUE(Whitelist_Contains(WriteWhitelist, (root / "CHOSEN" / "Mine.TXT").c_str()));
    Whitelist_Add(ReadWhitelist, "/media/stick/", true);
    EXPECT_TRUE(Whitelist_Contains(ReadWhitelist, "/media/stick/a.txt"));
    EXPECT_FALSE(Whitelist_Contains(ReadWhitelist, "/MEDIA/stick/a.txt"));
    EXPECT_TRUE(Whitelist_ContainsPrefix(ReadWhitelist, "/media/stick/b"));
    // A folder entry without its closing slash covers the folder, not its look-alike siblings.
    Whitelist_Add(WriteWhitelist, "/tmp/slots", true);
    EXPECT_TRUE(Whitelist_Contains(WriteWhitelist, "/tmp/slots/one.sav"));
    EXPECT_TRUE(Whitelist_Contains(WriteWhitelist, "/tmp/slots"));
    EXPECT_FALSE(Whitelist_Contains(WriteWhitelist, "/tmp/slotsX/one.sav"));
    EXPECT_FALSE(Whitelist_ContainsPrefix(WriteWhitelist, "/tmp/slots.bak"));
    EXPECT_EQ(MapBundle("/media/stick/a.txt"), "/media/stick/a.txt");

    // A chosen file inside the current folder still lands in the save area, with a warning.
    const std::string inside = (program / "pick.txt").string();
    Whitelist_Add(WriteWhitelist, inside.c_str(), false);
    ClearLog();
    EXPECT_EQ(MapSave(inside.c_str()), (save / "pick.txt").string());
    EXPECT_EQ(Log(), "Warning! Save location - redirected to: '" + (save / "pick.txt").string() + "'\n");
}

TEST_F(FileAreaTest, SaveFolderFromEnvironmentAndGameName) {
    EXPECT_EQ(std::string(GetSaveFolder()), save.string() + "/");
    unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string previousHome = home ? home : "";
    setenv("HOME", root.c_str(), 1);
    FileArea_SetGameName("Other");
    EXPECT_EQ(std::string(GetSaveFolder()), (root / ".local/share/Other").string() + "/");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    FileArea_SetGameName("Other");
    EXPECT_EQ(std::string(GetSaveFolder()), (root / ".local/share/Other").string() + "/");
    if (home) setenv("HOME", previousHome.c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);

    // A name that is not one folder name gives no save area: every write is refused.
    for (const char* bad : {"", "..", "a/b"}) {
        FileArea_SetGameName(bad);
        EXPECT_STREQ(GetSaveFolder(), "") << bad;
        EXPECT_FALSE(SaveFile_WriteFile("x.txt", "x", 1)) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(dataHome));
}

TEST_F(FileAreaTest, WholeFileReads) {
    WriteText(program / "empty.bin", "");
    int32_t size = -1;
    uint8_t* block = LoadSave_ReadFile((program / "empty.bin").c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0);
    MemoryManager::Free(block);
    EXPECT_EQ(LoadSave_ReadFile((program / "missing").c_str(), &size), nullptr);
    EXPECT_EQ(LoadSave_ReadFile(program.c_str(), &size), nullptr);  // a folder is not a file
    EXPECT_FALSE(LoadSave_FileExists(program.c_str()));
    EXPECT_EQ(LoadSave_ReadFile("", &size), nullptr);

    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    WriteText(program / "big.bin", bytes);
    block = BundleFile_ReadFile("big.bin", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(managed_text::Take(block, size), bytes);
}

TEST_F(FileAreaTest, PathHelpers) {
    const std::pair<const char*, const char*> paths[] = {
        {"a/b/c.txt", "a/b"}, {"a\\b/c.txt", "a"}, {"c.txt", ""}, {"/c.txt", ""}, {"/x/y", "/x"},
    };
    for (const auto& [name, folder] : paths) {
        char* got = ExtractFilePath(name);
        EXPECT_STREQ(got, folder) << name;
        MemoryManager::Free(got);
    }
    char* file = ExtractFileName("dir/sub\\name.ext");
    EXPECT_STREQ(file, "name.ext");
    MemoryManager::Free(file);
    char* ext = ExtractFileExt("dir.d/name.tar.gz");
    EXPECT_STREQ(ext, ".gz");
    MemoryManager::Free(ext);
    ext = ExtractFileExt("dir.d/name");
    EXPECT_STREQ(ext, "");
    MemoryManager::Free(ext);
    char text[] = "folder/";
    StripTrailingBackslash(text);
    EXPECT_STREQ(text, "folder");
    EXPECT_STREQ(Utf8FindLastChar("a/\xd0\xb6/b", '/'), "/b");

    EXPECT_FALSE(CreateDirectories("single"));  // a relative single name has no parent to start from
    EXPECT_TRUE(CreateDirectories((root / "x/y/z/").c_str()));
    EXPECT_TRUE(DirectoryExists((root / "x/y/z").c_str()));
    EXPECT_FALSE(FileExists((root / "x").c_str()));
    CreateDirectoryForFile((root / "p/q/file.txt").c_str());
    EXPECT_TRUE(DirectoryExists((root / "p/q").c_str()));
    EXPECT_FALSE(std::filesystem::exists(root / "p/q/file.txt"));
}

TEST_F(FileAreaTest, TemporaryFolderIsPrivateAndOnlyItIsDeleted) {
    const char* previous = std::getenv("TMPDIR");
    const std::string previousTmp = previous ? previous : "";
    setenv("TMPDIR", root.c_str(), 1);
    char* folder = Temp_GetFolder();
    const std::string temp = folder;
    MemoryManager::Free(folder);
    if (previous) setenv("TMPDIR", previousTmp.c_str(), 1);
    else unsetenv("TMPDIR");

    ASSERT_EQ(temp.rfind(root.string() + "/", 0), 0u);
    EXPECT_EQ(std::filesystem::status(temp).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    WriteText(std::filesystem::path(temp) / "sub" / "f.txt", "t");
    WriteText(root / "keep" / "k.txt", "k");
    std::filesystem::create_directory_symlink(root / "keep", std::filesystem::path(temp) / "link");
    DeleteTempDirectory();
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(ReadText(root / "keep" / "k.txt"), "k");  // links are removed, never followed
}

namespace {

// Identities of processes for the sweeps' names and marks: this process's,
// and one of this boot and namespace with a process id that runs no process.
struct Writers {
    ProcessIdentity self = Platform_SelfIdentity();
    ProcessIdentity gone = self;
    ProcessIdentity otherNamespace, otherBoot, sameIdLaterStart;
    Writers() {
        int dead = 999999;
        while (Platform_ProcessRuns(dead)) --dead;
        gone.pid = dead;
        otherNamespace = gone;  // its id runs nothing here, which says nothing of its namespace
        otherNamespace.pidNamespace = self.pidNamespace + 1;
        otherBoot = self;       // this very process's numbers, of a boot that has ended
        otherBoot.boot = self.boot == "000000000000" ? "111111111111" : "000000000000";
        sameIdLaterStart = self;  // this process's id, which an ended process had before
        sameIdLaterStart.startTicks = self.startTicks - 1;
    }
};

// A time long before any boot of this machine.
void MakeOld(const std::filesystem::path& path) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
}

}  // namespace

TEST_F(FileAreaTest, StaleTemporaryFilesOfEndedWritersAreSwept) {
    const Writers w;
    ASSERT_FALSE(w.self.boot.empty());
    auto tmp = [](const ProcessIdentity& writer) { return ".tmp" + Platform_IdentityText(writer); };
    const std::string goneId = std::to_string(w.gone.pid);
    struct Case {
        std::string name;
        bool swept;
        bool old = false;  // last changed before the boot
    } cases[] = {
        {"slot1.sav" + tmp(w.gone) + "_0", true},
        {"sub/stats.ini" + tmp(w.gone) + "_12", true},
        {"slot2.sav" + tmp(w.self) + "_3", false},             // this process still writes it
        {"slot3.sav" + tmp(w.otherNamespace) + "_3", false},   // its writer may run unseen
        {"slot4.sav" + tmp(w.otherBoot) + "_3", true},
        {"slot5.sav" + tmp(w.sameIdLaterStart) + "_3", true},  // its id went to a new process
        {"slot6.sav" + tmp(w.gone), false},                    // not the pattern: no counter
        {"slot7.sav" + tmp(w.gone) + "_1x", false},
        {tmp(w.gone) + "_1", false},                           // no name before it
        // Written by earlier versions, naming the process id alone: that tells
        // nothing across PID namespaces, only a file older than the boot goes.
        {"slot8.sav.tmp" + goneId + "_0", false},
        {"slot9.sav.tmp" + goneId + "_0", true, true},
        {"slot10.sav.tmp" + std::to_string(w.self.pid) + "_0", true, true},
        {"slot11.sav.tmp" + goneId + "x_0", false, true},
        {"slot12.sav", false, true},
        {"notes.tmp", false, true},
    };
    for (const Case& c : cases) {
        WriteText(save / c.name, "x");
        if (c.old) MakeOld(save / c.name);
    }
    EXPECT_EQ(SaveFile_SweepStaleTemporaries(), 6);
    for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(save / c.name), !c.swept) << c.name;
}

// The temporary folders of runs that ended without shutting down are swept
// at the next start: only folders of this user, closed to others, named as
// ours and marked for the process of their name, whose process has gone;
// never through a link, never anything else (another program's folder of a
// like name, another user's).
TEST_F(FileAreaTest, TemporaryFoldersOfEndedRunsAreSwept) {
    const Writers w;
    ASSERT_FALSE(w.self.boot.empty());
    const std::string gone = std::to_string(w.gone.pid);
    const std::string self = std::to_string(w.self.pid);
    const std::filesystem::path tmp = root / "tmp";
    WriteText(root / "kept" / "k.txt", "k");
    auto markOf = [](const ProcessIdentity& run) { return "runner " + Platform_IdentityText(run) + "\n"; };
    const std::string mark = markOf(w.gone);
    ProcessIdentity goneOtherNamespace = w.otherNamespace;
    struct Case {
        std::string name;
        std::string mark;  // what ".runner-temp" holds; "" for no such file
        bool swept;
        bool old = false;  // the mark last changed before the boot
        std::filesystem::perms mode = std::filesystem::perms::owner_all;
        uid_t owner = getuid();
    } cases[] = {
        {"runner-" + gone + "-a1B2c3", mark, true},
        {"runner-" + self + "-a1B2c3", markOf(w.self), false},             // this run's
        {"runner-" + gone + "-ns0001", markOf(goneOtherNamespace), false},  // a run that may go on unseen
        {"runner-" + self + "-boot01", markOf(w.otherBoot), true},
        {"runner-" + self + "-later1", markOf(w.sameIdLaterStart), true},   // the id went to a new process
        {"runner-" + gone + "-abc", mark, false},                           // not a name mkdtemp made
        {"runner-a1B2c3", mark, false},                                     // no process id
        {"other-" + gone + "-a1B2c3", mark, false},
        {"runner-" + gone + "-nomark", "", false},                          // another program's
        {"runner-" + gone + "-other1", markOf(w.self), false},              // marked for another process
        {"runner-" + gone + "-junk01", "runner " + gone + " x\n", false},
        {"runner-" + gone + "-open00", mark, false, false, std::filesystem::perms::all},  // not made private
        {"runner-" + gone + "-nobody", mark, false, false, std::filesystem::perms::owner_all, 65534},
        // Marked by earlier versions with the process id alone: that tells
        // nothing across PID namespaces, only a mark older than the boot counts.
        {"runner-" + gone + "-pid001", "runner " + gone + "\n", false},
        {"runner-" + gone + "-pid002", "runner " + gone + "\n", true, true},
        {"runner-" + gone + "-pid003", "runner 1\n", false, true},        // marked for another process
    };
    for (const Case& c : cases) {
        if (c.owner != getuid() && getuid() != 0) continue;  // only root can give a folder away
        WriteText(tmp / c.name / "sub" / "f.txt", "x");
        if (!c.mark.empty()) WriteText(tmp / c.name / ".runner-temp", c.mark);
        if (c.old) MakeOld(tmp / c.name / ".runner-temp");
        std::filesystem::permissions(tmp / c.name, c.mode);
        ASSERT_EQ(chown((tmp / c.name).c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    }
    // A link named as ours to a marked folder, and a FIFO as the mark, are not taken either.
    std::filesystem::create_directory_symlink(root / "kept", tmp / ("runner-" + gone + "-link00"));
    WriteText(root / "kept" / ".runner-temp", mark);
    std::filesystem::create_directory(tmp / ("runner-" + gone + "-fifo00"));
    std::filesystem::permissions(tmp / ("runner-" + gone + "-fifo00"), std::filesystem::perms::owner_all);
    ASSERT_EQ(mkfifo((tmp / ("runner-" + gone + "-fifo00") / ".runner-temp").c_str(), 0600), 0);
    WriteText(tmp / ("runner-" + gone + "-file00"), "a file, not a folder");

    const char* previous = std::getenv("TMPDIR");
    const std::string previousTmp = previous ? previous : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    const int32_t swept = Temp_SweepStaleFolders();
    char* folder = Temp_GetFolder();
    const std::string made = folder;
    MemoryManager::Free(folder);
    const std::string markMade = ReadText(std::filesystem::path(made) / ".runner-temp");
    DeleteTempDirectory();
    if (previous) setenv("TMPDIR", previousTmp.c_str(), 1);
    else unsetenv("TMPDIR");

    EXPECT_EQ(swept, 4);
    for (const Case& c : cases) {
        if (c.owner == getuid() || getuid() == 0) {
            EXPECT_EQ(std::filesystem::exists(tmp / c.name), !c.swept) << c.name;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(tmp / ("runner-" + gone + "-fifo00")));
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / ("runner-" + gone + "-link00")));
    EXPECT_EQ(ReadText(root / "kept" / "k.txt"), "k");
    EXPECT_TRUE(std::filesystem::exists(tmp / ("runner-" + gone + "-file00")));
    // This run's folder carries its process id, and its mark names this run whole.
    EXPECT_EQ(made.rfind((tmp / ("runner-" + self + "-")).string(), 0), 0u) << made;
    EXPECT_EQ(markMade, markOf(w.self));
}

namespace {

// Starts a process, in this PID namespace or in a new one, that writes the save
// "slot.sav" and stops half way, as a save killed during its write does, its
// temporary file beside the target. In a new namespace its id there is made
// `idThere`, so that this namespace would call it ended. Answers its id as this
// namespace's /proc numbers it (0 when it could not be started) and, in
// *child, the process to reap once it is killed.
int StartHalfWrittenSave(bool newNamespace, int idThere, pid_t* child) {
    int report[2];
    if (pipe(report) != 0) return 0;
    *child = fork();
    if (*child < 0) return 0;
    if (*child == 0) {
        close(report[0]);
        if (newNamespace) {
            if (unshare(CLONE_NEWPID) != 0) _exit(77);
            // The first process of the namespace (its id there is 1) takes the ids below `idThere`.
            const pid_t first = fork();
            if (first != 0) {
                int status = 0;
                waitpid(first, &status, 0);
                _exit(0);
            }
            pid_t last = 1;
            while (last + 1 < idThere) {
                last = fork();
                if (last == 0) _exit(0);
                if (last < 0) _exit(78);
                waitpid(last, nullptr, 0);
            }
            const pid_t writer = fork();
            if (writer != 0) {
                waitpid(writer, nullptr, 0);
                _exit(0);
            }
        }
        SaveFile_WritePieces("slot.sav", [&](const void**, size_t*) {
            char link[32] = {};
            const ssize_t n = readlink("/proc/self", link, sizeof link - 2);
            link[n > 0 ? n : 0] = '\n';
            (void)!write(report[1], link, std::strlen(link));
            pause();
            return false;
        });
        _exit(0);
    }
    close(report[1]);
    std::string said;
    char c = 0;
    while (read(report[0], &c, 1) == 1 && c != '\n') said += c;
    close(report[0]);
    return std::atoi(said.c_str());
}

std::vector<std::string> TemporariesOf(const std::filesystem::path& folder, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(name + ".tmp", 0) == 0) found.push_back(entry.path().filename());
    return found;
}

}  // namespace

// A save under way in another PID namespace sharing the save folder (another
// container of the same user's) is left alone by the sweep, though its id
// names no process here; and since nothing here can tell when it has ended,
// so is what it leaves when killed. One of this namespace goes once killed.
TEST_F(FileAreaTest, TheSweepKeepsASaveUnderWayInAnotherPidNamespace) {
    int unused = 10;
    while (kill(unused, 0) == 0 || errno != ESRCH) ++unused;
    for (const bool newNamespace : {false, true}) {
        SCOPED_TRACE(newNamespace ? "another PID namespace" : "this PID namespace");
        std::filesystem::remove_all(save);
        std::filesystem::create_directories(save);
        pid_t child = 0;
        const int writer = StartHalfWrittenSave(newNamespace, unused, &child);
        if (writer == 0) {
            int status = 0;
            waitpid(child, &status, 0);
            if (newNamespace && WIFEXITED(status) && WEXITSTATUS(status) == 77)
                GTEST_SKIP() << "no new PID namespace can be made here";
            FAIL() << "the writer did not start";
        }
        const std::vector<std::string> left = TemporariesOf(save, "slot.sav");
        ASSERT_EQ(left.size(), 1u);
        if (newNamespace) {
            EXPECT_EQ(left[0].rfind("slot.sav.tmp" + std::to_string(unused) + "-", 0), 0u) << left[0];
        }
        EXPECT_EQ(SaveFile_SweepStaleTemporaries(), 0);
        EXPECT_TRUE(std::filesystem::exists(save / left[0]));

        kill(writer, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(SaveFile_SweepStaleTemporaries(), newNamespace ? 0 : 1);
        EXPECT_EQ(std::filesystem::exists(save / left[0]), newNamespace);
    }
}
