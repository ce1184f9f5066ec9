/*
 * Turns the runner's values and state into debugger reply fields, and turns handles the debugger
 * sends back into arrays, objects and code. The fields carry no names, so the reader depends on
 * their order; a section that was not asked for leaves a zero or a marker in its place. Values go
 * through Debug_WriteValue, which hands out handles for arrays and objects instead of writing
 * their contents. Array handles are places in a list shared by the whole file, valid until
 * Debug_ForgetHandles empties it. Item positions mean the same in Debug_WriteItems and
 * Debug_SetItem, so an item can be read and then set by its position.
 */
#include "net/Debug_Values.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "asset/Sprite_Class.h"
#include "asset/Sprite_Main.h"
#include "core/Code_Unit.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "data/DS_Tables.h"
#include "data/IBuffer.h"
#include "draw/Draw_State.h"
#include "gfx/Surface_Main.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/TexturePage.h"
#include "net/Debug_Link.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Exec.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"
#include "world/Variable_List.h"

namespace {

// Most arrays the link holds for one debugger: past it, arrays get handle 0.
constexpr size_t kMaxHeldArrays = 1u << 16;
// Entries are only added at the end or cleared all together, so a place, and the handle made from
// it, keeps naming the same array until Debug_ForgetHandles.
std::vector<TypedValue> g_HeldArrays;
std::unordered_map<const RefArray*, size_t> g_HeldArrayIndex;  // array -> its place in g_HeldArrays

constexpr int32_t kRangeLimit = 50;

// The id tells the debugger which store the slot belongs to: globals use the bare slot number,
// instance variables start at 100000 and locals at 200000. Instance slot 7 is sent as 100007,
// local 7 as 200007.
void WriteVariable(DebugReply& r, int32_t id, const TypedValue& value) {
    r.S32(id);
    Debug_WriteValue(r, value);
}

bool IsSet(const TypedValue& v) { return v.Kind() != VALUE_UNSET; }

// The slots of an object that hold a value, by slot number, in the order its
// store keeps them.
template <typename Visit>
void ForEachSetSlot(QBObjectBase* object, Visit visit) {
    // A null object visits nothing, so the callers' counts stay 0.
    if (object == nullptr) return;
    // The flat array wins when it exists; the map is read only without it.
    if (object->slots != nullptr) {
        for (int32_t i = 0; i < object->slotCount; ++i)
            if (IsSet(object->slots[i])) visit(i, object->slots[i]);
    } else if (object->slotMap != nullptr) {
        // The walk covers the map's whole capacity, not just its used entries, so free places
        // (hash 0) and entries without a cell have to be skipped. Slots come out in table order,
        // not in rising order, which is why the key is passed along with the value.
        const CSlotMap* map = object->slotMap;
        for (int32_t i = 0; i < map->capacity; ++i) {
            const CSlotMapEntry& e = map->entries[i];
            if (e.hash != 0 && e.cell != nullptr && IsSet(*e.cell)) visit(e.key, *e.cell);
        }
    }
}

// A counted list whose count is known at its end.
struct CountLater {
    // Writes a zero where the count belongs and overwrites it when the object goes out of scope.
    // An early return therefore leaves a valid empty list, and the fields written during its
    // lifetime are the list's entries. The caller must raise count once for each entry it writes.
    DebugReply& r;
    size_t at;
    uint32_t count = 0;
    explicit CountLater(DebugReply& reply) : r(reply), at(reply.Position()) { r.U32(0); }
    ~CountLater() { r.Patch(at, count); }
};

// Unset locals are left out, so the count may be lower than the code's number of locals; the id,
// not the place in the list, tells which local an entry is. With locals 0 and 2 set, the count is
// 2 and the ids are 200000 and 200002.
void WriteLocals(DebugReply& r, const vm::VMState* s, bool asked) {
    CountLater n(r);
    if (!asked || s == nullptr || s->locals == nullptr || s->buffer == nullptr) return;
    const uint32_t count = vm::VM_LocalCount(*s);
    for (uint32_t i = 0; i < count; ++i) {
        if (!IsSet(s->locals[i])) continue;
        WriteVariable(r, 200000 + static_cast<int32_t>(i), s->locals[i]);
        ++n.count;
    }
}

// Arguments are sent by position without ids, so unset ones are written too. A missing array or a
// negative count gives 0.
void WriteArguments(DebugReply& r, const ScriptArguments& args) {
    const int32_t count = args.values != nullptr && args.count > 0 ? args.count : 0;
    r.U32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) Debug_WriteValue(r, args.values[i]);
}

