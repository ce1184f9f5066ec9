/*
 * Writes the state of a running game into a buffer and puts it back later. A save goes out in four
 * sections: run state, global variables, rooms, input. A load is only queued, from a buffer or a
 * file, and ExecuteQueuedGameLoad carries it out: the checker first walks all the bytes without
 * changing the game, and only then do the loaders replace the state. Writer, checker and loader
 * share one field order, so a change to one of them needs the same change in the other two.
 */
#include "world/Run_SaveGame.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/Code_Variable.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "data/Buffer_Manager.h"
#include "data/File_Area.h"
#include "data/IBuffer.h"
#include "world/Collision_Tree.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "input/IO_VirtualKeys.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/RunState.h"
#include "world/Run_Room.h"
#include "world/SaveGame_Fields.h"
#include "world/World_Seams.h"
#include "world/Code_Variable_Save.h"

namespace {

// The queued load's buffer: a buffer the game frees before the load runs
// leaves nothing to load, even when a new buffer has taken its index.
BufferRef g_Queued;
// True when the queued buffer was made by LoadGameFromFile, so FreeQueued must free it; false when
// it belongs to the caller of QueueGameLoad.
bool g_QueuedOwned = false;

// ---- writing ----------------------------------------------------------------

using namespace savegame;

// A caption that was never set is written as an empty string, so the three caption fields are
// present in each save.
const char* CaptionText(const RefString* caption) {
    return caption != nullptr && caption->text != nullptr ? caption->text : "";
}

// LoadGlobals reads these fields back in the same order, and CheckAll steps over them by their
// byte sizes. A field added here shifts everything after it unless both follow.
void SaveGlobals(IBuffer* b) {
    PutI(b, SAVE_GAME_VERSION);
    PutI(b, g_GameId);
    PutI(b, g_RunRoomIndex);
    PutI(b, g_PendingRoom);
    PutI(b, g_TransitionKind);
    PutI(b, g_Score);
    PutI(b, g_ShowScore);
    PutI(b, 0);  // whether the game set show_score itself: not tracked apart
    Buffer_WriteString(b, CaptionText(g_CaptionScore));
    PutI(b, g_Lives);
    PutI(b, g_ShowLives);
    Buffer_WriteString(b, CaptionText(g_CaptionLives));
    // The one field of this section that takes eight bytes rather than four.
    Put(b, BUFFER_F64, g_Health);
    PutI(b, g_ShowHealth);
    Buffer_WriteString(b, CaptionText(g_CaptionHealth));
    PutI(b, g_CursorSprite);
    PutI(b, g_StepCounter);
    PutI(b, g_DrawEnabled);
}

// Each slot starts with a word of 1 or 0, and a room's own data follows only after a 1. An empty
// slot thus costs four bytes and keeps the indices of later rooms.
void SaveRooms(IBuffer* b) {
    PutI(b, RunRoom_Count());
    PutI(b, g_LastInstanceId);
    PutI(b, g_LastTileId);
    for (int32_t i = 0; i < RunRoom_Count(); ++i) {
        CRoom* room = RunRoom_Get(i);
        PutI(b, room != nullptr ? 1 : 0);
        if (room != nullptr) room->Save(b);
    }
}

// ---- checking ---------------------------------------------------------------

constexpr int32_t kInstanceFixedWords = 63;
constexpr int32_t kBackgroundWords = 13;
constexpr int32_t kViewWords = 16;  // the surface id follows the fifteen view fields
constexpr int32_t kTileWords = 14;
// Counted in bytes, unlike the word counts above.
constexpr int32_t kVirtualKeyBytes = 44;
// The pending-room codes other than a room number: end, restart, switch game.
constexpr int32_t kPendingEnd = -100;
constexpr int32_t kPendingRestart = -200;
constexpr int32_t kPendingSwitch = -400;

// A bounded reader over the raw bytes. The position never passes the size, and the first failure
// sticks: from then on Skip, S32, Count and Text refuse without moving, so a caller may make
// several reads and test once at the end.
struct Checker {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    char* why;
    size_t whySize;
    bool ok = true;

