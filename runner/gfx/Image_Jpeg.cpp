// JPEG files to 32-bit pixels through libjpeg, with what a file may make it
// hold bounded by the entropy-coded bytes of its scans where the coding has a
// floor a block (Huffman's), and its walk by the passes encoders' scripts take.
#include "gfx/Image_Decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/Image_Claims.h"

namespace {

struct JPEGError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// A damaged JPEG is reported and refused rather than ending the process; so is any block the library
// cannot have (its allocation failures come here too).
void JPEGErrorExit(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    dbg_csol->Output("JPEG: %s\n", text);
    std::longjmp(reinterpret_cast<JPEGError*>(info->err)->jump, 1);
}
void JPEGSilent(j_common_ptr, int) {}

// What a file's data can make. A Huffman-coded file codes every block of every component in some scan
// with one bit at least (a progressive file's first DC scan; a sequential one codes a DC and an end of
// block, two bits), so a complete file holds no more than 8 blocks a byte of its scans' data (4 when
// sequential). The library makes up every block a cut-off or scan-less file lacks, and keeps a
// progressive (or multi-scan) file's coefficients whole, 128 bytes a block: a frame claiming more
// blocks than its scans can carry is refused before the library or the pixels take a block of that
// size. Comments, application segments and tables carry no blocks and pay for none.
// An arithmetic-coded scan has no such floor: its coder codes a decision of the likelier value, once
// sure of it, by narrowing its interval without a bit of output, and the encoder leaves out the zero
// bytes that end a scan (the decoder reads zeros past the data). A picture of one colour, or ending in
// one, is a few bytes at any size (4096 x 4096 is three bytes of scan data). Its data bounds nothing:
// such a frame may claim up to the side limit, and what bounds it is the side limit, a pixel block or
// a plane of the library's that the system cannot give (a refusal), and the cap of Image_Claims.
constexpr uint64_t kJPEGProgressiveBlocksPerByte = 8;
constexpr uint64_t kJPEGSequentialBlocksPerByte = 4;
constexpr uint64_t kJPEGFreeBlocks = 4096;  // 256 x 256 pixels of four full components

// The scans' walk: a progressive scan passes over every block of its components, however few bytes
// it takes (an end-of-band run skips 32767 blocks in a few bits; an arithmetic-coded scan of a
// one-colour component is no bytes at all), so a file of many cheap scans makes the library walk the
// image once a scan. The scripts encoders write take up to about a hundred scans (one a coefficient of
// each component, refinements besides): the blocks the scans walk, all together, may be the image's
// blocks 128 times, up to 2^28 blocks (some seconds' work: a 97-scan script over 8192 x 8192 walks
// about 10^8), more only as the scans' data pays for it; past that the decode is stopped. A file of n
// bytes then costs O(n) time beside that fixed most.
constexpr uint64_t kJPEGFreePasses = 128;
constexpr uint64_t kJPEGMostFreePassesWalk = uint64_t(1) << 28;
constexpr uint64_t kJPEGWalkPerByte = 32;
constexpr uint64_t kJPEGFreeWalk = 64 * kJPEGFreeBlocks;

// What the library may set aside besides the coefficients: its rows and tables, a few MB at the widest.
constexpr uint64_t kJPEGLibraryRows = uint64_t(32) << 20;

uint32_t JPEGBigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// The entropy-coded bytes of the scans the library reads, its marker walk followed: from the start
// of image, segments by their lengths (bytes between segments passed over), each scan's data up to
// the next marker that is not a restart (a stuffed 0xFF 0x00 is one byte of data), to the end of the
// image (past the end of a stream of tables alone, which the decoder reads before the image's own).
// A sequential file whose first scan holds every component is read as one scan: later scans count for
// nothing, as the library never decodes them.
uint64_t JPEGScanBytes(const uint8_t* file, uint32_t size) {
    uint64_t data = 0;
    uint32_t at = 2;
    bool progressive = false, first = true, framed = false;
    uint32_t frameComponents = 0;
    while (at < size) {
        while (at < size && file[at] != 0xFF) ++at;
        while (at < size && file[at] == 0xFF) ++at;
        if (at >= size) break;
        const uint8_t marker = file[at++];
        // A stream of tables alone ends before the image's own stream starts (the reader reads on).
        if (marker == 0xD9 && framed) break;
        if (marker == 0xD9) continue;
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (size - at < 2) break;
        const uint32_t length = JPEGBigEndian16(file + at);
        if (length < 2 || length > size - at) break;
        const uint8_t* segment = file + at + 2;
        at += length;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            framed = true;
            progressive = (marker & 3) == 2;
            frameComponents = length >= 8 ? segment[5] : 0;
        }
        if (marker != 0xDA) continue;
        const uint32_t scanComponents = length >= 3 ? segment[0] : 0;
        while (at < size) {
            const void* found = std::memchr(file + at, 0xFF, size - at);
            const uint32_t ff = found != nullptr ? uint32_t(static_cast<const uint8_t*>(found) - file) : size;
            data += ff - at;
            at = ff;
            if (at >= size) break;
            uint32_t next = at + 1;
            while (next < size && file[next] == 0xFF) ++next;
            if (next >= size) {
                at = next;
                break;
            }
            if (file[next] == 0x00) {
                ++data;
                at = next + 1;
            } else if (file[next] >= 0xD0 && file[next] <= 0xD7) {
                at = next + 1;
            } else {
                at = next - 1;  // the next marker's 0xFF, which the outer walk reads
                break;
            }
        }
        if (first && !progressive && scanComponents == frameComponents) break;
        first = false;
    }
    return data;
}