// Code that runs without a self or other gets id 0.
uint32_t InstanceId(const CInstance* instance) { return instance != nullptr ? static_cast<uint32_t>(instance->id) : 0; }

// The marker stands where the argument count would be, so a stack that was not asked for differs
// from running code with no arguments, which writes 0. Otherwise the running code's own arguments
// come first, then the list of calls.
void WriteCallStack(DebugReply& r, const vm::VMState* s, bool asked) {
    if (!asked) return r.U32(DEBUG_NOT_FOUND);
    WriteArguments(r, s->args);
    CountLater n(r);
    int32_t depth = s->CallDepth();
    // Calls go from the last frame to the first. The walk ends after CallDepth frames or at the
    // first frame without a buffer, whichever comes sooner, so the count is known only afterwards.
    for (auto frame = s->frames.rbegin(); frame != s->frames.rend() && depth > 0; ++frame, --depth) {
        if (frame->buffer == nullptr) break;
        r.U64(Debug_CodeHandle(frame->buffer));
        r.U32(vm::VM_CallPosition(*frame));
        r.U32(InstanceId(frame->self));
        r.U32(InstanceId(frame->other));
        WriteArguments(r, frame->args);
        WriteLocals(r, s, true);
        ++n.count;
    }
}

// {total, sent}: from a negative start, all when there are at most 50, else
// none; from a start, what is left of at most 50.
int32_t WriteRange(DebugReply& r, int32_t total, int32_t& start) {
    // The total is sent even when no items follow, so the debugger can ask again with a start. A
    // total of 120 with start -1 sends {120, 0}; start 100 then sends {120, 20}, and start 130
    // sends {120, 0}.
    r.U32(static_cast<uint32_t>(total));
    int32_t count;
    if (start < 0) {
        // Changed in the caller as well: callers index from start right after this call, so a
        // negative one must become 0.
        start = 0;
        count = total <= kRangeLimit ? total : 0;
    } else {
        // Worked out in 64 bits, so no pair of total and start can overflow the subtraction.
        const int64_t left = int64_t(total) - start;
        count = static_cast<int32_t>(left < 0 ? 0 : (left > kRangeLimit ? kRangeLimit : left));
    }
    r.U32(static_cast<uint32_t>(count));
    return count;
}

// Anything that is not a number, such as a string, reads as 0. Debug_WriteItems uses it to send
// priorities as plain doubles.
double AsNumber(const TypedValue& v) {
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return v.real;
        case VALUE_INT32: return v.i32;
        case VALUE_INT64: return static_cast<double>(v.i64);
        default: return 0;
    }
}

// Steps from the first node, so the cost grows with the position, and a position past the end
// gives null. A negative position gives the first node, so callers must rule that out beforehand.
const CDS_MapNode* MapNodeAt(CDS_Map* map, int32_t position) {
    const CDS_MapNode* node = map->NextNode(nullptr);
    for (int32_t i = 0; node != nullptr && i < position; ++i) node = map->NextNode(node);
    return node;
}

void WritePhysics(DebugReply& r, CInstance* instance) {
    if (instance->physicsBody == nullptr) {
        // One zero for each of the 18 four-byte fields written below, so the fields after the
        // physics block stay at the same offset with or without a body. A field added below needs
        // another zero here.
        for (int i = 0; i < 18; ++i) r.U32(0);
        return;
    }
    auto get = [instance](PhysicsVariable row) {
        double d = 0;
        // A failed read counts as 0, whatever the call left in d.
        if (!Variable_PhysicsValue(instance, row, 0, &d)) d = 0;
        return d;
    };
    auto f32 = [&](PhysicsVariable row) { r.F32(static_cast<float>(get(row))); };
    // Flags arrive as doubles; comparing with 0.5 turns them into an exact 0 or 1.
    auto u32 = [&](PhysicsVariable row) { r.U32(get(row) > 0.5 ? 1 : 0); };
    u32(PHY_ACTIVE);
    u32(PHY_FIXED_ROTATION);
    f32(PHY_ANGULAR_VELOCITY);
    f32(PHY_LINEAR_VELOCITY_X);
    f32(PHY_LINEAR_VELOCITY_Y);
    f32(PHY_SPEED_X);
    f32(PHY_SPEED_Y);
    f32(PHY_POSITION_X);
    f32(PHY_POSITION_Y);
    f32(PHY_ROTATION);
    u32(PHY_BULLET);
    f32(PHY_COM_X);
    f32(PHY_COM_Y);
    u32(PHY_DYNAMIC);
    u32(PHY_KINEMATIC);
    f32(PHY_INERTIA);
    f32(PHY_MASS);
    u32(PHY_SLEEPING);
}

}  // namespace

