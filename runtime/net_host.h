// Host services of the network imports: the loopback-only test setting, the socket descriptors
// the guest opened and random bytes from the host.
#pragma once

#include <cstdint>

// The test setting CV_NET_LOOPBACK (any non-empty value but "0"): sockets reach 127.0.0.0/8 only,
// host names other than "localhost" do not resolve, and every other destination fails as
// unreachable. CV_NET_SSDP ("127.0.0.1:PORT") then names the loopback peer that stands in for
// the UPnP discovery group.
bool cv_net_loopback_only();

// True when `fd` is a socket the guest opened through the socket import (and has not closed).
bool cv_net_is_socket(int fd);
// Forgets a socket descriptor (the close import calls it).
void cv_net_forget_socket(int fd);

// Fills `n` bytes with random bytes of the host's generator (getrandom); never fails short.
void cv_random_bytes(void* buffer, uint32_t n);
