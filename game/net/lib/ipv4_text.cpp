// Dotted IPv4 texts: parsing (strictly four numbers of 0 to 255 and nothing after them), printing
// and the byte reversal that turns an address read in network order into an address value.
#include "game/net/transport/transport_types.h"
#include "protos.h"

namespace {

// The address value of a strict dotted quad, or false.
bool parse_dotted(u32 text, u32& value) {
    if (!text) return false;
    const char* p = ptr<const char>(text);
    u32 v = 0;
    for (int part = 0; part < 4; part++) {
        if (part && *p++ != '.') return false;
        u32 n = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            n = n * 10 + u32(*p++ - '0');
            if (++digits > 3) return false;
        }
        if (!digits || n > 255) return false;
        v = v << 8 | n;
    }
    if (*p) return false;
    value = v;
    return true;
}

void write_dotted(const u8 bytes[4], u32 buffer, s32 size) {
    if (size <= 0) return;
    ref<char>(buffer) = 0;
    if (size <= 15) return;
    char* out = ptr<char>(buffer);
    for (int i = 0; i < 4; i++) {
        u32 n = bytes[i];
        char digits[4];
        int k = 0;
        do digits[k++] = char('0' + n % 10);
        while (n /= 10);
        while (k) *out++ = digits[--k];
        if (i < 3) *out++ = '.';
    }
    *out = 0;
}

}  // namespace

// Parse dotted address (text): the address value, or 0.
GUEST_FN(f_003bc83c) {
    u32 v = 0;
    return ret(parse_dotted(r0, v) ? v : 0);
}

// Parse dotted address into a socket address (address, text): 0, or -1 with the address zeroed.
GUEST_FN(f_003bc464) {
    net::SockAddrIn& a = ref<net::SockAddrIn>(r0);
    u32 v = 0;
    if (!parse_dotted(r1, v)) {
        net::set_sockaddr_value(a, 0);
        return ret(u32(-1));
    }
    net::set_sockaddr_value(a, v);
    return 0;
}

// Address to text (address value, buffer, size): the buffer.
GUEST_FN(f_003bc7b0) {
    const u8 bytes[4] = {u8(r0 >> 24), u8(r0 >> 16), u8(r0 >> 8), u8(r0)};
    write_dotted(bytes, r1, s32(r2));
    return ret(r1);
}

// Address bytes to text (four address bytes, buffer, size): the buffer.
GUEST_FN(f_003bc500) {
    write_dotted(ptr<const u8>(r0), r1, s32(r2));
    return ret(r1);
}

// Reorder address bytes (word): its bytes reversed.
GUEST_FN(f_003bc810) { return ret(__builtin_bswap32(r0)); }
