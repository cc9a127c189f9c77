// The socket transport: non-blocking socket records in one process-wide list, their controls
// and queries, the poll pass of single-threaded mode with the records' callbacks, and the
// deferred freeing of closed records at the sweep, so that a pass running on another thread
// never sees freed memory.
#include <cstring>

#include "game/net/net_codes.h"
#include "game/net/transport/transport_types.h"
#include "guest_data.h"
#include "protos.h"

namespace net {
u32 g_net_layer = 0;
}  // namespace net

namespace {

using namespace net;

// The sweep as a background worker.
GUEST_TABLE(vt_transport_workers, f_003b5438);

// Platform values the transport uses (the guest's and the host's are the same).
constexpr u32 SOL_SOCKET_GUEST = 1, SO_REUSEADDR_GUEST = 2, SO_BROADCAST_GUEST = 6;
constexpr u32 IPPROTO_IP_GUEST = 0, IP_HDRINCL_GUEST = 3, IPPROTO_TCP_GUEST = 6, TCP_NODELAY_GUEST = 1;
constexpr u32 F_SETFL_GUEST = 4, O_NONBLOCK_GUEST = 0x800;
constexpr u32 SHUT_RDWR_GUEST = 2;
constexpr s16 POLLIN_GUEST = 1, POLLOUT_GUEST = 4, POLLERR_GUEST = 8, POLLHUP_GUEST = 0x10;
constexpr s32 EAGAIN_GUEST = 11, EINPROGRESS_GUEST = 115, ENOTCONN_GUEST = 107, EHOSTUNREACH_GUEST = 113,
              ECONNREFUSED_GUEST = 111, ECONNRESET_GUEST = 104;

// The discovery group: connecting a datagram socket to it shows which local address reaches the
// gateway side of this host.
constexpr u32 ROUTE_PROBE_ADDRESS = 0xEFFFFFFAu;
constexpr u32 ROUTE_PROBE_PORT = 1900;

struct GuestPollEntry {
    s32 fd;
    s16 events;
    s16 revents;
};
static_assert(sizeof(GuestPollEntry) == 8);

NetLayer& layer() { return ref<NetLayer>(g_net_layer); }
SocketRecord& rec(u32 r) { return ref<SocketRecord>(r); }

void lock(u32 sp) { f_003b4f00(0, 0, 0, 0, sp); }
void unlock(u32 sp) { f_003b4ec8(0, 0, 0, 0, sp); }

s32 mapped(u64 platform_result, u32 sp) { return s32(lo32(f_003b5500(lo32(platform_result), 0, 0, 0, sp))); }

s32 set_option(s32 fd, u32 level, u32 option, u32 value, u32 sp) {
    u32 v = value;
    return s32(lo32(imp_setsockopt(u32(fd), level, option, gaddr(&v), StackArgs(sp, {4}).sp)));
}

// The port a record is bound to (virtual port or the bound address's port).
u32 local_port(const SocketRecord& r) { return r.isVirtual ? r.virtualPort : sockaddr_port(r.bound); }

bool reserved(u32 port) {
    for (u16 p : layer().reservedPorts)
        if (p && p == port) return true;
    return false;
}

void call_callback(u32 r, u32 sp) {
    rec(r).inCallback = 1;
    call_ind(rec(r).callback, r, 0, rec(r).userWord, 0, sp);
    rec(r).inCallback = 0;
    rec(r).lastCallback = lo32(f_003b5030(0, 0, 0, 0, sp));
}

// One poll pass over every record with a descriptor (single-threaded mode).
void poll_pass(u32 wait_ms, u32 sp) {
    GuestPollEntry entries[POLL_ENTRIES];
    u32 n = 0;
    lock(sp);
    for (u32 r = layer().sockets; r; r = rec(r).next) {
        rec(r).pollIndex = 0xFFFF;
        if (rec(r).descriptor < 0 || n >= POLL_ENTRIES) continue;
        rec(r).pollIndex = u16(n);
        entries[n++] = {rec(r).descriptor, POLLIN_GUEST, 0};
    }
    unlock(sp);
    if (s32(lo32(imp_poll(gaddr(entries), n, wait_ms, 0, sp))) <= 0) return;
    lock(sp);
    for (u32 r = layer().sockets; r; r = rec(r).next) {
        SocketRecord& s = rec(r);
        if (s.pollIndex < n && (entries[s.pollIndex].revents & POLLIN_GUEST)) s.readyCount++;
        if (s.readyCount && s.descriptor >= 0 && !s.inCallback && s.callback &&
            (s.callbackFlags & CALLBACK_ON_READABLE))
            call_callback(r, sp);
    }
    unlock(sp);
}

// This host's IPv4 address toward the discovery group, or 0.
u32 host_address(u32 sp) {
    const s32 fd = s32(lo32(imp_socket(AF_INET_GUEST, SOCK_DGRAM_GUEST, 0, 0, sp)));
    if (fd < 0) return 0;
    SockAddrIn to{};
    to.family = AF_INET_GUEST;
    set_sockaddr_port(to, ROUTE_PROBE_PORT);
    set_sockaddr_value(to, ROUTE_PROBE_ADDRESS);
    u32 value = 0;
    if (lo32(imp_connect(u32(fd), gaddr(&to), sizeof to, 0, sp)) == 0) {
        SockAddrIn local{};
        u32 len = sizeof local;
        if (lo32(imp_getsockname(u32(fd), gaddr(&local), gaddr(&len), 0, sp)) == 0)
            value = sockaddr_value(local);
    }
    imp_close(u32(fd), 0, 0, 0, sp);
    return value;
}

// The first record bound to a port (datagram records only, or any).
u32 record_on_port(u32 port, bool datagram_only) {
    for (u32 r = layer().sockets; r; r = rec(r).next)
        if ((!datagram_only || rec(r).type == SOCK_DGRAM_GUEST) && local_port(rec(r)) == port) return r;
    return 0;
}

s32 connected_query(u32 r, u32 sp) {
    SocketRecord& s = rec(r);
    if (s.connectState == CONNECT_PENDING) {
        GuestPollEntry e{s.descriptor, POLLOUT_GUEST, 0};
        if (s32(lo32(imp_poll(gaddr(&e), 1, 0, 0, sp))) > 0) {
            if (e.revents & (POLLERR_GUEST | POLLHUP_GUEST))
                rec(r).connectState = CONNECT_FAILED;
            else if (e.revents & POLLOUT_GUEST)
                rec(r).connectState = CONNECT_DONE;
        }
    }
    if (rec(r).connectState == CONNECT_DONE) {
        SockAddrIn peer{};
        u32 len = sizeof peer;
        if (s32(lo32(imp_getpeername(u32(rec(r).descriptor), gaddr(&peer), gaddr(&len), 0, sp))) < 0) {
            rec(r).connectState = CONNECT_FAILED;
            return -1;
        }
        return 1;
    }
    return rec(r).connectState == CONNECT_FAILED ? -1 : 0;
}

}  // namespace

