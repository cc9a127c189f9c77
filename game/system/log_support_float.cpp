// Floating-point text conversion of the platform system layer: the fixed-point and the
// significant-digit generators (ecvt/fcvt style, one modf per digit) and the 8-bit engine's
// field builder for the conversions e, f, g and a.
#include <cstring>

#include "game/system/log_support_types.h"
#include "protos.h"

namespace {
constexpr double ONE = 1.0;
constexpr double TEN = 10.0;
constexpr double NUDGE = 0.01;      // lifts a fraction that lies just below k/10
constexpr int THRESHOLD = 4;        // the largest next digit that does not round up
constexpr u32 INT_DIGITS_END = 62;  // integer digits are produced backwards from here
constexpr u32 SCRATCH = 1100;       // 2 + 62 integer digits + up to 1033 requested digits

// modf of the C library (it reads nothing from the guest stack).
double split(double x, double* whole) {
    u64 bits = imp_modf(lo32(dbits(x)), hi32(dbits(x)), gaddr(whole), 0, 0);
    return asd(bits);
}

struct Digits {
    char* buf;
    u32 next;  // where the next digit goes
};

// Shared start of both generators: INF/NAN, sign, integer digits at positions 1..k.
// Returns false when the value is not finite (the buffer then holds its word).
bool begin_digits(double x, s32* decpt, u32 sign_addr, char* buf, double* frac, double* m, u32* k) {
    *decpt = 0;
    u64 bits = dbits(x);
    if (((bits >> 52) & 0x7FF) == 0x7FF) {
        std::strcpy(buf, (bits & 0xFFFFFFFFFFFFFull) ? "NAN" : "INF");
        return false;
    }
    ref<u32>(sign_addr) = x < 0 ? 1 : 0;
    *m = x < 0 ? -x : x;
    double ip = 0;
    *frac = split(*m, &ip);
    *k = 0;
    if (*m < ONE || ip == 0) return true;
    u32 pos = INT_DIGITS_END;
    // Values of 10^62 or more keep only their 62 lowest integer digits: nothing is written
    // below position 1.
    while (ip != 0 && pos >= 1) {
        double f = split(ip / TEN, &ip);
        buf[pos--] = char('0' + int((f + NUDGE) * TEN));
        (*k)++;
    }
    std::memmove(buf + 1, buf + pos + 1, *k);
    return true;
}

// Rounds the digits at positions 1..next-1 up by one; a carry past the first digit puts '1'
// at position 0. Returns true when that carry happened.
bool round_up(char* buf, u32 next) {
    for (u32 i = next; i-- > 1;) {
        if (buf[i] == '9') {
            buf[i] = '0';
        } else {
            buf[i]++;
            return false;
        }
    }
    buf[0] = '1';
    return true;
}

// The next digit after the ones produced.
int next_digit(double frac) {
    double d = 0;
    split(frac * TEN, &d);
    return int(d);
}

// A negative value that rounded to two or more zero digits loses its sign.
void clear_negative_zero(char* buf, u32 next, u32 sign_addr) {
    if (ref<u32>(sign_addr) != 1 || next < 3) return;
    for (u32 i = 1; i < next; i++)
        if (buf[i] != '0') return;
    ref<u32>(sign_addr) = 0;
}

// Terminates the string and moves it to the front when position 0 holds no carry digit.
void finish(char* buf, u32 next) {
    buf[next] = 0;
    if (buf[0] != '1') std::memmove(buf, buf + 1, next);
}
}  // namespace

