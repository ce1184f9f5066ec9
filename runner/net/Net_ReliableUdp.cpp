/*
 * Sends datagrams that stay in a pending list until their destination acknowledges the id, and
 * filters incoming ones by checksum, kind and id. ReliableUdp_Receive passes the id of a reliable
 * datagram to AcceptId, which queues it on the sender's record, and acknowledged ids to
 * Acknowledge, which drops the pending record. ReliableUdp_Process sends the queued ids and
 * repeats what is overdue. Both lists stay in time order because a touched record moves to the
 * end, so expiry and resending look only at the front.
 */
#include "net/Net_ReliableUdp.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "core/Common_Hash.h"
#include "core/Console.h"
#include "core/Timing.h"
#include "data/Buffer_Manager.h"
#include "net/Net_Main.h"
#include "net/Net_Socket.h"

namespace {

// A peer is one address and port as seen through one socket entry, so the same host on two sockets
// has two records. The ring's unused slots are 0, while the id counter starts at 1.
struct ReliableUdpPeer {
    std::string address;
    int32_t port = 0;
    int32_t socketIndex = -1;
    uint32_t ring[RELY_RING_SLOTS] = {};
    int32_t writeIndex = 0;
    // Ids taken (or taken again) since the last acknowledgement, in arrival order.
    std::vector<uint32_t> toAcknowledge;
    uint64_t lastAcknowledged = 0;
    uint64_t lastHeard = 0;
};

struct ReliableUdpPending {
    uint32_t id = 0;
    std::vector<uint8_t> datagram;
    std::string address;  // dotted: acknowledgements are matched against the sender's address
    int32_t port = 0;
    int32_t socketIndex = -1;
    uint64_t sent = 0;
};

uint32_t g_NextId = 1;
std::list<ReliableUdpPeer> g_Peers;  // the one heard from longest ago first
NetLogThrottle g_RepeatLog;
NetLogThrottle g_CrcLog;
NetLogThrottle g_KindLog;
std::list<ReliableUdpPending> g_Pending;  // oldest send first

// The checksum covers everything after its own 4 bytes, so this comes last, once kind, id and
// payload are in place. The datagram must hold at least those 4 bytes, or the length would wrap.
void Seal(std::vector<uint8_t>& datagram) {
    Net_WriteU32(datagram.data(), CRC32_Bytes(datagram.data() + 4, datagram.size() - 4));
}

int64_t SendRaw(int32_t socketIndex, const char* host, int32_t port, const std::vector<uint8_t>& datagram) {
    qbSocket* socket = Network_TargetSocket(socketIndex);
    if (!socket) return -1;
    return socket->SendTo(host, port, datagram.data(), int32_t(datagram.size()), false);
}

// The peer, moved to the list's end as the one heard from last.
ReliableUdpPeer* FindPeer(const char* host, int32_t port, int32_t socketIndex) {
    for (auto it = g_Peers.begin(); it != g_Peers.end(); ++it) {
        if (it->port == port && it->socketIndex == socketIndex && it->address == host) {
            // Splicing relinks the node without copying it, so the record keeps its address and is
            // now the last element.
            g_Peers.splice(g_Peers.end(), g_Peers, it);
            return &g_Peers.back();
        }
    }
    return nullptr;
}

// Three queued ids make a datagram of 12 + 4 * 3 = 24 bytes. The ids are cleared whatever the send
// returns: if the datagram is lost, the sender repeats its packets and AcceptId queues their ids
// again.
void FlushAcks(ReliableUdpPeer& peer) {
    if (peer.toAcknowledge.empty()) return;
    std::vector<uint8_t> datagram(12 + 4 * peer.toAcknowledge.size());
    Net_WriteU32(datagram.data() + 4, RELY_KIND_ACKS);
    Net_WriteU32(datagram.data() + 8, g_NextId++);
    for (size_t i = 0; i < peer.toAcknowledge.size(); ++i) Net_WriteU32(datagram.data() + 12 + 4 * i, peer.toAcknowledge[i]);
    Seal(datagram);
    SendRaw(peer.socketIndex, peer.address.c_str(), peer.port, datagram);
    peer.toAcknowledge.clear();
    peer.lastAcknowledged = Timing_Now();
}

// Returns true when the id is new and its payload should be delivered. A repeat is recognised only
// while its id is among the last 255 taken from this peer.
bool AcceptId(int32_t socketIndex, const char* host, int32_t port, uint32_t id) {
    ReliableUdpPeer* peer = FindPeer(host, port, socketIndex);
    if (peer) {
        for (uint32_t slot : peer->ring) {
            if (slot == id) {
                peer->lastHeard = Timing_Now();
                Net_LogThrottled(g_RepeatLog, "Already received packet %d from %s:%d\n", int(id), host, port);
                // Its acknowledgement was lost, or the sender would not have sent it again.
                peer->toAcknowledge.push_back(id);
                // Sending at 255 ids keeps an acknowledgement datagram to 12 + 4 * 255 = 1032
                // bytes.
                if (peer->toAcknowledge.size() >= size_t(RELY_RING_SLOTS)) FlushAcks(*peer);
                return false;
            }
        }
    } else {
        if (int32_t(g_Peers.size()) >= RELY_MAX_PEERS) {
            // Its last ids go out acknowledged before it is forgotten.
            FlushAcks(g_Peers.front());
            g_Peers.pop_front();
        }
        g_Peers.emplace_back();
        peer = &g_Peers.back();
        peer->address = host;
        peer->port = port;
        peer->socketIndex = socketIndex;
        // Starting the clock here lets a new peer's ids gather for a second; left at 0, they would
        // go out on the next ReliableUdp_Process.
        peer->lastAcknowledged = Timing_Now();
    }
    peer->lastHeard = Timing_Now();
    peer->ring[peer->writeIndex] = id;
    // After slot 254 the index returns to 0, so each new id replaces the oldest one.
    peer->writeIndex = (peer->writeIndex + 1) % RELY_RING_SLOTS;
    peer->toAcknowledge.push_back(id);
    if (peer->toAcknowledge.size() >= size_t(RELY_RING_SLOTS)) FlushAcks(*peer);
    return true;
}

// Address, port and socket must match as well as the id, so one peer cannot clear a datagram sent
// to another. An id that is no longer pending is ignored, as happens when a repeat is acknowledged
// twice.
void Acknowledge(uint32_t id, const char* host, int32_t port, int32_t socketIndex) {
    for (auto it = g_Pending.begin(); it != g_Pending.end(); ++it) {
        if (it->id == id && it->port == port && it->socketIndex == socketIndex && it->address == host) {
            g_Pending.erase(it);
            return;
        }
    }
}

}  // namespace

