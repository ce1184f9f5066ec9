#include "platform/audio/Platform_Ogg.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/audio/Platform_OggHeaders.h"
#include "platform/audio/Platform_OggPages.h"

namespace {

// The file library's answers, as the Vorbis headers number them.
constexpr int kNoMorePages = -2;  // no more pages (the library's end of the stream)
// Bytes read from a file at a time: many pages a read.
constexpr size_t kReadBlock = size_t(1) << 17;

// The file library's conversion of a sample to 16 bits: the float scaled, then rounded as the
// processor rounds a double to an integer (to even on x86-64), else to nearest with halves up.
inline int SampleToInteger(float sample) {
    const double scaled = double(sample * 32768.f);
#if defined(__x86_64__)
    return _mm_cvtsd_si32(_mm_load_sd(&scaled));
#else
    return int(std::floor(scaled + .5));
#endif
}

uint32_t DecodedLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

struct OggDecoder::State {
    std::shared_ptr<const OggIndex> index;
    // Bytes in memory, or a file's handle and the block of it read last.
    const uint8_t* data = nullptr;
    size_t size = 0;
    OggFile source{nullptr};
    bool fromFile = false;
    std::vector<uint8_t> block;
    uint64_t blockAt = 0;
    size_t blockLength = 0;
    bool changed = false;
    std::function<bool()> giveUp;  // see OggDecoder::GiveUpWhen

    // The decoding, as the file library keeps it: the stream layer, the link whose headers the codec
    // read (`loaded`), its synthesis once made (`ready`), the page read next and the position of the
    // next sample given (-1 unknown).
    ogg_stream_state os;
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    const OggLinkCodec* loaded = nullptr;
    bool ready = false;
    bool streamSet = false;
    int link = -1;
    size_t next = 0;
    int64_t pcmOffset = -1;

    bool osMade = false;  // the stream layer's buffers, made at an open (most decoders never open)

    State() {
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
    }
    ~State() {
        Reset();
        vorbis_info_clear(&vi);
        vorbis_comment_clear(&vc);
    }

    void Begin() {
        if (!osMade) ogg_stream_init(&os, -1);
        osMade = true;
    }

    const OggIndexLink& Link() const { return index->links[size_t(link)]; }

    void DecodeClear() {
        if (ready) {
            vorbis_block_clear(&vb);
            vorbis_dsp_clear(&vd);
        }
        ready = false;
        streamSet = false;
    }

    // Forgets the stream (closed).
    void Reset() {
        DecodeClear();
        if (loaded != nullptr) {
            vorbis_info_clear(&vi);
            vorbis_comment_clear(&vc);
            vorbis_info_init(&vi);
            vorbis_comment_init(&vc);
        }
        loaded = nullptr;
        link = -1;
        next = 0;
        pcmOffset = -1;
        if (osMade) ogg_stream_clear(&os);
        osMade = false;
        index.reset();
        data = nullptr;
        size = 0;
        source.Close();
        fromFile = false;
        block.clear();
        block.shrink_to_fit();
        blockLength = 0;
        changed = false;
    }

    // The codec reads link k's headers (once for links sharing them): 0, or the codec's error.
    int LoadCodec(int k) {
        link = k;
        const OggLinkCodec* codec = Link().codec.get();
        if (codec == loaded) return 0;
        DecodeClear();
        vorbis_info_clear(&vi);
        vorbis_comment_clear(&vc);
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
        loaded = nullptr;
        for (int i = 0; i < 3; ++i) {
            ogg_packet packet{};
            packet.packet = const_cast<unsigned char*>(codec->packets[i].data());
            packet.bytes = long(codec->packets[i].size());
            packet.b_o_s = i == 0;
            packet.packetno = i;
            const int answer = vorbis_synthesis_headerin(&vi, &vc, &packet);
            if (answer != 0) return answer;
        }
        loaded = codec;
        return 0;
    }

    int MakeReady() {
        if (ready) return 0;
        if (!streamSet || loaded == nullptr) return OV_EFAULT;
        if (vorbis_synthesis_init(&vd, &vi) != 0) return OV_EBADLINK;
        vorbis_block_init(&vd, &vb);
        ready = true;
        return 0;
    }

