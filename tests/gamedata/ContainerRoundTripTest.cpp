// The writer's containers read back to exactly what was described, and their bytes sit where the
// chunk readers look for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "gamedata/writer/ContainerReader.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/SampleGame.h"

using namespace gamedata;

namespace {

// The bounds check is on the last of the four bytes, then the pointer steps back to the first, so
// a word that runs past the end throws from at() instead of being read. memcpy makes this work at
// unaligned offsets; the value comes out in the host's byte order.
uint32_t U32(const std::vector<uint8_t>& b, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, &b.at(at + 3) - 3, 4);
    return v;
}
int32_t I32(const std::vector<uint8_t>& b, uint32_t at) { return int32_t(U32(b, at)); }
// Built from single bytes, low byte first, so neither alignment nor host byte order matters. The
// shift binds tighter than the |, so bytes 0x34 0x12 give 0x1234.
uint16_t U16(const std::vector<uint8_t>& b, uint32_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

// A string reference as the runner uses it: the bytes in place, the length before them, a NUL after.
std::string StringAt(const std::vector<uint8_t>& b, uint32_t ref) {
    // References point at the first character, so the length is the word just before it.
    uint32_t len = U32(b, ref - 4);
    // EXPECT rather than ASSERT because the function returns a value. The at() also throws when
    // the NUL's position lies beyond the file, before the copy below is made.
    EXPECT_EQ(b.at(ref + len), 0) << "string at " << ref << " lacks its NUL";
    return std::string(reinterpret_cast<const char*>(&b.at(ref)), len);
}

// The pointer leads into r.chunks, so it holds as long as that ReadResult lives unchanged. A
// missing tag gives nullptr; where a tag occurs twice, the first one wins. The library has an
// overload that takes the raw bytes, which the tests below call with its namespace in front.
const ChunkInfo* FindChunk(const ReadResult& r, const std::string& tag) {
    for (const ChunkInfo& c : r.chunks)
        if (c.tag == tag) return &c;
    return nullptr;
}

// What the reader cannot know from the file: how the writer was asked to pack pages.
void ExpectSameGame(GameData expected, const ReadResult& read) {
    // An ASSERT here leaves this helper, not the test that called it, so callers carry on after a
    // failed read. The first error is fetched just when the check fails, so an empty list is not
    // touched.
    ASSERT_TRUE(read.Ok()) << read.errors.front();
    GameData got = read.game;
    // Without this the whole-object comparison at the end would fail on a setting the file does
    // not hold. The change is made to a copy, so the caller's result stays as read.
    got.maxPageSize = expected.maxPageSize;
    // The parts are compared one by one so that a failure names the part that differs, and EXPECT
    // lets several differing parts show up in one run.
    EXPECT_EQ(got.header, expected.header);
    EXPECT_EQ(got.options, expected.options);
    EXPECT_EQ(got.languages, expected.languages);
    EXPECT_EQ(got.extensions, expected.extensions);
    EXPECT_EQ(got.sounds, expected.sounds);
    EXPECT_EQ(got.audioGroups, expected.audioGroups);
    EXPECT_EQ(got.sprites, expected.sprites);
    EXPECT_EQ(got.backgrounds, expected.backgrounds);
    EXPECT_EQ(got.paths, expected.paths);
    EXPECT_EQ(got.scripts, expected.scripts);
    EXPECT_EQ(got.globalInitCode, expected.globalInitCode);
    EXPECT_EQ(got.shaders, expected.shaders);
    EXPECT_EQ(got.fonts, expected.fonts);
    EXPECT_EQ(got.fontCharMap, expected.fontCharMap);
    EXPECT_EQ(got.timelines, expected.timelines);
    EXPECT_EQ(got.objects, expected.objects);
    EXPECT_EQ(got.rooms, expected.rooms);
    EXPECT_EQ(got.bytecode, expected.bytecode);
    EXPECT_EQ(got.strings, expected.strings);
    EXPECT_EQ(got.audio, expected.audio);
    EXPECT_EQ(got.pageFormat, expected.pageFormat);
    EXPECT_EQ(got.chunkOrder, expected.chunkOrder);
    EXPECT_EQ(got.extraChunks, expected.extraChunks);
    EXPECT_TRUE(got == expected);  // nothing left out above
}

}  // namespace

