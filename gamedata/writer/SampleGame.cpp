/*
 * Builds one fixed game description in memory, along with the small images, vector shape, audio
 * bytes and shader sources it needs. SampleGame fills a GameData section by section, and the
 * sections refer to each other by position or by number. The order of the sprite, object and room
 * lists must therefore match the enums in namespace sample, and code ids must stay distinct across
 * scripts, events and rooms. Audio is added before the sound that stores its index, and a sprite's
 * frames are set before its masks are derived.
 */
#include "gamedata/writer/SampleGame.h"

#include "gamedata/writer/ContainerWriter.h"

namespace gamedata {

// Takes the colour as 0xRRGGBBAA, red in the top byte. Border pixels keep their red, green and
// blue and lose only alpha. An 8x8 image is thus opaque for x and y from 1 to 6, and an image two
// pixels wide or high is all border.
Image MakeTestImage(int32_t width, int32_t height, uint32_t rgba) {
    Image img;
    img.width = width;
    img.height = height;
    img.rgba.resize(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            uint8_t* p = &img.rgba[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(rgba >> 24);
            p[1] = uint8_t(rgba >> 16);
            p[2] = uint8_t(rgba >> 8);
            p[3] = border ? 0 : uint8_t(rgba);
        }
    return img;
}

// Builds one shape with a single solid fill and one mesh, then one frame with one object that
// shows it. Shape, frame and object share the same bounds. A 64x48 rectangle has coordinates up to
// 1280 and 960.
VectorData VectorRectangle(float width, float height, uint32_t colour) {
    const float w = width * 20, h = height * 20;  // twentieths of a pixel
    VectorData d;
    VectorItem shape;
    shape.type = 1;
    shape.id = 1;
    VectorStyleGroup group;
    VectorFill fill;
    fill.type = 1;
    fill.colour = colour;
    group.fills.push_back(fill);
    VectorMesh mesh;
    mesh.fillIndex = 0;
    // Four x, y corners in order round the rectangle; the two triangles share the diagonal between
    // corners 0 and 2.
    mesh.fillVertices = {0, 0, w, 0, w, h, 0, h};
    mesh.fillTriangles = {0, 1, 2, 2, 3, 0};
    group.meshes.push_back(mesh);
    shape.groups.push_back(group);
    d.items.push_back(shape);
    // The order is left, right, top, bottom, not two corner points.
    d.bounds = {0, w, 0, h};
    VectorFrame frame;
    frame.bounds = d.bounds;
    VectorObject object;
    object.item = 0;
    object.bounds = d.bounds;
    frame.objects.push_back(object);
    d.frames.push_back(frame);
    return d;
}

namespace {

std::vector<uint8_t> FakeWave() {
    std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // The 12 header bytes and these 33 make 45, which is not a multiple of four, so a writer has
    // to pad after them. The values run 0, 7, 14 up to 224 without wrapping.
    for (int i = 0; i < 33; ++i) wave.push_back(uint8_t(i * 7));  // odd length: records stay aligned
    return wave;
}

// The two outputs must keep the names and types of the fragment shader's inputs, or the program
// will not link. The three inputs are listed again in grey.attributes.
const char* kVertexShader =
    "#version 330 core\n"
    "in vec3 in_Position;\nin vec4 in_Colour;\nin vec2 in_TextureCoord;\n"
    "uniform mat4 ks_Matrices[5];\n"
    "out vec4 v_Colour;\nout vec2 v_Tex;\n"
    "void main() {\n"
    "    gl_Position = ks_Matrices[4] * vec4(in_Position, 1.0);\n"
    "    v_Colour = in_Colour;\n    v_Tex = in_TextureCoord;\n}\n";

// The weights add up to 1, so white stays white and grey cannot leave the range 0 to 1. Alpha
// comes from the texture unchanged before the vertex colour is applied.
const char* kFragmentShader =
    "#version 330 core\n"
    "in vec4 v_Colour;\nin vec2 v_Tex;\n"
    "uniform sampler2D ks_BaseTexture;\n"
    "out vec4 fragColour;\n"
    "void main() {\n"
    "    float grey = dot(texture(ks_BaseTexture, v_Tex).rgb, vec3(0.299, 0.587, 0.114));\n"
    "    fragColour = vec4(vec3(grey), texture(ks_BaseTexture, v_Tex).a) * v_Colour;\n}\n";

}  // namespace

GameData SampleGame() {
    using namespace sample;
    GameData g;

    Header& h = g.header;
    h.fileName = "sample";
    h.configName = "Default";
    h.gameName = "sample";
    h.displayName = "Sample Game";
    h.gameId = 4242;
    h.guid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // These two equal the highest instance and tile ids used in the rooms below; raise them when
    // adding an instance or a tile.
    h.lastInstanceId = 100004;
    h.lastTileId = 10000001;
    h.minorVersion = 2;
    h.windowWidth = 320;
    h.windowHeight = 240;
    h.functionClasses = 0x4;
    h.roomOrder = {rm_title, rm_play};

    g.options.flags = 0x10 | 0x4 | (1u << 26);  // show cursor, audio engine, spatial index
    g.options.windowColour = 0x202020;
    g.options.constants = {{"VersionMajor", "2"}, {"VersionMinor", "5"}};

    // Names and texts pair up by position: "title" is "Sample" and "start" is "Press a key".
    g.languages.entries = {"title", "start"};
    g.languages.languages = {{"English", "en", {"Sample", "Press a key"}}};

    ExtensionPackage ext;
    ext.folder = "sample_ext";
    ext.name = "SampleExtension";
    ExtensionFile file;
    file.fileName = "sample_ext.dll";
    file.initFunction = "ext_init";
    file.finalFunction = "ext_final";
    file.kind = 4;
    // The initialisation and finalisation names must be functions of the package (or scripts).
    file.functions = {{"ext_hello", 1, 12, 2, "ext_hello", {2, 1}},
                      {"ext_bye", 2, 12, 1, "ext_bye", {}},
                      {"ext_init", 3, 12, 2, "ext_init", {}},
                      {"ext_final", 4, 12, 2, "ext_final", {}}};
    // The nullopt is an empty slot, which a writer must handle in its place; the backgrounds and
    // scripts below contain one as well.
    ext.files = {file, std::nullopt};
    g.extensions = {ext};

    int32_t wave = AddAudio(g, FakeWave());
    Sound click;
    click.name = "snd_click";
    click.fileName = "click.wav";
    click.volume = 0.75f;
    // Only the click refers to the audio data; the music names a file and leaves audioIndex at its
    // default.
    click.audioIndex = wave;
    Sound music;
    music.name = "mus_theme";
    music.kind = 100;
    music.extension = ".ogg";
    music.fileName = "theme.ogg";
    g.sounds = {click, music};

    Sprite ball;
    ball.name = "spr_ball";
    ball.width = ball.height = 8;
    ball.originX = ball.originY = 4;
    // The bounds are inclusive and cover just the opaque middle that MakeTestImage leaves in an
    // 8x8 image.
    ball.bboxLeft = ball.bboxTop = 1;
    ball.bboxRight = ball.bboxBottom = 6;
    ball.precise = true;
    ball.frames = {MakeTestImage(8, 8, 0xFF0000FF), MakeTestImage(8, 8, 0x00FF00FF)};
    // The masks are derived from the sprite as it stands, so this must follow the assignment of
    // the frames and the size.
    ball.masks = MasksFromAlpha(ball);
    Sprite wall;
    wall.name = "spr_wall";
    wall.width = 16;
    wall.height = 12;
    // Inclusive edges again: 15 and 11 cover all of the 16x12 image, transparent border included.
    wall.bboxRight = 15;
    wall.bboxBottom = 11;
    wall.bboxMode = 1;
    wall.frames = {MakeTestImage(16, 12, 0x808080FF)};
    Sprite backdrop;
    backdrop.name = "spr_backdrop";
    backdrop.width = 64;
    backdrop.height = 48;
    backdrop.bboxRight = 63;
    backdrop.bboxBottom = 47;
    backdrop.extended = true;
    backdrop.kind = 1;
    backdrop.vector = VectorRectangle(64, 48, 0xFFFFFFFF);
    // The order must match the Sprites enum, because objects refer to sprites by index.
    g.sprites = {ball, wall, backdrop};

    Background sky;
    sky.name = "bg_sky";
    sky.image = MakeTestImage(32, 16, 0x3080FFFF);
    g.backgrounds = {sky, std::nullopt};

    Path path;
    path.name = "path_drop";
    path.kind = 1;
    path.closed = false;
    path.points = {{0, 0, 100}, {64, 32, 50}, {128, 0, 100}};
    g.paths = {path};

    // The empty third slot keeps scr_end at index 3, the same as its code id. Code 4 is then taken
    // by the global initialisation below.
    g.scripts = {Script{"scr_start", 0}, Script{"scr_score", 1}, std::nullopt, Script{"scr_end", 3}};
    g.globalInitCode = {4};

    Shader grey;
    grey.name = "sh_grey";
    grey.sources[Shader::GlslVertex] = kVertexShader;
    grey.sources[Shader::GlslFragment] = kFragmentShader;
    // Same names and order as the inputs declared in kVertexShader.
    grey.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    g.shaders = {grey};

    Font font;
    font.name = "fnt_main";
    font.family = "Sample Sans";
    font.size = 10;
    font.bold = true;
    font.antiAlias = 2;
    font.firstChar = 32;
    font.lastChar = 127;
    font.image = MakeTestImage(24, 10, 0xFFFFFFFF);
    // The glyphs lie side by side in the font image: 0 + 4 = 4, 4 + 8 = 12, and 12 + 8 = 20 stays
    // within its width of 24. A and V list each other with -1, so the pair is covered in both
    // orders.
    font.glyphs = {{' ', 0, 0, 4, 10, 4, 0, {}},
                   {'A', 4, 0, 8, 10, 9, 0, {{'V', -1}}},
                   {'V', 12, 0, 8, 10, 9, 1, {{'A', -1}}}};
    g.fonts = {font};

    Timeline tl;
    tl.name = "tl_intro";
    tl.moments = {{0, 20}, {30, 21}, {90, 22}};
    g.timelines = {tl};

    // Code ids: scripts 0-4, then event handlers 5-13, then creation code 14-15.
    g.objects.resize(ObjectCount);
    Object controller;
    controller.name = "obj_controller";
    controller.visible = false;
    controller.persistent = true;
    // The array index selects the kind of event; each pair holds the number within that kind and
    // the code id.
    controller.events[0] = {{0, 5}};
    controller.events[7] = {{2, 6}, {4, 7}};  // game start, room start
    g.objects[obj_controller] = controller;
    Object piece;
    piece.name = "obj_piece";
    piece.events[0] = {{0, 8}};
    piece.events[3] = {{0, 9}};
    g.objects[obj_piece] = piece;
    Object ball_;
    ball_.name = "obj_ball";
    ball_.sprite = spr_ball;
    ball_.parent = obj_piece;
    ball_.depth = -10;
    ball_.events[2] = {{0, 10}};
    // For this kind the first number is an object index, here the wall, so it changes if the
    // Objects enum is reordered.
    ball_.events[4] = {{obj_wall, 11}};
    ball_.events[8] = {{0, 12}};
    ball_.usesPhysics = true;
    ball_.collisionShape = 0;
    ball_.points = {{0, 0}, {8, 0}, {8, 8}};
    g.objects[obj_ball] = ball_;
    Object wall_;
    wall_.name = "obj_wall";
    wall_.sprite = spr_wall;
    wall_.solid = true;
    // The wall shares its parent with the ball, so obj_piece has two children with different
    // events of their own.
    wall_.parent = obj_piece;
    wall_.events[5] = {{37, 13}};
    g.objects[obj_wall] = wall_;

    Room title;
    title.name = "rm_title";
    title.caption = "Sample";
    title.width = 320;
    title.height = 240;
    title.colour = 0x402010;
    title.flags = 1;
    title.views[0].visible = true;
    title.views[0].viewWidth = title.views[0].portWidth = 320;
    title.views[0].viewHeight = title.views[0].portHeight = 240;
    // Instance ids carry on from one room to the next, 100001 here and 100002 to 100004 in
    // rm_play. The 14 is creation code, where the instances of rm_play have -1.
    title.instances = {{16, 16, obj_controller, 100001, 14, 1.0f, 1.0f, 0xFFFFFFFF, 0.0f}};
    Room play;
    play.name = "rm_play";
    play.caption = "Play";
    play.width = 640;
    play.height = 480;
    play.speed = 60;
    play.creationCode = 15;
    play.backgrounds[0].visible = true;
    play.backgrounds[0].index = 0;
    play.backgrounds[0].stretch = true;
    // The ball has scale, colour and angle that differ from the plain values of the walls, so a
    // writer that drops or swaps these fields gives a visibly different result.
    play.instances = {{32, 32, obj_ball, 100002, -1, 2.0f, 2.0f, 0x80FF0000, 45.0f},
                      {64, 96, obj_wall, 100003, -1, 1.0f, 1.0f, 0xFFFFFFFF, 0.0f},
                      {96, 96, obj_wall, 100004, -1, 1.0f, 1.0f, 0xFFFFFFFF, 0.0f}};
    // 32 by 16 is the full size of bg_sky, and the id matches header.lastTileId.
    play.tiles = {{0, 448, 0, 0, 0, 32, 16, 1000, 10000001, 1.0f, 1.0f, 0xFFFFFFFF}};
    // Must follow the Rooms enum, since header.roomOrder holds these indices.
    g.rooms = {title, play};

    g.strings = {"sample", "Hello, world", ""};
    return g;
}

}  // namespace gamedata
