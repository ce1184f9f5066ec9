// Collision masks made at run time: from the frames' alpha, or from a shape
// over the bounding box (rectangle, ellipse, diamond).
#include <algorithm>
#include <cstddef>

#include "asset/Sprite_Class.h"
#include "gfx/Image_Budget.h"

// Charges the image budget for mask pixels the frames' data did not pay for. A mask takes one byte
// per sprite pixel, so the pixel count is also a byte count. Only placed frames add to it, as
// their stored picture can be far smaller than the screen: a 10 x 10 picture with 400 paid pixels
// on a 100 x 100 sprite adds 10000 - 400 = 9600. On false the masks must not be allocated.
bool CSprite::ChargeMasks(ImageCharge* charge) const {
    const uint64_t screen = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
    uint64_t unpaid = 0;
    for (int32_t f = 0; f < frameCount && size_t(f) < frameBitmaps.size(); ++f) {
        const CBitmap32* b = frameBitmaps[size_t(f)].get();
        if (b == nullptr || !b->IsPlaced()) continue;
        const uint64_t paid = std::max(b->PaidPixels(), uint64_t(b->GetWidth()) * uint64_t(b->GetHeight()));
        if (screen > paid) unpaid += screen - paid;
    }
    return ImageCharge_TakeScreen(unpaid, uint32_t(width), uint32_t(height), charge, maskCharge.Bytes());
}

// Only transparent bitmap sprites that are flagged precise and hold their own pixels get masks
// here. The old masks are freed before those tests, so SetPrecise(false) can call this just to
// drop them.
void CSprite::BuildPreciseMasks() {
    FreeMasks();
    if (preciseMask != 1 || !transparent || frameCount <= 0 || kind != SPRITE_KIND_BITMAP || HasContainerFrames())
        return;
    if (frameBitmaps.empty()) return;
    ImageCharge charge;
    // The charge has to succeed before the masks are allocated. On refusal the precise flag drops
    // to 0, as no masks will back it.
    if (!ChargeMasks(&charge)) {
        preciseMask = 0;
        return;
    }
    maskCharge = std::move(charge);
    masks.assign(size_t(frameCount), std::vector<uint8_t>(size_t(width) * size_t(height), 0));
    for (int32_t f = 0; f < frameCount; ++f) {
        if (size_t(f) >= frameBitmaps.size() || frameBitmaps[size_t(f)] == nullptr) break;
        const CBitmap32& bitmap = *frameBitmaps[size_t(f)];
        const uint32_t* pixels = bitmap.GetData(nullptr);
        std::vector<uint8_t>& mask = masks[size_t(f)];
        // A placed frame's pixels at their place; its clear screen is not solid.
        const int32_t x0 = bitmap.PlaceX(), y0 = bitmap.PlaceY();
        const int32_t w = std::min(width - x0, bitmap.GetWidth()), h = std::min(height - y0, bitmap.GetHeight());
        // A pixel is above 0x00FFFFFF exactly when its alpha byte is not 0: 0x01000000 is solid,
        // 0x00FFFFFF is not.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                mask[size_t(y0 + y) * size_t(width) + size_t(x0 + x)] =
                    pixels[size_t(y) * size_t(bitmap.GetWidth()) + size_t(x)] > 0x00FFFFFFu;
    }
    masksPerFrame = true;
    masksBuilt = true;
}

void CSprite::SetPrecise(bool precise) {
    const uint8_t flag = precise ? 1 : 0;
    if (flag == preciseMask) return;
    preciseMask = flag;
    if (kind == SPRITE_KIND_BITMAP) BuildPreciseMasks();
}

// Builds masks whatever the precise flag says. The bounding box is settled first because shapes
// other than 0 are drawn over it; a mode outside 0 to 2 keeps the current box and mode.
void CSprite::SetCollisionMask(bool separateMasks, int32_t mode, const SSpriteBox& box, int32_t shape,
                               int32_t tolerance) {
    if (kind != SPRITE_KIND_BITMAP) return;
    FreeMasks();
    if (HasContainerFrames() || frameCount <= 0) return;
    ImageCharge charge;
    if (!ChargeMasks(&charge)) {
        preciseMask = 0;
        return;
    }
    maskCharge = std::move(charge);
    masks.assign(size_t(frameCount), std::vector<uint8_t>(size_t(width) * size_t(height), 0));
    if (mode == 0 || mode == 1) {
        bbox = {0, 0, width - 1, height - 1};
    } else if (mode == 2) {
        bbox.left = std::clamp(box.left, 0, std::max(width - 1, 0));
        bbox.right = std::clamp(box.right, 0, std::max(width - 1, 0));
        bbox.top = std::clamp(box.top, 0, std::max(height - 1, 0));
        bbox.bottom = std::clamp(box.bottom, 0, std::max(height - 1, 0));
    }
    if (mode >= 0 && mode <= 2) bboxMode = mode;
    for (int32_t f = 0; f < frameCount; ++f) {
        const CBitmap32* bitmap = size_t(f) < frameBitmaps.size() ? frameBitmaps[size_t(f)].get() : nullptr;
        const std::vector<uint8_t>* accumulate = (separateMasks || f == 0) ? nullptr : &masks[0];
        BuildMaskFromBitmap(accumulate, masks[size_t(f)], bitmap, shape, tolerance);
    }
    masksPerFrame = true;
    masksBuilt = true;
}