thread_local uint64_t t_LastScanWalk = 0;

// The progress monitor: called before each row of each scan the library reads; a new scan adds its
// components' blocks to the walk, which is stopped (as a failed decode) once past its budget, before
// that scan's first row.
struct JPEGWatch {
    jpeg_progress_mgr progress;  // first: the library hands back this address
    JPEGError* error = nullptr;
    uint64_t budget = 0;
    uint64_t walked = 0;
    int scan = 0;
};

void JPEGWatchScans(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* watch = reinterpret_cast<JPEGWatch*>(info->progress);
    if (info->input_scan_number == watch->scan) return;
    watch->scan = info->input_scan_number;
    uint64_t blocks = 0;
    for (int i = 0; i < info->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
        if (info->cur_comp_info[i] != nullptr)
            blocks += uint64_t(info->cur_comp_info[i]->width_in_blocks) * info->cur_comp_info[i]->height_in_blocks;
    if (watch->walked + blocks > watch->budget) {
        dbg_csol->Output("JPEG: scan %d would walk the image more often than its data pays for\n", watch->scan);
        std::longjmp(watch->error->jump, 1);
    }
    watch->walked += blocks;
    t_LastScanWalk = watch->walked;
}

}  // namespace

uint64_t JPEG_LastScanWalk() { return t_LastScanWalk; }

uint8_t* JPEG_DecodeMemory(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height) {
    *width = *height = -1;
    t_LastScanWalk = 0;
    if (file == nullptr || size == 0) return nullptr;
    jpeg_decompress_struct info{};
    JPEGError error{};
    JPEGWatch watch{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JPEGErrorExit;
    error.manager.emit_message = JPEGSilent;
    watch.progress.progress_monitor = JPEGWatchScans;
    watch.error = &error;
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
    if (header != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // The frame's blocks, and the coefficients the library keeps whole when the file has more than one
    // scan (padded to whole units of each component's sampling, as it sets them aside).
    uint64_t blocks = 0, planeBytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& k = info.comp_info[c];
        const uint64_t h = k.h_samp_factor > 0 ? k.h_samp_factor : 1, v = k.v_samp_factor > 0 ? k.v_samp_factor : 1;
        blocks += uint64_t(k.width_in_blocks) * k.height_in_blocks;
        planeBytes += (k.width_in_blocks + h - 1) / h * h * ((k.height_in_blocks + v - 1) / v * v) * 128;
    }
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components) planeBytes = 0;
    const uint64_t scanBytes = JPEGScanBytes(file, size);
    const uint64_t perByte = info.progressive_mode ? kJPEGProgressiveBlocksPerByte : kJPEGSequentialBlocksPerByte;
    const uint64_t pixelBytes = uint64_t{info.image_width} * info.image_height * 4;
    const bool sidesFit = info.image_width >= 1 && info.image_height >= 1 &&
                          info.image_width <= uint32_t(kImageMaxSide) && info.image_height <= uint32_t(kImageMaxSide);
    const bool dataCarries = info.arith_code || blocks <= perByte * scanBytes + kJPEGFreeBlocks;
    if (!sidesFit || !dataCarries ||
        !Image_HoldingFits(pixelBytes + planeBytes + uint64_t{info.image_width} * info.num_components, size)) {
        dbg_csol->Output("JPEG: image of %u x %u refused: its scans' %llu bytes cannot hold it\n", info.image_width,
                         info.image_height, static_cast<unsigned long long>(scanBytes));
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    watch.budget = std::min(kJPEGFreePasses * blocks, kJPEGMostFreePassesWalk) + kJPEGWalkPerByte * scanBytes +
                   kJPEGFreeWalk;
    info.progress = &watch.progress;
    // Nothing past what the claim was weighed for: a plane set aside beyond it fails as the file's error.
    info.mem->max_memory_to_use = long(planeBytes + kJPEGLibraryRows);
    jpeg_start_decompress(&info);
    const uint32_t w = info.output_width, h = info.output_height;
    const int components = info.output_components;
    if (!Image_BlockCanBeHad(uint64_t{w} * h * 4)) {
        dbg_csol->Output("JPEG: no memory for %u x %u pixels\n", w, h);
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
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
