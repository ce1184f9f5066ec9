/*
 * Keeps a bitmap as one memory block laid out like a BMP file without its two magic bytes, and
 * moves pixels into and out of such blocks. Loading from a stream checks the file and rewrites it
 * as unpadded rows, top first, with 8-bit palette images turned into 32-bit ones. The setters
 * change only fields and pitch; Lock later compares the block with them and makes one when there
 * is none or it is too small. BitmapLoader keeps one block and hands out bitmaps over copies of
 * it. The object holding a block releases it through MemoryManager, so a block given to
 * AttachPixels must come from the same allocator.
 */
#include "gfx/TBitmap.h"

#include <cstring>

#include "core/ByteStream.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/Image_Decode.h"

namespace {

constexpr uint32_t kHeaderBytes = 52;  // the file header less "BM", and the 40-byte info header
constexpr uint32_t kBuiltDataOffset = kHeaderBytes + 2;

// Copied byte by byte because a header inside a stream can start at any address. The value is read
// in the machine's own byte order, which fits BMP's little-endian fields only on little-endian
// hardware.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t U16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

uint8_t* NewBlock(size_t bytes) { return static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(bytes)); }

// The header of a block made here: pixels 52 bytes in, rows top first.
void WriteBuiltHeader(uint8_t* block, uint32_t blockSize, int32_t width, int32_t height, int32_t bits) {
    // The size field counts the two magic bytes the block lacks. Bytes 4 to 7 and those from 28 on
    // are not written, so LoadFromStream, which copies the file's header in first, has to clear
    // the compression field itself.
    PutU32(block + 0, blockSize + 2);
    PutU32(block + 8, kBuiltDataOffset);
    PutU32(block + 12, 40);
    PutU32(block + 16, static_cast<uint32_t>(width));
    PutU32(block + 20, static_cast<uint32_t>(height));
    PutU16(block + 24, 1);
    PutU16(block + 26, static_cast<uint16_t>(bits));
}

// Entry 0 only fills the table's start. A code outside 1 to 7 counts as 32 bits, in step with the
// default of Bitmap_PitchOf, so header and pitch agree.
int32_t BitsOfFormat(int32_t format) {
    static constexpr int32_t kBits[] = {32, 1, 4, 8, 15, 16, 24, 32};
    return format >= 1 && format <= 7 ? kBits[format] : 32;
}

// Answers false so that a check can report and give up in one return statement.
bool Refuse(const char* why) {
    dbg_csol->Output("BMP image refused: %s\n", why);
    return false;
}

}  // namespace

// Bytes in a row without padding: 10 pixels take 30 bytes in format 6 and 40 in format 7.
int32_t Bitmap_PitchOf(int32_t format, int32_t width) {
    switch (format) {
    case 1: return width / 8;
    case 2: return width / 2;
    case 3: return width;
    case 4:
    case 5: return 2 * width;
    case 6: return 3 * width;
    default: return 4 * width;
    }
}

// An unknown count becomes format 7, so a caller that must refuse such counts has to test them
// first, as LoadFromStream does.
int32_t Bitmap_FormatOfBits(int32_t bits) {
    switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
    }
}

TBitmap* TBitmap_Create() { return new TBitmap(); }

TBitmap::~TBitmap() {
    ++changes_;
    MemoryManager::Free(block_);
}

// An existing block keeps its bytes and header here; pixels written under the old pitch are not
// rearranged.
void TBitmap::SetWidth(int32_t width) {
    width_ = width;
    ++changes_;
    Recompute();
}

void TBitmap::SetHeight(int32_t height) {
    height_ = height;
    ++changes_;
    Recompute();
}

void TBitmap::SetPixelFormat(int32_t code) {
    format_ = code;
    ++changes_;
    Recompute();
}

void TBitmap::FreePixels() {
    MemoryManager::Free(block_);
    block_ = pixels_ = nullptr;
    blockSize_ = 0;
    ++changes_;
}

// A row outside the height gives a null row address, yet the pixel start is still returned. When
// no memory can be had, both outputs are cleared and the answer is nullptr.
void* TBitmap::Lock(int32_t row, uint8_t** rowAddress, int32_t* pitch) {
    const int32_t width = width_ > 0 ? width_ : 0, height = height_ > 0 ? height_ : 0;
    const size_t needed = size_t(pitch_ > 0 ? pitch_ : 0) * size_t(height);
    // A block too small for the size set since it was made is made again.
    if (block_ != nullptr && (pixels_ < block_ || size_t(pixels_ - block_) + needed > blockSize_)) {
        // The old pixels are dropped, not carried over. A 10 by 10 bitmap of 32 bits has a block
        // of 452 bytes; after SetWidth(20) the rows need 800, and 52 + 800 no longer fits.
        MemoryManager::Free(block_);
        block_ = pixels_ = nullptr;
    }
    if (block_ == nullptr) {
        blockSize_ = static_cast<uint32_t>(needed + kHeaderBytes);
        block_ = NewBlock(blockSize_);
        if (block_ == nullptr) {
            blockSize_ = 0;
            if (rowAddress) *rowAddress = nullptr;
            if (pitch) *pitch = 0;
            return nullptr;
        }
        WriteBuiltHeader(block_, blockSize_, width, height, BitsOfFormat(format_));
        pixels_ = block_ + kHeaderBytes;
    }
    if (rowAddress) *rowAddress = row >= 0 && row < height ? pixels_ + size_t(row) * size_t(pitch_) : nullptr;
    if (pitch) *pitch = pitch_;
    return pixels_;
}

