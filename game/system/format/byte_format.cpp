// The game's 8-bit printf engine: conversion parser, integer field builders, field fill, the
// buffer, stream and platform-log sinks, and the sprintf, vsnprintf, fprintf and printf entries.
// The engine hands finished pieces of text to a sink and answers the length of the whole text.
#include <cstring>

#include "game/system/format/format_conversion.h"
#include "game/system/format/wide_format.h"
#include "guest_data.h"
#include "protos.h"

// Formatted text flows from the entry functions into one engine, f_00290994, which alternates
// between runs of plain text and conversions. For a conversion, parse_spec fills a
// FormatConversion and advances the shared argument cursor, a builder or a direct pointer yields a
// field, and fill_field pads it to the width. Pieces leave through Out::put, which calls a sink
// from this table: index 0 is the bounded buffer, 1 the C stream, 2 the platform log. The entries
// pick sinks by these indexes, so the order matters. The engine counts text that a full buffer
// drops, which is how the buffer entries can report the whole length.
GUEST_TABLE(tbl_format_sinks, f_0028e06c, f_0028ed98, f_0028edc0);

namespace {
constexpr char k_log_tag[] = "GameLog";
constexpr char k_null_text[] = "(null)";
const u16 k_null_wide[] = {'(', 'n', 'u', 'l', 'l', ')', 0};

// build_integer can put this many digits into the caller's field buffer, plus a sign or prefix and
// the terminator, so FMT_FIELD_SIZE has to grow with either limit.
constexpr s32 MAX_WIDTH = 1024;
constexpr s32 MAX_PRECISION = 1024;

u8 byte_at(u32 a) { return ref<u8>(a); }

// Reads a decimal number; larger values saturate below the "no precision" mark.
s32 read_number(u32& p) {
    // The 64-bit accumulator cannot overflow, because it is clamped after each digit. The
    // remaining digits of an oversized number are still consumed, so the parser resumes after the
    // whole number.
    s64 v = 0;
    while (byte_at(p) >= '0' && byte_at(p) <= '9') {
        v = v * 10 + (byte_at(p) - '0');
        if (v > 0x7FFFFFFE) v = 0x7FFFFFFE;
        p++;
    }
    return s32(v);
}

// Parses the conversion that opens at `pct` into `s`; answers the address after it.
u32 parse_spec(u32 pct, FormatConversion& s, u32 va_addr) {
    u32& va = ref<u32>(va_addr);
    u32 p = pct + 1;
    // Alignment 0 is left, 1 is right with blanks, 2 is right with zeros. Sign mode 1 shows only a
    // minus, 2 also a plus, 3 a blank in place of the plus.
    s.alignment = 1;
    s.sign_mode = 1;
    s.alternate = 0;
    s.width = 0;
    s.precision = FMT_NO_PRECISION;
    s.modifier = 0;
    s.conversion = 0;
    s.point = '.';
    // Only a '%' directly after the first one counts here. The width is still 0, so the engine
    // writes a single '%' without padding.
    if (byte_at(p) == '%') {
        s.conversion = '%';
        return p + 1;
    }
    // The character after an oversized number ends an invalid conversion.
    auto invalid = [&](u32 at) {
        // Conversion 0 makes the engine write the specification as it stands. For "%2000d" the
        // width is refused at 'd', the answer points past 'd', and the output is "%2000d" with no
        // value taken from the list. The test for 0 keeps the answer from stepping over the
        // format's terminator.
        s.conversion = 0;
        return byte_at(at) ? at + 1 : at;
    };
    // Remembers the alignment that a '0' flag replaced, since text conversions do not use zero
    // fill: "%05s" goes from 1 to 2 and back to 1 below. A second '0' must not overwrite it with
    // 2.
    s32 before_zero = 1;
    for (;; p++) {
        u8 c = byte_at(p);
        if (c == '-') {
            s.alignment = 0;
        } else if (c == '0') {
            // A '-' wins over '0' in either order: after '-' the alignment is 0 and this test
            // ignores the zero, while a later '-' simply overwrites the 2.
            if (s.alignment != 0) {
                before_zero = s.alignment == 2 ? before_zero : s.alignment;
                s.alignment = 2;
            }
        } else if (c == '+') {
            s.sign_mode = 2;
        } else if (c == ' ') {
            if (s.sign_mode != 2) s.sign_mode = 3;
        } else if (c == '#') {
            s.alternate = 1;
        } else {
            break;
        }
    }
    if (byte_at(p) == '*') {
        s32 w = s32(ref<u32>(va));
        // The cursor belongs to the engine, so a width taken from the list moves it on and the
        // value converted is the next argument.
        va += 4;
        if (w < 0) {
            w = -w;
            s.alignment = 0;
        }
        s.width = w;
        p++;
    } else {
        s.width = read_number(p);
    }
    if (s.width > MAX_WIDTH || s.width < 0) return invalid(p);
    if (byte_at(p) == '.') {
        p++;
        if (byte_at(p) == '*') {
            s32 v = s32(ref<u32>(va));
            va += 4;
            s.precision = v < 0 ? 0 : v;
            p++;
        } else if (byte_at(p) >= '0' && byte_at(p) <= '9') {
            s.precision = read_number(p);
        } else {
            s.precision = 0;
        }
        if (s.precision > MAX_PRECISION && s.precision < FMT_NO_PRECISION) return invalid(p);
    }
    // Size codes shared with the engine: 1 and 12 select 8 bits, 2 and 13 select 16, 5 and 15
    // select 64. Codes 1 and 11 are reused further down to mean narrow and wide text.
    switch (byte_at(p)) {
        case 'h':
            p++;
            if (byte_at(p) == 'h') {
                s.modifier = 1;
                p++;
            } else {
                s.modifier = 2;
            }
            break;
        case 'l':
            p++;
            if (byte_at(p) == 'l') {
                s.modifier = 5;
                p++;
            } else {
                s.modifier = 4;
            }
            break;
        case 'q':
            s.modifier = 5, p++;
            break;
        case 'j':
            s.modifier = 6, p++;
            break;
        case 'z':
            s.modifier = 7, p++;
            break;
        case 't':
            s.modifier = 8, p++;
            break;
        case 'L':
            s.modifier = 10, p++;
            break;
        case 'I': {
            // strncmp stops at the terminator, so a format that ends right after 'I' is not read
            // beyond its end. Each step covers the 'I' and its digits, for example 3 for "I64".
            const char* rest = ptr<const char>(p + 1);
            if (std::strncmp(rest, "128", 3) == 0)
                s.modifier = 16, p += 4;
            else if (std::strncmp(rest, "16", 2) == 0)
                s.modifier = 13, p += 3;
            else if (std::strncmp(rest, "32", 2) == 0)
                s.modifier = 14, p += 3;
            else if (std::strncmp(rest, "64", 2) == 0)
                s.modifier = 15, p += 3;
            else if (rest[0] == '8')
                s.modifier = 12, p += 2;
            else
                return invalid(p + 1);
            break;
        }
        default:
            break;
    }
    u8 c = byte_at(p);
    if (c == 0) return p;  // a format ending inside a conversion: written literally, nothing read past it
    s.conversion = c;
    p++;
    switch (c) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'b':
            // The default precision of 1 makes a plain zero print as "0". An explicit precision
            // turns zero fill off: "%08.3d" with 5 builds "005" and then gets five blanks in
            // front.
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
            // Text is narrowed to two codes, 1 for 8-bit and 11 for UTF-16. So "%s" and "%hS" read
            // bytes, while "%ls" and "%S" read 16-bit units.
            if (s.alignment == 2) s.alignment = before_zero;
            if (s.modifier == 2 || ((c == 'c' || c == 's') && s.modifier != 4))
                s.modifier = 1;
            else
                s.modifier = 11;
            break;
        case 'p':
            // A pointer is handled as a 32-bit hexadecimal number without a prefix unless '#' is
            // given: 0x1234 prints as "1234".
            s.conversion = 'x';
            s.modifier = 14;
            s.precision = 1;
            break;
        default:
            break;
    }
    return p;
}

