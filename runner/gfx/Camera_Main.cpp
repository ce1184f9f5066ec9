/*
 * Keeps a table of cameras and turns view rectangles into the matrices the device draws with. The
 * build methods make a view and a projection, the two matrix setters refresh the inverses and the
 * product, and Apply passes the result on to the graphics transform. The table owns its cameras,
 * and the active camera is a bare pointer into it that must be cleared before its camera goes.
 * Camera_CreateInternal has to come before Camera_SetupInternalView, which does nothing without a
 * default camera.
 */
#include "gfx/Camera_Main.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/Graphics_Transform.h"
#include "gfx/Matrix.h"

int32_t g_DefaultCameraID = -1;

namespace {

constexpr double kCamPi = 3.14159265358979323846;
constexpr float kCamDegToRad = 0.017453292f;

// In ascending id order.
std::vector<std::unique_ptr<CCamera>> g_Cameras;
// It only counts up until a reset, so appending keeps the table sorted for the binary search.
int32_t g_NextCameraID = 0;
CCamera* g_ActiveCamera = nullptr;
// A hint from the last successful lookup. It is checked against the size and the id before use.
size_t g_LastCameraIndex = 0;

bool CamAllFinite(const float* m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}

// A singular matrix (or one of non-numbers) leaves its inverse equal to itself.
void CamInverse(float* out, const float* m) {
    std::memcpy(out, m, 16 * sizeof(float));
    if (CamAllFinite(m)) MatrixInverse(out);
}

// The up vector of a view turned by `angle` degrees.
void CamUp(float angle, float* up) {
    // Angle 0 gives (0, 1, 0), and 90 gives (-1, 0, 0).
    const float a = angle * -static_cast<float>(kCamPi / 180.0);
    up[0] = std::sin(a);
    up[1] = std::cos(a);
    up[2] = 0.0f;
}

// The id is assigned here, which also replaces the one a clone copied from its source.
CCamera* CamAdd(std::unique_ptr<CCamera> camera) {
    camera->id = g_NextCameraID++;
    g_Cameras.push_back(std::move(camera));
    return g_Cameras.back().get();
}

// A row vector (x, y, z, 1) through a matrix, divided by w when it is not 1.
void CamTransform(const float* m, float x, float y, float z, float* out) {
    const double w = double(x) * m[3] + double(y) * m[7] + double(z) * m[11] + m[15];
    for (int c = 0; c < 3; ++c) {
        const double v = double(x) * m[c] + double(y) * m[4 + c] + double(z) * m[8 + c] + m[12 + c];
        out[c] = static_cast<float>(w != 0.0 && w != 1.0 ? v / w : v);
    }
}

}  // namespace

// ---- CCamera -------------------------------------------------------------------

CCamera::CCamera() {
    for (float* m : {projMat, viewMat, viewProjMat, invProjMat, invViewMat, invViewProjMat}) Matrix_Identity(m);
}

namespace {
// Must follow each change of either matrix, since the product and its inverse depend on both.
void CamFinishMatrices(CCamera& c) {
    Matrix_Multiply(c.viewProjMat, c.viewMat, c.projMat);
    CamInverse(c.invViewProjMat, c.viewProjMat);
    const float* p = c.projMat;
    const float* v = c.viewMat;
    // True when the projection has no perspective and does not mix axes, and the view's depth does
    // not depend on x or y. Camera_SetupInternalView chooses its kind of projection by this flag.
    c.hasViewParams = p[11] == 0.0f && p[4] == 0.0f && p[8] == 0.0f && p[1] == 0.0f && p[9] == 0.0f &&
                      p[2] == 0.0f && p[6] == 0.0f && v[2] == 0.0f && v[6] == 0.0f;
}
}  // namespace

void CCamera::SetViewMat(const float* m) {
    std::memcpy(viewMat, m, sizeof viewMat);
    CamInverse(invViewMat, viewMat);
    CamFinishMatrices(*this);
}

void CCamera::SetProjMat(const float* m) {
    std::memcpy(projMat, m, sizeof projMat);
    CamInverse(invProjMat, projMat);
    CamFinishMatrices(*this);
}

