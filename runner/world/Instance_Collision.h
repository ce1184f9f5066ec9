// Shape helpers of the instance collision tests.
#pragma once

#include <cmath>
#include <cstdint>

class CInstance;
class CSkeletonInstance;

// The skeleton state of an instance whose sprite is a loaded skeleton sprite,
// made on first use (a state of another sprite's data is dropped); null for
// any other instance. Collisions and drawing both pose it.
CSkeletonInstance* Instance_SkeletonState(CInstance* instance);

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