    size_t Left() const { return size - at; }
    // Keeps only the first reason, which is the one nearest the damage, and answers false so that
    // callers can return it directly.
    bool Fail(const char* reason) {
        if (ok) std::snprintf(why, whySize, "%s (at byte %zu)", reason, at);
        ok = false;
        return false;
    }
    bool Skip(size_t n, const char* what) {
        if (!ok) return false;
        // Compared with what is left instead of adding n to the position, since that sum could
        // wrap around for a huge n.
        if (n > Left()) return Fail(what);
        at += n;
        return true;
    }
    bool S32(int32_t* out, const char* what) {
        if (!ok) return false;
        if (Left() < 4) return Fail(what);
        std::memcpy(out, data + at, 4);
        at += 4;
        return true;
    }
    // A count of records of at least `unit` bytes each.
    bool Count(int32_t* out, size_t unit, const char* what) {
        if (!S32(out, what)) return false;
        // Dividing avoids an overflowing product. With 100 bytes left and records of 56 bytes, 100
        // / 56 gives 1, so a count of 2 is refused before anything is sized or looped by it.
        if (*out < 0 || static_cast<size_t>(*out) > Left() / unit) return Fail(what);
        return true;
    }
    bool Text(const char* what) {
        if (!ok) return false;
        // The search stops at the end of the data, so text without a terminator fails here;
        // otherwise the position moves to the byte after the terminator.
        const void* end = std::memchr(data + at, 0, Left());
        if (end == nullptr) return Fail(what);
        at = static_cast<size_t>(static_cast<const uint8_t*>(end) - data) + 1;
        return true;
    }
    // One saved value. Nested arrays are checked from a stack of their own, to
    // any depth (a game may save a list built a million levels deep): each
    // level takes at least 12 bytes of the file, so its size bounds them.
    bool Value() {
        struct Open {
            int32_t rows;   // rows whose length is still to come
            int32_t items;  // values still to come in the current row
        };
        std::vector<Open> open;
        for (;;) {
            int32_t kind;
            if (!S32(&kind, "a value is cut short")) return false;
            // Only the low 24 bits choose the kind; the top byte is ignored.
            switch (static_cast<uint32_t>(kind) & 0xFFFFFFu) {
                case VALUE_REAL:
                    if (!Skip(8, "a number is cut short")) return false;
                    break;
                case VALUE_STRING:
                    if (!Text("a string runs past the end")) return false;
                    break;
                case VALUE_ARRAY: {
                    int32_t rows;
                    // A row takes at least its four-byte length, which gives the unit for the
                    // count.
                    if (!Count(&rows, 4, "an array's row count runs past the end")) return false;
                    open.push_back({rows, 0});
                    break;
                }
                default:
                    // Other kinds are taken as the kind word alone, with no data after it.
                    break;
            }
            // On to the next value, leaving the arrays whose rows are done.
            for (;;) {
                // For an array of two rows with lengths 1 and 0: the first row's length is read,
                // its one value is claimed and the outer loop reads it; then the second length, 0,
                // is read, no rows remain, and the array is popped. A nested array was already
                // counted as an item of its parent when it began, so popping it takes nothing more
                // from the parent.
                if (open.empty()) return true;
                // This name hides the reader's position inside the loop. The reference stays valid
                // because arrays are pushed only outside this loop.
                Open& at = open.back();
                if (at.items > 0) {
                    --at.items;
                    break;
                }
                if (at.rows == 0) {
                    open.pop_back();
                    continue;
                }
                --at.rows;
                if (!Count(&at.items, 4, "an array row runs past the end")) return false;
            }
        }
    }
    // `ids` collects the ids of the current room's instances, which enter the
    // instance-id map: each may be there once.
    bool Instance(std::unordered_set<int32_t>* ids) {
        int32_t id, deactivated, object;
        if (!S32(&id, "an instance is cut short") || !S32(&deactivated, "an instance is cut short") ||
            !S32(&object, "an instance is cut short"))
            return false;
        if (id < 0) return Fail("an instance has a negative id");
        // insert answers false in its second part when the id was already there.
        if (ids != nullptr && !ids->insert(id).second) return Fail("two instances of the current room share an id");
        if (!Object_Exists(object)) return Fail("an instance names an object this game does not have");
        // The depth (the thirteenth word) orders the room's lists: one that is
        // no number has no place in them.
        if (!Skip(4 * 9, "an instance is cut short")) return false;
        int32_t depthBits;
        if (!S32(&depthBits, "an instance is cut short")) return false;
        float depth;
        // The bits are copied, not converted, so a NaN stays visible to the test below.
        std::memcpy(&depth, &depthBits, 4);
        if (std::isnan(depth)) return Fail("an instance's depth is not a number");
        // The remaining 63 - 13 = 50 fixed words are stepped over unread.
        if (!Skip(4 * (kInstanceFixedWords - 13), "an instance is cut short")) return false;
        // Whether this list and the slots below are expected depends on the running game's
        // settings, as the file holds no mark for them.
        if (g_ScriptObjectMode) {
            int32_t named;
            // The smallest entry is five bytes: an empty name's terminator and a four-byte kind.
            if (!Count(&named, 5, "an instance's variable list runs past the end")) return false;
            for (int32_t i = 0; i < named; ++i)
                if (!Text("a variable name runs past the end") || !Value()) return false;
        }
        if (g_InstanceVariableCount != 0) {
            int32_t slots;
            if (!Count(&slots, 4, "an instance's variables run past the end")) return false;
            for (int32_t i = 0; i < slots; ++i)
                if (!Value()) return false;
        }
        return true;
    }
    bool Room(bool current) {
        if (!Text("a room caption runs past the end")) return false;
        if (!Skip(4 * 6, "a room is cut short") || !Text("a room's code text runs past the end")) return false;
        // Eight backgrounds, one single word and eight views: 8 * 13 + 1 + 8 * 16 = 233 words, or
        // 932 bytes.
        if (!Skip(4 * (8 * kBackgroundWords + 1 + 8 * kViewWords), "a room is cut short")) return false;
        int32_t tiles;
        if (!Count(&tiles, 4 * kTileWords, "a room's tiles run past the end")) return false;
        // Count has just proved that this many bytes are left, so the position can move without
        // another test.
        at += static_cast<size_t>(tiles) * 4 * kTileWords;
        // One set serves both instance lists, so an active and a deactivated instance of the
        // current room may not share an id either.
        std::unordered_set<int32_t> ids;
        for (int list = 0; list < 2; ++list) {
            int32_t instances;
            if (!Count(&instances, 4 * kInstanceFixedWords, "a room's instances run past the end")) return false;
            for (int32_t i = 0; i < instances; ++i)
                if (!Instance(current ? &ids : nullptr)) return false;
        }
        return true;
    }
};

bool CheckAll(Checker& c) {
    int32_t version = 0;
    if (!c.S32(&version, "the file is too short")) return false;
    if (version != SAVE_GAME_VERSION) return c.Fail("wrong version (not a saved game of this runner)");
    int32_t word, current = -1, pending = -1;
    // The results of these reads are not tested one by one: a failure sticks, and the read of the
    // global count below then returns false.
    c.S32(&word, "the run state is cut short");  // game id
    c.S32(&current, "the run state is cut short");
    c.S32(&pending, "the run state is cut short");
    for (int i = 0; i < 4; ++i) c.S32(&word, "the run state is cut short");
    c.Text("a caption runs past the end");
    c.Skip(8, "the run state is cut short");
    c.Text("a caption runs past the end");
    // Eight bytes of health and the four of its show flag.
    c.Skip(12, "the run state is cut short");
    c.Text("a caption runs past the end");
    c.Skip(12, "the run state is cut short");

    int32_t globals;
    if (!c.S32(&globals, "the global variables are cut short")) return false;
    // Without a global object the count must be 0.
    if (globals != (g_pGlobal != nullptr ? g_pGlobal->slotCount : 0))
        return c.Fail("the saved game was made by a game with other global variables");
    for (int32_t i = 0; i < globals; ++i)
        if (!c.Value()) return false;
    int32_t flags;
    if (!c.Count(&flags, 4, "the variable flags run past the end")) return false;
    c.at += static_cast<size_t>(flags) * 4;

    int32_t rooms;
    if (!c.Count(&rooms, 4, "the room table runs past the end")) return false;
    // The run-time room table never holds more rooms than the game has, and
    // the game is always in one of them: a save that says otherwise would
    // grow the table from its numbers or leave the game in no room.
    if (rooms > Room_Count()) return c.Fail("the saved game has more rooms than this game");
    // This also refuses an empty room table, as no index lies below 0 rooms.
    if (current < 0 || current >= rooms) return c.Fail("the current room is not in the saved room table");
    if (pending != -1 && pending != kPendingEnd && pending != kPendingRestart && pending != kPendingSwitch &&
        !Room_Exists(pending))
        return c.Fail("the pending room is no room of this game");
    // The last instance id and the last tile id.
    if (!c.Skip(8, "the room section is cut short")) return false;
    for (int32_t i = 0; i < rooms; ++i) {
        int32_t present;
        if (!c.S32(&present, "the room table is cut short")) return false;
        if (present != 0 && present != 1) return c.Fail("a room slot is damaged");
        if (i == current && present != 1) return c.Fail("the current room is not saved");
        if (present == 1 && !c.Room(i == current)) return false;
    }

    if (!c.S32(&version, "the input section is missing")) return false;
    if (version != SAVE_GAME_VERSION) return c.Fail("wrong version of the input section");
    int32_t keys;
    if (!c.S32(&keys, "the input section is cut short")) return false;
    if (keys < 0 || keys > IO_VIRTUAL_KEY_SLOTS) return c.Fail("the virtual-key count is damaged");
    // Bytes after the last key are not looked at, so data longer than the saved game passes.
    return c.Skip(static_cast<size_t>(keys) * kVirtualKeyBytes, "the virtual keys are cut short");
}

// ---- loading (after the check) ----------------------------------------------

void GetCaption(IBuffer* b, RefString*& caption) {
    char* text = Buffer_ReadString(b);
    RefString_Release(caption);
    caption = new RefString;
    caption->Init(text != nullptr ? text : "");
    if (text != nullptr) MemoryManager::Free(text);
}

void LoadGlobals(IBuffer* b) {
    GetI(b);  // version, checked
    g_GameId = GetI(b);
    // Set before LoadRooms runs, which uses it to tell which restored room is the current one.
    g_RunRoomIndex = GetI(b);
    g_PendingRoom = GetI(b);
    g_TransitionKind = GetI(b);
    g_Score = GetI(b);
    g_ShowScore = GetI(b) != 0;
    GetI(b);
    GetCaption(b, g_CaptionScore);
    g_Lives = GetI(b);
    g_ShowLives = GetI(b) != 0;
    GetCaption(b, g_CaptionLives);
    g_Health = Get(b, BUFFER_F64);
    g_ShowHealth = GetI(b) != 0;
    GetCaption(b, g_CaptionHealth);
    g_CursorSprite = GetI(b);
    g_StepCounter = GetI(b);
    g_DrawEnabled = GetI(b) != 0;
}

// Tears down the old world before building the new one: the collision tree, the running room's
// instances, the object types' load state and the id map go first, while g_RunRoom still points at
// the old room. RunRoom_Reset then deletes the old rooms.
void LoadRooms(IBuffer* b) {
    CollisionTreeDiscard();
    if (g_RunRoom != nullptr) g_RunRoom->DeleteInstances();
    Object_ResetForLoad();
    InstanceMap_Clear(1);
    int32_t count = GetI(b);
    g_LastInstanceId = GetI(b);
    g_LastTileId = GetI(b);
    RunRoom_Reset(count);
    for (int32_t i = 0; i < count; ++i) {
        if (GetI(b) == 0) continue;
        auto* room = new CRoom;
        // The table owns the room from here on, before its contents are read.
        RunRoom_Set(i, room);
        room->Restore(b, i == g_RunRoomIndex);
    }
    g_RunRoom = RunRoom_Get(g_RunRoomIndex);
    SetWindowSizeForRoom(g_RunRoom);
    if (g_RunRoom != nullptr) {
        // Adds the active instances whose id is not in the map yet; an entry already there is
        // kept.
        for (CInstance* instance = g_RunRoom->active.first; instance != nullptr; instance = instance->next)
            if (instance->id >= 0 && Instance_Lookup(instance->id) == nullptr)
                InstanceMap_Insert(instance->id, instance);
    }
    // Built last, when the current room and its instances are in place.
    CollisionTreeBuild();
}

// Empties the queue, whether or not the load ran. A negative index in g_Queued stands for an empty
// queue, and a buffer the game handed over is left to the game.
void FreeQueued() {
    if (g_QueuedOwned) FreeBuffer(g_Queued);
    g_Queued = BufferRef{};
    g_QueuedOwned = false;
}

}  // namespace

