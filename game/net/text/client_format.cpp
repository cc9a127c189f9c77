// The HTTP client's bounded formatter in the manner of snprintf: a strict form that leaves an
// empty buffer when the output does not fit and a truncating form, the engine behind both, its
// field writer and its digit writer. Every character is stored only while it fits; the position
// always advances, so the engine answers the length the whole output would have.
#include <cstring>

#include "args.h"
#include "game/net/text/client_text.h"
#include "host.h"
#include "protos.h"

namespace {

using net::FieldSpec;

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kNullText[] = "(null)";
constexpr char kNullPointerText[] = "(nil)";
constexpr char kRangeText[] = "(range)";
constexpr u32 DIGITS_SIZE = 72;  // 64 binary digits, a sign and the terminator fit
constexpr s32 DEFAULT_PRECISION = 6;
// The C library's character classes a 'C' conversion keeps: letters, digits, punctuation, blank.
constexpr u8 CTYPE_SHOWN = 0x01 | 0x02 | 0x04 | 0x10 | 0x80;

struct Out {
    u32 buffer;
    s32 capacity;
    s32 pos;
    void put(u8 c) {
        if (pos < capacity) ref<u8>(buffer + u32(pos)) = c;
        pos++;
    }
};

bool is_digit(u8 c) { return c >= '0' && c <= '9'; }

s32 field(Out& out, const char* text, const FieldSpec& spec, u32 sp) {
    return s32(lo32(f_003b6e94(out.buffer, u32(out.capacity), gaddr(text), u32(out.pos),
                               StackArgs(sp, {gaddr(&spec)}).sp)));
}

// Digits of v in a base into `digits`; answers the first digit.
const char* digits_of(char* digits, u64 v, u32 base, const char* table, u32 sp) {
    StackArgs args(sp, {base, gaddr(table)});
    return ptr<const char>(lo32(f_003b6a98(gaddr(digits), DIGITS_SIZE, u32(v), u32(v >> 32), args.sp)));
}

// Fixed-point text of a double with `precision` digits after the point; false when its magnitude
// is 2^64 or more (or it is not a number).
bool fixed_point(char* text, u32 size, double v, s32 precision, u32 sp) {
    if (!(v > -18446744073709551616.0 && v < 18446744073709551616.0)) return false;
    if (v < 0) v = -v;
    u64 whole = u64(v);
    double frac = v - double(whole);
    if (precision > 40) precision = 40;
    char fraction[48];
    for (s32 i = 0; i < precision; i++) {
        frac *= 10;
        const int d = int(frac);
        fraction[i] = char('0' + d);
        frac -= d;
    }
    if (int(frac * 10) >= 5) {  // round the last digit up, carrying into earlier ones
        s32 i = precision - 1;
        for (; i >= 0; i--) {
            if (fraction[i] != '9') {
                fraction[i]++;
                break;
            }
            fraction[i] = '0';
        }
        if (i < 0) whole++;
    }
    char digits[DIGITS_SIZE];
    const char* w = digits_of(digits, whole, 10, kLowerDigits, sp);
    u32 n = 0;
    for (; *w && n + 1 < size; w++) text[n++] = *w;
    if (precision > 0 && n + 1 < size) text[n++] = '.';
    for (s32 i = 0; i < precision && n + 1 < size; i++) text[n++] = fraction[i];
    text[n] = 0;
    return true;
}

}  // namespace

// FormatDigits (buffer, size, 64-bit value in r2:r3; stack: base, digit table): the digits
// right-aligned, the last at size - 2 and the terminator at size - 1; answers the first digit.
GUEST_FN(f_003b6a98) {
    const u32 size = r1;
    u64 v = pair64(r2, r3);
    u32 base = stack_arg(sp, 0);
    const u32 table = stack_arg(sp, 1);
    if (base < 2 || base > 16) base = 10;
    if (size < 2) {
        if (size == 1) ref<u8>(r0) = 0;
        return ret(r0);
    }
    u32 p = r0 + size - 1;
    ref<u8>(p) = 0;
    do {
        ref<u8>(--p) = ref<u8>(table + u32(v % base));
        v /= base;
    } while (v && p > r0);
    return ret(p);
}

