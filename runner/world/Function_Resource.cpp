#include "world/Function_Resource.h"

#include "asset/Background_Main.h"
#include "asset/Font_Main.h"
#include "asset/Path_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Function.h"
#include "core/Code_Constant.h"
#include "world/Object_Main.h"
#include "world/Timeline_Main.h"
#include "world/Room_Main.h"

namespace {

// The index of the first asset of that name (sprites first, rooms and shaders
// last), else the value of a constant of exactly that name, else -1.
BUILTIN_DEFINITION(asset_get_index) {
    TypedValue_Free(result);
    Asset_GetIndex(QBGetString(args, 0), &result);
}

}  // namespace

void InitResourceFunctions() { Function_Add("asset_get_index", F_asset_get_index, 1, 1); }

void Asset_RegisterFinders() {
    Asset_SetFinder(ASSET_FIND_SPRITE, Sprite_Find);
    Asset_SetFinder(ASSET_FIND_OBJECT, Object_Find);
    Asset_SetFinder(ASSET_FIND_BACKGROUND, Background_Find);
    Asset_SetFinder(ASSET_FIND_PATH, Path_Find);
    Asset_SetFinder(ASSET_FIND_FONT, Font_Find);
    Asset_SetFinder(ASSET_FIND_TIMELINE, TimeLine_Find);
    Asset_SetFinder(ASSET_FIND_SCRIPT, Script_Find);
    Asset_SetFinder(ASSET_FIND_ROOM, Room_Find);
}
