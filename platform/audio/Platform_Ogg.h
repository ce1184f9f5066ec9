// An Ogg Vorbis decoder over the Vorbis libraries: a file on disk or bytes in
// memory, decoded to signed 16-bit little-endian samples (channels interleaved).
// One decoder serves one stream at a time and is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "platform/audio/Platform_OggPageMap.h"
#include "platform/system/Platform_Files.h"

// A file opened once by its name for reading: weighed through this handle and
// then given to a decoder, so the bytes decoded are those weighed even when
// another file is put in its place in between. Its identity at the open says
// whether an earlier weighing was of this same file. Opened without waiting:
// anything but a regular file (a FIFO, which would wait for a writer, a
// device, a folder) is not opened.
//
// A file written in place after its open (the same handle, other bytes) is
// not the one weighed: once its size or change time differ from those at the
// open, every read answers an error, so that a weighing, the library's opening
// and its playing end on it, whatever the bytes now say.
class OggFile {
public:
    explicit OggFile(const char* path);
    ~OggFile();
    OggFile(const OggFile&) = delete;
    OggFile& operator=(const OggFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Something other than a regular file is at the path (the reason it is not open).
    bool NotRegular() const { return notRegular_; }
    // Which file it is, its size and when it last changed, taken from the open handle.
    const PlatformFileInfo& Info() const { return info_; }
    // Up to `count` bytes at `offset` into `out`: the number read (0 at the end, or 0 with errno set
    // on an error, as the decoding library's read callback answers).
    size_t ReadAt(uint64_t offset, uint8_t* out, size_t count);
    // The file was changed under the handle since the open: every read since failed.
    bool Changed() const { return changed_; }
    // Takes the other's handle, identity and change record (the other is then closed).
    void TakeFrom(OggFile& other);
    void Close();

private:
    int fd_ = -1;
    bool notRegular_ = false;
    bool changed_ = false;
    PlatformFileInfo info_;
};

class OggDecoder {
public:
    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // 0 when open; else the decoder's error number, kFileError when the
    // file cannot be opened for reading, or kFileChanged when it was changed
    // under its handle while the library opened it. A stream whose first packet does not
    // decode (a damaged setup header) is refused here: the library must not
    // be asked again once it failed to make its decoder.
    static constexpr int kFileError = -1000;
    static constexpr int kFileChanged = -1001;
    // The decoder takes the file's handle once open (the OggFile is then
    // closed; every read of the library goes through OggFile::ReadAt); the library is shown `view` of the file (its pages, one after
    // another: platform/audio/Platform_OggPageMap.h): its reads, seeks and
    // searches from the end are in the view, and it never reads a byte the
    // view leaves out. No view shows it nothing.
    int OpenFile(OggFile& file, std::shared_ptr<const OggPageMap> view);
    // The file as if it ended at `end`, every byte before shown as it is.
    int OpenFile(OggFile& file, uint64_t end);
    // The bytes must stay unchanged until Close; every read stays inside them.
    int OpenMemory(const uint8_t* data, size_t size, std::shared_ptr<const OggPageMap> view);
    // Every one of the bytes shown as it is.
    int OpenMemory(const uint8_t* data, size_t size);
    void Close();
    bool IsOpen() const { return open_; }
    // Trades streams with the other decoder (one opened elsewhere is taken over whole).
    void Swap(OggDecoder& other);
    // The file it reads was changed under its handle (OggFile::Changed): its reads fail from then on.
    bool FileChanged() const;
    // Every read of the library fails from the moment `giveUp` answers true (asked before each read,
    // on the reading thread): an opening no longer wanted ends at its next read. None by default.
    // The library's opening of a chain that fails part way loses what it made of the links read so
    // far (libvorbisfile 1.3.7 frees none of them: some 13 KB a link of one small book, more for an
    // encoder's), so it is given up only where ending at once is worth that.
    void GiveUpWhen(std::function<bool()> giveUp);

    int32_t Rate() const;
    int32_t Channels() const;
    // Samples per channel of the whole stream; negative on error.
    int64_t TotalSamples();
    // Up to `bytes` bytes of samples: the count read, 0 at the end, negative
    // on error. A hole in the data (pages lost to damage) is passed over.
    long Read(char* out, int bytes);
    // 0 or the decoder's error number. After a read or seek failed, every
    // later read and seek answers that error without going to the library,
    // which would divide by zero in its half-made decoder.
    int RawSeek(int64_t byteOffset);
    int TimeSeekMs(int64_t ms);
    int PcmSeek(int64_t sample);
    int64_t PcmTell();

    struct State;  // the decoder library's state, the view it is shown and its read position

private:
    // Decodes the first packet and goes back to the start: 0, or the error.
    int Prime();
    // Remembers a failure of the library (a hole in the data is no failure).
    int Keep(int answer);

    State* state_;
    bool open_ = false;
    int failure_ = 0;
};
