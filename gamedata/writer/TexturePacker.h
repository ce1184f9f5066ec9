// Places images on texture pages (rows of images, tallest first), each page as large as what it holds.
#pragma once

#include <cstdint>
#include <vector>

#include "gamedata/writer/GameData.h"

namespace gamedata {

// A texture-page entry: where an image lies on its page and how it sits in the untrimmed image.
struct TexturePageItem {
    uint16_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    uint16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
    uint16_t boundingWidth = 0, boundingHeight = 0;
    int16_t page = 0;
    bool operator==(const TexturePageItem&) const = default;
};

struct PackedPages {
    std::vector<Image> pages;           // each at most maxPageSize wide and high
    std::vector<TexturePageItem> items;  // one per input image, in input order
};

// Images keep a gap of `gap` pixels between them. Throws std::invalid_argument for an image larger
// than maxPageSize or a maxPageSize that is not a power of two.
PackedPages PackTextures(const std::vector<const Image*>& images, int32_t maxPageSize, int32_t gap = 2);

}  // namespace gamedata
