// The game's three shaders, read from its container at start-up, compile on the
// device and declare the uniforms its code asks for.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "gfx/Shader_Main.h"

namespace {

TEST(GameShaders, TheThreeShadersCompileAndTheirUniformsAreFound) {
    game_test::GameHarness game;
    ASSERT_TRUE(game.Start());
    ASSERT_EQ(Shader_Count(), 3);
    for (int32_t i = 0; i < Shader_Count(); ++i) {
        const CShader* s = Shader_Get(i);
        EXPECT_FALSE(s->failed) << s->name << ": " << s->errorText;
        EXPECT_NE(s->compiled, nullptr) << s->name;
        EXPECT_EQ(s->standard[kShaderBaseTexture], 0) << s->name;
        EXPECT_GE(s->standard[kShaderMatrices], 0) << s->name;
    }
    CShader* bloom = Shader_Get(Shader_FindByName("shader_bloom"));
    ASSERT_NE(bloom, nullptr);
    EXPECT_GE(Shader_GetUniform(bloom, "intensity"), 0);
    EXPECT_GE(Shader_GetUniform(bloom, "blurSize"), 0);
    EXPECT_NE(Shader_FindByName("shader_bw"), -1);
}

}  // namespace
