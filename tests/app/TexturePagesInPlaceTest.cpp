// A container read in place from a file, as the game's own is from the program's data, or read into
// the heap from its file, as a game's data file is: once the texture pages are on the device their
// images leave the process's memory, and a lost device reads them from the file again and refills
// the pages with the same texels (unless the file changed meanwhile: then it says so).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/Game_Load.h"
#include "core/MemoryManager.h"
#include "core/RunSettings.h"
#include "data/File_Area.h"
#include "data/File_ReadAgain.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gfx/GfxFixture.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/TexturePage.h"
#include "support/ConsoleCapture.h"
#include "support/ProcessTempFile.h"
#include "world/RunState.h"

namespace {

constexpr int kSide = 400;

// Opaque pixels (no border the packer would trim) that PNG cannot squeeze into a page or two.
gamedata::Image Noise() {
    gamedata::Image image{kSide, kSide, std::vector<uint8_t>(size_t{kSide} * kSide * 4)};
    uint32_t state = 12345;
    for (size_t i = 0; i < image.rgba.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        image.rgba[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(state >> 24);
    }
    return image;
}

uint32_t ReadBE32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The length of the PNG file at `png`: its signature and chunks up to IEND.
size_t PngLength(const uint8_t* png) {
    size_t at = 8;
    for (;;) {
        const uint32_t length = ReadBE32(png + at);
        const bool end = std::memcmp(png + at + 4, "IEND", 4) == 0;
        at += 12 + size_t{length};
        if (end) return at;
    }
}

// How many of the whole pages inside [data, data + bytes) are in the process's memory now.
int PresentPages(const void* data, size_t bytes) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + page - 1) / page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) / page;
    const int map = open("/proc/self/pagemap", O_RDONLY);
    if (map < 0) return -1;
    int present = 0;
    for (uintptr_t p = start; p < end; ++p) {
        uint64_t entry = 0;
        if (pread(map, &entry, sizeof entry, static_cast<off_t>(p * sizeof entry)) != sizeof entry) present = -1000000;
        present += (entry >> 63) != 0 ? 1 : 0;
    }
    close(map);
    return present;
}

class TexturePagesInPlace : public GfxTest {
protected:
    void* mapping = nullptr;
    size_t mappedBytes = 0;

    void TearDown() override {
        TexturePage_FreeAll();
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        g_TPAGBody = nullptr;
        g_TPAGSize = 0;
        if (mapping != nullptr) munmap(mapping, mappedBytes);
        GfxTest::TearDown();
    }

    // The container written to a file and mapped from it privately, as a program's data section is.
    uint8_t* MapFromFile(const std::vector<uint8_t>& bytes) {
        ProcessTempFile file("in_place.win");
        std::FILE* out = std::fopen(file.path.c_str(), "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return nullptr;
        // On the disk, as a program's file is: pages still waiting to be written stay in memory.
        if (std::fflush(out) != 0 || fdatasync(fileno(out)) != 0) return nullptr;
        std::fclose(out);
        const int fd = open(file.path.c_str(), O_RDONLY);
        if (fd < 0) return nullptr;
        mappedBytes = bytes.size();
        mapping = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        close(fd);
        if (mapping == MAP_FAILED) mapping = nullptr;
        return static_cast<uint8_t*>(mapping);
    }
};

// One sprite of noise on one page.
std::vector<uint8_t> NoiseContainer(const gamedata::Image& frame) {
    gamedata::GameData game;
    game.pageFormat = gamedata::PageFormat::Png;
    gamedata::Sprite sprite;
    sprite.name = "spr_noise";
    sprite.width = frame.width;
    sprite.height = frame.height;
    sprite.frames.push_back(frame);
    game.sprites.push_back(sprite);
    return gamedata::WriteContainer(game);
}

// How many of the page's texels differ from the frame's (-1: none could be read; -2: no entry of the
// frame's size).
int WrongTexels(GPUTexture* page, const uint8_t* data, const gamedata::Image& frame) {
    if (g_TPAGBody == nullptr) return -2;
    uint32_t entryOffset;
    std::memcpy(&entryOffset, g_TPAGBody + 4, 4);
    const auto* entry = reinterpret_cast<const TexturePageEntry*>(data + entryOffset);
    if (entry->sourceWidth != kSide || entry->sourceHeight != kSide) return -2;
    ReadBackBlock texels{GPUTexture_ReadPixels(page, entry->sourceX, entry->sourceY, kSide, kSide)};
    if (texels.data == nullptr) return -1;
    int wrong = 0;
    for (int i = 0; i < kSide * kSide; ++i) {
        const uint8_t* p = &frame.rgba[size_t(i) * 4];
        const uint32_t argb = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        wrong += texels.At(i) != argb ? 1 : 0;
    }
    return wrong;
}

// The runner's own way with a game's data file: read whole into a heap block, named by g_GameFile.
class TexturePagesFromFile : public TexturePagesInPlace {
protected:
    ProcessTempFile file{"from_file.win"};
    char* gameFileBefore = nullptr;

    void SetUp() override {
        TexturePagesInPlace::SetUp();
        gameFileBefore = g_GameFile;
        g_GameFile = static_cast<char*>(MEMORY_ALLOC(file.path.size() + 1));
        std::memcpy(g_GameFile, file.path.c_str(), file.path.size() + 1);
    }
    void TearDown() override {
        if (g_GameDataBlock != nullptr) {
            FileBytes_Forget(g_GameDataBlock, g_GameDataSize);
            MemoryManager::Free(g_GameDataBlock);
            g_GameDataBlock = nullptr;
        }
        MemoryManager::Free(g_GameFile);
        g_GameFile = gameFileBefore;
        TexturePagesInPlace::TearDown();
    }