// The basic round trip, followed by checks on the outer frame: the FORM header, the order of the
// chunks and their sizes. Lookup by tag in the raw bytes must agree with what the full reader
// found.
TEST(ContainerWriter, SampleGameReadsBackAsDescribed) {
    GameData game = SampleGame();
    std::vector<uint8_t> bytes = WriteContainer(game);
    ReadResult read = ReadContainer(bytes);
    ExpectSameGame(game, read);

    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "FORM");
    // The stored size leaves out the 8 bytes of the FORM tag and the size field itself: a file of
    // 1000 bytes stores 992.
    EXPECT_EQ(read.formSize, bytes.size() - 8);
    EXPECT_EQ(U32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(read.game.chunkOrder, DefaultChunkOrder());
    // A chunk with nothing in it is still written as a bare tag and a size of 0. The null check
    // has to be an ASSERT because the next line dereferences the pointer.
    for (const char* empty : {"DAFL", "CODE", "VARI", "FUNC"}) {
        ASSERT_NE(FindChunk(read, empty), nullptr);
        EXPECT_EQ(FindChunk(read, empty)->size, 0u) << empty;
    }
    // Chunks follow each other without gaps and end at the end of the file.
    uint32_t pos = 8;
    // A chunk's offset is that of its tag and its size counts the contents alone, hence the 8
    // added per step: a chunk at 8 with 140 bytes of contents puts the next one at 8 + 8 + 140 =
    // 156.
    for (const ChunkInfo& c : read.chunks) {
        EXPECT_EQ(c.offset, pos) << c.tag;
        std::optional<ChunkInfo> found = gamedata::FindChunk(bytes, c.tag);
        ASSERT_TRUE(found.has_value()) << c.tag;
        EXPECT_EQ(found->offset, c.offset);
        EXPECT_EQ(found->size, c.size);
        pos += 8 + c.size;
    }
    EXPECT_FALSE(gamedata::FindChunk(bytes, "ZZZZ").has_value());
    // In a file cut to 100 bytes the chunk is not there to be found, and the lookup must say so
    // with an empty optional.
    EXPECT_FALSE(gamedata::FindChunk(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), "AUDO").has_value());
    EXPECT_EQ(pos, bytes.size());
    // Notes are remarks that are not errors, such as a chunk the runner does not know; the plain
    // sample gives no cause for one.
    EXPECT_TRUE(read.notes.empty());
}