// Start network layer (mode, negative: single-threaded): 0; -1 already started; -2 no memory.
GUEST_FN(f_003b5c30) {
    if (g_net_layer) return ret(u32(-1));
    const AllocPair pair = current_alloc_pair(sp);
    const u32 l = alloc_zeroed(pair, sizeof(NetLayer), sp);
    if (!l) return ret(u32(-2));
    ref<NetLayer>(l).alloc = pair;
    ref<NetLayer>(l).datagramSize = DATAGRAM_SIZE_DEFAULT;
    f_003b506c(r0, 0, 0, 0, sp);
    // A background thread that could not be started leaves the layer single-threaded too.
    ref<NetLayer>(l).singleThreaded = g_lib_threads.singleThreaded;
    if (!g_lib_threads.singleThreaded) f_003bc2dc(vt_transport_workers[0], l, 0, 0, sp);
    g_net_layer = l;
    return 0;
}

// Shut down network layer: 0; -1 not started.
GUEST_FN(f_003b5d90) {
    if (!g_net_layer) return ret(u32(-1));
    const u32 l = g_net_layer;
    f_003bc308(vt_transport_workers[0], l, 0, 0, sp);
    f_003bc440(0, 0, 0, 0, sp);
    while (const u32 r = layer().sockets) f_003b5d00(r, 0, 0, 0, sp);
    f_003b5438(l, 0, 0, 0, sp);
    f_003b51bc(0, 0, 0, 0, sp);
    const AllocPair pair = ref<NetLayer>(l).alloc;
    g_net_layer = 0;
    free_block(pair, l, sp);
    return 0;
}