    bool Write(const std::vector<uint8_t>& bytes) {
        std::FILE* out = std::fopen(file.path.c_str(), "wb");
        const bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        return out != nullptr && std::fclose(out) == 0 && ok;
    }

    // Reads the file as the loader does and makes its pages.
    uint8_t* Load() {
        int32_t size = 0;
        g_GameDataBlock = LoadSave_ReadFile(file.path.c_str(), &size);
        if (g_GameDataBlock == nullptr) return nullptr;
        g_GameDataBase = g_GameDataBlock;
        g_GameDataSize = uint64_t(size);
        Chunk_ClearReaders();
        ProcessChunks(g_GameDataBlock, size_t(size));
        return g_GameDataBlock;
    }
};

TEST_F(TexturePagesInPlace, TheImagesLeaveMemoryOnceThePagesAreMadeAndALostDeviceReadsThemAgain) {
    const gamedata::Image frame = Noise();
    const std::vector<uint8_t> bytes = NoiseContainer(frame);
    uint8_t* data = MapFromFile(bytes);
    ASSERT_NE(data, nullptr);
    g_GameDataBase = data;
    g_GameDataSize = mappedBytes;
    Chunk_ClearReaders();  // the pages only: no asset table is read
    ProcessChunks(data, mappedBytes);

    ASSERT_EQ(g_TexturePageIdCount, 1);
    GPUTexture* page = TexturePage_GetTexture(g_TexturePageIds[0]);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->texture, nullptr);
    ASSERT_NE(page->keptImage, nullptr);
    // Measured on the written bytes: reading the mapped image would bring its pages back.
    const size_t pngBytes = PngLength(bytes.data() + (page->keptImage - data));
    const int pages = static_cast<int>(pngBytes / static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    ASSERT_GT(pages, 100) << "the image should span many pages";
    // The system cannot take the few pages that a decoding thread touched last on another processor
    // and that wait in that processor's list before they join the others (up to 15 each): not all
    // of them leave, but most do. Kept, all would stay.
    EXPECT_LT(PresentPages(page->keptImage, pngBytes), pages / 2) << "of " << pages << " pages";

    // Every texel of the frame, as made, and again once a lost device has refilled the page.
    EXPECT_EQ(WrongTexels(page, data, frame), 0) << "made";
    GPUTexture_ReleaseAllDevice();
    EXPECT_EQ(WrongTexels(page, data, frame), 0) << "refilled";
}

TEST_F(TexturePagesFromFile, TheImagesLeaveTheHeapAndAreReadFromTheFileWhenALostDeviceNeedsThem) {
    const gamedata::Image frame = Noise();
    const std::vector<uint8_t> bytes = NoiseContainer(frame);
    ASSERT_TRUE(Write(bytes));
    uint8_t* data = Load();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(g_TexturePageIdCount, 1);
    GPUTexture* page = TexturePage_GetTexture(g_TexturePageIds[0]);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->keptImage, nullptr);
    const size_t pngBytes = PngLength(bytes.data() + (page->keptImage - data));
    const int pages = static_cast<int>(pngBytes / static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    ASSERT_GT(pages, 100);
    // Given back whole (kept, every page would stay: the heap block was written by the read).
    EXPECT_EQ(PresentPages(page->keptImage, pngBytes), 0) << "of " << pages << " pages";
    EXPECT_EQ(WrongTexels(page, data, frame), 0) << "made";
    GPUTexture_ReleaseAllDevice();
    EXPECT_EQ(WrongTexels(page, data, frame), 0) << "refilled from the file";
    EXPECT_EQ(std::memcmp(page->keptImage, bytes.data() + (page->keptImage - data), pngBytes), 0);
}

TEST_F(TexturePagesFromFile, AFileChangedSinceTheLoadIsNotReadAgain) {
    const gamedata::Image frame = Noise();
    const std::vector<uint8_t> bytes = NoiseContainer(frame);
    ASSERT_TRUE(Write(bytes));
    uint8_t* data = Load();
    ASSERT_NE(data, nullptr);
    GPUTexture* page = TexturePage_GetTexture(g_TexturePageIds[0]);
    ASSERT_NE(page, nullptr);
    // Another build of the game written over it: the same size, other bytes where the image was.
    std::vector<uint8_t> other = bytes;
    const size_t imageAt = size_t(page->keptImage - data);
    for (size_t i = imageAt + 64; i < imageAt + 4096; ++i) other[i] ^= 0x5A;
    ASSERT_TRUE(Write(other));
    ConsoleCapture console;
    console.Start();
    GPUTexture_ReleaseAllDevice();
    const int wrong = WrongTexels(page, data, frame);
    const std::string log = console.DebugLog();
    console.Stop();
    EXPECT_EQ(wrong, -1) << "a page made from other bytes";
    EXPECT_NE(log.find("changed or went away since it was loaded"), std::string::npos) << log;
    // Asked again, the same answer, without reading the file again.
    GPUTexture_ReleaseAllDevice();
    EXPECT_EQ(WrongTexels(page, data, frame), -1);
}

}  // namespace
