// Skeleton sprites: loading from files and from a container entry, the
// animation clock of frame numbers, posing, the bounding polygons' tests,
// the bone data and damaged skeleton and atlas texts.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Core_Seams.h"
#include "AssetGfxFixture.h"
#include "asset/Skeleton_Instance.h"
#include "asset/Skeleton_Kit.h"
#include "asset/Skeleton_Sprite.h"
#include "core/TypedValue_Convert.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Value.h"
#include "data/DS_Tables.h"
#include "support/ProcessTempFile.h"
#include "support/Skeleton_Fixture.h"
#include "asset/Asset_Seams.h"

namespace {

namespace fs = std::filesystem;

class Skeleton : public AssetGfxTest {
protected:
    decltype(g_CoreSeam.frameRate.Get()) previousFps = nullptr;
    void SetUp() override {
        AssetGfxTest::SetUp();
        previousFps = g_CoreSeam.frameRate.Get();
        g_CoreSeam.frameRate.Set([] { return int32_t(30); });
    }
    void TearDown() override {
        g_CoreSeam.frameRate.Set(previousFps);
        AssetGfxTest::TearDown();
    }
    std::string Scratch(const std::string& name) {
        return (fs::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)).string();
    }
    // The test skeleton from a container entry.
    CSkeletonSprite* LoadSkeleton() {
        gamedata::GameData game;
        game.sprites.push_back(skeleton_fixture::Sprite("spr_skel", Scratch("page.png")));
        EXPECT_TRUE(Load(game));
        CSprite* s = Sprite_Data(Sprite_Find("spr_skel"));
        return s != nullptr ? s->skeleton : nullptr;
    }
    static float TrackTime(const CSkeletonInstance& state) { return state.state->Current(0)->time; }
};

TEST_F(Skeleton, FilesBesideEachOtherLoadWithTheirDebugLines) {
    const fs::path folder = Scratch("skel");
    fs::create_directories(folder);
    std::ofstream(folder / "hero.atlas") << skeleton_fixture::Atlas();
    std::ofstream(folder / "hero.json") << skeleton_fixture::Json();
    CSkeletonSprite holder;
    // The folder keeps its separator: skel/hero.json reads skel/hero.atlas and skel/hero.json.
    ASSERT_TRUE(holder.LoadFromFile((folder / "hero.json").string().c_str())) << DebugLog();
    EXPECT_NE(DebugLog().find("First region name: red, x: 0, y: 0\n"), std::string::npos) << DebugLog();
    EXPECT_NE(DebugLog().find("First page name: skel.png, size: 16, 4\n"), std::string::npos) << DebugLog();
    EXPECT_NE(DebugLog().find("Default skin name: default\n"), std::string::npos) << DebugLog();
    ASSERT_EQ(holder.data->bones.size(), 3u);
    EXPECT_EQ(holder.data->animations[0].name, "bend");
    EXPECT_FLOAT_EQ(holder.GetAnimationDuration("bend"), 2.0f);
    // A missing animation is 0 with one warning per call.
    EXPECT_EQ(holder.GetAnimationDuration("run"), 0.0f);
    EXPECT_NE(DebugLog().find("WARNING: Could not find animation \"run\"\n"), std::string::npos);

    // Without its atlas the skeleton does not load.
    fs::remove(folder / "hero.atlas");
    EXPECT_FALSE(holder.LoadFromFile((folder / "hero.json").string().c_str()));
    EXPECT_FALSE(holder.IsLoaded());
    fs::remove_all(folder);
}

TEST_F(Skeleton, ContainerEntryUnscramblesItsTextsAndTexturesEveryPage) {
    CSkeletonSprite* holder = LoadSkeleton();
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(holder->IsLoaded()) << DebugLog();
    ASSERT_EQ(holder->atlas->pages.size(), 1u);
    EXPECT_GE(holder->atlas->pages[0].texture, 0);
    EXPECT_EQ(holder->atlas->pages[0].width, 16);
    EXPECT_EQ(Sprite_Data(Sprite_Find("spr_skel"))->frameCount, SPRITE_SKELETON_FRAMES);
    const SSkAtlasRegion* green = holder->atlas->FindRegion("green");
    ASSERT_NE(green, nullptr);
    EXPECT_FLOAT_EQ(green->u, 0.25f);
    EXPECT_FLOAT_EQ(green->u2, 0.5f);

    // Lists and slot maps of the data.
    const int32_t list = DS_AllocListIndex();
    DS_InstallList(list, new CDS_List());
    holder->GetSkinList(list);
    ASSERT_EQ(DS_GetList(list)->Size(), 2);
    holder->GetSlotData(list);
    ASSERT_EQ(DS_GetList(list)->Size(), 6);
    // The fourth slot has no setup attachment.
    const int32_t emptySlot = int32_t(TypedValue_ToReal(*DS_GetList(list)->GetValue(5)));
    TypedValue key = TypedValue_Undefined();
    TypedValue_MakeString(key, "attachment");
    EXPECT_STREQ(TypedValue_GetText(DS_GetMap(emptySlot)->Find(key)->value), "(none)");
    DS_ReleaseValue(key);
}

