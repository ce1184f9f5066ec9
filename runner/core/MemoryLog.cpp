#include "core/MemoryLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Common_Hash.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"

namespace {

constexpr size_t kBufferSize = 1048576;
constexpr size_t kScratchSize = 16384;
// More frames than a record holds (its payload is at most the scratch block) are cut with the
// scratch block's message.
constexpr int32_t kMaxFrames = 4096;
// One record's frames and their name ids: records are made one at a time, under the lock.
CodeFrame g_Frames[kMaxFrames];
int32_t g_FrameIds[kMaxFrames];

struct Log {
    char* buffer;
    size_t used;
    char* fileName;
    size_t capacity;
};
Log* g_Log = nullptr;
bool g_LogInitDone = false;
bool g_InLog = false;  // keeps the log's own allocations out of the log
// Set once the process's end has written the log out: what would come after is not kept.
bool g_Ended = false;
// Heap kept back for the last write: an end for want of memory may find none left for the file's
// own buffers, and the log it ends with is the one the user needs.
void* g_EndReserve = nullptr;
constexpr size_t kEndReserveSize = 65536;

unsigned char g_Scratch[kScratchSize];
size_t g_ScratchUsed = 0;

// Tag text -> id: open addressing with Robin Hood displacement.
struct NameSlot {
    char* text;
    int32_t id;
    uint32_t hash;  // 0: empty
};
NameSlot* g_Names = nullptr;
uint32_t g_NameCapacity = 0;
uint32_t g_NameCount = 0;
uint32_t g_NameLimit = 0;
int32_t g_NextId = 0;

uint32_t NameHash(const char* text) {
    uint32_t h = MurmurHash3_String(text) & 0x7fffffffu;
    return h == 0 ? 1 : h;  // 0 marks an empty slot
}

uint32_t Distance(uint32_t slot, uint32_t hash) { return (slot - (hash & (g_NameCapacity - 1))) & (g_NameCapacity - 1); }

void PlaceName(NameSlot entry) {
    const uint32_t mask = g_NameCapacity - 1;
    uint32_t slot = entry.hash & mask;
    uint32_t dist = 0;
    for (;;) {
        NameSlot& s = g_Names[slot];
        if (s.hash == 0) {
            s = entry;
            return;
        }
        uint32_t resident = Distance(slot, s.hash);
        if (resident < dist) {
            std::swap(s, entry);
            dist = resident;
        }
        slot = (slot + 1) & mask;
        ++dist;
    }
}

void GrowNames() {
    NameSlot* old = g_Names;
    uint32_t oldCapacity = g_NameCapacity;
    g_NameCapacity = oldCapacity == 0 ? 8 : oldCapacity * 2;
    g_NameLimit = static_cast<uint32_t>(g_NameCapacity * 0.8);
    g_Names = static_cast<NameSlot*>(MEMORY_ALLOC_CLEAR(g_NameCapacity * sizeof(NameSlot)));
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].hash != 0) PlaceName(old[i]);
    }
    MemoryManager::Free(old);
}

int32_t FindName(const char* text, uint32_t hash) {
    if (g_NameCapacity == 0) return -1;
    const uint32_t mask = g_NameCapacity - 1;
    uint32_t slot = hash & mask;
    for (uint32_t dist = 0;; ++dist, slot = (slot + 1) & mask) {
        const NameSlot& s = g_Names[slot];
        if (s.hash == 0 || Distance(slot, s.hash) < dist) return -1;
        // Two texts may share a hash: the text decides.
        if (s.hash == hash && std::strcmp(s.text, text) == 0) return s.id;
    }
}

void AppendRecord(const char tag[4], const void* payload, size_t length) {
    if (g_Ended) return;
    const size_t total = 8 + length;
    if (g_Log->used + total >= g_Log->capacity) MemoryLog_Flush();
    char* at = g_Log->buffer + g_Log->used;
    std::memcpy(at, tag, 4);
    uint32_t len32 = static_cast<uint32_t>(length);
    unsigned char len[4] = {static_cast<unsigned char>(len32), static_cast<unsigned char>(len32 >> 8),
                            static_cast<unsigned char>(len32 >> 16), static_cast<unsigned char>(len32 >> 24)};
    std::memcpy(at + 4, len, 4);
    std::memcpy(at + 8, payload, length);
    g_Log->used += total;
}

// The id of a tag text, writing its "NAME" record when the log meets it first.
int32_t NameId(const char* text) {
    uint32_t hash = NameHash(text);
    int32_t id = FindName(text, hash);
    if (id >= 0) return id;
    if (g_NameCapacity == 0 || g_NameCount > g_NameLimit) GrowNames();
    ++g_NameCount;
    size_t len = std::strlen(text);
    char* copy = static_cast<char*>(MEMORY_ALLOC(len + 1));
    std::memcpy(copy, text, len + 1);
    id = g_NextId++;
    PlaceName(NameSlot{copy, id, hash});
    AppendRecord("NAME", text, len);
    return id;
}

void ScratchBegin() { g_ScratchUsed = 0; }

bool ScratchPut(const void* data, size_t length) {
    if (g_ScratchUsed + length > kScratchSize) {
        dbg_csol->Output("block too big (> 16384 bytes)\n");
        return false;
    }
    std::memcpy(g_Scratch + g_ScratchUsed, data, length);
    g_ScratchUsed += length;
    return true;
}

void PutU32(uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    ScratchPut(b, 4);
}

void PutAddress(const void* block) {
    auto a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block));
    PutU32(static_cast<uint32_t>(a >> 32));
    PutU32(static_cast<uint32_t>(a));
}

