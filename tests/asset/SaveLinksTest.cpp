// Sprite and background pictures saved into a save area where someone planted
// links and a FIFO: a link to a folder outside never takes the file out of the
// area, a link at the file's name is replaced (its target left alone), and a
// FIFO there is replaced without the save waiting for a reader.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AssetGfxFixture.h"
#include "asset/Function_Background.h"
#include "asset/Function_Sprite.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "gfx/Image_Decode.h"
#include "support/BuiltinLookup.h"

namespace {

std::string SaveLinksRead(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The size of the PNG at path, or (-1, -1) when it is not one.
std::pair<int32_t, int32_t> SaveLinksPngSize(const std::filesystem::path& path) {
    std::string bytes = SaveLinksRead(path);
    int32_t w = -1, h = -1;
    if (bytes.empty()) return {w, h};
    uint8_t* pixels = Image_DecodeAny(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), &w, &h);
    if (pixels == nullptr) return {-1, -1};
    MemoryManager::Free(pixels);
    return {w, h};
}

class SaveLinks : public AssetGfxTest {
protected:
    std::filesystem::path root, program, save, outside;
    int32_t sprite = -1, background = -1;

    void SetUp() override {
        AssetGfxTest::SetUp();
        char pattern[] = "/tmp/save_linksXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        program = root / "program";
        save = root / "data" / "LinkGame";
        outside = root / "outside";
        for (const auto& folder : {program, save, outside}) std::filesystem::create_directories(folder);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        FileArea_SetProgramFolder(program.c_str());
        FileArea_SetGameName("LinkGame");
        int32_t id;
        if (!Function_Find("sprite_add", &id)) InitSpriteFunctions();
        if (!Function_Find("background_exists", &id)) InitBackgroundFunctions();

        const std::vector<uint8_t> pixels(6 * 3 * 4, 0xC8);
        ASSERT_TRUE(write_png_file((program / "pic.png").c_str(), pixels.data(), 6, 3));
        sprite = int32_t(Call("sprite_add", {std::string("pic.png"), 2.0, 0.0, 0.0, 0.0, 0.0}));
        ASSERT_GE(sprite, 0);
        background = Background_AddEmpty();
        Background_Data(background)->CreateColour(5, 4, 0x00FF00, true);
    }
    void TearDown() override {
        FileArea_SetGameName(nullptr);
        FileArea_SetProgramFolder(nullptr);
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(root);
        AssetGfxTest::TearDown();
    }

    // An argument of a call: a number or a text.
    struct Arg {
        Arg(double v) : number(v) {}
        Arg(const std::string& v) : text(true), string(v) {}
        bool text = false;
        double number = 0;
        std::string string;
    };
    double Call(const char* name, std::initializer_list<Arg> given) {
        std::vector<TypedValue> args(given.size());
        size_t i = 0;
        for (const Arg& a : given) {
            if (a.text) TypedValue_SetString(args[i++], a.string.c_str());
            else TypedValue_SetReal(args[i++], a.number);
        }
        TypedValue result;
        result.kind = VALUE_UNDEFINED;
        FindBuiltin(name).function(result, nullptr, nullptr, int(args.size()), args.data());
        for (TypedValue& v : args) TypedValue_Free(v);
        const double answer = result.Kind() == VALUE_REAL ? result.real : -1;
        TypedValue_Free(result);
        return answer;
    }

    // Saves the named picture under file with one of the three built-ins.
    void SaveWith(const std::string& builtin, const std::string& file) {
        if (builtin == "sprite_save") Call("sprite_save", {double(sprite), 1.0, file});
        else if (builtin == "sprite_save_strip") Call("sprite_save_strip", {double(sprite), file});
        else Call("background_save", {double(background), file});
    }
};

TEST_F(SaveLinks, PlantedLinksAndFifosNeverTakeASaveOutOfTheArea) {
    struct Builtin {
        const char* name;
        std::pair<int32_t, int32_t> size;
    } builtins[] = {{"sprite_save", {3, 3}}, {"sprite_save_strip", {6, 3}}, {"background_save", {5, 4}}};
    std::filesystem::create_directory_symlink(outside, save / "shots");
    for (const Builtin& b : builtins) {
        SCOPED_TRACE(b.name);
        const std::string stem = b.name;

        // A folder link inside the area: nothing lands outside, the link stays.
        SaveWith(b.name, "shots/" + stem + ".png");
        EXPECT_TRUE(std::filesystem::is_empty(outside));
        EXPECT_TRUE(std::filesystem::is_symlink(save / "shots"));

        // A link at the file's own name: replaced by the picture, its target untouched.
        const std::filesystem::path victim = outside / (stem + ".victim");
        std::ofstream(victim) << "keep me";
        std::filesystem::create_symlink(victim, save / (stem + ".png"));
        SaveWith(b.name, stem + ".png");
        EXPECT_EQ(SaveLinksRead(victim), "keep me");
        EXPECT_FALSE(std::filesystem::is_symlink(save / (stem + ".png")));
        EXPECT_EQ(SaveLinksPngSize(save / (stem + ".png")), b.size);
        std::filesystem::remove(victim);

        // A FIFO at the name, with a reader waiting: a write into it would pass
        // the picture to the reader and leave the FIFO; the save replaces it.
        const std::filesystem::path fifo = save / (stem + ".fifo.png");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        SaveWith(b.name, stem + ".fifo.png");
        char byte = 0;
        EXPECT_LE(read(reader, &byte, 1), 0) << "the picture went into the FIFO";
        close(reader);
        EXPECT_TRUE(std::filesystem::is_regular_file(fifo));
        EXPECT_EQ(SaveLinksPngSize(fifo), b.size);
    }
    // No temporary file is left beside any of them.
    for (const auto& entry : std::filesystem::directory_iterator(save))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

}  // namespace
