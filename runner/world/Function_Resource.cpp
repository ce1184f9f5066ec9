/*
 * Registers the group of built-ins that answer questions about assets and change them, and wires
 * up the look-up of an asset by name. InitResourceFunctions runs one registrar per asset family
 * and then adds its own two rows. Asset_RegisterFinders fills slots keyed by asset kind, and
 * asset_get_type reads them back through Asset_GetFinder. The slots therefore have to be filled
 * before a script asks for a type, because a kind without a finder is passed over.
 */
#include "world/Function_Resource.h"

#include "asset/Background_Main.h"
#include "asset/Font_Main.h"
#include "asset/Function_Background.h"
#include "asset/Function_Font.h"
#include "asset/Function_Path.h"
#include "asset/Function_Script.h"
#include "asset/Function_Sprite.h"
#include "asset/Path_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "audio/Audio_Engine.h"
#include "audio/Function_SoundAsset.h"
#include "audio/Sound_Main.h"
#include "core/Code_Constant.h"
#include "core/Function.h"
#include "core/Game_Header.h"
#include "world/Object_Main.h"
#include "world/Room_Main.h"
#include "world/Timeline_Main.h"

namespace {

// The index of the first asset of that name (sprites first, rooms and shaders
// last), else the value of a constant of exactly that name, else -1.
BUILTIN_DEFINITION(asset_get_index) {
    // Whatever result held is released before its address is handed over to be filled.
    TypedValue_Free(result);
    Asset_GetIndex(QBGetString(args, 0), &result);
}

// The kind number of the first table, in this order, that holds an asset of
// that name; -1 when none does.
BUILTIN_DEFINITION(asset_get_type) {
    // The row order settles shared names: an object and a sprite of the same name give 0, not 1.
    // The kind numbers do not follow the row order, and both sound tables answer 2.
    static const struct {
        AssetFindKind table;
        int32_t kind;
    } kSearch[] = {{ASSET_FIND_OBJECT, 0},     {ASSET_FIND_SPRITE, 1}, {ASSET_FIND_SOUND_OLD, 2},
                   {ASSET_FIND_SOUND, 2},      {ASSET_FIND_BACKGROUND, 4}, {ASSET_FIND_PATH, 5},
                   {ASSET_FIND_FONT, 7},       {ASSET_FIND_TIMELINE, 8}, {ASSET_FIND_SCRIPT, 6},
                   {ASSET_FIND_ROOM, 3},       {ASSET_FIND_SHADER, 10}};
    const char* name = QBGetString(args, 0);
    int32_t kind = -1;
    for (const auto& s : kSearch) {
        const TAssetFind find = Asset_GetFinder(s.table);
        // Index 0 is a hit, as only a negative number means not found. The finder is tested for
        // null because Asset_RegisterFinders leaves the shader slot alone.
        if (name != nullptr && find != nullptr && find(name) >= 0) {
            kind = s.kind;
            break;
        }
    }
    Builtin_SetReal(result, kind);
}

}  // namespace

void InitResourceFunctions() {
    InitSpriteFunctions();
    InitBackgroundFunctions();
    InitSoundAssetFunctions();
    InitFontFunctions();
    InitScriptFunctions();
    InitPathFunctions();
    InitTimelineFunctions();
    // The flag is read at this moment, so it must have its final value before registration starts.
    InitObjectFunctions(g_NewerLayout);
    InitRoomTemplateFunctions(g_NewerLayout);
    static constexpr BuiltinRow kRows[] = {
        {"asset_get_index", F_asset_get_index, 1, 1, READS_ONLY},
        {"asset_get_type", F_asset_get_type, 1, 1, READS_ONLY},
    };
    Function_AddTable(kRows);
}

// The order of these calls is free, since each one fills its own slot.
void Asset_RegisterFinders() {
    Asset_SetFinder(ASSET_FIND_SPRITE, Sprite_Find);
    Asset_SetFinder(ASSET_FIND_SOUND_OLD, Sound_Find);
    Asset_SetFinder(ASSET_FIND_OBJECT, Object_Find);
    Asset_SetFinder(ASSET_FIND_SOUND, Audio_FindSoundByName);
    Asset_SetFinder(ASSET_FIND_BACKGROUND, Background_Find);
    Asset_SetFinder(ASSET_FIND_PATH, Path_Find);
    Asset_SetFinder(ASSET_FIND_FONT, Font_Find);
    Asset_SetFinder(ASSET_FIND_TIMELINE, TimeLine_Find);
    Asset_SetFinder(ASSET_FIND_SCRIPT, Script_Find);
    Asset_SetFinder(ASSET_FIND_ROOM, Room_Find);
}
