// Damaged containers are reported, never read past their end: in process and through the
// container-dump executable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "gamedata/writer/ContainerReader.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/SampleGame.h"

using namespace gamedata;

namespace {

std::vector<uint8_t> SampleBytes() {
    static const std::vector<uint8_t> bytes = WriteContainer(SampleGame());
    return bytes;
}

// Runs container-dump on a file; answers the wait status.
int RunDump(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execl(SWAPEM_BIN_DIR "/container-dump", "container-dump", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/swapem-dump-" + std::to_string(getpid()) + "-" + name;
}

void PutU32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
uint32_t GetU32(const std::vector<uint8_t>& b, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

}  // namespace

TEST(ContainerDamage, EveryTruncationIsAnError) {
    std::vector<uint8_t> bytes = SampleBytes();
    std::mt19937 rng(1234);
    for (int i = 0; i < 300; ++i) {
        size_t cut = i < 20 ? size_t(i) : rng() % bytes.size();
        ReadResult r = ReadContainer(bytes.data(), cut);
        EXPECT_FALSE(r.Ok()) << "cut at " << cut;
    }
}

TEST(ContainerDamage, ChangedBytesNeverLeadOutsideTheFile) {
    // Names, numbers and pixels can change without a trace; what must hold is that nothing is read
    // outside the file (the sanitizer build checks that) and that a reported error says where.
    // The sample with the newer layout's records too (extended sprites, layers) and some bytecode.
    GameData game = SampleGame();
    game.header.majorVersion = 2;
    Sprite skeleton;
    skeleton.extended = true;
    skeleton.kind = 2;
    skeleton.skeleton.json = "{}";
    game.sprites.push_back(skeleton);
    game.rooms[1]->formatNumber = 2;
    RoomLayer tiles;
    tiles.type = 4;
    tiles.widthCells = tiles.heightCells = 2;
    tiles.tileWords = {1, 2, 3, 4};
    RoomLayer assets;
    assets.type = 3;
    assets.tiles = game.rooms[1]->tiles;
    game.rooms[1]->layers = {tiles, assets};
    game.bytecode.code = {{"c", std::vector<uint8_t>(24, 0), 0, 0, 0}};
    game.bytecode.variables = {{"v", -1, 0, {{0, 0}, {0, 8}}}};
    game.bytecode.functions = {{"f", {{0, 16}}}};
    std::vector<uint8_t> original = WriteContainer(game);
    ASSERT_TRUE(ReadContainer(original).Ok());
    std::mt19937 rng(99);
    int reported = 0;
    for (int i = 0; i < 500; ++i) {
        std::vector<uint8_t> bytes = original;
        int changes = 1 + int(rng() % 8);
        for (int k = 0; k < changes; ++k) {
            size_t at = rng() % bytes.size();
            // Half of the changes replace a whole 32-bit word, as a bad offset or count would: half of
            // those by any value, half by one that still points into (or just past) the file.
            if (k % 2 == 0 && at + 4 <= bytes.size()) {
                uint32_t v = rng();
                if (rng() % 2) v %= uint32_t(bytes.size() + 64);
                PutU32(bytes, uint32_t(at & ~size_t(3)), v);
            } else {
                bytes[at] = uint8_t(rng());
            }
        }
        ReadResult r = ReadContainer(bytes);
        if (!r.Ok()) {
            ++reported;
            for (const std::string& e : r.errors) EXPECT_FALSE(e.empty());
        }
    }
    EXPECT_GT(reported, 200);  // most random damage to offsets and sizes is caught
}

TEST(ContainerDamage, StructuralDamageIsNamed) {
    std::vector<uint8_t> original = SampleBytes();
    ReadResult clean = ReadContainer(original);
    ASSERT_TRUE(clean.Ok());
    auto chunk = [&](const std::string& tag) {
        for (const ChunkInfo& c : clean.chunks)
            if (c.tag == tag) return c;
        return ChunkInfo{};
    };
    struct Case {
        const char* what;
        std::string expect;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const std::vector<Case> cases = {
        {"size field one too large", "FORM size", [](auto& b) { PutU32(b, 4, GetU32(b, 4) + 1); }},
        {"not a container", "FORM", [](auto& b) { b[0] = 'X'; }},
        {"a chunk larger than what remains", "claims", [&](auto& b) { PutU32(b, chunk("SOND").offset + 4, 1u << 30); }},
        {"a tag of unprintable bytes", "not a chunk tag", [&](auto& b) { b[chunk("ROOM").offset] = 1; }},
        {"a sprite offset past the end", "outside the file", [&](auto& b) { PutU32(b, chunk("SPRT").offset + 12, 0xFFFFFF00u); }},
        {"a name reference past the end", "string reference", [&](auto& b) {
             uint32_t entry = GetU32(b, chunk("SCPT").offset + 12);
             PutU32(b, entry, uint32_t(b.size() + 100));
         }},
        {"a string without its NUL", "NUL", [&](auto& b) {
             uint32_t entry = GetU32(b, chunk("SCPT").offset + 12);
             uint32_t name = GetU32(b, entry);
             b[name + GetU32(b, name - 4)] = 'x';
         }},
        {"a string longer than the file", "runs past", [&](auto& b) {
             uint32_t entry = GetU32(b, chunk("PATH").offset + 12);
             PutU32(b, GetU32(b, entry) - 4, 0x7FFFFFF0u);
         }},
        {"a table count larger than its chunk", "does not fit", [&](auto& b) { PutU32(b, chunk("OBJT").offset + 8, 100000); }},
        {"a texture-page entry naming a missing page", "names page", [&](auto& b) {
             uint32_t item = GetU32(b, chunk("TPAG").offset + 12);
             b[item + 20] = 9;
         }},
        {"a damaged PNG page", "PNG", [&](auto& b) {
             uint32_t tex = GetU32(b, chunk("TXTR").offset + 12);
             b[GetU32(b, tex + 4) + 20] ^= 0xFF;
         }},
        {"an object's event list outside the file", "outside the file", [&](auto& b) {
             uint32_t obj = GetU32(b, chunk("OBJT").offset + 12);
             PutU32(b, obj + 80 + 4, 0xFFFFFFF0u);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = original;
        c.damage(bytes);
        ReadResult r = ReadContainer(bytes);
        ASSERT_FALSE(r.Ok()) << c.what;
        std::string all;
        for (const std::string& e : r.errors) all += e + "\n";
        EXPECT_NE(all.find(c.expect), std::string::npos) << c.what << ":\n" << all;
    }
}

TEST(ContainerDumpTool, ExitsOneOnDamageAndZeroOnASoundFile) {
    std::vector<uint8_t> original = SampleBytes();
    std::string path = TempPath("sample.win");
    ASSERT_TRUE(WriteBytesToFile(path, original));
    int status = RunDump(path);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::mt19937 rng(7);
    for (int i = 0; i < 30; ++i) {
        std::vector<uint8_t> bytes = original;
        bool truncated = i % 2 == 0;
        if (truncated) {
            bytes.resize(rng() % bytes.size());
        } else {
            for (int k = 0; k < 4; ++k) {
                size_t at = (rng() % (bytes.size() - 4)) & ~size_t(3);
                PutU32(bytes, uint32_t(at), rng());
            }
        }
        ASSERT_TRUE(WriteBytesToFile(path, bytes));
        status = RunDump(path);
        ASSERT_TRUE(WIFEXITED(status)) << "copy " << i << " ended by signal " << WTERMSIG(status);
        if (truncated) EXPECT_EQ(WEXITSTATUS(status), 1) << "copy " << i;
        else EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1) << "copy " << i;
    }
    status = RunDump(path + ".missing");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::remove(path.c_str());
}

namespace {

// A newer-format game whose entry 0 holds `instructions` 8-byte instructions, all
// referenced by one variable, followed by `extra` small entries.
GameData ChainGame(uint32_t instructions, uint32_t extra) {
    GameData game = SampleGame();
    game.header.formatVersion = 15;
    std::vector<uint8_t> code(size_t(instructions) * 8, 0);
    for (uint32_t i = 0; i < instructions; ++i) code[i * 8 + 3] = 0x45;
    game.bytecode.code = {{"gml_Script_a", code, 0, 0, 0}};
    for (uint32_t i = 0; i < extra; ++i) game.bytecode.code.push_back({"gml_Script_b", std::vector<uint8_t>(8, 0), 0, 0, 0});
    game.bytecode.globalCount = 1;
    Variable v{"v", -5, 0, {}};
    for (uint32_t i = 0; i < instructions; ++i) v.references.push_back({0, i * 8});
    game.bytecode.variables = {v};
    game.bytecode.functions.clear();
    game.bytecode.locals.clear();
    return game;
}

}  // namespace

// Where code entries overlap, the last one listed holds a reference; a container
// that lists one record many times is read without a search per entry and reference.
TEST(ContainerDamage, OverlappingCodeEntriesHoldReferencesByTheLastListed) {
    {
        std::vector<uint8_t> bytes = WriteContainer(ChainGame(4, 1));
        const uint32_t table = FindChunk(bytes, "CODE")->offset + 12;
        const uint32_t first = GetU32(bytes, table);
        const uint32_t second = GetU32(bytes, table + 4);
        const uint32_t start = first + 12 + GetU32(bytes, first + 12);
        // Entry 1 now covers bytes 8 .. 31 of entry 0's code.
        PutU32(bytes, second + 4, 24);
        PutU32(bytes, second + 12, start + 8 - (second + 12));
        ReadResult r = ReadContainer(bytes);
        ASSERT_TRUE(r.Ok()) << (r.errors.empty() ? "" : r.errors[0]);
        const auto& refs = r.game.bytecode.variables.at(0).references;
        ASSERT_EQ(refs.size(), 4u);
        EXPECT_EQ(refs[0], (CodeReference{0, 0}));
        for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(refs[k], (CodeReference{1, (k - 1) * 8})) << k;
    }
    {
        // 30,000 references and 30,000 code entries: before the index, 9e8 span
        // tests (seconds); now a tree look-up each.
        const uint32_t n = 30000;
        std::vector<uint8_t> bytes = WriteContainer(ChainGame(n, n - 1));
        ReadResult r = ReadContainer(bytes);
        ASSERT_TRUE(r.Ok()) << (r.errors.empty() ? "" : r.errors[0]);
        const auto& refs = r.game.bytecode.variables.at(0).references;
        ASSERT_EQ(refs.size(), n);
        EXPECT_EQ(refs.back(), (CodeReference{0, (n - 1) * 8}));

        // Listing that large record again and again would copy its bytes each
        // time: past a budget tied to the file's size it is refused.
        const uint32_t table = FindChunk(bytes, "CODE")->offset + 12;
        for (uint32_t i = 1; i < n; ++i) PutU32(bytes, table + 4 * i, GetU32(bytes, table));
        ReadResult repeated = ReadContainer(bytes);
        ASSERT_FALSE(repeated.Ok());
        EXPECT_NE(repeated.errors.at(0).find("repeat more bytes than"), std::string::npos) << repeated.errors[0];
    }
}
