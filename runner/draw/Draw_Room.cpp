#include "draw/Draw_Room.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "asset/Background_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Error_Report.h"
#include "core/Profiler.h"
#include "core/Game_Header.h"
#include "gfx/Camera_Main.h"
#include "draw/Draw_Primitives.h"
#include "draw/Layer_Draw.h"
#include "world/Room_Layers.h"
#include "draw/Particle_Draw.h"
#include "draw/Room_BackgroundKept.h"
#include "gfx/Surface_Main.h"
#include "gfx/Display_Mode.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/TexturePage.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Graphics_Window.h"
#include "gfx/Matrix.h"
#include "gfx/VertexBatch.h"
#include "world/Event_Dispatch.h"
#include "world/Graphics_WindowView.h"
#include "world/Instance_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"
#include "world/View_Camera.h"

namespace {

CInstance* g_RoomDrawInstance = nullptr;

bool RoomDrawable(const CInstance* i) { return !i->markedDeleted && !i->deactivated && i->visible; }

// Whether any object type answers the draw-type event: a pass nobody answers
// walks no instance. The Draw event has its object list; the others are
// looked up over the object types (a few hundred at most), once a pass.
bool RoomAnyHandler(int32_t number) {
    if (number == kDrawEvent) return ObjectLists_Get(EV_DRAW, number).count > 0;
    SObjectIterator it;
    while (CObjectType* type = Object_Next(it))
        if (type->HasEvent(EV_DRAW, number)) return true;
    return false;
}

bool RoomHasHandler(CInstance* i, int32_t number) {
    return i->object != nullptr && i->object->HasEvent(EV_DRAW, number);
}

// Whether an instance the pass would walk answers the draw-type event.
bool RoomAnyInstanceHandles(const CRoom* room, int32_t number) {
    if (!RoomAnyHandler(number)) return false;
    for (CInstance* i = room->active.last; i != nullptr; i = i->previous)
        if (RoomDrawable(i) && RoomHasHandler(i, number)) return true;
    return false;
}

uint32_t RoomWindowColour() { return Window_GetColour() | 0xFF000000u; }

// A port's side or corner in back-buffer pixels, held within the integer
// range: a port can hold any 32-bit number, and the scale may stretch it.
int32_t PortPixels(int32_t port, float scale) {
    const float v = float(port) * scale;  // reckoned in single precision, as the port scale is
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// A view, port or room with no area has no projection to draw it through.
bool RoomUsableSize(float width, float height) { return width > 0.0f && height > 0.0f; }

// Newer-layout games draw what no view shows through the internal camera.
void RoomSetView(float x, float y, float width, float height, float angle, bool internalCamera = false) {
    if (internalCamera && g_NewerLayout && Camera_Get(g_DefaultCameraID) != nullptr)
        Camera_SetupInternalView(x, y, width, height, angle);
    else
        Graphics_SetViewProjection(x, y, width, height, angle);
}

void RoomFullWindowView(bool internalCamera = false) {
    const int32_t w = Display_FrameWidth(), h = Display_FrameHeight();
    Display_SetViewport(0, 0, w, h);
    if (RoomUsableSize(float(w), float(h))) RoomSetView(0, 0, float(w), float(h), 0, internalCamera);
}

void RoomKeepApplicationSurface() {
    AppSurfaceState& a = g_AppSurface;
    if (a.enabled) {
        if (!a.inUse && a.rememberedWidth > 0 && a.rememberedHeight > 0) {
            a.width = a.rememberedWidth;
            a.height = a.rememberedHeight;
        }
        if (a.width <= 0 || a.height <= 0) {
            a.width = g_WindowBaseWidth > 0 ? g_WindowBaseWidth : Display_FrameWidth();
            a.height = g_WindowBaseHeight > 0 ? g_WindowBaseHeight : Display_FrameHeight();
        }
        if (a.id < 0 || !SurfaceExistsDirect(a.id)) {
            const int32_t id = SurfaceCreateDirect(a.width, a.height);
            a.id = id >= 0 ? id : kNoSurface;
            if (id >= 0) {
                g_WindowBaseWidth = a.width;
                g_WindowBaseHeight = a.height;
            }
        }
        if (a.pendingResize) {
            a.pendingResize = false;
            if (a.id >= 0 && SurfaceResizeDirect(a.id, a.pendingWidth, a.pendingHeight)) {
                a.width = a.pendingWidth;
                a.height = a.pendingHeight;
            }
        }
    } else {
        a.width = Display_FrameWidth();
        a.height = Display_FrameHeight();
        if (SurfaceExistsDirect(a.id)) SurfaceFreeDirect(a.id, true);
        a.id = kNoSurface;
    }
    a.inUse = a.enabled;
    g_ApplicationSurface = a.id;
    g_AppSurfaceWidth = a.width;
    g_AppSurfaceHeight = a.height;
    g_AppSurfaceInUse = a.inUse;
    g_AppSurfaceKeepAspect = g_Display.keepAspect;
}

void RoomDrawBackgrounds(bool foregrounds) {
    CRoom* room = g_RunRoom;
    const int32_t* r = g_Transform.viewBounds;
    for (const RoomBackground& b : room->backgrounds) {
        if (!b.visible || b.foreground != foregrounds) continue;
        if (CBackground* background = Background_Data(b.index))
            background->DrawTiled(b.x, b.y, b.xscale, b.yscale, b.tileH, b.tileV, float(r[0]), float(r[1]),
                                  float(r[2] - r[0]), float(r[3] - r[1]), uint32_t(b.blend), b.alpha);
    }
}

void RoomDrawTile(const RoomTile& t) {
    Graphics_SetDepth(t.depth < 11000.0f ? t.depth : 11000.0f);
    float l = t.x, r = t.x + t.width * t.xscale, top = t.y, b = t.y + t.height * t.yscale;
    if (l > r) std::swap(l, r);
    if (top > b) std::swap(top, b);
    const int32_t* v = g_Transform.viewBounds;
    CBackground* background = Background_Data(t.background);
    if (background == nullptr || v[2] < l || v[3] < top || r < v[0] || b < v[1]) return;
    background->DrawPart(float(t.left), float(t.top), float(t.width), float(t.height), t.x, t.y, t.xscale, t.yscale,
                         uint32_t(t.blend), t.alpha);
}

}  // namespace

CInstance* Draw_InstanceBeingDrawn() { return g_RoomDrawInstance; }

void DrawRoom_Reset() {
    RoomBackground_Forget();
    GUI_Reset();
    g_RoomDrawInstance = nullptr;
}

void PerformDrawEvent(int32_t type, int32_t number) { PerformPreDrawEvent(type, number, false); }

namespace {
void RoomClearToWindowColour() { DrawClearDirect(RoomWindowColour()); }
}  // namespace

bool PerformPreDrawEvent(int32_t type, int32_t number, bool clearFirst) {
    Graphics_MarkWorldChanged();
    CRoom* room = g_RunRoom;
    if (room == nullptr) return false;
    // With layers the pass goes layer by layer, their scripts around it.
    if (room->layers != nullptr && room->layers->count > 0)
        return Layers_PerformDrawEvent(room, type, number, RoomAnyHandler(number),
                                       clearFirst ? RoomClearToWindowColour : nullptr) &&
               clearFirst;
    if (!RoomAnyHandler(number)) return false;
    bool cleared = false;
    // The list holds the deepest last; the deepest is drawn first. An
    // instance made by a handler joins the list but is not walked now.
    for (CInstance* i = room->active.last; i != nullptr;) {
        CInstance* previous = i->previous;
        if (RoomDrawable(i) && RoomHasHandler(i, number)) {
            if (clearFirst && !cleared) {
                DrawClearDirect(RoomWindowColour());
                cleared = true;
            }
            PerformEventOnInstance(i, i, type, number);
        }
        i = previous;
    }
    return cleared;
}

void Draw_Instance(CInstance* instance) {
    if (RoomAnyHandler(kDrawEvent) && RoomHasHandler(instance, kDrawEvent)) {
        PerformEventOnInstance(instance, instance, EV_DRAW, kDrawEvent);
        return;
    }
    CSprite* sprite = Sprite_Data(instance->spriteIndex);
    if (sprite == nullptr) return;
    g_RoomDrawInstance = instance;
    const CInstance& i = *instance;
    if (i.imageXScale == 1.0f && i.imageYScale == 1.0f && i.imageAngle == 0.0f && i.imageBlend == 0xFFFFFFu &&
        i.imageAlpha == 1.0f)
        sprite->DrawSimple(int32_t(std::floor(i.imageIndex)), i.x, i.y);
    else
        sprite->Draw(int32_t(i.imageIndex), i.x, i.y, i.imageXScale, i.imageYScale, i.imageAngle, i.imageBlend,
                     i.imageAlpha);
    g_RoomDrawInstance = nullptr;
}

void DrawInstancesOnly() {
    if (ParticleSystem_MaxDepth() > -1.0e8f) {
        DrawInstancesAndParticlesByDepth();
        return;
    }
    const bool depthEach = g_Transform.mode3D;
    for (CInstance* i = g_RunRoom->active.last; i != nullptr;) {
        CInstance* previous = i->previous;
        if (RoomDrawable(i)) {
            if (depthEach) Graphics_SetDepth(i->depth < 11000.0f ? i->depth : 11000.0f);
            Draw_Instance(i);
        }
        i = previous;
    }
    GraphicsFlush();
}

namespace {

// Instances (deepest first), the sorted tiles and the particle systems that
// draw themselves, merged from the greatest depth to the least; at equal
// depth an instance comes first, then particle systems, then tiles.
void RoomDrawMerged(bool withTiles) {
    CRoom* room = g_RunRoom;
    CInstance* cursor = room->active.last;
    int32_t tile = 0;
    const int32_t tileCount = withTiles ? room->tileCount : 0;
    const bool depthEach = withTiles || g_Transform.mode3D;
    float particles = ParticleSystem_MaxDepth();
    while (true) {
        while (cursor != nullptr && !RoomDrawable(cursor)) cursor = cursor->previous;
        while (tile < tileCount && !room->tiles[tile].visible) ++tile;
        const bool haveTile = tile < tileCount, haveParticles = particles > -1.0e8f;
        if (cursor == nullptr && !haveTile && !haveParticles) break;
        if (haveParticles && (cursor == nullptr || particles > cursor->depth) &&
            (!haveTile || particles >= room->tiles[tile].depth)) {
            if (depthEach) Graphics_SetDepth(particles < 11000.0f ? particles : 11000.0f);
            ParticleSystem_DrawAtDepth(particles);
            particles = ParticleSystem_NextDepthBelow(particles);
        } else if (cursor != nullptr && (!haveTile || room->tiles[tile].depth <= cursor->depth)) {
            if (depthEach) Graphics_SetDepth(cursor->depth < 11000.0f ? cursor->depth : 11000.0f);
            CInstance* previous = cursor->previous;
            Draw_Instance(cursor);
            cursor = previous;
        } else {
            RoomDrawTile(room->tiles[tile++]);
        }
    }
    GraphicsFlush();
}

}  // namespace

void DrawInstancesAndParticlesByDepth() { RoomDrawMerged(false); }
void DrawInstancesAndTilesByDepth() { RoomDrawMerged(true); }

void DrawTheRoom() {
    ProfileScope section(PROFILE_SECTION_DRAW_THE_ROOM);
    Graphics_MarkWorldChanged();
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    uint32_t planes = 0;
    if (g_Transform.mode3D || g_Transform.newerLayout) planes |= kClearDepth;
    if (room->showColour) planes |= kClearColour;
    const uint32_t clearColour = uint32_t(room->colour) | 0xFF000000u;
    const bool layered = room->layers != nullptr && room->layers->count > 0;
    // The clear and the backgrounds behind the instances, when nothing is drawn between them,
    // come from the kept picture of the last frames where they are the same.
    const bool adjacent = !layered && (planes & kClearColour) != 0 && !RoomAnyInstanceHandles(room, kDrawBegin);
    if (adjacent) Graphics_SetDepth(12000.0f);
    const bool backgroundsDrawn =
        RoomBackground_DrawKept(adjacent ? room : nullptr, clearColour, [] { RoomDrawBackgrounds(false); });
    if (backgroundsDrawn)
        Display_Clear(clearColour, 1.0f, 0, (planes & ~kClearColour) | kClearDepth | kClearStencil);
    else if (planes != 0)
        Display_Clear(clearColour, 1.0f, 0, planes | kClearDepth | kClearStencil);
    PerformDrawEvent(EV_DRAW, kDrawBegin);
    if (layered) {
        DrawLayers(room);
        Graphics_SetDepth(-13000.0f);
        PerformDrawEvent(EV_DRAW, kDrawEnd);
        return;
    }
    Graphics_SetDepth(12000.0f);
    if (!backgroundsDrawn) RoomDrawBackgrounds(false);
    if (room->tileCount > 0)
        DrawInstancesAndTilesByDepth();
    else
        DrawInstancesOnly();
    Graphics_SetDepth(-12000.0f);
    RoomDrawBackgrounds(true);
    Graphics_SetDepth(-13000.0f);
    PerformDrawEvent(EV_DRAW, kDrawEnd);
}

void DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                            bool resetStates) {
    GraphicsFlush();
    const SurfaceRecord* record = Surface_Get(surface);
    if (record == nullptr || record->texture < 0 || record->width <= 0 || record->height <= 0) return;
    const float sw = float(record->width), sh = float(record->height);
    if (resetStates)
        for (int state : {RS_CullMode, RS_DepthTest, RS_Lighting, RS_Fog, RS_AlphaBlend, RS_AlphaTest, RS_StencilTest})
            ApplyRenderState(state, 0);
    float left = 0, top = 0, right = float(width), bottom = float(height);
    if (keepAspect) {
        const float a = sw / sh;
        if (float(height) > float(width) / a) {
            const float drawn = float(width) * sh / sw;
            top = (float(height) - drawn) * 0.5f;
            bottom = top + drawn;
        } else if (float(width) / a > float(height)) {
            const float drawn = float(height) * a;
            left = (float(width) - drawn) * 0.5f;
            right = left + drawn;
        }
    }
    // The common cases, a surface of the window's size, or one letterboxed at its own size into a
    // taller or wider window: copied texel for texel, which gives the same pixels as the quad with
    // these states and costs a fraction of it.
    if (resetStates && right - left == sw && bottom - top == sh &&
        Surface_CopyAtOwnSize(surface, float(x) + left, float(y) + top, true)) {
        GPUState_MarkAllDirty();
        return;
    }
    DrawSurfaceStretchedDirect(surface, float(x) + left, float(y) + top, right - left, bottom - top, 0xFFFFFF, 1.0f);
    GraphicsFlush();
    if (resetStates) GPUState_MarkAllDirty();
}

