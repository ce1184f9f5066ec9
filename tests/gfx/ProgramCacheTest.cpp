// Linked programs kept in a folder between runs: a program made again comes from
// there and draws as the compiled one did; a damaged or foreign file is passed
// over (the program compiled again, the file made anew); runs on different
// numbers of processors keep their own; and with no folder nothing is kept.
// Against someone else on the machine: another program's file under a
// program's name, a folder others may write into or that another user made, a
// FIFO or a link under a kept name, a link planted under a partial file's name.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GfxFixture.h"
#include "platform/system/Platform_Files.h"

namespace {

class ProgramCacheTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        GraphicsFlush();
        PlainDeviceStates();
        folder = Platform_MakeTemporaryFolder("/tmp/program-cache-XXXXXX");
        ASSERT_FALSE(folder.empty());
        kept = folder + "/kept";
        gpu::SetProgramCacheFolder(kept);
    }
    void TearDown() override {
        gpu::SetProgramCacheFolder("");
        std::filesystem::remove_all(folder);
        GfxTest::TearDown();
    }

    std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::exists(kept))
            for (const auto& entry : std::filesystem::directory_iterator(kept)) files.push_back(entry.path());
        return files;
    }

    // Makes the program and draws a whole-target rectangle with it; the pixel it left.
    uint32_t MakeAndDraw(const char* fragment) {
        const char* names[] = {"in_Position", "in_Colour"};
        std::string log;
        gpu::Program* p = Device()->CreateProgram(kPassThroughVertexSource, fragment, names, 2, &log, nullptr);
        EXPECT_NE(p, nullptr) << log;
        if (p == nullptr) return 0;
        Device()->SetProgram(p);
        Rect(-1, -1, 1, 1, 0.5f, 0xFF2040C0u);
        const uint32_t pixel = Pixel(7, 9);
        Device()->SetProgram(nullptr);
        Device()->ReleaseProgram(p);
        return pixel;
    }

    std::string folder, kept;
};

// Swaps red and blue and halves green: a result no other program gives.
constexpr const char* kFragment =
    "#version 330 core\n"
    "in vec4 v_Colour;\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(v_Colour.b, v_Colour.g * 0.5, v_Colour.r, 1.0); }\n";
constexpr uint32_t kDrawn = 0xFFC02020u;  // from 0xFF2040C0

TEST_F(ProgramCacheTest, AProgramMadeAgainComesFromTheFolderAndDrawsAsTheCompiledOne) {
    const uint64_t loaded = gpu::ProgramsLoadedFromCache();
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded) << "nothing kept yet: compiled";
    ASSERT_EQ(Files().size(), 1u);

    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded + 1);
    // Another text is another program.
    const char* other =
        "#version 330 core\n"
        "in vec4 v_Colour;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(1.0, v_Colour.g, 0.0, 1.0); }\n";
    EXPECT_EQ(MakeAndDraw(other), 0xFFFF4000u);
    EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded + 1);
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(ProgramCacheTest, ADamagedFileIsPassedOverAndMadeAnew) {
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    ASSERT_EQ(Files().size(), 1u);
    const std::filesystem::path file = Files()[0];
    std::vector<char> whole;
    {
        std::ifstream in(file, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 64u);
    struct Damage {
        const char* what;
        std::vector<char> bytes;
    };
    std::vector<char> flipped = whole, truncated(whole.begin(), whole.end() - 9), longer = whole, foreign = whole;
    flipped[whole.size() / 2] ^= 0x5A;
    longer.push_back('x');
    foreign[0] = 'X';
    const Damage damages[] = {{"a byte changed", flipped}, {"cut short", truncated}, {"a byte more", longer},
                              {"not a kept program", foreign}, {"empty", {}}};
    for (const Damage& damage : damages) {
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(damage.bytes.data(), std::streamsize(damage.bytes.size()));
        }
        const uint64_t loaded = gpu::ProgramsLoadedFromCache();
        EXPECT_EQ(MakeAndDraw(kFragment), kDrawn) << damage.what;
        EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded) << damage.what << ": taken as it was";
        // Made anew: the next one comes from it.
        EXPECT_EQ(MakeAndDraw(kFragment), kDrawn) << damage.what;
        EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded + 1) << damage.what;
    }
    EXPECT_EQ(Files().size(), 1u) << "no partial files left";
}