// Checks fixed byte offsets without going through the reader's parsed game. A round trip cannot
// show a layout mistake that writer and reader share; these numbers can. In chunks that hold a
// list, the tag, size and count take 12 bytes, so the pointer to record 0 is at offset + 12 and
// that to record 1 at offset + 16. Pointers count from the start of the file.
TEST(ContainerWriter, RecordsSitWhereTheReadersLook) {
    GameData game = SampleGame();
    std::vector<uint8_t> b = WriteContainer(game);
    ReadResult read = ReadContainer(b);
    ASSERT_TRUE(read.Ok());

    // GEN8 of format 15 with two rooms: 132 bytes of fields and count, then the two room numbers.
    const ChunkInfo* gen8 = FindChunk(read, "GEN8");
    // Start of the contents, past the tag and size; the field offsets below count from here.
    uint32_t g = gen8->offset + 8;
    EXPECT_EQ(gen8->size, 140u);
    EXPECT_EQ(b[g + 1], 15);
    EXPECT_EQ(StringAt(b, U32(b, g + 40)), "sample");
    EXPECT_EQ(StringAt(b, U32(b, g + 100)), "Sample Game");
    EXPECT_EQ(U32(b, g + 60), 320u);
    EXPECT_EQ(U32(b, g + 128), 2u);
    // The room numbers follow the count at 128: the first is at 132, the second, checked here, at
    // 136.
    EXPECT_EQ(I32(b, g + 136), 1);

    // A sprite entry: frame list at 60 pointing at 22-byte texture-page entries whose page is a TXTR index.
    const ChunkInfo* sprt = FindChunk(read, "SPRT");
    uint32_t entry = U32(b, sprt->offset + 12);
    EXPECT_EQ(StringAt(b, U32(b, entry)), "spr_ball");
    // The frame count, directly followed by one pointer per frame. What comes next therefore moves
    // with the count: with 2 frames the pointers fill 60 to 67 and the mask count lands at 68.
    EXPECT_EQ(I32(b, entry + 56), 2);
    uint32_t item = U32(b, entry + 60);
    EXPECT_EQ(U16(b, item + 4), 8);  // source width
    EXPECT_EQ(U16(b, item + 16), 8);  // bounding width
    // The page number is the last two bytes of the 22, read as a signed value; 0 is the first page
    // of TXTR.
    EXPECT_EQ(int16_t(U16(b, item + 20)), 0);
    EXPECT_EQ(I32(b, entry + 68), 2);  // two stored masks, one byte per row of 8 pixels
    EXPECT_EQ(b[entry + 72], 0x00);     // the transparent top row
    EXPECT_EQ(b[entry + 73], 0x7E);     // pixels 1..6 solid

    // An object's create handler: event type 0, number 0, the code id in the ninth word of the action.
    const ChunkInfo* objt = FindChunk(read, "OBJT");
    uint32_t obj = U32(b, objt->offset + 12);
    EXPECT_EQ(StringAt(b, U32(b, obj)), "obj_controller");
    uint32_t events = obj + 32 + 48;  // after the physics block of format 15 with no points
    // Events are nested pointer lists: a table of 12 event types, for each type a list of events,
    // and in each event its number, a count of actions and pointers to them. The path below
    // follows type 0, its single event, and that event's single action, whose ninth word starts at
    // 8 * 4 = 32.
    EXPECT_EQ(U32(b, events), 12u);
    uint32_t createList = U32(b, events + 4);
    EXPECT_EQ(U32(b, createList), 1u);
    uint32_t ev = U32(b, createList + 4);
    EXPECT_EQ(I32(b, ev), 0);
    EXPECT_EQ(U32(b, ev + 4), 1u);
    EXPECT_EQ(I32(b, U32(b, ev + 8) + 32), 5);

    // A room record: lists of exactly 8 backgrounds and 8 views, 36-byte instances.
    const ChunkInfo* room = FindChunk(read, "ROOM");
    // The pointer to record 1, as rm_play is the second room.
    uint32_t rec = U32(b, room->offset + 16);
    EXPECT_EQ(StringAt(b, U32(b, rec)), "rm_play");
    // The record holds pointers to its lists, so the inner read fetches the list's position and
    // the outer one the count at its start.
    EXPECT_EQ(U32(b, U32(b, rec + 40)), 8u);
    EXPECT_EQ(U32(b, U32(b, rec + 44)), 8u);
    uint32_t instances = U32(b, rec + 48);
    EXPECT_EQ(U32(b, instances), 3u);
    // Neighbouring pointers differ by the size of one record, which shows that the instances lie
    // back to back.
    EXPECT_EQ(U32(b, instances + 8) - U32(b, instances + 4), 36u);
    EXPECT_EQ(I32(b, U32(b, instances + 4) + 12), 100002);
    EXPECT_EQ(U32(b, U32(b, instances + 4) + 28), 0x80FF0000u);

    // FONT ends with the 256-entry character map.
    const ChunkInfo* font = FindChunk(read, "FONT");
    // The map is found from the end of the chunk, since the glyph data before it varies in length:
    // 256 entries of 2 bytes make 512. The entry for code n is at 2 * n, so 'A' (65) is at 130 and
    // 200 at 400.
    uint32_t map = font->offset + 8 + font->size - 512;
    EXPECT_EQ(U16(b, map + 2 * 'A'), 'A');
    EXPECT_EQ(U16(b, map + 2 * 200), '?');

    // STRG points at the length of each entry.
    const ChunkInfo* strg = FindChunk(read, "STRG");
    // The second pointer of the table (the count is at + 8, the pointers start at + 12). Unlike a
    // reference from another chunk, which StringAt follows to the first character, it leads to the
    // length, so the text starts 4 bytes further on.
    uint32_t s1 = U32(b, strg->offset + 8 + 8);
    EXPECT_EQ(U32(b, s1), 12u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[s1 + 4]), 12), "Hello, world");

    // TXTR: {flags, data offset} entries, PNG data; each page ends one gap (2 texels) past its
    // rightmost and lowest image.
    std::vector<int32_t> right(read.pages.size(), 0), bottom(read.pages.size(), 0);
    // Rebuilds the size each page should have from the images placed on it: if the furthest image
    // ends at texel 96, the page must be 98 wide.
    for (const TexturePageItem& it : read.items) {
        // Has to stop the test, because the page number is used as an index next. A negative
        // number turns into a huge size_t and is caught by the same comparison.
        ASSERT_LT(size_t(it.page), read.pages.size());
        right[size_t(it.page)] = std::max(right[size_t(it.page)], it.sourceX + it.sourceWidth + 2);
        bottom[size_t(it.page)] = std::max(bottom[size_t(it.page)], it.sourceY + it.sourceHeight + 2);
    }
    for (size_t p = 0; p < read.pages.size(); ++p) {
        EXPECT_EQ(read.pages[p].width, right[p]) << p;
        EXPECT_EQ(read.pages[p].height, bottom[p]) << p;
    }
    const ChunkInfo* txtr = FindChunk(read, "TXTR");
    uint32_t tex = U32(b, txtr->offset + 12);
    // The hex escape ends after 89 because P is not a hex digit, so the literal is the four bytes
    // that open a PNG.
    EXPECT_EQ(std::memcmp(&b[U32(b, tex + 4)], "\x89PNG", 4), 0);

    // Every record and string is 4-byte aligned, so readers may use them in place.
    EXPECT_EQ(entry % 4, 0u);
    EXPECT_EQ(item % 4, 0u);
    // A string's length takes 4 bytes, so aligned characters mean that the length before them is
    // aligned too.
    EXPECT_EQ(U32(b, entry) % 4, 0u);
}

