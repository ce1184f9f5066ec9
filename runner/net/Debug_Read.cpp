#include "net/Debug_Read.h"
#include "core/RunSettings.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/Profiler.h"
#include "core/Watch_Output.h"
#include "data/Buffer_Manager.h"
#include "data/IBuffer.h"
#include "gfx/Surface_Main.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/TexturePage.h"
#include "net/Debug_Link.h"
#include "net/Debug_Values.h"
#include "net/Profiler_Main.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"
#include "vm/VM_Exec.h"
#include "vm/VM_ScriptObject.h"
#include "world/Instance_Class.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"

namespace {

constexpr int32_t kArrayRowLimit = 10;
constexpr uint32_t kPageBytes = 1024;
constexpr uint32_t kWatchStringWord = 0xC0070000u;
constexpr uint32_t kMaxWatchCode = 1u << 20;
constexpr const char* kUnableToEvaluate = "Unable to evaluate";

// The instance a watch runs as when no code is being run.
CInstance* g_WatchInstance = nullptr;

uint64_t MemoryInUse() { return static_cast<uint64_t>(MemoryManager::BytesInUse()); }

bool WriteGameState(DebugReply& r, DebugPacketReader& in) {
    DebuggerLink& l = g_DebugLink;
    const uint32_t echo = in.U32();
    const int32_t flags = in.S32();
    if (!in.ok) return false;
    g_Profiler.SetEnabled((flags & 1) != 0);
    g_FrameSleeping = (flags & 2) == 0;
    r.U32(l.paused ? 1 : 0);
    r.U32(echo);
    // No frame counted since the last reply: 0 rather than 0 / 0.
    r.S32(l.frameCount > 0 ? static_cast<int32_t>(l.frameRateSum / static_cast<float>(l.frameCount)) : 0);
    l.frameRateSum = 0;
    l.frameCount = 0;
    r.U32(static_cast<uint32_t>(MemoryInUse()));
    r.U64(0);
    Debug_WriteCapturedOutput(r);
    IBuffer profile;
    Profiler_WriteToBuffer(&profile);
    r.Raw(profile.data, static_cast<size_t>(profile.cursor));
    return true;
}

bool WriteInstances(DebugReply& r, DebugPacketReader& in) {
    const uint32_t count = in.Count(4);
    if (!in.ok) return false;
    r.U32(count);
    for (uint32_t i = 0; i < count && !r.over; ++i) {
        const int32_t id = in.S32();
        r.U32(static_cast<uint32_t>(id));
        CInstance* instance = id >= 0 ? Instance_Lookup(id) : nullptr;
        if (instance == nullptr || instance->markedDeleted) {
            r.U32(0);
            continue;
        }
        r.U32(1);
        Debug_WriteInstance(r, instance);
    }
    return true;
}

bool WriteObjects(DebugReply& r, DebugPacketReader& in) {
    const uint32_t count = in.Count(8);
    if (!in.ok) return false;
    r.U32(count);
    for (uint32_t i = 0; i < count && !r.over; ++i) {
        const uint64_t handle = in.U64();
        r.U64(handle);
        QBObjectBase* object = Debug_FindObject(handle);
        if (object == nullptr) {
            r.U32(0);
            continue;
        }
        r.U32(1);
        Debug_WriteObjectProperties(r, object);
    }
    return true;
}

// Patches the watch's code word at `at` (4 bytes inside it), keeping what `keep` masks.
bool PatchWord(std::vector<uint8_t>& code, uint64_t at, uint32_t keep, uint32_t value) {
    if (at + 4 > code.size()) return false;
    uint32_t word;
    std::memcpy(&word, code.data() + at, 4);
    word = (word & keep) | (value & ~keep);
    std::memcpy(code.data() + at, &word, 4);
    return true;
}

// The code being run, when the game is held inside code: a watch runs in its frame.
const vm::VMState* PausedCode() {
    const vm::VMState* running = vm::VM_CurrentState();
    return running != nullptr && running->buffer != nullptr ? running : nullptr;
}

// The scope a variable instruction names in itself (its reference word at
// `at`), or TARGET_SELF when the scope comes from the stack.
int32_t WatchScope(const std::vector<uint8_t>& code, uint64_t at) {
    if (at < 4 || at + 4 > code.size()) return TARGET_SELF;
    uint32_t word, ref;
    std::memcpy(&word, code.data() + at - 4, 4);
    std::memcpy(&ref, code.data() + at, 4);
    if (!(ref & (1u << 29))) return TARGET_SELF;
    return static_cast<int16_t>(word & 0xffff);
}

// The list of local names of the code the game is held in, -1 when none.
int32_t PausedLocalList() {
    const vm::VMState* paused = PausedCode();
    const char* codeName = paused != nullptr ? vm::VM_CodeName(*paused) : "";
    for (int32_t list = 0; list < Variable_LocalListCount(); ++list) {
        const char* owner = Variable_LocalListCode(list);
        if (owner != nullptr && std::strcmp(owner, codeName) == 0) return list;
    }
    return -1;
}

// The ids a watch's variable name has where the watch runs, each found once
// however many instructions name it: a built-in variable's row; else a local
// of the paused code (by its list of local names), a global or an instance
// variable by the scope the instruction names, from the scoped name lists
// (and the names given at run time) when the game has them, else from the one
// list of user names. -1 when the game has no such name: a watch adds no name
// to the game.
class WatchName {
public:
    WatchName(const std::string& name, int32_t localList) : name_(name), localList_(localList) {}
    int32_t Id(int32_t scope) {
        if (builtin_ == kUnknown) builtin_ = BuiltinVariable_Find(name_.c_str());
        if (builtin_ >= 0) return builtin_;
        int32_t& id = scope == TARGET_LOCAL ? local_ : (scope == TARGET_GLOBAL ? global_ : instance_);
        if (id == kUnknown) id = Find(scope);
        return id;
    }

private:
    static constexpr int32_t kUnknown = -2;
    int32_t Find(int32_t scope) const {
        if (scope != TARGET_LOCAL) return Variable_FindUserId(name_.c_str(), scope);
        for (int32_t k = 0; localList_ >= 0 && k < Variable_LocalListLength(localList_); ++k) {
            const char* local = Variable_LocalListName(localList_, k);
            if (local != nullptr && name_ == local) return VARIABLE_ID_FIRST_USER + k;
        }
        // A game naming by scope numbers a local by its code's list alone.
        return g_ScopedVariableNames ? -1 : Variable_FindGlobalId(name_.c_str());
    }
    const std::string& name_;
    int32_t localList_;
    int32_t builtin_ = kUnknown, local_ = kUnknown, global_ = kUnknown, instance_ = kUnknown;
};

// The names a watch's code refers to: each offset's word is given the name's
// id. The id itself: the interpreter reads the low 28 bits of a variable's
// reference word as its id, so a word given (id + 1) would name the next
// variable. A name the game does not have makes the watch unevaluable. With
// `resolve` off (the watch will not run: its request's budget is spent, or
// is spent while its names are looked up) the names are only read past.
bool ReadNameFixups(DebugPacketReader& in, std::vector<uint8_t>& code, bool variables, bool resolve,
                    int32_t localList) {
    const uint32_t names = in.Count(8);
    bool known = true;
    for (uint32_t i = 0; in.ok && i < names; ++i) {
        // Looking names up takes time too: past the budget the watch will not run.
        if (resolve && i % 256 == 255 && vm::VM_WatchBudgetSpent()) {
            resolve = false;
            known = false;
        }
        std::string name;
        if (!in.Bytes(name)) return false;
        const std::string text(name.c_str());  // the block carries its zero byte
        int32_t functionId = -1;
        if (resolve && !variables && !Function_Find(text.c_str(), &functionId)) functionId = -1;
        WatchName variable(text, localList);
        const uint32_t offsets = in.Count(4);
        if (!resolve) {
            in.at += offsets * 4;  // Count has checked that they are in the packet
            continue;
        }
        for (uint32_t k = 0; in.ok && k < offsets; ++k) {
            const uint64_t at = uint64_t(in.U32()) + 4;
            const int32_t id = variables ? variable.Id(WatchScope(code, at)) : functionId;
            known &= id >= 0;
            // An offset outside the code makes the watch fail; the packet is still read whole.
            if (!PatchWord(code, at, variables ? 0xF0000000u : 0, static_cast<uint32_t>(id))) known = false;
        }
    }
    if (!known) code.clear();
    return in.ok;
}

// Runs a watch's code in the frame of the code being run (its self, other
// and locals), or as the watch instance when no code runs. Only what reads
// may run; "Unable to evaluate" when the code is refused or raises an error.
void EvaluateWatch(std::vector<uint8_t>& code, const std::vector<std::string>& strings, TypedValue& result) {
    const bool wasEvaluating = g_ErrorWatchEvaluating;
    const bool wasFailed = g_ErrorEvaluationFailed;
    g_ErrorWatchEvaluating = true;
    g_ErrorEvaluationFailed = false;
    std::vector<const char*> table;
    for (const std::string& s : strings) table.push_back(s.c_str());
    vm::VM_SetDebugStrings(table.data(), static_cast<int32_t>(table.size()));

    const vm::VMState* paused = PausedCode();
    CInstance* self = paused != nullptr ? paused->self : nullptr;
    CInstance* other = paused != nullptr ? paused->other : nullptr;
    if (self == nullptr) {
        if (g_WatchInstance == nullptr) g_WatchInstance = new CInstance(0, 0, 0, -1, false);
        self = g_WatchInstance;
        if (other == nullptr) other = g_WatchInstance;
    }
    const int32_t locals = paused != nullptr ? static_cast<int32_t>(vm::VM_LocalCount(*paused)) : 0;
    bool ran = false;
    TypedValue_Free(result);
    if (!code.empty()) {
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), locals, 0);
        ran = buffer.Prepare() &&
              vm::VM_ExecWatch(&buffer, self, other, paused != nullptr ? paused->locals : nullptr, &result);
    }
    if (!ran || g_ErrorEvaluationFailed) {
        dbg_csol->Output("Debugger: watch not evaluated: %s\n",
                         code.empty() ? "its code names what the game does not have" : vm::VM_LastError().c_str());
        TypedValue_Free(result);
        TypedValue_SetString(result, kUnableToEvaluate);
    }
    vm::VM_SetDebugStrings(nullptr, 0);
    g_ErrorWatchEvaluating = wasEvaluating;
    g_ErrorEvaluationFailed = wasFailed;
}

