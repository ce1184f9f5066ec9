// Shader texts the tests give their games.
#pragma once

namespace test_shaders {

// The vertex stage that passes position (through the world-view-projection matrix), colour and
// texture coordinate on, as the runner's own programs name them.
inline constexpr const char* kPassThroughVertex =
    "#version 330 core\n"
    "in vec3 in_Position;\n"
    "in vec4 in_Colour;\n"
    "in vec2 in_TextureCoord;\n"
    "uniform mat4 ks_Matrices[5];\n"
    "out vec4 v_Colour;\n"
    "out vec2 v_TexCoord;\n"
    "void main() {\n"
    "    gl_Position = ks_Matrices[4] * vec4(in_Position, 1.0);\n"
    "    v_Colour = in_Colour;\n"
    "    v_TexCoord = in_TextureCoord;\n"
    "}\n";

}  // namespace test_shaders