// Create record (descriptor or -1, family, type, protocol; stack: initial connect state).
GUEST_FN(f_003b5a3c) {
    const AllocPair pair = g_net_layer ? layer().alloc : current_alloc_pair(sp);
    const u32 r = alloc_zeroed(pair, sizeof(SocketRecord), sp);
    if (!r) return 0;
    s32 fd = s32(r0);
    if (fd == -1) {
        fd = s32(lo32(imp_socket(AF_INET_GUEST, r2, r3, 0, sp)));
        if (fd >= 0) {
            if (r2 == SOCK_DGRAM_GUEST) set_option(fd, SOL_SOCKET_GUEST, SO_BROADCAST_GUEST, 1, sp);
            if (r2 == SOCK_RAW_GUEST) set_option(fd, IPPROTO_IP_GUEST, IP_HDRINCL_GUEST, 1, sp);
            imp_fcntl(u32(fd), F_SETFL_GUEST, O_NONBLOCK_GUEST, 0, sp);
        }
    }
    SocketRecord& s = rec(r);
    s.family = r1;
    s.type = r2;
    s.protocol = r3;
    s.descriptor = fd;
    s.connectState = s8(stack_arg(sp, 0));
    if (!g_net_layer) return ret(r);
    lock(sp);
    rec(r).next = layer().sockets;
    layer().sockets = r;
    unlock(sp);
    return ret(r);
}

// Open socket (family, type, protocol): a record with a new descriptor, or null.
GUEST_FN(f_003b5b58) { return f_003b5a3c(u32(-1), r0, r1, r2, StackArgs(sp, {0}).sp); }

// Close socket (record): 0; -1 when the record is not in the list.
GUEST_FN(f_003b5d00) {
    const s32 fd = rec(r0).descriptor;
    if (rec(r0).type == SOCK_STREAM_GUEST && fd >= 0)
        mapped(imp_shutdown(u32(fd), SHUT_RDWR_GUEST, 0, 0, sp), sp);
    if (s32(lo32(f_003b5b88(r0, 0, 0, 0, sp))) < 0) return ret(u32(-1));
    if (fd >= 0) imp_close(u32(fd), 0, 0, 0, sp);
    return 0;
}

// Unlink record (record): out of the list and onto the deferred list, freed by the next sweep.
GUEST_FN(f_003b5b88) {
    if (!g_net_layer) return ret(u32(-1));
    lock(sp);
    u32* link = &layer().sockets;
    while (*link && *link != r0) link = &rec(*link).next;
    if (!*link) {
        unlock(sp);
        return ret(u32(-1));
    }
    *link = rec(r0).next;
    unlock(sp);
    f_003bc440(0, 0, 0, 0, sp);
    rec(r0).descriptor = -1;
    rec(r0).connectState = CONNECT_PENDING;
    lock(sp);
    rec(r0).deferredNext = layer().deferred;
    layer().deferred = r0;
    unlock(sp);
    return 0;
}

