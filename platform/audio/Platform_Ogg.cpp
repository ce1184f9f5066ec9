#include "platform/audio/Platform_Ogg.h"

#include <vorbis/vorbisfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

struct OggDecoder::State {
    OggVorbis_File file;
    // What the library is shown of the bytes, where in it it reads, and the run of the view it read last.
    std::shared_ptr<const OggPageMap> view;
    uint64_t at = 0;
    size_t run = 0;
    // Bytes in memory.
    const uint8_t* data = nullptr;
    size_t size = 0;
    // A file: its handle (every read goes through it).
    OggFile source{nullptr};
    std::function<bool()> giveUp;  // see OggDecoder::GiveUpWhen
};

namespace {

// The library's reads: whole items of the view from where it reads (it always asks for single bytes).
// A reading given up answers an error.
template <typename ReadView>
size_t ViewRead(OggDecoder::State* s, void* out, size_t size, size_t count, ReadView readView) {
    if (s->giveUp && s->giveUp()) {
        errno = ECANCELED;
        return 0;
    }
    if (size == 0 || s->at >= s->view->size) return 0;
    const uint64_t left = s->view->size - s->at;
    const size_t wanted = count > left / size ? size_t(left / size) : count;
    if (wanted == 0) return 0;
    const size_t got = readView(static_cast<uint8_t*>(out), wanted * size) / size;
    s->at += uint64_t(got) * size;
    return got;
}

// Seeks in the view; past its end a seek in memory fails (at the end), one in a file is kept.
int ViewSeek(OggDecoder::State* s, ogg_int64_t offset, int whence, bool pastEndFails) {
    const auto length = static_cast<ogg_int64_t>(s->view->size);
    ogg_int64_t target;
    switch (whence) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = static_cast<ogg_int64_t>(s->at) + offset; break;
        case SEEK_END: target = length + offset; break;
        default: return -1;
    }
    if (target < 0) return -1;
    if (pastEndFails && target > length) {
        s->at = s->view->size;
        return -1;
    }
    s->at = static_cast<uint64_t>(target);
    return 0;
}

long ViewTell(void* source) { return static_cast<long>(static_cast<OggDecoder::State*>(source)->at); }

size_t MemoryRead(void* out, size_t size, size_t count, void* source) {
    auto* s = static_cast<OggDecoder::State*>(source);
    return ViewRead(s, out, size, count, [s](uint8_t* to, size_t n) {
        return s->view->Copy(s->data, s->size, s->at, to, n, &s->run);
    });
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
    return ViewSeek(static_cast<OggDecoder::State*>(source), offset, whence, true);
}

int MemoryClose(void*) { return 0; }

const ov_callbacks kMemoryCallbacks = {MemoryRead, MemorySeek, MemoryClose, ViewTell};

// One range of the file, read with one call: the bytes read.
size_t FileRange(OggDecoder::State* s, uint64_t offset, uint8_t* out, size_t count) {
    return s->source.ReadAt(offset, out, count);
}

// The library's offsets are the view's: each is put where the view has it in the file.
size_t FileRead(void* out, size_t size, size_t count, void* source) {
    auto* s = static_cast<OggDecoder::State*>(source);
    return ViewRead(s, out, size, count, [s](uint8_t* to, size_t n) {
        const OggByteReader range = [s](uint64_t offset, uint8_t* into, size_t bytes) {
            return FileRange(s, offset, into, bytes);
        };
        return s->view->Read(range, s->at, to, n, &s->run);
    });
}
int FileSeek(void* source, ogg_int64_t offset, int whence) {
    return ViewSeek(static_cast<OggDecoder::State*>(source), offset, whence, false);
}
int FileClose(void* source) {
    static_cast<OggDecoder::State*>(source)->source.Close();
    return 0;
}

const ov_callbacks kFileCallbacks = {FileRead, FileSeek, FileClose, ViewTell};

std::shared_ptr<const OggPageMap> Shown(std::shared_ptr<const OggPageMap> view) {
    return view != nullptr ? std::move(view) : std::make_shared<const OggPageMap>();
}

}  // namespace

OggDecoder::OggDecoder() : state_(new State) {}

OggDecoder::~OggDecoder() {
    Close();
    delete state_;
}

OggFile::OggFile(const char* path) {
    if (path == nullptr) return;
    fd_ = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    info_ = Platform_DescriptorInfo(fd_);
    if (!info_.regular) {
        notRegular_ = info_.exists;
        Close();
        info_ = {};
    }
}

OggFile::~OggFile() { Close(); }

void OggFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void OggFile::TakeFrom(OggFile& other) {
    if (&other == this) return;
    Close();
    fd_ = other.fd_;
    notRegular_ = other.notRegular_;
    changed_ = other.changed_;
    info_ = other.info_;
    other.fd_ = -1;
}

