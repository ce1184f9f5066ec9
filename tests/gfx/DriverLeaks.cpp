// The OpenGL driver (Mesa with its LLVM compiler) keeps allocations for the
// life of the process and unloads itself at exit, before the leak check runs.
// The tests keep the driver's modules loaded so that its allocations can be
// told apart, and leave them out of the leak report; leaks of our own code
// are still reported.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "GfxFixture.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dri.so\nleak:libLLVM\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libglapi\nleak:libgallium\n";
}

void KeepDriverLoaded() {
    static bool done = false;
    if (done) return;
    done = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name != nullptr && (std::strstr(name, "_dri.so") || std::strstr(name, "libLLVM") ||
                                    std::strstr(name, "libEGL_mesa") || std::strstr(name, "libglapi"))) {
                // Marks the module as never unloaded; it is already loaded.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}
