// The sprite table read from a writer-made container: entries, names, masks
// and refusal of damaged entries; and the name map's growth and deletion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asset/Sprite_Main.h"
#include "asset/Sprite_NameMap.h"
#include "gamedata/writer/ContainerReader.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/SampleGame.h"

namespace {

// The box is inset by fixed amounts, so a 10 by 4 sprite gets left 1, top 2, right 8, bottom 3. If
// masks are asked for, w * h must exceed w + 8 and maskCount must not exceed w * h, or the writes
// below leave the vector.
gamedata::Sprite MakeSprite(const std::string& name, int32_t w, int32_t h, int32_t frames, int32_t maskCount) {
    gamedata::Sprite s;
    s.name = name;
    s.width = w;
    s.height = h;
    s.bboxLeft = 1;
    s.bboxTop = 2;
    s.bboxRight = w - 2;
    s.bboxBottom = h - 1;
    s.precise = true;
    for (int32_t f = 0; f < frames; ++f) s.frames.push_back(gamedata::MakeTestImage(w, h, 0xFF0000FFu));
    for (int32_t m = 0; m < maskCount; ++m) {
        // One byte per pixel, row by row. Each mask differs from the others only in its first
        // marked pixel, so a mask read from the wrong place shows up.
        std::vector<uint8_t> mask(static_cast<size_t>(w * h), 0);
        mask[static_cast<size_t>(m)] = 1;                  // pixel m of the top row
        mask[static_cast<size_t>(w + 8)] = 1;              // pixel 8 of the second row
        s.masks.push_back(mask);
    }
    return s;
}

struct Loaded {
    std::vector<uint8_t> bytes;
    bool ok = false;
};

// Writes the game to bytes and loads its sprite chunk, whose body starts eight bytes past the
// chunk's offset. The layout flag comes from the game's major version. The vector is moved or
// elided on return, so pointers into its storage stay valid while the caller keeps the result.
Loaded LoadSprites(const gamedata::GameData& game) {
    Loaded l;
    l.bytes = gamedata::WriteContainer(game);
    std::optional<gamedata::ChunkInfo> c = gamedata::FindChunk(l.bytes, "SPRT");
    // A fatal ASSERT needs a function returning void, so the failure is recorded here and the next
    // line leaves with ok still false.
    EXPECT_TRUE(c.has_value());
    if (!c) return l;
    l.ok = Sprite_Load(l.bytes.data() + c->offset + 8, c->size,
                       ChunkContext{l.bytes.data(), uint32_t(l.bytes.size()), game.header.majorVersion > 1});
    return l;
}

class SpriteTable : public ::testing::Test {
protected:
    // The Sprite_ functions take no table argument and so share state between tests in one
    // process.
    void TearDown() override { Sprite_Init(); }
};

}  // namespace

TEST_F(SpriteTable, WriterContainerLoadsRecordsNamesAndMasks) {
    gamedata::GameData game = gamedata::SampleGame();
    game.sprites.clear();
    game.sprites.push_back(MakeSprite("spr_one_mask", 10, 4, 3, 1));
    // An empty slot still takes an index: the count is 4 and the later sprites sit at 2 and 3.
    game.sprites.push_back(std::nullopt);
    game.sprites.push_back(MakeSprite("spr_per_frame", 10, 4, 3, 3));
    gamedata::Sprite square = MakeSprite("spr_square", 56, 56, 4, 0);
    game.sprites.push_back(square);
    Loaded l = LoadSprites(game);
    ASSERT_TRUE(l.ok);

    ASSERT_EQ(Sprite_Count(), 4);
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_STREQ(Sprite_Name(1), "<undefined>");
    EXPECT_STREQ(Sprite_Name(-1), "<undefined>");
    // Slot 1 is left out because its placeholder name does not lead back to an index.
    for (int32_t i : {0, 2, 3}) EXPECT_EQ(Sprite_Find(Sprite_Name(i)), i);
    EXPECT_EQ(Sprite_Find("spr_missing"), -1);

    const CSprite* one = Sprite_Data(0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->width, 10);
    EXPECT_EQ(one->height, 4);
    EXPECT_EQ(one->bbox.left, 1);
    EXPECT_EQ(one->bbox.top, 2);
    EXPECT_EQ(one->bbox.right, 8);
    EXPECT_EQ(one->bbox.bottom, 3);
    EXPECT_EQ(one->frameCount, 3);
    EXPECT_EQ(one->frameEntries.size(), 3u);
    EXPECT_EQ(one->preciseMask, 1);
    // One mask for three frames is shared, while three masks for three frames are one per frame.
    EXPECT_FALSE(one->masksPerFrame);
    EXPECT_TRUE(Sprite_Data(2)->masksPerFrame);
    EXPECT_STREQ(one->name, "spr_one_mask");
    EXPECT_EQ(Sprite_Data(2)->index, 2);

    // Masks unpack on first use: 10 pixels a row take 2 bytes, leftmost pixel in the top bit.
    const CSprite* per = Sprite_Data(2);
    EXPECT_TRUE(per->masks.empty());
    per->UnpackMasks();
    ASSERT_EQ(per->masks.size(), 3u);
    for (size_t m = 0; m < 3; ++m) {
        // 40 is 10 x 4 pixels. Index 18 is pixel 8 of the second row, the first pixel held in that
        // row's second packed byte, so unpacking that ignored the padding at row ends would
        // misplace it.
        std::vector<uint8_t> expected(40, 0);
        expected[m] = 1;
        expected[18] = 1;
        EXPECT_EQ(per->masks[m], expected) << "mask " << m;
    }

    // The far corner of a 56 x 56 frame is 79.196 from the origin (0,0).
    EXPECT_EQ(Sprite_Data(3)->rotationRadius, 80);
    // With four frames, -1 wraps to the last frame, 3, and 9 leaves 9 - 2 * 4 = 1.
    EXPECT_EQ(Sprite_Data(3)->WrapFrame(-1), 3);
    EXPECT_EQ(Sprite_Data(3)->WrapFrame(9), 1);
}

