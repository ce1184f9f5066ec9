// The game's options (the OPTN chunk) and languages (the LANG chunk) as read;
// their readers are app/Game_OptionsRead.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Each scalar has an initializer, so GameOptions{} is a complete set of defaults with no
// constants, and assigning it drops every earlier value.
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
    // Name and value are owned strings, both kept as text, so they do not depend on the buffer
    // they came from.
    struct Constant {
        std::string name;
        std::string value;
    };
    std::vector<Constant> constants;
    int32_t versionMajor = 0, versionMinor = 0;
};

extern GameOptions g_GameOptions;

// Holds bare pointers and frees nothing: the characters must outlive the entry, and copies share
// them. name and region have no initializer, so set them or create the entry with braces before
// reading them.
struct GameLanguage {
    const char* name;
    const char* region;
    std::vector<const char*> texts;
};
// Unowned pointers too, valid only while the storage behind them lives.
extern std::vector<const char*> g_LanguageEntries;
extern std::vector<GameLanguage> g_Languages;
extern int32_t g_CurrentLanguage;  // -1 when the table is empty