// Sweep (layer): due periodic callbacks, then every deferred record is freed.
GUEST_FN(f_003b5438) {
    NetLayer& l = ref<NetLayer>(r0);
    lock(sp);
    const u32 now = lo32(f_003b5030(0, 0, 0, 0, sp));
    for (u32 r = l.sockets; r; r = rec(r).next) {
        const SocketRecord& s = rec(r);
        if (s.callbackInterval && s.callback && !s.inCallback && now - s.lastCallback > s.callbackInterval)
            call_callback(r, sp);
    }
    while (const u32 r = ref<NetLayer>(r0).deferred) {
        ref<NetLayer>(r0).deferred = rec(r).deferredNext;
        free_block(ref<NetLayer>(r0).alloc, r, sp);
    }
    unlock(sp);
    return 0;
}

// Control (record or null, code, value, extra 1; stack: extra 2).
GUEST_FN(f_003b556c) {
    if (!g_net_layer) return ret(u32(-1));
    const u32 value = r2;
    NetLayer& l = layer();
    switch (r1) {
        case TC_NETWORK_UP:
            l.networkStatus = NETWORK_STATUS_UP;
            return 0;
        case TC_NETWORK_DOWN:
            l.networkStatus = NETWORK_STATUS_DOWN;
            return 0;
        case TC_DATAGRAM_SIZE:
            l.datagramSize = value;
            return 0;
        case TC_SWEEP:
            if (l.singleThreaded) f_003b5438(g_net_layer, 0, 0, 0, sp);
            return 0;
        case TC_NO_DELAY:
            if (!r0 || rec(r0).type != SOCK_STREAM_GUEST || rec(r0).descriptor < 0) return ret(u32(-1));
            return ret(u32(mapped(
                u32(set_option(rec(r0).descriptor, IPPROTO_TCP_GUEST, TCP_NODELAY_GUEST, value, sp)), sp)));
        case TC_POLL:
            if (!l.singleThreaded) return ret(u32(-1));
            poll_pass(value, sp);
            return 0;
        case TC_ADDRESS_REUSE:
            if (!r0 || rec(r0).descriptor < 0) return ret(u32(-1));
            return ret(u32(set_option(rec(r0).descriptor, SOL_SOCKET_GUEST, SO_REUSEADDR_GUEST, value, sp)));
        case TC_SEND_HOOK:
            l.sendHook = r3;
            l.hookWord = stack_arg(sp, 0);
            return 0;
        case TC_RESERVE_PORT: {
            u32 used = 0;
            for (u16 p : l.reservedPorts) used += p != 0;
            if (used >= RESERVED_PORTS_USABLE) return ret(u32(-1));
            for (u16& p : l.reservedPorts)
                if (!p) {
                    p = u16(value);
                    return 0;
                }
            return ret(u32(-1));
        }
        case TC_RELEASE_PORT:
            for (u16& p : l.reservedPorts)
                if (p && p == u16(value)) {
                    p = 0;
                    return 0;
                }
            return ret(u32(-1));
        default:
            return ret(u32(-1));
    }
}

