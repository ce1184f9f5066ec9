/*
 * Implements the script functions for stacks, queues, lists, maps, priority queues and grids. A
 * call finds its structure by index in one of the global tables, runs the container's method and
 * puts the answer into result. Frequent list and map calls first try a short path for plain reals
 * and hand the rest to a general function, which reports a missing structure. The Direct functions
 * near the end serve C++ callers, mostly by building argument values and calling the same
 * built-ins. Registration adds the rows, and a separate step chooses the checked or unchecked grid
 * accessors.
 */
#include "data/Function_Data_Structures.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

#include <immintrin.h>

#include "core/Number_Checked.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/DS_Grid.h"
#include "data/DS_Hooks.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/Function_SecureMap.h"

const char* const DS_MISSING_TEXT = "Data structure with index does not exist.";

// Gives each built-in the signature the registration table expects, with F_ before the name:
// DSB(ds_exists) defines F_ds_exists. The parameters are marked as possibly unused because many
// bodies read only some of them.
#define DSB(name)                                                                                          \
    void F_##name([[maybe_unused]] TypedValue& result, [[maybe_unused]] CInstance* self,                 \
                  [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] TypedValue* args)

namespace {

// The false makes the report non-fatal, so the script goes on. As this returns nothing, a built-in
// can report and leave in one statement, with its result as it then stands.
void ReportMissing() { Error_Report(DS_MISSING_TEXT, false); }

inline void SetResultReal(TypedValue& result, double d) {
    // A result that owns storage, such as a text, must give it up before it is overwritten, or
    // that storage would leak.
    if (TypedValue_IsOwningKind(result)) DS_ReleaseValue(result);
    result = TypedValue_FromReal(d);
}

// An index or position argument, as QBGetInt32 reads it; the usual real is
// read here, in the caller, rather than through a call.
[[gnu::always_inline]] inline int32_t IntArgument(TypedValue* args, int i) {
    const TypedValue& v = args[i];
    // The range test has to come before the cast, since casting a real outside the range of
    // int32_t is undefined. The cast drops the fraction, so 2.9 reads as 2.
    if (v.Kind() == VALUE_REAL && Real_FitsInt32(v.real)) [[likely]]
        return static_cast<int32_t>(v.real);
    return QBGetInt32_Any(args, i);
}

// Relies on DS_ReleaseValue leaving the value undefined once its storage is given up.
void SetResultUndefined(TypedValue& result) { DS_ReleaseValue(result); }

// A copy of a stored value; none gives undefined.
void SetResultCopy(TypedValue& result, const TypedValue* slot) {
    // Container methods answer with a pointer to the stored value, so a null pointer stands for
    // nothing found and needs no test in the built-ins.
    if (slot == nullptr) {
        SetResultUndefined(result);
        return;
    }
    DS_AssignValue(result, *slot);
}

// As SetResultCopy, with the marks removed: nested indices come back as plain reals.
// A stored number into a result that holds nothing is the common read: done here.
inline void SetResultUnmarked(TypedValue& result, const TypedValue* slot) {
    // Both sides matter here: the stored value must be a number, which owns no storage and can be
    // copied field by field, and the result must own none, as nothing is released on this path.
    if (slot != nullptr && (slot->Kind() == VALUE_REAL || slot->Kind() == VALUE_BOOL) &&
        !TypedValue_IsOwningKind(result)) {
        result.real = slot->real;
        result.flags = slot->flags;
        // Kind() is the kind word without the mark bits, so the marks stay behind in the
        // container.
        result.kind = slot->Kind();
        return;
    }
    SetResultCopy(result, slot);
    // The full copy brought the marks along; masking them off afterwards gives the same answer as
    // the short path above.
    result.kind &= KIND_MASK;
}

// The structure named by argument i, or nullptr after the missing-structure report.
template <typename T>
[[gnu::always_inline]] inline T* Lookup(const DSIndexTable<T>& table, TypedValue* args, int i) {
    T* item = table.Get(IntArgument(args, i));
    if (item == nullptr) [[unlikely]] ReportMissing();
    return item;
}

// The structure a real index names, for the common call whose index is a real
// from 0 up to the table's end: nullptr sends the caller to the general path
// (Lookup), which answers every other argument the same way or reports it.
template <typename T>
[[gnu::always_inline]] inline T* QuickLookup(const DSIndexTable<T>& table, const TypedValue& v) {
    // The comparisons are written as negated tests so that NaN is refused too: each comparison
    // with NaN is false, and a plain "v.real < 0.0" would let it through to the cast. With
    // slotCount 4, the reals from 0 up to but not including 4 pass.
    if (v.Kind() != VALUE_REAL || !(v.real >= 0.0) || !(v.real < static_cast<double>(table.slotCount))) return nullptr;
    // The slot is null after its structure was destroyed, which sends the caller to the general
    // path just as a refused index does. An index of 2.7 takes slot 2.
    return table.slots[static_cast<int32_t>(v.real)];
}

// A read built-in whose text was refused says so on the error console; the
// container is left as it was (a map is left empty, as its reader does).
void ReportRefusedRead(const char* builtin, bool read) {
    // The read itself runs in the caller's argument list, so this is called after each read and
    // stays silent when it succeeded.
    if (!read) rel_csol->Output("%s: the text is not a valid encoding of this structure; nothing was read\n", builtin);
}

// Sizes a grid may take; beyond them the run stops with a clear text.
bool GridSizeChecked(int64_t width, int64_t height) {
    // The sizes arrive as 64-bit values, wide enough for the product of two int32_t sizes.
    if (DS_GridSizeAllowed(width, height)) return true;
    // The fixed words take 49 characters and three 64-bit numbers at most 20 each, 109 in all, so
    // the text fits with room to spare.
    char text[160];
    std::snprintf(text, sizeof text, "Error: a grid of %lld x %lld exceeds the limit of %lld cells\n",
                  static_cast<long long>(width), static_cast<long long>(height), static_cast<long long>(DS_MAX_CELLS));
    // The true makes this report a fatal one. The false returned below still keeps the caller from
    // making or resizing the grid.
    Error_Report(text, true);
    return false;
}

// The legacy flag of the read built-ins: exactly three arguments and a third above 0.
bool LegacyFlag(int argc, TypedValue* args) { return argc == 3 && QBGetInt32(args, 2) > 0; }

// Puts a new item into a free slot and returns the slot's index, which is the number the script
// keeps. The table holds the only pointer from then on, and DestroyReported deletes the item.
// Lists and maps don't come through here; they have allocation and install functions of their own.
template <typename T>
int32_t CreateIn(DSIndexTable<T>& table, T* item) {
    const int32_t index = table.Alloc();
    table.slots[index] = item;
    return index;
}

// Destroy of stacks, queues, grids and priority queues: a missing one is reported.
template <typename T>
void DestroyReported(DSIndexTable<T>& table, TypedValue* args) {
    // Take hands the item out of the table, so its ownership passes to this function and the
    // delete below ends it.
    T* item = table.Take(QBGetInt32(args, 0));
    if (item == nullptr) {
        ReportMissing();
        return;
    }
    delete item;
}

}  // namespace

// ---- General ----------------------------------------------------------------

DSB(ds_set_precision) { DS_SetPrecision(QBGetReal(args, 0)); }

// Tells whether an index is live for one type of structure. The type is needed because each kind
// has its own table: index 0 can name a list and a map at the same time.
DSB(ds_exists) {
    const int32_t index = QBGetInt32(args, 0);
    const int32_t type = QBGetInt32(args, 1);
    bool exists = false;
    switch (type) {
        case ds_type_map: exists = g_DSMaps.Get(index) != nullptr; break;
        case ds_type_list: exists = g_DSLists.Get(index) != nullptr; break;
        case ds_type_stack: exists = g_DSStacks.Get(index) != nullptr; break;
        case ds_type_queue: exists = g_DSQueues.Get(index) != nullptr; break;
        case ds_type_grid: exists = g_DSGrids.Get(index) != nullptr; break;
        case ds_type_priority: exists = g_DSPriorities.Get(index) != nullptr; break;
        // An unknown type is answered with 0 and no report.
        default: break;
    }
    SetResultReal(result, exists ? 1.0 : 0.0);
}

// ---- Stacks -----------------------------------------------------------------

DSB(ds_stack_create) { SetResultReal(result, DS_CreateStack()); }
// The table argument decides the item's type, and with it which destructor the delete runs.
DSB(ds_stack_destroy) { DestroyReported(g_DSStacks, args); }

DSB(ds_stack_clear) {
    if (CDS_Stack* s = Lookup(g_DSStacks, args, 0)) s->Clear();
}

