#include "platform/audio/Platform_OggHeaders.h"

#include "platform/audio/Platform_OggPages.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace {

// The file library gives up looking for a header page after this many bytes
// that are no page (its CHUNKSIZE, the boundary of its header reads).
constexpr uint64_t kHeaderPageSearch = 65536;
// The bytes handed to the sync layer at a time while a link's headers are followed.
constexpr size_t kFeedPiece = 8192;

// The work all readings may take: the bytes handed to sync layers in all.
struct ScanBudget {
    uint64_t left;
    bool spent = false;
    bool Take(uint64_t bytes) {
        if (bytes > left) {
            spent = true;
            return false;
        }
        left -= bytes;
        return true;
    }
};

// The pages from one offset on, as the file library's page reader takes them
// (the Ogg sync layer over the bytes as they are read), with its boundary: each
// page search gives up as the library's header reads do.
class PageFeed {
public:
    PageFeed(const OggByteReader& read, uint64_t length, uint64_t start, ScanBudget& budget)
        : read_(read), length_(length), fed_(start), at_(start), budget_(budget) {
        ogg_sync_init(&sync_);
    }
    ~PageFeed() { ogg_sync_clear(&sync_); }
    PageFeed(const PageFeed&) = delete;
    PageFeed& operator=(const PageFeed&) = delete;

    // The next page and where it starts; false when no page starts within
    // the boundary the library gives a header read, or the bytes end.
    bool Next(ogg_page& page, uint64_t& pageStart) {
        const uint64_t boundary = at_ + kHeaderPageSearch;
        for (;;) {
            if (at_ >= boundary) return false;
            const long more = ogg_sync_pageseek(&sync_, &page);
            if (more < 0) {
                at_ += uint64_t(-more);
            } else if (more == 0) {
                if (!Feed()) return false;
            } else {
                pageStart = at_;
                at_ += uint64_t(more);
                return true;
            }
        }
    }

private:
    bool Feed() {
        const size_t piece = size_t(std::min<uint64_t>(kFeedPiece, length_ - fed_));
        if (piece == 0 || !budget_.Take(piece)) return false;
        char* buffer = ogg_sync_buffer(&sync_, long(piece));
        if (buffer == nullptr) return false;
        const size_t got = read_(fed_, reinterpret_cast<uint8_t*>(buffer), piece);
        ogg_sync_wrote(&sync_, long(got));
        fed_ += got;
        return got > 0;
    }

    const OggByteReader& read_;
    uint64_t length_;
    uint64_t fed_;  // the next byte to hand to the sync layer
    uint64_t at_;   // where the sync layer's unread bytes start
    ScanBudget& budget_;
    ogg_sync_state sync_;
};

// What the codec's test of an identification header reads: the first packet
// of a stream, of type 1, named "vorbis".
bool IsIdentification(const ogg_packet& packet) {
    return packet.b_o_s != 0 && packet.bytes >= 7 && packet.packet[0] == 1 &&
           std::memcmp(packet.packet + 1, "vorbis", 6) == 0;
}

class StreamState {
public:
    StreamState() { ogg_stream_init(&state, 0); }
    ~StreamState() { ogg_stream_clear(&state); }
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;
    ogg_stream_state state;
};

// The file library's reading of one link's headers from the page at `start`:
// the beginning-of-stream pages there (their serial numbers, each once; the
// first whose first packet is an identification header names the stream, and
// the first page of that stream after it ends them), then the stream's next
// two packets, from its pages only, however many pages
// of other streams come between (but a second beginning of a stream after
// them ends the link). The stream layer takes each page as it always does: a
// page of another version is refused, a gap in the pages' sequence is a hole,
// which ends the reading. True with the three packets in `out`.
bool FollowLink(PageFeed& feed, uint64_t start, OggLinkHeaders& out) {
    ogg_page page;
    uint64_t pageStart = 0;
    if (!feed.Next(page, pageStart) || pageStart != start) return false;
    StreamState stream;
    ogg_packet packet;
    std::unordered_set<int> serials;
    bool found = false;
    while (ogg_page_bos(&page)) {
        const int serial = ogg_page_serialno(&page);
        if (!serials.insert(serial).second) return false;
        if (!found) {
            ogg_stream_reset_serialno(&stream.state, serial);
            ogg_stream_pagein(&stream.state, &page);
            if (ogg_stream_packetout(&stream.state, &packet) > 0 && IsIdentification(packet)) {
                found = true;
                out.identificationPage = pageStart;
                out.packets[0].assign(packet.packet, packet.packet + packet.bytes);
            }
        }
        if (!feed.Next(page, pageStart)) return false;
        // A page of the stream found ends the beginnings (its packets are the next headers).
        if (found && ogg_page_serialno(&page) == stream.state.serialno) {
            ogg_stream_pagein(&stream.state, &page);
            break;
        }
    }
    if (!found) return false;
    int taken = 0;
    bool sawBeginning = false;
    while (taken < 2) {
        while (taken < 2) {
            const int result = ogg_stream_packetout(&stream.state, &packet);
            if (result == 0) break;
            if (result < 0) return false;
            out.packets[1 + taken++].assign(packet.packet, packet.packet + packet.bytes);
        }
        while (taken < 2) {
            if (!feed.Next(page, pageStart)) return false;
            if (ogg_page_serialno(&page) == stream.state.serialno) {
                ogg_stream_pagein(&stream.state, &page);
                break;
            }
            if (ogg_page_bos(&page)) {
                if (sawBeginning) return false;
                sawBeginning = true;
            }
        }
    }
    return true;
}

}  // namespace

