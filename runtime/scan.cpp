// The host's scanf engine `gscan` and the imports sscanf and vsscanf: the C library's formatted
// input over a NUL-terminated guest text, each field stored through the next destination address
// of the guest's argument list with the width of the guest's type (char 8, short 16, int, long,
// size_t, ptrdiff_t and pointers 32, long long and intmax_t 64 bits; float 32, double and long
// double 64 bits).
//
// The conversions follow the C library: input blanks are skipped before every conversion but c,
// [ and n; a number takes the longest text that can begin one (sign, base prefix, digits, point,
// exponent), cut by the width, and is converted as strtol, strtoul, strtoll, strtoull, strtof or
// strtod convert it. A conversion that matches nothing stops the scan (the result is the count
// assigned so far); the end of the text before a directive needs a character stops it too, and
// answers EOF (-1) when no conversion had completed yet.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "args.h"
#include "host.h"

namespace {

bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_xdigit(int c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
int lower(int c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; }

// The value of a digit in bases up to 16, or 99.
int digit_value(int c) {
    if (is_digit(c)) return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return 99;
}

// The text being read. `read` takes the next character (EOF at the terminator, which it never
// passes); `unread` gives back the one just read.
struct Input {
    const unsigned char* p;
    const unsigned char* start;
    int read() { return *p ? *p++ : EOF; }
    void unread(int c) {
        if (c != EOF) p--;
    }
    bool at_end() const { return *p == 0; }
    void skip_blanks() {
        while (is_space(*p)) p++;
    }
    uint32_t consumed() const { return uint32_t(p - start); }
};

// A width counts down from what the format gave; NO_WIDTH never reaches 0.
constexpr int NO_WIDTH = -1;
void use(int& width) {
    if (width > 0) width--;
}

enum class Size { DEFAULT, CHAR, SHORT, LONG, LONG_LONG, LONG_DOUBLE, INTMAX, SIZE, PTRDIFF };

void store(uint32_t dest, const void* value, size_t n) { std::memcpy(ptr<void>(dest), value, n); }

// Stores an integer with the width of the destination's type.
void store_integer(uint32_t dest, Size size, uint64_t v) {
    switch (size) {
        case Size::CHAR: {
            const uint8_t b = uint8_t(v);
            return store(dest, &b, 1);
        }
        case Size::SHORT: {
            const uint16_t h = uint16_t(v);
            return store(dest, &h, 2);
        }
        case Size::LONG_LONG:
        case Size::LONG_DOUBLE:  // %Ld and %qd are long long, as in the C library
        case Size::INTMAX:
            return store(dest, &v, 8);
        default: {
            const uint32_t w = uint32_t(v);
            return store(dest, &w, 4);
        }
    }
}

bool is_wide_64(Size size) {
    return size == Size::LONG_LONG || size == Size::LONG_DOUBLE || size == Size::INTMAX;
}

// An integer field: an optional sign, a "0x" prefix for base 16 (which base 0 takes as its sign
// of base 16, as it takes a leading 0 for base 8), then the digits of the base. False when no
// digit was taken. `dest` 0: the value is read and dropped.
bool scan_integer(Input& in, int width, int base, bool is_signed, Size size, uint32_t dest) {
    std::string text;
    int c = in.read();
    use(width);
    if (c == '-' || c == '+') {
        text += char(c);
        if (width == 0 || (c = in.read()) == EOF) return false;
        use(width);
    }
    if (c == '0') {
        text += '0';
        if (width == 0 || (c = in.read()) == EOF) goto convert;
        use(width);
        if (lower(c) == 'x' && (base == 0 || base == 16)) {
            base = 16;
            if (width == 0 || (c = in.read()) == EOF) goto convert;
            use(width);
        } else if (base == 0) {
            base = 8;
        }
    }
    if (base == 0) base = 10;
    for (;;) {
        if (digit_value(c) >= base) {
            in.unread(c);
            break;
        }
        text += char(c);
        if (width == 0 || (c = in.read()) == EOF) break;
        use(width);
    }
convert:
    if (text.empty() || text == "-" || text == "+") return false;
    if (dest == 0) return true;
    const int saved = errno;  // an out-of-range value is clamped, and errno is the host's own
    uint64_t v;
    if (is_signed)
        v = is_wide_64(size) ? uint64_t(std::strtoll(text.c_str(), nullptr, base))
                             : uint64_t(int64_t(std::strtol(text.c_str(), nullptr, base)));
    else
        v = is_wide_64(size) ? uint64_t(std::strtoull(text.c_str(), nullptr, base))
                             : uint64_t(std::strtoul(text.c_str(), nullptr, base));
    errno = saved;
    store_integer(dest, size, v);
    return true;
}

// Reads the letters of `word` (lower case) after its first, case ignored; false when one differs.
bool read_word(Input& in, int& width, std::string& text, const char* word) {
    for (const char* w = word; *w; w++) {
        int c;
        if (width == 0 || (c = in.read()) == EOF || lower(c) != *w) return false;
        use(width);
        text += char(c);
    }
    return true;
}

// A floating field: an optional sign, then "nan", "inf" or "infinity", or a decimal number with
// an optional point and exponent, or a hexadecimal one ("0x", hexadecimal digits and point, a
// binary exponent after "p"). Its text is converted by strtof or strtod; false when that takes
// nothing of it.
bool scan_float(Input& in, int width, Size size, uint32_t dest) {
    std::string text;
    bool negative = false;
    int c = in.read();
    use(width);
    if (c == '-' || c == '+') {
        negative = c == '-';
        if (width == 0 || (c = in.read()) == EOF) return false;
        use(width);
    }
    if (lower(c) == 'n') {
        text += char(c);
        if (!read_word(in, width, text, "an")) return false;
    } else if (lower(c) == 'i') {
        text += char(c);
        if (!read_word(in, width, text, "nf")) return false;
        if (width != 0 && (c = in.read()) != EOF) {
            if (lower(c) == 'i') {
                use(width);
                text += char(c);
                if (!read_word(in, width, text, "nity")) return false;
            } else {
                in.unread(c);
            }
        }
    } else {
        bool hex = false, got_digit = false, got_dot = false, got_exponent = false;
        int exponent = 'e';
        if (width != 0 && c == '0') {
            text += '0';
            c = in.read();
            use(width);
            if (width != 0 && lower(c) == 'x') {
                text += char(c);
                hex = true;
                exponent = 'p';
                c = in.read();
                use(width);
            } else {
                got_digit = true;
            }
        }
        for (;;) {
            if (is_digit(c) || (hex && !got_exponent && is_xdigit(c))) {
                text += char(c);
                got_digit = true;
            } else if (got_exponent && lower(text.back()) == exponent && (c == '-' || c == '+')) {
                text += char(c);
            } else if (got_digit && !got_exponent && lower(c) == exponent) {
                text += char(c);
                got_exponent = got_dot = true;
            } else if (!got_dot && c == '.') {
                text += char(c);
                got_dot = true;
            } else {
                in.unread(c);
                break;
            }
            if (width == 0 || (c = in.read()) == EOF) break;
            use(width);
        }
        if (text.empty() || (hex && text.size() == 2)) return false;
    }
    const int saved = errno;
    char* end = nullptr;
    bool took;
    if (size == Size::LONG || size == Size::LONG_LONG || size == Size::LONG_DOUBLE) {
        double d = std::strtod(text.c_str(), &end);
        took = end != text.c_str();
        if (negative) d = -d;
        if (took && dest) store(dest, &d, 8);
    } else {
        float f = std::strtof(text.c_str(), &end);
        took = end != text.c_str();
        if (negative) f = -f;
        if (took && dest) store(dest, &f, 4);
    }
    errno = saved;
    return took;
}

// The set of a %[ conversion, read from just after the '['; null when the format ends inside it.
const char* scan_set(const char* f, bool set[256]) {
    bool invert = false;
    if (*f == '^') {
        invert = true;
        f++;
    }
    std::memset(set, 0, 256);
    if (*f == ']') set[uint8_t(*f++)] = true;  // a ']' first is a member
    for (;;) {
        const unsigned char c = uint8_t(*f);
        if (c == 0) return nullptr;
        f++;
        if (c == ']') break;
        set[c] = true;
        // a-z is a range when z follows and is not below a; else '-' is a member
        if (*f == '-' && f[1] != ']' && f[1] != 0 && uint8_t(f[1]) >= c) {
            for (unsigned k = c; k <= uint8_t(f[1]); k++) set[k] = true;
            f += 2;
        }
    }
    if (invert)
        for (int k = 0; k < 256; k++) set[k] = !set[k];
    set[0] = false;  // the terminator ends every field
    return f;
}

// Stores one character of a c, s or [ field: a byte, or a 32-bit wide character for %lc, %ls, %l[.
void store_char(uint32_t& dest, bool wide, unsigned char c) {
    if (wide) {
        const uint32_t w = c;
        store(dest, &w, 4);
        dest += 4;
    } else {
        store(dest, &c, 1);
        dest += 1;
    }
}

}  // namespace

int gscan(const char* text, const char* format, AR* a) {
    Input in{reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(text)};
    int assigned = 0, conversions = 0;
    const char* f = format;
    // The end of the input where a directive needs a character.
    auto input_failure = [&] { return conversions ? assigned : EOF; };
    for (;;) {
        const unsigned char fc = uint8_t(*f++);
        if (fc == 0) return assigned;
        if (is_space(fc)) {
            while (is_space(uint8_t(*f))) f++;
            in.skip_blanks();
            continue;
        }
        if (fc != '%' || *f == '%') {
            if (fc == '%') {  // %% matches one '%' after any blanks
                f++;
                in.skip_blanks();
            }
            if (in.at_end()) return input_failure();
            if (*in.p != fc) return assigned;
            in.p++;
            continue;
        }

        // A conversion specification: '*', width, size, conversion character.
        const bool suppress = *f == '*';
        if (suppress) f++;
        int width = NO_WIDTH;
        if (is_digit(*f)) {
            long long w = 0;
            while (is_digit(*f)) w = std::min<long long>(w * 10 + (*f++ - '0'), INT_MAX);
            if (w > 0) width = int(w);  // a width of 0 is no width
        }
        Size size = Size::DEFAULT;
        switch (*f) {
            case 'h':
                size = f[1] == 'h' ? Size::CHAR : Size::SHORT;
                f += f[1] == 'h' ? 2 : 1;
                break;
            case 'l':
                size = f[1] == 'l' ? Size::LONG_LONG : Size::LONG;
                f += f[1] == 'l' ? 2 : 1;
                break;
            case 'q':
                size = Size::LONG_LONG;
                f++;
                break;
            case 'L':
                size = Size::LONG_DOUBLE;
                f++;
                break;
            case 'j':
                size = Size::INTMAX;
                f++;
                break;
            case 'z':
                size = Size::SIZE;
                f++;
                break;
            case 't':
                size = Size::PTRDIFF;
                f++;
                break;
            default:
                break;
        }
        const char conv = *f++;
        bool set[256];
        if (conv == '[') {
            f = scan_set(f, set);
            if (!f) return assigned;
        }

        if (conv == 'n') {
            if (!suppress) store_integer(ar32(a), size, in.consumed());
            continue;
        }
        const bool known = std::strchr("diouxXpeEfFgGaAcs[", conv) != nullptr && conv != 0;
        if (!known) return assigned;
        if (conv != 'c' && conv != '[') in.skip_blanks();
        if (in.at_end()) return input_failure();
        const uint32_t dest = suppress ? 0 : ar32(a);

        bool matched = true;
        switch (conv) {
            case 'd':
                matched = scan_integer(in, width, 10, true, size, dest);
                break;
            case 'i':
                matched = scan_integer(in, width, 0, true, size, dest);
                break;
            case 'o':
                matched = scan_integer(in, width, 8, false, size, dest);
                break;
            case 'u':
                matched = scan_integer(in, width, 10, false, size, dest);
                break;
            case 'x':
            case 'X':
                matched = scan_integer(in, width, 16, false, size, dest);
                break;
            case 'p':
                matched = scan_integer(in, width, 16, false, Size::DEFAULT, dest);
                break;
            case 'c': {
                uint32_t out = dest;
                for (int n = width == NO_WIDTH ? 1 : width; n > 0 && !in.at_end(); n--) {
                    const int c = in.read();
                    if (dest) store_char(out, size == Size::LONG, uint8_t(c));
                }
                break;
            }
            case 's':
            case '[': {
                uint32_t out = dest;
                int taken = 0;
                while (width != 0 && !in.at_end()) {
                    const int c = in.read();
                    if (conv == 's' ? is_space(c) : !set[c]) {
                        in.unread(c);
                        break;
                    }
                    use(width);
                    taken++;
                    if (dest) store_char(out, size == Size::LONG, uint8_t(c));
                }
                matched = taken > 0;
                if (matched && dest) store_char(out, size == Size::LONG, 0);
                break;
            }
            default:  // the floating conversions
                matched = scan_float(in, width, size, dest);
                break;
        }
        if (!matched) return assigned;
        conversions++;
        if (dest) assigned++;
    }
}

// ---- the formatted input imports ----

// sscanf (text, format, destination addresses from r2 on).
IMPORT_FN(sscanf) {
    tr("sscanf");
    const uint32_t regs[4] = {r0, r1, r2, r3};
    AR a{regs, 4, 2, ptr<const uint32_t>(sp)};
    return ret(uint32_t(gscan(ptr<const char>(r0), ptr<const char>(r1), &a)));
}

// vsscanf (text, format, argument list).
IMPORT_FN(vsscanf) {
    tr("vsscanf");
    AR a{nullptr, 0, 0, ptr<const uint32_t>(r2)};
    return ret(uint32_t(gscan(ptr<const char>(r0), ptr<const char>(r1), &a)));
}
