// The font table: fonts of the FONT chunk and fonts added at run time, with
// a parallel array of names. Deleted fonts leave an empty slot; the count
// never shrinks.
//
// FONT chunk: u32 count, count u32 entry offsets (0: empty slot), the entries
// with their glyph records, and as its last 512 bytes a character map of 256
// u16 code points.
#pragma once

#include <cstdint>

#include "asset/Font_Class.h"
#include "core/Chunk_Context.h"

// Starts FreeType (once a run) and empties the table.
void Font_Init();
bool Font_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
// The same over a container of known size (the loader passes g_GameDataSize).
bool Font_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* base, uint64_t containerSize);

int32_t Font_Count();
bool Font_Exists(int32_t index);
const char* Font_Name(int32_t index);
CFontKS* Font_Data(int32_t index);
// The lowest index whose font exists and whose name is byte-wise equal; -1 when none.
int32_t Font_Find(const char* name);

int32_t Font_Add(const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_Replace(int32_t index, const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);

void Font_InitTextures();
void Font_FreeTextures();
// Shut-down: textures, fonts, names, and FreeType.
void Font_Free();

// The character map of the FONT chunk (256 entries); null before a chunk was read.
uint16_t Font_MapCharacter(int32_t index);

// The built-in font used when no font is chosen: made on first need, kept
// outside the table until Font_FreeDefault.
CFontKS* Font_CreateDefault();
void Font_FreeDefault();

// The FreeType library the table starts (Font_Init) and stops (Font_Free).
void Font_StartFreeType();
void Font_StopFreeType();
// How many times fonts from files have asked FreeType for a pair's kerning
// since the program started (tests: what loading a face costs).
int64_t Font_KerningQueries();
// How many glyphs fonts from files have loaded for their metrics (the same).
int64_t Font_GlyphLoads();
// How many characters fonts from files have taken from character maps (the same).
int64_t Font_CharacterMapSteps();
