// RSA with public keys only: the working record holding one key and one block, the PKCS #1 v1.5
// block type 2 padding, and modular exponentiation on multi-precision numbers (16-bit limbs,
// most significant first, as the record's callers see them). The products are formed and reduced
// on 32-bit words (schoolbook multiplication and long division, or Montgomery reduction for the
// common public exponents), all on the stack.
#include <emmintrin.h>

#include <cstring>

#include "game/net/crypto/crypto_types.h"
#include "net_host.h"
#include "protos.h"

namespace {

using net::RSA_MAX_BYTES;
using net::RSA_MAX_LIMBS;
using net::RsaKeyRecord;

constexpr u32 WORDS = RSA_MAX_BYTES / 4 + 1;  // a number of up to 512 bytes, in 32-bit words

// A number as little-endian 32-bit words.
struct Number {
    u32 w[WORDS];
    int n;  // words in use
};

int top(const u32* w, int n) {
    while (n > 0 && w[n - 1] == 0) n--;
    return n;
}

void from_bytes(Number& x, const u8* bytes, u32 len) {
    std::memset(x.w, 0, sizeof x.w);
    for (u32 i = 0; i < len && i < 4 * WORDS; i++) x.w[i / 4] |= u32(bytes[len - 1 - i]) << (8 * (i % 4));
    x.n = top(x.w, int(WORDS));
}

void to_bytes(const Number& x, u8* bytes, u32 len) {
    for (u32 i = 0; i < len; i++) bytes[len - 1 - i] = i / 4 < WORDS ? u8(x.w[i / 4] >> (8 * (i % 4))) : 0;
}

// r = u mod v (Knuth's algorithm D; v has vn > 0 words with a non-zero top word).
void remainder(const u32* u, int un, const u32* v, int vn, u32* r) {
    std::memset(r, 0, sizeof(u32) * size_t(vn));
    if (un < vn) {
        std::memcpy(r, u, sizeof(u32) * size_t(un));
        return;
    }
    if (vn == 1) {
        u64 rem = 0;
        for (int i = un - 1; i >= 0; i--) rem = ((rem << 32) | u[i]) % v[0];
        r[0] = u32(rem);
        return;
    }
    const int s = __builtin_clz(v[vn - 1]);
    u32 vs[WORDS], us[2 * WORDS + 1];
    for (int i = vn - 1; i > 0; i--) vs[i] = (v[i] << s) | (s ? v[i - 1] >> (32 - s) : 0);
    vs[0] = v[0] << s;
    us[un] = s ? u[un - 1] >> (32 - s) : 0;
    for (int i = un - 1; i > 0; i--) us[i] = (u[i] << s) | (s ? u[i - 1] >> (32 - s) : 0);
    us[0] = u[0] << s;
    for (int j = un - vn; j >= 0; j--) {
        const u64 num = (u64(us[j + vn]) << 32) | us[j + vn - 1];
        u64 qhat = num / vs[vn - 1];
        u64 rhat = num % vs[vn - 1];
        while (qhat >= (1ull << 32) || qhat * vs[vn - 2] > ((rhat << 32) | us[j + vn - 2])) {
            qhat--;
            rhat += vs[vn - 1];
            if (rhat >= (1ull << 32)) break;
        }
        s64 borrow = 0;
        u64 carry = 0;
        for (int i = 0; i < vn; i++) {
            const u64 p = qhat * vs[i] + carry;
            carry = p >> 32;
            const s64 t = s64(us[i + j]) - s64(u32(p)) + borrow;
            us[i + j] = u32(t);
            borrow = t >> 32;
        }
        const s64 t = s64(us[j + vn]) - s64(carry) + borrow;
        us[j + vn] = u32(t);
        if (t < 0) {  // one subtraction too many: add the divisor back
            u64 c = 0;
            for (int i = 0; i < vn; i++) {
                const u64 sum = u64(us[i + j]) + vs[i] + c;
                us[i + j] = u32(sum);
                c = sum >> 32;
            }
            us[j + vn] += u32(c);
        }
    }
    for (int i = 0; i < vn - 1; i++) r[i] = (us[i] >> s) | (s ? us[i + 1] << (32 - s) : 0);
    r[vn - 1] = us[vn - 1] >> s;
}

// r = a * b mod m (a and b below m; r may alias either).
void mod_mul(Number& r, const Number& a, const Number& b, const Number& m) {
    u32 prod[2 * WORDS] = {};
    for (int i = 0; i < a.n; i++) {
        u64 carry = 0;
        for (int j = 0; j < b.n; j++) {
            const u64 t = u64(a.w[i]) * b.w[j] + prod[i + j] + carry;
            prod[i + j] = u32(t);
            carry = t >> 32;
        }
        prod[i + b.n] = u32(carry);
    }
    u32 rem[WORDS];
    remainder(prod, top(prod, a.n + b.n), m.w, m.n, rem);
    std::memset(r.w, 0, sizeof r.w);
    std::memcpy(r.w, rem, sizeof(u32) * size_t(m.n));
    r.n = top(r.w, m.n);
}

void reduce(Number& x, const Number& m) {
    u32 rem[WORDS];
    remainder(x.w, x.n, m.w, m.n, rem);
    std::memset(x.w, 0, sizeof x.w);
    std::memcpy(x.w, rem, sizeof(u32) * size_t(m.n));
    x.n = top(x.w, m.n);
}

// Adds the products x[k] * y[k], k < len, split into their low halves (to lo) and high halves (to
// hi) so that no sum of up to 2^32 products can overflow; four products at a time in SSE2 lanes.
inline void dot(const u32* x, const u32* y, int len, u64& lo, u64& hi) {
    __m128i vlo = _mm_setzero_si128(), vhi = _mm_setzero_si128();
    const __m128i low = _mm_set_epi32(0, -1, 0, -1);
    int k = 0;
    for (; k + 4 <= len; k += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + k));
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        vlo = _mm_add_epi64(vlo, _mm_add_epi64(_mm_and_si128(even, low), _mm_and_si128(odd, low)));
        vhi = _mm_add_epi64(vhi, _mm_add_epi64(_mm_srli_epi64(even, 32), _mm_srli_epi64(odd, 32)));
    }
    alignas(16) u64 l[2], h[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
    lo += l[0] + l[1];
    hi += h[0] + h[1];
    for (; k < len; k++) {
        const u64 p = u64(x[k]) * y[k];
        lo += u32(p);
        hi += p >> 32;
    }
}

