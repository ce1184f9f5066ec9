/*
 * Keeps two separate global tables from name to number, one for scripts and one for extension
 * functions. Setting a script replaces an entry of the same name, while adding an extension leaves
 * the existing one. Both lookups go through one search that answers -1 for a null or unknown name.
 */
#include "core/Function_GameNames.h"

#include <string>
#include <unordered_map>

namespace {

// Looked up by a caller's text without making a string of it.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using NameTable = std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>;

NameTable g_ScriptNames;
NameTable g_ExtensionNames;

int32_t Find(const NameTable& table, const char* name) {
    if (name == nullptr) return -1;
    const auto found = table.find(std::string_view(name));
    return found != table.end() ? found->second : -1;
}

}  // namespace

void FunctionNames_SetScript(std::string_view name, int32_t index) {
    // The last call for a name wins, so the highest index is found only if scripts are set in
    // ascending order: 7 and then 3 finds 3.
    const auto found = g_ScriptNames.find(name);
    if (found != g_ScriptNames.end()) found->second = index;
    else g_ScriptNames.emplace(std::string(name), index);
}
void FunctionNames_ClearScripts() { g_ScriptNames.clear(); }
int32_t FunctionNames_FindScript(const char* name) { return Find(g_ScriptNames, name); }

void FunctionNames_AddExtension(std::string_view name, int32_t id) {
    if (g_ExtensionNames.find(name) == g_ExtensionNames.end()) g_ExtensionNames.emplace(std::string(name), id);
}
void FunctionNames_ClearExtensions() { g_ExtensionNames.clear(); }
int32_t FunctionNames_FindExtension(const char* name) { return Find(g_ExtensionNames, name); }
