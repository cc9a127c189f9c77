// Shared parts of the network fuzz harnesses: the client library started once under the
// loopback test setting, a guest stack, and a connected pair of host sockets whose one end the
// client reads as a transport record while the harness writes the input into the other.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "game/net/net_codes.h"
#include "game/net/transport/transport_types.h"
#include "host.h"
#include "protos.h"

namespace netfuzz {

inline u32 gsp() {
    static std::unique_ptr<uint8_t[]> stack(new uint8_t[512 << 10]);
    return (gaddr(stack.get()) + (512 << 10) - 256) & ~15u;
}

inline void start_library() {
    static bool started = false;
    if (started) return;
    started = true;
    setenv("CV_NET_LOOPBACK", "1", 1);
    static const char config[] = "singlethread";
    f_003aa1f0(gaddr(config), 0, 0, 0, gsp());
}

// A socket pair: `client` is a transport record of the library (stream, connected), `peer` the
// harness's end, which gets the input and is then shut for writing.
struct Pipe {
    u32 client = 0;
    int peer = -1;
    explicit Pipe(const uint8_t* data, size_t size) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
        peer = fds[1];
        client = lo32(f_003b5a3c(u32(fds[0]), net::AF_INET_GUEST, net::SOCK_STREAM_GUEST, 0,
                                 StackArgs(gsp(), {u32(net::CONNECT_DONE)}).sp));
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::send(peer, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::shutdown(peer, SHUT_WR);
    }
    ~Pipe() {
        if (client) f_003b5d00(client, 0, 0, 0, gsp());
        if (peer >= 0) ::close(peer);
        f_003b556c(0, net::TC_SWEEP, 0, 0, StackArgs(gsp(), {0}).sp);
    }
};

}  // namespace netfuzz