// Montgomery arithmetic modulo an odd m of n words (R = 2^(32 n)), column by column: each word of
// a product is the dot product of one operand with the other read backwards, so the modulus and
// the second operand are kept most significant first as well.
struct Montgomery {
    const Number& m;
    int n;
    u32 inv;        // -m^-1 mod 2^32
    Number r2;      // R^2 mod m
    u32 mr[WORDS];  // the modulus' words, most significant first
    explicit Montgomery(const Number& mod) : m(mod), n(mod.n) {
        u32 x = 1;
        for (int i = 0; i < 5; i++) x *= 2 - m.w[0] * x;  // Newton: x = m^-1 mod 2^32
        inv = 0u - x;
        u32 big[2 * WORDS + 1] = {};
        big[2 * n] = 1;
        u32 rem[WORDS];
        remainder(big, 2 * n + 1, m.w, n, rem);
        std::memset(r2.w, 0, sizeof r2.w);
        std::memcpy(r2.w, rem, sizeof(u32) * size_t(n));
        r2.n = n;
        for (int i = 0; i < n; i++) mr[i] = m.w[n - 1 - i];
    }
    // r = t / R mod m, where column i of t (its products' low and high halves) comes from
    // `column`; the multiples q_j m that clear the low words are added column by column too.
    template <class Column>
    void run(Number& r, Column column) const {
        u32 q[WORDS] = {}, out[WORDS + 1];
        u64 carry = 0;
        for (int i = 0; i < 2 * n - 1; i++) {
            u64 lo = carry, hi = 0;
            column(i, lo, hi);
            if (i < n) {
                dot(q, mr + n - 1 - i, i, lo, hi);  // q[0..i) with m[i..1]
                q[i] = u32(lo) * inv;
                const u64 p = u64(q[i]) * m.w[0];
                lo += u32(p);
                hi += p >> 32;
            } else {
                const int j0 = i - n + 1;
                dot(q + j0, mr, n - j0, lo, hi);  // q[j0..n) with m[n-1..]
                out[i - n] = u32(lo);
            }
            carry = (lo >> 32) + hi;
        }
        out[n - 1] = u32(carry);
        out[n] = u32(carry >> 32);
        finish(r, out);
    }
    void finish(Number& r, const u32* t) const {
        bool ge = t[n] != 0;
        if (!ge) {
            ge = true;
            for (int j = n - 1; j >= 0; j--)
                if (t[j] != m.w[j]) {
                    ge = t[j] > m.w[j];
                    break;
                }
        }
        std::memset(r.w, 0, sizeof r.w);
        if (ge) {
            s64 borrow = 0;
            for (int j = 0; j < n; j++) {
                const s64 v = s64(t[j]) - s64(m.w[j]) + borrow;
                r.w[j] = u32(v);
                borrow = v >> 32;
            }
        } else {
            std::memcpy(r.w, t, sizeof(u32) * size_t(n));
        }
        int k = int(WORDS);
        while (k > 0 && r.w[k - 1] == 0) k--;
        r.n = k;
    }
    void multiply(Number& r, const Number& a, const Number& b) const {
        u32 br[WORDS];
        for (int i = 0; i < n; i++) br[i] = b.w[n - 1 - i];
        const u32* aw = a.w;
        run(r, [&](int i, u64& lo, u64& hi) {
            const int j0 = i < n ? 0 : i - n + 1, j1 = i < n ? i : n - 1;
            dot(aw + j0, br + n - 1 - i + j0, j1 - j0 + 1, lo, hi);
        });
    }
    void square(Number& r, const Number& a) const {
        u32 ar[WORDS];
        for (int i = 0; i < n; i++) ar[i] = a.w[n - 1 - i];
        const u32* aw = a.w;
        run(r, [&](int i, u64& lo, u64& hi) {
            const int j0 = i < n ? 0 : i - n + 1, j1 = (i + 1) / 2 - 1;  // pairs j < i - j
            u64 l = 0, h = 0;
            if (j1 >= j0) dot(aw + j0, ar + n - 1 - i + j0, j1 - j0 + 1, l, h);
            lo += 2 * l;
            hi += 2 * h;
            if ((i & 1) == 0) {
                const u64 p = u64(aw[i / 2]) * aw[i / 2];
                lo += u32(p);
                hi += p >> 32;
            }
        });
    }
    void to(Number& r, const Number& x) const { multiply(r, x, r2); }
    void from(Number& r, const Number& x) const {
        Number one{};
        one.w[0] = 1;
        one.n = 1;
        multiply(r, x, one);
    }
};

