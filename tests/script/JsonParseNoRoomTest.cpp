// JSON.parse of a text whose blocks the system cannot give: in a child whose
// address space is limited, the parse throws its SyntaxError or gives the
// whole value, and the program goes on, never the out-of-memory end.
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>

#include "ScriptTestSupport.h"
#include "core/MemoryManager.h"
#include "support/AddressLimit.h"
#include "support/ForkedChild.h"

using namespace jstest;

namespace {

class JsonParseNoRoom : public ScriptFixture {};

// Two texts: one member holding 16 MB of letters (its copies, the reader's
// buffer and the script's string of it come one after another), and 100,000
// members (the object's property table and its names). The child starts from
// the heap the tests before it left, whose free room shifts what a limit
// leaves by some megabytes, so the rooms step finely across all of them:
// whichever block cannot be had, the answer is the parse's error or the whole
// object (from 32 to 44 MiB past the child's size, and at 28 MiB for the
// members, the process ended).
TEST_F(JsonParseNoRoom, AParseWhoseBlockCannotBeHadThrowsItsSyntaxError) {
#if defined(__SANITIZE_ADDRESS__) || defined(SWAPEM_SANITIZED) || defined(SWAPEM_THREAD_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    const std::string text = "{\"a\": \"" + std::string(size_t(16) << 20, 'x') + "\"}";
    std::string members = "{";
    for (int k = 0; k < 100000; ++k) members += "\"k" + std::to_string(k) + "\": 1,";
    members += "\"last\": 2}";
    // 255 is the out-of-memory end; kThrown a failure that escaped the parse.
    enum { kError = 0, kWhole = 1, kOther = 2, kNoLimit = 3, kThrown = 4 };
    auto run = [&](const std::string& json, long long moreMiB) {
        ForkedChild child;
        if (child.Fork() == 0) {
            TypedValue argument = Str(json.c_str());
            if (!address_limit::Above(moreMiB * 1024)) _exit(kNoLimit);
            Memory_InstallHandlers();  // as the programs run: a failure left to it ends with 255
            // Nothing past this point may leave the child: it would run the remaining tests.
            try {
                bool whole = false;
                const std::string message = ThrownMessage([&] {
                    TypedValue parsed = Call("JSON.parse", {argument});
                    if (JS_IsObject(parsed)) {
                        TypedValue a = Get(parsed.obj, "a"), last = Get(parsed.obj, "last");
                        const char* letters = TypedValue_StringText(a);
                        whole = letters != nullptr ? std::strlen(letters) == json.size() - 9 : last.real == 2;
                        TypedValue_Free(a);
                        TypedValue_Free(last);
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
    // The rooms step finely: the window where the blocks run out is a few
    // megabytes wide, and what the heap already holds free moves it.
    for (const auto& [what, step, most] : {std::tuple<const std::string*, int, int>{&text, 4, 64}, {&members, 2, 56}}) {
        int errors = 0;
        for (long long room = 0; room <= most; room += step) {
            const int outcome = run(*what, room);
            EXPECT_TRUE(outcome == kError || outcome == kWhole) << what->size() << " bytes, " << room << " MiB more: "
                                                               << outcome;
            errors += outcome == kError;
        }
        EXPECT_GT(errors, 0);
        EXPECT_EQ(run(*what, 400), kWhole);
    }
}

}  // namespace
