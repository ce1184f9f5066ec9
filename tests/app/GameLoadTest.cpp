// The container frame check, the chunk dispatch (file order, unknown tags,
// readers registered by other layers) and the binding of the compiled game's
// names, on containers written with the container writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Function.h"
#include "gamedata/writer/ContainerWriter.h"
#include "world/Instance_Base.h"
#include "world/Object_Main.h"
#include "world/Timeline_Main.h"
#include "support/ByteEdit.h"
#include "core/Game_Header.h"
#include "app/Game_Load.h"
#include "app/Builtin_Order.h"
#include "world/RunState.h"
#include "gfx/TexturePage.h"
#include "support/TextFile.h"

namespace {

using test_text::Lines;


// Checks three stages of loading a game: the container's frame, the walk over its chunks, and the
// binding of compiled names to ids. The frame test damages copies of one good container and looks
// for a telling word in each reason. The other tests share the ChunkDispatch fixture, whose Load
// publishes the bytes through globals and clears the registered readers, so a test registers its
// own reader after Load and before ProcessChunks. Readers report back through g_Read or through
// the globals they fill.
TEST(ContainerCheck, FrameFaultsAreRefusedWithAReason) {
    std::vector<uint8_t> good = gamedata::WriteContainer(gamedata::GameData{});
    char why[256];
    EXPECT_TRUE(Container_Check(good.data(), good.size(), why, sizeof why));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"too short", {'F', 'O', 'R'}, "too few"});
    std::vector<uint8_t> tag = good;
    tag[0] = 'X';
    cases.push_back({"not FORM", tag, "FORM"});
    // The size in the frame is left as it was, so it now promises 100 bytes more than there are.
    std::vector<uint8_t> cut(good.begin(), good.end() - 100);
    cases.push_back({"truncated", cut, "truncated"});
    std::vector<uint8_t> past = good;
    // Offset 12 is the first chunk's size: eight bytes of frame, then the chunk's four-byte tag.
    byte_edit::Put32(past, 12, static_cast<uint32_t>(good.size()));  // the first chunk claims more than the file
    cases.push_back({"chunk past the end", past, "declares"});
    std::vector<uint8_t> header = good;
    header.resize(good.size() + 4);
    // The frame size is raised to match the four added bytes, so the frame agrees with the length
    // and the fault left is half a chunk header at the end.
    byte_edit::Put32(header, 4, static_cast<uint32_t>(header.size() - 8));
    cases.push_back({"cut chunk header", header, "cut off"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Container_Check(c.bytes.data(), c.bytes.size(), why, sizeof why));
        EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << why;
    }
    std::vector<uint8_t> mirrored = good;
    // The frame tag with its letters reversed is accepted as well.
    std::memcpy(mirrored.data(), "MROF", 4);
    EXPECT_TRUE(Container_Check(mirrored.data(), mirrored.size(), why, sizeof why));
}

std::vector<std::string> g_Read;
// Notes the tag, body size, sprite count and the body's distance from the base as one line, so a
// test can see that the reader ran and what it was handed.
bool RecordSprites(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    const uint8_t* base = context.base;
    uint32_t count;
    std::memcpy(&count, body, 4);
    g_Read.push_back("SPRT " + std::to_string(size) + " " + std::to_string(count) + " " +
                     std::to_string(body - base));
    return true;
}

class ChunkDispatch : public testing::Test {
protected:
    std::vector<uint8_t> bytes;
    void Load(const gamedata::GameData& game) {
        Chunk_ClearReaders();  // the chunks the runner reads itself, and the readers a test chooses
        bytes = gamedata::WriteContainer(game);
        g_GameDataBase = bytes.data();
        g_GameDataSize = bytes.size();
    }
    // Frees what the readers built and drops the pointers into the bytes before the fixture
    // releases them; g_Read is a global too and would carry lines into the next test.
    void TearDown() override {
        Chunk_ClearReaders();
        Object_Free();
        TimeLine_Free();
        GlobalObject_Free();
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        g_TPAGBody = nullptr;
        Header_Reset();
        g_Read.clear();
    }
};

