#include "gfx/Image_Decode.h"
#include "gfx/Image_DDS.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "core/Console.h"
#include "core/MemoryManager.h"

namespace {

int32_t g_TextureScale = 1;

bool SizeAcceptable(uint32_t width, uint32_t height) {
    return width >= 1 && height >= 1 && width <= static_cast<uint32_t>(kImageMaxSide) &&
           height <= static_cast<uint32_t>(kImageMaxSide);
}

// ---- PNG -------------------------------------------------------------------

struct PNGDecoder {
    bool error = false;
    bool quiet = false;  // on a worker thread: failures are told again by the one that takes the image
    const uint8_t* file = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;
    int32_t width = 0, height = 0;
    png_structp png = nullptr;
    png_infop info = nullptr, endInfo = nullptr;
    uint8_t* rows = nullptr;
    png_bytep* rowAddresses = nullptr;
    uint8_t* target = nullptr;  // the caller's block for the pixels, not freed here
    size_t targetBytes = 0;
};

PNGDecoder* g_PNGDecoder = nullptr;

// Reads from the file in memory; asking past its end is a libpng error, so a
// truncated file ends the decode instead of reading outside the block.
void PNGRead(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<PNGDecoder*>(png_get_io_ptr(png));
    if (count > state->size - state->position) png_error(png, "the file ends early");
    std::memcpy(out, state->file + state->position, count);
    state->position += static_cast<uint32_t>(count);
}

void PNGWarning(png_structp, png_const_charp) {}
void PNGError(png_structp png, png_const_charp message) {
    if (!static_cast<PNGDecoder*>(png_get_error_ptr(png))->quiet) dbg_csol->Output("PNG: %s\n", message);
    png_longjmp(png, 1);
}

// Header steps, then (unless headerOnly) the pixels.
bool ReadPNG(PNGDecoder* s, bool headerOnly) {
    if (s->size < 8 || png_sig_cmp(s->file, 0, 8) != 0) {
        if (!s->quiet) {
            dbg_csol->Output("Not a PNG\n");
            dbg_csol->Output("ReadPNG :: a PNG error occured\n");
        }
        s->error = true;
        return false;
    }
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, PNGError, PNGWarning);
    if (s->png == nullptr) return false;
    s->info = png_create_info_struct(s->png);
    s->endInfo = png_create_info_struct(s->png);
    if (s->info == nullptr || s->endInfo == nullptr || setjmp(png_jmpbuf(s->png))) {
        if (!s->quiet) dbg_csol->Output("ReadPNG :: a PNG error occured\n");
        s->error = true;
        return false;
    }
    png_set_user_limits(s->png, kImageMaxSide, kImageMaxSide);
    s->position = 8;
    png_set_read_fn(s->png, s, PNGRead);
    png_set_sig_bytes(s->png, 8);
    png_read_info(s->png, s->info);
    const int depth = png_get_bit_depth(s->png, s->info);
    const int type = png_get_color_type(s->png, s->info);
    png_bytep trans = nullptr;
    int transCount = 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_get_tRNS(s->png, s->info, &trans, &transCount, nullptr);
    const bool paletteTransparent = type == PNG_COLOR_TYPE_PALETTE && transCount > 0;
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(s->png);
        png_set_gray_to_rgb(s->png);
    }
    // 16-bit channels are reduced to 8: every caller takes 4 bytes a pixel.
    if (depth == 16) png_set_strip_16(s->png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB ||
        (type == PNG_COLOR_TYPE_PALETTE && !paletteTransparent))
        png_set_add_alpha(s->png, 0xFF, PNG_FILLER_AFTER);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(s->png);
        if (paletteTransparent) png_set_tRNS_to_alpha(s->png);
    }
    png_set_bgr(s->png);
    png_set_interlace_handling(s->png);
    png_uint_32 w = 0, h = 0;
    int d = 0, t = 0;
    png_get_IHDR(s->png, s->info, &w, &h, &d, &t, nullptr, nullptr, nullptr);
    png_read_update_info(s->png, s->info);
    s->width = static_cast<int32_t>(w);
    s->height = static_cast<int32_t>(h);
    if (headerOnly) return true;
    const size_t rowBytes = png_get_rowbytes(s->png, s->info);
    if (rowBytes != static_cast<size_t>(w) * 4) png_error(s->png, "unexpected row size");
    if (s->target != nullptr && s->targetBytes != rowBytes * h) png_error(s->png, "unexpected image size");
    s->rows = s->target != nullptr ? s->target : static_cast<uint8_t*>(MEMORY_ALLOC(rowBytes * h));
    s->rowAddresses = static_cast<png_bytep*>(MEMORY_ALLOC(sizeof(png_bytep) * h));
    for (png_uint_32 i = 0; i < h; ++i) s->rowAddresses[i] = s->rows + i * rowBytes;
    png_read_image(s->png, s->rowAddresses);
    return true;
}

