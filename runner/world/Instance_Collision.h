// Shape helpers of the instance collision tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

class CInstance;
class CSkeletonInstance;

// The skeleton state of an instance whose sprite is a loaded skeleton sprite,
// made on first use (a state of another sprite's data is dropped); null for
// any other instance. Collisions and drawing both pose it.
CSkeletonInstance* Instance_SkeletonState(CInstance* instance);

// Whether Instance_SkeletonState gives a state for an instance showing that
// sprite, asked without making one: a loaded skeleton sprite poses the box
// at every test, so a stored box says nothing about such an instance.
bool Sprite_IsPosedSkeleton(int32_t spriteIndex);
// Whether the sprite is a skeleton sprite, loaded or not.
bool Sprite_MayPoseSkeleton(int32_t spriteIndex);

// The box rejections of the point and instance tests, shared with the
// queries that reject a candidate before the test itself: the point misses
// the integer box {left, top, right, bottom}; two boxes do not overlap.
inline bool Box_MissesPoint(const int32_t* box, float px, float py) {
    return px >= (static_cast<float>(box[2]) + 1.0f) || px < static_cast<float>(box[0]) ||
           py >= (static_cast<float>(box[3]) + 1.0f) || py < static_cast<float>(box[1]);
}
// The area {x1, y1, x2, y2} (corners in any order) misses the box.
inline bool Box_MissesArea(const int32_t* box, float x1, float y1, float x2, float y2) {
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const float minY = std::min(y1, y2), maxY = std::max(y1, y2);
    return (static_cast<float>(box[2]) + 1.0f) <= minX || static_cast<float>(box[0]) > maxX ||
           (static_cast<float>(box[3]) + 1.0f) <= minY || static_cast<float>(box[1]) > maxY;
}
inline bool Boxes_Apart(const int32_t* a, const int32_t* b) {
    return !(b[0] < int64_t{a[2]} + 1 && a[0] < int64_t{b[2]} + 1 && b[1] < int64_t{a[3]} + 1 &&
             a[1] < int64_t{b[3]} + 1);
}

// A coordinate as an integer: truncated towards zero, held a little inside the
// 32-bit range so that box edges ± 1 stay representable; NaN gives 0.
inline int32_t Coordinate_ToInt32(double v) {
    constexpr double limit = 2147483000.0;
    if (std::isnan(v)) return 0;
    if (v > limit) return static_cast<int32_t>(limit);
    if (v < -limit) return static_cast<int32_t>(-limit);
    return static_cast<int32_t>(v);
}

// Whether (px, py) lies in the ellipse inscribed in the integer rectangle
// e = {left, top, right, bottom}; centre and half-axes truncate, and a
// half-axis of 0 contains nothing.
bool Ellipse_ContainsPoint(const int32_t* e, float px, float py);