// Limbs (16-bit, most significant first) to and from bytes.
void limbs_to_bytes(const u16* limbs, u32 n, u8* bytes) {
    for (u32 i = 0; i < n; i++) {
        bytes[2 * i] = u8(limbs[i] >> 8);
        bytes[2 * i + 1] = u8(limbs[i]);
    }
}

}  // namespace

// RsaLoadKey (record, modulus, modulus length, exponent; stack: exponent length).
GUEST_FN(f_003bb784) {
    RsaKeyRecord& k = ref<RsaKeyRecord>(r0);
    const u32 ml = r2 < RSA_MAX_BYTES ? r2 : RSA_MAX_BYTES;
    const u32 el0 = stack_arg(sp, 0);
    const u32 el = el0 < RSA_MAX_BYTES ? el0 : RSA_MAX_BYTES;
    k.modulusLength = ml;
    k.exponentLength = el;
    std::memcpy(k.modulus, ptr<void>(r1), ml);
    std::memcpy(k.exponent, ptr<void>(r3), el);
    return 0;
}

// RsaLoadBlock (record, bytes, length): copied to the start of the working block.
GUEST_FN(f_003bb77c) {
    const u32 n = r2 < sizeof RsaKeyRecord::block ? r2 : u32(sizeof RsaKeyRecord::block);
    std::memcpy(ref<RsaKeyRecord>(r0).block, ptr<void>(r1), n);
    return 0;
}

// RsaPadForEncryption (record, message, message length): 00 02, non-zero random bytes from the
// host's generator, 00, the message, over the modulus length. A message that leaves fewer than
// eight padding bytes gets no block (all zero).
GUEST_FN(f_003bb7d8) {
    RsaKeyRecord& k = ref<RsaKeyRecord>(r0);
    const u32 len = k.modulusLength, m = r2;
    std::memset(k.block, 0, sizeof k.block);
    if (len > RSA_MAX_BYTES || len < m + 11) return 0;
    u8* b = k.block;
    cv_random_bytes(b + 2, len - m - 3);
    for (u32 i = 2; i < len - m - 1; i++)
        while (b[i] == 0) cv_random_bytes(b + i, 1);
    b[0] = 0x00;
    b[1] = 0x02;
    b[len - m - 1] = 0x00;
    std::memcpy(b + len - m, ptr<void>(r1), m);
    return 0;
}