TEST_F(Skeleton, FrameNumbersAdvanceTheAnimationByTheirDifference) {
    CSkeletonSprite* holder = LoadSkeleton();
    ASSERT_NE(holder, nullptr);
    CSkeletonInstance state(holder);
    ASSERT_EQ(state.GetAnimation(0), "bend");  // the first animation, on track 0
    EXPECT_EQ(state.GetSkin(), "default");

    // 2 s at 30 frames per second: 60 frames a loop.
    state.Update(59, 0, 0, 1, 1, 0);
    const float before = TrackTime(state);
    state.Update(61, 0, 0, 1, 1, 0);
    EXPECT_NEAR(TrackTime(state) - before, 2.0f / 60.0f * 2.0f, 1e-5f);

    // Setting an animation starts from frame 0: the next pose at 10 advances ten frames.
    state.SetAnimation("wave");
    EXPECT_EQ(state.lastFrame, 0);
    state.Update(10, 0, 0, 1, 1, 0);
    EXPECT_NEAR(TrackTime(state), 10.0f / 30.0f * 1.0f, 1e-5f);
    // A name the data does not hold changes nothing.
    state.SetAnimation("run");
    EXPECT_EQ(state.GetAnimation(0), "wave");

    // The time form: half of the 1-s animation is frame 15.
    CSkeletonInstance timed(holder);
    timed.SetAnimation("wave");
    timed.UpdateAtTime(0.5f, 0, 0, 1, 1, 0);
    EXPECT_EQ(timed.lastFrame, 15);
}

TEST_F(Skeleton, AnUnchangedPoseRunsTheInstanceHookEachTimeButPosesOnce) {
    CSkeletonSprite* holder = LoadSkeleton();
    ASSERT_NE(holder, nullptr);
    CSkeletonInstance state(holder);
    int hooks = 0;
    auto hook = [&] { ++hooks; };
    state.Update(5, 100, 100, 1, 1, 0, hook);
    const float time = TrackTime(state);
    state.Update(5, 100, 100, 1, 1, 0, hook);
    EXPECT_EQ(hooks, 2);
    EXPECT_EQ(TrackTime(state), time);
    state.Update(5, 100, 100, 1, 1, 0);  // without the hook nothing runs
    EXPECT_EQ(hooks, 2);
}

