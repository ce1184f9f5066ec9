// A world to draw: the event world's objects, instances and room, a real
// device on a hidden window (SDL's offscreen driver, Mesa underneath), the
// graphics built-ins registered, and comparisons of the back buffer with
// stored PNG pictures.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/GfxFixture.h"
#include "support/ConsoleCapture.h"
#include "support/Golden.h"
#include "support/GlContext.h"
#include "support/Test_Picture.h"
#include "world/BuiltinCall.h"
#include "world/EventWorld.h"

#include "asset/Sprite_Main.h"
#include "core/Error_Report.h"
#include "core/MemoryManager.h"
#include "data/Buffer_Manager.h"
#include "draw/Draw_Primitives.h"
#include "draw/Draw_Room.h"
#include "gfx/Camera_Main.h"
#include "draw/Draw_State.h"
#include "draw/Function_Graphic.h"
#include "draw/Graphics_Text.h"
#include "gfx/Surface_Main.h"
#include "draw/Function_Camera.h"
#include "gfx/Function_BufferDevice.h"
#include "world/Script_Instances.h"
#include "world/View_Camera.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Image_Decode.h"
#include "gfx/TexturePage.h"
#include "world/Graphics_WindowView.h"
#include "world/World_Seams.h"
#include "core/Game_Header.h"

// Pixels as read back (0xAARRGGBB).
inline constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

namespace drawworld {

using test_picture::Picture;
using test_picture::ReadPicture;

// Channels may differ by at most 4 steps; up to 3 pixels in a thousand may
// differ more (edge pixels that another rasteriser covers differently).
constexpr test_picture::GoldenTolerance kGoldenTolerance = {4, 3};

inline std::string GoldenPath(const std::string& name) {
    return std::string(SWAPEM_SOURCE_DIR) + "/tests/draw/golden/" + name + ".png";
}

// Compares with tests/draw/golden/<name>.png (see support/Golden.h).
inline void ExpectMatchesGolden(const Picture& actual, const std::string& name) {
    test_picture::ExpectMatchesGoldenFile(actual, GoldenPath(name), kGoldenTolerance);
}

}  // namespace drawworld

class DrawWorld : public EventWorld, protected ConsoleCapture {
protected:
    int32_t width = 320, height = 240;
    SDL_Window* window = nullptr;

    void SetUp() override {
        EventWorld::SetUp();
        ResetGraphicsModules();
        ConsoleCapture::Start();
        int32_t id;
        if (!Function_Find("draw_rectangle", &id)) InitGraphicFunctions();
        if (!Function_Find("buffer_get_surface", &id)) InitBuffersFunctions();
        InitBufferDeviceFunctions();
        Surface_Reset();
        DrawRoom_Reset();
        DrawState_Reset();
        Text_InitState();
        g_ViewCurrent = 0;
        g_CursorSprite = -1;
        g_DrawEnabled = true;
        // The header's window size: the application surface's.
        g_WindowBaseWidth = width;
        g_WindowBaseHeight = height;
        room->width = width;
        room->height = height;
        room->showColour = true;
        room->colour = 0x404040;
    }

    // Makes the device with a back buffer of w x h; the application surface
    // takes the room's size unless the test sets it.
    void MakeDevice(int32_t w, int32_t h, bool keepAspect = false) {
        window = gpu::CreateHiddenWindow(w, h);
        ASSERT_NE(window, nullptr) << gpu::LastError();
        ASSERT_TRUE(GlContext_InitDevice(window, w, h, keepAspect ? kCreateKeepAspect : 0)) << DebugLog();
        g_Display.keepAspect = keepAspect;
    }

    // The device at the world's size with a frame begun, drawn in room
    // coordinates over the whole back buffer.
    void BeginDeviceFrame() {
        MakeDevice(width, height);
        ASSERT_TRUE(Start_Frame());
        Display_SetViewport(0, 0, width, height);
        Graphics_SetViewProjection(0, 0, float(width), float(height), 0);
    }

    void TearDown() override {
        Text_ResetState();
        Surface_Reset();
        for (int32_t i = Sprite_Count() - 1; i >= 0; --i) Sprite_Delete(i);
        Sprite_Init();
        if (g_Display.device != nullptr) {
            TexturePage_FreeAll();
            Display_Shutdown();
        }
        if (window != nullptr) gpu::DestroyHiddenWindow(window);
        ResetGraphicsModules();
        ConsoleCapture::Stop();
        g_ErrorFatalLatch = false;
        EventWorld::TearDown();
    }

    // One frame: the scene begun, the room drawn; the back buffer is read
    // before the frame ends.
    drawworld::Picture Frame() {
        EXPECT_TRUE(Start_Frame());
        DrawRoom();
        drawworld::Picture p = BackBuffer();
        End_Frame(false);
        return p;
    }

    drawworld::Picture BackBuffer() { return test_picture::ReadBackBuffer(); }

    // A bitmap sprite of one frame: a w x h page, opaque, its colour in four
    // quarters (a, b / c, d as 0xAARRGGBB), origin at its top-left.
    int32_t MakeSprite(int32_t w, int32_t h, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                pixels[size_t(y) * size_t(w) + size_t(x)] = y < h / 2 ? (x < w / 2 ? a : b) : (x < w / 2 ? c : d);
        auto* sprite = new CSprite();
        sprite->width = w;
        sprite->height = h;
        sprite->frameCount = 1;
        sprite->rotationRadius = int32_t(std::ceil(std::sqrt(double(w * w + h * h))));
        sprite->frameTextures.push_back(TexturePage_CreateFromPixels(
            w, h, reinterpret_cast<const uint8_t*>(pixels.data()), uint32_t(pixels.size() * 4)));
        return Sprite_Add(sprite);
    }

    double Real(const char* name, std::vector<builtincall::Arg> args, CInstance* self = nullptr) {
        return builtincall::Real(name, self, self, std::move(args));
    }
    void Do(const char* name, std::vector<builtincall::Arg> args, CInstance* self = nullptr) {
        TypedValue result = TypedValue_Undefined();
        builtincall::Call(result, name, self, self, std::move(args));
        TypedValue_Free(result);
    }
};

// The same with the camera table and its built-ins, and the layout flags cameras read put back after.
class CameraDrawWorld : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        int32_t id;
        if (!Function_Find("camera_create", &id)) InitCameraFunctions();
        Camera_Free();
        CameraScript_FreeInstance();
        Camera_CreateInternal();
    }
    void TearDown() override {
        Camera_Free();
        CameraScript_FreeInstance();
        g_NewerLayout = false;
        g_Transform.newerLayout = false;
        DrawWorld::TearDown();
    }
};
