// The object reader against containers made by the game's container writer.
#include "EventWorld.h"
#include "InstanceFixture.h"

#include "core/Code_Unit.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/GameData.h"
#include "world/Event_Class.h"

namespace {

// Builds a small game in memory, has WriteContainer turn it into bytes, finds the OBJT chunk in
// them and passes that to Object_Load. The loaded types are then compared with what was put in, so
// writer and reader are checked against each other. The g_GameData globals must describe the same
// buffer before the load.
class ObjtWriterTest : public InstanceWorld {};

TEST_F(ObjtWriterTest, WrittenObjectsReadBackWithParentsAndHandlers) {
    gamedata::GameData game;
    game.header.formatVersion = 15;
    // 0 oChild (parent 2, named before it), 1 empty, 2 oParent with a step and a collision handler.
    gamedata::Object child;
    child.name = "oChild";
    child.parent = 2;
    child.solid = true;
    child.depth = -5;
    child.events[5] = {{90, 7}};
    gamedata::Object parent;
    parent.name = "oParent";
    parent.visible = false;
    parent.persistent = true;
    parent.sprite = 4;
    parent.points = {{1, 2}, {3, 4}, {5, 6}};
    parent.events[3] = {{0, 3}, {2, 4}};
    parent.events[4] = {{2, 5}};
    // The nullopt keeps index 1 as a gap, so oParent stays at 2, the number that child.parent
    // refers to.
    game.objects = {child, std::nullopt, parent};
    std::vector<uint8_t> bytes = gamedata::WriteContainer(game);
    auto [body, length] = eventworld::FindChunk(bytes, "OBJT");
    // With body at 0 the load below would start at the front of the container, so the test stops
    // here.
    ASSERT_NE(body, 0u);

    g_GameDataBase = bytes.data();
    g_GameDataSize = bytes.size();
    g_GameDataVersion = 15;
    ASSERT_TRUE(Object_Load(bytes.data() + body, length, ChunkContext{bytes.data(), uint32_t(bytes.size()), false}));
    EXPECT_EQ(g_ObjectCount, 3);
    EXPECT_FALSE(Object_Exists(1));
    CObjectType* c = Object_Lookup(0);
    CObjectType* p = Object_Lookup(2);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(c->name, "oChild");
    EXPECT_EQ(c->parent, p);
    EXPECT_EQ(p->parent, nullptr);
    EXPECT_EQ(c->depth, -5);
    EXPECT_TRUE(c->Solid() && c->Visible() && !c->Persistent());
    EXPECT_TRUE(!p->Solid() && !p->Visible() && p->Persistent());
    EXPECT_EQ(p->sprite, 4);
    EXPECT_EQ(p->pointCount, 3);
    EXPECT_FLOAT_EQ(p->points[2].x, 5.0f);
    EXPECT_FLOAT_EQ(p->density, 0.5f);
    EXPECT_EQ(c->GetOwnEvent(5, 90)->code->index, 7);
    // oChild has no step handlers; {2, 4} in oParent supplies number 2 with code 4.
    EXPECT_EQ(c->FindEvent(3, 2)->code->index, 4);
    EXPECT_EQ(c->FindEvent(4, 2)->code->index, 5);
    // oParent's step numbers are 0 and 2, and the gap at 1 answers null.
    EXPECT_EQ(c->FindEvent(3, 1), nullptr);
}

}  // namespace
