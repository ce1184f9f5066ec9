/*
 * Keeps a list of achievement requests, mirrors it in a cache file and sends the entries to the
 * service one at a time. Achievement_Init comes first, and Achievement_LoadCache reads the file
 * only into an empty queue. Achievement_ProcessQueue takes one step of the state machine per call:
 * it sends the front entry, then stays in Sent until Achievement_SetAnswer stores an outcome,
 * which a later call acts on. Success removes the entry, while failure moves it to the back and
 * starts a wait.
 */
#include "services/Achievement_Queue.h"

#include <cstring>
#include <list>

#include "core/MemoryManager.h"
#include "core/Mutex.h"
#include "data/File_Area.h"

IAchievementService* g_AchievementService = nullptr;

namespace {

struct AchievementQueueData {
    std::list<AchievementRequest> entries;
    // Means something only while inFlight is true. A list is used so that this iterator stays good
    // when other entries are appended.
    std::list<AchievementRequest>::iterator current;
    bool inFlight = false;
    AchievementQueueState state = AchievementQueueState::Idle;
    int32_t wait = 0;
    bool available = false;
};

AchievementQueueData g_Queue;
Mutex* g_AchievementLock = nullptr;
// The cache file was there but could not be read: what it holds is not in the
// queue, so it is neither written over nor deleted.
bool g_AchievementCacheUnreadable = false;

// The local player's id: the prefix of the cache file's name.
const char* PlayerId() { return "player"; }

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The caller must have checked that four bytes can be read. Each byte is widened before its shift,
// so the top one does not reach a sign bit.
uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool QueueAppend(int32_t kind, const char* name, uint32_t value) {
    if (static_cast<int32_t>(g_Queue.entries.size()) > ACHIEVEMENT_QUEUE_LIMIT) return false;
    g_Queue.entries.push_back({kind, name != nullptr ? name : "", value});
    return true;
}

void RemoveCurrent() {
    // After Achievement_Clear the iterator points at nothing, but the flag is down, so an answer
    // that comes late removes no entry.
    if (!g_Queue.inFlight) return;
    g_Queue.entries.erase(g_Queue.current);
    g_Queue.inFlight = false;
    Achievement_SaveCache();
}

}  // namespace

void Achievement_Init() {
    // Made once and kept, so a second call only empties the queue.
    if (g_AchievementLock == nullptr) g_AchievementLock = new Mutex("comsachievementcache");
    Achievement_Clear();
}

// Empties the memory side only: the cache file stays and available keeps its value. Lowering the
// unreadable flag allows saving again.
void Achievement_Clear() {
    g_AchievementCacheUnreadable = false;
    g_Queue.entries.clear();
    g_Queue.inFlight = false;
    g_Queue.state = AchievementQueueState::Idle;
    g_Queue.wait = 0;
}

void Achievement_Queue(int32_t kind, const char* name, uint32_t value) {
    if (QueueAppend(kind, name, value)) Achievement_SaveCache();
}

void Achievement_SetAvailable(bool available) { g_Queue.available = available; }
bool Achievement_IsAvailable() { return g_Queue.available; }

std::string Achievement_CacheName() {
    const char* player = PlayerId();
    if (player == nullptr || player[0] == '\0') return "";
    return std::string(player) + "achievementcache.dat";
}

void Achievement_SaveCache() {
    const std::string name = Achievement_CacheName();
    if (name.empty() || g_AchievementCacheUnreadable) return;
    // Nothing queued: the file goes, so that entries confirmed since the last
    // save do not come back at the next start.
    if (g_Queue.entries.empty()) {
        if (SaveFile_Exists(name.c_str())) SaveFile_Delete(name.c_str());
        return;
    }
    std::vector<uint8_t> bytes;
    // An entry takes 9 bytes plus its name, so "win" takes 12: kind, name, a zero, value. Names
    // come in as C strings and hold no zero of their own, which lets the zero mark their end.
    for (const AchievementRequest& e : g_Queue.entries) {
        PutLE32(bytes, static_cast<uint32_t>(e.kind));
        bytes.insert(bytes.end(), e.name.begin(), e.name.end());
        bytes.push_back(0);
        PutLE32(bytes, e.value);
    }
    SaveFile_WriteFile(name.c_str(), bytes.data(), bytes.size());
}

bool Achievement_LoadCache() {
    if (!g_Queue.entries.empty()) return false;
    const std::string name = Achievement_CacheName();
    if (name.empty()) return false;
    int32_t size = 0;
    FileRead found = FileRead::Missing;
    uint8_t* bytes = SaveFile_ReadFile(name.c_str(), &size, &found);
    // Set before the null test below, so the flag is kept even when no bytes came back, and later
    // saves leave the file alone.
    g_AchievementCacheUnreadable = found == FileRead::Unreadable;
    if (bytes == nullptr) return false;
    const bool any = Achievement_ReadCache(bytes, size > 0 ? static_cast<size_t>(size) : 0);
    MemoryManager::Free(bytes);
    // When no entry was taken, no save follows; with an empty queue a save would delete the file.
    if (any) Achievement_SaveCache();
    return false;
}