DSB(ds_stack_copy) {
    // Argument 0 is the stack written to and argument 1 the one copied from. Get is used in place
    // of Lookup so that two missing stacks give one report, not two.
    CDS_Stack* s = g_DSStacks.Get(QBGetInt32(args, 0));
    CDS_Stack* source = g_DSStacks.Get(QBGetInt32(args, 1));
    if (s == nullptr || source == nullptr) return ReportMissing();
    s->Copy(source);
}

DSB(ds_stack_size) {
    if (CDS_Stack* s = Lookup(g_DSStacks, args, 0)) SetResultReal(result, s->Size());
}

DSB(ds_stack_empty) {
    if (CDS_Stack* s = Lookup(g_DSStacks, args, 0)) SetResultReal(result, s->Empty() ? 1.0 : 0.0);
}

DSB(ds_stack_push) {
    // The row for this built-in has -1 as its argument count, so the count has to be checked here.
    // With nothing to push, the call ends in the missing-structure report before the stack is
    // looked up.
    if (argc < 2) return ReportMissing();
    // The values go in from left to right, so pushing 1, 2, 3 in one call leaves 3 on top.
    if (CDS_Stack* s = Lookup(g_DSStacks, args, 0))
        for (int i = 1; i < argc; ++i) s->Push(args[i]);
}

DSB(ds_stack_pop) {
    // Pop returns a pointer to the value it took off, so the copy is made at once, before another
    // call can reuse that place. Null becomes undefined.
    if (CDS_Stack* s = Lookup(g_DSStacks, args, 0)) SetResultCopy(result, s->Pop());
}

DSB(ds_stack_top) {
    if (CDS_Stack* s = Lookup(g_DSStacks, args, 0)) SetResultCopy(result, s->Top());
}

DSB(ds_stack_write) {
    if (CDS_Stack* s = Lookup(g_DSStacks, args, 0)) s->WriteToValue(result);
}

DSB(ds_stack_read) {
    if (CDS_Stack* s = Lookup(g_DSStacks, args, 0))
        ReportRefusedRead("ds_stack_read", s->ReadFromString(QBGetString(args, 1), LegacyFlag(argc, args)));
}

// ---- Queues -----------------------------------------------------------------

DSB(ds_queue_create) { SetResultReal(result, CreateIn(g_DSQueues, new CDS_Queue())); }
DSB(ds_queue_destroy) { DestroyReported(g_DSQueues, args); }

DSB(ds_queue_clear) {
    if (CDS_Queue* q = Lookup(g_DSQueues, args, 0)) q->Clear();
}

DSB(ds_queue_copy) {
    CDS_Queue* q = g_DSQueues.Get(QBGetInt32(args, 0));
    CDS_Queue* source = g_DSQueues.Get(QBGetInt32(args, 1));
    if (q == nullptr || source == nullptr) return ReportMissing();
    q->Copy(source);
}

DSB(ds_queue_size) {
    if (CDS_Queue* q = Lookup(g_DSQueues, args, 0)) SetResultReal(result, q->Size());
}

DSB(ds_queue_empty) {
    if (CDS_Queue* q = Lookup(g_DSQueues, args, 0)) SetResultReal(result, q->Empty() ? 1.0 : 0.0);
}

DSB(ds_queue_enqueue) {
    // A call without values returns in silence here, unlike ds_stack_push, which reports it.
    if (argc < 2) return;
    // Values join from left to right, so the first one given is also the first to be dequeued.
    if (CDS_Queue* q = Lookup(g_DSQueues, args, 0))
        for (int i = 1; i < argc; ++i) q->Enqueue(args[i]);
}

DSB(ds_queue_dequeue) {
    // Like the stack's Pop, Dequeue answers with a pointer into the queue, which is copied before
    // anything else touches the queue.
    if (CDS_Queue* q = Lookup(g_DSQueues, args, 0)) SetResultCopy(result, q->Dequeue());
}

DSB(ds_queue_head) {
    if (CDS_Queue* q = Lookup(g_DSQueues, args, 0)) SetResultCopy(result, q->Head());
}

DSB(ds_queue_tail) {
    if (CDS_Queue* q = Lookup(g_DSQueues, args, 0)) SetResultCopy(result, q->Tail());
}

DSB(ds_queue_write) {
    if (CDS_Queue* q = Lookup(g_DSQueues, args, 0)) q->WriteToValue(result);
}

DSB(ds_queue_read) {
    if (CDS_Queue* q = Lookup(g_DSQueues, args, 0))
        ReportRefusedRead("ds_queue_read", q->ReadFromString(QBGetString(args, 1), LegacyFlag(argc, args)));
}

// ---- Lists ------------------------------------------------------------------

DSB(ds_list_create) {
    // Takes the index first and installs the list under it in a second step, in place of CreateIn.
    // DS_DestroyList is the matching way out, so a list should not be deleted through
    // DestroyReported.
    const int32_t index = DS_AllocListIndex();
    DS_InstallList(index, new CDS_List());
    SetResultReal(result, index);
}

// A list already destroyed is passed over in silence; an index never handed out is reported.
DSB(ds_list_destroy) {
    const int32_t index = QBGetInt32(args, 0);
    // InRange looks at the index alone and not at whether its slot is filled, which is what keeps
    // the two cases apart. Lookup would report both.
    if (!g_DSLists.InRange(index)) return ReportMissing();
    DS_DestroyList(index);
}

DSB(ds_list_clear) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) l->Clear();
}

DSB(ds_list_copy) {
    // The first argument is the list that receives the copy and the second the one read. Both are
    // found before either is touched, so a missing source leaves the destination as it was.
    CDS_List* l = g_DSLists.Get(QBGetInt32(args, 0));
    CDS_List* source = g_DSLists.Get(QBGetInt32(args, 1));
    if (l == nullptr || source == nullptr) return ReportMissing();
    l->Copy(source);
}

DSB(ds_list_size) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) SetResultReal(result, l->Size());
}

DSB(ds_list_empty) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) SetResultReal(result, l->Empty() ? 1.0 : 0.0);
}

namespace {

// A real truncated toward zero, as a 64-bit count: reals beyond that range and
// NaN give 2^63 (the processor's answer), which no bound admits. A position
// from 0 up to a bound is then one compare; the reals between -1 and 0 pass
// as 0, which is what the general argument reading gives them too.
[[gnu::always_inline]] inline uint64_t Truncated(double d) {
    // As an unsigned number a negative result becomes huge: -3.0 gives 2^64 - 3, which fails the
    // same upper-bound compare as a position that is too large. 2.9 gives 2 and -0.5 gives 0.
    return static_cast<uint64_t>(_mm_cvttsd_si64(_mm_set_sd(d)));
}

// The list a real index names (as QuickLookup, with the one compare).
[[gnu::always_inline]] inline CDS_List* QuickList(const TypedValue& v) {
    if (v.Kind() != VALUE_REAL) return nullptr;
    const uint64_t index = Truncated(v.real);
    // The bound goes through uint32_t so that it widens with zeros and stays below 2^32. The 2^63
    // given for NaN can't pass it. A destroyed list leaves a null slot, which goes to the caller
    // as it is.
    return index < static_cast<uint64_t>(static_cast<uint32_t>(g_DSLists.slotCount)) ? g_DSLists.slots[index] : nullptr;
}

// Every call of ds_list_add but a number into a free slot of a list a real
// index names.
// The built-in's own signature, so that the tail call moves no register.
__attribute__((noinline, noclone)) void ListAddAny(TypedValue&, CInstance*, CInstance*, int argc, TypedValue* args) {
    // A call without values ends in the missing-structure report before the list is looked up, as
    // in ds_stack_push.
    if (argc < 2) return ReportMissing();
    // All the values go to the end of the list in the order given.
    if (CDS_List* l = Lookup(g_DSLists, args, 0))
        for (int i = 1; i < argc; ++i) l->Add(args[i]);
}

}  // namespace

// The common call is answered here without a frame of its own (the rest
// goes on in ListAddAny as a tail call).
DSB(ds_list_add) {
    // One value is the usual call. With several values the general function adds them all, so
    // nothing may have been added before it is reached.
    if (argc == 2) [[likely]] {
        CDS_List* l = QuickList(args[0]);
        // A false from AddNumberInPlace must mean that the list was left unchanged, because
        // ListAddAny below then adds the same value again from the start.
        if (l != nullptr && l->AddNumberInPlace(args[1])) [[likely]]
            return;
    }
    ListAddAny(result, self, other, argc, args);
}

DSB(ds_list_insert) {
    // The position is passed on unchecked; what happens outside the list is for Insert to decide.
    // The same holds for Replace and Delete below.
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) l->Insert(QBGetInt32(args, 1), args[2]);
}

DSB(ds_list_replace) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) l->Replace(QBGetInt32(args, 1), args[2]);
}

DSB(ds_list_delete) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) l->Delete(QBGetInt32(args, 1));
}

DSB(ds_list_find_index) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) SetResultReal(result, l->FindIndex(args[1]));
}

