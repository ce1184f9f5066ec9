// The texture handles a game takes from its assets, used by the real runner: a
// sprite's and a surface's texture (the pointer values sprite_get_texture and
// surface_get_texture answer) drawn through vertex buffers and a shader's
// second sampler stage into a surface saved as a PNG, their texel sizes, and
// the screen pixels read back after a clear.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "support/Golden.h"
#include "support/TestShaders.h"

namespace {

// Bytecode pieces: a built-in called with its arguments (pushed last first), values and locals.
std::string TxCall(const char* name, std::initializer_list<std::string> arguments) {
    std::vector<std::string> list(arguments);
    std::string code;
    for (auto it = list.rbegin(); it != list.rend(); ++it) code += *it;
    return code + "call " + name + " " + std::to_string(list.size()) + "\n";
}
std::string TxReal(double value) { return "push.d " + std::to_string(value) + "\nconv.d.v\n"; }
std::string TxLocal(int n) { return "push.v " + std::to_string(n) + "\n"; }
std::string TxString(int n) { return "push.s " + std::to_string(n) + "\nconv.s.v\n"; }
std::string TxSet(int n) { return "pop.v.v " + std::to_string(n) + "\n"; }
const std::string kTxDrop = "popz.v\n";
std::string TxShow(const std::string& value) {
    return TxCall("show_debug_message", {TxCall("string", {value})}) + kTxDrop;
}

// A 32 x 32 quad at x as two triangles, texture coordinates 0 to 1, white.
std::string TxQuad(int buffer, int format, double x) {
    std::string code = TxCall("vertex_begin", {TxLocal(buffer), TxLocal(format)}) + kTxDrop;
    const double corners[6][4] = {{0, 0, 0, 0}, {32, 0, 1, 0},  {32, 32, 1, 1},
                                  {0, 0, 0, 0}, {32, 32, 1, 1}, {0, 32, 0, 1}};
    for (const auto& c : corners) {
        code += TxCall("vertex_position", {TxLocal(buffer), TxReal(x + c[0]), TxReal(c[1])}) + kTxDrop;
        code += TxCall("vertex_colour", {TxLocal(buffer), TxReal(0xFFFFFF), TxReal(1)}) + kTxDrop;
        code += TxCall("vertex_texcoord", {TxLocal(buffer), TxReal(c[2]), TxReal(c[3])}) + kTxDrop;
    }
    return code + TxCall("vertex_end", {TxLocal(buffer)}) + kTxDrop;
}

const char* kTxVertex = test_shaders::kPassThroughVertex;
// Half the submitted texture and half the one on the second stage.
const char* kTxMixFragment =
    "#version 330 core\n"
    "in vec4 v_Colour;\n"
    "in vec2 v_TexCoord;\n"
    "uniform sampler2D ks_BaseTexture;\n"
    "uniform sampler2D gm_Second;\n"
    "out vec4 fragColour;\n"
    "void main() {\n"
    "    vec3 mixed = texture(ks_BaseTexture, v_TexCoord).rgb * 0.5 + texture(gm_Second, v_TexCoord).rgb * 0.5;\n"
    "    fragColour = vec4(mixed, 1.0) * v_Colour;\n"
    "}\n";

// An 8 x 8 sprite of four quarters: red, green above; blue, white below.
gamedata::Sprite QuarteredSprite() {
    gamedata::Sprite sprite;
    sprite.name = "spr_quarters";
    sprite.width = sprite.height = 8;
    sprite.bboxRight = sprite.bboxBottom = 7;
    gamedata::Image image{8, 8, std::vector<uint8_t>(8 * 8 * 4)};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t colours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};  // 0xAABBGGRR: bytes R, G, B, A
            const uint32_t c = colours[(y >= 4) * 2 + (x >= 4)];
            uint8_t* p = &image.rgba[size_t(y * 8 + x) * 4];
            p[0] = c & 0xFF, p[1] = c >> 8 & 0xFF, p[2] = c >> 16 & 0xFF, p[3] = c >> 24;
        }
    sprite.frames.push_back(image);
    sprite.masks = gamedata::MasksFromAlpha(sprite);
    return sprite;
}

// Locals of the Draw event.
enum TxLocalSlot {
    kSurface,
    kTarget,
    kFormat,
    kLeft,
    kMiddle,
    kRight,
    kSpriteTexture,
    kSurfaceTexture,
    kStage,
    kTxLocals
};

