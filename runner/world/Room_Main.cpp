#include "world/Room_Main.h"

#include "world/Room_Layers.h"
#include "gfx/Camera_Main.h"
#include "world/View_Camera.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Code_CompiledFlag.h"
#include "core/Code_Unit.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Game_Header.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

std::vector<CRoom*> g_Rooms;

// Reads of the container with every offset checked against its end.
struct Reader {
    const uint8_t* base;
    uint64_t size;
    // Bytes of records the rooms may still copy (see Room_Load).
    uint64_t* budget;

    bool Take(uint64_t bytes) const {
        if (bytes > *budget) return false;
        *budget -= bytes;
        return true;
    }

    bool Has(uint64_t offset, uint64_t length) const { return offset <= size && size - offset >= length; }
    uint32_t U32(uint64_t offset) const {
        uint32_t v;
        std::memcpy(&v, base + offset, 4);
        return v;
    }
    int32_t I32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
    float F32(uint64_t offset) const {
        float v;
        std::memcpy(&v, base + offset, 4);
        return v;
    }
    // A string field: the offset of its bytes, its length 4 bytes before;
    // null when it does not lie inside the container with its NUL.
    const char* Text(uint32_t offset) const {
        if (offset < 4 || !Has(offset - 4, 4)) return nullptr;
        uint32_t length = U32(offset - 4);
        if (!Has(offset, static_cast<uint64_t>(length) + 1) || base[offset + length] != 0) return nullptr;
        return reinterpret_cast<const char*>(base + offset);
    }
    // A list {count, count offsets}: the offsets, each element checked to hold `element` bytes.
    bool List(uint32_t offset, uint32_t element, std::vector<uint32_t>& out) const {
        out.clear();
        if (offset == 0) return true;
        if (!Has(offset, 4)) return false;
        uint32_t count = U32(offset);
        if (!Has(static_cast<uint64_t>(offset) + 4, static_cast<uint64_t>(count) * 4)) return false;
        if (!Take(static_cast<uint64_t>(count) * element)) return false;
        out.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t at = U32(static_cast<uint64_t>(offset) + 4 + 4ull * i);
            if (!Has(at, element)) return false;
            out.push_back(at);
        }
        return true;
    }
};

