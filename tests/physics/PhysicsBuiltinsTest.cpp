// Fixture templates and their bad input, joint properties in their units, debug drawing, particles
// and the registration of the physics built-ins.
#include "PhysicsWorld.h"

#include <cmath>
#include <iterator>

#include "data/Buffer_Manager.h"
#include "data/IBuffer.h"
#include "physics/Physics_Debug.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Particles.h"

namespace {

// Calls the physics built-ins by name, much as a game script would, and checks three things: the
// value returned, the reports collected in physicsworld::g_Reports, and the state left in the
// Box2D body, joint or particle system. Most tests first make a world at 0.1 metres per pixel,
// then make instances of one object and bind fixture templates to them, because a body comes into
// being only through a binding. Arguments and results are in pixels and degrees while the Box2D
// objects hold metres, so the direct checks convert by a factor of 10. The reports, the draw sink
// and the running room are global, so tests clear or restore them around the part they examine.
class PhysicsBuiltinsTest : public PhysicsWorld {
protected:
    int32_t thing = -1;
    // The object is added before Load(), and its index is kept for Make(). No physics world is
    // made here: each test that needs one calls MakeWorld itself, and the last test depends on
    // there being none.
    void SetUp() override {
        PhysicsWorld::SetUp();
        thing = AddObject("thing", {});
        Load();
    }
};

// Each row: calls on a new template (and a binding), the report expected, and whether a body is made.
TEST_F(PhysicsBuiltinsTest, BadShapesAreReportedAndTheGameGoesOn) {
    // The scale is metres per pixel, so an instance at pixel 100 has its body at 10 metres.
    MakeWorld(0.1);
    // shapeCall has three cases: null builds a polygon from points, an empty string sets no shape
    // at all, and any other text is the built-in to call with shapeArgs. A null report means that
    // nothing may be reported.
    struct Row {
        const char* name;
        std::vector<std::vector<double>> points;  // polygon points (pixels), or none
        const char* shapeCall;
        std::vector<double> shapeArgs;
        const char* report;
        bool bodyMade;
    };
    // A report does not always mean no body: the concave and ninth-point rows expect both, while
    // the anti-clockwise triangle expects a report and no body. In the concave row the turn at
    // (10, 0) has the cross product 10 x 4 = 40, but the turn at (4, 4) has -6 x 6 + 4 x 4 = -20,
    // and the change of sign is what makes it concave.
    const std::vector<Row> rows = {
        {"convex clockwise", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, nullptr, {}, nullptr, true},
        {"concave", {{0, 0}, {10, 0}, {4, 4}, {0, 10}}, nullptr, {}, "is concave or ordered anti-clockwise", true},
        {"anti-clockwise", {{0, 0}, {0, 10}, {10, 10}}, nullptr, {}, "is concave or ordered anti-clockwise", false},
        {"ninth point", {{0, 0}, {10, 0}, {20, 5}, {25, 15}, {20, 25}, {10, 30}, {0, 30}, {-5, 15}, {-4, 5}}, nullptr, {},
         "no more than 8 points", true},
        {"two points", {{0, 0}, {10, 0}}, nullptr, {}, "Too few vertices in polygon shape fixture for thing", false},
        {"no shape", {}, "", {}, "No fixture shape data present for thing", false},
        {"zero circle", {}, "physics_fixture_set_circle_shape", {0}, "a shape needs a size above zero", false},
        {"flat box", {}, "physics_fixture_set_box_shape", {0, 5}, "a shape needs a size above zero", false},
        {"point edge", {}, "physics_fixture_set_edge_shape", {3, 3, 3, 3}, "a shape needs a size above zero", false},
        {"NaN circle", {}, "physics_fixture_set_circle_shape", {std::nan("")}, "a shape needs a size above zero", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, otherwise a report from an earlier row could satisfy Reported() or
        // break the check that a good shape reports nothing.
        physicsworld::g_Reports.clear();
        const double id = Call("physics_fixture_create", nullptr, {});
        // The null test has to come first, since the next branch reads the first character of
        // shapeCall.
        if (row.shapeCall == nullptr) {
            Call("physics_fixture_set_polygon_shape", nullptr, {id});
            for (const auto& p : row.points) Call("physics_fixture_add_point", nullptr, {id, p[0], p[1]});
        } else if (*row.shapeCall != '\0') {
            // The template's id goes in front of the row's own arguments, as the shape built-ins
            // take it first.
            std::vector<double> args{id};
            for (double a : row.shapeArgs) args.push_back(a);
            Call(row.shapeCall, nullptr, args);
        }
        // A new instance for each row, so a body made by an earlier row cannot be mistaken for
        // this one's.
        CInstance* i = Make(thing, 100.0f, 100.0f);
        const double bound = Bind(static_cast<int32_t>(id), i);
        if (row.report != nullptr) EXPECT_TRUE(Reported(row.report)) << physicsworld::g_Reports;
        else EXPECT_TRUE(physicsworld::g_Reports.empty());
        EXPECT_EQ(i->physicsBody != nullptr, row.bodyMade);
        // Bind gives the fixture's index on the body, which is 0 for the first one, or -1 when
        // nothing was bound.
        EXPECT_EQ(bound, row.bodyMade ? 0.0 : -1.0);
        // Bad shapes are reported without raising the fatal error latch, so the game keeps
        // running.
        EXPECT_FALSE(g_ErrorFatalLatch);
    }
}

TEST_F(PhysicsBuiltinsTest, APointAddedToABoxIsRefused) {
    MakeWorld(0.1);
    // The two sizes are half extents: 10 pixels each way from the centre gives a box 2 by 2 metres
    // at this scale.
    const int32_t id = BoxFixture(10, 10, 1);
    Call("physics_fixture_add_point", nullptr, {double(id), 20, 20});
    EXPECT_TRUE(Reported("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points"));
    CInstance* i = Make(thing);
    Bind(id, i);
    // The cast holds because Box2D stores a box as a polygon shape, and this body has just the one
    // fixture. Had the refused point been added, the count would be 5.
    const auto* poly = static_cast<const b2PolygonShape*>(i->physicsBody->body->GetFixtureList()->GetShape());
    EXPECT_EQ(poly->m_count, 4);  // still the box
}

TEST_F(PhysicsBuiltinsTest, ANotANumberPositionMakesNoBody) {
    MakeWorld(0.1);
    CInstance* i = Make(thing, 100.0f, 100.0f);
    // Written straight into the instance after it is made, so the binding is what meets the bad
    // position.
    i->x = std::nanf("");
    EXPECT_EQ(Bind(BoxFixture(10, 10, 1), i), -1.0);
    EXPECT_EQ(i->physicsBody, nullptr);
    EXPECT_TRUE(Reported("is not a number"));
    i->x = 100.0f;
    // The same instance binds once its position is a number again, which shows that the refused
    // binding left nothing behind to block it.
    EXPECT_EQ(Bind(BoxFixture(10, 10, 1), i), 0.0);
    // A position written as not a number leaves the body where it was.
    i->physicsBody->SetPosition(std::nanf(""), 1.0f);
    // Still 100 pixels x 0.1 = 10 metres; the call with a bad x is dropped.
    EXPECT_FLOAT_EQ(i->physicsBody->body->GetPosition().x, 10.0f);
}

TEST_F(PhysicsBuiltinsTest, TemplatesBindWithTheirDefaultsAndKeepTheirIds) {
    MakeWorld(0.1);
    const double first = Call("physics_fixture_create", nullptr, {});
    const double second = Call("physics_fixture_create", nullptr, {});
    EXPECT_EQ(second, first + 1);
    Call("physics_fixture_delete", nullptr, {first});
    // A deleted template's id is not handed out again: with ids n and n + 1 made and n deleted,
    // the next is n + 2. A stale id therefore cannot reach a newer template.
    EXPECT_EQ(Call("physics_fixture_create", nullptr, {}), second + 1);
    Call("physics_fixture_set_circle_shape", nullptr, {second, 5});
    CInstance* i = Make(thing);
    // Only the shape has been set on this template, so the friction, density and body type read
    // below are its defaults.
    EXPECT_EQ(Bind(int32_t(second), i), 0.0);
    EXPECT_EQ(Bind(int32_t(second), i), 1.0);  // a second fixture on the same body
    // The second argument of these getters is the fixture's index as returned by Bind, not the
    // template's id. Index 7 was never bound and reads as 0.
    EXPECT_FLOAT_EQ(Call("physics_get_friction", i, {0.0}), 0.2f);
    EXPECT_EQ(Call("physics_get_density", i, {1.0}), 0.0);
    EXPECT_EQ(Call("physics_get_restitution", i, {7.0}), 0.0);  // not bound
    // With the default density of 0 the body is static, the same way the ground of the particle
    // test is made.
    EXPECT_EQ(i->physicsBody->body->GetType(), b2_staticBody);
    // The instance -1 means the caller. Removing index 1 gives 1 the first time and 0 the second,
    // when it is already gone.
    EXPECT_EQ(Call("physics_remove_fixture", i, {-1.0, 1.0}), 1.0);
    EXPECT_EQ(Call("physics_remove_fixture", i, {-1.0, 1.0}), 0.0);
}

TEST_F(PhysicsBuiltinsTest, JointLengthsAreReadAndWrittenInPixels) {
    MakeWorld(0.1);
    CInstance* a = Make(thing, 100.0f, 100.0f);
    CInstance* b = Make(thing, 200.0f, 100.0f);
    Bind(BoxFixture(10, 10, 1), a);
    Bind(BoxFixture(10, 10, 1), b);
    // The anchors are 100 pixels apart, so the joint holds 10 metres and property 15 must turn
    // that back into 100. The small tolerance allows for the float conversions both ways.
    const double distance = Call("physics_joint_distance_create", a, {-1.0, double(b->id), 100, 100, 200, 100, 0});
    EXPECT_NEAR(Call("physics_joint_get_value", a, {distance, 15.0}), 100.0, 1e-3);
    EXPECT_NEAR(Call("physics_joint_get_value", a, {distance, 2.0}), 200.0, 1e-3);
    Call("physics_joint_set_value", a, {distance, 15.0, 50.0});
    EXPECT_NEAR(Call("physics_joint_get_value", a, {distance, 15.0}), 50.0, 1e-3);
    EXPECT_EQ(Call("physics_joint_get_value", a, {distance, 7.0}), 0.0);  // no motor

    // The rope's limit of 150 pixels is longer than the 100 between its anchors, and it reads back
    // as the limit given, not as the present distance.
    const double rope = Call("physics_joint_rope_create", a, {-1.0, double(b->id), 100, 100, 200, 100, 150, 0});
    EXPECT_NEAR(Call("physics_joint_get_value", a, {rope, 22.0}), 150.0, 1e-3);
    Call("physics_joint_set_value", a, {rope, 22.0, 120.0});
    EXPECT_NEAR(Call("physics_joint_get_value", a, {rope, 22.0}), 120.0, 1e-3);
    EXPECT_EQ(PhysicsJoint_Find(int32_t(rope))->kind, PhysicsJointKind::Rope);

    // The joint is made with the limits -10 and 10 degrees. Moving the lower one to -45 keeps it
    // below the upper; moving it to 45 would cross it, so that write leaves -45 in place.
    const double revolute = Call("physics_joint_revolute_create", a, {-1.0, double(b->id), 150, 100, -10, 10, 1, 0, 0, 0, 0});
    Call("physics_joint_set_value", a, {revolute, 19.0, -45.0});
    EXPECT_NEAR(Call("physics_joint_get_value", a, {revolute, 19.0}), -45.0, 1e-4);
    Call("physics_joint_set_value", a, {revolute, 19.0, 45.0});  // above the upper limit: refused
    EXPECT_NEAR(Call("physics_joint_get_value", a, {revolute, 19.0}), -45.0, 1e-4);
    EXPECT_EQ(Call("physics_joint_get_value", a, {revolute, 21.0}), 1.0);
    // A gear needs two revolute or prismatic joints.
    EXPECT_EQ(Call("physics_joint_gear_create", a, {-1.0, double(b->id), revolute, distance, 1}), -1.0);
    // A joint from an instance to itself is refused with a report (Box2D would end the process).
    struct SameBody {
        const char* name;
        std::vector<double> rest;  // the arguments after the two instances
    };
    // The gear row names a valid revolute joint twice, so its refusal comes from the instances and
    // not from the kind of joint.
    for (const SameBody& c : {SameBody{"physics_joint_distance_create", {100, 100, 120, 100, 0}},
                              SameBody{"physics_joint_revolute_create", {100, 100, 0, 0, 0, 0, 0, 0, 0}},
                              SameBody{"physics_joint_weld_create", {100, 100, 0, 0, 0, 0}},
                              SameBody{"physics_joint_gear_create", {revolute, revolute, 1}}}) {
        physicsworld::g_Reports.clear();
        // One argument is the caller's id and the other is -1, which also means the caller. The
        // two numbers differ, so the sameness shows only after both are resolved to instances.
        std::vector<double> args{double(a->id), -1.0};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        // Compared after the call to show that a refused joint is not left in the joint list.
        const int32_t joints = PhysicsJoint_Count();
        EXPECT_EQ(Call(c.name, a, args), -1.0) << c.name;
        EXPECT_TRUE(Reported(std::string(c.name) + ": a joint needs two different instances")) << c.name;
        EXPECT_EQ(PhysicsJoint_Count(), joints) << c.name;
    }
    // Springs keep the frequency and ratio the game gave.
    Call("physics_joint_set_value", a, {distance, 18.0, 4.0});
    // Property 18 is the frequency and 17 the damping ratio. Box2D's joint holds a stiffness
    // instead, so the frequency read back must be exactly the 4 given, while the stiffness above 0
    // shows that it also reached the joint.
    Call("physics_joint_set_value", a, {distance, 17.0, 0.5});
    EXPECT_EQ(Call("physics_joint_get_value", a, {distance, 18.0}), 4.0);
    EXPECT_GT(static_cast<b2DistanceJoint*>(PhysicsJoint_Find(int32_t(distance))->joint)->GetStiffness(), 0.0f);
    // The distance, rope and revolute joints are solved together for 30 steps with their changed
    // values before one is deleted.
    for (int i = 0; i < 30; ++i) PhysicsStep();
    Call("physics_joint_delete", a, {distance});
    EXPECT_EQ(PhysicsJoint_Find(int32_t(distance)), nullptr);
}

// Each row: mass, centre (pixels), inertia; whether it is refused with a report, and the mass after.
// Box2D ends the process on an inertia that leaves nothing about the centre, counting a mass not
// above 0 as 1: such values are refused before they reach it.
TEST_F(PhysicsBuiltinsTest, MassPropertiesThatBox2DWouldRefuseAreReportedAndChangeNothing) {
    MakeWorld(0.1);
    // A refused row expects massAfter to be 4, the mass the box had before the call.
    struct Row {
        double mass, x, y, inertia;
        bool refused;
        float massAfter;
    };
    // Box2D takes mass x squared centre distance off the inertia, and the rest must stay above 0.
    // With the centre at (0, 0) nothing is taken off: the first row keeps 5 - 2 x 0 = 5. The fifth
    // row passes for the same reason, and its mass of 0 becomes 1.
    const Row rows[] = {
        {2, 0, 0, 5, false, 2.0f},
        {2, 100, 100, 0.5, true, 4.0f},   // centre (10, 10) metres: 2 x 200 is more than 0.5
        {0, 100, 100, 0.5, true, 4.0f},   // counted as 1: still more than 0.5
        {-3, 100, 100, 0.5, true, 4.0f},
        {0, 0, 0, 0.5, false, 1.0f},
        {3, 100, 100, 0, false, 3.0f},    // no inertia: the rotation is left free of it
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mass);
        // Each row gets its own body, so it starts from a mass of 4 whatever the row before it
        // set.
        CInstance* i = Make(thing, 100.0f, 100.0f);
        Bind(BoxFixture(10, 10, 1), i);  // 2 x 2 metres at density 1: mass 4
        ASSERT_FLOAT_EQ(i->physicsBody->body->GetMass(), 4.0f);
        physicsworld::g_Reports.clear();
        Call("physics_mass_properties", i, {row.mass, row.x, row.y, row.inertia});
        // Comparing with the flag checks both directions: accepted rows must not give this report
        // either.
        EXPECT_EQ(Reported("physics_mass_properties: the inertia is too small"), row.refused);
        EXPECT_FLOAT_EQ(i->physicsBody->body->GetMass(), row.massAfter);
        // One step makes the solver use the resulting mass data, including the row without
        // inertia.
        PhysicsStep();
    }
}

// lines and lineColours run in parallel: entry n of lineColours is the colour in force when line n
// was drawn.
struct Recorded {
    std::vector<uint32_t> colours;
    std::vector<std::array<float, 4>> lines;
    std::vector<uint32_t> lineColours;
};
// Global because the sink's lambdas capture nothing; the test empties it before each drawing it
// examines.
Recorded g_Drawn;

TEST_F(PhysicsBuiltinsTest, DebugDrawingScalesToPixelsAndDrawsTheAxesRedAndBlue) {
    MakeWorld(0.1);
    // The sink is global, so the previous one is kept and put back at the end. Otherwise later
    // drawing would still go to these recorders.
    const PhysicsDrawSink saved = g_PhysicsDrawSink;
    g_Drawn = {};
    // A colour call holds for the lines that follow it, so the last colour is remembered here and
    // stored with each line. Being static, it can be used by lambdas without a capture.
    static uint32_t current = 0;
    g_PhysicsDrawSink.colour = [](uint32_t c) {
        current = c;
        g_Drawn.colours.push_back(c);
    };
    g_PhysicsDrawSink.line = [](float x1, float y1, float x2, float y2) {
        g_Drawn.lines.push_back({x1, y1, x2, y2});
        g_Drawn.lineColours.push_back(current);
    };
    // Filled shapes and ellipses are swallowed, so only outlines and axes reach the recorded
    // lines.
    g_PhysicsDrawSink.triangle = [](float, float, float, float, float, float, bool) {};
    g_PhysicsDrawSink.ellipse = [](float, float, float, float, bool) {};
    CInstance* i = Make(thing, 10.0f, 10.0f);  // (1, 1) metres
    Bind(BoxFixture(5, 5, 1), i);
    // The argument is a sum of flag bits. These two have no lines to draw in this scene, while bit
    // 4 below draws the body's axes.
    Call("physics_world_draw_debug", nullptr, {16.0 + 32.0});
    EXPECT_TRUE(g_Drawn.lines.empty());
    Call("physics_world_draw_debug", nullptr, {4.0});
    ASSERT_EQ(g_Drawn.lines.size(), 2u);
    EXPECT_FLOAT_EQ(g_Drawn.lines[0][0], 10.0f);
    EXPECT_FLOAT_EQ(g_Drawn.lines[0][1], 10.0f);
    // Each axis is 0.4 metres long, so at 10 pixels a metre the x axis runs from 10 to 14.
    EXPECT_FLOAT_EQ(g_Drawn.lines[0][2], 14.0f);
    EXPECT_FLOAT_EQ(g_Drawn.lines[0][3], 10.0f);
    // Red sits in the low byte (255) and blue in the third byte (16711680 is 255 x 65536). The
    // first line is the x axis, the second the y axis.
    EXPECT_EQ(g_Drawn.lineColours[0], 255u);
    EXPECT_FLOAT_EQ(g_Drawn.lines[1][3], 14.0f);
    EXPECT_EQ(g_Drawn.lineColours[1], 16711680u);
    g_Drawn = {};
    Call("physics_world_draw_debug", nullptr, {1.0});
    EXPECT_EQ(g_Drawn.lines.size(), 0u);  // a dynamic box is a solid polygon: triangles, no lines
    EXPECT_FALSE(g_Drawn.colours.empty());
    g_Drawn = {};
    Call("physics_draw_debug", i, {});  // the body's own outline: four lines in pixels
    ASSERT_EQ(g_Drawn.lines.size(), 4u);
    EXPECT_NEAR(g_Drawn.lines[0][0], 5.0f, 1e-4);  // the first corner, (0.5, 0.5) metres
    // The red part, 0.9 x 256 = 230.4, is cut to 230 and sits in the low byte.
    EXPECT_EQ(PhysicsDebug_Colour(b2Color(0.9f, 0.0f, 1.0f)), 230u | (0u << 16));  // 1.0 * 256 keeps its low 8 bits: 0
    g_PhysicsDrawSink = saved;
}

TEST_F(PhysicsBuiltinsTest, AParticleColourReadsBackWithItsAlpha) {
    MakeWorld(0.1);
    // The index returned is 0, as this is the first particle. The colour 255 is pure red with its
    // value in the low byte, the alpha is 0.5 and the category 3.
    EXPECT_EQ(Call("physics_particle_create", nullptr, {0, 10, 20, 0, 0, 255, 0.5, 3}), 0.0);
    const int32_t buffer = CreateBuffer(64, 1, 1);
    IBuffer* b = GetBufferFromIndex(buffer);
    // The flags 2, 8 and 16 choose position, colour and category, written in that order without
    // gaps: two floats at 0 and 4, the colour at 8 and the category at 12.
    Call("physics_particle_get_data", nullptr, {double(buffer), 2.0 + 8.0 + 16.0});
    TypedValue v = TypedValue_Undefined();
    b->Peek(0, BUFFER_F32, &v);
    EXPECT_FLOAT_EQ(float(v.real), 10.0f);
    b->Peek(4, BUFFER_F32, &v);
    EXPECT_FLOAT_EQ(float(v.real), 20.0f);
    b->Peek(8, BUFFER_U32, &v);
    // This is 0x7FFF0000: alpha 0.5 x 255 = 127.5 is cut to 127 (0x7F) in the top byte, and the
    // red 255 reads back in the third byte, not in the low byte it was given in.
    EXPECT_EQ(v.real, 2147418112.0);
    b->Peek(12, BUFFER_S32, &v);
    EXPECT_EQ(v.real, 3.0);
    EXPECT_EQ(b->Seek(1, 0), 0);  // the position is put back
    // An index equal to the count writes nothing.
    b->Poke(0, BUFFER_U32, &(v = TypedValue_FromReal(7)));
    // With one particle the only index is 0, so index 1 must leave the 7 just written at offset 0
    // untouched.
    Call("physics_particle_get_data_particle", nullptr, {1.0, double(buffer), 1.0});
    b->Peek(0, BUFFER_U32, &v);
    EXPECT_EQ(v.real, 7.0);
    Call("physics_particle_get_data", nullptr, {999.0, 1.0});
    EXPECT_TRUE(Reported("Illegal Buffer Index"));
    FreeBuffer(buffer);
}

TEST_F(PhysicsBuiltinsTest, DeletingParticlesInACircleRemovesOnlyThoseInside) {
    MakeWorld(0.1);
    // Without gravity the particles stay where they are made, so the positions below can be worked
    // out by hand.
    Call("physics_world_gravity", nullptr, {0, 0});
    Call("physics_particle_set_radius", nullptr, {2.0});
    // Ten particles at x = 0, 10, up to 90 pixels, each with its number as category. At radius 2
    // neighbours 10 apart do not touch, so they do not push each other either.
    for (int k = 0; k < 10; ++k) Call("physics_particle_create", nullptr, {0, 10.0 * k, 0, 0, 0, 0, 1, double(k)});
    // The circle of 25 pixels holds those at 0, 10 and 20, which leaves 10 - 3 = 7.
    Call("physics_particle_delete_region_circle", nullptr, {0, 0, 25});
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), 10.0);  // gone at the next step
    PhysicsStep();
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), 7.0);
    for (const b2Vec2& p : room->physicsWorld->particles->position) EXPECT_GT(p.x * 10.0f, 25.0f);
    // The first survivor is the one made at x = 30, with category 3.
    EXPECT_EQ(room->physicsWorld->particles->category[0], 3);  // the survivors keep their order
    // Around (90, 0) the box reaches only the last particle; its neighbour at 80 is outside, so 7
    // becomes 6.
    Call("physics_particle_delete_region_box", nullptr, {90, 0, 5, 5});
    PhysicsStep();
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), 6.0);
}