size_t OggFile::ReadAt(uint64_t offset, uint8_t* out, size_t count) {
    // One look at the handle a read: the weighing reads 256 KiB at a time and the library kilobytes,
    // so the look costs a small part of the read itself (no difference shows in bench_audio_ogg_open).
    if (fd_ >= 0 && !changed_) {
        const PlatformFileInfo now = Platform_DescriptorInfo(fd_);
        changed_ = now.size != info_.size || now.changedNs != info_.changedNs;
    }
    if (fd_ < 0 || changed_) {
        errno = EIO;
        return 0;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done;  // errno tells the library it was an error when nothing was read
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

int OggDecoder::OpenFile(OggFile& file, std::shared_ptr<const OggPageMap> view) {
    Close();
    if (!file.IsOpen()) return kFileError;
    state_->source.TakeFrom(file);
    state_->view = Shown(std::move(view));
    state_->at = 0;
    state_->run = 0;
    int error = ov_open_callbacks(state_, &state_->file, nullptr, 0, kFileCallbacks);
    if (error != 0) {
        // On failure the library leaves the file to its opener.
        file.TakeFrom(state_->source);
        return file.Changed() ? kFileChanged : error;
    }
    open_ = true;
    const int primed = Prime();
    return primed != 0 && state_->source.Changed() ? kFileChanged : primed;
}

void OggDecoder::Swap(OggDecoder& other) {
    // The library's state points at its State, which moves with it.
    std::swap(state_, other.state_);
    std::swap(open_, other.open_);
    std::swap(failure_, other.failure_);
}

bool OggDecoder::FileChanged() const { return state_->source.Changed(); }

void OggDecoder::GiveUpWhen(std::function<bool()> giveUp) { state_->giveUp = std::move(giveUp); }

int OggDecoder::OpenFile(OggFile& file, uint64_t end) {
    return OpenFile(file, std::make_shared<const OggPageMap>(OggPageMap::Whole(end)));
}

int OggDecoder::OpenMemory(const uint8_t* data, size_t size, std::shared_ptr<const OggPageMap> view) {
    Close();
    state_->data = data;
    state_->size = data != nullptr ? size : 0;
    state_->view = Shown(std::move(view));
    state_->at = 0;
    state_->run = 0;
    int error = ov_open_callbacks(state_, &state_->file, nullptr, 0, kMemoryCallbacks);
    if (error != 0) return error;
    open_ = true;
    return Prime();
}

int OggDecoder::OpenMemory(const uint8_t* data, size_t size) {
    return OpenMemory(data, size, std::make_shared<const OggPageMap>(OggPageMap::Whole(data != nullptr ? size : 0)));
}

int OggDecoder::Prime() {
    failure_ = 0;
    // The library builds its decoder from the setup header at the first
    // packet; when that fails, the next read or seek divides by zero.
    char scratch[4096];
    long answer = OV_HOLE;
    for (int tries = 0; answer == OV_HOLE && tries < 16; ++tries) answer = Read(scratch, sizeof scratch);
    if (answer < 0 && answer != OV_HOLE) {
        const int error = failure_;
        Close();
        return error;
    }
    if (RawSeek(0) != 0) {
        const int error = failure_;
        Close();
        return error != 0 ? error : OV_EFAULT;
    }
    return 0;
}

int OggDecoder::Keep(int answer) {
    if (answer < 0 && answer != OV_HOLE) failure_ = answer;
    return answer;
}

void OggDecoder::Close() {
    if (open_) ov_clear(&state_->file);
    state_->source.Close();
    open_ = false;
    failure_ = 0;
}

int32_t OggDecoder::Rate() const {
    vorbis_info* info = open_ ? ov_info(&state_->file, -1) : nullptr;
    return info != nullptr ? static_cast<int32_t>(info->rate) : 0;
}

int32_t OggDecoder::Channels() const {
    vorbis_info* info = open_ ? ov_info(&state_->file, -1) : nullptr;
    return info != nullptr ? info->channels : 0;
}

int64_t OggDecoder::TotalSamples() { return open_ ? ov_pcm_total(&state_->file, -1) : -1; }

long OggDecoder::Read(char* out, int bytes) {
    if (!open_) return -1;
    if (failure_ != 0) return failure_;
    int section = 0;
    // A hole in the data (pages lost to damage) is passed over, as the library's own players pass it:
    // the samples go on from the next packet after it.
    long answer;
    do answer = ov_read(&state_->file, out, bytes, 0, 2, 1, &section);
    while (answer == OV_HOLE);
    return answer < 0 ? Keep(static_cast<int>(answer)) : answer;
}

int OggDecoder::RawSeek(int64_t byteOffset) {
    if (!open_) return -1;
    return failure_ != 0 ? failure_ : Keep(ov_raw_seek(&state_->file, byteOffset));
}
int OggDecoder::TimeSeekMs(int64_t ms) {
    if (!open_) return -1;
    return failure_ != 0 ? failure_ : Keep(ov_time_seek(&state_->file, static_cast<double>(ms) / 1000.0));
}
int OggDecoder::PcmSeek(int64_t sample) {
    if (!open_) return -1;
    return failure_ != 0 ? failure_ : Keep(ov_pcm_seek(&state_->file, sample));
}
int64_t OggDecoder::PcmTell() { return open_ ? ov_pcm_tell(&state_->file) : -1; }