    // Page p of the index as the stream layer takes it; false when its bytes are not those indexed.
    bool PageAt(size_t p, ogg_page& out) {
        const OggIndexPage& entry = index->pages[p];
        const uint8_t* bytes = nullptr;
        if (giveUp && giveUp()) return false;
        if (!fromFile) {
            if (entry.at + entry.length > size) return Changed();
            bytes = data + entry.at;
        } else {
            if (changed) return false;
            if (entry.at < blockAt || entry.at + entry.length > blockAt + blockLength) {
                // One read for as many of the pages from here on as a block holds.
                const OggIndexPage& last = index->pages.back();
                const uint64_t end = last.at + last.length;
                const size_t want = size_t(std::max<uint64_t>(entry.length, std::min<uint64_t>(kReadBlock, end - entry.at)));
                if (block.size() < want) block.resize(std::max(want, kReadBlock));
                blockAt = entry.at;
                blockLength = source.ReadAt(entry.at, block.data(), want);
                if (blockLength < entry.length) return Changed();
            }
            bytes = block.data() + (entry.at - blockAt);
            // Read again, the page is checked as the sync layer checks it, and against the index.
            if (std::memcmp(bytes, "OggS", 4) != 0 || bytes[4] != 0 || DecodedLe32(bytes + 14) != entry.serial ||
                DecodedLe32(bytes + 22) != entry.checksum || size_t(27) + bytes[26] > entry.length)
                return Changed();
            size_t length = size_t(27) + bytes[26];
            for (size_t s = 0; s < bytes[26]; ++s) length += bytes[27 + s];
            if (length != entry.length || OggPages_Checksum(bytes, length) != entry.checksum) return Changed();
        }
        out.header = const_cast<unsigned char*>(bytes);
        out.header_len = 27 + bytes[26];
        out.body = const_cast<unsigned char*>(bytes) + out.header_len;
        out.body_len = long(entry.length) - out.header_len;
        return true;
    }
    bool Changed() {
        changed = true;
        return false;
    }

    // Where the link's stream begins: its headers read, the stream layer set to its serial number.
    int SetStream(int k) {
        const int answer = LoadCodec(k);
        if (answer != 0) return answer;
        ogg_stream_reset_serialno(&os, int(Link().serial));
        streamSet = true;
        return 0;
    }

    // The granule position of a packet as a position in the whole stream, as the seeks count it.
    int64_t StreamPosition(int64_t granule) const {
        granule -= Link().pcmOffset;
        if (granule < 0) granule = 0;
        return granule + Link().pcmStart;
    }

    // One packet decoded (1), as the file library fetches and decodes them: from the stream layer, a
    // page read when it has none; kNoMorePages after the last page, OV_HOLE at a hole, else an error.
    int FetchPacket() {
        for (;;) {
            if (streamSet && !ready) {
                const int answer = MakeReady();
                if (answer != 0) return answer;
            }
            if (ready) {
                for (;;) {
                    ogg_packet packet;
                    const int result = ogg_stream_packetout(&os, &packet);
                    if (result == -1) return OV_HOLE;
                    if (result == 0) break;
                    int64_t granule = packet.granulepos;
                    // A header packet is no audio: the codec refuses it, and it is passed over.
                    if (vorbis_synthesis(&vb, &packet) != 0) continue;
                    if (vorbis_synthesis_pcmout(&vd, nullptr) != 0) return OV_EFAULT;
                    vorbis_synthesis_blockin(&vd, &vb);
                    if (granule != -1 && !packet.e_o_s) {
                        // The first link's granule positions count from 0, as the library counts them.
                        if (link > 0) granule -= Link().pcmOffset;
                        if (granule < 0) granule = 0;
                        granule -= vorbis_synthesis_pcmout(&vd, nullptr);
                        pcmOffset = granule + Link().pcmStart;
                    }
                    return 1;
                }
            }
            ogg_page page;
            for (;;) {
                if (next >= index->pages.size()) return kNoMorePages;
                const size_t p = next++;
                if (!PageAt(p, page)) return OV_EREAD;
                const OggIndexPage& entry = index->pages[p];
                if (streamSet) {
                    if (p >= Link().endPage || p < Link().firstPage) DecodeClear();  // the next link
                    else if (entry.serial != Link().serial) continue;              // another stream's
                }
                if (!streamSet) {
                    const int k = index->LinkOfPage(p);
                    if (k < 0 || entry.serial != index->links[size_t(k)].serial) continue;
                    const int answer = SetStream(k);
                    if (answer != 0) return answer;
                }
                ogg_stream_pagein(&os, &page);
                break;
            }
        }
    }

