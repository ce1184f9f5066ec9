// The pure geometric tests of the "Game.." group. Every argument is read as a
// float and every intermediate value stays in single precision.
#include <algorithm>
#include <cmath>

#include "world/Function_Game.h"

namespace {

// Tests whether points and rectangles lie in rectangles, triangles or circles, using nothing but
// the numbers passed in. The point tests answer 1 or 0; the rectangle tests answer 1 when all four
// corners are inside, 2 when their weaker overlap test passes, and 0 otherwise. PointInTriangle
// serves both triangle tests, while Box and its helpers serve rectangle_in_rectangle.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
    const float ax = x2 - x1, ay = y2 - y1;
    const float bx = x3 - x1, by = y3 - y1;
    const float qx = px - x1, qy = py - y1;
    // With q the offset from corner 1, these dot products solve q = w * a + u * b, where a runs to
    // corner 2 and b to corner 3.
    const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
    const float aq = ax * qx + ay * qy, bq = bx * qx + by * qy;
    // Corners on one line make the divisor 0. Where the numerators are 0 too, u and w become NaN
    // and the comparisons below answer false.
    const float inv = 1.0f / (aa * bb - ab * ab);
    const float u = (aa * bq - aq * ab) * inv;
    const float w = (bb * aq - bq * ab) * inv;
    // The edges meeting at corner 1 count as inside, the opposite edge does not. For (0,0), (8,0),
    // (0,8), the point (4,0) gives w 0.5 and u 0 and passes; (4,4) gives 0.5 and 0.5, whose sum of
    // 1 fails.
    return u >= 0.0f && w >= 0.0f && u + w < 1.0f;
}

// Needs x1 <= x2 and y1 <= y2, otherwise Holds is false for every point; build it through
// Normalised when the corners come from a script.
struct Box {
    float x1, y1, x2, y2;
    bool Holds(float x, float y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
    bool HoldsCorner(const Box& o) const {
        return Holds(o.x1, o.y1) || Holds(o.x2, o.y1) || Holds(o.x2, o.y2) || Holds(o.x1, o.y2);
    }
};

Box Normalised(float x1, float y1, float x2, float y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// A vertical edge of a (at x) crossing a horizontal edge of b (at y).
bool EdgesCross(const Box& a, const Box& b) {
    for (float x : {a.x1, a.x2}) {
        for (float y : {b.y1, b.y2}) {
            if (x >= b.x1 && x <= b.x2 && y >= a.y1 && y <= a.y2) return true;
        }
    }
    return false;
}

float F(TypedValue* args, int i) { return QBGetFloat(args, i); }

}  // namespace

BUILTIN_DEFINITION(point_in_rectangle) {
    const float px = F(args, 0), py = F(args, 1);
    // The corners are used in the order given, so swapped ones hold no point. Points on an edge
    // count as inside.
    const bool in = F(args, 2) <= px && px <= F(args, 4) && F(args, 3) <= py && py <= F(args, 5);
    Builtin_SetReal(result, in ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(point_in_triangle) {
    Builtin_SetReal(result, PointInTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                            F(args, 6), F(args, 7))
                                ? 1.0
                                : 0.0);
}

BUILTIN_DEFINITION(point_in_circle) {
    const float dx = F(args, 0) - F(args, 2), dy = F(args, 1) - F(args, 3);
    Builtin_SetReal(result, F(args, 4) >= std::sqrt(dx * dx + dy * dy) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(rectangle_in_rectangle) {
    const Box s = Normalised(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
    const Box d = Normalised(F(args, 4), F(args, 5), F(args, 6), F(args, 7));
    double answer = 0.0;
    // Must come before the overlap tests, which a fully contained s would pass as well. The
    // reverse case, d inside s, answers 2.
    if (d.Holds(s.x1, s.y1) && d.Holds(s.x2, s.y1) && d.Holds(s.x2, s.y2) && d.Holds(s.x1, s.y2)) {
        answer = 1.0;
    } else if (d.HoldsCorner(s) || s.HoldsCorner(d) || EdgesCross(s, d) || EdgesCross(d, s)) {
        // The edge tests catch a cross where neither box holds a corner of the other: s
        // (0,4)-(10,6) and d (4,0)-(6,10) are found by EdgesCross(d, s) alone, so both argument
        // orders are needed.
        answer = 2.0;
    }
    Builtin_SetReal(result, answer);
}

BUILTIN_DEFINITION(rectangle_in_triangle) {
    const float sx1 = F(args, 0), sy1 = F(args, 1), sx2 = F(args, 2), sy2 = F(args, 3);
    const float t[6] = {F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9)};
    const float corners[4][2] = {{sx1, sy1}, {sx2, sy1}, {sx2, sy2}, {sx1, sy2}};
    int inside = 0;
    for (const auto& c : corners) inside += PointInTriangle(c[0], c[1], t[0], t[1], t[2], t[3], t[4], t[5]) ? 1 : 0;
    Builtin_SetReal(result, inside == 4 ? 1.0 : (inside > 0 ? 2.0 : 0.0));
}

BUILTIN_DEFINITION(rectangle_in_circle) {
    const float sx1 = F(args, 0), sy1 = F(args, 1), sx2 = F(args, 2), sy2 = F(args, 3);
    const float cx = F(args, 4), cy = F(args, 5), r = F(args, 6);
    const float r2 = r * r;
    auto within = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2; };
    // Clamping the centre to the rectangle gives its nearest point, which needs sx1 <= sx2 and sy1
    // <= sy2. For (0,0)-(10,10), centre (15,5) and r 6, that is (10,5) at distance 5, so they
    // touch; corner (0,0) is farther than 6, so the answer is 2.
    const float nx = std::min(std::max(sx1, cx), sx2), ny = std::min(std::max(sy1, cy), sy2);
    double answer = 0.0;
    if (within(nx, ny)) {
        answer = within(sx1, sy1) && within(sx2, sy1) && within(sx2, sy2) && within(sx1, sy2) ? 1.0 : 2.0;
    }
    Builtin_SetReal(result, answer);
}
