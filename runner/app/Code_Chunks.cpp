#include "app/Code_Chunks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Code_Variable.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/Container_View.h"
#include "core/Error_Report.h"
#include "world/RunState.h"
#include "app/Game_Load.h"
#include "app/Runner_Entry.h"
#include "vm/VM_CodeUnits.h"

namespace {

constexpr uint8_t kOldOpcodeMap[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                       20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

bool NewerFormat() { return g_GameDataVersion > 14; }

// The bits of a variable reference's word that hold the variable's id.
constexpr int32_t kReferenceIdMask = 0x0FFFFFFF;

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Sign-extends the low `bits` bits of a word.
int64_t SignedLow(uint32_t word, int bits) {
    uint32_t mask = (1u << bits) - 1;
    uint32_t v = word & mask;
    if (v & (1u << (bits - 1))) return static_cast<int64_t>(v) - (static_cast<int64_t>(1) << bits);
    return v;
}

// The container being loaded, writable (the loader owns the block and patches it in place).
uint8_t* Writable(const uint8_t* base) { return const_cast<uint8_t*>(base); }

// Follows a chain of `count` references starting at `first`; patch(word) gives
// the new word and next(word) the distance to the next reference. False when
// a reference lies outside the container.
template <typename Patch, typename Next>
bool FollowChain(const uint8_t* base, uint32_t count, uint32_t first, Patch patch, Next next) {
    int64_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (at < 0 || static_cast<uint64_t>(at) + 8 > g_GameDataSize) return false;
        uint8_t* word = Writable(base) + at + 4;
        uint32_t old = Load32(word);
        Store32(word, patch(old));
        at += next(old);
    }
    return true;
}

// A load error that ends the run: reported as fatal, then status 1 (a game
// started by another ends instead, before any of its code runs).
void FatalLoadError(const char* format, const char* name) {
    char message[1200];
    std::snprintf(message, sizeof message, format, name);
    Error_Show(message, true);
    Runner_FatalExit(1);
}

}  // namespace

void Code_RemapOldOpcodes(uint8_t* bytecode, uint32_t length) {
    uint32_t at = 0;
    while (at + 4 <= length) {
        uint32_t word = Load32(bytecode + at);
        uint32_t opcode = word >> 24;
        uint32_t mapped = kOldOpcodeMap[opcode & 0x1F];
        word = (word & 0x00FFFFFFu) | ((opcode & 0xE0u) | mapped) << 24;
        if (mapped == 21) word = (word & 0xFFFF00FFu) | (((opcode - 16) & 0xFFu) << 8);
        Store32(bytecode + at, word);
        at += 4;
        if (word & 0x40000000u) {
            uint32_t type = (word >> 16) & 0xF;
            if (type == 0 || type == 3) at += 8;
            else if (type == 1 || type == 2 || type == 4 || type == 5 || type == 6) at += 4;
        }
    }
}

bool Code_FixupChunk(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    const uint8_t* base = context.base;
    if (NewerFormat()) return true;
    SContainerView view{base, g_GameDataSize};
    uint64_t start;
    if (!view.ChunkOffset(body, size, &start)) return true;
    uint32_t count = view.U32(start);
    if (count > (size - 4) / 4) {
        dbg_csol->Output("CODE: %u entries do not fit in %u bytes\n", count, size);
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = view.U32(start + 4 + i * 4);
        uint32_t length = view.U32(static_cast<uint64_t>(entry) + 4);
        uint64_t code = static_cast<uint64_t>(entry) + 8;
        if (view.bad || code > g_GameDataSize || g_GameDataSize - code < length) {
            dbg_csol->Output("CODE: entry %u lies outside the container\n", i);
            view.bad = false;
            continue;
        }
        Code_RemapOldOpcodes(Writable(base) + code, length);
    }
    return true;
}