// Integer field, written backwards from field_end - 1 (which holds the terminator).
u32 build_integer(const FormatConversion& s, u64 v, u32 field_end) {
    // Building from the end needs no digit count in advance. The caller gets the length as
    // field_end - 1 minus the returned address.
    u32 p = field_end - 1;
    ref<char>(p) = 0;
    const int c = s.conversion;
    const bool is_signed = c == 'd' || c == 'i';
    const bool negative = is_signed && s64(v) < 0;
    // An explicit precision of 0 with the value 0 gives an empty field. The answer is then the
    // terminator's address, so the length is 0 and only width padding is written.
    if (v == 0 && s.precision == 0 && !s.alternate) return p;
    const bool prefixed = s.alternate && (c == 'x' || c == 'X' || c == 'b');
    // Negating in unsigned arithmetic also gives the right magnitude for the smallest 64-bit
    // value, which has no positive signed counterpart.
    u64 mag = negative ? 0 - v : v;
    u32 radix = (c == 'x' || c == 'X') ? 16 : c == 'b' ? 2 : c == 'o' ? 8 : 10;
    const char* digits = c == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    s32 count = 0;
    if (radix == 10) {
        while (mag) {
            ref<char>(--p) = char('0' + mag % 10);
            mag /= 10;
            count++;
        }
    } else {
        u32 shift = radix == 16 ? 4 : radix == 8 ? 3 : 1;
        while (mag) {
            ref<char>(--p) = digits[mag & (radix - 1)];
            mag >>= shift;
            count++;
        }
    }
    // The octal '0' counts as a digit, so it can satisfy the precision: "%#.3o" with 8 gives "10",
    // then "010", and no further zero.
    if (c == 'o' && s.alternate && (count == 0 || ref<char>(p) != '0')) {
        ref<char>(--p) = '0';
        count++;
    }
    s32 min_digits = s.precision;
    // Zero fill is done with digits, leaving room for what goes in front. Signed conversions
    // reserve one place even when no sign follows: "%05d" with -42 gives "-0042", while 42 gives
    // "0042" and fill_field adds the fifth character as a zero.
    if (s.alignment == 2) {
        if (is_signed)
            min_digits = s.width - 1;
        else if (prefixed)
            min_digits = s.width - 2;
        else
            min_digits = s.width;
    }
    while (count < min_digits) {
        ref<char>(--p) = '0';
        count++;
    }
    if (is_signed) {
        if (negative)
            ref<char>(--p) = '-';
        else if (s.sign_mode == 2)
            ref<char>(--p) = '+';
        else if (s.sign_mode == 3)
            ref<char>(--p) = ' ';
    } else if (prefixed) {
        ref<char>(--p) = char(c);
        ref<char>(--p) = '0';
    }
    return p;
}

