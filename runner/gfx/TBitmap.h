// Bitmaps of any pixel layout held as a Windows BMP image in one memory block,
// and a source of bitmaps made from decoded 32-bit pixels.
//
// The block holds the bytes of a BMP file from its third byte on (the "BM"
// magic is not kept), so every file offset is 2 less in the block: the file
// size at 0, the data offset at 8, the 40-byte info header at 12 (width at 16,
// height at 20, planes at 24, bits per pixel at 26, compression at 28). The
// pixels start at block + data offset - 2; blocks made here keep them 52
// bytes in (data offset 54) with no palette, rows top first, no padding.
#pragma once

#include <cstdint>

class ByteStream;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void LoadFromStream(ByteStream* stream) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetPixelFormat(int32_t code) = 0;
    virtual int32_t GetPixelFormat() const = 0;
    // Makes the block when there is none; the address and pitch of the row;
    // answers the pixel start.
    virtual void* Lock(int32_t row, uint8_t** rowAddress, int32_t* pitch) = 0;
    virtual void Unlock(void* locked) = 0;
    virtual void Assign(const IBitmap& other) = 0;
    virtual void FreePixels() = 0;
    virtual uint32_t GetFlags() const = 0;
    // Takes over a block in the layout described above.
    virtual void AttachPixels(uint8_t* block, uint32_t blockSize) = 0;
};

// Pixel-format codes: 1 (1 bit), 2 (4 bits), 3 (8 bits), 4 (15 bits),
// 5 (16 bits), 6 (24 bits: blue, green, red), 7 (32 bits: blue, green, red, alpha).
int32_t Bitmap_PitchOf(int32_t format, int32_t width);
int32_t Bitmap_FormatOfBits(int32_t bits);

class TBitmap : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // Reads a BMP file from the stream; a stream that is empty from its
    // position, or that is not a BMP file, leaves the bitmap empty. Damaged
    // files (sizes or offsets outside the file) are refused with a line on the
    // debug console.
    void LoadFromStream(ByteStream* stream) override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return width_; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return height_; }
    void SetPixelFormat(int32_t code) override;
    int32_t GetPixelFormat() const override { return format_; }
    void* Lock(int32_t row, uint8_t** rowAddress, int32_t* pitch) override;
    void Unlock(void*) override {}
    void Assign(const IBitmap& other) override;
    void FreePixels() override;
    uint32_t GetFlags() const override { return 0; }
    void AttachPixels(uint8_t* block, uint32_t blockSize) override;

    int32_t Pitch() const { return pitch_; }
    const uint8_t* Block() const { return block_; }
    uint32_t BlockSize() const { return blockSize_; }
    const uint8_t* Pixels() const { return pixels_; }
    int32_t Changes() const { return changes_; }

private:
    void Recompute() { pitch_ = Bitmap_PitchOf(format_, width_); }
    // Takes width, height and format from the block's header; false when the
    // header or the pixels it names lie outside the block.
    bool ReadHeader();

    uint8_t* block_ = nullptr;
    uint8_t* pixels_ = nullptr;
    uint32_t blockSize_ = 0;
    int32_t format_ = 7;
    int32_t width_ = 0, height_ = 0;
    int32_t pitch_ = 0;
    int32_t changes_ = -1;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool HasError() const = 0;
    virtual int32_t GetCount() const = 0;
    // A new bitmap the caller deletes; nullptr for an index not below the count.
    virtual IBitmap* GetBitmap(int32_t index) const = 0;
};

class BitmapLoader : public IBitmapLoader {
public:
    // Copies width x height 32-bit pixels into a block of its own.
    BitmapLoader(const uint8_t* pixels, int32_t width, int32_t height);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool HasError() const override { return block_ == nullptr; }
    int32_t GetCount() const override { return block_ ? 1 : 0; }
    IBitmap* GetBitmap(int32_t index) const override;

private:
    uint8_t* block_ = nullptr;
    uint32_t blockSize_ = 0;
};

BitmapLoader* BitmapLoader_Create(const uint8_t* pixels, int32_t width, int32_t height);
TBitmap* TBitmap_Create();