// Each case alters a fresh sample, writes it, reads it back and expects the same description. A
// case must therefore also reset whatever its layout does not store, because the reader leaves
// such fields at their defaults and the comparison covers them all.
TEST(ContainerWriter, VariantsReadBack) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(GameData&);
    };
    const Case cases[] = {
        {"older options layout", [](GameData& g) {
             Options older;  // the newer layout's named fields are not stored
             older.newerLayout = false;
             older.olderValues.assign(35, 0);
             // Two slots are set apart from the zeros so that values read back one place off would
             // not compare equal.
             older.olderValues[2] = 1;
             older.olderValues[8] = 0xFFFFFF;
             older.constants = g.options.constants;
             g.options = older;
         }},
        {"format 5: no physics block", [](GameData& g) {
             g.header.formatVersion = 5;
             for (auto& o : g.objects) {
                 // Starts from a default Object and carries over name, sprite and events, so the
                 // physics fields hold what a reader finds when there is no physics block.
                 Object plain;
                 plain.name = o->name;
                 plain.sprite = o->sprite;
                 plain.events = o->events;
                 o = plain;
             }
             // Fields after the room order's place do not exist in this format.
             Header h;
             h.formatVersion = 5;
             h.fileName = g.header.fileName;
             h.configName = g.header.configName;
             h.gameId = g.header.gameId;
             h.lastInstanceId = g.header.lastInstanceId;
             h.lastTileId = g.header.lastTileId;
             // Just the first 12 elements of guid are carried over; the others stay as a default
             // Header has them, to match what comes back.
             std::copy(g.header.guid.begin(), g.header.guid.begin() + 12, h.guid.begin());
             h.roomOrder = g.header.roomOrder;
             g.header = h;
         }},
        {"format 8: friction not stored", [](GameData& g) {
             g.header.formatVersion = 8;
             Header h = g.header;
             // Clears the whole header, format number included, which is why that is set a second
             // time before three of the saved fields return.
             g.header = Header{};
             g.header.formatVersion = 8;
             g.header.gameName = h.gameName;
             g.header.windowWidth = h.windowWidth;
             g.header.roomOrder = h.roomOrder;
         }},
        {"newer major version with game speed", [](GameData& g) {
             g.header.majorVersion = 2;
             g.header.gameSpeed = 50.0f;
             g.header.speedBlock[3] = 7;
         }},
        {"RAW 32-bit pages", [](GameData& g) { g.pageFormat = PageFormat::Raw32; }},
        {"RAW 16-bit pages", [](GameData& g) {
             g.pageFormat = PageFormat::Raw16;
             // A 16-bit texel leaves 4 bits per channel, so colours are first brought to values
             // that survive the loss: 0xAB becomes 0xA * 17 = 0xAA, and 0xFF stays 0xFF. Without
             // this the pixels read back would differ from the description.
             for (auto& s : g.sprites)
                 for (Image& f : s->frames)
                     for (uint8_t& c : f.rgba) c = uint8_t((c >> 4) * 17);
             // A background slot may be empty, and a filled one may have no image.
             for (auto& bg : g.backgrounds)
                 if (bg && bg->image)
                     for (uint8_t& c : bg->image->rgba) c = uint8_t((c >> 4) * 17);
             for (auto& f : g.fonts)
                 for (uint8_t& c : f->image->rgba) c = uint8_t((c >> 4) * 17);
         }},
        {"several pages", [](GameData& g) { g.maxPageSize = 32; }},
        {"empty slots everywhere", [](GameData& g) {
             // The empty slots go at the front, in the middle and at the end of the lists. Records
             // are known by position, so a reader that dropped a slot would shift all that follow
             // it.
             g.sprites.push_back(std::nullopt);
             g.sounds.insert(g.sounds.begin(), std::nullopt);
             g.paths.push_back(std::nullopt);
             g.shaders.push_back(std::nullopt);
             g.fonts.insert(g.fonts.begin(), std::nullopt);
             g.timelines.push_back(std::nullopt);
             g.objects.push_back(std::nullopt);
             g.rooms.insert(g.rooms.begin() + 1, std::nullopt);
             g.extensions.push_back(std::nullopt);
             g.audio.push_back(std::nullopt);
         }},
        {"shader with every slot and precompiled programs", [](GameData& g) {
             Shader s;
             s.name = "sh_full";
             for (int i = 0; i < 8; ++i) s.sources[i] = "text " + std::to_string(i);
             // Replaces "text 7", so that an empty source is tested beside filled ones. Of the
             // programs, 0 and 5 are given and the rest stay absent.
             s.sources[7] = "";
             s.programs[0] = std::vector<uint8_t>{1, 2, 3};
             s.programs[5] = std::vector<uint8_t>{9};
             g.shaders.push_back(s);
             Shader plain;
             plain.name = "sh_plain";
             plain.extended = false;
             g.shaders.push_back(plain);
         }},
        {"no languages, no strings, an audio group", [](GameData& g) {
             g.languages = Languages{};
             g.strings.clear();
             g.audioGroups = {"audiogroup_default", "music"};
         }},
        {"game order without STRG keeps strings in each chunk", [](GameData& g) {
             // Erasing needs the tag to be in the order, as it is in the sample. The string list
             // must be emptied as well, since without STRG there is no place to store it.
             g.chunkOrder.erase(std::find(g.chunkOrder.begin(), g.chunkOrder.end(), "STRG"));
             g.strings.clear();
         }},
        {"newer layout: extended sprite entries and tile sets", [](GameData& g) {
             g.header.majorVersion = 2;
             // Refers into g.sprites, and the push_back further down may move the elements, so it
             // must not be used after that.
             Sprite& ball = *g.sprites[0];
             ball.extended = true;
             ball.playbackSpeed = 15.0f;
             g.sprites[2]->playbackSpeed = 60.0f;
             Sprite skeleton;
             skeleton.name = "spr_skeleton";
             skeleton.extended = true;
             skeleton.kind = 2;
             // The image bytes are no complete PNG: they have to come back exactly as given, and
             // their odd length of 7 tests the step to whatever follows them.
             skeleton.skeleton = {"{\"bones\":[]}", "page.png\nsize: 4,4\n", {0x89, 'P', 'N', 'G', 1, 2, 3}, 4, 4};
             g.sprites.push_back(skeleton);
             Background& sky = *g.backgrounds[0];
             // Tile sets need the newer layout; with the major version left as it is in the
             // sample, the writer throws.
             sky.tileSet = true;
             sky.tileWidth = 16;
             sky.tileHeight = 8;
             sky.borderX = 1;
             sky.columns = 2;
             sky.framesPerTile = 1;
             sky.frameTime = 1000000;
             sky.tileIds = {0, 1, 2, 3};
         }},
        {"extended bitmap entry without the newer layout keeps only masks", [](GameData& g) {
             Sprite& ball = *g.sprites[0];
             ball.extended = true;
             // The writer refuses frames in an extended entry unless the newer layout is on, so
             // they go and the masks stay.
             ball.frames.clear();
         }},
        {"vector data of every record kind", [](GameData& g) {
             // One sprite is added per version, each copied from the sample's vector sprite and
             // then extended, so a single file holds all three forms side by side.
             for (uint32_t version : {4u, 5u, 6u}) {
                 Sprite v = *g.sprites[2];
                 v.name = "spr_vector" + std::to_string(version);
                 VectorData& d = v.vector;
                 // Version 4 is the form that has no version number in the file.
                 d.versionStored = version != 4;
                 d.version = version;
                 d.jpegTables = {1, 2, 3, 4, 5};
                 VectorFill gradient;
                 gradient.type = 2;
                 gradient.kind = 1;
                 gradient.matrix = {0.5f, 0, 10, 0, 0.5f, 20};
                 gradient.stops = {{0, 0xFF0000FF}, {255, 0xFFFF0000}};
                 VectorFill bitmapFill;
                 bitmapFill.type = 3;
                 bitmapFill.kind = 2;
                 // The same number as the id of the bitmap item added further down.
                 bitmapFill.bitmapId = 7;
                 VectorFill none;
                 none.type = 9;
                 d.items[0].groups[0].fills.insert(d.items[0].groups[0].fills.end(), {gradient, bitmapFill, none});
                 d.items[0].groups[0].lineColours = {0xFF000000u};
                 // Refers into d.items, which grows below and may then move, so the mesh has to be
                 // finished before the first push_back.
                 VectorMesh& mesh = d.items[0].groups[0].meshes[0];
                 mesh.lineIndex = 0;
                 mesh.pairs = {1, 2};
                 mesh.lineVertices = {0, 0, 1, 1};
                 mesh.lineTriangles = {0, 1, 0};
                 // Fill fringes exist from version 5 on and line fringes from version 6. Giving
                 // them to an earlier version would ask for data it cannot store, which the writer
                 // refuses in the case of version 4.
                 if (version >= 5) {
                     mesh.fillFringeEdges = {0, 1};
                     mesh.fillFringeNormals = {0, -1};
                 }
                 if (version >= 6) {
                     mesh.lineFringeEdges = {1, 0};
                     mesh.lineFringeNormals = {1, 0};
                 }
                 VectorItem bitmap;
                 bitmap.type = 2;
                 bitmap.id = 7;
                 bitmap.bitmap = {6, 1, 1, {255, 255, 255, 255}, {}, {9}};
                 d.items.push_back(bitmap);
                 d.items.push_back(VectorItem{5, 8, {}, {}, {}});
                 d.frames.push_back(d.frames[0]);
                 // Alters the copy alone, so the two frames differ and a reader that mixed them up
                 // would be noticed.
                 d.frames[1].objects[0].clipDepth = 3;
                 d.frames[1].objects[0].add = {1, 2, 3, 4};
                 d.maskWidth = 64;
                 d.maskHeight = 48;
                 d.masks = {{0xFF, 0x7F, 0x80}};
                 g.sprites.push_back(v);
             }
         }},
        {"room layers of every type", [](GameData& g) {
             g.header.majorVersion = 2;
             Room& play = *g.rooms[1];
             // Layers are stored in rooms of this record format; in a room of format 0 the writer
             // refuses them.
             play.formatNumber = 2;
             RoomLayer background;
             background.name = "Background";
             background.id = 1;
             background.type = 1;
             background.depth = 1000;
             background.sprite = 1;
             background.stretch = true;
             background.colour = 0x80FFFFFF;
             background.animationSpeed = 15.0f;
             RoomLayer instances;
             instances.name = "Instances";
             instances.id = 2;
             instances.type = 2;
             // The layer lists instances by id; rm_play has three, starting with 100002.
             instances.instances = {100002, 100003, 100004};
             RoomLayer assets;
             assets.name = "Assets";
             assets.id = 3;
             assets.type = 3;
             assets.depth = -100;
             assets.hspeed = 1.5f;
             assets.tiles = play.tiles;
             assets.sprites = {{"graphic_1", 0, 10, 20, 2.0f, 1.0f, 0xFFFF00FF, 1.0f, 1.0f, 30.0f}};
             RoomLayer tiles;
             tiles.name = "Tiles";
             tiles.id = 4;
             tiles.type = 4;
             tiles.visible = false;
             tiles.tileSet = 0;
             tiles.widthCells = 3;
             tiles.heightCells = 2;
             // One word per cell, 3 * 2 = 6; any other number is refused. The last word has its
             // top bit set, to show that all 32 bits are kept.
             tiles.tileWords = {1, 2, 3, 4, 5, 0x80000006u};
             play.layers = {background, instances, assets, tiles};
         }},
        {"an extra chunk the runner does not know", [](GameData& g) {
             // A chunk outside the known set needs both halves: its tag in the order, which fixes
             // its place in the file, and its bytes in extraChunks. A tag without contents is
             // refused.
             g.chunkOrder.insert(g.chunkOrder.begin() + 3, "ZZZZ");
             g.extraChunks.push_back({"ZZZZ", {1, 2, 3, 4}});
         }},
    };
    for (const Case& c : cases) {
        // Failures are reported from inside ExpectSameGame, where the line is the same for every
        // case; the trace adds which case it was.
        SCOPED_TRACE(c.what);
        GameData game = SampleGame();
        c.change(game);
        std::vector<uint8_t> bytes = WriteContainer(game);
        ReadResult read = ReadContainer(bytes);
        ExpectSameGame(game, read);
        EXPECT_EQ(read.formSize + 8, bytes.size());
    }
}

