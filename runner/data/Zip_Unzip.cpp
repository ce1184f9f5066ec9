#include "data/Zip_Unzip.h"

#include <zip.h>

#include <climits>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "data/File_Builtins.h"
#include "platform/system/Platform_Files.h"
#include "platform/dylib/Platform_Dylib.h"

namespace {

// libzip (and the compression and crypto libraries it brings) is loaded by the first archive
// opened, not with the program: a game that never unpacks one never maps it.
struct ZipLibrary {
    decltype(&zip_open) open = nullptr;
    decltype(&zip_get_num_entries) get_num_entries = nullptr;
    decltype(&zip_stat_init) stat_init = nullptr;
    decltype(&zip_stat_index) stat_index = nullptr;
    decltype(&zip_fopen_index) fopen_index = nullptr;
    decltype(&zip_fread) fread = nullptr;
    decltype(&zip_fclose) fclose = nullptr;
    decltype(&zip_discard) discard = nullptr;
};
ZipLibrary g_Zip;

// Loads libzip once; whether every entry was found (the reason goes to the console once if not).
bool LoadZip() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        char why[256] = "";
        void* library = Dylib_Load("libzip.so.4", why, sizeof why);
        if (library == nullptr) library = Dylib_Load("libzip.so", why, sizeof why);
        if (library == nullptr) {
            dbg_csol->Output("UNZIP: libzip could not be loaded: %s\n", why);
            return;
        }
        ZipLibrary z;
        auto find = [library](auto& entry, const char* name) { return Dylib_Find(library, entry, name); };
        const bool all = find(z.open, "zip_open") && find(z.get_num_entries, "zip_get_num_entries") &&
                         find(z.stat_init, "zip_stat_init") && find(z.stat_index, "zip_stat_index") &&
                         find(z.fopen_index, "zip_fopen_index") && find(z.fread, "zip_fread") &&
                         find(z.fclose, "zip_fclose") && find(z.discard, "zip_discard");
        if (!all) {
            dbg_csol->Output("UNZIP: libzip lacks an entry this runner uses\n");
            Dylib_Free(library);
            return;
        }
        g_Zip = z;
        loaded = true;
    });
    return loaded;
}

constexpr size_t kZipPathSize = 1024;

// True when the entry name stays inside its folder: not absolute, no drive,
// no ".." component (either separator).
bool EntryStaysInside(const char* name) {
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
    if (name[1] == ':') return false;
    std::string part;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (part == "..") return false;
            part.clear();
            if (*p == '\0') return true;
        } else {
            part += *p;
        }
    }
}

// Copies an entry into the save-area file `target` in pieces of bounded size
// (the announced size is the archive's word, not memory to set aside),
// checking that it holds exactly its announced size (libzip checks the CRC
// when the end is reached). The size is also the length the write sets room
// aside for, should it have to go into the file itself. An empty text when the
// entry was written; else what went wrong and what the write left there.
std::string CopyEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, const std::string& target) {
    zip_file_t* file = g_Zip.fopen_index(archive, index, 0);
    if (!file) return "the entry cannot be read; nothing was written";
    std::vector<uint8_t> piece(size_t(64) * 1024);
    zip_uint64_t got = 0;
    bool damaged = false;
    PlatformWriteOutcome outcome;
    const bool written = SaveFile_WritePieces(
        target.c_str(),
        [&](const void** bytes, size_t* length) {
            const zip_int64_t n = g_Zip.fread(file, piece.data(), piece.size());
            got += n > 0 ? zip_uint64_t(n) : 0;
            // A read that fails, or bytes past the announced size or short of it, is a damaged entry.
            damaged = n < 0 || got > size || (n == 0 && got != size);
            if (damaged) return false;
            *bytes = piece.data();
            *length = size_t(n);
            return true;
        },
        int64_t(size), &outcome);
    g_Zip.fclose(file);
    if (written) return "";
    return (damaged ? "the entry is damaged, so " : "") + SaveFile_FailureText(outcome);
}

}  // namespace

int64_t g_ZipMaxUnpackedBytes = int64_t(64) << 20;

int32_t Zip_Unzip(const char* archiveName, const char* folder) {
    int error = 0;
    zip_t* archive = archiveName && LoadZip() ? g_Zip.open(archiveName, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        dbg_csol->Output("Unable to open %s for decompression\n", archiveName ? archiveName : "");
        return 0;
    }
    const zip_int64_t count = g_Zip.get_num_entries(archive, 0);
    // An entry is read to exactly its announced size, so the sizes bound what is written.
    zip_uint64_t written = 0;
    int64_t skipped = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        g_Zip.stat_init(&stat);
        if (g_Zip.stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            dbg_csol->Output("UNZIP: Failed to write compressed file entry :%d\n", int(i));
            continue;
        }
        if (!EntryStaysInside(stat.name)) {
            dbg_csol->Output("UNZIP: refusing entry that leads outside its folder: %s\n", stat.name);
            continue;
        }
        if (!(stat.valid & ZIP_STAT_SIZE) || stat.size == 0) continue;
        if (stat.size > zip_uint64_t(g_ZipMaxUnpackedBytes) - written) {
            if (skipped++ == 0)
                dbg_csol->Output("UNZIP: %s unpacks to more than %lld bytes: %s was not written\n", archiveName,
                                 (long long)g_ZipMaxUnpackedBytes, stat.name);
            continue;
        }
        written += stat.size;
        const std::string target = std::string(folder ? folder : "") + "/" + stat.name;
        const std::string failure = stat.size > zip_uint64_t(INT32_MAX - 1)
                                        ? std::string("it is too large; nothing was written")
                                        : CopyEntry(archive, zip_uint64_t(i), stat.size, target);
        if (!failure.empty())
            dbg_csol->Output("UNZIP: Failed to write compressed file entry :%s: %s\n", stat.name, failure.c_str());
    }
    if (skipped > 1) dbg_csol->Output("UNZIP: %lld entries of %s were not written\n", (long long)skipped, archiveName);
    g_Zip.discard(archive);
    return count > INT32_MAX ? INT32_MAX : int32_t(count);
}

void F_zip_unzip(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    FileBuiltin_SetReal(result, 0.0);
    const char* name = QBGetString(args, 0);
    const char* folder = QBGetString(args, 1);
    if (!name || !folder) return;
    char archive[kZipPathSize];
    char target[kZipPathSize];
    if (SaveFile_Exists(name)) SaveFile_MapPath(archive, sizeof archive, name);
    else if (BundleFile_Exists(name)) BundleFile_MapPath(archive, sizeof archive, name);
    else SaveFile_MapPath(archive, sizeof archive, name);
    if (!SaveFile_MapPath(target, sizeof target, folder)) return;
    FileBuiltin_SetReal(result, double(Zip_Unzip(archive, target)));
}
