#include "asset/Path_Class.h"

#include <algorithm>
#include <cmath>

void CPath::Clear() {
    points.clear();
    Compute();
}

void CPath::SetKind(int32_t newKind) {
    kind = newKind;
    Compute();
}

void CPath::SetClosed(bool flag) {
    closed = flag;
    Compute();
}

void CPath::AddPoint(float px, float py, float pointSpeed) {
    points.push_back({px, py, pointSpeed});
    Compute();
}

void CPath::Reverse() {
    std::reverse(points.begin(), points.end());
    Compute();
}

void CPath::Compute() {
    walk = points;
    if (closed && !points.empty()) walk.push_back(points.front());
    distance.assign(walk.size(), 0.0f);
    double total = 0.0;
    for (size_t i = 1; i < walk.size(); ++i) {
        const double dx = walk[i].x - walk[i - 1].x;
        const double dy = walk[i].y - walk[i - 1].y;
        total += std::sqrt(dx * dx + dy * dy);
        distance[i] = static_cast<float>(total);
    }
    length = static_cast<float>(total);
}

void CPath::GetPosition(float fraction, float* px, float* py, float* pointSpeed) const {
    float x = 0.0f, y = 0.0f, s = 100.0f;
    if (walk.size() == 1 || (!walk.empty() && length <= 0.0f)) {
        x = walk[0].x;
        y = walk[0].y;
        s = walk[0].speed;
    } else if (!walk.empty()) {
        const float at = std::clamp(fraction, 0.0f, 1.0f) * length;
        size_t i = 1;
        while (i + 1 < walk.size() && distance[i] < at) ++i;
        const float span = distance[i] - distance[i - 1];
        const float t = (span > 0.0f) ? (at - distance[i - 1]) / span : 0.0f;
        x = walk[i - 1].x + (walk[i].x - walk[i - 1].x) * t;
        y = walk[i - 1].y + (walk[i].y - walk[i - 1].y) * t;
        s = walk[i - 1].speed + (walk[i].speed - walk[i - 1].speed) * t;
    }
    if (px != nullptr) *px = x;
    if (py != nullptr) *py = y;
    if (pointSpeed != nullptr) *pointSpeed = s;
}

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
