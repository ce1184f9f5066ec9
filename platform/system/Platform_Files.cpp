#include "platform/system/Platform_Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

PlatformFileInfo FromStat(const struct stat& s) {
    PlatformFileInfo info;
    info.exists = true;
    info.directory = S_ISDIR(s.st_mode);
    info.regular = S_ISREG(s.st_mode);
    info.device = S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode);
    info.ownerWritable = (s.st_mode & S_IWUSR) != 0;
    info.size = static_cast<int64_t>(s.st_size);
    info.deviceId = static_cast<uint64_t>(s.st_dev);
    info.fileId = static_cast<uint64_t>(s.st_ino);
    info.modifiedNs = static_cast<int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    return info;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

}  // namespace

PlatformFileInfo Platform_FileInfo(const char* path) {
    struct stat s;
    if (path == nullptr || stat(path, &s) != 0) return {};
    return FromStat(s);
}

PlatformFileInfo Platform_OpenFileInfo(FILE* file) {
    struct stat s;
    if (file == nullptr || fstat(fileno(file), &s) != 0) return {};
    return FromStat(s);
}

bool Platform_FileReadable(const char* path) { return path != nullptr && access(path, R_OK) == 0; }

bool Platform_ListFolder(const char* folder, const std::function<void(const char* name)>& visit) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) return false;
    while (const dirent* entry = readdir(dir)) visit(entry->d_name);
    closedir(dir);
    return true;
}

bool Platform_MakeFolder(const char* path) { return path != nullptr && mkdir(path, 0777) == 0; }

bool Platform_DeleteFile(const char* path) { return path != nullptr && unlink(path) == 0; }

void Platform_DeleteTree(const char* folder) { nftw(folder, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

bool Platform_IsOwnFolder(const char* path) {
    struct stat info {};
    return path != nullptr && lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
}

std::string Platform_MakeTemporaryFolder(const std::string& pattern) {
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    return mkdtemp(text.data()) != nullptr ? std::string(text.data()) : std::string();
}

bool Platform_WriteNewFile(const char* path, const std::function<bool(const void** piece, size_t* size)>& next) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (;;) {
        const void* piece = nullptr;
        size_t length = 0;
        if (!next(&piece, &length)) {
            ok = false;
            break;
        }
        if (length == 0) break;
        const uint8_t* bytes = static_cast<const uint8_t*>(piece);
        size_t done = 0;
        while (ok && done < length) {
            const ssize_t n = write(fd, bytes + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += size_t(n);
        }
        if (!ok) break;
    }
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (!ok) unlink(path);
    return ok;
}

int Platform_ProcessId() { return static_cast<int>(getpid()); }

std::string Platform_CurrentFolder() {
    std::string buffer(PATH_MAX, '\0');
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return "";
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

std::string Platform_HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    return home != nullptr ? std::string(home) : std::string();
}
