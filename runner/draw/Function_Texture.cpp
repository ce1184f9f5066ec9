// The texture built-ins: texture handles of sprite frames, backgrounds and
// fonts, their texture coordinates, and the sampling switches. A handle is a
// number the game holds (a page id, or a place in the handle table of page
// entries); it is never read as an address.
#include <cmath>
#include <string>

#include "asset/Background_Main.h"
#include "asset/Font_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Number_Checked.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "draw/Function_Graphic.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Image_Decode.h"
#include "gfx/TextureHandle.h"
#include "gfx/Texture_Argument.h"
#include "world/Instance_Class.h"
#include "world/Self_Kind.h"

namespace {

// The number is carried inside a pointer-kind value: the double is cut to an integer of pointer
// width and that integer becomes the pointer's bits. The failure handle -1 travels the same way.
void TxHandleResult(TypedValue& result, double handle) {
    result = TypedValue_FromPtr(reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
}

// The entry wins when there is one, because only an entry handle lets TxUVs work out real
// coordinates; a plain page handle gets its defaults.
double TxEntryOrPage(const TexturePageEntry* entry, int32_t page) {
    return entry != nullptr ? TextureHandle_FromEntry(entry) : TextureHandle_FromPage(page);
}

// The eight texture coordinates of a handle: left, top, right, bottom on the
// page, the offset inside the untrimmed image, and the fraction it covers.
void TxUVs(TypedValue& result, double handle, int32_t count) {
    // The defaults stand for a whole page: corners 0,0 to 1,1, no trimming offset, full coverage.
    // They remain for a page handle and for a handle that does not resolve.
    double uv[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    TextureHandleTarget target;
    // The order of the two tests matters: target is looked at only once TextureHandle_Resolve has
    // answered true.
    const bool entry = TextureHandle_Resolve(handle, &target) && target.isEntry;
    GPUTexture* texture = entry ? TexturePage_GetTexture(target.page) : nullptr;
    // A page whose texture was never made has no size to divide by: the defaults too.
    if (texture != nullptr && GPUTexture_Width(texture) > 0 && GPUTexture_Height(texture) > 0) {
        // Page pixels become fractions of the real texture size, so an entry with sourceX 128 on a
        // texture 512 wide gets a left coordinate of 0.25.
        const float iw = 1.0f / float(GPUTexture_Width(texture)), ih = 1.0f / float(GPUTexture_Height(texture));
        const TexturePageEntry& e = target.entry;
        uv[0] = e.sourceX * iw;
        uv[1] = e.sourceY * ih;
        uv[2] = (e.sourceX + e.targetWidth) * iw;
        uv[3] = (e.sourceY + e.targetHeight) * ih;
        uv[4] = e.targetX;
        uv[5] = e.targetY;
        // The cast to double keeps the fraction: 48 pixels kept of an untrimmed 64 give 0.75. An
        // untrimmed size of 0 gives 1.0 instead of a division by zero.
        uv[6] = e.boundingWidth > 0 ? double(e.sourceWidth) / e.boundingWidth : 1.0;
        uv[7] = e.boundingHeight > 0 ? double(e.sourceHeight) / e.boundingHeight : 1.0;
    }
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = RefArray_Create(&result);
    // The count must not pass 8, the size of uv. Callers ask for 8, or for 4 to get the corner
    // coordinates alone.
    for (int32_t i = 0; i < count; ++i) TypedValue_SetArrayElement(result, TypedValue_FromReal(uv[i]), i);
}

// The handle of a sprite's frame, or -1 after the report named for the built-in.
bool TxSpriteHandle(TypedValue* args, CInstance* self, const char* name, double* handle) {
    // There are three outcomes. A missing sprite returns false and leaves *handle unset, a vector
    // or skeleton sprite returns true with -1, and a bitmap sprite returns true with a real
    // handle. Callers must therefore test the return value before they read the handle.
    CSprite* sprite = Sprite_Data(QBGetInt32(args, 0));
    if (sprite == nullptr) {
        Error_Report("Trying to get texture from non-existing sprite.", false);
        return false;
    }
    if (sprite->kind != SPRITE_KIND_BITMAP) {
        const std::string text = std::string(name) + (sprite->kind == SPRITE_KIND_VECTOR
                                                           ? ": not supported for vector sprites"
                                                           : ": not supported for skeleton based sprites");
        Error_Report(text.c_str(), false);
        *handle = -1;
        return true;
    }
    int32_t frame = QBGetInt32(args, 1);
    // A negative frame asks for the frame the calling instance is showing, so an imageIndex of 2.7
    // picks frame 2. When self is not an instance the negative number goes on unchanged to the
    // sprite's frame lookups.
    if (frame < 0 && Self_IsInstance(self)) frame = Real_ToInteger<int32_t>(std::floor(self->imageIndex));
    *handle = TxEntryOrPage(sprite->FrameEntry(frame), sprite->FrameTexture(frame));
    return true;
}

// Works like TxSpriteHandle without the frame and kind steps: false means the report was made and
// *handle was not written.
bool TxBackgroundHandle(TypedValue* args, double* handle) {
    CBackground* background = Background_Data(QBGetInt32(args, 0));
    if (background == nullptr) {
        Error_Report("Trying to get texture from non-existing background.", false);
        return false;
    }
    *handle = TxEntryOrPage(background->entry, background->texture);
    return true;
}

// The page used when the font has no entry is the font's own texture. As with backgrounds, *handle
// is unset after false.
bool TxFontHandle(TypedValue* args, double* handle) {
    CFontKS* font = Font_Data(QBGetInt32(args, 0));
    if (font == nullptr) {
        Error_Report("trying to get texture from non-existing font", false);
        return false;
    }
    *handle = TxEntryOrPage(font->entry, font->ownTexture);
    return true;
}

// With a missing sprite the result is not touched here. With a sprite of the wrong kind the game
// receives -1 as its handle.
BUILTIN_DEFINITION(sprite_get_texture) {
    double handle;
    if (TxSpriteHandle(args, self, "sprite_get_texture", &handle)) TxHandleResult(result, handle);
}
BUILTIN_DEFINITION(background_get_texture) {
    double handle;
    if (TxBackgroundHandle(args, &handle)) TxHandleResult(result, handle);
}
BUILTIN_DEFINITION(font_get_texture) {
    double handle;
    if (TxFontHandle(args, &handle)) TxHandleResult(result, handle);
}
// The handle is compared with -1 only after TxSpriteHandle returned true, since it has no value
// otherwise. In both failure cases no array is made and the result stays as it came in.
BUILTIN_DEFINITION(sprite_get_uvs) {
    double handle;
    if (TxSpriteHandle(args, self, "sprite_get_uvs", &handle) && handle != -1) TxUVs(result, handle, 8);
}
// No check is needed before the call: a handle that resolves to no entry still yields an array of
// eight, holding the defaults.
BUILTIN_DEFINITION(texture_get_uvs) { TxUVs(result, TextureArgument_Handle(args, 0), 8); }
BUILTIN_DEFINITION(background_get_uvs) {
    double handle;
    if (TxBackgroundHandle(args, &handle)) TxUVs(result, handle, 4);
}
BUILTIN_DEFINITION(font_get_uvs) {
    double handle;
    if (TxFontHandle(args, &handle)) TxUVs(result, handle, 4);
}
// Only page ids count: an entry handle is not a texture page of its own.
bool TxPage(TypedValue* args, int32_t* page) {
    *page = TextureArgument_PageId(args, 0);
    // The page id is written even when the answer is false. The two size getters depend on that,
    // as they pass the id on without looking at the answer.
    return TexturePage_Exists(*page);
}
BUILTIN_DEFINITION(texture_exists) {
    int32_t page;
    Builtin_SetReal(result, TxPage(args, &page) ? 1 : 0);
}
BUILTIN_DEFINITION(texture_get_width) {
    int32_t page;
    TxPage(args, &page);
    Builtin_SetReal(result, TexturePage_GetUVWidth(page));
}
BUILTIN_DEFINITION(texture_get_height) {
    int32_t page;
    TxPage(args, &page);
    Builtin_SetReal(result, TexturePage_GetUVHeight(page));
}
BUILTIN_DEFINITION(texture_set_interpolation) { GPUState_SetInterpolation(QBGetBool(args, 0)); }
BUILTIN_DEFINITION(texture_set_interpolation_ext) {
    // A stage outside 0 to kSamplerStageCount - 1 is ignored without a report, and the second
    // argument is then not read.
    const int32_t stage = QBGetInt32(args, 0);
    if (stage >= 0 && stage < kSamplerStageCount) GPUState_SetInterpolationStage(stage, QBGetBool(args, 1));
}
BUILTIN_DEFINITION(texture_set_repeat) { GPUState_SetRepeat(QBGetBool(args, 0)); }
BUILTIN_DEFINITION(texture_set_repeat_ext) {
    const int32_t stage = QBGetInt32(args, 0);
    if (stage >= 0 && stage < kSamplerStageCount) GPUState_SetRepeatStage(stage, QBGetBool(args, 1));
}
BUILTIN_DEFINITION(texture_set_blending) { GPUState_SetTextureBlending(QBGetBool(args, 0)); }
// For an id that is no existing page, this and texture_set_priority do nothing and report nothing.
BUILTIN_DEFINITION(texture_preload) {
    int32_t page;
    if (TxPage(args, &page)) TexturePage_Preload(page);
}
BUILTIN_DEFINITION(texture_set_priority) {
    int32_t page;
    if (TxPage(args, &page)) TexturePage_SetPriority(page, QBGetInt32(args, 1));
}
BUILTIN_DEFINITION(texture_global_scale) {
    const int32_t scale = QBGetInt32(args, 0);
    // A power of two has a single bit set, so clearing the lowest one leaves 0: 8 & 7 is 0 and
    // passes, 6 & 5 is 4 and fails. The test for less than 1 has to come first, because 0 would
    // pass the bit test.
    if (scale < 1 || (scale & (scale - 1)) != 0) {
        Error_Report("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)", true);
        // The scale set before stays in force after a refused value.
        return;
    }
    Image_SetTextureScale(scale);
}
BUILTIN_DEFINITION(shader_enable_corner_id) { g_TexturePageCornerIds = QBGetBool(args, 0); }

}  // namespace

void InitTextureFunctions() {
    // The third column is the argument count and must cover the highest args index the function
    // reads, for example 2 for sprite_get_texture, which reads args 0 and 1.
    static constexpr BuiltinRow kRows[] = {
        {"sprite_get_texture", F_sprite_get_texture, 2, 0},
        {"background_get_texture", F_background_get_texture, 1, 0},
        {"font_get_texture", F_font_get_texture, 1, 0},
        {"sprite_get_uvs", F_sprite_get_uvs, 2, 0},
        {"texture_get_uvs", F_texture_get_uvs, 1, 0},
        {"background_get_uvs", F_background_get_uvs, 1, 0},
        {"font_get_uvs", F_font_get_uvs, 1, 0},
        {"texture_exists", F_texture_exists, 1, 0},
        {"texture_get_width", F_texture_get_width, 1, 0},
        {"texture_get_height", F_texture_get_height, 1, 0},
        {"texture_set_interpolation", F_texture_set_interpolation, 1, 0},
        {"texture_set_interpolation_ext", F_texture_set_interpolation_ext, 2, 0},
        {"texture_set_repeat", F_texture_set_repeat, 1, 0},
        {"texture_set_repeat_ext", F_texture_set_repeat_ext, 2, 0},
        {"texture_set_blending", F_texture_set_blending, 1, 0},
        {"texture_preload", F_texture_preload, 1, 0},
        {"texture_set_priority", F_texture_set_priority, 2, 0},
        {"texture_global_scale", F_texture_global_scale, 1, 0},
        {"shader_enable_corner_id", F_shader_enable_corner_id, 1, 0},
    };
    Function_AddTable(kRows);
}
