// Sprites whose frames are made at run time: cut from image strips, taken
// from the screen or a surface, copied, merged and alpha-masked. Their
// frames keep their pixels; every change remakes the frame textures and the
// entries of the sprite's own from them.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <cstring>
#include <memory>
#include <utility>

#include "asset/Skeleton_Sprite.h"
#include "asset/Sprite_Class.h"
#include "asset/Asset_Seams.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Image_Budget.h"
#include "gfx/Image_Claims.h"
#include "gfx/Image_Decode.h"
#include "gfx/TexturePage.h"

namespace {

// Hands blocks from the file reader and the image decoder back to MemoryManager, so that each
// early return below still releases them.
struct FreeBlock {
    void operator()(uint8_t* p) const { MemoryManager::Free(p); }
};

// A frame bitmap from a surface or screen bitmap with the load options.
std::unique_ptr<CBitmap32> FrameFrom(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    return std::unique_ptr<CBitmap32>(keepAlpha ? CBitmap32_ConstructFromImage(bitmap, removeBackground, smooth)
                                                : CBitmap32_ConstructFromTBitmap(bitmap, removeBackground, smooth));
}

// The strip with the load options, its pixels w x h placed at (left, top) on a screen of screenW x
// screenH (their own size when not placed). The picture takes the options whole: background removal
// keys on its bottom-left pixel, which a placed strip may not hold.
std::unique_ptr<CBitmap32> StripBitmap(const uint32_t* pixels, int32_t w, int32_t h, int32_t left, int32_t top,
                                       int32_t screenW, int32_t screenH, bool removeBackground, bool smooth,
                                       bool keepAlpha) {
    // Missing pixels or an empty size give no loader, hence no image, and the caller receives
    // null; LoadStrip reports that and cuts no frames.
    std::unique_ptr<BitmapLoader> source(pixels != nullptr && w > 0 && h > 0
                                             ? BitmapLoader_Create(reinterpret_cast<const uint8_t*>(pixels), w, h)
                                             : nullptr);
    std::unique_ptr<IBitmap> image(source != nullptr ? source->GetBitmap(0) : nullptr);
    auto* strip = dynamic_cast<TBitmap*>(image.get());
    if (strip == nullptr) return nullptr;
    const bool placed = w != screenW || h != screenH;
    const bool remove = !keepAlpha && removeBackground, smoothed = !keepAlpha && smooth;
    // A placed strip is built without the options and takes them once Place has given it its
    // screen, since the background key is read from the screen's corner. Smoothing sits under
    // removal there because StaysPlaced turns down an opaque picture whose background stays, so
    // LoadFromData never sends one placed. Keeping the alpha switches both options off.
    std::unique_ptr<CBitmap32> whole(
        CBitmap32_ConstructStrip(strip, placed ? false : remove, placed ? false : smoothed, keepAlpha));
    if (placed && whole->IsValid()) {
        whole->Place(left, top, screenW, screenH);
        if (remove) {
            whole->FixTransparentColour();
            if (smoothed) whole->SmoothEdges();
        }
    }
    return whole;
}

// Whether a placed picture read with these options stays clear around its pixels: read with its alpha
// it does; read opaque, its clear screen turns black, which only a removed black background clears
// again (the key is its bottom-left pixel, black where the pixels do not reach it).
bool StaysPlaced(const uint32_t* pixels, const PlacedImage& p, bool removeBackground, bool keepAlpha) {
    if (keepAlpha) return true;
    if (!removeBackground) return false;
    // This is the screen's bottom-left pixel in the picture's own coordinates. On a screen 100
    // high, a 10 x 10 picture at left 0, top 90 gives (0, 9), which it holds, so that pixel's
    // colour decides. At left 5 the x is -5, the corner lies outside the picture and the key is
    // black.
    const int32_t x = -p.left, y = p.screenHeight - 1 - p.top;
    const bool held = x >= 0 && y >= 0 && x < p.width && y < p.height;
    return !held || (pixels[size_t(y) * size_t(p.width) + size_t(x)] & 0x00FFFFFFu) == 0;
}

// The budget's bytes of a frame of `pixels` resized onto a screen whose data paid for `paid` of them.
uint64_t ResizedUnpaid(uint64_t pixels, uint64_t paid) {
    // The test also keeps the unsigned subtraction from wrapping when the data paid for more than
    // the frame needs.
    return pixels > paid ? kImageKeptCopies * 4 * (pixels - paid) : 0;
}

// Makes separate bitmaps, so changing the copy leaves the source's frames alone. Null entries are
// kept, which holds every frame at its index.
std::vector<std::unique_ptr<CBitmap32>> CopyFrames(const std::vector<std::unique_ptr<CBitmap32>>& frames) {
    std::vector<std::unique_ptr<CBitmap32>> copy;
    copy.reserve(frames.size());
    for (const auto& f : frames) copy.push_back(f != nullptr ? std::make_unique<CBitmap32>(*f) : nullptr);
    return copy;
}

}  // namespace

