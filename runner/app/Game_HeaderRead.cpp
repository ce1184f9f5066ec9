#include "app/Game_HeaderRead.h"

#include <cstring>

#include "core/Code_Variable.h"
#include "core/Console.h"
#include "core/Container_View.h"
#include "core/FrameTimer.h"
#include "world/Instance_Base.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "script/JS_Main.h"

namespace {

// Reads the fields both readers share; offsets are those of the body.
bool ReadFields(const uint8_t* body, uint32_t size, GameHeader& h) {
    if (body == nullptr || size < 48) return false;
    SContainerView view{g_GameDataBase, g_GameDataSize};
    uint64_t at = 0;
    if (!view.ChunkOffset(body, size, &at)) {
        // A body outside the loaded container (tests hand bodies directly):
        // offsets of texts then cannot be followed.
        view = SContainerView{body, size};
        at = 0;
    }
    auto u32 = [&](uint32_t off) { return off + 4 <= size ? view.U32(at + off) : (view.bad = true, 0u); };
    auto u64 = [&](uint32_t off) { return static_cast<uint64_t>(u32(off)) | (static_cast<uint64_t>(u32(off + 4)) << 32); };
    auto text = [&](uint32_t off) { return view.Text(u32(off)); };
    h.debug = body[0];
    h.formatVersion = body[1];
    h.fileName = text(4);
    h.configName = text(8);
    h.lastInstanceId = static_cast<int32_t>(u32(12));
    h.lastTileId = static_cast<int32_t>(u32(16));
    h.gameId = static_cast<int32_t>(u32(20));
    std::memcpy(h.guid, body + 24, 16);
    h.gameName = text(40);
    h.majorVersion = u32(44);
    uint8_t format = h.formatVersion;
    if (format > 7) {
        h.windowWidth = u32(60);
        h.windowHeight = u32(64);
        h.infoFlags = u32(68);
        if (g_InAWindow) h.infoFlags &= ~INFO_FULLSCREEN;
    }
    if (format > 9) h.displayName = text(100);
    if (format > 10) h.activeTargets = u64(104);
    h.functionClasses = format >= 12 ? u64(112) : ~0ull;
    if (format > 12) h.steamAppId = static_cast<int32_t>(u32(120));
    if (format > 13) h.debuggerPort = u32(124);
    return !view.bad;
}

// Newer bytecode numbers its variables per scope (globals, instance
// variables, each code unit's locals), so their names come from the lists of
// those scopes; older bytecode has one list for every user variable. Set for
// each game read, so an older game loaded after a newer one names by the one list.
void UseScopedNamesOfThisGame() { g_ScopedVariableNames = g_GameDataVersion > 14; }

}  // namespace


bool Header_Scan(const uint8_t* body, uint32_t size) {
    GameHeader scanned;
    bool ok = ReadFields(body, size, scanned);
    scanned.roomOrder = std::move(g_GameHeader.roomOrder);
    g_GameHeader = std::move(scanned);
    g_NewerLayout = g_GameHeader.majorVersion > 1;
    g_GameDataVersion = g_GameHeader.formatVersion;
    g_GameId = g_GameHeader.gameId;
    UseScopedNamesOfThisGame();
    // Before any object exists: objects made from here on carry named properties.
    g_ScriptObjectMode = (g_GameHeader.infoFlags & INFO_SCRIPT_OBJECTS) != 0;
    return ok;
}

bool ReadGen8Header(const uint8_t* body, uint32_t size, const ChunkContext&) {
    GameHeader read;
    if (!ReadFields(body, size, read)) {
        dbg_csol->Output("The game header is damaged (%u bytes)\n", size);
        return false;
    }
    g_GameHeader = std::move(read);
    g_NewerLayout = g_GameHeader.majorVersion > 1;
    g_GameDataVersion = g_GameHeader.formatVersion;
    g_GameId = g_GameHeader.gameId;
    UseScopedNamesOfThisGame();
    Room_SetLastInstanceId(g_GameHeader.lastInstanceId);
    g_LastTileId = g_GameHeader.lastTileId;
    // The room order follows the fixed fields.
    if (!Room_LoadOrder(body, size)) {
        dbg_csol->Output("The game header's room order runs past its end\n");
        return false;
    }
    // Newer containers: after the order 40 uninterpreted bytes, then the game speed.
    const uint64_t after = 132 + static_cast<uint64_t>(g_GameHeader.roomOrder.size()) * 4;
    if (g_GameHeader.formatVersion > 13 && g_NewerLayout && after + 44 <= size)
        std::memcpy(&g_GameHeader.gameSpeed, body + after + 40, 4);
    if (g_GameHeader.infoFlags & INFO_SCRIPT_OBJECTS) JS_InitBuiltinObjects();
    if (g_GameHeader.formatVersion > 13 && g_NewerLayout) g_GameSpeedTimer.SetFps(g_GameHeader.gameSpeed);
    return true;
}

bool ReadGen7Header(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    g_HeaderGeneration = 700;
    return ReadGen8Header(body, size, context);
}
