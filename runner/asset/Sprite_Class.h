// A sprite as the instance model sees it: its size, origin and bounding box,
// its frame count and kind, and the collision masks of its frames with the
// routines that test a placed mask against a shape or another placed mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Graphics_Bitmap32.h"
#include "gfx/TBitmap.h"
#include "gfx/TextureHandle.h"
#include "gfx/TexturePage.h"

class CSkeletonSprite;
class CSprite;
struct SVectorSprite;
struct SVectorObject;


// Sprite kinds.
constexpr int32_t SPRITE_KIND_BITMAP = 0;
constexpr int32_t SPRITE_KIND_VECTOR = 1;
constexpr int32_t SPRITE_KIND_SKELETON = 2;

// An inclusive integer box.
struct SSpriteBox {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Frame count of a skeleton sprite (its animation decides the frame).
constexpr int32_t SPRITE_SKELETON_FRAMES = 2147483647;

class CSprite {
public:
    CSprite() = default;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;
    virtual ~CSprite() { Clear(); }

    int32_t bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    SSpriteBox bbox = {0, 0, -1, -1};
    int32_t frameCount = 0;
    int32_t rotationRadius = 0;  // ceiling of the origin's distance to the farthest frame corner
    uint8_t preciseMask = 0;     // 1: per-pixel collision testing
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool masksPerFrame = true;  // one mask per frame (else one mask for every frame)
    int32_t kind = SPRITE_KIND_BITMAP;
    bool vector = false;  // the entry carried vector data
    float playbackSpeed = 30.0f;
    CSkeletonSprite* skeleton = nullptr;  // owned
    SVectorSprite* vectorData = nullptr;  // owned
    const char* name = nullptr;  // owned by the sprite table
    int32_t index = 0;
    // Texture-page entries of the frames inside the loaded container (not
    // owned); null for a frame without one.
    std::vector<const uint8_t*> frameEntries;
    // Frames made at run time: their pixels, a texture page per frame (-1:
    // none), and entries of their own covering each page whole. While
    // ownEntries is set, frameEntries point into ownEntryStore; remaking or
    // dropping them retires the texture handles the game was given for them.
    std::vector<std::unique_ptr<CBitmap32>> frameBitmaps;
    std::vector<int32_t> frameTextures;
    OwnedTextureEntries ownEntryStore;
    bool ownEntries = false;
    // Packed masks inside the container, unpacked into `masks` on first use.
    int32_t storedMaskCount = 0;
    const uint8_t* storedMasks = nullptr;
    // One mask per frame, width × height bytes, row-major, 1 = solid. A
    // sprite without masks counts as solid over its whole frame; a sprite
    // without the precise flag counts as solid over its bounding box.
    mutable std::vector<std::vector<uint8_t>> masks;
    mutable bool masksBuilt = false;
    // The masks' bytes past what the data paid for of the screens of frames placed on a clear one
    // (a byte a pixel of the whole screen), held while the masks live.
    ImageCharge maskCharge;

    // Fills the record from one SPRT entry. `entry` lies inside the container
    // that starts at `base` and ends at `end`; `newerLayout` is the header's
    // flag. False (with the reason in `why`) when the entry's fields, frame
    // list or masks run past `end`: the record is then left cleared.
    bool LoadFromChunk(const uint8_t* entry, const uint8_t* base, const uint8_t* end, bool newerLayout, char* why,
                       size_t whySize);
    // Frees what the record owns and resets it to an empty 1 × 1 sprite.
    void Clear();
    // Expands the stored masks (bit per pixel) into byte masks; nothing when
    // they are built or there are none.
    void UnpackMasks() const;
    bool HasMasks() const { return masksBuilt || !masks.empty(); }
    void FreeMasks();
    // Masks from the frames' alpha, for a precise transparent sprite with frame bitmaps. Masks of
    // frames placed on a screen their data did not pay for are charged to the budget of such bytes;
    // where it cannot give them, the sprite is no longer precise (it collides by its bounding box),
    // with the budget's line.
    void BuildPreciseMasks();
    bool ChargeMasks(ImageCharge* charge) const;
    void SetPrecise(bool precise);
    // Shapes: 0 precise (alpha above the tolerance), 1 rectangle, 2 ellipse,
    // 3 diamond; other shapes give empty masks. The box counts in mode 2.
    void SetCollisionMask(bool separateMasks, int32_t bboxMode, const SSpriteBox& box, int32_t shape,
                          int32_t tolerance);
    // One frame's mask over `target` (width × height bytes).
    void BuildMaskFromBitmap(const std::vector<uint8_t>* accumulate, std::vector<uint8_t>& target,
                             const CBitmap32* bitmap, int32_t shape, int32_t tolerance) const;
    // True when the frames come from the container (shared, not owned).
    bool HasContainerFrames() const { return !frameEntries.empty() && !ownEntries; }