bool CSprite::LoadFromFile(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                           bool, int32_t xorig, int32_t yorig, bool keepAlpha) {
    // A skeleton: the ".json" file with its ".atlas" beside it; when it does not load the file is tried as an image.
    const size_t length = std::strlen(name);
    std::string tail = length >= 5 ? std::string(name + length - 5) : std::string();
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".json") {
        // The skeleton's files are read by path: the save area's copy, else the program area's.
        char mapped[1024];
        const bool found = SaveFile_Exists(name) ? SaveFile_MapPath(mapped, sizeof mapped, name)
                                                 : BundleFile_MapPath(mapped, sizeof mapped, name);
        // The skeleton is loaded into a holder of its own, and the sprite is cleared only once
        // that has worked. A failed attempt therefore leaves the sprite untouched for the image
        // path below. On success the sprite takes over the holder, and the frame and origin
        // arguments are not used.
        auto* holder = new CSkeletonSprite();
        if (found && holder->LoadFromFile(mapped)) {
            Clear();
            skeleton = holder;
            frameCount = SPRITE_SKELETON_FRAMES;
            kind = SPRITE_KIND_SKELETON;
            return true;
        }
        delete holder;
    }
    int32_t size = 0;
    uint8_t* bytes = SaveFile_Exists(name) ? SaveFile_ReadFile(name, &size) : BundleFile_ReadFile(name, &size);
    if (bytes == nullptr) return false;
    std::unique_ptr<uint8_t, FreeBlock> hold(bytes);
    return LoadFromData(bytes, static_cast<uint32_t>(size), frames, precise, removeBackground, smooth, xorig, yorig,
                        keepAlpha);
}

// Every refusal here happens before LoadStrip, which is where the old sprite is cleared, so a
// false answer leaves the previous frames in place. The path splits on whether the picture can
// stay at its place or has to be spread over its whole screen first.
bool CSprite::LoadFromData(const uint8_t* data, uint32_t size, int32_t frames, bool precise, bool removeBackground,
                           bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
    // A small picture on a large clear screen is kept as its pixels at their place: it costs what its
    // data paid for.
    PlacedImage p;
    uint8_t* decoded = Image_DecodePlaced(data, size, &p);
    if (decoded == nullptr) return false;
    std::unique_ptr<uint8_t, FreeBlock> hold(decoded);
    if (p.width <= 0 || p.height <= 0) return false;
    const auto* pixels = reinterpret_cast<const uint32_t*>(decoded);
    const bool placed = p.width != p.screenWidth || p.height != p.screenHeight;
    if (placed && !StaysPlaced(pixels, p, removeBackground, keepAlpha)) {
        // The options fill the screen: made whole, its unpaid bytes charged (the frames the new picture
        // replaces give theirs back).
        const uint64_t screen = uint64_t(p.screenWidth) * uint64_t(p.screenHeight);
        // The frames about to be replaced are still alive here, so their charged bytes are passed
        // along to be set against the new charge.
        uint64_t replacing = 0;
        for (const auto& frame : frameBitmaps)
            if (frame != nullptr) replacing += frame->ChargedBytes();
        ImageCharge charge;
        if (!ImageCharge_TakeScreen(ResizedUnpaid(screen, p.paidPixels), uint32_t(p.screenWidth),
                                    uint32_t(p.screenHeight), &charge, replacing) ||
            !Image_BlockCanBeHad(screen * 4))
            return false;
        auto* whole = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(size_t(screen) * 4));
        std::unique_ptr<uint8_t, FreeBlock> holdWhole(reinterpret_cast<uint8_t*>(whole));
        // The block starts zeroed, so only the picture's rows are written and the rest stays
        // clear. With a screen 100 wide and the picture at left 5, top 90, its row 2 starts at
        // pixel 92 * 100 + 5 = 9205.
        for (int32_t y = 0; y < p.height; ++y)
            std::memcpy(whole + size_t(p.top + y) * size_t(p.screenWidth) + size_t(p.left),
                        pixels + size_t(y) * size_t(p.width), size_t(p.width) * 4);
        // The strip now fills its screen, so it is passed as unplaced at (0, 0) and StripBitmap
        // applies the options while building it.
        LoadStrip(StripBitmap(whole, p.screenWidth, p.screenHeight, 0, 0, p.screenWidth, p.screenHeight,
                              removeBackground, smooth, keepAlpha),
                  p.screenWidth, p.screenHeight, frames, precise, removeBackground, smooth, xorig, yorig,
                  std::move(charge), p.paidPixels);
        return true;
    }
    LoadStrip(StripBitmap(pixels, p.width, p.height, p.left, p.top, p.screenWidth, p.screenHeight, removeBackground,
                          smooth, keepAlpha),
              p.screenWidth, p.screenHeight, frames, precise, removeBackground, smooth, xorig, yorig, {}, p.paidPixels);
    return true;
}

