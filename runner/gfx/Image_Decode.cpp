#include "gfx/Image_Decode.h"
#include "gfx/Image_DDS.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "gfx/Image_Budget.h"
#include "gfx/Image_Claims.h"
#include "platform/dylib/Platform_Dylib.h"
#include "platform/system/Platform_Files.h"

namespace {

int32_t g_TextureScale = 1;

// Scratch bytes of a decode, or nullptr when the system cannot give them (the decode then
// fails or takes its slower way): never the out-of-memory end of the process.
uint8_t* NewBytesOrNull(size_t bytes) {
    MemoryFailureThrowScope failureIsAnAnswer;
    return new (std::nothrow) uint8_t[bytes];
}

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

bool DataCanHold(const uint8_t* file, uint32_t size, uint64_t filteredBytes);
uint64_t FilteredBytes(uint64_t width, uint64_t height, uint64_t bitsPerPixel);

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
    // Both the pixels and the header's answer (which a texture is then made at) wait for data that can
    // hold what the header claims.
    if (!DataCanHold(s->file, s->size, FilteredBytes(w, h, uint64_t(png_get_channels(s->png, s->info)) * d)) ||
        !Image_HoldingFits(uint64_t(w) * h * 4 + uint64_t(h) * sizeof(png_bytep), s->size))
        png_error(s->png, "the image data cannot hold the size the header claims");
    png_read_update_info(s->png, s->info);
    s->width = static_cast<int32_t>(w);
    s->height = static_cast<int32_t>(h);
    if (headerOnly) return true;
    const size_t rowBytes = png_get_rowbytes(s->png, s->info);
    if (rowBytes != static_cast<size_t>(w) * 4) png_error(s->png, "unexpected row size");
    if (s->target != nullptr && s->targetBytes != rowBytes * h) png_error(s->png, "unexpected image size");
    if (s->target == nullptr && !Image_BlockCanBeHad(uint64_t(rowBytes) * h))
        png_error(s->png, "no memory for the pixels");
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

// ---- PNG, the straight way -------------------------------------------------
// The game's texture pages are 8-bit RGBA without interlacing, 16 MB of pixels
// each, and decoding them is most of start-up's processor time. For such a file
// the rows are inflated in long runs (not one row a call) and unfiltered
// straight into the caller's pixels, red and blue swapped on the way, four
// channels at a time. Anything else, and any file with the least fault in it,
// is refused here and left to libpng, which decodes it or says what is wrong:
// this path answers only pixels libpng answers the same.

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool ChunkNameValid(const uint8_t* name) {
    for (int i = 0; i < 4; ++i)
        if (!((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= 'a' && name[i] <= 'z'))) return false;
    return true;
}

// libdeflate, where the system has it, inflates a whole page about seven times as fast as zlib's
// inflate, but only from one block into one block: the pixels' own block when it has room for
// the filtered rows (a byte a row more than the pixels), which are then unfiltered in place.
struct WholeInflater {
    void* (*allocate)() = nullptr;
    int (*inflateZlib)(void*, const void*, size_t, void*, size_t, size_t*, size_t*) = nullptr;
    void (*release)(void*) = nullptr;
    uint32_t (*checksum)(uint32_t, const void*, size_t) = nullptr;  // CRC-32, several times zlib's speed
    bool loaded = false;
};

const WholeInflater& TheWholeInflater() {
    static const WholeInflater inflater = [] {
        WholeInflater found;
        char why[256];
        void* library = Dylib_Load("libdeflate.so.0", why, sizeof why);
        if (library == nullptr) return found;
        found.loaded = Dylib_Find(library, found.allocate, "libdeflate_alloc_decompressor") &&
                       Dylib_Find(library, found.inflateZlib, "libdeflate_zlib_decompress_ex") &&
                       Dylib_Find(library, found.release, "libdeflate_free_decompressor") &&
                       Dylib_Find(library, found.checksum, "libdeflate_crc32");
        return found;  // kept loaded for the rest of the run
    }();
    return inflater;
}

// The chunk at `at`: false unless it lies whole in the file with a good name and checksum (the
// checksum is not read again when `checked`).
bool ChunkAt(const uint8_t* file, uint32_t size, uint32_t at, uint32_t* length, const uint8_t** name,
             bool checked = false) {
    if (size < 12 || at > size - 12) return false;
    const uint32_t n = BigEndian32(file + at);
    if (n > 0x7FFFFFFFu || n > size - 12 - at) return false;
    if (!ChunkNameValid(file + at + 4)) return false;
    if (!checked) {
        const WholeInflater& fast = TheWholeInflater();
        const uint32_t crc = fast.loaded ? fast.checksum(0, file + at + 4, n + 4)
                                         : uint32_t(crc32(crc32(0L, Z_NULL, 0), file + at + 4, n + 4));
        if (crc != BigEndian32(file + at + 8 + n)) return false;
    }
    *length = n;
    *name = file + at + 4;
    return true;
}

// Deflate gives at most 1032 bytes for each byte it reads (a 258-byte copy coded in two bits), and a
// zlib stream adds a few bytes of its own around them.
constexpr uint64_t kDeflateMostRatio = 1032;
constexpr uint64_t kDeflateSlack = 64;

// Whether the compressed data of the file's IDAT chunks can inflate to `filteredBytes`. A header that
// claims more than its data can hold is refused before any block of its size is taken: a few bytes
// claiming 16384 x 16384 pixels would otherwise set a gigabyte aside. The walk trusts no length past
// the file's end and reads no checksum (the decoders check those).
bool DataCanHold(const uint8_t* file, uint32_t size, uint64_t filteredBytes) {
    uint64_t compressed = 0;
    for (uint32_t at = 8; size >= 12 && at <= size - 12;) {
        const uint32_t n = BigEndian32(file + at);
        if (n > size - 12 - at) break;
        if (std::memcmp(file + at + 4, "IDAT", 4) == 0) compressed += n;
        else if (std::memcmp(file + at + 4, "IEND", 4) == 0) break;
        at += 12 + n;
    }
    return filteredBytes <= compressed * kDeflateMostRatio + kDeflateSlack;
}

// The filtered bytes of a width x height image of `bitsPerPixel`, not interlaced (an interlaced one has
// as many pixel bits and more filter bytes, so this bounds it from below too).
uint64_t FilteredBytes(uint64_t width, uint64_t height, uint64_t bitsPerPixel) {
    return height * (1 + (width * bitsPerPixel + 7) / 8);
}

// The header of a file the straight path takes: 8-bit RGBA, not interlaced, within the sides accepted.
bool StraightHeader(const uint8_t* file, uint32_t size, uint32_t* width, uint32_t* height) {
    uint32_t length = 0;
    const uint8_t* name = nullptr;
    if (!Image_IsPNGFile(file, size)) return false;
    if (!ChunkAt(file, size, 8, &length, &name) || length != 13 || std::memcmp(name, "IHDR", 4) != 0) return false;
    const uint8_t* h = file + 16;
    *width = BigEndian32(h);
    *height = BigEndian32(h + 4);
    return SizeAcceptable(*width, *height) && h[8] == 8 && h[9] == 6 && h[10] == 0 && h[11] == 0 && h[12] == 0 &&
           DataCanHold(file, size, FilteredBytes(*width, *height, 32)) &&
           Image_HoldingFits(uint64_t(*width) * *height * 4 + *height, size);
}

// The compressed data's chunks one after the other: from the chunk after the header, ancillary
// chunks are passed over until the first IDAT; the data ends at the first chunk after it that is
// not an IDAT. Any other critical chunk, or one cut off or damaged, is a fault.
struct IDATChunks {
    const uint8_t* file;
    uint32_t size;
    uint32_t at = 33;  // signature and header
    bool checked = false;  // the chunks were walked before: their checksums are good
    bool started = false, ended = false;

