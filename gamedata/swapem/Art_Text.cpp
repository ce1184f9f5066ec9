// Text in the game's pictures (logo, bonus numbers, badge captions), with outline and shadow.
#include <algorithm>
#include <cmath>

#include "gamedata/swapem/Art_Canvas.h"
#include "gamedata/swapem/Font_Raster.h"

namespace swapem::art {

namespace {

// Grows coverage by r pixels (a disk with a soft rim); the mask keeps its size.
std::vector<float> Dilate(const std::vector<float>& in, int32_t w, int32_t h, int32_t r) {
    // Results go to a separate mask, since pixels grown in place would spread again at the next
    // offset.
    std::vector<float> out(in.size(), 0.0f);
    for (int32_t dy = -r - 1; dy <= r + 1; ++dy)
        for (int32_t dx = -r - 1; dx <= r + 1; ++dx) {
            // Weight of one offset: 1 up to r pixels away, falling to 0 at r + 1. With r = 1 the
            // neighbour at (1, 0) counts fully and the one at (1, 1) counts 2 - 1.41 = 0.59, which
            // gives the soft rim.
            float k = std::clamp(float(r) + 1.0f - std::hypot(float(dx), float(dy)), 0.0f, 1.0f);
            if (k <= 0) continue;
            // These bounds keep both the source and the shifted pixel inside the mask. Growth past
            // an edge is cut off, so the caller has to pad the mask first.
            for (int32_t y = std::max(0, -dy); y < std::min(h, h - dy); ++y)
                for (int32_t x = std::max(0, -dx); x < std::min(w, w - dx); ++x) {
                    float c = in[size_t(y) * w + x] * k;
                    float& o = out[size_t(y + dy) * w + x + dx];
                    if (c > o) o = c;
                }
        }
    return out;
}

// Resamples a line mask vertically (linear filter).
LineMask StretchY(const LineMask& in, float k) {
    LineMask out;
    out.width = in.width;
    out.height = int32_t(std::lround(in.height * k));
    out.baseline = int32_t(std::lround(in.baseline * k));
    out.coverage.assign(size_t(out.width) * out.height, 0.0f);
    for (int32_t y = 0; y < out.height; ++y) {
        // Maps pixel centres: with k = 2, row 1 samples 1.5 / 2 - 0.5 = 0.25, a quarter of the way
        // from row 0 to row 1. Row 0 gives -0.25, which the clamps below turn into plain row 0.
        float sy = (y + 0.5f) / k - 0.5f;
        int32_t y0 = std::clamp(int32_t(std::floor(sy)), 0, in.height - 1), y1 = std::min(y0 + 1, in.height - 1);
        float t = std::clamp(sy - float(y0), 0.0f, 1.0f);
        for (int32_t x = 0; x < out.width; ++x)
            out.coverage[size_t(y) * out.width + x] = in.coverage[size_t(y0) * in.width + x] * (1 - t) +
                                                       in.coverage[size_t(y1) * in.width + x] * t;
    }
    return out;
}

}  // namespace

// Measures the bare letters, without outline or shadow. stretchY can be ignored because it changes
// only the height.
int32_t TextWidth(const std::string& utf8, const TextStyle& style) {
    return RasteriseLine(utf8, style.bold, style.pixelSize).width;
}

void DrawTextCentred(Canvas& canvas, const std::string& utf8, float cx, float cy, const TextStyle& style) {
    LineMask line = RasteriseLine(utf8, style.bold, style.pixelSize);
    if (style.stretchY != 1.0f) line = StretchY(line, style.stretchY);
    // Dilate keeps the mask's size and the shadow canvas is just w x h, so the margin must exist
    // beforehand. An outline of 3 and a blur of 2.5 give 3 + 3 + 2 = 8 pixels a side.
    const int32_t pad = style.outlineWidth + int32_t(std::ceil(style.shadowBlur)) + 2;
    const int32_t w = line.width + 2 * pad, h = line.height + 2 * pad;
    std::vector<float> cov(size_t(w) * h, 0.0f);
    for (int32_t y = 0; y < line.height; ++y)
        for (int32_t x = 0; x < line.width; ++x) cov[size_t(y + pad) * w + x + pad] = line.coverage[size_t(y) * line.width + x];
    // Centre the ink of capitals: the optical middle sits a little above the line box's middle.
    int32_t dx = int32_t(std::lround(cx - line.width / 2.0f)) - pad;
    // With a baseline of 50, the point 31 rows below the line top lands on cy. The pad comes off
    // because the mask starts that far before the line.
    int32_t dy = int32_t(std::lround(cy - line.baseline * 0.62f)) - pad;
    std::vector<float> grown = style.outlineWidth > 0 ? Dilate(cov, w, h, style.outlineWidth) : cov;
    if (style.shadow.a > 0) {
        // The shadow is blurred on its own canvas, so the picture underneath stays sharp.
        Canvas shadow(w, h);
        shadow.FillCoverage(grown, w, h, 0, 0, Solid(style.shadow));
        if (style.shadowBlur > 0) shadow.Blur(style.shadowBlur);
        canvas.Draw(shadow, dx + style.shadowX, dy + style.shadowY);
    }
    // The grown shape also covers the inside of the letters, so the fill has to be drawn after it.
    if (style.outlineWidth > 0) canvas.FillCoverage(grown, w, h, dx, dy, Solid(style.outline));
    canvas.FillCoverage(cov, w, h, dx, dy, style.fill);
}

}  // namespace swapem::art