    // The file library's raw seek to page s: decoding starts again there, the position found from
    // the first granule position after it less the samples of the packets before that.
    int RawSeekPage(size_t s) {
        if (streamSet && (s < Link().firstPage || s >= Link().endPage)) DecodeClear();
        pcmOffset = -1;
        ogg_stream_reset_serialno(&os, link >= 0 ? int(Link().serial) : -1);
        if (ready) vorbis_synthesis_restart(&vd);
        next = s;
        ogg_stream_state work;
        ogg_stream_init(&work, link >= 0 ? int(Link().serial) : -1);
        ogg_stream_reset(&work);
        long lastBlock = 0, accBlock = 0, thisBlock = 0;
        bool lastFlag = false, firstFlag = false;
        int answer = 0;
        for (;;) {
            if (streamSet) {
                ogg_packet packet;
                const int result = ogg_stream_packetout(&work, &packet);
                if (result > 0) {
                    thisBlock = Link().codec->BlockSize(packet.packet, packet.bytes);
                    if (thisBlock < 0) {
                        ogg_stream_packetout(&os, nullptr);
                        thisBlock = 0;
                    } else if (lastFlag && !firstFlag) {
                        ogg_stream_packetout(&os, nullptr);
                    } else if (lastBlock != 0) {
                        accBlock += (lastBlock + thisBlock) >> 2;
                    }
                    if (packet.granulepos != -1) {
                        pcmOffset = std::max<int64_t>(0, StreamPosition(packet.granulepos) - accBlock);
                        break;
                    }
                    lastBlock = thisBlock;
                    continue;
                }
            }
            if (lastBlock != 0) {
                pcmOffset = -1;  // packets, and no granule position
                break;
            }
            if (next >= index->pages.size()) {
                pcmOffset = index->TotalSamples();
                break;
            }
            const size_t p = next++;
            ogg_page page;
            if (!PageAt(p, page)) {
                answer = OV_EREAD;
                break;
            }
            const OggIndexPage& entry = index->pages[p];
            if (streamSet) {
                if (p >= Link().endPage || p < Link().firstPage) {
                    DecodeClear();
                    break;
                }
                if (entry.serial != Link().serial) continue;
            }
            if (!streamSet) {
                const int k = index->LinkOfPage(p);
                if (k < 0 || entry.serial != index->links[size_t(k)].serial) continue;
                answer = SetStream(k);
                if (answer != 0) break;
                ogg_stream_reset_serialno(&work, int(Link().serial));
                firstFlag = p <= Link().dataPage;
            }
            ogg_stream_pagein(&os, &page);
            ogg_stream_pagein(&work, &page);
            lastFlag = (entry.flags & 4) != 0;
        }
        ogg_stream_clear(&work);
        return answer;
    }