void DestroyPNG(PNGDecoder* s) {
    if (s->png != nullptr) png_destroy_read_struct(&s->png, &s->info, &s->endInfo);
    if (s->rows != nullptr && s->rows != s->target) MemoryManager::Free(s->rows);
    if (s->rowAddresses != nullptr) MemoryManager::Free(s->rowAddresses);
    delete s;
}

int32_t ScaledFactor(bool apply) {
    return apply && g_TextureScale > 1 ? g_TextureScale : 1;
}

// ---- JPEG ------------------------------------------------------------------

struct JPEGError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// A damaged JPEG is reported and refused rather than ending the process.
void JPEGErrorExit(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    dbg_csol->Output("JPEG: %s\n", text);
    std::longjmp(reinterpret_cast<JPEGError*>(info->err)->jump, 1);
}
void JPEGSilent(j_common_ptr, int) {}

// ---- GIF -------------------------------------------------------------------

struct GIFSource {
    const uint8_t* file;
    uint32_t size;
    uint32_t position;
};

int GIFRead(GifFileType* gif, GifByteType* out, int count) {
    auto* source = static_cast<GIFSource*>(gif->UserData);
    uint32_t left = source->size - source->position;
    uint32_t n = count < 0 ? 0 : static_cast<uint32_t>(count);
    if (n > left) n = left;
    std::memcpy(out, source->file + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

// ---- PNG writing -----------------------------------------------------------

void PNGWrite(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
void PNGFlush(png_structp) {}

}  // namespace

void Image_SetTextureScale(int32_t scale) { g_TextureScale = scale < 1 ? 1 : scale; }
int32_t Image_GetTextureScale() { return g_TextureScale; }

uint8_t* Image_DecodePNG(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height, bool applyTextureScale) {
    if (g_PNGDecoder != nullptr) {
        *width = g_PNGDecoder->width;
        *height = g_PNGDecoder->height;
        return g_PNGDecoder->rows;
    }
    auto* s = new PNGDecoder();
    s->file = file;
    s->size = file != nullptr ? size : 0;
    if (!ReadPNG(s, false)) {
        DestroyPNG(s);
        *width = *height = -1;
        return nullptr;
    }
    g_PNGDecoder = s;
    for (int32_t scale = ScaledFactor(applyTextureScale); scale > 1 && s->width >= 2 && s->height >= 2; scale /= 2) {
        Image_Downscale(s->width / 2, s->height / 2, s->rows, s->width, s->height, s->rows);
        s->width /= 2;
        s->height /= 2;
    }
    *width = s->width;
    *height = s->height;
    return s->rows;
}

uint8_t* Image_DecodePNGOwned(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height,
                              bool applyTextureScale, bool quiet) {
    auto* s = new PNGDecoder();
    s->file = file;
    s->size = file != nullptr ? size : 0;
    s->quiet = quiet;
    uint8_t* pixels = nullptr;
    *width = *height = -1;
    if (ReadPNG(s, false)) {
        // The decoder's rows are the answer: taken over, not copied.
        pixels = s->rows;
        s->rows = nullptr;
        int32_t w = s->width, h = s->height;
        for (int32_t scale = ScaledFactor(applyTextureScale); scale > 1 && w >= 2 && h >= 2; scale /= 2) {
            Image_Downscale(w / 2, h / 2, pixels, w, h, pixels);
            w /= 2;
            h /= 2;
        }
        *width = w;
        *height = h;
    }
    DestroyPNG(s);
    return pixels;
}

bool Image_DecodePNGInto(const uint8_t* file, uint32_t size, uint8_t* pixels, int32_t width, int32_t height,
                         bool quiet) {
    if (pixels == nullptr || width < 1 || height < 1) return false;
    auto* s = new PNGDecoder();
    s->file = file;
    s->size = file != nullptr ? size : 0;
    s->quiet = quiet;
    s->target = pixels;
    s->targetBytes = size_t(width) * size_t(height) * 4;
    const bool ok = ReadPNG(s, false);
    DestroyPNG(s);
    return ok;
}

void Image_ReleasePNGDecoder() {
    if (g_PNGDecoder == nullptr) return;
    DestroyPNG(g_PNGDecoder);
    g_PNGDecoder = nullptr;
}

bool Image_DecodePNGForTexture(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height,
                               bool applyTextureScale, bool quiet) {
    auto* s = new PNGDecoder();
    s->file = file;
    s->size = file != nullptr ? size : 0;
    s->quiet = quiet;
    const bool ok = ReadPNG(s, true);
    const int32_t scale = ScaledFactor(applyTextureScale);
    *width = ok ? s->width / scale : -1;
    *height = ok ? s->height / scale : -1;
    DestroyPNG(s);
    return ok;
}

void Image_Downscale(int32_t targetWidth, int32_t targetHeight, uint8_t* target, int32_t sourceWidth,
                     int32_t sourceHeight, const uint8_t* source) {
    if (targetWidth <= 0 || targetHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
    const int64_t sx = int64_t{sourceWidth} * 65536 / targetWidth;
    const int64_t sy = int64_t{sourceHeight} * 65536 / targetHeight;
    uint8_t* out = target;
    for (int32_t i = 0; i < targetHeight; ++i) {
        const int64_t y = (i * sy) >> 16;
        const int64_t y1 = y + 1 < sourceHeight ? y + 1 : y;  // the last row pairs with itself
        for (int32_t j = 0; j < targetWidth; ++j) {
            const int64_t x = (j * sx) >> 16;
            const int64_t x1 = x + 1 < sourceWidth ? x + 1 : x;
            const uint8_t* p[4] = {source + (y * sourceWidth + x) * 4, source + (y * sourceWidth + x1) * 4,
                                   source + (y1 * sourceWidth + x) * 4, source + (y1 * sourceWidth + x1) * 4};
            uint8_t result[4];
            for (int c = 0; c < 4; ++c) result[c] = static_cast<uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c]) / 4);
            std::memcpy(out, result, 4);
            out += 4;
        }
    }
}