// Query (record or null, code, second argument, buffer; stack: buffer length).
GUEST_FN(f_003b62b8) {
    const u32 buffer = r3, length = stack_arg(sp, 0);
    if (buffer && length) std::memset(ptr<void>(buffer), 0, length);
    if (!g_net_layer) return ret(u32(-1));
    if (!r0) {
        switch (r1) {
            case TQ_DATAGRAM_LOOKUP:
            case TQ_LOCAL_ADDRESS: {
                const u32 found = record_on_port(r2, r1 == TQ_DATAGRAM_LOOKUP);
                if (buffer && length >= 4) ref<u32>(buffer) = found;
                return ret(found ? 0 : u32(-1));
            }
            case TQ_PEER_ADDRESS:
                return ret(layer().networkStatus);
            case TQ_HARDWARE_ADDRESS:
            case TQ_HARDWARE_ADDRESS_2: {
                const u8* hw = layer().hardwareAddress;
                if ((hw[0] | hw[1] | hw[2] | hw[3] | hw[4] | hw[5]) == 0 || !buffer || length < 6)
                    return ret(u32(-1));
                std::memcpy(ptr<void>(buffer), hw, 6);
                return 0;
            }
            case TQ_DATAGRAM_SIZE:
                return ret(layer().datagramSize);
            case TQ_HOST_ADDRESS:
                return ret(host_address(sp));
            default:
                return ret(u32(-1));
        }
    }
    const SocketRecord& s = rec(r0);
    switch (r1) {
        case TQ_LOCAL_ADDRESS: {
            if (!buffer || length < 16) return ret(u32(-1));
            if (s.isVirtual) {
                SockAddrIn& a = ref<SockAddrIn>(buffer);
                a.family = AF_INET_GUEST;
                set_sockaddr_port(a, s.virtualPort);
                return 0;
            }
            u32 len = length;
            return ret(u32(mapped(imp_getsockname(u32(s.descriptor), buffer, gaddr(&len), 0, sp), sp)));
        }
        case TQ_VIRTUAL:
            return ret(s.isVirtual);
        case TQ_SEND_HOOK:
        case TQ_HOOK_WORD:
            if (!buffer || length < 4) return ret(u32(-1));
            ref<u32>(buffer) = r1 == TQ_SEND_HOOK ? layer().sendHook : layer().hookWord;
            return 0;
        default:
            break;
    }
    if (s.descriptor < 0) return ret(u32(SOCK_NOT_CONNECTED));
    switch (r1) {
        case TQ_PEER_ADDRESS:
        case TQ_PEER_ADDRESS_2: {
            if (!buffer || length < 16) return ret(u32(-1));
            u32 len = length;
            imp_getpeername(u32(s.descriptor), buffer, gaddr(&len), 0, sp);
            return 0;
        }
        case TQ_READY:
            return ret(s.readyCount);
        case TQ_CONNECTED:
            return ret(u32(connected_query(r0, sp)));
        default:
            return ret(u32(-1));
    }
}

// Query, second entry: the same rules.
GUEST_FN(f_003b5e24) { return f_003b62b8(r0, r1, r2, r3, sp); }

// Connect (record, IPv4 socket address): 0 started or connected; a result code.
GUEST_FN(f_003b6760) {
    SocketRecord& s = rec(r0);
    s.connectState = CONNECT_PENDING;
    if (s.descriptor < 0) return ret(u32(SOCK_NO_DESCRIPTOR));
    return ret(u32(mapped(imp_connect(u32(s.descriptor), r1, sizeof(SockAddrIn), 0, sp), sp)));
}

// Bind (record, IPv4 socket address, length): a datagram record bound to a reserved port
// becomes virtual (no descriptor).
GUEST_FN(f_003b67e4) {
    SocketRecord& s = rec(r0);
    if (s.descriptor < 0) return ret(u32(SOCK_NO_DESCRIPTOR));
    s.bound = ref<SockAddrIn>(r1);
    const u32 port = sockaddr_port(s.bound);
    if (s.type == SOCK_DGRAM_GUEST && port && g_net_layer && reserved(port)) {
        imp_shutdown(u32(s.descriptor), SHUT_RDWR_GUEST, 0, 0, sp);
        imp_close(u32(s.descriptor), 0, 0, 0, sp);
        rec(r0).descriptor = -1;
        rec(r0).isVirtual = 1;
        rec(r0).virtualPort = u16(port);
        return 0;
    }
    return ret(u32(mapped(imp_bind(u32(s.descriptor), r1, r2, 0, sp), sp)));
}