    // The next chunk's data; false at the end of the data (ended) or at a fault (not ended).
    bool Next(const uint8_t** data, uint32_t* length) {
        while (!ended) {
            const uint8_t* name = nullptr;
            if (!ChunkAt(file, size, at, length, &name, checked)) return false;
            const bool idat = std::memcmp(name, "IDAT", 4) == 0;
            if (idat) {
                started = true;
                *data = file + at + 8;
                at += 12 + *length;
                return true;
            }
            if (started) {
                ended = true;
                return false;
            }
            if ((name[0] & 0x20) == 0) return false;  // critical, before any data
            at += 12 + *length;
        }
        return false;
    }
};

#if defined(__SSE2__)
// One pixel's four channels as 16-bit lanes; from the file (red first) with red and blue swapped.
inline __m128i PixelLanes(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}
inline __m128i FilePixelLanes(const uint8_t* p) {
    return _mm_shufflelo_epi16(PixelLanes(p), _MM_SHUFFLE(3, 0, 1, 2));
}
inline __m128i StorePixel(uint8_t* p, __m128i lanes) {
    lanes = _mm_and_si128(lanes, _mm_set1_epi16(0xFF));
    const int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes));
    std::memcpy(p, &v, 4);
    return lanes;
}
// Four pixels' bytes as they lie; from the file with red and blue swapped in each.
inline __m128i LoadFour(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i FileFour(const uint8_t* p) {
    const __m128i v = LoadFour(p);
    const __m128i redBlue = _mm_and_si128(v, _mm_set1_epi32(0x00FF00FF));
    return _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(0x00FF00FF), v),
                        _mm_or_si128(_mm_slli_epi32(redBlue, 16), _mm_srli_epi32(redBlue, 16)));
}
inline void StoreFour(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Absolute(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The neighbour the Paeth filter predicts from, lane by lane: the left one when it is nearest
// (ties to it), else the upper one before the upper left.
inline __m128i PaethPredictor(__m128i left, __m128i up, __m128i upLeft) {
    const __m128i toUp = _mm_sub_epi16(up, upLeft), toLeft = _mm_sub_epi16(left, upLeft);
    const __m128i pa = Absolute(toUp), pb = Absolute(toLeft), pc = Absolute(_mm_add_epi16(toUp, toLeft));
    const __m128i notLeft = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i useUpLeft = _mm_cmpgt_epi16(pb, pc);
    const __m128i upOrUpLeft = _mm_or_si128(_mm_and_si128(useUpLeft, upLeft), _mm_andnot_si128(useUpLeft, up));
    return _mm_or_si128(_mm_and_si128(notLeft, upOrUpLeft), _mm_andnot_si128(notLeft, left));
}

// Two Paeth rows, A and the one below it, B, at once. A row is a chain (each pixel needs its left
// neighbour), so one row alone leaves the processor waiting on each step; B's pixel x - 1 needs
// only A's pixels x - 1 and x - 2, made in the two steps before, so it runs a pixel behind A in the
// upper lanes. `inA` and `inB` are the filtered pixels (no filter byte); `inA` must not lie under
// `outB`, which is written while `inA` is still being read.
void UnfilterPaethPair(const uint8_t* inA, const uint8_t* inB, uint8_t* outA, uint8_t* outB, const uint8_t* above,
                       uint32_t width) {
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
    // A's first pixel has zeros at its left and upper left; B has none made yet, so zeros too.
    const __m128i firstUp = PixelLanes(above);
    __m128i left = StorePixel(outA, _mm_add_epi16(FilePixelLanes(inA), PaethPredictor(zero, firstUp, zero)));
    __m128i upLeft = firstUp;
    auto step = [&](uint32_t x, __m128i upA, __m128i inAx) {
        const __m128i up = _mm_unpacklo_epi64(upA, left);  // B's upper neighbour: A's pixel x - 1
        const __m128i in = _mm_unpacklo_epi64(inAx, FilePixelLanes(inB + 4 * (x - 1)));
        const __m128i made = _mm_and_si128(_mm_add_epi16(in, PaethPredictor(left, up, upLeft)), low);
        const uint64_t both = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(made, made)));
        left = made;
        upLeft = up;
        return both;
    };
    for (uint32_t x = 1; x < width; ++x) {
        const uint64_t both = step(x, PixelLanes(above + 4 * x), FilePixelLanes(inA + 4 * x));
        const uint32_t a = static_cast<uint32_t>(both), b = static_cast<uint32_t>(both >> 32);
        std::memcpy(outA + 4 * x, &a, 4);
        std::memcpy(outB + 4 * (x - 1), &b, 4);
    }
    const uint32_t b = static_cast<uint32_t>(step(width, zero, zero) >> 32);  // B's last pixel alone
    std::memcpy(outB + 4 * (width - 1), &b, 4);
}

