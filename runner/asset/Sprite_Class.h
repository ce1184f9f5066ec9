// A sprite as the instance model sees it: its size, origin and bounding box,
// its frame count and kind, and the collision masks of its frames with the
// routines that test a placed mask against a shape or another placed mask.
#pragma once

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

class CSprite {
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    SSpriteBox bbox = {0, 0, -1, -1};
    int32_t frameCount = 0;
    uint8_t preciseMask = 0;  // 1: per-pixel collision testing
    int32_t kind = SPRITE_KIND_BITMAP;
    CSkeletonSprite* skeleton = nullptr;
    // One mask per frame, width × height bytes, row-major, non-zero = set.
    // A frame without a mask counts as set everywhere; a sprite without the
    // precise flag counts as set over its bounding box.
    std::vector<std::vector<uint8_t>> masks;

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