struct Out {
    u32 sink, ctx;
    bool failed = false;
    bool put(u32 data, u32 n) {
        // Only -1 from a sink is a failure. A full bounded buffer answers 0, which passes as
        // success, so the engine keeps going and its count stays complete.
        if (u32(call_ind(sink, data, n, ctx)) == u32(-1)) failed = true;
        return !failed;
    }
};

// Writes a field with the fill of its conversion; answers max(field length, width).
bool fill_field(Out& out, const FormatConversion& s, u32 field, u32 len, u32& written) {
    static const char blank = ' ', zero = '0';
    // j starts at the full field length and is not reduced when the sign is sent separately below,
    // so it ends as the larger of length and width.
    u32 j = len;
    const u32 w = s.width > 0 ? u32(s.width) : 0;
    if (s.alignment == 0) {
        if (len && !out.put(field, len)) return false;
        for (; j < w; j++)
            if (!out.put(gaddr(&blank), 1)) return false;
    } else {
        u32 pad = gaddr(s.alignment == 2 ? &zero : &blank);
        // The sign has to leave before the zeros. A field "-1.5" in width 6 goes out as "-", two
        // zeros and "1.5", giving "-001.5".
        if (s.alignment == 2 && len) {
            char first = ref<char>(field);
            if (first == '+' || first == '-' || first == ' ') {
                if (!out.put(field, 1)) return false;
                field++;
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
    u32 v = ref<u32>(va);
    va += 4;
    return v;
}
u64 take64(u32& va) {
    // The ARM calling convention aligns 64-bit variadic arguments to 8 bytes. After one 32-bit
    // argument at 0x1000 the cursor is 0x1004 and the pair is read at 0x1008; without the
    // rounding, this and the following arguments would be misread.
    va = (va + 7) & ~7u;
    u64 v = pair64(ref<u32>(va), ref<u32>(va + 4));
    va += 8;
    return v;
}

u32 bounded_length(u32 text, s32 precision, bool wide) {
    u32 n = 0;
    // The limit is tested before each read, so text without a terminator is allowed when the
    // precision covers no more than its length. For wide text the precision counts 16-bit units,
    // not bytes.
    u32 limit = precision == FMT_NO_PRECISION ? 0xFFFFFFFFu : u32(precision);
    while (n < limit && (wide ? ref<u16>(text + 2 * n) : ref<u8>(text + n))) n++;
    return n;
}
}  // namespace

// Specification parser (address of '%', FormatConversion, address of the argument list):
// r0 the address after the conversion, r1 the FormatConversion.
GUEST_FN(f_00290338) { return ret(parse_spec(r0, ref<FormatConversion>(r1), r2), r1); }

// 32-bit integer field builder (conversion, value, field end).
GUEST_FN(f_0028bac0) {
    const FormatConversion& s = ref<FormatConversion>(r0);
    bool is_signed = s.conversion == 'd' || s.conversion == 'i';
    // Signed values are widened with their sign, because build_integer decides on the minus from
    // the 64-bit value. Unsigned ones are widened with zeros, so 0xFFFFFFFF stays 4294967295.
    u64 v = is_signed ? u64(s64(s32(r1))) : u64(r1);
    return ret(build_integer(s, v, r2));
}

// 64-bit integer field builder (conversion, unused, value low, value high; stack: field end).
GUEST_FN(f_0028bdec) {
    return ret(build_integer(ref<FormatConversion>(r0), pair64(r2, r3), stack_arg(sp, 0)));
}

// The engine (sink, sink context, format, argument list): the length of the whole text, or -1.
GUEST_FN(f_00290994) {
    Out out{r0, r1};
    u32 p = r2;
    u32 va = r3;
    FormatConversion s{};
    u32 count = 0;
    u32 last_signed = 0, last_unsigned = 0;
    char field[FMT_FIELD_SIZE];
    const u32 field_start = gaddr(field);
    const u32 field_end = field_start + FMT_FIELD_SIZE;
    const u32 callee_sp = sp;

    while (true) {
        u32 q = p;
        while (byte_at(q) && byte_at(q) != '%') q++;
        if (q > p) {
            if (!out.put(p, q - p)) return ret(u32(-1));
            count += q - p;
        }
        if (!byte_at(q)) return ret(count);
        // The cursor is passed by address so that '*' widths and precisions consume their
        // arguments before the value is read.
        u32 after = parse_spec(q, s, gaddr(&va));
        u32 f = 0, len = 0;
        bool literal = false;
        const int c = s.conversion;
        switch (c) {
            case '%':
                field[0] = '%';
                f = field_start, len = 1;
                break;
            case 'd':
            case 'i': {
                u64 v;
                if (s.modifier == 16) {
                    va = ((va + 7) & ~7u) + 16;
                    v = u64(s64(s32(last_signed)));
                } else if (s.modifier == 5 || s.modifier == 15) {
                    v = take64(va);
                } else {
                    u32 w = take32(va);
                    // Small integers arrive as whole 32-bit words and are cut down here: "%hd"
                    // with 70000 prints 4464.
                    if (s.modifier == 2 || s.modifier == 13)
                        v = u64(s64(s16(w)));
                    else if (s.modifier == 1 || s.modifier == 12)
                        v = u64(s64(s8(w)));
                    else
                        v = u64(s64(s32(w)));
                    last_signed = w;
                }
                f = build_integer(s, v, field_end);
                len = field_end - 1 - f;
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X':
            case 'b': {
                u64 v;
                if (s.modifier == 16) {
                    va = ((va + 7) & ~7u) + 16;
                    v = last_unsigned;
                } else if (s.modifier == 5 || s.modifier == 15) {
                    v = take64(va);
                } else {
                    u32 w = take32(va);
                    if (s.modifier == 2 || s.modifier == 13)
                        v = w & 0xFFFF;
                    else if (s.modifier == 1 || s.modifier == 12)
                        v = w & 0xFF;
                    else
                        v = w;
                    last_unsigned = w;
                }
                f = build_integer(s, v, field_end);
                len = field_end - 1 - f;
                break;
            }
            case 'c':
            case 'C':
                // The length is fixed at 1 rather than measured, so a zero character is written
                // and counted too.
                field[0] = char(take32(va));
                f = field_start, len = 1;
                break;
            case 's':
            case 'S': {
                u32 text = take32(va);
                if (s.modifier == 11) {
                    if (!text) text = gaddr(k_null_wide);
                    u32 units = bounded_length(text, s.precision, true);
                    // Wide text is converted into the field buffer first, and its length is then
                    // measured in bytes of the result, so the width applies to bytes.
                    f_0028cb70(field_start, text, FMT_FIELD_SIZE, units, callee_sp);
                    f = field_start;
                    len = u32(std::strlen(field));
                } else {
                    if (!text) text = gaddr(k_null_text);
                    // Narrow text is sent from where it lies, so its length is not bound by the
                    // field buffer. The precision also cuts the null text: "%.3s" gives "(nu".
                    f = text;
                    len = bounded_length(text, s.precision, false);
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
                u64 v = take64(va);
                StackArgs args(callee_sp, {field_end});
                f = lo32(f_0028e784(gaddr(&s), 0, lo32(v), hi32(v), args.sp));
                // An answer of 0 means there is no field, and the specification itself is written.
                // The argument has been consumed by then, so later conversions still line up.
                if (f)
                    len = field_end - 1 - f;
                else
                    literal = true;
                break;
            }
            case 'n': {
                // The address is taken from the list even when nothing will be stored, otherwise
                // the next conversion would read it as its own value.
                u32 at = take32(va);
                // Only the program's own formats store counts: a format from data writes nothing.
                if (!format_is_program_literal(r2)) {
                    p = after;
                    continue;
                }
                if (s.modifier == 1)
                    ref<u8>(at) = u8(count);
                else if (s.modifier == 2)
                    ref<u16>(at) = u16(count);
                else if (s.modifier == 5) {
                    ref<u32>(at) = count;
                    ref<u32>(at + 4) = s32(count) < 0 ? 0xFFFFFFFFu : 0;
                } else
                    ref<u32>(at) = count;
                p = after;
                continue;
            }
            default:
                literal = true;
                break;
        }
        if (literal) {
            if (!out.put(q, after - q)) return ret(u32(-1));
            count += after - q;
        } else {
            u32 written = 0;
            if (!fill_field(out, s, f, len, written)) return ret(u32(-1));
            count += written;
        }
        p = after;
    }
}

// Bounded buffer sink (data, count, BoundedByteSink): copies what fits, cutting at whole UTF-8
// sequences once a piece does not fit; nothing after that.
GUEST_FN(f_0028e06c) {
    BoundedByteSink& b = ref<BoundedByteSink>(r2);
    if (b.full) return 0;
    u32 room = b.maximum - b.position;
    u32 n = r1;
    if (n > room) {
        // Once one piece has been cut, later pieces are dropped even if they would fit, so the
        // buffer holds an unbroken beginning of the text.
        b.full = 1;
        u32 fit = 0;
        while (fit < room) {
            u8 lead = ref<u8>(r0 + fit);
            // The lead byte gives the sequence length; 0xF0 and above gives 0 and ends the copy
            // there. With room for 4 bytes, "abc" followed by a 3-byte character keeps only "abc".
            u32 len = lead <= 0xC1 ? 1 : lead <= 0xDF ? 2 : lead <= 0xEF ? 3 : 0;
            if (len == 0 || fit + len > room || fit + len > r1) break;
            fit += len;
        }
        n = fit;
    }
    if (n) std::memcpy(ptr<void>(b.buffer + b.position), ptr<void>(r0), n);
    b.position += n;
    return ret(n);
}

// Stream sink (data, count, C stream): fwrite; -1 on a short write.
GUEST_FN(f_0028ed98) {
    // With an element size of 1, fwrite answers in bytes, which can be compared with the count
    // directly. The -1 makes the engine stop and answer -1 as well.
    u32 done = lo32(imp_fwrite(r0, 1, r1, r2, sp));
    return ret(done == r1 ? r1 : u32(-1));
}

// Platform-log sink (data, count, unused): chunks of at most 511 bytes at priority 4.
GUEST_FN(f_0028edc0) {
    char chunk[512];
    for (u32 done = 0; done < r1;) {
        // One byte of the chunk is kept for the terminator the log call needs. Each piece from the
        // engine is logged by its own call, so one printf can produce several log entries.
        u32 n = r1 - done < 511 ? r1 - done : 511;
        std::memcpy(chunk, ptr<void>(r0 + done), n);
        chunk[n] = 0;
        imp___android_log_write(4, gaddr(k_log_tag), gaddr(chunk), 0, sp);
        done += n;
    }
    return ret(r1);
}

// sprintf (buffer or null, format, arguments from r2).
GUEST_FN(f_00293200) {
    // The register arguments are stored in the two words just below the stack arguments, so the
    // engine can walk them all as one list. The engine gets a stack pointer below these words.
    u32 va = sp - 8;
    ref<u32>(va) = r2;
    ref<u32>(va + 4) = r3;
    // A null buffer gets a maximum of 0: the sink copies nothing, and the call only measures the
    // text.
    BoundedByteSink ctx{r0, 0, r0 ? 0x7FFFFFFFu : 0u, 0, {}};
    s32 n = s32(lo32(f_00290994(tbl_format_sinks[0], gaddr(&ctx), r1, va, va - 8)));
    if (r0 && n >= 0) ref<char>(r0 + (n == 0x7FFFFFFF ? 0x7FFFFFFE : u32(n))) = 0;
    return ret(u32(n));
}

// vsnprintf (buffer or null, size, format, argument list): the length of the whole text.
GUEST_FN(f_002912d8) {
    // One byte is held back for the terminator. With size 8 and a ten-letter text, 7 letters are
    // copied, the terminator goes to index 7 and the answer is 10.
    BoundedByteSink ctx{r0, 0, (r0 && r1) ? r1 - 1 : 0u, 0, {}};
    s32 n = s32(lo32(f_00290994(tbl_format_sinks[0], gaddr(&ctx), r2, r3, sp)));
    // The terminator belongs at the sink's position, since n is the uncut length and may lie
    // beyond the buffer.
    if (r0 && r1 && n >= 0) ref<char>(r0 + ctx.position) = 0;
    return ret(u32(n));
}

// fprintf (C stream, format, arguments from r2).
GUEST_FN(f_00291298) {
    u32 va = sp - 8;
    ref<u32>(va) = r2;
    ref<u32>(va + 4) = r3;
    return f_00290994(tbl_format_sinks[1], r0, r1, va, va - 8);
}

// printf (format, arguments from r1): to the platform log.
GUEST_FN(f_00291258) {
    // Three register words start 12 bytes below the stack arguments, so this list does not begin
    // on an 8-byte boundary when sp does. The engine's stack pointer is therefore rounded down to
    // one.
    u32 va = sp - 12;
    ref<u32>(va) = r1;
    ref<u32>(va + 4) = r2;
    ref<u32>(va + 8) = r3;
    return f_00290994(tbl_format_sinks[2], 0, r0, va, (va - 8) & ~7u);
}
