// The fixed-function behaviour as one GLSL program: positions through
// world x view and projection (row vectors), the classic device's pixel-centre
// and depth conventions mapped onto OpenGL's, lighting of vertices with
// normals, texel and vertex colour combined as texture stage 0 says, alpha
// test and fog.
#include <cstring>

#include "platform/gpu/Gpu_Internal.h"

namespace gpu {
namespace {

// Matrices arrive row-major for row vectors (p' = p x M); read as GLSL's
// column-major they are the transpose, so M^T * p gives the same result.
// The classic device samples pixel centres at whole coordinates where OpenGL
// samples at half ones: the clip position moves half a pixel right and down
// (u_pixel is one pixel in clip units of the viewport). Every target is stored
// top row first, so y is flipped, and clip z in 0..w becomes OpenGL's -w..w.
const char* kVertexSource = R"(
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec2 a_uv;
uniform mat4 u_worldView;
uniform mat4 u_projection;
uniform vec2 u_pixel;
uniform int u_fogSource;  // 0 device z, 1 clip w, 2 eye z, 3 eye distance
#ifdef LIGHTING
// Lighting in world space: the vertex colour is the diffuse material; the
// ambient already holds the ambient state times the material's ambient.
// Light positions have w 1 for point lights and 0 for directional ones.
layout(location = 1) in vec3 a_normal;
uniform mat4 u_world;
uniform vec3 u_ambient;
uniform int u_lightCount;
uniform vec4 u_lightDiffuse[8];
uniform vec4 u_lightPosition[8];
uniform vec4 u_lightDirection[8];
uniform vec4 u_lightAttenuation[8];  // a0, a1, a2, range
vec4 LitColour(vec4 colour) {
    vec3 at = (u_world * vec4(a_position, 1.0)).xyz;
    vec3 n = mat3(u_world) * a_normal;
    float len = length(n);
    n = len > 0.0 ? n / len : n;
    vec3 sum = u_ambient;
    for (int i = 0; i < u_lightCount; ++i) {
        vec3 l;
        float fade = 1.0;
        if (u_lightPosition[i].w == 0.0) {
            l = -normalize(u_lightDirection[i].xyz);
        } else {
            vec3 d = u_lightPosition[i].xyz - at;
            float dist = length(d);
            vec4 k = u_lightAttenuation[i];
            if (dist > k.w) continue;
            l = dist > 0.0 ? d / dist : vec3(0.0);
            float q = k.x + k.y * dist + k.z * dist * dist;
            fade = q > 0.0 ? 1.0 / q : 1.0;
        }
        sum += u_lightDiffuse[i].rgb * colour.rgb * max(dot(n, l), 0.0) * fade;
    }
    return vec4(clamp(sum, 0.0, 1.0), colour.a);
}
#endif
COLOUR_QUALIFIER out vec4 v_colour;
out vec2 v_uv;
#ifdef FOG
out float v_fogDepth;
#endif
void main() {
    vec4 eye = u_worldView * vec4(a_position, 1.0);
    vec4 clip = u_projection * eye;
#ifdef FOG
    if (u_fogSource == 0) v_fogDepth = clip.z / clip.w;
    else if (u_fogSource == 1) v_fogDepth = clip.w;
    else if (u_fogSource == 2) v_fogDepth = eye.z;
    else v_fogDepth = length(eye.xyz);
#endif
    clip.x += u_pixel.x * clip.w;
    clip.y -= u_pixel.y * clip.w;
    clip.y = -clip.y;
    clip.z = 2.0 * clip.z - clip.w;
    gl_Position = clip;
#ifdef LIGHTING
    v_colour = LitColour(a_colour);
#else
    v_colour = a_colour;
#endif
    v_uv = a_uv;
}
)";

// Colour and alpha operations: 0 texel (white without a texture), 1 vertex
// colour, 2 both multiplied.
// Alpha functions are the compare numbers 1..8; 8 (always) never discards.
// Fog modes: 0 none, 1 exponential, 2 squared exponential, 3 linear.
const char* kFragmentSource = R"(
COLOUR_QUALIFIER in vec4 v_colour;
in vec2 v_uv;
#ifdef FOG
in float v_fogDepth;
#endif
uniform sampler2D u_texture;
uniform int u_colourOp;
uniform int u_alphaOp;
uniform int u_alphaFunc;
uniform float u_alphaRef;
uniform int u_fogMode;
uniform vec3 u_fogColour;
uniform float u_fogStart;
uniform float u_fogEnd;
out vec4 o_colour;
void main() {
#ifdef TEXTURE
    vec4 texel = texture(u_texture, v_uv);
#else
    vec4 texel = vec4(1.0);
#endif
#ifdef MODULATE
    vec3 rgb = texel.rgb * v_colour.rgb;
    float a = texel.a * v_colour.a;
#else
    vec3 rgb = u_colourOp == 0 ? texel.rgb : (u_colourOp == 1 ? v_colour.rgb : texel.rgb * v_colour.rgb);
    float a = u_alphaOp == 0 ? texel.a : (u_alphaOp == 1 ? v_colour.a : texel.a * v_colour.a);
#endif
#ifdef ALPHA_TEST
    {
        float a8 = floor(a * 255.0 + 0.5);
        bool pass;
        if (u_alphaFunc == 1) pass = false;
        else if (u_alphaFunc == 2) pass = a8 < u_alphaRef;
        else if (u_alphaFunc == 3) pass = a8 == u_alphaRef;
        else if (u_alphaFunc == 4) pass = a8 <= u_alphaRef;
        else if (u_alphaFunc == 5) pass = a8 > u_alphaRef;
        else if (u_alphaFunc == 6) pass = a8 != u_alphaRef;
        else pass = a8 >= u_alphaRef;
        if (!pass) discard;
    }
#endif
#ifdef FOG
    {
        float d = v_fogDepth;
        float f;
        if (u_fogMode == 1) f = exp(-d);
        else if (u_fogMode == 2) f = exp(-(d * d));
        else f = u_fogEnd != u_fogStart ? (u_fogEnd - d) / (u_fogEnd - u_fogStart) : 1.0;
        f = clamp(f, 0.0, 1.0);
        rgb = mix(u_fogColour, rgb, f);
    }
#endif
    o_colour = vec4(rgb, a);
}
)";

