// The secure map built-ins, registered with the data-structure group.
#pragma once

#include "core/TypedValue.h"

class CInstance;

void F_ds_map_secure_save(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_ds_map_secure_load(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_ds_map_secure_save_buffer(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_ds_map_secure_load_buffer(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);

// This machine's tag: 80 lower-case hexadecimal characters and a terminator in
// a memory-manager block the caller frees.
char* DsMapSecure_MakeTag();
// True when the first 80 characters of the text are this machine's tag.
bool DsMapSecure_CheckTag(const char* text);
