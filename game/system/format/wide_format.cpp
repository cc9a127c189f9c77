// The UTF-16 printf engine: conversion parser, integer field builders, field fill, the bounded
// unit sink and the bounded vsnprintf entry. The same engine, with its variant rules, runs the
// file layer's formatting. It hands finished pieces to a sink and answers the units of the whole
// text.
#include "game/system/format/wide_format.h"

#include <cstring>

#include "guest_data.h"
#include "protos.h"

// Expands a UTF-16 format into pieces and passes them to a callback sink. The engine loop sends
// plain stretches straight from the format, then lets the parser decode each conversion. Parser
// and loop advance one shared argument cursor, so star widths and precisions are taken before the
// value they belong to. Numbers are built backwards in a scratch field on the stack, wide text is
// used where it lies, and the fill step adds padding. The guest entries at the end wrap these
// steps with the system rules, and the bounded print pairs the engine with the bounded sink.
GUEST_TABLE(tbl_wide_format_sinks, f_0028e028);

namespace {

const char k_null_narrow[] = "(null)";
const u16 k_null_wide[] = {'(', 'n', 'u', 'l', 'l', ')', 0};

// Beyond these limits a conversion is refused and its own text is written. They also bound the
// digits build_integer writes, as it is given no buffer start to check against.
constexpr s32 MAX_WIDTH = 1024;
constexpr s32 MAX_PRECISION = 1024;

// The bounded unit sink's record: buffer, position and maximum in units.
struct BoundedUnitSink {
    u32 buffer;
    u32 position;
    u32 maximum;
};
static_assert(sizeof(BoundedUnitSink) == 12);

u16 unit_at(u32 a) { return ref<u16>(a); }
bool is_digit(u16 c) { return c >= '0' && c <= '9'; }

// Reads a decimal number; larger values saturate below the "no precision" mark.
s32 read_number(u32& p) {
    // The sum is 64-bit so that ten times the clamp plus a digit cannot overflow. Without digits
    // the result is 0 and p stays put, which is how an absent width becomes 0.
    s64 v = 0;
    while (is_digit(unit_at(p))) {
        v = v * 10 + (unit_at(p) - '0');
        if (v > 0x7FFFFFFE) v = 0x7FFFFFFE;
        p += 2;
    }
    return s32(v);
}

bool starts_with(u32 p, const char* digits) {
    for (; *digits; digits++, p += 2)
        if (unit_at(p) != u16(*digits)) return false;
    return true;
}

struct Out {
    u32 sink, ctx;
    // Failure is the value -1 alone. A sink that takes fewer units than offered still counts as
    // success, so the engine goes on counting after a bounded buffer is full.
    bool put(u32 data, u32 n) { return u32(call_ind(sink, data, n, ctx)) != u32(-1); }
};

// Writes a field with the fill of its conversion; `written` becomes max(length, width).
bool fill_field(Out& out, const FormatConversion& s, u32 field, u32 len, u32& written) {
    // Alignment 0 fills with blanks on the right, 1 with blanks on the left and 2 with zeros on
    // the left.
    static const u16 blank = ' ', zero = '0';
    // j keeps the full length, sign included, even though len drops by one below when the sign
    // goes out first. The number of fill units therefore stays width minus original length.
    u32 j = len;
    const u32 w = s.width > 0 ? u32(s.width) : 0;
    if (s.alignment == 0) {
        if (len && !out.put(field, len)) return false;
        for (; j < w; j++)
            if (!out.put(gaddr(&blank), 1)) return false;
    } else {
        const u32 pad = gaddr(s.alignment == 2 ? &zero : &blank);
        // The sign must precede the zeros: "-42" in width 6 goes out as "-", then three zeros,
        // then "42".
        if (s.alignment == 2 && len) {
            const u16 first = unit_at(field);
            if (first == '+' || first == '-' || first == ' ') {
                if (!out.put(field, 1)) return false;
                field += 2;
                len--;
            }
        }
        for (; j < w; j++)
            if (!out.put(pad, 1)) return false;
        if (len && !out.put(field, len)) return false;
    }
    written = j;
    return true;
}

u32 take32(u32& va) {
    const u32 v = ref<u32>(va);
    va += 4;
    return v;
}
u64 take64(u32& va) {
    // A 64-bit argument starts on an 8-byte boundary: a cursor at 0x1004 moves to 0x1008 for the
    // read and ends at 0x1010.
    va = (va + 7) & ~7u;
    const u64 v = pair64(ref<u32>(va), ref<u32>(va + 4));
    va += 8;
    return v;
}

u32 bounded_length(u32 text, s32 precision, bool wide) {
    u32 n = 0;
    // The limit counts units for wide text and bytes for narrow text. It is tested before each
    // read, so text with a precision needs no terminator within that length.
    const u32 limit = precision == FMT_NO_PRECISION ? 0xFFFFFFFFu : u32(precision);
    while (n < limit && (wide ? ref<u16>(text + 2 * n) : ref<u8>(text + n))) n++;
    return n;
}

void store_count(u32 at, s32 modifier, u32 count) {
    if (modifier == 1 || modifier == 2) {
        ref<u16>(at) = u16(count);
    } else if (modifier == 5) {
        ref<u32>(at) = count;
        // The high word repeats the sign of the count.
        ref<u32>(at + 4) = s32(count) < 0 ? 0xFFFFFFFFu : 0;
    } else {
        ref<u32>(at) = count;
    }
}

}  // namespace