    // The file library's seek to the page before a sample: the last page of its link's stream whose
    // granule position is before it, its last packet (the one it ends) kept to begin the lapping.
    int PcmSeekPage(int64_t pos) {
        const OggIndex& ix = *index;
        int64_t total = ix.TotalSamples();
        if (pos < 0 || pos > total) return OV_EINVAL;
        int k = int(ix.links.size()) - 1;
        for (; k >= 0; --k) {
            total -= ix.links[size_t(k)].pcmLength;
            if (pos >= total) break;
        }
        if (k < 0) return OV_EINVAL;
        const OggIndexLink& target = ix.links[size_t(k)];
        const int64_t wanted = pos - total + target.pcmOffset;
        const auto begin = ix.granulePages.begin() + std::ptrdiff_t(target.granuleBegin);
        const auto end = ix.granulePages.begin() + std::ptrdiff_t(target.granuleEnd);
        if (begin == end) return SeekFailed(OV_EFAULT);
        const auto after = std::partition_point(begin, end, [&](uint32_t p) { return ix.pages[p].granule < wanted; });
        ogg_page page;
        if (after == begin) {
            // Before the first granule position: the link's first page of granules, from its start.
            if (!PageAt(*begin, page)) return SeekFailed(OV_EREAD);
            Enter(k);
            ogg_stream_pagein(&os, &page);
            next = size_t(*begin) + 1;
            pcmOffset = total;
        } else {
            const size_t best = *(after - 1);
            pcmOffset = -1;
            if (!PageAt(best, page)) return SeekFailed(OV_EREAD);
            Enter(k);
            ogg_stream_pagein(&os, &page);
            next = best + 1;
            // Every packet but the last (the one the granule position is of).
            for (;;) {
                ogg_packet packet;
                const int result = ogg_stream_packetpeek(&os, &packet);
                if (result == 0) {
                    // The page ends a packet begun before it: decoding starts at an earlier page.
                    for (size_t p = best; p > target.dataPage;) {
                        --p;
                        const OggIndexPage& entry = ix.pages[p];
                        if (entry.serial == target.serial && (entry.granule > -1 || (entry.flags & 1) == 0))
                            return RawSeekPage(p);
                    }
                    return RawSeekPage(target.dataPage);
                }
                if (result < 0) return SeekFailed(OV_EBADPACKET);
                if (packet.granulepos != -1) {
                    pcmOffset = StreamPosition(packet.granulepos);
                    break;
                }
                ogg_stream_packetout(&os, nullptr);
            }
        }
        if (pcmOffset > pos || pos > ix.TotalSamples()) return SeekFailed(OV_EFAULT);
        return 0;
    }

    // Decoding starts again in link k (its synthesis made again when it is another link's).
    void Enter(int k) {
        if (k != link || !streamSet) {
            DecodeClear();
            SetStream(k);
        } else if (ready) {
            vorbis_synthesis_restart(&vd);
            ogg_stream_reset_serialno(&os, int(Link().serial));
        } else {
            ogg_stream_reset_serialno(&os, int(Link().serial));
        }
    }

    int SeekFailed(int answer) {
        pcmOffset = -1;
        DecodeClear();
        return answer;
    }

    // The file library's seek to a sample: the page before it, the packets that do not reach the
    // lapping of the sample passed over undecoded, then the samples before it decoded and dropped.
    int PcmSeek(int64_t pos) {
        int answer = PcmSeekPage(pos);
        if (answer < 0) return answer;
        if ((answer = MakeReady()) != 0) return answer;
        long lastBlock = 0;
        for (;;) {
            ogg_packet packet;
            const int result = ogg_stream_packetpeek(&os, &packet);
            if (result > 0) {
                const long thisBlock = Link().codec->BlockSize(packet.packet, packet.bytes);
                if (thisBlock < 0) {
                    ogg_stream_packetout(&os, nullptr);
                    continue;
                }
                if (lastBlock != 0) pcmOffset += (lastBlock + thisBlock) >> 2;
                if (pcmOffset + ((thisBlock + vorbis_info_blocksize(&vi, 1)) >> 2) >= pos) break;
                ogg_stream_packetout(&os, nullptr);
                vorbis_synthesis_trackonly(&vb, &packet);
                vorbis_synthesis_blockin(&vd, &vb);
                if (packet.granulepos > -1) pcmOffset = StreamPosition(packet.granulepos);
                lastBlock = thisBlock;
            } else {
                if (result < 0 && result != OV_HOLE) break;
                if (next >= index->pages.size()) break;
                const size_t p = next++;
                ogg_page page;
                if (!PageAt(p, page)) return SeekFailed(OV_EREAD);
                if ((index->pages[p].flags & 2) != 0) DecodeClear();
                if (!streamSet) {
                    const int k = index->LinkOfPage(p);
                    if (k < 0 || index->pages[p].serial != index->links[size_t(k)].serial) continue;
                    if ((answer = SetStream(k)) != 0 || (answer = MakeReady()) != 0) return answer;
                    lastBlock = 0;
                }
                ogg_stream_pagein(&os, &page);
            }
        }
        while (pcmOffset < pos) {
            const int64_t wanted = pos - pcmOffset;
            int64_t samples = ready ? vorbis_synthesis_pcmout(&vd, nullptr) : 0;
            if (samples > wanted) samples = wanted;
            if (ready) vorbis_synthesis_read(&vd, int(samples));
            pcmOffset += samples;
            if (samples < wanted && FetchPacket() <= 0) pcmOffset = index->TotalSamples();
        }
        return changed ? OV_EREAD : 0;
    }
};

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
    info_ = other.info_;
    other.fd_ = -1;
}

