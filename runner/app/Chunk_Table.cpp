/*
 * Maps a chunk's four-byte tag to the function that reads it, through a constant table searched
 * from the top. The order of rows does not set the order of reading, which follows the file. The
 * entry handed back points into static storage, so callers may keep it and must not free it.
 */
#include "app/Chunk_Table.h"

#include <cstring>

#include "app/Code_Chunks.h"
#include "app/Game_HeaderRead.h"
#include "app/Game_Load.h"
#include "app/Game_OptionsRead.h"
#include "asset/Background_Main.h"
#include "asset/Font_Main.h"
#include "asset/Path_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "audio/Audio_Engine.h"
#include "gfx/Shader_Main.h"
#include "world/Extension_Main.h"
#include "world/Object_Main.h"
#include "world/Room_Main.h"
#include "world/Timeline_Main.h"

namespace {

// Trailing fields left out of a row are false. VARI has no reader here because VARI_Load already
// ran in the pre-scan, while FUNC is only checked there and is loaded through this table.
const ChunkTableEntry kChunkTable[] = {
    {"GEN8", ReadGen8Header},
    {"GEN7", ReadGen7Header},
    {"GENL", ReadGen7Header},
    {"OPTN", Option_Load},
    {"LANG", Language_Load},
    {"EXTN", Extension_Load, false, true},
    {"SOND", Audio_ReadSOND, false, true},
    {"AGRP", Audio_ReadAGRP, false, true},
    {"AUDO", Audio_ReadAUDO, false, true},
    {"SPRT", Sprite_Load, false, true},
    {"BGND", Background_Load, false, true},
    {"PATH", Path_Load, false, true},
    {"SCPT", Script_Load, false, true},
    {"GLOB", GLOB_Load},
    {"SHDR", Shader_Load, false, true},
    {"FONT", Font_Load, false, true},
    {"TMLN", TimeLine_Load},
    {"OBJT", Object_Load},
    {"ROOM", Room_Load, false, true},
    {"TPAG", TPAG_Load},
    {"TXTR", TXTR_Load},
    {"CODE", Code_FixupChunk},
    {"FUNC", FUNC_Load},
    // Read by the pre-scan, or carrying nothing the runner reads.
    {"STRG", nullptr, true},   {"VARI", nullptr, true},   {"DAFL", nullptr, true},   {"HELP", nullptr, true},
    {"RASP", nullptr, true},   {"PSPS", nullptr, true},   {"STAT", nullptr, true},
};

}  // namespace

// The tag needs four readable bytes but no terminator, and upper and lower case differ.
const ChunkTableEntry* ChunkTable_Find(const uint8_t* tag) {
    for (const ChunkTableEntry& entry : kChunkTable)
        if (std::memcmp(entry.tag, tag, 4) == 0) return &entry;
    // Null means an unknown tag, whereas "STRG" gives an entry whose read is null, so callers have
    // to test both pointers.
    return nullptr;
}