namespace widefmt {

u32 parse_spec(u32 pct, FormatConversion& s, u32 va_addr, const Variant& v) {
    // This refers to the caller's own cursor, so star arguments taken here are already consumed
    // when the caller reads the value.
    u32& va = ref<u32>(va_addr);
    u32 p = pct + 2;
    // The caller reuses one record for all conversions, so flags and sizes of the previous one
    // must be cleared here.
    s = FormatConversion{};
    s.alignment = 1;
    s.sign_mode = 1;
    s.precision = FMT_NO_PRECISION;
    s.point = '.';
    // This shortcut needs the two percent signs side by side. "%5%" takes the long way and comes
    // out as four blanks and a percent sign.
    if (unit_at(p) == '%') {
        s.conversion = '%';
        return p + 2;
    }
    // The unit after an oversized number ends an invalid conversion (never the terminator).
    auto invalid = [&](u32 at) {
        s.conversion = 0;
        // Stepping over the terminator would make the caller's next scan run past the end of the
        // format.
        return unit_at(at) ? at + 2 : at;
    };
    // Remembers the alignment that a '0' flag replaced, because text conversions ignore zero fill
    // and go back to it.
    s32 before_zero = 1;
    for (;; p += 2) {
        const u16 c = unit_at(p);
        if (c == '-') {
            s.alignment = 0;
        } else if (c == '0') {
            // '-' wins over '0' in either order: here a later '0' is ignored, and above a later
            // '-' overwrites it.
            if (s.alignment != 0) {
                // A repeated '0' must not record zero fill itself as the earlier alignment.
                before_zero = s.alignment == 2 ? before_zero : s.alignment;
                s.alignment = 2;
            }
        } else if (c == '+') {
            s.sign_mode = 2;
        } else if (c == ' ') {
            // '+' beats the blank in either order.
            if (s.sign_mode != 2) s.sign_mode = 3;
        } else if (c == '#') {
            s.alternate = 1;
        } else {
            break;
        }
    }
    if (unit_at(p) == '*') {
        s32 w = s32(take32(va));
        if (w < 0) {
            // A negative star width means left alignment, so -8 gives width 8. The smallest
            // integer has no positive counterpart, so it becomes 1025, which the width check below
            // refuses.
            w = w == INT32_MIN ? MAX_WIDTH + 1 : -w;
            s.alignment = 0;
        }
        s.width = w;
        p += 2;
    } else {
        s.width = read_number(p);
    }
    if (s.width > MAX_WIDTH) return invalid(p);
    if (unit_at(p) == '.') {
        p += 2;
        if (unit_at(p) == '*') {
            const s32 x = s32(take32(va));
            s.precision = x < 0 ? 0 : x;
            p += 2;
        } else if (is_digit(unit_at(p))) {
            s.precision = read_number(p);
        } else {
            s.precision = 0;
        }
        // A star argument equal to the "no precision" mark passes this test and then counts as
        // absent.
        if (s.precision > MAX_PRECISION && s.precision < FMT_NO_PRECISION) return invalid(p);
    }
    switch (unit_at(p)) {
        case 'h':
            p += 2;
            if (unit_at(p) == 'h') {
                s.modifier = 1;
                p += 2;
            } else {
                s.modifier = 2;
            }
            break;
        case 'l':
            p += 2;
            if (unit_at(p) == 'l') {
                s.modifier = 5;
                p += 2;
            } else {
                s.modifier = 4;
            }
            break;
        case 'q':
            // Without this rule q stays in place and is read as the conversion itself, which the
            // engine does not know and writes out literally.
            if (v.q_modifier) s.modifier = 5, p += 2;
            break;
        case 'j':
            s.modifier = 6, p += 2;
            break;
        case 'z':
            s.modifier = 7, p += 2;
            break;
        case 't':
            s.modifier = 8, p += 2;
            break;
        case 'L':
            s.modifier = 10, p += 2;
            break;
        case 'I':
            // The steps cover the letter and its digits at two bytes a unit, so "I128" moves 8
            // bytes. An 'I' without a known size makes the conversion invalid.
            if (starts_with(p + 2, "128"))
                s.modifier = 16, p += 8;
            else if (starts_with(p + 2, "16"))
                s.modifier = 13, p += 6;
            else if (starts_with(p + 2, "32"))
                s.modifier = 14, p += 6;
            else if (starts_with(p + 2, "64"))
                s.modifier = 15, p += 6;
            else if (starts_with(p + 2, "8"))
                s.modifier = 12, p += 4;
            else
                return invalid(p + 2);
            break;
        default:
            break;
    }
    const u16 c = unit_at(p);
    if (c == 0) return p;  // a format ending inside a conversion: written literally
    s.conversion = c;
    p += 2;
    switch (c) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'b':
            // The default of 1 makes "%d" of 0 print one digit. An explicit precision cancels zero
            // fill: "%08.3d" of 5 gives five blanks and "005".
            if (s.precision == FMT_NO_PRECISION)
                s.precision = 1;
            else if (s.alignment == 2)
                s.alignment = 1;
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'a':
        case 'A':
            if (s.precision == FMT_NO_PRECISION) s.precision = 6;
            break;
        case 'g':
        case 'G':
            if (s.precision == 0) s.precision = 1;
            if (s.precision == FMT_NO_PRECISION) s.precision = 6;
            break;
        case 'c':
        case 's':
        case 'C':
        case 'S':
            // Text sizes reduce to two codes, 11 for wide and 1 for narrow. "%s" and "%ls" thus
            // read UTF-16, while "%hs" and a plain "%S" read narrow text.
            if (s.alignment == 2) s.alignment = before_zero;
            if (s.modifier == 2)
                s.modifier = 1;
            else if (s.modifier == 4 || c == 's')
                s.modifier = 11;
            else
                s.modifier = 1;
            break;
        case 'p':
            // A pointer prints as one 32-bit word in lower-case hexadecimal, with "0x" in front
            // when '#' is given.
            s.conversion = 'x';
            s.modifier = 14;
            s.precision = 1;
            break;
        default:
            break;
    }
    return p;
}

