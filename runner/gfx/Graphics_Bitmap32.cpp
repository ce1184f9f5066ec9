/*
 * Makes, cuts, resizes and recolours 32-bit images held in memory. The CBitmap32_Construct
 * functions fill a fresh buffer from NewPixels and hand it to Adopt, the one place where a new
 * buffer, its size and its default placement are set together; Place may then set the pixels
 * within a larger clear screen. Operations on the whole picture go through ScreenPixel or add the
 * placement, while the per-pixel edits walk just the pixels held. Failure shows as a bitmap that
 * is not valid, so the methods test that before touching pixels. Paid pixels and the charge travel
 * beside the pixels for the image budget.
 */
#include "gfx/Graphics_Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/MemoryManager.h"
#include "core/Number_Checked.h"
#include "gfx/Image_Decode.h"
#include "gfx/TBitmap.h"

namespace {

uint32_t* NewPixels(int32_t width, int32_t height) {
    MemoryFailureThrowScope failureIsAnAnswer;  // nullptr, as the nothrow form promises
    // The trailing parentheses zero the memory. Resize and CBitmap32_ConstructWhole rely on it:
    // what they do not write must read as clear.
    return new (std::nothrow) uint32_t[size_t(width) * size_t(height)]();
}

// Call this before NewPixels: a negative side would turn into a huge size_t there.
bool SizeAllowed(int32_t width, int32_t height) {
    return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide;
}

// The flags of the bitmap constructors: background removal, then smoothing
// only with it.
void ApplyFlags(CBitmap32* bitmap, bool removeBackground, bool smooth) {
    // Smoothing works outwards from pixels of alpha 0, so the background has to be made
    // transparent first.
    if (!removeBackground) return;
    bitmap->FixTransparentColour();
    if (smooth) bitmap->SmoothEdges();
}

// Rows of a 24- or 32-bit bitmap as pixel words; keepAlpha takes the fourth
// byte of 32-bit pixels, otherwise every pixel is opaque.
CBitmap32* FromRows(IBitmap* source, bool keepAlpha) {
    auto* result = new CBitmap32();
    if (source == nullptr) return result;
    const int32_t format = source->GetPixelFormat();
    // Format 7 has four bytes a pixel and format 6 three. A 24-bit source has no alpha to keep, so
    // with keepAlpha it gives a bitmap that is not valid.
    if (format != 7 && (keepAlpha || format != 6)) return result;
    const int32_t width = source->GetWidth(), height = source->GetHeight();
    if (!SizeAllowed(width, height)) return result;
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    void* lock = source->Lock(0, &row, &pitch);
    uint32_t* pixels = NewPixels(width, height);
    if (lock == nullptr || row == nullptr || pixels == nullptr) {
        delete[] pixels;
        source->Unlock(lock);
        return result;
    }
    const int32_t bytes = format == 7 ? 4 : 3;
    // Rows are stepped by pitch and not by width x bytes, since the source's rows may be padded.
    for (int32_t y = 0; y < height; ++y, row += pitch)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * bytes;
            const uint32_t alpha = keepAlpha ? p[3] : 0xFF;
            pixels[size_t(y) * width + x] = alpha << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
    source->Unlock(lock);
    result->Adopt(pixels, width, height);
    return result;
}

uint8_t Channel(uint32_t colour, int shift) { return static_cast<uint8_t>(colour >> shift); }

// The pixels [first, last) of a nearest-neighbour resize of `from` pixels to `to` whose source lies in
// [begin, end), with one more each side (which comes from outside it) where there is room.
void ResizedSpan(int64_t from, int64_t to, int64_t begin, int64_t end, int32_t* first, int32_t* last) {
    // Pixel i comes from i * from / to (rounded down): it lies in [begin, end) for i from
    // ceil(begin * to / from) up to ceil(end * to / from).
    const int64_t a = (begin * to + from - 1) / from, b = std::min((end * to + from - 1) / from, to);
    *first = int32_t(a < b ? std::max<int64_t>(a - 1, 0) : 0);
    *last = int32_t(a < b ? std::min<int64_t>(b + 1, to) : 0);
}

}  // namespace

