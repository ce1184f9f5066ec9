// Shaders read from a writer-made SHDR chunk, compiled on the real device:
// their uniforms and samplers, a tinting shader's picture against a stored
// one, the request and commit that flush only on a change, and the reports of
// shaders that cannot be used.
#include <cstring>
#include <string>
#include <vector>

#include "draw/DrawWorld.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gfx/Function_Light.h"
#include "gfx/Function_Shader.h"
#include "gfx/Light_State.h"
#include "gfx/Shader_Main.h"
#include "gfx/TextureHandle.h"
#include "gfx/VertexBuffer_Main.h"
#include "gfx/VertexFormat_Main.h"
#include "support/BuiltinLookup.h"
#include "support/TestShaders.h"

namespace {

// Shared by the shaders here except sh_broken_vertex, so when sh_broken fails the fault can only
// lie in its fragment stage.
const char* kVertex = test_shaders::kPassThroughVertex;

// The texel times the vertex colour times _tint (cross-compiled names carry an underscore).
const char* kTintFragment =
    "#version 330 core\n"
    "in vec4 v_Colour;\n"
    "in vec2 v_TexCoord;\n"
    "uniform sampler2D ks_BaseTexture;\n"
    "uniform sampler2D gm_Extra;\n"
    "uniform vec4 _tint;\n"
    "uniform float weights[3];\n"
    "out vec4 fragColour;\n"
    "void main() {\n"
    "    vec4 extra = texture(gm_Extra, v_TexCoord) * weights[0] * weights[1] * weights[2];\n"
    "    fragColour = texture(ks_BaseTexture, v_TexCoord) * v_Colour * _tint + extra;\n"
    "}\n";

// The undeclared name is chosen to be searchable: the tests look for it in errorText and in the
// fatal report to prove that the driver's own log is passed on.
const char* kBrokenFragment =
    "#version 330 core\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = undeclared_thing; }\n";

// A null source leaves that stage out of the map altogether instead of storing an empty string;
// sh_no_fragment relies on this to be a shader with a missing stage.
gamedata::Shader MakeShader(const std::string& name, const char* vertex, const char* fragment) {
    gamedata::Shader s;
    s.name = name;
    using S = gamedata::Shader;
    if (vertex) s.sources[S::GlslVertex] = std::string(vertex);
    if (fragment) s.sources[S::GlslFragment] = std::string(fragment);
    s.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return s;
}

// The container's chunk of a tag: its body and size.
bool FindChunk(const std::vector<uint8_t>& bytes, const char* tag, const uint8_t** body, uint32_t* size) {
    // The walk skips the container's own 8-byte header. Each chunk is then a 4-byte tag, a 4-byte
    // length and the body, and the loop condition keeps both header fields inside the vector
    // before they are read.
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, tag, 4) == 0) {
            *body = bytes.data() + at + 8;
            *size = length;
            // The body pointer points into the caller's vector, not into a copy, so the vector
            // must outlive its use and must not be resized.
            return true;
        }
        // The length counts the body alone, so the 8 header bytes are added: a chunk at 8 with
        // length 20 is followed by one at 36.
        at += 8 + size_t(length);
    }
    return false;
}

// Loads four shaders for each test through the same container bytes a game would supply, then
// calls the built-ins by name as a script does. The container is a member because Shader_Load is
// given pointers into it, and a local of SetUp would be gone before the test body ran.
class ShaderTest : public GfxTest {
protected:
    std::vector<uint8_t> container;

    void SetUp() override {
        GfxTest::SetUp();
        gamedata::GameData game;
        // The order of these pushes fixes the handles that the tests use as bare numbers: 0 is
        // sh_tint, 1 sh_no_fragment, 2 sh_broken and 3 sh_broken_vertex. Add new shaders at the
        // end, and adjust the expected count of 4.
        game.shaders.push_back(MakeShader("sh_tint", kVertex, kTintFragment));
        game.shaders.push_back(MakeShader("sh_no_fragment", kVertex, nullptr));
        game.shaders.push_back(MakeShader("sh_broken", kVertex, kBrokenFragment));
        game.shaders.push_back(MakeShader("sh_broken_vertex", "#version 330 core\nvoid main() { nope(); }\n",
                                          kTintFragment));
        container = gamedata::WriteContainer(game);
        const uint8_t* body = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(FindChunk(container, "SHDR", &body, &size));
        ASSERT_TRUE(Shader_Load(body, size, ChunkContext{container.data(), uint32_t(container.size()), true}));
        // The registry is emptied before the shader built-ins are registered. Call finds functions
        // by name, so a test that needs other built-ins must register them itself, as the light
        // test does.
        Function_Clear();
        InitShaderFunctions();
    }

