// The graphics group of built-ins and the drawing entries of the 3D group.
#pragma once

#include <cstdint>

// Pixels read back (bytes blue, green, red, alpha; a memory-manager block it
// frees) written as a PNG under the save-area name, through a temporary file
// renamed over the target so an interrupted save leaves the old picture (where
// no temporary file can be made beside it, a writable file is written in place).
// Opaque: the alpha bytes become 255. Names leading outside the area are refused.
void GrSavePixels(const char* name, uint8_t* pixels, int32_t width, int32_t height, bool opaque);

// The whole graphics group in its order; the registrars below are its parts.
void InitGraphicFunctions();
// sprite_get_texture .. shader_enable_corner_id.
void InitTextureFunctions();
// surface_create .. surface_copy_part.
void InitSurfaceFunctions();
// The older tile model's built-ins (tile_get_x .. tile_layer_depth).
void InitTileFunctions();
// The drawing entries of the 3D group: draw_enable_alphablend (and its older
// name) without layers, draw_texture_flush and draw_flush always.
void Init3DDrawFunctions(bool layerMode);
// The 3D mode, primitive, shape and projection built-ins (without layers).
void InitD3DDrawingFunctions();
// d3d_model_create .. d3d_model_floor (without layers).
void InitD3DModelFunctions();
