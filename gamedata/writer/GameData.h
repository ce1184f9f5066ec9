// Plain descriptions of everything a game data container holds.
//
// The container writer turns a GameData into a "FORM" container; the container reader turns a
// container back into a GameData (plus what it found on the way), so a fixture can be checked field
// by field. Images are 32-bit RGBA (bytes red, green, blue, alpha, rows top to bottom); the writer
// places them on texture pages itself.
//
// Conventions: a table slot holding std::nullopt is written as entry offset 0 (an empty slot); code
// ids (scripts, event handlers, moments, creation code) are rows of the compiled-code table and are
// written as given; nothing is derived behind the caller's back (the room order, instance ids and
// audio indices are what the description says). Fields that only some formats store are written
// only by those formats (see Header, Object, Options).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    bool operator==(const Image&) const = default;
};

// GEN8: the header. Which fields exist depends on the format version (the room order moves with it).
struct Header {
    uint8_t debug = 0;
    uint8_t formatVersion = 15;
    std::string fileName;
    std::string configName = "Default";
    int32_t lastInstanceId = 100000;
    int32_t lastTileId = 10000000;
    int32_t gameId = 0;
    std::array<uint8_t, 16> guid{};
    std::string gameName;
    uint32_t majorVersion = 1;
    uint32_t minorVersion = 0;
    uint32_t release = 0;
    uint32_t build = 0;
    uint32_t windowWidth = 640;   // format above 7
    uint32_t windowHeight = 480;  // format above 7
    uint32_t infoFlags = 0;       // format above 7
    std::array<uint8_t, 28> buildData{};  // format above 7
    std::string displayName;              // format above 9
    uint64_t activeTargets = 0;           // format above 10
    uint64_t functionClasses = 0;         // format 12 and above
    int32_t steamAppId = 0;               // format above 12
    uint32_t debuggerPort = 0;            // format above 13
    std::vector<int32_t> roomOrder;
    // Only with format above 13 and major version above 1: 40 uninterpreted bytes, then the game speed.
    std::array<uint8_t, 40> speedBlock{};
    float gameSpeed = 60.0f;

    bool operator==(const Header&) const = default;
};

struct Constant {
    std::string name;
    std::string value;
    bool operator==(const Constant&) const = default;
};

// OPTN in either layout. The newer layout uses the named fields; the older one is a run of 35
// words (olderValues) followed by the constants.
struct Options {
    bool newerLayout = true;
    uint32_t layoutVersion = 2;
    uint64_t flags = 0x10;  // show cursor
    uint32_t scale = 100;
    uint32_t windowColour = 0;
    uint32_t colourDepth = 0;
    uint32_t resolution = 0;
    uint32_t refreshRate = 0;
    uint32_t vsync = 0;
    uint32_t priority = 0;
    std::array<uint32_t, 2> images{};
    uint32_t loadingImage = 0;
    uint32_t loadingAlpha = 255;
    std::vector<uint32_t> olderValues;  // exactly 35 words are written in the older layout
    std::vector<Constant> constants;

    bool operator==(const Options&) const = default;
};

struct Language {
    std::string name;
    std::string region;
    std::vector<std::string> texts;  // one per entry name
    bool operator==(const Language&) const = default;
};

struct Languages {
    uint32_t unused = 0;
    std::vector<std::string> entries;
    std::vector<Language> languages;
    bool operator==(const Languages&) const = default;
};

struct ExtensionFunction {
    std::string name;
    uint32_t id = 0;
    uint32_t callType = 12;
    uint32_t returnType = 2;
    std::string externalName;
    std::vector<uint32_t> argumentTypes;
    bool operator==(const ExtensionFunction&) const = default;
};

struct ExtensionFile {
    std::string fileName;
    std::string finalFunction;
    std::string initFunction;
    uint32_t kind = 4;
    std::vector<ExtensionFunction> functions;
    bool operator==(const ExtensionFile&) const = default;
};

struct ExtensionPackage {
    std::string folder;
    std::string name;
    std::string className;
    std::vector<std::optional<ExtensionFile>> files;  // an empty slot is written as offset 0
    bool operator==(const ExtensionPackage&) const = default;
};

