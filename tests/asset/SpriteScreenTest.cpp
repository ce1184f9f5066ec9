// GIF sprites whose small frames sit on a large clear screen, as optimising encoders and a logical
// screen given to an encoder write them: kept as their frames and their places, they are held many at
// once, and read, drawn, collided with and saved as the same pictures held whole are; frames made to
// such a screen's size by a merge are charged to the budget of unpaid bytes, refused past it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AssetGfxFixture.h"
#include "asset/Function_Sprite.h"
#include "asset/Sprite_Main.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "gfx/GPUState.h"
#include "gfx/Image_Budget.h"
#include "gfx/Image_Decode.h"
#include "support/BuiltinLookup.h"
#include "support/ImageFiles.h"
#include "support/PeakMemory.h"
#include "support/ScopedDebugText.h"

// The surface built-ins' table (the drawing layer's, declared beside none of its headers).
void InitSurfaceFunctions();

namespace {

using image_files::GifFrame;

void WriteScreenFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadScreenFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The four kinds of screen, each with frames of its side.
struct ScreenKind {
    int w, h, side;
};
constexpr ScreenKind kKinds[] = {{4096, 2160, 16}, {2560, 1600, 24}, {2560, 1440, 25}, {1920, 1080, 16}};

// Three frames of the kind's side: the first (the one shown) at a place that differs from file to file
// (its corners among them), colours changing every few pixels, black among them.
std::vector<GifFrame> FramesOf(const ScreenKind& k, int i) {
    const int s = k.side;
    int x = (i * 977 + k.w / 7) % (k.w - s), y = (i * 613 + k.h / 5) % (k.h - s);
    if (i == 0) x = 0, y = 0;
    if (i == 1) x = k.w - s, y = k.h - s;
    if (i == 8) x = 0, y = k.h - s;  // on the bottom-left pixel, which a removed background keys on
    std::vector<GifFrame> frames;
    for (int f = 0; f < 3; ++f) {
        GifFrame g{std::min(x + f * 40, k.w - s), std::max(y - f * 30, 0), s, s, {}};
        for (int p = 0; p < s * s; ++p) g.indices.push_back(uint8_t((p % s / 3 + p / s / 2 + i + f) % 4));
        frames.push_back(g);
    }
    // A bottom-left pixel that is not black.
    if (i == 8) frames[0].indices[size_t(s - 1) * size_t(s)] = 2;
    return frames;
}

// How file i of a kind is read: frames in the strip, background removed, edges smoothed.
struct ReadOptions {
    int frames;
    bool remove, smooth;
};
ReadOptions OptionsOf(int i) {
    switch (i % 5) {
    case 2: return {2, false, false};
    case 3: return {1, true, false};
    case 4: return {1, true, true};
    default: return {1, false, false};
    }
}

const std::vector<uint8_t> kColours = {0, 0, 0, 250, 200, 20, 30, 140, 60, 200, 40, 180};

class SpriteScreen : public AssetGfxTest {
protected:
    void SetUp() override {
        AssetGfxTest::SetUp();
        ASSERT_TRUE(UseGameFolders("ScreenGame"));
        int32_t id;
        if (!Function_Find("sprite_add", &id)) InitSpriteFunctions();
        if (!Function_Find("surface_create", &id)) InitSurfaceFunctions();
    }
    void TearDown() override {
        GPUState_SetInterpolation(false);
        LeaveGameFolders();
        AssetGfxTest::TearDown();
    }


