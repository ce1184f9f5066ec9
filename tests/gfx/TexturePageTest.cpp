// Texture pages on a real device: pages read from a writer-made container and
// drawn where their entries say, render targets, "RAW " texels and bad entries.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "gamedata/writer/ContainerWriter.h"
#include "core/MemoryManager.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/TextureHandle.h"
#include "gfx/TexturePage.h"
#include "app/Game_Load.h"
#include "world/RunState.h"

namespace {

class TexturePages : public GfxTest {
protected:
    std::vector<uint8_t> container;

    void TearDown() override {
        TexturePage_FreeAll();
        RenderTarget_PopAll();
        g_DrawAlpha = 1.0;
        g_TexturePageCornerIds = false;
        g_CreateTexturesOnDemand = false;
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        g_TPAGBody = nullptr;
        g_TPAGSize = 0;
        GfxTest::TearDown();
    }

    // Reads the container's chunks with the texture pages made on this device;
    // the first page entry.
    TexturePageEntry* LoadSprite(gamedata::PageFormat format, const gamedata::Image& frame) {
        gamedata::GameData game;
        game.pageFormat = format;
        gamedata::Sprite sprite;
        sprite.name = "spr_tile";
        sprite.width = frame.width;
        sprite.height = frame.height;
        sprite.frames.push_back(frame);
        game.sprites.push_back(sprite);
        container = gamedata::WriteContainer(game);
        g_GameDataBase = container.data();
        g_GameDataSize = container.size();
        Chunk_ClearReaders();  // the pages only: no asset table is read
        testing::internal::CaptureStdout();
        ProcessChunks(container.data(), container.size());
        testing::internal::GetCapturedStdout();
        if (g_TPAGBody == nullptr) return nullptr;
        uint32_t offset;
        std::memcpy(&offset, g_TPAGBody + 4, 4);
        return TexturePageEntry_FromRecord(container.data() + offset);
    }

    uint32_t Rgb(int x, int y) { return Pixel(x, y) & 0xFFFFFF; }

    // The six vertices the last emitter wrote: the batch continues right after them.
    const Vertex24* LastQuad(GPUTexture* texture) {
        auto* next = static_cast<const Vertex24*>(VertexBuffer_Allocate(4, texture, 24, 1));
        VertexBatch_Unreserve(1);
        return next - 6;
    }
};

// A 6 x 5 frame with a clear one-pixel border (so the writer may trim it) and
// distinct opaque pixels inside, in steps of 17 so that 4-bit texels keep them.
gamedata::Image Frame() {
    gamedata::Image image{6, 5, std::vector<uint8_t>(6 * 5 * 4, 0)};
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 5; ++x) {
            uint8_t* p = &image.rgba[(y * 6 + x) * 4];
            p[0] = uint8_t(x * 51);
            p[1] = uint8_t(y * 68);
            p[2] = uint8_t(255 - x * 34);
            p[3] = 255;
        }
    return image;
}

TEST_F(TexturePages, ContainerPagesDrawTheirEntriesPixelForPixel) {
    const gamedata::Image frame = Frame();
    // Made on demand, a page keeps its encoded image, is decoded when first
    // drawn, and is decoded again after a flush.
    for (bool onDemand : {false, true})
    for (auto format : {gamedata::PageFormat::Png, gamedata::PageFormat::Raw32, gamedata::PageFormat::Raw16}) {
        SCOPED_TRACE(static_cast<int>(format) + (onDemand ? 10 : 0));
        g_CreateTexturesOnDemand = onDemand;
        TexturePage_FreeAll();
        TexturePageEntry* entry = LoadSprite(format, frame);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(TexturePage_Exists(entry->page)) << DebugLog();
        GPUTexture* page = TexturePage_GetTexture(entry->page);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->texture == nullptr, onDemand);
        for (int pass = 0; pass < (onDemand ? 2 : 1); ++pass) {
            Display_Clear(0x000000, 1.0f, 0, 1);
            constexpr int X = 37, Y = 21;
            ASSERT_TRUE(TexturePageEntry_Draw(entry, X, Y));
            for (int y = -1; y <= frame.height; ++y)
                for (int x = -1; x <= frame.width; ++x) {
                    uint32_t expected = 0;
                    if (x >= 0 && y >= 0 && x < frame.width && y < frame.height) {
                        const uint8_t* p = &frame.rgba[(y * frame.width + x) * 4];
                        if (p[3] != 0) expected = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
                    }
                    EXPECT_EQ(Rgb(X + x, Y + y), expected) << x << "," << y;
                }
            // Scaled by 2 about an origin: frame pixel (2, 1) covers (X+2*(2-1)..+1, Y+2*(1-1)..+1).
            Display_Clear(0x000000, 1.0f, 0, 1);
            ASSERT_TRUE(TexturePageEntry_DrawExt(entry, 1, 1, X, Y, 2, 2, 0, 0xFFFFFF, 1.0f));
            EXPECT_EQ(Rgb(X + 3, Y + 1), uint32_t(2 * 51) << 16 | 68u << 8 | uint32_t(255 - 2 * 34));
            GPUTexture_FlushAll();
            EXPECT_EQ(page->texture == nullptr, onDemand);
        }
        TexturePage_Preload(entry->page);
        EXPECT_NE(page->texture, nullptr);
    }
}

