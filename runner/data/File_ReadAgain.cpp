/*
 * Keeps a table of memory ranges whose pages were given back to the system and can be filled again
 * from a file. Dropping records a range with the file's identity, ensuring reads back the ranges
 * that overlap what is about to be used, and forgetting removes entries before their block is
 * freed. One mutex guards the table in all three.
 */
#include "data/File_ReadAgain.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/Console.h"
#include "platform/system/Platform_Files.h"
#include "platform/system/Platform_Heap.h"

namespace {

struct DroppedRange {
    uint8_t* start = nullptr;
    size_t size = 0;
    std::string path;
    uint64_t offset = 0;
    PlatformFileInfo file;  // the file when the bytes were dropped
    bool dropped = true;    // false once read again (or found gone: zeros then)
};

std::mutex g_DroppedLock;
std::vector<DroppedRange> g_Dropped;

bool SameFile(const PlatformFileInfo& a, const PlatformFileInfo& b) {
    return a.exists && b.exists && a.regular && b.regular && a.size == b.size && a.deviceId == b.deviceId &&
           a.fileId == b.fileId && a.modifiedNs == b.modifiedNs;
}

// The range's bytes from its file; false (and zeros) when the file is not the one they came from.
bool ReadRangeAgain(DroppedRange& range) {
    bool ok = false;
    if (std::FILE* file = std::fopen(range.path.c_str(), "rb")) {
        // The identity comes from the open handle, not the path, so the file compared is the one
        // read even if the path is replaced meanwhile.
        ok = SameFile(Platform_OpenFileInfo(file), range.file) &&
             std::fseek(file, static_cast<long>(range.offset), SEEK_SET) == 0 &&
             std::fread(range.start, 1, range.size, file) == range.size;
        std::fclose(file);
    }
    if (!ok) {
        std::memset(range.start, 0, range.size);
        dbg_csol->Output("The game data %s changed or went away since it was loaded: %zu bytes of it cannot be read "
                         "again\n",
                         range.path.c_str(), range.size);
    }
    range.dropped = false;
    return ok;
}

bool Overlap(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize) { return a < b + bSize && b < a + aSize; }

}  // namespace

void FileBytes_Drop(uint8_t* bytes, size_t size, const char* path, uint64_t offset) {
    if (bytes == nullptr || size == 0 || path == nullptr) return;
    const PlatformFileInfo file = Platform_FileInfo(path);
    // The offset is checked first so the subtraction cannot wrap: in a file of 100 bytes, 20 bytes
    // at 90 are refused, as only 10 remain.
    if (!file.regular || offset > uint64_t(file.size) || uint64_t(file.size) - offset < size) return;
    std::lock_guard<std::mutex> hold(g_DroppedLock);
    // An entry stays after its bytes are read back, so they are not dropped again until forgotten.
    for (const DroppedRange& range : g_Dropped)
        if (Overlap(range.start, range.size, bytes, size)) return;
    g_Dropped.push_back(DroppedRange{bytes, size, path, offset, file, true});
    Platform_DiscardPages(bytes, size);
}

bool FileBytes_Ensure(const void* bytes, size_t size) {
    const auto* at = static_cast<const uint8_t*>(bytes);
    std::lock_guard<std::mutex> hold(g_DroppedLock);
    // Below, the read stands before the && so that one failed range does not stop the others from
    // being read.
    bool ok = true;
    for (DroppedRange& range : g_Dropped)
        if (range.dropped && Overlap(range.start, range.size, at, size)) ok = ReadRangeAgain(range) && ok;
    return ok;
}

void FileBytes_Forget(const void* block, size_t size) {
    const auto* at = static_cast<const uint8_t*>(block);
    std::lock_guard<std::mutex> hold(g_DroppedLock);
    // An entry left behind could make a later block at the same address be overwritten with file
    // bytes.
    std::erase_if(g_Dropped, [&](const DroppedRange& range) { return Overlap(range.start, range.size, at, size); });
}