// The software renderer refuses a binary made by a run confined to another number of processors:
// such runs keep files of their own, and neither replaces the other's.
TEST_F(ProgramCacheTest, RunsOnAnotherNumberOfProcessorsKeepTheirOwnFiles) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor: no other number to confine the run to";
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);

    const uint64_t loaded = gpu::ProgramsLoadedFromCache();
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    ASSERT_EQ(Files().size(), 1u);
    const std::filesystem::path whole = Files()[0];
    const auto written = std::filesystem::last_write_time(whole);

    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    const uint64_t loadedConfined = gpu::ProgramsLoadedFromCache();
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    const uint64_t loadedConfinedAgain = gpu::ProgramsLoadedFromCache();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(loadedConfined, loaded) << "the other run's file taken";
    EXPECT_EQ(loadedConfinedAgain, loaded + 1) << "the confined run's own file";
    EXPECT_EQ(Files().size(), 2u);
    EXPECT_EQ(std::filesystem::last_write_time(whole), written) << "the first run's file replaced";

    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded + 2);
}

// A file whose writer died between writing and renaming it stays behind under
// the writer's name; the next run to take the folder removes it, but not one
// that a running process may still be writing.
TEST_F(ProgramCacheTest, PartialFilesOfWritersThatNoLongerRunAreRemoved) {
    gpu::SetProgramCacheFolder("");
    std::filesystem::create_directories(kept);
    const std::string key = "0123456789abcdef0123456789abcdef";
    // A process number above any the system gives out, and this process's own.
    const std::string dead = key + ".99999999.part", running = key + "." + std::to_string(getpid()) + ".part";
    const std::string deadRandom = key + ".99999999.0123456789abcdef.part";
    const std::string others[] = {key, key + ".part", "notes.99999999.part", key + ".9x9.part",
                                  key + ".99999999.xyz.part"};
    for (const std::string& name : {dead, deadRandom, running}) std::ofstream(kept + "/" + name) << "partial";
    for (const std::string& name : others) std::ofstream(kept + "/" + name) << "other";

    gpu::SetProgramCacheFolder(kept);
    std::vector<std::string> names;
    for (const auto& file : Files()) names.push_back(file.filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected(std::begin(others), std::end(others));
    expected.push_back(running);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// Blue where kFragment gives red: another program whose file could be put under kFragment's name.
constexpr const char* kOtherFragment =
    "#version 330 core\n"
    "in vec4 v_Colour;\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(0.0, 0.0, 1.0, 1.0); }\n";

// Another program's whole file under a program's name: its key, written in the
// file, tells it apart, and the program is compiled (and kept) anew.
TEST_F(ProgramCacheTest, AnotherProgramsFileUnderAProgramsNameIsNotTaken) {
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    ASSERT_EQ(Files().size(), 1u);
    const std::filesystem::path own = Files()[0];
    EXPECT_EQ(MakeAndDraw(kOtherFragment), 0xFF0000FFu);
    ASSERT_EQ(Files().size(), 2u);
    const std::filesystem::path other = Files()[0] == own ? Files()[1] : Files()[0];
    std::filesystem::copy_file(other, own, std::filesystem::copy_options::overwrite_existing);

    const uint64_t loaded = gpu::ProgramsLoadedFromCache();
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn) << "the other program's file was taken";
    EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded);
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded + 1) << "the name was not made anew";
}

