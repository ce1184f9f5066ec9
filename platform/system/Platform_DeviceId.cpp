/*
 * Finds the machine's id text in the first line of one of two files, without its line end or
 * trailing spaces.
 */
#include "platform/system/Platform_DeviceId.h"

#include <cstdio>
#include <string>

namespace {

std::string ReadFirstLine(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return {};
    char line[128] = {};
    const bool got = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!got) return {};
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

const char* Platform_GetDeviceId() {
    // Set on the first call, even when several threads arrive together; the returned pointer stays
    // good until static objects are destroyed at exit.
    static const std::string id = [] {
        std::string text = ReadFirstLine("/etc/machine-id");
        if (text.empty()) text = ReadFirstLine("/var/lib/dbus/machine-id");
        return text.empty() ? std::string("NOT SUPPORTED") : text;
    }();
    return id.c_str();
}
