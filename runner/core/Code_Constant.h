// The table of named constants: the built-in ones registered at start-up,
// those the platform services add after them, and those the game data and
// extension packages define by name. Compiled code has the values folded in;
// the table answers lookups by name at run time (asset_get_index, on-screen
// button definitions, extensions, the script object model).
//
// Entries are never removed singly; names need not be unique and the latest
// entry of a name shadows the earlier ones in every lookup.
#pragma once

#include <cstdint>
#include <string>

#include "core/Core_Seams.h"
#include "core/Hook.h"
#include "core/TypedValue.h"

extern int32_t g_ConstantCount;
extern char** g_ConstantNames;
extern TypedValue* g_ConstantValues;

// Appends (name, copy of value); the name is copied.
void Constant_Add(const char* name, const TypedValue& value);
void Constant_AddReal(const char* name, double value);
// Not empty, first an ASCII letter or '_', then ASCII letters, digits or '_'.
bool Constant_IsValidName(const char* text);
// The last entry whose name equals `name` ignoring ASCII case, or nullptr.
const TypedValue* Constant_Find(const char* name);
// The last entry whose name equals `name` exactly, or nullptr.
const TypedValue* Constant_FindExact(const char* name);
// Defines a constant named by the trimmed text with the value real 0; an
// invalid name answers false with the message the caller shows the player in a
// message box ("Constant name %s  is not valid.") in *failure.
bool Constant_Define(const char* text, const char* valueText, std::string* failure = nullptr);
// Defines every (name, value text) pair in order; false at the first failure.
bool Code_Constant_Prepare(const char* const* names, const char* const* valueTexts, int32_t count,
                           std::string* failure = nullptr);
// Empties the table (shut-down, and before a restart).
void Constants_Free();

// The number of built-in constants with external calls on.
constexpr int32_t CONSTANT_BUILTIN_COUNT = 414;


// Asset lookup by name, in this order: sprite, older-layer sound, object,
// audio-engine sound, background, path, font, timeline, script, room, shader.
enum AssetFindKind : int32_t {
    ASSET_FIND_SPRITE,
    ASSET_FIND_SOUND_OLD,
    ASSET_FIND_OBJECT,
    ASSET_FIND_SOUND,
    ASSET_FIND_BACKGROUND,
    ASSET_FIND_PATH,
    ASSET_FIND_FONT,
    ASSET_FIND_TIMELINE,
    ASSET_FIND_SCRIPT,
    ASSET_FIND_ROOM,
    ASSET_FIND_SHADER,
    ASSET_FIND_KIND_COUNT
};
using TAssetFind = int32_t (*)(const char* name);
// Each asset table registers its find-by-name (index, or -1). Objects and
// timelines are registered here; an unset kind finds nothing.
void Asset_SetFinder(AssetFindKind kind, TAssetFind find);
// The find-by-name registered for a kind, or null.
TAssetFind Asset_GetFinder(AssetFindKind kind);
// Result := real -1; an asset of that name gives its index, else a constant
// of exactly that name gives a copy of its value. True when found.
bool Asset_GetIndex(const char* name, TypedValue* result);
