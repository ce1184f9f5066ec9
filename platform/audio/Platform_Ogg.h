// An Ogg Vorbis decoder over the index of its bytes (platform/audio/Platform_OggIndex.h): a file on
// disk or bytes in memory, decoded to signed 16-bit little-endian samples (channels interleaved), as
// the Vorbis file library's reading gives them. The pages are read where the index has them, in
// large blocks, handed to the Ogg library's stream layer and their packets to the Vorbis codec: no
// library ever searches the bytes. One decoder serves one stream at a time and is used by one thread
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "platform/audio/Platform_OggIndex.h"
#include "platform/system/Platform_Files.h"

// A file opened once by its name for reading: indexed through this handle and then given to a
// decoder, so the bytes decoded are those indexed even when another file is put in its place in
// between (a rename over the path, an unlink, a hard link, a change of its times or its mode change
// nothing the handle reads). Its identity at the open says whether an earlier weighing was of this
// same file. Opened without waiting: anything but a regular file (a FIFO, which would wait for a
// writer, a device, a folder) is not opened.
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
    // Up to `count` bytes at `offset` into `out`: the number read (short at the end or on an error).
    size_t ReadAt(uint64_t offset, uint8_t* out, size_t count);
    // Its size or change time differ from those at the open (one look at the handle).
    bool LooksChanged() const;
    // Takes the other's handle and identity (the other is then closed).
    void TakeFrom(OggFile& other);
    void Close();

private:
    int fd_ = -1;
    bool notRegular_ = false;
    PlatformFileInfo info_;
};

class OggDecoder {
public:
    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // 0 when open; else the decoder's error number, kFileError when the file cannot be opened for
    // reading, or kFileChanged when a page read differs from the index (the file was written over).
    // A stream whose first packet does not decode (a damaged setup header) is refused here.
    static constexpr int kFileError = -1000;
    static constexpr int kFileChanged = -1001;
    // Bytes with no link the codec can read (the library's number for bytes that are no Vorbis stream).
    static constexpr int kNotVorbis = -132;
    // The decoder takes the file's handle once open (the OggFile is then closed) and reads the
    // pages `index` has of it; each page read is checked by its checksum and against the index.
    int OpenFile(OggFile& file, std::shared_ptr<const OggIndex> index);
    // The file's first `end` bytes, indexed here (bytes opened unweighed).
    int OpenFile(OggFile& file, uint64_t end);
    // The bytes must stay unchanged until Close; every read stays inside them.
    int OpenMemory(const uint8_t* data, size_t size, std::shared_ptr<const OggIndex> index);
    int OpenMemory(const uint8_t* data, size_t size);
    void Close();
    bool IsOpen() const { return open_; }
    // Trades streams with the other decoder (one opened elsewhere is taken over whole).
    void Swap(OggDecoder& other);
    // A page read differed from the index (the file was written over): its reads fail from then on.
    bool FileChanged() const;
    // Every page read fails from the moment `giveUp` answers true (asked before each page, on the
    // reading thread): an opening no longer wanted ends at its next page. None by default.
    void GiveUpWhen(std::function<bool()> giveUp);

    // Of the link it decodes (the first after an open).
    int32_t Rate() const;
    int32_t Channels() const;
    // Samples per channel of the whole stream, as the index counts them; negative when not open.
    int64_t TotalSamples() const;
    // Up to `bytes` bytes of samples: the count read, 0 at the end, negative on error. A hole in the
    // data (pages lost to damage) is passed over.
    long Read(char* out, int bytes);
    // 0 or the decoder's error number. After a read or seek failed, every later read and seek answers
    // that error; a position outside the stream is refused (OV_EINVAL) and changes nothing.
    // RawSeek goes to the first page at or after the byte offset.
    int RawSeek(int64_t byteOffset);
    int TimeSeekMs(int64_t ms);
    int PcmSeek(int64_t sample);
    int64_t PcmTell() const;

    struct State;  // the decoding state, the index and the bytes it reads

private:
    // Decodes the first packet and goes back to the start: 0, or the error.
    int Prime();
    // Remembers a failure (a hole in the data, or a position refused, is no failure).
    int Keep(int answer);

    State* state_;
    bool open_ = false;
    int failure_ = 0;
};
