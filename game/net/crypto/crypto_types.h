// Guest layouts of the SSL layer's symmetric primitives and of its RSA working record: AES-CBC,
// RC4, MD5, SHA-1 and MD2 contexts (caller-owned, no allocation) and the RSA key record.
#pragma once

#include <cstddef>

#include "guest.h"

namespace net {

struct AesCbcContext {
    u16 rounds;    // 10 or 14; 0 when no key is set
    u16 keyWords;  // 4 or 8
    u32 schedule[60];
    u32 unused[60];
    u8 iv[16];
};
static_assert(offsetof(AesCbcContext, iv) == 484 && sizeof(AesCbcContext) == 500);

constexpr u32 AES_DECRYPT = 1, AES_ENCRYPT = 0;

struct Rc4Context {
    u8 perm[256];
    u8 i;
    u8 j;
    u8 pad[2];
};
static_assert(sizeof(Rc4Context) == 260);

struct Md5Context {
    u8 block[64];
    u32 word64;
    u32 word68;
    u32 count;  // bytes hashed
    u32 state[4];
};
static_assert(sizeof(Md5Context) == 92);

struct Sha1Context {
    u32 completed;  // bytes in completed blocks
    u32 buffered;   // bytes in the block buffer
    u32 state[5];
    u8 block[64];
};
static_assert(sizeof(Sha1Context) == 92);

struct Md2Context {
    u32 count;
    u8 state[16];
    u8 checksum[16];
    u8 block[16];
};
static_assert(sizeof(Md2Context) == 52);

constexpr u32 MD5_SIZE = 16, SHA1_SIZE = 20, MD2_SIZE = 16;

// ---- RSA ----

constexpr u32 RSA_MAX_BYTES = 512;
constexpr u32 RSA_MAX_LIMBS = 256;

struct RsaKeyRecord {
    u32 modulusLength;
    u32 exponentLength;
    u8 block[1024];  // the input block before the operation, the result after it
    u8 modulus[RSA_MAX_BYTES];
    u8 unused;
    u8 exponent[RSA_MAX_BYTES];
    u8 pad[3];
};
static_assert(offsetof(RsaKeyRecord, modulus) == 1032 && offsetof(RsaKeyRecord, exponent) == 1545);
static_assert(sizeof(RsaKeyRecord) == 2060);

}  // namespace net
