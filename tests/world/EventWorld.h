// A world for event tests: object types written with the container writer,
// whose handlers are C++ functions that record what ran (instance id, event
// type and number, current event object) and may run an extra action; and a
// step driver that runs the event stages in the step's order.
#pragma once

#include "InstanceFixture.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Code_Unit.h"
#include "world/Event_Class.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/GameData.h"
#include "world/Event_Dispatch.h"
#include "world/Object_Lists.h"
#include "world/Step_Passes.h"
#include "world/Timeline_Main.h"
#include "input/IO_Main.h"
#include "world/Run_Motion.h"

namespace eventworld {

struct Ran {
    int32_t id;
    int32_t type;
    int32_t number;
    int32_t object;  // the current event object while the handler ran
    bool operator==(const Ran&) const = default;
};

inline std::vector<Ran> g_Ran;
inline std::map<int32_t, std::function<void(CInstance*, CInstance*)>> g_Actions;

inline void Handle(int32_t codeId, CInstance* self, CInstance* other) {
    g_Ran.push_back({self != nullptr ? self->id : -1, g_CurrentEventType, g_CurrentEventNumber, g_CurrentEventObject});
    auto it = g_Actions.find(codeId);
    if (it != g_Actions.end()) it->second(self, other);
}

constexpr int kCodes = 64;

template <int N>
void Row(CInstance* self, CInstance* other) {
    Handle(N, self, other);
}

template <size_t... N>
std::array<ScriptTable, kCodes> MakeTable(std::index_sequence<N...>) {
    return {ScriptTable{"handler", &Row<static_cast<int>(N)>}...};
}

inline const std::array<ScriptTable, kCodes> kTable = MakeTable(std::make_index_sequence<kCodes>{});

// Finds a chunk's body in a "FORM" container: {offset, length}.
inline std::pair<uint32_t, uint32_t> FindChunk(const std::vector<uint8_t>& bytes, const char* tag) {
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + u32(at + 4)) {
        if (std::memcmp(bytes.data() + at, tag, 4) == 0) return {static_cast<uint32_t>(at + 8), u32(at + 4)};
    }
    return {0, 0};
}

}  // namespace eventworld

class EventWorld : public InstanceWorld {
protected:
    gamedata::GameData game;
    std::vector<uint8_t> bytes;

    void SetUp() override {
        InstanceWorld::SetUp();
        eventworld::g_Ran.clear();
        eventworld::g_Actions.clear();
        g_ScriptTable = eventworld::kTable.data();
        g_ScriptTableCount = eventworld::kCodes;
        g_PerformEventDepth = 0;
        g_EventType = 0;
        g_EventNumber = 0;
        g_EventObject = -1;
        game.header.formatVersion = 15;
        room->width = 100;
        room->height = 100;
        IO_Clear();
        g_WindowVisible = true;
        TimeLine_Init();
    }

    void TearDown() override {
        TimeLine_Free();
        ObjectLists_FreeAll();
        InstanceWorld::TearDown();
        g_ScriptTable = nullptr;
        g_ScriptTableCount = 0;
        g_WindowVisible = false;
        IO_Clear();
    }

    // Adds an object type with handlers {type, number, code id}; answers its index.
    int32_t AddObject(const std::string& name, std::vector<std::array<int32_t, 3>> handlers, int32_t parent = -100) {
        gamedata::Object o;
        o.name = name;
        o.parent = parent;
        for (const auto& h : handlers) o.events[static_cast<size_t>(h[0])].push_back({h[1], h[2]});
        game.objects.push_back(o);
        return static_cast<int32_t>(game.objects.size() - 1);
    }

    // Writes the container, reads its OBJT and TMLN chunks and builds the lists.
    void Load() {
        bytes = gamedata::WriteContainer(game);
        g_GameDataBase = bytes.data();
        g_GameDataSize = bytes.size();
        g_GameDataVersion = 15;
        auto [objt, objtLength] = eventworld::FindChunk(bytes, "OBJT");
        ASSERT_TRUE(Object_Load(bytes.data() + objt, objtLength, ChunkContext{bytes.data(), uint32_t(bytes.size()), false}));
        auto [tmln, tmlnLength] = eventworld::FindChunk(bytes, "TMLN");
        ASSERT_TRUE(TimeLine_Load(bytes.data() + tmln, tmlnLength, ChunkContext{bytes.data(), uint32_t(bytes.size()), false}));
        ASSERT_TRUE(TimeLine_Prepare());
        ObjectLists_Rebuild();
    }

    CInstance* Make(int32_t object, float x = 50.0f, float y = 50.0f) { return room->CreateInstance(x, y, object); }

    // One step's event stages in the step's order, applying the deferred sets
    // after each and ending the step when a room change becomes pending.
    // input runs after the input stage, where the window's input would arrive.
    void Step(const std::function<void()>& input = {}) {
        IO_StartStep();
        if (input) input();
        auto check = [] {
            UpdateActiveLists();
            return g_PendingRoom == -1;
        };
        HandleStep(1);
        if (!check()) return;
        HandleTimelines();
        if (!check()) return;
        HandleAlarm();
        if (!check()) return;
        HandleKeyboard();
        if (!check()) return;
        HandleMouse();
        if (!check()) return;
        HandleStep(0);
        if (!check()) return;
        HandleInstanceMovement(false);
        if (!check()) return;
        HandleOther();
        if (!check()) return;
        HandleStep(2);
        check();
    }

    // The records of one event (type, number), in order.
    static std::vector<eventworld::Ran> RanOf(int32_t type, int32_t number) {
        std::vector<eventworld::Ran> out;
        for (const auto& r : eventworld::g_Ran) {
            if (r.type == type && r.number == number) out.push_back(r);
        }
        return out;
    }

    static size_t CountOf(int32_t type, int32_t number) { return RanOf(type, number).size(); }
};