// One row: `line` is the filter type then the filtered bytes; `above` is the row above in the
// output, or nullptr for the first (zeros). Channels never mix in a filter, so the swap can come
// before it and the left and upper neighbours be read from the output.
bool UnfilterRow(const uint8_t* line, uint8_t* out, const uint8_t* above, uint32_t width) {
    const uint8_t* in = line + 1;
    uint8_t filter = line[0];
    if (filter > 4) return false;
    if (above == nullptr && filter == 2) filter = 0;  // up from zeros
    if (above == nullptr && filter == 4) filter = 1;  // the left neighbour always wins over zeros
    __m128i left = _mm_setzero_si128(), upLeft = _mm_setzero_si128();
    switch (filter) {
        case 0:
            // Four pixels at a time where no neighbour is needed; each load comes before its store,
            // and the filtered bytes lie past the pixels they make.
            for (uint32_t x = 0; x + 4 <= width; x += 4) StoreFour(out + 4 * x, FileFour(in + 4 * x));
            for (uint32_t x = width & ~3u; x < width; ++x) StorePixel(out + 4 * x, FilePixelLanes(in + 4 * x));
            break;
        case 1:
            for (uint32_t x = 0; x < width; ++x)
                left = StorePixel(out + 4 * x, _mm_add_epi16(FilePixelLanes(in + 4 * x), left));
            break;
        case 2:
            for (uint32_t x = 0; x + 4 <= width; x += 4)
                StoreFour(out + 4 * x, _mm_add_epi8(FileFour(in + 4 * x), LoadFour(above + 4 * x)));
            for (uint32_t x = width & ~3u; x < width; ++x)
                StorePixel(out + 4 * x, _mm_add_epi16(FilePixelLanes(in + 4 * x), PixelLanes(above + 4 * x)));
            break;
        case 3:
            for (uint32_t x = 0; x < width; ++x) {
                const __m128i up = above != nullptr ? PixelLanes(above + 4 * x) : _mm_setzero_si128();
                left = StorePixel(out + 4 * x,
                                  _mm_add_epi16(FilePixelLanes(in + 4 * x), _mm_srli_epi16(_mm_add_epi16(left, up), 1)));
            }
            break;
        default:
            for (uint32_t x = 0; x < width; ++x) {
                const __m128i up = PixelLanes(above + 4 * x);
                left = StorePixel(out + 4 * x, _mm_add_epi16(FilePixelLanes(in + 4 * x), PaethPredictor(left, up, upLeft)));
                upLeft = up;
            }
            break;
    }
    return true;
}

