/*
 * Serialises the loaded game into one debugger reply, as a run of tagged sections that the reader
 * must take strictly in order, since entries carry no lengths of their own beyond their counts.
 * Debug_WriteGameStructure writes the tags and calls one writer per section; each walks a runtime
 * table and appends to the same DebugReply. Code units are named by index and by a handle, with 0
 * for no code, so events, scripts, rooms and timelines can refer back to the code section. The
 * game's tables are only read here. Missing entries are either skipped and left out of the count,
 * or sent as empty ones, so that count and content agree.
 */
#include "net/Debug_GameData.h"

#include "asset/Script_Main.h"
#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "core/Function.h"
#include "net/Debug_Values.h"
#include "vm/VM_Buffer.h"
#include "world/Event_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/Timeline_Class.h"
#include "world/Timeline_Main.h"

namespace {

constexpr uint32_t kProtocolVersion = 4;
// The platform type the runner reports everywhere (os_type).
constexpr uint32_t kDebugPlatformType = 0;
// The game's event types sent to the debugger: create .. key release (the last one is not sent).
constexpr int32_t kDebugEventTypes = 11;

// A placeholder count filled in once the entries are written.
struct LaterCount {
    DebugReply& r;
    // An offset rather than a pointer, because the reply's byte vector may move as it grows.
    size_t at;
    uint32_t count = 0;
    explicit LaterCount(DebugReply& reply) : r(reply), at(reply.Position()) { r.U32(0); }
    // The count is patched when the scope ends, so each instance must live in exactly the block
    // that writes its entries, and every entry written needs its own increment.
    ~LaterCount() { r.Patch(at, count); }
};

// Code without bytecode still writes an empty block, so the entry keeps its shape.
void WriteCodeBytes(DebugReply& r, const CCode* code) {
    const VMBuffer* buffer = code != nullptr ? code->bytecode : nullptr;
    if (buffer != nullptr && !buffer->code.empty())
        r.Block(buffer->code.data(), buffer->code.size());
    else
        r.Block(nullptr, 0);
}

uint64_t CodeHandle(const CCode* code) { return code != nullptr ? Debug_CodeHandle(code->bytecode) : 0; }

void WriteCodeSection(DebugReply& r) {
    // The count goes out before the walk, so exactly this many entries must follow: a longer list
    // is cut off here, a shorter one is padded below.
    r.U32(static_cast<uint32_t>(g_CodeListCount));
    int32_t written = 0;
    for (const CCode* code = g_CodeList; code != nullptr && written < g_CodeListCount; code = code->next, ++written) {
        r.U32(static_cast<uint32_t>(code->index));
        r.Text(code->name);
        WriteCodeBytes(r, code);
    }
    // The count promised entries the list no longer has: empty ones keep the reply readable.
    for (; written < g_CodeListCount; ++written) {
        r.U32(DEBUG_NOT_FOUND);
        r.Text(nullptr);
        r.Block(nullptr, 0);
    }
}

void WriteObjectSection(DebugReply& r) {
    LaterCount objects(r);
    SObjectIterator it;
    for (CObjectType* object = Object_Next(it); object != nullptr; object = Object_Next(it)) {
        r.U32(static_cast<uint32_t>(object->index));
        r.U32(static_cast<uint32_t>(object->flags));
        r.U32(static_cast<uint32_t>(object->sprite));
        r.U32(static_cast<uint32_t>(object->mask));
        r.U32(static_cast<uint32_t>(object->depth));
        r.U32(static_cast<uint32_t>(object->parentIndex));
        r.Text(object->name);
        // The event type itself is not sent: the reader knows it by position, so a type without
        // events must still write its zero count.
        for (int32_t type = 0; type < kDebugEventTypes; ++type) {
            const SEventTable& table = object->events[type];
            LaterCount entries(r);
            for (int32_t number = 0; table.events != nullptr && number < table.count; ++number) {
                const CEvent* event = table.events[number];
                // Gaps are skipped but the slot number is kept: with only slots 0 and 2 filled,
                // the count is 2 and the numbers sent are 0 and 2.
                if (event == nullptr) continue;
                const CCode* code = event->code;
                r.U32(static_cast<uint32_t>(number));
                r.U32(static_cast<uint32_t>(code != nullptr ? code->index : -1));
                r.U64(CodeHandle(code));
                r.Text(code != nullptr ? code->name : nullptr);
                ++entries.count;
            }
        }
        ++objects.count;
    }
}

void WriteScriptSection(DebugReply& r) {
    LaterCount scripts(r);
    for (int32_t i = 0; i < Script_Count(); ++i) {
        const CScript* script = Script_Data(i);
        const int32_t index = script != nullptr ? script->codeIndex : -1;
        r.U32(static_cast<uint32_t>(index));
        // The entry's length depends on the index: a script without code sends -1 and then its
        // name directly, with no handle between them.
        if (index >= 0) r.U64(CodeHandle(Code_Get(index)));
        r.Text(script != nullptr ? script->name.c_str() : nullptr);
        ++scripts.count;
    }
}

void WriteNameSection(DebugReply& r) {
    const int32_t functions = Function_Count();
    r.U32(static_cast<uint32_t>(functions));
    for (int32_t i = 0; i < functions; ++i) {
        const char* name = nullptr;
        Function_GetInfo(i, &name, nullptr, nullptr, nullptr);
        r.Text(name);
    }
    // Counting stops at the first unnamed built-in, so the count matches the names sent below and
    // anything after a gap is left out.
    int32_t builtins = 0;
    while (builtins < g_BuiltinVariableCount && BuiltinVariable_Name(builtins) != nullptr) ++builtins;
    r.U32(static_cast<uint32_t>(builtins));
    for (int32_t i = 0; i < builtins; ++i) r.Text(BuiltinVariable_Name(i));
    const struct {
        int32_t scope, base;
    } lists[] = {{TARGET_GLOBAL, 0}, {TARGET_SELF, VARIABLE_ID_FIRST_USER}};
    for (const auto& list : lists) {
        const int32_t count = Variable_ListCount(list.scope);
        r.U32(static_cast<uint32_t>(count));
        for (int32_t slot = 0; slot < count; ++slot) {
            // The id is the slot shifted by the list's base: global slot 3 goes out as 3, self
            // slot 3 as VARIABLE_ID_FIRST_USER + 3.
            r.S32(list.base + slot);
            r.Text(Variable_ListName(list.scope, slot));
        }
    }
    const int32_t localLists = Variable_LocalListCount();
    r.U32(static_cast<uint32_t>(localLists));
    for (int32_t i = 0; i < localLists; ++i) {
        r.Text(Variable_LocalListCode(i));
        const int32_t count = Variable_LocalListLength(i);
        r.U32(static_cast<uint32_t>(count));
        for (int32_t slot = 0; slot < count; ++slot) {
            // Ids start again for each code unit's list, so the first local of every list is
            // 200000 and an id means something only together with its list.
            r.S32(200000 + slot);
            r.Text(Variable_LocalListName(i, slot));
        }
    }
    // The string table: the debugger keeps its handle only; the runner names it 0.
    r.U64(0);
    // The table is read until it returns null, so its length is known only at the end.
    LaterCount strings(r);
    for (int32_t i = 0;; ++i) {
        const char* text = vm::VM_GameString(i);
        if (text == nullptr) break;
        r.Text(text);
        ++strings.count;
    }
}

void WriteRoomCodeSection(DebugReply& r) {
    const int32_t rooms = Room_Count();
    r.U32(static_cast<uint32_t>(rooms));
    for (int32_t i = 0; i < rooms; ++i) {
        const CRoom* room = Room_Data(i);
        r.Text(room != nullptr ? room->name : nullptr);
        const CCode* code = room != nullptr ? room->creationCode : nullptr;
        if (code != nullptr) {
            r.U32(static_cast<uint32_t>(code->index));
            r.U64(CodeHandle(code));
        } else {
            // No handle follows this marker, unlike the branch above; a reader must test the index
            // before reading on.
            r.U32(DEBUG_NOT_FOUND);
        }
        LaterCount entries(r);
        for (int32_t k = 0; room != nullptr && k < room->instanceDefCount; ++k) {
            const RoomInstanceDef& def = room->instanceDefs[k];
            // Only placed instances with both a valid id and creation code are sent, and the count
            // covers just these.
            if (def.id < 0 || def.code < 0) continue;
            const CCode* creation = Code_Get(def.code);
            r.U32(static_cast<uint32_t>(def.code));
            r.U64(CodeHandle(creation));
            // The runner reads no debug-information file: the instance code has no name of its own.
            r.Text(creation != nullptr ? creation->name : nullptr);
            r.U32(static_cast<uint32_t>(def.id));
            ++entries.count;
        }
    }
}

void WriteTimelineSection(DebugReply& r) {
    const int32_t slots = TimeLine_Count();
    r.U32(static_cast<uint32_t>(slots));
    for (int32_t i = 0; i < slots; ++i) {
        const CTimeLine* timeline = TimeLine_Data(i);
        r.Text(TimeLine_Name(i));
        const int32_t moments = timeline != nullptr ? timeline->GetCount() : 0;
        r.U32(static_cast<uint32_t>(moments));
        for (int32_t m = 0; m < moments; ++m) {
            r.U32(static_cast<uint32_t>(timeline->GetTime(m)));
            // The entry is a tagged word: zero is empty, and a set lowest bit means it is not a
            // CEvent pointer and must not be followed. An entry of 0x1001, for example, is sent
            // with code index -1 and handle 0.
            const uintptr_t entry = timeline->GetEvent(m);
            // A moment that runs a script has no code unit of its own: it is sent as none.
            const CEvent* event = entry != 0 && (entry & 1) == 0 ? reinterpret_cast<const CEvent*>(entry) : nullptr;
            const CCode* code = event != nullptr ? event->code : nullptr;
            r.U32(static_cast<uint32_t>(code != nullptr ? code->index : -1));
            r.U64(CodeHandle(code));
        }
    }
}

}  // namespace

// The sections do not check the reply's size limit themselves: the caller tests it afterwards and
// refuses the whole reply if it was passed.
void Debug_WriteGameStructure(DebugReply& r) {
    r.U32(0x5645525Fu);  // VER_
    r.U32(kProtocolVersion);
    r.U32(kDebugPlatformType);
    r.U32(0x434F4445u);  // CODE
    WriteCodeSection(r);
    r.U32(0x4F424A5Fu);  // OBJ_
    WriteObjectSection(r);
    r.U32(0x53435254u);  // SCRT
    WriteScriptSection(r);
    r.U32(0x46554E43u);  // FUNC
    // Built-in names, variable lists, locals and the string table all travel under this one tag,
    // told apart only by their order.
    WriteNameSection(r);
    r.U32(0x43434F44u);  // CCOD
    WriteRoomCodeSection(r);
    r.U32(0x544D4C4Eu);  // TMLN
    WriteTimelineSection(r);
}
