// Containers whose texture pages start decoding on worker threads at the
// header scan, damaged so that the start-up refuses them after the scan or a
// page's header claims far more pixels than its data holds, run by `runner`.
// Under the sanitizers a decoder that reads a freed container aborts the run.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace {

void PutLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * (3 - i)));
}

// A game with one sprite of noise (side x side, a PNG page that takes a while
// to decode) whose instance says "made" at its creation and ends the game.
std::vector<uint8_t> PagedGame(int32_t side) {
    gamedata::GameData game = e2e::NamedGame("e2epages", "Pages");
    game.pageFormat = gamedata::PageFormat::Png;
    game.strings = {"made"};
    std::map<std::string, gamedata::Function> functions;
    game.bytecode.code.push_back(e2e::BytecodeEntry(
        "gml_Object_obj_pages_Create_0",
        "push.s 0\nconv.s.v\ncall show_debug_message 1\npopz.v\ncall game_end 0\npopz.v\npushi 0\nconv.i.v\nret.v", 0,
        functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Image frame{side, side, std::vector<uint8_t>(size_t(side) * size_t(side) * 4)};
    uint32_t state = 777;
    for (size_t i = 0; i < frame.rgba.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        frame.rgba[i] = (i % 4 == 3) ? 255 : uint8_t(state >> 24);
    }
    gamedata::Sprite sprite;
    sprite.name = "spr_noise";
    sprite.width = side;
    sprite.height = side;
    sprite.frames.push_back(frame);
    game.sprites.push_back(sprite);
    gamedata::Object object;
    object.name = "obj_pages";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_pages");
    return gamedata::WriteContainer(game);
}

// Where the first PNG file of the container begins.
size_t FirstPng(const std::vector<uint8_t>& bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (size_t at = 0; at + 33 <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, kSignature, 8) == 0) return at;
    return 0;
}

// The variable table is refused by the header scan, after the scan has
// started decoding the pages: the container is freed only once the decoders
// have ended.
TEST(DamagedPagesE2E, VariableTableThatDoesNotFitIsRefusedWhileThePagesDecode) {
    e2e::TempFolder folder;
    std::vector<uint8_t> bytes = PagedGame(1024);
    ASSERT_NE(FirstPng(bytes), 0u);
    // A second VARI chunk: one global and 0x7FFFFFFF instance variables in 12 bytes.
    const uint8_t chunk[] = {'V', 'A', 'R', 'I', 12, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(chunk), std::end(chunk));
    PutLE32(bytes, 4, uint32_t(bytes.size() - 8));
    const std::string container = folder.File("bad-vari.win");
    ASSERT_TRUE(e2e::Write(container, bytes));
    const e2e::MeasuredRun r = e2e::RunMeasured(folder, container);
    EXPECT_EQ(r.status, 1) << r.log << r.debug;
    EXPECT_NE((r.log + r.debug).find("its variable table does not fit its chunk"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Entering main loop."), std::string::npos) << r.log;
}

// A page whose header claims 16384 x 16384 (a GiB of pixels) but holds a small
// image costs the memory of what is decoded, not of the claim; the page is
// reported and the game runs on.
TEST(DamagedPagesE2E, PageClaimingMorePixelsThanItHoldsCostsNoMemoryForTheClaim) {
    e2e::TempFolder folder;
    std::vector<uint8_t> bytes = PagedGame(256);
    const size_t png = FirstPng(bytes);
    ASSERT_NE(png, 0u);
    ASSERT_EQ(std::memcmp(bytes.data() + png + 12, "IHDR", 4), 0);
    PutBE32(bytes, png + 16, 16384);
    PutBE32(bytes, png + 20, 16384);
    PutBE32(bytes, png + 29, uint32_t(crc32(0, bytes.data() + png + 12, 17)));
    const std::string container = folder.File("claims.win");
    ASSERT_TRUE(e2e::Write(container, bytes));
    const e2e::MeasuredRun r = e2e::RunMeasured(folder, container);
    EXPECT_EQ(r.status, 0) << r.log << r.debug;
    EXPECT_NE(r.log.find("could not be decoded"), std::string::npos) << r.log;
    EXPECT_NE(r.debug.find("made"), std::string::npos) << r.log << r.debug;
    // A run of such a small game stays well below the claim's GiB (its device and window
    // take about 150 MiB on Mesa's software renderer).
    EXPECT_LT(r.peakKiB, 512L * 1024) << r.log;
}

}  // namespace