namespace {

// The built-in's own signature, so that the tail call moves no register.
__attribute__((noinline, noclone)) void ListFindValueAny(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    // A position for which GetValue returns null is answered with undefined and without a report.
    // A missing list is reported and the result stays as it came.
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) SetResultUnmarked(result, l->GetValue(IntArgument(args, 1)));
}

}  // namespace

// A number read at a real position inside the list is answered here,
// without a frame of its own; the rest goes on in ListFindValueAny.
DSB(ds_list_find_value) {
    if (CDS_List* l = QuickList(args[0])) [[likely]] {
        const TypedValue& at = args[1];
        // The real is read before its kind is known. That does no harm, as the conversion gives
        // some number for any bits, and the position is used only once the kind test on the next
        // line has passed.
        const uint64_t position = Truncated(at.real);
        // An empty list has m_count 0, so no position is below it and the call goes on in the
        // general function.
        if (at.Kind() == VALUE_REAL && position < static_cast<uint64_t>(static_cast<uint32_t>(l->m_count))) [[likely]] {
            const TypedValue& slot = l->m_slots[position];
            // The result arrives holding nothing (as every built-in takes it).
            // A real without marks (its whole kind word 0) is copied whole and
            // is then already what the reading answers; a marked real or a bool
            // is copied whole, then its kind without the marks.
            if (slot.kind == VALUE_REAL) [[likely]] {
                __builtin_memcpy(&result, &slot, sizeof(TypedValue));
                return;
            }
            // A marked real gets here because its whole kind word is not 0, though its kind
            // without the marks is still real. Texts and other kinds fall through, since they need
            // a full copy.
            const uint32_t kind = slot.Kind();
            if (kind == VALUE_REAL || kind == VALUE_BOOL) {
                __builtin_memcpy(&result, &slot, sizeof(TypedValue));
                result.kind = kind;
                return;
            }
        }
    }
    ListFindValueAny(result, self, other, argc, args);
}

namespace {

// Sets a mark on one list element, which records that its number is the index of a nested list or
// map. The element's value goes into the result without the mark, or undefined when there is no
// such position.
void MarkListElement(TypedValue& result, TypedValue* args, uint32_t mark) {
    CDS_List* l = Lookup(g_DSLists, args, 0);
    if (l == nullptr) return;
    TypedValue* slot = l->GetValue(QBGetInt32(args, 1));
    // The mark is a bit in the kind word next to the kind itself. Adding it with OR keeps the
    // number readable, as Kind() masks the marks away.
    if (slot) slot->kind |= mark;
    SetResultUnmarked(result, slot);
}

}  // namespace

DSB(ds_list_mark_as_list) { MarkListElement(result, args, DS_MARK_LIST); }
DSB(ds_list_mark_as_map) { MarkListElement(result, args, DS_MARK_MAP); }

DSB(ds_list_sort) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) l->Sort(QBGetBool(args, 1));
}

DSB(ds_list_shuffle) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) l->Shuffle();
}

DSB(ds_list_write) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) l->WriteToValue(result);
}

DSB(ds_list_read) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0))
        ReportRefusedRead("ds_list_read", l->ReadFromString(QBGetString(args, 1), LegacyFlag(argc, args)));
}

DSB(ds_list_set) {
    // The null says that the caller wants nothing back from Set; ds_list_set_post passes the
    // address of its result instead.
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) l->Set(QBGetInt32(args, 1), args[2], nullptr);
}

DSB(ds_list_set_post) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) l->Set(QBGetInt32(args, 1), args[2], &result);
}

DSB(ds_list_set_pre) {
    if (CDS_List* l = Lookup(g_DSLists, args, 0)) {
        l->Set(QBGetInt32(args, 1), args[2], nullptr);
        // The result is the value the script passed in, not one read back from the list, so it is
        // the same whatever Set did with the position. It is set only when the list exists.
        DS_AssignValue(result, args[2]);
    }
}

// ---- Maps -------------------------------------------------------------------

namespace {

// A power of two from 1 up to 2^20; other requests round up (at least 1 bucket).
int32_t BucketCountFor(int32_t requested) {
    // Zero and negative requests end here with one bucket.
    if (requested <= 1) return 1;
    // Doubles until the request is covered: 5 runs through 1, 2, 4 and stops at 8. The second
    // condition ends the loop at 1048576, which also keeps the shift from overflowing for a
    // request near the top of int32_t.
    int32_t n = 1;
    while (n < requested && n < (1 << 20)) n <<= 1;
    return n;
}

}  // namespace

DSB(ds_map_create) {
    // The optional argument is a wished bucket count; without it the map uses its own default.
    CDS_Map* map = argc == 1 ? new CDS_Map(BucketCountFor(QBGetInt32(args, 0))) : new CDS_Map();
    const int32_t index = DS_AllocMapIndex();
    DS_InstallMap(index, map);
    SetResultReal(result, index);
}

DSB(ds_map_destroy) {
    const int32_t index = QBGetInt32(args, 0);
    // Only an index outside the table is reported here, as for lists. An index inside it goes to
    // DS_DestroyMap, whether or not its slot is still filled.
    if (!g_DSMaps.InRange(index)) return ReportMissing();
    DS_DestroyMap(index);
}

DSB(ds_map_clear) {
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) m->Clear();
}

DSB(ds_map_copy) {
    // Destination first, then source, with a single report when either is missing.
    CDS_Map* m = g_DSMaps.Get(QBGetInt32(args, 0));
    CDS_Map* source = g_DSMaps.Get(QBGetInt32(args, 1));
    if (m == nullptr || source == nullptr) return ReportMissing();
    m->Copy(source);
}

DSB(ds_map_size) {
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) SetResultReal(result, m->Size());
}

DSB(ds_map_empty) {
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) SetResultReal(result, m->Empty() ? 1.0 : 0.0);
}

namespace {

// The map a real index names, and the key's index word, for the common
// call whose key is a number FindWhole takes (CDS_Map::QuickWord): nullptr
// sends the caller to the general path.
[[gnu::always_inline]] inline CDS_Map* QuickMap(TypedValue* args, uint32_t* word) {
    CDS_Map* m = QuickLookup(g_DSMaps, args[0]);
    // QuickWord fills in the word as a by-product of accepting the key, so the word may be used
    // only when this returns a map.
    return m != nullptr && m->QuickWord(args[1], word) ? m : nullptr;
}

__attribute__((noinline)) void MapAddAny(TypedValue& result, TypedValue* args) {
    // Setting 0 first gives a missing map a defined answer next to its report. It also makes the
    // result a real, so the line below can store the outcome in result.real alone.
    SetResultReal(result, 0.0);
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) result.real = m->Add(args[1], args[2]) ? 1.0 : 0.0;
}

__attribute__((noinline)) void MapSetAny(TypedValue* args) {
    // This built-in has no answer to give, so Set gets null in place of a result.
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) m->Set(args[1], args[2], nullptr);
}

__attribute__((noinline)) void MapReplaceAny(TypedValue& result, TypedValue* args) {
    SetResultReal(result, 0.0);
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) result.real = m->Replace(args[1], args[2]) ? 1.0 : 0.0;
}

__attribute__((noinline)) void MapExistsAny(TypedValue& result, TypedValue* args) {
    // When the map is missing the result is left untouched here, where the add and replace forms
    // answer 0.
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) SetResultReal(result, m->Exists(args[1]) ? 1.0 : 0.0);
}

__attribute__((noinline)) void MapFindValueAny(TypedValue& result, TypedValue* args) {
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) {
        // A key that isn't found comes back as null and ends as undefined in the result.
        SetResultUnmarked(result, m->FindValue(args[1]));
    }
}

// A 0 or 1 into a result that holds nothing; false when it holds something.
[[gnu::always_inline]] inline bool QuickFlag(TypedValue& result, bool flag) {
    // Nothing is released on this path, so a result that owns storage is refused and the caller's
    // general function takes over.
    if (TypedValue_IsOwningKind(result)) return false;
    result = TypedValue_FromReal(flag ? 1.0 : 0.0);
    return true;
}

}  // namespace

// The calls with a whole-number key that the map answers without the key's
// hash (CDS_Map::FindWhole) are done here, without a frame of their own;
// the rest goes on in the general function as a tail call.
DSB(ds_map_add) {
    // QuickMap fills the word and FindWhole the two pointers. They hold nothing usable until those
    // calls have answered with a map and with FOUND.
    uint32_t word;
    TypedValue* value;
    TypedValue* storedKey;
    if (CDS_Map* m = QuickMap(args, &word)) [[likely]] {
        const CDS_Map::Quick found = m->FindWhole(args[1], word, &value, &storedKey);
        // A key that is already there keeps its value and the answer is 0. When QuickFlag refuses
        // the result nothing has changed yet, so MapAddAny can start over and reach the same
        // answer.
        if (found == CDS_Map::Quick::FOUND && QuickFlag(result, false)) return;
        // The result is tested before the insert, not after it. Once the pair is in the map,
        // falling through to MapAddAny would find the key present and answer 0 for a key that was
        // in fact added.
        if (found == CDS_Map::Quick::MISSING && !TypedValue_IsOwningKind(result)) {
            m->InsertWholeQuick(args[1], word, args[2]);
            result = TypedValue_FromReal(1.0);
            return;
        }
    }
    MapAddAny(result, args);
}

