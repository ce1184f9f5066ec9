/*
 * Turns edited control points into a polyline that can be measured and walked. The editing
 * methods, Clear apart, end in Changed, which only marks the cached result; the reads call Compute
 * first when that mark stands. The internal points, length, time and mark are mutable, so a const
 * read may rewrite them. Code that writes the public fields directly leaves the mark unset and has
 * to go through a setter before the next read, as Path_Load does with SetPrecision.
 */
#include "asset/Path_Class.h"

#include <algorithm>
#include <cmath>

namespace {
SPathPoint Midpoint(const SPathPoint& a, const SPathPoint& b) {
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f};
}
float SquaredDistance(const SPathPoint& a, const SPathPoint& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}
}  // namespace

// Kind, closed and precision are kept. Nothing needs computing afterwards, since an empty path has
// no internal points and zero length, so the mark is taken off.
void CPath::Clear() {
    points.clear();
    points.shrink_to_fit();
    internal.clear();
    internal.shrink_to_fit();
    length = time = 0.0f;
    dirty = false;
}

// The computed points are not copied; this path works out its own at the next read.
void CPath::Assign(const CPath& other) {
    if (&other == this) return;
    kind = other.kind;
    closed = other.closed;
    precision = other.precision;
    points = other.points;
    Changed();
}

int32_t CPath::AddPoint(float px, float py, float pointSpeed) {
    points.push_back({px, py, pointSpeed});
    Changed();
    return static_cast<int32_t>(points.size()) - 1;
}

void CPath::InsertPoint(int32_t index, float px, float py, float pointSpeed) {
    // An index equal to the number of points is allowed and inserts after the last one.
    if (index < 0 || index > GetNumber()) return;
    points.insert(points.begin() + index, {px, py, pointSpeed});
    Changed();
}

void CPath::ChangePoint(int32_t index, float px, float py, float pointSpeed) {
    if (index < 0 || index >= GetNumber()) return;
    points[static_cast<size_t>(index)] = {px, py, pointSpeed};
    Changed();
}

void CPath::DeletePoint(int32_t index) {
    if (index < 0 || index >= GetNumber()) return;
    points.erase(points.begin() + index);
    Changed();
}

SPathPoint CPath::GetPoint(int32_t index) const {
    if (index < 0 || index >= GetNumber()) return {0.0f, 0.0f, 1.0f};
    return points[static_cast<size_t>(index)];
}

void CPath::SetKind(int32_t newKind) {
    // The unsigned cast catches negatives in the same test: -1 becomes 4294967295, which is above
    // 1, so it gives 0 just as 2 does.
    kind = (static_cast<uint32_t>(newKind) > 1u) ? 0 : newKind;
    Changed();
}

void CPath::SetClosed(bool flag) {
    closed = flag;
    Changed();
}

void CPath::SetPrecision(int32_t newPrecision) {
    // At precision 8 a smooth corner can yield up to 255 points, at 0 none.
    precision = std::clamp(newPrecision, 0, 8);
    Changed();
}

void CPath::Reverse() {
    if (points.size() < 2) return;
    std::reverse(points.begin(), points.end());
    Changed();
}

void CPath::Translate(float dx, float dy) {
    for (SPathPoint& p : points) {
        p.x += dx;
        p.y += dy;
    }
    Changed();
}

void CPath::Append(const CPath* other) {
    if (other == nullptr || other->points.empty()) return;
    const std::vector<SPathPoint> copy = other->points;  // other may be this path
    points.insert(points.end(), copy.begin(), copy.end());
    Changed();
}

