// Files whose names encode folders with at-signs ("levels@pack1@map.dat") are
// moved into those folders ("levels/pack1/map.dat") when the program starts,
// so that a game delivered as flat files finds its folder tree. Only files of
// the program folder move, and no name may lead out of it.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/Console.h"
#include "app/Runner_Entry.h"

namespace fs = std::filesystem;

namespace {

// Read-only, hidden or anything but a plain file stays where it is.
bool Movable(const fs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error) || error) return false;
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') return false;
    fs::perms perms = entry.status(error).permissions();
    return !error && (perms & fs::perms::owner_write) != fs::perms::none;
}

}  // namespace

bool MoveAtNamedFile(const char* folder, const char* name) {
    if (folder == nullptr || name == nullptr || std::strchr(name, '@') == nullptr) return false;
    if (std::strlen(name) >= 2048) return false;
    std::vector<std::string> parts(1);
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '@') {
            parts.emplace_back();
        } else {
            parts.back() += *c;
        }
    }
    for (const std::string& part : parts)
        if (part == "." || part == ".." || part.find('/') != std::string::npos) return false;
    if (parts.back().empty()) return false;
    fs::path target = folder;
    std::error_code error;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].empty()) continue;
        target /= parts[i];
        fs::create_directory(target, error);
        if (!fs::is_directory(target, error)) return false;
    }
    target /= parts.back();
    // A file already in place is never replaced.
    if (fs::exists(target, error)) {
        dbg_csol->Output("MoveAtNamedFile: %s already exists, %s stays\n", target.string().c_str(), name);
        return false;
    }
    fs::rename(fs::path(folder) / name, target, error);
    return !error;
}

void MoveAtNamedFiles(const char* folder) {
    if (folder == nullptr || folder[0] == '\0') return;
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (Movable(*it)) names.push_back(it->path().filename().string());
    }
    for (const std::string& name : names) MoveAtNamedFile(folder, name.c_str());
}