// Every check comes before the first field is set, so a false answer leaves size, format and pixel
// pointer as they were.
bool TBitmap::ReadHeader() {
    if (block_ == nullptr || blockSize_ < kHeaderBytes) return false;
    const uint32_t dataOffset = U32(block_ + 8);
    const int32_t width = static_cast<int32_t>(U32(block_ + 16)), height = static_cast<int32_t>(U32(block_ + 20));
    const int32_t format = Bitmap_FormatOfBits(U16(block_ + 26));
    // The offset counts from the start of the file, so a value below 2 would wrap round in the
    // subtraction.
    if (dataOffset < 2 || dataOffset - 2 > blockSize_ || width < 0 || height < 0 || width > kImageMaxSide ||
        height > kImageMaxSide)
        return false;
    const uint64_t bytes = uint64_t(Bitmap_PitchOf(format, width)) * uint64_t(height);
    // For 2 by 2 pixels of 32 bits the sum is 52 + 16, so the block needs at least 68 bytes.
    if (dataOffset - 2 + bytes > blockSize_) return false;
    width_ = width;
    height_ = height;
    format_ = format;
    pixels_ = block_ + (dataOffset - 2);
    Recompute();
    return true;
}

void TBitmap::Assign(const IBitmap& other) {
    MemoryManager::Free(block_);
    block_ = pixels_ = nullptr;
    blockSize_ = 0;
    width_ = other.GetWidth();
    height_ = other.GetHeight();
    Recompute();
    const auto* source = dynamic_cast<const TBitmap*>(&other);
    if (source == nullptr || source->block_ == nullptr) return;
    block_ = NewBlock(source->blockSize_);
    if (block_ == nullptr) return;
    std::memcpy(block_, source->block_, source->blockSize_);
    blockSize_ = source->blockSize_;
    // On success size and format are those of the copied header, replacing the size taken above.
    if (!ReadHeader()) {
        // Not a block of this layout: the other's fields stand.
        format_ = source->format_;
        pitch_ = source->pitch_;
        // The source's pointer refers to its own block, so only its distance from the start is
        // carried over.
        pixels_ = block_ + (source->pixels_ - source->block_);
    }
    ++changes_;
}

// Ownership passes at once, even when the block is refused: it is then freed here and the bitmap
// is left empty at size 0 by 0. Only 32-bit blocks are accepted.
void TBitmap::AttachPixels(uint8_t* block, uint32_t blockSize) {
    MemoryManager::Free(block_);
    block_ = block;
    blockSize_ = blockSize;
    if (!ReadHeader() || format_ != 7) {
        MemoryManager::Free(block_);
        block_ = pixels_ = nullptr;
        blockSize_ = 0;
        width_ = height_ = 0;
    }
    format_ = 7;
    Recompute();
}

