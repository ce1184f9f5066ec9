// Skeleton states and skeleton data that go while a pose event runs: kept
// until the outermost pose event is over, never posed again, their owners'
// pointers cleared at once; outside pose events they go at once.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "AssetGfxFixture.h"
#include "asset/Skeleton_Instance.h"
#include "asset/Skeleton_Retire.h"
#include "asset/Skeleton_Sprite.h"
#include "support/Skeleton_Fixture.h"

namespace {

class SkeletonRetire : public AssetGfxTest {
protected:
    int32_t sprite = -1;
    CSkeletonSprite* holder = nullptr;

    void SetUp() override {
        AssetGfxTest::SetUp();
        const std::string png =
            (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_retire.png")).string();
        gamedata::GameData game;
        game.sprites.push_back(skeleton_fixture::Sprite("spr_retire", png));
        ASSERT_TRUE(Load(game));
        sprite = Sprite_Find("spr_retire");
        holder = Sprite_Data(sprite) != nullptr ? Sprite_Data(sprite)->skeleton : nullptr;
        ASSERT_NE(holder, nullptr);
    }

    // A state owned through `owner`, as an instance owns its state.
    CSkeletonInstance* Owned(CSkeletonInstance*& owner) {
        owner = new CSkeletonInstance(holder);
        owner->SetOwner(&owner);
        return owner;
    }
};

TEST_F(SkeletonRetire, AStateItsOwnPoseEventRetiresIsKeptUntilTheEventIsOverAndNotPosedFurther) {
    CSkeletonInstance* owner = nullptr;
    CSkeletonInstance* state = Owned(owner);
    int events = 0;
    const bool posed = state->Update(5, 100, 100, 1, 1, 0, [&] {
        ++events;
        // A pose asked for from inside the event runs no event of its own.
        state->Update(6, 100, 100, 1, 1, 0, [&] { ++events; });
        Skeleton_Retire(state);
        EXPECT_EQ(owner, nullptr);
        EXPECT_TRUE(state->Retired());
        EXPECT_EQ(Skeleton_RetiredCount(), 1u);
    });
    EXPECT_FALSE(posed);
    EXPECT_EQ(events, 1);
    // Freed when the event was over (the sanitizer build sees a leak or a use of it).
    EXPECT_EQ(Skeleton_RetiredCount(), 0u);
}

TEST_F(SkeletonRetire, ASpriteDeletedInAPoseEventKeepsItsDataUntilTheEventIsOverAndRetiresEveryStateOverIt) {
    CSkeletonInstance* posedOwner = nullptr;
    CSkeletonInstance* otherOwner = nullptr;
    CSkeletonInstance* state = Owned(posedOwner);
    Owned(otherOwner);
    const bool posed = state->Update(5, 100, 100, 1, 1, 0, [&] {
        ASSERT_TRUE(Sprite_Delete(sprite));
        EXPECT_EQ(posedOwner, nullptr);
        EXPECT_EQ(otherOwner, nullptr);
        // Both states and the data wait.
        EXPECT_EQ(Skeleton_RetiredCount(), 3u);
        EXPECT_FALSE(holder->data->bones.empty());
    });
    EXPECT_FALSE(posed);
    EXPECT_EQ(Skeleton_RetiredCount(), 0u);
}

TEST_F(SkeletonRetire, OutsideAPoseEventWhatGoesIsFreedAtOnce) {
    CSkeletonInstance* owner = nullptr;
    CSkeletonInstance* state = Owned(owner);
    EXPECT_TRUE(state->Update(5, 100, 100, 1, 1, 0, [] {}));
    Skeleton_Retire(state);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(Skeleton_RetiredCount(), 0u);
    Owned(owner);
    ASSERT_TRUE(Sprite_Delete(sprite));
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(Skeleton_RetiredCount(), 0u);
}

}  // namespace