bool ReadWatches(DebugReply& r, DebugPacketReader& in) {
    const uint32_t count = in.Count(4);
    if (!in.ok) return false;
    r.U32(count);
    uint32_t unrun = 0;
    constexpr int32_t kNotLooked = -2;
    int32_t localList = kNotLooked;  // looked up once, for the first watch that runs
    for (uint32_t i = 0; i < count && !r.over; ++i) {
        const uint32_t id = in.U32();
        std::string text;
        in.Bytes(text);
        const uint32_t length = in.U32();
        if (!in.ok || length > in.Left() || length > kMaxWatchCode) return false;
        std::vector<uint8_t> code(in.data + in.at, in.data + in.at + length);
        in.at += length;
        // A watch past the budget is not run: its names need not be looked up.
        const bool run = !vm::VM_WatchBudgetSpent();
        if (run && localList == kNotLooked) localList = PausedLocalList();
        if (!ReadNameFixups(in, code, true, run, localList) || !ReadNameFixups(in, code, false, run, localList))
            return false;
        const uint32_t stringCount = in.Count(4);
        std::vector<std::string> strings(stringCount);
        for (std::string& s : strings) {
            if (!in.Bytes(s)) return false;
            s = std::string(s.c_str());
        }
        const uint32_t marks = in.Count(4);
        for (uint32_t k = 0; in.ok && k < marks; ++k) {
            const uint32_t at = in.U32();
            if (at < 4 || !PatchWord(code, uint64_t(at) - 4, 0, kWatchStringWord)) code.clear();
        }
        if (!in.ok) return false;
        TypedValue value = TypedValue_Undefined();
        // The request's watches share one budget: once it is spent the rest are answered unrun.
        if (!run || vm::VM_WatchBudgetSpent()) {
            ++unrun;
            TypedValue_SetString(value, kUnableToEvaluate);
        } else {
            EvaluateWatch(code, strings, value);
            // Copying the answer into the reply is work of the request too: a text past what is
            // left of its bytes is not copied.
            if (value.Kind() == VALUE_STRING && !Watch_TakeBytes(Watch_ValueBytes(value))) {
                dbg_csol->Output("Debugger: watch not answered: its text of %llu bytes is more than the %llu bytes "
                                 "its request's watches may still make\n",
                                 static_cast<unsigned long long>(Watch_ValueBytes(value)),
                                 static_cast<unsigned long long>(Watch_BytesLeft()));
                TypedValue_SetString(value, kUnableToEvaluate);
            }
        }
        r.U32(id);
        Debug_WriteValue(r, value);
        TypedValue_Free(value);
    }
    if (unrun > 0)
        dbg_csol->Output("Debugger: %u watches not evaluated: past the budget their request's watches share\n", unrun);
    return true;
}

