// A real device on a hidden window (SDL's offscreen driver in the tests), the
// consoles captured, and every module's state back to its start afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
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

// A game program's vertex stage that hands position and colour on as they come
// (the device adds its own pixel adjustment after it).
constexpr const char* kPassThroughVertexSource =
    "#version 330 core\n"
    "in vec3 in_Position;\n"
    "in vec4 in_Colour;\n"
    "out vec4 v_Colour;\n"
    "void main() { gl_Position = vec4(in_Position, 1.0); v_Colour = in_Colour; }\n";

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

    // The device set for drawing in clip units by itself: no transform, no
    // texture, no test, no blending.
    void PlainDeviceStates() {
        gpu::Device* d = Device();
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (uint32_t t : {gpu::TS_WORLD, gpu::TS_VIEW, gpu::TS_PROJECTION}) d->SetTransform(t, identity);
        d->SetTexture(0, nullptr);
        d->SetFVF(gpu::FVF_XYZ | gpu::FVF_DIFFUSE);
        const std::pair<uint32_t, uint32_t> states[] = {
            {gpu::RS_LIGHTING, 0},         {gpu::RS_FOGENABLE, 0},            {gpu::RS_ALPHATESTENABLE, 0},
            {gpu::RS_ALPHABLENDENABLE, 0}, {gpu::RS_CULLMODE, gpu::CULL_NONE}, {gpu::RS_STENCILENABLE, 0},
            {gpu::RS_ZENABLE, 0},          {gpu::RS_COLORWRITEENABLE, 0xF},
        };
        for (auto [state, value] : states) d->SetRenderState(state, value);
    }

    // A rectangle in clip units (x -1 left to 1 right, y -1 bottom to 1 top)
    // at depth z, drawn by the device itself.
    void Rect(float x0, float y0, float x1, float y1, float z, uint32_t argb) {
        const Vertex16 v[4] = {{x0, y0, z, argb}, {x1, y0, z, argb}, {x0, y1, z, argb}, {x1, y1, z, argb}};
        ASSERT_EQ(Device()->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(Vertex16)), gpu::OK);
    }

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
