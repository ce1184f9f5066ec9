// asset_get_index over the asset tables of a loaded game: every kind on file
// is found by name, sprites win over objects of the same name, and names
// that are no asset fall back to the constants.
#include <gtest/gtest.h>

#include "BuiltinCall.h"
#include "VariableGame.h"
#include "world/Function_Resource.h"
#include "core/Function.h"
#include "core/Code_Constant.h"
#include "world/Constant_Builtin.h"

namespace {

class AssetIndexTest : public vargame::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Function_Clear();
        InitResourceFunctions();
        Asset_RegisterFinders();
        Constants_RegisterBuiltIn(false);
    }
    void TearDown() override {
        Constants_Free();
        Function_Clear();
        GameTest::TearDown();
    }
    double Index(const char* name) {
        TypedValue result = TypedValue_Undefined();
        builtincall::Call(result, "asset_get_index", nullptr, nullptr, {std::string(name)});
        double answer = result.Kind() == VALUE_REAL ? result.real : -999.0;
        TypedValue_Free(result);
        return answer;
    }
};

TEST_F(AssetIndexTest, EveryKindOnFileIsFoundByName) {
    Load(vargame::SmallGame());
    struct Case {
        const char* name;
        double index;
    };
    const Case cases[] = {
        {"spr_ball", 0}, {"obj_ball", 0}, {"pth_loop", 0}, {"tl_intro", 0}, {"scr_other", 1},
        {"rm_next", 1},  {"bg_sky", 0},   {"both", 1},  // a sprite and an object: the sprite's index
        {"c_red", 255},  {"vk_left", 37}, // not an asset: the constant
        {"VK_LEFT", -1}, {"rm_missing", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Index(c.name), c.index) << c.name;
}

TEST_F(AssetIndexTest, AGameConstantShadowsTheBuiltInOne) {
    Load(vargame::SmallGame());
    ASSERT_TRUE(Constant_Define(" c_red ", "12"));
    EXPECT_EQ(Index("c_red"), 0.0);
}

}  // namespace
