// Bitmaps: BMP files read into blocks (turned top-down, palettes expanded,
// damaged files refused), the loader of decoded pixels, and the pixel
// operations of the 32-bit working image against their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/Console.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/TBitmap.h"

namespace {

// A BMP file: 14-byte file header, 40-byte info header, palette, rows as
// given (the caller pads them).
std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> f(54 + palette.size());
    auto u32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B';
    f[1] = 'M';
    u32(2, uint32_t(f.size() + rows.size()));
    u32(10, uint32_t(f.size()));
    u32(14, 40);
    u32(18, uint32_t(width));
    u32(22, uint32_t(height));
    f[26] = 1;
    std::memcpy(&f[28], &bits, 2);
    if (!palette.empty()) std::memcpy(&f[54], palette.data(), palette.size());
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

std::unique_ptr<TBitmap> Load(const std::vector<uint8_t>& file) {
    ByteStream stream(int64_t(file.size()));
    stream.Write(file.data(), int32_t(file.size()));
    stream.SetPosition(0);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromStream(&stream);
    return bitmap;
}

uint32_t Word(const TBitmap& b, int x, int y) {
    uint32_t v;
    std::memcpy(&v, b.Pixels() + y * b.Pitch() + x * 4, 4);
    return v;
}

struct DebugConsoleCapture {
    tagIConsole* previous = dbg_csol;
    TErrStreamConsole text;
    DebugConsoleCapture() { dbg_csol = &text; }
    ~DebugConsoleCapture() { dbg_csol = previous; }
};

// A CBitmap32 of the given pixel words, made through the loader and a 32-bit bitmap.
std::unique_ptr<CBitmap32> Image(int32_t width, int32_t height, const std::vector<uint32_t>& words) {
    BitmapLoader loader(reinterpret_cast<const uint8_t*>(words.data()), width, height);
    std::unique_ptr<IBitmap> bitmap(loader.GetBitmap(0));
    return std::unique_ptr<CBitmap32>(CBitmap32_ConstructFromImage(bitmap.get(), false, false));
}

TEST(Bitmaps, BmpFilesReadTopDownWithPalettesExpandedAndRowPaddingHonoured) {
    // 32 bits, 2 x 2: the first stored row becomes the bottom row.
    auto b32 = Load(Bmp(2, 2, 32, {}, {1, 2, 3, 4, 5, 6, 7, 8, /* top: */ 9, 10, 11, 12, 13, 14, 15, 16}));
    ASSERT_EQ(b32->GetWidth(), 2);
    EXPECT_EQ(b32->GetPixelFormat(), 7);
    EXPECT_EQ(b32->Pitch(), 8);
    EXPECT_EQ(Word(*b32, 0, 0), 0x0C0B0A09u);
    EXPECT_EQ(Word(*b32, 1, 1), 0x08070605u);

    // 8 bits through a palette of (blue, green, red, unused) entries; rows of
    // 3 bytes are stored padded to 4.
    const std::vector<uint8_t> palette = {0x10, 0x20, 0x30, 0, 0xAA, 0xBB, 0xCC, 0};
    auto b8 = Load(Bmp(3, 2, 8, palette, {1, 0, 1, 0xEE, /* top: */ 0, 1, 0, 0xEE}));
    ASSERT_EQ(b8->GetWidth(), 3);
    EXPECT_EQ(b8->GetPixelFormat(), 7);
    EXPECT_EQ(Word(*b8, 0, 0), 0xFF302010u);
    EXPECT_EQ(Word(*b8, 1, 0), 0xFFCCBBAAu);
    EXPECT_EQ(Word(*b8, 2, 1), 0xFFCCBBAAu);

    // 24 bits, width 1: three bytes and one of padding per stored row.
    auto b24 = Load(Bmp(1, 2, 24, {}, {1, 2, 3, 0, 4, 5, 6, 0}));
    ASSERT_EQ(b24->GetPixelFormat(), 6);
    EXPECT_EQ(b24->Pitch(), 3);
    EXPECT_EQ(b24->Pixels()[0], 4);
    EXPECT_EQ(b24->Pixels()[3], 1);

    // A negative height stores rows top first already.
    auto down = Load(Bmp(1, -2, 32, {}, {1, 1, 1, 1, 2, 2, 2, 2}));
    ASSERT_EQ(down->GetHeight(), 2);
    EXPECT_EQ(Word(*down, 0, 0), 0x01010101u);
}

TEST(Bitmaps, DamagedOrForeignStreamsLeaveTheBitmapEmpty) {
    DebugConsoleCapture console;
    const std::vector<uint8_t> good = Bmp(2, 2, 32, {}, std::vector<uint8_t>(16, 7));
    std::vector<uint8_t> shortPixels(good.begin(), good.end() - 1);
    std::vector<uint8_t> huge = good;
    const uint32_t wide = 0x7FFFFFFF;
    std::memcpy(&huge[18], &wide, 4);
    std::vector<uint8_t> badOffset = good;
    const uint32_t offset = 0xFFFFFFF0u;
    std::memcpy(&badOffset[10], &offset, 4);
    // Pixel value 2 names a third entry of a two-entry palette.
    std::vector<uint8_t> pastPalette = Bmp(1, 1, 8, std::vector<uint8_t>(8, 1), {2, 0, 0, 0});
    std::vector<uint8_t> compressed = good;
    compressed[30] = 1;
    const std::vector<uint8_t> cases[] = {shortPixels, huge, badOffset, pastPalette, compressed,
                                          std::vector<uint8_t>(good.begin(), good.begin() + 20),
                                          std::vector<uint8_t>{'P', 'N', 'G', 0}, std::vector<uint8_t>{}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto bitmap = Load(cases[i]);
        EXPECT_EQ(bitmap->Block(), nullptr) << i;
        EXPECT_EQ(bitmap->GetWidth(), 0) << i;
    }
    EXPECT_NE(std::string(console.text.text ? console.text.text : "").find("BMP image refused"), std::string::npos);
}

TEST(Bitmaps, LockAssignAndTheLoaderKeepOneBlockLayout) {
    TBitmap a;
    EXPECT_EQ(a.Changes(), -1);
    a.SetPixelFormat(6);
    a.SetWidth(3);
    a.SetHeight(2);
    EXPECT_EQ(a.Changes(), 2);
    EXPECT_EQ(a.Pitch(), 9);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    uint8_t* start = static_cast<uint8_t*>(a.Lock(1, &row, &pitch));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(row, start + 9);
    EXPECT_EQ(a.BlockSize(), 52u + 18u);
    row[0] = 0x5A;
    // Assign copies the block and reads the size and format back from it.
    TBitmap b;
    b.Assign(a);
    EXPECT_EQ(b.GetWidth(), 3);
    EXPECT_EQ(b.GetHeight(), 2);
    EXPECT_EQ(b.GetPixelFormat(), 6);
    EXPECT_EQ(b.Pixels()[9], 0x5A);
    EXPECT_NE(b.Pixels(), a.Pixels());
    // A size grown after locking gets a block that holds it.
    a.SetHeight(50);
    a.Lock(49, &row, &pitch);
    ASSERT_NE(row, nullptr);
    row[8] = 1;
    EXPECT_GE(a.BlockSize(), 52u + 9u * 50u);
    a.FreePixels();
    EXPECT_EQ(a.Block(), nullptr);

    const uint32_t pixels[2] = {0x11223344u, 0x55667788u};
    BitmapLoader loader(reinterpret_cast<const uint8_t*>(pixels), 2, 1);
    EXPECT_FALSE(loader.HasError());
    EXPECT_EQ(loader.GetCount(), 1);
    EXPECT_EQ(loader.GetBitmap(1), nullptr);
    EXPECT_EQ(loader.GetBitmap(-1), nullptr);
    std::unique_ptr<IBitmap> one(loader.GetBitmap(0));
    auto* t = dynamic_cast<TBitmap*>(one.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPixelFormat(), 7);
    EXPECT_EQ(t->GetWidth(), 2);
    EXPECT_EQ(Word(*t, 1, 0), 0x55667788u);
}

TEST(Bitmaps, ConstructorsTakeAlphaOnlyWhereAsked) {
    std::unique_ptr<CBitmap32> filled(CBitmap32_ConstructFilled(0, -5, 0x112233));
    ASSERT_TRUE(filled->IsValid());
    EXPECT_EQ(filled->GetWidth(), 1);
    EXPECT_EQ(filled->GetData(nullptr)[0], 0xFF332211u);  // red 0x33 of the game colour on top

    const uint32_t clear[2] = {0x00102030u, 0x00405060u};
    BitmapLoader loader(reinterpret_cast<const uint8_t*>(clear), 2, 1);
    std::unique_ptr<IBitmap> bitmap(loader.GetBitmap(0));
    std::unique_ptr<CBitmap32> opaque(CBitmap32_ConstructFromBitmap(bitmap.get(), false, false));
    std::unique_ptr<CBitmap32> kept(CBitmap32_ConstructFromImage(bitmap.get(), false, false));
    EXPECT_EQ(opaque->GetData(nullptr)[1], 0xFF405060u);
    EXPECT_EQ(kept->GetData(nullptr)[1], 0x00405060u);

    TBitmap grey;
    grey.SetPixelFormat(3);
    grey.SetWidth(2);
    grey.SetHeight(2);
    std::unique_ptr<CBitmap32> refused(CBitmap32_ConstructFromBitmap(&grey, false, false));
    EXPECT_FALSE(refused->IsValid());
    std::unique_ptr<CBitmap32> copy(new CBitmap32(*refused));
    EXPECT_FALSE(copy->IsValid());
    EXPECT_EQ(copy->GetData(nullptr), nullptr);

    auto source = Image(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::unique_ptr<CBitmap32> frame(CBitmap32_ConstructFrame(*source, 1, 1, 2, 2));
    ASSERT_TRUE(frame->IsValid());
    EXPECT_EQ(frame->GetData(nullptr)[3], 9u);
    std::unique_ptr<CBitmap32> outside(CBitmap32_ConstructFrame(*source, 2, 0, 2, 1));
    EXPECT_FALSE(outside->IsValid());

    // ToTBitmap writes red, green, blue, alpha bytes.
    std::unique_ptr<TBitmap> png(filled->ToTBitmap());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(png->Pixels(), png->Pixels() + 4), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0xFF}));
}

