/*
 * Walks the interface list from getifaddrs and stops at the first entry whose flags and address
 * both pass; a failed query counts as not connected.
 */
#include "platform/net/Platform_NetworkState.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool NetState_Reachable(const sockaddr* address) {
    // getifaddrs leaves the address null for an interface that has none.
    if (address == nullptr) return false;
    if (address->sa_family == AF_INET) return true;
    if (address->sa_family != AF_INET6) return false;
    // Every interface that is up has a link-local address, cable or not.
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return !IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr);
}

}  // namespace

bool Platform_IsNetworkConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* a = list; a != nullptr && !connected; a = a->ifa_next) {
        const unsigned flags = a->ifa_flags;
        if ((flags & IFF_LOOPBACK) != 0 || (flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0) continue;
        connected = NetState_Reachable(a->ifa_addr);
    }
    // The search may stop early, but the list is freed whole, from its head.
    freeifaddrs(list);
    return connected;
}