    // The whole window as 0xAARRGGBB words.
    std::vector<uint32_t> Window() {
        GraphicsFlush();
        std::vector<uint32_t> out(size_t(kWidth) * kHeight);
        EXPECT_EQ(Device()->ReadPixels(0, 0, kWidth, kHeight, out.data()), gpu::OK);
        return out;
    }
    // What drawing a frame of `s` in each of a few forms leaves in the window: exactly, scaled, turned
    // and cut, the last two with interpolation.
    std::vector<std::vector<uint32_t>> Drawn(CSprite& s, float x, float y, int forms) {
        std::vector<std::vector<uint32_t>> shots;
        for (int form = 0; form < forms; ++form) {
            Display_Clear(0xFF203040u, 1.0f, 0, kClearColour);
            GPUState_SetInterpolation(form >= 2);
            switch (form) {
            case 0: s.DrawSimple(0, x, y); break;
            case 1: s.Draw(0, x, y, 3.0f, 2.0f, 0.0f, 0xFFFFFFu, 1.0f); break;
            case 2: s.Draw(0, x, y, 2.5f, 2.5f, 30.0f, 0x80FFFFu, 0.75f); break;
            default:
                s.DrawPart(0, float(s.bbox.left) - 4, float(s.bbox.top) - 3, 20, 18, 100, 100, 2, 2, 0xFFFFFFu, 1);
                break;
            }
            shots.push_back(Window());
        }
        GPUState_SetInterpolation(false);
        return shots;
    }
};

// The instance's box as the room sees it: the sprite's bounding box placed at (x, y), scaled and turned
// (the bounds of its corners), inclusive.
struct RoomBox {
    int32_t r[4];
};
RoomBox BoxAt(const CSprite& s, int32_t x, int32_t y, float scale, float angle) {
    const double a = -angle * 3.14159265358979 / 180.0, c = std::cos(a), sn = std::sin(a);
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (const double u : {double(s.bbox.left), double(s.bbox.right) + 1})
        for (const double v : {double(s.bbox.top), double(s.bbox.bottom) + 1}) {
            const double dx = (u - s.xOrigin) * scale, dy = (v - s.yOrigin) * scale;
            const double p[2] = {x + dx * c - dy * sn, y + dx * sn + dy * c};
            for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        }
    return {{int32_t(std::floor(lo[0])), int32_t(std::floor(lo[1])), int32_t(std::ceil(hi[0])) - 1,
             int32_t(std::ceil(hi[1])) - 1}};
}

// A point's collision as the room asks it: inside the instance's box, then the sprite's own test.
bool PointHits(const CSprite& s, int32_t x, int32_t y, float scale, float angle, int32_t px, int32_t py) {
    const RoomBox b = BoxAt(s, x, y, scale, angle);
    return px >= b.r[0] && py >= b.r[1] && px <= b.r[2] && py <= b.r[3] &&
           s.CollidePoint(0, b.r, x, y, scale, scale, angle, px, py);
}

// Every answer of the collision tests over a grid about the frame's opaque pixels `around` (the
// first 40 of them across and down), at (x, y) unscaled and scaled and turned: bounding box or masks
// as the sprite has them.
std::vector<uint8_t> Collisions(const CSprite& s, int32_t x, int32_t y, const OpaqueBounds& around) {
    std::vector<uint8_t> answers;
    const RoomBox box = BoxAt(s, x, y, 1, 0);
    for (int32_t py = around.top - 3; py <= std::min(around.bottom, around.top + 40) + 3; ++py)
        for (int32_t px = around.left - 3; px <= std::min(around.right, around.left + 40) + 3; ++px) {
            answers.push_back(PointHits(s, x, y, 1, 0, x + px - s.xOrigin, y + py - s.yOrigin));
            answers.push_back(PointHits(s, x, y, 2, 45, x + 2 * (px - s.xOrigin), y + py - s.yOrigin));
            const int32_t rect[4] = {x + px - s.xOrigin, y + py - s.yOrigin, x + px - s.xOrigin + 2,
                                     y + py - s.yOrigin + 1};
            const bool meets = rect[0] <= box.r[2] && rect[2] >= box.r[0] && rect[1] <= box.r[3] && rect[3] >= box.r[1];
            answers.push_back(meets && s.CollideRectangle(0, box.r, x, y, 1, 1, 0, rect));
        }
    return answers;
}

}  // namespace

