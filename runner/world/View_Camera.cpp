/*
 * Moves room views so that a followed instance stays inside their borders, working on each axis
 * separately. View_UpdateAll picks the path for each visible view: in the newer layout through the
 * view's camera and Camera_Update, otherwise straight to View_Follow on the view's own rectangle.
 * Both paths share the arithmetic of CamFollowAxis. A camera with an update script runs that
 * script in place of following, with the camera's id put in g_CurrentEventObject for the length of
 * the call.
 */
#include "world/View_Camera.h"

#include <cmath>

#include "asset/Script_Main.h"
#include "core/Game_Header.h"
#include "core/TypedValue.h"
#include "gfx/Camera_Main.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Script_Instances.h"
#include "world/Self_Kind.h"

namespace {

// A target of 100000 or more is looked up as an instance, a smaller one as an object, whose first
// live instance in list order is followed; further instances play no part.
CInstance* CamFollowed(int32_t target) {
    if (target >= 100000) {
        CInstance* i = Instance_Lookup(target);
        return i != nullptr && i->IsLive() ? i : nullptr;
    }
    CObjectType* object = Object_Lookup(target);
    if (object == nullptr) return nullptr;
    for (SLinkedListNode* n = object->instances.first; n != nullptr; n = n->next)
        if (n->item != nullptr && n->item->IsLive()) return n->item;
    return nullptr;
}

// One axis of following: the followed coordinate i, the view's position,
// size, border and largest step, and the room's size.
float CamFollowAxis(float old, float i, float size, float border, float speed, float roomSize) {
    float x;
    // Borders that meet or overlap leave no free zone, so the view centres on i. Otherwise it
    // moves just enough to restore the border: with old 100, size 320, border 32 and i 400, 432
    // passes the edge at 420 and x becomes 112.
    if (2.0f * border >= size)
        x = i - size / 2.0f;
    else if (old > i - border)
        x = i - border;
    else if (i + border > old + size)
        x = i + border - size;
    else
        x = old;
    if (x < 0.0f) x = 0.0f;
    // Tested after the lower bound, so it wins when the view is larger than the room: size 800 in
    // a room of 640 gives -160.
    if (x + size > roomSize) x = roomSize - size;
    // Limits the step towards the already clamped position: from 100 to 112 at speed 4 gives 104.
    // A speed of 0 holds the view still.
    if (speed >= 0.0f) {
        if (old > x && old - x > speed) x = old - speed;
        if (old < x && x - old > speed) x = old + speed;
    }
    return x;
}

}  // namespace

CCamera* Camera_CreateFromRoomView(const RoomView& view) {
    CCamera* c = Camera_Create();
    c->viewX = view.x;
    c->viewY = view.y;
    c->viewWidth = view.width;
    c->viewHeight = view.height;
    c->speedX = static_cast<float>(view.speedH);
    c->speedY = static_cast<float>(view.speedV);
    c->borderX = static_cast<float>(view.borderH);
    c->borderY = static_cast<float>(view.borderV);
    c->angle = 0.0f;
    c->target = view.follow;
    c->BuildOrthoFromCentre(view.x + view.width / 2.0f, view.y + view.height / 2.0f);
    return c;
}

void Camera_Update(CCamera* camera) {
    CCamera& c = *camera;
    if (c.updateScript != -1) {
        // The script may destroy the camera: nothing of it is read after.
        Camera_RunScript(c.id, c.updateScript);
        return;
    }
    if (c.target != -1) {
        if (!View_Follow(g_RunRoom, c.target, &c.viewX, &c.viewY, c.viewWidth, c.viewHeight, c.borderX, c.borderY,
                         c.speedX, c.speedY))
            return;
        c.Rebuild();
        return;
    }
    if (c.viewParamsChanged) c.Rebuild();
}

void Camera_RunScript(int32_t cameraId, int32_t script) {
    if (script == -1) return;
    // Script objects on: the global object; else the room's blank camera
    // script instance, without which the script does not run.
    CInstance* self = g_ScriptObjectMode ? Self_FromObject(g_pGlobal) : g_CameraScriptInstance;
    if (self == nullptr) return;
    // Kept in a local and put back after the call, so an event that is already running sees its
    // own value again.
    const int32_t eventObject = g_CurrentEventObject;
    g_CurrentEventObject = cameraId;
    TypedValue result = TypedValue_Undefined();
    Script_Perform(script, self, self, 0, &result, nullptr);
    TypedValue_Free(result);
    g_CurrentEventObject = eventObject;
}

bool View_Follow(const CRoom* room, int32_t target, float* x, float* y, float width, float height, float borderX,
                 float borderY, float speedX, float speedY) {
    if (room == nullptr) return false;
    CInstance* i = CamFollowed(target);
    if (i == nullptr) return false;
    i->GetBoundingBox();
    // Rounds down, also below zero: 10.7 becomes 10 and -0.5 becomes -1.
    const float ix = std::floor(i->x), iy = std::floor(i->y);
    *x = CamFollowAxis(*x, ix, width, borderX, speedX, static_cast<float>(room->width));
    *y = CamFollowAxis(*y, iy, height, borderY, speedY, static_cast<float>(room->height));
    return true;
}

void View_UpdateAll(CRoom* room) {
    if (room == nullptr || !room->viewsEnabled) return;
    for (RoomView& v : room->views) {
        if (!v.visible) continue;
        if (g_NewerLayout) {
            // Looked up by id for each view, so a camera that an earlier view's script destroyed
            // is skipped once its lookup gives null.
            if (v.cameraId != -1)
                if (CCamera* c = Camera_Get(v.cameraId)) Camera_Update(c);
        } else if (v.follow != -1) {
            View_Follow(room, v.follow, &v.x, &v.y, v.width, v.height, float(v.borderH), float(v.borderV),
                        float(v.speedH), float(v.speedV));
        }
    }
}