    void TearDown() override {
        Shader_Clear();
        Function_Clear();
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        GfxTest::TearDown();
    }

    // Runs one built-in with no calling instance and returns its real result. It takes over the
    // arguments, releasing each after the call, so values made by R and S must not be used again.
    double Call(const char* name, std::vector<TypedValue> args) {
        const TBuiltinFunction f = FindBuiltin(name).function;
        // The preset tells silent outcomes apart: -99 means the built-in wrote no result, -98 that
        // it wrote something other than a real. Neither is an answer the tests expect.
        TypedValue result = TypedValue_FromReal(-99);
        f(result, nullptr, nullptr, int(args.size()), args.data());
        for (TypedValue& a : args) TypedValue_Release(a);
        const double r = result.Kind() == VALUE_REAL ? result.real : -98;
        // Both globals go back to their resting values after each call, so that one test can
        // provoke several fatal reports in a row, as with shaders 2 and 3.
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        TypedValue_Release(result);
        return r;
    }
    static TypedValue R(double d) { return TypedValue_FromReal(d); }
    static TypedValue S(const char* text) {
        TypedValue v = TypedValue_Undefined();
        TypedValue_SetString(v, text);
        return v;
    }
    // Quads wait in a batch until something flushes them, so without the flush the last ones drawn
    // would be missing from the picture.
    drawworld::Picture Frame() {
        GraphicsFlush();
        return test_picture::ReadBackBuffer();
    }
};

TEST_F(ShaderTest, AWriterMadeShaderCompilesAndItsUniformsAndSamplersAreFound) {
    ASSERT_EQ(Shader_Count(), 4);
    EXPECT_EQ(Shader_FindByName("sh_tint"), 0);
    CShader* tint = Shader_Get(0);
    ASSERT_FALSE(tint->failed) << tint->errorText;
    EXPECT_EQ(Call("shader_is_compiled", {R(0)}), 1);
    // The base texture is the first sampler, on stage 0. The ambient colour is -1 because this
    // program declares no such uniform, and that is no error.
    EXPECT_EQ(tint->standard[kShaderBaseTexture], 0);
    EXPECT_GE(tint->standard[kShaderMatrices], 0);
    EXPECT_EQ(tint->standard[kShaderAmbientColour], -1);
    // "tint" finds "_tint"; a name the program does not declare finds nothing.
    const double handle = Call("shader_get_uniform", {R(0), S("tint")});
    EXPECT_GE(handle, 0);
    EXPECT_EQ(handle, Call("shader_get_uniform", {R(0), S("_tint")}));
    EXPECT_GE(Call("shader_get_uniform", {R(0), S("weights")}), 0);
    EXPECT_EQ(Call("shader_get_uniform", {R(0), S("nothing")}), -1);
    // The answer is the stage number that texture_set_stage takes. A uniform that is not a
    // sampler, such as tint, has none and gives -1.
    EXPECT_EQ(Call("shader_get_sampler_index", {R(0), S("gm_Extra")}), 1);
    EXPECT_EQ(Call("shader_get_sampler_index", {R(0), S("tint")}), -1);
    EXPECT_EQ(Call("shaders_are_supported", {}), 1);
    EXPECT_EQ(Errors(), "");

    // Bad handles: reported, nothing found.
    EXPECT_EQ(Call("shader_get_uniform", {R(7), S("tint")}), -1);
    // This built-in answers yes or no, so a bad handle gives 0 here and not the -1 of the lookups.
    EXPECT_EQ(Call("shader_is_compiled", {R(-3)}), 0);
    EXPECT_NE(Errors().find("Illegal shader handle"), std::string::npos);
}