// The variant's defines ahead of the stage's body.
std::string StageText(const char* body, int variant) {
    std::string text = "#version 330 core\n";
    text += (variant & kProgramFlat) ? "#define COLOUR_QUALIFIER flat\n" : "#define COLOUR_QUALIFIER\n";
    if (variant & kProgramTexture) text += "#define TEXTURE\n";
    if (variant & kProgramAlphaTest) text += "#define ALPHA_TEST\n";
    if (variant & kProgramFog) text += "#define FOG\n";
    if (variant & kProgramLighting) text += "#define LIGHTING\n";
    if (variant & kProgramModulate) text += "#define MODULATE\n";
    return text + body;
}

GLuint LinkFixedProgram(const GLFunctions& gl, const std::string& vertexText, const std::string& fragmentText,
                        std::string* error) {
    GLuint vs = 0, fs = 0;
    int failingStage = 0;
    if (!CompileStages(gl, vertexText, fragmentText, &vs, &fs, error, &failingStage)) {
        *error = "shader compilation failed: " + *error;
        return 0;
    }
    GLuint program =
        LinkStages(gl, vs, fs, [&gl](GLuint p) { gl.BindFragDataLocation(p, 0, "o_colour"); }, error);
    if (program == 0) *error = "program link failed: " + *error;
    return program;
}

}  // namespace

GLuint LinkStages(const GLFunctions& gl, GLuint vs, GLuint fs, const std::function<void(GLuint)>& bind,
                  std::string* log) {
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    bind(program);
    PrepareProgramForCache(gl, program);
    gl.LinkProgram(program);
    gl.DetachShader(program, vs);
    gl.DetachShader(program, fs);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char text[2048] = {};
    gl.GetProgramInfoLog(program, sizeof text - 1, nullptr, text);
    *log = text;
    gl.DeleteProgram(program);
    return 0;
}

bool BuildFixedProgram(const GLFunctions& gl, int variant, FixedProgram* out, std::string* error) {
    const std::string vertexText = StageText(kVertexSource, variant), fragmentText = StageText(kFragmentSource, variant);
    const ProgramCacheKey key = ProgramCacheKeyOf(gl, {"fixed", vertexText, fragmentText});
    GLuint program = LoadCachedProgram(gl, key);
    if (program == 0) {
        program = LinkFixedProgram(gl, vertexText, fragmentText, error);
        if (program == 0) return false;
        StoreCachedProgram(gl, key, program);
    }
    out->program = program;
    out->worldView = gl.GetUniformLocation(program, "u_worldView");
    out->projection = gl.GetUniformLocation(program, "u_projection");
    out->pixel = gl.GetUniformLocation(program, "u_pixel");
    out->texture = gl.GetUniformLocation(program, "u_texture");
    out->colourOp = gl.GetUniformLocation(program, "u_colourOp");
    out->alphaOp = gl.GetUniformLocation(program, "u_alphaOp");
    out->alphaFunc = gl.GetUniformLocation(program, "u_alphaFunc");
    out->alphaRef = gl.GetUniformLocation(program, "u_alphaRef");
    out->fogMode = gl.GetUniformLocation(program, "u_fogMode");
    out->fogSource = gl.GetUniformLocation(program, "u_fogSource");
    out->fogColour = gl.GetUniformLocation(program, "u_fogColour");
    out->fogStart = gl.GetUniformLocation(program, "u_fogStart");
    out->fogEnd = gl.GetUniformLocation(program, "u_fogEnd");
    out->world = gl.GetUniformLocation(program, "u_world");
    out->ambient = gl.GetUniformLocation(program, "u_ambient");
    out->lightCount = gl.GetUniformLocation(program, "u_lightCount");
    out->lightDiffuse = gl.GetUniformLocation(program, "u_lightDiffuse");
    out->lightPosition = gl.GetUniformLocation(program, "u_lightPosition");
    out->lightDirection = gl.GetUniformLocation(program, "u_lightDirection");
    out->lightAttenuation = gl.GetUniformLocation(program, "u_lightAttenuation");
    gl.UseProgram(program);
    gl.Uniform1i(out->texture, 0);
    return true;
}

}  // namespace gpu
