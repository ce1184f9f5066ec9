// Under the memory handlers the programs install at start, a failed operator new ends the process
// with the out-of-memory report; the places whose failure is an ordinary answer (nothrow blocks
// sized by what a game or a server asked) still answer it. Each case runs in a child with the
// handlers installed and an address limit a little above what it already holds.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "core/MemoryManager.h"
#include "data/Http_ReplyBlocks.h"
#include "gfx/Graphics_Bitmap32.h"
#include "support/AddressLimit.h"
#include "support/ForkedChild.h"

namespace {

// The child's status: 0 when `answered` holds, 1 when not, 255 for the out-of-memory end.
int StatusUnderTheHandlers(const std::function<bool()>& answered) {
    ForkedChild child;
    if (child.Fork() == 0) {
        Memory_InstallHandlers();
        if (!address_limit::Above(65536)) _exit(3);
        // Nothing past this point may leave the child: it would run the remaining tests.
        try {
            _exit(answered() ? 0 : 1);
        } catch (...) {
            _exit(4);
        }
    }
    const int status = child.Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AnsweredFailures, BlocksSizedByTheirAskersFailAsAnswersNotAsTheEndOfTheProcess) {
#if defined(__SANITIZE_ADDRESS__) || defined(SWAPEM_SANITIZED) || defined(SWAPEM_THREAD_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    const struct {
        const char* name;
        std::function<bool()> answered;
    } cases[] = {
        // A reply block of a length a server announced, past the limit: the request fails.
        {"HTTP reply block",
         [] {
             HttpReplyBlocks reply;
             return !HttpReply_AddBlock(reply, int64_t(1) << 30) && reply.blocks.empty() && reply.capacity == 0 &&
                    HttpReply_AddBlock(reply, HTTP_REPLY_FIRST_BLOCK);
         }},
        // The pixels of the largest side a game may ask for (1 GiB): a bitmap without an image.
        {"bitmap pixels",
         [] {
             std::unique_ptr<CBitmap32> big(CBitmap32_ConstructFilled(16384, 16384, 0));
             std::unique_ptr<CBitmap32> small(CBitmap32_ConstructFilled(4, 4, 0));
             return !big->IsValid() && small->IsValid();
         }},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusUnderTheHandlers(c.answered), 0) << c.name;
}

}  // namespace
