/*
 * Measures a peer's slack in microseconds: time spent holding an unfinished packet lowers it one
 * for one, and received bytes raise it. Advance must run before Received, because the first
 * Advance fills the account and bytes counted before that are ignored.
 */
#include "net/Net_RateAccount.h"

#include <algorithm>

#include "net/Net_Main.h"
#include "net/Net_Socket.h"

bool NetRateAccount::On() { return g_NetPacketMinRate > 0; }

int64_t NetRateAccount::Most() {
    const int64_t stall = int64_t(g_NetPacketStallTimeout > 0 ? g_NetPacketStallTimeout : 0) * 1000;
    return stall + NET_MAX_PACKET_BYTES * 1000000 / std::max<int64_t>(g_NetPacketMinRate, 1);
}

void NetRateAccount::Advance(uint64_t now, bool holding) {
    if (!On()) return;
    if (!started) {
        started = true;
        slack = Most();
        at = now;
        return;
    }
    slack = SlackAt(now, holding);
    at = std::max(at, now);
}

void NetRateAccount::Received(int64_t bytes) {
    if (!On() || !started || bytes <= 0) return;
    // At a minimum rate of 1000 bytes a second, 500 bytes put back 500000 microseconds.
    slack = std::min(Most(), slack + bytes * 1000000 / g_NetPacketMinRate);
}

int64_t NetRateAccount::SlackAt(uint64_t now, bool holding) const {
    if (!started) return Most();
    const int64_t most = Most();
    const int64_t passed = holding && now > at ? int64_t(now - at) : 0;
    return std::min(most, slack) - passed;
}

bool NetRateAccount::Spent(uint64_t now, bool holding) const { return On() && SlackAt(now, holding) < 0; }

bool NetRateAccount::Behind(uint64_t now, bool holding) const {
    if (!On()) return false;
    const int64_t most = Most();
    // With a Most of 40 seconds, a peer is behind once less than 30 remain.
    return SlackAt(now, holding) < most - most / 4;
}
