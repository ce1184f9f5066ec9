// The world and its step: bodies fall and settle with the instances following, collision events come
// from the contacts once per step each way, sub-steps follow the update speed, and bodies, joints and
// worlds released at awkward moments leave nothing behind that points at freed memory.
#include "PhysicsWorld.h"

#include <cmath>
#include <tuple>

#include "asset/Sprite_Class.h"
#include "asset/Sprite_Main.h"
#include "physics/Physics_Joint.h"
#include "world/Function_Resource.h"
#include "world/Object_Main.h"

namespace {

using eventworld::g_Actions;

class PhysicsWorldTest : public PhysicsWorld {
protected:
    int32_t ground = -1, box = -1;

    // Ground and box objects with collision events with each other (codes 1 and 2).
    void LoadPair() {
        ground = AddObject("ground", {{EV_COLLISION, 1, 1}});
        box = AddObject("box", {{EV_COLLISION, 0, 2}});
        Load();
    }

    // A static ground of 200 x 20 pixels centred at (100, 200) and a dynamic 20 x 20 box at (100, y).
    std::pair<CInstance*, CInstance*> GroundAndBox(float boxY = 100.0f, float boxAngle = 0.0f) {
        CInstance* g = Make(ground, 100.0f, 200.0f);
        CInstance* b = Make(box, 100.0f, boxY);
        b->SetImageAngle(boxAngle);
        EXPECT_EQ(Bind(BoxFixture(100, 10, 0), g), 0);
        EXPECT_EQ(Bind(BoxFixture(10, 10, 1), b), 0);
        return {g, b};
    }

    // Two 20 x 20 grounds side by side at y 200, with fixtures, and a box across both (so two
    // contact records), still without its fixture.
    std::tuple<CInstance*, CInstance*, CInstance*> TwoGroundsAndABox() {
        CInstance* g1 = Make(ground, 90.0f, 200.0f);
        CInstance* g2 = Make(ground, 110.0f, 200.0f);
        Bind(BoxFixture(10, 10, 0), g1);
        Bind(BoxFixture(10, 10, 0), g2);
        return {g1, g2, Make(box, 100.0f, 180.5f)};
    }

