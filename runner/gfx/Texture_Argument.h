// The texture argument every built-in that takes a texture reads. The texture
// getters (sprite_get_texture, background_get_texture, font_get_texture,
// surface_get_texture) answer a pointer value holding a handle; a game may
// also pass the handle as a plain number. Either way the handle is a page id
// below 2^30 or an entry of the handle table from there on, -1 for none.
#pragma once

#include <cstdint>

struct GPUTexture;
struct TypedValue;

// The handle an argument holds (a pointer or a number); a value of another
// kind reports the argument-type error and reads as -1.
double TextureArgument_Handle(TypedValue* args, int index);
// The device texture of the page the argument names (an entry names its
// page); nullptr for -1 and for a handle that names nothing.
GPUTexture* TextureArgument_PageTexture(TypedValue* args, int index);
// The page id when the argument is a page handle (not an entry), else -1.
int32_t TextureArgument_PageId(TypedValue* args, int index);