uint32_t Colour_Lerp(uint32_t a, uint32_t b, double t) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // For channels 0 and 5 at t 0.5, v is 2.5 and rounds to 2; for 0 and 255 it is 127.5 and
        // rounds to 128.
        const double v = Channel(a, shift) * (1.0 - t) + Channel(b, shift) * t;
        // The mask keeps a value outside 0 to 255, which a t outside 0 to 1 can give, from
        // spilling into the next channel.
        result |= (static_cast<uint32_t>(Real_ToInteger<int64_t>(std::nearbyint(v))) & 0xFFu) << shift;
    }
    return result;
}

CBitmap32::CBitmap32(const CBitmap32& other) { CopyFrom(other); }

CBitmap32::~CBitmap32() { Release(); }

// Frees the pixels but leaves valid and the sizes as they were; the caller must set them straight
// after, as Adopt and CopyFrom do.
void CBitmap32::Release() {
    delete[] pixels;
    pixels = nullptr;
}

// Frees the old pixels first, so newPixels must not be the buffer already held, and anything
// wanted from the old one must be read before the call. A null buffer leaves the bitmap not valid,
// with sizes of 0. Placement and paid pixels are reset, which is why Resize saves and restores the
// latter; the charge is left alone.
void CBitmap32::Adopt(uint32_t* newPixels, int32_t newWidth, int32_t newHeight) {
    Release();
    pixels = newPixels;
    valid = newPixels != nullptr;
    width = valid ? newWidth : 0;
    height = valid ? newHeight : 0;
    byteSize = width * height * 4;
    placeX = placeY = 0;
    screenW = width;
    screenH = height;
    paidPixels = uint64_t(width) * uint64_t(height);
}

void CBitmap32::Place(int32_t x, int32_t y, int32_t screenWidth, int32_t screenHeight) {
    // A placement that would put any held pixel off the screen is ignored, so the pixels always
    // lie wholly inside it. The sums are 64-bit because x + width could overflow 32 bits.
    if (!valid || x < 0 || y < 0 || int64_t{x} + width > screenWidth || int64_t{y} + height > screenHeight) return;
    placeX = x;
    placeY = y;
    screenW = screenWidth;
    screenH = screenHeight;
}

uint32_t CBitmap32::ScreenPixel(int32_t x, int32_t y) const {
    x -= placeX;
    y -= placeY;
    if (!valid || x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[size_t(y) * width + x];
}

// Must follow the same branches as Resize, so that the cost of a resize can be known before it is
// done. Where Resize would change nothing, the answer is the present pixel count.
uint64_t CBitmap32::ResizedPixels(int32_t newWidth, int32_t newHeight) const {
    if (!valid || (newWidth == screenW && newHeight == screenH) || !SizeAllowed(newWidth, newHeight))
        return uint64_t(width) * uint64_t(height);
    if (!IsPlaced()) return uint64_t(newWidth) * uint64_t(newHeight);
    int32_t x0, x1, y0, y1;
    // The span comes out one pixel wider on each side where there is room. A screen of 4 resized
    // to 8 with the held pixel at 1: new pixels 2 and 3 come from it, so the span is 1 up to but
    // not including 5. Shrinking 8 to 2 samples only pixels 0 and 4, so a held pixel at 1 vanishes
    // and the span is empty.
    ResizedSpan(screenW, newWidth, placeX, placeX + width, &x0, &x1);
    ResizedSpan(screenH, newHeight, placeY, placeY + height, &y0, &y1);
    if (x0 >= x1 || y0 >= y1) return 1;
    return uint64_t(x1 - x0) * uint64_t(y1 - y0);
}

const uint32_t* CBitmap32::GetData(int32_t* size) const {
    if (size != nullptr) *size = byteSize;
    return pixels;
}

void CBitmap32::CopyFrom(const CBitmap32& other) {
    // Copying onto itself would free the very pixels about to be read.
    if (&other == this) return;
    Release();
    valid = other.valid;
    width = other.width;
    height = other.height;
    byteSize = other.byteSize;
    placeX = other.placeX;
    placeY = other.placeY;
    screenW = other.screenW;
    screenH = other.screenH;
    paidPixels = other.paidPixels;
    charge = other.charge;
    if (!other.valid || other.pixels == nullptr) return;
    pixels = NewPixels(width, height);
    if (pixels == nullptr) {
        // Without memory the copy keeps the sizes but has no pixels, so callers must go by IsValid
        // and not by the width.
        valid = false;
        return;
    }
    std::memcpy(pixels, other.pixels, size_t(width) * size_t(height) * 4);
}

// Works in place, and a pixel loses 0x20 once for each clear pixel next to it: an opaque one on a
// straight edge touches three and drops from 0xFF to 0x9F. One lowered to exactly 0 counts as
// clear if the scan has yet to reach it, so the scan order affects the result. Positions beyond
// the image's border lower nothing.
void CBitmap32::SmoothEdges() {
    if (!valid) return;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if ((pixels[size_t(y) * width + x] >> 24) != 0) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                    uint32_t& p = pixels[size_t(ny) * width + nx];
                    // Comparing the whole word tests for alpha of at least 0x20, so the
                    // subtraction cannot wrap round. An opaque pixel with eight clear neighbours
                    // stops at 0x1F after seven steps.
                    if (p >= 0x20000000u) p -= 0x20000000u;
                }
        }
}