constexpr size_t kStraightRunBytes = 256 * 1024;

bool DecodeStraight(const uint8_t* file, uint32_t size, uint8_t* pixels, uint32_t width, uint32_t height) {
    const size_t stride = size_t(width) * 4, lineBytes = stride + 1;
    const size_t runRows = std::max<size_t>(1, kStraightRunBytes / lineBytes);
    std::unique_ptr<uint8_t[]> run(NewBytesOrNull(runRows * lineBytes));
    if (!run) return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    IDATChunks chunks{file, size};
    // The next data chunk as the inflater's input; false when there is none.
    auto refill = [&] {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (!chunks.Next(&data, &length)) return false;
        zs.next_in = const_cast<Bytef*>(data);
        zs.avail_in = length;
        return true;
    };
    bool ok = true, streamEnded = false;
    for (uint32_t row = 0; ok && row < height;) {
        const size_t rows = std::min<size_t>(runRows, height - row);
        zs.next_out = run.get();
        zs.avail_out = static_cast<uInt>(rows * lineBytes);
        while (ok && zs.avail_out > 0) {
            if (streamEnded) {
                ok = false;  // the stream ended before the last row
                break;
            }
            if (zs.avail_in == 0 && !refill()) {
                ok = false;
                break;
            }
            const int result = inflate(&zs, Z_NO_FLUSH);
            if (result == Z_STREAM_END) streamEnded = true;
            else if (result != Z_OK && !(result == Z_BUF_ERROR && zs.avail_in == 0)) ok = false;
        }
        for (size_t r = 0; ok && r < rows;) {
            uint8_t* out = pixels + size_t(row) * stride;
            const uint8_t* line = run.get() + r * lineBytes;
            if (row > 0 && r + 1 < rows && line[0] == 4 && line[lineBytes] == 4) {
                UnfilterPaethPair(line + 1, line + lineBytes + 1, out, out + stride, out - stride, width);
                r += 2, row += 2;
                continue;
            }
            ok = UnfilterRow(line, out, row > 0 ? out - stride : nullptr, width);
            ++r, ++row;
        }
    }
    // The stream must end (its checksum read and good) right after the last row, with nothing after
    // it in its chunk and no further IDAT.
    uint8_t spare = 0;
    while (ok && !streamEnded) {
        if (zs.avail_in == 0 && !refill()) {
            ok = false;
            break;
        }
        zs.next_out = &spare;
        zs.avail_out = 1;
        const int result = inflate(&zs, Z_NO_FLUSH);
        if (result == Z_STREAM_END && zs.avail_out == 1) streamEnded = true;
        else if (zs.avail_out == 0 || !(result == Z_OK || (result == Z_BUF_ERROR && zs.avail_in == 0))) ok = false;
    }
    inflateEnd(&zs);
    if (!ok || zs.avail_in != 0) return false;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    return !chunks.Next(&data, &length) && chunks.ended;
}

