// Collision queries with the instance spatial index against scanning every
// instance, at 1,000, 10,000 and 100,000 instances, and one step's collision
// pass with 2,000 moving instances on both roads of the index option.
// Prints the figures and the ratios; exits with status 1 when a point query
// at 100,000 instances is not at least 100 times cheaper with the index.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "asset/Sprite_Main.h"
#include "core/Code_Unit.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/GameData.h"
#include "world/Collision_Events.h"
#include "world/Collision_Query.h"
#include "world/Collision_Tree.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t g_Events = 0;
void CountEvent(CInstance*, CInstance*) { ++g_Events; }
const ScriptTable kTable[] = {{"collide", &CountEvent}};

// Object types 0 ("oA", handles collisions with 1) and 1 ("oB"), both with
// an 8 × 8 sprite, read from a container written for the purpose.
std::vector<uint8_t> g_Bytes;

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
        o.name.assign(k == 0 ? "oA" : "oB");
        o.sprite = spriteIndex;
        if (k == 0) o.events[EV_COLLISION].push_back({1, 0});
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
}

// Builds a fresh room of n instances of oB spread so that the density stays
// the same at every size (about one instance per 400 square units).
CRoom* MakeRoom(int32_t n, int32_t* side, bool option) {
    g_OptionInstanceSpatialIndex = option;
    ObjectLists_Rebuild();
    auto* room = new CRoom();
    g_RunRoom = room;
    *side = static_cast<int32_t>(std::sqrt(static_cast<double>(n) * 400.0));
    std::mt19937 rng(12345);
    for (int32_t k = 0; k < n; ++k) {
        room->CreateInstance(static_cast<float>(rng() % static_cast<uint32_t>(*side)),
                             static_cast<float>(rng() % static_cast<uint32_t>(*side)), 1);
    }
    CollisionTreeUpdateMoved();
    for (CInstance* i = room->active.first; i != nullptr; i = i->next) i->GetBoundingBox();
    return room;
}

void FreeRoom(CRoom* room) {
    g_RunRoom = nullptr;
    delete room;
    CollisionTreeDiscard();
    InstanceQueue_Clear(g_MovedQueue);
    InstanceQueue_Clear(g_CheckQueue);
}

// Nanoseconds per call of query over the given points; the hits are kept so
// that the two roads can be compared.
template <class Query>
double TimePerQuery(const std::vector<std::pair<float, float>>& points, Query query, int64_t* hits) {
    *hits = 0;
    const auto start = Clock::now();
    for (const auto& p : points) *hits += query(p.first, p.second) ? 1 : 0;
    const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return elapsed / static_cast<double>(points.size());
}

bool RunQueries(int32_t n) {
    int32_t side = 0;
    CRoom* room = MakeRoom(n, &side, true);
    std::mt19937 rng(777);
    const int32_t count = n >= 100000 ? 200 : 2000;
    std::vector<std::pair<float, float>> points;
    for (int32_t k = 0; k < count; ++k) {
        points.emplace_back(static_cast<float>(rng() % static_cast<uint32_t>(side)),
                            static_cast<float>(rng() % static_cast<uint32_t>(side)));
    }
    // Point: position_meeting of the object, with the index and without (a scan).
    int64_t hitsIndex = 0, hitsScan = 0;
    const double pointIndex = TimePerQuery(points, [](float x, float y) { return PositionMeetingDirect(x, y, 1); }, &hitsIndex);
    g_OptionInstanceSpatialIndex = false;
    const double pointScan = TimePerQuery(points, [](float x, float y) { return PositionMeetingDirect(x, y, 1); }, &hitsScan);
    g_OptionInstanceSpatialIndex = true;
    const double pointRatio = pointScan / pointIndex;
    std::printf("%7d instances  point     index %10.0f ns  scan %12.0f ns  ratio %8.1fx  (hits %lld / %lld)\n", n,
                pointIndex, pointScan, pointRatio, static_cast<long long>(hitsIndex), static_cast<long long>(hitsScan));
    // Rectangle: collision_rectangle of 32 × 32 around the point.
    auto rect = [](float x, float y) { return Collision_Rectangle(nullptr, x, y, x + 32, y + 32, 1, false, false) != nullptr; };
    const double rectIndex = TimePerQuery(points, rect, &hitsIndex);
    g_OptionInstanceSpatialIndex = false;
    const double rectScan = TimePerQuery(points, rect, &hitsScan);
    g_OptionInstanceSpatialIndex = true;
    std::printf("%7d instances  rectangle index %10.0f ns  scan %12.0f ns  ratio %8.1fx  (hits %lld / %lld)\n", n,
                rectIndex, rectScan, rectScan / rectIndex, static_cast<long long>(hitsIndex),
                static_cast<long long>(hitsScan));
    FreeRoom(room);
    bool ok = hitsIndex == hitsScan;
    if (n >= 100000 && pointRatio < 100.0) ok = false;
    return ok;
}

// One step's collision pass after every instance moved, 1,000 of each type.
double CollisionPass(bool option, int64_t* events) {
    g_OptionInstanceSpatialIndex = option;
    ObjectLists_Rebuild();
    auto* room = new CRoom();
    g_RunRoom = room;
    const int32_t side = 900;
    std::mt19937 rng(2024);
    for (int32_t k = 0; k < 2000; ++k) {
        CInstance* i = room->CreateInstance(static_cast<float>(rng() % static_cast<uint32_t>(side)),
                                            static_cast<float>(rng() % static_cast<uint32_t>(side)), k % 2);
        i->SetHSpeed(static_cast<float>(static_cast<int>(rng() % 5) - 2));
        i->SetVSpeed(static_cast<float>(static_cast<int>(rng() % 5) - 2));
    }
    HandleCollision();  // the first pass after creation: every instance is queued
    g_Events = 0;
    double total = 0;
    const int steps = 20;
    for (int s = 0; s < steps; ++s) {
        for (CInstance* i = room->active.first; i != nullptr; i = i->next) {
            i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
        }
        const auto start = Clock::now();
        HandleCollision();
        total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    *events = g_Events;
    FreeRoom(room);
    return total / steps;
}

}  // namespace

int main() {
    g_InstanceVariableCount = 4;
    Object_Init();
    LoadObjects();
    bool ok = true;
    for (int32_t n : {1000, 10000, 100000}) ok = RunQueries(n) && ok;
    int64_t eventsList = 0, eventsIndex = 0;
    const double pairList = CollisionPass(false, &eventsList);
    const double index = CollisionPass(true, &eventsIndex);
    std::printf("collision pass, 2000 moving instances: pair list %8.1f us  index %8.1f us  ratio %6.1fx  (events %lld / %lld)\n",
                pairList, index, pairList / index, static_cast<long long>(eventsList),
                static_cast<long long>(eventsIndex));
    if (eventsList != eventsIndex) ok = false;
    Object_Free();
    Sprite_FreeAll();
    std::printf("%s\n", ok ? "OK" : "FAILED: the index is not 100x cheaper for points at 100,000, or the roads disagree");
    return ok ? 0 : 1;
}