bool Achievement_ReadCache(const uint8_t* bytes, size_t total) {
    // The entries are appended in file order and the file is written once at
    // the end: the same file as rewriting it after each entry. An entry cut
    // short (no zero after its name, or fewer than four value bytes) ends the
    // reading; nothing past the block is read.
    size_t pos = 0;
    bool any = false;
    while (pos + 4 <= total) {
        const int32_t kind = static_cast<int32_t>(GetLE32(bytes + pos));
        const uint8_t* nameStart = bytes + pos + 4;
        // The search covers only the bytes left after the kind. With none left it finds nothing
        // and the loop ends.
        const void* zero = std::memchr(nameStart, 0, total - pos - 4);
        if (zero == nullptr) break;
        const size_t length = static_cast<const uint8_t*>(zero) - nameStart;
        // Checks the value's four bytes: "win" at pos 0 needs 0 + 9 + 3 = 12, so a block of 11
        // stops here although the zero was found.
        if (pos + 9 + length > total) break;
        const uint32_t value = GetLE32(nameStart + length + 1);
        const std::string entryName(reinterpret_cast<const char*>(nameStart), length);
        // The append stands on the left so that it runs for each entry; with any first, the short
        // circuit would skip it after the first success.
        any = QueueAppend(kind, entryName.c_str(), value) || any;
        pos += 9 + length;
    }
    return any;
}

void Achievement_ProcessQueue() {
    // While the service is unavailable or the queue is empty nothing moves, and the wait does not
    // count down either.
    if (!g_Queue.available || g_Queue.entries.empty()) return;
    if (g_AchievementLock != nullptr) g_AchievementLock->Lock();
    switch (g_Queue.state) {
        case AchievementQueueState::Idle: {
            g_Queue.current = g_Queue.entries.begin();
            g_Queue.inFlight = true;
            g_Queue.state = AchievementQueueState::Sent;
            const AchievementRequest& e = *g_Queue.current;
            if (e.kind == 1) {
                if (g_AchievementService != nullptr)
                    g_AchievementService->Send(e.kind, e.name.c_str(), static_cast<int32_t>(e.value));
            } else if (e.kind == 2 || e.kind == 3) {
                float f;
                // For these kinds value holds the bits of a float, so they are copied and not
                // converted: 0x3F800000 becomes 1.0.
                std::memcpy(&f, &e.value, sizeof f);
                if (g_AchievementService != nullptr) g_AchievementService->SendQuery(e.kind, e.name.c_str(), f);
            } else {
                // An entry of another kind is dropped, also from the file. The reference e is dead
                // after this call.
                RemoveCurrent();
                g_Queue.wait = ACHIEVEMENT_RETRY_STEPS;
                g_Queue.state = AchievementQueueState::Waiting;
            }
            break;
        }
        case AchievementQueueState::Sent:
            break;
        case AchievementQueueState::Succeeded:
            RemoveCurrent();
            g_Queue.state = AchievementQueueState::Idle;
            break;
        case AchievementQueueState::Failed:
            g_Queue.wait = ACHIEVEMENT_RETRY_STEPS;
            g_Queue.state = AchievementQueueState::Waiting;
            if (g_Queue.inFlight) {
                // Moves the node without copying it: A B C becomes B C A when A fails, so one bad
                // entry does not hold up the others.
                g_Queue.entries.splice(g_Queue.entries.end(), g_Queue.entries, g_Queue.current);
                g_Queue.inFlight = false;
                Achievement_SaveCache();
            }
            break;
        case AchievementQueueState::Waiting:
            if (g_Queue.wait > 0) --g_Queue.wait;
            // Tested in the same call that counts down, so a wait of N takes N calls, and the call
            // after them sends.
            if (g_Queue.wait == 0) g_Queue.state = AchievementQueueState::Idle;
            break;
    }
    if (g_AchievementLock != nullptr) g_AchievementLock->Unlock();
}

// Only records the answer; the list and the file change in the next Achievement_ProcessQueue call
// that gets past its first test.
void Achievement_SetAnswer(AchievementQueueState answer) {
    if (g_AchievementLock != nullptr) g_AchievementLock->Lock();
    g_Queue.state = answer;
    if (g_AchievementLock != nullptr) g_AchievementLock->Unlock();
}

std::vector<AchievementRequest> Achievement_Entries() { return {g_Queue.entries.begin(), g_Queue.entries.end()}; }
AchievementQueueState Achievement_State() { return g_Queue.state; }
int32_t Achievement_Wait() { return g_Queue.wait; }
