/*
 * Converts colours between packed integers, byte triples and hue-saturation-value bytes, and
 * blends two packed colours. A game colour keeps red in its low byte, while Colour_RGBToHSV wants
 * red in bits 16 to 23, so Colour_GetHSV swaps the two ends first. Colour_MakeHSV goes the other
 * way, packing the blue-first bytes that Colour_HSVToRGB writes. No state is kept between calls;
 * each triple goes to three bytes supplied by the caller.
 */
#include "gfx/Colour_Convert.h"

#include <algorithm>
#include <cmath>

#include "core/Number_Checked.h"
#include "gfx/GPUState.h"

namespace {

// Callers add 0.5 beforehand, which turns the truncation into rounding: 254.6 arrives as 255.1 and
// gives 255.
uint8_t ClampByte(float value) {
    const int32_t v = Real_ToInteger<int32_t>(value);  // truncated toward zero
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

// The casts keep the low byte without clamping, so 256 is stored as 0.
void Colour_SetBytes(uint8_t* record, int32_t a, int32_t b, int32_t c) {
    record[0] = static_cast<uint8_t>(a);
    record[1] = static_cast<uint8_t>(b);
    record[2] = static_cast<uint8_t>(c);
}

void Colour_SetRGBBytes(uint8_t* record, int32_t a, int32_t b, int32_t c) { Colour_SetBytes(record, c, b, a); }

// The first byte is the most significant: 1, 2, 3 gives 66051.
int32_t Colour_BytesToInt(const uint8_t* bytes) { return bytes[0] * 65536 + bytes[1] * 256 + bytes[2]; }

void Colour_RGBToHSV(uint8_t* out, uint32_t rgb) {
    const float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(rgb & 0xFF) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float delta = max - min;
    // Black has a maximum of 0, and the test keeps it from dividing by zero.
    const float saturation = max != 0.0f ? delta / max : 0.0f;
    float hue = 0.0f;
    // A grey has no spread between channels, so hue stays 0 and the divisions by delta are
    // skipped.
    if (saturation != 0.0f) {
        if (r == max) hue = (g - b) * 60.0f / delta;
        else if (g == max) hue = (b - r) * 60.0f / delta + 120.0f;
        else hue = (r - g) * 60.0f / delta + 240.0f;
        // Red at the maximum with blue above green gives a negative angle: magenta comes out as
        // -60 and becomes 300, stored as byte 213.
        if (hue < 0.0f) hue += 360.0f;
    }
    out[0] = ClampByte(hue * 255.0f / 360.0f + 0.5f);
    out[1] = ClampByte(saturation * 255.0f + 0.5f);
    out[2] = ClampByte(max * 255.0f + 0.5f);
}

void Colour_HSVToRGB(uint8_t* out, const uint8_t* hsv) {
    float h = static_cast<float>(hsv[0]) * 360.0f / 255.0f;
    // Hue byte 255 is a full turn. Left at 360 it would land in sector 6, and the default case
    // would turn pure red into magenta.
    if (h == 360.0f) h = 0.0f;
    const float s = static_cast<float>(hsv[1]) / 255.0f;
    const float v = static_cast<float>(hsv[2]) / 255.0f;
    float red = v, green = v, blue = v;
    if (s != 0.0f) {
        // i is the 60-degree sector and f the position inside it. Hue byte 85 is 120 degrees, so i
        // is 2 and f is 0; at full saturation p and t are 0, leaving pure green.
        const int i = static_cast<int>(h / 60.0f);
        const float f = h / 60.0f - static_cast<float>(i);
        const float p = (1.0f - s) * v, q = (1.0f - f * s) * v, t = (1.0f - (1.0f - f) * s) * v;
        switch (i) {
        case 0: red = v, green = t, blue = p; break;
        case 1: red = q, green = v, blue = p; break;
        case 2: red = p, green = v, blue = t; break;
        case 3: red = p, green = q, blue = v; break;
        case 4: red = t, green = p, blue = v; break;
        default: red = v, green = p, blue = q; break;
        }
    }
    out[0] = ClampByte(blue * 255.0f + 0.5f);
    out[1] = ClampByte(green * 255.0f + 0.5f);
    out[2] = ClampByte(red * 255.0f + 0.5f);
}

void Colour_GetHSV(uint8_t* out, uint32_t colour) {
    const uint32_t rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    Colour_RGBToHSV(out, rgb);
}

uint32_t Colour_MakeHSV(const uint8_t* hsv) {
    uint8_t bgr[3];
    Colour_HSVToRGB(bgr, hsv);
    return bgr[2] + 256u * bgr[1] + 65536u * bgr[0];
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, float t) {
    const float u = 1.0f - t;
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // An amount outside 0 to 1 extrapolates: from 0 to 200 with t = 2 gives 400, whose low
        // byte is 144.
        const double value = static_cast<double>((a >> shift) & 0xFF) * u + static_cast<double>((b >> shift) & 0xFF) * t;
        // Amounts are not clamped: the channel keeps the low byte of the whole number, and a channel
        // with no number (an infinite amount) is 0.
        result |= (static_cast<uint32_t>(Real_ToInteger<int64_t>(std::nearbyint(value))) & 0xFF) << shift;
    }
    return result;
}

uint32_t Colour_ToARGB(uint32_t colour, double alpha) {
    const double scaled = alpha * 255.0;
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined; a NaN fails the first test and gives 0. The fraction is dropped, so 0.5 gives
    // 127.
    const int32_t a = scaled > 0.0 ? (scaled < 255.0 ? static_cast<int32_t>(scaled) : 255) : 0;
    return Colour_ToARGBWithAlpha(colour, static_cast<uint32_t>(a));
}
