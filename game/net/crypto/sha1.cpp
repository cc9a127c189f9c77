// SHA-1 (FIPS 180-1): a context that buffers partial blocks and transforms whole blocks straight
// from the caller's data.
#include <cstring>

#include "game/net/crypto/crypto_types.h"
#include "protos.h"

namespace {

using net::Sha1Context;

// Computes a SHA-1 digest over data that arrives in pieces. f_003bbf0c must set up the context
// first; f_003bc1cc then feeds bytes through update, which hands whole blocks to transform and
// keeps the remainder in the context. f_003bbf60 pads and finishes on a copy, so the caller's
// context can take more data afterwards. f_003bbc30 runs transform alone and leaves the byte
// counts untouched.
constexpr u32 kInit[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// s must stay within 1 to 31, since a shift by 32 is undefined; the rounds use 1, 5 and 30.
u32 rotl(u32 x, u32 s) { return (x << s) | (x >> (32 - s)); }

// One block: the 80 rounds in four groups of 20, the message schedule kept in a ring of 16.
#define SHA1_ROUND(a, b, c, d, e, f, k, w) \
    do {                                   \
        e += rotl(a, 5) + (f) + (k) + (w); \
        b = rotl(b, 30);                   \
    } while (0)
// Overwrites the oldest of 16 words with the next one: for i = 16 it mixes slots 13, 8, 2 and 0
// and stores into slot 0. It has a side effect, so each i must be evaluated exactly once and in
// rising order.
#define SHA1_NEXT(i) \
    (w[(i)&15] = rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
// The variables change roles instead of values being moved; after five rounds every name is back
// in its first role, so groups can follow one another.
#define SHA1_FIVE(first, f, k, wexpr)                                 \
    do {                                                              \
        SHA1_ROUND(a, b, cc, d, e, f(b, cc, d), k, wexpr(first));     \
        SHA1_ROUND(e, a, b, cc, d, f(a, b, cc), k, wexpr(first + 1)); \
        SHA1_ROUND(d, e, a, b, cc, f(e, a, b), k, wexpr(first + 2));  \
        SHA1_ROUND(cc, d, e, a, b, f(d, e, a), k, wexpr(first + 3));  \
        SHA1_ROUND(b, cc, d, e, a, f(cc, d, e), k, wexpr(first + 4)); \
    } while (0)

inline u32 ch(u32 x, u32 y, u32 z) { return z ^ (x & (y ^ z)); }
inline u32 parity(u32 x, u32 y, u32 z) { return x ^ y ^ z; }
inline u32 maj(u32 x, u32 y, u32 z) { return (x & y) | (z & (x | y)); }

void transform(Sha1Context& c, const u8* block) {
    u32 w[16];
    for (int i = 0; i < 16; i++)
        w[i] = u32(block[4 * i]) << 24 | u32(block[4 * i + 1]) << 16 | u32(block[4 * i + 2]) << 8 |
               block[4 * i + 3];
    u32 a = c.state[0], b = c.state[1], cc = c.state[2], d = c.state[3], e = c.state[4];
#define SHA1_W(i) w[i]
    SHA1_FIVE(0, ch, 0x5A827999u, SHA1_W);
    SHA1_FIVE(5, ch, 0x5A827999u, SHA1_W);
    SHA1_FIVE(10, ch, 0x5A827999u, SHA1_W);
    // Round 15 still reads a loaded word while round 16 starts the schedule, so this group of five
    // cannot use one wexpr and is written out.
    SHA1_ROUND(a, b, cc, d, e, ch(b, cc, d), 0x5A827999u, w[15]);
    SHA1_ROUND(e, a, b, cc, d, ch(a, b, cc), 0x5A827999u, SHA1_NEXT(16));
    SHA1_ROUND(d, e, a, b, cc, ch(e, a, b), 0x5A827999u, SHA1_NEXT(17));
    SHA1_ROUND(cc, d, e, a, b, ch(d, e, a), 0x5A827999u, SHA1_NEXT(18));
    SHA1_ROUND(b, cc, d, e, a, ch(cc, d, e), 0x5A827999u, SHA1_NEXT(19));
    for (int i = 20; i < 40; i += 5) SHA1_FIVE(i, parity, 0x6ED9EBA1u, SHA1_NEXT);
    for (int i = 40; i < 60; i += 5) SHA1_FIVE(i, maj, 0x8F1BBCDCu, SHA1_NEXT);
    for (int i = 60; i < 80; i += 5) SHA1_FIVE(i, parity, 0xCA62C1D6u, SHA1_NEXT);
#undef SHA1_W
    c.state[0] += a;
    c.state[1] += b;
    c.state[2] += cc;
    c.state[3] += d;
    c.state[4] += e;
}
#undef SHA1_FIVE
#undef SHA1_NEXT
#undef SHA1_ROUND

void update(Sha1Context& c, const u8* p, u32 n) {
    if (n == 0) return;
    if (c.buffered) {
        const u32 take = n < 64 - c.buffered ? n : 64 - c.buffered;
        std::memcpy(c.block + c.buffered, p, take);
        c.buffered += take;
        p += take;
        n -= take;
        // Without this return, a block still partly filled would reach the last line with n = 0
        // and lose its buffered bytes.
        if (c.buffered < 64) return;
        transform(c, c.block);
        c.completed += 64;
        c.buffered = 0;
    }
    for (; n >= 64; n -= 64, p += 64) {
        transform(c, p);
        c.completed += 64;
    }
    if (n) std::memcpy(c.block, p, n);
    c.buffered = n;
}

}  // namespace

// Sha1Init (context).
GUEST_FN(f_003bbf0c) {
    Sha1Context& c = ref<Sha1Context>(r0);
    // Clearing comes before the copy, or it would wipe the initial state.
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
    // Taken before padding, because the padding calls to update change both counts.
    const u64 bits = (u64(c.completed) + c.buffered) * 8;
    const u8 one = 0x80;
    update(c, &one, 1);
    const u8 zero[64] = {};
    // Zeros bring the fill to 56, leaving 8 bytes for the length. A 3-byte message has 4 buffered
    // after the 0x80, so 116 % 64 = 52 zeros; with 60 buffered, 60 zeros run into a second block.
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