TEST_F(ShaderTest, ShadersThatCannotBeUsedSayWhyAndStopOnlyWhenMadeCurrent) {
    CShader* missing = Shader_Get(1);
    EXPECT_TRUE(missing->failed);
    EXPECT_EQ(missing->errorText, "Invalid shader");
    EXPECT_NE(DebugLog().find("Invalid shader (is it marked as incompatible type for this target?) \"sh_no_fragment\""),
              std::string::npos);
    CShader* broken = Shader_Get(2);
    EXPECT_TRUE(broken->failed);
    // Stage 1 is the fragment shader and stage 0 the vertex shader, as the two fatal reports below
    // confirm.
    EXPECT_EQ(broken->failingStage, 1);
    EXPECT_NE(broken->errorText.find("undeclared_thing"), std::string::npos) << broken->errorText;
    EXPECT_EQ(Call("shader_is_compiled", {R(2)}), 0);
    // Up to here the failures are only in errorText and the debug log: neither loading a broken
    // shader nor asking about it raises an error.
    EXPECT_EQ(Errors(), "");

    // Made current: a fatal report naming the stage and carrying the driver's log;
    // drawing goes on without a shader.
    Call("shader_set", {R(2)});
    EXPECT_NE(Errors().find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_broken"), std::string::npos)
        << Errors();
    EXPECT_NE(Errors().find("undeclared_thing"), std::string::npos);
    EXPECT_EQ(Shader_Committed(), nullptr);
    EXPECT_EQ(Shader_Get(3)->failingStage, 0);
    Call("shader_set", {R(3)});
    EXPECT_NE(Errors().find("FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_broken_vertex"),
              std::string::npos);
    EXPECT_NE(Errors().find("nope"), std::string::npos);
    // The quad comes out in its plain vertex colour, which shows that a failed shader_set leaves
    // the default drawing working.
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    Quad(g_Display.whiteTexture, 10, 10, 20, 20, 0xFF00FF00u);
    EXPECT_EQ(Pixel(15, 15), 0xFF00FF00u);
}

TEST_F(ShaderTest, ATintingShaderChangesThePictureAsStored) {
    Display_Clear(0xFF202020u, 1.0f, 0, 1);
    Quad(g_Display.whiteTexture, 40, 40, 300, 440, 0xFFFFFFFFu);
    Call("shader_set", {R(0)});
    // The weights are not set, and GL starts uniforms at zero, so the gm_Extra term adds nothing
    // and the picture depends on the tint alone.
    Call("shader_set_uniform_f", {R(Call("shader_get_uniform", {R(0), S("tint")})), R(1.0), R(0.25), R(0.25), R(1.0)});
    Quad(g_Display.whiteTexture, 340, 40, 600, 300, 0xFFFFFFFFu);
    // Vertex colours still reach the shader: green under the red tint is dark green.
    Quad(g_Display.whiteTexture, 400, 200, 540, 280, 0xFF00FF00u);
    Call("shader_reset", {});
    Quad(g_Display.whiteTexture, 100, 200, 240, 280, 0xFF0000FFu);
    const drawworld::Picture p = Frame();
    EXPECT_EQ(p.At(150, 100), 0xFFFFFFFFu);
    // White times the tint 1, 0.25, 0.25: 255 * 0.25 is 63.75, which rounds to 0x40 in green and
    // blue.
    EXPECT_EQ(p.At(450, 100) & 0xFFFFFF, 0xFF4040u);
    EXPECT_EQ(p.At(450, 240) & 0xFFFFFF, 0x004000u);
    EXPECT_EQ(p.At(450, 350), 0xFF202020u);  // the tinted quad ends at 300: the picture is upright
    EXPECT_EQ(p.At(150, 240), 0xFF0000FFu);
    drawworld::ExpectMatchesGolden(p, "shader_tint");
    EXPECT_EQ(Errors(), "");
}

TEST_F(ShaderTest, AGameMadeVertexFormatFeedsTheShadersAttributesByName) {
    // Colour first, then position and texture coordinate: the elements reach
    // in_Colour, in_Position and in_TextureCoord whatever their order.
    auto format = std::make_shared<CVertexFormat>();
    VertexFormat_AddElement(format.get(), kVertexColour, kUsageColour, 1);
    VertexFormat_AddElement(format.get(), kVertexFloat2, kUsagePosition, 2);
    VertexFormat_AddElement(format.get(), kVertexFloat2, kUsageTexcoord, 4);
    VertexFormat_Register(format);
    // The fields must follow the order and sizes of the elements added above: 4 + 8 + 8 = 20 bytes
    // a vertex, with no padding.
    struct V {
        uint32_t colour;
        float x, y, u, v;
    };
    const V corners[6] = {{0xFF00FFFFu, 100, 100, 0, 0}, {0xFF00FFFFu, 200, 100, 1, 0}, {0xFF00FFFFu, 100, 200, 0, 1},
                          {0xFF00FFFFu, 200, 100, 1, 0}, {0xFF00FFFFu, 200, 200, 1, 1}, {0xFF00FFFFu, 100, 200, 0, 1}};
    const int32_t index = VertexBuffer_New(sizeof corners);
    CVertexBuffer* b = VertexBuffer_Get(index);
    std::memcpy(b->data, corners, sizeof corners);
    // The buffer is filled by hand, so its bookkeeping must be too: writePosition counts bytes (6
    // * 20 = 120) and vertexCount counts vertices.
    b->writePosition = sizeof corners;
    b->vertexCount = 6;
    b->finished = format;
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    Call("shader_set", {R(0)});
    Call("shader_set_uniform_f", {R(Call("shader_get_uniform", {R(0), S("tint")})), R(0.5), R(1), R(1), R(1)});
    VertexBuffer_Submit(b, 4, g_Display.whiteTexture);
    // The vertex colour arrived: without it the vertex would be white and the tint give 0x80FFFF.
    EXPECT_EQ(Pixel(150, 150) & 0xFFFFFF, 0x00FFFFu);
    EXPECT_EQ(Pixel(250, 150) & 0xFFFFFF, 0u);
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    EXPECT_EQ(Errors(), "");
}

TEST_F(ShaderTest, AskingForTheShaderInUseNeverFlushes) {
    // This quad stays pending on purpose: with an empty batch a needless flush would draw nothing
    // and the counter could not show it.
    Quad(g_Display.whiteTexture, 0, 0, 10, 10, 0xFFFFFFFFu);
    const uint64_t before = DrawCalls();
    Call("shader_set", {R(-1)});  // none is current already
    EXPECT_EQ(DrawCalls(), before);
    Call("shader_set", {R(0)});
    // Changing the shader draws the pending quad with the old one first, hence one more call. The
    // next quad waits through the repeated shader_set and is drawn by shader_reset, giving before
    // + 2.
    EXPECT_EQ(DrawCalls(), before + 1);
    Quad(g_Display.whiteTexture, 0, 0, 10, 10, 0xFFFFFFFFu);
    Call("shader_set", {R(0)});
    EXPECT_EQ(DrawCalls(), before + 1);
    EXPECT_EQ(Shader_Committed(), Shader_Get(0));
    Call("shader_reset", {});
    EXPECT_EQ(DrawCalls(), before + 2);
    EXPECT_EQ(Shader_Committed(), nullptr);
    // shader_reset takes no argument, and the interpreter checks counts against the registry.
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("shader_reset", &id));
    const char* name = nullptr;
    TBuiltinFunction f = nullptr;
    // Starts at an impossible count, so the 0 expected below must come from the registry.
    int32_t count = -5;
    uint8_t flag = 0;
    Function_GetInfo(id, &name, &f, &count, &flag);
    EXPECT_EQ(count, 0);
}

