// contact-sheet CONTAINER OUTPUT.png [WIDTH]: one picture with every sprite frame, background and
// font image of a game data container, on a checkerboard so that transparency shows. Pictures wider
// than a quarter of the sheet are scaled down to fit. Prints where each picture went.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/writer/ContainerReader.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/ImageCodec.h"

namespace {

// The image is borrowed: it points into the loaded game data or, once scaled, into the shrunk
// vector, and both must outlive the entry.
struct Entry {
    std::string label;
    const gamedata::Image* image;
};

// Box-filtered downscale by an integer factor.
gamedata::Image Shrink(const gamedata::Image& in, int32_t factor) {
    gamedata::Image out;
    // Division rounds down, so a width of 10 at factor 3 gives 3 columns, made from source columns
    // 0 to 8. The minimum of 1 keeps a thin picture from vanishing.
    out.width = std::max(1, in.width / factor);
    out.height = std::max(1, in.height / factor);
    out.rgba.assign(size_t(out.width) * out.height * 4, 0);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
            for (int32_t dy = 0; dy < factor; ++dy)
                for (int32_t dx = 0; dx < factor; ++dx) {
                    int32_t sx = x * factor + dx, sy = y * factor + dy;
                    // When a side is shorter than the factor, its single output pixel covers a
                    // block that runs past the edge; n counts just the pixels inside.
                    if (sx >= in.width || sy >= in.height) continue;
                    const uint8_t* p = &in.rgba[(size_t(sy) * in.width + sx) * 4];
                    // Weight colour by alpha so transparent pixels do not darken edges.
                    for (int c = 0; c < 3; ++c) sum[c] += uint32_t(p[c]) * p[3];
                    sum[3] += p[3];
                    ++n;
                }
            uint8_t* o = &out.rgba[(size_t(y) * out.width + x) * 4];
            // Dividing by the alpha sum undoes the weighting. An opaque pixel of 200 beside a
            // transparent one gives 200 * 255 / 255 = 200, with alpha 255 / 2 = 127.
            for (int c = 0; c < 3; ++c) o[c] = sum[3] ? uint8_t(sum[c] / sum[3]) : 0;
            o[3] = n ? uint8_t(sum[3] / n) : 0;
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s CONTAINER OUTPUT.png [WIDTH]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "contact-sheet: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gamedata::ReadResult r = gamedata::ReadContainer(bytes);
    // Read errors do not stop the run: whatever was loaded is still drawn, and the exit status
    // reports the errors at the end.
    for (const std::string& e : r.errors) std::fprintf(stderr, "contact-sheet: %s\n", e.c_str());
    // Text that is not a number reads as 0 and so becomes the minimum of 256.
    const int32_t sheetW = argc == 4 ? std::max(256, std::atoi(argv[3])) : 2400;

    std::vector<Entry> entries;
    const gamedata::GameData& g = r.game;
    // Empty table slots are skipped, but labels keep the table index, so numbers may have gaps.
    for (size_t i = 0; i < g.sprites.size(); ++i)
        if (g.sprites[i])
            for (size_t f = 0; f < g.sprites[i]->frames.size(); ++f)
                entries.push_back({"sprite " + std::to_string(i) + " " + g.sprites[i]->name + " frame " + std::to_string(f),
                                   &g.sprites[i]->frames[f]});
    for (size_t i = 0; i < g.backgrounds.size(); ++i)
        if (g.backgrounds[i] && g.backgrounds[i]->image)
            entries.push_back({"background " + std::to_string(i) + " " + g.backgrounds[i]->name, &*g.backgrounds[i]->image});
    for (size_t i = 0; i < g.fonts.size(); ++i)
        if (g.fonts[i] && g.fonts[i]->image)
            entries.push_back({"font " + std::to_string(i) + " " + g.fonts[i]->name, &*g.fonts[i]->image});

    // Shelf layout, in table order.
    const int32_t gap = 6, maxCell = sheetW / 4;
    // Sized once up front, because entries keep pointers to its elements and growing it would
    // break them.
    std::vector<gamedata::Image> shrunk(entries.size());
    std::vector<std::pair<int32_t, int32_t>> at(entries.size());
    int32_t x = gap, y = gap, shelf = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const gamedata::Image* img = entries[i].image;
        // At sheet width 2400, maxCell is 600. A 1000x200 picture gets factor 2, while a 1000x50
        // strip stays whole, as low strips may be up to 1200 wide. A 3000x50 strip gets factor 3.
        int32_t factor = 1;
        while (img->width / factor > maxCell * 2 || (img->width / factor > maxCell && img->height / factor > 64)) ++factor;
        if (factor > 1) {
            shrunk[i] = Shrink(*img, factor);
            entries[i].image = &shrunk[i];
            entries[i].label += " (1/" + std::to_string(factor) + ")";
        }
        img = entries[i].image;
        // Starts a new shelf below the tallest picture of this one. Scaling holds widths to half
        // the sheet, so a picture always fits on a fresh shelf, which the unchecked pixel writes
        // below rely on.
        if (x + img->width + gap > sheetW) x = gap, y += shelf + gap, shelf = 0;
        at[i] = {x, y};
        x += img->width + gap;
        shelf = std::max(shelf, img->height);
    }
    gamedata::Image sheet;
    sheet.width = sheetW;
    // The last shelf has not been added to y yet. With no entries this gives 6 + 0 + 6 = 12 rows
    // of bare checkerboard.
    sheet.height = y + shelf + gap;
    sheet.rgba.resize(size_t(sheet.width) * sheet.height * 4);
    for (int32_t py = 0; py < sheet.height; ++py)
        for (int32_t px = 0; px < sheet.width; ++px) {
            uint8_t v = ((px / 12 + py / 12) & 1) ? 150 : 110;
            uint8_t* o = &sheet.rgba[(size_t(py) * sheet.width + px) * 4];
            o[0] = o[1] = o[2] = v;
            o[3] = 255;
        }
    for (size_t i = 0; i < entries.size(); ++i) {
        const gamedata::Image& img = *entries[i].image;
        for (int32_t py = 0; py < img.height; ++py)
            for (int32_t px = 0; px < img.width; ++px) {
                const uint8_t* s = &img.rgba[(size_t(py) * img.width + px) * 4];
                uint8_t* o = &sheet.rgba[(size_t(at[i].second + py) * sheet.width + at[i].first + px) * 4];
                // Blends over the checkerboard: 200 at alpha 128 over 110 gives (25600 + 13970) /
                // 255 = 155. The sheet's own alpha stays 255.
                for (int c = 0; c < 3; ++c) o[c] = uint8_t((s[c] * s[3] + o[c] * (255 - s[3])) / 255);
            }
        std::printf("%5d %5d %4dx%-4d %s\n", at[i].first, at[i].second, img.width, img.height, entries[i].label.c_str());
    }
    if (!gamedata::WriteBytesToFile(argv[2], gamedata::EncodePng(sheet))) {
        std::fprintf(stderr, "contact-sheet: cannot write %s\n", argv[2]);
        return 1;
    }
    // The sheet has been written by now, so status 1 here means the container had read errors.
    return r.errors.empty() ? 0 : 1;
}
