// The room's clear and backgrounds kept as a picture and copied in later frames: the same pixels
// as drawing them, made again whenever anything they are drawn from changes, and not kept when
// something is drawn between the clear and the backgrounds or the picture changes every frame.
#include <functional>

#include "DrawWorld.h"
#include "asset/Background_Main.h"
#include "draw/Room_BackgroundKept.h"
#include "gfx/GPUState.h"

namespace {

using drawworld::Picture;

class RoomBackgroundKept : public DrawWorld {
protected:
    int32_t tiled = -1, patch = -1, other = -1, front = -1;
    int32_t painter = -1;

    void SetUp() override {
        DrawWorld::SetUp();
        Background_Init();
        RoomBackground_Forget();
    }
    // The device, then the backgrounds' textures on it.
    void MakeDeviceAndBackgrounds() {
        MakeDevice(width, height);
        tiled = MakeBackground(48, 40, 1);
        patch = MakeBackground(64, 32, 2);
        other = MakeBackground(40, 40, 3);
        front = MakeBackground(24, 24, 4);
    }
    void TearDown() override {
        RoomBackground_Forget();
        Background_Free();
        DrawWorld::TearDown();
    }

    // Texels of every colour and alpha (some transparent), so that blending and tinting show.
    static void Paint(int32_t index, uint32_t seed) {
        CBackground* b = Background_Data(index);
        const int32_t w = b->width, h = b->height;
        auto* pixels = new uint32_t[size_t(w) * size_t(h)];
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t alpha = (x + y) % 5 == 0 ? 0u : 0x40u + uint32_t((x * 7 + y * 3) % 0xC0);
                pixels[size_t(y) * size_t(w) + size_t(x)] =
                    alpha << 24 | uint32_t(x * 5 * seed & 0xFF) << 16 | uint32_t((y * 6 + seed * 40) & 0xFF) << 8 |
                    uint32_t((x ^ y) * 9 & 0xFF);
            }
        b->bitmap = std::make_unique<CBitmap32>();
        b->bitmap->Adopt(pixels, w, h);
        b->CreateTexture();
    }
    static int32_t MakeBackground(int32_t w, int32_t h, uint32_t seed) {
        const int32_t index = Background_AddEmpty();
        Background_Data(index)->width = w;
        Background_Data(index)->height = h;
        Paint(index, seed);
        return index;
    }

    // Two backgrounds behind (one tiled, scaled, tinted and faded; one placed once), one in front,
    // and an instance between them.
    void FurnishRoom() {
        RoomBackground& b0 = room->backgrounds[0];
        b0 = RoomBackground{};
        b0.visible = true;
        b0.index = tiled;
        b0.x = 5;
        b0.y = 7;
        b0.xscale = 1.5f;
        b0.blend = 0xC0E0FF;
        b0.alpha = 0.8f;
        RoomBackground& b1 = room->backgrounds[1];
        b1 = RoomBackground{};
        b1.visible = true;
        b1.index = patch;
        b1.x = 100;
        b1.y = 30;
        b1.tileH = b1.tileV = false;
        RoomBackground& b2 = room->backgrounds[2];
        b2 = RoomBackground{};
        b2.visible = b2.foreground = true;
        b2.index = front;
        b2.x = 120;
        b2.y = 40;
        b2.tileH = b2.tileV = false;
    }
    void AddInstance() {
        painter = AddObject("obj_plain", {});
        Load();
        Make(painter, 110, 36)->SetSpriteIndex(MakeSprite(32, 32, kRed, kGreen, kBlue, kWhite));
    }
};

TEST_F(RoomBackgroundKept, LaterFramesCopyTheKeptPictureWithTheDrawnPixels) {
    MakeDeviceAndBackgrounds();
    FurnishRoom();
    AddInstance();
    const uint64_t start = RoomBackground_Builds();
    const Picture drawn = Frame();  // the first frame draws: nothing was the same before it
    EXPECT_EQ(RoomBackground_Builds(), start);
    drawworld::ExpectMatchesGolden(drawn, "room_backgrounds_kept");
    for (int32_t i = 0; i < 4; ++i) {
        const Picture p = Frame();
        EXPECT_EQ(p.pixels, drawn.pixels) << "frame " << i + 2;
    }
    // Made once (the second frame), copied in the frames after it.
    EXPECT_EQ(RoomBackground_Builds(), start + 1);
}

