// A sprite as the instance model sees it: its size, origin and bounding box,
// its frame count and kind, and the collision masks of its frames with the
// routines that test a placed mask against a shape or another placed mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CSkeletonSprite;

// Sprite kinds.
constexpr int32_t SPRITE_KIND_BITMAP = 0;
constexpr int32_t SPRITE_KIND_VECTOR = 1;
constexpr int32_t SPRITE_KIND_SKELETON = 2;

// An inclusive integer box.
struct SSpriteBox {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Frame count of a skeleton sprite (its animation decides the frame).
constexpr int32_t SPRITE_SKELETON_FRAMES = 2147483647;

class CSprite {
public:
    CSprite() = default;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;
    virtual ~CSprite() { Clear(); }

    int32_t bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    SSpriteBox bbox = {0, 0, -1, -1};
    int32_t frameCount = 0;
    int32_t rotationRadius = 0;  // ceiling of the origin's distance to the farthest frame corner
    uint8_t preciseMask = 0;     // 1: per-pixel collision testing
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool masksPerFrame = true;  // one mask per frame (else one mask for every frame)
    int32_t kind = SPRITE_KIND_BITMAP;
    bool vector = false;  // the entry carried vector data
    float playbackSpeed = 30.0f;
    CSkeletonSprite* skeleton = nullptr;
    const char* name = nullptr;  // owned by the sprite table
    int32_t index = 0;
    // Texture-page entries of the frames inside the loaded container (not
    // owned); null for a frame without one.
    std::vector<const uint8_t*> frameEntries;
    // Packed masks inside the container, unpacked into `masks` on first use.
    int32_t storedMaskCount = 0;
    const uint8_t* storedMasks = nullptr;
    // One mask per frame, width × height bytes, row-major, non-zero = set.
    // A frame without a mask counts as set everywhere; a sprite without the
    // precise flag counts as set over its bounding box.
    mutable std::vector<std::vector<uint8_t>> masks;
    mutable bool masksBuilt = false;

    // Fills the record from one SPRT entry. `entry` lies inside the container
    // that starts at `base` and ends at `end`; `newerLayout` is the header's
    // flag. False (with the reason in `why`) when the entry's fields, frame
    // list or masks run past `end`: the record is then left cleared.
    bool LoadFromChunk(const uint8_t* entry, const uint8_t* base, const uint8_t* end, bool newerLayout, char* why,
                       size_t whySize);
    // Frees what the record owns and resets it to an empty 1 × 1 sprite.
    void Clear();
    // Expands the stored masks (bit per pixel) into byte masks; nothing when
    // they are built or there are none.
    void UnpackMasks() const;
    // A frame index reduced into 0 .. frame count - 1 (0 without frames).
    int32_t WrapFrame(int32_t frame) const;

    // Each takes the frame, the instance's box {left, top, right, bottom},
    // its position, scales and angle, then the shape.
    bool CollidePoint(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                      float angle, int32_t px, int32_t py) const;
    bool CollideRectangle(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const int32_t* rect) const;
    bool CollideEllipse(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                        float angle, const int32_t* rect) const;
    bool CollideLine(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                     float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollideSprite(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                       float angle, const CSprite* other, int32_t otherFrame, const int32_t* otherBox, int32_t otherX,
                       int32_t otherY, float otherXScale, float otherYScale, float otherAngle) const;

    // Whether the world pixel (px, py) lands on a set pixel of the frame's
    // mask placed at (x, y) with those scales and angle.
    bool MaskPixelAt(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px,
                     int32_t py) const;
};