char* CopyText(const char* text) {
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

bool LoadRecord(CRoom* room, const Reader& r, uint32_t at) {
    if (!r.Has(at, 88) || !r.Take(88)) return false;
    const char* name = r.Text(r.U32(at));
    const char* caption = r.Text(r.U32(at + 4));
    if (name == nullptr) return false;
    room->name = CopyText(name);
    room->caption = CopyText(caption != nullptr ? caption : "");
    room->width = r.I32(at + 8);
    room->height = r.I32(at + 12);
    room->speed = r.I32(at + 16);
    room->persistent = r.U32(at + 20) != 0;
    room->colour = r.I32(at + 24);
    room->showColour = r.U32(at + 28) != 0;
    int32_t codeId = r.I32(at + 32);
    if (g_HasCodeChunk || g_CodeIsCompiled) {
        room->creationCodeText = CopyText("");
        if (codeId != -1) {
            room->creationCode = new CCode(codeId, 0);
            room->ownsCreationCode = true;
        }
    }
    uint16_t flags;
    std::memcpy(&flags, r.base + at + 36, 2);
    int16_t format;
    std::memcpy(&format, r.base + at + 38, 2);
    room->viewsEnabled = (flags & 1) != 0;
    room->clearViewsToWindowColour = (flags & 2) != 0;
    room->clearDisplayBuffer = (flags & 4) == 0;
    if (g_GameHeader.formatVersion >= 6) {
        room->physics = r.U32(at + 56) != 0;
        // Gravity is kept as a whole number: a value that is no number or
        // lies outside that range marks the record as damaged.
        const double gx = std::trunc(double(r.F32(at + 76)));
        const double gy = std::trunc(double(r.F32(at + 80)));
        if (!(std::fabs(gx) <= INT32_MAX) || !(std::fabs(gy) <= INT32_MAX)) return false;
        room->gravityX = static_cast<int32_t>(gx);
        room->gravityY = static_cast<int32_t>(gy);
        room->physicsScale = r.F32(at + 84);
    }

    std::vector<uint32_t> list;
    if (!r.List(r.U32(at + 40), 40, list)) return false;
    for (size_t i = 0; i < list.size() && i < ROOM_BACKGROUND_COUNT; ++i) {
        uint32_t e = list[i];
        RoomBackground& b = room->backgrounds[i];
        b.visible = r.U32(e) != 0;
        b.foreground = r.U32(e + 4) != 0;
        b.index = r.I32(e + 8);
        b.x = static_cast<float>(r.I32(e + 12));
        b.y = static_cast<float>(r.I32(e + 16));
        b.tileH = r.U32(e + 20) != 0;
        b.tileV = r.U32(e + 24) != 0;
        b.hspeed = static_cast<float>(r.I32(e + 28));
        b.vspeed = static_cast<float>(r.I32(e + 32));
        // Stretching needs the background's size; the background layer
        // sets the scales when it is present (they stay 1 otherwise).
    }
    if (!r.List(r.U32(at + 44), 56, list)) return false;
    for (size_t i = 0; i < list.size() && i < ROOM_VIEW_COUNT; ++i) {
        uint32_t e = list[i];
        RoomView& v = room->views[i];
        v.visible = r.U32(e) != 0;
        v.x = static_cast<float>(r.I32(e + 4));
        v.y = static_cast<float>(r.I32(e + 8));
        v.width = static_cast<float>(r.I32(e + 12));
        v.height = static_cast<float>(r.I32(e + 16));
        v.portX = r.I32(e + 20);
        v.portY = r.I32(e + 24);
        v.portWidth = r.I32(e + 28);
        v.portHeight = r.I32(e + 32);
        v.angle = 0.0f;
        v.borderH = r.I32(e + 36);
        v.borderV = r.I32(e + 40);
        v.speedH = r.I32(e + 44);
        v.speedV = r.I32(e + 48);
        v.follow = r.I32(e + 52);
        if (g_NewerLayout) v.cameraId = Camera_CreateFromRoomView(v)->id;
    }
    if (!r.List(r.U32(at + 48), 36, list)) return false;
    room->hasSource = true;
    if (!list.empty()) {
        room->instanceDefs = new RoomInstanceDef[list.size()];
        room->instanceDefCount = static_cast<int32_t>(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            uint32_t e = list[i];
            RoomInstanceDef& d = room->instanceDefs[i];
            d.x = r.I32(e);
            d.y = r.I32(e + 4);
            d.object = r.I32(e + 8);
            d.id = r.I32(e + 12);
            d.code = Code_Add(r.I32(e + 16), 0);
            d.xscale = r.F32(e + 20);
            d.yscale = r.F32(e + 24);
            d.colour = r.U32(e + 28);
            d.angle = r.F32(e + 32);
        }
    }
    if (!r.List(r.U32(at + 52), 48, list)) return false;
    if (!list.empty()) {
        room->tileDefs = new RoomTileDef[list.size()];
        room->tileDefCount = static_cast<int32_t>(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            uint32_t e = list[i];
            RoomTileDef& d = room->tileDefs[i];
            d.x = r.I32(e);
            d.y = r.I32(e + 4);
            d.background = r.I32(e + 8);
            d.left = r.I32(e + 12);
            d.top = r.I32(e + 16);
            d.width = r.I32(e + 20);
            d.height = r.I32(e + 24);
            d.depth = r.I32(e + 28);
            d.id = r.I32(e + 32);
            d.xscale = r.F32(e + 36);
            d.yscale = r.F32(e + 40);
            d.colour = r.U32(e + 44);
        }
    }
    // Rooms with layers (record format 2 and above) belong to the newer
    // layout, with their layer list.
    if (format >= 2 && r.Has(at, 92)) Room_BuildLayers(room, r.base, r.size, r.U32(at + 88), r.budget);
    return true;
}

char g_NewName[32];

int32_t Append(CRoom* room) {
    std::snprintf(g_NewName, sizeof g_NewName, "__newroom%d", static_cast<int>(g_Rooms.size()));
    MemoryManager::Free(room->name);
    room->name = CopyText(g_NewName);
    g_Rooms.push_back(room);
    return static_cast<int32_t>(g_Rooms.size()) - 1;
}

CRoom* NewRoom() {
    auto* room = new CRoom;
    room->name = CopyText("");
    return room;
}

}  // namespace

void Room_Init() { Room_Free(); }

