// A path: control points {x, y, speed} from which the walked (internal)
// points are computed — the points themselves when straight, a subdivided
// quadratic curve through their midpoints when smooth — with the running
// distance of each, so that a position can be found for any fraction of the
// length. Speed is a percentage: 100 is the speed an instance follows it at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SPathPoint {
    float x;
    float y;
    float speed;
};

struct SPathInternalPoint {
    float x;
    float y;
    float speed;
    float distance;  // length of the path from its first internal point
};

class CPath {
public:
    int32_t kind = 0;  // 1 smooth, anything else straight
    bool closed = true;
    int32_t precision = 4;
    std::vector<SPathPoint> points;  // the control points

    // The recomputation after a change is deferred to the next read, so that
    // building an n-point path costs n, not n² (every read still sees the
    // internal points of the current control points).
    void Clear();
    void Assign(const CPath& other);
    int32_t AddPoint(float px, float py, float pointSpeed);
    void InsertPoint(int32_t index, float px, float py, float pointSpeed);
    void ChangePoint(int32_t index, float px, float py, float pointSpeed);
    void DeletePoint(int32_t index);
    // The control point at an index; {0, 0, 1} outside the path.
    SPathPoint GetPoint(int32_t index) const;

    void SetKind(int32_t newKind);
    void SetClosed(bool flag);
    void SetPrecision(int32_t newPrecision);
    int32_t GetKind() const { return kind; }
    bool GetClosed() const { return closed; }
    int32_t GetPrecision() const { return precision; }
    int32_t GetNumber() const { return static_cast<int32_t>(points.size()); }

    void Reverse();
    void Translate(float dx, float dy);
    void Append(const CPath* other);
    void GetCentre(float* cx, float* cy) const;
    void Mirror();
    void Flip();
    void Rotate(float degrees);
    void Rescale(float xFactor, float yFactor);

    float GetLength() const;
    float GetTime() const;
    float GetX(float fraction) const;
    float GetY(float fraction) const;
    float GetSpeed(float fraction) const;
    // The point at a fraction and its speed factor ((0, 0) and 100 without
    // internal points).
    void GetPosition(float fraction, float* px, float* py, float* pointSpeed) const;
    const std::vector<SPathInternalPoint>& InternalPoints() const;
    // How many internal points the next read works out first: none while
    // they stand, after a change at most the control points' (each one up to
    // 2^precision of them when smooth) and the two ends.
    size_t PendingInternalPoints() const;

private:
    mutable std::vector<SPathInternalPoint> internal;
    mutable float length = 0.0f;
    mutable float time = 0.0f;
    mutable bool dirty = false;
    void Changed() { dirty = true; }
    void Compute() const;
    void Subdivide(int32_t depth, SPathPoint p0, SPathPoint p1, SPathPoint p2) const;
};