TEST_F(Skeleton, BoundingPolygonsAnswerPointsLinesAndRectangles) {
    CSkeletonSprite* holder = LoadSkeleton();
    ASSERT_NE(holder, nullptr);
    CSkeletonInstance s(holder);
    // The box is 20 x 20 around the root.
    EXPECT_TRUE(s.CollidePoint(0, 100, 100, 1, 1, 0, 105, 95));
    EXPECT_FALSE(s.CollidePoint(0, 100, 100, 1, 1, 0, 115, 100));
    EXPECT_TRUE(s.CollidePoint(0, 100, 100, 2, 1, 0, 115, 100));  // twice as wide
    // Turned 45 degrees the corners reach 14.1 along the axes and the old corners are outside.
    EXPECT_TRUE(s.CollidePoint(0, 100, 100, 1, 1, 45, 112, 100));
    EXPECT_FALSE(s.CollidePoint(0, 100, 100, 1, 1, 45, 109, 109));

    EXPECT_TRUE(s.CollideLine(0, 100, 100, 1, 1, 0, 80, 100, 120, 100));
    EXPECT_FALSE(s.CollideLine(0, 100, 100, 1, 1, 0, 80, 120, 120, 120));
    // A rectangle wholly inside the polygon touches no edge: no collision.
    EXPECT_FALSE(s.CollideRectangle(0, 100, 100, 1, 1, 0, 98, 98, 102, 102));
    EXPECT_TRUE(s.CollideRectangle(0, 100, 100, 1, 1, 0, 105, 105, 130, 130));
    EXPECT_TRUE(s.CollideEllipse(0, 100, 100, 1, 1, 0, 95, 95, 130, 130));
    EXPECT_FALSE(s.CollideEllipse(0, 100, 100, 1, 1, 0, 112, 112, 130, 130));
    // Scaled or turned, the ellipse's pixels are mapped back into the unscaled box.
    EXPECT_FALSE(s.CollideEllipse(0, 100, 100, 1, 1, 0, 112, 92, 130, 108));
    EXPECT_TRUE(s.CollideEllipse(0, 100, 100, 2, 1, 0, 112, 92, 130, 108));
    EXPECT_TRUE(s.CollideEllipse(0, 100, 100, 1, 1, 45, 111, 95, 130, 105));
    EXPECT_FALSE(s.CollideEllipse(0, 100, 100, 1, 1, 45, 108, 108, 130, 130));

    int32_t box[4];
    ASSERT_TRUE(s.GetBoundingBox(box, 0, 100, 100, 1, 1, 0));
    EXPECT_EQ(box[0], 90);
    EXPECT_EQ(box[1], 90);
    EXPECT_EQ(box[2], 110);
    EXPECT_EQ(box[3], 110);

    CSkeletonInstance other(holder);
    EXPECT_TRUE(s.CollideSkeleton(0, 100, 100, 1, 1, 0, &other, 0, 115, 100, 1, 1, 0));
    EXPECT_FALSE(s.CollideSkeleton(0, 100, 100, 1, 1, 0, &other, 0, 150, 100, 1, 1, 0));
}

// Against a sprite: the pixels where the polygon's box and the sprite's box
// meet, mapped back into the sprite's frame, must be solid in its mask and
// inside the polygon (a sprite without masks is solid all over).
TEST_F(Skeleton, ASpriteTouchesThePolygonWhereItsMaskIsSolid) {
    CSkeletonSprite* holder = LoadSkeleton();
    ASSERT_NE(holder, nullptr);
    CSkeletonInstance s(holder);
    auto sprite = [](int32_t firstSolid, int32_t lastSolid) {
        auto made = std::make_unique<CSprite>();
        made->Clear();
        made->width = made->height = 10;
        made->frameCount = 1;
        if (firstSolid >= 0) {
            made->masks.assign(1, std::vector<uint8_t>(100, 0));
            for (int32_t y = 0; y < 10; ++y)
                for (int32_t x = firstSolid; x <= lastSolid; ++x) made->masks[0][size_t(y * 10 + x)] = 1;
            made->masksBuilt = true;
        }
        return made;
    };
    const struct {
        int32_t firstSolid, lastSolid;  // solid columns of the mask (-1: no mask)
        float x, angle;                 // the sprite's place (y 95) and turn
        int32_t box[4];
        bool hit;
    } cases[] = {
        {0, 2, 105, 0, {105, 95, 114, 104}, true},     // columns 105..107 lie in the polygon (90..110)
        {7, 9, 105, 0, {105, 95, 114, 104}, false},    // columns 112..114 lie outside it
        {-1, -1, 105, 0, {105, 95, 114, 104}, true},   // no mask: solid
        {7, 9, 115, 0, {115, 95, 124, 104}, false},    // beyond the polygon's box
        {7, 9, 115, 180, {106, 86, 115, 95}, true},    // turned round: columns 7..9 at 106..108
    };
    for (const auto& c : cases) {
        const std::unique_ptr<CSprite> other = sprite(c.firstSolid, c.lastSolid);
        EXPECT_EQ(s.CollideSprite(0, 100, 100, 1, 1, 0, other.get(), 0, c.box, c.x, 95, 1, 1, c.angle), c.hit)
            << "mask " << c.firstSolid << ".." << c.lastSolid << " at " << c.x << " turned " << c.angle;
    }
}

