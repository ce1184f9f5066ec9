// The game's shaders compile and link on a real OpenGL 3.3 core context (SDL's offscreen driver),
// and the greyscale shader turns a coloured quad into the grey the pause picture expects.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "SwapemFiles.h"

using namespace swapem_test;

namespace {

struct Gl {
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLGETATTRIBLOCATIONPROC GetAttribLocation;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    decltype(&glGenTextures) GenTextures;  // core since 1.0: no pointer type of its own
    decltype(&glBindTexture) BindTexture;  // core since 1.0: no pointer type of its own
    decltype(&glTexImage2D) TexImage2D;  // core since 1.0: no pointer type of its own
    decltype(&glTexParameteri) TexParameteri;  // core since 1.0: no pointer type of its own
    decltype(&glViewport) Viewport;  // core since 1.0: no pointer type of its own
    decltype(&glClearColor) ClearColor;  // core since 1.0: no pointer type of its own
    decltype(&glClear) Clear;  // core since 1.0: no pointer type of its own
    decltype(&glDrawArrays) DrawArrays;  // core since 1.0: no pointer type of its own
    decltype(&glReadPixels) ReadPixels;  // core since 1.0: no pointer type of its own
    decltype(&glFinish) Finish;  // core since 1.0: no pointer type of its own
};

template <typename F>
void Load(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

class SwapemShaders : public ::testing::Test {
protected:
    // One context for the whole run, never torn down: unloading the GL driver would leave its
    // allocations unreachable, which the leak checker would blame on the test.
    void SetUp() override {
        static SDL_GLContext context = [] {
            if (SDL_Init(SDL_INIT_VIDEO) != 0) return SDL_GLContext(nullptr);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_Window* window = SDL_CreateWindow("shaders", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            return window ? SDL_GL_CreateContext(window) : SDL_GLContext(nullptr);
        }();
        if (!context) GTEST_SKIP() << "no OpenGL 3.3 context: " << SDL_GetError();
#define LOAD(name) Load(gl.name, "gl" #name)
        LOAD(CreateShader), LOAD(ShaderSource), LOAD(CompileShader), LOAD(GetShaderiv), LOAD(GetShaderInfoLog);
        LOAD(CreateProgram), LOAD(AttachShader), LOAD(BindAttribLocation), LOAD(LinkProgram), LOAD(GetProgramiv);
        LOAD(GetProgramInfoLog), LOAD(GetUniformLocation), LOAD(GetAttribLocation), LOAD(UseProgram);
        LOAD(UniformMatrix4fv), LOAD(Uniform1i), LOAD(GenVertexArrays), LOAD(BindVertexArray), LOAD(GenBuffers);
        LOAD(BindBuffer), LOAD(BufferData), LOAD(EnableVertexAttribArray), LOAD(VertexAttribPointer);
        LOAD(GenTextures), LOAD(BindTexture), LOAD(TexImage2D), LOAD(TexParameteri), LOAD(Viewport);
        LOAD(ClearColor), LOAD(Clear), LOAD(DrawArrays), LOAD(ReadPixels), LOAD(Finish);
#undef LOAD
    }

    GLuint Compile(GLenum kind, const std::string& source) {
        GLuint s = gl.CreateShader(kind);
        const char* text = source.c_str();
        gl.ShaderSource(s, 1, &text, nullptr);
        gl.CompileShader(s);
        GLint ok = 0;
        gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        char log[2048] = "";
        gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
        EXPECT_TRUE(ok) << log << "\n" << source;
        return s;
    }

    // Links the GLSL pair with the attributes at 0, 1, 2 in the record's order.
    GLuint Link(const gamedata::Shader& shader) {
        GLuint p = gl.CreateProgram();
        gl.AttachShader(p, Compile(GL_VERTEX_SHADER, *shader.sources[gamedata::Shader::GlslVertex]));
        gl.AttachShader(p, Compile(GL_FRAGMENT_SHADER, *shader.sources[gamedata::Shader::GlslFragment]));
        for (size_t i = 0; i < shader.attributes.size(); ++i) gl.BindAttribLocation(p, GLuint(i), shader.attributes[i].c_str());
        gl.LinkProgram(p);
        GLint ok = 0;
        gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[2048] = "";
        gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_TRUE(ok) << shader.name << ": " << log;
        return p;
    }

    Gl gl{};
};

}  // namespace

TEST_F(SwapemShaders, EveryShaderCompilesLinksAndUsesItsAttributesAndUniforms) {
    for (const auto& slot : Container().game.shaders) {
        ASSERT_TRUE(slot);
        SCOPED_TRACE(slot->name);
        GLuint p = Link(*slot);
        for (const std::string& a : slot->attributes) EXPECT_GE(gl.GetAttribLocation(p, a.c_str()), 0) << a;
        EXPECT_GE(gl.GetUniformLocation(p, "ks_Matrices"), 0);
        EXPECT_GE(gl.GetUniformLocation(p, "ks_BaseTexture"), 0);
        if (slot->name == "shader_bloom") {
            EXPECT_GE(gl.GetUniformLocation(p, "intensity"), 0);
            EXPECT_GE(gl.GetUniformLocation(p, "blurSize"), 0);
        }
    }
}

TEST_F(SwapemShaders, GreyscaleShaderWeighsRedGreenAndBlueAsThePauseScreenDoes) {
    const gamedata::Shader& bw = *Container().game.shaders[2];
    ASSERT_EQ(bw.name, "shader_bw");
    GLuint p = Link(bw);
    gl.UseProgram(p);
    // Identity matrices: clip space is the quad's space.
    float identity[5][16] = {};
    for (auto& m : identity) m[0] = m[5] = m[10] = m[15] = 1;
    gl.UniformMatrix4fv(gl.GetUniformLocation(p, "ks_Matrices"), 5, GL_FALSE, &identity[0][0]);
    gl.Uniform1i(gl.GetUniformLocation(p, "ks_BaseTexture"), 0);
    const uint8_t texel[4] = {200, 100, 50, 255};
    GLuint tex;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Two triangles over the whole target: position (3), colour (4, white), texture coordinate (2).
    const float v[] = {-1, -1, 0, 1, 1, 1, 1, 0, 0, 1, -1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1,
                       -1, -1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, -1, 1, 0, 1, 1, 1, 1, 0, 1};
    GLuint vao, vbo;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
    const GLint sizes[] = {3, 4, 2};
    size_t offset = 0;
    for (GLuint i = 0; i < 3; ++i) {
        gl.EnableVertexAttribArray(i);
        gl.VertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(offset));
        offset += size_t(sizes[i]) * sizeof(float);
    }
    gl.Viewport(0, 0, 16, 16);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    gl.Finish();
    uint8_t out[4] = {};
    gl.ReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
    const double grey = 0.439 * 200 + 0.457 * 100 + 0.104 * 50;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], grey, 2.0) << "channel " << c;
    EXPECT_EQ(out[3], 255);
}