gamedata::GameData TextureGame() {
    gamedata::GameData game = e2e::NamedGame("e2etextures", "Texture handles");
    game.strings = {"shot.png", "gm_Second"};
    game.sprites.push_back(QuarteredSprite());
    gamedata::Shader shader;
    shader.name = "sh_mix";
    shader.sources[gamedata::Shader::GlslVertex] = std::string(kTxVertex);
    shader.sources[gamedata::Shader::GlslFragment] = std::string(kTxMixFragment);
    shader.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    game.shaders.push_back(shader);

    // The Draw event, once: a 32 x 32 surface cleared to yellow; three quads on a 96 x 32 target
    // surface: the sprite's texture, the surface's texture, and the sprite's mixed with the surface's
    // on the shader's second stage; the target saved; the texel sizes shown; then the screen cleared
    // and read back, and the game ends.
    std::string code;
    code += TxCall("surface_create", {TxReal(32), TxReal(32)}) + TxSet(kSurface);
    code += TxCall("surface_set_target", {TxLocal(kSurface)}) + kTxDrop;
    code += TxCall("draw_clear", {TxReal(0x00FFFF)}) + kTxDrop;
    code += TxCall("surface_reset_target", {}) + kTxDrop;
    code += TxCall("surface_create", {TxReal(96), TxReal(32)}) + TxSet(kTarget);
    code += TxCall("vertex_format_begin", {}) + kTxDrop;
    code += TxCall("vertex_format_add_position", {}) + kTxDrop;
    code += TxCall("vertex_format_add_colour", {}) + kTxDrop;
    code += TxCall("vertex_format_add_textcoord", {}) + kTxDrop;
    code += TxCall("vertex_format_end", {}) + TxSet(kFormat);
    for (int b : {kLeft, kMiddle, kRight}) code += TxCall("vertex_create_buffer", {}) + TxSet(b);
    code += TxQuad(kLeft, kFormat, 0) + TxQuad(kMiddle, kFormat, 32) + TxQuad(kRight, kFormat, 64);
    code += TxCall("sprite_get_texture", {TxReal(0), TxReal(0)}) + TxSet(kSpriteTexture);
    code += TxCall("surface_get_texture", {TxLocal(kSurface)}) + TxSet(kSurfaceTexture);
    code += TxCall("surface_set_target", {TxLocal(kTarget)}) + kTxDrop;
    code += TxCall("draw_clear", {TxReal(0)}) + kTxDrop;
    code += TxCall("vertex_submit", {TxLocal(kLeft), TxReal(4), TxLocal(kSpriteTexture)}) + kTxDrop;
    code += TxCall("vertex_submit", {TxLocal(kMiddle), TxReal(4), TxLocal(kSurfaceTexture)}) + kTxDrop;
    code += TxCall("shader_set", {TxReal(0)}) + kTxDrop;
    code += TxCall("shader_get_sampler_index", {TxReal(0), TxString(1)}) + TxSet(kStage);
    code += TxCall("texture_set_stage", {TxLocal(kStage), TxLocal(kSurfaceTexture)}) + kTxDrop;
    code += TxCall("vertex_submit", {TxLocal(kRight), TxReal(4), TxLocal(kSpriteTexture)}) + kTxDrop;
    code += TxCall("texture_set_stage", {TxLocal(kStage), TxReal(-1)}) + kTxDrop;
    code += TxCall("shader_reset", {}) + kTxDrop;
    code += TxCall("surface_reset_target", {}) + kTxDrop;
    code += TxCall("surface_save", {TxLocal(kTarget), TxString(0)}) + kTxDrop;
    code += TxShow(TxCall("texture_get_texel_width", {TxLocal(kSpriteTexture)}));
    code += TxShow(TxCall("texture_get_texel_height", {TxLocal(kSurfaceTexture)}));
    code += TxCall("draw_clear", {TxReal(0x3080F0)}) + kTxDrop;
    code += TxShow(TxCall("draw_getpixel", {TxReal(5), TxReal(5)}));
    code += TxShow(TxCall("draw_getpixel_ext", {TxReal(5), TxReal(5)}));
    code += TxShow(TxCall("surface_getpixel", {TxLocal(kSurface), TxReal(5), TxReal(5)}));
    code += TxCall("game_end", {}) + kTxDrop;
    code += "exit";

    std::map<std::string, gamedata::Function> functions;
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_textures_Draw_0", code, 0, functions));
    game.bytecode.code.back().locals = kTxLocals;
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_textures";
    object.events[8].push_back({0, 0});  // draw
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_textures");
    return game;
}