TEST_F(SpriteTable, RotationRadiusOfExtremeSizesAndOriginsStaysInTheIntegers) {
    // Squares of 32-bit differences overflow 64 bits; the radius is held at the top of the integers.
    struct Case {
        int32_t width, height, xo, yo, radius;
    } cases[] = {
        {56, 56, 0, 0, 80},
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX},
        {0, 0, INT32_MIN, INT32_MAX, INT32_MAX},
        {100, 0, -10, 0, 110},
    };
    // The fields are set directly, with no container involved. In the last case the origin lies 10
    // left of the sprite, so the far edge is 100 + 10 = 110 away, an exact result that must not be
    // rounded up further.
    for (const Case& c : cases) {
        CSprite sprite;
        sprite.width = c.width;
        sprite.height = c.height;
        sprite.xOrigin = c.xo;
        sprite.yOrigin = c.yo;
        sprite.ComputeRotationRadius();
        EXPECT_EQ(sprite.rotationRadius, c.radius) << c.width << " " << c.xo;
    }
}

TEST_F(SpriteTable, ExtendedEntriesFollowTheNewerLayoutFlag) {
    for (uint32_t major : {1u, 2u}) {
        gamedata::GameData game = gamedata::SampleGame();
        // LoadSprites derives its newer-layout flag from this field, so each round takes a
        // different reading path.
        game.header.majorVersion = major;
        game.sprites.clear();
        gamedata::Sprite s = MakeSprite("spr_ext", 8, 8, 2, 2);
        s.extended = true;
        // Set in both rounds, but only major 2 is expected to give it back; major 1 yields 30.
        s.playbackSpeed = 12.5f;
        if (major == 1) s.frames.clear();
        game.sprites.push_back(s);
        // Has no frames of its own, yet must report the fixed skeleton frame count in both
        // layouts.
        gamedata::Sprite skeleton;
        skeleton.name = "spr_bones";
        skeleton.extended = true;
        skeleton.kind = 2;
        game.sprites.push_back(skeleton);
        Loaded l = LoadSprites(game);
        ASSERT_TRUE(l.ok) << "major " << major;
        const CSprite* ext = Sprite_Data(0);
        EXPECT_EQ(ext->frameCount, major > 1 ? 2 : 0) << "major " << major;
        EXPECT_FLOAT_EQ(ext->playbackSpeed, major > 1 ? 12.5f : 30.0f);
        EXPECT_EQ(Sprite_Data(1)->frameCount, SPRITE_SKELETON_FRAMES);
        EXPECT_EQ(Sprite_Data(1)->kind, SPRITE_KIND_SKELETON);
    }
}

