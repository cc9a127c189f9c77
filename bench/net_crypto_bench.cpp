// The SSL layer's primitives against Nettle and GMP on the same data in the same run: MD5 and
// SHA-1 over 16 KB, AES-128-CBC encryption of 16 KB, and the RSA public operation (2048 bits,
// exponent 65537). Bytes or operations per second of each give the ratio (goal: at least 0.5).
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <cstring>
#include <vector>

#include "bench_guest_util.h"
#include "game/net/crypto/crypto_types.h"
#include "protos.h"

namespace {

using benchguest::bsp;

constexpr size_t BLOCK = 16384;

std::vector<u8>& data() {
    static std::vector<u8> d = [] {
        std::vector<u8> v(BLOCK);
        for (size_t i = 0; i < v.size(); i++) v[i] = u8(i * 131 + 7);
        return v;
    }();
    return d;
}

void BM_Md5_Ours(benchmark::State& st) {
    net::Md5Context c;
    u8 out[16];
    for (auto _ : st) {
        // The context starts afresh in every pass, so each one hashes the same message. As 16384
        // is a multiple of 64, the padding takes a block of its own: 257 blocks per digest.
        f_003bb1e4(gaddr(&c), 0, 0, 0, bsp());
        f_003bb484(gaddr(&c), gaddr(data().data()), BLOCK, 0, bsp());
        f_003bb228(gaddr(&c), gaddr(out), 16, 0, bsp());
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * BLOCK);
}
void BM_Md5_Nettle(benchmark::State& st) {
    md5_ctx c;
    u8 out[16];
    for (auto _ : st) {
        md5_init(&c);
        md5_update(&c, BLOCK, data().data());
        md5_digest(&c, 16, out);
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * BLOCK);
}

void BM_Sha1_Ours(benchmark::State& st) {
    net::Sha1Context c;
    u8 out[20];
    for (auto _ : st) {
        f_003bbf0c(gaddr(&c), 0, 0, 0, bsp());
        f_003bc1cc(gaddr(&c), gaddr(data().data()), BLOCK, 0, bsp());
        f_003bbf60(gaddr(&c), gaddr(out), 20, 0, bsp());
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * BLOCK);
}
void BM_Sha1_Nettle(benchmark::State& st) {
    sha1_ctx c;
    u8 out[20];
    for (auto _ : st) {
        sha1_init(&c);
        sha1_update(&c, BLOCK, data().data());
        sha1_digest(&c, 20, out);
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * BLOCK);
}

const u8 kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const u8 kIv[16] = {};

void BM_AesCbc_Ours(benchmark::State& st) {
    // A copy, because the encryption works in place and data() is shared with the hash benchmarks.
    // Each pass encrypts the ciphertext of the one before.
    std::vector<u8> buf = data();
    net::AesCbcContext c;
    for (auto _ : st) {
        // Key and IV are set inside the timed loop, as in the Nettle run, so both pay for the key
        // set-up once per 1024 blocks. The IV is the fifth argument and goes through StackArgs.
        f_003b8d28(gaddr(&c), gaddr(kKey), 16, net::AES_ENCRYPT, StackArgs(bsp(), {gaddr(kIv)}).sp);
        f_003b9030(gaddr(&c), gaddr(buf.data()), BLOCK, 0, bsp());
        benchmark::DoNotOptimize(buf.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * BLOCK);
}
void BM_AesCbc_Nettle(benchmark::State& st) {
    std::vector<u8> buf = data();
    aes128_ctx c;
    for (auto _ : st) {
        // cbc_encrypt leaves the last ciphertext block in iv, so a fresh one per pass keeps the
        // chain from carrying on.
        u8 iv[16] = {};
        aes128_set_encrypt_key(&c, kKey);
        // The cast is needed because aes128_encrypt takes its own context type where
        // nettle_cipher_func has a void pointer.
        cbc_encrypt(&c, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), 16, iv, BLOCK, buf.data(),
                    buf.data());
        benchmark::DoNotOptimize(buf.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * BLOCK);
}

// A 2048-bit odd modulus and a base below it.
struct RsaInput {
    std::vector<u8> modulus, base;
    RsaInput() : modulus(256), base(256) {
        u32 x = 12345;
        for (size_t i = 0; i < 256; i++) {
            x = x * 1103515245u + 12345u;
            modulus[i] = u8(x >> 16);
            base[i] = u8(x >> 8);
        }
        // Byte 0 is the most significant. Its top bit gives the modulus the full 2048 bits, and
        // the lowest bit of byte 255 makes it odd.
        modulus[0] |= 0x80;
        modulus[255] |= 1;
        // At most 0x3F here against at least 0x80 in the modulus keeps the base smaller without a
        // comparison.
        base[0] &= 0x3F;
    }
};
const RsaInput& rsa_input() {
    static RsaInput r;
    return r;
}

void BM_RsaPublic_Ours(benchmark::State& st) {
    net::RsaKeyRecord k;
    const u8 e[3] = {1, 0, 1};
    // The exponent is big-endian, 1 * 65536 + 0 * 256 + 1 = 65537, and its length 3 is the fifth
    // argument. The key is set up once, outside the timing.
    f_003bb784(gaddr(&k), gaddr(rsa_input().modulus.data()), 256, gaddr(e), StackArgs(bsp(), {3}).sp);
    for (auto _ : st) {
        // The operation is given nothing but the record, so the base is loaded before each run,
        // and that load is timed.
        f_003bb77c(gaddr(&k), gaddr(rsa_input().base.data()), 256, 0, bsp());
        f_003bb8f8(gaddr(&k), 0, 0, 0, bsp());
        benchmark::DoNotOptimize(k.block);
    }
    st.SetItemsProcessed(int64_t(st.iterations()));
}
void BM_RsaPublic_Gmp(benchmark::State& st) {
    mpz_t m, x, r;
    mpz_inits(m, x, r, nullptr);
    mpz_import(m, 256, 1, 1, 1, 0, rsa_input().modulus.data());
    mpz_import(x, 256, 1, 1, 1, 0, rsa_input().base.data());
    u8 out[257];
    for (auto _ : st) {
        // 65537 is 2^16 + 1, so the power amounts to 16 squarings and one multiplication.
        mpz_powm_ui(r, x, 65537, m);
        size_t n = 0;
        // The export drops leading zero bytes, so n can be below 256; the result is smaller than m
        // and fits in out.
        mpz_export(out, &n, 1, 1, 1, 0, r);
        benchmark::DoNotOptimize(out);
    }
    mpz_clears(m, x, r, nullptr);
    st.SetItemsProcessed(int64_t(st.iterations()));
}

BENCHMARK(BM_Md5_Ours);
BENCHMARK(BM_Md5_Nettle);
BENCHMARK(BM_Sha1_Ours);
BENCHMARK(BM_Sha1_Nettle);
BENCHMARK(BM_AesCbc_Ours);
BENCHMARK(BM_AesCbc_Nettle);
BENCHMARK(BM_RsaPublic_Ours);
BENCHMARK(BM_RsaPublic_Gmp);

}  // namespace