bool WritePausedState(DebugReply& r, DebugPacketReader& in) {
    const int32_t flags = in.S32();
    if (!in.ok) return false;
    const bool paused = g_DebugLink.paused;
    r.U32(paused ? 1 : 0);
    if (!paused) {
        Debug_WriteVMState(r, flags);
        return true;
    }
    r.U32(static_cast<uint32_t>(MemoryInUse()));
    r.U64(0);
    Debug_WriteCurrentCode(r, flags);
    return true;
}

bool WriteArrays(DebugReply& r, DebugPacketReader& in) {
    const uint32_t count = in.Count(12);
    if (!in.ok) return false;
    r.U32(count);
    for (uint32_t i = 0; i < count && !r.over; ++i) {
        const uint64_t handle = in.U64();
        const int32_t first = in.S32();
        r.U64(handle);
        RefArray* array = Debug_FindArray(handle);
        const int32_t rows = array != nullptr ? array->rowCount : 0;
        r.U32(static_cast<uint32_t>(rows));
        int32_t start = 0, sent = 0;
        if (first < 0) {
            sent = rows <= kArrayRowLimit ? rows : 0;
        } else {
            start = first;
            const int64_t left = int64_t(rows) - first;
            sent = static_cast<int32_t>(left < 0 ? 0 : (left > kArrayRowLimit ? kArrayRowLimit : left));
        }
        r.U32(static_cast<uint32_t>(start));
        r.U32(static_cast<uint32_t>(sent));
        for (int32_t row = start; row < start + sent; ++row) {
            const RefArrayRow& line = array->rows[row];
            const int32_t length = line.items != nullptr ? line.length : 0;
            r.U32(static_cast<uint32_t>(length));
            for (int32_t k = 0; k < length; ++k) Debug_WriteValue(r, line.items[k]);
        }
    }
    return true;
}