void CCamera::BuildOrthoFromCentre(float cx, float cy) {
    float up[3], view[16], projection[16];
    CamUp(angle, up);
    // With the eye at z -16000 and a depth range of 1 to 32000, z from -15999 to 16000 is visible.
    const float eye[3] = {cx, cy, -16000.0f}, at[3] = {cx, cy, 0.0f};
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildOrtho(projection, viewWidth, viewHeight, 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(projection);
}

void CCamera::BuildPerspectiveFromCentre(float cx, float cy) {
    float up[3], view[16], projection[16];
    CamUp(angle, up);
    // A view with no width has no eye distance: it looks from the plane's own distance of 1.
    const float distance = viewWidth != 0.0f ? viewWidth : 1.0f;
    // The eye stands one view width away so that the plane z = 0 shows at its own size: for 640 x
    // 480, an extent of 1 x 0.75 at distance 1 grows to 640 x 480 at distance 640.
    const float eye[3] = {cx, cy, -distance}, at[3] = {cx, cy, 0.0f};
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildPerspective(projection, 1.0f, viewWidth != 0.0f ? -viewHeight / viewWidth : 0.0f, 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(projection);
}

void CCamera::Rebuild() {
    const float cx = viewX + viewWidth / 2.0f, cy = viewY + viewHeight / 2.0f;
    // Element 11 feeds depth into w, so it is nonzero only for a perspective projection.
    if (projMat[11] != 0.0f)
        BuildPerspectiveFromCentre(cx, cy);
    else
        BuildOrthoFromCentre(cx, cy);
}

// The view values are worked out from the matrices, not from viewX and its companions, so they
// also hold for matrices set directly. A perspective camera leaves the current view values alone.
void CCamera::Apply() {
    if (projMat[11] == 0.0f) {
        float l[3], r[3], t[3], b[3];
        // The middles of the four clip-space edges are taken back to the room; the distances
        // between opposite ones are the view's width and height.
        CamTransform(invViewProjMat, -1, 0, 0, l);
        CamTransform(invViewProjMat, 1, 0, 0, r);
        CamTransform(invViewProjMat, 0, 1, 0, t);
        CamTransform(invViewProjMat, 0, -1, 0, b);
        const float width = std::hypot(r[0] - l[0], r[1] - l[1], r[2] - l[2]);
        const float height = std::hypot(t[0] - b[0], t[1] - b[1], t[2] - b[2]);
        // For an unturned view the negated translation is the centre: 320 less half of 640 gives x
        // = 0.
        const float x = -viewMat[12] - width / 2.0f, y = -viewMat[13] - height / 2.0f;
        float up[3] = {t[0] - b[0], t[1] - b[1], t[2] - b[2]};
        Vec3_Normalise(up);
        // A view turned by t has its up direction at (-sin t, cos t): t is
        // acos(y) while x is not positive, else the full turn less it, so the
        // angle read back builds the same camera again.
        double a = std::acos(std::fmax(-1.0, std::fmin(1.0, double(up[1]))));
        // An up vector of (1, 0) gives acos(0), 90 degrees, and then 360 - 90 = 270.
        if (up[0] > 0.0f) a = 2.0 * kCamPi - a;
        const float degrees = static_cast<float>(a * 360.0 / (2.0 * kCamPi));
        const float values[5] = {x, y, width, height, degrees};
        std::memcpy(g_Transform.lastView, values, sizeof values);
        Graphics_SetViewBounds(x, y, width, height, degrees);
    }
    Graphics_SetMatrix(kMatrixView, viewMat);
    float projection[16];
    std::memcpy(projection, projMat, sizeof projection);
    // Negates the column that produces y, on a copy, so the camera's own projection and inverses
    // stay as they were set.
    for (int r = 0; r < 4; ++r) projection[r * 4 + 1] = -projection[r * 4 + 1];
    Graphics_SetMatrix(kMatrixProjection, projection);
    Graphics_MarkWorldChanged();
}

// ---- The camera table ------------------------------------------------------------

CCamera* Camera_Create() { return CamAdd(std::make_unique<CCamera>()); }

CCamera* Camera_Clone(int32_t id) {
    const CCamera* source = Camera_Get(id);
    if (source == nullptr) return nullptr;
    auto copy = std::make_unique<CCamera>(*source);
    CCamera* c = CamAdd(std::move(copy));
    // Both setters recompute hasViewParams, so the source's flag is put back after them.
    c->SetViewMat(source->viewMat);
    c->SetProjMat(source->projMat);
    c->hasViewParams = source->hasViewParams;
    c->viewParamsChanged = source->viewParamsChanged;
    return c;
}

int32_t Camera_FindIndex(int32_t id) {
    if (g_LastCameraIndex < g_Cameras.size() && g_Cameras[g_LastCameraIndex]->id == id)
        return static_cast<int32_t>(g_LastCameraIndex);
    // Ids rise with the index: a binary search finds it.
    size_t lo = 0, hi = g_Cameras.size();
    // Ids below lo are smaller than the wanted one, and those from hi on are not. For ids 0, 2, 5
    // and a search for 2, hi becomes 1, then lo becomes 1, the match.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (g_Cameras[mid]->id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < g_Cameras.size() && g_Cameras[lo]->id == id) {
        g_LastCameraIndex = lo;
        return static_cast<int32_t>(lo);
    }
    return -1;
}

CCamera* Camera_Get(int32_t id) {
    const int32_t index = Camera_FindIndex(id);
    return index >= 0 ? g_Cameras[static_cast<size_t>(index)].get() : nullptr;
}

int32_t Camera_Destroy(int32_t id) {
    const int32_t index = Camera_FindIndex(id);
    if (index < 0) return -1;
    if (g_ActiveCamera == g_Cameras[static_cast<size_t>(index)].get()) g_ActiveCamera = nullptr;
    g_Cameras.erase(g_Cameras.begin() + index);
    // Erasing shifts the later cameras down, so indices obtained earlier may no longer fit.
    g_LastCameraIndex = 0;
    return index;
}

void Camera_SetActive(int32_t id) {
    if (id == -1) {
        g_ActiveCamera = nullptr;
        return;
    }
    if (CCamera* c = Camera_Get(id)) g_ActiveCamera = c;
}

CCamera* Camera_GetActive() { return g_ActiveCamera; }

void Camera_Reset() {
    g_Cameras.clear();
    g_NextCameraID = 0;
    g_ActiveCamera = nullptr;
    g_LastCameraIndex = 0;
}

void Camera_Free() {
    Camera_Reset();
    g_Cameras.shrink_to_fit();
    // Ids start at 0, so -1 finds no camera.
    g_DefaultCameraID = -1;
}

int32_t Camera_Count() { return static_cast<int32_t>(g_Cameras.size()); }

void Camera_CreateInternal() { g_DefaultCameraID = Camera_Create()->id; }

void Camera_SetupInternalView(float x, float y, float width, float height, float angle) {
    CCamera* c = Camera_Get(g_DefaultCameraID);
    if (c == nullptr) return;
    // After the perspective branch the flag is false, so later calls stay with perspective until
    // other matrices are set.
    if (c->hasViewParams) {
        c->viewX = x;
        c->viewY = y;
        c->viewWidth = width;
        c->viewHeight = height;
        c->angle = angle;
        c->BuildOrthoFromCentre(x + width / 2.0f, y + height / 2.0f);
        c->Apply();
    } else {
        float up[3], view[16], projection[16];
        CamUp(angle, up);
        const float cx = x + width / 2.0f, cy = y + height / 2.0f;
        const float eye[3] = {cx, cy, width != 0.0f ? -width : -1.0f}, at[3] = {cx, cy, 0.0f};
        Matrix_BuildLookAt(view, eye, at, up);
        Matrix_BuildPerspective(projection, 1.0f, width != 0.0f ? -height / width : 0.0f, 1.0f, 32000.0f);
        c->SetViewMat(view);
        c->SetProjMat(projection);
        c->Apply();
        // Apply skips the view values for a perspective projection, so they are written here.
        const float values[5] = {x, y, width, height, angle};
        std::memcpy(g_Transform.lastView, values, sizeof values);
        Graphics_SetViewBounds(x, y, width, height, angle);
    }
    Camera_SetActive(c->id);
    c->Apply();
}

bool Camera_ViewProjection(int32_t camera, bool inverse, float* matrix) {
    CCamera* c = Camera_Get(camera);
    if (c == nullptr) return false;
    // Matrix and inverse are saved only as a pair, so the two always belong together. Until a
    // first finite pair has been seen, the answer is false.
    if (CamAllFinite(c->viewProjMat) && CamAllFinite(c->invViewProjMat)) {
        std::memcpy(c->mappingMat[0], c->viewProjMat, sizeof c->mappingMat[0]);
        std::memcpy(c->mappingMat[1], c->invViewProjMat, sizeof c->mappingMat[1]);
        c->hasMappingMat = true;
    }
    if (!c->hasMappingMat) return false;
    std::memcpy(matrix, c->mappingMat[inverse ? 1 : 0], 16 * sizeof(float));
    return true;
}