TEST(Bitmaps, BackgroundRemovalBleedsAndSmoothingLowersEdges) {
    constexpr uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu;
    // Bottom-left is red: every red pixel turns clear and takes the colour
    // of its left, else right, else upper, else lower opaque neighbour.
    auto image = Image(3, 3, {G, R, B,  //
                              R, R, R,  //
                              R, B, G});
    image->FixTransparentColour();
    const uint32_t* p = image->GetData(nullptr);
    EXPECT_EQ(p[1], G & 0xFFFFFFu);  // left neighbour
    EXPECT_EQ(p[3], G & 0xFFFFFFu);  // upper (left and right are clear)
    EXPECT_EQ(p[4], B & 0xFFFFFFu);  // lower (left, right and upper are clear)
    EXPECT_EQ(p[5], B & 0xFFFFFFu);  // upper
    EXPECT_EQ(p[6], B & 0xFFFFFFu);  // right
    EXPECT_EQ(p[0], G);

    // 0x30 next to two clear pixels ends at 0x10; 0x20 next to one ends at 0
    // and then lowers the pixels visited after it.
    auto soft = Image(4, 1, {0x00000000u, 0x30000000u, 0x00000000u, 0x50000000u});
    soft->SmoothEdges();
    EXPECT_EQ(soft->GetData(nullptr)[1], 0x10000000u);
    EXPECT_EQ(soft->GetData(nullptr)[3], 0x30000000u);
    auto chain = Image(3, 1, {0x00000000u, 0x20000000u, 0x40000000u});
    chain->SmoothEdges();
    EXPECT_EQ(chain->GetData(nullptr)[1], 0u);
    EXPECT_EQ(chain->GetData(nullptr)[2], 0x20000000u);

    // Alpha from another image's grey level, over the part both cover.
    auto target = Image(2, 1, {0xFF000000u, 0x40000000u});
    auto mask = Image(1, 1, {0xFF306090u});
    target->SetAlphaFrom(*mask);
    EXPECT_EQ(target->GetData(nullptr)[0] >> 24, (0x30u + 0x60u + 0x90u) / 3u);
    EXPECT_EQ(target->GetData(nullptr)[1], 0x40000000u);
}

