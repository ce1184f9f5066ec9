// Shape helpers of the instance collision tests.
#pragma once

#include <cstdint>

// Whether (px, py) lies in the ellipse inscribed in the integer rectangle
// e = {left, top, right, bottom}; centre and half-axes truncate, and a
// half-axis of 0 contains nothing.
bool Ellipse_ContainsPoint(const int32_t* e, float px, float py);
