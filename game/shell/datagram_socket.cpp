// Opening the datagram socket of a datagram endpoint of the HTTP client's transport: a fresh UDP
// socket bound to a local port on every local address.
#include <cstddef>
#include <cstring>

#include "guest.h"
#include "protos.h"

namespace {

// The leading words of a datagram endpoint as the opener touches them: the socket record, the
// ring's lock and bookkeeping, and the source filter.
struct DatagramEndpointHead {
    u32 socket;  // socket record, null when closed
    u32 lock[2];
    u32 alloc_routine;
    u32 alloc_user;
    u32 payload_size;
    u32 ring_size;
    u32 read_offset;
    u32 write_offset;
    u8 source_filter[16];
};
static_assert(offsetof(DatagramEndpointHead, source_filter) == 36 && sizeof(DatagramEndpointHead) == 52);

constexpr u32 AF_INET_GUEST = 2;
constexpr u32 SOCK_DGRAM_GUEST = 2;

// IPv4 socket address as the guest lays it out.
struct GuestSockaddrIn {
    u16 family;
    u8 port[2];  // network byte order
    u32 address;
    u8 zero[8];
};
static_assert(sizeof(GuestSockaddrIn) == 16);

}  // namespace

// Open and bind (endpoint, local port): the bind result, or -1 when no socket could be made.
GUEST_FN(f_003bcc38) {
    auto& e = ref<DatagramEndpointHead>(r0);
    if (e.socket) {
        f_003b5d00(e.socket, 0, 0, 0, sp);
        ref<DatagramEndpointHead>(r0).socket = 0;
    }
    std::memset(ref<DatagramEndpointHead>(r0).source_filter, 0, 16);
    const u32 socket = lo32(f_003b5b58(AF_INET_GUEST, SOCK_DGRAM_GUEST, 0, 0, sp));
    ref<DatagramEndpointHead>(r0).socket = socket;
    if (!socket) return ret(u32(-1));
    GuestSockaddrIn address{};
    address.family = u16(AF_INET_GUEST);
    address.port[0] = u8(r1 >> 8);
    address.port[1] = u8(r1);
    return f_003b67e4(socket, gaddr(&address), sizeof address, 0, sp);
}
