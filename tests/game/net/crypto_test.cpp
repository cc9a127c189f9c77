// The SSL layer's primitives: published known-answer vectors (MD2, MD5, SHA-1, AES and AES-CBC,
// RC4), cross-checks on random data against Nettle, the RSA arithmetic against GMP, and the
// calling conventions the layer relies on (partial blocks, key passes, output lengths, padding).
#include <gmp.h>
#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md2.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <random>

#include "game/net/crypto/crypto_types.h"
#include "net_test_util.h"

namespace {

using nettest::gsp;
using Bytes = std::vector<u8>;

// Two digits make one byte; the bound i + 1 < size drops a last odd digit, so "0a1" gives the
// single byte 0a. Text that does not start with a hexadecimal digit makes std::stoul throw.
Bytes hex(const std::string& h) {
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(u8(std::stoul(h.substr(i, 2), nullptr, 16)));
    return b;
}
// Reads exactly n bytes from p with no check, so the caller must keep n within the buffer.
// Comparing digits instead of raw bytes lets a failed expectation print both values readably.
std::string to_hex(const u8* p, size_t n) {
    std::string s;
    char t[3];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(t, sizeof t, "%02x", p[i]);
        s += t;
    }
    return s;
}
// Takes one draw for each byte and keeps its low 8 bits, so the data depends on the seed and on
// all draws made before it. Adding or reordering calls in a test changes the data that follows.
Bytes random_bytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (u8& x : b) x = u8(rng());
    return b;
}

// Runs start, update and final on a fresh context. The result is one byte longer than out_len and
// prefilled with EE, so a caller can see where the final stopped writing; comparing a digest means
// taking out_len bytes, not the whole vector.
Bytes md5(const Bytes& m, u32 out_len = 16) {
    net::Md5Context c;
    f_003bb1e4(gaddr(&c), 0, 0, 0, gsp());
    f_003bb484(gaddr(&c), gaddr(m.data()), u32(m.size()), 0, gsp());
    Bytes out(out_len + 1, 0xEE);
    f_003bb228(gaddr(&c), gaddr(out.data()), out_len, 0, gsp());
    return out;
}
// The first part is a third of the message: "abc" goes in as 1 and 2 bytes, and a million bytes as
// 333333 and 666667, which leaves 21 bytes waiting in a 64-byte block between the calls. Messages
// under 3 bytes start with an update of length 0.
Bytes sha1(const Bytes& m, u32 out_len = 20) {
    net::Sha1Context c;
    f_003bbf0c(gaddr(&c), 0, 0, 0, gsp());
    // In two parts, so that buffering across an update is used.
    const u32 half = u32(m.size() / 3);
    f_003bc1cc(gaddr(&c), gaddr(m.data()), half, 0, gsp());
    f_003bc1cc(gaddr(&c), gaddr(m.data() + half), u32(m.size()) - half, 0, gsp());
    Bytes out(out_len + 1, 0xEE);
    f_003bbf60(gaddr(&c), gaddr(out.data()), out_len, 0, gsp());
    return out;
}
// Works like md5() above. A final that writes nothing leaves the EE fill in place, which is how
// the short-output case is recognised.
Bytes md2(const Bytes& m, u32 out_len = 16) {
    net::Md2Context c;
    f_003ba760(gaddr(&c), 0, 0, 0, gsp());
    f_003ba600(gaddr(&c), gaddr(m.data()), u32(m.size()), 0, gsp());
    Bytes out(out_len + 1, 0xEE);
    f_003ba6fc(gaddr(&c), gaddr(out.data()), out_len, 0, gsp());
    return out;
}
// The bytes carry no terminator, so the digests get the exact text length. The terminated form is
// tested separately with a length of -1.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class Crypto : public ::testing::Test {
protected:
    void SetUp() override { nettest::bring_up(); }
};