void CSprite::LoadFromImage(const uint32_t* pixels, int32_t w, int32_t h, int32_t frames, bool precise,
                            bool removeBackground, bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha,
                            ImageCharge charge) {
    // UINT64_MAX marks the pixels as fully paid; LoadStrip caps each frame's share at the frame's
    // own pixel count.
    LoadStrip(StripBitmap(pixels, w, h, 0, 0, w, h, removeBackground, smooth, keepAlpha), w, h, frames, precise,
              removeBackground, smooth, xorig, yorig, std::move(charge), UINT64_MAX);
}

// Common end of the file, data and image loaders: clears the sprite, cuts the strip and sets the
// options. RefreshFrames must come last because it reads the fields set here, among them the
// transparency, box mode and precise flag. A null strip leaves no frames, but the options and
// origin are still stored.
void CSprite::LoadStrip(std::unique_ptr<CBitmap32> whole, int32_t w, int32_t h, int32_t frames, bool precise,
                        bool removeBackground, bool smooth, int32_t xorig, int32_t yorig, ImageCharge charge,
                        uint64_t paidPixels) {
    Clear();
    transparent = removeBackground;
    this->smooth = smooth;
    if (whole == nullptr) {
        dbg_csol->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    } else {
        frameCount = std::max(frames, 1);
        // A strip 100 wide with 3 frames gives frames 33 wide at x = 0, 33 and 66, and column 99
        // is dropped. A frame count below 1 counts as 1.
        width = std::max(w / frameCount, 1);
        height = h;
        // The whole strip has taken the options once, then is cut; a remainder
        // of the width past count × frame width is dropped. Each frame has its
        // share of the charge and of what the data paid for.
        const uint64_t share = charge.Bytes() / uint64_t(frameCount);
        const uint64_t paidShare = std::min(paidPixels / uint64_t(frameCount), uint64_t(width) * uint64_t(h));
        for (int32_t f = 0; f < frameCount; ++f) {
            // The limit matters when there are more frames than columns: a strip 2 wide with 4
            // frames gives width 1 and x = 0, 1, 1, 1, so the later frames repeat the last column
            // instead of reading past it.
            const int32_t x = std::min(f * width, std::max(w - width, 0));
            frameBitmaps.emplace_back(CBitmap32_ConstructFrame(*whole, x, 0, width, h));
            // The last frame takes over what remains of the charge, so bytes lost to rounding the
            // share down stay held.
            frameBitmaps.back()->HoldCharge(f + 1 < frameCount ? charge.Part(share) : std::move(charge));
            frameBitmaps.back()->SetPaidPixels(paidShare);
        }
    }
    xOrigin = xorig;
    yOrigin = yorig;
    bboxMode = 0;
    preload = true;
    preciseMask = precise ? 1 : 0;
    RefreshFrames();
}