// A container page keeps its encoded image, not a decoded copy. A write into it keeps the page's
// pixels from then on, so that a lost device (or a flush, made on demand) refills it with the write.
TEST_F(TexturePages, PagesKeepTheirImageAndWritesSurviveARefill) {
    const gamedata::Image frame = Frame();
    for (bool onDemand : {false, true})
    for (auto format : {gamedata::PageFormat::Png, gamedata::PageFormat::Raw32, gamedata::PageFormat::Raw16}) {
        SCOPED_TRACE(static_cast<int>(format) + (onDemand ? 10 : 0));
        g_CreateTexturesOnDemand = onDemand;
        TexturePage_FreeAll();
        TexturePageEntry* entry = LoadSprite(format, frame);
        ASSERT_NE(entry, nullptr);
        GPUTexture* page = TexturePage_GetTexture(entry->page);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->keptPixels, nullptr);
        EXPECT_NE(page->keptImage, nullptr);
        const int sx = entry->sourceX + 2, sy = entry->sourceY + 2;  // frame pixel (2, 2) when untrimmed
        ReadBackBlock before{GPUTexture_ReadPixels(page, sx, sy, 1, 1)};
        ASSERT_NE(before.data, nullptr);
        // The device lost and refilled from the image: the same texels.
        GPUTexture_ReleaseAllDevice();
        ReadBackBlock refilled{GPUTexture_ReadPixels(page, sx, sy, 1, 1)};
        ASSERT_NE(refilled.data, nullptr);
        EXPECT_EQ(refilled.At(0), before.At(0));
        const uint32_t red = 0xFFFF0000u;
        GPUTexture_WritePixels(reinterpret_cast<const uint8_t*>(&red), page, sx, sy, 1, 1);
        EXPECT_NE(page->keptPixels, nullptr);
        EXPECT_EQ(page->keptImage, nullptr);
        GPUTexture_ReleaseAllDevice();
        ReadBackBlock written{GPUTexture_ReadPixels(page, sx - 1, sy, 2, 1)};
        ASSERT_NE(written.data, nullptr);
        EXPECT_EQ(written.At(1), red);
        ReadBackBlock left{GPUTexture_ReadPixels(page, sx - 1, sy, 1, 1)};
        GPUTexture_FlushAll();
        ReadBackBlock flushed{GPUTexture_ReadPixels(page, sx - 1, sy, 2, 1)};
        ASSERT_NE(flushed.data, nullptr);
        EXPECT_EQ(flushed.At(0), left.At(0));
        EXPECT_EQ(flushed.At(1), red);
    }
}

