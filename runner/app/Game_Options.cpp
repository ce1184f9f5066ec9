/*
 * Turns the options and languages chunks and the keys of options.ini into the global settings the
 * runner reads. Both chunk readers go through a BodyReader, whose bad flag is raised by a failed
 * read and cleared by nothing here, so many fields can be read before one test. Option_Load fills
 * a local GameOptions and installs it only after the whole chunk has been read, while
 * Language_Load fills its globals directly and empties them again on failure. The ini keys arrive
 * through a lookup function, and an absent key leaves its setting alone.
 */
#include "app/Game_OptionsRead.h"

#include <cstdlib>
#include <cstring>

#include "audio/Audio_Engine.h"
#include "core/Console.h"
#include "core/Timing.h"
#include "gfx/GPUTexture.h"
#include "gfx/GPUTexture.h"
#include "core/Container_View.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "app/Run_Step.h"


namespace {

// Bounds-checked reads over the container (or over the body alone when it
// lies outside the loaded container).
struct BodyReader {
    // The view spans the whole container when the body lies inside it, because the text offsets
    // stored in a chunk count from the container's start; `start` is then the body's own offset in
    // that view.
    SContainerView view;
    uint64_t start;
    uint32_t size;

    BodyReader(const uint8_t* body, uint32_t length) : view{g_GameDataBase, g_GameDataSize}, start(0), size(length) {
        if (!view.ChunkOffset(body, length, &start)) {
            view = SContainerView{body, length};
            start = 0;
        }
    }
    // `off` counts from the body's start. A read that would pass the body's end gives 0 and raises
    // view.bad, so a caller must test the flag before trusting a zero.
    uint32_t U32(uint32_t off) {
        // Compared by subtraction, since off + 4 could wrap for a large offset. With size 10,
        // offset 6 is accepted and offset 7 is refused.
        if (off > size || size - off < 4) {
            view.bad = true;
            return 0;
        }
        return view.U32(start + off);
    }
    const char* Text(uint32_t off) { return view.Text(U32(off)); }
    const char* OrEmpty(const char* t) { return t != nullptr ? t : ""; }
};

// Needs a non-null text. Text without leading digits gives 0, and a number outside 32 bits is
// clamped, so "9999999999" becomes 2147483647 rather than a wrapped value.
int32_t Decimal(const char* text) {
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Reads a count at `at`, then pairs of text offsets, 8 bytes a pair. The version constants are
// also kept as numbers; when a name occurs twice, the later value wins.
bool ReadConstants(BodyReader& r, uint32_t at, GameOptions& o) {
    uint32_t count = r.U32(at);
    // The bad test comes first: once the count has been read, size - at is at least 4 and the
    // subtraction can't wrap. With size 84 and `at` 60 there is room for (84 - 60 - 4) / 8 = 2
    // pairs, so a count of 3 is refused before the loop starts.
    if (r.view.bad || count > (r.size - at - 4) / 8) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = r.OrEmpty(r.Text(at + 4 + i * 8));
        const char* value = r.OrEmpty(r.Text(at + 8 + i * 8));
        o.constants.push_back({name, value});
        if (std::strcmp(name, "VersionMajor") == 0) o.versionMajor = Decimal(value);
        if (std::strcmp(name, "VersionMinor") == 0) o.versionMinor = Decimal(value);
    }
    return !r.view.bad;
}

// Copies the options that are also held in globals of their own. Both Option_Init and a successful
// Option_Load call it, so the two sets stay in step.
void ApplyRunSettings(const GameOptions& o) {
    g_AllErrorsFatal = o.allErrorsFatal;
    g_OptionInstanceSpatialIndex = o.spatialIndex;
    g_OptionFreezeOnLostFocus = o.freeze;
    // The sound chunks come after the options and are read into the table this flag names.
    g_AudioEngineFlag = o.audioEngine;
}

}  // namespace


void Option_Init() {
    g_GameOptions = GameOptions{};
    ApplyRunSettings(g_GameOptions);
}