// Makes a one-frame sprite the size of the bitmap, at least 1 x 1. The bitmap is read without a
// null test, so the caller must supply one.
void CSprite::CreateFromSurface(TBitmap* bitmap, bool precise, bool removeBackground, bool smooth, bool preload,
                                int32_t xorig, int32_t yorig, bool keepAlpha) {
    Clear();
    width = std::max(bitmap->GetWidth(), 1);
    height = std::max(bitmap->GetHeight(), 1);
    frameCount = 1;
    transparent = removeBackground;
    this->smooth = smooth;
    this->preload = preload;
    preciseMask = precise ? 1 : 0;
    xOrigin = xorig;
    yOrigin = yorig;
    bboxMode = 0;
    frameBitmaps.push_back(FrameFrom(bitmap, removeBackground, smooth, keepAlpha));
    RefreshFrames();
}

bool CSprite::AddFromSurface(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    // Appending needs the earlier frames' pixels; container frames are read back first.
    if (HasContainerFrames() && !ExtractFrames()) return false;
    // The first frame sets the sprite's size; later ones are resized to it by FitFrame.
    if (frameCount <= 0) {
        width = std::max(bitmap->GetWidth(), 1);
        height = std::max(bitmap->GetHeight(), 1);
    }
    std::unique_ptr<CBitmap32> frame = FrameFrom(bitmap, removeBackground, smooth, keepAlpha);
    if (!FitFrame(*frame)) return false;
    // Brings the list to exactly frameCount entries, padding with null, so that the new frame's
    // index equals the old count.
    frameBitmaps.resize(size_t(std::max(frameCount, 0)));
    frameBitmaps.push_back(std::move(frame));
    frameCount = int32_t(frameBitmaps.size());
    RefreshFrames();
    return true;
}

// Answers null on success and a message when a sprite holds no pixels of its own. An empty text
// means the image budget refused a resize; it is not null, so callers must still treat it as a
// failure. An empty destination first takes the source's size.
const char* CSprite::Merge(const CSprite& source) {
    if (frameCount <= 0) {
        width = source.width;
        height = source.height;
    }
    if (frameBitmaps.empty() && frameCount > 0)
        return "sprite_merge() requires the destination sprite to have been duplicated";
    if (source.frameBitmaps.empty()) return "sprite_merge() requires the source sprite to have been duplicated";
    // Copying before anything is appended also keeps a self-merge finite: 3 frames become 6.
    std::vector<std::unique_ptr<CBitmap32>> added = CopyFrames(source.frameBitmaps);  // source may be this sprite
    // Every frame fits or none is merged.
    std::vector<ImageCharge> charges(added.size());
    // Taken once, before any frame is appended, so the charging pass and the resizing pass work
    // with the same figure. The first pass changes no frame of this sprite, which is what allows
    // it to give up halfway.
    const uint64_t paid = ScreenPaidPixels();
    for (size_t i = 0; i < added.size(); ++i)
        if (added[i] != nullptr && !ChargeResized(*added[i], paid, &charges[i])) return "";
    for (size_t i = 0; i < added.size(); ++i) {
        if (added[i] != nullptr) ResizeCharged(*added[i], paid, std::move(charges[i]));
        frameBitmaps.push_back(std::move(added[i]));
    }
    frameCount = int32_t(frameBitmaps.size());
    RefreshFrames();
    return nullptr;
}

const char* CSprite::SetAlphaFromSprite(const CSprite& source) {
    if (source.frameCount <= 0) return nullptr;
    if (HasContainerFrames() || frameBitmaps.empty())
        return "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated";
    if (source.HasContainerFrames() || source.frameBitmaps.empty())
        return "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated";
    // The source may be this sprite, so its alpha is read from copies that the loop does not
    // alter. Source frames repeat when there are fewer of them: 5 frames here and 2 there use 0,
    // 1, 0, 1, 0.
    const std::vector<std::unique_ptr<CBitmap32>> from = CopyFrames(source.frameBitmaps);
    for (size_t i = 0; i < frameBitmaps.size(); ++i)
        if (frameBitmaps[i] != nullptr && from[i % from.size()] != nullptr)
            frameBitmaps[i]->SetAlphaFrom(*from[i % from.size()]);
    CreateTextures();
    CreateTexturePageEntries();
    return nullptr;
}