bool DecodeStraightWhole(const uint8_t* file, uint32_t size, uint8_t* pixels, size_t blockBytes, uint32_t width,
                         uint32_t height) {
    const WholeInflater& inflater = TheWholeInflater();
    const size_t stride = size_t(width) * 4, filteredBytes = size_t(height) * (stride + 1);
    if (!inflater.loaded || blockBytes < filteredBytes) return false;
    // The data of several chunks goes side by side into one block, allocated once at its size (a
    // first pass over the chunks, which also checks them all).
    IDATChunks chunks{file, size};
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    size_t compressedBytes = 0, chunkCount = 0;
    const uint8_t* compressed = nullptr;
    while (chunks.Next(&data, &length)) {
        if (chunkCount++ == 0) compressed = data;
        compressedBytes += length;
    }
    if (!chunks.ended || chunkCount == 0) return false;
    std::unique_ptr<uint8_t[]> joined;
    if (chunkCount > 1) {
        joined.reset(NewBytesOrNull(compressedBytes));
        if (!joined) return false;
        IDATChunks again{file, size};
        again.checked = true;
        for (size_t at = 0; again.Next(&data, &length); at += length) std::memcpy(joined.get() + at, data, length);
        compressed = joined.get();
    }
    void* decompressor = inflater.allocate();
    if (decompressor == nullptr) return false;
    size_t used = 0;
    // Success only for a stream that checks out and gives exactly the rows, with nothing after it.
    const int result = inflater.inflateZlib(decompressor, compressed, compressedBytes, pixels, filteredBytes, &used,
                                            nullptr);
    inflater.release(decompressor);
    if (result != 0 || used != compressedBytes) return false;
    // Row r's filtered bytes lie r + 1 bytes past its pixels and are read before they are overwritten.
    // A pair of Paeth rows writes the lower row's first pixels over the end of the upper row's
    // filtered bytes while those are still to be read: the upper row's are read from a copy.
    std::unique_ptr<uint8_t[]> upperRow(NewBytesOrNull(stride));
    for (uint32_t row = 0; row < height;) {
        uint8_t* out = pixels + size_t(row) * stride;
        const uint8_t* line = pixels + size_t(row) * (stride + 1);
        if (upperRow && row > 0 && row + 1 < height && line[0] == 4 && line[stride + 1] == 4) {
            std::memcpy(upperRow.get(), line + 1, stride);
            UnfilterPaethPair(upperRow.get(), line + stride + 2, out, out + stride, out - stride, width);
            row += 2;
            continue;
        }
        if (!UnfilterRow(line, out, row > 0 ? out - stride : nullptr, width)) return false;
        ++row;
    }
    return true;
}
#else
bool DecodeStraight(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t) { return false; }
bool DecodeStraightWhole(const uint8_t*, uint32_t, uint8_t*, size_t, uint32_t, uint32_t) { return false; }
#endif

