// Reading the options chunk (OPTN), the languages chunk (LANG) and the keys
// of options.ini into core/Game_Options.h.
#pragma once

#include <cstdint>

#include "core/Chunk_Context.h"
#include "core/Game_Options.h"

void Option_Init();
// False only for a newer-layout chunk of a version other than 2 (every option
// then keeps its default) or a body too short for what it declares. The
// options name the sound table the SOND and AUDO readers that follow fill.
bool Option_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
bool Language_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);

class IniFile;
// options.ini beside the game, parsed, from its loading until FreeGameData; null without one.
extern IniFile* g_OptionsIni;
// Reads options.ini at that full path (the file itself, wherever it lies),
// logs its text, makes the on-screen virtual buttons of its section
// "IO_VIRTUAL_BUTTONS" and applies its keys (ReadOptionsIni).
void OptionsIni_Load(const char* path);
void OptionsIni_Free();

// Applies the keys of options.ini; `value` answers a key's text or null.
using IniValueLookup = const char* (*)(void* ini, const char* section, const char* key);
void ReadOptionsIni(IniValueLookup value, void* ini);
// Its "Windows" section: the runner options (textures on demand, vertex
// buffers, the synchronisation method, the sleep margin).
void ReadWindowsOptions(IniValueLookup value, void* ini);
