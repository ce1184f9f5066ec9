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
#include "core/Game_Header.h"
#include "core/Game_Options.h"
#include "gfx/Shader_Main.h"
#include "world/Extension_Main.h"
#include "world/Object_Main.h"
#include "world/Room_Main.h"
#include "world/Timeline_Main.h"

namespace {

bool ReadHeader(const uint8_t* body, uint32_t size, const ChunkContext&) { return ReadGen8Header(body, size); }
bool ReadOlderHeader(const uint8_t* body, uint32_t size, const ChunkContext&) {
    g_HeaderGeneration = 700;
    return ReadGen8Header(body, size);
}
bool ReadOptions(const uint8_t* body, uint32_t size, const ChunkContext&) { return Option_Load(body, size); }
bool ReadLanguages(const uint8_t* body, uint32_t size, const ChunkContext&) { return Language_Load(body, size); }
bool ReadExtensions(const uint8_t* body, uint32_t size, const ChunkContext& c) {
    return Extension_Load(body, size, c.base, c.size);
}
// The sound readers learn the options' engine flag first (OPTN comes before them).
bool ReadSounds(const uint8_t* body, uint32_t size, const ChunkContext& c) {
    g_AudioEngineFlag = g_GameOptions.audioEngine;
    return Audio_ReadSOND(body, size, c);
}
bool ReadAudioGroups(const uint8_t* body, uint32_t size, const ChunkContext& c) { return Audio_ReadAGRP(body, size, c); }
bool ReadAudio(const uint8_t* body, uint32_t size, const ChunkContext& c) {
    g_AudioEngineFlag = g_GameOptions.audioEngine;
    return Audio_ReadAUDO(body, size, c);
}
bool ReadSprites(const uint8_t* body, uint32_t size, const ChunkContext& c) {
    return Sprite_Load(body, size, c.base, c.size, c.newerLayout);
}
bool ReadBackgrounds(const uint8_t* body, uint32_t size, const ChunkContext& c) {
    return Background_Load(body, size, c.base, c.size, c.newerLayout);
}
bool ReadPaths(const uint8_t* body, uint32_t size, const ChunkContext& c) { return Path_Load(body, size, c.base); }
bool ReadScripts(const uint8_t* body, uint32_t size, const ChunkContext& c) { return Script_Load(body, size, c.base); }
bool ReadGlobalInit(const uint8_t* body, uint32_t size, const ChunkContext&) { return GLOB_Load(body, size); }
bool ReadFonts(const uint8_t* body, uint32_t size, const ChunkContext& c) { return Font_Load(body, size, c.base); }
bool ReadTimelines(const uint8_t* body, uint32_t size, const ChunkContext&) { return TimeLine_Load(body, size); }
bool ReadObjects(const uint8_t* body, uint32_t size, const ChunkContext&) { return Object_Load(body, size); }
bool ReadRooms(const uint8_t* body, uint32_t size, const ChunkContext& c) { return Room_Load(body, size, c.base); }
bool ReadPageEntries(const uint8_t* body, uint32_t size, const ChunkContext&) {
    g_TPAGBody = body;
    g_TPAGSize = size;
    return true;
}
bool ReadTextures(const uint8_t* body, uint32_t size, const ChunkContext& c) { return TXTR_Load(body, size, c.base); }
bool ReadCode(const uint8_t* body, uint32_t size, const ChunkContext& c) { return Code_FixupChunk(body, size, c.base); }
bool ReadFunctions(const uint8_t* body, uint32_t size, const ChunkContext& c) { return FUNC_Load(body, size, c.base); }

const ChunkTableEntry kChunkTable[] = {
    {"GEN8", ReadHeader},
    {"GEN7", ReadOlderHeader},
    {"GENL", ReadOlderHeader},
    {"OPTN", ReadOptions},
    {"LANG", ReadLanguages},
    {"EXTN", ReadExtensions, false, true},
    {"SOND", ReadSounds, false, true},
    {"AGRP", ReadAudioGroups, false, true},
    {"AUDO", ReadAudio, false, true},
    {"SPRT", ReadSprites, false, true},
    {"BGND", ReadBackgrounds, false, true},
    {"PATH", ReadPaths, false, true},
    {"SCPT", ReadScripts, false, true},
    {"GLOB", ReadGlobalInit},
    {"SHDR", Shader_Load, false, true},
    {"FONT", ReadFonts, false, true},
    {"TMLN", ReadTimelines},
    {"OBJT", ReadObjects},
    {"ROOM", ReadRooms, false, true},
    {"TPAG", ReadPageEntries},
    {"TXTR", ReadTextures},
    {"CODE", ReadCode},
    {"FUNC", ReadFunctions},
    // Read by the pre-scan, or carrying nothing the runner reads.
    {"STRG", nullptr, true},   {"VARI", nullptr, true},   {"DAFL", nullptr, true},   {"HELP", nullptr, true},
    {"RASP", nullptr, true},   {"PSPS", nullptr, true},   {"STAT", nullptr, true},
};

}  // namespace

const ChunkTableEntry* ChunkTable_Find(const uint8_t* tag) {
    for (const ChunkTableEntry& entry : kChunkTable)
        if (std::memcmp(entry.tag, tag, 4) == 0) return &entry;
    return nullptr;
}