DSB(ds_map_set) {
    uint32_t word;
    TypedValue* value;
    TypedValue* storedKey;
    if (CDS_Map* m = QuickMap(args, &word)) [[likely]] {
        switch (m->FindWhole(args[1], word, &value, &storedKey)) {
            case CDS_Map::Quick::FOUND:
                // The key stored is this very real: the set takes its flags
                // (and kind, marks and all), and the value.
                if (m->NumbersKept()) break;
                // FindWhole may give no stored key, and then only the value is updated.
                if (storedKey) {
                    storedKey->flags = args[1].flags;
                    storedKey->kind = args[1].kind;
                }
                // The result isn't looked at in this built-in, as a plain set returns nothing.
                // That is why the paths here need no test for owned storage.
                m->AssignFound(value, args[2]);
                return;
            case CDS_Map::Quick::MISSING: m->InsertWholeQuick(args[1], word, args[2]); return;
            // The quick search could not decide and has changed nothing, so the general set
            // repeats the work from the start.
            case CDS_Map::Quick::UNSURE: break;
        }
    }
    MapSetAny(args);
}

DSB(ds_map_set_pre) {
    // The answer is given before the map is looked up, so the script gets its own value back even
    // when the map is missing. ds_list_set_pre sets it only for a list that exists.
    DS_AssignValue(result, args[2]);
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) m->Set(args[1], args[2], nullptr);
}

DSB(ds_map_set_post) {
    // The address of the result lets Set fill in the answer itself. The result is left alone when
    // the map is missing.
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) m->Set(args[1], args[2], &result);
}

namespace {

// The four built-ins that store a list or map index with its mark.
void AddMarked(TypedValue& result, TypedValue* args, uint32_t mark, bool replace) {
    // The answer starts as 0, which also covers the two early returns below, for a missing map and
    // for a refused value. The replace argument only chooses the map method called at the end.
    SetResultReal(result, 0.0);
    CDS_Map* m = Lookup(g_DSMaps, args, 0);
    if (m == nullptr) return;
    const TypedValue& value = args[2];
    const bool isList = mark == DS_MARK_LIST;
    // The whole kind word is compared, so a value that already has a mark is refused, and so is a
    // bool or a 64-bit integer. The limits admit the reals whose truncation fits in int32_t:
    // -2147483648.5 passes, as it becomes -2147483648.
    bool valid = value.kind == VALUE_REAL && !std::isnan(value.real) && value.real > -2147483649.0 &&
                 value.real < 2147483648.0;
    if (valid) {
        const int32_t index = static_cast<int32_t>(value.real);
        // The index must name a live structure of the kind being marked, so the nested list or map
        // has to be created before it is added.
        valid = isList ? g_DSLists.Get(index) != nullptr : g_DSMaps.Get(index) != nullptr;
    }
    if (!valid) {
        Error_Report(isList ? "Invalid list index for value" : "Invalid map index for value", false);
        return;
    }
    // A plain copy is enough, since the value is known to be a real and owns no storage. The
    // argument itself stays unmarked.
    TypedValue marked = value;
    // VALUE_REAL is 0, so the mark on its own is the kind word of a marked real.
    marked.kind = mark;
    const bool done = replace ? m->Replace(args[1], marked) : m->Add(args[1], marked);
    result.real = done ? 1.0 : 0.0;
}

}  // namespace

DSB(ds_map_add_list) { AddMarked(result, args, DS_MARK_LIST, false); }
DSB(ds_map_add_map) { AddMarked(result, args, DS_MARK_MAP, false); }

DSB(ds_map_replace) {
    uint32_t word;
    TypedValue* value;
    TypedValue* storedKey;
    if (CDS_Map* m = QuickMap(args, &word)) [[likely]] {
        const CDS_Map::Quick found = m->FindWhole(args[1], word, &value, &storedKey);
        if (found == CDS_Map::Quick::FOUND && !TypedValue_IsOwningKind(result)) {
            // The key is present, so only the value changes, and the answer 1 says that something
            // was replaced.
            m->AssignFound(value, args[2]);
            result = TypedValue_FromReal(1.0);
            return;
        }
        // A missing key is inserted all the same, and the 0 tells the script that there was
        // nothing to replace. As in ds_map_add, the result is tested first: falling through after
        // the insert would find the key and change the answer.
        if (found == CDS_Map::Quick::MISSING && !TypedValue_IsOwningKind(result)) {
            m->InsertWholeQuick(args[1], word, args[2]);
            result = TypedValue_FromReal(0.0);
            return;
        }
    }
    MapReplaceAny(result, args);
}

DSB(ds_map_replace_list) { AddMarked(result, args, DS_MARK_LIST, true); }
DSB(ds_map_replace_map) { AddMarked(result, args, DS_MARK_MAP, true); }

DSB(ds_map_delete) {
    // Delete's outcome isn't passed on, so a script can't tell from this call whether the key was
    // there.
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) m->Delete(args[1]);
}

DSB(ds_map_exists) {
    uint32_t word;
    TypedValue* value;
    TypedValue* storedKey;
    if (CDS_Map* m = QuickMap(args, &word)) [[likely]] {
        const CDS_Map::Quick found = m->FindWhole(args[1], word, &value, &storedKey);
        // Both certain outcomes are answered here. UNSURE, or a result that owns storage, goes on
        // to the full search, which is harmless to repeat because nothing is changed by looking.
        if (found != CDS_Map::Quick::UNSURE && QuickFlag(result, found == CDS_Map::Quick::FOUND)) return;
    }
    MapExistsAny(result, args);
}

// A number found into a result that holds nothing, and a missing key into
// such a result, are answered here; the rest goes on in MapFindValueAny.
DSB(ds_map_find_value) {
    uint32_t word;
    TypedValue* value;
    TypedValue* storedKey;
    if (CDS_Map* m = QuickMap(args, &word)) [[likely]] {
        const CDS_Map::Quick found = m->FindWhole(args[1], word, &value, &storedKey);
        if (!TypedValue_IsOwningKind(result)) [[likely]] {
            if (found == CDS_Map::Quick::FOUND) {
                const TypedValue& slot = *value;
                // A found text or other value that may own storage isn't copied here; it falls
                // through to MapFindValueAny, which looks it up again and makes a proper copy.
                if (slot.Kind() == VALUE_REAL || slot.Kind() == VALUE_BOOL) {
                    result.real = slot.real;
                    result.flags = slot.flags;
                    result.kind = slot.Kind();
                    return;
                }
            } else if (found == CDS_Map::Quick::MISSING) {
                // With no storage in the result there is nothing to release, so a reset gives the
                // undefined that the general path would give for a missing key.
                TypedValue_Reset(result);
                return;
            }
        }
    }
    MapFindValueAny(result, args);
}

// Translates a built-in's function pointer into the matching quick map operation, for callers that
// hold only the pointer. Anything else gives MAP_QUICK_NONE, including ds_map_replace, although
// that has a short path above.
MapQuickOp DS_MapQuickOpOf(TBuiltinFunction function) {
    if (function == F_ds_map_find_value) return MAP_QUICK_FIND_VALUE;
    if (function == F_ds_map_exists) return MAP_QUICK_EXISTS;
    if (function == F_ds_map_set) return MAP_QUICK_SET;
    if (function == F_ds_map_add) return MAP_QUICK_ADD;
    return MAP_QUICK_NONE;
}

namespace {

// Copies the key of an entry into the result, or gives undefined for no entry. The key's kind word
// is copied as stored; unlike a value read, it isn't stripped of marks.
void SetResultKey(TypedValue& result, const CDS_MapEntry* e) { SetResultCopy(result, e ? &e->key : nullptr); }

}  // namespace

DSB(ds_map_find_previous) {
    // The search goes by the key passed in and not by a remembered position, so a walk through the
    // map keeps no state between calls.
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) SetResultKey(result, m->FindPrevious(args[1]));
}

DSB(ds_map_find_next) {
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) SetResultKey(result, m->FindNext(args[1]));
}

DSB(ds_map_find_first) {
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) SetResultKey(result, m->FindFirst());
}

DSB(ds_map_find_last) {
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) SetResultKey(result, m->FindLast());
}

DSB(ds_map_write) {
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0)) m->WriteToValue(result);
}

DSB(ds_map_read) {
    if (CDS_Map* m = Lookup(g_DSMaps, args, 0))
        ReportRefusedRead("ds_map_read", m->ReadFromString(QBGetString(args, 1), LegacyFlag(argc, args)));
}