// Takes over another bitmap sprite's frames and settings. Container frames are shared by copying
// the entry pointers. For run-time frames those pointers lead into the source's own entry store,
// so the pixels are copied instead and new entries are made for them.
void CSprite::Assign(const CSprite& source) {
    if (&source == this || source.kind != SPRITE_KIND_BITMAP) return;
    const bool shared = source.HasContainerFrames();
    const std::vector<const uint8_t*> entries = shared ? source.frameEntries : std::vector<const uint8_t*>{};
    std::vector<std::unique_ptr<CBitmap32>> bitmaps = CopyFrames(source.frameBitmaps);
    const CSprite& s = source;
    const int32_t w = s.width, h = s.height, mode = s.bboxMode, xo = s.xOrigin, yo = s.yOrigin, fc = s.frameCount;
    const int32_t radius = s.rotationRadius;
    const SSpriteBox box = s.bbox;
    const bool tr = s.transparent, sm = s.smooth, pl = s.preload;
    const uint8_t pr = s.preciseMask;
    const int32_t stored = s.storedMaskCount;
    const uint8_t* storedAt = s.storedMasks;
    const bool perFrame = s.masksPerFrame;
    // Name and index identify this sprite's slot and not its picture, so they are carried across
    // Clear.
    const char* keepName = name;
    const int32_t keepIndex = index;
    Clear();
    name = keepName;
    index = keepIndex;
    width = w;
    height = h;
    bbox = box;
    transparent = tr;
    smooth = sm;
    preload = pl;
    bboxMode = mode;
    preciseMask = pr;
    xOrigin = xo;
    yOrigin = yo;
    frameCount = fc;
    rotationRadius = radius;
    frameEntries = entries;
    // Shared container frames keep colliding by the container's masks.
    if (shared) {
        storedMaskCount = stored;
        storedMasks = storedAt;
        masksPerFrame = perFrame;
    }
    frameBitmaps = std::move(bitmaps);
    // RefreshFrames is not used here because it would recompute the box, while the box copied from
    // the source has to stand.
    CreateTextures();
    if (!shared) CreateTexturePageEntries();
    BuildPreciseMasks();
}

// Turns container frames into bitmaps this sprite owns. All frames are gathered in a local list
// first, so a bad entry or a failed read-back on any of them returns false with the sprite
// unchanged. Box and precise masks are not rebuilt here; AddFromSurface does that through
// RefreshFrames after adding its frame.
bool CSprite::ExtractFrames() {
    if (kind != SPRITE_KIND_BITMAP || !HasContainerFrames()) return false;
    std::vector<std::unique_ptr<CBitmap32>> read;
    for (int32_t f = 0; f < frameCount; ++f) {
        const TexturePageEntry* entry = FrameEntry(f);
        if (entry == nullptr || !TexturePageEntry_Check(entry)) return false;
        TexturePageEntry e;
        std::memcpy(&e, entry, sizeof e);
        const int32_t bw = std::max<int32_t>(e.boundingWidth, 1), bh = std::max<int32_t>(e.boundingHeight, 1);
        // The pixels start at zero, so the margin that was trimmed off the page picture comes back
        // clear. The frame adopts them at once, and the plain pointer is then used only to fill
        // them.
        auto* pixels = new uint32_t[size_t(bw) * size_t(bh)]();
        auto frame = std::make_unique<CBitmap32>();
        frame->Adopt(pixels, bw, bh);
        if (e.sourceWidth > 0 && e.sourceHeight > 0) {
            uint8_t* rect = GPUTexture_GetPixels(TexturePage_GetTexture(e.page), e.sourceX, e.sourceY, e.sourceWidth,
                                                 e.sourceHeight);
            if (rect == nullptr) return false;
            std::unique_ptr<uint8_t, FreeBlock> hold(rect);
            // Clips the page rectangle to the frame: 10 source columns at targetX 60 in a frame 64
            // wide leave 4 to copy. Rows of the read-back are still sourceWidth pixels apart, so
            // the stride below must not use the clipped width.
            const int32_t cw = std::min<int32_t>(e.sourceWidth, std::max(0, bw - e.targetX));
            const int32_t ch = std::min<int32_t>(e.sourceHeight, std::max(0, bh - e.targetY));
            for (int32_t y = 0; y < ch; ++y)
                std::memcpy(&pixels[size_t(e.targetY + y) * size_t(bw) + e.targetX],
                            rect + size_t(y) * e.sourceWidth * 4, size_t(cw) * 4);
        }
        read.push_back(std::move(frame));
    }
    frameBitmaps = std::move(read);
    // The container's entries and masks have to be let go before the two calls below, as both do
    // nothing while HasContainerFrames holds.
    frameEntries.clear();
    storedMaskCount = 0;
    storedMasks = nullptr;
    CreateTextures();
    CreateTexturePageEntries();
    return true;
}

