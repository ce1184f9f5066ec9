#include "asset/Path_Main.h"

#include <cstddef>
#include <vector>

namespace {
std::vector<CPath*> g_Paths;
}

bool Path_Exists(int32_t index) { return Path_Data(index) != nullptr; }

CPath* Path_Data(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_Paths.size())) return nullptr;
    return g_Paths[static_cast<std::size_t>(index)];
}

int32_t Path_Add(CPath* path) {
    g_Paths.push_back(path);
    return static_cast<int32_t>(g_Paths.size()) - 1;
}

void Path_FreeAll() {
    for (CPath* path : g_Paths) delete path;
    g_Paths.clear();
}