TEST_F(TexturePages, PageTableSlotsAndQueries) {
    std::vector<uint32_t> texels(100 * 60, 0xFF00FF00u);
    const int32_t a = TexturePage_CreateFromPixels(100, 60, reinterpret_cast<uint8_t*>(texels.data()),
                                                   static_cast<uint32_t>(texels.size() * 4));
    ASSERT_TRUE(TexturePage_Exists(a));
    // The device texture grows to powers of two; the image keeps its size.
    EXPECT_EQ(GPUTexture_Width(TexturePage_GetTexture(a)), 128);
    EXPECT_EQ(GPUTexture_Height(TexturePage_GetTexture(a)), 64);
    EXPECT_FLOAT_EQ(TexturePage_GetUVWidth(a), 0.78125f);
    EXPECT_FLOAT_EQ(TexturePage_GetUVHeight(a), 60.0f / 64.0f);
    const int32_t b = TexturePage_CreateBlank(100, 60, true, false, 0);
    EXPECT_EQ(GPUTexture_Width(TexturePage_GetTexture(b)), 100);  // render targets keep their size
    TexturePage_Free(a);
    EXPECT_FALSE(TexturePage_Exists(a));
    EXPECT_FLOAT_EQ(TexturePage_GetUVWidth(a), 1.0f);
    EXPECT_EQ(TexturePage_GetTexture(a), nullptr);
    EXPECT_FALSE(TexturePage_Draw(a, 0, 0));
    TexturePage_Free(-3);
    TexturePage_Free(999);
    // The freed slot is taken again; ids never move.
    const uint8_t coverage[4] = {0, 85, 170, 255};
    EXPECT_EQ(TexturePage_CreateFromAlpha(2, 2, coverage), a);
    EXPECT_TRUE(TexturePage_Exists(b));
    Display_Clear(0x0000FF, 1.0f, 0, 1);  // red background (blue-green-red)
    ASSERT_TRUE(TexturePage_Draw(a, 10, 10));
    EXPECT_EQ(Rgb(11, 11), 0xFFFFFFu);  // coverage 255: white
    EXPECT_EQ(Rgb(10, 10), 0xFF0000u);  // coverage 0: the background

    // Handles: pages below 2^30, entries from 2^30 on.
    EXPECT_EQ(TextureHandle_FromPage(b), b);
    TexturePageEntry entry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(a)};
    const double handle = TextureHandle_FromEntry(&entry);
    EXPECT_EQ(handle, double(kTextureHandleEntryBase));
    EXPECT_EQ(TextureHandle_FromEntry(&entry), handle);
    TextureHandleTarget named;
    ASSERT_TRUE(TextureHandle_Resolve(handle, &named));
    EXPECT_EQ(named.page, a);
    EXPECT_TRUE(named.isEntry);
    EXPECT_EQ(std::memcmp(&named.entry, &entry, sizeof entry), 0);  // a copy, not the address
    EXPECT_FALSE(TextureHandle_Resolve(16386.0, &named));
    EXPECT_FALSE(TextureHandle_Resolve(-1.0, &named));
    EXPECT_EQ(named.page, -1);
    TexturePage_Free(a);
    EXPECT_FALSE(TextureHandle_Resolve(handle, &named));  // its page is gone
    TextureHandle_Forget(&entry);
}