TEST_F(Skeleton, NegativeXScaleFlipsAndKeepsTheRootScalePositive) {
    CSkeletonSprite* holder = LoadSkeleton();
    ASSERT_NE(holder, nullptr);
    CSkeletonInstance s(holder);
    // Frame 30 bends the lower bone 45 degrees: its tip leans left on screen, and right when flipped.
    auto tipDx = [&](float xscale) {
        s.Update(30, 100, 100, xscale, 1, 0);
        const SSkBone& lower = s.skeleton->bones[2];
        return lower.a * 40.0f;
    };
    EXPECT_LT(tipDx(1), -20.0f);
    s.SetAnimation("bend");
    EXPECT_GT(tipDx(-1), 20.0f);
    EXPECT_TRUE(s.skeleton->flipX);
    EXPECT_FLOAT_EQ(s.skeleton->bones[0].scaleX, 1.0f);
}

TEST_F(Skeleton, SkinsAttachmentsAndBonesByName) {
    CSkeletonSprite* holder = LoadSkeleton();
    ASSERT_NE(holder, nullptr);
    CSkeletonInstance s(holder);
    EXPECT_EQ(s.GetAttachment("lower"), "green");
    s.SetSkin("blue");
    EXPECT_EQ(s.GetSkin(), "blue");
    EXPECT_EQ(s.GetAttachment("lower"), "blue");
    s.SetAttachment("lower", nullptr);
    EXPECT_EQ(s.GetAttachment("lower"), "");
    s.SetAttachment("lower", "red");  // red belongs to another slot
    EXPECT_EQ(s.GetAttachment("lower"), "");
    s.SetAttachment("empty", "box");
    EXPECT_EQ(s.GetAttachment("empty"), "");
    s.SetAttachment("hit", "box");
    EXPECT_EQ(s.GetAttachment("hit"), "box");

    const int32_t map = CreateDsMap(0);
    ASSERT_TRUE(holder->GetBoneData("lower", map));
    float v = 0;
    ASSERT_TRUE(Skeleton_MapReal(map, "x", &v));
    EXPECT_EQ(v, 40.0f);
    Skeleton_MapSetReal(map, "length", 12);
    ASSERT_TRUE(holder->SetBoneData("lower", map));
    EXPECT_EQ(holder->data->bones[2].length, 12.0f);
    EXPECT_FALSE(holder->GetBoneData("tail", map));
    EXPECT_FALSE(holder->GetBoneData("lower", map + 100));

    s.Update(0, 50, 60, 1, 1, 0);
    ASSERT_TRUE(s.GetBoneState("upper", map));
    ASSERT_TRUE(Skeleton_MapReal(map, "worldY", &v));
    EXPECT_EQ(v, 60.0f);
    ASSERT_TRUE(Skeleton_MapReal(map, "worldAngle", &v));
    EXPECT_NEAR(v, 90.0f, 1e-3f);
    Skeleton_MapSetReal(map, "angle", 45);
    ASSERT_TRUE(s.SetBoneState("upper", map));
    EXPECT_EQ(s.skeleton->bones[1].rotation, 45.0f);
}

