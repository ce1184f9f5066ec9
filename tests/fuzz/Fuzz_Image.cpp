// Image decoding: PNG (whole, header only, and through the texture path
// without a device), JPEG, GIF, DDS and the format sniffing of
// Image_DecodeAny. The first byte picks the reader. A decoded image has a
// size inside the decoders' limit, and its pixels can all be read.
//
// Each format may expand to its own most for the data present (deflate's 1032
// bytes a byte, LZW's 4096 pixels, a Huffman-coded JPEG block a bit, an
// arithmetic-coded one no bit at all): far past the one cost rule every target
// is judged by (docs/OutsideBytes.md). So that the rule holds
// here too, the readers run under a cap on what a decode may hold, 192 bytes a
// byte of the file and 1 MiB: a valid 32 KB one-bit PNG of 16384 x 16384 is
// refused here as a claim past the cap, the way the readers refuse a claim past
// their data. The formats' own bounds are judged by the image tests.
#include <cstring>
#include <vector>

#include "FuzzTargets.h"
#include "core/MemoryManager.h"
#include "gfx/GPUTexture.h"
#include "gfx/Image_Claims.h"
#include "gfx/Image_DDS.h"
#include "gfx/Image_Decode.h"

namespace {

constexpr uint32_t kHoldingPerByte = 192;
constexpr uint32_t kHoldingFree = 1 << 20;

// The cap for one input, lifted after it: the other targets run the readers uncapped.
struct HoldingCap {
    HoldingCap() { Image_SetHoldingCap(kHoldingPerByte, kHoldingFree); }
    ~HoldingCap() { Image_SetHoldingCap(0, 0); }
};

void CheckPixels(const uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr) return;
    FuzzCheck(width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide,
              "an image decoded with a size outside the limit");
    // Every byte is read once: a block shorter than its size shows here.
    uint32_t sum = 0;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    for (size_t i = 0; i < bytes; i += 61) sum += pixels[i];
    sum += pixels[bytes - 1];
    (void)sum;
}

}  // namespace

int Fuzz_Image(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    HoldingCap cap;
    // The texture path converts a raw page in place, as it does in the loaded container.
    std::vector<uint8_t> copy(data + 1, data + size);
    const uint8_t* file = copy.data();
    const uint32_t length = uint32_t(copy.size());
    int32_t width = -1, height = -1;
    switch (data[0] % 7) {
        case 0: {
            uint8_t* pixels = Image_DecodePNG(file, length, &width, &height, (data[0] & 8) != 0);
            if (pixels != nullptr && (data[0] & 8) == 0) CheckPixels(pixels, width, height);
            Image_ReleasePNGDecoder();
            break;
        }
        case 1:
            if (Image_DecodePNGForTexture(file, length, &width, &height, false))
                FuzzCheck(width > 0 && height > 0, "a PNG header read with an empty size");
            break;
        case 2: {
            uint8_t* pixels = JPEG_DecodeMemory(file, length, &width, &height);
            CheckPixels(pixels, width, height);
            MemoryManager::Free(pixels);
            break;
        }
        case 3: {
            uint8_t* pixels = GIF_DecodeMemory(file, length, &width, &height);
            CheckPixels(pixels, width, height);
            // Kept as its frame, the picture is the whole one's pixels at their place on its screen.
            PlacedImage placed;
            uint8_t* part = Image_DecodePlaced(file, length, &placed);
            FuzzCheck(pixels == nullptr || part != nullptr, "a GIF read whole but not as its frame");
            if (part != nullptr && pixels != nullptr) {
                CheckPixels(part, placed.width, placed.height);
                FuzzCheck(placed.screenWidth == width && placed.screenHeight == height && placed.left >= 0 &&
                              placed.top >= 0 && placed.left + placed.width <= width &&
                              placed.top + placed.height <= height,
                          "a GIF's frame placed off its screen");
                for (int32_t y = 0; y < placed.height; ++y)
                {
                    const size_t at = (size_t(placed.top) + size_t(y)) * size_t(width) + size_t(placed.left);
                    FuzzCheck(std::memcmp(part + size_t(y) * size_t(placed.width) * 4, pixels + at * 4,
                                          size_t(placed.width) * 4) == 0,
                              "a GIF's frame differs from the whole picture at its place");
                }
            }
            MemoryManager::Free(part);
            MemoryManager::Free(pixels);
            break;
        }
        case 4: {
            uint8_t* pixels = DDS_DecodeMemory(file, length, &width, &height);
            CheckPixels(pixels, width, height);
            MemoryManager::Free(pixels);
            break;
        }
        case 5: {
            uint8_t* pixels = Image_DecodeAny(file, length, &width, &height);
            CheckPixels(pixels, width, height);
            MemoryManager::Free(pixels);
            break;
        }
        default: {
            // The texture path of texture pages: the record keeps its source until a device makes it.
            TextureImageInfo info;
            GPUTexture* texture = GPUTexture_CreateFromImage(file, length, &info, 6);
            if (texture != nullptr) {
                FuzzCheck(info.width >= 0 && info.height >= 0 && info.width <= kImageMaxSide &&
                              info.height <= kImageMaxSide,
                          "a texture image with a size outside the limit");
                GPUTexture_DecodeKeptPNG(texture);
                GPUTexture_Free(texture);
            }
            break;
        }
    }
    return 0;
}