void CBitmap32::BleedColour() {
    if (!valid) return;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint32_t& p = pixels[size_t(y) * width + x];
            if ((p >> 24) != 0) continue;
            const uint32_t* candidates[4] = {
                x > 0 ? &pixels[size_t(y) * width + x - 1] : nullptr,
                x + 1 < width ? &pixels[size_t(y) * width + x + 1] : nullptr,
                y > 0 ? &pixels[size_t(y - 1) * width + x] : nullptr,
                y + 1 < height ? &pixels[size_t(y + 1) * width + x] : nullptr,
            };
            for (const uint32_t* n : candidates)
                if (n != nullptr && (*n >> 24) != 0) {
                    // Alpha stays 0, so a pixel filled here is never a source for the next one and
                    // colour spreads by one pixel only.
                    p = *n & 0x00FFFFFFu;
                    break;
                }
        }
}

void CBitmap32::FixTransparentColour() {
    if (!valid || width < 1 || height < 1) return;
    // The picture's bottom-left pixel, which a placed bitmap may not hold (then clear).
    const uint32_t key = ScreenPixel(0, screenH - 1) & 0x00FFFFFFu;
    // The key is compared without alpha, and a match loses only its alpha. When the corner lies
    // outside the pixels held, the key is 0, so the black pixels held turn clear. BleedColour then
    // replaces the key colour beside opaque pixels.
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i)
        if ((pixels[i] & 0x00FFFFFFu) == key) pixels[i] &= 0x00FFFFFFu;
    BleedColour();
}

void CBitmap32::SetAlphaFrom(const CBitmap32& other) {
    if (!valid || !other.valid) return;
    // Where both pictures have pixels, on their screens; the clear ones around this one's stay clear.
    const int32_t w = std::min(width, other.screenW - placeX), h = std::min(height, other.screenH - placeY);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Inside the other's screen but outside its held pixels this reads 0, so grey is 0 and
            // the pixel here turns clear.
            const uint32_t o = other.ScreenPixel(placeX + x, placeY + y);
            const uint32_t grey = (Channel(o, 16) + Channel(o, 8) + Channel(o, 0)) / 3u;
            uint32_t& p = pixels[size_t(y) * width + x];
            p = (p & 0x00FFFFFFu) | std::min(p >> 24, grey) << 24;
        }
}

