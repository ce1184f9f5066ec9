// Surfaces: off-screen render targets addressed by ids that are never used
// again, the four render-target slots, and the stack of saved drawing states
// behind slot 0 (at most 8, moving with the device's render-target stack).
// The application surface is an ordinary surface whose id and size the
// drawing pass keeps here.
#pragma once

#include <cstdint>
#include <vector>

class TBitmap;
struct GPUTexture;

struct SurfaceRecord {
    int32_t id = -1;
    int32_t texture = -1;  // texture-page id; -1 while being made again
    int32_t width = 0, height = 0;
};

// The application surface as the drawing pass keeps it. The id is
// kNoSurface while there is none.
constexpr int32_t kNoSurface = static_cast<int32_t>(0xFEEEDEADu);
struct AppSurfaceState {
    int32_t id = kNoSurface;
    int32_t width = 0, height = 0;
    int32_t rememberedWidth = -1, rememberedHeight = -1;
    bool pendingResize = false;
    int32_t pendingWidth = -1, pendingHeight = -1;
    bool enabled = true;      // application_surface_enable
    bool inUse = true;        // enabled, as sampled when the frame's drawing began
    bool drawEnabled = true;  // application_surface_draw_enable
};
extern AppSurfaceState g_AppSurface;
// The application_surface variable: the surface's id once the first frame has made it.
extern int32_t g_ApplicationSurface;
constexpr int32_t kApplicationSurfaceNotMade = static_cast<int32_t>(0xFEEEDEADu);

// The drawing pass's kept picture of the room's backgrounds (draw/Room_BackgroundKept.h): a render
// target of its own beside the surfaces, freed with them (device reset and shut-down). `freed`
// counts those times, so that the pass also forgets what the picture was made from.
struct SurfaceKeptTarget {
    GPUTexture* texture = nullptr;
    uint64_t freed = 0;
};
extern SurfaceKeptTarget g_SurfaceKeptTarget;

constexpr int32_t kSurfaceSlots = 4;
constexpr int32_t kSurfaceStackDepth = 8;

SurfaceRecord* Surface_Get(int32_t id);
bool SurfaceExistsDirect(int32_t id);
// A new surface (id below 0) or the surface of that id made again; its id, or -1.
int32_t SurfaceCreateDirect(int32_t width, int32_t height, int32_t id = -1);
int32_t SurfaceCreateSpecialDirect(int32_t width, int32_t height, int32_t id, int32_t kind);
void SurfaceFreeDirect(int32_t id, bool force);
bool SurfaceResizeDirect(int32_t id, int32_t width, int32_t height);
int32_t SurfaceGetWidthDirect(int32_t id);
int32_t SurfaceGetHeightDirect(int32_t id);
int32_t SurfaceGetTextureDirect(int32_t id);
// A rectangle of the surface as a new 32-bit bitmap the caller deletes (what sprites and
// backgrounds made from a surface read); nullptr for a surface that does not exist or a rectangle
// wholly outside it.
TBitmap* Surface_ReadBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
bool SurfaceSetTargetExtDirect(int32_t slot, int32_t id);
inline bool SurfaceSetTargetDirect(int32_t id) { return SurfaceSetTargetExtDirect(0, id); }
bool SurfaceResetTargetDirect();
// Saved states behind slot 0 (the targets set and not yet reset).
int32_t Surface_StackDepth();
int32_t Surface_SlotId(int32_t slot);
// Releases every surface and empties the table (device reset and shut-down);
// ids go on from where they were.
void Surface_FreeAll();
// Forgets everything, ids included (tests and a new run).
void Surface_Reset();
int32_t Surface_Count();
// The ids of every surface, lowest first.
std::vector<int32_t> Surface_Ids();

// Drawing back ends; an unknown id draws nothing. Angles in degrees.
void DrawSurfaceDirect(int32_t id, float x, float y);
void DrawSurfaceExtDirect(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                          float alpha);
void DrawSurfaceStretchedDirect(int32_t id, float x, float y, float width, float height, uint32_t colour,
                                float alpha);
// Draws the surface at its own size with its corner at (x, y) as a copy of its texels, when that gives
// the pixels its untinted, opaque quad would: the transform puts it texel for texel onto the target,
// blending, the alpha test, fog, lighting, depth, stencil and culling are off (`statesOff`: the
// caller switched them off on the device), all channels are written and no shader is in use.
// False, drawing nothing, when any of that does not hold.
bool Surface_CopyAtOwnSize(int32_t id, float x, float y, bool statesOff);
// False (with the report "Trying to use non-existing surface.") for an unknown id.
bool DrawSurfacePartDirect(int32_t id, float left, float top, float width, float height, float x, float y,
                           float xScale, float yScale, uint32_t colour, float alpha);
void DrawSurfaceGeneralDirect(int32_t id, float left, float top, float width, float height, float x, float y,
                              float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                              uint32_t c4, float alpha);
void DrawSurfaceTiledDirect(int32_t id, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
                            float left, float top, float width, float height, uint32_t colour, float alpha);
