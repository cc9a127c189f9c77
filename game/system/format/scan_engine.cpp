// The game's formatted input engine (scanf): the conversion parser, the integer and
// floating-point scanners, the digit-record conversion, the engine over a reader function and
// the sscanf entry point that reads from a zero-terminated text.
//
// The input is outside text: every conversion stays within the widths the format gives, no
// character is given back that was not read, and a malformed format stops the scan.
#include "game/system/format/scan_engine.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/system/text/utf8_lengths.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(tbl_scan_readers, f_0028b584);

namespace {

// ---- the library's character tables ----
constexpr u8 CLS_BLANK = 0x04;  // tested with the mask 6
constexpr u8 CLS_DIGIT = 0x10;
constexpr u8 CLS_UPPER = 0x40;
constexpr u8 CLS_LOWER = 0x80;  // lower-case letters and the underscore
constexpr u8 MASK_BLANK = 6;
constexpr u8 MASK_LETTER = CLS_UPPER | CLS_LOWER;
constexpr u8 MASK_WORD = 0xD0;

constexpr std::array<u8, 256> make_classes() {
    std::array<u8, 256> t{};
    for (int c = 0; c < 256; c++) {
        if (c == ' ' || (c >= 9 && c <= 13)) t[c] = CLS_BLANK;
        if (c >= '0' && c <= '9') t[c] = CLS_DIGIT;
        if (c >= 'A' && c <= 'Z') t[c] = CLS_UPPER;
        if ((c >= 'a' && c <= 'z') || c == '_') t[c] = CLS_LOWER;
    }
    return t;
}
constexpr std::array<u8, 256> make_lower() {
    std::array<u8, 256> t{};
    for (int c = 0; c < 256; c++) t[c] = u8(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return t;
}
constexpr std::array<u8, 256> k_class = make_classes();
constexpr std::array<u8, 256> k_lower = make_lower();

// ---- the library's floating constants ----
constexpr double k_infinity = HUGE_VAL;
constexpr double k_overflow = HUGE_VAL;
constexpr double k_underflow = 0.0;
constexpr double k_largest = DBL_MAX;
constexpr double k_underflow_threshold = DBL_MIN;
constexpr double k_pow10[12] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
const double k_not_a_number = std::nan("");

constexpr int kMaxDigits = 24;
constexpr int kMaxNanWord = 32;
constexpr s32 kMaxExponent = 308, kMinExponent = -307;

// A read answer, or: the width is used up and nothing was read.
constexpr s32 END = -1;
constexpr s32 WIDTH_OUT = -2;

bool has(s32 c, u8 mask) { return c >= 0 && c <= 255 && (k_class[c] & mask); }
bool is_blank(s32 c) { return has(c, MASK_BLANK); }
bool is_digit(s32 c) { return has(c, CLS_DIGIT); }
s32 lower(s32 c) { return c >= 0 && c <= 255 ? k_lower[c] : c; }

// The reader function and its context.
struct Input {
    u32 reader, ctx, sp;
    s32 op(u32 o, u32 v = 0) const { return s32(lo32(call_ind(reader, o, v, ctx, 0, sp))); }
    s32 read() const { return op(SCAN_READ); }
    void unread(s32 c) const { op(SCAN_UNREAD, u32(c)); }
    bool at_end() const { return op(SCAN_AT_END) != 0; }
    bool failed() const { return op(SCAN_FAILED) != 0; }
};

// Reads within a width: characters taken use it up; blanks that a scanner skips first do not.
struct Limited {
    const Input& in;
    s32 width;
    s32 taken = 0;   // characters read that count against the width
    s32 blanks = 0;  // leading blanks skipped
    s32 next() {
        if (taken >= width) return WIDTH_OUT;
        taken++;
        return in.read();
    }
    // Reads past leading blanks; the first other character is taken.
    s32 skip_blanks_then_next() {
        s32 c = in.read();
        while (is_blank(c)) {
            blanks++;
            c = in.read();
        }
        taken++;
        return c;
    }
    // Gives back the character that ended the scan; answers the characters consumed.
    s32 finish(s32 c) {
        if (c == WIDTH_OUT) return taken + blanks;
        in.unread(c);
        return taken - 1 + blanks;
    }
};

// ---- integer scanner ----
struct IntScan {
    u64 value = 0;
    s32 count = 0;
    bool negative = false;
    bool overflow = false;
};

s32 digit_value(s32 c, s32 radix) {
    if (is_digit(c)) return c - '0';
    if (radix > 10 && has(c, MASK_LETTER)) return lower(c) - 87;
    return 99;
}

IntScan scan_integer(const Input& in, u64 max, s32 radix, s32 width) {
    IntScan r;
    if (!(radix == 0 || (radix >= 2 && radix <= 36)) || width <= 0) return r;
    Limited src{in, width};
    bool digits = false;
    s32 c = src.skip_blanks_then_next();
    if (c == '-') r.negative = true;
    if (c == '-' || c == '+') c = src.next();
    if ((radix == 0 || radix == 16) && c == '0') {
        c = src.next();
        if (c == 'x' || c == 'X') {
            radix = 16;
            c = src.next();
        } else {
            if (radix == 0) radix = 8;
            digits = true;  // the zero is the number so far
        }
    } else if (radix == 0) {
        radix = 10;
    }
    const u64 limit = max / u64(radix), rest = max % u64(radix);
    for (s32 d; (d = digit_value(c, radix)) < radix; c = src.next()) {
        if (r.value > limit || (r.value == limit && u64(d) > rest)) r.overflow = true;
        r.value = r.value * u64(radix) + u64(d);
        digits = true;
    }
    const s32 consumed = src.finish(c);
    if (!digits) return IntScan{};
    r.count = consumed;
    return r;
}

// ---- floating-point scanner ----
struct FloatScan {
    double value = 0;
    s32 count = 0;
    bool range = false;
};

// Matches the letters of `word` (any case), the first of them being in c already read.
bool match_letters(Limited& src, s32& c, const char* word) {
    for (const char* w = word; *w; w++) {
        c = src.next();
        if (lower(c) != *w) return false;
    }
    return true;
}

// INF or INFINITY; c holds the 'I'.
bool scan_infinity(Limited& src, s32& c) {
    if (!match_letters(src, c, "nf")) return false;
    c = src.next();
    if (lower(c) != 'i') return true;
    if (!match_letters(src, c, "nity")) return false;
    c = src.next();
    return true;
}

// NAN or NAN(word); c holds the 'N'.
bool scan_not_a_number(Limited& src, s32& c) {
    if (!match_letters(src, c, "an")) return false;
    c = src.next();
    if (c != '(') return true;
    c = src.next();
    for (int n = 0; n < kMaxNanWord && has(c, MASK_WORD); n++) c = src.next();
    if (c != ')') return false;
    c = src.next();
    return true;
}

struct Decimal {
    ScanDigitRecord rec{};
    s32 n = 0;
    s64 adjust = 0;
    s64 exponent = 0;
    bool range = false;
};

// Mantissa and exponent; false when the text is no number.
bool scan_decimal(Limited& src, s32& c, s32 point, Decimal& d) {
    bool digits = false;
    while (c == '0') {
        digits = true;
        c = src.next();
    }
    for (; is_digit(c); c = src.next()) {
        digits = true;
        if (d.n < kMaxDigits)
            d.rec.digits[d.n++] = char(c);
        else
            d.adjust++;
    }
    if (c >= 0 && c == point) {
        c = src.next();
        if (!digits && !is_digit(c)) return false;
        for (; is_digit(c); c = src.next()) {
            digits = true;
            if (d.n >= kMaxDigits) continue;
            d.adjust--;
            if (c != '0' || d.n > 0) d.rec.digits[d.n++] = char(c);
        }
    }
    if (!digits) return false;
    if (c != 'e' && c != 'E') return true;
    c = src.next();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = src.next();
    }
    if (!is_digit(c)) return false;
    s64 e = 0;
    for (; is_digit(c); c = src.next())
        if (e <= 100000) e = e * 10 + (c - '0');  // far beyond any range; only bounded
    if (e > kMaxExponent) d.range = true;
    d.exponent = negative ? -e : e;
    return true;
}

double decimal_value(Decimal& d, bool negative, bool& range, u32 sp) {
    while (d.n > 1 && d.rec.digits[d.n - 1] == '0') {
        d.n--;
        d.adjust++;
    }
    if (d.n == 0) return negative ? -0.0 : 0.0;
    const s64 t = d.adjust + d.exponent;
    // The decision is made on the number's own exponent, so 0.001e310 is 1e307, not an overflow.
    if (t < kMinExponent || t > kMaxExponent) {
        range = true;
        if (t < 0) return k_underflow;
        return negative ? -k_overflow : k_overflow;
    }
    d.rec.count = u16(d.n);
    d.rec.exponent = s16(t);
    double m = asd(f_0028ee90(gaddr(&d.rec), 0, 0, 0, sp));
    if (m > k_largest) {
        m = k_overflow;
        range = true;
    } else if (m != 0 && m < k_underflow_threshold) {
        range = true;
    }
    return negative ? -m : m;
}

FloatScan scan_float(const Input& in, s32 width, s32 point, u32 sp) {
    FloatScan r;
    if (width <= 0) return r;
    Limited src{in, width};
    bool negative = false;
    s32 c = src.skip_blanks_then_next();
    for (;;) {
        if (is_blank(c)) {
            src.taken--;  // blanks never use up the width
            src.blanks++;
            c = src.in.read();
            src.taken++;
        } else if (c == '+' || c == '-') {
            negative = negative || c == '-';
            c = src.next();
        } else {
            break;
        }
    }
    bool ok;
    double value = 0;
    if (c == 'I' || c == 'i') {
        ok = scan_infinity(src, c);
        value = negative ? -k_infinity : k_infinity;
    } else if (c == 'N' || c == 'n') {
        ok = scan_not_a_number(src, c);
        value = negative ? -k_not_a_number : k_not_a_number;
    } else {
        Decimal d;
        ok = scan_decimal(src, c, point, d);
        r.range = d.range;
        if (ok) value = decimal_value(d, negative, r.range, sp);
    }
    const s32 consumed = src.finish(c);
    if (!ok) return FloatScan{0, 0, r.range};
    r.value = value;
    r.count = consumed;
    return r;
}

// ---- conversion parser ----
void set_add(ScanSpec& s, u32 c) { s.set[c >> 5] |= 1u << (c & 31); }

void set_non_blanks(ScanSpec& s) {
    for (u32 c = 0; c < 256; c++)
        if (!(c == 32 || (c >= 9 && c <= 13))) set_add(s, c);
}

// The set after '['; answers the address after the closing ']', or 0 when there is none.
u32 parse_set(u32 p, ScanSpec& s) {
    auto ch = [](u32 a) { return ref<u8>(a); };
    bool invert = false;
    if (ch(p) == '^') {
        invert = true;
        p++;
    }
    if (ch(p) == ']') {
        set_add(s, ']');
        p++;
    }
    for (;;) {
        const u8 a = ch(p);
        if (a == 0) return 0;
        p++;
        if (a == ']') break;
        if (ch(p) == '-' && ch(p + 1) != ']' && ch(p + 1) != 0) {
            const s8 z = s8(ch(p + 1));
            p += 2;
            if (s8(a) < z) {
                for (int x = s8(a); x <= z; x++) set_add(s, u8(x));
                continue;
            }
        }
        set_add(s, a);
    }
    if (invert)
        for (u32& w : s.set) w = ~w;
    return p;
}

// Applies the rules of the character and string conversions to the modifier.
bool text_modifier(ScanSpec& s, s32 default_mod) {
    if (s.modifier == SCAN_MOD_L)
        s.modifier = SCAN_MOD_WIDE;
    else if (s.modifier == SCAN_MOD_H)
        s.modifier = SCAN_MOD_HH;
    else if (s.modifier == SCAN_MOD_NONE)
        s.modifier = default_mod;
    else
        return false;
    return true;
}

// Size modifier at p; answers the address after it, or 0 for an 'I' of no known size.
u32 parse_modifier(u32 p, ScanSpec& s) {
    auto at = [&](const char* t) { return std::strncmp(ptr<char>(p), t, std::strlen(t)) == 0; };
    static const struct {
        const char* text;
        s32 code;
    } kMods[] = {{"hh", SCAN_MOD_HH},    {"h", SCAN_MOD_H},           {"ll", SCAN_MOD_LL},
                 {"l", SCAN_MOD_L},      {"j", SCAN_MOD_J},           {"z", SCAN_MOD_Z},
                 {"t", SCAN_MOD_T},      {"L", SCAN_MOD_LONG_DOUBLE}, {"I8", SCAN_MOD_I8},
                 {"I16", SCAN_MOD_I16},  {"I32", SCAN_MOD_I32},       {"I64", SCAN_MOD_I64},
                 {"I128", SCAN_MOD_I128}};
    for (const auto& m : kMods)
        if (at(m.text)) {
            s.modifier = m.code;
            return p + u32(std::strlen(m.text));
        }
    return ref<u8>(p) == 'I' ? 0 : p;
}

// Parses the conversion whose '%' is at `at`; answers the address after it. An invalid
// conversion has the conversion code 0 and never takes the address past the format's end.
u32 parse_spec(u32 at, ScanSpec& s) {
    std::memset(&s, 0, sizeof s);
    s.width = SCAN_NO_WIDTH;
    s.decimal_point = '.';
    u32 p = at + 1;
    if (ref<u8>(p) == '%') {
        s.conversion = '%';
        return p + 1;
    }
    if (is_digit(ref<u8>(p))) {
        s64 w = 0;
        for (; is_digit(ref<u8>(p)); p++) w = std::min<s64>(w * 10 + (ref<u8>(p) - '0'), SCAN_NO_WIDTH);
        s.width = s32(w);
        s.width_given = 1;
    } else if (ref<u8>(p) == '*') {
        s.suppressed = 1;
        p++;
    }
    const u32 after_mod = parse_modifier(p, s);
    if (!after_mod) return p;
    p = after_mod;
    const s32 conv = ref<u8>(p);
    if (conv == 0) return p;
    p++;
    bool valid = true;
    switch (conv) {
        case 'A':
        case 'E':
        case 'F':
        case 'G':
        case 'a':
        case 'e':
        case 'f':
        case 'g':
            if (s.modifier == SCAN_MOD_L) s.modifier = SCAN_MOD_DOUBLE;
            valid = s.modifier == SCAN_MOD_NONE || s.modifier == SCAN_MOD_LONG_DOUBLE ||
                    s.modifier == SCAN_MOD_DOUBLE;
            break;
        case 'c':
        case 's':
            valid = text_modifier(s, SCAN_MOD_HH);
            if (conv == 's') set_non_blanks(s);
            break;
        case 'C':
        case 'S':
            valid = text_modifier(s, SCAN_MOD_WIDE);
            if (conv == 'S') set_non_blanks(s);
            break;
        case 'X':
        case 'b':
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
            valid = s.modifier != SCAN_MOD_LONG_DOUBLE;
            break;
        case '[':
            if (s.modifier == SCAN_MOD_L)
                s.modifier = SCAN_MOD_WIDE;
            else if (s.modifier == SCAN_MOD_NONE)
                s.modifier = SCAN_MOD_HH;
            else
                valid = false;
            if (valid) {
                const u32 end = parse_set(p, s);
                if (!end) return p + u32(std::strlen(ptr<char>(p)));  // no closing bracket
                p = end;
            }
            break;
        case 'n':
            break;
        case 'p':
            s.modifier = SCAN_MOD_I32;
            s.conversion = 'x';
            return p;
        default:
            valid = false;
    }
    s.conversion = valid ? conv : 0;
    return p;
}

// ---- the engine ----
void store_integer(u32 dest, s32 modifier, u64 v) {
    switch (modifier) {
        case SCAN_MOD_HH:
        case SCAN_MOD_I8:
            ref<u8>(dest) = u8(v);
            break;
        case SCAN_MOD_H:
        case SCAN_MOD_I16:
            std::memcpy(ptr<void>(dest), &v, 2);
            break;
        case SCAN_MOD_LL:
        case SCAN_MOD_I64:
            std::memcpy(ptr<void>(dest), &v, 8);
            break;
        case SCAN_MOD_I128: {
            const u64 words[2] = {v, s64(v) < 0 ? ~0ull : 0};
            std::memcpy(ptr<void>(dest), words, 16);
            break;
        }
        default:  // int, l, I32, and j, z, t, which are 32-bit here
            store32(dest, u32(v));
    }
}

u64 integer_maximum(s32 modifier) {
    switch (modifier) {
        case SCAN_MOD_LL:
        case SCAN_MOD_I64:
            return ~0ull;
        case SCAN_MOD_L:
        case SCAN_MOD_I32:
            return 0xFFFFFFFFu;
        case SCAN_MOD_H:
        case SCAN_MOD_I16:
            return 0xFFFF;
        default:
            return 0xFF;
    }
}

s32 integer_radix(s32 conversion) {
    switch (conversion) {
        case 'd':
        case 'u':
            return 10;
        case 'o':
            return 8;
        case 'x':
        case 'X':
            return 16;
        case 'b':
            return 2;
        default:
            return 0;  // i
    }
}

// What one conversion did.
enum class Step { Done, Stop, Skip, Fail };
struct Outcome {
    Step step;
    s32 taken = 0;  // characters consumed
};

Outcome convert_integer(const Input& in, const ScanSpec& s, u32 dest) {
    const IntScan r = scan_integer(in, integer_maximum(s.modifier), integer_radix(s.conversion), s.width);
    if (r.count == 0) return {Step::Stop};
    if (dest) store_integer(dest, s.modifier, r.negative ? 0 - r.value : r.value);
    return {Step::Done, r.count};
}

Outcome convert_float(const Input& in, const ScanSpec& s, u32 dest, u32 sp) {
    const FloatScan r = scan_float(in, s.width, s.decimal_point, sp);
    if (r.count == 0) return {Step::Stop};
    if (dest) {
        if (s.modifier == SCAN_MOD_NONE) {
            const float f = float(r.value);
            std::memcpy(ptr<void>(dest), &f, 4);
        } else {
            std::memcpy(ptr<void>(dest), &r.value, 8);
        }
    }
    return {Step::Done, r.count};
}

Outcome convert_chars(const Input& in, const ScanSpec& s, u32 dest) {
    const s32 n = s.width_given ? s.width : 1;
    s32 i = 0;
    for (; i < n; i++) {
        const s32 c = in.read();
        if (c < 0) break;
        if (!dest) continue;
        if (s.modifier == SCAN_MOD_WIDE)
            ref<u16>(dest + 2 * u32(i)) = u16(c);
        else
            ref<u8>(dest + u32(i)) = u8(c);
    }
    return {i ? Step::Done : Step::Stop, i};
}

// The rest of a UTF-8 sequence whose lead byte was read, as one UTF-16 unit. False for input
// that ends inside the sequence or is no UTF-8.
bool read_utf8_unit(const Input& in, s32 lead, u16& unit, s32& bytes, u32 sp) {
    const u32 len = k_utf8_lead_length[u32(lead)];
    if (len == 0) return false;
    u8 seq[4] = {u8(lead)};
    for (u32 i = 1; i < len; i++) {
        const s32 b = in.read();
        if (b < 0) return false;
        seq[i] = u8(b);
    }
    u16 out[2] = {0, 0};
    if (s32(lo32(f_0028cc88(gaddr(out), gaddr(seq), 2, len, sp))) != 1) return false;
    unit = out[0];
    bytes += s32(len) - 1;
    return true;
}

// s and [: the characters of the set, at most the width, and a terminator.
Outcome convert_set(const Input& in, const ScanSpec& s, u32 dest, u32 sp) {
    s32 taken = 0;
    if (s.conversion == 's') {
        s32 c;
        while (is_blank(c = in.read())) taken++;
        in.unread(c);
    }
    const bool wide = s.modifier == SCAN_MOD_WIDE;
    s32 matched = 0, c = WIDTH_OUT;
    while (matched < s.width) {
        c = in.read();
        if (c < 0 || !scan_set_has(s, u32(c))) break;
        u16 unit = u16(c);
        if (wide && c >= 0x80 && !read_utf8_unit(in, c, unit, taken, sp)) return {Step::Fail};
        if (dest) {
            if (wide)
                ref<u16>(dest + 2 * u32(matched)) = unit;
            else
                ref<u8>(dest + u32(matched)) = u8(c);
        }
        matched++;
        c = WIDTH_OUT;
    }
    if (c != WIDTH_OUT) in.unread(c);
    if (matched == 0) return {s.suppressed ? Step::Skip : Step::Stop, taken};
    if (dest) {
        if (wide)
            ref<u16>(dest + 2 * u32(matched)) = 0;
        else
            ref<u8>(dest + u32(matched)) = 0;
    }
    return {Step::Done, taken + matched};
}

Outcome convert_percent(const Input& in) {
    s32 taken = 0, c;
    while (is_blank(c = in.read())) taken++;
    if (c != '%') {
        in.unread(c);
        return {Step::Stop};
    }
    return {Step::Done, taken + 1};
}

Outcome convert(const Input& in, const ScanSpec& s, u32 dest, u32 sp) {
    switch (s.conversion) {
        case '%':
            return convert_percent(in);
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'b':
            return convert_integer(in, s, dest);
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return convert_float(in, s, dest, sp);
        case 'c':
            return convert_chars(in, s, dest);
        case 's':
        case '[':
            return convert_set(in, s, dest, sp);
        default:
            return {Step::Stop};  // C and S have no conversion here
    }
}

struct Counts {
    s32 consumed = 0;
    s32 conversions = 0;
    s32 assignments = 0;
};

// Skips a run of blanks in the format and the blanks of the input.
u32 match_blanks(const Input& in, u32 f, Counts& n) {
    while (is_blank(ref<u8>(f))) f++;
    s32 c;
    while (is_blank(c = in.read())) n.consumed++;
    in.unread(c);
    return f;
}

// Walks the format; answers the number of assignments, or -1.
s32 scan(const Input& in, u32 f, u32 va, u32 sp) {
    Counts n;
    for (;;) {
        const u8 fc = ref<u8>(f);
        if (fc == 0) break;
        if (is_blank(fc)) {
            f = match_blanks(in, f, n);
            continue;
        }
        if (fc != '%') {
            const s32 c = in.read();
            if (c != fc) {
                in.unread(c);
                break;
            }
            n.consumed++;
            f++;
            continue;
        }
        ScanSpec s;
        f = parse_spec(f, s);
        if (s.conversion == 0) break;
        u32 dest = 0;
        if (!s.suppressed && s.conversion != '%') {
            dest = ref<u32>(va);
            va += 4;
        }
        if (s.conversion == 'n') {
            if (dest) store_integer(dest, s.modifier, u64(s64(n.consumed)));
            continue;
        }
        if (in.failed() || in.at_end()) break;
        const Outcome o = convert(in, s, dest, sp);
        if (o.step == Step::Fail) return -1;
        if (o.step == Step::Skip) {  // a suppressed set that matched nothing: only its blanks count
            n.consumed += o.taken;
            continue;
        }
        if (o.step == Step::Stop) break;
        n.conversions++;
        n.consumed += o.taken;
        if (dest) n.assignments++;
    }
    if (n.conversions == 0 && in.failed()) return -1;
    return n.assignments;
}

}  // namespace