uint64_t Debug_ArrayHandle(RefArray* array) {
    if (array == nullptr) return 0;
    // An array already held gets its old handle back, so repeated reads neither fill the list nor
    // give one array two names. This comes before the limit check, so known arrays still get
    // handles when the list is full.
    if (const auto found = g_HeldArrayIndex.find(array); found != g_HeldArrayIndex.end())
        return DEBUG_HANDLE_ARRAY | (found->second + 1);
    if (g_HeldArrays.size() >= kMaxHeldArrays) return 0;
    // Wraps the raw pointer in an array value by hand so that Assign can be used. The target
    // starts as undefined because Assign writes over an existing value and must not find random
    // bytes there.
    TypedValue source;
    source.arr = array;
    source.flags = 0;
    source.kind = VALUE_ARRAY;
    TypedValue held = TypedValue_Undefined();
    held.Assign(source);
    // The index entry must be made before the push, while the list's size is still the new array's
    // place. The first array gets place 0 and, after the push, a handle with number 1.
    g_HeldArrayIndex.emplace(array, g_HeldArrays.size());
    g_HeldArrays.push_back(held);
    return DEBUG_HANDLE_ARRAY | g_HeldArrays.size();
}

RefArray* Debug_FindArray(uint64_t handle) {
    // The top 16 bits say what kind of handle this is and the low 48 hold the place plus one.
    // Number 0 is thus never a held array, and an object handle is turned away here.
    if ((handle & ~0xFFFFFFFFFFFFull) != DEBUG_HANDLE_ARRAY) return nullptr;
    const uint64_t index = handle & 0xFFFFFFFFFFFFull;
    return index >= 1 && index <= g_HeldArrays.size() ? g_HeldArrays[index - 1].arr : nullptr;
}

uint64_t Debug_ObjectHandle(QBObjectBase* object) {
    // The handle is the object's place in the live table plus one. Unlike an array, the object is
    // not held by the link, so a handle can outlive it.
    if (object == nullptr || object->liveIndex < 0) return 0;
    return DEBUG_HANDLE_OBJECT | (static_cast<uint64_t>(object->liveIndex) + 1);
}

QBObjectBase* Debug_FindObject(uint64_t handle) {
    if ((handle & ~0xFFFFFFFFFFFFull) != DEBUG_HANDLE_OBJECT) return nullptr;
    // Number 0 wraps round to the largest 64-bit value, which the capacity check then refuses, so
    // it needs no test of its own.
    const uint64_t index = (handle & 0xFFFFFFFFFFFFull) - 1;
    if (g_LiveObjects.items == nullptr || index >= static_cast<uint64_t>(g_LiveObjects.capacity)) return nullptr;
    QBObjectBase* object = g_LiveObjects.items[index];
    // The object must also agree that it sits at this place; an emptied or mismatched entry
    // answers null.
    return object != nullptr && object->liveIndex == static_cast<int32_t>(index) ? object : nullptr;
}

// The visitor must not call Debug_ArrayHandle for a new array or Debug_ForgetHandles, since
// changing the list would break the loop over it.
void Debug_EachHeldArray(void (*visit)(const TypedValue& value, void* context), void* context) {
    for (const TypedValue& v : g_HeldArrays) visit(v, context);
}

void Debug_ForgetHandles() {
    // The values are freed before the list is cleared, and the index has to be emptied with it: an
    // entry left behind would hand out a place that no longer exists.
    for (TypedValue& v : g_HeldArrays) TypedValue_Free(v);
    g_HeldArrays.clear();
    g_HeldArrayIndex.clear();
}