// 20 files of each of the four kinds held at once: each kept as its frames (nothing charged but the
// few whose removed background fills the screen black), each frame the pixels giflib composes, each
// drawn, collided with and saved as the same picture held whole (the reader before kept them so).
TEST_F(SpriteScreen, FourKindsOfSmallFramesOnLargeScreensHeldAtOnceAsWhole) {
    struct Held {
        int kind, i;
        std::vector<uint8_t> file;
        int32_t index;
    };
    std::vector<Held> held;
    uint64_t charged = 0;
    const int64_t residentBefore = peak_memory::StatusKiB("VmRSS:");
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 20; ++i) {
            Held h{k, i, image_files::MakeGIF(kKinds[k].w, kKinds[k].h, FramesOf(kKinds[k], i), kColours), -1};
            ASSERT_FALSE(h.file.empty());
            const std::string name = std::to_string(k) + "_" + std::to_string(i) + ".gif";
            WriteScreenFile(program / name, h.file);
            const ReadOptions o = OptionsOf(i);
            h.index = int32_t(Call("sprite_add", name.c_str(), o.frames, o.remove, o.smooth, 3, 5));
            ASSERT_GE(h.index, 0) << name << DebugLog();
            if (i == 8) charged += kImageKeptCopies * Image_UnpaidBytes(h.file.data(), uint32_t(h.file.size()));
            held.push_back(std::move(h));
        }
    // Only the four read whole hold anything of the budget.
    EXPECT_EQ(ImageBudget_Held(), charged);
    const double resident = residentBefore > 0 ? double(peak_memory::StatusKiB("VmRSS:") - residentBefore) / 1024 : -1;
    peak_memory::ExpectBelow(resident, 768, "80 GIF sprites, four of them whole");

    int drawnCompared = 0, hits = 0, misses = 0;
    for (const Held& h : held) {
        const ScreenKind& kind = kKinds[h.kind];
        SCOPED_TRACE(testing::Message() << kind.w << " x " << kind.h << " file " << h.i);
        const ReadOptions o = OptionsOf(h.i);
        CSprite* s = Sprite_Data(h.index);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->frameCount, o.frames);
        EXPECT_EQ(s->width, kind.w / o.frames);
        EXPECT_EQ(s->height, kind.h);
        if (h.i != 8) EXPECT_TRUE(s->FrameBitmap(0)->IsPlaced());

        // The picture giflib composes, and the sprite the reader made of it whole.
        int gw = 0, gh = 0, count = 0;
        const std::vector<uint8_t> composed = image_files::LibraryGifPixels(h.file, &gw, &gh, &count);
        ASSERT_EQ(gw, kind.w);
        ASSERT_EQ(count, 3);
        auto whole = std::make_unique<CSprite>();
        whole->Clear();
        whole->LoadFromImage(reinterpret_cast<const uint32_t*>(composed.data()), gw, gh, o.frames, false, o.remove,
                             o.smooth, 3, 5, !o.remove);
        ASSERT_EQ(whole->frameCount, o.frames);
        EXPECT_EQ(s->bbox.left, whole->bbox.left);
        EXPECT_EQ(s->bbox.top, whole->bbox.top);
        EXPECT_EQ(s->bbox.right, whole->bbox.right);
        EXPECT_EQ(s->bbox.bottom, whole->bbox.bottom);
        EXPECT_EQ(s->rotationRadius, whole->rotationRadius);
        for (int32_t f = 0; f < o.frames; ++f) {
            const std::unique_ptr<CBitmap32> frame(CBitmap32_ConstructWhole(*s->FrameBitmap(f)));
            const CBitmap32* expected = whole->FrameBitmap(f);
            ASSERT_EQ(frame->GetWidth(), expected->GetWidth());
            ASSERT_EQ(frame->GetHeight(), expected->GetHeight());
            EXPECT_EQ(std::memcmp(frame->GetData(nullptr), expected->GetData(nullptr),
                                  size_t(frame->GetWidth()) * size_t(frame->GetHeight()) * 4),
                      0)
                << "frame " << f;
            // Read as it is, the frame is giflib's picture itself.
            if (!o.remove && o.frames == 1)
                EXPECT_EQ(std::memcmp(frame->GetData(nullptr), composed.data(), composed.size()), 0);
        }

        // Collisions by the bounding box, then by precise masks (read opaque with its screen filled
        // black, the last of the sets has no opaque bounds of its own: about the first image then).
        OpaqueBounds around = whole->FrameBitmap(0)->GetOpaqueBounds();
        if (h.i == 8) around = {0, kind.h - kind.side, kind.side - 1, kind.h - 1};
        EXPECT_EQ(Collisions(*s, 50, 60, around), Collisions(*whole, 50, 60, around));
        if (h.i % 4 == 0) {
            // As sprite_collision_mask sets them: precise, separate masks, the whole image's box.
            for (CSprite* sprite : {s, whole.get()}) {
                sprite->preciseMask = 1;
                sprite->SetCollisionMask(true, 0, {}, 0, 0);
                ASSERT_TRUE(sprite->masksBuilt);
            }
            const std::vector<uint8_t> answers = Collisions(*s, 50, 60, around);
            EXPECT_EQ(answers, Collisions(*whole, 50, 60, around));
            hits += int(std::count(answers.begin(), answers.end(), 1));
            misses += int(std::count(answers.begin(), answers.end(), 0));
        }

        // Drawn with the first frame in the window: in every form the same pixels.
        if (h.i < 5 || h.i == 8) {
            const float x = 300.0f - float(s->bbox.left) + 3, y = 200.0f - float(s->bbox.top) + 5;
            // Interpolated, a frame on the screen's edge samples past it: the whole picture's texture
            // holds there its far side (or its padding), the frame's own texture its own; those are
            // drawn without interpolation only. Turned, the texture's coordinates round apart by a
            // level at most.
            const int forms = h.i <= 1 ? 2 : 4;
            const auto mine = Drawn(*s, x, y, forms), theirs = Drawn(*whole, x, y, forms);
            for (size_t form = 0; form < mine.size(); ++form) {
                const int tolerance = form == 2 ? 1 : 0;
                size_t differ = 0, first = 0;
                for (size_t p = 0; p < mine[form].size(); ++p)
                    for (int shift = 0; shift < 32; shift += 8)
                        if (std::abs(int(mine[form][p] >> shift & 0xFF) - int(theirs[form][p] >> shift & 0xFF)) >
                                tolerance &&
                            differ++ == 0)
                            first = p;
                EXPECT_EQ(differ, 0u) << "form " << form << ", first at (" << first % kWidth << ", " << first / kWidth
                                      << "): " << std::hex << mine[form][first] << " for " << theirs[form][first];
            }
            ++drawnCompared;
        }
        whole.reset();

        // Saved, the first frame of each kind is the whole picture, and so is the strip of two frames.
        if (h.i == 0 || h.i == 2) {
            const std::string name = "saved" + std::to_string(h.kind) + "_" + std::to_string(h.i) + ".png";
            if (h.i == 0) Call("sprite_save", h.index, 0, name.c_str());
            else Call("sprite_save_strip", h.index, name.c_str());
            const std::vector<uint8_t> png = ReadScreenFile(save / name);
            int32_t w = 0, hh = 0;
            uint8_t* pixels = Image_DecodeAny(png.data(), uint32_t(png.size()), &w, &hh);
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(w, kind.w);
            EXPECT_EQ(hh, kind.h);
            EXPECT_EQ(std::memcmp(pixels, composed.data(), composed.size()), 0);
            MemoryManager::Free(pixels);
        }
    }
    EXPECT_EQ(drawnCompared, 24);
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
    // What was drawn is the frame: one pixel of the last plain file, at its place.
    const Held& last = held[size_t(3 * 20 + 1)];
    CSprite* s = Sprite_Data(last.index);
    Display_Clear(0xFF000000u, 1.0f, 0, kClearColour);
    s->DrawSimple(0, 100.0f - float(kKinds[3].w - 16) + 3, 100.0f - float(kKinds[3].h - 16) + 5);
    const GifFrame first = FramesOf(kKinds[3], 1)[0];
    const uint8_t* c = kColours.data() + 3 * first.indices[0];
    EXPECT_EQ(At(100, 100), uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
    for (const Held& h : held) Call("sprite_delete", h.index);
    EXPECT_EQ(ImageBudget_Held(), 0u);
}