// The whole-block path when the block has room for it, else the rows in runs.
bool DecodeStraightInto(const uint8_t* file, uint32_t size, uint8_t* pixels, size_t blockBytes, uint32_t width,
                        uint32_t height) {
    return DecodeStraightWhole(file, size, pixels, blockBytes, width, height) ||
           DecodeStraight(file, size, pixels, width, height);
}

int32_t ScaledFactor(bool apply) {
    return apply && g_TextureScale > 1 ? g_TextureScale : 1;
}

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

// LZW strings are 4096 bytes at most, and a code that can stand for that many is 12 bits long: no
// more than 2731 bytes come of a byte of data. The images (all of them, which the library keeps) may
// claim no more than 4096 pixels a byte of their LZW data (and a small image's worth): a comment or any
// other extension carries no pixels and pays for none. The logical screen's pixels are made once,
// whatever the number of images (the first is placed on it, the others are kept only as their own
// rasters), though the images may fill little of it: the rest is one clear colour that no data codes,
// and encoders write small frames on a large screen (an optimised animation's 25 x 25 frames on
// 2560 x 1440 in 623 bytes, five 16 x 16 frames on 4096 x 2160 in a few hundred). So the screen may
// take a fixed allowance of a 4K screen, 4096 x 2160 pixels (34 MiB), beside the images' most, and no
// more: past it each pixel is paid for by data. A file claiming more is refused before the library or
// the pixels take a block of that size.
constexpr uint64_t kGIFMostPixelsPerByte = 4096;
constexpr uint64_t kGIFFreePixels = 65536;
constexpr uint64_t kGIFFreeScreenPixels = uint64_t(4096) * 2160;

uint32_t LittleEndian16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// What a GIF's blocks claim: its screen's pixels, its images' pixels together and the bytes of their
// LZW data.
struct GIFClaims {
    uint64_t screen = 0, pixels = 0, data = 0;
    bool imagesFit = true;  // every image within what the data before it pays for
};

