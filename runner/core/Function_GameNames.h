// The game's own callables by name: its scripts and its extension packages' functions, each name
// to its index in its table. The built-in lookup (Function_Find) answers these names before the
// built-ins, so the tables' readers above the core (the script table's, the extensions') write
// their names here as they load and clear them with their tables.
#pragma once

#include <cstdint>
#include <string_view>

// Scripts: of equal names the highest index is found (a later entry hides an earlier one).
void FunctionNames_SetScript(std::string_view name, int32_t index);
void FunctionNames_ClearScripts();
// The index of the script with that name, -1 for none (or a null name).
int32_t FunctionNames_FindScript(const char* name);

// Extension functions: of equal names the first added is found.
void FunctionNames_AddExtension(std::string_view name, int32_t id);
void FunctionNames_ClearExtensions();
// The id of the extension function with that name, -1 for none (or a null name).
int32_t FunctionNames_FindExtension(const char* name);
