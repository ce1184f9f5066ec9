// Decodes whose blocks the system cannot give: a child process with its
// address space limited runs the built-in, which must answer -1 and go on,
// with no map, list or memory-manager block left of the decode.
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "FileBuiltinFixture.h"
#include "data/Base64.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/Function_SecureMap.h"
#include "support/ForkedChild.h"

namespace {

// What a child's run of a decode came to (its exit status).
enum NoRoomOutcome : int {
    kNoRoomMinusOne = 0,   // -1, nothing kept
    kNoRoomDecoded = 10,   // the decode was whole: the list of every zero found
    kNoRoomKeptMaps = 11,  // -1, but maps or lists were left installed
    kNoRoomLeaked = 12,    // -1, but memory-manager bytes were left held
    kNoRoomOther = 13,     // an answer that is neither -1 nor the whole map
    kNoRoomNoLimit = 14,   // the limit could not be set
    kNoRoomThrown = 15,    // the failure escaped the built-in
};

// The text of the report: 16 MB of `{"a":[0,0,…,0]}`.
std::string NoRoomListText() {
    constexpr size_t kZeros = 8388604;
    std::string text = "{\"a\":[";
    text.reserve(kZeros * 2 + 8);
    for (size_t i = 0; i + 1 < kZeros; ++i) text += "0,";
    return text + "0]}";
}

class JsonNoRoomTest : public FileBuiltinTest {
protected:
    template <typename Table>
    static int32_t NoRoomLive(const Table& table) {
        int32_t live = 0;
        for (int32_t i = 0; i < table.slotCount; ++i) live += table.slots[i] != nullptr;
        return live;
    }

    // Runs the built-in in a child that may take `moreMiB` of address space
    // past what it holds once the arguments are made. The child's outcome,
    // the exit status 255 for the out-of-memory end, or -1 for a signal.
    template <typename MakeArguments>
    static int RunWithRoom(long long moreMiB, const char* builtin, MakeArguments makeArguments) {
        ForkedChild child;
        if (child.Fork() == 0) {
            const int32_t maps = NoRoomLive(g_DSMaps), lists = NoRoomLive(g_DSLists);
            const int64_t bytes = MemoryManager::BytesInUse();
            std::vector<TypedValue> arguments = makeArguments();  // the game held them already
            std::ifstream status("/proc/self/status");
            long long sizeKiB = 0;
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0) sizeKiB = std::atoll(line.c_str() + 7);
            const rlimit limit{rlim_t(sizeKiB + moreMiB * 1024) * 1024, rlim_t(sizeKiB + moreMiB * 1024) * 1024};
            if (sizeKiB <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(kNoRoomNoLimit);
            double answer = 0;
            try {
                answer = Real(builtin, std::move(arguments));
            } catch (...) {
                _exit(kNoRoomThrown);
            }
            if (answer >= 0) {
                const CDS_Map* map = DS_GetMap(int32_t(answer));
                TypedValue key = Str("a");
                const TypedValue* list = map ? map->FindValue(key) : nullptr;
                TypedValue_Free(key);
                const CDS_List* zeros = list ? DS_GetList(int32_t(list->real)) : nullptr;
                _exit(zeros && zeros->Size() == 8388604 ? kNoRoomDecoded : kNoRoomOther);
            }
            if (answer != -1) _exit(kNoRoomOther);
            if (NoRoomLive(g_DSMaps) != maps || NoRoomLive(g_DSLists) != lists) _exit(kNoRoomKeptMaps);
            _exit(MemoryManager::BytesInUse() == bytes ? kNoRoomMinusOne : kNoRoomLeaked);
        }
        if (child.pid() <= 0) return -2;
        const int status = child.Wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Rooms below and at the list's block (the text's copies, the values waiting
// for their list, the list of 128 MB itself): each is -1 and a normal end,
// never the out-of-memory end (which 200 to 250 MiB gave); with room enough
// the same text is decoded whole.
TEST_F(JsonNoRoomTest, JsonDecodeOfAListWhoseBlockCannotBeHadAnswersMinusOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(SWAPEM_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    const std::string text = NoRoomListText();
    auto argument = [&] { return std::vector<TypedValue>{Str(text.c_str())}; };
    for (const long long room : {8, 100, 200, 220, 240, 250})
        EXPECT_EQ(RunWithRoom(room, "json_decode", argument), kNoRoomMinusOne)
            << room << " MiB more; 255 is the out-of-memory end";
    EXPECT_EQ(RunWithRoom(1200, "json_decode", argument), kNoRoomDecoded);
}

// ds_map_secure_load reads the same text from a file of this machine's tag
// and its Base64: the copies and the decode fail as the load's -1 (10 MiB
// let a copy's failure escape the built-in; 220 to 260 ended the process).
TEST_F(JsonNoRoomTest, SecureLoadOfAListWhoseBlockCannotBeHadAnswersMinusOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(SWAPEM_SANITIZED)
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
        WriteText(save / "big.dat", file + encoded);
    }
    auto name = [] { return std::vector<TypedValue>{Str("big.dat")}; };
    for (const long long room : {10, 80, 220, 240, 260})
        EXPECT_EQ(RunWithRoom(room, "ds_map_secure_load", name), kNoRoomMinusOne)
            << room << " MiB more; 255 is the out-of-memory end";
    EXPECT_EQ(RunWithRoom(1200, "ds_map_secure_load", name), kNoRoomDecoded);
}

}  // namespace