namespace {

// Every capture pattern of the view whose flags say a stream begins, found as the pages go by (their
// bytes hot): where it is, and whether it lies inside a page (not at a page's first byte). The flags
// of a pattern in a page's last bytes are the next page's first bytes in the view, which a reading of
// the underlying bytes would not see there.
class Beginnings {
public:
    explicit Beginnings(size_t most) : most_(most) {}

    void Page(const uint8_t* page, size_t length, uint64_t at, bool quiet) {
        if (tailLength_ > 0) {
            uint8_t joint[10];
            std::memcpy(joint, tail_, tailLength_);
            std::memcpy(joint + tailLength_, page, 5);
            for (size_t j = 0; j < tailLength_; ++j)
                if (std::memcmp(joint + j, "OggS", 4) == 0 && (joint[j + 5] & 2) != 0)
                    Note(at - tailLength_ + j, true);
        }
        const uint8_t* end = page + length;
        // A pattern whose flags are in the next page is taken with it; a quiet page's own only.
        if (quiet) {
            if ((page[5] & 2) != 0) Note(at, false);
        } else {
            for (const uint8_t* q = OggPages_FindBeginning(page, end); q != nullptr;
                 q = OggPages_FindBeginning(q + 1, end))
                Note(at + size_t(q - page), q != page);
        }
        tailLength_ = std::min<size_t>(5, length);
        std::memcpy(tail_, end - tailLength_, tailLength_);
    }

    struct Place {
        uint64_t at;
        bool inside;
    };
    const std::vector<Place>& Places() const { return places_; }
    // More were found than a scan can follow within its bound: it is spent before the last is followed.
    bool Overflowed() const { return overflowed_; }

private:
    void Note(uint64_t at, bool inside) {
        if (places_.size() >= most_) overflowed_ = true;
        else places_.push_back({at, inside});
    }

    size_t most_;
    std::vector<Place> places_;
    bool overflowed_ = false;
    uint8_t tail_[5] = {};
    size_t tailLength_ = 0;
};

// The reading in order (of a file or of memory): the view made from its pages, every beginning in
// it, then the readings of links followed from each in the view.
OggHeaderScan EveryLinkOf(uint64_t length, const std::function<bool(const OggPageVisit&)>& inOrder,
                          const OggByteReader& viewRead, const OggLinkVisit& visit, OggPageMap& pages) {
    pages = OggPageMap{};
    // Each reading followed takes a piece of the view (8 KiB, or the bytes left) of the bound at its
    // first step: past this many (the bound of the largest view the bytes can give) it is spent.
    const uint64_t bound = 8 * length + (uint64_t(8) << 20);
    Beginnings beginnings(size_t(std::min<uint64_t>(bound / kFeedPiece + kFeedPiece + 2, SIZE_MAX / 32)));
    inOrder([&](const uint8_t* page, size_t bytes, uint64_t at, bool quiet) {
        beginnings.Page(page, bytes, pages.size, quiet);
        pages.Add(at, bytes);
        return true;
    });
    ScanBudget budget{8 * pages.size + (uint64_t(8) << 20)};
    budget.Take(pages.size);  // the reading in order
    std::unordered_set<uint64_t> visited;  // identification pages already handed over
    for (const Beginnings::Place& place : beginnings.Places()) {
        PageFeed feed(viewRead, pages.size, place.at, budget);
        OggLinkHeaders link;
        if (FollowLink(feed, place.at, link)) {
            if (place.inside) return OggHeaderScan::HiddenLink;
            if (visited.insert(link.identificationPage).second && !visit(link)) return OggHeaderScan::Stopped;
        }
        if (budget.spent) return OggHeaderScan::TooCostly;
    }
    return beginnings.Overflowed() ? OggHeaderScan::TooCostly : OggHeaderScan::Read;
}

}  // namespace

OggHeaderScan OggHeaders_EveryLink(uint64_t length, const OggByteReader& read, const OggLinkVisit& visit,
                                   OggPageMap& pages) {
    size_t hint = 0;
    const OggByteReader viewRead = [&](uint64_t offset, uint8_t* out, size_t count) {
        return pages.Read(read, offset, out, count, &hint);
    };
    return EveryLinkOf(
        length, [&](const OggPageVisit& page) { return OggPages_InOrder(length, read, page); }, viewRead, visit,
        pages);
}

OggHeaderScan OggHeaders_EveryLinkInMemory(const uint8_t* bytes, size_t length, const OggLinkVisit& visit,
                                           OggPageMap& pages) {
    if (bytes == nullptr) length = 0;
    size_t hint = 0;
    const OggByteReader viewRead = [&](uint64_t offset, uint8_t* out, size_t count) {
        return pages.Copy(bytes, length, offset, out, count, &hint);
    };
    return EveryLinkOf(
        length, [&](const OggPageVisit& page) { return OggPages_InOrderInMemory(bytes, length, page); }, viewRead,
        visit, pages);
}