    // Drawing (kinds the form does not draw draw nothing). Colours are
    // blue-green-red words, angles degrees, alpha 0..1.
    void DrawSimple(int32_t frame, float x, float y);
    void Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha);
    void DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha);
    void DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
    // The texture handle of a frame: its entry, or its page id; -1 for none.
    TexturePageEntry* FrameEntry(int32_t frame) const;
    int32_t FrameTexture(int32_t frame) const;

    // Vector sprites: the data from [data, end) (false with the reason in
    // `why`), a ".qbs" file, the run-length masks, a frame, one placed object,
    // a tiled frame; freeing the items.
    bool LoadVectorData(const uint8_t* data, const uint8_t* end, int32_t originX, int32_t originY, bool fromFile,
                        std::string* why);
    bool LoadVectorFile(const char* path, int32_t originX, int32_t originY);
    void SetVectorMasks();
    void DrawVectorFrame(int32_t frame, float originX, float originY, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha);
    void RenderVectorShapes(const SVectorObject& object, const float* transform, const float* textureTransform,
                            uint32_t colour, uint32_t fringeColour, bool fringeOn);
    void DrawTiledVector(int32_t frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                         float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
    void FreeVectorFrames();
    // Skeleton sprites through the drawing layer's seam.
    void DrawSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha);

    // Frames made at run time.
    bool LoadFromFile(const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth,
                      bool preload, int32_t xorig, int32_t yorig, bool keepAlpha);
    bool LoadFromData(const uint8_t* data, uint32_t size, int32_t frames, bool precise, bool removeBackground,
                      bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha);
    // `charge`: the budget's bytes the picture did not pay for, shared among the frames cut from it.
    void LoadFromImage(const uint32_t* pixels, int32_t w, int32_t h, int32_t frames, bool precise,
                       bool removeBackground, bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha,
                       ImageCharge charge = {});
    void CreateFromSurface(TBitmap* bitmap, bool precise, bool removeBackground, bool smooth,
                           bool preload, int32_t xorig, int32_t yorig, bool keepAlpha);
    // The strip's bitmap (nullptr: none could be made) of a picture of w x h cut into frames;
    // `paidPixels`: what the data paid for of its screen.
    void LoadStrip(std::unique_ptr<CBitmap32> whole, int32_t w, int32_t h, int32_t frames, bool precise,
                   bool removeBackground, bool smooth, int32_t xorig, int32_t yorig, ImageCharge charge,
                   uint64_t paidPixels);
    // A frame made to the sprite's size: the pixels past what its data or the sprite's screen paid for
    // are charged (false, nothing taken, with the budget's line when it cannot give them); a frame placed
    // on a clear screen stays so and costs its pixels only.
    uint64_t ScreenPaidPixels() const;
    bool ChargeResized(const CBitmap32& frame, uint64_t screenPaid, ImageCharge* charge) const;
    void ResizeCharged(CBitmap32& frame, uint64_t screenPaid, ImageCharge charge) const;
    bool FitFrame(CBitmap32& frame) const;
    // False (nothing changed) when the sprite's frames are container entries or the frame finds no
    // room in the budget.
    bool AddFromSurface(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // Error text (nothing changed), or null when merged; empty text when a frame found no room in the
    // budget (its line written).
    const char* Merge(const CSprite& source);
    const char* SetAlphaFromSprite(const CSprite& source);
    void Assign(const CSprite& source);
    // Reads container frames back from their pages into frame bitmaps.
    bool ExtractFrames();
    // A copy of a frame's pixels; null when there is none.
    const CBitmap32* FrameBitmap(int32_t frame) const;
    void CreateTextures();
    void CreateTexturePageEntries();
    // After the frame bitmaps changed: textures, own entries, box and masks anew.
    void RefreshFrames();
    void FreeTextures();
    void SetBoundingBoxMode(int32_t mode);
    void SetBoundingBox(const SSpriteBox& box);
    void ComputeBoundingBox();
    void ComputeRotationRadius();
    // A frame index reduced into 0 .. frame count - 1 (0 without frames).
    int32_t WrapFrame(int32_t frame) const;

    // Each takes the frame, the instance's box {left, top, right, bottom},
    // its position, scales and angle, then the shape.
    bool CollidePoint(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                      float angle, int32_t px, int32_t py) const;
    bool CollideRectangle(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const int32_t* rect) const;
    bool CollideEllipse(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                        float angle, const int32_t* rect) const;
    bool CollideLine(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                     float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollideSprite(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                       float angle, const CSprite* other, int32_t otherFrame, const int32_t* otherBox, int32_t otherX,
                       int32_t otherY, float otherXScale, float otherYScale, float otherAngle) const;
};
