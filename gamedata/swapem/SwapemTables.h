// Swap'em Frenzy's data, described in code: the tables the compiled game code is written against.
//
// Every index here is the index the game uses (object, sprite, font, sound, shader, room, script,
// code id). Names are resolved to indices when the container is built (SwapemGame.cpp), so a row
// that names an unknown sprite or parent stops the build with a clear message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swapem {

// ---- objects (OBJT) ----
struct ObjectRow {
    const char* name;
    const char* parent;  // "" for none
    const char* sprite;  // "" for none
    const char* mask;    // "" for none (the sprite, if any, is the mask)
    int32_t depth;
    bool persistent;
    bool solid;
    const char* events;  // "type:number" pairs separated by spaces, in event-list order
};
const std::vector<ObjectRow>& Objects();  // 136 rows, row index = object index

// ---- scripts (SCPT): script index = code id ----
const std::vector<const char*>& Scripts();  // 176 names

// ---- compiled-code rows: scripts 0-175, event handlers 176-590, room creation code 591 ----
struct CodeRow {
    int32_t codeId;
    std::string frameName;  // "ksl_Script_...", "ksl_Object_<object>_<Event>_<number>", "ksl_Room_<room>_Create"
    int32_t object = -1;    // handlers: the object index
    int32_t eventType = -1;
    int32_t eventNumber = -1;
};
std::vector<CodeRow> CodeRows();  // 592 rows in code-id order
constexpr int32_t kFirstHandlerCodeId = 176;
constexpr int32_t kRoomInitCreationCodeId = 591;
const char* EventTypeName(int32_t type);  // "Create", "Destroy", "Alarm", ... ; "" for an unused type

// ---- sprites (SPRT) ----
enum class Box { Auto, Full, Manual, Vector };
struct SpriteRow {
    const char* name;
    int32_t width, height;
    int32_t originX, originY;
    int32_t frames;
    Box box;
    int32_t boxFrom = 0, boxTo = 0;  // Manual: the same range on both axes
};
const std::vector<SpriteRow>& Sprites();  // 116 rows
int32_t SpriteIndex(const std::string& name);  // -1 when unknown

// ---- backgrounds (BGND) ----
struct BackgroundRow {
    const char* name;
    int32_t width, height;
};
const std::vector<BackgroundRow>& Backgrounds();

// ---- fonts (FONT) ----
enum class GlyphSet { Digits, Ascii, Texts };  // digits + space; 32-126; both languages' characters
struct FontRow {
    const char* name;
    int32_t size;  // points; rasterised at 72 dots per inch, so also the pixel size of the em
    bool bold;
    GlyphSet glyphs;
};
const std::vector<FontRow>& Fonts();  // 7 rows

// ---- sounds (SOND) ----
struct SoundRow {
    const char* name;
    bool music;  // kind 100, an Ogg file beside the program; else kind 101 with WAVE data in AUDO
};
const std::vector<SoundRow>& Sounds();  // 26 rows
std::string SoundFileName(const SoundRow& row);  // "<name>.ogg" or "<name>.wav"

// ---- shaders (SHDR) ----
struct ShaderRow {
    const char* name;
    bool usesColour;  // declares in_Colour
};
const std::vector<ShaderRow>& Shaders();  // 3 rows

// ---- rooms (ROOM) ----
struct RoomRow {
    const char* name;
    const char* background;  // "" for none; tiled from (0, 0)
    bool viewsEnabled;
    const char* object;      // the one placed instance
    int32_t x, y;
    bool creationCode;       // true: code id 591
};
const std::vector<RoomRow>& Rooms();  // 9 rows, room order = row order
constexpr int32_t kFirstInstanceId = 100000;

// ---- extension package (EXTN) ----
struct ExtensionFunctionRow {
    const char* name;
    std::vector<uint32_t> arguments;  // 1 string, 2 real
    uint32_t returns;
};
const std::vector<ExtensionFunctionRow>& ExtensionFunctions();  // ids 1-11 in row order

// ---- names tied to the header ----
inline constexpr const char* kGameName = "SwapemFrenzy";  // names the save folder
inline constexpr const char* kDisplayName = "Swap'em Frenzy";
inline constexpr const char* kContainerFileName = "swapem.win";
inline constexpr const char* kLangFileName = "lang.data";
inline constexpr int32_t kRoomWidth = 1920, kRoomHeight = 1080;

}  // namespace swapem
