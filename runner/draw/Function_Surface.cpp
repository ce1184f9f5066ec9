// The surface built-ins, and the buffer built-ins that move pixels between
// byte buffers and surfaces.
#include <string>

#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/Buffer_Manager.h"
#include "data/File_Area.h"
#include "data/IBuffer.h"
#include "draw/Function_Graphic.h"
#include "gfx/Surface_Main.h"
#include "gfx/Buffer_Surface.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Image_Decode.h"
#include "gfx/TexturePage.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

// Shared by Guarded's callers, so they all refuse a missing surface with the same words.
constexpr const char* kNoSuchSurface = "Trying to use non-existing surface.";

float SuF(TypedValue* args, int i) { return QBGetFloat(args, i); }
// The number is read as signed and then reinterpreted, which keeps the bits: -1 becomes
// 0xFFFFFFFF.
uint32_t SuC(TypedValue* args, int i) { return static_cast<uint32_t>(QBGetInt32(args, i)); }
// Reads the current draw alpha at each call, for the drawing forms that take no alpha of their
// own.
float SuAlpha() { return float(g_DrawAlpha); }

// The surface of argument i, or -1 after the report.
int32_t Guarded(TypedValue* args, int i) {
    // Callers take any negative value as "already reported" and do nothing more, so a missing
    // surface costs one report and no drawing.
    const int32_t id = QBGetInt32(args, i);
    if (SurfaceExistsDirect(id)) return id;
    Error_Report(kNoSuchSurface, false);
    return -1;
}

// A rectangle of the surface's texture, bytes blue, green, red, alpha; nullptr
// when it cannot be read. The caller frees it.
uint8_t* SuRead(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    GPUTexture* texture = TexturePage_GetTexture(SurfaceGetTextureDirect(id));
    // An empty or negative size is turned away here, so the read below is asked for at least one
    // pixel.
    if (texture == nullptr || w < 1 || h < 1) return nullptr;
    return GPUTexture_ReadPixels(texture, x, y, w, h);
}

void SuSave(int32_t id, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The name is the game's: mapped into the save area, never taken as a path.
    GrSavePixels(name, SuRead(id, x, y, w, h), w, h, false);
}

uint32_t SuPixel(int32_t id, int32_t x, int32_t y) {
    uint8_t* pixels = SuRead(id, x, y, 1, 1);
    // An unreadable pixel gives 0, which is also the value of a fully transparent black one; the
    // caller cannot tell the two apart.
    if (pixels == nullptr) return 0;
    // Each byte is widened to unsigned before the shift. As a plain int, an alpha of 0x80 or more
    // shifted by 24 would run into the sign bit.
    const uint32_t bgra = uint32_t(pixels[0]) | uint32_t(pixels[1]) << 8 | uint32_t(pixels[2]) << 16 |
                          uint32_t(pixels[3]) << 24;
    // SuRead hands over ownership, and the four bytes are already packed into bgra, so the buffer
    // can go now.
    MemoryManager::Free(pixels);
    // Swaps blue and red and leaves green and alpha in place, so red ends up in the lowest byte.
    // Bytes 11 22 33 44 (hex) pack to 0x44332211; the mask keeps 0x44002200, red adds 0x33 and
    // blue adds 0x110000, giving 0x44112233.
    return (bgra & 0xFF00FF00u) | (bgra >> 16 & 0xFFu) | (bgra & 0xFFu) << 16;
}

// With no room running both room sizes are 0 rather than a read through a null pointer.
float SuRoomWidth() { return g_RunRoom != nullptr ? float(g_RunRoom->width) : 0.0f; }
float SuRoomHeight() { return g_RunRoom != nullptr ? float(g_RunRoom->height) : 0.0f; }

