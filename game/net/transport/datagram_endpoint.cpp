// The datagram endpoint: one datagram socket and a ring of received datagrams. The pump moves
// what the socket has into the ring under a try-lock (so any thread may run it); a read takes the
// oldest datagram out. A ring of N slots buffers N - 1 datagrams.
#include <cstring>

#include "game/net/transport/transport_types.h"
#include "protos.h"

namespace {

using namespace net;

constexpr char kRingLockName[] = "net.datagrams";

DatagramEndpoint& ep(u32 e) { return ref<DatagramEndpoint>(e); }
u32 next_offset(const DatagramEndpoint& e, u32 offset) {
    return (offset + datagram_stride(e.payloadSize)) % e.ringSize;
}

// True when a datagram from `source` passes the endpoint's filter.
bool passes(const SockAddrIn& filter, const SockAddrIn& source) {
    const u32 port = sockaddr_port(filter), address = sockaddr_value(filter);
    if (port && port != sockaddr_port(source)) return false;
    if (address && address != sockaddr_value(source)) return false;
    return true;
}

}  // namespace

// Create (payload size, slot count): the endpoint, or null.
GUEST_FN(f_003bc948) {
    if (r0 == 0 || r1 < 2 || r1 > 4096 || r0 > (1u << 20)) return 0;
    const AllocPair pair = current_alloc_pair(sp);
    const u32 ring = r1 * datagram_stride(r0);
    const u32 e = alloc_zeroed(pair, sizeof(DatagramEndpoint) + ring, sp);
    if (!e) return 0;
    ep(e).alloc = pair;
    ep(e).payloadSize = r0;
    ep(e).ringSize = ring;
    ep(e).readOffset = 0;
    ep(e).writeOffset = datagram_stride(r0);
    f_003b4fa8(e + offsetof(DatagramEndpoint, lock), gaddr(kRingLockName), 0, 0, sp);
    return ret(e);
}

// Destroy (endpoint).
GUEST_FN(f_003bcbe0) {
    if (!r0) return 0;
    if (const u32 s = ep(r0).socket) f_003b5d00(s, 0, 0, 0, sp);
    ep(r0).socket = 0;
    ep(r0).sourceFilter = SockAddrIn{};
    f_003b4f88(r0 + offsetof(DatagramEndpoint, lock), 0, 0, 0, sp);
    const AllocPair pair = ep(r0).alloc;
    free_block(pair, r0, sp);
    return 0;
}

// Open and bind (endpoint, local port): the bind result, or -1 when no socket could be made.
GUEST_FN(f_003bcc38) {
    if (const u32 s = ep(r0).socket) {
        f_003b5d00(s, 0, 0, 0, sp);
        ep(r0).socket = 0;
    }
    ep(r0).sourceFilter = SockAddrIn{};
    const u32 socket = lo32(f_003b5b58(AF_INET_GUEST, SOCK_DGRAM_GUEST, 0, 0, sp));
    ep(r0).socket = socket;
    if (!socket) return ret(u32(-1));
    SockAddrIn address{};
    address.family = AF_INET_GUEST;
    set_sockaddr_port(address, r1);
    return f_003b67e4(socket, gaddr(&address), sizeof address, 0, sp);
}

// Send (endpoint, data, length, destination address): the transport's result; -1 without socket.
GUEST_FN(f_003bc910) {
    if (!ep(r0).socket) return ret(u32(-1));
    return f_003b5990(ep(r0).socket, r1, r2, r3, StackArgs(sp, {sizeof(SockAddrIn)}).sp);
}

// Pump (endpoint): moves the socket's datagrams into the ring while there is room.
GUEST_FN(f_003bcabc) {
    if (!ep(r0).socket) return 0;
    const u32 lock = r0 + offsetof(DatagramEndpoint, lock);
    if (!lo32(f_003b4f38(lock, 0, 0, 0, sp))) return 0;
    while (ep(r0).writeOffset != ep(r0).readOffset) {
        const u32 slot = datagram_ring(r0) + ep(r0).writeOffset;
        DatagramSlot& d = ref<DatagramSlot>(slot);
        u32 source_len = sizeof(SockAddrIn);
        const s32 n = s32(
            lo32(f_003b6928(ep(r0).socket, slot + sizeof(DatagramSlot), ep(r0).payloadSize,
                            slot + offsetof(DatagramSlot, source), StackArgs(sp, {gaddr(&source_len)}).sp)));
        if (n <= 0) break;
        if (!passes(ep(r0).sourceFilter, d.source)) continue;
        d.length = u32(n);
        ep(r0).writeOffset = next_offset(ep(r0), ep(r0).writeOffset);
    }
    f_003b4ec8(lock, 0, 0, 0, sp);
    return 0;
}

// Read (endpoint, buffer, buffer size, source out or null): the oldest datagram's length; 0 none
// waiting; -1 without a socket, or when it does not fit the buffer (it then stays).
GUEST_FN(f_003bca08) {
    if (!ep(r0).socket) return ret(u32(-1));
    const u32 lock = r0 + offsetof(DatagramEndpoint, lock);
    f_003b4f00(lock, 0, 0, 0, sp);
    u32 result = 0;
    const u32 next = next_offset(ep(r0), ep(r0).readOffset);
    if (next != ep(r0).writeOffset) {
        const u32 slot = datagram_ring(r0) + next;
        const DatagramSlot& d = ref<DatagramSlot>(slot);
        if (d.length <= r2) {
            if (r3) ref<SockAddrIn>(r3) = d.source;
            std::memcpy(ptr<void>(r1), ptr<void>(slot + sizeof(DatagramSlot)), d.length);
            ep(r0).readOffset = next;
            result = d.length;
        } else {
            result = u32(-1);
        }
    }
    f_003b4ec8(lock, 0, 0, 0, sp);
    return ret(result);
}