// Receive (record, buffer, length, source out; stack: source length out): bytes; -1 nothing or
// the peer closed; a result code. A datagram record hands out an injected datagram first.
GUEST_FN(f_003b6928) {
    SocketRecord& s = rec(r0);
    const u32 source = r3, source_len = stack_arg(sp, 0);
    s.readyCount = 0;
    if (s.type == SOCK_DGRAM_GUEST || s.type == SOCK_RAW_GUEST) {
        if (s.injectedLength) {
            const bool threaded = g_net_layer && !layer().singleThreaded;
            if (s32(r2) <= 0) return ret(threaded ? s.injectedLength : 0);
            if (source) ref<SockAddrIn>(source) = s.injectedSource;
            if (source_len) ref<u32>(source_len) = sizeof(SockAddrIn);
            const u32 n = s.injectedLength < r2 ? s.injectedLength : r2;
            std::memcpy(ptr<void>(r1), s.injection, n);
            s.injectedLength = 0;
            return ret(n);
        }
        // Nothing in the client injects datagrams, so a datagram record with a descriptor is read
        // in the threaded mode too (the UPnP discovery's replies arrive that way).
        if (s.descriptor < 0) return ret(u32(SOCK_NOTHING));
    } else if (s.descriptor < 0) {
        return ret(u32(SOCK_NO_DESCRIPTOR));
    }
    const s32 got = s32(lo32(f_003b5928(r0, r1, r2, source, StackArgs(sp, {source_len}).sp)));
    if (got == 0) return ret(u32(SOCK_NOTHING));
    if (got < 0) return ret(u32(mapped(u32(got), sp)));
    return ret(u32(got));
}

// Receive from descriptor (record, buffer, length, source out; stack: source length out): the
// platform result; a wanted source address gets the clock value in its bytes 8 to 11.
GUEST_FN(f_003b5928) {
    const s32 fd = rec(r0).descriptor;
    const u32 source = r3, source_len = stack_arg(sp, 0);
    s32 got;
    if (source) {
        u32 len = sizeof(SockAddrIn);
        got = s32(lo32(imp_recvfrom(u32(fd), r1, r2, 0, StackArgs(sp, {source, gaddr(&len)}).sp)));
        if (source_len) ref<u32>(source_len) = len;
    } else {
        got = s32(lo32(imp_recv(u32(fd), r1, r2, 0, sp)));
    }
    if (source && got >= 0) {
        const u32 now = lo32(f_003b5030(0, 0, 0, 0, sp));
        for (int i = 0; i < 4; i++) ref<u8>(source + 8 + i) = u8(now >> (24 - 8 * i));
    }
    return ret(u32(got));
}

// Send (record, data, length, destination or null; stack: destination length).
GUEST_FN(f_003b5990) {
    if (g_net_layer && layer().sendHook) {
        const s32 hooked = s32(lo32(
            call_ind(layer().sendHook, r0, rec(r0).type, r1, r2, StackArgs(sp, {r3, layer().hookWord}).sp)));
        if (hooked > 0) return ret(u32(hooked));
    }
    const s32 fd = rec(r0).descriptor;
    if (fd < 0) return ret(u32(SOCK_NO_DESCRIPTOR));
    const u64 r = r3 ? imp_sendto(u32(fd), r1, r2, 0, StackArgs(sp, {r3, stack_arg(sp, 0)}).sp)
                     : imp_send(u32(fd), r1, r2, 0, sp);
    return ret(u32(mapped(r, sp)));
}

// Map errno (platform result): non-negative results unchanged, failures by the guest errno.
GUEST_FN(f_003b5500) {
    if (s32(r0) >= 0) return ret(r0);
    const s32 e = ref<s32>(lo32(imp___errno(0, 0, 0, 0, sp)));
    switch (e) {
        case EAGAIN_GUEST:
        case EINPROGRESS_GUEST:
            return ret(u32(SOCK_AGAIN));
        case ENOTCONN_GUEST:
            return ret(u32(SOCK_NOT_CONNECTED));
        case EHOSTUNREACH_GUEST:
            return ret(u32(SOCK_UNREACHABLE));
        case ECONNREFUSED_GUEST:
            return ret(u32(SOCK_REFUSED));
        case ECONNRESET_GUEST:
            return ret(u32(SOCK_RESET));
        default:
            return ret(u32(SOCK_OTHER));
    }
}
