// The debugger while a modal dialog holds the game's thread, on a real device: pixel reads are
// served on the game's thread from an entry dialog's wait loop (a stand-in dialog program held open
// until the client has its answer) with the real pixels, a batch drawn before the dialog included;
// while a message box is up (no wait loop of the game's) they answer as having no pixels, never
// blank ones. Either way a texture page made on demand is not broken by a read during the dialog,
// and a resume shows the window only once the dialog has closed.
#include "DebugWorld.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "../world/BuiltinCall.h"
#include "core/Core_Settings.h"
#include "core/Function.h"
#include "draw/Draw_Primitives.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Surface_Main.h"
#include "gfx/TexturePage.h"
#include "platform/gpu/Gpu.h"
#include "support/GlContext.h"
#include "world/Dialog_Requests.h"
#include "world/Function_Interaction.h"

namespace {

constexpr int32_t kSide = 8;
constexpr uint32_t kBackground = 0xFF0000FFu;  // as read back: A R G B in a little-endian word
constexpr uint32_t kDrawn = 0xFFFF0000u;

class DebugDialogTest : public DebugWorld {
protected:
    void SetUp() override {
        SetUpDebugWorld();
        if (int32_t id = 0; !Function_Find("get_string", &id)) {
            InitInteractionFunctions();
            InitInteractionDialogFunctions();
        }
        Load();
        ResetGraphicsModules();
        window = gpu::CreateHiddenWindow(64, 64);
        ASSERT_NE(window, nullptr) << gpu::LastError();
        ASSERT_TRUE(GlContext_InitDevice(window, 64, 64, 0));
        ASSERT_TRUE(Start_Frame());
        StartLinkCountingBytes();
        g_CreateTexturesOnDemand = true;
        MakePage();
        MakeSurfaceWithPendingDraw();
    }
    void TearDown() override {
        StopLink();
        SurfaceResetTargetDirect();
        SurfaceFreeDirect(surface, true);
        TexturePage_FreeTable();
        g_CreateTexturesOnDemand = false;
        if (g_Display.device != nullptr) End_Frame(false);
        Display_Shutdown();
        gpu::DestroyHiddenWindow(window);
        ResetGraphicsModules();
        g_DebuggerPaused = false;
        g_Headless = false;
        if (!folder.empty()) {
            setenv("PATH", oldPath.c_str(), 1);
            std::filesystem::remove_all(folder);
        }
        EventWorld::TearDown();
    }

    // A page made on demand from a raw image of distinct texels: nothing is on the device yet.
    void MakePage() {
        blob.assign(16 + size_t(kSide) * kSide * 4, 0);
        std::memcpy(blob.data(), "RAW ", 4);
        const uint32_t header[3] = {uint32_t(kSide), uint32_t(kSide), 0};
        std::memcpy(blob.data() + 4, header, sizeof header);
        for (size_t i = 0; i < size_t(kSide) * kSide; ++i) {
            const uint8_t rgba[4] = {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7 + 1), 255};
            std::memcpy(blob.data() + 16 + i * 4, rgba, 4);
            const uint8_t bgra[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
            pageTexels.insert(pageTexels.end(), bgra, bgra + 4);
        }
        page = TexturePage_CreateFromChunk(blob.data(), uint32_t(blob.size()), false);
        ASSERT_GE(page, 0);
        ASSERT_EQ(TexturePage_GetTexture(page)->texture, nullptr);
    }
    // A surface cleared to one colour with a rectangle drawn over it that is still in the vertex
    // batch, its target still set: as a game's draw event that opens a dialog leaves it. (The view
    // is the device's first: the rectangle covers the whole surface.)
    void MakeSurfaceWithPendingDraw() {
        surface = SurfaceCreateDirect(kSide, kSide);
        ASSERT_GE(surface, 0);
        ASSERT_TRUE(SurfaceSetTargetDirect(surface));
        Display_Clear(kBackground, 1.0f, 0, 1);
        DrawRectangleColourDirect(0, 0, kSide - 1, kSide - 1, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, false);
    }

    static Fields PixelRequest(int32_t page, int32_t surface) {
        Fields f;
        f.U32(2).U32(uint32_t(page)).U32(1).U32(uint32_t(surface)).U32(0);
        return f;
    }
    // Checks a pixel reply's entries (the page's, then the surface's) from `in`: with their real
    // pixels (`read`) or each as none (-1).
    void CheckPixels(ReplyReader& in, bool read) {
        EXPECT_EQ(in.U32(), 2u);
        if (!read) {
            EXPECT_EQ(in.S32(), -1);
            EXPECT_EQ(in.S32(), -1);
            return;
        }
        EXPECT_EQ(in.S32(), page);
        EXPECT_EQ(in.S32(), -1);
        EXPECT_EQ(in.U32(), uint32_t(kSide));
        EXPECT_EQ(in.U32(), uint32_t(kSide));
        ASSERT_EQ(in.U32(), pageTexels.size());
        ASSERT_LE(in.at + pageTexels.size(), in.b.size());
        EXPECT_EQ(std::memcmp(in.b.data() + in.at, pageTexels.data(), pageTexels.size()), 0);
        in.at += pageTexels.size();
        const SurfaceRecord* record = Surface_Get(surface);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(in.S32(), record->texture);
        EXPECT_EQ(in.S32(), surface);
        const uint32_t w = in.U32(), h = in.U32();
        ASSERT_EQ(in.U32(), w * h * 4);
        ASSERT_GE(w, uint32_t(kSide));
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                uint32_t word = 0;
                std::memcpy(&word, in.b.data() + in.at + (size_t(y) * w + size_t(x)) * 4, 4);
                EXPECT_EQ(word, kDrawn) << x << "," << y;  // the batch was drawn, not lost
            }
        in.at += size_t(w) * h * 4;
    }
    // After the dialog, on the game's thread: the page and the surface give their real pixels and
    // the page is on the device under a real texture.
    void CheckUnbrokenAfterTheDialog() {
        SurfaceResetTargetDirect();
        client->serve = true;
        std::vector<uint8_t> r = Ask(18, PixelRequest(page, surface));
        ASSERT_EQ(DebugClient::Word(r, 2), 18u);
        ReplyReader in(r);
        CheckPixels(in, true);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_NE(TexturePage_GetTexture(page)->texture, nullptr);
    }
    std::vector<uint8_t> Ask(uint32_t command, const Fields& f = {}) { return AskDebugger(*client, command, f); }