// The places that use one variable or function form a chain: its record holds their count and the
// position of the first, and the low bits of each operand word give the distance to the next. The
// test covers both formats, which differ in record layout and in how many low bits hold the
// distance: 29 in format 14, 28 in format 15.
TEST(ContainerWriter, BytecodeChainsRunThroughTheOperandWords) {
    for (uint8_t format : {uint8_t(14), uint8_t(15)}) {
        SCOPED_TRACE(int(format));
        GameData game = SampleGame();
        game.header.formatVersion = format;
        // Three 8-byte instructions per entry (an opcode word with an operand word).
        std::vector<uint8_t> code(24, 0);
        // The top byte of each opcode word in low-byte-first order: bytes 3, 11 and 19.
        for (int i = 0; i < 3; ++i) code[i * 8 + 3] = 0x45;
        code[4 + 3] = 0x60;  // top bits that patching must keep
        game.bytecode.code = {{"gml_Script_a", code, uint16_t(format > 14), uint16_t(format > 14 ? 2 : 0), 0},
                              {"gml_Script_b", code, 0, 0, 0}};
        bool newer = format > 14;  // only the newer format stores counts, scopes and numbers
        game.bytecode.globalCount = newer ? 3 : 0;
        game.bytecode.localCount = newer ? 1 : 0;
        // The references lie in both code entries, so the chain has to cross from one to the
        // other. The second variable has none and tests an empty chain.
        game.bytecode.variables = {{"score", newer ? -5 : -1, 0, {{0, 0}, {1, 8}, {1, 16}}},
                                   {"unused", -1, newer ? 1 : 0, {}}};
        game.bytecode.functions = {{"show_debug_message", {{0, 8}, {0, 16}}}};
        if (format > 14) game.bytecode.locals = {{"gml_Script_a", {{0, "i"}, {1, "j"}}}};
        std::vector<uint8_t> bytes = WriteContainer(game);
        ReadResult read = ReadContainer(bytes);
        // The code is compared too, so the reader must take the distances out of the operand words
        // again and leave the 0x60 in place.
        ExpectSameGame(game, read);

        // The first reference's operand word holds the distance to the second one.
        const ChunkInfo* vari = FindChunk(read, "VARI");
        // The newer format opens the chunk with 12 bytes of counts and puts scope and number after
        // each name. The count of references is therefore at 12 instead of 4 in the record, and
        // the first position at 16 instead of 8.
        uint32_t entry = vari->offset + 8 + (format > 14 ? 12 : 0);
        uint32_t count = U32(bytes, entry + (format > 14 ? 12 : 4));
        uint32_t first = U32(bytes, entry + (format > 14 ? 16 : 8));
        EXPECT_EQ(count, 3u);
        uint32_t word = U32(bytes, first + 4);
        uint32_t mask = format > 14 ? 0x0FFFFFFFu : 0x1FFFFFFFu;
        // The distance runs from instruction to instruction, not from operand to operand, so the
        // sum lands on an opcode word, whose top byte is checked to be 0x45.
        uint32_t second = first + (word & mask);
        EXPECT_EQ(word & ~mask, 0x60000000u);
        EXPECT_EQ(U32(bytes, second) >> 24, 0x45u);
        EXPECT_NE(second, first);
    }
}