    size_t Collisions(int32_t id, int32_t withObject) const {
        size_t n = 0;
        for (const auto& r : eventworld::g_Ran) n += r.type == EV_COLLISION && r.id == id && r.number == withObject;
        return n;
    }
};

TEST_F(PhysicsWorldTest, ABoxFallsOntoTheGroundAndSettlesWithTheInstanceFollowing) {
    LoadPair();
    MakeWorld(0.1);
    auto [g, b] = GroundAndBox(100.0f, 30.0f);
    ASSERT_NE(b->physicsBody, nullptr);
    EXPECT_EQ(g->physicsBody->body->GetType(), b2_staticBody);
    EXPECT_EQ(b->physicsBody->body->GetType(), b2_dynamicBody);
    EXPECT_FLOAT_EQ(b->physicsBody->body->GetAngle(), -30.0f * PHYSICS_PI / 180.0f);
    for (int i = 0; i < 20; ++i) PhysicsStep();
    EXPECT_GT(b->y, 100.5f);  // falling
    for (int i = 0; i < 400; ++i) PhysicsStep();
    const b2Body* body = b->physicsBody->body;
    EXPECT_FALSE(body->IsAwake());  // settled
    // Resting on one side: the ground's top is at 190, the box's half height 10.
    EXPECT_NEAR(b->y, 180.0f, 0.5f);
    EXPECT_FLOAT_EQ(b->x, body->GetPosition().x * (1.0f / 0.1f));
    EXPECT_FLOAT_EQ(b->imageAngle, -body->GetAngle() * 180.0f / PHYSICS_PI);
    const float quarter = std::fmod(std::fabs(b->imageAngle), 90.0f);
    EXPECT_TRUE(quarter < 0.5f || quarter > 89.5f) << b->imageAngle;
    EXPECT_NE(b->imageAngle, 30.0f);
    EXPECT_EQ(g->y, 200.0f);  // the static ground stays
}

TEST_F(PhysicsWorldTest, CollisionEventsFireBothWaysOncePerStepWhateverTheSubSteps) {
    LoadPair();
    for (int32_t speed : {60, 120}) {
        SCOPED_TRACE(speed);
        MakeWorld(0.1);
        Call("physics_world_update_speed", nullptr, {double(speed)});
        auto [g, b] = GroundAndBox(180.5f);  // overlapping the ground a little: touching at once
        for (int step = 0; step < 5; ++step) {
            eventworld::g_Ran.clear();
            PhysicsStep();
            EXPECT_EQ(Collisions(b->id, ground), 1u);
            EXPECT_EQ(Collisions(g->id, box), 1u);
        }
        g->markedDeleted = b->markedDeleted = true;
        room->RemoveDeleted();
        delete room->physicsWorld;
        room->physicsWorld = nullptr;
    }
}

TEST_F(PhysicsWorldTest, CollisionPointsAreReadDuringTheEventOnly) {
    LoadPair();
    MakeWorld(0.1);
    auto [g, b] = GroundAndBox(180.5f);
    double points = -1, normalX = 1, normalY = 0, x[2] = {0, 0}, y[2] = {0, 0};
    g_Actions[2] = [&](CInstance* self, CInstance*) {
        g_WorldSeam.physics->GetVariable(self, PHY_COLLISION_POINTS, 0, &points);
        g_WorldSeam.physics->GetVariable(self, PHY_COL_NORMAL_X, 0, &normalX);
        g_WorldSeam.physics->GetVariable(self, PHY_COL_NORMAL_Y, 0, &normalY);
        for (int32_t i = 0; i < 2; ++i) {
            g_WorldSeam.physics->GetVariable(self, PHY_COLLISION_X, i, &x[i]);
            g_WorldSeam.physics->GetVariable(self, PHY_COLLISION_Y, i, &y[i]);
        }
    };
    PhysicsStep();
    EXPECT_EQ(points, 2.0);  // a box face on the ground: two points
    EXPECT_NEAR(normalX, 0.0, 1e-5);
    EXPECT_NEAR(std::fabs(normalY), 1.0, 1e-5);
    // In pixels, at the box's two lower corners (x 90 and 110), where its face meets the ground's top (y 190).
    EXPECT_NEAR(std::min(x[0], x[1]), 90.0, 0.5);
    EXPECT_NEAR(std::max(x[0], x[1]), 110.0, 0.5);
    for (double at : y) EXPECT_NEAR(at, 190.0, 1.0);
    double after = -1;
    g_WorldSeam.physics->GetVariable(b, PHY_COLLISION_POINTS, 0, &after);
    EXPECT_EQ(after, 0.0);  // no contact is being reported now
}

// The other's fixture removed in the event: the record keeps what its points need (the radii of both
// shapes, a circle's among them), so they read the same afterwards and nothing reads the freed shape.
TEST_F(PhysicsWorldTest, CollisionPointsOutliveTheOthersFixtureRemovedInTheEvent) {
    LoadPair();
    MakeWorld(0.1);
    Bind(BoxFixture(100, 10, 0), Make(ground, 100.0f, 200.0f));
    CInstance* ball = Make(box, 100.0f, 180.5f);
    const auto circle = static_cast<int32_t>(Call("physics_fixture_create", nullptr, {}));
    Call("physics_fixture_set_circle_shape", nullptr, {double(circle), 10.0});
    Call("physics_fixture_set_density", nullptr, {double(circle), 1.0});
    ASSERT_EQ(Bind(circle, ball), 0);
    double before[2] = {0, 0}, after[2] = {-1, -1}, removed = -1;
    g_Actions[2] = [&](CInstance* self, CInstance* other) {
        g_WorldSeam.physics->GetVariable(self, PHY_COLLISION_X, 0, &before[0]);
        g_WorldSeam.physics->GetVariable(self, PHY_COLLISION_Y, 0, &before[1]);
        removed = Call("physics_remove_fixture", other, {-1.0, 0.0});
        g_WorldSeam.physics->GetVariable(self, PHY_COLLISION_X, 0, &after[0]);
        g_WorldSeam.physics->GetVariable(self, PHY_COLLISION_Y, 0, &after[1]);
    };
    PhysicsStep();
    ASSERT_EQ(removed, 1.0);
    // Halfway between the ball's lowest point and the ground's top (the shapes overlap a little).
    EXPECT_NEAR(before[0], 100.0, 0.5);
    EXPECT_NEAR(before[1], 190.25, 0.5);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
}

// A chain's segments each touch the box, and every sub-step reports again: all of them are one
// record of the pair (one event each way), whose points run over its manifolds in report order.
TEST_F(PhysicsWorldTest, ThePointsOfOnePairGatherEveryReportOfTheStep) {
    LoadPair();
    for (int32_t speed : {60, 120}) {
        SCOPED_TRACE(speed);
        MakeWorld(0.1);
        Call("physics_world_update_speed", nullptr, {double(speed)});
        CInstance* g = Make(ground, 0.0f, 200.0f);
        const auto chain = static_cast<int32_t>(Call("physics_fixture_create", nullptr, {}));
        Call("physics_fixture_set_chain_shape", nullptr, {double(chain), 0});
        for (double x : {0.0, 100.0, 200.0}) Call("physics_fixture_add_point", nullptr, {double(chain), x, 0.0});
        ASSERT_EQ(Bind(chain, g), 0);
        // Across the chain's middle point, resting on both segments after a few steps.
        CInstance* b = Make(box, 100.0f, 189.5f);
        ASSERT_EQ(Bind(BoxFixture(10, 10, 1), b), 0);
        double points = -1;
        std::vector<std::pair<double, double>> at;
        g_Actions[2] = [&](CInstance* self, CInstance*) {
            g_WorldSeam.physics->GetVariable(self, PHY_COLLISION_POINTS, 0, &points);
            at.clear();
            for (int32_t i = 0; i < static_cast<int32_t>(points); ++i) {
                double x = 0, y = 0;
                EXPECT_TRUE(g_WorldSeam.physics->GetVariable(self, PHY_COLLISION_X, i, &x));
                EXPECT_TRUE(g_WorldSeam.physics->GetVariable(self, PHY_COLLISION_Y, i, &y));
                at.emplace_back(x, y);
            }
            double past = 0;
            EXPECT_FALSE(g_WorldSeam.physics->GetVariable(self, PHY_COLLISION_X, static_cast<int32_t>(points), &past));
        };
        for (int i = 0; i < 20; ++i) PhysicsStep();
        eventworld::g_Ran.clear();
        PhysicsStep();
        EXPECT_EQ(Collisions(b->id, ground), 1u);
        EXPECT_EQ(Collisions(g->id, box), 1u);
        // Each segment's manifold has the box face's points on it; each sub-step adds its own.
        EXPECT_EQ(points, 4.0 * (speed / 60));
        bool left = false, right = false;
        for (const auto& [x, y] : at) {
            EXPECT_GE(x, 89.5);
            EXPECT_LE(x, 110.5);
            EXPECT_NEAR(y, 200.0, 1.0);
            left = left || x < 95.0;
            right = right || x > 105.0;
        }
        EXPECT_TRUE(left && right);  // both segments' points, not one manifold's twice
        g->markedDeleted = b->markedDeleted = true;
        room->RemoveDeleted();
        delete room->physicsWorld;
        room->physicsWorld = nullptr;
    }
}

TEST_F(PhysicsWorldTest, ASensorReportsTheStartOfATouchOnly) {
    LoadPair();
    MakeWorld(0.1);
    CInstance* g = Make(ground, 100.0f, 200.0f);
    Bind(BoxFixture(100, 10, 0), g);
    CInstance* s = Make(box, 100.0f, 195.0f);
    const int32_t sensor = BoxFixture(10, 10, 1);  // dynamic: Box2D only lets a moving body touch a static one
    Call("physics_fixture_set_sensor", nullptr, {double(sensor), 1});
    Bind(sensor, s);
    std::vector<size_t> perStep;
    for (int step = 0; step < 3; ++step) {
        eventworld::g_Ran.clear();
        PhysicsStep();
        perStep.push_back(Collisions(s->id, ground) + Collisions(g->id, box));
    }
    EXPECT_EQ(perStep, (std::vector<size_t>{2, 0, 0}));
}

TEST_F(PhysicsWorldTest, PartnersGetCategoriesWithEachOtherInTheirMasks) {
    LoadPair();
    const int32_t loner = AddObject("loner", {});
    Load();
    CPhysicsWorld* w = MakeWorld(0.1);
    const int32_t a = w->CategoryForObject(ground);
    const int32_t b = w->CategoryForObject(box);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(w->slots[a].category, 1u << a);
    EXPECT_NE(w->slots[a].mask & w->slots[b].category, 0u);
    EXPECT_NE(w->slots[b].mask & w->slots[a].category, 0u);
    EXPECT_EQ(w->CategoryForObject(ground), a);  // a slot is kept
    EXPECT_EQ(w->CategoryForObject(loner), -1);
}

TEST_F(PhysicsWorldTest, TestOverlapFindsShapesAtTheAskedPlace) {
    LoadPair();
    MakeWorld(0.1);
    auto [g, b] = GroundAndBox(100.0f);
    EXPECT_EQ(Call("physics_test_overlap", b, {100, 185, 0, double(g->id)}), 1.0);
    EXPECT_EQ(Call("physics_test_overlap", b, {100, 150, 0, double(g->id)}), 0.0);
    EXPECT_EQ(Call("physics_test_overlap", b, {100, 185, 0, double(ground)}), 1.0);
    EXPECT_EQ(Call("physics_test_overlap", b, {100, 100, 0, -3}), 1.0);  // itself where it is
    Call("physics_test_overlap", b, {100, 100, 0, 123456});
    EXPECT_TRUE(Reported("physics_test_overlap:   is not valid."));
}

TEST_F(PhysicsWorldTest, AnObjectWithoutCollisionEventsCollidesWithNothing) {
    ground = AddObject("ground", {});
    box = AddObject("box", {});
    Load();
    MakeWorld(0.1);
    auto [g, b] = GroundAndBox(150.0f);
    for (int i = 0; i < 120; ++i) PhysicsStep();
    EXPECT_GT(b->y, 250.0f);  // fell through the ground
}

// The sub-steps of one game step, against the same body stepped by Box2D directly.
TEST_F(PhysicsWorldTest, SubStepsFollowTheUpdateSpeed) {
    ground = AddObject("ground", {});
    box = AddObject("box", {});
    Load();
    struct Row {
        int32_t updateSpeed;
        std::vector<float> steps;
    };
    const std::vector<Row> rows = {
        {60, {1.0f / 60.0f}},
        {120, {1.0f / 120.0f, 1.0f / 120.0f}},
        {90, {1.0f / 90.0f, 0.5f * (1.0f / 90.0f)}},
        {30, {0.5f * (1.0f / 30.0f)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.updateSpeed);
        MakeWorld(0.1);
        Call("physics_world_update_speed", nullptr, {double(row.updateSpeed)});
        CInstance* b = Make(box, 100.0f, 100.0f);
        Bind(BoxFixture(10, 10, 1), b);
        Call("physics_apply_torque", b, {5.0});
        PhysicsStep();

        b2World direct(b2Vec2(0.0f, 10.0f));
        direct.SetAutoClearForces(false);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(10.0f, 10.0f);
        b2Body* body = direct.CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(1.0f, 1.0f);
        body->CreateFixture(&shape, 1.0f);
        body->ApplyTorque(5.0f, true);
        for (float h : row.steps) direct.Step(h, 10, 10);

        const b2Body* ours = b->physicsBody->body;
        EXPECT_EQ(ours->GetPosition().y, body->GetPosition().y);
        EXPECT_EQ(ours->GetLinearVelocity().y, body->GetLinearVelocity().y);
        EXPECT_EQ(ours->GetAngularVelocity(), body->GetAngularVelocity());
        b->markedDeleted = true;
        room->RemoveDeleted();
        delete room->physicsWorld;
        room->physicsWorld = nullptr;
    }
}

TEST_F(PhysicsWorldTest, APausedWorldAndZeroStepsMoveNothing) {
    LoadPair();
    MakeWorld(0.1);
    auto [g, b] = GroundAndBox(100.0f);
    Call("physics_pause_enable", nullptr, {1.0});
    PhysicsStep();
    EXPECT_EQ(b->y, 100.0f);
    Call("physics_pause_enable", nullptr, {0.0});
    room->speed = 0;
    PhysicsStep();
    EXPECT_EQ(b->y, 100.0f);
    room->speed = 60;
    PhysicsStep();
    EXPECT_GT(b->y, 100.0f);
}

// A collision event that rebuilds the box's body (its object no longer uses physics, so none is made
// again): the ground's event of that record, and every other waiting record of the box, are skipped.
TEST_F(PhysicsWorldTest, ABodyRebuiltDuringTheDispatchLeavesNoRecordBehind) {
    ground = AddObject("ground", {{EV_COLLISION, 1, 1}});
    box = AddObject("box", {{EV_COLLISION, 0, 2}});
    Load();
    MakeWorld(0.1);
    auto [g1, g2, b] = TwoGroundsAndABox();
    Bind(BoxFixture(10, 10, 1), b);
    int rebuilt = 0;
    g_Actions[2] = [&](CInstance* self, CInstance*) {
        ++rebuilt;
        self->RebuildPhysicsBody(room);
    };
    PhysicsStep();
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(b->physicsBody, nullptr);
    // A ground's event may come first in its record; after the rebuild no event of the box's
    // records runs.
    ASSERT_FALSE(eventworld::g_Ran.empty());
    EXPECT_EQ(eventworld::g_Ran.back().id, b->id);
    EXPECT_LE(Collisions(g1->id, box) + Collisions(g2->id, box), 1u);
    PhysicsStep();  // nothing of the old body is touched again
    EXPECT_EQ(room->physicsWorld->contactCount, 0);
}

// A fixture removed in a collision event leaves the waiting records of that fixture: they are
// skipped without events, and nothing reads the freed fixture (the sanitizer build watches).
TEST_F(PhysicsWorldTest, AFixtureRemovedDuringTheDispatchSkipsItsWaitingRecords) {
    ground = AddObject("ground", {{EV_COLLISION, 1, 1}});
    box = AddObject("box", {{EV_COLLISION, 0, 2}});
    const int32_t third = AddObject("third", {{EV_COLLISION, 0, 3}});
    Load();
    MakeWorld(0.1);
    auto [g1, g2, b] = TwoGroundsAndABox();
    const double fixture = Bind(BoxFixture(10, 10, 1), b);
    // Far away, given a fixture in the same event: the library's allocator hands it the memory the
    // removed fixture had, so a record still holding that address would name this instance.
    CInstance* far = Make(third, 400.0f, 400.0f);
    double removed = -1;
    g_Actions[2] = [&](CInstance* self, CInstance*) {
        removed = Call("physics_remove_fixture", self, {-1.0, fixture});
        Bind(BoxFixture(10, 10, 0), far);
    };
    PhysicsStep();
    EXPECT_EQ(removed, 1.0);
    EXPECT_EQ(Collisions(b->id, ground), 1u);
    // The ground of the record being dispatched may have had its event first; the other ground none.
    EXPECT_LE(Collisions(g1->id, box) + Collisions(g2->id, box), 1u);
    EXPECT_EQ(Collisions(far->id, ground), 0u);
    EXPECT_EQ(room->physicsWorld->contactCount, 0);
    ASSERT_NE(b->physicsBody, nullptr);
    EXPECT_EQ(b->physicsBody->body->GetFixtureList(), nullptr);
    eventworld::g_Ran.clear();
    for (int i = 0; i < 30; ++i) PhysicsStep();
    EXPECT_EQ(Collisions(b->id, ground), 0u);  // the box has no shape left to touch with
    EXPECT_EQ(Collisions(g1->id, box) + Collisions(g2->id, box), 0u);
}

// The dispatch keeps the handlers it found per pair of objects from step to step; a change to the
// objects made inside a collision event holds for the very next event. Two children of "first" rest on
// the ground (two records); once a step has run their events, the ground's first event of the next step
// changes the children's ancestry: every child event after it follows the change. (A handler kept past
// its parent's deletion would run freed memory, which the sanitizer build reports.)
TEST_F(PhysicsWorldTest, AnObjectChangedInACollisionEventHoldsForTheNextEvent) {
    struct Case {
        const char* name;
        const char* builtin;  // called with (the child's object or its parent, the other parent)
        bool onChild;
        bool runsAfter;  // whether the children's events still run after the change
    };
    const Case cases[] = {
        {"the child given another parent", "object_set_parent", true, true},
        {"the child's parent deleted", "object_delete", false, false},
    };
    ground = AddObject("ground", {{EV_COLLISION, 3, 1}});
    const int32_t first = AddObject("first", {{EV_COLLISION, 0, 2}});
    const int32_t second = AddObject("second", {{EV_COLLISION, 0, 3}});
    const int32_t child = AddObject("child", {}, first);
    Load();
    int32_t id = -1;
    if (!Function_Find("object_set_parent", &id)) InitObjectFunctions(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Object_Exists(first)) Load();  // the previous case deleted it
        Call("object_set_parent", nullptr, {double(child), double(first)});
        MakeWorld(0.1);
        CInstance* g = Make(ground, 100.0f, 200.0f);
        Bind(BoxFixture(100, 10, 0), g);
        CInstance* children[2] = {Make(child, 80.0f, 180.5f), Make(child, 120.0f, 180.5f)};
        for (CInstance* b : children) Bind(BoxFixture(10, 10, 1), b);
        auto childEvents = [&](size_t from) {
            std::vector<int32_t> owners;
            for (size_t i = from; i < eventworld::g_Ran.size(); ++i)
                if (eventworld::g_Ran[i].id != g->id) owners.push_back(eventworld::g_Ran[i].object);
            return owners;
        };
        eventworld::g_Ran.clear();
        PhysicsStep();  // the handlers are found and kept
        EXPECT_EQ(childEvents(0), std::vector<int32_t>(2, first));
        eventworld::g_Ran.clear();
        bool changed = false;
        size_t changedAt = 0;
        g_Actions[1] = [&](CInstance*, CInstance*) {
            if (changed) return;
            changed = true;
            changedAt = eventworld::g_Ran.size();
            Call(c.builtin, nullptr, c.onChild ? std::vector<double>{double(child), double(second)} : std::vector<double>{double(first)});
        };
        PhysicsStep();
        ASSERT_TRUE(changed);
        // Before the change the children ran the first parent's handler; after it, the second's or none.
        const std::vector<int32_t> all = childEvents(0), after = childEvents(changedAt);
        ASSERT_GE(all.size(), after.size());
        const size_t before = all.size() - after.size();
        EXPECT_LT(before, 2u);  // one child's event at least comes after the change
        EXPECT_EQ(std::vector<int32_t>(all.begin(), all.begin() + static_cast<ptrdiff_t>(before)), std::vector<int32_t>(before, first));
        EXPECT_EQ(after, std::vector<int32_t>(c.runsAfter ? 2 - before : 0, second));
        g_Actions.erase(1);
        g->markedDeleted = children[0]->markedDeleted = children[1]->markedDeleted = true;
        room->RemoveDeleted();
        delete room->physicsWorld;
        room->physicsWorld = nullptr;
    }
}

// In a room with a world the motion stage steps the world and answers true, so that the step skips
// its collision stage; instances are not moved by their own speeds there.
TEST_F(PhysicsWorldTest, TheMotionStageStepsTheWorldInsteadOfMovingInstances) {
    LoadPair();
    CInstance* plain = Make(ground, 100.0f, 100.0f);
    plain->SetHSpeed(5.0f);
    UpdateActiveLists();
    EXPECT_FALSE(HandleInstanceMovement(false));
    EXPECT_EQ(plain->x, 105.0f);
    MakeWorld(0.1);
    CInstance* b = Make(box, 100.0f, 100.0f);
    Bind(BoxFixture(10, 10, 1), b);
    UpdateActiveLists();
    EXPECT_TRUE(HandleInstanceMovement(false));
    EXPECT_EQ(plain->x, 105.0f);
    EXPECT_GT(b->y, 100.0f);
}

// An object whose settings use physics gets its body with the instance; changing the object
// takes the body (and its joints) away at once, and changing back makes a new one.
TEST_F(PhysicsWorldTest, ObjectsThatUsePhysicsGetTheirBodiesAndLoseThemOnAChange) {
    auto* sprite = new CSprite();
    sprite->width = sprite->height = 10;
    sprite->frameCount = 1;
    const int32_t spriteIndex = Sprite_Add(sprite);
    const int32_t crate = AddObject("crate", {{EV_COLLISION, 1, 3}});
    const int32_t plain = AddObject("plain", {});
    game.objects[size_t(crate)]->sprite = spriteIndex;
    game.objects[size_t(crate)]->usesPhysics = true;
    game.objects[size_t(crate)]->collisionShape = 1;
    game.objects[size_t(crate)]->points = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    game.objects[size_t(plain)]->sprite = spriteIndex;
    Load();
    MakeWorld(0.1);
    CInstance* a = Make(crate, 100.0f, 100.0f);
    CInstance* c = Make(crate, 200.0f, 100.0f);
    ASSERT_NE(a->physicsBody, nullptr);
    EXPECT_EQ(a->physicsBody->body->GetType(), b2_dynamicBody);
    EXPECT_FLOAT_EQ(a->physicsBody->body->GetFixtureList()->GetDensity(), 0.5f);
    Call("physics_joint_distance_create", a, {-1.0, double(c->id), 100, 100, 200, 100, 0});
    EXPECT_EQ(PhysicsJoint_Count(), 1);
    a->ChangeObject(plain);
    EXPECT_EQ(a->physicsBody, nullptr);
    EXPECT_EQ(PhysicsJoint_Count(), 0);
    a->ChangeObject(crate);
    ASSERT_NE(a->physicsBody, nullptr);
    PhysicsStep();
    UpdateActiveLists();
    Sprite_FreeAll();
}

TEST_F(PhysicsWorldTest, JointsGoWithTheirBodiesAndGearsWithTheirJoints) {
    LoadPair();
    MakeWorld(0.1);
    CInstance* a = Make(box, 100.0f, 100.0f);
    CInstance* c = Make(box, 200.0f, 100.0f);
    CInstance* d = Make(box, 300.0f, 100.0f);
    for (CInstance* i : {a, c, d}) Bind(BoxFixture(10, 10, 1), i);
    const double revolute = Call("physics_joint_revolute_create", a,
                                 {double(a->id), double(c->id), 150, 100, 0, 0, 0, 0, 0, 0, 0});
    const double prismatic = Call("physics_joint_prismatic_create", a,
                                  {double(c->id), double(d->id), 250, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    const double gear = Call("physics_joint_gear_create", a, {double(a->id), double(d->id), revolute, prismatic, 1});
    const double distance = Call("physics_joint_distance_create", a, {double(c->id), double(d->id), 200, 100, 300, 100, 0});
    ASSERT_GT(gear, 0);
    EXPECT_EQ(PhysicsJoint_Count(), 4);
    // The revolute joint goes with a's body; the gear that leans on it goes first.
    a->markedDeleted = true;
    room->RemoveDeleted();
    EXPECT_EQ(PhysicsJoint_Count(), 2);
    EXPECT_EQ(PhysicsJoint_Find(int32_t(gear)), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(int32_t(revolute)), nullptr);
    physicsworld::g_Reports.clear();
    EXPECT_TRUE(std::isnan(Call("physics_joint_get_value", c, {revolute, 15.0})));
    EXPECT_TRUE(Reported("A joint does not exist"));
    // Deleting a joint whose wrapper already went does nothing.
    Call("physics_joint_delete", c, {gear});
    c->markedDeleted = true;
    room->RemoveDeleted();
    EXPECT_EQ(PhysicsJoint_Count(), 0);
    for (int i = 0; i < 3; ++i) PhysicsStep();
    EXPECT_EQ(PhysicsJoint_Find(int32_t(distance)), nullptr);
}

// A kept room's world deleted while another room is current: its records and joint wrappers go
// with it and the instances forget their bodies.
TEST_F(PhysicsWorldTest, AWorldDeletedWhileItsRoomIsNotCurrentReleasesItsRecords) {
    LoadPair();
    auto* kept = new CRoom();
    kept->speed = 60;
    g_RunRoom = kept;
    MakeWorld(0.1);
    ASSERT_NE(kept->physicsWorld, nullptr);
    CInstance* a = kept->CreateInstance(100.0f, 100.0f, box);
    CInstance* c = kept->CreateInstance(200.0f, 100.0f, box);
    Bind(BoxFixture(10, 10, 1), a);
    Bind(BoxFixture(10, 10, 1), c);
    Call("physics_joint_distance_create", a, {double(a->id), double(c->id), 100, 100, 200, 100, 0});
    EXPECT_EQ(PhysicsJoint_Count(), 1);
    g_RunRoom = room;
    Physics_DeleteWorld(kept);
    EXPECT_EQ(a->physicsBody, nullptr);
    EXPECT_EQ(c->physicsBody, nullptr);
    EXPECT_EQ(PhysicsJoint_Count(), 0);
    delete kept;  // its instances go without touching the world
}

TEST_F(PhysicsWorldTest, ARoomCopyGetsAWorldLikeItsSource) {
    LoadPair();
    CRoom source;
    source.physics = true;
    source.physicsScale = 0.05f;
    source.gravityX = 0;
    source.gravityY = 20;
    source.speed = 30;
    CRoom copy;
    copy.CopyFrom(&source, false);
    ASSERT_NE(copy.physicsWorld, nullptr);
    EXPECT_EQ(copy.physicsWorld->scale, 0.05f);
    EXPECT_EQ(copy.physicsWorld->updateSpeed, 30);
    EXPECT_EQ(copy.physicsWorld->world->GetGravity().y, 20.0f);
    copy.physicsWorld->paused = true;
    copy.physicsWorld->iterations = 4;
    CRoom again;
    again.CopyFrom(&copy, false);
    EXPECT_FALSE(again.physicsWorld->paused);
    EXPECT_EQ(again.physicsWorld->iterations, 4);
}

}  // namespace