TEST_F(ShaderTest, ArrayAndMatrixWritersCheckTheirArguments) {
    Call("shader_set", {R(0)});
    const double weights = Call("shader_get_uniform", {R(0), S("weights")});
    Call("shader_set_uniform_f_array", {R(weights), RealArray({1, 2, 3})});
    EXPECT_EQ(Errors(), "");
    Call("shader_set_uniform_f_array", {R(weights), R(4)});
    EXPECT_NE(Errors().find("Illegal argument type"), std::string::npos);
    Call("shader_set_uniform_i_array", {R(weights), RealArray({})});
    EXPECT_NE(Errors().find("Illegal array count"), std::string::npos);
    // Errors() accumulates, and "Illegal array count" is already in it from the empty array. The
    // later search therefore starts at this offset, or it would pass on the old message.
    const size_t before = Errors().size();
    const double matrices = Call("shader_get_uniform", {R(0), S("ks_Matrices")});
    // A 4 x 4 matrix needs 16 values: 20 are accepted without complaint, while 15 are refused.
    Call("shader_set_uniform_matrix_array", {R(matrices), RealArray(std::vector<double>(20, 1.0))});
    EXPECT_EQ(Errors().size(), before);
    Call("shader_set_uniform_matrix_array", {R(matrices), RealArray(std::vector<double>(15, 1.0))});
    EXPECT_NE(Errors().find("Illegal array count", before), std::string::npos);
    // Handles that name nothing are ignored without a word.
    const size_t quiet = Errors().size();
    // -1 is what shader_get_uniform answers for an unknown name, so a script can pass it straight
    // on.
    Call("shader_set_uniform_f", {R(-1), R(1)});
    Call("shader_set_uniform_i", {R(99), R(1)});
    EXPECT_EQ(Errors().size(), quiet);
}