// Specification parser (address of the '%'; stack: ScanSpec): the address after it.
GUEST_FN(f_00291ce8) { return ret(parse_spec(r0, ref<ScanSpec>(stack_arg(sp, 0)))); }

// Integer scanner (reader, context, maximum low, maximum high; stack: radix, width, count out,
// negative flag out, overflow flag out): the magnitude read.
GUEST_FN(f_0028b5ec) {
    const Input in{r0, r1, sp};
    const IntScan r = scan_integer(in, pair64(r2, r3), s32(stack_arg(sp, 0)), s32(stack_arg(sp, 1)));
    ref<s32>(stack_arg(sp, 2)) = r.count;
    ref<u8>(stack_arg(sp, 3)) = r.negative;
    ref<u8>(stack_arg(sp, 4)) = r.overflow;
    return ret64(r.value);
}

// Floating-point scanner (reader, context, width, decimal point; stack: count out, range flag
// out): the double read.
GUEST_FN(f_0028f068) {
    const Input in{r0, r1, sp};
    const FloatScan r = scan_float(in, s32(r2), s32(r3), sp);
    ref<s32>(stack_arg(sp, 0)) = r.count;
    ref<u8>(stack_arg(sp, 1)) = r.range;
    return retd(r.value);
}

// Digit record to double: digits * 10^exponent. Small numbers are exact products or quotients of
// exactly held values (so 0.3 reads as the double nearest 0.3); the rest goes through strtod.
GUEST_FN(f_0028ee90) {
    const auto& rec = ref<ScanDigitRecord>(r0);
    const s32 n = std::min<s32>(rec.count, kMaxDigits);
    const s32 t = rec.exponent;
    if (t >= -6 && t <= 11 && n <= 15) {
        double v = 0;
        for (s32 i = 0; i < n; i++) v = v * 10 + (rec.digits[i] - '0');
        return retd(t >= 0 ? v * k_pow10[t] : v / k_pow10[-t]);
    }
    char text[kMaxDigits + 8];
    std::memcpy(text, rec.digits, u32(n));
    s32 len = n;
    text[len++] = 'e';
    if (t < 0) text[len++] = '-';
    const s32 mag = t < 0 ? -t : t;
    len += std::snprintf(text + len, sizeof text - u32(len), "%d", mag);
    return imp_strtod(gaddr(text), 0, 0, 0, sp);
}

// The engine (reader, reader context, format, argument list): the number of assignments, or -1.
GUEST_FN(f_002923f4) {
    const Input in{r0, r1, sp};
    in.op(SCAN_BEGIN, 1);
    const s32 result = scan(in, r2, r3, sp);
    in.op(SCAN_END);
    return ret(u32(result));
}

// sscanf (text, format, destination addresses from r2).
GUEST_FN(f_0029309c) {
    const u32 va = sp - 8;
    ref<u32>(va) = r2;
    ref<u32>(va + 4) = r3;
    StringScanState state{r0, 0, {}};
    return f_002923f4(tbl_scan_readers[0], gaddr(&state), r1, va, va - 8);
}
