// A real device on a hidden window (SDL's offscreen driver in the tests), the
// consoles captured, and every module's state back to its start afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/VertexBatch.h"
#include "platform/gpu/Gpu.h"
#include "gfx/Graphics_Window.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"

// Read-back pixels (RGBA bytes from the memory manager), freed with it.
struct ReadBackBlock {
    uint8_t* data;
    ~ReadBackBlock() { MemoryManager::Free(data); }
    uint32_t At(int index) const {
        uint32_t v;
        std::memcpy(&v, data + index * 4, 4);
        return v;
    }
};

struct Vertex24 {
    float x, y, z;
    uint32_t colour;  // ARGB
    float u, v;
};

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};

class GfxTest : public ::testing::Test, protected ConsoleCapture {
protected:
    static constexpr int kWidth = 640, kHeight = 480;
    SDL_Window* window = nullptr;

    // Options to set before the device is made.
    virtual void BeforeInit() {}

    void SetUp() override {
        ResetGraphicsModules();
        ConsoleCapture::Start();
        window = gpu::CreateHiddenWindow(kWidth, kHeight);
        ASSERT_NE(window, nullptr) << gpu::LastError();
        BeforeInit();
        ASSERT_TRUE(GlContext_InitDevice(window, kWidth, kHeight, 0)) << DebugLog();
        ASSERT_NE(g_Display.device, nullptr);
        ASSERT_TRUE(Start_Frame());
    }

    void TearDown() override {
        if (g_Display.device) End_Frame(false);
        Display_Shutdown();
        gpu::DestroyHiddenWindow(window);
        ResetGraphicsModules();
        ConsoleCapture::Stop();
    }

    gpu::Device* Device() { return g_Display.device; }

    // The pixel at (x, y) of the back buffer as 0xAARRGGBB.
    uint32_t Pixel(int x, int y) {
        GraphicsFlush();
        uint8_t bgra[4] = {};
        EXPECT_EQ(Device()->ReadPixels(x, y, 1, 1, bgra), gpu::OK);
        return uint32_t{bgra[3]} << 24 | uint32_t{bgra[2]} << 16 | uint32_t{bgra[1]} << 8 | bgra[0];
    }

    // A textured quad as a triangle list through the batch (x0, y0)-(x1, y1).
    void Quad(GPUTexture* texture, float x0, float y0, float x1, float y1, uint32_t argb) {
        auto* v = static_cast<Vertex24*>(VertexBuffer_Allocate(4, texture, 24, 6));
        ASSERT_NE(v, nullptr);
        const Vertex24 a{x0, y0, 0, argb, 0, 0}, b{x1, y0, 0, argb, 1, 0}, c{x0, y1, 0, argb, 0, 1},
            d{x1, y1, 0, argb, 1, 1};
        v[0] = a;
        v[1] = b;
        v[2] = c;
        v[3] = b;
        v[4] = d;
        v[5] = c;
    }

    void Strip(float x0, float y0, float x1, float y1, uint32_t argb) {
        auto* v = static_cast<Vertex16*>(VertexBuffer_Allocate(5, nullptr, 16, 4));
        ASSERT_NE(v, nullptr);
        v[0] = Vertex16{x0, y0, 0, argb};
        v[1] = Vertex16{x1, y0, 0, argb};
        v[2] = Vertex16{x0, y1, 0, argb};
        v[3] = Vertex16{x1, y1, 0, argb};
    }

    uint64_t DrawCalls() { return Device()->GetStats().drawCalls; }

    // An array value of reals, for built-ins that take one (the call's argument list releases it).
    static TypedValue RealArray(const std::vector<double>& values) {
        TypedValue v = TypedValue_Undefined();
        v.kind = VALUE_ARRAY;
        v.arr = RefArray_Create(&v);
        for (size_t i = 0; i < values.size(); ++i)
            TypedValue_SetArrayElement(v, TypedValue_FromReal(values[i]), int32_t(i));
        return v;
    }
};