TEST_F(SpriteTable, EntriesRunningOutsideTheContainerAreRefused) {
    gamedata::GameData game = gamedata::SampleGame();
    game.sprites.clear();
    game.sprites.push_back(MakeSprite("spr_a", 10, 4, 2, 2));
    std::vector<uint8_t> bytes = gamedata::WriteContainer(game);
    std::optional<gamedata::ChunkInfo> c = gamedata::FindChunk(bytes, "SPRT");
    ASSERT_TRUE(c.has_value());
    const uint8_t* body = bytes.data() + c->offset + 8;
    uint32_t entry;
    // The second word of the body is sprite 0's entry position, measured from the start of the
    // container.
    std::memcpy(&entry, body + 4, 4);

    struct Damage {
        const char* what;
        // 0xFFFFFFFF is no real offset: it selects the entry position in the chunk body instead.
        // The others depend on the sprite having two frames: the count is at 56, the two frame
        // words at 60 and 64, hence the mask count at 68.
        uint32_t at;  // offset inside the entry
        uint32_t value;
    };
    const Damage cases[] = {
        {"frame entry past the end", 60, 0xFFFFFF00u},
        {"frame count past the end", 56, 0x10000000u},
        {"mask count past the end", 68, 0x00100000u},
        {"entry offset past the end", 0xFFFFFFFFu, 0xFFFFFF00u},
        {"negative width", 4, 0xFFFFFFF0u},
        {"name past the end", 0, 0xFFFFFF00u},
    };
    for (const Damage& d : cases) {
        // A fresh copy per case keeps the faults apart. Four bytes are overwritten in place, so
        // the chunk's offset and size still hold.
        std::vector<uint8_t> damaged = bytes;
        uint8_t* dbody = damaged.data() + c->offset + 8;
        if (d.at == 0xFFFFFFFFu)
            std::memcpy(dbody + 4, &d.value, 4);
        else
            std::memcpy(damaged.data() + entry + d.at, &d.value, 4);
        // Both streams are captured and joined, so the refusal message may go to either. Each
        // capture must be ended before the next round starts another.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool ok = Sprite_Load(dbody, c->size, ChunkContext{damaged.data(), uint32_t(damaged.size()), false});
        std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok) << d.what;
        EXPECT_EQ(Sprite_Count(), 0) << d.what;
        EXPECT_NE(out.find("sprite 0 refused"), std::string::npos) << d.what << ": " << out;
    }
    // The undamaged bytes still load.
    EXPECT_TRUE(Sprite_Load(body, c->size, ChunkContext{bytes.data(), uint32_t(bytes.size()), false}));
    EXPECT_EQ(Sprite_Find("spr_a"), 0);
}

TEST_F(SpriteTable, NameMapGrowsPastFourFifthsAndDeletionKeepsProbeRuns) {
    SpriteNameMap map;
    std::vector<std::string> names;
    // All the strings are built before the first insert, so vector growth cannot move the text
    // behind the pointers handed to the map.
    for (int i = 0; i < 104; ++i) names.push_back("name_" + std::to_string(i));
    // Four fifths of 128 is 102.4: the map holds 103 entries without growing and doubles on the
    // 104th.
    for (int i = 0; i < 103; ++i) map.Insert(names[static_cast<size_t>(i)].c_str(), i);
    EXPECT_EQ(map.Capacity(), 128);
    map.Insert(names[103].c_str(), 103);
    EXPECT_EQ(map.Capacity(), 256);
    EXPECT_EQ(map.Count(), 104);
    for (int i = 0; i < 104; ++i) EXPECT_EQ(map.Find(names[static_cast<size_t>(i)].c_str()), i);

    // Re-inserting a name (a different copy of the text) replaces its value.
    std::string again = names[5];
    map.Insert(again.c_str(), 500);
    EXPECT_EQ(map.Find("name_5"), 500);
    EXPECT_EQ(map.Count(), 104);

    // Delete every third name: the others are still found.
    for (int i = 0; i < 104; i += 3) EXPECT_TRUE(map.Delete(names[static_cast<size_t>(i)].c_str()));
    EXPECT_FALSE(map.Delete("name_0"));
    for (int i = 0; i < 104; ++i) {
        // Multiples of three are gone. Name 5 survives, as 5 % 3 is 2, and keeps its replaced
        // value 500.
        int expected = i % 3 == 0 ? -1 : (i == 5 ? 500 : i);
        EXPECT_EQ(map.Find(names[static_cast<size_t>(i)].c_str()), expected) << names[static_cast<size_t>(i)];
    }
}

TEST_F(SpriteTable, RunTimeSpritesAreNamedAfterTheirIndexAndDeletedSlotsStay) {
    gamedata::GameData game = gamedata::SampleGame();
    Loaded l = LoadSprites(game);
    ASSERT_TRUE(l.ok);
    // Taken from the loaded table, so the test does not depend on how many sprites the sample has.
    const int32_t before = Sprite_Count();
    const int32_t a = Sprite_AddEmpty();
    const int32_t b = Sprite_AddEmpty();
    EXPECT_EQ(a, before);
    EXPECT_EQ(Sprite_Name(b), "__newsprite" + std::to_string(before + 1));
    EXPECT_EQ(Sprite_Find(Sprite_Name(a)), a);
    EXPECT_TRUE(Sprite_Delete(a));
    EXPECT_FALSE(Sprite_Delete(a));
    EXPECT_FALSE(Sprite_Exists(a));
    // The name is rebuilt from the index because the slot no longer exists to supply it.
    EXPECT_EQ(Sprite_Find(("__newsprite" + std::to_string(a)).c_str()), -1);
    // Deleting does not shrink the table, which is why b keeps its index.
    EXPECT_EQ(Sprite_Count(), before + 2);
    EXPECT_EQ(Sprite_Find(Sprite_Name(b)), b);
}