bool SaveGame_Check(const uint8_t* data, size_t size, char* why, size_t whySize) {
    Checker checker{data, size, 0, why, whySize};
    if (data == nullptr) return checker.Fail("no data");
    return CheckAll(checker) && checker.ok;
}

void SaveGame_Write(IBuffer* buffer) {
    // The sections must stay in the order in which ExecuteQueuedGameLoad reads them.
    SaveGlobals(buffer);
    Variable_SaveGlobals(buffer);
    SaveRooms(buffer);
    IO_SaveState(buffer);
    TypedValue_Free(buffer->scratch);
}

bool SaveGameToBuffer(int32_t index) {
    IBuffer* buffer = GetBufferFromIndex(index);
    if (buffer == nullptr) return false;
    // A part the buffer refused leaves a saved game that no load takes back.
    const bool refusedBefore = buffer->writeRefused;
    // Cleared so that the flag afterwards tells of this save alone; the earlier refusal is merged
    // back in below, so the buffer's own record is not lost.
    buffer->writeRefused = false;
    SaveGame_Write(buffer);
    const bool whole = !buffer->writeRefused;
    buffer->writeRefused = buffer->writeRefused || refusedBefore;
    if (!whole) dbg_csol->Output("WARNING: Game save failed, buffer %d could not hold the whole saved game\n", index);
    return whole;
}