void CSprite::BuildMaskFromBitmap(const std::vector<uint8_t>* accumulate, std::vector<uint8_t>& target,
                                  const CBitmap32* bitmap, int32_t shape, int32_t tolerance) const {
    const size_t w = size_t(width);
    target.assign(w * size_t(height), 0);
    if (shape == 0) {
        const bool usable = bitmap != nullptr && bitmap->IsValid();
        const uint32_t* pixels = usable ? bitmap->GetData(nullptr) : nullptr;
        // A placed frame's clear screen (alpha 0) is solid only under a tolerance below 0.
        const int32_t x0 = usable ? bitmap->PlaceX() : 0, y0 = usable ? bitmap->PlaceY() : 0;
        if (usable && bitmap->IsPlaced() && tolerance < 0) {
            const size_t cw = size_t(std::min(width, bitmap->ScreenWidth()));
            for (int32_t y = 0; y < std::min(height, bitmap->ScreenHeight()); ++y)
                std::fill(target.begin() + ptrdiff_t(size_t(y) * w), target.begin() + ptrdiff_t(size_t(y) * w + cw), 1);
        }
        const int32_t bw = usable ? std::min(width - x0, bitmap->GetWidth()) : 0;
        const int32_t bh = usable ? std::min(height - y0, bitmap->GetHeight()) : 0;
        // The alpha is compared in place in the top byte, so alpha 1 counts as 16777216. Both
        // sides are widened to 64 bits because an unsigned 32-bit compare would turn a tolerance
        // of -1 into 4294967295 and make nothing solid.
        for (int32_t y = 0; y < bh; ++y)
            for (int32_t x = 0; x < bw; ++x)
                target[size_t(y0 + y) * w + size_t(x0 + x)] =
                    int64_t{pixels[size_t(y) * size_t(bitmap->GetWidth()) + size_t(x)] & 0xFF000000u} > int64_t{tolerance};
    } else {
        const int32_t left = std::max(bbox.left, 0), top = std::max(bbox.top, 0);
        const int32_t right = std::min(bbox.right, width - 1), bottom = std::min(bbox.bottom, height - 1);
        // Centre and radii come from the unclipped box, so a box reaching past the sprite has its
        // shape cut off, not squeezed. The extra half pixel keeps edge pixels inside: for a box
        // from 0 to 8, cx is 4 and rx is 4.5, and x = 0 gives 4 / 4.5 = 0.89.
        const int32_t cx = (bbox.left + bbox.right) / 2, cy = (bbox.top + bbox.bottom) / 2;
        const double rx = cx - bbox.left + 0.5, ry = cy - bbox.top + 0.5;
        for (int32_t y = top; y <= bottom; ++y)
            for (int32_t x = left; x <= right; ++x) {
                // At qx = 0.89 and qy = 0.22 the ellipse sums to 0.84 and is solid, while the
                // diamond sums to 1.11 and is not. Shapes other than 1, 2 and 3 leave the mask
                // clear.
                bool solid = false;
                if (shape == 1) {
                    solid = true;
                } else if ((shape == 2 || shape == 3) && rx > 0 && ry > 0) {
                    const double qx = (x - cx) / rx, qy = (y - cy) / ry;
                    solid = shape == 2 ? qx * qx + qy * qy < 1.0 : std::abs(qx) + std::abs(qy) < 1.0;
                }
                if (solid) target[size_t(y) * w + size_t(x)] = 1;
            }
    }
    if (accumulate != nullptr)
        for (size_t i = 0; i < target.size() && i < accumulate->size(); ++i)
            if ((*accumulate)[i] != 0) target[i] = 1;
}
