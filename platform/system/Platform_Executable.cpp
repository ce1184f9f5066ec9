/*
 * Reads the target of the /proc/self/exe link and keeps it for later calls.
 */
#include "platform/system/Platform_Executable.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {
std::string g_ExecutablePath;
}  // namespace

const char* GetExecutablePath() {
    if (g_ExecutablePath.empty()) {
        std::error_code error;
        auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        // A failed read leaves the path empty, so the next call tries again.
        g_ExecutablePath = error ? std::string() : path.string();
    }
    return g_ExecutablePath.c_str();
}