TEST(TextureHandleE2E, AssetTexturesDrawThroughVertexBuffersAndAShaderStageAndScreenPixelsReadBackAsCleared) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(TextureGame())));
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run =
        e2e::Execute("runner", "-noaudio -debugoutput \"" + debug + "\" -game \"" + folder.File("t.win") + "\"",
                     folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    const std::string messages = e2e::ReadFile(debug);
    const std::string all = run.out + run.log + messages;
    ASSERT_EQ(run.status, 0) << all;
    EXPECT_EQ(all.find("incorrect type"), std::string::npos) << all;
    // The sprite's 8 x 8 image lies on a 16 x 16 page; the surface is 32 high. The clear of 0x3080F0 reads back
    // as that colour (red in the low byte), with full alpha in the extended form, as a surface does.
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(messages), {"0.06", "0.03", "3178736", "4281368816", "65535"})) << messages;
    test_picture::Picture shot;
    ASSERT_TRUE(test_picture::ReadPicture(folder.File("data/e2etextures/shot.png"), &shot)) << all;
    test_picture::ExpectMatchesGoldenFile(
        shot, std::string(SWAPEM_SOURCE_DIR) + "/tests/e2e/golden/texture_handles.png", {4, 3});
}

}  // namespace

namespace {

// Screen pixels are read where a room position shows through the view being
// drawn: a view of the room from (100, 0), 320 x 240, shown twice as large.
TEST(ScreenPixelE2E, DrawGetpixelReadsThroughTheViewAndOutsideTheScreenGivesZero) {
    gamedata::GameData game = e2e::NamedGame("e2epixel", "Screen pixels");
    std::string code;
    code += TxCall("draw_clear", {TxReal(0)}) + kTxDrop;
    code += TxCall("draw_set_colour", {TxReal(0x3080F0)}) + kTxDrop;
    code += TxCall("draw_rectangle", {TxReal(110), TxReal(10), TxReal(130), TxReal(30), TxReal(0)}) + kTxDrop;
    code += TxShow(TxCall("draw_getpixel", {TxReal(120), TxReal(20)}));
    code += TxShow(TxCall("draw_getpixel", {TxReal(20), TxReal(20)}));
    code += TxShow(TxCall("draw_getpixel_ext", {TxReal(-5), TxReal(-5)}));
    code += TxShow(TxCall("draw_getpixel_ext", {TxReal(100000), TxReal(100000)}));
    code += TxCall("game_end", {}) + kTxDrop;
    code += "exit";
    std::map<std::string, gamedata::Function> functions;
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_pixel_Draw_0", code, 0, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_pixel";
    object.events[8].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_pixel");
    gamedata::Room& room = *game.rooms[0];
    room.flags = 1;
    room.views[0].visible = true;
    room.views[0].viewX = 100;
    room.views[0].viewWidth = 320;
    room.views[0].viewHeight = 240;
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("p.win"), gamedata::WriteContainer(game)));
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run =
        e2e::Execute("runner", "-noaudio -debugoutput \"" + debug + "\" -game \"" + folder.File("p.win") + "\"",
                     folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    const std::string messages = e2e::ReadFile(debug);
    ASSERT_EQ(run.status, 0) << run.out << run.log << messages;
    EXPECT_EQ(e2e::Lines(messages), (std::vector<std::string>{"3178736", "0", "0", "0"})) << messages;
}

}  // namespace

