/*
 * Lets scripts query, make, change, save and delete sprites by index. Sprites made from the screen
 * or from a surface go through ReadRect, with a negative surface number standing for the screen.
 * Built-ins that touch pixels check the sprite's kind first and turn away what they cannot handle
 * with a message. Saving builds a separate image, so the sprite's own frames stay as they are, and
 * ends in SavePNG. The prefetch and flush family only checks its sprites and answers a status.
 */
#include "asset/Function_Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "asset/Function_AssetArgs.h"
#include "gfx/Surface_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "data/File_Area.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Image_Budget.h"
#include "gfx/Image_Decode.h"
#include "gfx/TexturePage.h"

namespace {

void Report(const char* text) { Error_Report(text, false); }

// Null for a missing sprite; the built-ins test for it before they use the pointer.
CSprite* Arg(TypedValue* args, int i) { return Sprite_Data(QBGetInt32(args, i)); }

// Flags count as set only when above 0, so -1 means off.
bool Above0(TypedValue* args, int i) { return QBGetInt32(args, i) > 0; }

// ---- Queries ---------------------------------------------------------------

template <typename F>
void Query(TypedValue& result, TypedValue* args, F field) {
    // A missing sprite answers -1 for yes/no fields too, so those have three possible answers: -1,
    // 0 and 1.
    const CSprite* s = Arg(args, 0);
    Builtin_SetReal(result, s == nullptr ? -1.0 : double(field(*s)));
}

// The lambda captures nothing, so an expression can read the sprite s but no further arguments.
#define SPRITE_QUERY(builtin, expression) \
    BUILTIN_DEFINITION(builtin) { Query(result, args, [](const CSprite& s) { return expression; }); }

// These read stored fields and compute nothing new. sprite_get_precise answers 1 only when
// preciseMask is exactly 1; another value there counts as not precise.
SPRITE_QUERY(sprite_get_number, s.frameCount)
SPRITE_QUERY(sprite_get_width, s.width)
SPRITE_QUERY(sprite_get_height, s.height)
SPRITE_QUERY(sprite_get_xoffset, s.xOrigin)
SPRITE_QUERY(sprite_get_yoffset, s.yOrigin)
SPRITE_QUERY(sprite_get_bbox_mode, s.bboxMode)
SPRITE_QUERY(sprite_get_bbox_left, s.bbox.left)
SPRITE_QUERY(sprite_get_bbox_top, s.bbox.top)
SPRITE_QUERY(sprite_get_bbox_right, s.bbox.right)
SPRITE_QUERY(sprite_get_bbox_bottom, s.bbox.bottom)
SPRITE_QUERY(sprite_get_transparent, s.transparent ? 1 : 0)
SPRITE_QUERY(sprite_get_smooth, s.smooth ? 1 : 0)
SPRITE_QUERY(sprite_get_preload, s.preload ? 1 : 0)
SPRITE_QUERY(sprite_get_precise, s.preciseMask == 1 ? 1 : 0)

BUILTIN_DEFINITION(sprite_exists) { Builtin_SetReal(result, Sprite_Exists(QBGetInt32(args, 0)) ? 1.0 : 0.0); }

// Serves both sprite_name and sprite_get_name.
BUILTIN_DEFINITION(sprite_name) {
    TypedValue_Free(result);
    TypedValue_SetString(result, Sprite_Name(QBGetInt32(args, 0)));
}

// ---- Makers ----------------------------------------------------------------

BUILTIN_DEFINITION(sprite_add) {
    Builtin_SetReal(result, Sprite_Add(QBGetString(args, 0), QBGetInt32(args, 1), false, Above0(args, 2),
                                       Above0(args, 3), false, QBGetInt32(args, 4), QBGetInt32(args, 5)));
}

// Three answers: -1 for a missing sprite, 0 when the replacement failed, 1 when it worked. The
// index in front moves the arguments of sprite_add up by one.
BUILTIN_DEFINITION(sprite_replace) {
    const int32_t index = QBGetInt32(args, 0);
    if (!Sprite_Exists(index)) return Builtin_SetReal(result, -1);
    const bool ok = Sprite_Replace(index, QBGetString(args, 1), QBGetInt32(args, 2), true, Above0(args, 3),
                                   Above0(args, 4), true, QBGetInt32(args, 5), QBGetInt32(args, 6));
    Builtin_SetReal(result, ok ? 1 : 0);
}

// A rectangle of the screen (`surface` < 0) or of a surface as a new bitmap, or null.
std::unique_ptr<TBitmap> ReadRect(int32_t surface, TypedValue* args, int first) {
    // The rectangle takes four arguments in a row from `first`: x, y, width and height. The
    // callers find their own flags right behind it, from first + 4.
    const int32_t x = QBGetInt32(args, first), y = QBGetInt32(args, first + 1);
    const int32_t w = QBGetInt32(args, first + 2), h = QBGetInt32(args, first + 3);
    std::unique_ptr<TBitmap> bitmap(surface < 0 ? Display_ReadScreenBitmap(x, y, w, h)
                                                : Surface_ReadBitmap(surface, x, y, w, h));
    // A bitmap without width or height is turned into null, so callers have one failure to test
    // for.
    if (bitmap != nullptr && (bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1)) bitmap.reset();
    return bitmap;
}

// A new sprite from a rectangle of the screen or of a surface.
void CreateFrom(TypedValue& result, TypedValue* args, int32_t surface, int first) {
    // The sprite is added and its index answered before the pixels are read. When the rectangle
    // cannot be read, the script therefore still holds the index of an empty sprite.
    const int32_t index = Sprite_AddEmpty();
    Builtin_SetReal(result, index);
    std::unique_ptr<TBitmap> bitmap = ReadRect(surface, args, first);
    if (bitmap == nullptr) return;
    const bool removeBackground = Above0(args, first + 4);
    CSprite* s = Sprite_Data(index);
    // Name and index are put back after the call, so they keep their values whatever
    // CreateFromSurface does to them. Only the pointer to the name is kept here, not a copy of the
    // text.
    const char* name = s->name;
    s->CreateFromSurface(bitmap.get(), true, removeBackground, Above0(args, first + 5), surface < 0,
                         QBGetInt32(args, first + 6), QBGetInt32(args, first + 7), !removeBackground);
    s->name = name;
    s->index = index;
}

// The -1 selects the screen in ReadRect, and the rectangle starts at argument 0, so the last value
// read is argument 7.
BUILTIN_DEFINITION(sprite_create_from_screen) { CreateFrom(result, args, -1, 0); }
// A negative surface number is raised to 0, because ReadRect would otherwise take it for the
// screen: -3 becomes surface 0. The surface in front moves the rectangle to argument 1.
BUILTIN_DEFINITION(sprite_create_from_surface) { CreateFrom(result, args, std::max(QBGetInt32(args, 0), 0), 1); }

// Adds a frame to an existing sprite and sets no result. `first` depends on what stands before the
// rectangle: the sprite alone for the screen (1), the sprite and the surface for a surface (2).
void AddFrom(TypedValue* args, int32_t surface, int first, const char* builtin) {
    CSprite* s = Arg(args, 0);
    if (s == nullptr) return;
    // Tested before the read, so no pixels are fetched for a sprite that cannot take them.
    if (s->kind != SPRITE_KIND_BITMAP) {
        char text[96];
        std::snprintf(text, sizeof text, "%s: not supported with vector sprites", builtin);
        return Report(text);
    }
    std::unique_ptr<TBitmap> bitmap = ReadRect(surface, args, first);
    if (bitmap == nullptr) return;
    const bool removeBackground = Above0(args, first + 4);
    // A frame the budget has no room for is refused with its own line.
    if (!s->AddFromSurface(bitmap.get(), removeBackground, Above0(args, first + 5), !removeBackground) &&
        s->HasContainerFrames())
        dbg_csol->Output("%s: the frames of sprite %s cannot be read back\n", builtin, s->name);
}

BUILTIN_DEFINITION(sprite_add_from_screen) { AddFrom(args, -1, 1, "sprite_add_from_screen"); }
BUILTIN_DEFINITION(sprite_add_from_surface) {
    AddFrom(args, std::max(QBGetInt32(args, 1), 0), 2, "sprite_add_from_surface");
}

// Answers -1 for a missing sprite, otherwise 1 or 0 for whether the delete worked.
BUILTIN_DEFINITION(sprite_delete) {
    const int32_t index = QBGetInt32(args, 0);
    if (!Sprite_Exists(index)) return Builtin_SetReal(result, -1);
    Builtin_SetReal(result, Sprite_Delete(index) ? 1 : 0);
}

// A missing sprite answers -1 without a message; an unsupported kind gets a message and leaves the
// result as it was.
BUILTIN_DEFINITION(sprite_duplicate) {
    const CSprite* s = Arg(args, 0);
    if (s == nullptr) return Builtin_SetReal(result, -1);
    if (s->kind == SPRITE_KIND_VECTOR) return Report("sprite_duplicate: not supported for vector sprites");
    if (s->kind == SPRITE_KIND_SKELETON) return Report("sprite_duplicate: not supported for skeleton based sprites");
    Builtin_SetReal(result, Sprite_Duplicate(QBGetInt32(args, 0)));
}

// The checks shared by sprite_assign and sprite_merge; true when both may be used.
bool PairUsable(const CSprite* destination, const CSprite* source, bool merge) {
    const char* what = merge ? "sprite_merge" : "sprite_assign";
    char text[160];
    // Must come before the table of checks, since the loop below reads the kind through both
    // pointers.
    if (destination == nullptr || source == nullptr) {
        Report(merge ? "Cannot merge to or from non-existing sprite" : "Cannot assign to or from non-existing sprite");
        return false;
    }
    // The order decides which message is given: vector before skeleton, and destination before
    // source within each kind. The first match ends the loop, so a pair gives at most one report.
    // A skeleton destination with a vector source is reported for its source.
    const struct {
        const CSprite* sprite;
        int32_t kind;
        const char* text;
    } checks[] = {
        {destination, SPRITE_KIND_VECTOR, "%s: not supported for vector sprites - destination sprite is a vector sprite"},
        {source, SPRITE_KIND_VECTOR, "%s: not supported for vector sprites - source sprite is a vector sprite"},
        {destination, SPRITE_KIND_SKELETON,
         "%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {source, SPRITE_KIND_SKELETON, "%s: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    for (const auto& check : checks)
        if (check.sprite->kind == check.kind) {
            // The format comes from the table, so each text there must hold exactly one %s and no
            // other conversion.
            std::snprintf(text, sizeof text, check.text, what);
            Report(text);
            return false;
        }
    return true;
}

// The pointers serve the check alone; the assignment itself works on the two indexes.
BUILTIN_DEFINITION(sprite_assign) {
    const int32_t destination = QBGetInt32(args, 0), source = QBGetInt32(args, 1);
    if (!PairUsable(Sprite_Data(destination), Sprite_Data(source), false)) return;
    if (!Sprite_Assign(destination, source)) Report("Error assigning a sprite.");
}

BUILTIN_DEFINITION(sprite_merge) {
    CSprite* destination = Arg(args, 0);
    CSprite* source = Arg(args, 1);
    if (!PairUsable(destination, source, true)) return;
    // Empty text: refused by the budget, its line written.
    if (const char* error = destination->Merge(*source); error != nullptr && *error != '\0') Report(error);
}

// Missing sprites end the call silently here, unlike in sprite_assign and sprite_merge. Only
// bitmap sprites pass the two kind checks, so a skeleton sprite is turned away with the same
// message as a vector one.
BUILTIN_DEFINITION(sprite_set_alpha_from_sprite) {
    CSprite* destination = Arg(args, 0);
    CSprite* source = Arg(args, 1);
    if (destination == nullptr || source == nullptr) return;
    if (destination->kind != SPRITE_KIND_BITMAP)
        return Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    if (source->kind != SPRITE_KIND_BITMAP)
        return Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite");
    if (const char* error = destination->SetAlphaFromSprite(*source)) Report(error);
}

// ---- Saving ----------------------------------------------------------------

// Writes pixels as a PNG into the save area; names leading outside it are refused.
void SavePNG(const CBitmap32& bitmap, const char* file, const char* builtin) {
    // The tests run left to right, so the pixels are not touched when the file name or the
    // converted bitmap is null. A missing name, a failed conversion and a failed write share one
    // console line.
    std::unique_ptr<TBitmap> rgba(bitmap.ToTBitmap());
    if (file == nullptr || rgba == nullptr ||
        !PNG_SaveToSaveArea(file, rgba->Pixels(), bitmap.GetWidth(), bitmap.GetHeight()))
        dbg_csol->Output("%s: cannot write \"%s\"\n", builtin, file != nullptr ? file : "");
}

BUILTIN_DEFINITION(sprite_save) {
    const CSprite* s = Arg(args, 0);
    if (s == nullptr) return;
    if (s->kind != SPRITE_KIND_BITMAP) return Report("sprite_save: not supported for vector sprites");
    const CBitmap32* frame = s->FrameBitmap(QBGetInt32(args, 1));
    if (frame == nullptr) return dbg_csol->Output("sprite_save() failed - no bitmap data available\n");
    // Resizing works on a copy, which leaves the sprite's own frame unchanged. The sprite's width
    // and height set the size of the copy, whatever size the frame has.
    CBitmap32 copy(*frame);
    copy.Resize(s->width, s->height);
    // A frame placed on a clear screen is saved whole: the screen is made for the file, if the budget
    // has room for it.
    const std::unique_ptr<CBitmap32> whole(CBitmap32_ConstructWhole(copy));
    if (whole->IsValid()) SavePNG(*whole, QBGetString(args, 2), "sprite_save");
}

// Writes the frames side by side, left to right, into one image as high as the sprite. The order
// of the steps matters: check the size, take the charge for the memory, allocate, and only then
// copy.
BUILTIN_DEFINITION(sprite_save_strip) {
    const CSprite* s = Arg(args, 0);
    const char* file = QBGetString(args, 1);
    if (s == nullptr || file == nullptr) return;
    if (s->kind != SPRITE_KIND_BITMAP) return Report("sprite_save_strip: not supported for vector sprites");
    if (s->frameCount <= 0) return;
    // Worked out in 64 bits because the product can pass the 32-bit range: 70000 pixels times
    // 70000 frames is 4,900,000,000. The limit test has to come before the value is narrowed to
    // sw.
    const int64_t stripWidth = int64_t{s->width} * s->frameCount;
    if (stripWidth > kImageMaxSide || s->height > kImageMaxSide) {
        dbg_csol->Output("sprite_save_strip: a strip of %lld x %d pixels is too large\n",
                         static_cast<long long>(stripWidth), s->height);
        return;
    }
    const int32_t sw = int32_t(stripWidth);
    // The clear screens of placed frames are made for the file: what no data paid for of them is
    // charged while it is written.
    uint64_t unpaid = 0;
    // Adds up what the strip needs beyond the pixels already paid for. Only placed frames count,
    // and missing ones are passed over because the copy loop below deals with them.
    for (int32_t f = 0; f < s->frameCount; ++f) {
        const CBitmap32* frame = s->FrameBitmap(f);
        if (frame == nullptr || !frame->IsPlaced()) continue;
        // The part of the frame's screen that falls inside the sprite's cell. For a 100 x 50
        // screen in a 64 x 64 sprite that is 64 x 50 = 3200 pixels.
        const uint64_t cell = uint64_t(std::min(frame->ScreenWidth(), s->width)) *
                              uint64_t(std::min(frame->ScreenHeight(), s->height));
        const uint64_t paid =
            std::max(frame->PaidPixels(), uint64_t(frame->GetWidth()) * uint64_t(frame->GetHeight()));
        // The values are unsigned, so the test keeps the difference from wrapping when more was
        // paid than the cell needs. With a cell of 3200 pixels and 200 paid, 3000 pixels at 4
        // bytes add 12000 times kImageKeptCopies.
        if (cell > paid) unpaid += kImageKeptCopies * 4 * (cell - paid);
    }
    ImageCharge charge;
    // Taken before the pixels are allocated, so a refusal ends the call with nothing to undo. The
    // charge is a local and lasts until the file has been written.
    if (!ImageCharge_TakeScreen(unpaid, uint32_t(s->width), uint32_t(s->height), &charge)) return;
    auto* pixels = new uint32_t[size_t(sw) * size_t(s->height)];
    // Parts of a cell that no frame covers keep this value; the area of a placed frame's screen is
    // set to 0 further down.
    std::fill(pixels, pixels + size_t(sw) * size_t(s->height), 0xFF000000u);
    CBitmap32 strip;
    // The strip takes over the array, so the early return in the loop below needs no delete. The
    // plain pointer stays in use for writing and is good as long as the strip lives.
    strip.Adopt(pixels, sw, s->height);
    for (int32_t f = 0; f < s->frameCount; ++f) {
        const CBitmap32* frame = s->FrameBitmap(f);
        // One missing frame gives up the whole strip, and no file is written.
        if (frame == nullptr) return dbg_csol->Output("sprite_save_strip() failed - Missing bitmap data\n");
        // A frame of another size than the sprite is clipped to its cell; a placed one's clear screen
        // is clear in it.
        uint32_t* cell = pixels + size_t(f) * size_t(s->width);
        // The cell of frame f starts f sprite widths into the top row: with a width of 32, frame 2
        // starts at pixel 64. The two limits keep a larger frame from running into its neighbour
        // or below the strip.
        const int32_t cw = std::min(frame->ScreenWidth(), s->width), ch = std::min(frame->ScreenHeight(), s->height);
        if (frame->IsPlaced())
            for (int32_t y = 0; y < ch; ++y)
                std::fill(cell + size_t(y) * size_t(sw), cell + size_t(y) * size_t(sw) + cw, 0u);
        const uint32_t* from = frame->GetData(nullptr);
        const int32_t x0 = frame->PlaceX(), y0 = frame->PlaceY();
        // The stored pixels start at x0, y0 inside the cell, so only what is left from there can
        // be copied: with cw 64, x0 50 and a frame 20 wide, 14 columns remain.
        const int32_t w = std::min(frame->GetWidth(), cw - x0), h = std::min(frame->GetHeight(), ch - y0);
        // Rows advance by the strip's width in the target and by the frame's full width in the
        // source, even when fewer columns are copied. For x0 70 in a cell 64 wide w is -6, which
        // max turns into a copy of 0 bytes; a negative h skips the loop.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(cell + size_t(y0 + y) * size_t(sw) + size_t(x0), from + size_t(y) * size_t(frame->GetWidth()),
                        size_t(std::max(w, 0)) * 4);
    }
    SavePNG(strip, file, "sprite_save_strip");
}

// ---- Collision data and origin ---------------------------------------------

BUILTIN_DEFINITION(sprite_collision_mask) {
    CSprite* s = Arg(args, 0);
    if (s == nullptr || s->frameCount <= 0) return;
    if (s->kind != SPRITE_KIND_BITMAP) return Report("sprite_collision_mask: not supported for vector sprites");
    // Set whatever the arguments say; this is the field sprite_get_precise looks at.
    s->preciseMask = 1;
    // Arguments 3 to 6 fill the box in the order its members are declared, so a change of that
    // order in SSpriteBox would change what scripts pass here.
    const SSpriteBox box{QBGetInt32(args, 3), QBGetInt32(args, 4), QBGetInt32(args, 5), QBGetInt32(args, 6)};
    s->SetCollisionMask(Above0(args, 1), QBGetInt32(args, 2), box, QBGetInt32(args, 7), QBGetInt32(args, 8));
}

// Ignores its arguments and answers 0. Several rows of the table share it, among them
// sprite_get_tpe and a font built-in.
BUILTIN_DEFINITION(cache_size) { Builtin_SetReal(result, 0); }

// ---- Textures --------------------------------------------------------------

// Every frame's texture resident now (prefetch) or released (flush). Device
// textures are made with their pages (never on demand here), so a found
// sprite has nothing left to do beyond the checks.
int Resident(const char* builtin, int32_t index) {
    // The answer tells the callers how to go on: 1 for a bitmap sprite, 0 for a missing one, and
    // -1 for another kind, which they treat as failure.
    const CSprite* s = Sprite_Data(index);
    if (s == nullptr) {
        dbg_csol->Output("%s: Sprite id %d not found\n", builtin, index);
        return 0;
    }
    if (s->kind != SPRITE_KIND_BITMAP) {
        dbg_csol->Output("%s: not supported for vector sprites (sprite id %d)\n", builtin, index);
        return -1;
    }
    return 1;
}

// The result starts at -1 and becomes 0 unless the sprite is of an unsupported kind. A missing
// sprite is noted on the console and still answers 0.
void ResidencyOne(TypedValue& result, TypedValue* args, const char* builtin) {
    Builtin_SetReal(result, -1);
    const int r = Resident(builtin, QBGetInt32(args, 0));
    if (r >= 0) Builtin_SetReal(result, 0);
}

// The -1 set first stands when the argument gives no usable row or a sprite is of an unsupported
// kind. An empty row passes straight through the loop and answers 0.
void ResidencyMulti(TypedValue& result, TypedValue* args, const char* builtin) {
    Builtin_SetReal(result, -1);
    const RefArrayRow* row = AssetArgs_IndexRow(args[0], builtin);
    if (row == nullptr) return;
    for (int32_t i = 0; i < row->length; ++i) {
        const TypedValue& item = row->items[i];
        // An entry that is not a number is noted and skipped, so the ones behind it are still
        // checked.
        if (item.Kind() != VALUE_REAL) {
            dbg_csol->Output("%s: array entry %d has wrong type\n", builtin, i);
            continue;
        }
        // The cast cuts off the fraction, so 3.7 means sprite 3. The first sprite of an
        // unsupported kind ends the walk; a missing one does not.
        if (Resident(builtin, int32_t(item.real)) < 0) return;
    }
    Builtin_SetReal(result, 0);
}

// Prefetch and flush run the same checks and differ only in the name shown in the console lines.
BUILTIN_DEFINITION(sprite_prefetch) { ResidencyOne(result, args, "sprite_prefetch"); }
BUILTIN_DEFINITION(sprite_flush) { ResidencyOne(result, args, "sprite_flush"); }
BUILTIN_DEFINITION(sprite_prefetch_multi) { ResidencyMulti(result, args, "sprite_prefetch_multi"); }
BUILTIN_DEFINITION(sprite_flush_multi) { ResidencyMulti(result, args, "sprite_flush_multi"); }

}  // namespace

// Each count must match the highest argument read: sprite_create_from_surface starts its rectangle
// at 1 and reads up to first + 7 = 8, so its row says 9. Some names have no function of their own
// here: the offset, box and precise setters go to Builtin_Placeholder, and two sprite-from-sprite
// names go to AssetArgs_Unsupported.
void InitSpriteFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"sprite_name", F_sprite_name, 1, 0, READS_ONLY},
        {"sprite_exists", F_sprite_exists, 1, 0, READS_ONLY},
        {"sprite_get_name", F_sprite_name, 1, 0, READS_ONLY},
        {"sprite_get_number", F_sprite_get_number, 1, 0, READS_ONLY},
        {"sprite_get_width", F_sprite_get_width, 1, 0, READS_ONLY},
        {"sprite_get_height", F_sprite_get_height, 1, 0, READS_ONLY},
        {"sprite_get_transparent", F_sprite_get_transparent, 1, 0, READS_ONLY},
        {"sprite_get_smooth", F_sprite_get_smooth, 1, 0, READS_ONLY},
        {"sprite_get_preload", F_sprite_get_preload, 1, 0, READS_ONLY},
        {"sprite_get_xoffset", F_sprite_get_xoffset, 1, 0, READS_ONLY},
        {"sprite_get_yoffset", F_sprite_get_yoffset, 1, 0, READS_ONLY},
        {"sprite_get_bbox_mode", F_sprite_get_bbox_mode, 1, 0, READS_ONLY},
        {"sprite_get_bbox_left", F_sprite_get_bbox_left, 1, 0, READS_ONLY},
        {"sprite_get_bbox_right", F_sprite_get_bbox_right, 1, 0, READS_ONLY},
        {"sprite_get_bbox_top", F_sprite_get_bbox_top, 1, 0, READS_ONLY},
        {"sprite_get_bbox_bottom", F_sprite_get_bbox_bottom, 1, 0, READS_ONLY},
        {"sprite_get_precise", F_sprite_get_precise, 1, 0, READS_ONLY},
        {"sprite_collision_mask", F_sprite_collision_mask, 9, 0},
        {"sprite_set_cache_size", F_cache_size, 2, 0},
        {"sprite_set_cache_size_ext", F_cache_size, 3, 0},
        {"font_set_cache_size", F_cache_size, 2, 0},  // a font row that sits among the sprite rows
        {"sprite_get_tpe", F_cache_size, 2, 0},
        {"sprite_set_offset", Builtin_Placeholder, 3, 1},
        {"sprite_set_bbox_mode", Builtin_Placeholder, 2, 1},
        {"sprite_set_bbox", Builtin_Placeholder, 5, 1},
        {"sprite_set_precise", Builtin_Placeholder, 2, 1},
        {"sprite_set_alpha_from_sprite", F_sprite_set_alpha_from_sprite, 2, 1},
        {"sprite_add", F_sprite_add, 6, 1},
        {"sprite_create_from_screen", F_sprite_create_from_screen, 8, 1},
        {"sprite_add_from_screen", F_sprite_add_from_screen, 7, 1},
        {"sprite_create_from_surface", F_sprite_create_from_surface, 9, 1},
        {"sprite_add_from_surface", F_sprite_add_from_surface, 8, 1},
        {"sprite_replace", F_sprite_replace, 7, 1},
        {"sprite_add_sprite", AssetArgs_Unsupported, 1, 1},
        {"sprite_replace_sprite", AssetArgs_Unsupported, 2, 1},
        {"sprite_save_strip", F_sprite_save_strip, 2, 1},
        {"sprite_delete", F_sprite_delete, 1, 1},
        {"sprite_duplicate", F_sprite_duplicate, 1, 1},
        {"sprite_assign", F_sprite_assign, 2, 1},
        {"sprite_merge", F_sprite_merge, 2, 1},
        {"sprite_save", F_sprite_save, 3, 1},
        {"sprite_prefetch", F_sprite_prefetch, 1, 1},
        {"sprite_prefetch_multi", F_sprite_prefetch_multi, 1, 1},
        {"sprite_flush", F_sprite_flush, 1, 1},
        {"sprite_flush_multi", F_sprite_flush_multi, 1, 1},
    };
    // The rows have static storage, so they remain valid after this function returns.
    Function_AddTable(kRows);
}