TEST(Bitmaps, ResizeAndOpaqueBounds) {
    auto image = Image(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    image->Resize(2, 2);
    const uint32_t* p = image->GetData(nullptr);
    EXPECT_EQ(std::vector<uint32_t>(p, p + 4), (std::vector<uint32_t>{1, 2, 4, 5}));
    image->Resize(4, 2);
    EXPECT_EQ(std::vector<uint32_t>(image->GetData(nullptr), image->GetData(nullptr) + 4),
              (std::vector<uint32_t>{1, 1, 2, 2}));

    auto clear = Image(10, 10, std::vector<uint32_t>(100, 0x00FFFFFFu));
    OpaqueBounds b = clear->GetOpaqueBounds();
    EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right, b.bottom}), (std::vector<int32_t>{9, 9, 0, 0}));
    std::vector<uint32_t> dots(100, 0);
    dots[2 * 10 + 7] = 0x01000000u;
    dots[6 * 10 + 3] = 0xFF000000u;
    b = Image(10, 10, dots)->GetOpaqueBounds();
    EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right, b.bottom}), (std::vector<int32_t>{3, 2, 7, 6}));
    b = CBitmap32().GetOpaqueBounds();
    EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right, b.bottom}), (std::vector<int32_t>{0, 0, 0, 0}));
}