// Damaged skeleton JSON and atlas texts: each is refused with a message that names the fault.
TEST_F(Skeleton, DamagedTextsAreRefusedWithTheirReason) {
    std::string error;
    std::unique_ptr<CSkAtlas> atlas =
        SkAtlas_Read(skeleton_fixture::Atlas(), std::strlen(skeleton_fixture::Atlas()), "", &error);
    ASSERT_NE(atlas, nullptr) << error;
    auto region = [](const std::string& body) {
        return R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
                   "skins": {"default": {"s": {"a": )" +
               body + "}}}}";
    };
    std::string huge = R"({"type": "mesh", "path": "red", "uvs": [)";
    for (int i = 0; i < 65537; ++i) huge += i == 0 ? "0,0" : ",0,0";
    huge += R"(], "triangles": [0, 1, 2], "vertices": [)";
    for (int i = 0; i < 65537; ++i) huge += i == 0 ? "0,0" : ",0,0";
    huge += "]}";
    const struct {
        std::string json;
        const char* reason;
    } cases[] = {
        {"{\"bones\": [", "JSON text is damaged"},
        {"[1, 2]", "is not an object"},
        {R"({"bones": {"name": "root"}})", "\"bones\" is not an array"},
        {R"({"bones": [{"name": "a", "parent": "nobody"}]})", "parent bone not found: nobody"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "b"}]})", "bone not found: b"},
        {R"({"bones": [{"name": "a"}], "skins": {"default": {"nothere": {}}}})", "slot not found: nothere"},
        {region(R"({"path": "purple"})"), "region not found in the atlas: purple"},
        {region(R"({"type": "spline"})"), "unknown type: spline"},
        {region(R"({"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3],
                    "vertices": [0, 0, 1, 0, 1, 1]})"),
         "triangle index runs past the vertices"},
        {region(R"({"type": "mesh", "path": "red", "uvs": [0, 0, 1], "triangles": [], "vertices": []})"),
         "uvs are damaged"},
        {region(R"({"type": "mesh", "path": "red", "uvs": [0, 0], "triangles": [],
                    "vertices": [1, 7, 0, 0, 1]})"),
         "names a missing bone"},
        {region(R"({"type": "mesh", "path": "red", "uvs": [0, 0], "triangles": [],
                    "vertices": [3, 0, 0, 0, 1]})"),
         "bone count runs past the vertices"},
        {region(R"({"type": "boundingbox", "vertices": [0, 0, 1]})"), "odd number of coordinates"},
        {region(R"({"type": "boundingbox", "vertexCount": 1e30, "vertices": [0, 0]})"), "more than 65536"},
        {region(huge), "more than 65536"},
        {R"({"bones": [{"name": "a"}], "animations": {"go": {"bones": {"b": {"rotate": []}}}}})", "bone not found: b"},
        {R"({"bones": [{"name": "a"}], "animations": {"go": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0}]}}}}})",
         "key times go backwards"},
        {R"({"bones": [{"name": "a"}], "animations": {"go": {"slots": {"s": {}}}}})", "slot not found: s"},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_EQ(SkSkeletonData_Read(c.json.data(), c.json.size(), *atlas, &error), nullptr) << c.json.substr(0, 80);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error << " / " << c.reason;
    }

    const struct {
        const char* atlas;
        const char* reason;
    } atlases[] = {
        {"p.png\nsize: 16,4\nr\n  xy: 14, 0\n  size: 4, 4\n", "lies outside its page"},
        {"p.png\nsize: 16,4\nr\n  xy: -1, 0\n  size: 4, 4\n", "lies outside its page"},
        {"p.png\nsize: 16,4\nr\n  xy: zero, 0\n", "needs two numbers"},
        {"p.png\nsize: 16\n", "page size is damaged"},
        {"p.png\nr\n  xy: 0, 0\n  size: 4, 4\n", "has no size"},
        {"p.png\nsize: 16,4\nr\nxy: 0, 0\n", "not indented"},
    };
    for (const auto& c : atlases) {
        error.clear();
        EXPECT_EQ(SkAtlas_Read(c.atlas, std::strlen(c.atlas), "", &error), nullptr) << c.atlas;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error << " / " << c.reason;
    }
}

// A container entry whose texts run past the container is refused; one whose
// texts do not read loads a sprite without skeleton data, which draws nothing.
TEST_F(Skeleton, DamagedContainerEntries) {
    gamedata::GameData game;
    game.sprites.push_back(skeleton_fixture::Sprite("spr_bad", Scratch("bad.png"), "{\"bones\": 5}"));
    ASSERT_TRUE(Load(game));
    CSprite* s = Sprite_Data(Sprite_Find("spr_bad"));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->skeleton, nullptr);
    EXPECT_FALSE(s->skeleton->IsLoaded());
    EXPECT_NE(DebugLog().find("Error: \"bones\" is not an array"), std::string::npos) << DebugLog();
    s->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);

    std::vector<uint8_t> bytes = gamedata::WriteContainer(game);
    // The JSON length word follows the skipped word after the kind: make it huge.
    const std::string stored = skeleton_fixture::Scrambled("{\"bones\": 5}");
    const std::vector<uint8_t> json(stored.begin(), stored.end());
    const auto at = std::search(bytes.begin(), bytes.end(), json.begin(), json.end());
    ASSERT_NE(at, bytes.end());
    const size_t lengthWord = size_t(at - bytes.begin()) - 20;
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(&bytes[lengthWord], &huge, 4);
    Sprite_Init();
    CSprite probe;
    const size_t entry = lengthWord - 4 - 4 - 4 - 60;  // skipped, kind, version, then the 60-byte head
    char why[128] = "";
    EXPECT_FALSE(
        probe.LoadFromChunk(bytes.data() + entry, bytes.data(), bytes.data() + bytes.size(), false, why, sizeof why));
    EXPECT_STREQ(why, "the skeleton's texts run past the container");
}

}  // namespace