void TBitmap::LoadFromStream(ByteStream* stream) {
    MemoryManager::Free(block_);
    block_ = pixels_ = nullptr;
    blockSize_ = 0;
    if (stream == nullptr || stream->Position() >= stream->Size() || stream->Size() - stream->Position() < 2) return;
    const uint8_t* file = stream->Data() + stream->Position();
    const uint64_t fileSize = uint64_t(stream->Size() - stream->Position());
    if (U16(file) != 0x4D42) return;
    // Once the magic is found the rest of the stream counts as the image, so the position goes to
    // the end even if the file is then refused. Without the magic the position stays.
    stream->SetPosition(stream->Size());
    // Everything is checked against the file before a byte of pixels is placed.
    auto load = [&]() -> bool {
        if (fileSize < 2 + kHeaderBytes) return Refuse("the header is cut short");
        const uint8_t* h = file + 2;  // block offsets from here on
        const uint32_t dataOffset = U32(h + 8), infoSize = U32(h + 12), compression = U32(h + 28);
        const int32_t width = static_cast<int32_t>(U32(h + 16)), rawHeight = static_cast<int32_t>(U32(h + 20));
        const int32_t bits = U16(h + 26);
        if (infoSize < 40 || uint64_t(12) + infoSize > fileSize - 2) return Refuse("the info header is damaged");
        // The lower limit on the height also keeps the negation below from overflowing.
        if (width < 1 || rawHeight == 0 || width > kImageMaxSide || rawHeight > kImageMaxSide ||
            rawHeight < -kImageMaxSide)
            return Refuse("the size is out of range");
        if (compression != 0 && !(compression == 3 && bits == 32)) return Refuse("compressed pixels");
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return Refuse("unknown bit count");
        const bool bottomUp = rawHeight > 0;
        const int32_t height = bottomUp ? rawHeight : -rawHeight;
        // Rows in the file are padded to four bytes.
        const uint64_t stride = (uint64_t(bits) * uint64_t(width) + 31) / 32 * 4;
        if (dataOffset < 2 + kHeaderBytes || uint64_t(dataOffset) + stride * uint64_t(height) > fileSize)
            return Refuse("the pixels lie outside the file");
        const uint8_t* rows = file + dataOffset;
        // Palette pixels are stored as colours, so the block needs no palette.
        const int32_t format = bits == 8 ? 7 : Bitmap_FormatOfBits(bits);
        const int32_t pitch = Bitmap_PitchOf(format, width);
        const uint32_t size = static_cast<uint32_t>(kHeaderBytes + uint64_t(pitch) * uint64_t(height));
        uint8_t* block = NewBlock(size);
        if (block == nullptr) return Refuse("out of memory");
        std::memcpy(block, h, kHeaderBytes);
        WriteBuiltHeader(block, size, width, height, bits == 8 ? 32 : bits);
        PutU32(block + 28, 0);
        const uint8_t* palette = h + 12 + infoSize;
        // Signed, because the pixel offset may point into the info header, which leaves no
        // entries. Offset 1078 with a 40-byte info header leaves 1024 bytes, or 256 entries.
        const int64_t paletteBytes = int64_t{dataOffset} - 2 - 12 - int64_t{infoSize};
        const int64_t paletteEntries = paletteBytes > 0 ? paletteBytes / 4 : 0;
        for (int32_t y = 0; y < height; ++y) {
            // In a bottom-up file the first row stored is the lowest, so output row 0 reads file
            // row height - 1.
            const uint8_t* in = rows + uint64_t(bottomUp ? height - 1 - y : y) * stride;
            uint8_t* out = block + kHeaderBytes + size_t(y) * size_t(pitch);
            if (bits != 8) {
                // Copying only the pitch drops the padding: three 24-bit pixels fill 9 bytes of a
                // 12-byte file row.
                std::memcpy(out, in, size_t(pitch) < stride ? size_t(pitch) : stride);
                continue;
            }
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t n = in[x];
                if (n >= paletteEntries) {
                    MemoryManager::Free(block);
                    return Refuse("a pixel names a colour past the palette");
                }
                const uint8_t* e = palette + size_t(n) * 4;
                // An entry holds blue, green, red and a reserved byte, which is replaced by full
                // alpha: 10 20 30 in hex becomes 0xFF302010.
                const uint32_t word = 0xFF000000u | uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
                std::memcpy(out + size_t(x) * 4, &word, 4);
            }
        }
        // The members are set only now, so a refused file leaves no block behind.
        block_ = block;
        blockSize_ = size;
        pixels_ = block + kHeaderBytes;
        width_ = width;
        height_ = height;
        format_ = format;
        Recompute();
        return true;
    };
    load();
}

// Refused arguments or a failed allocation leave the block null, which HasError and a count of 0
// then show.
BitmapLoader::BitmapLoader(const uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width < 0 || height < 0 || width > kImageMaxSide || height > kImageMaxSide) return;
    blockSize_ = static_cast<uint32_t>(kHeaderBytes + size_t(width) * size_t(height) * 4);
    block_ = NewBlock(blockSize_);
    if (block_ == nullptr) return;
    WriteBuiltHeader(block_, blockSize_, width, height, 32);
    std::memcpy(block_ + kHeaderBytes, pixels, blockSize_ - kHeaderBytes);
}

BitmapLoader::~BitmapLoader() { MemoryManager::Free(block_); }

// Each bitmap gets its own copy, which AttachPixels takes over, so it can be changed or outlive
// the loader.
IBitmap* BitmapLoader::GetBitmap(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    uint8_t* copy = NewBlock(blockSize_);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, block_, blockSize_);
    auto* bitmap = new TBitmap();
    bitmap->AttachPixels(copy, blockSize_);
    return bitmap;
}

BitmapLoader* BitmapLoader_Create(const uint8_t* pixels, int32_t width, int32_t height) {
    return new BitmapLoader(pixels, width, height);
}
