// A peer's standing against the minimum rate its packets must come at, kept
// across its packets: a peer is judged by what it sends over all the time it
// holds receive memory, not packet by packet (a peer that finishes each packet
// just in time and begins the next would otherwise hold its memory for as
// long as it likes).
//
// The account is a store of slack time. While the peer holds an unfinished
// packet of which more than NET_RECEIVE_SMALL_BYTES have come (memory that
// counts against the limit of all sockets), the time passing is taken from
// it; each byte that comes puts back the time the minimum rate gives it. It
// starts full and never holds more than the stall time plus the time the
// largest packet gives, so a peer cannot save up for a slow packet later. A
// peer whose slack is spent is dropped; one that has spent more than a
// quarter of it is behind the rate, and gives way when the receive memory of
// all sockets is used up (net/Net_Socket.h).
#pragma once

#include <cstdint>

struct NetRateAccount {
    // Brings the account to `now`: the time since the last look is taken
    // from the slack when the peer held memory all along (`holding`).
    void Advance(uint64_t now, bool holding);
    // Bytes that came (after Advance to the time they came).
    void Received(int64_t bytes);
    // The slack at `now` without changing the account (microseconds, below 0 when spent).
    int64_t SlackAt(uint64_t now, bool holding) const;
    bool Spent(uint64_t now, bool holding) const;
    bool Behind(uint64_t now, bool holding) const;
    // The most slack there may be: the stall time plus what the largest packet gives (microseconds).
    static int64_t Most();
    // Whether the rule is on (a minimum rate set).
    static bool On();

    bool started = false;
    int64_t slack = 0;  // microseconds
    uint64_t at = 0;    // when it was last brought up to date
};
