// The options chunk (OPTN), the languages chunk (LANG) and the keys of
// options.ini.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameOptions {
    bool fullScreen = false;
    bool interpolate = false;
    bool audioEngine = false;
    bool noBorder = false;
    bool showCursor = true;
    uint32_t scale = 100;
    bool sizeable = false;
    bool stayOnTop = false;
    uint32_t windowColour = 0xFFFFFF;
    bool changeDisplayMode = false;
    uint32_t colourDepth = 0;
    uint32_t resolution = 0;
    uint32_t refreshRate = 0;
    bool noButtons = false;
    uint32_t vsync = 0;
    bool altEnterFullScreen = true;
    bool helpKey = true, quitKey = true, saveKey = true, screenshotKey = true, closeButton = true;
    uint32_t priority = 0;
    bool freeze = false;
    bool showProgress = true;
    uint32_t loadingImage = 0;
    bool loadingTransparent = false;
    uint32_t loadingAlpha = 255;
    bool scaleProgress = true;
    bool writeErrors = false;
    bool allErrorsFatal = false;
    bool unsetVariableOption = false;
    bool creationEventOrder = false;
    bool spatialIndex = false;
    uint64_t flags = 0;  // newer layout: the raw option flags
    struct Constant {
        std::string name;
        std::string value;
    };
    std::vector<Constant> constants;
    int32_t versionMajor = 0, versionMinor = 0;
};

extern GameOptions g_GameOptions;

struct GameLanguage {
    const char* name;
    const char* region;
    std::vector<const char*> texts;
};
extern std::vector<const char*> g_LanguageEntries;
extern std::vector<GameLanguage> g_Languages;
extern int32_t g_CurrentLanguage;  // -1 when the table is empty

void Option_Init();
// False only for a newer-layout chunk of a version other than 2 (every option
// then keeps its default) or a body too short for what it declares.
bool Option_Load(const uint8_t* body, uint32_t size);
bool Language_Load(const uint8_t* body, uint32_t size);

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
