/*
 * Arranges images in horizontal rows on as few pages as a simple first-fit search finds, then
 * copies their pixels. Images are visited from tallest to shortest, and each goes on the first
 * open page with room, in an existing row or in a new one below. Pixel buffers are made only after
 * every image has a place, because a page's final width sets its row stride. Results are stored by
 * input index, so the caller's order survives the sorting.
 */
#include "gamedata/writer/TexturePacker.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>

namespace gamedata {

namespace {

// One row of images: y is its top, height that of its first image without the gap, and x the next
// free column with the gap already added.
struct Shelf {
    int32_t y, height, x;
};

// The used sizes are the furthest right and bottom edges of the images, without the trailing gap.
struct OpenPage {
    std::vector<Shelf> shelves;
    int32_t usedWidth = 0, usedHeight = 0;
};

}  // namespace

PackedPages PackTextures(const std::vector<const Image*>& images, int32_t maxPageSize, int32_t gap) {
    // A power of two shares no bit with the number below it: 1024 & 1023 is 0, but 1000 & 999 is
    // 992. The upper limit keeps positions and sizes within uint16_t.
    if (maxPageSize <= 0 || (maxPageSize & (maxPageSize - 1)) != 0 || maxPageSize > 32768)
        throw std::invalid_argument("texture pages: the largest page size must be a power of two");
    PackedPages result;
    result.items.resize(images.size());

    // Indices are sorted instead of images, and the stable sort keeps equal heights in input
    // order, so the same input gives the same layout.
    std::vector<size_t> order(images.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return images[a]->height > images[b]->height;
    });

    std::vector<OpenPage> pages;
    for (size_t index : order) {
        const Image& img = *images[index];
        if (img.width < 0 || img.height < 0 ||
            img.rgba.size() != size_t(img.width) * size_t(img.height) * 4)
            throw std::invalid_argument("texture pages: image " + std::to_string(index) +
                                        " has a size that does not match its pixels");
        if (img.width > maxPageSize || img.height > maxPageSize)
            throw std::invalid_argument("texture pages: image " + std::to_string(index) + " (" +
                                        std::to_string(img.width) + "x" + std::to_string(img.height) +
                                        ") does not fit on a page of " + std::to_string(maxPageSize));
        int32_t w = img.width + gap, h = img.height + gap;
        bool placed = false;
        for (size_t p = 0; p < pages.size() && !placed; ++p) {
            OpenPage& page = pages[p];
            auto place = [&](Shelf& shelf) {
                TexturePageItem& item = result.items[index];
                item.sourceX = uint16_t(shelf.x);
                item.sourceY = uint16_t(shelf.y);
                item.page = int16_t(p);
                shelf.x += w;
                // shelf.x has just moved past the gap, so the gap is taken off again. With a gap
                // of 2, an 8-pixel image at 0 moves x to 10 and gives a used width of 8.
                page.usedWidth = std::max(page.usedWidth, shelf.x - gap);
                page.usedHeight = std::max(page.usedHeight, shelf.y + img.height);
                placed = true;
            };
            for (Shelf& shelf : page.shelves) {
                // The gap cancels out of the height test. The width test leaves it out, so the
                // last image of a row may touch the page's right edge.
                if (h <= shelf.height + gap && shelf.x + img.width <= maxPageSize) {
                    place(shelf);
                    break;
                }
            }
            if (placed) break;
            // A new row starts one gap below the last one: after a row at 0 of height 12 with a
            // gap of 2, it starts at 14.
            int32_t top = page.shelves.empty() ? 0 : page.shelves.back().y + page.shelves.back().height + gap;
            if (top + img.height <= maxPageSize) {
                page.shelves.push_back({top, img.height, 0});
                place(page.shelves.back());
            }
        }
        // An empty page has room for the image because larger ones were rejected above. Its
        // position stays at the default 0, 0.
        if (!placed) {
            pages.emplace_back();
            OpenPage& page = pages.back();
            page.shelves.push_back({0, img.height, 0});
            TexturePageItem& item = result.items[index];
            item.page = int16_t(pages.size() - 1);
            page.shelves.back().x = w;
            page.usedWidth = img.width;
            page.usedHeight = img.height;
        }
        TexturePageItem& item = result.items[index];
        // Nothing is trimmed, so all three sizes are equal and the target offsets stay 0.
        item.sourceWidth = item.targetWidth = item.boundingWidth = uint16_t(img.width);
        item.sourceHeight = item.targetHeight = item.boundingHeight = uint16_t(img.height);
    }

    // A page is as large as what it holds and one gap more (transparent texels that a filtered sample
    // at an image's outer edge reads, as between images), not rounded up to a power of two: the device
    // makes its texture at a power-of-two size if it needs one and puts the page at its top left, so the
    // pictures are the same while the file, its decoding and its decoded block are smaller.
    for (const OpenPage& page : pages) {
        Image out;
        // An extent of 64 with a gap of 2 gives 66, while a full 1024 on a 1024 page stays 1024.
        // The lower bound of 1 keeps a page of empty images from having no size.
        out.width = std::min(maxPageSize, std::max(page.usedWidth, 1) + gap);
        out.height = std::min(maxPageSize, std::max(page.usedHeight, 1) + gap);
        out.rgba.assign(size_t(out.width) * out.height * 4, 0);
        result.pages.push_back(std::move(out));
    }
    for (size_t i = 0; i < images.size(); ++i) {
        const Image& img = *images[i];
        const TexturePageItem& item = result.items[i];
        Image& page = result.pages[size_t(item.page)];
        // Rows are copied one at a time because the page's stride is usually wider than the
        // image's.
        for (int32_t row = 0; row < img.height; ++row)
            std::memcpy(&page.rgba[(size_t(item.sourceY + row) * page.width + item.sourceX) * 4],
                        &img.rgba[size_t(row) * img.width * 4], size_t(img.width) * 4);
    }
    return result;
}

}  // namespace gamedata
