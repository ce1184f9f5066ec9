// The instance's integer bounding box, computed from its mask (or sprite)
// box, origin, scales and angle. Setters only mark the box dirty; every
// reader recomputes it on demand.
#include <algorithm>
#include <cmath>

#include "asset/Sprite_Main.h"
#include "core/MathConstants.h"
#include "world/Collision_Boxes.h"
#include "world/Collision_Tree.h"
#include "world/Instance_Class.h"
#include "world/Instance_Collision.h"
#include "world/RunState.h"
#include "core/Profiler.h"

namespace {

// Halves to even, or towards zero with the spatial index.
int32_t BoxCoordinate(float v) {
    if (g_OptionInstanceSpatialIndex) return Coordinate_ToInt32(v);
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4; 2.7 gives 3 here but 2 in the
    // branch above.
    return Coordinate_ToInt32(std::nearbyint(v));
}

}  // namespace

void CInstance::Compute_BoundingBox(bool updateIndex) {
    ProfileScope section(PROFILE_SECTION_COMPUTE_BOUNDING_BOX);
    // Copied before ComputeBox overwrites bbox, because the tree update is handed the old box.
    const int32_t previous[4] = {bbox[0], bbox[1], bbox[2], bbox[3]};
    ComputeBox();
    CollisionBoxes_Note(this);
    if (updateIndex) CollisionTreeUpdateInstance(this, previous);
}

void CInstance::ComputeBox() {
    const int32_t index = (maskIndex >= 0) ? maskIndex : spriteIndex;
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) {
        // Without a sprite the box is a single point; right equals left, which in these inclusive
        // bounds is one pixel.
        bbox[0] = bbox[2] = Coordinate_ToInt32(x);
        bbox[1] = bbox[3] = Coordinate_ToInt32(y);
        preciseMask = false;
        bboxDirty = false;
        return;
    }
    const SSpriteBox& sb = sprite->bbox;
    const float xo = static_cast<float>(sprite->xOrigin);
    const float yo = static_cast<float>(sprite->yOrigin);
    int32_t left, top, right, bottom;
    if (imageAngle == 0.0f) {
        const float w = static_cast<float>(sb.right - sb.left + 1);
        const float h = static_cast<float>(sb.bottom - sb.top + 1);
        left = BoxCoordinate((static_cast<float>(sb.left) - xo) * imageXScale + x);
        // Measured from the rounded left, so a whole scaled width stays the same at any fractional
        // x. Box 0 to 15, origin 8, scale 1, x 100: left 92, right 108, stored as 107.
        right = BoxCoordinate(w * imageXScale + static_cast<float>(left));
        // A negative scale puts right below left; swapping before the 1 comes off keeps the bounds
        // inclusive. Scale -1 in that example: 108 and 92, stored as 92 to 107.
        if (right < left) std::swap(left, right);
        top = BoxCoordinate((static_cast<float>(sb.top) - yo) * imageYScale + y);
        bottom = BoxCoordinate(h * imageYScale + static_cast<float>(top));
        if (bottom < top) std::swap(top, bottom);
        right -= 1;
        bottom -= 1;
    } else {
        const float theta = imageAngle * PI_F / 180.0f;
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        const float l = (static_cast<float>(std::min(sb.left, sb.right)) - xo) * imageXScale;
        const float r = (static_cast<float>(std::max(sb.left, sb.right)) - xo + 1.0f) * imageXScale;
        const float t = (static_cast<float>(std::min(sb.top, sb.bottom)) - yo) * imageYScale;
        const float b = (static_cast<float>(std::max(sb.top, sb.bottom)) - yo + 1.0f) * imageYScale;
        // A corner (u, v) turns to (c*u + s*v, c*v - s*u), and u and v vary independently, so
        // summing each term's extremes covers all four corners. At 90 degrees, l -8, r 8, t -4, b
        // 4 give x-4 to x+3 and y-8 to y+7.
        left = BoxCoordinate(x + std::min(c * l, c * r) + std::min(s * t, s * b));
        right = BoxCoordinate(x + std::max(c * l, c * r) + std::max(s * t, s * b)) - 1;
        top = BoxCoordinate(y + std::min(c * t, c * b) - std::max(s * l, s * r));
        bottom = BoxCoordinate(y + std::max(c * t, c * b) - std::min(s * l, s * r)) - 1;
    }
    bbox[0] = left;
    bbox[1] = top;
    bbox[2] = right;
    bbox[3] = bottom;
    preciseMask = sprite->preciseMask != 0;
    bboxDirty = false;
}