// The new buffer is filled from the old one before Adopt frees it, so a failed allocation leaves
// the bitmap as it was.
void CBitmap32::Resize(int32_t newWidth, int32_t newHeight) {
    if (!valid || (newWidth == screenW && newHeight == screenH) || !SizeAllowed(newWidth, newHeight)) return;
    if (IsPlaced()) {
        int32_t x0, x1, y0, y1;
        ResizedSpan(screenW, newWidth, placeX, placeX + width, &x0, &x1);
        ResizedSpan(screenH, newHeight, placeY, placeY + height, &y0, &y1);
        if (x0 >= x1 || y0 >= y1) x0 = y0 = 0, x1 = y1 = 1;  // nothing of it left: one clear pixel
        const int32_t w = x1 - x0, h = y1 - y0;
        uint32_t* resized = NewPixels(w, h);
        if (resized == nullptr) return;
        for (int32_t y = 0; y < h; ++y) {
            // The position is taken on the whole new screen, y0 included, so a placed picture
            // samples the same source pixels as it would if held whole.
            const auto sy = int32_t(int64_t{screenH} * (y0 + y) / newHeight);
            for (int32_t x = 0; x < w; ++x)
                resized[size_t(y) * w + x] = ScreenPixel(int32_t(int64_t{screenW} * (x0 + x) / newWidth), sy);
        }
        // Adopt would count every new pixel as paid for. Restoring the old figure keeps an
        // enlarged picture from passing as paid by its file's data.
        const uint64_t paid = paidPixels;
        Adopt(resized, w, h);
        paidPixels = paid;
        // Place has to follow Adopt, which resets the placement.
        Place(x0, y0, newWidth, newHeight);
        return;
    }
    uint32_t* resized = NewPixels(newWidth, newHeight);
    if (resized == nullptr) return;
    for (int32_t y = 0; y < newHeight; ++y) {
        const int64_t sy = int64_t{height} * y / newHeight;
        for (int32_t x = 0; x < newWidth; ++x) {
            const int64_t sx = int64_t{width} * x / newWidth;
            if (sx < width && sy < height) resized[size_t(y) * newWidth + x] = pixels[size_t(sy) * width + sx];
        }
    }
    const uint64_t paid = paidPixels;
    Adopt(resized, newWidth, newHeight);
    paidPixels = paid;
}

OpaqueBounds CBitmap32::GetOpaqueBounds() const {
    if (!valid || width < 1 || height < 1) return OpaqueBounds{0, 0, 0, 0};
    // The bounds start inverted so that the first visible pixel sets all four. They are inclusive:
    // a single pixel at (3, 4) gives 3, 4, 3, 4.
    OpaqueBounds b{screenW - 1, screenH - 1, 0, 0};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if ((pixels[size_t(y) * width + x] >> 24) == 0) continue;
            b.left = std::min(b.left, placeX + x);
            b.top = std::min(b.top, placeY + y);
            b.right = std::max(b.right, placeX + x);
            b.bottom = std::max(b.bottom, placeY + y);
        }
    return b;
}

// Writes only the pixels held, without their place on a screen; a placed picture that is wanted
// whole goes through CBitmap32_ConstructWhole first. The caller deletes the result.
TBitmap* CBitmap32::ToTBitmap() const {
    if (!valid) return nullptr;
    auto* bitmap = new TBitmap();
    bitmap->SetPixelFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    void* lock = bitmap->Lock(0, &row, &pitch);
    for (int32_t y = 0; y < height && row != nullptr; ++y, row += pitch)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            uint8_t* out = row + size_t(x) * 4;
            out[0] = Channel(p, 16);
            out[1] = Channel(p, 8);
            out[2] = Channel(p, 0);
            out[3] = Channel(p, 24);
        }
    bitmap->Unlock(lock);
    return bitmap;
}

CBitmap32* CBitmap32_ConstructFrame(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height) {
    auto* result = new CBitmap32();
    if (!source.IsValid() || x < 0 || y < 0 || width < 1 || height < 1 ||
        int64_t{source.ScreenWidth()} < int64_t{x} + width || int64_t{source.ScreenHeight()} < int64_t{y} + height)
        return result;
    if (source.IsPlaced()) {
        // What the frame takes of the pixels held; one clear pixel when it takes none.
        int32_t x0 = std::max(x, source.PlaceX()), y0 = std::max(y, source.PlaceY());
        // Pixels of 5 x 5 held at (10, 10) and a 16 x 16 frame cut at (8, 8) overlap from 10 to 15
        // each way, so the frame keeps 5 x 5 pixels placed at (2, 2).
        int32_t x1 = std::min(x + width, source.PlaceX() + source.GetWidth());
        int32_t y1 = std::min(y + height, source.PlaceY() + source.GetHeight());
        if (x0 >= x1 || y0 >= y1) x0 = x, y0 = y, x1 = x + 1, y1 = y + 1;
        const int32_t w = x1 - x0, h = y1 - y0;
        uint32_t* pixels = NewPixels(w, h);
        if (pixels == nullptr) return result;
        for (int32_t row = 0; row < h; ++row)
            for (int32_t column = 0; column < w; ++column)
                pixels[size_t(row) * w + column] = source.ScreenPixel(x0 + column, y0 + row);
        result->Adopt(pixels, w, h);
        result->Place(x0 - x, y0 - y, width, height);
        return result;
    }
    uint32_t* pixels = NewPixels(width, height);
    if (pixels == nullptr) return result;
    const uint32_t* from = source.GetData(nullptr);
    // The test at the top keeps the frame inside the screen, which for a source that is not placed
    // is its own buffer, so each row can be copied in one piece.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(pixels + size_t(row) * width, from + size_t(y + row) * source.GetWidth() + x, size_t(width) * 4);
    result->Adopt(pixels, width, height);
    return result;
}

