// Small result helpers shared by the built-ins of the "File.." group.
#pragma once

#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"

inline void FileBuiltin_SetText(TypedValue& result, const char* text) {
    TypedValue_Free(result);
    TypedValue_MakeString(result, text ? text : "");
}

// Takes a memory-manager text as the result and frees it.
inline void FileBuiltin_SetOwnedText(TypedValue& result, char* text) {
    FileBuiltin_SetText(result, text);
    MemoryManager::Free(text);
}

inline void FileBuiltin_SetReal(TypedValue& result, double d) {
    TypedValue_Free(result);
    result = TypedValue_FromReal(d);
}

// The text of a string argument, else null (no error for other kinds).
inline const char* FileBuiltin_Text(TypedValue* args, int index) { return TypedValue_StringText(args[index]); }