// ---- Priority queues --------------------------------------------------------

DSB(ds_priority_create) { SetResultReal(result, CreateIn(g_DSPriorities, new CDS_Priority())); }
DSB(ds_priority_destroy) { DestroyReported(g_DSPriorities, args); }

DSB(ds_priority_clear) {
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) p->Clear();
}

DSB(ds_priority_copy) {
    CDS_Priority* p = g_DSPriorities.Get(QBGetInt32(args, 0));
    CDS_Priority* source = g_DSPriorities.Get(QBGetInt32(args, 1));
    if (p == nullptr || source == nullptr) return ReportMissing();
    p->Copy(source);
}

DSB(ds_priority_size) {
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) SetResultReal(result, p->Size());
}

DSB(ds_priority_empty) {
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) SetResultReal(result, p->Empty() ? 1.0 : 0.0);
}

DSB(ds_priority_add) {
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) p->Add(args[1], args[2]);
}

DSB(ds_priority_change_priority) {
    // The arguments keep the order of ds_priority_add: the value first, then its priority.
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) p->ChangePriority(args[1], args[2]);
}

DSB(ds_priority_find_priority) {
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) SetResultCopy(result, p->FindPriority(args[1]));
}

DSB(ds_priority_delete_value) {
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) p->DeleteValue(args[1]);
}

DSB(ds_priority_delete_min) {
    // DeleteMin fills the result itself, since the value leaves the queue. The find forms return a
    // pointer to a value that stays, and copy it here.
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) p->DeleteMin(result);
}

DSB(ds_priority_find_min) {
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) SetResultCopy(result, p->FindMin());
}

DSB(ds_priority_delete_max) {
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) p->DeleteMax(result);
}

DSB(ds_priority_find_max) {
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) SetResultCopy(result, p->FindMax());
}

DSB(ds_priority_write) {
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0)) p->WriteToValue(result);
}

DSB(ds_priority_read) {
    // The optional third argument is read as a bool here and not through LegacyFlag, which reads
    // it as an integer and tests for above 0.
    if (CDS_Priority* p = Lookup(g_DSPriorities, args, 0))
        ReportRefusedRead("ds_priority_read", p->ReadFromString(QBGetString(args, 1), argc == 3 && QBGetBool(args, 2)));
}

// ---- Grids ------------------------------------------------------------------

DSB(ds_grid_create) {
    const int32_t w = QBGetInt32(args, 0);
    const int32_t h = QBGetInt32(args, 1);
    // A refused size answers -1, an index that no grid has, after the fatal report in
    // GridSizeChecked.
    SetResultReal(result, GridSizeChecked(w, h) ? DS_CreateGrid(w, h) : -1);
}
DSB(ds_grid_destroy) { DestroyReported(g_DSGrids, args); }

DSB(ds_grid_copy) {
    CDS_Grid* g = g_DSGrids.Get(QBGetInt32(args, 0));
    CDS_Grid* source = g_DSGrids.Get(QBGetInt32(args, 1));
    if (g == nullptr || source == nullptr) return ReportMissing();
    g->Copy(source);
}

DSB(ds_grid_resize) {
    CDS_Grid* g = Lookup(g_DSGrids, args, 0);
    if (g == nullptr) return;
    const int32_t w = QBGetInt32(args, 1);
    const int32_t h = QBGetInt32(args, 2);
    // Sizes below 1 get a text of their own before the cell limit is looked at. Either report is
    // fatal, and the grid keeps its old size.
    if (w < 1 || h < 1) return Error_Report("Error: Can not resize a grid with a dimension of <=0\n", true);
    if (GridSizeChecked(w, h)) g->Resize(w, h);
}

DSB(ds_grid_width) {
    // A missing grid thus answers 0 beside its report, and result is already a real when the width
    // is stored into it.
    SetResultReal(result, 0.0);
    if (CDS_Grid* g = Lookup(g_DSGrids, args, 0)) result.real = g->m_width;
}

DSB(ds_grid_height) {
    SetResultReal(result, 0.0);
    if (CDS_Grid* g = Lookup(g_DSGrids, args, 0)) result.real = g->m_height;
}

DSB(ds_grid_clear) {
    // The argument is the value each cell is to take, so a grid can be cleared to something other
    // than 0.
    if (CDS_Grid* g = Lookup(g_DSGrids, args, 0)) g->Clear(args[1]);
}

namespace {

// Takes the grid index, x, y, width and height in this order. It speaks of writing for reads too,
// because ds_grid_get goes through the same check.
constexpr const char* kGridBoundsText = "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n";

// The checked cell: the grid must exist and the cell lie inside it.
TypedValue* CheckedCell(TypedValue* args, int32_t& index) {
    index = QBGetInt32(args, 0);
    CDS_Grid* g = g_DSGrids.Get(index);
    if (g == nullptr) {
        ReportMissing();
        return nullptr;
    }
    const int32_t x = QBGetInt32(args, 1);
    const int32_t y = QBGetInt32(args, 2);
    // The last valid cell is one below each size: in a 4 x 3 grid x runs from 0 to 3 and y from 0
    // to 2.
    if (x >= 0 && x < g->m_width && y >= 0 && y < g->m_height) return &g->Cell(x, y);
    // A cell outside the grid is told on the console and not through Error_Report, so it differs
    // from a missing grid, which is reported as an error.
    rel_csol->Output(kGridBoundsText, index, x, y, g->m_width, g->m_height);
    return nullptr;
}

// The unchecked cell skips both reports; a cell outside the grid is still never touched.
TypedValue* UncheckedCell(TypedValue* args) {
    CDS_Grid* g = g_DSGrids.Get(QBGetInt32(args, 0));
    if (g == nullptr) return nullptr;
    const int32_t x = QBGetInt32(args, 1);
    const int32_t y = QBGetInt32(args, 2);
    // The same bounds as in CheckedCell, with a silent null as the only sign of failure.
    if (x < 0 || x >= g->m_width || y < 0 || y >= g->m_height) return nullptr;
    return &g->Cell(x, y);
}

}  // namespace

DSB(ds_grid_set) {
    int32_t index;
    // A null cell has already been reported, so the write is simply dropped.
    if (TypedValue* cell = CheckedCell(args, index)) DS_AssignValue(*cell, args[3]);
}

DSB(ds_grid_set_unchecked) {
    if (TypedValue* cell = UncheckedCell(args)) DS_AssignValue(*cell, args[3]);
}

DSB(ds_grid_get) {
    int32_t index;
    // CheckedCell returns null for a missing grid and for a cell outside it alike. Looking the
    // grid up beforehand tells them apart: a missing grid leaves the result as it was, while a
    // cell outside gives undefined.
    const bool exists = g_DSGrids.Get(QBGetInt32(args, 0)) != nullptr;
    TypedValue* cell = CheckedCell(args, index);
    if (cell)
        DS_AssignValue(result, *cell);
    else if (exists)
        SetResultUndefined(result);
}

// Here a missing grid and a cell outside it both give undefined, with nothing said.
DSB(ds_grid_get_unchecked) { SetResultCopy(result, UncheckedCell(args)); }

DSB(ds_grid_set_pre) {
    int32_t index;
    if (TypedValue* cell = CheckedCell(args, index)) {
        DS_AssignValue(*cell, args[3]);
        // The answer is copied from the argument, so cell and result end up with the same value.
        // It stays untouched when the cell is refused.
        DS_AssignValue(result, args[3]);
    }
}

DSB(ds_grid_set_post) {
    int32_t index;
    if (TypedValue* cell = CheckedCell(args, index)) {
        // The old value has to be copied out before the next line overwrites the cell; swapped,
        // the two lines would return the new value.
        DS_AssignValue(result, *cell);
        DS_AssignValue(*cell, args[3]);
    }
}

namespace {

void GridApplyAt(TypedValue* args, int32_t operation) {
    // The index is kept because ApplyAt takes it next to the cell, which is why Lookup isn't used.
    // The bounds aren't tested here, unlike in CheckedCell.
    const int32_t index = QBGetInt32(args, 0);
    CDS_Grid* g = g_DSGrids.Get(index);
    if (g == nullptr) return ReportMissing();
    g->ApplyAt(index, operation, QBGetInt32(args, 1), QBGetInt32(args, 2), args[3]);
}

void GridApplyRegion(TypedValue* args, int32_t operation) {
    // Arguments 1 to 4 give the region as whole cell positions and argument 5 the value, six
    // arguments with the grid.
    if (CDS_Grid* g = Lookup(g_DSGrids, args, 0))
        g->ApplyRegion(operation, QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3), QBGetInt32(args, 4),
                       args[5]);
}

