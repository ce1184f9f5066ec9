// A real device with a 2D view over the whole window cleared to black, and a
// writer-made container read with its texture pages made on that device;
// the sprite and background tables and the pages are emptied afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "asset/Background_Main.h"
#include "asset/Sprite_Main.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gfx/GfxFixture.h"
#include "gfx/TexturePage.h"
#include "core/Function.h"
#include "core/Game_Header.h"
#include "core/TypedValue.h"
#include "data/File_Area.h"
#include "support/BuiltinLookup.h"
#include "app/Game_Load.h"
#include "world/RunState.h"

class AssetGfxTest : public GfxTest {
protected:
    std::vector<uint8_t> container;

    void SetUp() override {
        GfxTest::SetUp();
        Graphics_SetViewProjection(0, 0, kWidth, kHeight, 0);
        Display_Clear(0xFF000000u, 1.0f, 0, kClearColour);
    }
    void TearDown() override {
        Sprite_Init();
        Background_Init();
        TexturePage_FreeAll();
        g_DrawAlpha = 1.0;
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        g_TPAGBody = nullptr;
        g_TPAGSize = 0;
        GfxTest::TearDown();
    }

    // Every chunk of the game's container through the chunk readers, the
    // sprite and background readers included.
    bool Load(const gamedata::GameData& game) {
        container = gamedata::WriteContainer(game);
        g_GameDataBase = container.data();
        g_GameDataSize = container.size();
        Chunk_RegisterReader("SPRT", Sprite_Load);
        Chunk_RegisterReader("BGND", Background_Load);
        testing::internal::CaptureStdout();
        const bool ok = ProcessChunks(container.data(), container.size());
        testing::internal::GetCapturedStdout();
        g_NewerLayout = false;
        return ok;
    }

    // A fresh temporary folder holding the game's program area and its save area (`save`, not made
    // yet), the file areas pointed at them; `LeaveGameFolders` points them back and removes it all.
    std::filesystem::path root, program, save;
    bool UseGameFolders(const char* game) {
        std::string pattern = "/tmp/" + std::string(game) + "XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return false;
        root = pattern;
        program = root / "program";
        save = root / "data" / game;
        std::filesystem::create_directories(program);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        FileArea_SetProgramFolder(program.c_str());
        FileArea_SetGameName(game);
        return true;
    }
    void LeaveGameFolders() {
        FileArea_SetGameName(nullptr);
        FileArea_SetProgramFolder(nullptr);
        unsetenv("XDG_DATA_HOME");
        if (!root.empty()) std::filesystem::remove_all(root);
    }

    // Calls a registered built-in; the result as a real (or -12345 when it is not one).
    double CallArgs(const char* name, std::vector<TypedValue>& args) {
        const TBuiltinFunction f = FindBuiltin(name).function;
        TypedValue result;
        result.kind = VALUE_UNDEFINED;
        f(result, nullptr, nullptr, int(args.size()), args.data());
        for (TypedValue& v : args) TypedValue_Free(v);
        const double answer = result.Kind() == VALUE_REAL ? result.real : -12345;
        TypedValue_Free(result);
        return answer;
    }
    // The same with reals and texts as its arguments.
    template <typename... A>
    double Call(const char* name, A... a) {
        std::vector<TypedValue> args(sizeof...(A));
        size_t i = 0;
        auto put = [&](auto v) {
            if constexpr (std::is_convertible_v<decltype(v), const char*>) TypedValue_SetString(args[i++], v);
            else TypedValue_SetReal(args[i++], double(v));
        };
        (put(a), ...);
        return CallArgs(name, args);
    }

    // The back buffer's colour at (x, y) without alpha.
    uint32_t At(int x, int y) { return Pixel(x, y) & 0xFFFFFF; }
    // True when drawing reserved vertices since the last flush.
    bool Pending() { return g_VertexBatch.kind != -1; }
};
