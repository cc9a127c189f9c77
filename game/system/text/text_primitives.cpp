// Text primitives of the platform system layer used by the logging and number formatting units:
// C-string length and comparison (also case-insensitive), UTF-16 <-> UTF-8 conversion into caller
// buffers, integer to UTF-16 digits and the integer parser.
#include <array>

#include "game/system/text/utf8_lengths.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {
// ---- the library's character tables ----
constexpr u8 CLS_BLANK = 4;  // tested with the mask 6
constexpr u8 CLS_DIGIT = 8;
constexpr u8 CLS_UPPER = 64;  // letters are classes 64 and up
constexpr u8 CLS_LOWER = 128;

constexpr std::array<u8, 256> make_classes() {
    std::array<u8, 256> t{};
    for (int c = 0; c < 256; c++) {
        if (c == ' ' || (c >= 9 && c <= 13)) t[c] = CLS_BLANK;
        if (c >= '0' && c <= '9') t[c] = CLS_DIGIT;
        if (c >= 'A' && c <= 'Z') t[c] = CLS_UPPER;
        if (c >= 'a' && c <= 'z') t[c] = CLS_LOWER;
    }
    return t;
}
constexpr std::array<u8, 256> make_case(bool upper) {
    std::array<u8, 256> t{};
    for (int c = 0; c < 256; c++) {
        t[c] = u8(c);
        if (upper && c >= 'a' && c <= 'z') t[c] = u8(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') t[c] = u8(c + 32);
    }
    return t;
}
constexpr std::array<u8, 256> k_class = make_classes();
constexpr std::array<u8, 256> k_lower = make_case(false);
constexpr std::array<u8, 256> k_upper = make_case(true);

// ---- UTF-8 sequence tables (RFC 3629), indexed by the sequence length ----
constexpr u32 k_utf8_offset[5] = {0, 0, 0x3080, 0xE2080, 0x3C82080};
constexpr u32 k_utf8_smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
constexpr u32 k_utf8_bound[5] = {0, 0x80, 0x800, 0x10000, 0x110000};
}  // namespace

// strlen (8-bit text)
GUEST_FN(f_0028df94) {
    u32 p = r0;
    while (ref<u8>(p)) p++;
    return ret(p - r0);
}

// Length of a zero-terminated UTF-16 text, in units.
GUEST_FN(f_0028def8) {
    u32 p = r0;
    while (ref<u16>(p)) p += 2;
    return ret((p - r0) / 2);
}

// Comparison of two zero-terminated 8-bit texts: the difference of the first differing bytes.
GUEST_FN(f_0028ce28) {
    for (u32 i = 0;; i++) {
        int a = ref<u8>(r0 + i), b = ref<u8>(r1 + i);
        if (a != b || a == 0) return ret(u32(a - b));
    }
}

// Case-insensitive comparison of two zero-terminated 8-bit texts.
GUEST_FN(f_0028ce58) {
    for (u32 i = 0;; i++) {
        int a = k_lower[ref<u8>(r0 + i)], b = k_lower[ref<u8>(r1 + i)];
        if (a != b || a == 0) return ret(u32(a - b));
    }
}

// Case-insensitive comparison of at most n bytes.
GUEST_FN(f_0028ceac) {
    for (u32 i = 0; i < r2; i++) {
        int a = k_lower[ref<u8>(r0 + i)], b = k_lower[ref<u8>(r1 + i)];
        if (a != b || a == 0) return ret(u32(a - b));
    }
    return ret(0);
}

// UTF-16 to UTF-8 (destination or null, source, capacity in bytes, source length in units):
// r0 the bytes the text needs, r1 the source position after the last unit read.
GUEST_FN(f_0028cb70) {
    u32 dst = r0, src = r1, cap = r2, left = r3;
    u32 n = 0, written = 0;
    bool writing = dst != 0;
    for (; left; left--, src += 2) {
        u16 u = ref<u16>(src);
        if (u == 0) break;
        u8 seq[3];
        u32 len;
        if (u <= 0x7F) {
            seq[0] = u8(u);
            len = 1;
        } else if (u <= 0x7FF) {
            seq[0] = u8(0xC0 | (u >> 6));
            seq[1] = u8(0x80 | (u & 0x3F));
            len = 2;
        } else {
            seq[0] = u8(0xE0 | (u >> 12));
            seq[1] = u8(0x80 | ((u >> 6) & 0x3F));
            seq[2] = u8(0x80 | (u & 0x3F));
            len = 3;
        }
        n += len;
        if (writing && n < cap) {
            for (u32 i = 0; i < len; i++) ref<u8>(dst + written++) = seq[i];
        } else {
            writing = false;  // the first sequence that does not fit ends all writing
        }
    }
    if (dst && cap) ref<u8>(dst + written) = 0;
    return ret(n, src);
}

