// Floating-point text conversion of the platform system layer: the fixed-point and the
// significant-digit generators (ecvt/fcvt style, one modf per digit), their UTF-16 wrappers, the
// file layer's own pair of generators, and the 8-bit and UTF-16 field builders for the
// conversions e, f, g and a.
#include <cstring>

#include "game/system/format/format_conversion.h"
#include "game/system/format/wide_format.h"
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

// Which generators a field builder uses: the 8-bit engine's, the UTF-16 wrappers of the same
// generators, or the file layer's own generators through their UTF-16 wrappers.
enum class Digits8 { Narrow, Wide, FileLayer };

void generate(Digits8 mode, bool significant, double x, s32 n, Generated& g, u32 sp) {
    const u64 b = dbits(x);
    if (mode == Digits8::Narrow) {
        StackArgs out(sp, {gaddr(&g.sign), gaddr(g.digits)});
        if (significant)
            f_0028d8f0(lo32(b), hi32(b), u32(n), gaddr(&g.decpt), out.sp);
        else
            f_0028d398(lo32(b), hi32(b), u32(n), gaddr(&g.decpt), out.sp);
    } else {
        u16 wide[SCRATCH];
        StackArgs out(sp, {gaddr(&g.sign), gaddr(wide)});
        const bool file = mode == Digits8::FileLayer;
        if (significant)
            (file ? f_0026f5c8 : f_0028de68)(lo32(b), hi32(b), u32(n), gaddr(&g.decpt), out.sp);
        else
            (file ? f_0026ef98 : f_0028d860)(lo32(b), hi32(b), u32(n), gaddr(&g.decpt), out.sp);
        u32 i = 0;
        for (; wide[i] && i + 1 < SCRATCH; i++) g.digits[i] = char(wide[i]);
        g.digits[i] = 0;
    }
    g.len = u32(std::strlen(g.digits));
}

// Fixed form: integer digits (or "0"), then the point and the fraction digits.
void fixed_form(Field& f, const Generated& g, const FormatConversion& conv, bool trim) {
    u32 d = g.decpt > 0 ? u32(g.decpt) : 0;
    if (d == 0)
        f.put('0');
    else
        f.put(g.digits, d);
    u32 frac_len = g.len > d ? g.len - d : 0;
    if (trim)
        while (frac_len && g.digits[d + frac_len - 1] == '0') frac_len--;
    if (frac_len) {
        f.put(char(conv.point));
        f.put(g.digits + d, frac_len);
    } else if (conv.alternate) {
        f.put(char(conv.point));
    }
}

// Exponent form: first digit, point, further digits, letter, exponent sign, two or more digits.
// In the general form (g) the point also needs a fraction digit, and trailing zeros go unless
// the alternate form is set.
void exponent_form(Field& f, const Generated& g, s32 exponent, const FormatConversion& conv, char letter,
                   bool general) {
    f.put(g.digits[0]);
    u32 rest = g.len > 1 ? g.len - 1 : 0;
    if (general && !conv.alternate)
        while (rest && g.digits[rest] == '0') rest--;
    bool point = conv.precision > 0 || conv.alternate;
    if (general) point = point && rest > 0;
    if (point) f.put(char(conv.point));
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
// Builds the text of a floating field front to back; false when the precision is too large.
// The UTF-16 builders differ in the general form: P significant digits (not P + 1), and the fixed
// form then keeps P - (X + 1) fraction digits.
bool float_field(Digits8 mode, const FormatConversion& conv, double x, Field& f, u32 sp) {
    const int c = conv.conversion;
    const bool lower = c >= 'a' && c <= 'z';
    const u64 bits = dbits(x);
    if (x != x || ((bits >> 52) & 0x7FF) == 0x7FF) {
        if (bits >> 63) f.put('-');
        if (x != x)
            f.put(lower ? "nan" : "NAN", 3);
        else
            f.put(lower ? "inf" : "INF", 3);
        return true;
    }
    if (conv.precision > s32(FMT_FIELD_SIZE)) return false;
    const s32 p = conv.precision;
    const bool wide = mode != Digits8::Narrow;
    Generated g;
    Field body;
    if (c == 'e' || c == 'E') {
        generate(mode, true, x, p + 1, g, sp);
        s32 exponent = x == 0 ? 0 : g.decpt - 1;
        exponent_form(body, g, exponent, conv, char(c), false);
    } else if (c == 'f' || c == 'F') {
        generate(mode, false, x, p, g, sp);
        fixed_form(body, g, conv, false);
    } else {
        const s32 digits = wide ? p : p + 1;
        generate(mode, true, x, digits, g, sp);
        s32 exponent = g.decpt - 1;
        if (exponent >= -4 && exponent < p) {
            const s32 after = wide && exponent >= 0 ? p - (exponent + 1) : p;
            generate(mode, false, x, after, g, sp);
            fixed_form(body, g, conv, !conv.alternate);
        } else {
            FormatConversion shown = conv;
            if (wide) shown.precision = p - 1;  // the point needs P > 1 or the alternate form
            exponent_form(body, g, exponent, shown, c == 'g' ? 'e' : 'E', true);
        }
    }
    if (g.sign == 1)
        f.put('-');
    else if (conv.sign_mode == 2)
        f.put('+');
    else if (conv.sign_mode == 3)
        f.put(' ');
    f.put(body.text, body.len);
    if (conv.alignment == 1) {
        // The builder pads right-aligned fields itself.
        u32 pad = conv.width > s32(f.len) ? u32(conv.width) - f.len : 0;
        if (pad) {
            std::memmove(f.text + pad, f.text, f.len);
            std::memset(f.text, ' ', pad);
            f.len += pad;
        }
    }
    // The engine's field buffer holds at most FMT_FIELD_SIZE - 1 characters and the terminator;
    // a longer field is declined rather than written past the buffer's start.
    return f.len <= FMT_FIELD_SIZE - 1;
}

// Widens a digit string of the 8-bit generators into a UTF-16 buffer, terminator included.
void widen(const char* s, u32 out) {
    u32 i = 0;
    for (; s[i]; i++) ref<u16>(out + 2 * i) = u8(s[i]);
    ref<u16>(out + 2 * i) = 0;
}

// Runs an 8-bit generator into a scratch buffer and widens its digits (value, n, decimal
// position; stack: sign flag, UTF-16 buffer).
u64 widened(fn_t generator, u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) {
    char digits[SCRATCH];
    StackArgs args(sp, {stack_arg(sp, 0), gaddr(digits)});
    generator(r0, r1, r2, r3, args.sp);
    widen(digits, stack_arg(sp, 1));
    return ret(stack_arg(sp, 1));
}
}  // namespace

