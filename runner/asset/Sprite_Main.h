// The sprite table: every sprite by index, each slot's name, and the map from
// names to indices.
#pragma once

#include <cstdint>

#include "asset/Sprite_Class.h"
#include "core/Chunk_Context.h"

struct HTTP_REQ_CONTEXT;

// True when 0 <= index < the sprite count and the table holds a sprite there.
bool Sprite_Exists(int32_t index);
// The sprite at an index, or null for an index outside the table or an empty slot.
CSprite* Sprite_Data(int32_t index);
// Number of slots, empty ones included.
int32_t Sprite_Count();
// The slot's name, or "<undefined>" for an index outside the table or an empty slot.
const char* Sprite_Name(int32_t index);
// The index of the named sprite, or -1.
int32_t Sprite_Find(const char* name);
// Appends a sprite made by the runner (the table owns it from then on), names
// it "__newsprite<index>" and answers its index.
int32_t Sprite_Add(CSprite* sprite);
// Appends an empty sprite; answers its index.
int32_t Sprite_AddEmpty();
// Deletes the sprite of a slot and forgets its name; the slot stays (later
// indices keep their numbers). False for an invalid index or an empty slot.
bool Sprite_Delete(int32_t index);
// Deletes every sprite and name and empties the table (the name map keeps its capacity).
void Sprite_Init();
void Sprite_FreeAll();
// Reads a SPRT chunk body: u32 count, then count u32 entry offsets (0 = an
// empty slot), with the layout the context's flag names. An entry that runs outside the
// container is refused: the load fails with the reason on the debug console
// and the table is left empty.
bool Sprite_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
// Sprites from image files (PNG, JPEG or GIF strips of `frames` frames),
// read from the save area when the file is there, else from the program
// area. Answers the new index, or -1 (the count unchanged) for a missing or
// damaged file. An http:// or https:// name answers a new empty sprite's
// index at once and downloads it; Sprite_Replace of such a name starts the
// download for the index and answers false. The sprite changes when the
// download completes.
int32_t Sprite_Add(const char* file, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xorig, int32_t yorig);
bool Sprite_Replace(int32_t index, const char* file, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xorig, int32_t yorig);
// Starts the download of an image strip for the sprite of an index.
void Sprite_StartDownload(int32_t index, const char* url, int32_t frames, bool precise, bool removeBackground,
                          bool smooth, bool preload, int32_t xorig, int32_t yorig);
// A download's completion, run by the asynchronous stage: the result map
// ("filename", "id", "http_status", "status"), the bytes decoded into the
// sprite when they are a 200 answer; returns 60.
int32_t Sprite_AddAsyncCallback(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
// The same keeping the image's own alpha.
int32_t Sprite_AddAlpha(const char* file, int32_t frames, bool precise, bool preload, int32_t xorig, int32_t yorig);
bool Sprite_ReplaceAlpha(int32_t index, const char* file, int32_t frames, bool precise, bool preload, int32_t xorig,
                         int32_t yorig);
// A copy with frames of its own (read back from the pages when they can be).
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
// Remakes the frame textures of sprites made at run time (the device exists now).
void Sprite_InitTextures();
// Capacity of the name map (it doubles once its count passes four fifths).
int32_t Sprite_NameMapCapacity();