// The 80-digit message is longer than a 64-byte MD5 block and takes five 16-byte MD2 blocks; the
// shorter texts stay within one block, the empty one being padding alone.
TEST_F(Crypto, DigestKnownAnswers) {
    struct Case {
        std::string in, md2, md5;
    } cases[] = {
        {"", "8350e5a3e24c153df2275c9f80692773", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "da853b0d3f88d99b30283a69e6ded6bb", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "ab4f496bfb2a530b219ff33031fe06b0", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "d5976f79d83d3a0dc9806c3c66f3efd8", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_hex(md2(text(c.in)).data(), 16), c.md2) << c.in;
        EXPECT_EQ(to_hex(md5(text(c.in)).data(), 16), c.md5) << c.in;
    }
    EXPECT_EQ(to_hex(sha1(text("abc")).data(), 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 bytes leave no room in a 64-byte block for the end mark and the 8-byte bit length,
    // so the padding runs over into a second block.
    EXPECT_EQ(to_hex(sha1(text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")).data(), 20),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes are exactly 15625 blocks of 64, so the padding forms a block of its own.
    EXPECT_EQ(to_hex(sha1(Bytes(1000000, 'a')).data(), 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST_F(Crypto, DigestOutputForms) {
    // A negative length hashes a terminated text; a length above 32 gives hexadecimal digits.
    net::Md5Context c;
    f_003bb1e4(gaddr(&c), 0, 0, 0, gsp());
    f_003bb484(gaddr(&c), gaddr("abc"), u32(-1), 0, gsp());
    char hexout[40];
    std::memset(hexout, '#', sizeof hexout);
    // The 64 selects the digit form and is not the number of bytes written: 32 digits and a
    // terminator take 33 of the 40 bytes. EXPECT_STREQ relies on that terminator, as the fill has
    // none.
    f_003bb228(gaddr(&c), gaddr(hexout), 64, 0, gsp());
    EXPECT_STREQ(hexout, "900150983cd24fb0d6963f7d28e17f72");
    u8 eight[9];
    std::memset(eight, 0xEE, sizeof eight);
    f_003bb228(gaddr(&c), gaddr(eight), 8, 0, gsp());  // the context is not reset by a final
    // Nine bytes are shown for a final of eight: the last ee is the fill, so the cut digest stops
    // where it was told to. The same digest coming out a second time shows that the first final
    // left the running state alone.
    EXPECT_EQ(to_hex(eight, 9), "900150983cd24fb0ee");
    EXPECT_EQ(to_hex(sha1(text("abc"), 16).data(), 17), "a9993e364706816aba3e25717850c26cee");
    EXPECT_EQ(to_hex(md2(text("abc"), 15).data(), 2), "eeee");  // nothing below 16 bytes
    net::Md2Context c2;
    f_003ba760(gaddr(&c2), 0, 0, 0, gsp());
    f_003ba600(gaddr(&c2), gaddr("abc"), u32(-1), 0, gsp());
    u8 digest[16];
    f_003ba6fc(gaddr(&c2), gaddr(digest), 16, 0, gsp());
    EXPECT_EQ(to_hex(digest, 16), "da853b0d3f88d99b30283a69e6ded6bb") << "MD2 of a terminated text";
}

TEST_F(Crypto, DigestsMatchNettleOnRandomData) {
    std::mt19937 rng(11);
    // The lengths sit around the 64-byte block of MD5 and SHA-1. With 55 bytes the end mark and
    // the 8-byte length still fit in the same block, with 56 they do not; 63 to 65, 127 and 128
    // cross the block edges.
    for (size_t n : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 1000u, 4097u}) {
        const Bytes m = random_bytes(rng, n);
        u8 want[20];
        md5_ctx a;
        md5_init(&a);
        md5_update(&a, m.size(), m.data());
        md5_digest(&a, 16, want);
        EXPECT_EQ(to_hex(md5(m).data(), 16), to_hex(want, 16)) << n;
        sha1_ctx b;
        sha1_init(&b);
        sha1_update(&b, m.size(), m.data());
        sha1_digest(&b, 20, want);
        EXPECT_EQ(to_hex(sha1(m).data(), 20), to_hex(want, 20)) << n;
        md2_ctx d;
        md2_init(&d);
        md2_update(&d, m.size(), m.data());
        md2_digest(&d, 16, want);
        EXPECT_EQ(to_hex(md2(m).data(), 16), to_hex(want, 16)) << n;
    }
}

// AES-CBC through the translated routines.
Bytes aes_cbc(const Bytes& key, const Bytes& iv, Bytes data, u32 direction) {
    net::AesCbcContext c;
    // The direction given here must match the routine called below, because the key schedule is
    // prepared for it. The fifth argument goes through the stack, and the StackArgs temporary
    // lives until the call has returned.
    f_003b8d28(gaddr(&c), gaddr(key.data()), u32(key.size()), direction,
               StackArgs(gsp(), {gaddr(iv.data())}).sp);
    if (direction == net::AES_DECRYPT)
        f_003b98e4(gaddr(&c), gaddr(data.data()), u32(data.size()), 0, gsp());
    else
        f_003b9030(gaddr(&c), gaddr(data.data()), u32(data.size()), 0, gsp());
    // The routines work in place on this function's own copy, so the caller's data stays as it was
    // and can be used again for the reverse direction.
    return data;
}

TEST_F(Crypto, AesKnownAnswers) {
    const Bytes zero_iv(16, 0);
    // FIPS 197 appendix C (one block with a zero chaining value is the plain cipher).
    EXPECT_EQ(to_hex(aes_cbc(hex("000102030405060708090a0b0c0d0e0f"), zero_iv,
                             hex("00112233445566778899aabbccddeeff"), 0)
                         .data(),
                     16),
              "69c4e0d86a7b0430d8cdb78070b4c55a");
    const Bytes k256 = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    EXPECT_EQ(to_hex(aes_cbc(k256, zero_iv, hex("00112233445566778899aabbccddeeff"), 0).data(), 16),
              "8ea2b7ca516745bfeafc49904b496089");
    EXPECT_EQ(
        to_hex(aes_cbc(k256, zero_iv, hex("8ea2b7ca516745bfeafc49904b496089"), net::AES_DECRYPT).data(), 16),
        "00112233445566778899aabbccddeeff");
    // SP 800-38A F.2.1 and F.2.5: CBC with two blocks.
    const Bytes iv = hex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    EXPECT_EQ(to_hex(aes_cbc(hex("2b7e151628aed2a6abf7158809cf4f3c"), iv, plain, 0).data(), 32),
              "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    EXPECT_EQ(
        to_hex(aes_cbc(hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"), iv, plain, 0)
                   .data(),
               32),
        "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");
    // In place, the first cipher block is overwritten by its plain text before the second block
    // needs it for the XOR. Two blocks therefore show that the chaining value is saved in time.
    EXPECT_EQ(to_hex(aes_cbc(hex("2b7e151628aed2a6abf7158809cf4f3c"), iv,
                             hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"),
                             net::AES_DECRYPT)
                         .data(),
                     32),
              to_hex(plain.data(), 32));
}

TEST_F(Crypto, AesConventions) {
    net::AesCbcContext c;
    // The fill makes the zeros below meaningful: they can only come from the key setup.
    std::memset(&c, 0x55, sizeof c);
    const Bytes k24(24, 1), iv(16, 9);
    f_003b8d28(gaddr(&c), gaddr(k24.data()), 24, 0, StackArgs(gsp(), {gaddr(iv.data())}).sp);
    EXPECT_EQ(c.rounds, 0);  // a 24-byte key sets no schedule
    // Neither the 55 fill nor the 9 of the given vector: for a refused key length the setup clears
    // the chaining value instead of loading it.
    EXPECT_EQ(c.iv[0], 0);
    // 20 bytes: one block is encrypted, 4 are left; the chaining value is that block.
    const Bytes key(16, 3);
    Bytes data(20, 0x41);
    f_003b8d28(gaddr(&c), gaddr(key.data()), 16, 0, StackArgs(gsp(), {gaddr(iv.data())}).sp);
    f_003b9030(gaddr(&c), gaddr(data.data()), 20, 0, gsp());
    EXPECT_EQ(Bytes(data.begin() + 16, data.end()), Bytes(4, 0x41));
    // Keeping the last cipher block as the chaining value is what lets a further call continue the
    // same CBC stream.
    EXPECT_EQ(Bytes(c.iv, c.iv + 16), Bytes(data.begin(), data.begin() + 16));
    // Random keys and data against Nettle, both directions.
    std::mt19937 rng(5);
    for (u32 klen : {16u, 32u})
        for (size_t blocks : {1u, 3u, 17u}) {
            const Bytes k = random_bytes(rng, klen), v = random_bytes(rng, 16),
                        m = random_bytes(rng, 16 * blocks);
            Bytes want(m.size());
            // Nettle's cbc_encrypt updates the vector it is given, so it gets a copy and v stays
            // fit for the two calls below.
            Bytes chain = v;
            if (klen == 16) {
                aes128_ctx e;
                aes128_set_encrypt_key(&e, k.data());
                // The cast is needed because cbc_encrypt expects a cipher function taking an
                // untyped context, while aes128_encrypt takes its own context type.
                cbc_encrypt(&e, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), 16, chain.data(),
                            m.size(), want.data(), m.data());
            } else {
                aes256_ctx e;
                aes256_set_encrypt_key(&e, k.data());
                cbc_encrypt(&e, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), 16, chain.data(),
                            m.size(), want.data(), m.data());
            }
            EXPECT_EQ(aes_cbc(k, v, m, 0), want) << klen << " " << blocks;
            // Decrypts Nettle's output and not our own, so matching mistakes in the two directions
            // cannot cancel out.
            EXPECT_EQ(aes_cbc(k, v, want, net::AES_DECRYPT), m) << klen << " " << blocks;
        }
}

// Encrypting zeros yields the bare keystream. It is drawn in two calls, 8 and 8 bytes for n = 16,
// so the context has to carry its position from one call to the next.
Bytes rc4(const Bytes& key, size_t n, u32 passes = 1) {
    net::Rc4Context c;
    f_003ba310(gaddr(&c), gaddr(key.data()), u32(key.size()), passes, gsp());
    Bytes data(n, 0);
    f_003ba39c(gaddr(&c), gaddr(data.data()), u32(n / 2), 0, gsp());
    f_003ba39c(gaddr(&c), gaddr(data.data() + n / 2), u32(n - n / 2), 0, gsp());
    return data;
}

TEST_F(Crypto, Rc4KnownAnswersPassesAndNettle) {
    // RFC 6229: keystream at offset 0 for the 40-bit and the 128-bit test keys.
    EXPECT_EQ(to_hex(rc4(hex("0102030405"), 16).data(), 16), "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(to_hex(rc4(hex("0102030405060708090a0b0c0d0e0f10"), 16).data(), 16),
              "9ac7cc9a609d1ef7b2932899cde41b97");
    const Bytes key = hex("0102030405060708");
    // A pass count of 0 acts as 1, while three passes over the key give a different keystream.
    // Nettle has the ordinary single pass, so it can check only the default.
    EXPECT_EQ(rc4(key, 64, 0), rc4(key, 64, 1));
    EXPECT_NE(rc4(key, 64, 3), rc4(key, 64, 1));
    std::mt19937 rng(3);
    // 256 bytes is the size of the RC4 state, so that key is used without wrapping round; the
    // shorter ones repeat during the key setup.
    for (size_t klen : {5u, 16u, 256u}) {
        const Bytes k = random_bytes(rng, klen);
        arcfour_ctx a;
        arcfour_set_key(&a, k.size(), k.data());
        Bytes want(300, 0);
        arcfour_crypt(&a, want.size(), want.data(), want.data());
        EXPECT_EQ(rc4(k, 300), want) << klen;
    }
}

// ---- RSA ----

Bytes mpz_bytes(const mpz_t x, size_t len) {
    Bytes b(len, 0);
    size_t n = 0;
    // Exports the most significant byte first, without leading zeros, and sets n to the bytes
    // written. The value must fit in len bytes, since mpz_export does not know the size of b.
    mpz_export(b.data(), &n, 1, 1, 1, 0, x);
    if (n < len) {
        // Moves the number to the right end: 65537 in 4 bytes is exported as 01 00 01 and becomes
        // 00 01 00 01. The ranges may overlap, hence memmove. For the value 0, n is 0 and the
        // buffer stays zero.
        std::memmove(b.data() + (len - n), b.data(), n);
        std::memset(b.data(), 0, len - n);
    }
    return b;
}

TEST_F(Crypto, RsaPublicOperationMatchesGmp) {
    std::mt19937 rng(21);
    gmp_randstate_t st;
    gmp_randinit_default(st);
    // A fixed seed repeats the same moduli and bases on each run, so a failure can be reproduced.
    gmp_randseed_ui(st, 21);
    mpz_t m, x, r;
    mpz_inits(m, x, r, nullptr);
    for (u32 bytes : {64u, 128u, 256u, 512u})
        for (u32 e : {3u, 17u, 65537u, 0x10001u + 2, 12345u}) {
            mpz_urandomb(m, st, 8 * bytes);
            mpz_setbit(m, 8 * bytes - 1);  // full length
            mpz_setbit(m, 0);              // odd, like an RSA modulus
            mpz_urandomm(x, st, m);
            mpz_powm_ui(r, x, e, m);
            net::RsaKeyRecord k;
            const Bytes mb = mpz_bytes(m, bytes), xb = mpz_bytes(x, bytes);
            const u8 eb[4] = {u8(e >> 24), u8(e >> 16), u8(e >> 8), u8(e)};
            // The order matters: the modulus and exponent first, then the base, then the
            // operation, which replaces the base in k.block with the result. The exponent is
            // passed with its leading zeros, 3 as 00 00 00 03.
            f_003bb784(gaddr(&k), gaddr(mb.data()), bytes, gaddr(eb), StackArgs(gsp(), {4}).sp);
            f_003bb77c(gaddr(&k), gaddr(xb.data()), bytes, 0, gsp());
            f_003bb8f8(gaddr(&k), 0, 0, 0, gsp());
            EXPECT_EQ(Bytes(k.block, k.block + bytes), mpz_bytes(r, bytes)) << bytes << " " << e;
        }
    // The exponent is read as a big-endian number from its bytes; only the last four count.
    struct {
        Bytes exponent;
        u32 as;
    } exps[] = {{{0x00, 0x01, 0x00, 0x01}, 65537}, {{0x01, 0x00, 0x00, 0x00, 0x03}, 3}};
    // In the second row the leading 01 falls outside the last four bytes 00 00 00 03, which leaves
    // 3.
    for (const auto& c : exps) {
        mpz_urandomb(m, st, 1024);
        mpz_setbit(m, 1023);
        mpz_setbit(m, 0);
        mpz_urandomm(x, st, m);
        mpz_powm_ui(r, x, c.as, m);
        net::RsaKeyRecord k;
        const Bytes mb = mpz_bytes(m, 128), xb = mpz_bytes(x, 128);
        f_003bb784(gaddr(&k), gaddr(mb.data()), 128, gaddr(c.exponent.data()),
                   StackArgs(gsp(), {u32(c.exponent.size())}).sp);
        f_003bb77c(gaddr(&k), gaddr(xb.data()), 128, 0, gsp());
        f_003bb8f8(gaddr(&k), 0, 0, 0, gsp());
        EXPECT_EQ(Bytes(k.block, k.block + 128), mpz_bytes(r, 128)) << c.as;
    }
    // ModMultiply on 16-bit limbs against GMP, with the result in place of an operand.
    for (int i = 0; i < 20; i++) {
        const u32 limbs = 1 + rng() % 64;
        // The modulus is 16 to 1024 bits long with its top bit set. Unlike the RSA moduli above it
        // is not made odd, so the multiplication is also checked with even ones.
        mpz_urandomb(m, st, 16 * limbs);
        mpz_setbit(m, 16 * limbs - 1);
        mpz_urandomm(x, st, m);
        mpz_urandomm(r, st, m);
        mpz_t want;
        mpz_init(want);
        mpz_mul(want, x, r);
        mpz_mod(want, want, m);
        std::vector<u16> lm(limbs), la(limbs), lb(limbs);
        const Bytes mb = mpz_bytes(m, 2 * limbs), ab = mpz_bytes(x, 2 * limbs), bb = mpz_bytes(r, 2 * limbs);
        EXPECT_EQ(lo32(f_003bb89c(gaddr(lm.data()), gaddr(mb.data()), 2 * limbs, 0, gsp())), limbs);
        f_003bb89c(gaddr(la.data()), gaddr(ab.data()), 2 * limbs, 0, gsp());
        f_003bb89c(gaddr(lb.data()), gaddr(bb.data()), 2 * limbs, 0, gsp());
        f_003bb580(gaddr(la.data()), limbs, gaddr(la.data()), gaddr(lb.data()),
                   StackArgs(gsp(), {gaddr(lm.data())}).sp);
        const Bytes wb = mpz_bytes(want, 2 * limbs);
        // Limbs run from the most significant down, and each joins two big-endian bytes: 12 34
        // becomes 0x1234.
        for (u32 j = 0; j < limbs; j++) ASSERT_EQ(la[j], u16(wb[2 * j] << 8 | wb[2 * j + 1])) << i;
        mpz_clear(want);
    }
    mpz_clears(m, x, r, nullptr);
    gmp_randclear(st);
}

// Moduli that stress the carries and the word counts of the fast path for the common exponents:
// all-one words, a lone top bit, leading zero bytes inside the stated length, short and odd
// lengths (an odd length keeps the result's low bytes), bases of 0, 1, m - 1 and above m.
TEST_F(Crypto, RsaPublicOperationEdgeModuliMatchGmp) {
    mpz_t m, x, r;
    mpz_inits(m, x, r, nullptr);
    struct Case {
        const char* name;
        u32 bytes;
        const char* modulus;  // hexadecimal; nullptr for all ones, "top" for 2^(8 bytes - 1) + 1
        const char* base;     // hexadecimal; "-1" for m - 1
    } cases[] = {
        {"all ones", 256, nullptr, "-1"},
        {"top bit and one", 256, "top", "-1"},
        {"short value in a long field", 256, "c3a5f00ddeadbeef0123456789abcdef1", "123456789abcdef"},
        {"base above the modulus", 64, "f1e2d3c4b5a6978877665544332211ff",
         "ffffffffffffffffffffffffffffffffffff"},
        {"two bytes", 2, "fff1", "fff0"},
        {"three bytes", 3, "fffffd", "fffffc"},
        {"five bytes", 5, "ffffffffff", "1234567"},
        {"nine bytes", 9, "800000000000000001", "-1"},
        {"base zero", 128, "e000000000000000000000000000000000000000000000000000000000000000001", "0"},
        {"base one", 128, "e000000000000000000000000000000000000000000000000000000000000000001", "1"},
    };
    for (const Case& c : cases) {
        // The null check has to come first, since a std::string cannot be built from a null
        // pointer. Two bytes of all ones would give 2^16 - 1, or ffff.
        if (!c.modulus) {
            mpz_set_ui(m, 1);
            mpz_mul_2exp(m, m, 8 * c.bytes);
            mpz_sub_ui(m, m, 1);
        } else if (std::string(c.modulus) == "top") {
            mpz_set_ui(m, 1);
            mpz_mul_2exp(m, m, 8 * c.bytes - 1);
            mpz_add_ui(m, m, 1);
        } else {
            mpz_set_str(m, c.modulus, 16);
        }
        // Must be caught before mpz_set_str, which would read it as the number minus one. It also
        // needs m, so the modulus is set first.
        if (std::string(c.base) == "-1")
            mpz_sub_ui(x, m, 1);
        else
            mpz_set_str(x, c.base, 16);
        // mpz_bytes does not check its length, so a table row with a modulus too long for its
        // field has to stop here.
        ASSERT_LE(mpz_sizeinbase(m, 256), c.bytes) << c.name;
        for (u32 e : {3u, 17u, 65537u}) {
            // GMP reduces a base above the modulus itself, so the expected value is below m in
            // that row too.
            mpz_powm_ui(r, x, e, m);
            const Bytes mb = mpz_bytes(m, c.bytes), xb = mpz_bytes(x, c.bytes), want = mpz_bytes(r, c.bytes);
            net::RsaKeyRecord k;
            const u8 eb[3] = {u8(e >> 16), u8(e >> 8), u8(e)};
            f_003bb784(gaddr(&k), gaddr(mb.data()), c.bytes, gaddr(eb), StackArgs(gsp(), {3}).sp);
            f_003bb77c(gaddr(&k), gaddr(xb.data()), c.bytes, 0, gsp());
            f_003bb8f8(gaddr(&k), 0, 0, 0, gsp());
            // Rounds down to whole 16-bit limbs: for 5 bytes out is 4, and the first 4 bytes of
            // the block are compared with the last 4 of the expected 5. Even lengths are compared
            // in full.
            const u32 out = c.bytes / 2 * 2;
            EXPECT_EQ(Bytes(k.block, k.block + out), Bytes(want.end() - out, want.end()))
                << c.name << " " << e;
        }
    }
    mpz_clears(m, x, r, nullptr);
}

TEST_F(Crypto, RsaRecordLimitsAndPadding) {
    net::RsaKeyRecord k;
    const Bytes big(600, 7), e = {1, 0, 1};
    f_003bb784(gaddr(&k), gaddr(big.data()), 600, gaddr(e.data()), StackArgs(gsp(), {3}).sp);
    // The stated length of 600 is held to 512, the most the record takes.
    EXPECT_EQ(k.modulusLength, 512u);
    // Odd lengths: the first limb holds the first byte alone.
    u16 limbs[3];
    const u8 odd[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_EQ(lo32(f_003bb89c(gaddr(limbs), gaddr(odd), 5, 0, gsp())), 3u);
    EXPECT_EQ(std::vector<u16>(limbs, limbs + 3), std::vector<u16>({0x0001, 0x0203, 0x0405}));
    // Type 2 padding: 00 02, non-zero bytes, 00, the message; two paddings differ.
    k.modulusLength = 128;
    const Bytes msg(48, 0xAB);
    Bytes first;
    for (int round = 0; round < 2; round++) {
        f_003bb7d8(gaddr(&k), gaddr(msg.data()), 48, 0, gsp());
        EXPECT_EQ(k.block[0], 0x00);
        EXPECT_EQ(k.block[1], 0x02);
        // With a 128-byte block and a 48-byte message, the padding is bytes 2 to 78, the separator
        // is byte 79 and the message starts at 80. A zero inside the padding would be taken for
        // the separator and shift the start of the message.
        for (u32 i = 2; i < 128 - 48 - 1; i++) ASSERT_NE(k.block[i], 0) << i;
        EXPECT_EQ(k.block[128 - 48 - 1], 0);
        EXPECT_EQ(Bytes(k.block + 80, k.block + 128), msg);
        if (round == 0) first.assign(k.block, k.block + 128);
    }
    // The padding is 77 bytes in both rounds and the message is the same, so a difference can only
    // come from the padding bytes.
    EXPECT_NE(first, Bytes(k.block, k.block + 128));
    // A message that leaves no room for padding gets no block.
    f_003bb7d8(gaddr(&k), gaddr(big.data()), 120, 0, gsp());
    // 120 of 128 bytes leave 8, and three of those are fixed, so 5 remain where PKCS #1 asks for
    // at least 8 bytes of padding. The block is zeroed, so the padded message of the last round
    // does not remain in it.
    EXPECT_EQ(Bytes(k.block, k.block + 128), Bytes(128, 0));
}

}  // namespace