u32 build_integer(const FormatConversion& s, u64 v, u32 field_end) {
    // p moves down with each unit pushed, so the lowest digit goes first and the sign or prefix
    // last. Signed values must arrive already extended to 64 bits.
    u32 p = field_end - 2;
    ref<u16>(p) = 0;
    const int c = s.conversion;
    const bool is_signed = c == 'd' || c == 'i';
    const bool negative = is_signed && s64(v) < 0;
    // Zero with precision 0 gives an empty field. '#' goes on, so that "%#.0o" still prints "0".
    if (v == 0 && s.precision == 0 && !s.alternate) return p;
    const bool prefixed = s.alternate && (c == 'x' || c == 'X' || c == 'b');
    // Unsigned negation also holds for the most negative value, whose magnitude does not fit a
    // signed 64-bit integer.
    u64 mag = negative ? 0 - v : v;
    const u32 radix = (c == 'x' || c == 'X') ? 16 : c == 'b' ? 2 : c == 'o' ? 8 : 10;
    const char* digits = c == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    s32 count = 0;
    auto push = [&](u16 u) {
        p -= 2;
        ref<u16>(p) = u;
    };
    if (radix == 10) {
        if (mag <= 0xFFFFFFFFu) {
            for (u32 m = u32(mag); m; m /= 10, count++) push(u16('0' + m % 10));
        } else {
            for (; mag; mag /= 10, count++) push(u16('0' + mag % 10));
        }
    } else {
        const u32 shift = radix == 16 ? 4 : radix == 8 ? 3 : 1;
        for (; mag; mag >>= shift, count++) push(u16(digits[mag & (radix - 1)]));
    }
    // The added zero counts as a digit: 8 under "%#.3o" becomes "010" and needs no further zeros.
    if (c == 'o' && s.alternate && (count == 0 || unit_at(p) != '0')) {
        push('0');
        count++;
    }
    s32 min_digits = s.precision;
    // Zero fill leaves room for a sign or prefix. "%05d" builds "-0042" for -42 but just "0042"
    // for 42, where fill_field adds the fifth unit. "%#06x" of 0x2f gives "0x002f".
    if (s.alignment == 2) min_digits = is_signed ? s.width - 1 : prefixed ? s.width - 2 : s.width;
    for (; count < min_digits; count++) push('0');
    if (is_signed) {
        if (negative)
            push('-');
        else if (s.sign_mode == 2)
            push('+');
        else if (s.sign_mode == 3)
            push(' ');
    } else if (prefixed) {
        // The letter goes before the zero because the field grows downwards, so it reads "0x" from
        // the front.
        push(u16(c));
        push('0');
    }
    return p;
}