// BytesToLimbs (limbs out, bytes, byte length): (length + 1) / 2 limbs; an odd length puts the
// first byte alone in the first limb.
GUEST_FN(f_003bb89c) {
    u16* limbs = ptr<u16>(r0);
    const u8* bytes = ptr<const u8>(r1);
    const u32 len = r2, n = (len + 1) / 2;
    u32 i = 0, k = 0;
    if (len & 1) limbs[k++] = bytes[i++];
    for (; k < n; k++, i += 2) limbs[k] = u16(bytes[i] << 8 | bytes[i + 1]);
    return ret(n);
}

// ModMultiply (result, limb count, multiplier, multiplicand; stack: modulus): result =
// multiplier x multiplicand mod modulus; the result may be either operand.
GUEST_FN(f_003bb580) {
    const u32 n = r1 < RSA_MAX_LIMBS ? r1 : RSA_MAX_LIMBS;
    u8 bytes[RSA_MAX_BYTES] = {};
    Number a, b, m;
    limbs_to_bytes(ptr<const u16>(r2), n, bytes);
    from_bytes(a, bytes, 2 * n);
    limbs_to_bytes(ptr<const u16>(r3), n, bytes);
    from_bytes(b, bytes, 2 * n);
    limbs_to_bytes(ptr<const u16>(stack_arg(sp, 0)), n, bytes);
    from_bytes(m, bytes, 2 * n);
    if (m.n == 0) return 0;
    reduce(a, m);
    reduce(b, m);
    Number r;
    mod_mul(r, a, b, m);
    to_bytes(r, bytes, 2 * n);
    for (u32 i = 0; i < n; i++) ptr<u16>(r0)[i] = u16(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return 0;
}

// RsaPublicOperation (record): the working block (modulus length bytes) becomes
// block^exponent mod modulus.
GUEST_FN(f_003bb8f8) {
    RsaKeyRecord& k = ref<RsaKeyRecord>(r0);
    const u32 len = k.modulusLength < RSA_MAX_BYTES ? k.modulusLength : RSA_MAX_BYTES;
    Number m, x, r;
    from_bytes(m, k.modulus, len);
    from_bytes(x, k.block, len);
    u32 e = 0;
    for (u32 i = 0; i < k.exponentLength; i++) e = (e << 8) | k.exponent[i];
    std::memset(r.w, 0, sizeof r.w);
    r.w[0] = 1;
    r.n = 1;
    if (m.n == 0) return 0;
    reduce(x, m);
    if (k.exponentLength != 0 && (m.w[0] & 1) && (e == 3 || e == 17 || e == 65537)) {
        // The common public exponents on an odd modulus: in Montgomery form.
        const Montgomery mont(m);
        const int squarings = e == 3 ? 1 : e == 17 ? 4 : 16;
        Number xm, rm;
        mont.to(xm, x);
        rm = xm;
        for (int i = 0; i < squarings; i++) mont.square(rm, rm);
        mont.multiply(rm, rm, xm);
        mont.from(r, rm);
    } else if (k.exponentLength == 0) {
        // the result is 1
    } else if (e == 3 || e == 17 || e == 65537) {
        const int squarings = e == 3 ? 1 : e == 17 ? 4 : 16;
        r = x;
        for (int i = 0; i < squarings; i++) mod_mul(r, r, r, m);
        mod_mul(r, r, x, m);
    } else {
        reduce(r, m);
        while (e > 0) {
            if (e & 1) mod_mul(r, r, x, m);
            mod_mul(x, x, x, m);
            e >>= 1;
        }
    }
    // (modulus length / 2) x 2 bytes from the least significant end: an odd length loses the
    // result's top byte, as the record's callers expect.
    const u32 out = (len / 2) * 2;
    u8 bytes[RSA_MAX_BYTES];
    to_bytes(r, bytes, out);
    std::memcpy(k.block, bytes, out);
    return 0;
}
