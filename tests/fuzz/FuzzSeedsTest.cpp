// Writes the sound inputs of the corpora of the LoadGame, Image, Text,
// SaveGame, Recording, Ogg, Wave, Debugger, Services, Assets and Net targets
// with the project's own writers. Disabled:
// run it on purpose to make the corpus again,
//   tests_fuzz --gtest_also_run_disabled_tests --gtest_filter='*WriteSeeds*'
// (the reproducers of faults are kept beside them, never rewritten).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "FuzzTargets.h"
#include "audio/OggFixture.h"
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
#include <sys/socket.h>
#include <unistd.h>
#include "core/Common_Hash.h"
#include "net/Net_ReliableUdp.h"
#include "net/Net_Server.h"
#include "net/Net_Socket.h"
#include "draw/Model3D.h"
#include "gamedata/writer/VectorDataWriter.h"
#include "support/Skeleton_Fixture.h"
#include "data/File_Area.h"
#include "gamedata/swapem/Sound_Synth.h"
#include "net/Debug_Link.h"
#include "services/Achievement_Queue.h"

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

// What a socket's SendPacket writes for a payload: the frame header and the payload.
std::vector<uint8_t> Framed(const std::string& payload) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return {};
    std::vector<uint8_t> bytes(payload.size() + 64);
    {
        qbSocket socket(SOCKET_TCP);
        socket.handle = ends[0];
        socket.SendPacket(payload.data(), int32_t(payload.size()));
    }
    const ssize_t n = ::recv(ends[1], bytes.data(), bytes.size(), MSG_DONTWAIT);
    ::close(ends[1]);
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}

std::vector<uint8_t> Words(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) Net_WriteU32(bytes.data() + 4 * i, words[i]);
    return bytes;
}

std::vector<float> Tone(int32_t frames, float hz) {
    std::vector<float> samples(static_cast<size_t>(frames));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(6.2831853f * hz * float(i) / 22050.0f);
    return samples;
}

