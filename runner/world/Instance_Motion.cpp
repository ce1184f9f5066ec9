// Motion of an instance: motion added in a direction, the per-step friction
// and gravity, and following a path.
#include <cmath>

#include "asset/Path_Main.h"
#include "core/MathConstants.h"
#include "world/Instance_Class.h"

namespace {
}

// Turns degrees into radians and adds to the two components. Room y grows downwards, so the sine
// is subtracted: dir 90 with amount 2 leaves hspeed about unchanged and lowers vspeed by 2, which
// is upwards. The call at the end must follow both changes, as it works from them.
void CInstance::AddMotion(float dir, float amount) {
    const float r = dir * PI_F / 180.0f;
    hspeed += std::cos(r) * amount;
    vspeed -= std::sin(r) * amount;
    ComputeSpeedAndDirection();
}

// Friction pulls speed towards zero from either side: speed 3 with friction 1 gives 2, and -3
// gives -2. Gravity comes last, so this step's friction does not reduce the pull just added.
void CInstance::ApplyFrictionAndGravity() {
    if (friction != 0.0f) {
        const float v = speed;
        const float n = (v > 0.0f) ? v - friction : v + friction;
        // A change of sign means friction was larger than the speed left, as with 0.3 - 0.5 =
        // -0.2, so the instance stops instead of creeping backwards. At speed 0 neither branch
        // runs.
        if ((v > 0.0f && n < 0.0f) || (v < 0.0f && n > 0.0f)) {
            speed = 0.0f;
            ComputeHVSpeed();
        } else if (v != 0.0f && n != v) {
            speed = n;
            ComputeHVSpeed();
        }
    }
    if (gravity != 0.0f) AddMotion(gravityDirection, gravity);
}

void CInstance::StartPath(int32_t path, float pathSpeedValue, float scale, float orientation, bool relative,
                          int32_t endAction) {
    pathIndex = path;
    if (path < 0) return;
    const CPath* p = Path_Data(path);
    // AdvancePath divides by the length, so a path without one is refused here.
    if (p == nullptr || p->GetLength() <= 0.0f) {
        pathIndex = -1;
        return;
    }
    pathSpeed = pathSpeedValue;
    // The position is a fraction of the path from 0 to 1; a negative speed starts at the far end
    // and runs back.
    pathPosition = pathPositionPrevious = (pathSpeedValue >= 0.0f) ? 0.0f : 1.0f;
    pathScale = scale;
    if (scale < 0.0f) {
        pathIndex = -1;
        return;
    }
    pathOrientation = orientation;
    pathEndAction = endAction;
    // pathOrigin is the room point where position 0 of the path falls; AdvancePath adds the turned
    // and scaled offset from position 0 to it.
    if (relative) {
        pathOrigin[0] = x;
        pathOrigin[1] = y;
    } else {
        SetPosition(p->GetX(pathPosition), p->GetY(pathPosition));
        pathOrigin[0] = p->GetX(0.0f);
        pathOrigin[1] = p->GetY(0.0f);
    }
}

// Works out the new position on the path and puts the instance there directly. Returns true in a
// step that reaches an end with a nonzero path speed.
bool CInstance::AdvancePath() {
    if (pathIndex < 0) return false;
    const CPath* p = Path_Data(pathIndex);
    if (p == nullptr || p->GetLength() <= 0.0f) return false;
    const float o = pathOrientation * PI_F / 180.0f;
    const float c = std::cos(o);
    const float s = std::sin(o);
    float px, py, pointSpeed;
    p->GetPosition(pathPosition, &px, &py, &pointSpeed);
    // Speed is in room units at a point speed of 100. With pathSpeed 4, point speed 100, scale 1
    // and length 200 the step is 4 * 1 / 200 = 0.02; scale 2 halves it, because the path is then
    // twice as long in the room.
    float position = pathSpeed * (pointSpeed / (pathScale * 100.0f)) / p->GetLength() + pathPosition;
    const float x0 = p->GetX(0.0f);
    const float y0 = p->GetY(0.0f);

    bool endReached = false;
    if (position >= 1.0f || position <= 0.0f) {
        endReached = pathSpeed != 0.0f;
        switch (pathEndAction) {
            case 0:
                if (pathSpeed != 0.0f) {
                    position = 1.0f;
                    // Ends the path for later calls; this one still makes its last move, since p
                    // and position are locals.
                    pathIndex = -1;
                }
                break;
            case 1:
                position = (position < 0.0f) ? position + 1.0f : position - 1.0f;
                break;
            // Shifts the origin by the turned and scaled offset from start to end, so the next lap
            // begins where this one finished.
            case 2: {
                const float dx = p->GetX(1.0f) - x0;
                const float dy = p->GetY(1.0f) - y0;
                const float DX = (s * dy + c * dx) * pathScale;
                const float DY = (c * dy - s * dx) * pathScale;
                if (position < 0.0f) {
                    pathOrigin[0] -= DX;
                    pathOrigin[1] -= DY;
                    position += 1.0f;
                } else {
                    pathOrigin[0] += DX;
                    pathOrigin[1] += DY;
                    position -= 1.0f;
                }
                break;
            }
            // Reflects the overshoot and turns round: 1.03 becomes 0.97 with a negative speed,
            // -0.02 becomes 0.02 with a positive one.
            case 3:
                if (position < 0.0f) {
                    position = -position;
                    pathSpeed = std::fabs(pathSpeed);
                } else {
                    position = 2.0f - position;
                    pathSpeed = -std::fabs(pathSpeed);
                }
                break;
            default:
                position = 1.0f;
                pathIndex = -1;
                break;
        }
    }
    pathPosition = position;

    p->GetPosition(position, &px, &py, nullptr);
    const float dx = px - x0;
    const float dy = py - y0;
    // Rotation with y downwards: at orientation 90 (c = 0, s = 1) an offset of (10, 0) becomes (0,
    // -10), straight up.
    const float targetX = (s * dy + c * dx) * pathScale + pathOrigin[0];
    const float targetY = (c * dy - s * dx) * pathScale + pathOrigin[1];
    // The displacement goes through hspeed and vspeed to give a direction. Speed is zeroed
    // afterwards, since the position itself is set below.
    if (targetX - x != hspeed) {
        hspeed = targetX - x;
        ComputeSpeedAndDirection();
    }
    if (targetY - y != vspeed) {
        vspeed = targetY - y;
        ComputeSpeedAndDirection();
    }
    if (speed != 0.0f) {
        speed = 0.0f;
        ComputeHVSpeed();
    }
    if (targetX != x || targetY != y) {
        x = targetX;
        y = targetY;
        MarkMoved();
    }
    return endReached;
}