void UpdateViews() {
    CRoom* room = g_RunRoom;
    if (room == nullptr || !room->viewsEnabled) {
        for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) WindowView_Clear(i);
        return;
    }
    View_UpdateAll(room);
    float minX = 999999, minY = 999999, maxR = -999999, maxB = -999999;
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        WindowView_Clear(i);
        const RoomView& v = room->views[i];
        if (!v.visible) continue;
        WindowView_Set(i, float(v.portX), float(v.portY), float(v.portWidth), float(v.portHeight), v.x, v.y, v.width,
                       v.height, v.angle, v.surfaceId, v.cameraId);
        minX = std::min(minX, float(v.portX));
        minY = std::min(minY, float(v.portY));
        // The far edges in 64 bits: the ports are any 32-bit numbers a game put there.
        maxR = std::max(maxR, float(int64_t{v.portX} + v.portWidth));
        maxB = std::max(maxB, float(int64_t{v.portY} + v.portHeight));
    }
    // Ports with no extent leave the scale at one rather than dividing by zero.
    g_ViewPortScaleX = maxR > minX ? float(g_AppSurface.width) / (maxR - minX) : 1.0f;
    g_ViewPortScaleY = maxB > minY ? float(g_AppSurface.height) / (maxB - minY) : 1.0f;
}