// SOND entry. The sound's data lives in an AUDO record (of the container for group 0, of the
// group's "audiogroup%d.dat" otherwise); audioIndex names it, -1 for none.
struct Sound {
    std::string name;
    int32_t kind = 101;  // 100 streamed, 101 plain, 102 compressed, 103 decompress on load
    std::string extension = ".wav";
    std::string fileName;
    uint32_t effects = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
    int32_t group = 0;
    int32_t audioIndex = -1;
    bool operator==(const Sound&) const = default;
};

// Vector data of a vector sprite (kind 1 of an extended sprite entry). Coordinates are in
// twentieths of a pixel; colours are the bytes red, green, blue, alpha read as a little-endian word.
struct VectorFill {
    uint32_t type = 1;         // 1 solid, 2 gradient, 3 bitmap; other types carry no words
    uint32_t colour = 0;       // solid
    uint32_t kind = 0;         // gradient kind (0 linear, 1 radial) or bitmap fill kind
    uint32_t bitmapId = 0;     // bitmap
    std::array<float, 6> matrix{1, 0, 0, 0, 1, 0};  // a, c, tx, b, d, ty (gradient and bitmap)
    std::array<uint32_t, 3> unused{};
    std::vector<std::pair<uint32_t, uint32_t>> stops;  // gradient: {ratio, colour}
    bool operator==(const VectorFill&) const = default;
};

struct VectorMesh {
    uint32_t unused = 0;
    int32_t fillIndex = -1;
    int32_t lineIndex = -1;
    std::vector<float> fillVertices;      // x, y pairs
    std::vector<uint32_t> pairs;          // two words each, not used by the reader
    std::vector<uint32_t> fillTriangles;  // three indices each
    std::vector<float> lineVertices;
    std::vector<uint32_t> lineTriangles;
    std::vector<uint32_t> fillFringeEdges;   // version 5 and above: two indices each
    std::vector<float> fillFringeNormals;    // two floats each
    std::vector<uint32_t> lineFringeEdges;   // version 6 and above
    std::vector<float> lineFringeNormals;
    bool operator==(const VectorMesh&) const = default;
};

struct VectorStyleGroup {
    std::vector<VectorFill> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorMesh> meshes;
    bool operator==(const VectorStyleGroup&) const = default;
};

struct VectorBitmap {
    uint32_t kind = 3;  // 3 PNG, 6 raw 32-bit, ...
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> a, b, c;  // the three blocks
    bool operator==(const VectorBitmap&) const = default;
};

struct VectorItem {
    uint32_t type = 1;  // 1 shape, 2 bitmap, other types carry no words
    uint32_t id = 0;
    std::array<uint32_t, 4> shapeHead{};  // shape: four words not used for drawing
    std::vector<VectorStyleGroup> groups;  // shape
    VectorBitmap bitmap;                   // bitmap
    bool operator==(const VectorItem&) const = default;
};

struct VectorObject {
    uint32_t hasItem = 1;
    uint32_t item = 0;
    int32_t depth = 1;
    int32_t clipDepth = 0;
    std::array<int32_t, 4> multiply{256, 256, 256, 256};  // red, green, blue, alpha; 256 = 1.0
    std::array<int32_t, 4> add{};
    std::array<float, 4> bounds{};  // left, right, top, bottom
    std::array<float, 6> matrix{1, 0, 0, 0, 1, 0};  // a, c, tx, b, d, ty
    std::array<uint32_t, 3> unused{};
    bool operator==(const VectorObject&) const = default;
};

struct VectorFrame {
    std::array<float, 4> bounds{};  // left, right, top, bottom
    std::vector<VectorObject> objects;
    bool operator==(const VectorFrame&) const = default;
};

struct VectorData {
    bool versionStored = true;  // the first word is negative and a version word follows
    uint32_t version = 6;       // 4 when not stored
    std::vector<uint8_t> jpegTables;
    std::vector<VectorItem> items;
    uint32_t timelineUnused = 0;
    std::array<float, 4> bounds{};  // left, right, top, bottom
    uint32_t maskWidth = 0, maskHeight = 0;
    std::vector<VectorFrame> frames;
    std::vector<std::vector<uint8_t>> masks;  // run-length bytes: (byte & 0x7F) + 1 pixels of the top bit
    bool operator==(const VectorData&) const = default;
};

