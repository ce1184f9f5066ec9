/*
 * Wraps the POSIX loader and calls the functions it finds through one fixed signature, whatever
 * parameters they really take.
 */
#include "platform/dylib/Platform_Dylib.h"

#include <dlfcn.h>

#include <cstdio>

#if !defined(__x86_64__) && !defined(__aarch64__)
#error "the external-call shape assumes separate integer and floating-point argument registers"
#endif

void* Dylib_Load(const char* path, char* why, size_t size) {
    // RTLD_NOW makes an unresolved function fail here, with a reason to report, not at its first
    // call.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && why != nullptr && size > 0) {
        const char* error = dlerror();
        std::snprintf(why, size, "%s", error != nullptr ? error : "unknown error");
    }
    return library;
}

void* Dylib_Symbol(void* library, const char* name) {
    // Where RTLD_DEFAULT is null, as on Linux, dlsym would search the whole process for a null
    // library.
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

void Dylib_Free(void* library) {
    if (library != nullptr) dlclose(library);
}

namespace {
template <typename R>
using Shape = R (*)(const char*, const char*, const char*, const char*, double, double, double, double, double, double,
                    double, double, double, double, double, double, double, double, double, double);

template <typename R>
R Call(void* entry, const char* const t[4], const double n[16]) {
    // Four pointers and the first eight doubles fill registers and the rest go on the stack in
    // order, so f(double, const char*, double) finds n[0], t[0] and n[1].
    const auto function = reinterpret_cast<Shape<R>>(entry);
    return function(t[0], t[1], t[2], t[3], n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11],
                    n[12], n[13], n[14], n[15]);
}
}  // namespace

double Dylib_CallReturningNumber(void* entry, const char* const texts[4], const double numbers[16]) {
    return Call<double>(entry, texts, numbers);
}

const char* Dylib_CallReturningText(void* entry, const char* const texts[4], const double numbers[16]) {
    // The text is not copied: it lasts only as long as the library keeps it.
    return Call<const char*>(entry, texts, numbers);
}
