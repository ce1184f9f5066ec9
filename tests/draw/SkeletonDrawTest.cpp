// Skeleton sprites drawn on a real device: a two-bone skeleton in two poses
// (golden picture), the default drawing of an instance firing its pose event
// on every draw, the skeleton built-ins' answers, and the collision tests of
// instances whose sprite is a skeleton.
#include <cmath>
#include <string>
#include <vector>

#include "core/Core_Seams.h"
#include "DrawWorld.h"
#include "asset/Skeleton_Instance.h"
#include "asset/Skeleton_Sprite.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "draw/Function_Skeleton.h"
#include "draw/Skeleton_Draw.h"
#include "support/Skeleton_Fixture.h"
#include "asset/Asset_Seams.h"

namespace {

class SkeletonDraw : public DrawWorld {
protected:
    decltype(g_CoreSeam.frameRate.Get()) previousFps = nullptr;
    decltype(g_AssetSeam.drawSkeleton.Get()) previousDraw = nullptr;
    std::string stored;  // the entry's bytes: scrambled JSON, scrambled atlas, PNG

    void SetUp() override {
        DrawWorld::SetUp();
        int32_t id;
        if (!Function_Find("draw_skeleton", &id)) InitSkeletonFunctions();
        previousFps = g_CoreSeam.frameRate.Get();
        previousDraw = g_AssetSeam.drawSkeleton.Get();
        g_CoreSeam.frameRate.Set([] { return int32_t(30); });
        g_AssetSeam.drawSkeleton.Set(Skeleton_DrawSprite);
    }
    void TearDown() override {
        g_CoreSeam.frameRate.Set(previousFps);
        g_AssetSeam.drawSkeleton.Set(previousDraw);
        DrawWorld::TearDown();
    }

    int32_t MakeSkeletonSprite() {
        const std::string json = skeleton_fixture::Scrambled(skeleton_fixture::Json());
        const std::string atlas = skeleton_fixture::Scrambled(skeleton_fixture::Atlas());
        const std::vector<uint8_t> png =
            skeleton_fixture::PagePng(testing::TempDir() + std::to_string(getpid()) + "_skeleton_page.png");
        stored = json + atlas + std::string(png.begin(), png.end());
        auto* s = new CSprite();
        s->Clear();
        s->kind = SPRITE_KIND_SKELETON;
        s->frameCount = SPRITE_SKELETON_FRAMES;
        s->skeleton = new CSkeletonSprite();
        EXPECT_TRUE(s->skeleton->LoadFromData(reinterpret_cast<const uint8_t*>(stored.data()), uint32_t(json.size()),
                                              uint32_t(atlas.size()), uint32_t(png.size()), 16, 4))
            << debugText->text;
        return Sprite_Add(s);
    }

