/*
 * Keeps ten scores with their names and moves them to and from a small binary file. HighscoreLoad
 * passes the file's bytes to HighscoreDecode, which replaces the whole table or none of it;
 * HighscoreSave writes what HighscoreEncode builds. Two flags steer a save: the changed flag,
 * raised by an insertion, and the unreadable flag, set at the load. The table owns its name
 * strings, so an entry's old name is released before a new one is copied in.
 */
#include "world/Run_Score.h"

#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Number_Checked.h"
#include "data/File_Area.h"

HighscoreEntry g_Highscores[HIGHSCORE_ENTRIES];
bool g_HighscoreChanged = false;
int32_t g_HighscoreLastInserted = -1;
HighscoreDisplay g_HighscoreDisplay;

namespace {

constexpr const char* kFileName = "hiscore.dat";
constexpr uint32_t kMaxNameLength = 256;
// Owned copy of the name set for empty entries; while it is null, EmptyName falls back to its
// built-in text.
char* g_EmptyName = nullptr;
// The file was there at the load but could not be read: the table in memory
// does not hold what it holds, so it is never written over.
bool g_HighscoreFileUnreadable = false;

char* Copy(const char* text, size_t length) {
    char* copy = static_cast<char*>(MEMORY_ALLOC(length + 1));
    if (length > 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Leaves the name null, so an entry can be released twice in a row, as when HighscoreClear follows
// HighscoreFree.
void Release(HighscoreEntry& entry) {
    if (entry.name != nullptr) MemoryManager::Free(entry.name);
    entry.name = nullptr;
}

const char* EmptyName() { return g_EmptyName != nullptr ? g_EmptyName : "<nobody>"; }

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

void HighscoreInit() { HighscoreClear(); }

void HighscoreClear() {
    for (HighscoreEntry& entry : g_Highscores) {
        Release(entry);
        // Every entry gets its own copy, because Release frees the names one by one.
        entry.name = Copy(EmptyName(), std::strlen(EmptyName()));
        entry.value = 0;
    }
}

// Entries already in the table keep the copy they have; the new name shows up at the next
// HighscoreClear.
void Highscore_SetEmptyName(const char* name) {
    if (g_EmptyName != nullptr) MemoryManager::Free(g_EmptyName);
    g_EmptyName = name != nullptr ? Copy(name, std::strlen(name)) : nullptr;
}

void HighscoreInsert(const char* name, int32_t value) {
    // Equal scores count as better, so a newcomer goes below older ties: 30 inserted into 50, 30,
    // 30, 0 lands at p = 3. A score that beats no entry is dropped, as 0 is in a freshly cleared
    // table.
    int32_t p = 0;
    while (p < HIGHSCORE_ENTRIES && g_Highscores[p].value >= value) ++p;
    if (p == HIGHSCORE_ENTRIES) return;
    g_HighscoreLastInserted = p;
    // The last entry falls off the table, so its name must be freed before the shift overwrites
    // the pointer.
    Release(g_Highscores[HIGHSCORE_ENTRIES - 1]);
    // Moves name pointers without copying them. Slot p then shares its old name with p + 1, which
    // is why it is overwritten below and not released.
    for (int32_t i = HIGHSCORE_ENTRIES - 1; i > p; --i) g_Highscores[i] = g_Highscores[i - 1];
    g_Highscores[p].name = name != nullptr ? Copy(name, std::strlen(name)) : nullptr;
    g_Highscores[p].value = value;
    g_HighscoreChanged = true;
}

void Highscore_Set(int32_t entry, const char* name, int32_t value) {
    if (entry < 1 || entry > HIGHSCORE_ENTRIES) return;
    HighscoreEntry& e = g_Highscores[entry - 1];
    Release(e);
    // A null name is stored as an owned empty string here, while HighscoreInsert keeps it null;
    // both are encoded with length 0.
    e.name = Copy(name != nullptr ? name : "", name != nullptr ? std::strlen(name) : 0);
    e.value = value;
}

int32_t Highscore_Value(int32_t entry) {
    return entry >= 1 && entry <= HIGHSCORE_ENTRIES ? g_Highscores[entry - 1].value : 0;
}

const char* Highscore_Name(int32_t entry) {
    return entry >= 1 && entry <= HIGHSCORE_ENTRIES ? g_Highscores[entry - 1].name : nullptr;
}

std::vector<uint8_t> HighscoreEncode() {
    std::vector<uint8_t> out = {'H', 'I', 'S', 'C'};
    PutU32(out, 0);
    for (const HighscoreEntry& entry : g_Highscores) {
        uint32_t length = entry.name != nullptr ? static_cast<uint32_t>(std::strlen(entry.name)) : 0;
        // The unpadded length is stored, and the reader works out the padding itself: "Bob" is
        // written as 3, three letters and one filler byte.
        PutU32(out, length);
        if (length > 0) {
            out.insert(out.end(), entry.name, entry.name + length);
            while (length % 4 != 0) {
                out.push_back(0xF0);
                ++length;
            }
        }
        PutU32(out, static_cast<uint32_t>(entry.value));
    }
    // The total counts the 8 header bytes too. Ten entries named "<nobody>" give 8 + 10 * (4 + 8 +
    // 4) = 168.
    uint32_t total = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + 4, &total, 4);
    g_HighscoreChanged = false;
    return out;
}

bool HighscoreDecode(const uint8_t* data, size_t size) {
    g_HighscoreChanged = false;
    if (data == nullptr || size < 8 || std::memcmp(data, "HISC", 4) != 0) return false;
    const size_t total = GetU32(data + 4);
    // Bytes after the stated total are tolerated and ignored; a total larger than the data is
    // refused.
    if (total > size || total < 8) return false;
    // Read into a scratch table; the real one changes only when every entry
    // lies inside the stated size.
    HighscoreEntry read[HIGHSCORE_ENTRIES];
    size_t at = 8;
    bool ok = true;
    for (int32_t i = 0; i < HIGHSCORE_ENTRIES && ok; ++i) {
        if (total - at < 4) {
            ok = false;
            break;
        }
        uint32_t length = GetU32(data + at);
        at += 4;
        // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
        const size_t padded = (static_cast<size_t>(length) + 3) & ~static_cast<size_t>(3);
        // The length limit is tested first, so padded + 4 is at most 260 in the second test, which
        // also covers the value after the name.
        if (length > kMaxNameLength || total - at < padded + 4) {
            ok = false;
            break;
        }
        if (length > 0) read[i].name = Copy(reinterpret_cast<const char*>(data + at), length);
        at += padded;
        read[i].value = static_cast<int32_t>(GetU32(data + at));
        at += 4;
    }
    // On success the scratch names change owner and are not copied; on failure they are freed
    // here, since HighscoreEntry has no destructor to do it.
    for (int32_t i = 0; i < HIGHSCORE_ENTRIES; ++i) {
        if (ok) {
            Release(g_Highscores[i]);
            g_Highscores[i] = read[i];
        } else {
            Release(read[i]);
        }
    }
    return ok;
}

void HighscoreLoad() {
    int32_t size = 0;
    FileRead found = FileRead::Missing;
    uint8_t* bytes = SaveFile_ReadFile(kFileName, &size, &found);
    // Set anew at each load, so a later load that succeeds or finds no file allows saving again.
    g_HighscoreFileUnreadable = found == FileRead::Unreadable;
    if (bytes == nullptr) return;
    if (!HighscoreDecode(bytes, static_cast<size_t>(size)))
        dbg_csol->Output("WARNING: %s is damaged or not a high-score table: ignored\n", kFileName);
    MemoryManager::Free(bytes);
}

void HighscoreSave() {
    if (!g_HighscoreChanged) return;
    if (g_HighscoreFileUnreadable) {
        dbg_csol->Output("WARNING: %s could not be read, so it is not written over\n", kFileName);
        return;
    }
    // Encoding clears the changed flag before the write is tried, so the failure branch has to
    // raise it again.
    std::vector<uint8_t> bytes = HighscoreEncode();
    if (!SaveFile_WriteFile(kFileName, bytes.data(), bytes.size())) {
        dbg_csol->Output("WARNING: unable to write %s\n", kFileName);
        g_HighscoreChanged = true;  // still to be written: a later save tries again
    }
}

void Highscore_SetStrings(const char* caption, const char* nobody, const char* closeHint) {
    g_HighscoreDisplay.caption = caption != nullptr ? caption : "";
    // A null here becomes an empty name, not a return to "<nobody>"; only a null passed straight
    // to Highscore_SetEmptyName does that.
    Highscore_SetEmptyName(nobody != nullptr ? nobody : "");
    g_HighscoreDisplay.closeHint = closeHint != nullptr ? closeHint : "";
}

HighscoreLayout Highscore_Layout(float x1, float y1, float x2, float y2) {
    HighscoreLayout layout{};
    layout.nameX = x1;
    layout.valueRight = x2;
    // Integer division drops the remainder: a box 205 high gives rows 20 apart.
    const int32_t step = Real_ToInteger<int32_t>(y2 - y1) / HIGHSCORE_ENTRIES;
    float y = y1;
    for (int32_t i = 0; i < HIGHSCORE_ENTRIES; ++i) {
        const HighscoreEntry& entry = g_Highscores[i];
        HighscoreRow& row = layout.rows[i];
        row.y = y;
        // Points into the table, so a layout must be used before the entry is changed or released.
        row.name = entry.name != nullptr ? entry.name : "";
        // The longest value, -2147483648, takes 12 bytes with its terminator and fits the 16.
        std::snprintf(row.value, sizeof row.value, "%d", entry.value);
        y += static_cast<float>(step);
    }
    return layout;
}

void HighscoreFree() {
    g_HighscoreDisplay = HighscoreDisplay{};
    for (HighscoreEntry& entry : g_Highscores) {
        Release(entry);
        entry.value = 0;
    }
    Highscore_SetEmptyName(nullptr);
    g_HighscoreChanged = false;
    g_HighscoreFileUnreadable = false;
}