// Fixed-point digits: value (r0, r1), n digits after the point, decimal position out;
// stack: sign flag out, buffer.
GUEST_FN(f_0028d398) {
    const double x = asd(r0, r1);
    s32 n = s32(r2) < 0 ? 0 : s32(r2);
    s32& decpt = ref<s32>(r3);
    u32 sign_addr = stack_arg(sp, 0);
    u32 out = stack_arg(sp, 1);
    char* buf = ptr<char>(out);
    double frac = 0, m = 0;
    u32 k = 0;
    s32 dp = 0;
    if (!begin_digits(x, &dp, sign_addr, buf, &frac, &m, &k)) {
        decpt = dp;
        return ret(out);
    }
    decpt = s32(k);
    buf[0] = 0;
    u32 next = 1 + k;
    s32 g = n < 16 ? n : 16;
    s32 produced = 0;
    bool rounding = g == 0 && frac != 0;
    while (g > 0 && frac != 0) {
        double d = 0;
        frac = split(frac * TEN, &d);
        buf[next++] = char('0' + int(d));
        if (++produced == g) {
            rounding = frac != 0;
            break;
        }
    }
    if (rounding) {
        if (next_digit(frac) > THRESHOLD) {
            if (round_up(buf, next)) decpt++;
        } else {
            clear_negative_zero(buf, next, sign_addr);
        }
    }
    for (; produced < n; produced++) buf[next++] = '0';
    finish(buf, next);
    return ret(out);
}

// Significant digits: value (r0, r1), n digits, decimal position out; stack: sign out, buffer.
GUEST_FN(f_0028d8f0) {
    const double x = asd(r0, r1);
    s32 n = s32(r2) < 0 ? 0 : s32(r2);
    s32& decpt = ref<s32>(r3);
    u32 sign_addr = stack_arg(sp, 0);
    u32 out = stack_arg(sp, 1);
    char* buf = ptr<char>(out);
    double frac = 0, m = 0;
    u32 k = 0;
    s32 dp = 0;
    if (!begin_digits(x, &dp, sign_addr, buf, &frac, &m, &k)) {
        decpt = dp;
        return ret(out);
    }
    buf[0] = 0;
    decpt = s32(k);
    if (s32(k) > n) {
        u32 next = 1 + u32(n);
        if (buf[next] >= '5' && round_up(buf, next)) {
            decpt++;
            next--;  // '1' and n - 1 zeros
        }
        finish(buf, next);
        return ret(out);
    }
    u32 next = 1 + k;
    s32 remaining = n - s32(k);
    bool stored = k > 0;
    while (remaining > 0 && frac != 0) {
        double d = 0;
        frac = split(frac * TEN, &d);
        if (m < ONE && !stored && d == 0) {
            decpt--;
            continue;
        }
        buf[next++] = char('0' + int(d));
        stored = true;
        remaining--;
    }
    if (remaining == 0 && frac != 0) {
        if (next_digit(frac) > THRESHOLD) {
            if (round_up(buf, next)) {
                decpt++;
                next--;
            }
        } else {
            clear_negative_zero(buf, next, sign_addr);
        }
    }
    for (; remaining > 0; remaining--) buf[next++] = '0';
    finish(buf, next);
    return ret(out);
}