// The centre of the bounding box, not the mean of the points: x values 0, 2 and 10 give 5. An
// empty path leaves the starting bounds, which cancel to (0, 0).
void CPath::GetCentre(float* cx, float* cy) const {
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (const SPathPoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    *cx = (minX + maxX) / 2.0f;
    *cy = (minY + maxY) / 2.0f;
}

void CPath::Mirror() {
    float cx, cy;
    GetCentre(&cx, &cy);
    // With a centre of 5, x = 2 becomes 8.
    for (SPathPoint& p : points) p.x = cx - (p.x - cx);
    Changed();
}

void CPath::Flip() {
    float cx, cy;
    GetCentre(&cx, &cy);
    for (SPathPoint& p : points) p.y = cy - (p.y - cy);
    Changed();
}

void CPath::Rotate(float degrees) {
    float cx, cy;
    GetCentre(&cx, &cy);
    const float theta = degrees * 3.1415927f / 180.0f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    for (SPathPoint& p : points) {
        // Both offsets are taken before p is written, because the new y needs the old x. At 90
        // degrees a point 10 to the right of the centre ends 10 lower in y, which is
        // counterclockwise where y points down.
        const float x = p.x - cx;
        const float y = p.y - cy;
        p.x = x * c + y * s + cx;
        p.y = y * c - x * s + cy;
    }
    Changed();
}

void CPath::Rescale(float xFactor, float yFactor) {
    float cx, cy;
    GetCentre(&cx, &cy);
    for (SPathPoint& p : points) {
        p.x = (p.x - cx) * xFactor + cx;
        p.y = (p.y - cy) * yFactor + cy;
    }
    Changed();
}

// Halves the quadratic curve from p0 to p2 with control point p1. m is its middle: (0, 0), (10,
// 0), (10, 10) give (7.5, 2.5). Left half, m and right half are pushed in that order, so the
// points come out in walking order. The ends p0 and p2 are not pushed. A depth of d adds at most
// 2^d - 1 points.
void CPath::Subdivide(int32_t depth, SPathPoint p0, SPathPoint p1, SPathPoint p2) const {
    if (depth == 0) return;
    const SPathPoint m{(p0.x + 2.0f * p1.x + p2.x) / 4.0f, (p0.y + 2.0f * p1.y + p2.y) / 4.0f,
                       (p0.speed + 2.0f * p1.speed + p2.speed) / 4.0f};
    // A half is divided further only while p1 is more than 4 units from that half's end (16 is the
    // square), so small corners stop early.
    if (SquaredDistance(p0, p1) > 16.0f) Subdivide(depth - 1, p0, Midpoint(p0, p1), m);
    internal.push_back({m.x, m.y, m.speed, 0.0f});
    if (SquaredDistance(p1, p2) > 16.0f) Subdivide(depth - 1, m, Midpoint(p1, p2), p2);
}

void CPath::Compute() const {
    dirty = false;
    internal.clear();
    const size_t n = points.size();
    if (kind == 1 && n > 0) {
        if (!closed) internal.push_back({points[0].x, points[0].y, points[0].speed, 0.0f});
        // An open path curves round its inner points, 1 to n - 2; a closed one goes round all n,
        // with the index wrapping. With 4 points that is 1, 2 against 1, 2, 3, 0.
        const size_t last = closed ? n : (n >= 2 ? n - 2 : 0);
        for (size_t i = 1; i <= last; ++i) {
            const SPathPoint& prev = points[(i - 1) % n];
            const SPathPoint& here = points[i % n];
            const SPathPoint& next = points[(i + 1) % n];
            Subdivide(precision, Midpoint(prev, here), here, Midpoint(here, next));
        }
        if (!closed) {
            internal.push_back({points[n - 1].x, points[n - 1].y, points[n - 1].speed, 0.0f});
        } else if (!internal.empty()) {
            // Ends the loop where it began. At precision 0 no corner yields a point, hence the
            // check for empty.
            internal.push_back(internal.front());
        }
    } else {
        for (const SPathPoint& p : points) internal.push_back({p.x, p.y, p.speed, 0.0f});
        if (closed && n > 0) internal.push_back({points[0].x, points[0].y, points[0].speed, 0.0f});
    }
    length = 0.0f;
    time = 0.0f;
    for (size_t i = 1; i < internal.size(); ++i) {
        const float dx = internal[i].x - internal[i - 1].x;
        const float dy = internal[i].y - internal[i - 1].y;
        const float segment = std::sqrt(dx * dx + dy * dy);
        // The running total never falls along the path, which GetPosition's binary search depends
        // on.
        length += segment;
        internal[i].distance = length;
        // A segment whose speeds add up to 0 would never end; it adds no time
        // rather than making the whole path's time infinite.
        const float speed = (internal[i - 1].speed + internal[i].speed) / 2.0f / 100.0f;
        // With both ends at speed 100 a segment of 50 units adds 50; with both at speed 50 it adds
        // 100.
        if (speed != 0.0f) time += segment / speed;
    }
    if (!internal.empty()) internal[0].distance = 0.0f;
}

size_t CPath::PendingInternalPoints() const {
    if (!dirty) return 0;
    // An upper bound got without computing: 5 smooth points at precision 4 give 5 * 16 + 2 = 82.
    // The clamp keeps the shift in range even if the public field was written directly.
    const size_t each = kind == 1 ? size_t{1} << std::clamp(precision, 0, 8) : 1;
    return points.size() * each + 2;
}

const std::vector<SPathInternalPoint>& CPath::InternalPoints() const {
    if (dirty) Compute();
    return internal;
}

float CPath::GetLength() const {
    if (dirty) Compute();
    return length;
}

float CPath::GetTime() const {
    if (dirty) Compute();
    return time;
}

void CPath::GetPosition(float fraction, float* px, float* py, float* pointSpeed) const {
    if (dirty) Compute();
    SPathInternalPoint at{0.0f, 0.0f, 100.0f, 0.0f};
    const size_t count = internal.size();
    if (count == 0) {
        // (0, 0) at speed 100
    } else if (count == 1 || length == 0.0f || fraction <= 0.0f) {
        at = internal.front();
    } else if (fraction >= 1.0f) {
        at = internal.back();
    } else {
        // With distances 0, 10, 30 and a fraction of 0.5, d is 15: the search stops at 30, i
        // becomes 1 and t is 5 / 20 = 0.25.
        const float d = length * fraction;
        // Distances rise along the path: the segment holding d is found by
        // binary search (the first point whose distance exceeds d, less one).
        const auto it = std::upper_bound(internal.begin() + 1, internal.end(), d,
                                         [](float value, const SPathInternalPoint& p) { return value < p.distance; });
        size_t i = static_cast<size_t>(it - internal.begin());
        // The cap at count - 2 keeps i + 1 inside the vector if no distance exceeds d.
        i = std::min(i == 0 ? 0 : i - 1, count - 2);
        const SPathInternalPoint& a = internal[i];
        const SPathInternalPoint& b = internal[i + 1];
        at = a;
        if (b.distance != a.distance) {
            const float t = (d - a.distance) / (b.distance - a.distance);
            at.x = a.x + (b.x - a.x) * t;
            at.y = a.y + (b.y - a.y) * t;
            at.speed = a.speed + (b.speed - a.speed) * t;
        }
    }
    if (px != nullptr) *px = at.x;
    if (py != nullptr) *py = at.y;
    if (pointSpeed != nullptr) *pointSpeed = at.speed;
}

// Runs the whole lookup for one value, as GetY and GetSpeed do; a single GetPosition call gives
// all three.
float CPath::GetX(float fraction) const {
    float x;
    GetPosition(fraction, &x, nullptr, nullptr);
    return x;
}

float CPath::GetY(float fraction) const {
    float y;
    GetPosition(fraction, nullptr, &y, nullptr);
    return y;
}

float CPath::GetSpeed(float fraction) const {
    float s;
    GetPosition(fraction, nullptr, nullptr, &s);
    return s;
}
