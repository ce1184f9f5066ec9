#include "gfx/Texture_Argument.h"

#include "core/Function.h"
#include "gfx/TexturePage.h"

double TextureArgument_Handle(TypedValue* args, int index) { return static_cast<double>(QBGetPtrOrInt(args, index)); }

GPUTexture* TextureArgument_PageTexture(TypedValue* args, int index) {
    int32_t page = -1;
    TexturePageEntry* entry = nullptr;
    if (!TextureHandle_Resolve(TextureArgument_Handle(args, index), &page, &entry)) return nullptr;
    return TexturePage_GetTexture(page);
}

int32_t TextureArgument_PageId(TypedValue* args, int index) {
    const double handle = TextureArgument_Handle(args, index);
    return handle >= 0 && handle < kTextureHandleEntryBase ? static_cast<int32_t>(handle) : -1;
}