// An audio group file has the same outer frame as a game file but a single chunk, so the ordinary
// reader takes it. The FORM header fills bytes 0 to 7, the AUDO tag and size 8 to 15, the count is
// at 16 and the pointers start at 20.
TEST(ContainerWriter, AudioGroupFileHoldsOneAudoChunk) {
    std::vector<std::optional<std::vector<uint8_t>>> records = {std::vector<uint8_t>{1, 2, 3}, std::nullopt,
                                                                std::vector<uint8_t>(100, 7)};
    std::vector<uint8_t> bytes = WriteAudioGroupFile(records);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "AUDO");
    EXPECT_NE(U32(bytes, 12), 0u);
    ReadResult read = ReadContainer(bytes);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.game.chunkOrder, std::vector<std::string>{"AUDO"});
    // The records are optionals, so the missing one in the middle must come back as missing and
    // not as a record of length 0.
    EXPECT_EQ(read.game.audio, records);
    // Offsets count from the start of the file: record 0 starts right after the 3-entry table.
    EXPECT_EQ(U32(bytes, 20), 16u + 4 + 12);
}

// The preconditions of WriteContainer, one per case: a description that breaks one must throw
// std::invalid_argument rather than yield a file that reads back differently.
TEST(ContainerWriter, RefusesDescriptionsItCannotWrite) {
    struct Case {
        const char* what;
        void (*change)(GameData&);
    };
    const Case cases[] = {
        {"language texts do not match the entries", [](GameData& g) { g.languages.languages[0].texts.pop_back(); }},
        {"image larger than a page", [](GameData& g) { g.maxPageSize = 16; }},
        {"page size not a power of two", [](GameData& g) { g.maxPageSize = 100; }},
        {"images but no TPAG", [](GameData& g) {
             g.chunkOrder.erase(std::find(g.chunkOrder.begin(), g.chunkOrder.end(), "TPAG"));
         }},
        {"a frame of another size", [](GameData& g) { g.sprites[0]->frames[1] = MakeTestImage(4, 4, 0xFFFFFFFF); }},
        {"layers in a room of record format 0", [](GameData& g) { g.rooms[0]->layers.resize(1); }},
        {"tile words that do not match the cells", [](GameData& g) {
             // With the record format set right, the one thing wrong is the count: 2 * 2 cells
             // call for four words and the list is empty.
             g.rooms[0]->formatNumber = 2;
             RoomLayer l;
             l.type = 4;
             l.widthCells = 2;
             l.heightCells = 2;
             g.rooms[0]->layers = {l};
         }},
        {"a tile set without the newer layout", [](GameData& g) { g.backgrounds[0]->tileSet = true; }},
        {"a mask of another size", [](GameData& g) { g.sprites[0]->masks[0].pop_back(); }},
        {"glyphs out of order", [](GameData& g) { std::swap(g.fonts[0]->glyphs[0], g.fonts[0]->glyphs[1]); }},
        {"frames in an extended entry without the newer layout", [](GameData& g) { g.sprites[0]->extended = true; }},
        {"frames in a vector sprite", [](GameData& g) { g.sprites[2]->frames = g.sprites[0]->frames; }},
        {"an odd vertex list", [](GameData& g) { g.sprites[2]->vector.items[0].groups[0].meshes[0].fillVertices.pop_back(); }},
        {"fringes that version 4 does not store", [](GameData& g) {
             g.sprites[2]->vector.versionStored = false;
             g.sprites[2]->vector.items[0].groups[0].meshes[0].fillFringeEdges = {0, 1};
         }},
        {"a tag of five letters", [](GameData& g) { g.chunkOrder.push_back("GEN81"); }},
        {"a tag with no contents", [](GameData& g) { g.chunkOrder.push_back("ABCD"); }},
        {"bytecode names without STRG after them", [](GameData& g) {
             g.bytecode.functions = {{"f", {}}};
             g.chunkOrder.erase(std::find(g.chunkOrder.begin(), g.chunkOrder.end(), "STRG"));
         }},
        {"a reference outside its code", [](GameData& g) {
             // The code is one 8-byte instruction. A reference at 4 would have its operand word at
             // bytes 8 to 11, past the end.
             g.bytecode.code = {{"c", std::vector<uint8_t>(8, 0), 0, 0, 0}};
             g.bytecode.functions = {{"f", {{0, 4}}}};
         }},
    };
    for (const Case& c : cases) {
        // A fresh sample per case keeps the faults from adding up, so the throw comes from the one
        // change just made.
        GameData game = SampleGame();
        c.change(game);
        EXPECT_THROW(WriteContainer(game), std::invalid_argument) << c.what;
    }
}

