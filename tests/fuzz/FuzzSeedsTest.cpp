// Writes the sound inputs of the corpora of the LoadGame, Image, Text,
// SaveGame and Recording targets with the project's own writers. Disabled:
// run it on purpose to make the corpus again,
//   tests_fuzz --gtest_also_run_disabled_tests --gtest_filter='*WriteSeeds*'
// (the reproducers of faults are kept beside them, never rewritten).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "core/MemoryManager.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/IniFile.h"
#include "data/Json_Convert.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/ImageCodec.h"
#include "gamedata/writer/SampleGame.h"
#include "gfx/Image_DDS.h"
#include "gfx/Image_Decode.h"
#include "input/IO_Main.h"
#include "input/IO_Record.h"

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(SWAPEM_SOURCE_DIR) / "tests/fuzz/corpus";

void Put(const char* target, const std::string& name, uint8_t selector, const std::vector<uint8_t>& bytes,
         bool withSelector = true) {
    std::filesystem::create_directories(kCorpus / target);
    std::ofstream out(kCorpus / target / ("seed-" + name), std::ios::binary);
    if (withSelector) out.put(static_cast<char>(selector));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

gamedata::Image Checker(int32_t w, int32_t h) {
    gamedata::Image image = gamedata::MakeTestImage(w, h, 0xFF3366CCu);
    for (size_t i = 3; i < image.rgba.size(); i += 12) image.rgba[i] = 0x80;  // some pixels half transparent
    return image;
}

// A 2 x 1 GIF (two colours, codes of 2 bits plus clear and end), written byte by byte.
std::vector<uint8_t> TinyGif() {
    return {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen 2 x 1, global table of 2
            0xFF, 0, 0, 0, 0, 0xFF,                                 // red, blue
            0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                        // image 2 x 1
            2, 2, 0x44, 0x01, 0,                                    // minimum code 2: clear, 0, 1, end
            0x3B};
}

}  // namespace

TEST(FuzzSeeds, DISABLED_WriteSeeds) {
    // LoadGame: the sample game's container as the writer makes it.
    Put("LoadGame", "sample-game", 0, gamedata::WriteContainer(gamedata::SampleGame()), false);

    // Image: PNG (each PNG reader), the raw texture blob, DDS and a GIF.
    const gamedata::Image image = Checker(5, 3);
    const std::vector<uint8_t> png = gamedata::EncodePng(image);
    for (uint8_t selector : {0, 1, 5, 6, 8}) Put("Image", "png-" + std::to_string(selector), selector, png);
    Put("Image", "raw", 6, gamedata::EncodeRaw(image, 0));
    std::vector<uint32_t> pixels(16, 0xFF00FF00u);
    Put("Image", "dds", 4, DDS_EncodeDXT5(pixels.data(), 4, 4));
    Put("Image", "gif", 3, TinyGif());
    Put("Image", "gif-any", 5, TinyGif());

    // Text: JSON written by json_encode, ini text written by the ini file, CSV lines.
    const int32_t map = JsonDecodeText("{\"name\": \"caf\\u00e9\", \"n\": 0.5, \"l\": [1, \"two\", {\"k\": true}]}", -1);
    char* json = nullptr;
    JsonEncodeMap(map, &json);
    Put("Text", "json", 0, Bytes(json));
    MemoryManager::Free(json);
    DS_FreeAll();
    IniFile ini;
    ini.LoadFromString("[Game]\nlevel=3 ; comment\n[Sound]\nvolume=\"0.5\"\nmusic='on'\n");
    ini.WriteKey("Game", "name", "player one");
    char* text = ini.Flush();
    Put("Text", "ini", 1, Bytes(text));
    MemoryManager::Free(text);
    Put("Text", "csv", 2, Bytes("a,b,c\r\n1,\"two, three\",\"say \"\"hi\"\"\"\n4,5\n"));

    // SaveGame: the started sample game saved in each of its rooms.
    Put("SaveGame", "title-room", 0, FuzzSaveGame_Seed(-1), false);
    Put("SaveGame", "play-room", 0, FuzzSaveGame_Seed(1), false);

    // Recording: step records of an idle step and of a step with keys and a click.
    std::vector<uint8_t> records(IO_RECORD_SIZE);
    IO_RecordEncode(records.data());
    g_IOKeyHeld[37] = g_IOKeyPressed[37] = 1;
    g_IOLastKey = g_IOCurrentKey = 37;
    std::vector<uint8_t> second(IO_RECORD_SIZE);
    IO_RecordEncode(second.data());
    g_IOKeyHeld[37] = g_IOKeyPressed[37] = 0;
    g_IOLastKey = g_IOCurrentKey = 0;
    Put("Recording", "idle-step", 0, records, false);
    records.insert(records.end(), second.begin(), second.end());
    Put("Recording", "two-steps", 0, records, false);
    records.resize(size_t(IO_RECORD_SIZE) + 100);  // a step and a cut-short one, as a killed recording leaves
    Put("Recording", "cut-short", 0, records, false);
}
