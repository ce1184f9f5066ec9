// The physics world of a room against Box2D stepped directly: 1,000 boxes made (bound to instances in
// ours) and falling onto a ground, piling up for 600 steps, ours with its contact records, collision
// events both ways and the write-back of every body to its instance, the reference the same Box2D world
// made and stepped alone. The making and the first step are also shown apart.
// Then 10,000 particles (a falling block that lands on the ground) per step, alone and with 100 boxes
// floating in them.
// Prints the figures and the ratio; exits with status 1 when ours takes more than 1.2 times
// Box2D's time. With "ours" or "box2d" it runs only that world (for a profiler).
#include <ctime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/App_Seams.h"
#include "asset/Sprite_Main.h"
#include "core/Code_Unit.h"
#include "core/Function.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/GameData.h"
#include "physics/Function_Physics.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_Particles.h"
#include "physics/Physics_World.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Run_Motion.h"

namespace {

// Processor time of the process: the machine is shared, and wall time counts the other programs too.
double Now() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

constexpr int kBodies = 1000;
constexpr int kSteps = 600;
constexpr float kScale = 0.1f;

int64_t g_Events = 0;
void CountEvent(CInstance*, CInstance*) { ++g_Events; }
const ScriptTable kTable[] = {{"collide", &CountEvent}};
std::vector<uint8_t> g_Bytes;

// Object 0, "box", with a collision event with itself (so boxes collide), and 1, "ground", with one
// with the box.
void LoadObjects() {
    auto* sprite = new CSprite();
    sprite->width = sprite->height = 8;
    sprite->bbox = {0, 0, 7, 7};
    sprite->frameCount = 1;
    const int32_t spriteIndex = Sprite_Add(sprite);
    gamedata::GameData game;
    game.header.formatVersion = 15;
    for (int k = 0; k < 2; ++k) {
        game.objects.emplace_back(gamedata::Object{});
        gamedata::Object& o = *game.objects.back();
        o.name.assign(k == 0 ? "box" : "ground");
        o.sprite = spriteIndex;
        o.events[EV_COLLISION].push_back({0, 0});
    }
    g_Bytes = gamedata::WriteContainer(game);
    g_GameDataBase = g_Bytes.data();
    g_GameDataSize = g_Bytes.size();
    g_GameDataVersion = 15;
    g_ScriptTable = kTable;
    g_ScriptTableCount = 1;
    auto u32 = [](size_t at) {
        uint32_t v;
        std::memcpy(&v, g_Bytes.data() + at, 4);
        return v;
    };
    for (size_t at = 8; at + 8 <= g_Bytes.size(); at += 8 + u32(at + 4)) {
        if (std::memcmp(g_Bytes.data() + at, "OBJT", 4) == 0) {
            Object_Load(g_Bytes.data() + at + 8, u32(at + 4), ChunkContext{g_Bytes.data(), uint32_t(g_Bytes.size()), false});
            break;
        }
    }
    ObjectLists_Rebuild();
}

double Call(const char* name, CInstance* self, std::vector<double> args) {
    int32_t id = -1;
    Function_Find(name, &id);
    std::vector<TypedValue> values;
    for (double a : args) values.push_back(TypedValue_FromReal(a));
    std::vector<TypedValue*> pointers;
    for (auto& v : values) pointers.push_back(&v);
    TypedValue result = TypedValue_Undefined();
    CallBuiltinByIndex(self, nullptr, &result, static_cast<int>(values.size()), id, pointers.data());
    return result.Kind() == VALUE_REAL ? result.real : 0.0;
}

int32_t BoxTemplate(double halfWidth, double halfHeight, double density) {
    const double id = Call("physics_fixture_create", nullptr, {});
    Call("physics_fixture_set_box_shape", nullptr, {id, halfWidth, halfHeight});
    Call("physics_fixture_set_density", nullptr, {id, density});
    return static_cast<int32_t>(id);
}

// Box i's position in pixels: 100 columns 14 pixels apart, 10 rows, above a ground at y = 1000
// (every other row shifted by 3 pixels, so that the piles settle unevenly).
void BoxAt(int i, float* x, float* y) {
    *x = 20.0f + 14.0f * static_cast<float>(i % 100) + 3.0f * static_cast<float>((i / 100) % 2);
    *y = 700.0f + 14.0f * static_cast<float>(i / 100);
}

// The times of one run: the bodies made, they and the first step, then the whole run (all included).
struct Run {
    double making = 0.0, firstStep = 0.0, whole = 0.0;
};

// Ours: the room's world, stepped by the motion stage with write-back and events.
Run StepOurs(float* lastY) {
    auto* room = new CRoom();
    room->speed = 60;
    g_RunRoom = room;
    Call("physics_world_create", nullptr, {kScale});
    CInstance* ground = room->CreateInstance(720.0f, 1000.0f, 1);
    const int32_t groundTemplate = BoxTemplate(720, 10, 0);
    const int32_t boxTemplate = BoxTemplate(5, 5, 1);
    Run run;
    const double start = Now();
    Call("physics_fixture_bind", ground, {double(groundTemplate), -1});
    CInstance* last = nullptr;
    for (int i = 0; i < kBodies; ++i) {
        float x, y;
        BoxAt(i, &x, &y);
        last = room->CreateInstance(x, y, 0);
        Call("physics_fixture_bind", last, {double(boxTemplate), -1});
    }
    run.making = Now() - start;
    for (int s = 0; s < kSteps; ++s) {
        HandleInstanceMovement(false);
        if (s == 0) run.firstStep = Now() - start;
    }
    run.whole = Now() - start;
    *lastY = last->y;
    g_RunRoom = nullptr;
    delete room;
    return run;
}

// The reference: the same bodies and fixtures in a Box2D world stepped directly.
Run StepBox2D(float* lastY, bool withListener) {
    Run run;
    const double start = Now();
    b2World world(b2Vec2(0.0f, 10.0f));
    world.SetAutoClearForces(false);
    // With a listener Box2D also reports every solved contact: the part of our work that any
    // game wanting collision events pays.
    static struct Counting : b2ContactListener {
        void PostSolve(b2Contact*, const b2ContactImpulse*) override { ++reports; }
        int64_t reports = 0;
    } counting;
    if (withListener) world.SetContactListener(&counting);
    b2BodyDef groundDef;
    groundDef.position.Set(720.0f * kScale, 1000.0f * kScale);
    b2PolygonShape groundShape;
    groundShape.SetAsBox(720.0f * kScale, 10.0f * kScale);
    b2FixtureDef fixture;
    fixture.friction = 0.2f;
    fixture.shape = &groundShape;
    world.CreateBody(&groundDef)->CreateFixture(&fixture);
    b2PolygonShape boxShape;
    boxShape.SetAsBox(5.0f * kScale, 5.0f * kScale);
    fixture.shape = &boxShape;
    fixture.density = 1.0f;
    b2Body* last = nullptr;
    for (int i = 0; i < kBodies; ++i) {
        float x, y;
        BoxAt(i, &x, &y);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(x * kScale, y * kScale);
        last = world.CreateBody(&def);
        last->CreateFixture(&fixture);
    }
    run.making = Now() - start;
    for (int s = 0; s < kSteps; ++s) {
        world.Step(1.0f / 60.0f, 10, 10);
        world.ClearForces();
        if (s == 0) run.firstStep = Now() - start;
    }
    run.whole = Now() - start;
    *lastY = last->GetPosition().y / kScale;
    return run;
}

// Microseconds per step of 10,000 particles: a block falling onto the ground and settling, with the
// given number of boxes (a tenth of the liquid's density, so they float) dropped into it.
double StepParticles(int bodies, int32_t* count) {
    auto* room = new CRoom();
    room->speed = 60;
    g_RunRoom = room;
    Call("physics_world_create", nullptr, {kScale});
    CInstance* ground = room->CreateInstance(420.0f, 1000.0f, 1);
    Call("physics_fixture_bind", ground, {double(BoxTemplate(400, 10, 0)), -1});
    Call("physics_particle_set_radius", nullptr, {2.0});
    // Spacing 0.3 m = 3 pixels: a 300 x 300 pixel block holds 100 x 100 particles.
    Call("physics_particle_group_begin", nullptr, {0, 0, 420, 700, 0, 0, 0, 0, 255, 1, 1, 0});
    Call("physics_particle_group_box", nullptr, {150.0, 150.0});
    Call("physics_particle_group_end", nullptr, {});
    const int32_t boxTemplate = BoxTemplate(6, 6, 0.1);
    for (int i = 0; i < bodies; ++i) {
        CInstance* box = room->CreateInstance(285.0f + 30.0f * static_cast<float>(i % 10), 520.0f - 30.0f * static_cast<float>(i / 10), 0);
        Call("physics_fixture_bind", box, {double(boxTemplate), -1});
    }
    *count = room->physicsWorld->particles->Count();
    const int steps = 300;
    const double start = Now();
    for (int s = 0; s < steps; ++s) HandleInstanceMovement(false);
    const double seconds = Now() - start;
    g_RunRoom = nullptr;
    delete room;
    return seconds / steps * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    g_InstanceVariableCount = 4;
    Object_Init();
    LoadObjects();
    App_InstallSeams();
    InitPhysicsFunctions();
    // "ours" or "box2d": only that world, eight runs, nothing printed (for a profiler).
    if (argc > 1) {
        const bool oursOnly = std::strcmp(argv[1], "ours") == 0;
        if (!oursOnly && std::strcmp(argv[1], "box2d") != 0) {
            std::fprintf(stderr, "usage: %s [ours | box2d]\n", argv[0]);
            return 2;
        }
        float y = 0.0f;
        for (int run = 0; run < 8; ++run) oursOnly ? (void)StepOurs(&y) : (void)StepBox2D(&y, false);
        return 0;
    }
    double ours = 1e300, reference = 1e300, listening = 1e300, oursFirst = 1e300, referenceFirst = 1e300;
    double oursMaking = 1e300, referenceMaking = 1e300;
    float oursY = 0.0f, referenceY = 0.0f;
    // Each round runs ours and Box2D back to back (in turn first), so that a round's ratio sees the
    // machine's load alike on both sides; the median of those is printed beside the ratio of the bests.
    constexpr int kRounds = 7;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        Run o, r;
        if (round % 2 == 0) o = StepOurs(&oursY), r = StepBox2D(&referenceY, false);
        else r = StepBox2D(&referenceY, false), o = StepOurs(&oursY);
        ratios.push_back(o.whole / r.whole);
        ours = std::min(ours, o.whole), oursFirst = std::min(oursFirst, o.firstStep);
        reference = std::min(reference, r.whole), referenceFirst = std::min(referenceFirst, r.firstStep);
        oursMaking = std::min(oursMaking, o.making), referenceMaking = std::min(referenceMaking, r.making);
        listening = std::min(listening, StepBox2D(&referenceY, true).whole);
    }
    std::sort(ratios.begin(), ratios.end());
    const double ratio = ours / reference;
    std::printf("%d bodies, %d steps (processor time): ours %7.1f ms  Box2D alone %7.1f ms  ratio %5.2fx\n", kBodies, kSteps,
                ours * 1e3, reference * 1e3, ratio);
    std::printf("  rounds' ratios (ours and Box2D back to back): median %5.3fx  range %5.3f-%5.3fx\n", ratios[kRounds / 2],
                ratios.front(), ratios.back());
    std::printf("  binding and the first step: ours %6.2f ms  Box2D alone %6.2f ms (of that the bodies made: %5.2f / %5.2f ms)\n",
                oursFirst * 1e3, referenceFirst * 1e3, oursMaking * 1e3, referenceMaking * 1e3);
    std::printf("  Box2D with a contact listener that only counts: %7.1f ms  ratio %5.2fx\n", listening * 1e3, ours / listening);
    std::printf("  collision events %lld; the last box ends at y %.1f (ours) / %.1f (Box2D)\n", static_cast<long long>(g_Events),
                oursY, referenceY);
    int32_t count = 0;
    double alone = 1e300, coupled = 1e300;
    for (int round = 0; round < 3; ++round) {
        alone = std::min(alone, StepParticles(0, &count));
        coupled = std::min(coupled, StepParticles(100, &count));
    }
    std::printf("%d particles: %8.1f us per step; with 100 floating boxes in two-way contact %8.1f us  ratio %5.2fx\n",
                count, alone, coupled, coupled / alone);
    Physics_FreeAll();
    return ratio <= 1.2 ? 0 : 1;
}
