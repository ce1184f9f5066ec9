// The fuzz targets: one per reader of bytes that come from outside. Each takes
// any bytes, must never crash, hang or read outside a block, and checks what
// it can about the result through FuzzCheck. libFuzzer runs each on its own
// (FuzzMain.cpp, scripts/fuzz.sh); the test build runs them all over the
// checked-in corpus (FuzzCorpusTest.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

int Fuzz_Container(const uint8_t* data, size_t size);   // the game data container reader
int Fuzz_Chunks(const uint8_t* data, size_t size);      // the runner's chunk readers (OBJT, TMLN)
int Fuzz_DSText(const uint8_t* data, size_t size);      // data-structure text encodings
int Fuzz_DSMap(const uint8_t* data, size_t size);       // map built-ins and quick calls on keys of any bits
int Fuzz_Buffer(const uint8_t* data, size_t size);      // binary buffers, their reads and Base64
int Fuzz_ByteStream(const uint8_t* data, size_t size);  // byte streams, hexadecimal text and inflation
int Fuzz_SavedState(const uint8_t* data, size_t size);  // saved values, variable lists and instance records
int Fuzz_Bytecode(const uint8_t* data, size_t size);    // the bytecode check and interpreter
int Fuzz_LoadGame(const uint8_t* data, size_t size);    // the whole container loader: pre-scan and every chunk reader
int Fuzz_Image(const uint8_t* data, size_t size);       // PNG, JPEG, GIF, DDS and the texture paths
int Fuzz_Text(const uint8_t* data, size_t size);        // JSON, ini and CSV text, the text search built-ins
int Fuzz_SaveGame(const uint8_t* data, size_t size);    // saved games loaded into a started game, saved again
int Fuzz_Recording(const uint8_t* data, size_t size);   // input recordings
int Fuzz_Ogg(const uint8_t* data, size_t size);         // Ogg Vorbis files, decoded whole and streamed with seeks
int Fuzz_Wave(const uint8_t* data, size_t size);        // WAVE images and audio-group files
int Fuzz_Debugger(const uint8_t* data, size_t size);    // the debugger's packets and commands
int Fuzz_Services(const uint8_t* data, size_t size);    // store JSON, iap_activate's products, the achievement cache
int Fuzz_Assets(const uint8_t* data, size_t size);      // skeleton data (atlas and JSON), vector sprites, 3D models
int Fuzz_Net(const uint8_t* data, size_t size);         // framed packets, reliable UDP, the login, HTTP response headers
int Fuzz_GameFiles(const uint8_t* data, size_t size);   // the game's language, settings and statistics files
int Fuzz_Font(const uint8_t* data, size_t size);        // font files as font_add reads them

// A save of the started game of the SaveGame target, in the given room (-1:
// the room it is in), for the checked-in corpus.
std::vector<uint8_t> FuzzSaveGame_Seed(int32_t room);
// The game's own file (0 settings, 1 statistics, 2 language) as the game and its build write it,
// behind its selector byte, for the checked-in corpus of the GameFiles target.
std::vector<uint8_t> FuzzGameFiles_Seed(int32_t file);

struct FuzzTarget {
    const char* name;  // also the corpus folder: tests/fuzz/corpus/<name>/
    int (*run)(const uint8_t* data, size_t size);
};
inline constexpr FuzzTarget kFuzzTargets[] = {
    {"Container", Fuzz_Container}, {"Chunks", Fuzz_Chunks},         {"DSText", Fuzz_DSText},
    {"Buffer", Fuzz_Buffer},       {"ByteStream", Fuzz_ByteStream}, {"SavedState", Fuzz_SavedState},
    {"Bytecode", Fuzz_Bytecode},   {"LoadGame", Fuzz_LoadGame},     {"Image", Fuzz_Image},
    {"Text", Fuzz_Text},           {"SaveGame", Fuzz_SaveGame},     {"Recording", Fuzz_Recording},
    {"Ogg", Fuzz_Ogg},             {"Wave", Fuzz_Wave},             {"Debugger", Fuzz_Debugger},
    {"Services", Fuzz_Services},   {"Assets", Fuzz_Assets},         {"Net", Fuzz_Net},
    {"GameFiles", Fuzz_GameFiles}, {"DSMap", Fuzz_DSMap},
    {"Font", Fuzz_Font},
};

// A property of the result that must hold for every input. A failed check
// aborts under libFuzzer (so the input is kept as a crash) and is a test
// failure in the corpus test, which installs its own handler.
using FuzzFailureHandler = void (*)(const char* what);
extern FuzzFailureHandler g_FuzzFailure;
void FuzzCheck(bool holds, const char* what);

// Reads the input front to back; reads past the end give zeros.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    const uint8_t* Rest() const { return m_data + m_at; }
    size_t RestSize() const { return m_size - m_at; }
    bool Empty() const { return m_at >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};