// Frames merged into a sprite whose screen its data did not pay for are made at that screen's size and
// charged for it: refused, nothing merged, with the budget's line past the budget; frames of another
// such picture stay placed and cost nothing, and an ordinary sprite's merges are not charged.
TEST_F(SpriteScreen, FramesMadeAtAnUnpaidScreenAreChargedOrRefused) {
    const std::vector<uint8_t> tiny = {'G', 'I', 'F', '8', '9', 'a', 0, 16, 0x70, 8, 0x80, 0, 0, 10, 20, 30, 200,
                                       100, 50, 0x2C, 2, 0, 1, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    ASSERT_EQ(tiny.size(), 35u);  // one pixel at (2, 1) on 4096 x 2160
    WriteScreenFile(program / "tiny.gif", tiny);
    std::vector<uint8_t> small = tiny;
    small[6] = 0, small[7] = 4, small[8] = 0, small[9] = 4;  // the same pixel on 1024 x 1024
    WriteScreenFile(program / "small.gif", small);
    // The game's own frames: 16 x 16, a colour a pixel; two of them in a strip.
    auto colour = [](int x, int y) { return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x40u; };
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t c = colour(x % 16, y);
            rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0xFF});
        }
    ASSERT_TRUE(write_png_file((program / "own.png").c_str(), rgba.data(), 32, 16));
    const double own = Call("sprite_add", "own.png", 2, 0, 0, 0, 0);
    std::vector<uint8_t> firstHalf;
    for (int y = 0; y < 16; ++y) firstHalf.insert(firstHalf.end(), rgba.begin() + y * 128, rgba.begin() + y * 128 + 64);
    ASSERT_TRUE(write_png_file((program / "one.png").c_str(), firstHalf.data(), 16, 16));
    const double one = Call("sprite_add", "one.png", 1, 0, 0, 0, 0);
    ASSERT_GE(one, 0);
    const double ownOne = Call("sprite_add", "own.png", 1, 0, 0, 0, 0);
    ASSERT_GE(own, 0);
    Call("sprite_merge", ownOne, own);  // 16 x 16 frames into 32 x 16: the game's own sizes, not charged
    EXPECT_EQ(Call("sprite_get_number", ownOne), 3);
    EXPECT_EQ(ImageBudget_Held(), 0u);

    const double gif = Call("sprite_add", "tiny.gif", 1, 0, 0, 0, 0);
    ASSERT_GE(gif, 0);
    EXPECT_EQ(ImageBudget_Held(), 0u);
    // A frame made at 4096 x 2160 from 256 pixels: what the file's data paid for of the screen is all
    // the frame has paid for.
    const uint64_t perFrame = kImageKeptCopies * Image_UnpaidBytes(tiny.data(), uint32_t(tiny.size()));
    ASSERT_EQ(kImageUnpaidBudget / perFrame, 3u);
    ScopedDebugText console;
    const int64_t residentBefore = peak_memory::StatusKiB("VmRSS:");
    const double peak = peak_memory::PeakAboveMiB([&] {
        Call("sprite_merge", gif, own);  // two frames: 2 of 3
        EXPECT_EQ(Call("sprite_get_number", gif), 3);
        Call("sprite_merge", gif, own);  // two more do not fit: neither is merged
        EXPECT_EQ(Call("sprite_get_number", gif), 3);
        for (int i = 0; i < 20; ++i) Call("sprite_merge", gif, one);  // one-frame merges: 1 of 20
    });
    EXPECT_EQ(Call("sprite_get_number", gif), 4);
    EXPECT_EQ(ImageBudget_Held(), 3 * perFrame);
    const double resident = residentBefore > 0 ? double(peak_memory::StatusKiB("VmRSS:") - residentBefore) / 1024 : -1;
    // Three frames at the screen's size, 34 MiB each, beside the first frame's few pixels; resident,
    // each has a texture the software driver keeps at up to twice that and which every merge makes
    // anew (425 to 550 MiB seen). Unbounded, the 22 frames' pixels alone took 742 MiB and their
    // textures 1.4 GiB more.
    uint64_t pixels = 0;
    for (int32_t f = 0; f < Sprite_Data(int32_t(gif))->frameCount; ++f) {
        const CBitmap32* b = Sprite_Data(int32_t(gif))->FrameBitmap(f);
        pixels += uint64_t(b->GetWidth()) * uint64_t(b->GetHeight());
    }
    EXPECT_LE(pixels, 3 * uint64_t(4096) * 2160 + 9);
    peak_memory::ExpectBelow(resident, 1024, "merges into a 35-byte GIF's sprite, resident after");
    peak_memory::ExpectBelow(peak, 1024, "merges into a 35-byte GIF's sprite");
    const std::string line =
        "GIF: a 4096 x 2160 screen its data does not pay for finds no room beside the pictures held (256 MiB of "
        "such at most)\n";
    EXPECT_NE(console.text.find(line), std::string::npos) << console.text;
    // The merged frames are the game's, nearest-neighbour at the screen's size.
    const CSprite* s = Sprite_Data(int32_t(gif));
    const CBitmap32* merged = s->FrameBitmap(2);
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(merged->GetWidth(), 4096);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{4095, 2159}, std::pair{1000, 700}})
        EXPECT_EQ(merged->ScreenPixel(x, y), colour(x * 16 / 4096, y * 16 / 2160)) << x << ", " << y;
    // A frame from the screen is made at the sprite's size too: refused now, taken once there is room.
    console.text.clear();
    Call("sprite_add_from_screen", gif, 0, 0, 16, 16, 0, 0);
    EXPECT_EQ(Call("sprite_get_number", gif), 4);
    EXPECT_EQ(console.text, line);
    Call("sprite_delete", gif);
    EXPECT_EQ(ImageBudget_Held(), 0u);

    const double again = Call("sprite_add", "tiny.gif", 1, 0, 0, 0, 0);
    const double surface = Call("surface_create", 16, 16);
    ASSERT_GE(surface, 0);
    Call("sprite_add_from_surface", again, surface, 0, 0, 16, 16, 0, 0);
    EXPECT_EQ(Call("sprite_get_number", again), 2);
    EXPECT_EQ(ImageBudget_Held(), perFrame);
    Call("surface_free", surface);
    // Another placed picture's frame, scaled to the screen (x 4, x 2.1): still placed, nothing more.
    const double placed = Call("sprite_add", "small.gif", 1, 0, 0, 0, 0);
    Call("sprite_merge", again, placed);
    EXPECT_EQ(Call("sprite_get_number", again), 3);
    EXPECT_EQ(ImageBudget_Held(), perFrame);
    const CBitmap32* scaled = Sprite_Data(int32_t(again))->FrameBitmap(2);
    EXPECT_TRUE(scaled->IsPlaced());
    EXPECT_LE(scaled->GetWidth() * scaled->GetHeight(), 16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(scaled->ScreenPixel(x, y), x >= 8 && x < 12 && y >= 3 && y < 5 ? 0xFF0A141Eu : 0u)
                << x << ", " << y;
    // The other way, the big screen's placed frame into the small one's: scaled down, placed, free.
    const double big = Call("sprite_add", "tiny.gif", 1, 0, 0, 0, 0);
    Call("sprite_merge", placed, big);
    EXPECT_EQ(Call("sprite_get_number", placed), 2);
    EXPECT_TRUE(Sprite_Data(int32_t(placed))->FrameBitmap(1)->IsPlaced());
    EXPECT_EQ(ImageBudget_Held(), perFrame);
    for (double index : {again, placed, big}) Call("sprite_delete", index);
    EXPECT_EQ(ImageBudget_Held(), 0u);
}