// Answers the lowest paid pixel count among the valid frames. With no valid frame it stays at
// UINT64_MAX, and ResizedUnpaid then finds nothing to charge.
uint64_t CSprite::ScreenPaidPixels() const {
    uint64_t paid = UINT64_MAX;
    for (const auto& frame : frameBitmaps)
        if (frame != nullptr && frame->IsValid()) paid = std::min(paid, frame->PaidPixels());
    return paid;
}

// Works out and takes the charge for bringing a frame to the sprite's size, without touching the
// frame. An invalid frame or one already of that size needs none and passes. If the resized frame
// has 10000 pixels, the frame paid for 2500 and the screen for 4000, the larger figure counts and
// 6000 pixels are charged. The frame's present charge is passed as the part being replaced.
bool CSprite::ChargeResized(const CBitmap32& frame, uint64_t screenPaid, ImageCharge* charge) const {
    if (!frame.IsValid() || (frame.ScreenWidth() == width && frame.ScreenHeight() == height)) return true;
    const uint64_t unpaid = ResizedUnpaid(frame.ResizedPixels(width, height), std::max(frame.PaidPixels(), screenPaid));
    return ImageCharge_TakeScreen(unpaid, uint32_t(width), uint32_t(height), charge, frame.ChargedBytes());
}

// The second half of ChargeResized: call it only after that succeeded, with the same frame and
// screenPaid. Its skip test must match the one there, or a frame would be resized without a
// charge.
void CSprite::ResizeCharged(CBitmap32& frame, uint64_t screenPaid, ImageCharge charge) const {
    if (!frame.IsValid() || (frame.ScreenWidth() == width && frame.ScreenHeight() == height)) return;
    frame.Resize(width, height);
    // Credit is capped at the new size: in the case of 2500 and 4000 paid pixels a 100 x 100 frame
    // records 4000, a 50 x 50 frame only 2500.
    frame.SetPaidPixels(std::min(std::max(frame.PaidPixels(), screenPaid), uint64_t(width) * uint64_t(height)));
    frame.HoldCharge(std::move(charge));
}

// Charges and resizes a single frame in one go; on false the frame keeps its size. Merge runs the
// two halves separately because it needs all its charges before the first resize.
bool CSprite::FitFrame(CBitmap32& frame) const {
    const uint64_t paid = ScreenPaidPixels();
    ImageCharge charge;
    if (!ChargeResized(frame, paid, &charge)) return false;
    ResizeCharged(frame, paid, std::move(charge));
    return true;
}

// Run after the pixels or the number of frames change. Textures come before entries, because each
// entry records its frame's texture number.
void CSprite::RefreshFrames() {
    CreateTextures();
    CreateTexturePageEntries();
    ComputeBoundingBox();
    BuildPreciseMasks();
}

// Gives null for frames without pixels here, which includes container frames, where frameBitmaps
// can be shorter than frameCount.
const CBitmap32* CSprite::FrameBitmap(int32_t frame) const {
    if (kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= frameCount || size_t(frame) >= frameBitmaps.size())
        return nullptr;
    const CBitmap32* b = frameBitmaps[size_t(frame)].get();
    return b != nullptr && b->IsValid() ? b : nullptr;
}