uint8_t* JPEG_DecodeMemory(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height) {
    *width = *height = -1;
    if (file == nullptr || size == 0) return nullptr;
    jpeg_decompress_struct info{};
    JPEGError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JPEGErrorExit;
    error.manager.emit_message = JPEGSilent;
    uint8_t* volatile pixels = nullptr;
    uint8_t* volatile row = nullptr;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        if (pixels != nullptr) MemoryManager::Free(pixels);
        if (row != nullptr) MemoryManager::Free(row);
        *width = *height = -1;
        return nullptr;
    }
    jpeg_create_decompress(&info);
    // The library's own memory source ends a truncated file with an end marker
    // and never reads past the block.
    jpeg_mem_src(&info, file, size);
    int header;
    while ((header = jpeg_read_header(&info, FALSE)) == JPEG_HEADER_TABLES_ONLY) {
    }
    if (header != JPEG_HEADER_OK || !SizeAcceptable(info.image_width, info.image_height)) {
        if (header == JPEG_HEADER_OK) dbg_csol->Output("JPEG: image of %u x %u refused\n", info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_start_decompress(&info);
    const uint32_t w = info.output_width, h = info.output_height;
    const int components = info.output_components;
    row = static_cast<uint8_t*>(MEMORY_ALLOC(size_t{w} * (components > 0 ? components : 1)));
    pixels = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(size_t{w} * h * 4));
    while (info.output_scanline < h) {
        uint8_t* out = pixels + size_t{info.output_scanline} * w * 4;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        auto* word = reinterpret_cast<uint32_t*>(out);
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* c = row + size_t{x} * components;
            uint32_t value = 0;
            if (components == 1) value = 0xFF000000u + c[0] * 0x010101u;
            else if (components == 3) value = 0xFF000000u + (uint32_t{c[0]} << 16) + (uint32_t{c[1]} << 8) + c[2];
            else if (components == 4) value = (uint32_t{c[3]} << 24) + (uint32_t{c[0]} << 16) + (uint32_t{c[1]} << 8) + c[2];
            std::memcpy(word + x, &value, 4);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    MemoryManager::Free(row);
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return pixels;
}

uint8_t* GIF_DecodeMemory(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height) {
    *width = *height = -1;
    if (file == nullptr) return nullptr;
    GIFSource source{file, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GIFRead, &error);
    if (gif == nullptr) return nullptr;
    uint8_t* pixels = nullptr;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1 && SizeAcceptable(gif->SWidth, gif->SHeight)) {
        const SavedImage& image = gif->SavedImages[0];
        int transparent = -1;
        for (int i = 0; i < image.ExtensionBlockCount; ++i) {
            const ExtensionBlock& b = image.ExtensionBlocks[i];
            if (b.Function == 0xF9 && b.ByteCount == 4 && (b.Bytes[0] & 1) != 0) transparent = b.Bytes[3];
        }
        // The first image's own colour map serves when the file has no global one;
        // an image smaller than the screen sits at its place on a clear screen.
        const ColorMapObject* map = gif->SColorMap != nullptr ? gif->SColorMap : image.ImageDesc.ColorMap;
        const int32_t w = gif->SWidth, h = gif->SHeight;
        const GifImageDesc& d = image.ImageDesc;
        if (map != nullptr && image.RasterBits != nullptr) {
            pixels = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(size_t(w) * h * 4));
            for (int32_t y = 0; y < d.Height; ++y) {
                const int32_t ty = d.Top + y;
                if (ty < 0 || ty >= h) continue;
                for (int32_t x = 0; x < d.Width; ++x) {
                    const int32_t tx = d.Left + x;
                    if (tx < 0 || tx >= w) continue;
                    const int index = image.RasterBits[size_t(y) * d.Width + x];
                    uint8_t* p = pixels + (size_t(ty) * w + tx) * 4;
                    if (index < map->ColorCount) {
                        p[0] = map->Colors[index].Blue;
                        p[1] = map->Colors[index].Green;
                        p[2] = map->Colors[index].Red;
                    }
                    p[3] = index == transparent ? 0 : 0xFF;
                }
            }
            *width = w;
            *height = h;
        }
    }
    DGifCloseFile(gif, &error);
    return pixels;
}

