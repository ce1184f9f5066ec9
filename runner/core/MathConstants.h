// Constants the runner's single-precision geometry shares.
#pragma once

// Pi rounded to single precision: instance motion, bounding boxes and sprite
// collision masks turn degrees into radians with it in float arithmetic.
constexpr float PI_F = 3.14159265358979323846f;
