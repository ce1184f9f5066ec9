// A path: a list of points with a speed factor each, walked by fraction of
// its length from 0 (first point) to 1 (last point, or back to the first
// when closed).
#pragma once

#include <cstdint>
#include <vector>

struct SPathPoint {
    float x;
    float y;
    float speed;
};

class CPath {
public:
    int32_t kind = 0;  // 0 straight
    bool closed = false;
    std::vector<SPathPoint> points;

    void Clear();
    void SetKind(int32_t newKind);
    void SetClosed(bool flag);
    void AddPoint(float px, float py, float pointSpeed);
    void Reverse();

    float GetLength() const { return length; }
    float GetX(float fraction) const;
    float GetY(float fraction) const;
    // The point at a fraction and its speed factor (100 without points).
    void GetPosition(float fraction, float* px, float* py, float* pointSpeed) const;

private:
    // The walked polyline: the points, plus the first again when closed.
    std::vector<SPathPoint> walk;
    std::vector<float> distance;  // distance from the start to each walked point
    float length = 0.0f;
    void Compute();
};
