#include "platform/audio/Platform_OggHeaders.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <cstdio>
#include <cstring>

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
// (the Ogg sync layer over the bytes as they are read), with its boundary.
class PageFeed {
public:
    // `bounded`: each page search gives up as the library's header reads do; else it goes to the end.
    PageFeed(const OggByteReader& read, uint64_t length, uint64_t start, ScanBudget& budget, bool bounded = true)
        : read_(read), length_(length), fed_(start), at_(start), bounded_(bounded), budget_(budget) {
        ogg_sync_init(&sync_);
    }
    ~PageFeed() { ogg_sync_clear(&sync_); }
    PageFeed(const PageFeed&) = delete;
    PageFeed& operator=(const PageFeed&) = delete;

    // The next page and where it starts; false when no page starts within
    // the boundary the library gives a header read, or the bytes end.
    bool Next(ogg_page& page, uint64_t& pageStart) {
        const uint64_t boundary = bounded_ ? at_ + kHeaderPageSearch : UINT64_MAX;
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
    bool bounded_;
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

OggHeaderScan OggHeaders_EveryLink(uint64_t length, const OggByteReader& read,
                                   const OggLinkVisit& visit, OggPageSpan* pages) {
    ScanBudget budget{8 * length + (uint64_t(8) << 20)};
    // The pages the sync layer finds reading from the first byte to the last
    // (where each starts and ends): a link that begins inside one of them is
    // hidden from a reading in order, and only the bisection finds it.
    std::vector<std::pair<uint64_t, uint64_t>> inOrder;
    {
        PageFeed feed(read, length, 0, budget, false);
        ogg_page page;
        uint64_t start = 0;
        while (feed.Next(page, start)) inOrder.emplace_back(start, start + uint64_t(page.header_len + page.body_len));
        if (budget.spent) return OggHeaderScan::TooCostly;
    }
    if (pages != nullptr) {
        *pages = OggPageSpan{};
        if (!inOrder.empty()) pages->pagesEnd = inOrder.back().second;
        for (size_t i = 1; i < inOrder.size(); ++i)
            pages->largestGap = std::max(pages->largestGap, inOrder[i].first - inOrder[i - 1].second);
    }
    auto hidden = [&inOrder](uint64_t at) {
        auto after = std::upper_bound(inOrder.begin(), inOrder.end(), std::make_pair(at, UINT64_MAX));
        return after != inOrder.begin() && std::prev(after)->first < at && at < std::prev(after)->second;
    };
    std::unordered_set<uint64_t> visited;  // identification pages already handed over
    // Every capture pattern whose page says it begins a stream, in windows of
    // the bytes that overlap by the pattern's and flag's length.
    constexpr size_t kWindow = size_t(1) << 20, kOverlap = 5;
    std::vector<uint8_t> window(size_t(std::min<uint64_t>(kWindow, length)));
    for (uint64_t base = 0; base < length;) {
        const size_t got = read(base, window.data(), size_t(std::min<uint64_t>(window.size(), length - base)));
        if (got == 0) break;
        for (size_t i = 0; i + 6 <= got; ++i) {
            if (std::memcmp(window.data() + i, "OggS", 4) != 0 || (window[i + 5] & 2) == 0) continue;
            PageFeed feed(read, length, base + i, budget);
            OggLinkHeaders link;
            if (FollowLink(feed, base + i, link)) {
                if (hidden(base + i)) return OggHeaderScan::HiddenLink;
                if (visited.insert(link.identificationPage).second && !visit(link)) return OggHeaderScan::Stopped;
            }
            if (budget.spent) return OggHeaderScan::TooCostly;
        }
        if (base + got >= length) break;
        base += got > kOverlap ? got - kOverlap : got;
    }
    return OggHeaderScan::Read;
}

OggHeaderScan OggHeaders_EveryLinkInMemory(const uint8_t* bytes, size_t length,
                                           const OggLinkVisit& visit,
                                           OggPageSpan* pages) {
    if (bytes == nullptr) length = 0;
    const OggByteReader read = [&](uint64_t offset, uint8_t* out, size_t count) -> size_t {
        if (offset >= length) return 0;
        const size_t n = size_t(std::min<uint64_t>(count, length - offset));
        std::memcpy(out, bytes + offset, n);
        return n;
    };
    return OggHeaders_EveryLink(length, read, visit, pages);
}

bool OggHeaders_EveryLinkInFile(const std::string& path, OggHeaderScan& scan, uint64_t& fileBytes,
                                const OggLinkVisit& visit, OggPageSpan* pages) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    fileBytes = 0;
    if (fseeko(file, 0, SEEK_END) == 0) {
        const off_t end = ftello(file);
        fileBytes = end > 0 ? uint64_t(end) : 0;
    }
    const OggByteReader read = [&](uint64_t offset, uint8_t* out, size_t count) -> size_t {
        if (offset >= fileBytes || fseeko(file, off_t(offset), SEEK_SET) != 0) return 0;
        return std::fread(out, 1, count, file);
    };
    scan = OggHeaders_EveryLink(fileBytes, read, visit, pages);
    std::fclose(file);
    return true;
}
