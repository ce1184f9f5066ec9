// JSON.parse of a text whose blocks the system cannot give: in a child whose
// address space is limited, the parse throws its SyntaxError and the
// program goes on, never the out-of-memory end.
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ScriptTestSupport.h"
#include "support/ForkedChild.h"

using namespace jstest;

namespace {

class JsonParseNoRoom : public ScriptFixture {};

// A text of one member holding 16 MB of letters: its copies, the reader's
// buffer and the script's string of it come one after another; whichever
// cannot be had, the parse's answer is the same error (36 to 44 MiB past the
// child's size ended the process at the string's block).
TEST_F(JsonParseNoRoom, AParseWhoseBlockCannotBeHadThrowsItsSyntaxError) {
#if defined(__SANITIZE_ADDRESS__) || defined(SWAPEM_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    const std::string text = "{\"a\": \"" + std::string(size_t(16) << 20, 'x') + "\"}";
    // Exit statuses: 0 the error, 1 parsed whole, 2 another answer, 3 no limit; 255 is the out-of-memory end.
    auto run = [&](long long moreMiB) {
        ForkedChild child;
        if (child.Fork() == 0) {
            TypedValue argument = Str(text.c_str());
            std::ifstream status("/proc/self/status");
            long long sizeKiB = 0;
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0) sizeKiB = std::atoll(line.c_str() + 7);
            const rlimit limit{rlim_t(sizeKiB + moreMiB * 1024) * 1024, rlim_t(sizeKiB + moreMiB * 1024) * 1024};
            if (sizeKiB <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
            bool whole = false;
            const std::string message = ThrownMessage([&] {
                TypedValue parsed = Call("JSON.parse", {argument});
                if (JS_IsObject(parsed)) {
                    TypedValue a = Get(parsed.obj, "a");
                    whole = a.Kind() == VALUE_STRING && Text(a).size() == text.size() - 9;
                    TypedValue_Free(a);
                }
                TypedValue_Free(parsed);
            });
            if (message == "JSON.parse - error parsing input data") _exit(0);
            _exit(message.empty() && whole ? 1 : 2);
        }
        const int status = child.Wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    for (const long long room : {20, 28, 36, 40, 44})
        EXPECT_EQ(run(room), 0) << room << " MiB more";
    EXPECT_EQ(run(400), 1);
}

}  // namespace
