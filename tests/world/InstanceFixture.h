// Shared test helpers: a hand-built "FORM" container with one OBJT chunk
// (written field by field as the object reader expects), and a fixture
// that gives each test an empty object table, instance table and room.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/TypedValue.h"
#include "world/Instance_Class.h"
#include "world/Instance_Sets.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "core/Error_Report.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

// The index that reads or writes a variable as a whole (not one element of it).
inline constexpr int32_t WHOLE = ARRAY_INDEX_NO_INDEX;

// One event of an object. The type picks one of the twelve lists in the record, so an event of
// type 12 or above is not written at all.
struct ObjtEvent {
    uint32_t type;
    uint32_t number;
    int32_t codeId;
};

// The defaults describe an object with no events. With present false no record is written and the
// object's table entry stays 0, which keeps the indices of the later objects unchanged.
struct ObjtObject {
    bool present = true;
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -100;
    int32_t mask = -1;
    std::vector<ObjtEvent> events;
};

// Builds "FORM" + "OBJT" in memory; offsets are from the "F" of "FORM".
class ObjtContainer {
public:
    // Load hands out pointers into this buffer, so the container has to outlive their use.
    std::vector<uint8_t> bytes;
    uint32_t bodyOffset = 0;
    uint32_t bodyLength = 0;

    // Writes front to back, leaving zero words for sizes and offsets not yet known and patching
    // them later. The version decides the record layout and has to match the one the reader goes
    // by.
    ObjtContainer(const std::vector<ObjtObject>& objects, int version) {
        Tag("FORM");
        uint32_t formSize = Here();
        U32(0);
        Tag("OBJT");
        uint32_t chunkSize = Here();
        U32(0);
        bodyOffset = Here();
        U32(static_cast<uint32_t>(objects.size()));
        uint32_t table = Here();
        for (size_t i = 0; i < objects.size(); ++i) U32(0);
        // Names go after all the records; each pair keeps the position of the offset word to patch
        // and the text.
        std::vector<std::pair<uint32_t, std::string>> names;
        for (size_t i = 0; i < objects.size(); ++i) {
            const ObjtObject& o = objects[i];
            if (!o.present) continue;
            Patch(table + 4 * static_cast<uint32_t>(i), Here());
            names.emplace_back(Here(), o.name);
            U32(0);
            U32(static_cast<uint32_t>(o.sprite));
            U32(o.visible);
            U32(o.solid);
            U32(static_cast<uint32_t>(o.depth));
            U32(o.persistent);
            U32(static_cast<uint32_t>(o.parent));
            U32(static_cast<uint32_t>(o.mask));
            // Adds 13 words (52 bytes) for versions 6 to 8 and 16 words (64 bytes) from 9 on.
            // Everything after it shifts by that amount, so a wrong version misplaces the event
            // lists.
            if (version > 5) {
                for (int k = 0; k < 8; ++k) U32(0);  // physics settings
                U32(2);                               // two points
                if (version >= 9) {
                    F32(0.5f);
                    U32(1);
                    U32(0);
                }
                F32(1.0f), F32(2.0f), F32(3.0f), F32(4.0f);
            }
            U32(12);
            uint32_t lists = Here();
            for (int t = 0; t < 12; ++t) U32(0);
            // All twelve lists are written, an empty one as a lone count of 0. Events of one type
            // keep the order they were given in.
            for (uint32_t t = 0; t < 12; ++t) {
                Patch(lists + 4 * t, Here());
                std::vector<const ObjtEvent*> mine;
                for (const ObjtEvent& e : o.events) {
                    if (e.type == t) mine.push_back(&e);
                }
                U32(static_cast<uint32_t>(mine.size()));
                uint32_t entries = Here();
                for (size_t k = 0; k < mine.size(); ++k) U32(0);
                for (size_t k = 0; k < mine.size(); ++k) {
                    Patch(entries + 4 * static_cast<uint32_t>(k), Here());
                    U32(mine[k]->number);
                    U32(1);                // one action
                    // Here() is taken before this word is written, so 4 is added to step over it:
                    // at position 200 the word holds 204, where the record starts.
                    U32(Here() + 4);       // the action record follows
                    // Only word 8 carries the code id. The filler makes a read of any other word
                    // stand out.
                    for (int w = 0; w < 14; ++w) U32(w == 8 ? static_cast<uint32_t>(mine[k]->codeId) : 0xAAAAAAAAu);
                }
            }
        }
        for (auto& [at, name] : names) {
            U32(static_cast<uint32_t>(name.size()));
            // Patched after the length word, so the offset leads to the first character and not to
            // the length.
            Patch(at, Here());
            for (char c : name) bytes.push_back(static_cast<uint8_t>(c));
            bytes.push_back(0);
        }
        bodyLength = Here() - bodyOffset;
        Patch(chunkSize, bodyLength);
        // The size leaves out the tag and the size word itself. With no objects the container is
        // 20 bytes, the chunk size 4 and this size 12.
        Patch(formSize, Here() - 8);
    }

    // Points the game data at this container and reads its OBJT chunk.
    bool Load() {
        g_GameDataBase = bytes.data();
        g_GameDataSize = bytes.size();
        return Object_Load(bytes.data() + bodyOffset, bodyLength, ChunkContext{bytes.data(), uint32_t(bytes.size()), false});
    }

private:
    uint32_t Here() const { return static_cast<uint32_t>(bytes.size()); }
    void Tag(const char* t) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(t[i]));
    }
    // Lowest byte first whatever the host's byte order: 12 becomes 0C 00 00 00.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Copies the bit pattern, not the value: 1.0f is written as 00 00 80 3F.
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // Takes a position and not a pointer, because the vector may move its storage as it grows. The
    // word must already have been written.
    void Patch(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// Every test starts with empty tables and a current room.
class InstanceWorld : public ::testing::Test {
protected:
    CRoom* room = nullptr;

    // Resets the globals that ids, variable counts and version checks depend on, so a test's
    // outcome doesn't hang on which tests ran before it.
    void SetUp() override {
        Object_Free();
        Object_Init();
        g_GameDataVersion = 15;
        g_InstanceVariableCount = 16;
        g_GlobalVariableCount = 8;
        g_LastInstanceId = 100000;
        g_EventSerial = 0;
        room = new CRoom();
        g_RunRoom = room;
        ResetSets();
    }

    // The sets hold instance pointers, so they are emptied before anything is freed, and g_RunRoom
    // is cleared before the room it points to is deleted.
    void TearDown() override {
        ResetSets();
        g_RunRoom = nullptr;
        delete room;
        InstanceMap_Clear(0);
        Object_Free();
        // Load left these pointing into a test's container, which may be gone by now.
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
    }

    static void ResetSets() {
        PointerSet_Clear(ObjectChangeSet);
        PointerSet_Clear(DepthChangeSet);
        PointerSet_Clear(ActivationChangeSet);
    }

    // The active list as instance ids, first to last.
    std::vector<int32_t> ActiveIds() const {
        std::vector<int32_t> ids;
        for (CInstance* i = room->active.first; i != nullptr; i = i->next) ids.push_back(i->id);
        return ids;
    }
};