TEST_F(PhysicsBuiltinsTest, ABoxParticleGroupFallsAndRestsOnAStaticBody) {
    MakeWorld(0.1);
    // The centre is at y = 200 with a half height of 10, so the top lies at 190. Density 0 makes
    // the body static.
    CInstance* ground = Make(thing, 100.0f, 200.0f);
    Bind(BoxFixture(100, 10, 0), ground);
    // Walls keep the liquid on the ground: it spreads out.
    Bind(BoxFixture(5, 40, 0), Make(thing, 70.0f, 160.0f));
    // With half widths of 5, the walls at 70 and 130 leave a basin from x = 75 to 125, around the
    // group's start at x = 100.
    Bind(BoxFixture(5, 40, 0), Make(thing, 130.0f, 160.0f));
    Call("physics_particle_set_radius", nullptr, {2.0});
    Call("physics_particle_group_begin", nullptr, {0, 0, 100, 100, 90, 0, 0, 0, 255, 1, 1, 0});
    Call("physics_particle_group_box", nullptr, {10, 10});
    const double group = Call("physics_particle_group_end", nullptr, {});
    EXPECT_EQ(group, 0.0);
    const double count = Call("physics_particle_group_count", nullptr, {group});
    // The exact number depends on how the box is filled at this radius, so the test only asks for
    // a fair amount and compares later counts with this one.
    EXPECT_GT(count, 20.0);
    // The group is begun with an angle of 90 and reads back as -90: the getter gives the opposite
    // sign.
    EXPECT_NEAR(Call("physics_particle_group_get_angle", nullptr, {group}), -90.0, 1e-4);
    const double startY = Call("physics_particle_group_get_centre_y", nullptr, {group});
    for (int i = 0; i < 300; ++i) PhysicsStep();
    const PhysicsParticleSystem& ps = *room->physicsWorld->particles;
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), count);  // none fell through
    float lowest = 0.0f, fastest = 0.0f, speeds = 0.0f;
    for (int32_t i = 0; i < ps.Count(); ++i) {
        // y grows downwards, so the lowest particle is the one with the largest y. The factor 10
        // turns metres into pixels.
        lowest = std::max(lowest, ps.position[size_t(i)].y * 10.0f);
        fastest = std::max(fastest, ps.velocity[size_t(i)].Length() * 10.0f);
        speeds += ps.velocity[size_t(i)].Length() * 10.0f;
    }
    EXPECT_LE(lowest, 190.0f);  // on top of the ground
    // The lower bound shows that the liquid did come down to the ground and is not hanging above
    // it.
    EXPECT_GT(lowest, 185.0f);
    // Settled (pixels per second): a liquid still stirs a little, and a particle may be finding a gap.
    EXPECT_LT(speeds / ps.Count(), 2.5f);
    EXPECT_LT(fastest, 15.0f);
    EXPECT_GT(Call("physics_particle_group_get_centre_y", nullptr, {group}), startY + 50.0);
    // Indices of deleted groups are reused.
    Call("physics_particle_group_box", nullptr, {5, 5});
    // The second group is ended without another begin call, so it uses the settings given to the
    // first. It is made before the first is deleted, so it cannot take that index.
    const double second = Call("physics_particle_group_end", nullptr, {});
    Call("physics_particle_group_delete", nullptr, {group});
    PhysicsStep();  // the deleted group's particles go
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), Call("physics_particle_group_count", nullptr, {second}));
    // No shape was added since the last end, yet a group is still made, and it takes the index
    // that the deletion freed.
    EXPECT_EQ(Call("physics_particle_group_end", nullptr, {}), group);
    // A shape a million particles wide each way is refused, not filled.
    const double before = Call("physics_particle_count", nullptr, {});
    Call("physics_particle_group_box", nullptr, {3e5, 3e5});
    // The refused shape still gives a group, but an empty one, and the total number of particles
    // does not change.
    const double huge = Call("physics_particle_group_end", nullptr, {});
    EXPECT_EQ(Call("physics_particle_group_count", nullptr, {huge}), 0.0);
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), before);
    EXPECT_TRUE(Reported("too large for the particle radius"));
}