bool WriteDataStructures(DebugReply& r, DebugPacketReader& in) {
    const uint32_t count = in.Count(12);
    if (!in.ok) return false;
    r.U32(count);
    for (uint32_t i = 0; i < count && !r.over; ++i) {
        const uint32_t kind = in.U32();
        const int32_t index = in.S32();
        const int32_t start = in.S32();
        r.U32(kind);
        r.U32(static_cast<uint32_t>(index));
        r.U32(static_cast<uint32_t>(start < 0 ? 0 : start));
        if (!Debug_WriteItems(r, kind, index, start)) r.U32(DEBUG_NOT_FOUND);
    }
    return true;
}

// The buffer a page request names (nullptr when none may be read).
IBuffer* PageBuffer(int32_t index, const IBuffer* own) {
    IBuffer* buffer = GetBufferFromIndex(index);
    return buffer == nullptr || buffer == own || buffer->data == nullptr ? nullptr : buffer;
}

uint32_t PageBufferSize(const IBuffer* buffer) { return buffer->size > 0 ? static_cast<uint32_t>(buffer->size) : 0; }

// A page's offset: page × 1024, or the last page's start past the end.
uint64_t PageOffset(uint32_t size, uint32_t page) {
    const uint64_t offset = uint64_t(page) * kPageBytes;
    return offset < size ? offset : (size > 0 ? (uint64_t(size) - 1) / kPageBytes * kPageBytes : 0);
}

