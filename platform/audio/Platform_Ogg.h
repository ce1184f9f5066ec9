// An Ogg Vorbis decoder over the Vorbis libraries: a file on disk or bytes in
// memory, decoded to signed 16-bit little-endian samples (channels interleaved).
// One decoder serves one stream at a time and is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class OggDecoder {
public:
    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // 0 when open; else the decoder's error number, or kFileError when the
    // file cannot be opened for reading. A stream whose first packet does not
    // decode (a damaged setup header) is refused here: the library must not
    // be asked again once it failed to make its decoder.
    static constexpr int kFileError = -1000;
    int OpenFile(const char* path);
    // The bytes must stay unchanged until Close; every read stays inside them.
    int OpenMemory(const uint8_t* data, size_t size);
    void Close();
    bool IsOpen() const { return open_; }

    int32_t Rate() const;
    int32_t Channels() const;
    // Samples per channel of the whole stream; negative on error.
    int64_t TotalSamples();
    // Up to `bytes` bytes of samples: the count read, 0 at the end, negative on error.
    long Read(char* out, int bytes);
    // 0 or the decoder's error number. After a read or seek failed, every
    // later read and seek answers that error without going to the library,
    // which would divide by zero in its half-made decoder.
    int RawSeek(int64_t byteOffset);
    int TimeSeekMs(int64_t ms);
    int PcmSeek(int64_t sample);
    int64_t PcmTell();

    struct State;  // the decoder library's state and the memory read position

private:
    // Decodes the first packet and goes back to the start: 0, or the error.
    int Prime();
    // Remembers a failure of the library (a hole in the data is no failure).
    int Keep(int answer);

    State* state_;
    bool open_ = false;
    int failure_ = 0;
};