// UTF-8 to UTF-16 (destination or null, source, capacity in units, source length in bytes):
// the units the text needs, or -1 for invalid UTF-8.
GUEST_FN(f_0028cc88) {
    u32 dst = r0, src = r1, cap = r2, left = r3;
    u32 k = 0, written = 0;
    while (left) {
        u32 c = ref<u8>(src);
        u32 v;
        if (c <= 0x7F) {
            if (c == 0) break;
            v = c;
            src++;
            left--;
        } else {
            u32 len = k_utf8_lead_length[c];
            if (len == 0 || len > left) return ret(u32(-1));
            left -= len;
            v = c;
            for (u32 i = 1; i < len; i++) {
                u32 b = ref<u8>(src + i);
                if (b < 0x80 || b > 0xBF) return ret(u32(-1));
                v = v * 64 + b;
            }
            src += len;
            v -= k_utf8_offset[len];
            if (v < k_utf8_smallest[len] || v >= k_utf8_bound[len]) break;
        }
        k++;
        if (dst && k < cap) ref<u16>(dst + 2 * written++) = u16(v);
    }
    if (dst && cap) ref<u16>(dst + 2 * written) = 0;
    return ret(k);
}

// Unsigned 64-bit value (r0, r1) to UTF-16 digits at r2 in radix r3; stack: negative flag byte.
GUEST_FN(f_0028cf08) {
    u64 v = pair64(r0, r1);
    u32 radix = r3;
    u32 p = r2;
    if (u8(stack_arg(sp, 0))) {
        ref<u16>(p) = '-';
        p += 2;
    }
    u32 first = p;
    do {
        u32 d = u32(v % radix);
        v /= radix;
        ref<u16>(p) = u16(d < 10 ? '0' + d : 'a' + d - 10);
        p += 2;
    } while (v);
    ref<u16>(p) = 0;
    for (u32 a = first, b = p - 2; a < b; a += 2, b -= 2) {
        u16 t = ref<u16>(a);
        ref<u16>(a) = ref<u16>(b);
        ref<u16>(b) = t;
    }
    return ret(r2);
}

// Signed 32-bit value to UTF-16 digits: signed in radix 10, the raw 32 bits otherwise.
GUEST_FN(f_0028cfb4) {
    s32 v = s32(r0);
    bool negative = r2 == 10 && v < 0;
    u32 magnitude = negative ? 0u - r0 : r0;
    StackArgs out(sp, {negative ? 1u : 0u});
    return f_0028cf08(magnitude, 0, r1, r2, out.sp);
}

// Integer parser (text, end position out or null, radix, unsigned flag): the 64-bit value.
GUEST_FN(f_0028cff0) {
    const u32 start = r0;
    u32 p = r0;
    s32 radix = s32(r2);
    bool is_unsigned = r3 == 1;
    auto unit = [&](u32 at) { return u32(ref<u16>(at)); };
    auto set_end = [&](u32 at) {
        if (r1) ref<u32>(r1) = at;
    };

    u32 sign = '+';
    if (unit(p) <= 0xFF) {
        while (unit(p) <= 0xFF && (k_class[unit(p)] & 6)) p += 2;
        if (unit(p) == '-' || unit(p) == '+') {
            sign = unit(p);
            p += 2;
        }
    }
    if (radix < 0 || radix == 1 || radix > 36) {
        set_end(start);
        return 0;
    }
    bool hex_prefix = unit(p) == '0' && (unit(p + 2) == 'x' || unit(p + 2) == 'X');
    if (radix == 0) radix = hex_prefix ? 16 : unit(p) == '0' ? 8 : 10;
    if (radix == 16 && hex_prefix) p += 4;

    const u64 cutoff = ~0ull / u64(radix);
    const u64 cutlim = ~0ull % u64(radix);
    u64 value = 0;
    bool any = false, overflow = false;
    for (;; p += 2) {
        u32 c = unit(p);
        u32 d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c <= 0xFF && k_class[c] >= CLS_UPPER)
            d = k_upper[c] - 55;
        else
            break;
        if (d >= u32(radix)) break;
        any = true;
        if (value > cutoff || (value == cutoff && d > cutlim))
            overflow = true;
        else
            value = value * u64(radix) + d;
    }
    if (!any) {
        set_end(start);
        return 0;
    }
    set_end(p);
    const u64 top = 1ull << 63;
    if (!is_unsigned && (value > top || (value == top && sign == '+'))) overflow = true;
    if (overflow) {
        ref<u32>(lo32(imp___errno(0, 0, 0, 0, sp))) = 34;
        value = is_unsigned ? ~0ull : sign == '-' ? top : top - 1;
    }
    if (sign == '-') value = 0 - value;
    return ret64(value);
}

// Signed integer parser (text, end position out or null, radix).
GUEST_FN(f_0028d388) { return f_0028cff0(r0, r1, r2, 0, sp); }

// Copy a zero-terminated UTF-16 text, terminator included (destination, source): the destination.
GUEST_FN(f_0028cb54) {
    u32 d = r0, s = r1;
    u16 u;
    do {
        u = ref<u16>(s);
        ref<u16>(d) = u;
        s += 2, d += 2;
    } while (u);
    return ret(r0);
}

// UTF-8 length of a zero-terminated UTF-16 text: r0 the bytes, r1 the position after the
// terminator.
GUEST_FN(f_0028cdbc) {
    u32 n = 0, p = r0;
    for (u16 u; (u = ref<u16>(p)) != 0; p += 2) n += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    return ret(n, p + 2);
}

// strchr with signed bytes (text, value): the first byte equal to the value, or 0; the value 0
// finds the terminator.
GUEST_FN(f_0028ce00) {
    for (u32 p = r0;; p++) {
        const s32 c = s8(ref<u8>(p));
        if (c == s32(r1)) return ret(p);
        if (c == 0) return ret(0);
    }
}