// Kind 2 of an extended sprite entry.
struct SkeletonData {
    std::string json;
    std::string atlas;
    std::vector<uint8_t> texture;  // PNG bytes
    uint32_t textureWidth = 0, textureHeight = 0;
    bool operator==(const SkeletonData&) const = default;
};

struct Sprite {
    std::string name;
    int32_t width = 1;
    int32_t height = 1;
    int32_t bboxLeft = 0;
    int32_t bboxRight = 0;
    int32_t bboxBottom = 0;
    int32_t bboxTop = 0;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    int32_t bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
    bool precise = false;
    int32_t originX = 0;
    int32_t originY = 0;
    std::vector<Image> frames;  // each width x height
    // Collision masks, each width * height bytes, 1 = solid; stored packed eight pixels a byte.
    std::vector<std::vector<uint8_t>> masks;
    // Extended entry (frame count written as -1). Kind 0 keeps frames and masks (frames only with the
    // newer-layout flag, header major version above 1); kind 1 is a vector sprite; kind 2 a skeleton.
    bool extended = false;
    uint32_t extendedVersion = 1;
    uint32_t kind = 0;
    float playbackSpeed = 30.0f;  // stored only with the newer-layout flag
    VectorData vector;
    SkeletonData skeleton;
    bool operator==(const Sprite&) const = default;
};

struct Background {
    std::string name;
    bool transparent = false;
    bool smooth = false;
    bool preload = true;
    std::optional<Image> image;  // none: no texture-page entry
    // Tile-set fields of the newer layout, written when tileSet is set (read only with the
    // newer-layout flag).
    bool tileSet = false;
    uint32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0, framesPerTile = 0;
    uint64_t frameTime = 0;  // microseconds
    std::vector<uint32_t> tileIds;
    bool operator==(const Background&) const = default;
};

struct PathPoint {
    float x = 0, y = 0, speed = 100;
    bool operator==(const PathPoint&) const = default;
};

struct Path {
    std::string name;
    uint32_t kind = 0;  // 1 smooth, else straight
    bool closed = false;
    uint32_t precision = 4;
    std::vector<PathPoint> points;
    bool operator==(const Path&) const = default;
};

struct Script {
    std::string name;
    uint32_t codeIndex = 0;
    bool operator==(const Script&) const = default;
};

// SHDR record. Source slots in order: GLSL ES vertex and fragment, GLSL vertex and fragment,
// HLSL9 vertex and fragment, a fourth vertex and fragment pair; none is written as offset 0.
struct Shader {
    std::string name;
    uint32_t type = 1;
    std::array<std::optional<std::string>, 8> sources;
    std::vector<std::string> attributes;
    bool extended = true;  // bit 31 of the type word: the record ends with the extended block
    uint32_t version = 2;
    // Precompiled programs: four when version > 0, two more when version >= 2.
    std::array<std::optional<std::vector<uint8_t>>, 6> programs;
    bool operator==(const Shader&) const = default;

    enum Slot { GlslEsVertex, GlslEsFragment, GlslVertex, GlslFragment, Hlsl9Vertex, Hlsl9Fragment,
                FourthVertex, FourthFragment };
};

struct Kerning {
    uint16_t other = 0;
    int16_t amount = 0;
    bool operator==(const Kerning&) const = default;
};

struct Glyph {
    uint16_t character = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;  // rectangle inside the font's image
    int16_t advance = 0;
    int16_t offset = 0;
    std::vector<Kerning> kerning;
    bool operator==(const Glyph&) const = default;
};

struct Font {
    std::string name;
    std::string family;
    int32_t size = 12;
    bool bold = false;
    bool italic = false;
    uint16_t firstChar = 32;
    uint8_t charset = 1;
    int32_t antiAlias = -1;  // anti-alias level, -1 = not given (stored as level + 1)
    uint32_t lastChar = 127;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    std::optional<Image> image;  // the glyph image; none: no texture-page entry
    std::vector<Glyph> glyphs;   // in increasing order of character
    bool operator==(const Font&) const = default;
};

struct Moment {
    int32_t time = 0;
    int32_t codeId = -1;
    bool operator==(const Moment&) const = default;
};

struct Timeline {
    std::string name;
    std::vector<Moment> moments;  // ascending time
    bool operator==(const Timeline&) const = default;
};

// An object entry lists its handlers under twelve event types (0 create ... 10 key release, and one
// more list that is always written, normally empty).
constexpr int kEventTypeCount = 12;

