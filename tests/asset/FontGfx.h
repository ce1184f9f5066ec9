// Fonts on a real device: the graphics tests' fixture, and a writer-made
// container whose fonts and texture pages are read by the runner's readers.
#pragma once

#include <cstring>
#include <optional>
#include <vector>

#include "asset/Font_Main.h"
#include "asset/Sprite_Main.h"
#include "draw/Graphics_Text.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gfx/GfxFixture.h"
#include "gfx/TexturePage.h"
#include "app/Game_Load.h"
#include "world/RunState.h"

class FontGfxTest : public GfxTest {
protected:
    std::vector<uint8_t> container;

    void SetUp() override {
        GfxTest::SetUp();
        Font_Init();
        Text_InitState();
    }

    void TearDown() override {
        Text_ResetState();
        Font_Free();
        Sprite_Init();
        TexturePage_FreeAll();
        g_TexturePageCornerIds = false;
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        g_TPAGBody = nullptr;
        g_TPAGSize = 0;
        Chunk_ClearReaders();
        GfxTest::TearDown();
    }

    // Reads the game's FONT, TPAG and TXTR chunks with pages made on this device.
    void LoadFonts(const gamedata::GameData& game) {
        container = gamedata::WriteContainer(game);
        g_GameDataBase = container.data();
        g_GameDataSize = container.size();
        Chunk_RegisterReader("FONT", Font_Load);
        Chunk_RegisterReader("SPRT", [](const uint8_t* body, uint32_t size, const ChunkContext& context) {
            return Sprite_Load(body, size, ChunkContext{context.base, context.size, false});
        });
        testing::internal::CaptureStdout();
        ProcessChunks(container.data(), container.size());
        testing::internal::GetCapturedStdout();
    }

    // The six vertices the last glyph wrote: the batch continues right after them.
    const Vertex24* LastQuad(GPUTexture* texture) {
        auto* next = static_cast<const Vertex24*>(VertexBuffer_Allocate(4, texture, 24, 1));
        VertexBatch_Unreserve(1);
        return next - 6;
    }
};
