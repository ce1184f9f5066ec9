// Decodes the allocation log that a program run with "-memlog FILE" writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandRun.h"
#include "support/ProcessTempFile.h"

namespace {

struct Record {
    std::string tag;
    std::string payload;
};

uint32_t U32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

// The address words: high half first, then the low half.
uint64_t Address(const std::string& payload) {
    return static_cast<uint64_t>(U32(payload, 0)) << 32 | U32(payload, 4);
}

std::vector<Record> Decode(const std::string& bytes) {
    std::vector<Record> records;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        uint32_t length = U32(bytes, at + 4);
        if (at + 8 + length > bytes.size()) break;
        records.push_back({bytes.substr(at, 4), bytes.substr(at + 8, length)});
        at += 8 + length;
    }
    EXPECT_EQ(at, bytes.size()) << "trailing bytes";
    return records;
}

TEST(MemoryLog, RecordsNamesEventsAllocationsAndFrees) {
    // The file is the argument after "-memlog" whole, blanks and quotes in its name included.
    const ProcessTempFile file("memlog demo \"1\".bin");
    const std::string& path = file.path;
    std::string command = std::string(SWAPEM_BIN_DIR) + "/memlog-demo -memlog '" + path + "'";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[1024] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    buf[n] = '\0';
    ASSERT_EQ(WEXITSTATUS(pclose(p)), 0);
    // The program prints the addresses of its blocks: untagged, a, b, c, d.
    std::vector<uint64_t> address;
    std::istringstream printed(buf);
    std::string word;
    while (printed >> word) address.push_back(std::strtoull(word.c_str(), nullptr, 16));
    ASSERT_EQ(address.size(), 5u);

    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Record> r = Decode(bytes);
    ASSERT_EQ(r.size(), 14u + 50 * 3 + 50 * 2 + 4 + 30000 * 2 + 1);
    EXPECT_GT(bytes.size(), 1048576u);
    EXPECT_EQ(r.back().tag, "EVNT");
    EXPECT_EQ(r.back().payload, "last");

    EXPECT_EQ(r[0].tag, "EVNT");
    EXPECT_EQ(r[0].payload, "start 1");

    struct Alloc {
        size_t record;
        int block;
        uint32_t size;
        int32_t tag;
    };
    // The first use of a tag is introduced by its NAME record; ids count from 0.
    EXPECT_EQ(r[2].tag, "NAME");
    EXPECT_EQ(r[2].payload, "Array Set Value");
    EXPECT_EQ(r[6].tag, "NAME");
    EXPECT_EQ(r[6].payload, "ds_list_add");
    const Alloc allocs[] = {{1, 0, 24, -1}, {3, 1, 40, 0}, {4, 2, 1000, 0}, {5, 3, 8, 0}, {7, 4, 16, 1}};
    for (const Alloc& a : allocs) {
        const Record& rec = r[a.record];
        ASSERT_EQ(rec.tag, "ALLC") << a.record;
        ASSERT_EQ(rec.payload.size(), 24u);
        EXPECT_EQ(Address(rec.payload), address[a.block]);
        EXPECT_EQ(U32(rec.payload, 8), a.size);
        EXPECT_EQ(U32(rec.payload, 12), 0u);
        EXPECT_EQ(static_cast<int32_t>(U32(rec.payload, 16)), a.tag);
        EXPECT_EQ(U32(rec.payload, 20), 0u);  // no interpreter frames
    }
    const int freedOrder[] = {1, 2, 3, 4, 0};
    for (int i = 0; i < 5; ++i) {
        const Record& rec = r[8 + i];
        ASSERT_EQ(rec.tag, "FREE");
        ASSERT_EQ(rec.payload.size(), 8u);
        EXPECT_EQ(Address(rec.payload), address[freedOrder[i]]);
    }
    EXPECT_EQ(r[13].tag, "EVNT");
    EXPECT_EQ(r[13].payload, "end");

    // Fifty new tags (the name table grows several times), then the same tags again.
    size_t at = 14;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 50; ++i) {
            if (round == 0) {
                ASSERT_EQ(r[at].tag, "NAME") << i;
                EXPECT_EQ(r[at].payload, "tag" + std::to_string(i));
                ++at;
            }
            ASSERT_EQ(r[at].tag, "ALLC") << round << " " << i;
            EXPECT_EQ(static_cast<int32_t>(U32(r[at].payload, 16)), 2 + i);
            EXPECT_EQ(r[at + 1].tag, "FREE");
            at += 2;
        }
    }

    // Interpreter frames, innermost first, by the ids of their code names.
    EXPECT_EQ(r[at].tag, "NAME");
    EXPECT_EQ(r[at].payload, "gml_Script_inner");
    EXPECT_EQ(r[at + 1].payload, "gml_Script_outer");
    const std::string& frames = r[at + 2].payload;
    ASSERT_EQ(r[at + 2].tag, "ALLC");
    ASSERT_EQ(frames.size(), 24u + 16);
    EXPECT_EQ(static_cast<int32_t>(U32(frames, 16)), -1);
    EXPECT_EQ(U32(frames, 20), 2u);
    EXPECT_EQ(U32(frames, 24), 52u);
    EXPECT_EQ(U32(frames, 28), 10u);
    EXPECT_EQ(U32(frames, 32), 53u);
    EXPECT_EQ(U32(frames, 36), 20u);
    EXPECT_EQ(r[at + 3].tag, "FREE");
}