uint64_t g_RelyPeerExpiry = 60000000;

int32_t ReliableUdp_Send(int32_t socketIndex, const char* host, int32_t port, int32_t bufferIndex, int32_t size) {
    IBuffer* buffer = GetBufferFromIndex(bufferIndex);
    if (!buffer || size < 0) return -1;
    if (size > buffer->size) size = buffer->size;
    ReliableUdpPending record;
    record.id = g_NextId++;
    record.datagram.resize(size_t(size) + 12);
    Net_WriteU32(record.datagram.data() + 4, RELY_KIND_RELIABLE);
    Net_WriteU32(record.datagram.data() + 8, record.id);
    if (size > 0) std::memcpy(record.datagram.data() + 12, buffer->data, size_t(size));
    Seal(record.datagram);
    char dotted[16];
    // A host that cannot be resolved can never acknowledge: nothing is kept for it.
    if (!Winsock_ResolveToText(host, dotted)) return -1;
    const int64_t sent = SendRaw(socketIndex, dotted, port, record.datagram);
    record.address = dotted;
    record.port = port;
    record.socketIndex = socketIndex;
    record.sent = Timing_Now();
    // The record is kept even when the send failed, so ReliableUdp_Process tries it again after 3
    // seconds.
    g_Pending.push_back(std::move(record));
    if (sent < 0) return int32_t(sent);
    // 112 bytes sent are reported as 100 bytes of payload.
    return sent > 12 ? int32_t(sent - 12) : -4;
}

int64_t ReliableUdp_Receive(int32_t socketIndex, const uint8_t* datagram, int64_t size, const char* host, int32_t port) {
    if (size < 8) {
        Net_LogThrottled(g_KindLog, "RELY: malformed packet from %s:%d (unknown type).  discarding!\n", host, port);
        return -1;
    }
    if (Net_ReadU32(datagram) != CRC32_Bytes(datagram + 4, size_t(size - 4))) {
        Net_LogThrottled(g_CrcLog, "RELY: crc on incoming packet from %s:%d does not match, discarding!\n", host, port);
        return -1;
    }
    // Only the low byte of the little-endian kind word is looked at.
    const uint8_t kind = datagram[4];
    // A plain datagram has no id, so its payload starts right after the checksum and kind.
    if (kind == RELY_KIND_PLAIN) return 8;
    if ((kind == RELY_KIND_RELIABLE || kind == RELY_KIND_ACKS) && size >= 12) {
        if (kind == RELY_KIND_RELIABLE) return AcceptId(socketIndex, host, port, Net_ReadU32(datagram + 8)) ? 12 : -1;
        // A datagram of 20 bytes carries two ids, at offsets 12 and 16; trailing bytes short of a
        // full id are skipped.
        for (int64_t at = 12; at + 4 <= size; at += 4) Acknowledge(Net_ReadU32(datagram + at), host, port, socketIndex);
        return -1;
    }
    Net_LogThrottled(g_KindLog, "RELY: malformed packet from %s:%d (unknown type).  discarding!\n", host, port);
    return -1;
}

void ReliableUdp_Process() {
    const uint64_t now = Timing_Now();
    for (ReliableUdpPeer& peer : g_Peers)
        if (double(now - peer.lastAcknowledged) / 1000000.0 > 1.0) FlushAcks(peer);
    // Silent peers with nothing left to acknowledge are forgotten (the list is in the order they were last heard).
    while (!g_Peers.empty() && g_Peers.front().toAcknowledge.empty() && now - g_Peers.front().lastHeard > g_RelyPeerExpiry)
        g_Peers.pop_front();
    if (g_Pending.empty()) return;
    ReliableUdpPending& oldest = g_Pending.front();
    // The front was sent longest ago, so if it is not due, none is. At most one datagram is
    // repeated in a call.
    if (double(now - oldest.sent) / 1000000.0 <= 3.0) return;
    auto node = g_Pending.begin();
    SendRaw(oldest.socketIndex, oldest.address.c_str(), oldest.port, oldest.datagram);
    oldest.sent = now;
    g_Pending.splice(g_Pending.end(), g_Pending, node);
}

// Without this, leftover records would act on whichever socket is given the same index next.
void ReliableUdp_ForgetSocket(int32_t socketIndex) {
    g_Pending.remove_if([&](const ReliableUdpPending& p) { return p.socketIndex == socketIndex; });
    g_Peers.remove_if([&](const ReliableUdpPeer& p) { return p.socketIndex == socketIndex; });
}

void ReliableUdp_Reset() {
    g_Pending.clear();
    g_Peers.clear();
    g_NextId = 1;
}

int32_t ReliableUdp_PendingCount() { return int32_t(g_Pending.size()); }
int32_t ReliableUdp_PeerCount() { return int32_t(g_Peers.size()); }