// Reads either layout into `o`. Each failure returns before the move at the end, which leaves
// g_GameOptions and the run settings as they were.
bool Option_Load(const uint8_t* body, uint32_t size, const ChunkContext&) {
    BodyReader r(body, size);
    GameOptions o;
    uint32_t first = r.U32(0);
    if (r.view.bad) return false;
    // The top bit of the first word tells the layouts apart: set, the options are bits of a 64-bit
    // word; clear, that word is itself the first of 35 fields, full screen.
    if (first & 0x80000000u) {
        if (r.U32(4) != 2) return false;
        // The low half is at offset 8 and the high half at 12; widening before the shift keeps the
        // high half from being lost.
        uint64_t flags = r.U32(8) | (static_cast<uint64_t>(r.U32(12)) << 32);
        auto bit = [&](int n) { return ((flags >> n) & 1) != 0; };
        o.flags = flags;
        // g_InAWindow overrides the game's wish for full screen, so it must be set before this
        // chunk is read.
        o.fullScreen = bit(0) && !g_InAWindow;
        o.interpolate = bit(1);
        o.audioEngine = bit(2);
        o.noBorder = bit(3);
        o.showCursor = bit(4);
        o.sizeable = bit(5);
        o.stayOnTop = bit(6);
        o.changeDisplayMode = bit(7);
        o.noButtons = bit(8);
        o.altEnterFullScreen = bit(9);
        o.helpKey = bit(10);
        o.quitKey = bit(11);
        o.saveKey = bit(12);
        o.screenshotKey = bit(13);
        o.closeButton = bit(14);
        o.freeze = bit(15);
        o.showProgress = bit(16);
        o.loadingTransparent = bit(17);
        o.scaleProgress = bit(18);
        o.writeErrors = bit(20);
        o.allErrorsFatal = bit(21);
        o.unsetVariableOption = bit(22);
        // Takes effect only for data versions above 4, so the header's version must be known by
        // now.
        o.creationEventOrder = bit(23) && g_GameDataVersion > 4;
        o.spatialIndex = bit(26);
        o.scale = r.U32(16);
        o.windowColour = r.U32(20);
        o.colourDepth = r.U32(24);
        o.resolution = r.U32(28);
        o.refreshRate = r.U32(32);
        o.vsync = r.U32(36);
        o.priority = r.U32(40);
        o.loadingImage = r.U32(52);
        o.loadingAlpha = r.U32(56);
        // The constants follow 15 words, at offset 60. One test covers all the reads above.
        if (r.view.bad || !ReadConstants(r, 60, o)) {
            dbg_csol->Output("The options chunk is damaged (%u bytes)\n", size);
            return false;
        }
    } else {
        // The older layout gives each option a word of its own. Words 24, 25 and 30 are read but
        // not used, and the constants start after the 35 words, at offset 140.
        uint32_t v[35];
        for (uint32_t i = 0; i < 35; ++i) v[i] = r.U32(i * 4);
        if (r.view.bad) {
            dbg_csol->Output("The options chunk is damaged (%u bytes)\n", size);
            return false;
        }
        o.fullScreen = v[0] != 0 && !g_InAWindow;
        o.interpolate = v[1] != 0;
        o.audioEngine = v[2] != 0;
        o.noBorder = v[3] != 0;
        o.showCursor = v[4] != 0;
        o.scale = v[5];
        o.sizeable = v[6] != 0;
        o.stayOnTop = v[7] != 0;
        o.windowColour = v[8];
        o.changeDisplayMode = v[9] != 0;
        o.colourDepth = v[10];
        o.resolution = v[11];
        o.refreshRate = v[12];
        o.noButtons = v[13] != 0;
        o.vsync = v[14];
        o.altEnterFullScreen = v[15] != 0;
        o.helpKey = v[16] != 0;
        o.quitKey = v[17] != 0;
        o.saveKey = v[18] != 0;
        o.screenshotKey = v[19] != 0;
        o.closeButton = v[20] != 0;
        o.priority = v[21];
        o.freeze = v[22] != 0;
        o.showProgress = v[23] != 0;
        o.loadingImage = v[26];
        o.loadingTransparent = v[27] != 0;
        o.loadingAlpha = v[28];
        o.scaleProgress = v[29] != 0;
        o.writeErrors = v[31] != 0;
        o.allErrorsFatal = v[32] != 0;
        o.unsetVariableOption = v[33] != 0;
        o.creationEventOrder = v[34] != 0 && g_GameDataVersion > 4;
        if (!ReadConstants(r, 35 * 4, o)) {
            dbg_csol->Output("The options chunk is damaged (%u bytes)\n", size);
            return false;
        }
    }
    g_GameOptions = std::move(o);
    ApplyRunSettings(g_GameOptions);
    return true;
}