// The ellipse gradient as its rule states it: colour 1 everywhere, then one
// full repaint per ring.
std::vector<uint32_t> EllipseByRepainting(int32_t w, int32_t h, uint32_t c1, uint32_t c2) {
    std::vector<uint32_t> out(size_t(w) * h, Colour_Lerp(c1, c2, 0.0));
    const double m = std::min(w, h) * 0.5;
    for (int32_t i = 0; i < m; ++i) {
        const double a = (w - 2.0 * i) / 2.0, b = (h - 2.0 * i) / 2.0;
        for (int32_t y = i; y < h - i; ++y)
            for (int32_t x = i; x < w - i; ++x) {
                const double dx = x - w / 2.0, dy = y - h / 2.0;
                if (dx * dx / (a * a) + dy * dy / (b * b) <= 1.0) out[size_t(y) * w + x] = Colour_Lerp(c1, c2, i / m);
            }
    }
    return out;
}

TEST(Bitmaps, GradientsFollowTheirKinds) {
    EXPECT_EQ(Colour_Lerp(0x000000, 0xFFFFFF, 0.5), 0x808080u);  // 127.5 to even 128
    EXPECT_EQ(Colour_Lerp(0x000000, 0xFFFFFF, 0.25), 0x404040u);
    EXPECT_EQ(Colour_Lerp(0x0000FF, 0xFF0000, 1.0), 0xFF0000u);

    std::unique_ptr<CBitmap32> h(CBitmap32_ConstructGradient(4, 1, 0x000000, 0xFFFFFF, 0));
    const uint32_t* p = h->GetData(nullptr);
    EXPECT_EQ(std::vector<uint32_t>(p, p + 4),
              (std::vector<uint32_t>{0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFBFBFBFu}));
    std::unique_ptr<CBitmap32> v(CBitmap32_ConstructGradient(1, 2, 0x0000FF, 0xFF0000, 1));
    EXPECT_EQ(v->GetData(nullptr)[0], 0xFFFF0000u);  // game red becomes 0x..FF0000
    EXPECT_EQ(v->GetData(nullptr)[1], 0xFF800080u);
    std::unique_ptr<CBitmap32> none(CBitmap32_ConstructGradient(3, 3, 0xFFFFFF, 0xFFFFFF, 7));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(none->GetData(nullptr)[i], 0xFF000000u);
    std::unique_ptr<CBitmap32> zero(CBitmap32_ConstructGradient(0, 0, 0xFFFFFF, 0xFFFFFF, 0));
    EXPECT_EQ(zero->GetWidth(), 1);
    EXPECT_EQ(zero->GetData(nullptr)[0], 0xFF000000u);
    std::unique_ptr<CBitmap32> rect(CBitmap32_ConstructGradient(5, 3, 0x000000, 0xFFFFFF, 2));
    EXPECT_EQ(rect->GetData(nullptr)[1 * 5 + 2], 0xFFAAAAAAu);  // min distance 1 over 1.5
    std::unique_ptr<CBitmap32> dh(CBitmap32_ConstructGradient(4, 1, 0x000000, 0xFFFFFF, 4));
    EXPECT_EQ(dh->GetData(nullptr)[1], 0xFF808080u);
    EXPECT_EQ(dh->GetData(nullptr)[3], 0xFF000000u);

    for (auto [w, hgt] : {std::pair{9, 9}, {16, 7}, {5, 12}, {31, 30}, {2, 2}, {1, 6}}) {
        std::unique_ptr<CBitmap32> e(CBitmap32_ConstructGradient(w, hgt, 0x102030, 0xF0E0D0, 3));
        const std::vector<uint32_t> expected = EllipseByRepainting(w, hgt, 0x102030, 0xF0E0D0);
        for (int i = 0; i < w * hgt; ++i) {
            const uint32_t c = expected[size_t(i)];
            const uint32_t word = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
            ASSERT_EQ(e->GetData(nullptr)[i], word) << w << "x" << hgt << " pixel " << i;
        }
    }
}

}  // namespace
