/*
 * Turns the game's tables into one GameData value and then into the files the game loads.
 * GenerateAll drives it: BuildGameData fills the value, WriteContainer serialises it, and the
 * finished fonts are then measured to lay out the language file. The Make functions each convert
 * one row or one fixed block, and rows name one another by text, which IndexOf turns into
 * positions. Those positions hold only because every list is filled in the order of its table, and
 * this stays so although fonts, sprites, backgrounds and music are made on several threads.
 */
#include "gamedata/swapem/SwapemGame.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "gamedata/swapem/Art_Painters.h"
#include "gamedata/swapem/Font_Raster.h"
#include "gamedata/swapem/Ini_Defaults.h"
#include "gamedata/swapem/Lang_Data.h"
#include "gamedata/swapem/Sound_Synth.h"
#include "gamedata/swapem/SwapemEvents.h"
#include "gamedata/swapem/SwapemTables.h"
#include "gamedata/swapem/Swapem_Shaders.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/SampleGame.h"

namespace swapem {

namespace {

// Finds a row's position by name. An empty name means "none" and gives -1, while a name that is
// not in the table throws, so a misspelt reference stops the build.
template <typename Row>
int32_t IndexOf(const std::vector<Row>& rows, const std::string& name, const char* what) {
    if (name.empty()) return -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (name == rows[i].name) return int32_t(i);
    throw std::invalid_argument(std::string("unknown ") + what + " \"" + name + "\"");
}

gamedata::Header MakeHeader() {
    gamedata::Header h;
    h.debug = 1;  // bit 0 set: debug_mode reads 0
    h.formatVersion = 15;
    h.fileName = "swapem";
    h.configName = "Default";
    h.lastInstanceId = 100009;
    h.lastTileId = 10000009;
    h.gameId = 20230;
    const char guid[] = "SwapemFrenzyData";
    // Copies the 16 letters and leaves out the terminating zero that the array also holds.
    std::copy(guid, guid + 16, h.guid.begin());
    h.gameName = kGameName;
    h.majorVersion = 1;
    h.windowWidth = uint32_t(kRoomWidth);
    h.windowHeight = uint32_t(kRoomHeight);
    // Windowed at start (the game applies its full-screen setting), script objects off; bit 4 keeps the
    // picture's shape: in a window or full screen of another shape than 16:9 the whole picture is shown
    // between black bands, which the game's own bars object paints over.
    h.infoFlags = 0x10;
    h.displayName = kDisplayName;
    h.activeTargets = 0;
    h.functionClasses = 0;  // no gamepad built-ins
    h.steamAppId = 0;
    h.debuggerPort = 0;
    // Rooms run in the order of their table, so moving a row there also moves the room in the
    // game.
    for (int32_t r = 0; r < int32_t(Rooms().size()); ++r) h.roomOrder.push_back(r);
    return h;
}

gamedata::Options MakeOptions() {
    gamedata::Options o;
    o.newerLayout = true;
    o.layoutVersion = 2;
    // Bit 2: the audio engine of sound kinds 100/101; bit 4: show the cursor; bit 9: Alt+Enter and F11
    // switch full screen. Freeze-while-inactive (bit 15) stays off so headless runs keep stepping; the
    // instance spatial index (bit 26) is off.
    o.flags = 0x4 | 0x10 | 0x200;
    o.scale = 0;
    o.windowColour = 0;
    o.loadingAlpha = 0;
    return o;
}

gamedata::Sprite MakeSprite(const SpriteRow& row) {
    gamedata::Sprite s;
    s.name = row.name;
    s.width = row.width;
    s.height = row.height;
    s.transparent = true;
    s.smooth = true;
    s.preload = true;
    s.precise = false;
    s.originX = row.originX;
    s.originY = row.originY;
    if (row.box == Box::Vector) {
        // The one vector sprite: a white rectangle; the reader takes its size from the bounds.
        s.extended = true;
        s.kind = 1;
        s.vector = gamedata::VectorRectangle(float(row.width), float(row.height), 0xFFFFFFFF);
        s.bboxMode = 0;
        s.bboxLeft = 0, s.bboxTop = 0, s.bboxRight = row.width - 1, s.bboxBottom = row.height - 1;
        return s;
    }
    s.frames = PaintSprite(row);
    switch (row.box) {
    case Box::Full:
        s.bboxMode = 1;
        // Box edges are inclusive, hence the - 1: a sprite 64 pixels wide ends at 63.
        s.bboxLeft = 0, s.bboxTop = 0, s.bboxRight = row.width - 1, s.bboxBottom = row.height - 1;
        break;
    case Box::Manual:
        s.bboxMode = 2;
        // One pair of numbers serves both axes, so a manual box is square and lies on the sprite's
        // diagonal.
        s.bboxLeft = s.bboxTop = row.boxFrom;
        s.bboxRight = s.bboxBottom = row.boxTo;
        break;
    default: {
        // Mode 0: the box of every opaque pixel of every frame.
        int32_t l = row.width, t = row.height, r = -1, b = -1;
        for (const gamedata::Image& f : s.frames)
            for (int32_t y = 0; y < f.height; ++y)
                for (int32_t x = 0; x < f.width; ++x)
                    if (f.rgba[(size_t(y) * f.width + x) * 4 + 3] != 0)
                        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        // No visible pixel in any frame: the box becomes the single pixel at 0, 0 instead of
        // staying inside out.
        if (r < 0) l = t = r = b = 0;
        s.bboxMode = 0;
        s.bboxLeft = l, s.bboxTop = t, s.bboxRight = r, s.bboxBottom = b;
    }
    }
    return s;
}

gamedata::Object MakeObject(size_t index, const std::vector<CodeRow>& code) {
    const ObjectRow& row = Objects()[index];
    gamedata::Object o;
    o.name = row.name;
    o.sprite = IndexOf(Sprites(), row.sprite, "sprite");
    o.mask = IndexOf(Sprites(), row.mask, "sprite");
    // An object without a parent is marked -100, not the -1 that IndexOf gives for an empty name,
    // so the empty case is tested first.
    o.parent = row.parent[0] ? IndexOf(Objects(), row.parent, "object") : -100;
    o.visible = true;
    o.solid = row.solid;
    o.depth = row.depth;
    o.persistent = row.persistent;
    o.usesPhysics = false;
    // `index` is the number by which code rows name their object. Events keep the order of the
    // code rows within each type.
    for (const CodeRow& c : code)
        if (c.object == int32_t(index)) o.events[size_t(c.eventType)].push_back({c.eventNumber, c.codeId});
    return o;
}

gamedata::Room MakeRoom(size_t index) {
    const RoomRow& row = Rooms()[index];
    gamedata::Room r;
    r.name = row.name;
    r.caption = "";
    r.width = uint32_t(kRoomWidth);
    r.height = uint32_t(kRoomHeight);
    r.speed = 60;
    r.persistent = false;  // Create must run again every time a room is entered
    r.colour = 0;
    r.showColour = true;
    // Rooms that ask for creation code all share the same one.
    r.creationCode = row.creationCode ? kRoomInitCreationCodeId : -1;
    r.flags = row.viewsEnabled ? 1 : 0;
    // Every slot is first set to hidden with no image; only slot 0 is then filled, and only if the
    // row names a background.
    for (auto& b : r.backgrounds) b = gamedata::RoomBackground{false, false, -1, 0, 0, false, false, 0, 0, false};
    if (row.background[0]) {
        r.backgrounds[0].visible = true;
        r.backgrounds[0].index = IndexOf(Backgrounds(), row.background, "background");
        r.backgrounds[0].tileH = r.backgrounds[0].tileV = true;
    }
    for (auto& v : r.views) v = gamedata::RoomView{false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1};
    // The first view shows the whole room at its own size. It is filled in for every room, but
    // only viewsEnabled sets the room's flag.
    r.views[0] = gamedata::RoomView{true, 0, 0, kRoomWidth, kRoomHeight, 0, 0, kRoomWidth, kRoomHeight, 0, 0, -1, -1, -1};
    gamedata::RoomInstance inst;
    inst.x = row.x;
    inst.y = row.y;
    inst.object = IndexOf(Objects(), row.object, "object");
    // Each room holds exactly one instance, so adding the room's index is enough to keep the ids
    // distinct.
    inst.id = kFirstInstanceId + int32_t(index);
    r.instances.push_back(inst);
    r.physics = false;
    return r;
}

gamedata::ExtensionPackage MakeExtension() {
    gamedata::ExtensionPackage p;
    p.folder = "swapem_ads";
    p.name = "SwapemAds";
    p.className = "";
    gamedata::ExtensionFile f;
    f.fileName = "swapem_ads.ext";
    f.kind = 4;  // no library on this platform: calls do nothing
    f.initFunction = "";
    f.finalFunction = "";
    const auto& rows = ExtensionFunctions();
    // Function ids count from 1 in table order, so a row inserted in the middle renumbers those
    // after it.
    for (size_t i = 0; i < rows.size(); ++i)
        f.functions.push_back({rows[i].name, uint32_t(i + 1), 12, rows[i].returns, rows[i].name, rows[i].arguments});
    p.files = {f};
    return p;
}

}  // namespace

// `music` receives the encoded tracks as file name and bytes, in sound order; it may be null, and
// the tracks are then made but dropped.
gamedata::GameData BuildGameData(std::vector<std::pair<std::string, std::vector<uint8_t>>>* music) {
    gamedata::GameData g;
    g.header = MakeHeader();
    g.options = MakeOptions();
    g.extensions = {MakeExtension()};

    // The slow parts run side by side; each result lands in its own slot, so the output does not
    // depend on which finishes first.
    const std::vector<std::string> texts = AllLangTexts();
    std::vector<std::future<gamedata::Font>> fonts;
    for (const FontRow& row : Fonts())
        fonts.push_back(std::async(std::launch::async, [&row, &texts] { return BuildFont(row, GlyphCharacters(row.glyphs, texts)); }));
    // Sprites: a few workers take the next unpainted sprite; each result goes to its own index.
    std::vector<gamedata::Sprite> sprites(Sprites().size());
    std::atomic<size_t> nextSprite{0};
    std::vector<std::future<void>> painters;
    // hardware_concurrency may answer 0 when the count is unknown; the clamp still gives one
    // worker, and never more than four.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned w = 0; w < workers; ++w)
        painters.push_back(std::async(std::launch::async, [&] {
            // The atomic increment gives each index to one worker only. The counter runs past the
            // end once per worker, which is what stops each loop.
            for (size_t i; (i = nextSprite++) < sprites.size();) sprites[i] = MakeSprite(Sprites()[i]);
        }));
    std::vector<std::future<gamedata::Image>> backgrounds;
    for (const BackgroundRow& row : Backgrounds())
        backgrounds.push_back(std::async(std::launch::async, [&row] { return PaintBackground(row); }));
    std::vector<std::future<std::vector<uint8_t>>> tracks;
    for (const SoundRow& row : Sounds())
        if (row.music)
            tracks.push_back(std::async(std::launch::async, [&row] {
                // The serial is a fixed base plus the row's position in the sound table: distinct
                // for each track, and the same on every build as long as the table keeps its
                // order.
                return EncodeVorbis(SynthMusic(row.name), kSampleRate, 0x5377 + int32_t(&row - Sounds().data()));
            }));

    // Sounds: effects carry their WAVE data in AUDO records, in sound order.
    for (const SoundRow& row : Sounds()) {
        gamedata::Sound s;
        s.name = row.name;
        s.kind = row.music ? 100 : 101;
        s.extension = row.music ? ".ogg" : ".wav";
        s.fileName = SoundFileName(row);
        s.volume = 1.0f;
        s.pitch = 1.0f;
        s.group = 0;
        // Effects are made here one after another, so the index each gets does not depend on
        // thread timing. Music has no record and gets -1; its bytes leave through `music` under
        // the same SoundFileName.
        s.audioIndex = row.music ? -1 : gamedata::AddAudio(g, WaveFile(SynthEffect(row.name), kSampleRate));
        g.sounds.push_back(s);
    }
    g.audioGroups = {};

    // The size is read before the push, so each script's number is its own position, starting at
    // 0.
    for (const char* name : Scripts()) g.scripts.push_back(gamedata::Script{name, uint32_t(g.scripts.size())});
    for (const ShaderRow& row : Shaders()) g.shaders.push_back(BuildShader(row));
    const std::vector<CodeRow> code = CodeRows();
    for (size_t i = 0; i < Objects().size(); ++i) g.objects.push_back(MakeObject(i, code));
    for (size_t i = 0; i < Rooms().size(); ++i) g.rooms.push_back(MakeRoom(i));

    // All painters must have finished before the loop below moves the sprites out.
    for (auto& p : painters) p.get();  // rethrows a painter's failure
    for (auto& s : sprites) g.sprites.push_back(std::move(s));
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        gamedata::Background b;
        b.name = Backgrounds()[i].name;
        b.transparent = false;
        b.smooth = true;
        b.preload = true;
        b.image = backgrounds[i].get();
        g.backgrounds.push_back(b);
    }
    for (auto& f : fonts) g.fonts.push_back(f.get());
    // Counts music rows only, as the tasks were queued, so each track meets its own row again.
    size_t t = 0;
    for (const SoundRow& row : Sounds())
        if (row.music) {
            std::vector<uint8_t> bytes = tracks[t++].get();
            if (music) music->emplace_back(SoundFileName(row), std::move(bytes));
        }
    g.maxPageSize = 2048;
    g.pageFormat = gamedata::PageFormat::Png;
    return g;
}

GeneratedData GenerateAll() {
    GeneratedData out;
    gamedata::GameData g = BuildGameData(&out.files);
    out.container = gamedata::WriteContainer(g);
    // Positions in the font table also fit g.fonts, which was filled in the same order. The
    // pointers reach into g, so it must stay alive and unchanged until the language file is made.
    LangFonts fonts{&*g.fonts[size_t(IndexOf(Fonts(), "font_info", "font"))],
                    &*g.fonts[size_t(IndexOf(Fonts(), "font_menu", "font"))]};
    std::string lang = LangDataFile(fonts);
    // The language file comes after the music in out.files, followed by the default settings and
    // statistics.
    out.files.emplace_back(kLangFileName, std::vector<uint8_t>(lang.begin(), lang.end()));
    std::string settings = IniText(SettingsDefaults()), stats = IniText(StatsDefaults());
    out.files.emplace_back(kSettingsDefaultsFile, std::vector<uint8_t>(settings.begin(), settings.end()));
    out.files.emplace_back(kStatsDefaultsFile, std::vector<uint8_t>(stats.begin(), stats.end()));
    return out;
}

}  // namespace swapem
