/*
 * Reads a texture argument through one numeric conversion, then answers either the page's device
 * texture or the page id.
 */
#include "gfx/Texture_Argument.h"

#include "core/Function.h"
#include "gfx/TextureHandle.h"

double TextureArgument_Handle(TypedValue* args, int index) { return static_cast<double>(QBGetPtrOrInt(args, index)); }

GPUTexture* TextureArgument_PageTexture(TypedValue* args, int index) {
    TextureHandleTarget target;
    if (!TextureHandle_Resolve(TextureArgument_Handle(args, index), &target)) return nullptr;
    return TexturePage_GetTexture(target.page);
}

int32_t TextureArgument_PageId(TypedValue* args, int index) {
    const double handle = TextureArgument_Handle(args, index);
    // The range is tested before the cast, so NaN and entry handles give -1 and 5.7 gives 5.
    return handle >= 0 && handle < kTextureHandleEntryBase ? static_cast<int32_t>(handle) : -1;
}
