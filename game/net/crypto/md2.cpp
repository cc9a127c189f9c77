// MD2 (RFC 1319), used only to digest certificates for the signature check (which refuses MD2
// signatures; the digest is still made so that the record is complete).
#include <cstring>

#include "game/net/crypto/crypto_types.h"
#include "protos.h"

namespace {

using net::Md2Context;

// The substitution table of the standard (digits of pi).
constexpr u8 kS[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,   243,
    192, 199, 115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212, 224, 22,
    103, 66,  111, 24,  138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142,
    187, 47,  238, 122, 169, 104, 121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,
    128, 127, 93,  154, 90,  144, 50,  39,  53,  62,  204, 231, 191, 247, 151, 3,   255, 25,  48,  179,
    72,  165, 181, 209, 215, 94,  146, 42,  172, 86,  170, 198, 79,  184, 56,  210, 150, 164, 125, 182,
    118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,  100, 113, 135, 32,  134, 91,  207, 101,
    230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246, 28,  70,  97,  105, 52,  64,  126, 15,
    85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,  44,  83,  13,  110,
    133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,  106, 220, 55,  200, 108, 193, 171, 250,
    36,  225, 123, 8,   12,  189, 177, 74,  120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254,
    59,  0,   29,  57,  242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,
    49,  68,  80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20};

void transform(Md2Context& c, const u8* block) {
    u8 x[48];
    std::memcpy(x, c.state, 16);
    std::memcpy(x + 16, block, 16);
    for (int i = 0; i < 16; i++) x[32 + i] = u8(c.state[i] ^ block[i]);
    u8 t = 0;
    for (int round = 0; round < 18; round++) {
        for (int k = 0; k < 48; k++) t = x[k] ^= kS[t];
        t = u8(t + round);
    }
    std::memcpy(c.state, x, 16);
    u8 l = c.checksum[15];
    for (int i = 0; i < 16; i++) l = c.checksum[i] ^= kS[block[i] ^ l];
}

void update(Md2Context& c, const u8* p, u32 n) {
    while (n) {
        const u32 take = n < 16 - c.count ? n : 16 - c.count;
        std::memcpy(c.block + c.count, p, take);
        c.count += take;
        p += take;
        n -= take;
        if (c.count == 16) {
            transform(c, c.block);
            c.count = 0;
        }
    }
}

}  // namespace

// Md2Init (context): all fields zero.
GUEST_FN(f_003ba760) {
    std::memset(ptr<void>(r0), 0, sizeof(Md2Context));
    return 0;
}

// Md2Update (context, data, length; a negative length: NUL-terminated text).
GUEST_FN(f_003ba600) {
    const u32 n = s32(r2) < 0 ? u32(std::strlen(ptr<const char>(r1))) : r2;
    update(ref<Md2Context>(r0), ptr<const u8>(r1), n);
    return 0;
}

// Md2Final (context, output, output length): nothing below 16; the padding, the checksum and the
// 16-byte digest.
GUEST_FN(f_003ba6fc) {
    if (r2 < 16) return 0;
    Md2Context& c = ref<Md2Context>(r0);
    u8 pad[16];
    const u32 n = 16 - c.count;
    std::memset(pad, int(n), n);
    update(c, pad, n);
    u8 sum[16];
    std::memcpy(sum, c.checksum, 16);
    update(c, sum, 16);
    std::memcpy(ptr<void>(r1), c.state, 16);
    c.count = 0;
    return 0;
}

// Md2Transform (context, block): one 16-byte block and the checksum update.
GUEST_FN(f_003ba404) {
    transform(ref<Md2Context>(r0), ptr<const u8>(r1));
    return 0;
}