bool SaveGameToFile(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        dbg_csol->Output("WARNING: Game save failed, empty filename passed\n");
        return false;
    }
    int32_t index = CreateBuffer(131072, BUFFER_GROW, 1);
    IBuffer* buffer = GetBufferFromIndex(index);
    if (buffer == nullptr) return false;
    SaveGame_Write(buffer);
    // The file holds the whole state or is not written at all (a save of that name already there
    // stays whole): a part the buffer refused, or a file past what the runner reads back, would
    // only be found out at the load, with the state it held gone.
    bool ok = false;
    if (buffer->writeRefused || int64_t(buffer->cursor) > g_FileHeldMostBytes) {
        dbg_csol->Output("WARNING: Game save failed, the saved game is larger than the %lld bytes a file may hold: "
                         "%s was not written\n",
                         static_cast<long long>(g_FileHeldMostBytes), name);
    } else {
        // Writes from the start of the data up to the cursor, which is the extent of the save, not
        // the buffer's allocated size.
        ok = SaveFile_WriteFile(name, buffer->data, static_cast<size_t>(buffer->cursor));
        if (!ok) dbg_csol->Output("WARNING: Game save failed, unable to write %s\n", name);
    }
    FreeBuffer(index);
    return ok;
}

// Only remembers the buffer; the state changes when ExecuteQueuedGameLoad runs. One load can wait
// at a time, and a second request is refused rather than replacing the first.
bool QueueGameLoad(int32_t index) {
    if (g_Queued.index >= 0) {
        dbg_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (GetBufferFromIndex(index) == nullptr) {
        dbg_csol->Output("WARNING: No buffer available for %d\n", index);
        return false;
    }
    g_Queued = Buffer_Ref(index);
    g_QueuedOwned = false;
    return true;
}

void SaveGame_ForgetQueuedLoad() { FreeQueued(); }

bool LoadGameFromFile(const char* name) {
    if (name == nullptr) {
        dbg_csol->Output("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    int32_t size = 0;
    FileRead found = FileRead::Missing;
    uint8_t* bytes = FileArea_ReadFile(name, &size, &found);
    if (bytes == nullptr) {
        dbg_csol->Output(found == FileRead::Unreadable ? "WARNING: Game load failed, %s cannot be read\n"
                                                       : "WARNING: Game load failed, %s not found\n",
                         name);
        return false;
    }
    // The file has already been read by now, so its bytes must be freed on this way out too.
    if (g_Queued.index >= 0) {
        dbg_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
        MemoryManager::Free(bytes);
        return false;
    }
    // An empty file still gets a buffer of one byte. Its used size stays 0, so the check later
    // refuses it as too short.
    int32_t index = CreateBuffer(size > 0 ? size : 1, BUFFER_GROW, 1);
    IBuffer* buffer = GetBufferFromIndex(index);
    if (buffer == nullptr) {
        MemoryManager::Free(bytes);
        return false;
    }
    if (size > 0) std::memcpy(buffer->data, bytes, static_cast<size_t>(size));
    // The bytes were copied in directly, past the buffer's write functions, so the used size is
    // set by hand; the check measures the saved game by it.
    buffer->usedSize = size;
    MemoryManager::Free(bytes);
    g_Queued = Buffer_Ref(index);
    g_QueuedOwned = true;
    return true;
}

bool ExecuteQueuedGameLoad() {
    if (g_Queued.index < 0) return false;
    IBuffer* buffer = Buffer_Resolve(g_Queued);
    bool ok = false;
    if (buffer == nullptr) {
        dbg_csol->Output("WARNING: No buffer available for %d\n", g_Queued.index);
    } else {
        char why[160] = "";
        // The saved game is expected at the cursor, not at the buffer's start. With the cursor at
        // 16 and a used size of 1016, 1000 bytes are checked; a used size below the cursor gives
        // length 0 instead of a negative one.
        const int32_t start = buffer->cursor;
        const int32_t end = buffer->usedSize > start ? buffer->usedSize : start;
        if (!SaveGame_Check(buffer->data + start, static_cast<size_t>(end - start), why, sizeof why)) {
            dbg_csol->Output("WARNING: Game load failed, the saved game is damaged: %s\n", why);
        } else {
            // Nothing of the running game has been changed up to here, so a refused save leaves it
            // as it was.
            LoadGlobals(buffer);
            ok = Variable_LoadGlobals(buffer);
            // Runs even when the variables failed to load, since the run state has already been
            // replaced.
            LoadRooms(buffer);
            // The call stands left of the && so that the input section is read even when ok is
            // already false.
            ok = IO_LoadState(buffer) && ok;
            TypedValue_Free(buffer->scratch);
        }
    }
    // Also after a failure, so a damaged save is not tried again and does not block the next
    // request.
    FreeQueued();
    return ok;
}