// The bytes themselves, not the buffer object: a breakpoint's address is the
// handle plus an offset, and only the bytes of live units never overlap.
uint64_t Debug_CodeHandle(const VMBuffer* buffer) {
    // A missing buffer or one without code gives 0, which the lookups below treat as no code.
    return buffer != nullptr && !buffer->code.empty() ? reinterpret_cast<uintptr_t>(buffer->code.data()) : 0;
}

// Finds the unit whose bytes contain the address by going through the whole code list. For 0x40
// bytes starting at 0x1000, address 0x1010 gives offset 0x10, while 0x1040 is already outside. The
// offset is written only when a unit is found.
VMBuffer* Debug_FindCodeAddress(uint64_t address, uint32_t* offset) {
    if (address == 0) return nullptr;
    for (CCode* code = g_CodeList; code != nullptr; code = code->next) {
        VMBuffer* buffer = code->bytecode;
        const uint64_t handle = Debug_CodeHandle(buffer);
        // The zero test must come first: it also covers a null buffer, which the size test would
        // otherwise read through.
        if (handle == 0 || address < handle || address - handle >= buffer->code.size()) continue;
        if (offset != nullptr) *offset = static_cast<uint32_t>(address - handle);
        return buffer;
    }
    return nullptr;
}

VMBuffer* Debug_FindCodeBuffer(uint64_t handle) {
    // Only the exact start of a unit counts as its handle; an address inside the code gives null
    // here, though Debug_FindCodeAddress accepts it.
    uint32_t offset = 0;
    VMBuffer* buffer = Debug_FindCodeAddress(handle, &offset);
    return offset == 0 ? buffer : nullptr;
}

void Debug_WriteValue(DebugReply& r, const TypedValue& value) {
    // The kind is sent whole, but the switch looks only at its low 28 bits, so flag bits above
    // them do not change which payload follows. Kinds without a case send no payload, so the
    // reader must know from the kind how many bytes come next.
    r.U32(value.kind);
    switch (value.kind & 0x0FFFFFFFu) {
        case VALUE_REAL:
        case VALUE_BOOL: r.F64(value.real); break;
        case VALUE_STRING: {
            const char* text = TypedValue_GetText(value);
            r.Text(text != nullptr ? text : "");
            break;
        }
        case VALUE_ARRAY: r.U64(Debug_ArrayHandle(value.arr)); break;
        case VALUE_OBJECT: r.U64(Debug_ObjectHandle(value.obj)); break;
        // A pointer's target is nothing the debugger may send back: it is shown, not named.
        case VALUE_PTR: r.U64(value.ptr != nullptr ? 1 : 0); break;
        case VALUE_INT32: r.S32(value.i32); break;
        case VALUE_INT64: r.U64(static_cast<uint64_t>(value.i64)); break;
        default: break;
    }
}

// Expects a live instance, not null. The fields have a fixed order and, up to the variable list at
// the end, a fixed layout: missing sprites and physics bodies are filled with zeros instead of
// being left out.
void Debug_WriteInstance(DebugReply& r, CInstance* in) {
    r.U32(static_cast<uint32_t>(in->id));
    r.U32(static_cast<uint32_t>(in->objectIndex));
    for (float f : {in->x, in->y, in->direction, in->friction, in->gravity, in->gravityDirection, in->hspeed,
                    in->vspeed, in->speed, in->xprevious, in->yprevious})
        r.F32(f);
    r.U32(static_cast<uint32_t>(in->spriteIndex));
    r.F32(in->imageAlpha);
    r.F32(in->imageAngle);
    r.U32(in->imageBlend);
    r.F32(in->imageIndex);
    r.U32(static_cast<uint32_t>(in->GetImageNumber()));
    r.F32(in->imageSpeed);
    r.F32(in->imageXScale);
    r.F32(in->imageYScale);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) r.U32(static_cast<uint32_t>(in->GetAlarm(i)));
    r.U32(static_cast<uint32_t>(in->pathIndex));
    r.F32(in->pathPosition);
    r.F32(in->pathPositionPrevious);
    r.U32(static_cast<uint32_t>(in->pathEndAction));
    r.F32(in->pathScale);
    r.F32(in->pathSpeed);
    r.F32(in->pathOrientation);
    r.F32(in->xstart);
    r.F32(in->ystart);
    r.U32(in->persistent ? 1 : 0);
    r.F32(in->depth);
    r.U32(in->visible ? 1 : 0);
    r.S32(in->maskIndex);
    r.U32(in->solid ? 1 : 0);
    const int32_t* box = in->GetBoundingBox();  // left, top, right, bottom
    // The box is held as left, top, right, bottom but sent as top, bottom, left, right.
    r.S32(box[1]);
    r.S32(box[3]);
    r.S32(box[0]);
    r.S32(box[2]);
    CSprite* sprite = in->spriteIndex >= 0 ? Sprite_Data(in->spriteIndex) : nullptr;
    if (sprite != nullptr) {
        // Size and origin are sent as scaled by the instance: a sprite 32 wide with an x scale of
        // 2 gives 64, and a negative scale gives a negative width.
        r.F32(static_cast<float>(sprite->width) * in->imageXScale);
        r.F32(static_cast<float>(sprite->height) * in->imageYScale);
        r.F32(static_cast<float>(sprite->xOrigin) * in->imageXScale);
        r.F32(static_cast<float>(sprite->yOrigin) * in->imageYScale);
    } else {
        for (int i = 0; i < 4; ++i) r.F32(0);
    }
    WritePhysics(r, in);
    r.U32(static_cast<uint32_t>(in->timelineIndex));
    r.U32(in->timelineRunning ? 1 : 0);
    r.F32(in->timelineSpeed);
    r.F32(in->timelinePosition);
    r.U32(in->timelineLoop ? 1 : 0);
    Debug_WriteInstanceVars(r, in, true);
}