// Alpha taken from another sprite's frames, either of them placed on a clear screen, as when both are
// held whole: the screens are matched from their top-left corners.
TEST_F(SpriteScreen, AlphaFromASpriteWithEitherFramePlaced) {
    // One pixel, (10, 20, 30), at (2, 1) on 4096 x 2160; and an 8 x 8 of greys (0x10 x column), opaque.
    const std::vector<uint8_t> tiny = {'G', 'I', 'F', '8', '9', 'a', 0, 16, 0x70, 8, 0x80, 0, 0, 10, 20, 30, 200,
                                       100, 50, 0x2C, 2, 0, 1, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    WriteScreenFile(program / "tiny.gif", tiny);
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            rgba.insert(rgba.end(), {uint8_t(0x10 * x), uint8_t(0x10 * x), uint8_t(0x10 * x), 0xFF});
    ASSERT_TRUE(write_png_file((program / "grey.png").c_str(), rgba.data(), 8, 8));
    int32_t w = 0, h = 0;
    uint8_t* decoded = GIF_DecodeMemory(tiny.data(), uint32_t(tiny.size()), &w, &h);
    ASSERT_NE(decoded, nullptr);
    auto wholeGif = std::make_unique<CSprite>();
    wholeGif->Clear();
    wholeGif->LoadFromImage(reinterpret_cast<const uint32_t*>(decoded), w, h, 1, false, false, false, 0, 0, true);
    MemoryManager::Free(decoded);
    auto wholeGrey = std::make_unique<CSprite>();
    wholeGrey->Clear();
    std::vector<uint32_t> greyWords;
    for (size_t i = 0; i < rgba.size(); i += 4) greyWords.push_back(0xFF000000u | uint32_t(rgba[i]) * 0x010101u);
    wholeGrey->LoadFromImage(greyWords.data(), 8, 8, 1, false, false, false, 0, 0, true);

    for (const bool gifIsChanged : {true, false}) {
        SCOPED_TRACE(gifIsChanged ? "placed frame takes the alpha" : "placed frame gives the alpha");
        const double gif = Call("sprite_add", "tiny.gif", 1, 0, 0, 0, 0);
        const double grey = Call("sprite_add", "grey.png", 1, 0, 0, 0, 0);
        ASSERT_GE(grey, 0);
        Call("sprite_set_alpha_from_sprite", gifIsChanged ? gif : grey, gifIsChanged ? grey : gif);
        CSprite& expected = gifIsChanged ? *wholeGif : *wholeGrey;
        ASSERT_EQ(expected.SetAlphaFromSprite(gifIsChanged ? *wholeGrey : *wholeGif), nullptr);
        const CSprite* changed = Sprite_Data(int32_t(gifIsChanged ? gif : grey));
        const std::unique_ptr<CBitmap32> frame(CBitmap32_ConstructWhole(*changed->FrameBitmap(0)));
        const CBitmap32* reference = expected.FrameBitmap(0);
        ASSERT_EQ(frame->GetWidth(), reference->GetWidth());
        EXPECT_EQ(std::memcmp(frame->GetData(nullptr), reference->GetData(nullptr),
                              size_t(frame->GetWidth()) * size_t(frame->GetHeight()) * 4),
                  0);
        // The one pixel's alpha: the grey at (2, 1) is 0x20; the GIF's pixel's grey is 20.
        EXPECT_EQ(frame->GetData(nullptr)[size_t(frame->GetWidth()) + 2] >> 24, gifIsChanged ? 0x20u : 20u);
        Call("sprite_delete", gif);
        Call("sprite_delete", grey);
    }
}

// Precise masks are the whole screen's, a byte a pixel: those of frames placed on a screen their data
// did not pay for are charged while they live; past the budget the sprite is not made precise (it
// collides by its bounding box) and the budget's line is written.
TEST_F(SpriteScreen, MasksOfAnUnpaidScreenAreChargedOrTheSpriteCollidesByItsBox) {
    const std::vector<uint8_t> tiny = {'G', 'I', 'F', '8', '9', 'a', 0, 16, 0x70, 8, 0x80, 0, 0, 10, 20, 30, 200,
                                       100, 50, 0x2C, 2, 0, 1, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    WriteScreenFile(program / "tiny.gif", tiny);
    const uint64_t perMask = Image_UnpaidBytes(tiny.data(), uint32_t(tiny.size())) / 4;  // a byte a pixel
    const uint64_t fit = kImageUnpaidBudget / perMask;
    ASSERT_EQ(fit, 30u);
    ScopedDebugText console;
    std::vector<double> sprites;
    for (uint64_t i = 0; i < fit + 2; ++i) sprites.push_back(Call("sprite_add", "tiny.gif", 1, 0, 0, 0, 0));
    EXPECT_EQ(ImageBudget_Held(), 0u);
    for (double index : sprites) Call("sprite_collision_mask", index, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(ImageBudget_Held(), fit * perMask);
    for (size_t i = 0; i < sprites.size(); ++i) {
        SCOPED_TRACE(i);
        const CSprite* s = Sprite_Data(int32_t(sprites[i]));
        EXPECT_EQ(Call("sprite_get_precise", sprites[i]), i < fit ? 1 : 0);
        EXPECT_EQ(s->masksBuilt, i < fit);
        // Either way the one pixel collides and its neighbour does not.
        EXPECT_TRUE(PointHits(*s, 0, 0, 1, 0, 2, 1));
        EXPECT_FALSE(PointHits(*s, 0, 0, 1, 0, 3, 1));
    }
    EXPECT_NE(console.text.find("GIF: a 4096 x 2160 screen its data does not pay for finds no room"),
              std::string::npos)
        << console.text;
    // A replace read precise (its background removed) builds its masks: charged the same, room made
    // by the masks it drops.
    Call("sprite_delete", sprites[0]);
    EXPECT_EQ(Call("sprite_replace", sprites[1], "tiny.gif", 1, 1, 0, 0, 0), 1);
    EXPECT_EQ(Call("sprite_get_precise", sprites[1]), 1);
    EXPECT_TRUE(Sprite_Data(int32_t(sprites[1]))->masksBuilt);
    EXPECT_EQ(ImageBudget_Held(), (fit - 1) * perMask);
    for (double index : sprites) Call("sprite_delete", index);
    EXPECT_EQ(ImageBudget_Held(), 0u);
}