void GridApplyDisk(TypedValue* args, int32_t operation) {
    // The disk is read as reals, so its position and size keep their fractions; the region forms
    // cut theirs to whole cells.
    if (CDS_Grid* g = Lookup(g_DSGrids, args, 0))
        g->ApplyDisk(operation, QBGetReal(args, 1), QBGetReal(args, 2), QBGetReal(args, 3), args[4]);
}

void GridApplyGridRegion(TypedValue* args, int32_t operation) {
    // Argument 0 is the grid changed and argument 1 the one read. Nothing here stops both from
    // being the same grid.
    CDS_Grid* g = g_DSGrids.Get(QBGetInt32(args, 0));
    CDS_Grid* source = g_DSGrids.Get(QBGetInt32(args, 1));
    if (g == nullptr || source == nullptr) return ReportMissing();
    g->ApplyGridRegion(operation, source, QBGetInt32(args, 2), QBGetInt32(args, 3), QBGetInt32(args, 4),
                       QBGetInt32(args, 5), QBGetInt32(args, 6), QBGetInt32(args, 7));
}

}  // namespace

// The operation code is the one difference between the built-ins of a group. A single cell has no
// GRID_OP_SET form in this list, because ds_grid_set writes it through CheckedCell.
DSB(ds_grid_add) { GridApplyAt(args, GRID_OP_ADD); }
DSB(ds_grid_multiply) { GridApplyAt(args, GRID_OP_MULTIPLY); }
DSB(ds_grid_set_region) { GridApplyRegion(args, GRID_OP_SET); }
DSB(ds_grid_add_region) { GridApplyRegion(args, GRID_OP_ADD); }
DSB(ds_grid_multiply_region) { GridApplyRegion(args, GRID_OP_MULTIPLY); }
DSB(ds_grid_set_disk) { GridApplyDisk(args, GRID_OP_SET); }
DSB(ds_grid_add_disk) { GridApplyDisk(args, GRID_OP_ADD); }
DSB(ds_grid_multiply_disk) { GridApplyDisk(args, GRID_OP_MULTIPLY); }
DSB(ds_grid_set_grid_region) { GridApplyGridRegion(args, GRID_OP_SET); }
DSB(ds_grid_add_grid_region) { GridApplyGridRegion(args, GRID_OP_ADD); }
DSB(ds_grid_multiply_grid_region) { GridApplyGridRegion(args, GRID_OP_MULTIPLY); }

// Expands to a whole built-in that passes four whole cell positions to a grid method. The method
// writes the result itself; for a missing grid the result stays as it came.
#define GRID_RECT_QUERY(name, method)                                                                    \
    DSB(name) {                                                                                          \
        if (CDS_Grid* g = Lookup(g_DSGrids, args, 0))                                                    \
            g->method(result, QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3), QBGetInt32(args, 4)); \
    }
// The disk form takes three reals, so with the grid these built-ins have four arguments where the
// rectangle queries have five.
#define GRID_DISK_QUERY(name, method)                                                                    \
    DSB(name) {                                                                                          \
        if (CDS_Grid* g = Lookup(g_DSGrids, args, 0))                                                    \
            g->method(result, QBGetReal(args, 1), QBGetReal(args, 2), QBGetReal(args, 3));               \
    }
// The value searched for follows the four positions as argument 5, and goes to the method
// unconverted, so it may be of any kind.
#define GRID_RECT_SEARCH(name, method)                                                                   \
    DSB(name) {                                                                                          \
        if (CDS_Grid* g = Lookup(g_DSGrids, args, 0))                                                    \
            g->method(result, QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3), QBGetInt32(args, 4), \
                      args[5]);                                                                          \
    }
// With three reals for the disk, the value searched for moves to argument 4.
#define GRID_DISK_SEARCH(name, method)                                                                   \
    DSB(name) {                                                                                          \
        if (CDS_Grid* g = Lookup(g_DSGrids, args, 0))                                                    \
            g->method(result, QBGetReal(args, 1), QBGetReal(args, 2), QBGetReal(args, 3), args[4]);      \
    }

// Each line defines one built-in whose row in InitDSFunctions must have the fitting argument
// count: 5 and 4 for the queries by rectangle and disk, 6 and 5 for the searches.
GRID_RECT_QUERY(ds_grid_get_sum, GetSum)
GRID_RECT_QUERY(ds_grid_get_max, GetMax)
GRID_RECT_QUERY(ds_grid_get_min, GetMin)
GRID_RECT_QUERY(ds_grid_get_mean, GetMean)
GRID_DISK_QUERY(ds_grid_get_disk_sum, GetDiskSum)
GRID_DISK_QUERY(ds_grid_get_disk_max, GetDiskMax)
GRID_DISK_QUERY(ds_grid_get_disk_min, GetDiskMin)
GRID_DISK_QUERY(ds_grid_get_disk_mean, GetDiskMean)
GRID_RECT_SEARCH(ds_grid_value_exists, ValueExists)
GRID_RECT_SEARCH(ds_grid_value_x, ValueX)
GRID_RECT_SEARCH(ds_grid_value_y, ValueY)
GRID_DISK_SEARCH(ds_grid_value_disk_exists, ValueDiskExists)
GRID_DISK_SEARCH(ds_grid_value_disk_x, ValueDiskX)
GRID_DISK_SEARCH(ds_grid_value_disk_y, ValueDiskY)

#undef GRID_RECT_QUERY
#undef GRID_DISK_QUERY
#undef GRID_RECT_SEARCH
#undef GRID_DISK_SEARCH

DSB(ds_grid_shuffle) {
    if (CDS_Grid* g = Lookup(g_DSGrids, args, 0)) g->Shuffle();
}

DSB(ds_grid_write) {
    if (CDS_Grid* g = Lookup(g_DSGrids, args, 0)) g->WriteToValue(result);
}

DSB(ds_grid_read) {
    if (CDS_Grid* g = Lookup(g_DSGrids, args, 0))
        ReportRefusedRead("ds_grid_read", g->ReadFromString(QBGetString(args, 1), LegacyFlag(argc, args)));
}

DSB(ds_grid_sort) {
    // The script's true or false becomes a direction of 1 or -1, which is the form Sort takes.
    if (CDS_Grid* g = Lookup(g_DSGrids, args, 0)) g->Sort(QBGetInt32(args, 1), QBGetBool(args, 2) ? 1 : -1);
}

// ---- Direct forms -----------------------------------------------------------

namespace {

// Makes a text value from a C string, with null read as the empty text. The value owns storage, so
// someone has to release it: CallWith does so for its arguments, other users must do it
// themselves.
TypedValue TextValue(const char* text) {
    TypedValue v = TypedValue_Undefined();
    TypedValue_MakeString(v, text ? text : "");
    return v;
}

// Calls a built-in with ready argument values, releasing them and the result after.
void CallWith(void (*builtin)(TypedValue&, CInstance*, CInstance*, int, TypedValue*), std::initializer_list<TypedValue> list,
              TypedValue* out = nullptr) {
    // There is room for four arguments and no check against more. The calls in this file pass at
    // most three, so a longer list needs a larger array.
    TypedValue args[4];
    int n = 0;
    // These copies take over the storage of the values in the list. It is released once, through
    // args, after the call.
    for (const TypedValue& v : list) args[n++] = v;
    TypedValue result = TypedValue_Undefined();
    builtin(result, nullptr, nullptr, n, args);
    // The arguments can go now, since a container that stored one of them holds a copy of its own.
    for (int i = 0; i < n; ++i) DS_ReleaseValue(args[i]);
    if (out) {
        // Whatever the caller's value held is released first. The result is then moved over
        // without a copy, so it must not be released here as well.
        DS_ReleaseValue(*out);
        *out = result;
    } else {
        DS_ReleaseValue(result);
    }
}

// Rounds halves away from zero before the conversion, so 2.5 gives 3. The index reading of script
// arguments cuts the fraction off instead.
int32_t RoundToInt(double d) { return Real_ToInteger<int32_t>(std::round(d)); }

}  // namespace

int32_t DsMapCreateDirect() {
    // Does the same two steps as ds_map_create, without the detour through argument values.
    const int32_t index = DS_AllocMapIndex();
    DS_InstallMap(index, new CDS_Map());
    return index;
}

void DsMapClearDirect(int32_t map) { CallWith(F_ds_map_clear, {TypedValue_FromReal(map)}); }

void DsMapAddIntDirect(int32_t map, const char* key, int32_t value) {
    // The integer is stored as a real, which holds each int32_t exactly. The key's text is
    // released by CallWith.
    CallWith(F_ds_map_add, {TypedValue_FromReal(map), TextValue(key), TypedValue_FromReal(value)});
}

void DsMapAddRealDirect(int32_t map, const char* key, double value) {
    CallWith(F_ds_map_add, {TypedValue_FromReal(map), TextValue(key), TypedValue_FromReal(value)});
}