void Debug_WriteInstanceVars(DebugReply& r, CInstance* instance, bool asked) {
    CountLater n(r);
    if (!asked) return;
    ForEachSetSlot(instance, [&](int32_t slot, const TypedValue& v) {
        WriteVariable(r, 100000 + slot, v);
        ++n.count;
    });
}

void Debug_WriteGlobals(DebugReply& r, bool asked) {
    CountLater n(r);
    if (!asked || g_pGlobal == nullptr) return;
    // Asks for each slot number in turn instead of using ForEachSetSlot, so globals come out in
    // rising id order even when they are kept in a map.
    const int32_t slots = g_pGlobal->slotCount;
    for (int32_t i = 0; i < slots; ++i) {
        const TypedValue* v = g_pGlobal->slots != nullptr ? &g_pGlobal->slots[i]
                              : g_pGlobal->slotMap != nullptr ? g_pGlobal->slotMap->Find(i)
                                                              : nullptr;
        if (v == nullptr || !IsSet(*v)) continue;
        WriteVariable(r, i, *v);
        ++n.count;
    }
}

// Covers the running room's active list only, and sends just id and object index for each
// instance.
void Debug_WriteInstanceList(DebugReply& r, bool asked) {
    CountLater n(r);
    if (!asked || g_RunRoom == nullptr) return;
    for (CInstance* in = g_RunRoom->active.first; in != nullptr; in = in->next) {
        r.U32(static_cast<uint32_t>(in->id));
        r.U32(static_cast<uint32_t>(in->objectIndex));
        ++n.count;
    }
}

void Debug_WriteDataStructureCounts(DebugReply& r) {
    // The order is list, stack, map, queue, priority, grid. It differs from the kind numbers in
    // Debug_WriteItems, where 1 is a map and 2 a stack.
    for (int32_t count : {g_DSLists.slotCount, g_DSStacks.slotCount, g_DSMaps.slotCount, g_DSQueues.slotCount,
                          g_DSPriorities.slotCount, g_DSGrids.slotCount})
        r.U32(static_cast<uint32_t>(count));
}

void Debug_WriteGraphicsState(DebugReply& r, bool asked) {
    if (!asked) return r.U32(0);
    r.U32(38);
    IBuffer states;
    GPUState_Serialise(&states);
    r.Raw(states.data, static_cast<size_t>(states.cursor));
    r.U32(GetDrawGameColour());
    // Clamped first, so the result stays within 0 to 255: an alpha of 0.5 gives 127.5, rounded to
    // 128, and 1.5 gives 255 instead of 383.
    const double alpha = g_DrawAlpha < 0 ? 0 : (g_DrawAlpha > 1 ? 1 : g_DrawAlpha);
    r.U32(static_cast<uint32_t>(std::lround(alpha * 255)));
    r.U32(g_Transform.mode3D ? 1 : 0);
}