BUILTIN_DEFINITION(surface_create) { Builtin_SetReal(result, SurfaceCreateDirect(QBGetInt32(args, 0), QBGetInt32(args, 1))); }
BUILTIN_DEFINITION(surface_create_special) {
    // The third argument of the built-in goes into the fourth parameter; the third parameter is
    // fixed at -1.
    Builtin_SetReal(result, SurfaceCreateSpecialDirect(QBGetInt32(args, 0), QBGetInt32(args, 1), -1, QBGetInt32(args, 2)));
}
BUILTIN_DEFINITION(surface_create_ext) {
    // The arguments are ignored: every call reports the error and answers -1.
    Error_Report("surface_create_ext() not supported", false);
    Builtin_SetReal(result, -1);
}
BUILTIN_DEFINITION(surface_resize) {
    const int32_t id = QBGetInt32(args, 0), w = QBGetInt32(args, 1), h = QBGetInt32(args, 2);
    // A width of 0 passes the size test but has no texture to make: refused
    // with the same report rather than freeing the surface.
    if (w < 1 || w > 8192 || h < 1 || h > 8192) {
        // Both sides must lie in 1 to 8192 inclusive: 8192 is accepted, 0 and 8193 are not. A
        // refusal returns without writing the result.
        Error_Report("Invalid surface dimensions", false);
        return;
    }
    // The application surface is not resized on the spot. The request is only noted here, and the
    // answer of 1 means it was accepted, not carried out. This branch comes before the existence
    // test, so the request is taken even while that surface does not exist.
    if (id == g_AppSurface.id) {
        g_AppSurface.pendingResize = true;
        // There is room for one request only, so a second call before the first is carried out
        // replaces its size.
        g_AppSurface.pendingWidth = w;
        g_AppSurface.pendingHeight = h;
        Builtin_SetReal(result, 1);
        return;
    }
    if (!SurfaceExistsDirect(id)) {
        Error_Report("Surface does not exist", false);
        return;
    }
    // The result is written only on success; when the resize fails it is left as it came in.
    if (SurfaceResizeDirect(id, w, h)) Builtin_SetReal(result, 1);
}
BUILTIN_DEFINITION(surface_exists) { Builtin_SetReal(result, SurfaceExistsDirect(QBGetInt32(args, 0)) ? 1 : 0); }
BUILTIN_DEFINITION(surface_free) { SurfaceFreeDirect(QBGetInt32(args, 0), false); }
BUILTIN_DEFINITION(surface_get_width) { Builtin_SetReal(result, SurfaceGetWidthDirect(QBGetInt32(args, 0))); }
BUILTIN_DEFINITION(surface_get_height) { Builtin_SetReal(result, SurfaceGetHeightDirect(QBGetInt32(args, 0))); }
BUILTIN_DEFINITION(surface_get_texture) {
    const int32_t page = SurfaceGetTextureDirect(QBGetInt32(args, 0));
    // The pointer is only a carrier for the texture page number and must not be dereferenced: page
    // 5 becomes the pointer value 5. The step through intptr_t widens the number to pointer size
    // first.
    result = TypedValue_FromPtr(reinterpret_cast<void*>(static_cast<intptr_t>(page)));
}
BUILTIN_DEFINITION(surface_set_target) { Builtin_SetReal(result, SurfaceSetTargetDirect(QBGetInt32(args, 0)) ? 1 : 0); }
BUILTIN_DEFINITION(surface_set_target_ext) {
    Builtin_SetReal(result, SurfaceSetTargetExtDirect(QBGetInt32(args, 0), QBGetInt32(args, 1)) ? 1 : 0);
}
BUILTIN_DEFINITION(surface_reset_target) { Builtin_SetReal(result, SurfaceResetTargetDirect() ? 1 : 0); }

