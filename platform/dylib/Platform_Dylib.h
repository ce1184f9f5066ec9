// Dynamic libraries: load by path, look up a function by name, free; and the
// native call of a looked-up function with numbers and text pointers.
#pragma once

#include <cstddef>

// A loaded library, or null with the loader's reason in why (size bytes).
void* Dylib_Load(const char* path, char* why, size_t size);
// The exported symbol's address, or null.
void* Dylib_Symbol(void* library, const char* name);
void Dylib_Free(void* library);

// Sets entry to the library's function of that name (its type the entry's
// own); whether it was there. For the tables of a library loaded on first use.
template <class Function>
bool Dylib_Find(void* library, Function*& entry, const char* name) {
    entry = reinterpret_cast<Function*>(Dylib_Symbol(library, name));
    return entry != nullptr;
}

// Calls entry with up to 4 text pointers (in the order of the function's
// text parameters) and up to 16 doubles (in the order of its number
// parameters). On this ABI numbers and pointers travel in separate register
// files, so one call shape serves every mix of kinds; unused slots are
// ignored by the callee and the caller removes what it pushed.
double Dylib_CallReturningNumber(void* entry, const char* const texts[4], const double numbers[16]);
const char* Dylib_CallReturningText(void* entry, const char* const texts[4], const double numbers[16]);