bool PNG_EncodeMemory(const uint8_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>& out) {
    out.clear();
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    volatile bool failed = false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    png_bytep* volatile rows = nullptr;
    if (png == nullptr) {
        dbg_csol->Output("[write_png_file] png_create_write_struct failed\n");
        failed = true;
    } else if (info == nullptr) {
        dbg_csol->Output("[write_png_file] png_create_info_struct failed\n");
        failed = true;
    } else {
        const char* volatile stage = "[write_png_file] Error during init_io\n";
        if (setjmp(png_jmpbuf(png))) {
            dbg_csol->Output("%s", stage);
            failed = true;
        } else {
            png_set_write_fn(png, &out, PNGWrite, PNGFlush);
            stage = "[write_png_file] Error during writing header\n";
            png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                         PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            stage = "[write_png_file] Error during writing bytes";
            rows = static_cast<png_bytep*>(MEMORY_ALLOC(sizeof(png_bytep) * static_cast<size_t>(height)));
            for (int32_t i = 0; i < height; ++i)
                rows[i] = const_cast<png_bytep>(pixels) + static_cast<size_t>(i) * static_cast<size_t>(width) * 4;
            png_write_image(png, rows);
            stage = "[write_png_file] Error during end of write";
            png_write_end(png, nullptr);
        }
    }
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (rows != nullptr) MemoryManager::Free(rows);
    if (failed) out.clear();
    return !failed;
}

bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height) {
    if (fileName == nullptr) return false;
    std::vector<uint8_t> bytes;
    if (!PNG_EncodeMemory(pixels, width, height, bytes)) return false;
    std::error_code ignored;
    const std::filesystem::path path(fileName);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::FILE* file = std::fopen(fileName, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

uint8_t* Image_DecodeAny(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height) {
    *width = *height = -1;
    if (file == nullptr || size < 4) return nullptr;
    if (size >= 8 && png_sig_cmp(file, 0, 8) == 0) return Image_DecodePNGOwned(file, size, width, height, false);
    if (file[0] == 0xFF && file[1] == 0xD8) return JPEG_DecodeMemory(file, size, width, height);
    if (std::memcmp(file, "GIF8", 4) == 0) return GIF_DecodeMemory(file, size, width, height);
    if (std::memcmp(file, "DDS ", 4) == 0) return DDS_DecodeMemory(file, size, width, height);
    dbg_csol->Output("Image: unknown image format\n");
    return nullptr;
}
