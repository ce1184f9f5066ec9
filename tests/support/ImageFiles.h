// Image files made in memory for the decoders' tests and benchmarks: JPEG through
// libjpeg's own encoder, GIF through giflib's, and a small GIF written byte by
// byte (a screen claimed past what its image's data could pay for).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// After <cstdio>: jpeglib.h takes size_t and FILE from it.
#include <jpeglib.h>

#include <gif_lib.h>

namespace image_files {

// One scan of a progressive script: the component (-1 for all), the spectral band Ss..Se, and the
// successive approximation's bit positions (high, low).
struct JpegScan {
    int component, ss, se, ah = 0, al = 0;
};

// How MakeJPEG codes the image. With neither a script nor `progressive`, one baseline scan.
struct JpegCoding {
    std::vector<JpegScan> script{};  // the progressive scans, in order
    bool progressive = false;      // with no script: libjpeg's own progressive script
    int quality = 0;               // 0: libjpeg's default tables
    bool tablesApart = false;      // the tables in a stream of their own, then the image's stream without them
    bool arithmetic = false;       // arithmetic coding in place of Huffman's
};

// A width x height image of `components` (1 grey, 3 RGB, 4 CMYK) through libjpeg's encoder.
// `samples` holds the rows packed (width * components bytes each); left empty, every sample is 0x80.
inline std::vector<uint8_t> MakeJPEG(int width, int height, int components, const JpegCoding& coding = {},
                                     const std::vector<uint8_t>& samples = {}) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    if (coding.quality > 0) jpeg_set_quality(&c, coding.quality, TRUE);
    std::vector<jpeg_scan_info> scans;
    for (const JpegScan& s : coding.script) {
        jpeg_scan_info info{};
        info.comps_in_scan = s.component < 0 ? components : 1;
        for (int i = 0; i < info.comps_in_scan; ++i) info.component_index[i] = s.component < 0 ? i : s.component;
        info.Ss = s.ss;
        info.Se = s.se;
        info.Ah = s.ah;
        info.Al = s.al;
        scans.push_back(info);
    }
    c.arith_code = coding.arithmetic ? TRUE : FALSE;
    if (!scans.empty()) {
        c.scan_info = scans.data();
        c.num_scans = int(scans.size());
    } else if (coding.progressive) {
        jpeg_simple_progression(&c);
    }
    std::vector<uint8_t> out;
    if (coding.tablesApart) {
        jpeg_write_tables(&c);
        out.assign(buffer, buffer + size);
        free(buffer);
        buffer = nullptr;
        jpeg_mem_dest(&c, &buffer, &size);
    }
    jpeg_start_compress(&c, coding.tablesApart ? FALSE : TRUE);
    const size_t rowBytes = size_t(width) * size_t(components);
    const std::vector<uint8_t> flat(samples.empty() ? rowBytes : 0, 0x80);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = const_cast<uint8_t*>(samples.empty() ? flat.data() : samples.data() + c.next_scanline * rowBytes);
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out.insert(out.end(), buffer, buffer + size);
    free(buffer);
    return out;
}

// Pictures that compress well, rows packed (width * components bytes each). A sky: a gradient from
// top to bottom, a little warmer to the right.
inline std::vector<uint8_t> SkySamples(int width, int height, int components) {
    std::vector<uint8_t> s(size_t(width) * size_t(height) * size_t(components));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t rgb[3] = {uint8_t(60 + 90 * y / height + 20 * x / width), uint8_t(110 + 70 * y / height),
                                    uint8_t(230 - 30 * y / height)};
            uint8_t* p = s.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(components);
            for (int c = 0; c < components; ++c) p[c] = components == 1 ? rgb[1] : rgb[c % 3];
        }
    return s;
}

// A title screen: one colour with a few flat bars and a frame (the blocks on their edges carry the data).
inline std::vector<uint8_t> TitleSamples(int width, int height, int components) {
    std::vector<uint8_t> s(size_t(width) * size_t(height) * size_t(components));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t rgb[3] = {24, 32, 96};
            const bool frame = x < width / 40 || x >= width - width / 40 || y < height / 40 || y >= height - height / 40;
            const bool bar = x > width / 5 && x < width * 4 / 5 && (y / (height / 10 + 1)) % 3 == 1;
            if (frame) rgb[0] = 230, rgb[1] = 200, rgb[2] = 40;
            else if (bar) rgb[0] = 200, rgb[1] = 60, rgb[2] = 60;
            uint8_t* p = s.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(components);
            for (int c = 0; c < components; ++c) p[c] = components == 1 ? rgb[1] : rgb[c % 3];
        }
    return s;
}

// Scripts of one scan a coefficient, as written for a hand-tuned progressive file. Grey (one
// component): the DC, then each of the 63 AC coefficients, 64 scans. Colour (three): the DC of all
// three and its refinement, each of the luma's 63 AC coefficients, the two chroma's in bands of four,
// 97 scans.
inline std::vector<JpegScan> OneCoefficientScript(int components) {
    std::vector<JpegScan> script;
    if (components == 1) {
        script.push_back({0, 0, 0});
        for (int k = 1; k < 64; ++k) script.push_back({0, k, k});
        return script;
    }
    script.push_back({-1, 0, 0, 0, 1});
    script.push_back({-1, 0, 0, 1, 0});
    for (int k = 1; k < 64; ++k) script.push_back({0, k, k});
    for (int c = 1; c < 3; ++c)
        for (int k = 1; k < 64; k += 4) script.push_back({c, k, k + 3 < 63 ? k + 3 : 63});
    return script;
}