namespace {

// Runs `game` in the real runner with one object whose draw event runs `code` (with `locals`) in a room of
// its own; answers the run and what it said (show_debug_message lines and error reports).
struct TxDrawRun {
    e2e::Run run;
    std::string messages;
};
TxDrawRun TxRunDrawingGame(gamedata::GameData& game, const std::string& label, const std::string& code, int locals) {
    std::map<std::string, gamedata::Function> functions;
    game.bytecode.code.push_back(e2e::BytecodeEntry(("gml_Object_obj_" + label + "_Draw_0").c_str(), code, 0, functions));
    game.bytecode.code.back().locals = locals;
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_" + label;
    object.events[8].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_" + label);
    e2e::TempFolder folder;
    TxDrawRun r;
    if (!e2e::Write(folder.File("game.win"), gamedata::WriteContainer(game))) {
        r.messages = "the game could not be written";
        return r;
    }
    const std::string debug = folder.File("debug.txt");
    r.run = e2e::Execute("runner", "-noaudio -debugoutput \"" + debug + "\" -game \"" + folder.File("game.win") + "\"",
                         folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    r.messages = e2e::ReadFile(debug);
    return r;
}

// Every built-in that takes a texture takes the handles the getters answer,
// without a report: the primitives, the 3D shapes and the texture queries.
TEST(TextureHandleE2E, PrimitivesShapesAndQueriesTakeTheGettersHandles) {
    gamedata::GameData game = e2e::NamedGame("e2etexcalls", "Texture calls");
    game.sprites.push_back(QuarteredSprite());
    std::string code;
    code += TxCall("sprite_get_texture", {TxReal(0), TxReal(0)}) + TxSet(kSpriteTexture);
    code += TxCall("surface_create", {TxReal(16), TxReal(16)}) + TxSet(kSurface);
    code += TxCall("surface_get_texture", {TxLocal(kSurface)}) + TxSet(kSurfaceTexture);
    for (int t : {kSpriteTexture, kSurfaceTexture}) {
        code += TxCall("draw_primitive_begin_texture", {TxReal(4), TxLocal(t)}) + kTxDrop;
        code += TxCall("draw_vertex_texture", {TxReal(0), TxReal(0), TxReal(0), TxReal(0)}) + kTxDrop;
        code += TxCall("draw_vertex_texture", {TxReal(8), TxReal(0), TxReal(1), TxReal(0)}) + kTxDrop;
        code += TxCall("draw_vertex_texture", {TxReal(8), TxReal(8), TxReal(1), TxReal(1)}) + kTxDrop;
        code += TxCall("draw_primitive_end", {}) + kTxDrop;
        code += TxCall("d3d_primitive_begin_texture", {TxReal(4), TxLocal(t)}) + kTxDrop;
        code += TxCall("d3d_vertex_texture", {TxReal(0), TxReal(0), TxReal(0), TxReal(0), TxReal(0)}) + kTxDrop;
        code += TxCall("d3d_vertex_texture", {TxReal(8), TxReal(0), TxReal(0), TxReal(1), TxReal(0)}) + kTxDrop;
        code += TxCall("d3d_vertex_texture", {TxReal(8), TxReal(8), TxReal(0), TxReal(1), TxReal(1)}) + kTxDrop;
        code += TxCall("d3d_primitive_end", {}) + kTxDrop;
        code += TxCall("d3d_draw_block", {TxReal(0), TxReal(0), TxReal(0), TxReal(8), TxReal(8), TxReal(8),
                                          TxLocal(t), TxReal(1), TxReal(1)}) + kTxDrop;
        code += TxCall("d3d_draw_floor", {TxReal(0), TxReal(0), TxReal(0), TxReal(8), TxReal(8), TxReal(0),
                                          TxLocal(t), TxReal(1), TxReal(1)}) + kTxDrop;
        code += TxShow(TxCall("texture_get_width", {TxLocal(t)}));
        code += TxShow(TxCall("texture_exists", {TxLocal(t)}));
    }
    code += TxCall("game_end", {}) + kTxDrop;
    code += "exit";
    const TxDrawRun r = TxRunDrawingGame(game, "calls", code, kTxLocals);
    const e2e::Run& run = r.run;
    const std::string& messages = r.messages;
    ASSERT_EQ(run.status, 0) << run.out << run.log << messages;
    EXPECT_EQ(messages.find("ERROR"), std::string::npos) << messages;
    // Widths are whole pages; an entry's address is not a page id, a surface's texture is.
    EXPECT_EQ(e2e::Lines(messages), (std::vector<std::string>{"1", "0", "1", "1"})) << messages;
}

}  // namespace

namespace {

// Locals of the lifetime game's Draw event.
enum TxLifeSlot { kLifeSurface, kLifeSprite, kLifeKept, kLifeRemade, kLifeSprite3D, kLifeKept3D, kLifeLater, kLifeLocals };

// A 6 x 5 sprite cut from the surface (local kLifeSurface) into local `slot`.
std::string TxLifeSprite(int slot) {
    return TxCall("sprite_create_from_surface", {TxLocal(kLifeSurface), TxReal(0), TxReal(0), TxReal(6), TxReal(5),
                                                 TxReal(0), TxReal(0), TxReal(0), TxReal(0)}) +
           TxSet(slot);
}
std::string TxLifeUvs(const std::string& texture) { return TxShow(TxCall("texture_get_uvs", {texture})); }

// The texture handles of sprites made at run time in the real runner, across
// the ends of their frames: frames added, the sprite deleted with a 2D and a
// 3D primitive begun on it, another sprite made in its place. A kept handle
// answers the default coordinates and texel size 1 and is refused by the next
// primitive begun with it, which ends the game. Under the sanitizer preset
// the runner is built with it: no read of a freed frame may happen anywhere.
TEST(TextureHandleE2E, HandlesOfRunTimeSpritesNameNothingOnceTheirFramesAreGone) {
    gamedata::GameData game = e2e::NamedGame("e2etexlife", "Texture lifetimes");
    game.strings = {"ended"};
    std::string code;
    code += TxCall("surface_create", {TxReal(6), TxReal(5)}) + TxSet(kLifeSurface);
    code += TxCall("surface_set_target", {TxLocal(kLifeSurface)}) + kTxDrop;
    code += TxCall("draw_clear", {TxReal(0x0000FF)}) + kTxDrop;
    code += TxCall("surface_reset_target", {}) + kTxDrop;
    code += TxLifeSprite(kLifeSprite);
    code += TxCall("sprite_get_texture", {TxLocal(kLifeSprite), TxReal(0)}) + TxSet(kLifeKept);
    code += TxLifeUvs(TxLocal(kLifeKept));
    code += TxShow(TxCall("texture_get_texel_width", {TxLocal(kLifeKept)}));
    code += TxCall("sprite_add_from_surface", {TxLocal(kLifeSprite), TxLocal(kLifeSurface), TxReal(0), TxReal(0),
                                               TxReal(6), TxReal(5), TxReal(0), TxReal(0)}) + kTxDrop;
    code += TxLifeUvs(TxLocal(kLifeKept));
    code += TxShow(TxCall("texture_get_texel_width", {TxLocal(kLifeKept)}));
    // A 2D primitive begun on the remade frame, its sprite deleted before the vertices and the end.
    code += TxCall("sprite_get_texture", {TxLocal(kLifeSprite), TxReal(0)}) + TxSet(kLifeRemade);
    code += TxLifeUvs(TxLocal(kLifeRemade));
    code += TxCall("draw_primitive_begin_texture", {TxReal(4), TxLocal(kLifeRemade)}) + kTxDrop;
    code += TxCall("sprite_delete", {TxLocal(kLifeSprite)}) + kTxDrop;
    for (int i = 0; i < 3; ++i)
        code += TxCall("draw_vertex_texture", {TxReal(i * 8), TxReal(i == 2 ? 8 : 0), TxReal(i > 0), TxReal(i == 2)}) +
                kTxDrop;
    code += TxCall("draw_primitive_end", {}) + kTxDrop;
    // The same in 3D, with another sprite made between the begin and the vertices.
    code += TxLifeSprite(kLifeSprite3D);
    code += TxCall("sprite_get_texture", {TxLocal(kLifeSprite3D), TxReal(0)}) + TxSet(kLifeKept3D);
    code += TxCall("d3d_primitive_begin_texture", {TxReal(4), TxLocal(kLifeKept3D)}) + kTxDrop;
    code += TxCall("sprite_delete", {TxLocal(kLifeSprite3D)}) + kTxDrop;
    code += TxLifeSprite(kLifeLater);
    for (int i = 0; i < 3; ++i)
        code += TxCall("d3d_vertex_texture", {TxReal(i * 8), TxReal(i == 2 ? 8 : 0), TxReal(0), TxReal(i > 0),
                                              TxReal(i == 2)}) + kTxDrop;
    code += TxCall("d3d_primitive_end", {}) + kTxDrop;
    code += TxLifeUvs(TxLocal(kLifeKept3D));
    code += TxLifeUvs(TxCall("sprite_get_texture", {TxLocal(kLifeLater), TxReal(0)}));
    code += TxShow(TxString(0));
    code += TxCall("draw_primitive_begin_texture", {TxReal(4), TxLocal(kLifeKept)}) + kTxDrop;
    code += TxCall("game_end", {}) + kTxDrop;
    code += "exit";

    const TxDrawRun r = TxRunDrawingGame(game, "life", code, kLifeLocals);
    const e2e::Run& run = r.run;
    const std::string& messages = r.messages;
    const std::string all = run.out + "\n--- log\n" + run.log + "\n--- debug\n" + messages;
    // The fatal report of the last begin ends the game (the runner's way out of a fatal report is a
    // normal end); a sanitizer's report of a bad read would end it with a failure status instead.
    EXPECT_EQ(run.status, 0) << all;
    EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << all;
    const std::string live = "{ { 0,0,0.75,0.62,0,0,1,1 },  }", none = "{ { 0,0,1,1,0,0,1,1 },  }";
    EXPECT_EQ(e2e::Lines(messages.substr(0, messages.find("ERROR"))),
              (std::vector<std::string>{live, "0.12", none, "1", live, none, live, "ended"}))
        << all;
    EXPECT_NE(messages.find("Illegal texture supplied."), std::string::npos) << all;
    EXPECT_NE(messages.find("called from - draw_primitive_begin_texture"), std::string::npos) << all;
}

}  // namespace
