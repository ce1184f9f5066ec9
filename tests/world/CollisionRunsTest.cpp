// The collision walks over dense runs against the plain list walks: random
// rooms whose instances move (through the setters and behind their backs),
// change sprite, mask, scale, angle and frame, are made, destroyed,
// deactivated, activated and changed into other objects between queries of
// every kind. The answers, and the box every instance is left with after each
// query (its corners, whether it is dirty, whether it is precise), must be
// the same both ways.
#include "CollisionWorld.h"

#include <random>

#include "world/Collision_Boxes.h"
#include "world/Collision_Query.h"
#include "world/Function_Instance.h"
#include "world/Run_Commands.h"

namespace {

class CollisionRunsTest : public CollisionWorld {
protected:
    void TearDown() override {
        CollisionBoxes_SetEnabled(true);
        CollisionWorld::TearDown();
    }

    // One random history with the runs on or off; the trace holds every
    // answer (an instance as its number in order of making, -1 for none; a
    // truth as 0 or 1) and after it every instance's box state.
    std::vector<int64_t> History(uint32_t seed, bool runs) {
        CollisionBoxes_SetEnabled(runs);
        game = gamedata::GameData{};
        std::mt19937 rng(seed);
        const int32_t sprites[] = {Square(10), Square(16, 16, 1, true), Square(8, 20), Square(12, 12, 2, true)};
        // Holes in the precise masks, so that a precise answer is not the box's.
        for (int32_t s : {sprites[1], sprites[3]})
            for (auto& mask : Sprite_Data(s)->masks)
                for (size_t k = 0; k < mask.size(); k += 3) mask[k] = 0;
        const int32_t a = AddShaped("oA", sprites[0], false, {});
        const int32_t b = AddShaped("oB", sprites[1], true, {}, a);
        const int32_t c = AddShaped("oC", sprites[2], true, {});
        const int32_t objects[] = {a, b, c};
        Load();

        std::vector<CInstance*> made;  // null once destroyed
        auto coordinate = [&] { return static_cast<float>(rng() % 1400) / 10.0f - 10.0f; };
        auto make = [&] { made.push_back(Make(objects[rng() % 3], coordinate(), coordinate())); };
        auto any = [&]() -> CInstance* {
            for (int tries = 0; tries < 8; ++tries)
                if (CInstance* i = made[rng() % made.size()]) return i;
            return nullptr;
        };
        for (int k = 0; k < 24; ++k) make();

        std::vector<int64_t> trace;
        auto number = [&](const CInstance* found) -> int64_t {
            if (found == nullptr) return -1;
            for (size_t k = 0; k < made.size(); ++k)
                if (made[k] == found) return static_cast<int64_t>(k);
            return -2;  // an instance this history never made
        };
        auto boxes = [&] {
            for (CInstance* i : made) {
                if (i == nullptr) continue;
                trace.insert(trace.end(), {i->bbox[0], i->bbox[1], i->bbox[2], i->bbox[3], i->bboxDirty,
                                           i->preciseMask, static_cast<int64_t>(i->x * 10), static_cast<int64_t>(i->y * 10)});
            }
        };

        for (int step = 0; step < 700; ++step) {
            CInstance* i = any();
            if (i == nullptr) break;
            const uint32_t r = rng() % 100;
            if (r < 12) {
                i->SetPosition(coordinate(), coordinate());
            } else if (r < 15) {
                const uint32_t pick = rng() % 5;
                i->SetSpriteIndex(pick < 4 ? sprites[pick] : -1);
            } else if (r < 17) {
                const uint32_t pick = rng() % 5;
                i->SetMaskIndex(pick < 4 ? sprites[pick] : -1);
            } else if (r < 20) {
                const float scales[] = {1.0f, -1.0f, 2.0f, 0.5f};
                (rng() % 2 ? i->SetImageXScale(scales[rng() % 4]) : i->SetImageYScale(scales[rng() % 4]));
            } else if (r < 22) {
                const float angles[] = {0.0f, 30.0f, 90.0f, 185.0f};
                i->SetImageAngle(angles[rng() % 4]);
            } else if (r < 24) {
                i->imageIndex = static_cast<float>(rng() % 2);
            } else if (r < 26) {
                i->x += 7.0f;  // behind the setter's back: a clean box stays where it was
            } else if (r < 29) {
                make();
            } else if (r < 31) {
                Command_DestroyInstance(i);
                UpdateActiveLists();
                made[static_cast<size_t>(number(i))] = nullptr;
            } else if (r < 34) {
                (i->deactivated ? Instance_Activate(i) : Instance_Deactivate(i));
                if (rng() % 2) UpdateActiveLists();
            } else if (r < 36) {
                i->ChangeObject(objects[rng() % 3]);
                if (rng() % 2) UpdateActiveLists();
            } else if (r < 38) {
                UpdateActiveLists();
            } else {
                CInstance* other = any();
                const int32_t pick = static_cast<int32_t>(rng() % 5);
                const int32_t object = pick < 3 ? objects[pick] : pick == 3 ? QUERY_ALL : (other ? other->id : 7);
                const float x = coordinate(), y = coordinate(), x2 = coordinate(), y2 = coordinate();
                const bool precise = rng() % 2 != 0, notMe = rng() % 2 != 0;
                const uint32_t kind = rng() % 10;
                trace.push_back(-1000 - static_cast<int64_t>(kind));  // which query, for the failure's message
                switch (kind) {
                    case 0: trace.push_back(number(Instance_Position(x, y, object))); break;
                    case 1: trace.push_back(PositionMeetingDirect(x, y, object)); break;
                    case 2: trace.push_back(number(Collision_Point(i, x, y, object, precise, notMe))); break;
                    case 3:
                        trace.push_back(number(Collision_Rectangle(i, x, y, x + (x2 - x) / 4, y2, object, precise, notMe)));
                        break;
                    case 4: trace.push_back(number(Collision_Ellipse(i, x, y, x2, y2, object, precise, notMe))); break;
                    case 5: trace.push_back(number(Collision_Line(i, x, y, x2, y2, object, precise, notMe))); break;
                    case 6: trace.push_back(number(Collision_InstancePlace(i, x, y, object))); break;
                    case 7: trace.push_back(Collision_PlaceMeeting(i, object, x, y)); break;
                    case 8: trace.push_back(Collision_PlaceEmpty(i, x, y)); break;
                    default: trace.push_back(Collision_PlaceFree(i, x, y)); break;
                }
                boxes();
            }
        }
        return trace;
    }
};

TEST_F(CollisionRunsTest, RandomRoomsAnswerAsThePlainWalk) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const std::vector<int64_t> plain = History(seed, false);
        TearDown();
        SetUp();
        const std::vector<int64_t> runs = History(seed, true);
        TearDown();
        SetUp();
        ASSERT_GT(plain.size(), 1000u);
        ASSERT_EQ(plain.size(), runs.size()) << "seed " << seed;
        for (size_t k = 0; k < plain.size(); ++k) {
            if (plain[k] != runs[k]) {
                for (size_t j = k > 40 ? k - 40 : 0; j < k + 8 && j < plain.size(); ++j)
                    std::printf("%zu: %lld %lld\n", j, (long long)plain[j], (long long)runs[j]);
            }
            ASSERT_EQ(plain[k], runs[k]) << "seed " << seed << " at " << k;
        }
    }
}

}  // namespace