TEST_F(ChunkDispatch, EveryChunkInFileOrderAndAnUnknownTagFailsTheLoadButNotTheWalk) {
    gamedata::GameData game;
    // The unknown tag goes in the middle, so chunks after it show whether the walk went on.
    game.chunkOrder.insert(game.chunkOrder.begin() + 3, "ZZZZ");  // before SPRT
    game.extraChunks.push_back({"ZZZZ", {1, 2, 3, 4}});
    game.sprites.resize(2);
    Load(game);
    Chunk_RegisterReader("SPRT", RecordSprites);
    testing::internal::CaptureStdout();
    bool ok = ProcessChunks(bytes.data(), bytes.size());
    std::vector<std::string> log = Lines(testing::internal::GetCapturedStdout());
    EXPECT_FALSE(ok);

    std::vector<std::string> chunks;
    for (const std::string& line : log)
        if (line.rfind("Process Chunk: ", 0) == 0) chunks.push_back(line.substr(15, 4));
    std::vector<std::string> expected = game.chunkOrder;
    EXPECT_EQ(chunks, expected);
    // The tag is also printed as a number; 'Z' is 0x5A, so four of them give 0x5A5A5A5A in either
    // byte order.
    EXPECT_NE(std::find(log.begin(), log.end(), "unknown Chunk ZZZZ:" + std::to_string(0x5A5A5A5A)), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Process Chunk: DAFL   0"), log.end());
    // The reader after the unknown chunk still ran, with its body and the base of offsets.
    ASSERT_EQ(g_Read.size(), 1u);
    EXPECT_EQ(g_Read[0].substr(0, 4), "SPRT");
    // The count stands between the size and the offset in the recorded line, hence a space on both
    // sides of the 2.
    EXPECT_NE(g_Read[0].find(" 2 "), std::string::npos);
    // A known tag that nothing built reads yet (the shaders) is named and skipped.
    EXPECT_NE(std::find(log.begin(), log.end(), "No reader for chunk SHDR: skipped"), log.end());
    EXPECT_EQ(log.front(), "initialise everything!");
}

TEST_F(ChunkDispatch, CompiledNamesAreBoundAfterTheChunks) {
    Function_Clear();
    InitKSLFunctions();
    Load(gamedata::GameData{});
    VariableRef x{"score_total", 0};
    VariableRef again{"score_total", 0};
    // Both arrays end with a null pointer, since the descriptor is given no counts here.
    VariableRef* variables[] = {&x, &again, nullptr};
    FunctionRef upper{"string_upper", 0};
    // Starts at 7 so that the -1 expected later proves the binding wrote it.
    FunctionRef missing{"no_such_function", 7};
    FunctionRef* functions[] = {&upper, &missing, nullptr};
    CompiledCodeDescriptor descriptor{};
    descriptor.variables = variables;
    descriptor.functions = functions;
    testing::internal::CaptureStdout();
    Code_BindCompiledNames(&descriptor);
    testing::internal::GetCapturedStdout();
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("string_upper", &index));
    EXPECT_EQ(upper.id, index);
    EXPECT_EQ(missing.id, -1);
    EXPECT_GE(x.id, 100000);
    // Two references with the same name must share one variable id.
    EXPECT_EQ(again.id, x.id);
    Function_Clear();
}

TEST_F(ChunkDispatch, TexturePagesRenumberTheEntriesThatNameThem) {
    gamedata::GameData game;
    game.pageFormat = gamedata::PageFormat::Png;
    gamedata::Sprite sprite;
    sprite.name = "spr";
    sprite.width = 4;
    sprite.height = 4;
    // Four by four pixels at four bytes each make the 64 bytes.
    gamedata::Image image{4, 4, std::vector<uint8_t>(64, 255)};
    sprite.frames.push_back(image);
    game.sprites.push_back(sprite);
    Load(game);
    testing::internal::CaptureStdout();
    ProcessChunks(bytes.data(), bytes.size());
    testing::internal::GetCapturedStdout();
    // The page is made by the graphics layer (a slot even without a device);
    // the entries that name it carry the id it got.
    ASSERT_EQ(g_TexturePageIdCount, 1);
    ASSERT_NE(g_TPAGBody, nullptr);
    uint32_t first;
    // The chunk body begins with a count, and the first entry's offset follows at byte 4.
    std::memcpy(&first, g_TPAGBody + 4, 4);
    int16_t page;
    // The offset counts from the start of the container, not of the chunk; the 16-bit page number
    // lies 20 bytes into the entry.
    std::memcpy(&page, bytes.data() + first + 20, 2);
    EXPECT_EQ(page, g_TexturePageIds[0]);
    EXPECT_GE(page, 0);
}

}  // namespace
