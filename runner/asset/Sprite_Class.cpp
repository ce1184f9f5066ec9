// Filling a sprite record from its SPRT entry, emptying it, and expanding the
// packed masks that the container stores one bit per pixel.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "asset/Asset_Seams.h"
#include "asset/Skeleton_Retire.h"
#include "asset/Skeleton_Sprite.h"
#include "asset/Sprite_Class.h"
#include "asset/Sprite_Vector.h"
#include "gfx/TexturePage.h"

AssetSeam g_AssetSeam;

namespace {

// A cursor over the container that refuses reads past its end.
struct EntryReader {
    // Neither pointer is owned. The reader keeps `at` at or before `end`, which the caller must
    // establish at the start.
    const uint8_t* at;
    const uint8_t* end;
    bool U32(uint32_t* value) {
        // Compares the bytes left and not at + 4, which could form a pointer past the end. A
        // refused read moves nothing and leaves the value unset.
        if (end - at < 4) return false;
        // Copied because a field need not lie on a four-byte boundary.
        std::memcpy(value, at, 4);
        at += 4;
        return true;
    }
    bool I32(int32_t* value) {
        uint32_t v;
        if (!U32(&v)) return false;
        *value = static_cast<int32_t>(v);
        return true;
    }
};

// Distance from the origin to the farthest frame corner, rounded up.
int32_t RotationRadius(int32_t width, int32_t height, int32_t xo, int32_t yo) {
    // In double precision: squares of 32-bit differences overflow 64-bit
    // integers, and a radius past the integer range is held at its top.
    const double xs[2] = {0.0, double(width)};
    const double ys[2] = {0.0, double(height)};
    double radius = 0.0;
    // Tries all four corners, since the origin may lie anywhere, even outside the frame. For 64 x
    // 32 with the origin at (0, 0) the corner (64, 32) gives sqrt(4096 + 1024) = 71.55, so 72.
    for (double cx : xs) {
        for (double cy : ys) {
            const float dx2 = static_cast<float>((cx - xo) * (cx - xo));
            const float dy2 = static_cast<float>((cy - yo) * (cy - yo));
            radius = std::max(radius, std::ceil(std::sqrt(static_cast<double>(dx2 + dy2))));
        }
    }
    return radius >= double(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(radius);
}

}  // namespace

void CSprite::ComputeRotationRadius() { rotationRadius = RotationRadius(width, height, xOrigin, yOrigin); }

// Also runs at the start of LoadFromChunk and on each of its refusals, so it has to work on a
// half-filled record. The result is an empty 1 x 1 bitmap sprite.
void CSprite::Clear() {
    FreeVectorFrames();
    // States posed over the data may be held by a drawing that runs game code.
    Skeleton_RetireSprite(skeleton);
    // Let go of at once: the data may already be freed, or may be waiting for the outermost pose
    // event to end.
    skeleton = nullptr;
    // Frame entries of container sprites point into the container: never freed here.
    frameEntries.clear();
    // Follows the clearing of frameEntries, which may point into this store, so no entry pointer
    // outlives what it points to.
    ownEntryStore.Clear();
    ownEntries = false;
    // Needs the page ids, so it has to come before frameTextures is emptied.
    FreeTextures();
    frameTextures.clear();
    frameBitmaps.clear();
    frameCount = 0;
    bbox = {0, 0, 0, 0};
    width = 1;
    height = 1;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = 0;
    preciseMask = 1;
    xOrigin = 0;
    yOrigin = 0;
    rotationRadius = 0;
    FreeMasks();
    masksPerFrame = true;
    storedMaskCount = 0;
    storedMasks = nullptr;
    name = nullptr;
    index = 0;
    kind = SPRITE_KIND_BITMAP;
    vector = false;
    skeleton = nullptr;
}

bool CSprite::LoadFromChunk(const uint8_t* entry, const uint8_t* base, const uint8_t* end, bool newerLayout,
                            char* why, size_t whySize) {
    Clear();
    // Writes the reason, cut to the buffer's size if need be, and then clears the record, so that
    // a refused entry leaves no half-read fields behind.
    auto refuse = [&](const char* what) {
        std::snprintf(why, whySize, "%s", what);
        Clear();
        return false;
    };
    // An entry equal to `end` passes here and is refused by the first read.
    if (entry < base || entry > end) return refuse("the entry lies outside the container");
    EntryReader r{entry, end};
    uint32_t nameOffset, flag;
    int32_t left, right, bottom, top, count;
    // The reads run left to right and stop at the first failure. The box is stored as left, right,
    // bottom, top, an order unlike that of SSpriteBox, hence the locals.
    if (!r.U32(&nameOffset) || !r.I32(&width) || !r.I32(&height) || !r.I32(&left) || !r.I32(&right) ||
        !r.I32(&bottom) || !r.I32(&top))
        return refuse("the entry's fields run past the container");
    bbox = {left, top, right, bottom};
    if (!r.U32(&flag)) return refuse("the entry's fields run past the container");
    transparent = flag != 0;
    if (!r.U32(&flag)) return refuse("the entry's fields run past the container");
    smooth = flag != 0;
    if (!r.U32(&flag)) return refuse("the entry's fields run past the container");
    preload = flag != 0;
    if (!r.I32(&bboxMode) || !r.U32(&flag)) return refuse("the entry's fields run past the container");
    preciseMask = flag != 0 ? 1 : 0;
    if (!r.I32(&xOrigin) || !r.I32(&yOrigin) || !r.I32(&count))
        return refuse("the entry's fields run past the container");
    if (width < 0 || height < 0) return refuse("the entry has a negative size");

    // A count of -1 marks an extended entry, which names its kind. Any other entry keeps the
    // bitmap kind that Clear set, and its count is the number of frames.
    if (count == -1) {
        uint32_t version, entryKind;
        if (!r.U32(&version) || !r.U32(&entryKind)) return refuse("the extended entry runs past the container");
        kind = static_cast<int32_t>(entryKind);
        if (newerLayout) {
            uint32_t speed;
            if (!r.U32(&speed)) return refuse("the extended entry runs past the container");
            // The word's bits are the float itself, so they are copied and not converted.
            std::memcpy(&playbackSpeed, &speed, 4);
        }
        frameCount = 0;
    } else {
        if (count < 0) return refuse("the entry has a negative frame count");
        frameCount = count;
    }

    if (kind == SPRITE_KIND_BITMAP) {
        if (count == -1 && newerLayout && frameCount == 0) {
            if (!r.I32(&frameCount) || frameCount < 0) return refuse("the entry's frame count is damaged");
        }
        const size_t containerSize = static_cast<size_t>(end - base);
        // Checked before the resize, so a damaged count cannot ask for a huge list: 40 bytes left
        // allow at most 10 frames. It also means that the reads in the loop below cannot fail.
        if (static_cast<size_t>(end - r.at) / 4 < static_cast<size_t>(frameCount))
            return refuse("the entry's frame list runs past the container");
        frameEntries.resize(static_cast<size_t>(frameCount));
        for (int32_t i = 0; i < frameCount; ++i) {
            uint32_t offset = 0;
            r.U32(&offset);
            // Offset 0 stands for a frame without an entry. The room left is found by subtraction,
            // as offset plus record size could wrap for a large offset.
            if (offset != 0 && (offset >= containerSize || containerSize - offset < TEXTURE_PAGE_RECORD_SIZE))
                return refuse("a frame lies outside the container");
            frameEntries[static_cast<size_t>(i)] =
                offset == 0 ? nullptr : reinterpret_cast<const uint8_t*>(TexturePageEntry_FromRecord(base + offset));
        }
        if (!r.I32(&storedMaskCount) || storedMaskCount < 0) return refuse("the entry's mask count is damaged");
        if (storedMaskCount > 0) {
            // Each row is padded to whole bytes: a width of 10 takes 2 bytes, so 3 masks of 10 x
            // 20 take 3 * 20 * 2 = 120.
            const uint64_t rowBytes = (static_cast<uint64_t>(width) + 7) / 8;
            const uint64_t bytes = static_cast<uint64_t>(storedMaskCount) * static_cast<uint64_t>(height) * rowBytes;
            if (bytes > static_cast<uint64_t>(end - r.at)) return refuse("the entry's masks run past the container");
            // Only the place is kept; UnpackMasks reads it later, so the container must stay
            // loaded as long as the sprite may need its masks.
            storedMasks = r.at;
            // Any count other than the frame count means that the frames share one mask.
            masksPerFrame = storedMaskCount == frameCount;
        }
        rotationRadius = RotationRadius(width, height, xOrigin, yOrigin);
    } else if (kind == SPRITE_KIND_VECTOR) {
        vector = true;
        uint32_t skipped;
        if (!r.U32(&skipped)) return refuse("the vector entry runs past the container");
        std::string reason;
        if (!LoadVectorData(r.at, end, xOrigin, yOrigin, false, &reason)) {
            // Does by hand what `refuse` does, with the loader's own reason.
            std::snprintf(why, whySize, "%s", reason.c_str());
            Clear();
            return false;
        }
    } else if (kind == SPRITE_KIND_SKELETON) {
        uint32_t skipped, jsonLength, atlasLength, textureLength, textureWidth, textureHeight;
        if (!r.U32(&skipped) || !r.U32(&jsonLength) || !r.U32(&atlasLength) || !r.U32(&textureLength) ||
            !r.U32(&textureWidth) || !r.U32(&textureHeight))
            return refuse("the skeleton entry runs past the container");
        // Added up in 64 bits, because three 32-bit lengths could wrap to a small sum and pass.
        // LoadFromData relies on this check.
        if (uint64_t(jsonLength) + atlasLength + textureLength > uint64_t(end - r.at))
            return refuse("the skeleton's texts run past the container");
        skeleton = new CSkeletonSprite();
        // A skeleton that cannot be read leaves the sprite without data (it draws nothing).
        skeleton->LoadFromData(r.at, jsonLength, atlasLength, textureLength, textureWidth, textureHeight);
        // Set whether or not the data could be read; code that needs the skeleton must ask
        // IsLoaded.
        frameCount = SPRITE_SKELETON_FRAMES;
    } else {
        return refuse("the entry has an unknown kind");
    }

    // The name is a container string: u32 length before its bytes and a terminator after them.
    if (nameOffset != 0) {
        const size_t containerSize = static_cast<size_t>(end - base);
        // At least 4, because the length word lies just before the name's first byte.
        if (nameOffset < 4 || nameOffset > containerSize) return refuse("the entry's name lies outside the container");
        uint32_t length;
        std::memcpy(&length, base + nameOffset - 4, 4);
        // The terminator must fit too: with 100 bytes and a name at 90, the length may be at most
        // 9, which puts the terminator at byte 99. The name is only checked here and not stored in
        // the record.
        if (length >= containerSize - nameOffset || base[nameOffset + length] != 0)
            return refuse("the entry's name runs past the container");
    }
    return true;
}

// Const because it only fills the mutable cache. After FreeMasks it can build the masks again, as
// long as the stored ones are still set.
void CSprite::UnpackMasks() const {
    if (masksBuilt || storedMaskCount <= 0 || storedMasks == nullptr) return;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const size_t rowBytes = (w + 7) / 8;
    const uint8_t* src = storedMasks;
    masks.assign(static_cast<size_t>(storedMaskCount), std::vector<uint8_t>(w * h, 0));
    for (std::vector<uint8_t>& mask : masks) {
        // `src` runs on through all rows and masks without a gap. The leftmost pixel is the
        // highest bit: x = 10 reads byte 1 and shifts it right by 7 - 2 = 5.
        for (size_t y = 0; y < h; ++y, src += rowBytes)
            for (size_t x = 0; x < w; ++x) mask[y * w + x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
    }
    masksBuilt = true;
}

int32_t CSprite::WrapFrame(int32_t frame) const {
    if (frameCount <= 0) return 0;
    // The remainder takes the sign of the frame, so negative frames need the correction below:
    // with 4 frames, 9 gives 1, and -1 gives -1 and then 3.
    int32_t f = frame % frameCount;
    return f < 0 ? f + frameCount : f;
}

// The charge is given back together with the bytes it stands for. The stored masks in the
// container are left alone.
void CSprite::FreeMasks() {
    masks.clear();
    masksBuilt = false;
    maskCharge.Release();
}

// Each slot is set to -1 once its page is freed, so a second call frees nothing twice. The list
// keeps its length; Clear empties it afterwards.
void CSprite::FreeTextures() {
    for (int32_t& page : frameTextures) {
        if (page != -1) TexturePage_Free(page);
        page = -1;
    }
}