void DsMapAddInt64Direct(int32_t map, const char* key, int64_t value) {
    // The value keeps its 64-bit integer kind, because a real holds whole numbers exactly only up
    // to 2^53.
    CallWith(F_ds_map_add, {TypedValue_FromReal(map), TextValue(key), TypedValue_FromInt64(value)});
}

void DsMapAddStringDirect(int32_t map, const char* key, const char* value) {
    CallWith(F_ds_map_add, {TypedValue_FromReal(map), TextValue(key), TextValue(value)});
}

void DsMapAddListDirect(int32_t map, const char* key, int32_t list) {
    // Goes through the marking built-in, so the list must already exist; otherwise an error is
    // reported and nothing is added.
    CallWith(F_ds_map_add_list, {TypedValue_FromReal(map), TextValue(key), TypedValue_FromReal(list)});
}

int32_t DsListCreateDirect() {
    TypedValue result = TypedValue_Undefined();
    CallWith(F_ds_list_create, {}, &result);
    // The built-in answers with a real, as it does for scripts, and the index is turned back into
    // an integer here.
    return RoundToInt(result.real);
}

void DsListClearDirect(int32_t list) { CallWith(F_ds_list_clear, {TypedValue_FromReal(list)}); }

void DsListAddInt64Direct(int32_t list, int64_t value) {
    CDS_List* l = g_DSLists.Get(list);
    if (l == nullptr) return ReportMissing();
    // A 64-bit integer owns no storage, so there is nothing to release after the call.
    l->Add(TypedValue_FromInt64(value));
}

void DsListAddMapDirect(int32_t list, int32_t map) {
    CDS_List* l = g_DSLists.Get(list);
    if (l == nullptr) return ReportMissing();
    l->Add(TypedValue_FromReal(map));
    // The new element is the last one, so a list that now has 3 elements gets its mark at position
    // 2. The mark tells code that walks the list that the number names a nested map.
    l->GetValue(l->Size() - 1)->kind |= DS_MARK_MAP;
}

void DS_MapSetReal(int32_t map, const char* key, double value) {
    CDS_Map* m = g_DSMaps.Get(map);
    // A missing map is passed over in silence here, where the DsMapAdd functions report it.
    if (m == nullptr) return;
    TypedValue k = TextValue(key);
    // The method run is Add and not Set, and its answer is dropped, so the caller doesn't learn
    // whether the pair went in.
    m->Add(k, TypedValue_FromReal(value));
    DS_ReleaseValue(k);
}

void DS_MapSetString(int32_t map, const char* key, const char* value) {
    CDS_Map* m = g_DSMaps.Get(map);
    if (m == nullptr) return;
    TypedValue k = TextValue(key);
    TypedValue v = TextValue(value);
    m->Add(k, v);
    // Both texts were made here and the map keeps copies, so each is released once the call is
    // done.
    DS_ReleaseValue(k);
    DS_ReleaseValue(v);
}

void DsMapDestroyDirect(int32_t index) { CallWith(F_ds_map_destroy, {TypedValue_FromReal(index)}); }

int32_t DsQueueCreateDirect() {
    TypedValue result = TypedValue_Undefined();
    CallWith(F_ds_queue_create, {}, &result);
    return RoundToInt(result.real);
}

void DsQueueEnqueueDirect(int32_t queue, int32_t count, ...) {
    // A negative index counts as no queue and is ignored without a report, as in the other Direct
    // queue functions that take one.
    if (queue < 0) return;
    va_list list;
    va_start(list, count);
    for (int32_t i = 0; i < count; ++i) {
        // Each item is a pair of arguments, a double and then a pointer, and count is the number
        // of pairs: a count of 2 needs four arguments. Both are read even though one is used, to
        // keep the list in step. The number must be passed as a double, since va_arg does not
        // convert an int.
        const double real = va_arg(list, double);
        void* pointer = va_arg(list, void*);
        // A non-null pointer wins over the number. Each item is a call of its own, so a missing
        // queue is reported once for each item.
        CallWith(F_ds_queue_enqueue,
                 {TypedValue_FromReal(queue), pointer ? TypedValue_FromPtr(pointer) : TypedValue_FromReal(real)});
    }
    va_end(list);
}

void DsQueueDequeueDirect(int32_t queue, TypedValue& result) {
    if (queue < 0) return;
    // CallWith releases what result held before. For a missing queue the built-in gives no answer,
    // and result becomes undefined.
    CallWith(F_ds_queue_dequeue, {TypedValue_FromReal(queue)}, &result);
}

int32_t DsQueueSizeDirect(int32_t queue) {
    if (queue < 0) return 0;
    TypedValue result = TypedValue_FromReal(0.0);
    CallWith(F_ds_queue_size, {TypedValue_FromReal(queue)}, &result);
    // The 0 set above doesn't survive the call: for a missing queue CallWith puts undefined in its
    // place. The kind test turns that back into 0.
    return result.Kind() == VALUE_REAL ? RoundToInt(result.real) : 0;
}

void DsQueueDestroyDirect(int32_t queue) {
    if (queue < 0) return;
    CallWith(F_ds_queue_destroy, {TypedValue_FromReal(queue)});
}

// ---- Registration -----------------------------------------------------------

// The unchecked accessors are the release-mode ones: release mode is on
// exactly when the checked forms are off.
void InitDSAccessorFunctions(bool checked) {
    // The flag and the accessors are switched together, so code that reads the flag agrees with
    // the grid functions in use.
    g_DSReleaseMode = !checked;
    static constexpr BuiltinFill kChecked[] = {
        {"ds_grid_set", F_ds_grid_set},
        {"ds_grid_get", F_ds_grid_get},
    };
    // The unchecked forms have no rows of their own in InitDSFunctions; they are reached only
    // under the names replaced here.
    static constexpr BuiltinFill kUnchecked[] = {
        {"ds_grid_set", F_ds_grid_set_unchecked},
        {"ds_grid_get", F_ds_grid_get_unchecked},
    };
    // Both tables name the same two built-ins, so a later call with the other value undoes this
    // one. ds_grid_set_pre and ds_grid_set_post are in neither and stay checked.
    Function_ReplaceTable(checked ? std::span<const BuiltinFill>(kChecked) : std::span<const BuiltinFill>(kUnchecked));
}