void CSprite::CreateTextures() {
    FreeTextures();
    if (HasContainerFrames()) return;
    // A frame without a usable bitmap keeps -1, so texture numbers and frames stay matched by
    // index. For a placed frame only the stored picture is uploaded, not its clear screen.
    frameTextures.assign(size_t(std::max(frameCount, 0)), -1);
    for (size_t f = 0; f < frameTextures.size() && f < frameBitmaps.size(); ++f) {
        const CBitmap32* b = frameBitmaps[f].get();
        if (b == nullptr || !b->IsValid()) continue;
        int32_t bytes = 0;
        const uint32_t* pixels = b->GetData(&bytes);
        frameTextures[f] = TexturePage_CreateFromPixels(b->GetWidth(), b->GetHeight(),
                                                        reinterpret_cast<const uint8_t*>(pixels), uint32_t(bytes));
    }
}

void CSprite::CreateTexturePageEntries() {
    if (HasContainerFrames()) return;
    frameEntries.clear();
    // The store gets its full size before any pointer into it is taken, since frameEntries points
    // straight at its elements. Resetting it makes earlier pointers stale, which is why the list
    // was cleared first.
    ownEntryStore.Reset(frameBitmaps.size());
    for (size_t f = 0; f < frameBitmaps.size(); ++f) {
        const CBitmap32* b = frameBitmaps[f].get();
        const bool usable = b != nullptr && b->IsValid();
        const auto w = static_cast<uint16_t>(usable ? b->GetWidth() : 0);
        const auto h = static_cast<uint16_t>(usable ? b->GetHeight() : 0);
        // A placed frame is drawn at its place on its screen, as a trimmed picture of a page is.
        const auto x = static_cast<uint16_t>(usable ? b->PlaceX() : 0);
        const auto y = static_cast<uint16_t>(usable ? b->PlaceY() : 0);
        const auto sw = static_cast<uint16_t>(usable ? b->ScreenWidth() : 0);
        const auto sh = static_cast<uint16_t>(usable ? b->ScreenHeight() : 0);
        const int32_t page = f < frameTextures.size() ? frameTextures[f] : -1;
        // A 10 x 10 picture at (5, 90) on a 100 x 100 screen gives source 0, 0, 10, 10, target 5,
        // 90, 10, 10 and bounds 100, 100. A missing frame gets zeros and page -1.
        ownEntryStore[f] = TexturePageEntry{0, 0, w, h, x, y, w, h, sw, sh, page};
    }
    for (TexturePageEntry& e : ownEntryStore) frameEntries.push_back(reinterpret_cast<const uint8_t*>(&e));
    ownEntries = true;
}

// Switching to mode 2 keeps the box as it stands, because ComputeBoundingBox leaves it alone in
// that mode; SetBoundingBox can then change it.
void CSprite::SetBoundingBoxMode(int32_t mode) {
    if (mode > 2 || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

// A box given in another mode is ignored, so the mode has to be set to 2 first.
void CSprite::SetBoundingBox(const SSpriteBox& box) {
    if (bboxMode == 2) bbox = box;
}

void CSprite::ComputeBoundingBox() {
    // The radius is refreshed before the early returns, so it is also updated for manual boxes and
    // container frames.
    ComputeRotationRadius();
    if (bboxMode == 2) return;
    // Container frames have no pixels here: they keep the box they came with.
    if (HasContainerFrames()) return;
    if (!transparent || bboxMode == 1) bbox = {0, 0, width - 1, height - 1};
    if (frameCount <= 0) bbox = {0, 0, 0, 0};
    // Starts inside out, so that the first frame's bounds replace every side and later frames can
    // only widen it. In a sprite 32 wide, frames opaque over columns 4 to 10 and 8 to 20 give left
    // 4 and right 20.
    SSpriteBox box{width - 1, height - 1, 0, 0};
    for (const auto& b : frameBitmaps) {
        if (b == nullptr) continue;
        const OpaqueBounds f = b->GetOpaqueBounds();
        box.left = std::min(box.left, f.left);
        box.top = std::min(box.top, f.top);
        box.right = std::max(box.right, f.right);
        box.bottom = std::max(box.bottom, f.bottom);
    }
    bbox = box;
}