s32 run(u32 sink, u32 ctx, u32 format, u32 va, const Variant& v, u32 sp) {
    Out out{sink, ctx};
    u32 p = format;
    FormatConversion s{};
    u32 count = 0;
    u32 last_signed = 0, last_unsigned = 0;
    u16 field[FMT_FIELD_SIZE];
    const u32 field_start = gaddr(field);
    const u32 field_end = field_start + 2 * FMT_FIELD_SIZE;
    bool counts_allowed = false, counts_checked = false;

    while (true) {
        u32 q = p;
        while (unit_at(q) && unit_at(q) != '%') q += 2;
        if (q > p) {
            // Plain text goes out straight from the format, without passing through the scratch
            // field.
            if (!out.put(p, (q - p) / 2)) return -1;
            count += (q - p) / 2;
        }
        if (!unit_at(q)) return s32(count);
        const u32 after = parse_spec(q, s, gaddr(&va), v);
        u32 f = 0, len = 0;
        bool literal = false;
        switch (s.conversion) {
            case '%':
                field[0] = '%';
                f = field_start, len = 1;
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
            case 'b': {
                const bool is_signed = s.conversion == 'd' || s.conversion == 'i';
                u64 x;
                if (s.modifier == 16) {
                    va = ((va + 7) & ~7u) + 16;
                    x = is_signed ? u64(s64(s32(last_signed))) : last_unsigned;
                } else if (s.modifier == 5 || s.modifier == 15) {
                    x = take64(va);
                } else {
                    const u32 w = take32(va);
                    const bool half = s.modifier == 2 || s.modifier == 13;
                    const bool byte = s.modifier == 1 || s.modifier == 12;
                    if (is_signed) {
                        // The argument is cut to its size before it is widened, so stray upper
                        // bits do not matter: 0x1FF under "%hhd" prints -1.
                        x = half ? u64(s64(s16(w))) : byte ? u64(s64(s8(w))) : u64(s64(s32(w)));
                        last_signed = w;
                    } else {
                        x = half ? (w & 0xFFFF) : byte ? (w & 0xFF) : w;
                        last_unsigned = w;
                    }
                }
                f = build_integer(s, x, field_end);
                // The terminator at field_end - 2 is left out of the length.
                len = (field_end - 2 - f) / 2;
                break;
            }
            case 'c':
            case 'C': {
                const u32 w = take32(va);
                field[0] = u16(s.modifier == 11 ? w & 0xFFFF : w & 0xFF);
                f = field_start, len = 1;
                break;
            }
            case 's':
            case 'S': {
                u32 text = take32(va);
                if (s.modifier == 11) {
                    // The replacement text still obeys the precision, so "%.3s" of null prints
                    // "(nu".
                    if (!text) text = gaddr(k_null_wide);
                    f = text;
                    len = bounded_length(text, s.precision, true);
                    break;
                }
                if (!text) text = gaddr(k_null_narrow);
                // Precision limits the source bytes before any decoding, so it is not a count of
                // output units.
                const u32 bytes = bounded_length(text, s.precision, false);
                f = field_start;
                if (v.narrow_utf8) {
                    const s32 n = s32(lo32(f_0028cc88(field_start, text, FMT_FIELD_SIZE, bytes, sp)));
                    // Text that fails to decode makes the conversion's own text appear instead.
                    if (n < 0) {
                        field[0] = 0;
                        literal = true;
                    } else {
                        len = u32(n) < FMT_FIELD_SIZE - 1 ? u32(n) : FMT_FIELD_SIZE - 1;
                    }
                } else {
                    len = bytes < FMT_FIELD_SIZE ? bytes : FMT_FIELD_SIZE;
                    for (u32 i = 0; i < len; i++) field[i] = ref<u8>(text + i);
                }
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                // Floating values take 8 aligned bytes whatever the size modifier. Both generators
                // answer the field's first unit, and 0 leads to the literal text.
                const u64 x = take64(va);
                if (v.file_layer) {
                    f = build_wide_float_field(s, asd(x), field_end, true, sp);
                } else {
                    StackArgs args(sp, {field_end});
                    f = lo32(f_0028e18c(gaddr(&s), 0, lo32(x), hi32(x), args.sp));
                }
                if (f)
                    len = (field_end - 2 - f) / 2;
                else
                    literal = true;
                break;
            }
            case 'n': {
                // The argument is consumed even when the store is refused, so that later
                // conversions still read their own arguments.
                const u32 at = take32(va);
                if (!counts_checked) {
                    // The answer depends on the format alone, so it is worked out at the first %n
                    // and kept for the rest of the call.
                    counts_allowed = format_is_program_literal(format);
                    counts_checked = true;
                }
                if (counts_allowed) store_count(at, s.modifier, count);
                p = after;
                continue;
            }
            default:
                literal = true;
                break;
        }
        if (literal) {
            // Unknown or invalid conversions are copied as written, so "%y" yields those two
            // units. No value argument is consumed for them, though star arguments are already
            // gone.
            if (!out.put(q, (after - q) / 2)) return -1;
            count += (after - q) / 2;
        } else {
            u32 written = 0;
            if (!fill_field(out, s, f, len, written)) return -1;
            count += written;
        }
        p = after;
    }
}

}  // namespace widefmt

