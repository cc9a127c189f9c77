// Guest layouts of the HTTP client's socket transport (the process-wide network layer and its
// socket records) and of the datagram endpoint with its ring of received datagrams; the
// transport's result codes and the guest's IPv4 socket address.
#pragma once

#include <cstddef>

#include "game/net/lib/lib_types.h"
#include "guest.h"

namespace net {

// The guest's IPv4 socket address: family, port and address in network byte order, 8 zeros.
struct SockAddrIn {
    u16 family;
    u8 port[2];
    u8 address[4];
    u8 zero[8];
};
static_assert(sizeof(SockAddrIn) == 16);

constexpr u16 AF_INET_GUEST = 2;
constexpr u32 SOCK_STREAM_GUEST = 1, SOCK_DGRAM_GUEST = 2, SOCK_RAW_GUEST = 3;

inline u16 sockaddr_port(const SockAddrIn& a) { return u16(a.port[0] << 8 | a.port[1]); }
inline void set_sockaddr_port(SockAddrIn& a, u32 port) {
    a.port[0] = u8(port >> 8);
    a.port[1] = u8(port);
}
// The address value (first octet most significant).
inline u32 sockaddr_value(const SockAddrIn& a) {
    return u32(a.address[0]) << 24 | u32(a.address[1]) << 16 | u32(a.address[2]) << 8 | a.address[3];
}
inline void set_sockaddr_value(SockAddrIn& a, u32 v) {
    for (int i = 0; i < 4; i++) a.address[i] = u8(v >> (24 - 8 * i));
}

constexpr u32 RESERVED_PORTS = 32;
constexpr u32 RESERVED_PORTS_USABLE = 31;
constexpr u32 DATAGRAM_SIZE_DEFAULT = 1264;
constexpr u32 INJECTION_SIZE = 1264;
constexpr u32 POLL_ENTRIES = 1024;

struct NetLayer {
    u32 sockets;   // head of the list of open records
    u32 deferred;  // closed records waiting for the sweep
    u16 reservedPorts[RESERVED_PORTS];
    AllocPair alloc;
    u32 networkStatus;
    u32 datagramSize;
    u8 hardwareAddress[6];
    u8 singleThreaded;
    u8 unused;
    u32 sendHook;  // code address, or 0
    u32 hookWord;
};
static_assert(offsetof(NetLayer, alloc) == 72 && sizeof(NetLayer) == 104);

extern u32 g_net_layer;  // NetLayer, or 0 before start and after shutdown

constexpr s8 CONNECT_PENDING = 0, CONNECT_DONE = 1, CONNECT_FAILED = -1;
constexpr u32 CALLBACK_ON_READABLE = 4;

struct SocketRecord {
    u32 next;
    u32 deferredNext;
    u32 family;
    u32 type;
    u32 protocol;
    s8 connectState;
    u8 isVirtual;
    u8 readyCount;
    u8 inCallback;
    s32 descriptor;  // -1 when none
    SockAddrIn bound;
    u16 virtualPort;
    u16 pollIndex;
    u32 callbackFlags;
    u32 lastCallback;
    u32 callbackInterval;
    u32 userWord;
    u32 callback;  // called as (record, 0, user word)
    SockAddrIn injectedSource;
    u32 injectedLength;
    u8 injection[INJECTION_SIZE];
};
static_assert(offsetof(SocketRecord, descriptor) == 24 && offsetof(SocketRecord, injectedSource) == 68);
static_assert(sizeof(SocketRecord) == 1352);

// Result codes of the socket operations.
constexpr s32 SOCK_AGAIN = 0;
constexpr s32 SOCK_NOTHING = -1;
constexpr s32 SOCK_NOT_CONNECTED = -2;
constexpr s32 SOCK_UNREACHABLE = -5;
constexpr s32 SOCK_REFUSED = -6;
constexpr s32 SOCK_OTHER = -7;
constexpr s32 SOCK_NO_DESCRIPTOR = -11;
constexpr s32 SOCK_RESET = -13;

// ---- datagram endpoint ----

struct DatagramEndpoint {
    u32 socket;  // SocketRecord, or 0 until opened
    LibMutex lock;
    AllocPair alloc;
    u32 payloadSize;
    u32 ringSize;
    u32 readOffset;
    u32 writeOffset;
    SockAddrIn sourceFilter;
    // the ring follows: slot count x stride bytes
};
static_assert(offsetof(DatagramEndpoint, sourceFilter) == 36 && sizeof(DatagramEndpoint) == 52);

// One slot of the ring: the datagram's length and source, then its payload.
struct DatagramSlot {
    u32 length;
    SockAddrIn source;
};
static_assert(sizeof(DatagramSlot) == 20);

inline u32 datagram_stride(u32 payload) { return ((payload + 3) & ~3u) + sizeof(DatagramSlot); }
inline u32 datagram_ring(u32 endpoint) { return endpoint + sizeof(DatagramEndpoint); }

}  // namespace net
