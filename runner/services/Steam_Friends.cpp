// The smaller Steam services: the overlay, other users' persona names, the
// screenshot key taken over by the game, and the game's languages.
#include <cstdint>

#include "core/Console.h"
#include "data/Async_Request.h"
#include "data/File_Area.h"
#include "data/Function_Data_Structures.h"
#include "services/Steam_Services.h"

namespace {

// Looked up at each use and not kept, because the slots are set to null when the library is
// unloaded. Callers must expect null.
const SteamFriendsApi* Friends() { return Steam_Api<SteamFriendsApi>(STEAM_FRIENDS); }

// The library keeps this address from registration until it is unregistered, so the record has
// static lifetime.
SteamHandler g_OverlayHandler;
bool g_OverlayActive = false;
SteamHandler g_ScreenshotHandler;
// A latch: the report sets it and the script's query clears it, so several requests before one
// query count as one.
bool g_ScreenshotRequested = false;

// Runs inside the callback pump of Steam_Poll. The cast holds because this handler is registered
// for the overlay report alone.
void OverlayReport(SteamHandler*, const void* data, bool) {
    g_OverlayActive = static_cast<const SteamOverlayReport*>(data)->active != 0;
    dbg_csol->Output(g_OverlayActive ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
}

void ScreenshotReport(SteamHandler*, const void*, bool) { g_ScreenshotRequested = true; }

}  // namespace

// The handler's run is set before registration, so the library is never given a record without a
// function.
void Steam_Friends_Init() {
    g_OverlayActive = false;
    g_OverlayHandler.run = OverlayReport;
    Steam_RegisterCallback(&g_OverlayHandler, STEAM_OVERLAY_ACTIVATED);
}

void Steam_Friends_Shutdown() { Steam_UnregisterCallback(&g_OverlayHandler); }

// Without the screenshots interface the callback is still registered, but the key is not taken
// over.
void Steam_Screenshots_Init() {
    g_ScreenshotRequested = false;
    g_ScreenshotHandler.run = ScreenshotReport;
    Steam_RegisterCallback(&g_ScreenshotHandler, STEAM_SCREENSHOT_REQUESTED);
    if (const auto* screenshots = Steam_Api<SteamScreenshotsApi>(STEAM_SCREENSHOTS)) screenshots->hookScreenshots(true);
}

void Steam_Screenshots_Shutdown() { Steam_UnregisterCallback(&g_ScreenshotHandler); }

STEAM_ON(steam_activate_overlay) {
    // The script's page number is the index here, so the order is part of the built-in's
    // behaviour.
    static const char* const kPages[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                         "Achievements"};
    // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295, which is not
    // below 6.
    const uint32_t page = static_cast<uint32_t>(QBGetInt32(args, 0));
    const SteamFriendsApi* friends = Friends();
    if (page >= 6 || friends == nullptr) {
        Builtin_SetReal(result, 0);
        return;
    }
    friends->activateOverlay(kPages[page]);
    Builtin_SetReal(result, 1);
}

// A missing utilities interface and a disabled overlay give the same 0.
STEAM_ON(steam_is_overlay_enabled) {
    const auto* utils = Steam_Api<SteamUtilsApi>(STEAM_UTILS);
    Builtin_SetReal(result, utils != nullptr && utils->overlayEnabled() ? 1 : 0);
}
STEAM_ON(steam_is_overlay_activated) { Builtin_SetReal(result, g_OverlayActive ? 1 : 0); }

// Answers 1 whether or not the friends interface was there, so the result does not tell that a
// page opened.
STEAM_ON(steam_activate_overlay_browser) {
    if (const SteamFriendsApi* friends = Friends()) friends->activateOverlayToWebPage(QBGetString(args, 0));
    Builtin_SetReal(result, 1);
}
STEAM_ON(steam_activate_overlay_user) {
    if (const SteamFriendsApi* friends = Friends())
        friends->activateOverlayToUser(QBGetString(args, 0), uint64_t(QBGetInt64(args, 1)));
    Builtin_SetReal(result, 1);
}
STEAM_ON(steam_activate_overlay_store) {
    if (const SteamFriendsApi* friends = Friends()) friends->activateOverlayToStore(QBGetUint32(args, 0), 0);
    Builtin_SetReal(result, 1);
}

// A name still to be fetched gets an id and no event; a known one its event at once.
STEAM_ON(steam_get_user_persona_name) {
    const SteamFriendsApi* friends = Friends();
    const uint64_t user = uint64_t(QBGetInt64(args, 0));
    if (friends == nullptr || friends->requestUserInformation(user, true)) {
        Builtin_SetReal(result, Steam_NextRequestId());
        return;
    }
    const char* name = friends->friendPersonaName(user);
    // One id goes both into the event map and back to the script, which can so match the event to
    // its call.
    const int32_t id = Steam_NextRequestId();
    const int32_t map = DsMapCreateDirect();
    DsMapAddStringDirect(map, "event_type", "user_persona_name");
    DsMapAddRealDirect(map, "id", id);
    DsMapAddStringDirect(map, "persona_name", name != nullptr ? name : "");
    DsMapAddInt64Direct(map, "steamid", int64_t(user));
    PostAsyncMapEvent(map, kSteamAsyncEvent);
    Builtin_SetReal(result, id);
}

// Reading consumes the request: a second query in a row answers 0 until the key is pressed again.
STEAM_ON(steam_is_screenshot_requested) {
    Builtin_SetReal(result, g_ScreenshotRequested ? 1 : 0);
    g_ScreenshotRequested = false;
}

STEAM_ON(steam_send_screenshot) {
    const char* name = QBGetString(args, 0);
    char mapped[1024] = "";
    // The save area is tried first, so a saved file hides a bundled one of the same name. The path
    // is mapped only after the file is known to exist there.
    const bool found = (SaveFile_Exists(name) && SaveFile_MapPath(mapped, sizeof mapped, name)) ||
                       (BundleFile_Exists(name) && BundleFile_MapPath(mapped, sizeof mapped, name));
    const auto* screenshots = Steam_Api<SteamScreenshotsApi>(STEAM_SCREENSHOTS);
    // A file in neither area and an absent interface both end here with -1.
    if (!found || screenshots == nullptr) {
        dbg_csol->Output("steam_send_screenshot: failed to find file %s\n", name != nullptr ? name : "");
        Builtin_SetReal(result, -1);
        return;
    }
    Builtin_SetReal(result,
                    screenshots->addScreenshotToLibrary(mapped, nullptr, QBGetInt32(args, 1), QBGetInt32(args, 2)));
}

// Null text becomes an empty string, the same answer the built-in gives while Steam is off.
STEAM_ON(steam_current_game_language) {
    const auto* apps = Steam_Api<SteamAppsApi>(STEAM_APPS);
    const char* text = apps != nullptr ? apps->currentGameLanguage() : nullptr;
    TypedValue_SetString(result, text != nullptr ? text : "");
}
STEAM_ON(steam_available_languages) {
    const auto* apps = Steam_Api<SteamAppsApi>(STEAM_APPS);
    const char* text = apps != nullptr ? apps->availableGameLanguages() : nullptr;
    TypedValue_SetString(result, text != nullptr ? text : "");
}