TEST_F(RoomBackgroundKept, EveryInputOfThePictureMakesItAgain) {
    MakeDeviceAndBackgrounds();
    FurnishRoom();
    AddInstance();
    const bool interpolation = GPUState_GetInterpolation();
    struct Change {
        const char* name;
        std::function<void()> apply, undo;
        bool shows = true;  // the picture differs
        uint64_t builds = 2;  // the first picture and the one after the change
    };
    RoomBackground& b0 = room->backgrounds[0];
    RoomView& view = room->views[0];
    const Change changes[] = {
        {"index", [&] { b0.index = other; }, [&] { b0.index = tiled; }},
        {"position (a scroll step)", [&] { b0.x += 3; }, [&] { b0.x -= 3; }},
        {"tiling", [&] { b0.tileV = false; }, [&] { b0.tileV = true; }},
        {"scale", [&] { b0.yscale = 2; }, [&] { b0.yscale = 1; }},
        {"blend colour", [&] { b0.blend = 0x80FF80; }, [&] { b0.blend = 0xC0E0FF; }},
        {"alpha", [&] { b0.alpha = 0.4f; }, [&] { b0.alpha = 0.8f; }},
        {"visibility", [&] { room->backgrounds[1].visible = false; }, [&] { room->backgrounds[1].visible = true; }},
        {"a foreground made a background", [&] { room->backgrounds[2].foreground = false; },
         [&] { room->backgrounds[2].foreground = true; }},
        {"room colour", [&] { room->colour = 0x102080; }, [&] { room->colour = 0x404040; }},
        {"room size", [&] { room->width = 200; }, [&] { room->width = width; }},
        {"view",
         [&] {
             room->viewsEnabled = true;
             view = RoomView{};
             view.visible = true;
             view.x = 10;
             view.y = 20;
             view.width = 160;
             view.height = 120;
             view.portWidth = width;
             view.portHeight = height;
         },
         [&] { room->viewsEnabled = false; }},
        {"application surface size",
         [&] { Do("surface_resize", {double(g_AppSurface.id), 160.0, 120.0}); },
         [&] { Do("surface_resize", {double(g_AppSurface.id), double(width), double(height)}); }},
        // The same picture on the back buffer: the kept one is copied there as it is.
        {"no application surface (the back buffer)", [&] { g_AppSurface.enabled = false; },
         [&] { g_AppSurface.enabled = true; }, false, 1},
        {"blend mode", [&] { Do("draw_set_blend_mode", {1.0}); }, [&] { Do("draw_set_blend_mode", {0.0}); }},
        {"interpolation", [&] { Do("texture_set_interpolation", {interpolation ? 0.0 : 1.0}); },
         [&] { Do("texture_set_interpolation", {interpolation ? 1.0 : 0.0}); }},
        {"the background's image", [&] { Paint(tiled, 7); }, [&] { Paint(tiled, 1); }},
        {"the image assigned from another", [&] { Background_Assign(tiled, other); }, [&] {
             Background_Data(tiled)->width = 48;
             Background_Data(tiled)->height = 40;
             Paint(tiled, 1);
         }},
        {"surfaces lost (a device reset)", [] { Surface_FreeAll(); }, [] {}, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // What the changed inputs look like when drawn from nothing kept.
        RoomBackground_Forget();
        change.apply();
        const uint64_t fresh = RoomBackground_Builds();
        const Picture expected = Frame();
        ASSERT_EQ(RoomBackground_Builds(), fresh);
        change.undo();
        const Picture before = Frame();
        EXPECT_EQ(before.pixels != expected.pixels, change.shows);

        // The same change after the picture was kept.
        RoomBackground_Forget();
        const uint64_t start = RoomBackground_Builds();
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Frame().pixels, before.pixels);
        EXPECT_EQ(RoomBackground_Builds() - start, 1u);
        change.apply();
        EXPECT_EQ(Frame().pixels, expected.pixels);
        EXPECT_EQ(Frame().pixels, expected.pixels);  // kept again from the new inputs
        EXPECT_EQ(Frame().pixels, expected.pixels);
        EXPECT_EQ(RoomBackground_Builds() - start, change.builds);
        change.undo();
        Frame();
    }
}

TEST_F(RoomBackgroundKept, NothingIsKeptWhenItWouldNotBeTheSamePicture) {
    MakeDeviceAndBackgrounds();
    FurnishRoom();
    const uint64_t start = RoomBackground_Builds();
    // A scrolling background: the picture changes every frame.
    for (int32_t i = 0; i < 4; ++i) {
        room->backgrounds[0].x += 1;
        Frame();
    }
    EXPECT_EQ(RoomBackground_Builds(), start);

    // Something drawn between the clear and the backgrounds (Draw Begin) shows where they let it.
    const int32_t marker = AddObject("obj_marker", {{8, 72, 1}});
    Load();
    eventworld::g_Actions[1] = [&](CInstance* self, CInstance*) {
        Do("draw_set_colour", {double(0x00FFFF)}, self);
        Do("draw_rectangle", {0.0, 0.0, 319.0, 239.0, 0.0}, self);
    };
    Make(marker, 0, 0);
    const Picture first = Frame();
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Frame().pixels, first.pixels);
    EXPECT_EQ(RoomBackground_Builds(), start);
    // The yellow drawn before them shows through the backgrounds' translucent texels.
    eventworld::g_Actions[1] = [](CInstance*, CInstance*) {};
    EXPECT_NE(Frame().pixels, first.pixels);

    // No colour cleared: the backgrounds go over what the target held.
    room->showColour = false;
    for (int32_t i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(RoomBackground_Builds(), start);
}

}  // namespace