void WriteLittle32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) g_Scratch[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The process's arguments, each whole as it was given.
std::vector<std::string> ProcessArguments() {
    std::string line;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) line.append(buf, n);
        std::fclose(f);
    }
    std::vector<std::string> arguments;
    for (size_t at = 0; at < line.size();) {
        const size_t end = line.find('\0', at);
        arguments.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return arguments;
}

// The frames of the running code, innermost first, at most `most`: the interpreter's while it runs
// (the records its runs keep in the chain name the built-in they call, which is the tag, not code),
// then those of compiled code outside its outermost run.
int32_t RunningFrames(CodeFrame* frames, int32_t most) {
    int32_t count = 0;
    const StackTraceRecord* outside = g_StackTraceHead;
    if (g_BuiltinRun != nullptr) {
        if (g_CoreSeam.bytecode != nullptr) count = g_CoreSeam.bytecode->RunningFrames(frames, most);
        const BuiltinRunRecord* outermost = g_BuiltinRun;
        while (outermost->outerRun != nullptr) outermost = outermost->outerRun;
        outside = outermost->record.previous;
    }
    for (const StackTraceRecord* r = outside; r != nullptr && count < most; r = r->previous)
        if (r->name != nullptr) frames[count++] = CodeFrame{r->name, r->line};
    return count;
}

void FlushAtExit() {
    if (!g_Ended) MemoryManager::FlushLog();
}

}  // namespace

void MemoryLog_Init() {
    if (g_LogInitDone) return;
    g_LogInitDone = true;
    // The file is the argument after "-memlog", whole (a folder with a blank in its name included).
    const std::vector<std::string> arguments = ProcessArguments();
    const auto option = std::find(arguments.begin(), arguments.end(), "-memlog");
    if (option == arguments.end() || option + 1 == arguments.end()) return;
    std::string name = option[1];
    if (name.size() > 2047) name.resize(2047);
    if (name.empty()) return;
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return;  // the log never fails the program
    std::fclose(f);
    auto* buffer = static_cast<char*>(std::malloc(kBufferSize));
    if (buffer == nullptr) return;
    g_EndReserve = std::malloc(kEndReserveSize);
    g_InLog = true;
    auto* log = static_cast<Log*>(MEMORY_ALLOC_CLEAR(sizeof(Log)));
    log->fileName = static_cast<char*>(MEMORY_ALLOC(name.size() + 1));
    std::memcpy(log->fileName, name.c_str(), name.size() + 1);
    log->buffer = buffer;
    log->capacity = kBufferSize;
    g_InLog = false;
    g_Log = log;
    // What the buffer still holds at exit is written out, so a short run
    // leaves a complete log (the runner ends through std::quick_exit, Process_Exit).
    std::atexit(FlushAtExit);
    std::at_quick_exit(FlushAtExit);
}

bool MemoryLog_Active() { return g_Log != nullptr; }

void MemoryLog_Alloc(const void* block, size_t size) {
    if (g_Log == nullptr || g_InLog) return;
    g_InLog = true;
    int32_t tag = -1;
    int32_t frameCount = 0;
    if (g_MemoryTagThread) {
        const char* builtin = Builtin_CurrentName();
        const char* name = builtin != nullptr ? builtin : MemoryManager::CurrentTag();
        if (name != nullptr) tag = NameId(name);
        frameCount = RunningFrames(g_Frames, kMaxFrames);
        // Every code name is introduced before the record that uses it.
        for (int32_t i = 0; i < frameCount; ++i) g_FrameIds[i] = NameId(g_Frames[i].name);
    }
    ScratchBegin();
    PutAddress(block);
    auto size64 = static_cast<uint64_t>(size);
    PutU32(static_cast<uint32_t>(size64));
    PutU32(static_cast<uint32_t>(size64 >> 32));
    PutU32(static_cast<uint32_t>(tag));
    size_t countAt = g_ScratchUsed;
    PutU32(0);
    uint32_t written = 0;
    for (int32_t i = 0; i < frameCount; ++i) {
        if (g_ScratchUsed + 8 > kScratchSize) {
            dbg_csol->Output("block too big (> 16384 bytes)\n");
            break;
        }
        PutU32(static_cast<uint32_t>(g_FrameIds[i]));
        PutU32(static_cast<uint32_t>(g_Frames[i].line));
        ++written;
    }
    WriteLittle32(countAt, written);
    AppendRecord("ALLC", g_Scratch, g_ScratchUsed);
    g_InLog = false;
}

void MemoryLog_Free(const void* block) {
    if (g_Log == nullptr || g_InLog) return;
    g_InLog = true;
    ScratchBegin();
    PutAddress(block);
    AppendRecord("FREE", g_Scratch, g_ScratchUsed);
    g_InLog = false;
}

void MemoryLog_Event(const char* text) {
    if (g_Log == nullptr) return;
    g_InLog = true;
    AppendRecord("EVNT", text, std::strlen(text));
    g_InLog = false;
}

void MemoryLog_Flush() {
    if (g_Log == nullptr || g_Ended || g_Log->used == 0) return;
    if (FILE* f = std::fopen(g_Log->fileName, "ab")) {
        std::fwrite(g_Log->buffer, 1, g_Log->used, f);
        std::fclose(f);
    }
    g_Log->used = 0;
}

void MemoryLog_End() {
    std::free(g_EndReserve);
    g_EndReserve = nullptr;
    MemoryLog_Flush();
    g_Ended = true;
}
