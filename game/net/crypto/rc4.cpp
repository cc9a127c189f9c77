// RC4: the key schedule (run `passes` times over the permutation, the running index carried from
// one pass to the next; one pass is standard RC4) and the keystream XOR.
#include "game/net/crypto/crypto_types.h"
#include "protos.h"

// Rc4SetKey (context, key, key length, passes).
GUEST_FN(f_003ba310) {
    net::Rc4Context& c = ref<net::Rc4Context>(r0);
    for (int k = 0; k < 256; k++) c.perm[k] = u8(k);
    c.i = c.j = 0;
    if (s32(r2) <= 0) return 0;
    const u8* key = ptr<const u8>(r1);
    const s32 passes = s32(r3) < 1 ? 1 : s32(r3);
    u8 j = 0;
    for (s32 p = 0; p < passes; p++)
        for (u32 k = 0; k < 256; k++) {
            j = u8(j + c.perm[k] + key[k % r2]);
            const u8 t = c.perm[k];
            c.perm[k] = c.perm[j];
            c.perm[j] = t;
        }
    return 0;
}

// Rc4Crypt (context, buffer, length): XORs the buffer with the keystream.
GUEST_FN(f_003ba39c) {
    net::Rc4Context& c = ref<net::Rc4Context>(r0);
    u8* p = ptr<u8>(r1);
    u8 i = c.i, j = c.j;
    for (u32 n = 0; n < r2; n++) {
        i = u8(i + 1);
        j = u8(j + c.perm[i]);
        const u8 t = c.perm[i];
        c.perm[i] = c.perm[j];
        c.perm[j] = t;
        p[n] ^= c.perm[u8(c.perm[i] + c.perm[j])];
    }
    c.i = i;
    c.j = j;
    return 0;
}