TEST_F(PhysicsBuiltinsTest, EveryPhysicsBuiltinIsRegisteredWithItsFlag) {
    // These totals catch a physics built-in that was added but is missing from the table below,
    // which by itself only proves that its own names are registered.
    int32_t names = 0, flagZero = 0;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        TBuiltinFunction f = nullptr;
        int32_t count = 0;
        uint8_t flag = 0;
        Function_GetInfo(i, &name, &f, &count, &flag);
        // An entry without a name is skipped before the comparison, which would otherwise read
        // through null. The prefix is 8 characters with its underscore.
        if (name == nullptr || std::strncmp(name, "physics_", 8) != 0) continue;
        ++names;
        flagZero += flag == 0;
    }
    EXPECT_EQ(names, 98);
    EXPECT_EQ(flagZero, 28);
    // Every name in registration order, with its argument count and flag.
    struct Entry {
        const char* name;
        int32_t count;
        uint8_t flag;
    };
    // The order of the rows is part of the test: the loop below demands that the registry index
    // rises from each row to the next.
    const Entry entries[] = {
        {"physics_world_create", 1, 1}, {"physics_world_gravity", 2, 1}, {"physics_world_update_speed", 1, 1},
        {"physics_world_update_iterations", 1, 1}, {"physics_world_draw_debug", 1, 1},
        {"physics_pause_enable", 1, 1}, {"physics_fixture_create", 0, 1}, {"physics_fixture_set_kinematic", 1, 1},
        {"physics_fixture_set_awake", 2, 1}, {"physics_fixture_set_density", 2, 1},
        {"physics_fixture_set_restitution", 2, 1}, {"physics_fixture_set_friction", 2, 1},
        {"physics_fixture_set_collision_group", 2, 1}, {"physics_fixture_set_sensor", 2, 1},
        {"physics_fixture_set_linear_damping", 2, 1}, {"physics_fixture_set_angular_damping", 2, 1},
        {"physics_fixture_set_circle_shape", 2, 1}, {"physics_fixture_set_box_shape", 3, 1},
        {"physics_fixture_set_edge_shape", 5, 1}, {"physics_fixture_set_polygon_shape", 1, 1},
        {"physics_fixture_set_chain_shape", 2, 1}, {"physics_fixture_add_point", 3, 1},
        {"physics_fixture_bind", 2, 1}, {"physics_fixture_bind_ext", 4, 1}, {"physics_fixture_delete", 1, 1},
        {"physics_apply_force", 4, 1}, {"physics_apply_impulse", 4, 1}, {"physics_apply_angular_impulse", 1, 1},
        {"physics_apply_local_force", 4, 1}, {"physics_apply_local_impulse", 4, 1}, {"physics_apply_torque", 1, 1},
        {"physics_mass_properties", 4, 1}, {"physics_draw_debug", 0, 1}, {"physics_test_overlap", 4, 1},
        {"physics_remove_fixture", 2, 1}, {"physics_get_friction", 1, 1}, {"physics_get_density", 1, 1},
        {"physics_get_restitution", 1, 1}, {"physics_set_friction", 2, 1}, {"physics_set_density", 2, 1},
        {"physics_set_restitution", 2, 1}, {"physics_joint_distance_create", 7, 1},
        {"physics_joint_rope_create", 8, 1}, {"physics_joint_revolute_create", 11, 1},
        {"physics_joint_prismatic_create", 13, 1}, {"physics_joint_pulley_create", 12, 1},
        {"physics_joint_wheel_create", 12, 1}, {"physics_joint_gear_create", 5, 1},
        {"physics_joint_weld_create", 8, 1}, {"physics_joint_friction_create", 7, 0},
        {"physics_joint_enable_motor", 2, 1}, {"physics_joint_get_value", 2, 1}, {"physics_joint_set_value", 3, 1},
        {"physics_joint_delete", 1, 1}, {"physics_particle_create", 8, 1}, {"physics_particle_delete", 1, 1},
        {"physics_particle_delete_region_circle", 3, 0}, {"physics_particle_delete_region_box", 4, 0},
        {"physics_particle_delete_region_poly", 1, 0}, {"physics_particle_set_flags", 2, 0},
        {"physics_particle_set_category_flags", 2, 0}, {"physics_particle_draw", 4, 1},
        {"physics_particle_draw_ext", 9, 1}, {"physics_particle_count", 0, 1}, {"physics_particle_get_data", 2, 1},
        {"physics_particle_get_data_particle", 3, 1}, {"physics_particle_group_begin", 12, 1},
        {"physics_particle_group_circle", 2, 1}, {"physics_particle_group_box", 3, 1},
        {"physics_particle_group_polygon", 1, 1}, {"physics_particle_group_add_point", 3, 1},
        {"physics_particle_group_end", 0, 1}, {"physics_particle_group_join", 2, 1},
        {"physics_particle_group_delete", 1, 1}, {"physics_particle_group_count", 1, 1},
        {"physics_particle_group_get_data", 3, 1}, {"physics_particle_group_get_mass", 1, 0},
        {"physics_particle_group_get_inertia", 1, 0}, {"physics_particle_group_get_centre_x", 1, 0},
        {"physics_particle_group_get_centre_y", 1, 0}, {"physics_particle_group_get_vel_x", 1, 0},
        {"physics_particle_group_get_vel_y", 1, 0}, {"physics_particle_group_get_ang_vel", 1, 0},
        {"physics_particle_group_get_x", 1, 0}, {"physics_particle_group_get_y", 1, 0},
        {"physics_particle_group_get_angle", 1, 0}, {"physics_particle_set_group_flags", 2, 0},
        {"physics_particle_get_group_flags", 1, 0}, {"physics_particle_get_max_count", 0, 0},
        {"physics_particle_get_radius", 0, 0}, {"physics_particle_get_density", 0, 0},
        {"physics_particle_get_damping", 0, 0}, {"physics_particle_get_gravity_scale", 0, 0},
        {"physics_particle_set_max_count", 1, 0}, {"physics_particle_set_radius", 1, 0},
        {"physics_particle_set_density", 1, 0}, {"physics_particle_set_damping", 1, 0},
        {"physics_particle_set_gravity_scale", 1, 0}
    };
    ASSERT_EQ(std::size(entries), 98u);
    int32_t previous = -1;
    for (const Entry& e : entries) {
        int32_t at = -1;
        // Stops the test on a missing name, because the index is used right after to read the
        // entry.
        ASSERT_TRUE(Function_Find(e.name, &at)) << e.name;
        const char* found = nullptr;
        TBuiltinFunction body = nullptr;
        int32_t arguments = 0;
        uint8_t registered = 0;
        Function_GetInfo(at, &found, &body, &arguments, &registered);
        EXPECT_EQ(arguments, e.count) << e.name;
        EXPECT_EQ(registered, e.flag) << e.name;
        EXPECT_NE(body, nullptr) << e.name;
        // Indices must rise but need not be consecutive, so other built-ins may stand in between.
        // Starting previous at -1 lets the first name sit at index 0.
        EXPECT_GT(at, previous) << e.name << " out of order";
        previous = at;
    }
    int32_t id = -1;
    // Looked up once more by itself: at 13 arguments it takes more than any other row of the
    // table.
    ASSERT_TRUE(Function_Find("physics_joint_prismatic_create", &id));
    const char* name = nullptr;
    TBuiltinFunction f = nullptr;
    int32_t count = 0;
    uint8_t flag = 0;
    Function_GetInfo(id, &name, &f, &count, &flag);
    EXPECT_EQ(count, 13);
}

TEST_F(PhysicsBuiltinsTest, BuiltinsWithoutAWorldReportAndChangeNothing) {
    // MakeWorld is deliberately not called in this test, so the room exists but has no physics
    // world.
    Call("physics_world_gravity", nullptr, {0, 5});
    EXPECT_TRUE(Reported("The current room does not have a physics world representation"));
    Call("physics_particle_create", nullptr, {0, 0, 0, 0, 0, 0, 1, 0});
    EXPECT_TRUE(Reported("physics_particle_create() The current room does not have a physics world representation"));
    physicsworld::g_Reports.clear();
    CRoom* saved = g_RunRoom;
    // Taking the running room away leads to the other report, the one for having no room to hold a
    // new world. It is put back before the fixture is torn down.
    g_RunRoom = nullptr;
    Call("physics_world_create", nullptr, {0.1});
    EXPECT_TRUE(Reported("No room is available to create a physics world for"));
    g_RunRoom = saved;
    // Checked through the fixture's own room: neither the calls without a world nor the failed
    // creation gave it one.
    EXPECT_EQ(room->physicsWorld, nullptr);
}

}  // namespace
