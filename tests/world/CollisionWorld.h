// A world for collision, query and motion tests: the event world with square
// sprites whose origin is the top-left corner (an instance at (x, y) with a
// 10-pixel sprite covers x .. x + 9), the spatial-index option chosen per
// test, and the index, its queues and the pending pairs reset around each.
#pragma once

#include "EventWorld.h"

#include "asset/Path_Main.h"
#include "asset/Sprite_Main.h"
#include "world/Collision_Events.h"
#include "world/Collision_Tree.h"

class CollisionWorld : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        ResetIndex();
    }

    void TearDown() override {
        ResetIndex();
        EventWorld::TearDown();
        g_OptionInstanceSpatialIndex = false;
        Sprite_FreeAll();
        Path_FreeAll();
    }

    static void ResetIndex() {
        CollisionTreeDiscard();
        InstanceQueue_Clear(g_MovedQueue);
        InstanceQueue_Clear(g_CheckQueue);
        Collision_FreePairs();
    }

    // A w × h sprite covering its whole box; precise with a full mask when asked.
    static int32_t Square(int32_t w, int32_t h = -1, int32_t frames = 1, bool precise = false) {
        if (h < 0) h = w;
        auto* s = new CSprite();
        s->width = w;
        s->height = h;
        s->bbox = {0, 0, w - 1, h - 1};
        s->frameCount = frames;
        s->preciseMask = precise ? 1 : 0;
        if (precise) {
            for (int32_t f = 0; f < frames; ++f) s->masks.emplace_back(static_cast<size_t>(w * h), uint8_t{1});
        }
        return Sprite_Add(s);
    }

    // An object type with a sprite, solidity and handlers {type, number, code id}.
    int32_t AddShaped(const std::string& name, int32_t sprite, bool solid, std::vector<std::array<int32_t, 3>> handlers,
                      int32_t parent = -100) {
        const int32_t index = AddObject(name, std::move(handlers), parent);
        game.objects[static_cast<size_t>(index)]->sprite = sprite;
        game.objects[static_cast<size_t>(index)]->solid = solid;
        return index;
    }

    // The collision events (self id, other object) recorded, in order.
    static std::vector<std::pair<int32_t, int32_t>> Collisions() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& r : eventworld::g_Ran) {
            if (r.type == EV_COLLISION) out.emplace_back(r.id, r.number);
        }
        return out;
    }

    // The part of a step these tests need: remember positions, move, collide.
    void MoveAndCollide() {
        for (CInstance* i = room->active.first; i != nullptr; i = i->next) {
            i->xprevious = i->x;
            i->yprevious = i->y;
            i->pathPositionPrevious = i->pathPosition;
        }
        HandleInstanceMovement(false);
        UpdateActiveLists();
        HandleCollision();
        UpdateActiveLists();
    }
};