// Specification parser (address of '%', FormatConversion, address of the argument list):
// r0 the address after the conversion, r1 the FormatConversion.
GUEST_FN(f_0028fd40) {
    return ret(widefmt::parse_spec(r0, ref<FormatConversion>(r1), r2, widefmt::SYSTEM), r1);
}

// 32-bit integer field builder (conversion, value, field end).
GUEST_FN(f_0028c1e0) {
    const FormatConversion& s = ref<FormatConversion>(r0);
    const bool is_signed = s.conversion == 'd' || s.conversion == 'i';
    // The extension must follow the conversion: 0xFFFFFFFF is -1 for 'd' and 4294967295 for 'u'.
    return ret(widefmt::build_integer(s, is_signed ? u64(s64(s32(r1))) : u64(r1), r2));
}

// 64-bit integer field builder (conversion, unused, value low, value high; stack: field end).
GUEST_FN(f_0028c510) {
    return ret(widefmt::build_integer(ref<FormatConversion>(r0), pair64(r2, r3), stack_arg(sp, 0)));
}

// The engine (sink, sink context, UTF-16 format, argument list): the units of the whole text,
// or -1.
GUEST_FN(f_00291350) { return ret(u32(widefmt::run(r0, r1, r2, r3, widefmt::SYSTEM, sp))); }

// Bounded unit sink (units, count, BoundedUnitSink): copies what fits.
GUEST_FN(f_0028e028) {
    auto& b = ref<BoundedUnitSink>(r2);
    // Position never passes maximum, so this cannot wrap. With maximum 8 and position 6, an offer
    // of 5 units copies 2.
    const u32 room = b.maximum - b.position;
    const u32 n = r1 < room ? r1 : room;
    if (n) std::memcpy(ptr<void>(b.buffer + 2 * b.position), ptr<void>(r0), 2 * n);
    b.position += n;
    return ret(n);
}

// Bounded vsnprintf for UTF-16 (buffer or null, size in units, format, argument list): the
// units of the whole text; the buffer is terminated within its size.
GUEST_FN(f_00291c00) {
    // A null buffer gets a maximum of 0, so nothing is copied and the call just measures the text.
    BoundedUnitSink ctx{r0, 0, r0 ? r1 : 0u};
    const s32 n = widefmt::run(tbl_wide_format_sinks[0], gaddr(&ctx), r2, r3, widefmt::SYSTEM, sp);
    if (r0 && n >= 0) {
        // With size 4, "hello" first fills the buffer with "hell", then the last unit is
        // overwritten to leave "hel", and the answer is 5. An answer equal to the size also means
        // the text was cut; size 0 writes nothing.
        if (u32(n) < r1)
            ref<u16>(r0 + 2 * u32(n)) = 0;
        else if (r1)
            ref<u16>(r0 + 2 * (r1 - 1)) = 0;
    }
    return ret(u32(n));
}
