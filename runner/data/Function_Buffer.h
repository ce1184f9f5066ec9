// The buffer built-ins (registered by InitBuffersFunctions).
#pragma once

#include "core/Function.h"

// Declares the buffer built-ins, each under its script name with F_ in front and with the one
// signature the function table takes, so that other code can refer to them. The macro lasts only
// for this list; a new built-in needs a line here and a row in InitBuffersFunctions.
#define BUFFER_BUILTIN(name) void F_##name(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args)
BUFFER_BUILTIN(buffer_create);
BUFFER_BUILTIN(buffer_delete);
BUFFER_BUILTIN(buffer_write);
BUFFER_BUILTIN(buffer_read);
BUFFER_BUILTIN(buffer_poke);
BUFFER_BUILTIN(buffer_peek);
BUFFER_BUILTIN(buffer_seek);
BUFFER_BUILTIN(buffer_tell);
BUFFER_BUILTIN(buffer_get_size);
BUFFER_BUILTIN(buffer_resize);
BUFFER_BUILTIN(buffer_exists);
BUFFER_BUILTIN(buffer_sizeof);
BUFFER_BUILTIN(buffer_get_address);
BUFFER_BUILTIN(buffer_fill);
BUFFER_BUILTIN(buffer_copy);
BUFFER_BUILTIN(buffer_save);
BUFFER_BUILTIN(buffer_save_ext);
BUFFER_BUILTIN(buffer_load);
BUFFER_BUILTIN(buffer_load_ext);
BUFFER_BUILTIN(buffer_load_partial);
BUFFER_BUILTIN(buffer_md5);
BUFFER_BUILTIN(buffer_sha1);
BUFFER_BUILTIN(buffer_base64_encode);
BUFFER_BUILTIN(buffer_base64_decode);
BUFFER_BUILTIN(buffer_base64_decode_ext);
#undef BUFFER_BUILTIN
