#include "platform/system/Platform_Files.h"

#include "platform/system/Platform_ProcessIdentity.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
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
    info.changedNs = static_cast<int64_t>(s.st_ctim.tv_sec) * 1000000000 + s.st_ctim.tv_nsec;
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

PlatformFileInfo Platform_DescriptorInfo(int fd) {
    struct stat s;
    if (fd < 0 || fstat(fd, &s) != 0) return {};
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

bool Platform_IsOwnPrivateFolder(const char* path) {
    struct stat info {};
    return path != nullptr && lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool Platform_ReadSmallFile(const char* path, size_t most, std::string* text) {
    text->clear();
    if (path == nullptr) return false;
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 && size_t(info.st_size) <= most;
    if (ok) {
        text->resize(size_t(info.st_size));
        for (size_t done = 0; ok && done < text->size();) {
            const ssize_t n = read(fd, text->data() + done, text->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += size_t(n);
        }
    }
    close(fd);
    if (!ok) text->clear();
    return ok;
}

std::string Platform_MakeTemporaryFolder(const std::string& pattern) {
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    return mkdtemp(text.data()) != nullptr ? std::string(text.data()) : std::string();
}

namespace {

// Makes a folder and those above it that are missing (links followed: the
// root of a write is the user's own choice).
bool MakeFolderPath(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
}

// The folder below dir, entered without following a link; made when missing.
int EnterFolder(int dir, const std::string& name) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int entered = openat(dir, name.c_str(), flags);
    if (entered < 0 && errno == ENOENT && (mkdirat(dir, name.c_str(), 0777) == 0 || errno == EEXIST))
        entered = openat(dir, name.c_str(), flags);
    return entered;
}

// What stands at name in dir (links not followed), when it is a regular file;
// whether it may be replaced (see Platform_MayReplaceFile).
struct ReplacedFile {
    bool regular = false;
    bool mayReplace = true;
    struct stat info {};
};

ReplacedFile LookAtTarget(int dir, const char* name) {
    ReplacedFile target;
    if (fstatat(dir, name, &target.info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(target.info.st_mode)) return target;
    target.regular = true;
    // The owner's write bit is asked first: the superuser may write any file
    // in place, yet a file its owner made read-only stays read-only.
    target.mayReplace = (target.info.st_mode & S_IWUSR) != 0 && faccessat(dir, name, W_OK, AT_EACCESS) == 0;
    return target;
}

// The new file takes the place of the old one whole: its permission bits and,
// where this process may give them, its owner and group. Set-id bits are not
// carried over to bytes this process wrote.
void TakeOverMode(int fd, const struct stat& old) {
    const uid_t owner = old.st_uid != geteuid() ? old.st_uid : uid_t(-1);
    const gid_t group = old.st_gid != getegid() ? old.st_gid : gid_t(-1);
    // Best effort: a process that may not give the owner may still give a
    // group it belongs to; failing both, the new file is this process's.
    bool given = owner == uid_t(-1) && group == gid_t(-1);
    if (!given) given = fchown(fd, owner, group) == 0;
    if (!given && owner != uid_t(-1) && group != gid_t(-1)) given = fchown(fd, uid_t(-1), group) == 0;
    // The bits after the owner: a change of owner clears set-id bits, and none are carried over anyway.
    fchmod(fd, old.st_mode & 0777);
}

// Where the bytes of a write go. A null piece stands for that many zero bytes: past what the file
// held before they are left to the file system (a hole where it keeps one), over what it held they
// are written.
struct PieceSink {
    int fd;
    int64_t heldBefore = 0;  // bytes the file held when the write began (0 for a new file)
    int64_t position = 0;
    bool touched = false;    // a byte of the file may have been written, or its length changed
    int error = 0;           // the errno of the call that failed

    bool Put(const uint8_t* bytes, size_t length) {
        for (size_t done = 0; done < length;) {
            touched = true;
            const ssize_t n = write(fd, bytes + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                return false;
            }
            done += size_t(n);
        }
        position += int64_t(length);
        return true;
    }
    bool Zeros(size_t length) {
        static const uint8_t kZeros[65536] = {};
        while (length > 0 && position < heldBefore) {
            const size_t part = std::min({length, sizeof kZeros, size_t(heldBefore - position)});
            if (!Put(kZeros, part)) return false;
            length -= part;
        }
        if (length == 0) return true;
        if (length > size_t(INT64_MAX - position)) {
            error = EFBIG;
            return false;
        }
        const int64_t to = position + int64_t(length);
        if (lseek(fd, off_t(to), SEEK_SET) != off_t(to)) {
            error = errno;
            return false;
        }
        position = to;
        return true;
    }
    // Every piece, then the file's end where the last one ends (a hole at the end counts, and a
    // file written over is cut to the new length).
    bool Write(const std::function<bool(const void** piece, size_t* size)>& next) {
        for (;;) {
            const void* piece = nullptr;
            size_t length = 0;
            if (!next(&piece, &length)) return false;
            if (length == 0) break;
            if (!(piece != nullptr ? Put(static_cast<const uint8_t*>(piece), length) : Zeros(length))) return false;
        }
        touched = true;
        if (ftruncate(fd, off_t(position)) != 0) {
            error = errno;
            return false;
        }
        return true;
    }
};

// Sets aside the disk room for the length bytes of a file about to be written in place, before
// any old byte is written over: a disk too full for them fails here, with the old file whole.
// The file system is asked itself (fallocate(2), never the C library's stand-in, which on a file
// system that cannot set room aside writes a byte into every block after reading it back through
// a descriptor opened only to write, and so fails for any file of a block or more). Where the file
// system can set no room aside, its free space is the best word there is on whether the new bytes
// fit. False, with the errno, when they do not; the file keeps its length.
bool ReserveRoom(int fd, const struct stat& before, int64_t length, int* error) {
    if (length <= 0) return true;
    int failed = 0;
    while ((failed = fallocate(fd, 0, 0, off_t(length)) == 0 ? 0 : errno) == EINTR) {
    }
    if (failed == 0) return true;
    if (failed != EOPNOTSUPP && failed != ENOSYS && failed != EINVAL) {
        // A reservation that failed part way may have made the file longer.
        struct stat now {};
        if (fstat(fd, &now) == 0 && now.st_size != before.st_size) (void)ftruncate(fd, before.st_size);
        *error = failed;
        return false;
    }
    struct statvfs disk {};
    if (fstatvfs(fd, &disk) != 0 || disk.f_frsize == 0) return true;
    const int64_t more = length - int64_t(before.st_blocks) * 512;  // what the file does not hold yet
    if (more <= 0) return true;
    // The blocks the new bytes take, and those of the block map that finds them (one block of four-byte
    // numbers per so many blocks, on a file system that keeps such maps), a few more for its upper levels.
    const uint64_t blocks = (uint64_t(more) + disk.f_frsize - 1) / disk.f_frsize;
    const uint64_t mapBlocks = disk.f_frsize >= 4 ? blocks / (disk.f_frsize / 4) + 2 : 0;
    if (blocks + mapBlocks <= uint64_t(disk.f_bavail)) return true;
    *error = ENOSPC;
    return false;
}

// The bytes go into the target itself, as a plain write of the file would: for when no temporary
// file can be made beside it (a folder this process may not write into, a name too long to take
// the temporary suffix). Only a regular file that may be replaced, and the very one looked at, is
// written over; a missing one is made. The room for the new length is set aside first, so that a
// full disk fails before the first old byte goes; the old bytes are written over, not cut away
// first, so a write that fails later takes no more of them than it reached.
bool WriteInPlace(int dir, const std::string& name, const ReplacedFile& target, int64_t length,
                  const std::function<bool(const void** piece, size_t* size)>& next, PlatformWriteOutcome* outcome) {
    const bool made = !target.regular;
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (made ? O_CREAT | O_EXCL : 0);
    const int fd = openat(dir, name.c_str(), flags, 0666);
    if (fd < 0) {
        outcome->error = errno;
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok && !made) ok = info.st_dev == target.info.st_dev && info.st_ino == target.info.st_ino;
    if (ok) ok = ReserveRoom(fd, info, length, &outcome->error);
    if (ok) {
        PieceSink sink{fd, made ? 0 : int64_t(info.st_size)};
        ok = sink.Write(next);
        if (!ok) outcome->error = sink.error;
        // The room set aside has made the file longer; a write given up before its first byte
        // leaves the old length too.
        if (!ok && !sink.touched && ftruncate(fd, info.st_size) != 0) sink.touched = true;
        if (ok && fsync(fd) != 0) {
            outcome->error = errno;
            ok = false;
        }
        outcome->partlyWritten = !ok && !made && sink.touched;
    }
    if (close(fd) != 0 && ok) {
        outcome->error = errno;
        outcome->partlyWritten = !made;
        ok = false;
    }
    if (!ok && made) unlinkat(dir, name.c_str(), 0);
    return ok;
}

}  // namespace

bool Platform_WriteFileUnder(const char* root, const char* relative,
                             const std::function<bool(const void** piece, size_t* size)>& next, int64_t length,
                             PlatformWriteOutcome* outcome) {
    PlatformWriteOutcome unused;
    if (outcome == nullptr) outcome = &unused;
    *outcome = {};
    if (root == nullptr || root[0] == '\0' || relative == nullptr) return false;
    std::vector<std::string> parts;
    for (const char* p = relative; *p != '\0';) {
        const char* end = std::strchr(p, '/');
        const std::string part(p, end != nullptr ? size_t(end - p) : std::strlen(p));
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        p = end != nullptr ? end + 1 : p + part.size();
    }
    if (parts.empty() || !MakeFolderPath(root)) return false;
    int dir = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
        const int below = EnterFolder(dir, parts[i]);
        close(dir);
        dir = below;
    }
    if (dir < 0) return false;
    const std::string& name = parts.back();
    const ReplacedFile target = LookAtTarget(dir, name.c_str());
    if (!target.mayReplace) {
        close(dir);
        errno = outcome->error = EACCES;
        return false;
    }

    // A name of this process's that no other file has; one left by an earlier
    // process of the same number is stepped over. It names the process whole
    // (not by its id alone, which another PID namespace sharing the folder
    // reuses), so that a later sweep deletes it only once the writer has
    // certainly ended.
    static std::atomic<unsigned> counter{0};
    const std::string writer = Platform_IdentityText(Platform_SelfIdentity());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        temp = name + ".tmp" + writer + "_" + std::to_string(counter++);
        fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    // No temporary file: the bytes go into the file itself when it is a regular one or when nothing
    // is there, rather than the write being lost; anything else standing there stays.
    struct stat other {};
    if (fd < 0 && (target.regular || (fstatat(dir, name.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT))) {
        const bool ok = WriteInPlace(dir, name, target, length, next, outcome);
        if (ok) fsync(dir);
        close(dir);
        return ok;
    }
    bool ok = fd >= 0;
    if (!ok) outcome->error = errno;
    if (ok) {
        if (target.regular) TakeOverMode(fd, target.info);
        PieceSink sink{fd};
        ok = sink.Write(next);
        if (!ok) outcome->error = sink.error;
        if (ok && fsync(fd) != 0) ok = false, outcome->error = errno;
        if (close(fd) != 0 && ok) ok = false, outcome->error = errno;
        if (ok && renameat(dir, temp.c_str(), dir, name.c_str()) != 0) ok = false, outcome->error = errno;
        if (!ok) unlinkat(dir, temp.c_str(), 0);
        // The new name itself survives a crash only once the folder is flushed too.
        if (ok) fsync(dir);
    }
    close(dir);
    return ok;
}

PlatformFileSource::PlatformFileSource(const char* path) {
    if (path == nullptr || path[0] == '\0') return;
    fd_ = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat s {};
    if (fstat(fd_, &s) != 0 || !S_ISREG(s.st_mode)) {
        close(fd_);
        fd_ = -1;
        return;
    }
    info_ = FromStat(s);
}

PlatformFileSource::~PlatformFileSource() {
    if (fd_ >= 0) close(fd_);
}

bool PlatformFileSource::Next(const void** piece, size_t* size) {
    *piece = nullptr;
    *size = 0;
    if (fd_ < 0) return false;
    const int64_t end = info_.size;
    if (position_ >= end) return true;
    if (position_ >= dataEnd_) {
        // The next stretch of data, and the hole before it. A file system that keeps no holes
        // answers all of the file as data.
        off_t data = lseek(fd_, off_t(position_), SEEK_DATA);
        if (data < 0) data = errno == ENXIO ? off_t(end) : off_t(position_);
        if (int64_t(data) > position_) {
            *size = size_t(std::min<int64_t>(data, end) - position_);
            position_ += int64_t(*size);
            return true;
        }
        const off_t hole = lseek(fd_, off_t(position_), SEEK_HOLE);
        dataEnd_ = hole > off_t(position_) ? std::min<int64_t>(hole, end) : end;
    }
    constexpr size_t kPiece = size_t(1) << 20;
    if (buffer_.size() < kPiece) buffer_.resize(kPiece);
    const size_t want = size_t(std::min<int64_t>(int64_t(kPiece), dataEnd_ - position_));
    ssize_t n;
    do n = pread(fd_, buffer_.data(), want, off_t(position_));
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;  // a read error, or the file grew shorter
    position_ += n;
    *size = size_t(n);
    const bool zeros = buffer_[0] == 0 && std::memcmp(buffer_.data(), buffer_.data() + 1, size_t(n) - 1) == 0;
    if (!zeros) *piece = buffer_.data();
    return true;
}

bool Platform_MayReplaceFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return true;
    return LookAtTarget(AT_FDCWD, path).mayReplace;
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
