// The secure map built-ins, registered with the data-structure group.
#pragma once

#include "core/TypedValue.h"

class CInstance;

void F_ds_map_secure_save(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_ds_map_secure_load(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_ds_map_secure_save_buffer(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_ds_map_secure_load_buffer(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
