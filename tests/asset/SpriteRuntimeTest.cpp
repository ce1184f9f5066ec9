// Sprites and their built-ins at run time on a real device: strips read from
// the save and program areas, damaged images refused, frames saved as PNG
// files, copies, merges and alpha, frames from the screen.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Error_Report.h"
#include "asset/Skeleton_Sprite.h"
#include "gamedata/writer/SampleGame.h"
#include "gamedata/writer/VectorDataWriter.h"
#include "support/Skeleton_Fixture.h"
#include "draw/Function_Draw_Sprite.h"
#include "world/Function_Sprite_Instance.h"
#include "asset/Function_Background.h"
#include "asset/Function_Sprite.h"
#include "asset/Sprite_Main.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "AssetGfxFixture.h"
#include "gfx/Image_Budget.h"
#include "gfx/Image_Decode.h"
#include "gfx/TexturePage.h"
#include "support/BuiltinLookup.h"
#include "support/ImageFiles.h"
#include "support/PeakMemory.h"
#include "support/ScopedDebugText.h"

namespace {

std::string g_SpriteReports;

// A w × h picture as PNG bytes-to-be: pixel (x, y) from `rgba(x, y)` (0xRRGGBBAA).
template <typename F>
void WritePng(const std::filesystem::path& path, int w, int h, F rgba) {
    std::filesystem::create_directories(path.parent_path());
    std::vector<uint8_t> bytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = rgba(x, y);
            bytes.insert(bytes.end(), {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    ASSERT_TRUE(write_png_file(path.c_str(), bytes.data(), w, h));
}

// Column x of the 100 × 2 strip: red = x, green = 200, opaque.
uint32_t StripColour(int x, int) { return uint32_t(x) << 24 | 200u << 16 | 0xFFu; }

struct Decoded {
    int32_t width = -1, height = -1;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
};

Decoded ReadPng(const std::filesystem::path& path) {
    Decoded d;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.empty()) return d;
    uint8_t* pixels = Image_DecodeAny(file.data(), uint32_t(file.size()), &d.width, &d.height);
    if (pixels == nullptr) return d;
    d.pixels.resize(size_t(d.width) * size_t(d.height));
    std::memcpy(d.pixels.data(), pixels, d.pixels.size() * 4);
    MemoryManager::Free(pixels);
    return d;
}

uint32_t PixelOf(const CBitmap32& b, int x, int y) { return b.GetData(nullptr)[y * b.GetWidth() + x]; }

class SpriteRuntime : public AssetGfxTest {
protected:
    void SetUp() override {
        AssetGfxTest::SetUp();
        ASSERT_TRUE(UseGameFolders("SpriteGame"));
        int32_t id;
        if (!Function_Find("sprite_add", &id)) InitSpriteFunctions();
        InitSpriteInstanceFunctions();
        if (!Function_Find("draw_sprite", &id)) InitSpriteDrawFunctions();
        if (!Function_Find("background_exists", &id)) InitBackgroundFunctions();
        g_SpriteReports.clear();
        g_ErrorReportsCollected = &g_SpriteReports;
    }
    void TearDown() override {
        g_ErrorReportsCollected = nullptr;
        LeaveGameFolders();
        AssetGfxTest::TearDown();
    }

};

}  // namespace

TEST_F(SpriteRuntime, StripOfThreeFramesDrawsAndSavesAtThePartsSizes) {
    WritePng(program / "strip.png", 100, 2, StripColour);
    const int32_t before = Sprite_Count();
    const double index = Call("sprite_add", "strip.png", 3, 0, 0, 1, 0);
    ASSERT_EQ(index, before);
    EXPECT_EQ(Call("sprite_get_width", index), 33);  // 100 / 3; the last column is dropped
    EXPECT_EQ(Call("sprite_get_number", index), 3);
    EXPECT_EQ(Call("sprite_get_precise", index), 0);
    EXPECT_EQ(Call("sprite_get_transparent", index), 0);
    EXPECT_EQ(Call("sprite_get_xoffset", index), 1);

    // Frame 2 begins at column 66 of the strip; origin (1, 0).
    Call("draw_sprite", index, 2, 10, 10);
    EXPECT_EQ(Pixel(9, 10) & 0xFFFFFF, 66u << 16 | 200u << 8);
    EXPECT_EQ(Pixel(41, 11) & 0xFFFFFF, 98u << 16 | 200u << 8);

    Call("sprite_save_strip", index, "out/strip.png");
    const Decoded strip = ReadPng(save / "out" / "strip.png");
    ASSERT_EQ(strip.width, 99);
    ASSERT_EQ(strip.height, 2);
    EXPECT_EQ(strip.pixels[66], 0xFF000000u | 66u << 16 | 200u << 8);
    Call("sprite_save", index, 1, "one.png");
    const Decoded one = ReadPng(save / "one.png");
    ASSERT_EQ(one.width, 33);
    EXPECT_EQ(one.pixels[0], 0xFF000000u | 33u << 16 | 200u << 8);

    // Names that lead outside the save area write nothing.
    Call("sprite_save", index, 0, "../escape.png");
    EXPECT_FALSE(std::filesystem::exists(save.parent_path() / "escape.png"));
}

TEST_F(SpriteRuntime, MissingOrDamagedImagesAreRefusedAndTheCountStays) {
    WritePng(program / "good.png", 4, 4, [](int, int) { return 0xFF0000FFu; });
    std::ifstream in(program / "good.png", std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(program / "truncated.png", std::ios::binary) << png.substr(0, png.size() / 2);
    std::ofstream(program / "text.png", std::ios::binary) << "not an image at all";
    std::string wide = png;
    wide[16] = '\x7f';  // width 0x7f000004: refused before any pixel is allocated
    std::ofstream(program / "huge.png", std::ios::binary) << wide;
    const int32_t before = Sprite_Count();
    for (const char* name : {"missing.png", "truncated.png", "text.png", "huge.png", "../program/good.png"}) {
        EXPECT_EQ(Call("sprite_add", name, 1, 0, 0, 0, 0), -1) << name;
        EXPECT_EQ(Sprite_Count(), before) << name;
    }
    // A replace with a damaged file changes nothing and answers 0.
    const double good = Call("sprite_add", "good.png", 1, 0, 0, 0, 0);
    ASSERT_GE(good, 0);
    EXPECT_EQ(Call("sprite_replace", good, "text.png", 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(Call("sprite_get_width", good), 4);
    EXPECT_EQ(Call("sprite_replace", good + 1, "good.png", 1, 0, 0, 0, 0), -1);
}

TEST_F(SpriteRuntime, SaveAreaFirstRemoveBackgroundAndBoundingBox) {
    // The same name in both areas: the save area's file wins.
    WritePng(program / "pic.png", 6, 6, [](int, int) { return 0x0000FFFFu; });
    // Save-area picture: a 2 × 2 red square at (2, 1) on a green key colour.
    WritePng(save / "pic.png", 6, 6, [](int x, int y) {
        return (x >= 2 && x <= 3 && y >= 1 && y <= 2) ? 0xFF0000FFu : 0x00FF00FFu;
    });
    const double index = Call("sprite_add", "pic.png", 1, 1, 0, 0, 0);  // remove background
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Data(int32_t(index));
    EXPECT_EQ(Call("sprite_get_transparent", index), 1);
    EXPECT_EQ(Call("sprite_get_bbox_left", index), 2);
    EXPECT_EQ(Call("sprite_get_bbox_top", index), 1);
    EXPECT_EQ(Call("sprite_get_bbox_right", index), 3);
    EXPECT_EQ(Call("sprite_get_bbox_bottom", index), 2);
    // The key colour turned transparent and took its opaque neighbour's colour.
    EXPECT_EQ(PixelOf(*s->frameBitmaps[0], 1, 1), 0x00FF0000u);
    EXPECT_EQ(PixelOf(*s->frameBitmaps[0], 0, 0) >> 24, 0u);

    // Full-image and manual modes; precise masks follow the alpha.
    Call("sprite_set_bbox_mode", index, 2);
    Call("sprite_set_bbox", index, 0, 0, 5, 5);
    EXPECT_EQ(Call("sprite_get_bbox_right", index), 5);
    Call("sprite_set_precise", index, 1);
    ASSERT_TRUE(s->masksBuilt);
    const int32_t box[4] = {0, 0, 100, 100};
    EXPECT_TRUE(s->CollidePoint(0, box, 0, 0, 1, 1, 0, 2, 1));
    EXPECT_FALSE(s->CollidePoint(0, box, 0, 0, 1, 1, 0, 1, 1));
    // sprite_collision_mask with a rectangle over a manual box.
    Call("sprite_collision_mask", index, 1, 2, 0, 4, 5, 5, 1, 0);
    EXPECT_TRUE(s->CollidePoint(0, box, 0, 0, 1, 1, 0, 0, 5));
    EXPECT_FALSE(s->CollidePoint(0, box, 0, 0, 1, 1, 0, 0, 3));
}

TEST_F(SpriteRuntime, CopiesMergesAlphaAndReports) {
    WritePng(program / "three.png", 6, 2, [](int x, int) { return uint32_t(x * 40) << 24 | 0xFFu; });
    WritePng(program / "two.png", 8, 4, [](int x, int) { return x < 4 ? 0xFFFFFFFFu : 0x808080FFu; });
    const double three = Call("sprite_add", "three.png", 3, 0, 0, 0, 0);
    const double two = Call("sprite_add", "two.png", 2, 0, 0, 0, 0);
    ASSERT_GE(two, 0);
    const double copy = Call("sprite_duplicate", three);
    ASSERT_GE(copy, 0);
    Call("sprite_merge", copy, two);
    EXPECT_EQ(Call("sprite_get_number", copy), 5);
    const CSprite* c = Sprite_Data(int32_t(copy));
    ASSERT_EQ(c->frameBitmaps[4]->GetWidth(), 2);  // scaled to the destination's 2 × 2
    EXPECT_EQ(PixelOf(*c->frameBitmaps[4], 1, 1), 0xFF808080u);
    EXPECT_EQ(Call("sprite_get_number", three), 3);  // the source of the copy is unchanged

    // Alpha from a one-frame grey source applies to every frame.
    WritePng(program / "grey.png", 2, 2, [](int, int) { return 0x404040FFu; });
    const double grey = Call("sprite_add", "grey.png", 1, 0, 0, 0, 0);
    Call("sprite_set_alpha_from_sprite", copy, grey);
    for (const auto& b : c->frameBitmaps) EXPECT_EQ(PixelOf(*b, 0, 0) >> 24, 0x40u);

    Call("sprite_merge", copy, 999);
    Call("sprite_assign", 999, copy);
    auto* vector = new CSprite();
    vector->Clear();
    vector->kind = SPRITE_KIND_VECTOR;
    const int32_t v = Sprite_Add(vector);
    EXPECT_EQ(Call("sprite_duplicate", v), -12345);  // reported, no result
    Call("sprite_save", v, 0, "v.png");
    EXPECT_EQ(g_SpriteReports,
              "Cannot merge to or from non-existing sprite\n"
              "Cannot assign to or from non-existing sprite\n"
              "sprite_duplicate: not supported for vector sprites\n"
              "sprite_save: not supported for vector sprites\n");
    EXPECT_EQ(Call("sprite_duplicate", 999), -1);

    // Deleting keeps the slot; queries of a missing sprite answer -1 and exists 0.
    EXPECT_EQ(Call("sprite_delete", three), 1);
    EXPECT_EQ(Call("sprite_exists", three), 0);
    EXPECT_EQ(Call("sprite_get_transparent", three), -1);
    EXPECT_EQ(Call("sprite_delete", three), -1);
    EXPECT_EQ(Sprite_Find(("__newsprite" + std::to_string(int(three))).c_str()), -1);
}

TEST_F(SpriteRuntime, FramesFromTheScreen) {
    Display_Clear(0xFF102030u, 1.0f, 0, kClearColour);
    const double index = Call("sprite_create_from_screen", 5, 5, 3, 2, 0, 0, 1, 1);
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Data(int32_t(index));
    EXPECT_EQ(s->width, 3);
    EXPECT_EQ(PixelOf(*s->frameBitmaps[0], 2, 1), Pixel(7, 6));
    EXPECT_TRUE(s->preload);
    EXPECT_EQ(s->preciseMask, 1);
    Call("sprite_add_from_screen", index, 0, 0, 6, 4, 0, 0);
    EXPECT_EQ(Call("sprite_get_number", index), 2);
    EXPECT_EQ(s->frameBitmaps[1]->GetWidth(), 3);  // scaled to the sprite's size

    // A rectangle that cannot be read still gives a fresh, empty sprite.
    const double empty = Call("sprite_create_from_screen", 10000, 0, 3, 2, 0, 0, 0, 0);
    EXPECT_EQ(empty, index + 1);
    EXPECT_EQ(Call("sprite_get_number", empty), 0);
}

TEST_F(SpriteRuntime, PrefetchOfAnArraySkipsBadEntriesAndStopsAtAVectorSprite) {
    WritePng(program / "dot.png", 1, 1, [](int, int) { return 0xFFFFFFFFu; });
    const double dot = Call("sprite_add", "dot.png", 1, 0, 0, 0, 0);
    auto* vector = new CSprite();
    vector->Clear();
    vector->kind = SPRITE_KIND_VECTOR;
    const int32_t v = Sprite_Add(vector);
    auto run = [&](std::vector<TypedValue> items) {
        std::vector<TypedValue> args(1, TypedValue_Undefined());
        for (size_t k = 0; k < items.size(); ++k) {
            TypedValue_SetIndexed(args[0], items[k], int32_t(k));
            TypedValue_Free(items[k]);
        }
        debugText->text[0] = '\0';
        return CallArgs("sprite_prefetch_multi", args);
    };
    auto text = [](const char* t) {
        TypedValue value = TypedValue_Undefined();
        TypedValue_SetString(value, t);
        return value;
    };
    auto real = [](double d) {
        TypedValue value = TypedValue_Undefined();
        TypedValue_SetReal(value, d);
        return value;
    };
    EXPECT_EQ(run({text("x"), real(999), real(dot)}), 0);
    EXPECT_EQ(DebugLog(),
              "sprite_prefetch_multi: array entry 0 has wrong type\n"
              "sprite_prefetch_multi: Sprite id 999 not found\n");
    EXPECT_EQ(run({real(v), real(dot)}), -1);
    EXPECT_EQ(DebugLog(), "sprite_prefetch_multi: not supported for vector sprites (sprite id " + std::to_string(v) + ")\n");
    std::vector<TypedValue> notArray(1);
    TypedValue_SetReal(notArray[0], 3);
    debugText->text[0] = '\0';
    EXPECT_EQ(CallArgs("sprite_prefetch_multi", notArray), -1);
    EXPECT_EQ(DebugLog(), "sprite_prefetch_multi: parameter should be array of sprite indices\n");
    EXPECT_EQ(Call("sprite_prefetch", 999), 0);  // a missing sprite answers 0 after its line
    EXPECT_EQ(Call("sprite_flush", v), -1);
}

// A ".json" file with its ".atlas" beside it becomes a skeleton sprite; a
// ".qbs" file a vector sprite; a ".json" that is no skeleton is tried as an image.
TEST_F(SpriteRuntime, SkeletonAndVectorFilesAddTheirKinds) {
    std::filesystem::create_directories(program / "skel");
    std::ofstream(program / "skel" / "hero.atlas") << skeleton_fixture::Atlas();
    std::ofstream(program / "skel" / "hero.json") << skeleton_fixture::Json();
    const int32_t skeleton = Sprite_Add("skel/hero.json", 1, false, false, false, true, 0, 0);
    ASSERT_GE(skeleton, 0) << DebugLog();
    EXPECT_EQ(Sprite_Data(skeleton)->kind, SPRITE_KIND_SKELETON);
    EXPECT_EQ(Sprite_Data(skeleton)->frameCount, SPRITE_SKELETON_FRAMES);
    EXPECT_TRUE(Sprite_Data(skeleton)->skeleton->IsLoaded());
    EXPECT_NE(DebugLog().find("Default skin name: default"), std::string::npos);

    std::vector<uint8_t> bytes;
    gamedata::ByteWriter w(bytes);
    gamedata::WriteVectorData(w, gamedata::VectorRectangle(30, 20, 0xFFFFFFFF));
    std::ofstream(program / "frame.QBS", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                std::streamsize(bytes.size()));
    const int32_t vector = Sprite_Add("frame.QBS", 1, false, false, false, true, 15, 10);
    ASSERT_GE(vector, 0);
    const CSprite* v = Sprite_Data(vector);
    EXPECT_EQ(v->kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(v->width, 30);
    EXPECT_EQ(v->xOrigin, 15);
    EXPECT_EQ(v->preciseMask, 0);  // a file without masks is not precise
    EXPECT_EQ(v->bbox.right, 30);

    std::ofstream(program / "plain.json") << "{}";
    EXPECT_EQ(Sprite_Add("plain.json", 1, false, false, false, true, 0, 0), -1);
}

namespace {

// A 35-byte GIF: one 1 x 1 image (colour 0, (10, 20, 30)) at (x, y) on a screen of w x h, its LZW data
// three bytes. `height` past 1 claims rows the data does not hold: the library refuses the file.
std::vector<uint8_t> TinyScreenGIF(int w, int h, int height = 1, int x = 2, int y = 1) {
    return {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0x80, 0, 0,
            10, 20, 30, 200, 100, 50, 0x2C, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), 1, 0,
            uint8_t(height), 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

// A 35-byte GIF claims a 4K screen (34 MiB) that no data pays for: a game reading it again and again
// holds each as its pixel and its place, nothing charged; where the screen is made whole (a frame
// saved), its unpaid bytes are charged while it lives and refused with a line past the budget.
TEST_F(SpriteRuntime, ScreensNoDataPaysForCostNothingUntilMadeWhole) {
    const std::vector<uint8_t> tiny = TinyScreenGIF(4096, 2160);
    ASSERT_EQ(tiny.size(), 35u);
    WriteBytes(program / "tiny.gif", tiny);
    const uint64_t unpaid = kImageKeptCopies * Image_UnpaidBytes(tiny.data(), uint32_t(tiny.size()));
    ASSERT_GT(unpaid, uint64_t(66) << 20);
    ASSERT_EQ(ImageBudget_Held(), 0u);
    const int64_t residentBefore = peak_memory::StatusKiB("VmRSS:");
    std::vector<double> kept;
    ScopedDebugText console;
    const double peak = peak_memory::PeakAboveMiB([&] {
        for (int i = 0; i < 100; ++i) {
            const double index = Call("sprite_add", "tiny.gif", 1, 0, 0, 0, 0);
            if (index >= 0) kept.push_back(index);
        }
    });
    EXPECT_EQ(kept.size(), 100u);
    EXPECT_EQ(ImageBudget_Held(), 0u);
    // The bound the budget set when each was held whole (three of them, under 448 MiB): all 100 hold
    // less than one whole screen's pixels (34 MiB). Unbounded, 100 whole pictures took 13 GB.
    const double resident = residentBefore > 0 ? double(peak_memory::StatusKiB("VmRSS:") - residentBefore) / 1024 : -1;
    peak_memory::ExpectBelow(resident, 34, "100 sprite_add of a 35-byte GIF, resident after");
    peak_memory::ExpectBelow(peak, 34, "100 sprite_add of a 35-byte GIF");
    EXPECT_EQ(console.text.find("finds no room"), std::string::npos) << console.text;
    // The game sees the screen's size, the pixel at its place.
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(Call("sprite_get_width", kept[0]), 4096);
    EXPECT_EQ(Call("sprite_get_height", kept[0]), 2160);
    const CBitmap32* frame = Sprite_Data(int32_t(kept[0]))->FrameBitmap(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_LE(frame->GetWidth() * frame->GetHeight(), 9);
    EXPECT_EQ(frame->ScreenPixel(2, 1), 0xFF0A141Eu);
    EXPECT_EQ(frame->ScreenPixel(3, 1), 0u);
    EXPECT_EQ(frame->ScreenPixel(4095, 2159), 0u);

    // Saved, the frame is the whole screen.
    Call("sprite_save", kept[0], 0, "whole.png");
    EXPECT_EQ(ImageBudget_Held(), 0u);
    const Decoded whole = ReadPng(save / "whole.png");
    ASSERT_EQ(whole.width, 4096);
    ASSERT_EQ(whole.height, 2160);
    for (size_t i = 0; i < whole.pixels.size(); ++i)
        if (whole.pixels[i] != (i == 4096 + 2 ? 0xFF0A141Eu : 0u)) {
            ADD_FAILURE() << "pixel " << i << " is " << std::hex << whole.pixels[i];
            break;
        }
    // With backgrounds (held whole) filling the budget, no screen is made for a file.
    std::vector<double> backgrounds;
    for (double index = 0; index >= 0 && backgrounds.size() < 20;)
        if ((index = Call("background_add", "tiny.gif", 0, 0)) >= 0 && Call("background_get_width", index) == 4096)
            backgrounds.push_back(index);
        else
            index = -1;
    ASSERT_EQ(backgrounds.size(), kImageUnpaidBudget / unpaid);
    console.text.clear();
    Call("sprite_save", kept[1], 0, "refused.png");
    EXPECT_FALSE(std::filesystem::exists(save / "refused.png"));
    Call("sprite_save_strip", kept[1], "refused.png");
    EXPECT_FALSE(std::filesystem::exists(save / "refused.png"));
    EXPECT_NE(console.text.find("GIF: a 4096 x 2160 screen its data does not pay for finds no room beside the "
                                "pictures held (256 MiB of such at most)"),
              std::string::npos)
        << console.text;
    Call("background_delete", backgrounds.back());
    Call("sprite_save_strip", kept[1], "strip.png");
    EXPECT_EQ(ReadPng(save / "strip.png").pixels, whole.pixels);
    for (double index : backgrounds) Call("background_delete", index);
    for (double index : kept) Call("sprite_delete", index);
    EXPECT_EQ(ImageBudget_Held(), 0u);
}

// Each road that keeps such a picture whole holds its bytes while it keeps it, copies hold them again,
// and every one gives them back when it lets go; a decode that fails and an ordinary file take nothing.
// A sprite is kept whole where its options fill the screen: its background removed, keyed on a
// bottom-left pixel that is not black (the clear screen turns opaque black and stays so).
TEST_F(SpriteRuntime, EveryHolderOfAnUnpaidScreenGivesItBack) {
    const std::vector<uint8_t> tiny = TinyScreenGIF(2048, 2048);
    WriteBytes(program / "tiny.gif", tiny);
    WriteBytes(program / "corner.gif", TinyScreenGIF(2048, 2048, 1, 0, 2047));
    WriteBytes(program / "damaged.gif", TinyScreenGIF(2048, 2048, 9));
    WritePng(program / "plain.png", 8, 8, [](int, int) { return 0x10203040u; });
    const uint64_t unpaid = kImageKeptCopies * Image_UnpaidBytes(tiny.data(), uint32_t(tiny.size()));
    ASSERT_GT(unpaid, 0u);
    ASSERT_EQ(ImageBudget_Held(), 0u);

    const double plain = Call("sprite_add", "plain.png", 1, 0, 0, 0, 0);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(Call("sprite_add", "damaged.gif", 1, 0, 0, 0, 0), -1);
    // A background whose file does not decode is made empty.
    const double empty = Call("background_add", "damaged.gif", 0, 0);
    EXPECT_EQ(Call("background_get_width", empty), 0);
    EXPECT_EQ(ImageBudget_Held(), 0u) << "ordinary and damaged files";
    Call("background_delete", empty);

    // Read with its alpha, the same picture is kept as its frame and costs nothing.
    const double placed = Call("sprite_add", "tiny.gif", 4, 0, 0, 0, 0);
    ASSERT_GE(placed, 0);
    EXPECT_EQ(ImageBudget_Held(), 0u);
    Call("sprite_delete", placed);

    // Four frames cut from the screen share its bytes; a copy holds them again.
    const double strip = Call("sprite_add", "corner.gif", 4, 1, 0, 0, 0);
    ASSERT_GE(strip, 0);
    EXPECT_EQ(Call("sprite_get_width", strip), 512);
    EXPECT_EQ(ImageBudget_Held(), unpaid);
    const double copy = Call("sprite_duplicate", strip);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(ImageBudget_Held(), 2 * unpaid);
    Call("sprite_delete", strip);
    EXPECT_EQ(ImageBudget_Held(), unpaid);
    Call("sprite_delete", copy);
    EXPECT_EQ(ImageBudget_Held(), 0u) << "sprite_duplicate";

    // Replaced in, failed replace keeps it, replaced out.
    EXPECT_EQ(Call("sprite_replace", plain, "corner.gif", 1, 1, 0, 0, 0), 1);
    EXPECT_EQ(ImageBudget_Held(), unpaid);
    EXPECT_EQ(Call("sprite_replace", plain, "damaged.gif", 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(ImageBudget_Held(), unpaid);
    EXPECT_EQ(Sprite_Data(int32_t(plain))->FrameBitmap(0)->ScreenPixel(0, 0) >> 24, 0xFFu) << "opaque black";
    EXPECT_EQ(Call("sprite_replace", plain, "plain.png", 1, 0, 0, 0, 0), 1);
    EXPECT_EQ(ImageBudget_Held(), 0u) << "sprite_replace";

    // With the budget full, a sprite or background holding such a picture may still be replaced by
    // one: what it gives back counts.
    std::vector<double> full;
    for (double index = 0; index >= 0 && full.size() < 20;)
        if ((index = Call("sprite_add", "corner.gif", 1, 1, 0, 0, 0)) >= 0) full.push_back(index);
    ASSERT_EQ(full.size(), kImageUnpaidBudget / unpaid);
    ScopedDebugText console;
    EXPECT_EQ(Call("sprite_replace", full[0], "corner.gif", 1, 1, 0, 0, 0), 1);
    EXPECT_EQ(ImageBudget_Held(), full.size() * unpaid);
    Call("sprite_delete", full.back());
    const double held = Call("background_add", "tiny.gif", 0, 0);
    Call("background_replace", held, "tiny.gif", 0, 0);
    EXPECT_EQ(Call("background_get_width", held), 2048);
    EXPECT_EQ(ImageBudget_Held(), full.size() * unpaid);
    EXPECT_EQ(console.text.find("finds no room"), std::string::npos) << console.text;
    EXPECT_EQ(Call("sprite_replace", plain, "corner.gif", 1, 1, 0, 0, 0), 0) << "holds nothing to give back";
    EXPECT_NE(console.text.find("finds no room"), std::string::npos);
    Call("background_delete", held);
    full.pop_back();
    for (double index : full) Call("sprite_delete", index);
    EXPECT_EQ(ImageBudget_Held(), 0u) << "replaced with the budget full";

    const double background = Call("background_add", "tiny.gif", 0, 0);
    ASSERT_GE(background, 0);
    EXPECT_EQ(Call("background_get_width", background), 2048);
    EXPECT_EQ(ImageBudget_Held(), unpaid);
    const double backgroundCopy = Call("background_duplicate", background);
    ASSERT_GE(backgroundCopy, 0);
    EXPECT_EQ(ImageBudget_Held(), 2 * unpaid);
    Call("background_delete", background);
    Call("background_delete", backgroundCopy);
    EXPECT_EQ(ImageBudget_Held(), 0u) << "background_add, background_duplicate";

    // A vector file's GIF bitmap holds them while its texture lives.
    gamedata::VectorData withBitmap = gamedata::VectorRectangle(30, 20, 0xFFFFFFFF);
    gamedata::VectorItem bitmap;
    bitmap.type = 2;
    bitmap.id = 2;
    bitmap.bitmap.kind = 4;
    bitmap.bitmap.width = bitmap.bitmap.height = 2048;
    bitmap.bitmap.a = tiny;
    withBitmap.items.push_back(bitmap);
    std::vector<uint8_t> bytes;
    gamedata::ByteWriter w(bytes);
    gamedata::WriteVectorData(w, withBitmap);
    WriteBytes(program / "bitmap.qbs", bytes);
    const int32_t vector = Sprite_Add("bitmap.qbs", 1, false, false, false, true, 0, 0);
    ASSERT_GE(vector, 0);
    EXPECT_EQ(ImageBudget_Held(), unpaid);
    Call("sprite_delete", vector);
    EXPECT_EQ(ImageBudget_Held(), 0u) << "a vector file's bitmap";
}

// What real encoders write, small frames on a large screen, reads through sprite_add as the decoder
// reads it (itself held to giflib's pixels by the image readers' tests), beside the budget's charge.
TEST_F(SpriteRuntime, EncodersSmallFramesOnLargeScreensAddAsSprites) {
    const std::vector<uint8_t> rgb = {0, 0, 0, 250, 200, 20, 30, 140, 60, 200, 40, 180};
    auto frames = [](int count, int side, int x, int y, int dx, int dy) {
        std::vector<image_files::GifFrame> list;
        for (int i = 0; i < count; ++i) {
            image_files::GifFrame f{x + i * dx, y + i * dy, side, side, {}};
            for (int p = 0; p < side * side; ++p) f.indices.push_back(uint8_t(1 + (p / side + p % side) % 3));
            list.push_back(f);
        }
        return list;
    };
    const struct {
        int w, h;
        std::vector<image_files::GifFrame> frames;
    } screens[] = {{2560, 1440, frames(8, 25, 1210, 700, 7, 3)},
                   {1920, 1080, frames(5, 16, 900, 500, 40, 20)},
                   {2048, 2048, frames(5, 16, 2032, 2032, -500, -500)},
                   {4096, 2160, frames(5, 16, 1000, 37, 700, 500)}};
    for (const auto& s : screens) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
        const std::vector<uint8_t> file = image_files::MakeGIF(s.w, s.h, s.frames, rgb);
        ASSERT_FALSE(file.empty());
        WriteBytes(program / "encoded.gif", file);
        int32_t w = 0, h = 0;
        uint8_t* decoded = GIF_DecodeMemory(file.data(), uint32_t(file.size()), &w, &h);
        ASSERT_NE(decoded, nullptr);
        const double index = Call("sprite_add", "encoded.gif", 1, 0, 0, 0, 0);
        ASSERT_GE(index, 0);
        EXPECT_EQ(Call("sprite_get_width", index), s.w);
        EXPECT_EQ(Call("sprite_get_height", index), s.h);
        const CBitmap32* frame = Sprite_Data(int32_t(index))->FrameBitmap(0);
        ASSERT_NE(frame, nullptr);
        EXPECT_LT(frame->GetWidth(), w) << "kept as its frame";
        EXPECT_EQ(ImageBudget_Held(), 0u);
        const std::unique_ptr<CBitmap32> whole(CBitmap32_ConstructWhole(*frame));
        ASSERT_EQ(whole->GetWidth(), w);
        EXPECT_EQ(std::memcmp(whole->GetData(nullptr), decoded, size_t(w) * size_t(h) * 4), 0);
        EXPECT_EQ(whole->ChargedBytes(), kImageKeptCopies * Image_UnpaidBytes(file.data(), uint32_t(file.size())));
        MemoryManager::Free(decoded);
        Call("sprite_delete", index);
        EXPECT_EQ(ImageBudget_Held(), whole->ChargedBytes());
    }
}
