#include "data/Zip_Unzip.h"

#include <zip.h>

#include <climits>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "data/File_Builtins.h"

namespace {

constexpr size_t kPathSize = 1024;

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

// Reads a whole entry, checking that it holds exactly its announced size
// (libzip checks the CRC when the end is reached). False for a damaged entry.
bool ReadEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, std::vector<uint8_t>& out) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) return false;
    out.resize(size_t(size) + 1);
    zip_uint64_t got = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, out.data() + got, out.size() - got);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        got += zip_uint64_t(n);
        if (got > size) {
            ok = false;
            break;
        }
    }
    zip_fclose(file);
    out.resize(size_t(got));
    return ok && got == size;
}

}  // namespace

int32_t Zip_Unzip(const char* archiveName, const char* folder) {
    int error = 0;
    zip_t* archive = archiveName ? zip_open(archiveName, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        dbg_csol->Output("Unable to open %s for decompression\n", archiveName ? archiveName : "");
        return 0;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<uint8_t> bytes;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            dbg_csol->Output("UNZIP: Failed to write compressed file entry :%d\n", int(i));
            continue;
        }
        if (!EntryStaysInside(stat.name)) {
            dbg_csol->Output("UNZIP: refusing entry that leads outside its folder: %s\n", stat.name);
            continue;
        }
        if (!(stat.valid & ZIP_STAT_SIZE) || stat.size == 0) continue;
        if (stat.size > zip_uint64_t(INT32_MAX - 1) || !ReadEntry(archive, zip_uint64_t(i), stat.size, bytes)) {
            dbg_csol->Output("UNZIP: Failed to write compressed file entry :%s\n", stat.name);
            continue;
        }
        const std::string target = std::string(folder ? folder : "") + "/" + stat.name;
        if (!SaveFile_WriteFile(target.c_str(), bytes.data(), bytes.size()))
            dbg_csol->Output("UNZIP: Failed to write compressed file entry :%s\n", stat.name);
    }
    zip_discard(archive);
    return count > INT32_MAX ? INT32_MAX : int32_t(count);
}

void F_zip_unzip(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    FileBuiltin_SetReal(result, 0.0);
    const char* name = QBGetString(args, 0);
    const char* folder = QBGetString(args, 1);
    if (!name || !folder) return;
    char archive[kPathSize];
    char target[kPathSize];
    if (SaveFile_Exists(name)) SaveFile_MapPath(archive, sizeof archive, name);
    else if (BundleFile_Exists(name)) BundleFile_MapPath(archive, sizeof archive, name);
    else SaveFile_MapPath(archive, sizeof archive, name);
    if (!SaveFile_MapPath(target, sizeof target, folder)) return;
    FileBuiltin_SetReal(result, double(Zip_Unzip(archive, target)));
}