CBitmap32* CBitmap32_ConstructWhole(const CBitmap32& source) {
    if (!source.IsPlaced()) return new CBitmap32(source);
    auto* result = new CBitmap32();
    const uint64_t screen = uint64_t(source.ScreenWidth()) * uint64_t(source.ScreenHeight());
    // At least the pixels held count as paid. A 20 x 20 picture on a 100 x 100 screen with 400
    // paid leaves 9600 pixels, or 38400 bytes for each kept copy, to take from the budget.
    const uint64_t paid = std::max(source.PaidPixels(), uint64_t(source.GetWidth()) * uint64_t(source.GetHeight()));
    ImageCharge charge;
    // The budget is asked before the memory is allocated, so a refused screen is never made.
    if (!ImageCharge_TakeScreen(screen > paid ? kImageKeptCopies * 4 * (screen - paid) : 0,
                                uint32_t(source.ScreenWidth()), uint32_t(source.ScreenHeight()), &charge))
        return result;
    uint32_t* pixels = NewPixels(source.ScreenWidth(), source.ScreenHeight());
    if (pixels == nullptr) return result;
    const uint32_t* from = source.GetData(nullptr);
    // Only the held rows are written; the rest of the screen is clear because NewPixels zeroes it.
    for (int32_t row = 0; row < source.GetHeight(); ++row)
        std::memcpy(pixels + size_t(source.PlaceY() + row) * size_t(source.ScreenWidth()) + size_t(source.PlaceX()),
                    from + size_t(row) * size_t(source.GetWidth()), size_t(source.GetWidth()) * 4);
    result->Adopt(pixels, source.ScreenWidth(), source.ScreenHeight());
    // Adopt has just counted the whole screen as paid, so the source's figure is put back.
    result->SetPaidPixels(source.PaidPixels());
    result->HoldCharge(std::move(charge));
    return result;
}

CBitmap32* CBitmap32_ConstructFilled(int32_t width, int32_t height, uint32_t colour) {
    auto* result = new CBitmap32();
    // Sides below 1 become 1, so here only a side that is too large or a lack of memory gives a
    // bitmap that is not valid.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!SizeAllowed(width, height)) return result;
    uint32_t* pixels = NewPixels(width, height);
    if (pixels == nullptr) return result;
    // The colour argument has red in its low byte and the pixel word has it in bits 16 to 23, so
    // the two are swapped: 0x0000FF becomes 0xFFFF0000.
    const uint32_t word = 0xFF000000u | uint32_t{Channel(colour, 0)} << 16 | uint32_t{Channel(colour, 8)} << 8 |
                          Channel(colour, 16);
    std::fill(pixels, pixels + size_t(width) * height, word);
    result->Adopt(pixels, width, height);
    return result;
}

// A null or unsuitable source needs no test here: FromRows returns a bitmap that is not valid, and
// the steps in ApplyFlags leave such a bitmap alone.
CBitmap32* CBitmap32_ConstructFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth) {
    CBitmap32* result = FromRows(bitmap, false);
    ApplyFlags(result, removeBackground, smooth);
    return result;
}

