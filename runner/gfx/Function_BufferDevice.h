// The buffer built-ins that reach the graphics device: byte buffers made from
// or filled with vertex-buffer data, and pixels to and from surfaces.
#pragma once

#include "core/Function.h"

void F_buffer_create_from_vertex_buffer(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args);
void F_buffer_create_from_vertex_buffer_ext(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args);
void F_buffer_copy_from_vertex_buffer(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args);

// Fills in the five places the buffer group holds for the device.
void InitBufferDeviceFunctions();