// Walks the blocks as far as they are well formed (the library judges the rest).
GIFClaims GIFClaimsOf(const uint8_t* file, uint32_t size) {
    GIFClaims c;
    if (size < 13) return c;
    c.screen = uint64_t(LittleEndian16(file + 6)) * LittleEndian16(file + 8);
    auto table = [](uint8_t flags) { return (flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0u; };
    uint64_t at = 13 + table(file[10]);
    // Passes over a chain of sub-blocks; their bytes are counted as data.
    auto subBlocks = [&](uint64_t* counted) {
        while (at < size) {
            const uint8_t n = file[at];
            at += 1 + uint64_t(n);
            if (counted != nullptr) *counted += n;
            if (n == 0) break;
        }
    };
    while (at < size) {
        const uint8_t kind = file[at];
        if (kind == 0x21) {
            at += 2;
            subBlocks(nullptr);
        } else if (kind == 0x2C && at + 10 <= size) {
            c.pixels += uint64_t(LittleEndian16(file + at + 5)) * LittleEndian16(file + at + 7);
            at += 10 + table(file[at + 9]) + 1;
            subBlocks(&c.data);
            if (c.pixels > kGIFMostPixelsPerByte * c.data + kGIFFreePixels) {
                c.imagesFit = false;
                break;
            }
        } else {
            break;
        }
    }
    return c;
}

bool GIFClaimsFit(const uint8_t* file, uint32_t size) {
    const GIFClaims c = GIFClaimsOf(file, size);
    // What is held at the busiest: every image's raster and the screen's pixels.
    return c.imagesFit && c.screen <= kGIFMostPixelsPerByte * c.data + kGIFFreeScreenPixels &&
           Image_HoldingFits(c.pixels + c.screen * 4, size);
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
    uint32_t straightWidth = 0, straightHeight = 0;
    uint8_t* pixels = nullptr;
    if (StraightHeader(file, size, &straightWidth, &straightHeight)) {
        // A byte a row more than the pixels: room for the whole-block path.
        const size_t blockBytes = size_t(straightWidth) * straightHeight * 4 + straightHeight;
        // Where the block cannot be had, libpng's road below says so.
        if (Image_BlockCanBeHad(blockBytes)) pixels = static_cast<uint8_t*>(MEMORY_ALLOC(blockBytes));
        if (pixels != nullptr && !DecodeStraightInto(file, size, pixels, blockBytes, straightWidth, straightHeight)) {
            MemoryManager::Free(pixels);
            pixels = nullptr;
        }
    }
    if (pixels != nullptr) {
        int32_t w = int32_t(straightWidth), h = int32_t(straightHeight);
        for (int32_t scale = ScaledFactor(applyTextureScale); scale > 1 && w >= 2 && h >= 2; scale /= 2) {
            Image_Downscale(w / 2, h / 2, pixels, w, h, pixels);
            w /= 2;
            h /= 2;
        }
        *width = w;
        *height = h;
        return pixels;
    }
    auto* s = new PNGDecoder();
    s->file = file;
    s->size = file != nullptr ? size : 0;
    s->quiet = quiet;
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

bool Image_IsPNGFile(const uint8_t* file, size_t size) {
    return file != nullptr && size >= 8 && std::memcmp(file, "\x89PNG\r\n\x1a\n", 8) == 0;
}

bool Image_DecodePNGInto(const uint8_t* file, uint32_t size, uint8_t* pixels, int32_t width, int32_t height,
                         bool quiet, size_t blockBytes) {
    if (pixels == nullptr || width < 1 || height < 1) return false;
    if (Image_DecodePNGStraight(file, size, pixels, width, height, blockBytes)) return true;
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

bool Image_DecodePNGStraight(const uint8_t* file, uint32_t size, uint8_t* pixels, int32_t width, int32_t height,
                             size_t blockBytes) {
    uint32_t w = 0, h = 0;
    return pixels != nullptr && StraightHeader(file, size, &w, &h) && w == uint32_t(width) && h == uint32_t(height) &&
           DecodeStraightInto(file, size, pixels, std::max(blockBytes, size_t(w) * h * 4), w, h);
}

void Image_PrepareDecoders() { TheWholeInflater(); }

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

namespace {

// The first image of a GIF on its screen: the whole screen, or (placed) only the image's rectangle with
// a column and a row of the clear screen around it where the screen has them; the image's pixels and
// the clear ones are those the whole screen has there.
uint8_t* DecodeGIF(const uint8_t* file, uint32_t size, bool placed, PlacedImage* out) {
    if (file == nullptr) return nullptr;
    if (!GIFClaimsFit(file, size)) {
        dbg_csol->Output("GIF: the screen or the images claim more pixels than their data can hold\n");
        return nullptr;
    }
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
        const int32_t sw = gif->SWidth, sh = gif->SHeight;
        const GifImageDesc& d = image.ImageDesc;
        // The part of the screen made: [x0, x1) x [y0, y1).
        int32_t x0 = 0, y0 = 0, x1 = sw, y1 = sh;
        if (placed) {
            x0 = std::max(d.Left, 0), y0 = std::max(d.Top, 0);
            x1 = std::min(d.Left + d.Width, sw), y1 = std::min(d.Top + d.Height, sh);
            if (x0 < x1 && y0 < y1) {
                x0 = std::max(x0 - 1, 0), y0 = std::max(y0 - 1, 0);
                x1 = std::min(x1 + 1, sw), y1 = std::min(y1 + 1, sh);
            } else {
                x0 = y0 = 0, x1 = y1 = 1;  // no image on the screen: one clear pixel stands for it
            }
        }
        const int32_t w = x1 - x0, h = y1 - y0;
        const bool drawable = map != nullptr && image.RasterBits != nullptr;
        if (drawable && !Image_BlockCanBeHad(uint64_t(w) * h * 4)) {
            dbg_csol->Output("GIF: no memory for %d x %d pixels\n", w, h);
        } else if (drawable) {
            pixels = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(size_t(w) * h * 4));
            for (int32_t y = 0; y < d.Height; ++y) {
                const int32_t ty = d.Top + y;
                if (ty < y0 || ty >= y1) continue;
                for (int32_t x = 0; x < d.Width; ++x) {
                    const int32_t tx = d.Left + x;
                    if (tx < x0 || tx >= x1) continue;
                    const int index = image.RasterBits[size_t(y) * d.Width + x];
                    uint8_t* p = pixels + (size_t(ty - y0) * w + size_t(tx - x0)) * 4;
                    if (index < map->ColorCount) {
                        p[0] = map->Colors[index].Blue;
                        p[1] = map->Colors[index].Green;
                        p[2] = map->Colors[index].Red;
                    }
                    p[3] = index == transparent ? 0 : 0xFF;
                }
            }
            out->width = w, out->height = h, out->left = x0, out->top = y0;
            out->screenWidth = sw, out->screenHeight = sh;
            out->paidPixels = kGIFMostPixelsPerByte * GIFClaimsOf(file, size).data + kGIFFreePixels;
        }
    }
    DGifCloseFile(gif, &error);
    return pixels;
}

}  // namespace

uint8_t* GIF_DecodeMemory(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height) {
    PlacedImage whole;
    uint8_t* pixels = DecodeGIF(file, size, false, &whole);
    *width = pixels != nullptr ? whole.width : -1;
    *height = pixels != nullptr ? whole.height : -1;
    return pixels;
}

uint8_t* Image_DecodePlaced(const uint8_t* file, uint32_t size, PlacedImage* out) {
    *out = PlacedImage{};
    if (file != nullptr && size >= 4 && std::memcmp(file, "GIF8", 4) == 0) {
        uint8_t* pixels = DecodeGIF(file, size, true, out);
        if (pixels == nullptr) *out = PlacedImage{};
        return pixels;
    }
    uint8_t* pixels = Image_DecodeAny(file, size, &out->width, &out->height);
    if (pixels == nullptr) return nullptr;
    out->screenWidth = out->width;
    out->screenHeight = out->height;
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
    const std::string full = fileName;
    const size_t slash = full.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    bool given = false;
    return Platform_WriteFileUnder(
        folder.c_str(), name.c_str(),
        [&](const void** piece, size_t* size) {
            *piece = bytes.data();
            *size = given ? 0 : bytes.size();
            given = true;
            return true;
        },
        int64_t(bytes.size()));
}

bool PNG_SaveToSaveArea(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
    std::vector<uint8_t> bytes;
    return name != nullptr && PNG_EncodeMemory(pixels, width, height, bytes) &&
           SaveFile_WriteFile(name, bytes.data(), bytes.size());
}

uint64_t Image_UnpaidBytes(const uint8_t* file, uint32_t size) {
    if (file == nullptr || size < 13 || std::memcmp(file, "GIF8", 4) != 0) return 0;
    const GIFClaims c = GIFClaimsOf(file, size);
    const uint64_t paid = kGIFMostPixelsPerByte * c.data + kGIFFreePixels;
    return c.screen > paid ? (c.screen - paid) * 4 : 0;
}

bool Image_ChargeUnpaid(const uint8_t* file, uint32_t size, ImageCharge* charge, uint64_t replacing) {
    const uint64_t unpaid = kImageKeptCopies * Image_UnpaidBytes(file, size);
    return unpaid == 0 ? ImageCharge::Take(0, charge)
                       : ImageCharge_TakeScreen(unpaid, LittleEndian16(file + 6), LittleEndian16(file + 8), charge,
                                                replacing);
}

uint8_t* Image_DecodeHeld(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height, ImageCharge* charge,
                          uint64_t replacing) {
    *width = *height = -1;
    if (!Image_ChargeUnpaid(file, size, charge, replacing)) return nullptr;
    uint8_t* pixels = Image_DecodeAny(file, size, width, height);
    if (pixels == nullptr) charge->Release();
    return pixels;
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