    // A stand-in entry dialog first on PATH: answers "typed" once the file "release" appears (after
    // some 10 s without it, Cancel).
    void HeldEntryDialog() {
        char pattern[] = "/tmp/debug_dialog_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        const std::string release = (folder / "release").string();
        std::ofstream script(folder / "zenity");
        script << "#!/bin/sh\ni=0\nwhile [ ! -e '" << release << "' ] && [ $i -lt 1000 ]; do sleep 0.01; "
               << "i=$((i+1)); done\n[ -e '" << release << "' ] || exit 1\necho typed\n";
        script.close();
        std::filesystem::permissions(folder / "zenity", std::filesystem::perms::owner_all);
        oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);
        g_Headless = false;
    }

    SDL_Window* window = nullptr;
    std::vector<uint8_t> blob, pageTexels;
    int32_t page = -1, surface = -1;
    std::filesystem::path folder;
    std::string oldPath;
};

TEST_F(DebugDialogTest, AnEntryDialogsWaitServesPixelReadsOnTheGamesThread) {
    HeldEntryDialog();
    client->serve = false;  // the client runs on a thread of its own; the game's is in the dialog
    std::vector<uint8_t> pixels, batch, state;
    std::thread debugger([&] {
        pixels = Ask(18, PixelRequest(page, surface));
        // A batch may hold a pixel read too; the game-state entry behind it is answered with it.
        const Fields one = PixelRequest(page, surface);
        Fields f;
        f.U32(2).U32(18).Raw(one.bytes.data(), one.bytes.size()).U32(7).U32(0);
        batch = Ask(19, f);
        state = Ask(15);
        std::ofstream((folder / "release").string()) << "go\n";
    });
    const std::string answer = builtincall::Text("get_string", {std::string("Name?"), std::string("")});
    debugger.join();
    EXPECT_EQ(answer, "typed");  // released by the client: every reply came while the dialog was up
    ASSERT_EQ(DebugClient::Word(pixels, 2), 18u);
    ReplyReader in(pixels);
    CheckPixels(in, true);
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(DebugClient::Word(batch, 2), 19u);
    ReplyReader entries(batch);
    EXPECT_EQ(entries.U32(), 2u);
    EXPECT_EQ(entries.U32(), 18u);
    CheckPixels(entries, true);
    EXPECT_EQ(entries.U32(), 7u);  // no instances asked for
    EXPECT_EQ(entries.U32(), 0u);
    EXPECT_TRUE(entries.AtEnd());
    EXPECT_EQ(DebugClient::Word(state, 2), 15u);
    CheckUnbrokenAfterTheDialog();
}

TEST_F(DebugDialogTest, WhileAMessageBoxIsUpPixelsAnswerAsNoneAndTheWindowWaits) {
    {
        DialogDebuggerService service(ModalDialog::Message);  // the game's thread serves nothing now
        ASSERT_NE(g_DebugLink.serviceThread, nullptr);
        std::vector<uint8_t> r = Ask(18, PixelRequest(page, surface));
        ASSERT_EQ(DebugClient::Word(r, 2), 18u);
        ReplyReader in(r);
        CheckPixels(in, false);
        EXPECT_TRUE(in.AtEnd());
        const Fields one = PixelRequest(page, surface);
        Fields f;
        f.U32(2).U32(18).Raw(one.bytes.data(), one.bytes.size()).U32(1).U32(7).U32(0);
        r = Ask(19, f);
        ASSERT_EQ(DebugClient::Word(r, 2), 19u);
        ReplyReader entries(r);
        EXPECT_EQ(entries.U32(), 2u);
        EXPECT_EQ(entries.U32(), 18u);
        CheckPixels(entries, false);
        EXPECT_EQ(entries.U32(), 1u);  // the game state goes on as before
        entries.U32();
        EXPECT_EQ(entries.U32(), 7u);
        // Nothing was made on the device from the wrong thread.
        EXPECT_EQ(TexturePage_GetTexture(page)->texture, nullptr);
        // Pause and resume: the game goes on at once, its window is shown after the dialog. The
        // picked-instance reply behind them tells that both were served.
        client->Packet(3);
        client->Packet(4);
        EXPECT_EQ(DebugClient::Word(Ask(15), 2), 15u);
        std::lock_guard<std::mutex> serving(g_DebugLink.serveMutex);
        EXPECT_FALSE(g_DebuggerPaused);
        EXPECT_TRUE(g_DebugLink.raiseWindow);
    }
    EXPECT_FALSE(g_DebugLink.raiseWindow);
    CheckUnbrokenAfterTheDialog();
}

}  // namespace