CBitmap32* CBitmap32_ConstructFromImage(IBitmap* bitmap, bool removeBackground, bool smooth) {
    CBitmap32* result = FromRows(bitmap, true);
    ApplyFlags(result, removeBackground, smooth);
    return result;
}

CBitmap32* CBitmap32_ConstructFromTBitmap(TBitmap* bitmap, bool removeBackground, bool smooth) {
    return CBitmap32_ConstructFromBitmap(bitmap, removeBackground, smooth);
}

CBitmap32* CBitmap32_ConstructStrip(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    return keepAlpha ? CBitmap32_ConstructFromImage(bitmap, removeBackground, smooth)
                     : CBitmap32_ConstructFromTBitmap(bitmap, removeBackground, smooth);
}

CBitmap32* CBitmap32_ConstructGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2,
                                       int32_t kind) {
    // The loops use these sizes and not the canvas's, which are at least 1. A size of 0 or less
    // therefore draws nothing, and no division by it takes place.
    const int32_t w = width, h = height;
    if (std::max(w, 1) > kImageMaxSide || std::max(h, 1) > kImageMaxSide) return new CBitmap32();
    TBitmap canvas;
    canvas.SetPixelFormat(6);
    canvas.SetWidth(std::max(w, 1));
    canvas.SetHeight(std::max(h, 1));
    uint8_t* row0 = nullptr;
    int32_t pitch = 0;
    void* lock = canvas.Lock(0, &row0, &pitch);
    // Colours have red in the low byte while the canvas stores blue first, hence the reversed
    // channels. Only to be called once row0 is known not to be null.
    auto put = [&](int32_t x, int32_t y, double t) {
        const uint32_t c = Colour_Lerp(colour1, colour2, t);
        uint8_t* p = row0 + size_t(y) * pitch + size_t(x) * 3;
        p[0] = Channel(c, 16);
        p[1] = Channel(c, 8);
        p[2] = Channel(c, 0);
    };
    if (row0 != nullptr) {
        const double half = std::min(w, h) * 0.5;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) switch (kind) {
                // The last pixel stops short of colour2: a width of 4 gives t of 0, 0.25, 0.5 and
                // 0.75.
                case 0: put(x, y, double(x) / w); break;
                case 1: put(x, y, double(y) / h); break;
                // The distance to the nearest edge over half the shorter side: in a 10 x 10 image
                // pixel (4, 4) gets 4 / 5 = 0.8.
                case 2: put(x, y, std::min(std::min(y, h - 1 - y), std::min(x, w - 1 - x)) / half); break;
                case 3: {
                    // Each smaller ellipse is painted over the larger ones, so a
                    // pixel ends with the largest ring i whose ellipse holds it:
                    // found by counting down from the rings its position allows
                    // instead of repainting the image once per ring.
                    double t = 0.0;
                    const int32_t limit = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
                    // Ring i is the ellipse inset by i from each side. The start value stays below
                    // half, which keeps both half axes above 0 for the divisions. In a 10 x 10
                    // image pixel (5, 5) starts at ring 4, lies at its centre and gets t 0.8; the
                    // corner (0, 0) fails even ring 0 and keeps t 0, which is colour1.
                    for (int32_t i = std::min<int32_t>(limit, static_cast<int32_t>(std::ceil(half)) - 1); i >= 0;
                         --i) {
                        if (i >= half) continue;
                        const double a = (w - 2.0 * i) / 2.0, b = (h - 2.0 * i) / 2.0;
                        const double dx = x - w / 2.0, dy = y - h / 2.0;
                        if (dx * dx / (a * a) + dy * dy / (b * b) <= 1.0) {
                            t = i / half;
                            break;
                        }
                    }
                    put(x, y, t);
                    break;
                }
                // Rises to the middle and falls again: a width of 4 gives 0, 0.5, 0.5, 0.
                case 4: put(x, y, std::min(x, w - 1 - x) / (w * 0.5)); break;
                case 5: put(x, y, std::min(y, h - 1 - y) / (h * 0.5)); break;
                default: break;
                }
    }
    // Unlocked first because the conversion below locks the canvas again. It copies the pixels, so
    // the canvas may go when the function returns.
    canvas.Unlock(lock);
    return CBitmap32_ConstructFromBitmap(&canvas, false, false);
}