// FormatField (buffer, capacity, text, position; stack: field spec): one field; the new position.
GUEST_FN(f_003b6e94) {
    Out out{r0, s32(r1), s32(r3)};
    const FieldSpec& spec = ref<FieldSpec>(stack_arg(sp, 0));
    const char* text = ptr<const char>(r2);
    const s32 len = s32(std::strlen(text));
    const s32 pads = spec.width > len ? spec.width - len : 0;
    const u8 sign = spec.sign;
    auto text_out = [&] {
        for (s32 i = 0; i < len; i++) out.put(u8(text[i]));
    };
    if (spec.right) {
        if (sign && spec.pad == ' ') {
            for (s32 i = 1; i < pads; i++) out.put(' ');
            out.put(sign);
        } else if (sign) {
            out.put(sign);
            for (s32 i = 1; i < pads; i++) out.put(spec.pad);
        } else {
            for (s32 i = 0; i < pads; i++) out.put(spec.pad);
        }
        text_out();
    } else {
        if (sign) out.put(sign);
        text_out();
        for (s32 i = sign ? 1 : 0; i < pads; i++) out.put(spec.pad);
    }
    return ret(u32(out.pos));
}

// FormatCore (buffer, capacity, format, argument list; stack: mode 0 strict, 1 truncate).
GUEST_FN(f_003b6fc0) {
    const u32 mode = stack_arg(sp, 0);
    Out out{r0, s32(r1), 0};
    AR args{nullptr, 0, 0, ptr<const uint32_t>(r3)};
    const u32 ctype = ref<u32>(data_object("_ctype_"));
    const u8* f = ptr<const u8>(r2);
    while (*f) {
        if (*f != '%') {
            out.put(*f++);
            continue;
        }
        f++;
        FieldSpec spec{0, 1, ' ', 0, 0};
        bool plus = false;
        if (*f == '-') spec.right = 0, f++;
        if (*f == '+') plus = true, f++;
        if (*f == '#') f++;
        if (*f == '0') spec.pad = '0', f++;
        if (*f == '*') spec.width = s32(ar32(&args)), f++;
        while (is_digit(*f)) spec.width = spec.width * 10 + (*f++ - '0');
        s32 precision = -1;
        if (*f == '.') {
            f++;
            precision = 0;
            if (*f == '*') {
                precision = s32(ar32(&args));
                f++;
            } else {
                while (is_digit(*f)) precision = precision * 10 + (*f++ - '0');
            }
        }
        bool wide = false;
        if (f[0] == 'l' && f[1] == 'l')
            wide = true, f += 2;
        else if (f[0] == 'h' && f[1] == 'h')
            f += 2;
        else if (f[0] == 'I' && f[1] == '6' && f[2] == '4')
            wide = true, f += 3;
        else if (f[0] == 'I' && f[1] == '3' && f[2] == '2')
            f += 3;
        else if (*f == 'q')
            wide = true, f++;
        else if (std::strchr("hlLjtzI", *f) && *f)
            f++;

        const u8 conv = *f;
        if (!conv) break;
        f++;
        char digits[DIGITS_SIZE];
        char text[96];
        switch (conv) {
            case '%':
                out.put('%');
                break;
            case 'd':
            case 'i': {
                const s64 v = wide ? s64(ar64(&args)) : s64(s32(ar32(&args)));
                const u64 mag = v < 0 ? u64(0) - u64(v) : u64(v);
                spec.sign = v < 0 ? '-' : plus ? '+' : 0;
                out.pos = field(out, digits_of(digits, mag, 10, kLowerDigits, sp), spec, sp);
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                const u64 v = wide ? ar64(&args) : u64(ar32(&args));
                const u32 base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
                out.pos = field(
                    out, digits_of(digits, v, base, conv == 'X' ? kUpperDigits : kLowerDigits, sp), spec, sp);
                break;
            }
            case 'c':
                text[0] = char(ar32(&args));
                text[1] = 0;
                out.pos = field(out, text, spec, sp);
                break;
            case 'C': {
                const u32 v = ar32(&args);
                for (int i = 0; i < 4; i++) {
                    const u8 c = u8(v >> (24 - 8 * i));
                    text[i] = (ref<u8>(ctype + 1 + c) & CTYPE_SHOWN) && c < 128 ? char(c) : '*';
                }
                text[4] = 0;
                out.pos = field(out, text, spec, sp);
                break;
            }
            case 's': {
                const u32 s = ar32(&args);
                out.pos = field(out, s ? ptr<const char>(s) : kNullText, spec, sp);
                break;
            }
            case 'p': {
                const u32 p = ar32(&args);
                if (!p) {
                    out.pos = field(out, kNullPointerText, spec, sp);
                    break;
                }
                const FieldSpec pointer{9, 1, '0', '$', 0};
                out.pos = field(out, digits_of(digits, p, 16, kLowerDigits, sp), pointer, sp);
                break;
            }
            case 'n': {
                const u32 at = ar32(&args);
                if (at) ref<s32>(at) = out.pos;
                break;
            }
            case 'a': {
                const u32 a = ar32(&args);
                u32 n = 0;
                for (int i = 0; i < 4; i++) {
                    const char* d = digits_of(digits, (a >> (24 - 8 * i)) & 0xFF, 10, kLowerDigits, sp);
                    while (*d) text[n++] = *d++;
                    if (i < 3) text[n++] = '.';
                }
                text[n] = 0;
                out.pos = field(out, text, spec, sp);
                break;
            }
            case 'e':
            case 'f':
            case 'g':
            case 'E':
            case 'F':
            case 'G': {
                const double v = asd(ar64(&args));
                if (!fixed_point(text, sizeof text, v, precision < 0 ? DEFAULT_PRECISION : precision, sp)) {
                    out.pos = field(out, kRangeText, spec, sp);
                    break;
                }
                spec.sign = v < 0 ? '-' : plus ? '+' : 0;
                out.pos = field(out, text, spec, sp);
                break;
            }
            default:
                break;
        }
    }
    const s32 length = out.pos;
    if (out.capacity <= 0) return ret(u32(length));
    if (length >= out.capacity) {
        if (mode == net::FORMAT_STRICT) {
            ref<u8>(r0) = 0;
            return 0;
        }
        ref<u8>(r0 + u32(out.capacity) - 1) = 0;
        return ret(u32(length));
    }
    ref<u8>(r0 + u32(length)) = 0;
    return ret(u32(length));
}