namespace {

void RoomDrawViews(CRoom* room) {
    if (room->clearViewsToWindowColour) DrawClearDirect(RoomWindowColour());
    for (int32_t index = 0; index < ROOM_VIEW_COUNT; ++index) {
        g_ViewCurrent = index;
        const RoomView& v = room->views[index];
        if (!v.visible) continue;
        const float scaleX = g_ViewPortScaleX, scaleY = g_ViewPortScaleY;
        // The depth of the target stack with the view's surface on it: game code that frees the
        // surface takes it off, and the view then leaves the stack as it finds it.
        int32_t surfaceDepth = -1;
        if (v.surfaceId != -1 && SurfaceExistsDirect(v.surfaceId)) {
            GraphicsFlush();
            if (SurfaceSetTargetDirect(v.surfaceId)) {
                surfaceDepth = Surface_StackDepth();
                Display_SetViewport(0, 0, SurfaceGetWidthDirect(v.surfaceId), SurfaceGetHeightDirect(v.surfaceId));
            }
        }
        if (surfaceDepth < 0)
            Display_SetViewport(PortPixels(v.portX, scaleX), PortPixels(v.portY, scaleY),
                                PortPixels(v.portWidth, scaleX), PortPixels(v.portHeight, scaleY));
        // Cameras are held by id across game code: the begin script may destroy the view's
        // camera, and a view whose camera is gone draws from its own record.
        CCamera* camera = g_NewerLayout ? Camera_Get(v.cameraId) : nullptr;
        if (camera != nullptr) {
            const int32_t cameraId = camera->id;
            Camera_SetActive(cameraId);
            Camera_RunScript(cameraId, camera->beginScript);
            camera = Camera_Get(cameraId);
        }
        if (camera != nullptr) {
            camera->Apply();
            if (!camera->hasViewParams || RoomUsableSize(camera->viewWidth, camera->viewHeight)) DrawTheRoom();
        } else if (RoomUsableSize(v.width, v.height)) {
            RoomSetView(v.x, v.y, v.width, v.height, v.angle);
            DrawTheRoom();
        }
        if (surfaceDepth > 0 && Surface_StackDepth() >= surfaceDepth) SurfaceResetTargetDirect();
        g_ViewPortScaleX = scaleX;
        g_ViewPortScaleY = scaleY;
        if (g_NewerLayout) {
            if (const CCamera* active = Camera_GetActive()) Camera_RunScript(active->id, active->endScript);
            Camera_SetActive(-1);
        }
    }
    GraphicsFlush();
}

}  // namespace

