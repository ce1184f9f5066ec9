// The buffer built-ins that reach the graphics device: pixels to and from
// surfaces, and byte buffers made from or filled with vertex-buffer data.
#pragma once

#include "core/Function.h"

void F_buffer_get_surface(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args);
void F_buffer_set_surface(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args);
void F_buffer_create_from_vertex_buffer(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args);
void F_buffer_create_from_vertex_buffer_ext(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args);
void F_buffer_copy_from_vertex_buffer(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args);

// Fills in the five that the buffer group registers as placeholders.
void InitBufferDeviceFunctions();