// A folder someone else may write into, or that another user made, could hold
// any binary under a program's name: it is neither read nor written.
TEST_F(ProgramCacheTest, AFolderOthersMayWriteIntoIsNotUsed) {
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    ASSERT_EQ(Files().size(), 1u);
    const std::filesystem::path file = Files()[0];
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
    } cases[] = {{"open to all", 0777, getuid()}, {"open to the group", 0770, getuid()},
                 {"another user's", 0700, 65534}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner != getuid() && getuid() != 0) continue;  // only root can give a folder away
        ASSERT_EQ(chown(kept.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(kept.c_str(), c.mode), 0);
        gpu::SetProgramCacheFolder("");
        gpu::SetProgramCacheFolder(kept);
        const uint64_t loaded = gpu::ProgramsLoadedFromCache();
        EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
        EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded) << "a kept file was taken";
        std::filesystem::remove(file);
        EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
        EXPECT_TRUE(Files().empty()) << "a file was written into it";
        // Back to the user's own private folder: kept and taken again.
        ASSERT_EQ(chown(kept.c_str(), getuid(), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(kept.c_str(), 0700), 0);
        EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
        EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
        EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded + 1);
    }
}

// What stands under a kept program's name when it is not a regular file of the
// folder: a FIFO (whose open would wait for a writer for ever), a link to a good
// file elsewhere, a folder. None is read; the program is compiled, and the name
// holds a kept file afterwards (the folder excepted, which is left alone).
TEST_F(ProgramCacheTest, AFifoALinkOrAFolderUnderAKeptNameIsPassedOverWithoutWaiting) {
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    ASSERT_EQ(Files().size(), 1u);
    const std::filesystem::path file = Files()[0];
    const std::filesystem::path good = folder + "/good";
    std::filesystem::copy_file(file, good);
    enum class Kind { Fifo, Link, Folder };
    for (Kind kind : {Kind::Fifo, Kind::Link, Kind::Folder}) {
        SCOPED_TRACE(int(kind));
        std::filesystem::remove(file);
        if (kind == Kind::Fifo) {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        }
        if (kind == Kind::Link) std::filesystem::create_symlink(good, file);
        if (kind == Kind::Folder) std::filesystem::create_directory(file);
        // Should the load wait on the FIFO, a writer opened after a while lets
        // it go on, and the test fails instead of hanging.
        std::atomic<bool> done{false}, released{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (done || kind != Kind::Fifo) return;
            const int writer = open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                released = true;
                close(writer);
            }
        });
        const uint64_t loaded = gpu::ProgramsLoadedFromCache();
        EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
        done = true;
        watchdog.join();
        EXPECT_FALSE(released) << "the load waited on the FIFO";
        EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded);
        if (kind == Kind::Folder) {
            EXPECT_TRUE(std::filesystem::is_directory(file));
            std::filesystem::remove(file);
        } else {
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        }
    }
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
}

// The file being written has a name no one can foresee: a link planted under
// the name an earlier version wrote to ("<key>.<process>.part") is never
// written through.
TEST_F(ProgramCacheTest, TheFileBeingWrittenIsNotOneSomeoneCouldPlant) {
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    ASSERT_EQ(Files().size(), 1u);
    const std::filesystem::path file = Files()[0];
    std::filesystem::remove(file);
    const std::filesystem::path victim = folder + "/victim";
    std::ofstream(victim) << "keep me";
    std::filesystem::create_symlink(victim, file.string() + "." + std::to_string(getpid()) + ".part");
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    std::ifstream in(victim);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "keep me");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    const uint64_t loaded = gpu::ProgramsLoadedFromCache();
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded + 1);
}

TEST_F(ProgramCacheTest, WithNoFolderNothingIsKept) {
    gpu::SetProgramCacheFolder("");
    const uint64_t loaded = gpu::ProgramsLoadedFromCache();
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    EXPECT_EQ(MakeAndDraw(kFragment), kDrawn);
    EXPECT_EQ(gpu::ProgramsLoadedFromCache(), loaded);
    EXPECT_TRUE(Files().empty());
}

}  // namespace