// Given a stream, the reader also writes a listing as it goes. The test adds an empty chunk that
// the runner knows and a filled one it does not, then checks the lines for chunks and for single
// records.
TEST(ContainerDump, ListsChunksAndRecordsInFileOrder) {
    GameData game = SampleGame();
    game.chunkOrder.insert(game.chunkOrder.begin() + 1, "HELP");
    game.extraChunks.push_back({"HELP", {}});
    game.chunkOrder.push_back("ZZZZ");
    game.extraChunks.push_back({"ZZZZ", {5, 6, 7, 8}});
    std::vector<uint8_t> bytes = WriteContainer(game);
    std::ostringstream dump;
    ReadResult read = ReadContainer(bytes, &dump);
    ASSERT_TRUE(read.Ok());
    std::string text = dump.str();
    size_t last = 0;
    for (const ChunkInfo& c : read.chunks) {
        std::string line = "\n" + c.tag + " at ";
        // Searching on from the previous match is what proves the order: a chunk listed too early
        // is not found. The newline in front ties the tag to the start of a line, so the same
        // letters inside a name do not count.
        size_t at = text.find(line, last);
        ASSERT_NE(at, std::string::npos) << c.tag;
        EXPECT_NE(text.find(" size " + std::to_string(c.size) + "\n", at), std::string::npos);
        last = at;
    }
    // These texts come from the sample's own names, numbers and page size, so a change to
    // SampleGame may call for a change here.
    for (const char* record : {"sprite 0 at ", "\"spr_wall\"", "room 1 at ", "\"rm_play\"", "instance 100002 object 2",
                               "event 4:3 code 11", "moment 30 code 21", "glyph 65", "texture 0 at ", "PNG 98x18",
                               "audio 0 at ", "constant 1 \"VersionMinor\" = \"5\"", "function 0 at "})
        EXPECT_NE(text.find(record), std::string::npos) << record;
    ASSERT_EQ(read.notes.size(), 1u);  // HELP is known to the runner, ZZZZ is not
    EXPECT_NE(read.notes[0].find("ZZZZ"), std::string::npos);
}