TEST_F(ShaderTest, TexelSizesComeFromTheTexturesPageAndStagesTakeTextures) {
    const std::vector<uint32_t> texels(512 * 8, 0xFF00FF00u);
    const int32_t page = TexturePage_CreateFromPixels(512, 8, reinterpret_cast<const uint8_t*>(texels.data()),
                                                      uint32_t(texels.size() * 4));
    ASSERT_TRUE(TexturePage_Exists(page));
    const double handle = TextureHandle_FromPage(page);
    // One over the page's size: 1/512 and 1/8. Both are powers of two, so exact comparison is
    // sound. A handle without a texture gives 1.
    EXPECT_EQ(Call("texture_get_texel_width", {R(handle)}), 0.001953125);
    EXPECT_EQ(Call("texture_get_texel_height", {R(handle)}), 0.125);
    EXPECT_EQ(Call("texture_get_texel_width", {R(-1)}), 1.0);
    EXPECT_EQ(Call("texture_get_texel_height", {R(-1)}), 1.0);

    // A texture on stage 1 reaches the shader's second sampler: weights 1, 1, 1 add it to the picture.
    Call("shader_set", {R(0)});
    Call("texture_set_stage", {R(Call("shader_get_sampler_index", {R(0), S("gm_Extra")})), R(handle)});
    Call("shader_set_uniform_f", {R(Call("shader_get_uniform", {R(0), S("tint")})), R(1), R(0), R(0), R(1)});
    Call("shader_set_uniform_f_array", {R(Call("shader_get_uniform", {R(0), S("weights")})), RealArray({1, 1, 1})});
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    Quad(g_Display.whiteTexture, 10, 10, 50, 50, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(30, 30) & 0xFFFFFF, 0xFFFF00u);  // red from the tint, green from stage 1
    // With stage 1 emptied the second sampler adds nothing although the weights are still 1, so
    // only the red of the tint remains.
    Call("texture_set_stage", {R(1), R(-1)});
    Quad(g_Display.whiteTexture, 10, 10, 50, 50, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(30, 30) & 0xFFFFFF, 0xFF0000u);
    Call("shader_reset", {});
    TexturePage_FreeAll();
}

}  // namespace

// The light uniforms: a shader that paints light 1's colour (times its enabled
// factor) plus the ambient's blue, and reads the lighting flag.
const char* kLightFragment =
    "#version 330 core\n"
    "in vec4 v_Colour;\n"
    "in vec2 v_TexCoord;\n"
    "uniform vec4 ks_Lights_Colour[8];\n"
    "uniform vec4 ks_Lights_PosRange[8];\n"
    "uniform vec4 ks_AmbientColour;\n"
    "uniform bool ks_LightingEnabled;\n"
    "out vec4 fragColour;\n"
    "void main() {\n"
    "    vec3 c = ks_Lights_Colour[1].rgb + vec3(0.0, 0.0, ks_AmbientColour.b);\n"
    "    if (ks_LightingEnabled && ks_Lights_PosRange[1].w == 50.0) c.g = 1.0;\n"
    "    fragColour = vec4(c, 1.0);\n"
    "}\n";

TEST_F(ShaderTest, TheLightsReachTheShadersLightUniforms) {
    gamedata::GameData game;
    game.shaders.push_back(MakeShader("sh_lights", kVertex, kLightFragment));
    const std::vector<uint8_t> lights = gamedata::WriteContainer(game);
    const uint8_t* body = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(FindChunk(lights, "SHDR", &body, &size));
    // This load replaces the four shaders of SetUp, so handle 0 now means sh_lights.
    ASSERT_TRUE(Shader_Load(body, size, ChunkContext{lights.data(), uint32_t(lights.size()), true}));
    ASSERT_FALSE(Shader_Get(0)->failed) << Shader_Get(0)->errorText;
    LightState_Reset();
    InitLightFunctions(false);
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    Call("shader_set", {R(0)});
    // Defined while the shader is current: it hears at once.
    Call("d3d_light_define_point", {R(1), R(0), R(0), R(0), R(50), R(0x0000FF)});
    Quad(g_Display.whiteTexture, 10, 10, 50, 50, 0xFFFFFFFFu);
    // Not enabled: its colour counts zero; the ambient is all bits set until defined.
    EXPECT_EQ(Pixel(30, 30) & 0xFFFFFF, 0x0000FFu);
    Call("d3d_light_enable", {R(1), R(1)});
    Call("d3d_light_define_ambient", {R(0x800000)});
    Call("d3d_set_lighting", {R(1)});
    // Drawn beside the first quad, so that the pixel read next cannot be left over from it.
    Quad(g_Display.whiteTexture, 60, 10, 100, 50, 0xFFFFFFFFu);
    // Script colours keep red in the low byte. Red FF is the light's 0x0000FF, now enabled; green
    // FF needs both the lighting flag and the range 50 in PosRange's w; blue 80 is the ambient's
    // 0x800000.
    EXPECT_EQ(Pixel(80, 30) & 0xFFFFFF, 0xFFFF80u);
    Call("shader_reset", {});
    // The light state is global, so it is reset again to keep these lights out of later tests.
    LightState_Reset();
    EXPECT_EQ(Errors(), "");
}
