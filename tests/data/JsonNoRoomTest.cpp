// Decodes whose blocks the system cannot give: the probe tool, a fresh
// process whose address space is limited, runs the built-in on 16 MB of
// `{"a":[0,0,…,0]}`; it must answer -1 and end normally, never with the
// out-of-memory end (exit status 255). A fresh process starts from the same
// address space every time, so a limit names the same block on every run.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileAreaFixture.h"
#include "core/MemoryManager.h"
#include "data/Base64.h"
#include "data/Function_SecureMap.h"
#include "support/ForkedChild.h"
#include "support/ProbeRun.h"

namespace {

std::string NoRoomListText() {
    constexpr size_t kZeros = 8388604;  // the list's block: 134,217,664 bytes
    std::string text = "{\"a\":[";
    text.reserve(kZeros * 2 + 8);
    for (size_t i = 0; i + 1 < kZeros; ++i) text += "0,";
    return text + "0]}";
}

class JsonNoRoomTest : public FileAreaTest {
protected:
    struct Limited {
        int status = -1;  // the probe's exit status, -1 for a signal
        std::string output;
    };

    // The probe under an address-space limit of `limitMiB`, its calls from
    // `input` (one a line), its save area this test's.
    Limited ProbeWithin(long long limitMiB, const std::string& input) {
        const std::filesystem::path in = root / "calls", out = root / "answers";
        std::ofstream(in, std::ios::binary) << input;
        const std::string program = std::string(SWAPEM_BIN_DIR) + "/probe";
        ForkedChild child;
        if (child.Fork() == 0) {
            const rlimit limit{rlim_t(limitMiB) << 20, rlim_t(limitMiB) << 20};
            const int calls = open(in.c_str(), O_RDONLY);
            const int answers = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (calls < 0 || answers < 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(120);
            dup2(calls, 0);
            dup2(answers, 1);
            dup2(answers, 2);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(121);
        }
        Limited run;
        const int status = child.Wait();
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::stringstream text;
        text << std::ifstream(out).rdbuf();
        run.output = text.str();
        return run;
    }

    // Each limit answers -1 with a normal end, leaving no map or list
    // installed (the next ones made take the first indices); `whole` gives
    // the whole map. The decode is the input's last call, $N; the calls
    // before it answer `before`.
    void ExpectMinusOneWithin(const std::vector<long long>& limits, long long whole, const std::string& input,
                              const std::vector<std::string>& before = {}) {
        const std::string decoded = "$" + std::to_string(before.size() + 1);
        for (const long long limitMiB : limits) {
            const Limited run = ProbeWithin(limitMiB, input + "ds_map_create()\nds_list_create()\n");
            EXPECT_EQ(run.status, 0) << limitMiB << " MiB: "
                                     << run.output.substr(run.output.size() > 300 ? run.output.size() - 300 : 0);
            std::vector<std::string> expected = before;
            expected.insert(expected.end(), {"= real -1", "= real 0", "= real 0"});
            EXPECT_EQ(ResultLines(run.output), expected) << limitMiB << " MiB";
        }
        const std::string list = "$" + std::to_string(before.size() + 2);
        const Limited run =
            ProbeWithin(whole, input + "ds_map_find_value(" + decoded + ", \"a\")\nds_list_size(" + list + ")\n");
        EXPECT_EQ(run.status, 0);
        const std::vector<std::string> lines = ResultLines(run.output);
        ASSERT_EQ(lines.size(), before.size() + 3) << run.output;
        EXPECT_NE(lines[before.size()], "= real -1");
        EXPECT_EQ(lines.back(), "= real 8388604");
    }
};

// The list's block of 128 MB could not be had from 350 to 400 MiB: the
// process ended there.
TEST_F(JsonNoRoomTest, JsonDecodeOfAListWhoseBlockCannotBeHadAnswersMinusOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(SWAPEM_SANITIZED) || defined(SWAPEM_THREAD_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    std::string text = NoRoomListText(), quoted;
    quoted.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    ExpectMinusOneWithin({300, 325, 350, 375, 400}, 600, "json_decode(\"" + quoted + "\")\n");
}

// ds_map_secure_load reads the same text from a file of this machine's tag
// and its Base64: the copies and the decode fail as the load's -1 (the
// process ended from 325 to 375 MiB); ds_map_secure_load_buffer likewise.
TEST_F(JsonNoRoomTest, SecureLoadOfAListWhoseBlockCannotBeHadAnswersMinusOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(SWAPEM_SANITIZED) || defined(SWAPEM_THREAD_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    {
        const std::string text = NoRoomListText();
        char* tag = DsMapSecure_MakeTag();
        std::string file(tag, 80);
        MemoryManager::Free(tag);
        std::string encoded(Base64_EncodedSize(text.size() + 1), '\0');
        Base64_Encode(text.c_str(), text.size() + 1, encoded.data());
        encoded.resize(std::strlen(encoded.c_str()));
        std::filesystem::create_directories(dataHome / "probe");
        WriteText(dataHome / "probe" / "big.dat", file + encoded);
    }
    ExpectMinusOneWithin({250, 300, 325, 350, 375}, 600, "ds_map_secure_load(\"big.dat\")\n");
    // The same bytes from a buffer (its copy is the load's too): 350 to 400 MiB ended the process.
    ExpectMinusOneWithin({300, 350, 375, 400}, 600, "buffer_load(\"big.dat\")\nds_map_secure_load_buffer($1)\n",
                         {"= real 0"});
}

}  // namespace