// FormatStrict (buffer, capacity, format, arguments from r3): the length, or 0 and an empty
// buffer when the output does not fit.
GUEST_FN(f_003b8404) {
    if (s32(r1) <= 0) return 0;
    const u32 va = sp - 4;
    ref<u32>(va) = r3;
    return f_003b6fc0(r0, r1, r2, va, StackArgs((va - 8) & ~7u, {net::FORMAT_STRICT}).sp);
}

// FormatTruncate (buffer, capacity, format, arguments from r3): the full length; the text is cut
// to capacity - 1 characters when it does not fit.
GUEST_FN(f_003b83cc) {
    const u32 va = sp - 4;
    ref<u32>(va) = r3;
    return f_003b6fc0(r0, r1, r2, va, StackArgs((va - 8) & ~7u, {net::FORMAT_TRUNCATE}).sp);
}

namespace net {

namespace {
u32 call_variadic(fn_t entry, u32 buffer, u32 capacity, const char* format, std::initializer_list<u32> args,
                  u32 sp) {
    const u32 n = u32(args.size());
    const u32* a = args.begin();
    const u32 first = n ? a[0] : 0;
    // The stack words are 4-aligned here: a variadic callee reads them as the caller laid them.
    const u32 out_sp = (sp - 4 * (n > 1 ? n - 1 : 0)) & ~7u;
    for (u32 i = 1; i < n; i++) ref<u32>(out_sp + 4 * (i - 1)) = a[i];
    return lo32(entry(buffer, capacity, gaddr(format), first, out_sp));
}
}  // namespace

s32 format_strict(u32 buffer, u32 capacity, const char* format, std::initializer_list<u32> args, u32 sp) {
    return s32(call_variadic(f_003b8404, buffer, capacity, format, args, sp));
}
s32 format_truncate(u32 buffer, u32 capacity, const char* format, std::initializer_list<u32> args, u32 sp) {
    return s32(call_variadic(f_003b83cc, buffer, capacity, format, args, sp));
}

}  // namespace net