void InitDSFunctions() {
    // A row gives the script name, the function and the argument count, which must cover the
    // highest args index the body reads without testing argc. A count of -1 leaves the check to
    // the body, and TakesArguments gives a range for an optional last argument. READS_ONLY belongs
    // only on functions that change no structure, so ds_stack_top has it and ds_stack_pop does
    // not.
    static constexpr BuiltinRow kRows[] = {
        {"ds_set_precision", F_ds_set_precision, 1, 0},
        {"ds_exists", F_ds_exists, 2, 0, READS_ONLY},

        {"ds_stack_create", F_ds_stack_create, 0, 0},
        {"ds_stack_destroy", F_ds_stack_destroy, 1, 0},
        {"ds_stack_clear", F_ds_stack_clear, 1, 0},
        {"ds_stack_copy", F_ds_stack_copy, 2, 0},
        {"ds_stack_size", F_ds_stack_size, 1, 0, READS_ONLY},
        {"ds_stack_empty", F_ds_stack_empty, 1, 0, READS_ONLY},
        {"ds_stack_push", F_ds_stack_push, -1, 0},
        {"ds_stack_pop", F_ds_stack_pop, 1, 0},
        {"ds_stack_top", F_ds_stack_top, 1, 0, READS_ONLY},
        {"ds_stack_write", F_ds_stack_write, 1, 0},
        TakesArguments(2, 3, {"ds_stack_read", F_ds_stack_read, 2, 0}),

        {"ds_queue_create", F_ds_queue_create, 0, 0},
        {"ds_queue_destroy", F_ds_queue_destroy, 1, 0},
        {"ds_queue_clear", F_ds_queue_clear, 1, 0},
        {"ds_queue_copy", F_ds_queue_copy, 2, 0},
        {"ds_queue_size", F_ds_queue_size, 1, 0, READS_ONLY},
        {"ds_queue_empty", F_ds_queue_empty, 1, 0, READS_ONLY},
        {"ds_queue_enqueue", F_ds_queue_enqueue, -1, 0},
        {"ds_queue_dequeue", F_ds_queue_dequeue, 1, 0},
        {"ds_queue_head", F_ds_queue_head, 1, 0, READS_ONLY},
        {"ds_queue_tail", F_ds_queue_tail, 1, 0, READS_ONLY},
        {"ds_queue_write", F_ds_queue_write, 1, 0},
        TakesArguments(2, 3, {"ds_queue_read", F_ds_queue_read, 2, 0}),

        {"ds_list_create", F_ds_list_create, 0, 0},
        {"ds_list_destroy", F_ds_list_destroy, 1, 0},
        {"ds_list_clear", F_ds_list_clear, 1, 0},
        {"ds_list_copy", F_ds_list_copy, 2, 0},
        {"ds_list_size", F_ds_list_size, 1, 0, READS_ONLY},
        {"ds_list_empty", F_ds_list_empty, 1, 0, READS_ONLY},
        {"ds_list_add", F_ds_list_add, -1, 0},
        {"ds_list_insert", F_ds_list_insert, 3, 0},
        {"ds_list_replace", F_ds_list_replace, 3, 0},
        {"ds_list_delete", F_ds_list_delete, 2, 0},
        {"ds_list_find_index", F_ds_list_find_index, 2, 0, READS_ONLY},
        {"ds_list_find_value", F_ds_list_find_value, 2, 0, READS_ONLY},
        {"ds_list_mark_as_list", F_ds_list_mark_as_list, 2, 0},
        {"ds_list_mark_as_map", F_ds_list_mark_as_map, 2, 0},
        {"ds_list_sort", F_ds_list_sort, 2, 0},
        {"ds_list_shuffle", F_ds_list_shuffle, 1, 0},
        {"ds_list_write", F_ds_list_write, 1, 0},
        TakesArguments(2, 3, {"ds_list_read", F_ds_list_read, 2, 0}),
        {"ds_list_set", F_ds_list_set, 3, 0},
        {"ds_list_set_post", F_ds_list_set_post, 3, 0},
        {"ds_list_set_pre", F_ds_list_set_pre, 3, 0},

        TakesArguments(0, 1, {"ds_map_create", F_ds_map_create, 0, 0}),
        {"ds_map_destroy", F_ds_map_destroy, 1, 0},
        {"ds_map_clear", F_ds_map_clear, 1, 0},
        {"ds_map_copy", F_ds_map_copy, 2, 0},
        {"ds_map_size", F_ds_map_size, 1, 0, READS_ONLY},
        {"ds_map_empty", F_ds_map_empty, 1, 0, READS_ONLY},
        {"ds_map_add", F_ds_map_add, 3, 0},
        {"ds_map_set", F_ds_map_set, 3, 0},
        {"ds_map_set_pre", F_ds_map_set_pre, 3, 0},
        {"ds_map_set_post", F_ds_map_set_post, 3, 0},
        {"ds_map_add_list", F_ds_map_add_list, 3, 0},
        {"ds_map_add_map", F_ds_map_add_map, 3, 0},
        {"ds_map_replace", F_ds_map_replace, 3, 0},
        {"ds_map_replace_list", F_ds_map_replace_list, 3, 0},
        {"ds_map_replace_map", F_ds_map_replace_map, 3, 0},
        {"ds_map_delete", F_ds_map_delete, 2, 0},
        {"ds_map_exists", F_ds_map_exists, 2, 0, READS_ONLY},
        {"ds_map_find_value", F_ds_map_find_value, 2, 0, READS_ONLY},
        {"ds_map_find_previous", F_ds_map_find_previous, 2, 0, READS_ONLY},
        {"ds_map_find_next", F_ds_map_find_next, 2, 0, READS_ONLY},
        {"ds_map_find_first", F_ds_map_find_first, 1, 0, READS_ONLY},
        {"ds_map_find_last", F_ds_map_find_last, 1, 0, READS_ONLY},
        {"ds_map_write", F_ds_map_write, 1, 0},
        TakesArguments(2, 3, {"ds_map_read", F_ds_map_read, 2, 0}),
        {"ds_map_secure_save", F_ds_map_secure_save, 2, 0},
        {"ds_map_secure_load", F_ds_map_secure_load, 1, 0},
        {"ds_map_secure_save_buffer", F_ds_map_secure_save_buffer, 2, 0},
        {"ds_map_secure_load_buffer", F_ds_map_secure_load_buffer, 1, 0},

        {"ds_priority_create", F_ds_priority_create, 0, 0},
        {"ds_priority_destroy", F_ds_priority_destroy, 1, 0},
        {"ds_priority_clear", F_ds_priority_clear, 1, 0},
        {"ds_priority_copy", F_ds_priority_copy, 2, 0},
        {"ds_priority_size", F_ds_priority_size, 1, 0, READS_ONLY},
        {"ds_priority_empty", F_ds_priority_empty, 1, 0, READS_ONLY},
        {"ds_priority_add", F_ds_priority_add, 3, 0},
        {"ds_priority_change_priority", F_ds_priority_change_priority, 3, 0},
        {"ds_priority_find_priority", F_ds_priority_find_priority, 2, 0, READS_ONLY},
        {"ds_priority_delete_value", F_ds_priority_delete_value, 2, 0},
        {"ds_priority_delete_min", F_ds_priority_delete_min, 1, 0},
        {"ds_priority_find_min", F_ds_priority_find_min, 1, 0, READS_ONLY},
        {"ds_priority_delete_max", F_ds_priority_delete_max, 1, 0},
        {"ds_priority_find_max", F_ds_priority_find_max, 1, 0, READS_ONLY},
        {"ds_priority_write", F_ds_priority_write, 1, 0},
        TakesArguments(2, 3, {"ds_priority_read", F_ds_priority_read, 2, 0}),

        {"ds_grid_create", F_ds_grid_create, 2, 0},
        {"ds_grid_destroy", F_ds_grid_destroy, 1, 0},
        {"ds_grid_copy", F_ds_grid_copy, 2, 0},
        {"ds_grid_resize", F_ds_grid_resize, 3, 0},
        {"ds_grid_width", F_ds_grid_width, 1, 0, READS_ONLY},
        {"ds_grid_height", F_ds_grid_height, 1, 0, READS_ONLY},
        {"ds_grid_clear", F_ds_grid_clear, 2, 0},
        {"ds_grid_set", F_ds_grid_set, 4, 0},
        {"ds_grid_set_pre", F_ds_grid_set_pre, 4, 0},
        {"ds_grid_set_post", F_ds_grid_set_post, 4, 0},
        {"ds_grid_add", F_ds_grid_add, 4, 0},
        {"ds_grid_multiply", F_ds_grid_multiply, 4, 0},
        {"ds_grid_set_region", F_ds_grid_set_region, 6, 0},
        {"ds_grid_add_region", F_ds_grid_add_region, 6, 0},
        {"ds_grid_multiply_region", F_ds_grid_multiply_region, 6, 0},
        {"ds_grid_set_disk", F_ds_grid_set_disk, 5, 0},
        {"ds_grid_add_disk", F_ds_grid_add_disk, 5, 0},
        {"ds_grid_multiply_disk", F_ds_grid_multiply_disk, 5, 0},
        {"ds_grid_set_grid_region", F_ds_grid_set_grid_region, 8, 0},
        {"ds_grid_add_grid_region", F_ds_grid_add_grid_region, 8, 0},
        {"ds_grid_multiply_grid_region", F_ds_grid_multiply_grid_region, 8, 0},
        {"ds_grid_get", F_ds_grid_get, 3, 0, READS_ONLY},
        {"ds_grid_get_sum", F_ds_grid_get_sum, 5, 0, READS_ONLY},
        {"ds_grid_get_max", F_ds_grid_get_max, 5, 0, READS_ONLY},
        {"ds_grid_get_min", F_ds_grid_get_min, 5, 0, READS_ONLY},
        {"ds_grid_get_mean", F_ds_grid_get_mean, 5, 0, READS_ONLY},
        {"ds_grid_get_disk_sum", F_ds_grid_get_disk_sum, 4, 0, READS_ONLY},
        {"ds_grid_get_disk_max", F_ds_grid_get_disk_max, 4, 0, READS_ONLY},
        {"ds_grid_get_disk_min", F_ds_grid_get_disk_min, 4, 0, READS_ONLY},
        {"ds_grid_get_disk_mean", F_ds_grid_get_disk_mean, 4, 0, READS_ONLY},
        {"ds_grid_value_exists", F_ds_grid_value_exists, 6, 0, READS_ONLY},
        {"ds_grid_value_x", F_ds_grid_value_x, 6, 0, READS_ONLY},
        {"ds_grid_value_y", F_ds_grid_value_y, 6, 0, READS_ONLY},
        {"ds_grid_value_disk_exists", F_ds_grid_value_disk_exists, 5, 0, READS_ONLY},
        {"ds_grid_value_disk_x", F_ds_grid_value_disk_x, 5, 0, READS_ONLY},
        {"ds_grid_value_disk_y", F_ds_grid_value_disk_y, 5, 0, READS_ONLY},
        {"ds_grid_shuffle", F_ds_grid_shuffle, 1, 0},
        {"ds_grid_write", F_ds_grid_write, 1, 0},
        TakesArguments(2, 3, {"ds_grid_read", F_ds_grid_read, 2, 0}),
        {"ds_grid_sort", F_ds_grid_sort, 3, 0},
    };
    // The rows are static, so they stay valid after this function returns.
    Function_AddTable(kRows);
}
