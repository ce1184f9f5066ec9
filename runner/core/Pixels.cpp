// Pixel conversions for saving the screen or a surface as an image file.
#include "core/TypedValue_Convert.h"

uint8_t* Pixels_SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height) {
    const int64_t count = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < count; ++i, pixels += 4) {
        const uint8_t first = pixels[0];
        pixels[0] = pixels[2];
        pixels[2] = first;
    }
    return pixels;
}

uint8_t* Pixels_SetOpaque(uint8_t* pixels, int32_t width, int32_t height) {
    const int64_t count = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < count; ++i, pixels += 4) pixels[3] = 255;
    return pixels;
}
