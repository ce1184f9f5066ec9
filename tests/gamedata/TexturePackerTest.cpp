// Texture pages: no larger than what they hold, no two images overlapping, every image within its page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "gamedata/writer/SampleGame.h"
#include "gamedata/writer/TexturePacker.h"

using namespace gamedata;

// Packs 121 generated images into pages of at most 128 by 128 with a gap of 2, then checks the
// result from the returned entries alone. One pass over the entries works out how large each page
// should be. A second takes each image in turn, checking its bounds, size and last pixel, then its
// distance from every later image on the same page.
TEST(TexturePacker, ImagesNeverOverlapAndPagesHoldNoMoreThanTheirImages) {
    std::mt19937 rng(5);
    std::vector<Image> images;
    for (int i = 0; i < 120; ++i) images.push_back(MakeTestImage(1 + int(rng() % 60), 1 + int(rng() % 60), rng() | 0xFF));
    images.push_back(MakeTestImage(128, 3, 0xFFFFFFFF));  // as wide as a page
    std::vector<const Image*> input;
    // Addresses are taken only once the vector has stopped growing, since a reallocation would
    // leave them dangling.
    for (const Image& img : images) input.push_back(&img);
    const int32_t maxPage = 128, gap = 2;
    PackedPages packed = PackTextures(input, maxPage, gap);

    // Entry i must describe input image i, as the pairing below relies on it.
    ASSERT_EQ(packed.items.size(), images.size());
    EXPECT_GT(packed.pages.size(), 1u);
    // Each page ends one gap past its rightmost and lowest image (or at the largest page size).
    std::vector<int32_t> right(packed.pages.size(), 0), bottom(packed.pages.size(), 0);
    for (const TexturePageItem& a : packed.items) {
        right[size_t(a.page)] = std::max(right[size_t(a.page)], a.sourceX + a.sourceWidth + gap);
        bottom[size_t(a.page)] = std::max(bottom[size_t(a.page)], a.sourceY + a.sourceHeight + gap);
    }
    for (size_t p = 0; p < packed.pages.size(); ++p) {
        // An image ending at 100 gives 102; the 128-wide one gives 130, cut to 128.
        EXPECT_EQ(packed.pages[p].width, std::min(maxPage, right[p])) << p;
        EXPECT_EQ(packed.pages[p].height, std::min(maxPage, bottom[p])) << p;
    }
    for (size_t i = 0; i < images.size(); ++i) {
        const TexturePageItem& a = packed.items[i];
        ASSERT_LT(size_t(a.page), packed.pages.size());
        const Image& page = packed.pages[size_t(a.page)];
        EXPECT_LE(a.sourceX + a.sourceWidth, page.width) << i;
        EXPECT_LE(a.sourceY + a.sourceHeight, page.height) << i;
        EXPECT_EQ(a.sourceWidth, images[i].width);
        EXPECT_EQ(a.boundingHeight, images[i].height);
        // The pixels landed where the entry says.
        size_t last = size_t(images[i].width * images[i].height - 1);
        // For a 3 by 2 image, last is 5, giving column 2, row 1.
        int lx = int(last % size_t(images[i].width)), ly = int(last / size_t(images[i].width));
        EXPECT_EQ(0, std::memcmp(&page.rgba[(size_t(a.sourceY + ly) * page.width + a.sourceX + lx) * 4],
                                 &images[i].rgba[last * 4], 4));
        for (size_t j = i + 1; j < images.size(); ++j) {
            const TexturePageItem& b = packed.items[j];
            if (a.page != b.page) continue;
            // Clearance along one axis is enough: a 10-wide image at x 0 lets its neighbour start
            // at 12.
            bool apart = a.sourceX + a.sourceWidth + gap <= b.sourceX || b.sourceX + b.sourceWidth + gap <= a.sourceX ||
                         a.sourceY + a.sourceHeight + gap <= b.sourceY || b.sourceY + b.sourceHeight + gap <= a.sourceY;
            EXPECT_TRUE(apart) << "images " << i << " and " << j;
        }
    }
}