// Where each scan of a JPEG lies: from its marker to the end of its entropy-coded data.
struct JpegScanPlace {
    size_t start, end;
};
inline std::vector<JpegScanPlace> JpegScanPlaces(const std::vector<uint8_t>& f) {
    std::vector<JpegScanPlace> places;
    size_t at = 2;
    while (at + 4 <= f.size() && f[at] == 0xFF && f[at + 1] != 0xD9) {
        const size_t start = at;
        at += 2 + (size_t(f[at + 2]) << 8 | f[at + 3]);
        if (f[start + 1] != 0xDA) continue;
        while (at + 1 < f.size() && !(f[at] == 0xFF && f[at + 1] != 0 && (f[at + 1] < 0xD0 || f[at + 1] > 0xD7))) ++at;
        places.push_back({start, at});
    }
    return places;
}

// A GIF of one 1 x 1 image (its pixel index 0) at (x, y) on a screen of screenW x screenH, after a
// comment extension of `comment` bytes; two colours in the global map.
inline std::vector<uint8_t> OnePixelGIF(int screenW, int screenH, size_t comment, int x = 2, int y = 1) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(screenW), uint8_t(screenW >> 8), uint8_t(screenH),
                              uint8_t(screenH >> 8), 0x80, 0, 0, 10, 20, 30, 200, 100, 50};
    g.insert(g.end(), {0x21, 0xFE});
    for (size_t left = comment; left > 0;) {
        const size_t n = left < 255 ? left : 255;
        g.push_back(uint8_t(n));
        g.insert(g.end(), n, 'c');
        left -= n;
    }
    g.push_back(0);
    // The image: clear (4), index 0, end (5) in 3-bit codes.
    g.insert(g.end(), {0x2C, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01,
                       0, 0x3B});
    return g;
}

// One frame of a GIF: its place, size and colour indices (width x height, rows in order).
struct GifFrame {
    int left, top, width, height;
    std::vector<uint8_t> indices;
};

// A GIF of `frames` on a screen of screenW x screenH through giflib's encoder, with a global map of
// `colours` (RGB triples; a power of two of them, 2 to 256).
inline std::vector<uint8_t> MakeGIF(int screenW, int screenH, const std::vector<GifFrame>& frames,
                                    const std::vector<uint8_t>& colours) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out,
                                [](GifFileType* g, const GifByteType* bytes, int n) {
                                    auto* o = static_cast<std::vector<uint8_t>*>(g->UserData);
                                    o->insert(o->end(), bytes, bytes + n);
                                    return n;
                                },
                                &error);
    if (gif == nullptr) return {};
    const int count = int(colours.size() / 3);
    ColorMapObject* map = GifMakeMapObject(count, reinterpret_cast<const GifColorType*>(colours.data()));
    bool ok = EGifPutScreenDesc(gif, screenW, screenH, 8, 0, map) == GIF_OK;
    for (const GifFrame& f : frames) {
        ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < f.height; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + size_t(y) * size_t(f.width)),
                             f.width) == GIF_OK;
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    if (!ok) out.clear();
    return out;
}

// What giflib itself reads of a GIF: the screen's size, the number of frames, and the first frame's raster
// at the place it gives, in its colours (the global map's), on a clear screen, in the decoder's order.
inline std::vector<uint8_t> LibraryGifPixels(const std::vector<uint8_t>& file, int* width, int* height, int* frames) {
    struct Source {
        const std::vector<uint8_t>* file;
        size_t at;
    } source{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(
        &source,
        [](GifFileType* g, GifByteType* out, int n) {
            auto* s = static_cast<Source*>(g->UserData);
            const size_t count = std::min(size_t(n), s->file->size() - s->at);
            std::memcpy(out, s->file->data() + s->at, count);
            s->at += count;
            return int(count);
        },
        &error);
    *width = *height = *frames = 0;
    if (gif == nullptr) return {};
    std::vector<uint8_t> out;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1 && gif->SColorMap != nullptr) {
        *width = gif->SWidth;
        *height = gif->SHeight;
        *frames = gif->ImageCount;
        out.assign(size_t(gif->SWidth) * size_t(gif->SHeight) * 4, 0);
        const SavedImage& image = gif->SavedImages[0];
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height && d.Top + y < gif->SHeight; ++y)
            for (int x = 0; x < d.Width && d.Left + x < gif->SWidth; ++x) {
                const GifColorType& c = gif->SColorMap->Colors[image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)]];
                uint8_t* p = out.data() + (size_t(d.Top + y) * size_t(gif->SWidth) + size_t(d.Left + x)) * 4;
                p[0] = c.Blue, p[1] = c.Green, p[2] = c.Red, p[3] = 0xFF;
            }
    }
    DGifCloseFile(gif, &error);
    return out;
}

}  // namespace image_files