struct ObjectEvent {
    int32_t number = 0;
    int32_t codeId = -1;  // the code id of the event's single action
    bool operator==(const ObjectEvent&) const = default;
};

struct PhysicsPoint {
    float x = 0, y = 0;
    bool operator==(const PhysicsPoint&) const = default;
};

struct Object {
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -100;
    int32_t mask = -1;
    // Physics block (data version above 5; friction, awake and kinematic from version 9).
    bool usesPhysics = false;
    bool sensor = false;
    int32_t collisionShape = 1;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t collisionGroup = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    std::vector<PhysicsPoint> points;
    // Handlers by event type, in the order they are listed.
    std::array<std::vector<ObjectEvent>, kEventTypeCount> events;
    bool operator==(const Object&) const = default;
};

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    int32_t x = 0, y = 0;
    bool tileH = true, tileV = true;
    int32_t hspeed = 0, vspeed = 0;
    bool stretch = false;
    bool operator==(const RoomBackground&) const = default;
};

struct RoomView {
    bool visible = false;
    int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    int32_t borderH = 32, borderV = 32;
    int32_t speedH = -1, speedV = -1;
    int32_t follow = -1;
    bool operator==(const RoomView&) const = default;
};

struct RoomInstance {
    int32_t x = 0, y = 0;
    int32_t object = 0;
    int32_t id = 0;
    int32_t creationCode = -1;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend, top byte alpha
    float rotation = 0.0f;
    bool operator==(const RoomInstance&) const = default;
};

struct RoomTile {
    int32_t x = 0, y = 0;
    int32_t background = 0;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    bool operator==(const RoomTile&) const = default;
};

struct LayerSprite {
    std::string name;
    int32_t sprite = -1;
    int32_t x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend, top byte alpha
    float animationSpeed = 1.0f;
    float frame = 0.0f;
    float rotation = 0.0f;
    bool operator==(const LayerSprite&) const = default;
};

// A room layer (rooms of record format 2 and above). The fields after `visible` belong to one type.
struct RoomLayer {
    std::string name;
    int32_t id = 0;
    int32_t type = 2;  // 1 background, 2 instances, 3 assets, 4 tiles
    int32_t depth = 0;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    bool visible = true;
    // type 1
    bool backgroundVisible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool tileH = false, tileV = false, stretch = false;
    uint32_t colour = 0xFFFFFFFF;
    float firstFrame = 0.0f;
    float animationSpeed = 0.0f;
    // type 2
    std::vector<int32_t> instances;  // instance ids
    // type 3
    std::vector<RoomTile> tiles;
    std::vector<LayerSprite> sprites;
    // type 4
    int32_t tileSet = -1;
    int32_t widthCells = 0, heightCells = 0;
    std::vector<uint32_t> tileWords;  // widthCells * heightCells, row by row
    bool operator==(const RoomLayer&) const = default;
};

struct Room {
    std::string name;
    std::string caption;
    uint32_t width = 640, height = 480;
    uint32_t speed = 30;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = true;
    int32_t creationCode = -1;
    uint16_t flags = 0;  // bit 0 views enabled, bit 1 clear views to window colour, bit 2 keep display buffer
    int16_t formatNumber = 0;
    std::array<RoomBackground, 8> backgrounds{};
    std::array<RoomView, 8> views{};
    std::vector<RoomInstance> instances;
    std::vector<RoomTile> tiles;
    bool physics = false;
    std::array<uint32_t, 4> unused{0, 0, 1024, 768};
    float gravityX = 0.0f, gravityY = 10.0f;
    float physicsScale = 0.1f;
    std::vector<RoomLayer> layers;  // written when formatNumber is 2 or more
    bool operator==(const Room&) const = default;
};

// Bytecode (CODE, VARI and FUNC). The bytecode format follows the header's format version:
// 14 or lower older, above 14 newer. A reference is a byte position inside a code entry's bytecode
// of an instruction whose next word carries the chain to the following reference.
struct CodeEntry {
    std::string name;
    std::vector<uint8_t> bytecode;
    uint16_t locals = 0;     // newer format only
    uint16_t arguments = 0;  // newer format only
    uint32_t extra = 0;      // newer format only: the word at entry offset 16
    bool operator==(const CodeEntry&) const = default;
};