void Debug_WriteSurfaceList(DebugReply& r, bool asked) {
    if (!asked) return r.U32(0);
    const int32_t pages = TexturePage_Count();
    r.S32(pages);
    // With no texture pages the section ends after the page count; the application surface id and
    // the surface list follow only when that count is at least 1.
    if (pages < 1) return;
    r.S32(g_AppSurface.id);
    CountLater n(r);
    for (int32_t id : Surface_Ids()) {
        r.U32(static_cast<uint32_t>(id));
        ++n.count;
    }
}

// The lighter reply: globals (8) and instances (1) depend on the flags, while the data structure
// counts are sent regardless. The bits mean the same as in Debug_WriteCurrentCode.
void Debug_WriteVMState(DebugReply& r, int32_t flags) {
    Debug_WriteGlobals(r, (flags & 8) != 0);
    Debug_WriteDataStructureCounts(r);
    Debug_WriteInstanceList(r, (flags & 1) != 0);
}

// The flags choose the sections: 1 instances, 2 graphics state, 4 surfaces, 8 globals, 16 locals,
// 32 the full self instance, 64 the call stack. Flags of 24 send globals and locals and leave the
// others as empty marks.
void Debug_WriteCurrentCode(DebugReply& r, int32_t flags) {
    const vm::VMState* s = vm::VM_CurrentState();
    if (s != nullptr && s->buffer != nullptr) {
        r.U64(Debug_CodeHandle(s->buffer));
        r.U32(s->position);
        r.U32(InstanceId(s->self));
        r.U32(InstanceId(s->other));
        WriteLocals(r, s, (flags & 16) != 0);
        if ((flags & 32) != 0 && s->self != nullptr) {
            r.U32(1);
            Debug_WriteInstance(r, s->self);
        } else {
            r.U32(0);
        }
        WriteCallStack(r, s, (flags & 64) != 0);
    } else {
        // Stands in for the whole code part, from the handle to the call stack. All bits set
        // cannot be confused with the 0 that Debug_CodeHandle gives for an empty unit.
        r.U64(~0ull);
    }
    Debug_WriteGlobals(r, (flags & 8) != 0);
    Debug_WriteCapturedOutput(r);
    Debug_WriteDataStructureCounts(r);
    Debug_WriteInstanceList(r, (flags & 1) != 0);
    Debug_WriteGraphicsState(r, (flags & 2) != 0);
    Debug_WriteSurfaceList(r, (flags & 4) != 0);
    Debug_WritePendingMessage(r);
}

// The object must not be null; one without a property list gives a count of 0. Properties come in
// bucket order, each as name and value.
void Debug_WriteObjectProperties(DebugReply& r, QBObjectBase* object) {
    CountLater n(r);
    const CVariableList* list = object->properties;
    if (list == nullptr) return;
    list->MakeDeferred();
    for (const SVariableNode* bucket : list->buckets) {
        for (const SVariableNode* node = bucket; node != nullptr; node = node->next) {
            const char* name = TypedValue_StringText(node->key);
            r.Text(name != nullptr ? name : "");
            Debug_WriteValue(r, node->value);
            ++n.count;
        }
    }
}