// Two threads whose allocations fail at once under an address limit (the object allocator's, or one
// the memory manager makes holding its lock): the first ends the process once, its line printed
// once and the log written out whole. The threads race: each pair is run a few times.
TEST(MemoryLog, TwoAllocationsFailingTogetherEndOnceWithTheWholeLog) {
#if defined(SWAPEM_SANITIZED) || defined(SWAPEM_THREAD_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve address space of their own, and their allocator answers a failed "
                    "request with its own report";
#endif
    const ProcessTempFile file("memlog fail.bin");
    for (const char* hows : {"new,new", "block,new", "new,block"}) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(hows) + " round " + std::to_string(round));
            std::remove(file.path.c_str());
            const CommandRun run = RunCommand("ulimit -v 2097152 && exec " + std::string(SWAPEM_BIN_DIR) +
                                              "/memlog-demo -memlog '" + file.path + "' -fail-together " + hows +
                                              " 2>&1");
            EXPECT_EQ(run.status, 255) << run.out;
            // One line, for one of the two requests (3 GiB, and a byte more).
            const std::string line = "Out of Memory allocating ";
            const size_t at = run.out.find(line);
            ASSERT_NE(at, std::string::npos) << run.out;
            EXPECT_EQ(run.out.find(line, at + 1), std::string::npos) << run.out;
            const size_t from = at + line.size();
            const std::string size = run.out.substr(from, run.out.find(' ', from) - from);
            EXPECT_TRUE(size == "3221225472" || size == "3221225473") << run.out;
            // The message box's text (on the error output: no window system) once too.
            const std::string box = "Fatal Memory Error: Out of Memory!\n";
            EXPECT_EQ(run.out.find(box), run.out.rfind(box)) << run.out;

            std::ifstream in(file.path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::vector<Record> r = Decode(bytes);
            // "ready", the 20000 blocks kept, "failing": every record the run made before the end.
            ASSERT_GE(r.size(), 20002u);
            EXPECT_EQ(r[0].tag, "EVNT");
            EXPECT_EQ(r[0].payload, "ready");
            for (size_t i = 1; i <= 20000; ++i) {
                ASSERT_EQ(r[i].tag, "ALLC") << i;
                EXPECT_EQ(U32(r[i].payload, 8), 8u) << i;
            }
            EXPECT_EQ(r[20001].tag, "EVNT");
            EXPECT_EQ(r[20001].payload, "failing");
        }
    }
}

}  // namespace