// 8-bit floating field builder (conv, unused, value low, value high; stack: field end).
GUEST_FN(f_0028e784) {
    Field f;
    if (!float_field(Digits8::Narrow, ref<FormatConversion>(r0), asd(r2, r3), f, sp)) return 0;
    const u32 field_end = stack_arg(sp, 0);
    u32 start = field_end - 1 - f.len;
    std::memcpy(ptr<char>(start), f.text, f.len);
    ref<char>(field_end - 1) = 0;
    return ret(start);
}

// UTF-16 floating field builder (conv, unused, value low, value high; stack: field end).
GUEST_FN(f_0028e18c) {
    const u32 field_end = stack_arg(sp, 0);
    return ret(build_wide_float_field(ref<FormatConversion>(r0), asd(r2, r3), field_end, false, sp));
}

u32 build_wide_float_field(const FormatConversion& conv, double x, u32 field_end, bool file_layer, u32 sp) {
    Field f;
    if (!float_field(file_layer ? Digits8::FileLayer : Digits8::Wide, conv, x, f, sp)) return 0;
    const u32 start = field_end - 2 * (1 + f.len);
    for (u32 i = 0; i < f.len; i++) ref<u16>(start + 2 * i) = u8(f.text[i]);
    ref<u16>(field_end - 2) = 0;
    return start;
}

// UTF-16 wrappers of the two generators: the digits widened to units.
GUEST_FN(f_0028d860) { return widened(f_0028d398, r0, r1, r2, r3, sp); }
GUEST_FN(f_0028de68) { return widened(f_0028d8f0, r0, r1, r2, r3, sp); }

// ---- the file layer's own generators ----

// Fixed-point digits of the file layer (value, n digits after the point, decimal position out or
// null; stack: sign flag out or null, buffer). The string always starts with an integer digit
// ('0' below one) and has no limit on fraction digits.
GUEST_FN(f_0026ead0) {
    const double x = asd(r0, r1);
    const s32 n_signed = s32(r2);
    const u32 n = n_signed < 0 ? 0 : u32(n_signed);
    u32 sign_local = 0;
    const u32 sign_addr = stack_arg(sp, 0) ? stack_arg(sp, 0) : gaddr(&sign_local);
    const u32 out = stack_arg(sp, 1);
    char* buf = ptr<char>(out);
    double frac = 0, m = 0;
    u32 k = 0;
    s32 dp = 0;
    const bool finite = begin_digits(x, &dp, sign_addr, buf, &frac, &m, &k);
    if (r3 && n_signed >= 0) ref<s32>(r3) = 0;
    if (!finite) return ret(out);
    // Digits beyond the scratch are not produced: the caller's buffer holds SCRATCH bytes.
    const u32 room = SCRATCH - 2 - (k ? k : 1);
    const u32 wanted = n < room ? n : room;
    if (k == 0) {
        buf[1] = '0';
        k = 1;
    }
    s32 decpt = s32(k);
    buf[0] = 0;
    u32 next = 1 + k;
    u32 produced = 0;
    while (produced < wanted && frac != 0) {
        double d = 0;
        frac = split(frac * TEN, &d);
        buf[next++] = char('0' + int(d));
        produced++;
    }
    if (produced == wanted && frac != 0) {
        if (next_digit(frac) > THRESHOLD) {
            if (round_up(buf, next)) decpt++;  // one more integer digit
        } else {
            clear_negative_zero(buf, next, sign_addr);
        }
    }
    for (; produced < wanted; produced++) buf[next++] = '0';
    finish(buf, next);
    if (r3 && n_signed >= 0) ref<s32>(r3) = decpt;
    return ret(out);
}

// Significant digits of the file layer (value, n, decimal position out or null; stack: sign flag
// out or null, buffer): the steps of the 8-bit engine's generator.
GUEST_FN(f_0026f028) {
    s32 decpt_local = 0;
    u32 sign_local = 0;
    const u32 sign_addr = stack_arg(sp, 0) ? stack_arg(sp, 0) : gaddr(&sign_local);
    StackArgs args(sp, {sign_addr, stack_arg(sp, 1)});
    return f_0028d8f0(r0, r1, r2, r3 ? r3 : gaddr(&decpt_local), args.sp);
}

// UTF-16 wrappers of the file layer's generators.
GUEST_FN(f_0026ef98) { return widened(f_0026ead0, r0, r1, r2, r3, sp); }
GUEST_FN(f_0026f5c8) { return widened(f_0026f028, r0, r1, r2, r3, sp); }