// Handles of entries made at run time: an entry replaced or dropped takes its
// handle with it, and its number is never given again, not even to an entry
// made at the very same address.
TEST_F(TexturePages, EntryHandlesEndWithTheirEntriesAndAreNeverGivenAgain) {
    std::vector<uint32_t> texels(4 * 4, 0xFFFFFFFFu);
    const int32_t page = TexturePage_CreateFromPixels(4, 4, reinterpret_cast<uint8_t*>(texels.data()), 4 * 4 * 4);
    const TexturePageEntry whole{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
    TexturePageEntry container = whole;  // stands for an entry of the game data: never forgotten
    const double kept = TextureHandle_FromEntry(&container);

    OwnedTextureEntries owned;
    owned.Reset(2);
    owned[0] = owned[1] = whole;
    const TexturePageEntry* at = &owned[0];
    const double first = TextureHandle_FromEntry(&owned[0]);
    EXPECT_EQ(TextureHandle_FromEntry(&owned[1]), first + 1);
    EXPECT_EQ(TextureHandle_LiveCount(), 3u);
    // Remade the same size: the vector keeps its block, so the new entry 0 lies where the old one did.
    owned.Reset(2);
    owned[0] = whole;
    ASSERT_EQ(&owned[0], at);
    TextureHandleTarget named;
    EXPECT_FALSE(TextureHandle_Resolve(first, &named));
    EXPECT_FALSE(TextureHandle_Resolve(first + 1, &named));
    EXPECT_EQ(TextureHandle_LiveCount(), 1u);  // the table holds only live entries
    const double again = TextureHandle_FromEntry(&owned[0]);
    EXPECT_GT(again, first + 1);
    EXPECT_TRUE(TextureHandle_Resolve(again, &named));
    EXPECT_FALSE(TextureHandle_Resolve(first, &named));
    {
        OwnedTextureEntries dropped;  // an owner that ends
        dropped.Reset(1);
        dropped[0] = whole;
        const double gone = TextureHandle_FromEntry(&dropped[0]);
        ASSERT_TRUE(TextureHandle_Resolve(gone, &named));
        dropped.Clear();
        EXPECT_FALSE(TextureHandle_Resolve(gone, &named));
    }
    owned.Clear();
    EXPECT_FALSE(TextureHandle_Resolve(again, &named));
    ASSERT_TRUE(TextureHandle_Resolve(kept, &named));
    EXPECT_EQ(named.page, page);
    // Handles that are not numbers of the table, or too large for one.
    for (double bad : {double(kTextureHandleEntryBase) + 1e6, 2147483647.0, 1e300, -5.0, std::nan("")})
        EXPECT_FALSE(TextureHandle_Resolve(bad, &named)) << bad;
    TextureHandle_Forget(&container);
    EXPECT_EQ(TextureHandle_LiveCount(), 0u);
}

// A container record's page field is 16 bits; the entry read from it takes the full id it is
// bound to. A record is read once (frames sharing it share the entry) unless its rectangle changed
// since (another container read at the same place), and an entry handed out stays valid.
TEST_F(TexturePages, RecordsBoundPastSixteenBitsNameTheirPage) {
    std::vector<uint8_t> record(TEXTURE_PAGE_RECORD_SIZE);
    const uint16_t fields[10] = {1, 2, 3, 4, 0, 0, 3, 4, 3, 4};
    const int16_t index = 5;  // the container's texture 5, before the pages are made
    std::memcpy(record.data(), fields, sizeof fields);
    std::memcpy(record.data() + 20, &index, 2);
    TexturePageEntry* entry = TexturePageEntry_FromRecord(record.data());
    EXPECT_EQ(entry->sourceY, 2);
    EXPECT_EQ(entry->boundingHeight, 4);
    EXPECT_EQ(entry->page, 5);
    EXPECT_EQ(TexturePageEntry_FromRecord(record.data()), entry);
    TexturePageEntry_BindRecord(record.data(), 70000);
    EXPECT_EQ(entry->page, 70000);
    EXPECT_EQ(TexturePageEntry_FromRecord(record.data()), entry);
    // Rewritten in place as well (an id that fits), it is still the same record.
    const int16_t small = 9;
    std::memcpy(record.data() + 20, &small, 2);
    TexturePageEntry_BindRecord(record.data(), 9);
    EXPECT_EQ(TexturePageEntry_FromRecord(record.data()), entry);
    EXPECT_EQ(entry->page, 9);
    // Another record at the same place: a new entry; the old one is still there for its holders.
    record[0] = 7;
    TexturePageEntry* other = TexturePageEntry_FromRecord(record.data());
    EXPECT_NE(other, entry);
    EXPECT_EQ(other->sourceX, 7);
    EXPECT_EQ(entry->sourceX, 1);
}

TEST_F(TexturePages, EntriesOutsideTheirPageAreRefused) {
    std::vector<uint32_t> texels(8 * 8, 0xFFFFFFFFu);
    const int32_t id = TexturePage_CreateFromPixels(8, 8, reinterpret_cast<uint8_t*>(texels.data()), 8 * 8 * 4);
    TexturePageEntry inside{4, 4, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(id)};
    TexturePageEntry outside{6, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(id)};
    TexturePageEntry noPage{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 77};
    EXPECT_TRUE(TexturePageEntry_Draw(&inside, 0, 0));
    EXPECT_FALSE(TexturePageEntry_Draw(&outside, 0, 0));
    EXPECT_FALSE(TexturePageEntry_DrawExt(&outside, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(TexturePageEntry_DrawPart(&noPage, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(TexturePageEntry_Draw(nullptr, 0, 0));
    const std::string log = DebugLog();
    EXPECT_NE(log.find("lies outside its texture page"), std::string::npos) << log;
    EXPECT_NE(log.find("names no texture page"), std::string::npos) << log;
    // One message per bad entry, however often it is drawn.
    EXPECT_EQ(log.find("lies outside"), log.rfind("lies outside"));
}

TEST_F(TexturePages, RawBlobsTurnIntoDeviceTexels) {
    struct Raw {
        std::vector<uint8_t> bytes;
        Raw(uint32_t w, uint32_t h, uint32_t kind, std::vector<uint8_t> texels) {
            const uint32_t header[4] = {0x20574152u, w, h, kind};
            bytes.resize(16);
            std::memcpy(bytes.data(), header, 16);
            bytes.insert(bytes.end(), texels.begin(), texels.end());
        }
    };
    Raw rgba(1, 1, 0, {10, 20, 30, 255});
    TextureImageInfo info;
    GPUTexture* t = GPUTexture_CreateFromImage(rgba.bytes.data(), uint32_t(rgba.bytes.size()), &info, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(rgba.bytes.begin() + 16, rgba.bytes.end()), (std::vector<uint8_t>{30, 20, 10, 255}));
    EXPECT_EQ(info.width, 1);
    Display_Clear(0, 1.0f, 0, 1);
    Quad(t, 0, 0, 4, 4, 0xFFFFFFFFu);
    EXPECT_EQ(Rgb(1, 1), 0x0A141Eu);
    GPUTexture_Free(t);

    Raw nibbles(1, 1, 1, {0x34, 0x12});  // 0x1234
    t = GPUTexture_CreateFromImage(nibbles.bytes.data(), uint32_t(nibbles.bytes.size()), &info, 6);
    ASSERT_NE(t, nullptr);
    uint16_t turned;
    std::memcpy(&turned, nibbles.bytes.data() + 16, 2);
    EXPECT_EQ(turned, 0x4321);
    EXPECT_EQ(info.kind, 11);
    GPUTexture_Free(t);

    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Bad> bad = {
        {"kind 2", Raw(1, 1, 2, {1, 2, 3, 4}).bytes},
        {"texels cut short", Raw(4, 4, 0, {1, 2, 3, 4}).bytes},
        {"absurd size", Raw(100000, 100000, 0, {1, 2, 3, 4}).bytes},
        {"overflowing size", Raw(0x80000000u, 2, 0, {}).bytes},
        {"header cut short", std::vector<uint8_t>{'R', 'A', 'W', ' ', 1, 0}},
        {"not an image", std::vector<uint8_t>(32, 0x42)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        std::vector<uint8_t> copy = b.bytes;
        EXPECT_EQ(GPUTexture_CreateFromImage(copy.data(), uint32_t(copy.size()), &info, 6), nullptr);
    }
    // A page from damaged data holds no texture and refuses to draw nothing else.
    std::vector<uint8_t> junk(40, 0x42);
    const int32_t id = TexturePage_CreateFromChunk(junk.data(), uint32_t(junk.size()), false);
    EXPECT_EQ(TexturePage_GetTexture(id), nullptr);
}

TEST_F(TexturePages, RenderTargetsStackAndReceiveDrawing) {
    GPUTexture* target = GPUTexture_Create(16, 8, kTextureRenderTarget, 6);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(GPUTexture_Width(target), 16);
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_Set(0, target));
    EXPECT_EQ(RenderTarget_Current(), target);
    Display_Clear(0xFF00FF00u, 1.0f, 0, 1);  // opaque green into the target
    GraphicsFlush();
    ASSERT_TRUE(RenderTarget_Pop());
    EXPECT_EQ(RenderTarget_Current(), nullptr);
    Display_Clear(0, 1.0f, 0, 1);
    Quad(target, 0, 0, 16, 8, 0xFFFFFFFFu);
    EXPECT_EQ(Rgb(3, 3), 0x00FF00u);
    EXPECT_FALSE(RenderTarget_Set(1, target));  // only index 0 on this device
    GPUTexture* plain = GPUTexture_Create(4, 4, 0, 6);
    EXPECT_FALSE(RenderTarget_Set(0, plain));  // not made as a target

    for (int i = 0; i < kRenderTargetStackDepth; ++i) ASSERT_TRUE(RenderTarget_Push());
    EXPECT_FALSE(RenderTarget_Push());
    EXPECT_EQ(RenderTarget_Depth(), kRenderTargetStackDepth);
    RenderTarget_PopAll();
    EXPECT_FALSE(RenderTarget_Pop());

    // Freeing the target being drawn into falls back to the back buffer.
    ASSERT_TRUE(RenderTarget_Set(0, target));
    GPUTexture_Free(target);
    EXPECT_EQ(RenderTarget_Current(), nullptr);
    Display_Clear(0x0000FF, 1.0f, 0, 1);
    EXPECT_EQ(Rgb(0, 0), 0xFF0000u);
    GPUTexture_Free(plain);
}

// A large surface freed: the heap is given back a few shown frames later, unless new surfaces took
// up its bytes meanwhile (nothing of it would be given back; the trim would only take pages the new
// ones use). Seen through the device's room for the next large texture, held again only after the
// heap was given back.
TEST_F(TexturePages, TheHeapIsGivenBackAfterALargeFreeUnlessNewSurfacesTookUpItsBytes) {
    gpu::Device* d = Device();
    auto frames = [](int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(End_Frame(true));
            ASSERT_TRUE(Start_Frame());
        }
    };
    auto make = [](int32_t w, int32_t h) {
        GPUTexture* t = GPUTexture_Create(w, h, kTextureRenderTarget, 6);
        EXPECT_TRUE(t != nullptr && GPUTexture_EnsureCreated(t));
        return t;
    };
    frames(40);  // the device has run a while: room is held, no free waits for its trim
    ASSERT_GT(d->HeapRoomBytes(), 0u);

    struct Case {
        const char* what;
        int32_t madeWidth, madeHeight;  // made after the free (0: none)
        bool givenBack;
    };
    const Case cases[] = {
        {"one of the same size made again", kWidth, kHeight, false},
        {"a larger one made", kWidth * 2, kHeight, false},
        {"none made", 0, 0, true},
        {"a smaller large one made", 1024, 256, true},
    };
    std::vector<GPUTexture*> held;
    GPUTexture* made = nullptr;
    for (const Case& c : cases) {
        if (made != nullptr) GPUTexture_Free(made);
        frames(6);  // what the last case freed is given back, and room held again
        // Each case starts without room: a surface that takes it stays to the end.
        if (d->HeapRoomBytes() != 0) held.push_back(make(kWidth, kHeight));
        ASSERT_EQ(d->HeapRoomBytes(), 0u);
        GPUTexture_Free(make(kWidth, kHeight));
        made = c.madeWidth != 0 ? make(c.madeWidth, c.madeHeight) : nullptr;
        frames(6);
        EXPECT_EQ(d->HeapRoomBytes() != 0, c.givenBack) << c.what;
    }
    if (made != nullptr) GPUTexture_Free(made);
    for (GPUTexture* t : held) GPUTexture_Free(t);
}

TEST_F(TexturePages, EmittersPlaceCornersAndCornerIds) {
    std::vector<uint32_t> texels(10 * 20, 0xFFFFFFFFu);
    const int32_t id = TexturePage_CreateFromPixels(10, 20, reinterpret_cast<uint8_t*>(texels.data()), 10 * 20 * 4);
    const float quarter = 3.14159265f / 2;
    ASSERT_TRUE(TexturePage_DrawExt(id, 0, 0, 0, 0, 1, 1, quarter, 0xFFFFFF, 1));
    GPUTexture* texture = TexturePage_GetTexture(id);
    const Vertex24* v = LastQuad(texture);
    EXPECT_NEAR(v[1].x, 0, 1e-4);  // top-right
    EXPECT_NEAR(v[1].y, -10, 1e-4);
    EXPECT_NEAR(v[4].x, 20, 1e-4);  // bottom-left
    EXPECT_NEAR(v[4].y, 0, 1e-4);
    g_TexturePageCornerIds = true;
    ASSERT_TRUE(TexturePage_Draw(id, 0, 0));
    v = LastQuad(texture);
    // (red bit, blue bit): top-left (0,0), top-right (0,1), bottom-right (1,0), bottom-left (1,1).
    auto ids = [](uint32_t c) { return std::make_pair((c >> 16) & 1, c & 1); };
    EXPECT_EQ(ids(v[0].colour), std::make_pair(0u, 0u));
    EXPECT_EQ(ids(v[1].colour), std::make_pair(0u, 1u));
    EXPECT_EQ(ids(v[2].colour), std::make_pair(1u, 0u));
    EXPECT_EQ(ids(v[4].colour), std::make_pair(1u, 1u));
    TexturePageEntry entry{0, 0, 10, 20, 2, 2, 10, 20, 14, 24, static_cast<int16_t>(id)};
    const Vertex24* before = LastQuad(texture);
    // A rectangle wholly outside the trimmed image: DrawPart draws nothing, DrawGeneral a degenerate quad.
    EXPECT_TRUE(TexturePageEntry_DrawPart(&entry, 100, 100, 5, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(LastQuad(texture), before);
    EXPECT_TRUE(TexturePageEntry_DrawGeneral(&entry, 100, 100, 5, 5, 0, 0, 1, 1, 0, 1, 2, 3, 4, 1));
    EXPECT_EQ(LastQuad(texture), before + 6);
    // Drawn at (50, 50), a crop starting left of the trimmed image starts at its edge.
    g_TexturePageCornerIds = false;
    Display_Clear(0, 1.0f, 0, 1);
    EXPECT_TRUE(TexturePageEntry_DrawPart(&entry, 0, 0, 6, 6, 50, 50, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(Rgb(52, 52), 0xFFFFFFu);
    EXPECT_EQ(Rgb(55, 55), 0xFFFFFFu);
    EXPECT_EQ(Rgb(56, 56), 0u);
}

}  // namespace
