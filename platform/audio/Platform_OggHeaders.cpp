#include "platform/audio/Platform_OggHeaders.h"

#include "platform/audio/Platform_OggPacketCount.h"
#include "platform/audio/Platform_OggPages.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>

int OggIndex::LinkOfPage(size_t page) const {
    auto after = std::upper_bound(links.begin(), links.end(), page,
                                  [](size_t p, const OggIndexLink& link) { return p < link.firstPage; });
    return after == links.begin() ? -1 : int(after - links.begin()) - 1;
}

namespace {

uint32_t IndexedLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t IndexedLe64(const uint8_t* p) { return uint64_t(IndexedLe32(p)) | uint64_t(IndexedLe32(p + 4)) << 32; }

ogg_page IndexedPageOf(const uint8_t* bytes, size_t length) {
    ogg_page page;
    page.header = const_cast<unsigned char*>(bytes);
    page.header_len = 27 + bytes[26];
    page.body = const_cast<unsigned char*>(bytes) + page.header_len;
    page.body_len = long(length) - page.header_len;
    return page;
}

// What the codec's test of an identification header reads: the first packet of a stream, of
// type 1, named "vorbis".
bool IsIdentificationPacket(const ogg_packet& packet) {
    return packet.b_o_s != 0 && packet.bytes >= 7 && packet.packet[0] == 1 &&
           std::memcmp(packet.packet + 1, "vorbis", 6) == 0;
}

bool SamePackets(const OggLinkCodec& codec, const OggLinkHeaders& link) {
    for (int i = 0; i < 3; ++i)
        if (codec.packets[i] != link.packets[i]) return false;
    return true;
}

// The codec's reading of a link's headers: null when it refuses them.
std::shared_ptr<const OggLinkCodec> ReadCodec(const OggLinkHeaders& link) {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    bool read = true;
    for (int i = 0; i < 3 && read; ++i) {
        ogg_packet packet{};
        packet.packet = const_cast<unsigned char*>(link.packets[i].data());
        packet.bytes = long(link.packets[i].size());
        packet.b_o_s = i == 0;
        packet.packetno = i;
        read = vorbis_synthesis_headerin(&info, &comment, &packet) == 0;
    }
    std::shared_ptr<OggLinkCodec> codec;
    if (read) {
        codec = std::make_shared<OggLinkCodec>();
        for (int i = 0; i < 3; ++i) codec->packets[i] = link.packets[i];
        codec->rate = int32_t(info.rate);
        codec->channels = info.channels;
        codec->longBlock = int32_t(vorbis_info_blocksize(&info, 1));
        // An audio packet's mode is in the bits after its type bit (six at most): the codec's block
        // size for each value of them, asked of the codec itself.
        for (int mode = 0; mode < 64; ++mode) {
            unsigned char byte = static_cast<unsigned char>(mode << 1);
            ogg_packet packet{};
            packet.packet = &byte;
            packet.bytes = 1;
            const long size = vorbis_packet_blocksize(&info, &packet);
            codec->blockOfMode[mode] = size > 0 ? int32_t(size) : 0;
        }
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return codec;
}

class HeaderStreamState {
public:
    HeaderStreamState() { ogg_stream_init(&state, 0); }
    ~HeaderStreamState() { ogg_stream_clear(&state); }
    HeaderStreamState(const HeaderStreamState&) = delete;
    HeaderStreamState& operator=(const HeaderStreamState&) = delete;
    ogg_stream_state state;
};

// The reading in order: each page indexed as it comes, and the links read from the pages.
class Indexer {
public:
    Indexer(OggIndex& index, const OggLinkVisit& visit) : index_(index), visit_(visit) {}

    // False once the visitor asked for no more links.
    bool Page(const uint8_t* bytes, size_t length, uint64_t at) {
        OggIndexPage entry;
        entry.at = at;
        entry.length = uint32_t(length);
        entry.flags = bytes[5] & 7;
        entry.granule = int64_t(IndexedLe64(bytes + 6));
        entry.serial = IndexedLe32(bytes + 14);
        entry.checksum = IndexedLe32(bytes + 22);
        const size_t number = index_.pages.size();
        if (at != nextAt_ || number == 0) ++index_.runs;
        nextAt_ = at + length;
        index_.pages.push_back(entry);
        index_.pageBytes += length;

        const bool begins = (entry.flags & 2) != 0;
        if (begins && phase_ != Phase::Beginnings) Begin(number);
        ogg_page page = IndexedPageOf(bytes, length);
        switch (phase_) {
            case Phase::Between: return true;
            case Phase::Beginnings:
                if (begins) {
                    Beginning(page, entry.serial, number);
                    return true;
                }
                if (!found_) {
                    phase_ = Phase::Between;
                    return true;
                }
                phase_ = Phase::Headers;
                [[fallthrough]];
            case Phase::Headers: return Headers(page, entry.serial, number);
            case Phase::Data: Data(bytes, length, entry); return true;
        }
        return true;
    }

    // Every link's end, samples and pages with granule positions, once every page is indexed.
    void Finish() {
        EndOffset();
        std::vector<OggIndexLink>& links = index_.links;
        int64_t start = 0;
        for (size_t k = 0; k < links.size(); ++k) {
            OggIndexLink& link = links[k];
            link.endPage = k + 1 < links.size() ? links[k + 1].firstPage : index_.pages.size();
            int64_t endGranule = -1;
            for (size_t p = link.endPage; p-- > link.firstPage;)
                if (index_.pages[p].serial == link.serial) {
                    endGranule = index_.pages[p].granule;
                    break;
                }
            link.pcmLength = std::max<int64_t>(0, endGranule - link.pcmOffset);
            link.pcmStart = start;
            start += link.pcmLength;
            link.granuleBegin = index_.granulePages.size();
            for (size_t p = link.dataPage; p < link.endPage; ++p)
                if (index_.pages[p].serial == link.serial && index_.pages[p].granule != -1)
                    index_.granulePages.push_back(uint32_t(p));
            link.granuleEnd = index_.granulePages.size();
        }
    }

private:
    enum class Phase { Between, Beginnings, Headers, Data };

    void Begin(size_t number) {
        EndOffset();
        phase_ = Phase::Beginnings;
        serials_.clear();
        found_ = false;
        taken_ = 0;
        link_ = OggLinkHeaders{};
        first_ = number;
    }

    void Beginning(ogg_page& page, uint32_t serial, size_t number) {
        if (!serials_.insert(serial).second) {
            phase_ = Phase::Between;  // one stream begun twice: no link
            return;
        }
        if (found_) return;
        ogg_stream_reset_serialno(&stream_.state, int(serial));
        ogg_packet packet;
        if (ogg_stream_pagein(&stream_.state, &page) == 0 && ogg_stream_packetout(&stream_.state, &packet) > 0 &&
            IsIdentificationPacket(packet)) {
            found_ = true;
            serial_ = serial;
            link_.identificationPage = number;
            link_.packets[0].assign(packet.packet, packet.packet + packet.bytes);
        }
    }

    bool Headers(ogg_page& page, uint32_t serial, size_t number) {
        if (serial != serial_) return true;
        ogg_stream_pagein(&stream_.state, &page);
        ogg_packet packet;
        while (taken_ < 2) {
            const int result = ogg_stream_packetout(&stream_.state, &packet);
            if (result == 0) return true;
            if (result < 0) {
                phase_ = Phase::Between;  // a hole among the headers
                return true;
            }
            link_.packets[1 + taken_++].assign(packet.packet, packet.packet + packet.bytes);
        }
        if (visit_ && !visit_(link_)) return false;
        phase_ = Phase::Between;
        // Headers the codec refused once are refused again without its reading them; past a few
        // refusals of headers of their own, no more links are read (each reading costs the codec's
        // pass over a setup).
        if (refusedOnce_ && SamePackets(refused_, link_)) return true;
        if (refusals_ >= kMostRefusals) return true;
        std::shared_ptr<const OggLinkCodec> codec =
            last_ != nullptr && SamePackets(*last_, link_) ? last_ : ReadCodec(link_);
        if (codec == nullptr) {
            ++refusals_;
            refusedOnce_ = true;
            for (int i = 0; i < 3; ++i) refused_.packets[i] = link_.packets[i];
            return true;
        }
        last_ = codec;
        OggIndexLink link;
        link.firstPage = first_;
        link.dataPage = number + 1;
        link.serial = serial_;
        link.codec = std::move(codec);
        index_.links.push_back(std::move(link));
        phase_ = Phase::Data;
        offsetKnown_ = false;
        followed_ = false;
        count_.Start(*index_.links.back().codec);
        return true;
    }

    // Until the first granule position of the link's stream, the samples its packets complete,
    // counted from the pages as the stream layer would hand the packets over.
    void Data(const uint8_t* bytes, size_t length, const OggIndexPage& entry) {
        if (offsetKnown_ || entry.serial != serial_) return;
        if (!followed_) {
            // The packets the stream layer still holds after the setup header's (on that page) come
            // first, when a page of the stream follows; the count then goes on where it left off.
            followed_ = true;
            const OggLinkCodec& codec = *index_.links.back().codec;
            ogg_packet packet;
            for (int result; (result = ogg_stream_packetout(&stream_.state, &packet)) != 0;)
                if (result > 0) count_.Packet(codec.BlockSize(packet.packet, packet.bytes));
            // Its segments after its last whole packet are those of one packet not yet ended, each
            // of 255 bytes (ogg.h's stream state).
            const ogg_stream_state& state = stream_.state;
            const bool unfinished = state.lacing_fill > state.lacing_packet && state.body_fill > state.body_returned;
            count_.Follow(int64_t(state.pageno), unfinished ? state.body_data[state.body_returned] : -1);
        }
        count_.Page(bytes, length);
        if (entry.granule != -1) EndOffset(entry.granule - count_.Samples());
    }

    // The link read last has its first sample's granule position: the one found, or the samples
    // counted when its stream has no granule position before the next link or the end.
    void EndOffset() { EndOffset(count_.Samples()); }
    void EndOffset(int64_t offset) {
        if (phase_ != Phase::Data || offsetKnown_) return;
        offsetKnown_ = true;
        index_.links.back().pcmOffset = std::max<int64_t>(0, offset);
    }

    OggIndex& index_;
    const OggLinkVisit& visit_;
    uint64_t nextAt_ = 0;  // where the page after the last indexed would start
    Phase phase_ = Phase::Between;
    HeaderStreamState stream_;
    std::unordered_set<uint32_t> serials_;
    bool found_ = false;
    uint32_t serial_ = 0;
    int taken_ = 0;
    size_t first_ = 0;
    OggLinkHeaders link_;
    std::shared_ptr<const OggLinkCodec> last_;
    static constexpr int kMostRefusals = 16;
    OggLinkCodec refused_;  // the packets of the headers the codec refused last
    bool refusedOnce_ = false;
    int refusals_ = 0;
    bool offsetKnown_ = true;
    bool followed_ = false;  // the count took over from the stream layer
    OggPacketCount count_;
};

// Room for the pages of `length` bytes as encoders make them (a page every 4 KiB or a little less),
// so that the index is not copied to fresh memory each time it grows (fresh memory costs a fault
// every 4 KiB; timed, the 121 MiB stream's weighing takes 0.6-0.9 ms less so). Room the pages did
// not take, past half as much again as they did, is given back at the end (files of large pages,
// or of pages so small that the index outgrew the room).
void ReservePages(OggIndex& index, uint64_t length) {
    index.pages.reserve(size_t(std::min<uint64_t>(length / 3500 + 64, uint64_t(1) << 20)));
}

void GiveBackRoom(OggIndex& index) {
    const size_t pages = index.pages.size();
    if (index.pages.capacity() > pages + pages / 2 + 64) index.pages.shrink_to_fit();
}

}  // namespace

OggHeaderScan OggHeaders_Index(uint64_t length, const OggByteReader& read, const OggLinkVisit& visit,
                               OggIndex& index) {
    index = OggIndex{};
    ReservePages(index, length);
    Indexer indexer(index, visit);
    const bool read_ = OggPages_InOrder(length, read, [&](const uint8_t* page, size_t bytes, uint64_t at, bool) {
        return indexer.Page(page, bytes, at);
    });
    indexer.Finish();
    GiveBackRoom(index);
    return read_ ? OggHeaderScan::Read : OggHeaderScan::Stopped;
}

OggHeaderScan OggHeaders_IndexInMemory(const uint8_t* bytes, size_t length, const OggLinkVisit& visit,
                                       OggIndex& index, const std::function<bool()>& giveUp) {
    index = OggIndex{};
    ReservePages(index, bytes != nullptr ? length : 0);
    Indexer indexer(index, visit);
    const bool read = OggPages_InOrderInMemory(
        bytes, length,
        [&](const uint8_t* page, size_t count, uint64_t at, bool) { return indexer.Page(page, count, at); }, giveUp);
    indexer.Finish();
    GiveBackRoom(index);
    return read ? OggHeaderScan::Read : OggHeaderScan::Stopped;
}
