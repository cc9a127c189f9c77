// MD5 (RFC 1321): a context that buffers partial blocks and transforms whole blocks straight from
// the caller's data; the final digest as bytes or as 32 hexadecimal digits.
#include <cstring>

#include "game/net/crypto/crypto_types.h"
#include "protos.h"

namespace {

using net::Md5Context;

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr u32 kInit[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
constexpr u32 kK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr u8 kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// s must lie in 1 to 31, as a shift by 32 is undefined; kShift holds 4 to 23.
u32 rotl(u32 x, u32 s) { return (x << s) | (x >> (32 - s)); }

// Folds one block into state alone; count and the buffered bytes are left to the caller.
void transform(Md5Context& c, const u8* block) {
    u32 m[16];
    for (int i = 0; i < 16; i++)
        m[i] = u32(block[4 * i]) | u32(block[4 * i + 1]) << 8 | u32(block[4 * i + 2]) << 16 |
               u32(block[4 * i + 3]) << 24;
    u32 a = c.state[0], b = c.state[1], cc = c.state[2], d = c.state[3];
    for (int i = 0; i < 64; i++) {
        u32 f;
        int g;
        // Each group of 16 steps has its own mixing function and visits all 16 message words in
        // its own order: i = 16 reads word 1, i = 17 word 6, i = 32 word 5.
        if (i < 16)
            f = (b & cc) | (~b & d), g = i;
        else if (i < 32)
            f = (d & b) | (~d & cc), g = (5 * i + 1) & 15;
        else if (i < 48)
            f = b ^ cc ^ d, g = (3 * i + 5) & 15;
        else
            f = cc ^ (b | ~d), g = (7 * i) & 15;
        // The four registers shift by one place per step; b is copied to cc before it takes its
        // new value.
        const u32 t = d;
        d = cc;
        cc = b;
        b = b + rotl(a + f + kK[i] + m[g], kShift[i]);
        a = t;
    }
    c.state[0] += a;
    c.state[1] += b;
    c.state[2] += cc;
    c.state[3] += d;
}

void update(Md5Context& c, const u8* p, u32 n) {
    if (n == 0) return;
    // The fill level of the block buffer is derived from count, so it must be read before count
    // advances.
    u32 have = c.count % 64;
    c.count += n;
    if (have) {
        // With 60 bytes buffered and 10 arriving, 4 complete the block, which is transformed, and
        // the other 6 end up at the start of the buffer.
        const u32 take = n < 64 - have ? n : 64 - have;
        std::memcpy(c.block + have, p, take);
        p += take;
        n -= take;
        have += take;
        if (have < 64) return;
        transform(c, c.block);
    }
    for (; n >= 64; n -= 64, p += 64) transform(c, p);
    if (n) std::memcpy(c.block, p, n);
}

}  // namespace

// Md5Init (context).
GUEST_FN(f_003bb1e4) {
    Md5Context& c = ref<Md5Context>(r0);
    std::memset(&c, 0, sizeof c);
    std::memcpy(c.state, kInit, sizeof kInit);
    return 0;
}

// Md5Update (context, data, length; a negative length: NUL-terminated text).
GUEST_FN(f_003bb484) {
    const u32 n = s32(r2) < 0 ? u32(std::strlen(ptr<const char>(r1))) : r2;
    update(ref<Md5Context>(r0), ptr<const u8>(r1), n);
    return 0;
}

// Md5Final (context, output, output length): up to 32, the first min(length, 16) digest bytes;
// above 32, 32 hexadecimal digits and a NUL. The context is not reset.
GUEST_FN(f_003bb228) {
    // Padding runs on a local copy, so the caller's context can take more data afterwards.
    Md5Context c = ref<Md5Context>(r0);
    // Taken before padding, because each update below advances count.
    const u64 bits = u64(c.count) * 8;
    const u8 one = 0x80;
    update(c, &one, 1);
    const u8 zero[64] = {};
    // Zeros up to 56 mod 64, leaving room for the 8 length bytes. After the 0x80 byte, a remainder
    // of 1 needs 55 zeros, 56 needs none and 57 needs 63, the most possible.
    update(c, zero, (120 - c.count % 64) % 64);
    u8 length[8];
    for (int i = 0; i < 8; i++) length[i] = u8(bits >> (8 * i));
    // These 8 bytes complete the block, so the last transform has run before state is read.
    update(c, length, 8);
    u8 digest[16];
    for (int i = 0; i < 16; i++) digest[i] = u8(c.state[i / 4] >> (8 * (i % 4)));
    // A length of exactly 32 still gives raw bytes, since the text form needs 33 with its NUL.
    if (r2 > 32) {
        char* out = ptr<char>(r1);
        for (int i = 0; i < 16; i++) {
            out[2 * i] = kHexDigits[digest[i] >> 4];
            out[2 * i + 1] = kHexDigits[digest[i] & 15];
        }
        out[32] = 0;
    } else if (r2) {
        std::memcpy(ptr<void>(r1), digest, r2 < 16 ? r2 : 16);
    }
    return 0;
}

// Md5Transform (context, block): one 64-byte block.
GUEST_FN(f_003ba7a4) {
    transform(ref<Md5Context>(r0), ptr<const u8>(r1));
    return 0;
}