struct CodeReference {
    uint32_t code = 0;    // code entry index
    uint32_t offset = 0;  // byte position inside its bytecode
    bool operator==(const CodeReference&) const = default;
};

struct Variable {
    std::string name;
    int32_t scope = -1;    // newer format: -5 global, -1 instance, others
    int32_t number = 0;    // newer format: slot number, -6 for a built-in variable
    std::vector<CodeReference> references;
    bool operator==(const Variable&) const = default;
};

struct Function {
    std::string name;
    std::vector<CodeReference> references;
    bool operator==(const Function&) const = default;
};

struct LocalName {
    uint32_t number = 0;
    std::string name;
    bool operator==(const LocalName&) const = default;
};

struct CodeLocals {
    std::string codeName;
    std::vector<LocalName> locals;
    bool operator==(const CodeLocals&) const = default;
};

struct Bytecode {
    std::vector<CodeEntry> code;
    uint32_t globalCount = 0, instanceCount = 0, localCount = 0;  // newer format VARI header
    std::vector<Variable> variables;
    std::vector<Function> functions;
    std::vector<CodeLocals> locals;  // newer format FUNC tail
    bool operator==(const Bytecode&) const = default;
};

// The debug-information file beside a game (its name with the extension ".qbdebug"): per code id
// of the CODE chunk, the source text and the line table that maps code offsets to places in it.
struct CodeDebug {
    std::optional<std::string> source;  // SCPT
    struct Line {
        uint32_t codeOffset = 0;  // byte offset in the entry's bytecode
        uint32_t textOffset = 0;  // byte offset in the source
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> lines;  // DBGI, in code order; empty: no table
    bool operator==(const CodeDebug&) const = default;
};

struct DebugFile {
    std::vector<std::optional<CodeDebug>> code;  // one per code id; std::nullopt: nothing for that id
    std::vector<std::string> instanceNames;      // INST: the names of instance creation code
    bool operator==(const DebugFile&) const = default;
};

// How texture pages are stored in TXTR.
enum class PageFormat { Png, Raw32, Raw16 };

struct RawChunk {
    std::string tag;  // four characters
    std::vector<uint8_t> body;
    bool operator==(const RawChunk&) const = default;
};

// The game's own chunk order.
inline const std::vector<std::string>& DefaultChunkOrder() {
    static const std::vector<std::string> order = {
        "GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH", "SCPT", "GLOB", "SHDR",
        "FONT", "TMLN", "OBJT", "ROOM", "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"};
    return order;
}

// The whole container. Table slots that are std::nullopt are written as entry offset 0.
struct GameData {
    Header header;
    Options options;
    Languages languages;
    std::vector<std::optional<ExtensionPackage>> extensions;
    std::vector<std::optional<Sound>> sounds;
    std::vector<std::string> audioGroups;  // AGRP names
    std::vector<std::optional<Sprite>> sprites;
    std::vector<std::optional<Background>> backgrounds;
    std::vector<std::optional<Path>> paths;
    std::vector<std::optional<Script>> scripts;
    std::vector<int32_t> globalInitCode;  // GLOB
    std::vector<std::optional<Shader>> shaders;
    std::vector<std::optional<Font>> fonts;
    std::array<uint16_t, 256> fontCharMap = DefaultFontCharMap();
    std::vector<std::optional<Timeline>> timelines;
    std::vector<std::optional<Object>> objects;
    std::vector<std::optional<Room>> rooms;
    Bytecode bytecode;  // empty: CODE, VARI and FUNC are written with size 0
    std::vector<std::string> strings;  // STRG
    std::vector<std::optional<std::vector<uint8_t>>> audio;  // AUDO records (group 0)

    PageFormat pageFormat = PageFormat::Png;
    int32_t maxPageSize = 2048;
    std::vector<std::string> chunkOrder = DefaultChunkOrder();
    std::vector<RawChunk> extraChunks;  // written where their tag appears in chunkOrder

    bool operator==(const GameData&) const = default;

    static std::array<uint16_t, 256> DefaultFontCharMap() {
        std::array<uint16_t, 256> map{};
        for (int i = 0; i < 256; ++i) map[i] = i < 128 ? uint16_t(i) : uint16_t('?');
        return map;
    }
};

}  // namespace gamedata