uint64_t PageLength(uint32_t size, uint64_t offset) { return size - offset < kPageBytes ? size - offset : kPageBytes; }

// The bytes one buffer-page request adds to the reply.
uint64_t PageReplySize(int32_t index, uint32_t page, const IBuffer* own) {
    const IBuffer* buffer = PageBuffer(index, own);
    if (buffer == nullptr) return 8;
    const uint32_t size = PageBufferSize(buffer);
    return 28 + PageLength(size, PageOffset(size, page));
}

bool WriteBufferPages(DebugReply& r, DebugPacketReader& in, const IBuffer* own) {
    const uint32_t count = in.Count(8);
    if (!in.ok) return false;
    // Measured first: a request past the reply's limit is refused before any page is copied.
    DebugPacketReader ahead = in;
    uint64_t needed = 4;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t index = ahead.S32();
        needed += PageReplySize(index, ahead.U32(), own);
    }
    if (!r.Fits(needed)) return true;
    r.U32(count);
    for (uint32_t i = 0; i < count && !r.over; ++i) {
        const int32_t index = in.S32();
        const uint32_t page = in.U32();
        r.U32(static_cast<uint32_t>(index));
        IBuffer* buffer = PageBuffer(index, own);
        if (buffer == nullptr) {
            r.U32(DEBUG_NOT_FOUND);
            continue;
        }
        const uint32_t size = PageBufferSize(buffer);
        r.U32(size);
        r.U32(static_cast<uint32_t>(buffer->type));
        r.U32(static_cast<uint32_t>(buffer->alignment));
        r.U32(static_cast<uint32_t>(buffer->cursor));
        const uint64_t offset = PageOffset(size, page);
        const uint64_t length = PageLength(size, offset);
        r.U32(static_cast<uint32_t>(offset));
        r.U32(static_cast<uint32_t>(length));
        r.Raw(buffer->data + offset, static_cast<size_t>(length));
    }
    return true;
}

bool SetDataStructureValue(DebugReply& r, DebugPacketReader& in) {
    const uint32_t kind = in.U32();
    const int32_t index = in.S32();
    const int32_t position = in.S32();
    const int32_t row = in.S32();
    const uint32_t valueKind = in.U32();
    TypedValue value = TypedValue_Undefined();
    if (valueKind == 1) {
        std::string text;
        if (!in.Bytes(text)) return false;
        TypedValue_SetString(value, text.c_str());
    } else {
        value = TypedValue_FromReal(in.F64());
    }
    if (!in.ok) {
        TypedValue_Free(value);
        return false;
    }
    r.U32(Debug_SetItem(kind, index, position, row, value) ? 1 : 0);
    TypedValue_Free(value);
    return true;
}

// The texture a pixel request names (kind 1 a texture page, else a
// surface), with its page, surface and size; nullptr when there is none.
GPUTexture* PixelSource(int32_t id, uint32_t kind, int32_t& page, int32_t& surface, int32_t& w, int32_t& h) {
    page = surface = -1;
    w = h = 0;
    if (kind == 1) {
        page = id;
    } else if (SurfaceRecord* record = Surface_Get(id)) {
        page = record->texture;
        surface = id;
    }
    GPUTexture* texture = page >= 0 && TexturePage_Exists(page) ? TexturePage_GetTexture(page) : nullptr;
    if (texture == nullptr) return nullptr;
    // The texture's size as its size word keeps it (each side less one).
    w = static_cast<int32_t>(texture->sizeWord & 0x1FFFu) + 1;
    h = static_cast<int32_t>((texture->sizeWord >> 13) & 0x1FFFu) + 1;
    return texture;
}