namespace {
// A field being built front to back on the host; copied before the caller's field end at the end.
struct Field {
    char text[FMT_FIELD_SIZE + 64];
    u32 len = 0;
    void put(char c) {
        if (len < sizeof text) text[len++] = c;
    }
    void put(const char* s, u32 n) {
        for (u32 i = 0; i < n; i++) put(s[i]);
    }
};

struct Generated {
    char digits[SCRATCH];
    s32 decpt = 0;
    u32 sign = 0;
    u32 len = 0;
};

void generate(bool significant, double x, s32 n, Generated& g, u32 sp) {
    StackArgs out(sp, {gaddr(&g.sign), gaddr(g.digits)});
    u64 b = dbits(x);
    if (significant)
        f_0028d8f0(lo32(b), hi32(b), u32(n), gaddr(&g.decpt), out.sp);
    else
        f_0028d398(lo32(b), hi32(b), u32(n), gaddr(&g.decpt), out.sp);
    g.len = u32(std::strlen(g.digits));
}

// Fixed form: integer digits (or "0"), then the point and the fraction digits.
void fixed_form(Field& f, const Generated& g, const FormatSpec& spec, bool trim) {
    u32 d = g.decpt > 0 ? u32(g.decpt) : 0;
    if (d == 0)
        f.put('0');
    else
        f.put(g.digits, d);
    u32 frac_len = g.len > d ? g.len - d : 0;
    if (trim)
        while (frac_len && g.digits[d + frac_len - 1] == '0') frac_len--;
    if (frac_len) {
        f.put(char(spec.point));
        f.put(g.digits + d, frac_len);
    } else if (spec.alternate) {
        f.put(char(spec.point));
    }
}

// Exponent form: first digit, point, further digits, letter, exponent sign, two or more digits.
// In the general form (g) the point also needs a fraction digit, and trailing zeros go unless
// the alternate form is set.
void exponent_form(Field& f, const Generated& g, s32 exponent, const FormatSpec& spec, char letter,
                   bool general) {
    f.put(g.digits[0]);
    u32 rest = g.len > 1 ? g.len - 1 : 0;
    if (general && !spec.alternate)
        while (rest && g.digits[rest] == '0') rest--;
    bool point = spec.precision > 0 || spec.alternate;
    if (general) point = point && rest > 0;
    if (point) f.put(char(spec.point));
    f.put(g.digits + 1, rest);
    f.put(letter);
    f.put(exponent < 0 ? '-' : '+');
    u32 e = u32(exponent < 0 ? -exponent : exponent);
    char tmp[12];
    int n = 0;
    do {
        tmp[n++] = char('0' + e % 10);
        e /= 10;
    } while (e);
    if (n < 2) tmp[n++] = '0';
    while (n) f.put(tmp[--n]);
}
}  // namespace

// 8-bit floating field builder (spec, unused, value low, value high; stack: field end).
GUEST_FN(f_0028e784) {
    const FormatSpec& spec = ref<FormatSpec>(r0);
    const double x = asd(r2, r3);
    const u32 field_end = stack_arg(sp, 0);
    const int c = spec.conversion;
    const bool lower = c >= 'a' && c <= 'z';
    const u64 bits = dbits(x);
    Field f;

    if (x != x || ((bits >> 52) & 0x7FF) == 0x7FF) {
        if (bits >> 63) f.put('-');
        if (x != x)
            f.put(lower ? "nan" : "NAN", 3);
        else
            f.put(lower ? "inf" : "INF", 3);
    } else {
        if (spec.precision > s32(FMT_FIELD_SIZE)) return 0;
        const s32 p = spec.precision;
        Generated g;
        Field body;
        if (c == 'e' || c == 'E') {
            generate(true, x, p + 1, g, sp);
            s32 exponent = x == 0 ? 0 : g.decpt - 1;
            exponent_form(body, g, exponent, spec, char(c), false);
        } else if (c == 'f' || c == 'F') {
            generate(false, x, p, g, sp);
            fixed_form(body, g, spec, false);
        } else {
            generate(true, x, p + 1, g, sp);
            s32 exponent = g.decpt - 1;
            if (exponent >= -4 && exponent < p) {
                generate(false, x, p, g, sp);
                fixed_form(body, g, spec, !spec.alternate);
            } else {
                exponent_form(body, g, exponent, spec, c == 'g' ? 'e' : 'E', true);
            }
        }
        if (g.sign == 1)
            f.put('-');
        else if (spec.sign_mode == 2)
            f.put('+');
        else if (spec.sign_mode == 3)
            f.put(' ');
        f.put(body.text, body.len);
        if (spec.alignment == 1) {
            // The builder pads right-aligned fields itself.
            u32 pad = spec.width > s32(f.len) ? u32(spec.width) - f.len : 0;
            if (pad) {
                std::memmove(f.text + pad, f.text, f.len);
                std::memset(f.text, ' ', pad);
                f.len += pad;
            }
        }
    }
    // The engine's field buffer holds at most FMT_FIELD_SIZE - 1 characters and the terminator;
    // a longer field is declined rather than written past the buffer's start.
    if (f.len > FMT_FIELD_SIZE - 1) return 0;
    u32 start = field_end - 1 - f.len;
    std::memcpy(ptr<char>(start), f.text, f.len);
    ref<char>(field_end - 1) = 0;
    return ret(start);
}