BUILTIN_DEFINITION(draw_surface) {
    const int32_t id = Guarded(args, 0);
    // Guarded has already reported a missing surface, so there is nothing left to do for a
    // negative id.
    if (id >= 0) DrawSurfaceDirect(id, SuF(args, 1), SuF(args, 2));
}
BUILTIN_DEFINITION(draw_surface_ext) {
    const int32_t id = Guarded(args, 0);
    if (id >= 0)
        DrawSurfaceExtDirect(id, SuF(args, 1), SuF(args, 2), SuF(args, 3), SuF(args, 4), SuF(args, 5), SuC(args, 6),
                             SuF(args, 7));
}
BUILTIN_DEFINITION(draw_surface_stretched) {
    const int32_t id = Guarded(args, 0);
    // White and the current draw alpha stand in for the colour and alpha that the ext form reads
    // from arguments 5 and 6.
    if (id >= 0) DrawSurfaceStretchedDirect(id, SuF(args, 1), SuF(args, 2), SuF(args, 3), SuF(args, 4), 0xFFFFFF, SuAlpha());
}
BUILTIN_DEFINITION(draw_surface_stretched_ext) {
    const int32_t id = Guarded(args, 0);
    if (id >= 0)
        DrawSurfaceStretchedDirect(id, SuF(args, 1), SuF(args, 2), SuF(args, 3), SuF(args, 4), SuC(args, 5),
                                   SuF(args, 6));
}
BUILTIN_DEFINITION(draw_surface_part) {
    // The plain form of the call below: scale 1 by 1, white and the current draw alpha replace
    // arguments 7 to 10.
    DrawSurfacePartDirect(QBGetInt32(args, 0), SuF(args, 1), SuF(args, 2), SuF(args, 3), SuF(args, 4), SuF(args, 5),
                          SuF(args, 6), 1, 1, 0xFFFFFF, SuAlpha());
}
BUILTIN_DEFINITION(draw_surface_part_ext) {
    DrawSurfacePartDirect(QBGetInt32(args, 0), SuF(args, 1), SuF(args, 2), SuF(args, 3), SuF(args, 4), SuF(args, 5),
                          SuF(args, 6), SuF(args, 7), SuF(args, 8), SuC(args, 9), SuF(args, 10));
}
// Arguments 1 to 9 are floats, 10 to 13 are four separate colours and 14 is the final float, which
// makes 15 with the surface id.
BUILTIN_DEFINITION(draw_surface_general) {
    const int32_t id = Guarded(args, 0);
    if (id >= 0)
        DrawSurfaceGeneralDirect(id, SuF(args, 1), SuF(args, 2), SuF(args, 3), SuF(args, 4), SuF(args, 5),
                                 SuF(args, 6), SuF(args, 7), SuF(args, 8), SuF(args, 9), SuC(args, 10), SuC(args, 11),
                                 SuC(args, 12), SuC(args, 13), SuF(args, 14));
}
BUILTIN_DEFINITION(draw_surface_tiled) {
    const int32_t id = Guarded(args, 0);
    // The tiled area comes from the running room, not from the view or the target. The ext form
    // differs only in taking scale, colour and alpha from its arguments.
    if (id >= 0)
        DrawSurfaceTiledDirect(id, SuF(args, 1), SuF(args, 2), 1, 1, true, true, 0, 0, SuRoomWidth(), SuRoomHeight(),
                               0xFFFFFF, SuAlpha());
}
BUILTIN_DEFINITION(draw_surface_tiled_ext) {
    const int32_t id = Guarded(args, 0);
    if (id >= 0)
        DrawSurfaceTiledDirect(id, SuF(args, 1), SuF(args, 2), SuF(args, 3), SuF(args, 4), true, true, 0, 0,
                               SuRoomWidth(), SuRoomHeight(), SuC(args, 5), SuF(args, 6));
}
BUILTIN_DEFINITION(surface_save) {
    const int32_t id = Guarded(args, 0);
    // The size is asked for only after Guarded has confirmed the id, and it covers the whole
    // surface from 0, 0.
    if (id >= 0) SuSave(id, QBGetString(args, 1), 0, 0, SurfaceGetWidthDirect(id), SurfaceGetHeightDirect(id));
}
BUILTIN_DEFINITION(surface_save_part) {
    const int32_t id = Guarded(args, 0);
    if (id >= 0)
        SuSave(id, QBGetString(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3), QBGetInt32(args, 4),
               QBGetInt32(args, 5));
}
BUILTIN_DEFINITION(surface_getpixel_ext) {
    const int32_t id = Guarded(args, 0);
    // Keeps the alpha in the top byte, so an opaque pixel gives 0xFF000000 or more.
    if (id >= 0) Builtin_SetReal(result, SuPixel(id, QBGetInt32(args, 1), QBGetInt32(args, 2)));
}
BUILTIN_DEFINITION(surface_getpixel) {
    const int32_t id = Guarded(args, 0);
    // The mask drops the alpha byte: 0x44112233 from SuPixel becomes 0x112233.
    if (id >= 0) Builtin_SetReal(result, SuPixel(id, QBGetInt32(args, 1), QBGetInt32(args, 2)) & 0xFFFFFFu);
}

