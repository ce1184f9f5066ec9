// The game's shaders as GLSL text. The device compiles the GLSL pair (#version 330 core); the GLSL
// ES slots hold ES 1.00 variants and the HLSL slots repeat the GLSL text (no Direct3D here). Every
// shader reads the runner's standard uniforms: ks_Matrices (view, projection, world, world-view,
// world-view-projection) and the sampler ks_BaseTexture.
#include "gamedata/swapem/Swapem_Shaders.h"

#include <stdexcept>
#include <string>

namespace swapem {

namespace {

std::string Vertex(bool es, bool colour) {
    std::string in = es ? "attribute" : "in", out = es ? "varying" : "out";
    std::string s = es ? "precision mediump float;\n" : "#version 330 core\n";
    s += in + " vec3 in_Position;\n";
    if (colour) s += in + " vec4 in_Colour;\n";
    s += in + " vec2 in_TextureCoord;\n";
    s += "uniform mat4 ks_Matrices[5];\n";
    s += out + " vec4 v_Colour;\n" + out + " vec2 v_TexCoord;\n";
    s += "void main() {\n"
         "    gl_Position = ks_Matrices[4] * vec4(in_Position, 1.0);\n";
    s += colour ? "    v_Colour = in_Colour;\n" : "    v_Colour = vec4(1.0);\n";
    s += "    v_TexCoord = in_TextureCoord;\n}\n";
    return s;
}

// Fragment body: `texel` is the texture sample, the result goes to `colour`.
std::string Fragment(bool es, const std::string& body, const std::string& uniforms) {
    std::string in = es ? "varying" : "in";
    std::string s = es ? "precision mediump float;\n" : "#version 330 core\n";
    s += in + " vec4 v_Colour;\n" + in + " vec2 v_TexCoord;\n";
    s += "uniform sampler2D ks_BaseTexture;\n" + uniforms;
    if (!es) s += "out vec4 fragColour;\n";
    s += "vec4 sampleAt(vec2 uv) { return " + std::string(es ? "texture2D" : "texture") + "(ks_BaseTexture, uv); }\n";
    s += "void main() {\n    vec4 texel = sampleAt(v_TexCoord);\n    vec4 colour;\n" + body;
    s += es ? "    gl_FragColor = colour;\n}\n" : "    fragColour = colour;\n}\n";
    return s;
}

// Bloom: the texel plus `intensity` times the average of eight texels at +-blurSize; alpha kept.
const char* kBloomBody =
    "    vec4 sum = vec4(0.0);\n"
    "    sum += sampleAt(v_TexCoord + vec2(-blurSize, 0.0));\n"
    "    sum += sampleAt(v_TexCoord + vec2(blurSize, 0.0));\n"
    "    sum += sampleAt(v_TexCoord + vec2(0.0, -blurSize));\n"
    "    sum += sampleAt(v_TexCoord + vec2(0.0, blurSize));\n"
    "    sum += sampleAt(v_TexCoord + vec2(-blurSize, -blurSize));\n"
    "    sum += sampleAt(v_TexCoord + vec2(blurSize, blurSize));\n"
    "    sum += sampleAt(v_TexCoord + vec2(-blurSize, blurSize));\n"
    "    sum += sampleAt(v_TexCoord + vec2(blurSize, -blurSize));\n"
    "    colour = vec4(texel.rgb + intensity * (sum.rgb / 8.0), texel.a) * v_Colour;\n";
const char* kBloomUniforms = "uniform float intensity;\nuniform float blurSize;\n";
const char* kPassBody = "    colour = texel * v_Colour;\n";
const char* kGreyBody =
    "    vec4 c = texel * v_Colour;\n"
    "    float grey = dot(c.rgb, vec3(0.439, 0.457, 0.104));\n"
    "    colour = vec4(grey, grey, grey, c.a);\n";

}  // namespace

gamedata::Shader BuildShader(const ShaderRow& row) {
    gamedata::Shader s;
    s.name = row.name;
    s.type = 1;
    s.extended = true;
    s.version = 2;
    std::string body, uniforms;
    const std::string name = row.name;
    if (name == "shader_bloom") body = kBloomBody, uniforms = kBloomUniforms;
    else if (name == "shader_unused_1") body = kPassBody;
    else if (name == "shader_bw") body = kGreyBody;
    else throw std::invalid_argument("no source for shader " + name);
    using S = gamedata::Shader;
    s.sources[S::GlslEsVertex] = Vertex(true, row.usesColour);
    s.sources[S::GlslEsFragment] = Fragment(true, body, uniforms);
    s.sources[S::GlslVertex] = Vertex(false, row.usesColour);
    s.sources[S::GlslFragment] = Fragment(false, body, uniforms);
    s.sources[S::Hlsl9Vertex] = s.sources[S::GlslVertex];
    s.sources[S::Hlsl9Fragment] = s.sources[S::GlslFragment];
    s.attributes = {"in_Position"};
    if (row.usesColour) s.attributes.push_back("in_Colour");
    s.attributes.push_back("in_TextureCoord");
    return s;
}

}  // namespace swapem
