// The working 32-bit image: pixels are words 0xAARRGGBB (bytes blue, green,
// red, alpha in memory), rows from the top, no padding, straight alpha. Sprite
// and background frames made at run time are these; texture pages are made
// from their pixels and PNG files from their TBitmap form.
//
// A bitmap may stand for a larger picture that is clear (0) but for its pixels: a small frame on a
// GIF's large screen keeps only its pixels and their place on the screen, as the game file's pages keep
// trimmed pictures. Its width and height are its pixels'; the operations below that speak of the
// picture (bounds, the transparent colour, alpha, resizing, frames cut from it) take it whole.
#pragma once

#include <cstdint>
#include <utility>

#include "gfx/Image_Budget.h"

class IBitmap;
class TBitmap;

struct OpaqueBounds {
    int32_t left, top, right, bottom;
};

class CBitmap32 {
public:
    CBitmap32() = default;  // not valid: no image
    CBitmap32(const CBitmap32& other);
    CBitmap32& operator=(const CBitmap32&) = delete;
    virtual ~CBitmap32();

    bool IsValid() const { return valid; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    // The pixels and their byte size.
    const uint32_t* GetData(int32_t* byteSize) const;
    uint32_t* Pixels() { return pixels; }

    void CopyFrom(const CBitmap32& other);

    // The picture these pixels are part of: placed at (PlaceX, PlaceY) on a screen of ScreenWidth x
    // ScreenHeight (their own place and size unless placed).
    void Place(int32_t x, int32_t y, int32_t screenWidth, int32_t screenHeight);
    bool IsPlaced() const { return screenW != width || screenH != height; }
    int32_t PlaceX() const { return placeX; }
    int32_t PlaceY() const { return placeY; }
    int32_t ScreenWidth() const { return screenW; }
    int32_t ScreenHeight() const { return screenH; }
    // The picture's pixel at (x, y) of its screen: 0 outside the pixels held.
    uint32_t ScreenPixel(int32_t x, int32_t y) const;
    // The pixels of the picture that its file's data paid for (its own size unless told otherwise);
    // what a copy made whole or resized holds past them is taken from the budget.
    void SetPaidPixels(uint64_t pixels) { paidPixels = pixels; }
    uint64_t PaidPixels() const { return paidPixels; }
    // What the pixels would number after Resize to newWidth x newHeight.
    uint64_t ResizedPixels(int32_t newWidth, int32_t newHeight) const;
    // Every fully transparent pixel lowers the alpha of its 3 x 3 block by 0x20.
    void SmoothEdges();
    // Fully transparent pixels take the colour of an opaque neighbour (left,
    // right, above, below); their alpha stays 0.
    void BleedColour();
    // The colour of the bottom-left pixel becomes transparent, then colours bleed.
    void FixTransparentColour();
    // Alpha := min(alpha, grey level of the other image) where both have pixels.
    void SetAlphaFrom(const CBitmap32& other);
    // Nearest-neighbour resize of the picture; a placed one stays placed, its pixels those of the new
    // screen that come from its own (with a clear column and row around them).
    void Resize(int32_t newWidth, int32_t newHeight);
    // The bounds on the screen of the pixels whose alpha is not 0 ({screen width - 1, screen height - 1,
    // 0, 0} when there is none; {0, 0, 0, 0} for an empty image).
    OpaqueBounds GetOpaqueBounds() const;
    // A 32-bit TBitmap whose pixel bytes run red, green, blue, alpha (for PNG
    // writing); nullptr for a bitmap that is not valid.
    TBitmap* ToTBitmap() const;

    // Takes over pixels of width x height made with new[] (a picture of their own size, not placed).
    void Adopt(uint32_t* newPixels, int32_t newWidth, int32_t newHeight);

    // The budget's bytes the picture these pixels came from did not pay for: kept while the bitmap
    // lives (a resize keeps them), taken again by a copy.
    void HoldCharge(ImageCharge held) { charge = std::move(held); }
    uint64_t ChargedBytes() const { return charge.Bytes(); }

private:
    void Release();

    bool valid = false;
    int32_t width = 0, height = 0;
    int32_t byteSize = 0;
    uint32_t* pixels = nullptr;
    int32_t placeX = 0, placeY = 0, screenW = 0, screenH = 0;
    uint64_t paidPixels = 0;
    ImageCharge charge;
};

inline void CBitmap32_BleedColour(CBitmap32* bitmap) {
    if (bitmap != nullptr) bitmap->BleedColour();
}

// New bitmaps the caller deletes (never nullptr; not valid when the source
// cannot give an image). A frame of a placed picture keeps only the pixels it takes of it.
CBitmap32* CBitmap32_ConstructFrame(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
// The picture whole, not placed: a copy for one that is not placed; for a placed one the clear screen
// made, the bytes of it that no data paid for (twice, as kept pictures count them) held by the new
// bitmap, which is not valid, with the budget's line, when the budget cannot give them.
CBitmap32* CBitmap32_ConstructWhole(const CBitmap32& source);
CBitmap32* CBitmap32_ConstructFilled(int32_t width, int32_t height, uint32_t colour);
// 24- and 32-bit bitmaps, every pixel opaque.
CBitmap32* CBitmap32_ConstructFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
// 32-bit bitmaps with their alpha kept.
CBitmap32* CBitmap32_ConstructFromImage(IBitmap* bitmap, bool removeBackground, bool smooth);
CBitmap32* CBitmap32_ConstructFromTBitmap(TBitmap* bitmap, bool removeBackground, bool smooth);
CBitmap32* CBitmap32_ConstructStrip(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
// Kinds: 0 horizontal, 1 vertical, 2 rectangle, 3 ellipse, 4 double
// horizontal, 5 double vertical; any other kind gives a black image.
CBitmap32* CBitmap32_ConstructGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2,
                                       int32_t kind);

// Per channel (bits 0-7, 8-15, 16-23) a x (1 - t) + b x t, rounded half to
// even; top byte 0.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, double t);