bool VARI_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    const uint8_t* base = context.base;
    SContainerView view{base, g_GameDataSize};
    uint64_t start;
    if (base == nullptr || !view.ChunkOffset(body, size, &start)) return false;
    bool newer = NewerFormat();
    uint32_t at = 0;
    if (newer) {
        if (size < 12) return false;
        int32_t globals = static_cast<int32_t>(view.U32(start));
        int32_t instances = static_cast<int32_t>(view.U32(start + 4));
        int32_t locals = static_cast<int32_t>(view.U32(start + 8));
        if (instances == 0) instances = 2;
        // Every numbered variable has an entry of its own, so a count above
        // the entries the chunk holds is damage (and would size the name
        // lists and every instance's slots from a number the file made up).
        const int64_t entries = (size - 12) / 20;
        if (globals < 0 || instances < 0 || locals < 0 || globals > entries || instances > std::max<int64_t>(entries, 2)) {
            dbg_csol->Output("VARI: %d global and %d instance variables do not fit in %u bytes\n", globals, instances,
                             size);
            return false;
        }
        Variable_AllocNames(globals, instances, locals);
        g_GlobalVariableCount = globals;
        g_InstanceVariableCount = instances;
        dbg_csol->Output("got %d global variables\n", globals);
        dbg_csol->Output("got %d instance variables\n", instances);
        dbg_csol->Output("got %d local variables\n", locals);
        at = 12;
    }
    uint32_t entrySize = newer ? 20 : 12;
    bool ok = true;
    for (; size - at >= entrySize; at += entrySize) {
        const char* name = view.Text(view.U32(start + at));
        if (view.bad || name == nullptr) {
            dbg_csol->Output("VARI: the name of the entry at %u lies outside the container\n", at);
            return false;
        }
        int32_t id;
        uint32_t count, first;
        if (newer) {
            int32_t scope = static_cast<int32_t>(view.U32(start + at + 4));
            int32_t number = static_cast<int32_t>(view.U32(start + at + 8));
            count = view.U32(start + at + 12);
            first = view.U32(start + at + 16);
            if (number == -6) {
                id = BuiltinVariable_Find(name);
            } else {
                // A reference holds an id in its low 28 bits: a number past that is no variable's.
                if (number > kReferenceIdMask - VARIABLE_ID_FIRST_USER) {
                    dbg_csol->Output("VARI: the number %d of %s is past every variable\n", number, name);
                    return false;
                }
                if (scope == -5 || scope == -1) Variable_SetName(name, scope, number);
                id = VARIABLE_ID_FIRST_USER + number;
            }
        } else {
            count = view.U32(start + at + 4);
            first = view.U32(start + at + 8);
            id = Variable_Id(name);
        }
        if (id < 0) {
            FatalLoadError("Error on load\nUnable to find variable %s\n", name);
            ok = false;
            continue;
        }
        int bits = newer ? 28 : 29;
        uint32_t low = static_cast<uint32_t>(id) & kReferenceIdMask;
        if (!FollowChain(base, count, first, [&](uint32_t old) { return (old & 0xF0000000u) | low; },
                         [&](uint32_t old) { return SignedLow(old, bits); })) {
            dbg_csol->Output("VARI: the references of %s run outside the container\n", name);
            ok = false;
        }
    }
    return ok;
}

bool FUNC_LocalNamesFit(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    SContainerView view{context.base, g_GameDataSize};
    uint64_t start;
    if (!NewerFormat() || context.base == nullptr || !view.ChunkOffset(body, size, &start)) return true;
    // The names follow the function entries; entries that do not fit are refused by the reader itself.
    const uint32_t count = view.U32(start);
    if (count > (size - 4) / 12) return true;
    const uint32_t at = 4 + count * 12;
    return at >= size || Variable_LocalNamesFit(body + at, size - at);
}

bool FUNC_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    const uint8_t* base = context.base;
    SContainerView view{base, g_GameDataSize};
    uint64_t start;
    if (base == nullptr || !view.ChunkOffset(body, size, &start)) return false;
    bool newer = NewerFormat();
    uint32_t at = 0;
    uint32_t count = (size) / 12;
    if (newer) {
        count = view.U32(start);
        at = 4;
        if (count > (size - 4) / 12) {
            dbg_csol->Output("FUNC: %u functions do not fit in %u bytes\n", count, size);
            return false;
        }
    }
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i, at += 12) {
        const char* name = view.Text(view.U32(start + at));
        uint32_t references = view.U32(start + at + 4);
        uint32_t first = view.U32(start + at + 8);
        if (view.bad || name == nullptr) {
            dbg_csol->Output("FUNC: the name of entry %u lies outside the container\n", i);
            return false;
        }
        int32_t index = FUNCTION_ID_UNBOUND;
        if (!Function_Find(name, &index) || index < 0) {
            FatalLoadError("Error on load\nUnable to find function %s\n", name);
            ok = false;
            // Its calls still hold the chain's distances, which read as some
            // other function's index: they are bound to none.
            index = FUNCTION_ID_UNBOUND;
        }
        if (!FollowChain(base, references, first, [&](uint32_t) { return static_cast<uint32_t>(index); },
                         [](uint32_t old) { return static_cast<int64_t>(static_cast<int32_t>(old)); })) {
            dbg_csol->Output("FUNC: the references of %s run outside the container\n", name);
            ok = false;
        }
    }
    // Units bound while the objects were read copied their bytecode before these ids were written.
    Code_RereadEntryBuffers();
    if (newer && at < size) {
        if (!Variable_LoadLocalNames(body + at, size - at)) {
            dbg_csol->Output("FUNC: the local-variable names do not fit in the chunk\n");
            ok = false;
        }
    }
    return ok;
}
