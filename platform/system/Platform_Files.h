// The host's file system where the standard library has no call for it:
// file kinds and permissions, folder listings, a file written whole and made
// durable, temporary folders and the user's home.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct PlatformFileInfo {
    bool exists = false;
    bool directory = false;
    bool regular = false;
    bool device = false;          // a character or block device
    bool ownerWritable = false;
    int64_t size = 0;
    // Which file it is and when it last changed: a file written since, or another file put in its
    // place, differs in one of these. The modification time is whatever a program set it to (a copy
    // that keeps times puts the old one back); the change time is the system's own, set at every
    // write or change of the file and never put back by a program.
    uint64_t deviceId = 0, fileId = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
};

// What the path names (links followed); exists is false when it names nothing.
PlatformFileInfo Platform_FileInfo(const char* path);
// The same for a file already open: no window between the check and the read.
PlatformFileInfo Platform_OpenFileInfo(FILE* file);
// The same for an open descriptor.
PlatformFileInfo Platform_DescriptorInfo(int fd);
bool Platform_FileReadable(const char* path);

// Calls visit with each entry name of the folder ("." and ".." included, as
// the listing gives them); false when the folder cannot be listed.
bool Platform_ListFolder(const char* folder, const std::function<void(const char* name)>& visit);

bool Platform_MakeFolder(const char* path);
// Removes a file (never a folder).
bool Platform_DeleteFile(const char* path);
// Removes a folder and all it holds, depth first, never following links out of it.
void Platform_DeleteTree(const char* folder);
// True for a folder (not a link to one) that belongs to this process's user
// and that no one else may enter, read or write (no group or other bits).
bool Platform_IsOwnPrivateFolder(const char* path);
// The whole of a regular file of at most most bytes into *text, opened without
// following a link or waiting (a FIFO is refused, never opened for a writer);
// false for anything else.
bool Platform_ReadSmallFile(const char* path, size_t most, std::string* text);
// A new folder named from the pattern, whose last six characters are XXXXXX;
// "" when none could be made.
std::string Platform_MakeTemporaryFolder(const std::string& pattern);

// Whether a whole-file write may put a new file in place of what the path names
// (links not followed): true when nothing is there or something other than a
// regular file; for a regular file, only when its owner may write it and so
// may this process, as writing it in place would need. A file made private
// or read-only by its owner is never replaced behind their back.
bool Platform_MayReplaceFile(const char* path);

// What a whole-file write left where it wrote.
struct PlatformWriteOutcome {
    // The write failed while the file itself was being written in place: it
    // holds part of the new bytes and no longer all of the old ones. False
    // after a success, and after a failure that left what stood there (or
    // the absence of a file) as it was.
    bool partlyWritten = false;
    // Why the write failed (an errno value such as ENOSPC); 0 after a
    // success or when no call said why.
    int error = 0;
};

// Writes a file whole below a folder. root is taken as given (links followed)
// and made when missing; the folders of relative below it are entered, or made
// (0777 less the umask), without following links, so a link planted inside
// the tree never leads the write out of it. The bytes that next() hands out
// (until it gives an empty piece) go to a new temporary file beside the target,
// "NAME.tmpWRITER_N" (WRITER: Platform_IdentityText of this process), which is flushed to the disk and renamed over the target: a
// link, a FIFO or another file of that name is replaced, never opened, and an
// interrupted write leaves the old file whole. A regular file replaced hands
// its permission bits (and, where this process may give them, its owner and
// group) to the new one; one that Platform_MayReplaceFile refuses is left as
// it is and the write fails. False (nothing replaced, the temporary file
// removed) then, and when a folder is a link or cannot be made, or when next(),
// a write or the flush fails.
// A piece whose bytes are null stands for that many zero bytes, which the file
// system may keep as a hole. When no temporary file can be made beside the
// target (a folder this process may not write into, a name too long for the
// suffix), the bytes are written into the target itself, as a plain write
// would: a regular file that may be replaced is written over and cut to the
// new length, a missing one is made. Anything else standing there is left and
// the write fails. Written in place, a file is first given the disk room for
// length bytes (the whole new length, when the caller knows it; -1 when not),
// so that a full disk fails the write before any old byte is written over
// (the room of the whole length: the file keeps no holes then). Where the file system cannot set room aside, its free space is asked
// instead; a write that then fails (or one of unknown length, or a failing
// device) may leave part of the new bytes in the file, and *outcome says so.
bool Platform_WriteFileUnder(const char* root, const char* relative,
                             const std::function<bool(const void** piece, size_t* size)>& next,
                             int64_t length = -1, PlatformWriteOutcome* outcome = nullptr);

// A regular file read piece by piece for a copy, in the shape that
// Platform_WriteFileUnder takes: its bytes in pieces of at most a MiB, and the
// stretches the file system keeps as holes, and pieces that read as zeros, as
// null pieces of their size, so that a sparse file is copied without reading
// or writing its holes. Opened without waiting (a FIFO is never opened for a
// writer); anything but a regular file is not open. The size is the one at the
// open: a file that shrinks meanwhile fails the copy.
class PlatformFileSource {
public:
    explicit PlatformFileSource(const char* path);
    ~PlatformFileSource();
    PlatformFileSource(const PlatformFileSource&) = delete;
    PlatformFileSource& operator=(const PlatformFileSource&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The size at the open: the length a copy of it will have.
    int64_t Size() const { return info_.size; }
    // The next piece (size 0 after the last); false when a read fails.
    bool Next(const void** piece, size_t* size);

private:
    int fd_ = -1;
    PlatformFileInfo info_;
    int64_t position_ = 0;
    int64_t dataEnd_ = 0;  // where the stretch of data that holds position_ ends
    std::vector<uint8_t> buffer_;
};

int Platform_ProcessId();
std::string Platform_CurrentFolder();
// $HOME, else the account's home folder; "" when neither is known.
std::string Platform_HomeFolder();