bool WritePixels(DebugReply& r, DebugPacketReader& in) {
    const uint32_t count = in.Count(8);
    if (!in.ok) return false;
    // Measured first: a request past the reply's limit is refused before any
    // pixel is read back. An entry whose pixels the request's budget no
    // longer holds is answered as one with no pixels (-1), in the order the
    // entries come: the read-back is one piece of work that cannot be stopped.
    // Off the game's thread (a dialog holds it, and its wait serves nothing) the graphics device
    // cannot be reached: every entry is answered as one with no pixels.
    const bool deviceHere = !Debug_OnServiceThread();
    DebugPacketReader ahead = in;
    uint64_t needed = 4;
    uint64_t left = Debug_PixelsLeft();
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = ahead.S32();
        int32_t page, surface, w, h;
        const bool found = PixelSource(id, ahead.U32(), page, surface, w, h) != nullptr && deviceHere;
        const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
        const bool read = found && bytes <= left;
        if (read) left -= bytes;
        needed += read ? 20 + bytes : 4;
    }
    if (!r.Fits(needed)) return true;
    r.U32(count);
    uint32_t unread = 0;
    for (uint32_t i = 0; i < count && !r.over; ++i) {
        const int32_t id = in.S32();
        const uint32_t kind = in.U32();
        int32_t page = -1, surface = -1, w = 0, h = 0;
        GPUTexture* texture = deviceHere ? PixelSource(id, kind, page, surface, w, h) : nullptr;
        const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
        if (texture != nullptr && !Debug_SpendPixels(bytes)) {
            ++unread;
            texture = nullptr;
        }
        uint8_t* pixels = texture != nullptr && w > 0 && h > 0 ? GPUTexture_ReadPixels(texture, 0, 0, w, h) : nullptr;
        if (pixels == nullptr) {
            r.S32(-1);
            continue;
        }
        r.S32(page);
        r.S32(surface);
        r.U32(static_cast<uint32_t>(w));
        r.U32(static_cast<uint32_t>(h));
        r.U32(static_cast<uint32_t>(bytes));
        r.Raw(pixels, static_cast<size_t>(bytes));
        MemoryManager::Free(pixels);
    }
    if (!deviceHere && count > 0)
        dbg_csol->Output("Debugger: no pixels are read back while a dialog holds the game\n");
    if (unread > 0)
        dbg_csol->Output("Debugger: %u textures not read back: past the %llu bytes of pixels one request may read\n",
                         unread, static_cast<unsigned long long>(g_DebugLink.requestBudget.pixelBytes));
    return true;
}

}  // namespace

bool Debug_IsReadCommand(uint32_t command) {
    switch (command) {
        case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: return true;
        default: return false;
    }
}

bool Debug_ReadCommand(uint32_t command, DebugReply& r, DebugPacketReader& in) {
    switch (command) {
        case 1: return WriteGameState(r, in);
        case 7: return WriteInstances(r, in);
        case 8: return WriteObjects(r, in);
        case 10: return ReadWatches(r, in);
        case 11: return WritePausedState(r, in);
        case 12: return WriteArrays(r, in);
        case 13: return WriteDataStructures(r, in);
        case 16: return WriteBufferPages(r, in, nullptr);
        case 17: return SetDataStructureValue(r, in);
        case 18: return WritePixels(r, in);
        default:
            dbg_csol->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
            return true;
    }
}

void Debug_FreeWatchInstance() {
    // A watch may have kept its self in a value (script-object mode).
    Instance_Free(g_WatchInstance);
    g_WatchInstance = nullptr;
}