// A debugger packet: the link's header and the command's words.
std::vector<uint8_t> DebugPacket(uint32_t command, const std::vector<uint32_t>& fields) {
    std::vector<uint32_t> words = {DEBUG_MAGIC, DEBUG_HEADER_WORD, uint32_t(16 + 4 * fields.size()), command};
    words.insert(words.end(), fields.begin(), fields.end());
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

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
    // The search built-ins: a needle of 7 bytes (length << 2), then a text in two languages.
    Put("Text", "search", 3, Bytes(std::string(1, char(7 << 2)) + "num\xC3\xA9ro" + "joueur num\xC3\xA9ro 1, \xD0\xB8\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA"));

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

    // Ogg: short tones as the sound synthesiser encodes them.
    Put("Ogg", "tone-short", 0, swapem::EncodeVorbis(Tone(2205, 440.0f), 22050, 1), false);
    Put("Ogg", "tone-long", 0, swapem::EncodeVorbis(Tone(22050, 330.0f), 22050, 2), false);
    Put("Ogg", "silence", 0, swapem::EncodeVorbis(std::vector<float>(4410, 0.0f), 44100, 3), false);
    // A chain of three links of other modes, and a stream whose setup page follows a copy of version byte 1.
    std::vector<uint8_t> chain;
    for (const auto& [rate, channels, quality] : {std::tuple{8000L, 1, -0.1f}, {22050L, 2, 0.5f}, {44100L, 1, 1.0f}}) {
        const std::vector<uint8_t> link = audiotest::EncodeOggMode(
            audiotest::Chord(0.1, channels, rate, 330.0f), channels, rate, quality, int(rate / 100));
        chain.insert(chain.end(), link.begin(), link.end());
    }
    Put("Ogg", "chain-three-modes", 0, chain, false);
    Put("Ogg", "version-1-copy-of-setup-page", 0,
        audiotest::WithVersionOneCopy(swapem::EncodeVorbis(Tone(2205, 440.0f), 22050, 4), 1), false);

    // Wave: WAVE images (selector 0) and an audio-group file of two of them (selector 1).
    const std::vector<uint8_t> wave = swapem::WaveFile(Tone(441, 440.0f), 22050);
    Put("Wave", "wave", 0, wave);
    Put("Wave", "wave-empty", 0, swapem::WaveFile({}, 44100));
    Put("Wave", "group-file", 1, gamedata::WriteAudioGroupFile({wave, swapem::WaveFile(Tone(100, 220.0f), 22050)}));
    Put("Wave", "group-file-missing-record", 1, gamedata::WriteAudioGroupFile({std::nullopt, wave}));

    // Debugger: pause, step, resume, breakpoints, the game's structure and a batch of reads.
    std::vector<uint8_t> session;
    for (const auto& packet : {DebugPacket(3, {}), DebugPacket(6, {1}), DebugPacket(4, {}), DebugPacket(9, {1, 0, 0, 1}),
                               DebugPacket(5, {})})
        session.insert(session.end(), packet.begin(), packet.end());
    Put("Debugger", "pause-step-resume", 0, session, false);
    Put("Debugger", "game-structure", 0, DebugPacket(2, {}), false);
    Put("Debugger", "read-batch", 0, DebugPacket(19, {2, 1, 0, 2, 0}), false);

    // Services: a store's product and purchase, iap_activate's products and the achievement cache.
    Put("Services", "store-product", 0, Bytes("{\"productId\": \"gold\", \"title\": \"Gold\", \"price\": \"0.99\"}"));
    Put("Services", "store-purchase", 1,
        Bytes("{\"orderId\": \"o1\", \"productId\": \"gold\", \"purchaseTime\": 1700000000000, "
              "\"purchaseState\": 0, \"purchaseIndex\": 0}"));
    Put("Services", "activate-products", 3, Bytes("{\"gold\": -1, \"gems\": -1}"));
    const std::filesystem::path save = std::filesystem::temp_directory_path() / "fuzz_seed_save";
    std::filesystem::create_directories(save);
    FileArea_SetSaveFolder((save.string() + "/").c_str());
    Achievement_Clear();
    Achievement_Queue(1, "ach_first_win", 1);
    Achievement_Queue(2, "best_score", 1500);
    std::ifstream cache(save / Achievement_CacheName(), std::ios::binary);
    Put("Services", "achievement-cache", 2,
        std::vector<uint8_t>((std::istreambuf_iterator<char>(cache)), std::istreambuf_iterator<char>()));
    Achievement_Clear();
    std::filesystem::remove_all(save);

    // Assets: the test skeleton (atlas, a zero byte, JSON), vector data as the container writer
    // writes it, and a model as d3d_model_save writes it.
    std::vector<uint8_t> skeleton = Bytes(skeleton_fixture::Atlas());
    skeleton.push_back(0);
    const std::vector<uint8_t> skeletonJson = Bytes(skeleton_fixture::Json());
    skeleton.insert(skeleton.end(), skeletonJson.begin(), skeletonJson.end());
    Put("Assets", "skeleton", 0, skeleton);
    std::vector<uint8_t> vector;
    gamedata::ByteWriter writer(vector);
    gamedata::WriteVectorData(writer, gamedata::VectorRectangle(16, 8, 0xFF3366CCu));
    Put("Assets", "vector-rectangle", 1, vector);
    CModel3D model;
    const Model3DRecord::Value begin[10] = {{.f = 4.0f}};  // a triangle list
    model.AddRecord(0, begin);
    for (float x : {0.0f, 10.0f, 5.0f}) {
        Model3DRecord::Value vertex[10] = {{.f = x}, {.f = x / 2}, {.f = 1.5f}};
        model.AddRecord(2, vertex);
    }
    model.AddRecord(1, begin);
    Put("Assets", "model", 2, Bytes(model.SaveText()));

    // Net: a framed and a raw datagram, reliable-UDP datagrams (a reliable one and acknowledgements,
    // checksums made right by the target), streams of two framed packets to a client and of a
    // login answer then a packet to a server, the greeting and acknowledgement a client reads, and
    // HTTP response headers.
    const std::vector<uint8_t> hello = Framed("hello"), world = Framed("world, again");
    Put("Net", "framed-datagram", 0, hello);
    Put("Net", "raw-datagram", 0, Bytes("raw bytes without a header"));
    Put("Net", "reliable", 0x85, Words({0, RELY_KIND_RELIABLE, 7, 0x64636261}));
    Put("Net", "acknowledgements", 0x85, Words({0, RELY_KIND_ACKS, 0, 7, 8}));
    std::vector<uint8_t> stream = hello;
    stream.insert(stream.end(), world.begin(), world.end());
    Put("Net", "client-stream", 2, stream);
    std::vector<uint8_t> login = Words({NET_CLIENT_WORD_1, NET_CLIENT_WORD_2, 16, 0});
    login.insert(login.end(), hello.begin(), hello.end());
    Put("Net", "server-login-then-packet", 3, login);
    std::vector<uint8_t> greeting(NET_GREETING, NET_GREETING + sizeof NET_GREETING);
    Put("Net", "greeting", 4, greeting);  // the acknowledgement comes after the client's answer
    const std::vector<uint8_t> ack = Words({NET_SERVER_WORD_1, NET_SERVER_WORD_2, 12});
    greeting.insert(greeting.end(), ack.begin(), ack.end());
    Put("Net", "greeting-and-ack", 4, greeting);
    Put("Net", "http-headers", 5,
        Bytes("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nSet-Cookie: a=1\r\n"
              "Set-Cookie: b=2\r\n\r\n"));
}

// GameFiles: the game's settings and statistics as its scripts write them, and the language file of
// the build. The game starts for these, so they are written in a process of their own (one game at
// a time): --gtest_filter='*WriteGameFileSeeds*'.
TEST(FuzzSeeds, DISABLED_WriteGameFileSeeds) {
    Put("GameFiles", "settings", 0, FuzzGameFiles_Seed(0), false);
    Put("GameFiles", "statistics", 1, FuzzGameFiles_Seed(1), false);
    Put("GameFiles", "language", 2, FuzzGameFiles_Seed(2), false);
}
