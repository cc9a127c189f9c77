// AES (FIPS 197) with 128-bit and 256-bit keys in CBC mode, on round tables computed from the
// standard's field arithmetic: one 16-byte block per step, the state in four 32-bit words, the
// key schedule made once per key (for decryption the equivalent inverse cipher's).
#include <cstring>

#include "game/net/crypto/crypto_types.h"
#include "protos.h"

namespace {

using net::AesCbcContext;

// Doubles a field element. When bit 7 is set, the shift overflows into bit 8, which the cast
// drops, and the XOR with 0x1B completes the reduction: 0x57 gives 0xAE, and 0xAE gives 0x5C ^
// 0x1B = 0x47.
constexpr u8 xtime(u8 x) { return u8((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }
// Shift-and-add multiplication in which XOR is the addition: a is doubled each step and goes into
// p when the matching bit of b is set.
constexpr u8 gmul(u8 a, u8 b) {
    u8 p = 0;
    for (int i = 0; i < 8; i++) {
        if (b & 1) p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}
// Finds the inverse by trying every non-zero byte; 2 gives 0x8D. Zero has no inverse and maps to
// itself, which the S-box relies on.
constexpr u8 ginv(u8 a) {
    if (!a) return 0;
    for (int b = 1; b < 256; b++)
        if (gmul(a, u8(b)) == 1) return u8(b);
    return 0;
}
constexpr u8 rotl8(u8 x, int s) { return u8((x << s) | (x >> (8 - s))); }

struct Tables {
    u8 sbox[256];
    u8 inv[256];
    u32 te[4][256];
    u32 td[4][256];
};

constexpr Tables make_tables() {
    Tables t{};
    for (int i = 0; i < 256; i++) {
        const u8 b = ginv(u8(i));
        // The S-box's affine step: i = 0 has b = 0 and gives 0x63; i = 1 has b = 1 and gives 0x1F
        // ^ 0x63 = 0x7C.
        const u8 s = u8(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
        t.sbox[i] = s;
        t.inv[s] = u8(i);
    }
    // This needs its own loop: inv is filled in the order of the S-box's outputs, so inv[i] is
    // certain only once the first loop has ended.
    for (int i = 0; i < 256; i++) {
        const u8 s = t.sbox[i];
        // SubBytes and one MixColumns column in a single word, row 0 in the top byte. For i = 0, s
        // is 0x63 and e is 0xC66363A5.
        const u32 e = u32(gmul(s, 2)) << 24 | u32(s) << 16 | u32(s) << 8 | gmul(s, 3);
        const u8 v = t.inv[i];
        const u32 d = u32(gmul(v, 14)) << 24 | u32(gmul(v, 9)) << 16 | u32(gmul(v, 13)) << 8 | gmul(v, 11);
        for (int k = 0; k < 4; k++) {
            // Table k is table 0 rotated right by k bytes, one table per row of the state. k = 0
            // is kept apart because shifting a 32-bit word by 32 is undefined.
            t.te[k][i] = (e >> (8 * k)) | (k ? e << (32 - 8 * k) : 0);
            t.td[k][i] = (d >> (8 * k)) | (k ? d << (32 - 8 * k) : 0);
        }
    }
    return t;
}

constexpr Tables kTables = make_tables();
// Indexed by i / nk - 1: a 16-byte key uses all ten entries, a 32-byte key the first seven.
constexpr u32 kRcon[10] = {0x01000000, 0x02000000, 0x04000000, 0x08000000, 0x10000000,
                           0x20000000, 0x40000000, 0x80000000, 0x1B000000, 0x36000000};

u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
void put_be32(u8* p, u32 v) {
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}
u32 sub_word(u32 w) {
    const u8* s = kTables.sbox;
    return u32(s[w >> 24]) << 24 | u32(s[(w >> 16) & 255]) << 16 | u32(s[(w >> 8) & 255]) << 8 | s[w & 255];
}
// InvMixColumns of one round-key word.
u32 inv_mix(u32 w) {
    // The td tables apply the inverse S-box before mixing, so looking up s[x] cancels that
    // substitution and leaves only the mix.
    const u8* s = kTables.sbox;
    return kTables.td[0][s[w >> 24]] ^ kTables.td[1][s[(w >> 16) & 255]] ^ kTables.td[2][s[(w >> 8) & 255]] ^
           kTables.td[3][s[w & 255]];
}

void encrypt_block(const AesCbcContext& c, u8* block) {
    const u32* rk = c.schedule;
    u32 s0 = be32(block) ^ rk[0], s1 = be32(block + 4) ^ rk[1], s2 = be32(block + 8) ^ rk[2],
        s3 = be32(block + 12) ^ rk[3];
    const auto& T = kTables.te;
    // Runs rounds - 1 times, 9 or 13; the final round follows separately because it has no
    // MixColumns.
    for (u32 r = 1; r < c.rounds; r++) {
        rk += 4;
        // Taking each row's byte from the next column performs ShiftRows. All four t values must
        // be formed before any s word is overwritten.
        const u32 t0 =
            T[0][s0 >> 24] ^ T[1][(s1 >> 16) & 255] ^ T[2][(s2 >> 8) & 255] ^ T[3][s3 & 255] ^ rk[0];
        const u32 t1 =
            T[0][s1 >> 24] ^ T[1][(s2 >> 16) & 255] ^ T[2][(s3 >> 8) & 255] ^ T[3][s0 & 255] ^ rk[1];
        const u32 t2 =
            T[0][s2 >> 24] ^ T[1][(s3 >> 16) & 255] ^ T[2][(s0 >> 8) & 255] ^ T[3][s1 & 255] ^ rk[2];
        const u32 t3 =
            T[0][s3 >> 24] ^ T[1][(s0 >> 16) & 255] ^ T[2][(s1 >> 8) & 255] ^ T[3][s2 & 255] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    const u8* S = kTables.sbox;
    auto last = [&](u32 a, u32 b, u32 cc, u32 d, u32 k) {
        return (u32(S[a >> 24]) << 24 | u32(S[(b >> 16) & 255]) << 16 | u32(S[(cc >> 8) & 255]) << 8 |
                S[d & 255]) ^
               k;
    };
    put_be32(block, last(s0, s1, s2, s3, rk[0]));
    put_be32(block + 4, last(s1, s2, s3, s0, rk[1]));
    put_be32(block + 8, last(s2, s3, s0, s1, rk[2]));
    put_be32(block + 12, last(s3, s0, s1, s2, rk[3]));
}

void decrypt_block(const AesCbcContext& c, u8* block) {
    // Round keys are read backwards, starting at word 40 for 10 rounds or word 56 for 14.
    const u32* rk = c.schedule + 4 * c.rounds;
    u32 s0 = be32(block) ^ rk[0], s1 = be32(block + 4) ^ rk[1], s2 = be32(block + 8) ^ rk[2],
        s3 = be32(block + 12) ^ rk[3];
    const auto& T = kTables.td;
    for (u32 r = 1; r < c.rounds; r++) {
        rk -= 4;
        // The columns step the other way here (s0, s3, s2, s1), undoing ShiftRows. Adding rk after
        // the td lookup is right only for a schedule made with AES_DECRYPT, whose middle keys went
        // through inv_mix.
        const u32 t0 =
            T[0][s0 >> 24] ^ T[1][(s3 >> 16) & 255] ^ T[2][(s2 >> 8) & 255] ^ T[3][s1 & 255] ^ rk[0];
        const u32 t1 =
            T[0][s1 >> 24] ^ T[1][(s0 >> 16) & 255] ^ T[2][(s3 >> 8) & 255] ^ T[3][s2 & 255] ^ rk[1];
        const u32 t2 =
            T[0][s2 >> 24] ^ T[1][(s1 >> 16) & 255] ^ T[2][(s0 >> 8) & 255] ^ T[3][s3 & 255] ^ rk[2];
        const u32 t3 =
            T[0][s3 >> 24] ^ T[1][(s2 >> 16) & 255] ^ T[2][(s1 >> 8) & 255] ^ T[3][s0 & 255] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk -= 4;
    const u8* S = kTables.inv;
    auto last = [&](u32 a, u32 b, u32 cc, u32 d, u32 k) {
        return (u32(S[a >> 24]) << 24 | u32(S[(b >> 16) & 255]) << 16 | u32(S[(cc >> 8) & 255]) << 8 |
                S[d & 255]) ^
               k;
    };
    put_be32(block, last(s0, s3, s2, s1, rk[0]));
    put_be32(block + 4, last(s1, s0, s3, s2, rk[1]));
    put_be32(block + 8, last(s2, s1, s0, s3, rk[2]));
    put_be32(block + 12, last(s3, s2, s1, s0, rk[3]));
}

}  // namespace

// AesSetKey (context, key, key length, direction; stack: initial chaining value): 16 or 32
// bytes of key; any other length leaves the context zeroed.
GUEST_FN(f_003b8d28) {
    AesCbcContext& c = ref<AesCbcContext>(r0);
    // Zero rounds makes the encrypt and decrypt entry points return without touching their buffer,
    // so a rejected key length disables the context.
    std::memset(&c, 0, sizeof c);
    if (r2 != 16 && r2 != 32) return 0;
    const u32 nk = r2 / 4;
    c.keyWords = u16(nk);
    c.rounds = u16(nk + 6);
    const u8* key = ptr<const u8>(r1);
    // 44 words for a 16-byte key and 60 for a 32-byte one, which fills schedule exactly.
    const u32 total = 4 * (c.rounds + 1u);
    for (u32 i = 0; i < nk; i++) c.schedule[i] = be32(key + 4 * i);
    for (u32 i = nk; i < total; i++) {
        u32 t = c.schedule[i - 1];
        // The word is rotated left by one byte, substituted and given a round constant at each
        // multiple of nk; eight-word keys also substitute halfway, at i % 8 == 4.
        if (i % nk == 0)
            t = sub_word((t << 8) | (t >> 24)) ^ kRcon[i / nk - 1];
        else if (nk > 6 && i % nk == 4)
            t = sub_word(t);
        c.schedule[i] = c.schedule[i - nk] ^ t;
    }
    // The first and last round keys stay as they are, since no InvMixColumns is merged with them;
    // for 10 rounds, words 4 to 39 change.
    if (r3 == net::AES_DECRYPT)
        for (u32 i = 4; i < 4u * c.rounds; i++) c.schedule[i] = inv_mix(c.schedule[i]);
    // Without a chaining value, iv keeps the zeros from the memset.
    if (const u32 iv = stack_arg(sp, 0)) std::memcpy(c.iv, ptr<void>(iv), 16);
    return 0;
}

// AesCbcEncrypt (context, buffer, length): whole blocks in place; a trailing part is untouched.
GUEST_FN(f_003b9030) {
    AesCbcContext& c = ref<AesCbcContext>(r0);
    if (!c.rounds) return 0;
    u8* p = ptr<u8>(r1);
    for (u32 n = r2 / 16; n; n--, p += 16) {
        for (int i = 0; i < 16; i++) p[i] ^= c.iv[i];
        encrypt_block(c, p);
        // The last ciphertext block stays in the context, so a following call continues the same
        // chain.
        std::memcpy(c.iv, p, 16);
    }
    return 0;
}

// AesCbcDecrypt (context, buffer, length): whole blocks in place.
GUEST_FN(f_003b98e4) {
    AesCbcContext& c = ref<AesCbcContext>(r0);
    if (!c.rounds) return 0;
    u8* p = ptr<u8>(r1);
    for (u32 n = r2 / 16; n; n--, p += 16) {
        u8 cipher[16];
        // Decryption overwrites the buffer, but this ciphertext is still needed as the chaining
        // value of the next block.
        std::memcpy(cipher, p, 16);
        decrypt_block(c, p);
        for (int i = 0; i < 16; i++) p[i] ^= c.iv[i];
        std::memcpy(c.iv, cipher, 16);
    }
    return 0;
}
