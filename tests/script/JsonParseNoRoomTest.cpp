// JSON.parse of a text whose blocks the system cannot give: in a child whose
// address space is limited, the parse throws its SyntaxError or gives the
// whole value, and the program goes on, never the out-of-memory end.
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ScriptTestSupport.h"
#include "support/ForkedChild.h"

using namespace jstest;

namespace {

class JsonParseNoRoom : public ScriptFixture {};

// A text of one member holding 16 MB of letters: its copies, the reader's
// buffer and the script's string of it come one after another. The child
// starts from the heap the tests before it left, whose free room shifts what
// a limit leaves by some megabytes, so the rooms step finely across all of
// them: whichever block cannot be had, the answer is the parse's error (36 to
// 48 MiB past the child's size ended the process at the string's block).
TEST_F(JsonParseNoRoom, AParseWhoseBlockCannotBeHadThrowsItsSyntaxError) {
#if defined(__SANITIZE_ADDRESS__) || defined(SWAPEM_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    const std::string text = "{\"a\": \"" + std::string(size_t(16) << 20, 'x') + "\"}";
    // 255 is the out-of-memory end; kThrown a failure that escaped the parse.
    enum { kError = 0, kWhole = 1, kOther = 2, kNoLimit = 3, kThrown = 4 };
    auto run = [&](long long moreMiB) {
        ForkedChild child;
        if (child.Fork() == 0) {
            TypedValue argument = Str(text.c_str());
            std::ifstream status("/proc/self/status");
            long long sizeKiB = 0;
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0) sizeKiB = std::atoll(line.c_str() + 7);
            const rlimit limit{rlim_t(sizeKiB + moreMiB * 1024) * 1024, rlim_t(sizeKiB + moreMiB * 1024) * 1024};
            if (sizeKiB <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(kNoLimit);
            // Nothing past this point may leave the child: it would run the remaining tests.
            try {
                bool whole = false;
                const std::string message = ThrownMessage([&] {
                    TypedValue parsed = Call("JSON.parse", {argument});
                    if (JS_IsObject(parsed)) {
                        TypedValue a = Get(parsed.obj, "a");
                        const char* letters = TypedValue_StringText(a);
                        whole = letters != nullptr && std::strlen(letters) == text.size() - 9;
                        TypedValue_Free(a);
                    }
                    TypedValue_Free(parsed);
                });
                if (message == "JSON.parse - error parsing input data") _exit(kError);
                _exit(message.empty() && whole ? kWhole : kOther);
            } catch (...) {
                _exit(kThrown);
            }
        }
        const int status = child.Wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    int errors = 0;
    for (long long room = 0; room <= 80; room += 4) {
        const int outcome = run(room);
        EXPECT_TRUE(outcome == kError || outcome == kWhole) << room << " MiB more: " << outcome;
        errors += outcome == kError;
    }
    EXPECT_GT(errors, 0);
    EXPECT_EQ(run(400), kWhole);
}

}  // namespace