void DrawRoom() {
    ProfileScope section(PROFILE_SECTION_DRAW_ROOM);
    RoomKeepApplicationSurface();
    const bool inUse = g_AppSurface.inUse;
    const int32_t w = Display_FrameWidth(), h = Display_FrameHeight();
    CRoom* room = g_RunRoom;

    // In the newer layout the Pre-Draw pass draws as in 2D whatever the game
    // set; only the flag is cleared, not the device state that goes with it.
    const bool preDrawMode3D = g_Transform.mode3D;
    if (g_NewerLayout) g_Transform.mode3D = false;
    RoomFullWindowView(true);
    g_ViewPortScaleX = g_ViewPortScaleY = 1.0f;
    const bool clearFirst = room != nullptr && room->clearDisplayBuffer && inUse;
    const bool pendingClear = clearFirst && !PerformPreDrawEvent(EV_DRAW, kDrawPre, clearFirst);
    if (g_NewerLayout) g_Transform.mode3D = preDrawMode3D;

    const bool onAppSurface = inUse && SurfaceSetTargetDirect(g_AppSurface.id);
    const int32_t appSurfaceDepth = onAppSurface ? Surface_StackDepth() : -1;
    UpdateViews();
    if (room != nullptr) room->SortTiles();
    if (room != nullptr && room->viewsEnabled) {
        RoomDrawViews(room);
    } else if (room != nullptr) {
        g_ViewCurrent = 0;
        GraphicsFlush();
        Display_SetViewport(0, 0, g_AppSurface.width, g_AppSurface.height);
        if (RoomUsableSize(float(room->width), float(room->height))) {
            RoomSetView(0, 0, float(room->width), float(room->height), 0, true);
            DrawTheRoom();
        }
    }
    if (onAppSurface && Surface_StackDepth() >= appSurfaceDepth) SurfaceResetTargetDirect();

    const bool mode3D = g_Transform.mode3D;
    g_Transform.mode3D = false;
    RoomFullWindowView();
    const float portX = g_ViewPortScaleX, portY = g_ViewPortScaleY;
    g_ViewPortScaleX = g_ViewPortScaleY = 1.0f;
    // A clear that the application surface's copy would wholly cover is not
    // seen: it is left out (a full-window clear is a large part of a frame).
    const bool covered = g_AppSurface.drawEnabled && inUse && g_AppSurface.width == w && g_AppSurface.height == h &&
                         SurfaceExistsDirect(g_AppSurface.id) && GPUState_GetRenderState(RS_ColourWriteMask) == 0xF;
    if (pendingClear && !covered) DrawClearDirect(RoomWindowColour());
    PerformDrawEvent(EV_DRAW, kDrawPost);

    if (Surface_StackDepth() > 0) {
        Error_Show("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        // Nothing drawn later may land on a surface the game forgot.
        while (Surface_StackDepth() > 0 && SurfaceResetTargetDirect()) {
        }
        g_Transform.mode3D = mode3D;
        g_ViewCurrent = 0;
        return;
    }
    g_ViewPortScaleX = portX;
    g_ViewPortScaleY = portY;
    if (g_AppSurface.drawEnabled && inUse)
        DrawApplicationSurface(g_AppSurface.id, 0, 0, w, h, g_Display.keepAspect, true);

    const bool perspective = g_GPUStateSide.perspective;
    g_Transform.mode3D = mode3D;
    Graphics_Set3DMode(false);
    Graphics_SetDepth(0.0f);
    GUI_SetDrawing(true);
    GUI_BeginDraw();
    PerformDrawEvent(EV_DRAW, kDrawGUIBegin);
    PerformDrawEvent(EV_DRAW, kDrawGUI);
    PerformDrawEvent(EV_DRAW, kDrawGUIEnd);
    GUI_SetDrawing(false);

    if (CSprite* cursor = Sprite_Data(g_CursorSprite)) {
        float view[16];
        Matrix_Identity(view);
        view[12] = -float(w) * 0.5f;
        view[13] = -float(h) * 0.5f;
        view[14] = 16000.0f;
        Graphics_SetMatrix(kMatrixView, view);
        const bool noCulling = g_Transform.noCulling;
        g_Transform.noCulling = true;
        cursor->Draw(g_StepCounter, float(Window_MouseGetX()), float(Window_MouseGetY()), 1, 1, 0, 0xFFFFFF, 1);
        g_Transform.noCulling = noCulling;
    }
    Graphics_Set3DMode(mode3D);
    g_GPUStateSide.perspective = perspective;
    g_ViewCurrent = 0;
}