bool OggFile::LooksChanged() const {
    if (fd_ < 0) return false;
    const PlatformFileInfo now = Platform_DescriptorInfo(fd_);
    return now.size != info_.size || now.changedNs != info_.changedNs;
}

size_t OggFile::ReadAt(uint64_t offset, uint8_t* out, size_t count) {
    if (fd_ < 0) {
        errno = EBADF;
        return 0;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

int OggDecoder::OpenFile(OggFile& file, std::shared_ptr<const OggIndex> index) {
    Close();
    if (!file.IsOpen()) return kFileError;
    if (index == nullptr || index->links.empty()) return kNotVorbis;
    state_->Begin();
    state_->source.TakeFrom(file);
    state_->fromFile = true;
    state_->index = std::move(index);
    open_ = true;
    const int primed = Prime();
    if (primed == 0) return 0;
    const bool changed = state_->changed;
    if (open_) Close();
    return changed ? kFileChanged : primed;
}

int OggDecoder::OpenFile(OggFile& file, uint64_t end) {
    if (!file.IsOpen()) {
        Close();
        return kFileError;
    }
    auto index = std::make_shared<OggIndex>();
    OggHeaders_Index(end, [&](uint64_t offset, uint8_t* out, size_t count) { return file.ReadAt(offset, out, count); },
                     nullptr, *index);
    return OpenFile(file, std::move(index));
}

int OggDecoder::OpenMemory(const uint8_t* data, size_t size, std::shared_ptr<const OggIndex> index) {
    Close();
    if (data == nullptr) size = 0;
    if (index == nullptr || index->links.empty()) return kNotVorbis;
    state_->Begin();
    state_->data = data;
    state_->size = size;
    state_->index = std::move(index);
    open_ = true;
    const int primed = Prime();
    if (primed != 0) Close();
    return primed;
}

int OggDecoder::OpenMemory(const uint8_t* data, size_t size) {
    auto index = std::make_shared<OggIndex>();
    OggHeaders_IndexInMemory(data, data != nullptr ? size : 0, nullptr, *index);
    return OpenMemory(data, size, std::move(index));
}

void OggDecoder::Swap(OggDecoder& other) {
    std::swap(state_, other.state_);
    std::swap(open_, other.open_);
    std::swap(failure_, other.failure_);
}

bool OggDecoder::FileChanged() const { return state_->changed; }

void OggDecoder::GiveUpWhen(std::function<bool()> giveUp) { state_->giveUp = std::move(giveUp); }

int OggDecoder::Prime() {
    failure_ = 0;
    // The codec makes its synthesis from the setup header at the first packet; a stream whose first
    // packet does not decode is refused here.
    char scratch[4096];
    long answer = OV_HOLE;
    for (int tries = 0; answer == OV_HOLE && tries < 16; ++tries) answer = Read(scratch, sizeof scratch);
    if (answer < 0 && answer != OV_HOLE) return failure_ != 0 ? failure_ : int(answer);
    if (RawSeek(0) != 0) return failure_ != 0 ? failure_ : OV_EFAULT;
    return 0;
}

int OggDecoder::Keep(int answer) {
    if (answer < 0 && answer != OV_HOLE && answer != OV_EINVAL) failure_ = answer;
    return answer;
}

void OggDecoder::Close() {
    state_->Reset();
    open_ = false;
    failure_ = 0;
}

int32_t OggDecoder::Rate() const {
    if (!open_) return 0;
    const int k = std::max(state_->link, 0);
    return state_->index->links[size_t(k)].codec->rate;
}

int32_t OggDecoder::Channels() const {
    if (!open_) return 0;
    const int k = std::max(state_->link, 0);
    return state_->index->links[size_t(k)].codec->channels;
}

int64_t OggDecoder::TotalSamples() const { return open_ ? state_->index->TotalSamples() : -1; }

long OggDecoder::Read(char* out, int bytes) {
    if (!open_) return -1;
    if (failure_ != 0) return failure_;
    State& s = *state_;
    float** pcm = nullptr;
    long samples = 0;
    for (;;) {
        if (s.ready) {
            samples = vorbis_synthesis_pcmout(&s.vd, &pcm);
            if (samples > 0) break;
        }
        // A hole in the data (pages lost to damage) is passed over, as the library's own players pass
        // it: the samples go on from the next packet after it.
        const int answer = s.FetchPacket();
        if (answer == kNoMorePages) return 0;
        if (answer < 0 && answer != OV_HOLE) return Keep(answer);
    }
    const int channels = s.vi.channels;
    if (channels < 1 || channels > 255) return Keep(OV_EINVAL);
    const long frame = 2L * channels;
    if (samples > bytes / frame) samples = bytes / frame;
    if (samples <= 0) return OV_EINVAL;
    auto* dest = reinterpret_cast<int16_t*>(out);
    for (int c = 0; c < channels; ++c) {
        const float* src = pcm[c];
        int16_t* to = dest + c;
        for (long j = 0; j < samples; ++j, to += channels) {
            int value = SampleToInteger(src[j]);
            if (value > 32767) value = 32767;
            else if (value < -32768) value = -32768;
            *to = int16_t(value);
        }
    }
    vorbis_synthesis_read(&s.vd, int(samples));
    s.pcmOffset += samples;
    return samples * frame;
}

int OggDecoder::RawSeek(int64_t byteOffset) {
    if (!open_) return -1;
    if (failure_ != 0) return failure_;
    const std::vector<OggIndexPage>& pages = state_->index->pages;
    const OggIndexPage& last = pages.back();
    if (byteOffset < 0 || uint64_t(byteOffset) > last.at + last.length) return OV_EINVAL;
    const auto at = std::partition_point(pages.begin(), pages.end(),
                                         [&](const OggIndexPage& p) { return p.at < uint64_t(byteOffset); });
    return Keep(state_->RawSeekPage(size_t(at - pages.begin())));
}

int OggDecoder::TimeSeekMs(int64_t ms) {
    if (!open_) return -1;
    if (failure_ != 0) return failure_;
    const double seconds = double(ms) / 1000.0;
    if (seconds < 0) return OV_EINVAL;
    // The link the time is in, and the sample, counted as the file library counts them.
    const std::vector<OggIndexLink>& links = state_->index->links;
    int64_t pcmTotal = 0;
    double timeTotal = 0.0;
    size_t k = 0;
    for (; k < links.size(); ++k) {
        const double add = double(links[k].pcmLength) / links[k].codec->rate;
        if (seconds < timeTotal + add) break;
        timeTotal += add;
        pcmTotal += links[k].pcmLength;
    }
    if (k == links.size()) return OV_EINVAL;
    const int64_t target = int64_t(double(pcmTotal) + (seconds - timeTotal) * links[k].codec->rate);
    return PcmSeek(target);
}

int OggDecoder::PcmSeek(int64_t sample) {
    if (!open_) return -1;
    if (failure_ != 0) return failure_;
    return Keep(state_->PcmSeek(sample));
}

int64_t OggDecoder::PcmTell() const { return open_ ? state_->pcmOffset : -1; }
