// Reliable UDP for the framed datagrams of one socket: every datagram carries
// a checksum, a kind and a packet id {crc, kind, id} (little-endian); the
// receiver drops damaged and repeated datagrams and acknowledges the ids it
// took; the sender keeps each datagram and sends it again every 3 seconds
// until the peer it went to acknowledges it. Acknowledgements are themselves
// never acknowledged; a repeated datagram is acknowledged again (its first
// acknowledgement was lost) but not delivered again. A socket's peers and
// waiting datagrams go with the socket.
#pragma once

#include <cstdint>

constexpr uint32_t RELY_KIND_PLAIN = 0;
constexpr uint32_t RELY_KIND_RELIABLE = 1;
constexpr uint32_t RELY_KIND_ACKS = 2;
constexpr int32_t RELY_RING_SLOTS = 255;
// Senders are anyone: the records of the peers datagrams came from are
// bounded (the one heard from longest ago makes way for a new one) and a peer
// silent for the expiry time, with nothing left to acknowledge, is forgotten.
constexpr int32_t RELY_MAX_PEERS = 1024;
extern uint64_t g_RelyPeerExpiry;  // microseconds; 60 seconds

// Sends one kind-1 datagram with the first size bytes of the buffer: the
// bytes sent less the 12-byte header, a negative send result, or -4.
int32_t ReliableUdp_Send(int32_t socketIndex, const char* host, int32_t port, int32_t bufferIndex, int32_t size);
// The payload's offset within the datagram, or -1 when nothing is delivered.
int64_t ReliableUdp_Receive(int32_t socketIndex, const uint8_t* datagram, int64_t size, const char* host, int32_t port);
// Once a step: acknowledgements older than a second go out, and the oldest
// datagram waiting more than 3 seconds is sent again.
void ReliableUdp_Process();
// Frees the peers and waiting datagrams of a socket (it was destroyed).
void ReliableUdp_ForgetSocket(int32_t socketIndex);
// Everything (the end of a run, tests).
void ReliableUdp_Reset();
// Counts for tests and the log.
int32_t ReliableUdp_PendingCount();
int32_t ReliableUdp_PeerCount();
