// Whether the machine has a network connection at all, as a game asks before
// it offers online play.
#pragma once

// True when an interface other than the loopback one is up, running and holds
// an address a peer could reach (IPv4, or IPv6 beyond its link-local range).
// It says nothing about whether a given host answers.
bool Platform_IsNetworkConnected();