// Shared by both copy built-ins, which agree on arguments 0 to 3: destination, its x and y, then
// the source. The part form adds the source rectangle in arguments 4 to 7.
void SuCopy(TypedValue* args, int32_t left, int32_t top, int32_t width, int32_t height, bool whole) {
    // The destination is checked first, and a failure ends the call, so two missing surfaces still
    // give a single report.
    const int32_t destination = Guarded(args, 0);
    if (destination < 0) return;
    const int32_t source = Guarded(args, 3);
    if (source < 0) return;
    // The whole-surface size can only be read once the source is known to exist, which is why
    // surface_copy passes zeros and a flag instead of measuring it beforehand.
    if (whole) {
        width = SurfaceGetWidthDirect(source);
        height = SurfaceGetHeightDirect(source);
    }
    GPUTexture* to = TexturePage_GetTexture(SurfaceGetTextureDirect(destination));
    GPUTexture* from = TexturePage_GetTexture(SurfaceGetTextureDirect(source));
    // If either surface has no texture the copy is skipped without a report.
    if (to != nullptr && from != nullptr)
        GPUTexture_CopyRect(to, QBGetInt32(args, 1), QBGetInt32(args, 2), from, left, top, width, height);
}
BUILTIN_DEFINITION(surface_copy) { SuCopy(args, 0, 0, 0, 0, true); }
BUILTIN_DEFINITION(surface_copy_part) {
    SuCopy(args, QBGetInt32(args, 4), QBGetInt32(args, 5), QBGetInt32(args, 6), QBGetInt32(args, 7), false);
}

// ---- Buffers and surfaces ----------------------------------------------------

}  // namespace

void InitSurfaceFunctions() {
    // The counts must cover the highest argument index each function reads: surface_copy reads up
    // to index 3 and has 4, surface_copy_part reads up to index 7 and has 8.
    static constexpr BuiltinRow kRows[] = {
        {"surface_create", F_surface_create, 2, 0},
        {"surface_create_special", F_surface_create_special, 3, 0},
        {"surface_create_ext", F_surface_create_ext, 3, 0},
        {"surface_resize", F_surface_resize, 3, 0},
        {"surface_exists", F_surface_exists, 1, 0},
        {"surface_free", F_surface_free, 1, 0},
        {"surface_get_width", F_surface_get_width, 1, 0},
        {"surface_get_height", F_surface_get_height, 1, 0},
        {"surface_get_texture", F_surface_get_texture, 1, 0},
        {"surface_set_target", F_surface_set_target, 1, 0},
        {"surface_set_target_ext", F_surface_set_target_ext, 2, 0},
        {"surface_reset_target", F_surface_reset_target, 0, 0},
        {"draw_surface", F_draw_surface, 3, 0},
        {"draw_surface_ext", F_draw_surface_ext, 8, 0},
        {"draw_surface_stretched", F_draw_surface_stretched, 5, 0},
        {"draw_surface_stretched_ext", F_draw_surface_stretched_ext, 7, 0},
        {"draw_surface_part", F_draw_surface_part, 7, 0},
        {"draw_surface_part_ext", F_draw_surface_part_ext, 11, 0},
        {"draw_surface_general", F_draw_surface_general, 15, 0},
        {"draw_surface_tiled", F_draw_surface_tiled, 3, 0},
        {"draw_surface_tiled_ext", F_draw_surface_tiled_ext, 7, 0},
        {"surface_save", F_surface_save, 2, 0},
        {"surface_save_part", F_surface_save_part, 6, 0},
        {"surface_getpixel_ext", F_surface_getpixel_ext, 3, 0},
        {"surface_getpixel", F_surface_getpixel, 3, 0},
        {"surface_copy", F_surface_copy, 4, 0},
        {"surface_copy_part", F_surface_copy_part, 8, 0},
    };
    Function_AddTable(kRows);
}