bool Room_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    const uint8_t* base = context.base;
    uint32_t formSize;
    std::memcpy(&formSize, base + 4, 4);
    // In a sound container every record a room names is a record of its own, so what all the rooms
    // copy adds up to less than the file. A damaged one whose rooms (or their lists) name one record
    // again and again would have it copied once per name, costing the square of its bytes: past
    // twice the file, the rooms still to come are damaged.
    uint64_t budget = 2 * (static_cast<uint64_t>(formSize) + 8) + 65536;
    Reader r{base, static_cast<uint64_t>(formSize) + 8, &budget};
    if (size < 4) return true;
    uint32_t count;
    std::memcpy(&count, body, 4);
    if (static_cast<uint64_t>(count) * 4 > size - 4) {
        dbg_csol->Output("ROOM: %u rooms do not fit in the chunk\n", count);
        return true;
    }
    for (CRoom* room : g_Rooms) delete room;
    g_Rooms.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        std::memcpy(&at, body + 4 + 4 * i, 4);
        if (at == 0) continue;
        auto* room = new CRoom;
        if (!LoadRecord(room, r, at)) {
            dbg_csol->Output("ROOM: room %u is damaged or lies outside the game data: skipped\n", i);
            delete room;
            continue;
        }
        g_Rooms[i] = room;
    }
    return true;
}

bool Room_LoadOrder(const uint8_t* body, uint32_t size) {
    g_GameHeader.roomOrder.clear();
    if (body == nullptr || size < 2) return true;
    // Where the list starts moves with the header's format byte.
    const uint8_t format = body[1];
    uint32_t at = 128;
    if (format < 8) at = 36;
    else if (format < 10) at = 100;
    else if (format == 10) at = 104;
    else if (format == 11) at = 112;
    else if (format == 12) at = 120;
    else if (format == 13) at = 124;
    if (size < at + 4) return true;
    uint32_t count;
    std::memcpy(&count, body + at, 4);
    if (count > (size - at - 4) / 4) return false;
    g_GameHeader.roomOrder.resize(count);
    if (count > 0) std::memcpy(g_GameHeader.roomOrder.data(), body + at + 4, static_cast<size_t>(count) * 4);
    return true;
}

void Room_SetLastTileId(int32_t id) { g_LastTileId = id; }
bool Room_Prepare() { return true; }
int32_t Room_Count() { return static_cast<int32_t>(g_Rooms.size()); }

CRoom* Room_Data(int32_t index) {
    if (index < 0 || index >= Room_Count()) return nullptr;
    return g_Rooms[static_cast<size_t>(index)];
}

bool Room_Exists(int32_t index) { return Room_Data(index) != nullptr; }

const char* Room_Name(int32_t index) {
    CRoom* room = Room_Data(index);
    return room != nullptr && room->name != nullptr ? room->name : "<undefined>";
}

int32_t Room_Find(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Room_Count(); ++i)
        if (g_Rooms[i] != nullptr && g_Rooms[i]->name != nullptr && std::strcmp(g_Rooms[i]->name, name) == 0) return i;
    return -1;
}

int32_t Room_First() { return g_GameHeader.roomOrder.empty() ? -1 : g_GameHeader.roomOrder.front(); }
int32_t Room_Last() { return g_GameHeader.roomOrder.empty() ? -1 : g_GameHeader.roomOrder.back(); }

int32_t Room_Previous(int32_t room) {
    const auto& order = g_GameHeader.roomOrder;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == room) return i == 0 ? -1 : order[i - 1];
    return -1;
}

int32_t Room_Next(int32_t room) {
    const auto& order = g_GameHeader.roomOrder;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == room) return i + 1 == order.size() ? -1 : order[i + 1];
    return -1;
}

int32_t Room_Add() {
    CRoom* room = NewRoom();
    room->hasSource = true;
    room->speed = 30;
    return Append(room);
}

int32_t Room_Duplicate(int32_t index) {
    CRoom* source = Room_Data(index);
    if (source == nullptr) return -1;
    CRoom* room = NewRoom();
    room->CopyFrom(source, false);
    return Append(room);
}

bool Room_Assign(int32_t index, int32_t source) {
    if (!Room_Exists(index) || !Room_Exists(source)) return false;
    CRoom* old = g_Rooms[static_cast<size_t>(index)];
    CRoom* room = NewRoom();
    // The copy takes the definitions only: live instances made into a
    // template would enter the id table beside the running room's.
    room->CopyFrom(Room_Data(source), false);
    MemoryManager::Free(room->name);
    room->name = CopyText(old->name != nullptr ? old->name : "");
    // The template being replaced may still be referenced by a run-time copy
    // only through shared creation code, which stays with the new template.
    if (old->ownsCreationCode) {
        old->ownsCreationCode = false;
        room->ownsCreationCode = room->creationCode == old->creationCode;
    }
    g_Rooms[static_cast<size_t>(index)] = room;
    delete old;
    return true;
}

void Room_Free() {
    for (CRoom* room : g_Rooms) delete room;
    g_Rooms.clear();
    g_RunRoom = nullptr;
    g_StepCounter = 0;
}