    std::string TextOf(const char* name, std::vector<builtincall::Arg> args, CInstance* self) {
        TypedValue result = TypedValue_Undefined();
        builtincall::Call(result, name, self, self, std::move(args));
        std::string text =
            result.Kind() == VALUE_STRING && TypedValue_GetText(result) ? TypedValue_GetText(result) : "?";
        TypedValue_Free(result);
        return text;
    }
};

TEST_F(SkeletonDraw, TwoBonesInTwoPoses) {
    MakeDevice(width, height);
    const int32_t sprite = MakeSkeletonSprite();
    ASSERT_TRUE(Start_Frame());
    DrawRoom();
    // Twice the size: a red upper bar and a green lower bar, each 80 long and
    // 20 wide, standing up from the root; at frame 30 (1 s of "bend") the lower
    // bar leans 45 degrees to the left. The second skeleton shows its bounding box.
    EXPECT_EQ(
        Real("draw_skeleton", {double(sprite), "bend", "", 0.0, 80.0, 200.0, 2.0, 2.0, 0.0, double(0xFFFFFF), 1.0}),
        -1);
    EXPECT_EQ(
        Real("draw_skeleton", {double(sprite), "bend", "", 30.0, 220.0, 200.0, 2.0, 2.0, 0.0, double(0xFFFFFF), 1.0}),
        -1);
    EXPECT_EQ(Real("draw_skeleton_collision", {double(sprite), "bend", 30.0, 220.0, 200.0, 2.0, 2.0, 0.0, 0.0}), -1);
    const drawworld::Picture p = BackBuffer();
    End_Frame(false);
    ASSERT_EQ(p.width, width);
    // The straight skeleton: red from the root up 80 pixels, green above it.
    EXPECT_EQ(p.At(80, 160) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(p.At(80, 80) & 0xFFFFFF, 0x00FF00u);
    // The bent one: the lower bar's middle is 28 pixels left of and above the upper bar's end (at y 120).
    EXPECT_EQ(p.At(220, 160) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(p.At(220, 80) & 0xFFFFFF, 0x404040u);
    EXPECT_EQ(p.At(220 - 28, 120 - 28) & 0xFFFFFF, 0x00FF00u);
    // The bounding box outline: 20 x 20 doubled, around the root.
    EXPECT_EQ(p.At(200, 200) & 0xFFFFFF, 0u);
    drawworld::ExpectMatchesGolden(p, "skeleton_two_poses");
}

TEST_F(SkeletonDraw, DrawingAnInstanceFiresItsPoseEventOnEveryDraw) {
    MakeDevice(width, height);
    const int32_t sprite = MakeSkeletonSprite();
    const int32_t object = AddObject("obj_hero", {{EV_OTHER, 58, 3}});
    Load();
    CInstance* hero = Make(object, 100, 180);
    hero->SetSpriteIndex(sprite);
    ASSERT_TRUE(Start_Frame());
    Draw_Instance(hero);
    ASSERT_NE(hero->skeleton, nullptr);
    const float time = hero->skeleton->state->Current(0)->time;
    Draw_Instance(hero);  // unchanged: posed once, the event runs again
    End_Frame(false);
    EXPECT_EQ(CountOf(EV_OTHER, 58), 2u);
    EXPECT_EQ(hero->skeleton->state->Current(0)->time, time);
    // A new sprite drops the state.
    hero->SetSpriteIndex(-1);
    EXPECT_EQ(hero->skeleton, nullptr);
}

TEST_F(SkeletonDraw, BuiltinsAnswerForTheCallingInstance) {
    MakeDevice(width, height);
    const int32_t skeleton = MakeSkeletonSprite();
    const int32_t bitmap = MakeSprite(4, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    const int32_t object = AddObject("obj_hero", {});
    Load();
    CInstance* plain = Make(object);
    plain->SetSpriteIndex(bitmap);
    CInstance* hero = Make(object);
    hero->SetSpriteIndex(skeleton);
    hero->imageIndex = 7;

    // A bitmap sprite has no skeleton state: 0, nothing changed.
    EXPECT_EQ(Real("skeleton_animation_set", {"wave"}, plain), 0);
    EXPECT_EQ(Real("skeleton_animation_set_ext", {"wave", 1.0}, plain), -1);
    EXPECT_EQ(TextOf("skeleton_animation_get", {}, plain), "");
    EXPECT_EQ(Real("skeleton_bone_data_get", {"upper", 0.0}, plain), -1);
    EXPECT_EQ(plain->skeleton, nullptr);

    EXPECT_EQ(Real("skeleton_animation_set", {"wave"}, hero), 1);
    EXPECT_EQ(hero->imageIndex, 0.0f);
    EXPECT_EQ(TextOf("skeleton_animation_get", {}, hero), "wave");
    EXPECT_EQ(Real("skeleton_animation_set_ext", {"bend", 1.0}, hero), 1);
    EXPECT_EQ(TextOf("skeleton_animation_get_ext", {1.0}, hero), "bend");
    EXPECT_EQ(TextOf("skeleton_animation_get_ext", {}, hero), "wave");  // no track: track 0
    EXPECT_EQ(Real("skeleton_animation_get_duration", {"bend"}, hero), 2.0);
    EXPECT_EQ(Real("skeleton_animation_clear", {1.0}, hero), 0);
    EXPECT_EQ(TextOf("skeleton_animation_get_ext", {1.0}, hero), "");
    EXPECT_EQ(Real("skeleton_animation_mix", {"wave", "bend", 0.5}, hero), 1);
    EXPECT_EQ(Real("skeleton_skin_set", {"blue"}, hero), 1);
    EXPECT_EQ(TextOf("skeleton_skin_get", {}, hero), "blue");
    EXPECT_EQ(TextOf("skeleton_attachment_get", {"lower"}, hero), "blue");
    // The real 5 names a sprite that does not exist: the slot is emptied.
    EXPECT_EQ(Real("skeleton_attachment_set", {"lower", 5.0}, hero), 1);
    EXPECT_EQ(TextOf("skeleton_attachment_get", {"lower"}, hero), "");
    // An attachment from a sprite without frame entries is refused with a message.
    EXPECT_EQ(Real("skeleton_attachment_create", {"patch", double(bitmap), 0.0, 0.0, 0.0, 1.0, 1.0, 0.0}, hero), 1);
    EXPECT_NE(Errors().find("ERROR: Sprite '"), std::string::npos) << Errors();
    EXPECT_EQ(Real("skeleton_attachment_create", {"patch", double(bitmap), -1.0, 0.0, 0.0, 1.0, 1.0, 0.0}, hero), -1);
    EXPECT_EQ(Real("skeleton_collision_draw_set", {1.0}, hero), 1);
    EXPECT_TRUE(hero->skeleton->drawCollision);

    const int32_t map = CreateDsMap(0);
    EXPECT_EQ(Real("skeleton_bone_data_get", {"lower", double(map)}, hero), 1);
    EXPECT_EQ(Real("skeleton_bone_data_get", {"tail", double(map)}, hero), 0);
    EXPECT_EQ(Real("skeleton_bone_state_get", {"lower", double(map)}, hero), 1);

    // The list built-ins refuse sprites that are not skeletons, then lists that do not exist.
    const int32_t list = DS_AllocListIndex();
    DS_InstallList(list, new CDS_List());
    EXPECT_EQ(Real("skeleton_animation_list", {double(bitmap), double(list)}), -1);
    EXPECT_NE(Errors().find("skeleton_animation_list: Sprite is not a Skeleton"), std::string::npos) << Errors();
    EXPECT_EQ(Real("skeleton_slot_data", {double(bitmap), double(list)}), -1);
    EXPECT_NE(Errors().find("skeleton_slot_map: Sprite is not a Skeleton"), std::string::npos);
    EXPECT_EQ(Real("skeleton_skin_list", {double(skeleton), double(list + 7)}), -1);
    EXPECT_NE(Errors().find("Data structure with index does not exist."), std::string::npos);
    EXPECT_EQ(Real("skeleton_animation_list", {double(skeleton), double(list)}), -1);
    ASSERT_EQ(DS_GetList(list)->Size(), 2);
    EXPECT_STREQ(TypedValue_GetText(*DS_GetList(list)->GetValue(0)), "bend");

    // Drawing a sprite that is not a skeleton does nothing and answers -1.
    EXPECT_EQ(Real("draw_skeleton", {double(bitmap), "", "", 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0}), -1);
    EXPECT_EQ(Real("draw_skeleton_time", {double(skeleton), "wave", "", 0.5, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0}), -1);
}

// An attachment made from a sprite frame takes the frame's texture and the
// sprite's size, placed along its slot's bone; the bone built-ins set and read
// the setup and the current values by name.
TEST_F(SkeletonDraw, AnAttachmentFromASpriteFrameIsDrawnInItsSlot) {
    MakeDevice(width, height);
    const int32_t skeleton = MakeSkeletonSprite();
    // Magenta reads the same whichever way round red and blue are stored.
    const int32_t patch = MakeSprite(4, 4, 0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF);
    CSprite* own = Sprite_Data(patch);
    own->ownEntryStore.Reset(1);
    own->ownEntryStore[0] = TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(own->frameTextures[0])};
    own->frameEntries = {reinterpret_cast<const uint8_t*>(&own->ownEntryStore[0])};
    own->ownEntries = true;
    const int32_t object = AddObject("obj_hero", {});
    Load();
    CInstance* hero = Make(object, 100, 180);
    hero->SetSpriteIndex(skeleton);

    // 4 x 4 scaled by 5: a 20-pixel square 20 along the lower bone, which stands up from (100, 140).
    EXPECT_EQ(Real("skeleton_attachment_create", {"patch", double(patch), 0.0, 20.0, 0.0, 5.0, 5.0, 0.0}, hero), 1);
    EXPECT_EQ(Real("skeleton_attachment_set", {"lower", "patch"}, hero), 1);
    EXPECT_EQ(TextOf("skeleton_attachment_get", {"lower"}, hero), "patch");
    ASSERT_TRUE(Start_Frame());
    DrawRoom();
    Draw_Instance(hero);
    const drawworld::Picture p = BackBuffer();
    End_Frame(false);
    EXPECT_EQ(p.At(107, 120) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_EQ(p.At(93, 112) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_NE(p.At(113, 120) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_NE(p.At(100, 105) & 0xFFFFFF, 0xFF00FFu);  // under the green bar that was there: nothing left of it
    EXPECT_EQ(p.At(100, 160) & 0xFFFFFF, 0xFF0000u);   // the upper bar as before
    // A real names a sprite: the slot takes the attachment of that sprite's name.
    const std::string patchName = Sprite_Name(patch);
    EXPECT_EQ(Real("skeleton_attachment_create", {patchName.c_str(), double(patch), 0.0, 0.0, 0.0, 1.0, 1.0, 0.0}, hero),
              1);
    EXPECT_EQ(Real("skeleton_attachment_set", {"upper", double(patch)}, hero), 1);
    EXPECT_EQ(TextOf("skeleton_attachment_get", {"upper"}, hero), patchName);

    // The bone built-ins: 1 done, 0 for a bone the skeleton lacks.
    const int32_t map = CreateDsMap(0);
    Skeleton_MapSetReal(map, "length", 12);
    EXPECT_EQ(Real("skeleton_bone_data_set", {"lower", double(map)}, hero), 1);
    EXPECT_EQ(Real("skeleton_bone_data_set", {"tail", double(map)}, hero), 0);
    const int32_t read = CreateDsMap(0);
    EXPECT_EQ(Real("skeleton_bone_data_get", {"lower", double(read)}, hero), 1);
    float value = 0;
    EXPECT_TRUE(Skeleton_MapReal(read, "length", &value));
    EXPECT_EQ(value, 12.0f);
    Skeleton_MapSetReal(map, "angle", 30);
    EXPECT_EQ(Real("skeleton_bone_state_set", {"upper", double(map)}, hero), 1);
    EXPECT_EQ(Real("skeleton_bone_state_set", {"tail", double(map)}, hero), 0);
    EXPECT_EQ(Real("skeleton_bone_state_get", {"upper", double(read)}, hero), 1);
    EXPECT_TRUE(Skeleton_MapReal(read, "angle", &value));
    EXPECT_EQ(value, 30.0f);
}

// An instance of a skeleton sprite collides through its posed skeleton: the
// bounding polygon's box becomes the instance's box, and a precise test asks
// the polygon itself (a 20 x 20 square about the root here).
TEST_F(SkeletonDraw, InstancesCollideThroughTheirPosedSkeleton) {
    MakeDevice(width, height);
    const int32_t sprite = MakeSkeletonSprite();
    Sprite_Data(sprite)->preciseMask = 1;
    const int32_t bitmap = MakeSprite(4, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    Sprite_Data(bitmap)->bbox = {0, 0, 3, 3};
    const int32_t object = AddObject("obj_hero", {});
    Load();
    CInstance* hero = Make(object, 100, 180);
    hero->SetSpriteIndex(sprite);

    const struct {
        float xscale, angle, px, py;
        bool precise, hit;
    } points[] = {
        {1, 0, 95, 175, true, true},   {1, 0, 115, 180, true, false},  {2, 0, 115, 180, true, true},
        {1, 45, 112, 180, true, true}, {1, 45, 109, 189, true, false}, {1, 45, 109, 189, false, true},
    };
    for (const auto& c : points) {
        hero->imageXScale = c.xscale;
        hero->imageAngle = c.angle;
        hero->bboxDirty = true;
        EXPECT_EQ(hero->CollisionPoint(c.px, c.py, c.precise), c.hit)
            << c.px << "," << c.py << " scale " << c.xscale << " angle " << c.angle;
    }
    hero->imageXScale = 1;
    hero->imageAngle = 0;
    hero->bboxDirty = true;
    EXPECT_TRUE(hero->CollisionPoint(100, 180, true));
    EXPECT_EQ(hero->bbox[0], 90);
    EXPECT_EQ(hero->bbox[3], 190);
    // A rectangle wholly inside the polygon touches no edge; one across an edge does.
    EXPECT_FALSE(hero->CollisionRectangle(98, 178, 102, 182, true));
    EXPECT_TRUE(hero->CollisionRectangle(105, 185, 130, 200, true));
    EXPECT_TRUE(hero->CollisionLine(80, 180, 120, 180, true));
    EXPECT_FALSE(hero->CollisionLine(80, 200, 120, 200, true));
    EXPECT_TRUE(hero->CollisionEllipse(95, 175, 130, 210, true));
    EXPECT_FALSE(hero->CollisionEllipse(112, 192, 130, 210, true));

    // Against another skeleton and against a sprite, from either side.
    CInstance* other = Make(object, 115, 180);
    other->SetSpriteIndex(sprite);
    CInstance* block = Make(object, 108, 178);
    block->SetSpriteIndex(bitmap);
    EXPECT_TRUE(hero->Collision_Instance(other, true));
    EXPECT_TRUE(hero->Collision_Instance(block, true));
    EXPECT_TRUE(block->Collision_Instance(hero, true));
    other->x = 150;
    other->bboxDirty = true;
    block->x = 111;
    block->bboxDirty = true;
    EXPECT_FALSE(hero->Collision_Instance(other, true));
    EXPECT_FALSE(other->Collision_Instance(hero, true));
    EXPECT_FALSE(block->Collision_Instance(hero, true));
    // Turned 45 degrees the polygon leaves the box's corner: a sprite there touches the box only.
    hero->imageAngle = 45;
    hero->bboxDirty = true;
    block->x = 108;
    block->y = 188;
    block->bboxDirty = true;
    EXPECT_FALSE(block->Collision_Instance(hero, true));
    EXPECT_TRUE(block->Collision_Instance(hero, false));
}

}  // namespace
