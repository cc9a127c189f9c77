// SHA-1 (FIPS 180-1): a context that buffers partial blocks and transforms whole blocks straight
// from the caller's data.
#include <cstring>

#include "game/net/crypto/crypto_types.h"
#include "protos.h"

namespace {

using net::Sha1Context;

constexpr u32 kInit[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

u32 rotl(u32 x, u32 s) { return (x << s) | (x >> (32 - s)); }

void transform(Sha1Context& c, const u8* block) {
    u32 w[80];
    for (int i = 0; i < 16; i++)
        w[i] = u32(block[4 * i]) << 24 | u32(block[4 * i + 1]) << 16 | u32(block[4 * i + 2]) << 8 |
               block[4 * i + 3];
    for (int i = 16; i < 80; i++) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    u32 a = c.state[0], b = c.state[1], cc = c.state[2], d = c.state[3], e = c.state[4];
    for (int i = 0; i < 80; i++) {
        u32 f, k;
        if (i < 20)
            f = (b & cc) | (~b & d), k = 0x5A827999;
        else if (i < 40)
            f = b ^ cc ^ d, k = 0x6ED9EBA1;
        else if (i < 60)
            f = (b & cc) | (b & d) | (cc & d), k = 0x8F1BBCDC;
        else
            f = b ^ cc ^ d, k = 0xCA62C1D6;
        const u32 t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = cc;
        cc = rotl(b, 30);
        b = a;
        a = t;
    }
    c.state[0] += a;
    c.state[1] += b;
    c.state[2] += cc;
    c.state[3] += d;
    c.state[4] += e;
}

void update(Sha1Context& c, const u8* p, u32 n) {
    if (c.buffered) {
        const u32 take = n < 64 - c.buffered ? n : 64 - c.buffered;
        std::memcpy(c.block + c.buffered, p, take);
        c.buffered += take;
        p += take;
        n -= take;
        if (c.buffered < 64) return;
        transform(c, c.block);
        c.completed += 64;
        c.buffered = 0;
    }
    for (; n >= 64; n -= 64, p += 64) {
        transform(c, p);
        c.completed += 64;
    }
    std::memcpy(c.block, p, n);
    c.buffered = n;
}

}  // namespace

// Sha1Init (context).
GUEST_FN(f_003bbf0c) {
    Sha1Context& c = ref<Sha1Context>(r0);
    std::memset(&c, 0, sizeof c);
    std::memcpy(c.state, kInit, sizeof kInit);
    return 0;
}

// Sha1Update (context, data, length in bytes).
GUEST_FN(f_003bc1cc) {
    update(ref<Sha1Context>(r0), ptr<const u8>(r1), r2);
    return 0;
}

// Sha1Final (context, output, output length): min(length, 20) digest bytes.
GUEST_FN(f_003bbf60) {
    Sha1Context c = ref<Sha1Context>(r0);
    const u64 bits = (u64(c.completed) + c.buffered) * 8;
    const u8 one = 0x80;
    update(c, &one, 1);
    const u8 zero[64] = {};
    update(c, zero, (120 - c.buffered) % 64);
    u8 length[8];
    for (int i = 0; i < 8; i++) length[i] = u8(bits >> (56 - 8 * i));
    update(c, length, 8);
    u8 digest[20];
    for (int i = 0; i < 20; i++) digest[i] = u8(c.state[i / 4] >> (24 - 8 * (i % 4)));
    if (r2) std::memcpy(ptr<void>(r1), digest, r2 < 20 ? r2 : 20);
    return 0;
}

// Sha1Transform (context, block): one 64-byte block.
GUEST_FN(f_003bbc30) {
    transform(ref<Sha1Context>(r0), ptr<const u8>(r1));
    return 0;
}
