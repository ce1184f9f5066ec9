// Cameras. In the newer layout each view of a room is bound to a camera: the
// view and projection matrices with the view parameters they were built from,
// and scripts run around its drawing (following and the scripts are the
// world's, world/View_Camera.h). The camera table keeps cameras in ascending
// id order; ids are never reused. The internal (default) camera draws rooms
// without views and surface targets.
#pragma once

#include <cstdint>

class CCamera {
public:
    int32_t id = -1;
    float projMat[16], viewMat[16], viewProjMat[16];
    float invProjMat[16], invViewMat[16], invViewProjMat[16];
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float speedX = 0, speedY = 0;
    float borderX = 0, borderY = 0;
    float angle = 0;
    int32_t target = -1;
    int32_t beginScript = -1, endScript = -1, updateScript = -1;
    bool hasViewParams = true;
    bool viewParamsChanged = false;
    // The last view-projection and its inverse that held numbers only: what
    // mouse mapping keeps using while the camera's own do not.
    float mappingMat[2][16];
    bool hasMappingMat = false;

    CCamera();
    void SetViewMat(const float* m);
    void SetProjMat(const float* m);
    void BuildOrthoFromCentre(float cx, float cy);
    void BuildPerspectiveFromCentre(float cx, float cy);
    // Rebuilds around the centre of the view rectangle, keeping the kind of projection.
    void Rebuild();
    // Makes the device draw through this camera and sets the current view values.
    void Apply();
};

// ---- The camera table ----------------------------------------------------------

CCamera* Camera_Create();
// A copy under a new id; null when the id names no camera.
CCamera* Camera_Clone(int32_t id);
int32_t Camera_FindIndex(int32_t id);
CCamera* Camera_Get(int32_t id);
// Answers the camera's old index, or -1.
int32_t Camera_Destroy(int32_t id);
// -1 makes none active; an unknown id leaves the active camera as it was.
void Camera_SetActive(int32_t id);
CCamera* Camera_GetActive();
// Frees every camera: ids start again from 0 (a game being loaded).
void Camera_Reset();
void Camera_Free();
int32_t Camera_Count();
extern int32_t g_DefaultCameraID;
// Makes the internal camera and makes it the default.
void Camera_CreateInternal();
// Points the default camera at a rectangle of the room and applies it.
void Camera_SetupInternalView(float x, float y, float width, float height, float angle);
// The view-projection matrix of a camera, or its inverse, for mapping the
// mouse through views (the last one made of numbers only, when the current
// is not); false for no such camera.
bool Camera_ViewProjection(int32_t camera, bool inverse, float* matrix);