// Old languages are dropped first, so a failed load leaves none, with -1 as the current one. A
// chunk that declares no languages or no entries succeeds in that same state.
bool Language_Load(const uint8_t* body, uint32_t size, const ChunkContext&) {
    g_LanguageEntries.clear();
    g_Languages.clear();
    g_CurrentLanguage = -1;
    BodyReader r(body, size);
    uint32_t languages = r.U32(4);
    uint32_t entries = r.U32(8);
    if (r.view.bad) return false;
    if (languages < 1 || entries < 1) return true;
    // Each language takes 8 + 4 * entries bytes after the entry names.
    uint64_t need = 12 + 4ull * entries + static_cast<uint64_t>(languages) * (8 + 4ull * entries);
    // With 2 languages and 3 entries the chunk needs 12 + 12 + 2 * (8 + 12) = 64 bytes.
    if (need > size) {
        dbg_csol->Output("The languages chunk is damaged (%u bytes)\n", size);
        return false;
    }
    for (uint32_t e = 0; e < entries; ++e) g_LanguageEntries.push_back(r.Text(12 + e * 4));
    uint32_t at = 12 + 4 * entries;
    for (uint32_t l = 0; l < languages; ++l) {
        // Two texts head each language, followed by one text per entry in the order of
        // g_LanguageEntries, so an entry's index finds its text in every language. With 3 entries
        // the languages start at 24 and 44.
        GameLanguage language{r.Text(at), r.Text(at + 4), {}};
        for (uint32_t e = 0; e < entries; ++e) language.texts.push_back(r.Text(at + 8 + e * 4));
        g_Languages.push_back(std::move(language));
        at += 8 + 4 * entries;
    }
    if (r.view.bad) {
        g_LanguageEntries.clear();
        g_Languages.clear();
        return false;
    }
    // The first language in the chunk is current until something else chooses.
    g_CurrentLanguage = 0;
    return true;
}

void ReadWindowsOptions(IniValueLookup value, void* ini) {
    if (value == nullptr) return;
    if (const char* v = value(ini, "Windows", "CreateTexturesOnDemand"); v != nullptr)
        g_CreateTexturesOnDemand = Decimal(v) != 0;
    // The "Given" flags mark settings already chosen elsewhere; those win over the file, here and
    // for the two keys below.
    if (const char* v = value(ini, "Windows", "VertexBufferMethod"); v != nullptr && !g_VertexBufferMethodGiven) {
        int32_t method = Decimal(v);
        // A method outside 0 to 2 is ignored and the current one stays.
        if (method >= 0 && method <= 2) g_VertexBufferMethod = method;
    }
    if (const char* v = value(ini, "Windows", "AlternateSyncMethod"); v != nullptr && !g_AlternateSyncGiven) {
        g_AlternateSync = Decimal(v) != 0;
    }
    if (const char* v = value(ini, "Windows", "SleepMargin"); v != nullptr && !g_SleepMarginGiven) {
        int32_t margin = Decimal(v);
        // Negative margins become 0, so "-5" and "0" have the same effect.
        g_SleepMargin = margin < 1 ? 0 : margin;
    }
    if (const char* v = value(ini, "Windows", "CreateTexturesOnDemand"); v != nullptr)
        g_CreateTexturesOnDemand = Decimal(v) == 1;
}

void ReadOptionsIni(IniValueLookup value, void* ini) {
    if (value == nullptr) return;
    ReadWindowsOptions(value, ini);
    // Debug and Trace can only switch their modes on: a value of 0 leaves a mode that is already
    // on as it is.
    if (const char* v = value(ini, "DEFAULT", "Debug"); v != nullptr && Decimal(v) != 0) {
        g_DebugMode = true;
        g_DebugOverlayFlags = 2;
    }
    if (const char* v = value(ini, "DEFAULT", "Trace"); v != nullptr && Decimal(v) != 0) g_Trace = true;
}