// Returns false only for an unknown kind, with nothing written. A known kind whose index has no
// structure leaves the switch by break, writes the not-found marker and still returns true,
// because that is a proper answer.
bool Debug_WriteItems(DebugReply& r, uint32_t kind, int32_t index, int32_t start) {
    switch (kind) {
        case 0: {
            CDS_List* list = g_DSLists.Get(index);
            if (list == nullptr) break;
            const int32_t count = WriteRange(r, list->Size(), start);
            for (int32_t i = 0; i < count; ++i) Debug_WriteValue(r, list->m_slots[start + i]);
            return true;
        }
        case 1: {
            CDS_Map* map = g_DSMaps.Get(index);
            if (map == nullptr) break;
            const int32_t size = map->Size();
            const int32_t count = WriteRange(r, size, start);
            // Uses start after WriteRange has turned a negative one into 0. Later nodes are
            // reached from this one, so the walk from the front happens once per request.
            const CDS_MapNode* node = MapNodeAt(map, start);
            for (int32_t i = 0; i < count; ++i) {
                if (node == nullptr) {
                    dbg_csol->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, count);
                    continue;
                }
                Debug_WriteValue(r, node->entry->key);
                Debug_WriteValue(r, node->entry->value);
                node = map->NextNode(node);
            }
            return true;
        }
        case 2: {
            CDS_Stack* stack = g_DSStacks.Get(index);
            if (stack == nullptr) break;
            const int32_t count = WriteRange(r, stack->Size(), start);
            // Position 0 is the top of the stack. With 5 items and start 1, the first one sent is
            // slot 3.
            for (int32_t i = 0; i < count; ++i) Debug_WriteValue(r, stack->m_slots[stack->m_count - 1 - start - i]);
            return true;
        }
        case 3: {
            CDS_Queue* queue = g_DSQueues.Get(index);
            if (queue == nullptr) break;
            const int32_t count = WriteRange(r, queue->Size(), start);
            // Positions count from the head, the queue's front, not from the start of its storage.
            for (int32_t i = 0; i < count; ++i) Debug_WriteValue(r, queue->m_slots[queue->m_head + start + i]);
            return true;
        }
        case 4: {
            CDS_Priority* priority = g_DSPriorities.Get(index);
            if (priority == nullptr) break;
            const int32_t count = WriteRange(r, priority->Size(), start);
            for (int32_t i = 0; i < count; ++i) {
                Debug_WriteValue(r, priority->m_values[start + i]);
                r.F64(AsNumber(priority->m_priorities[start + i]));
            }
            return true;
        }
        case 5: {
            CDS_Grid* grid = g_DSGrids.Get(index);
            if (grid == nullptr) break;
            const int32_t w = grid->m_width, h = grid->m_height;
            r.U32(static_cast<uint32_t>(w));
            r.U32(static_cast<uint32_t>(h));
            int32_t first = 0, columns = 0;
            if (start < 0) {
                // For a grid, start is a column. A negative start sends the whole grid up to 400
                // cells: 20 by 20 goes out complete, while 21 by 20 sends only its size and 0
                // columns, to be asked for one by one. The product is taken in 64 bits so large
                // sizes cannot overflow.
                columns = int64_t(w) * h <= 400 ? w : 0;
            } else if (start < w) {
                first = start;
                columns = 1;
            }
            r.U32(static_cast<uint32_t>(columns));
            for (int32_t c = first; c < first + columns; ++c)
                for (int32_t row = 0; row < h; ++row) Debug_WriteValue(r, grid->Cell(c, row));
            return true;
        }
        default: return false;
    }
    r.U32(DEBUG_NOT_FOUND);
    return true;
}

// Sets one existing item and never adds one. False covers an unknown kind, a missing structure and
// a position without an item. Row is used by grids alone.
bool Debug_SetItem(uint32_t kind, int32_t index, int32_t position, int32_t row, const TypedValue& value) {
    TypedValue* item = nullptr;
    switch (kind) {
        case 0:
            if (CDS_List* list = g_DSLists.Get(index)) item = list->GetValue(position);
            break;
        case 1:
            // The position is checked here because MapNodeAt would take a negative one as the
            // first node. Only the value is replaced; the key stays.
            if (CDS_Map* map = g_DSMaps.Get(index); map != nullptr && position >= 0) {
                const CDS_MapNode* node = MapNodeAt(map, position);
                if (node != nullptr) item = &node->entry->value;
            }
            break;
        case 2:
            if (CDS_Stack* stack = g_DSStacks.Get(index); stack != nullptr && position >= 0 && position < stack->Size())
                item = &stack->m_slots[stack->m_count - 1 - position];
            break;
        case 3:
            if (CDS_Queue* queue = g_DSQueues.Get(index); queue != nullptr && position >= 0 && position < queue->Size())
                item = &queue->m_slots[queue->m_head + position];
            break;
        case 4:
            if (CDS_Priority* p = g_DSPriorities.Get(index); p != nullptr && position >= 0 && position < p->Size())
                item = &p->m_values[position];
            break;
        case 5:
            if (CDS_Grid* grid = g_DSGrids.Get(index);
                grid != nullptr && position >= 0 && position < grid->m_width && row >= 0 && row < grid->m_height) {
                // Grid cells are set through the grid itself, so this returns without reaching the
                // shared Assign below.
                grid->SetCell(position, row, value);
                return true;
            }
            break;
        default: break;
    }
    if (item == nullptr) return false;
    item->Assign(value);
    return true;
}
