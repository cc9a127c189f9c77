// Guest argument reader and the formatting engine behind the printf-family imports.
//
// gformat never hands the guest's variadic list to the host: it rebuilds each conversion for the
// host's snprintf and passes the one argument explicitly, read with the width the conversion
// implies, so 64-bit values and doubles come from where the ARM caller put them.
#include "args.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host.h"
#include "libc_files.h"

namespace {

constexpr uint32_t CONV_MAX = 511;  // characters one conversion may contribute
constexpr uint32_t SPRINTF_CAP = 2147483647u;
constexpr uint32_t FPRINTF_BUF = 4096;

uint32_t load_word(const uint32_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Where formatted characters go: stored while they fit, always counted.
struct Out {
    char* buf;
    uint32_t cap;
    uint64_t count;  // 64-bit so that no format, however long, can wrap it

    void put(const char* s, uint32_t k) {
        if (count + 1 < cap) std::memcpy(buf + count, s, std::min<uint64_t>(k, cap - 1 - count));
        count += k;
    }
    void put1(char c) {
        if (count + 1 < cap) buf[count] = c;
        count++;
    }
};

// The conversion rebuilt for the host's formatter.
struct Spec {
    char s[48];
    uint32_t n = 0;
    bool too_long = false;  // did not fit: the conversion consumes its argument, prints nothing

    void add(char c) {
        if (n + 1 < sizeof s)
            s[n++] = c;
        else
            too_long = true;
    }
    void add(const char* t) {
        while (*t) add(*t++);
    }
    void add_int(int32_t v) {
        char t[16];
        std::snprintf(t, sizeof t, "%d", v);
        add(t);
    }
    const char* str() {
        s[n] = 0;
        return s;
    }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_length(char c) { return c == 'h' || c == 'l' || c == 'z' || c == 'j' || c == 't' || c == 'L'; }

// Appends the first min(n, 511) characters of a formatter result.
void emit(Out& out, const char* text, int n) {
    if (n > 0) out.put(text, std::min<uint32_t>(uint32_t(n), CONV_MAX));
}

// Digits of v in the given base, written backwards ending at `end`; returns the count.
uint32_t digits(char* end, uint64_t v, uint32_t base, const char* set) {
    char* p = end;
    uint32_t v32 = uint32_t(v);
    if (v >> 32) {  // 64-bit division only while the value needs it
        while (v >> 32) {
            *--p = set[v % base];
            v /= base;
        }
        v32 = uint32_t(v);
    }
    do {
        *--p = set[v32 % base];
        v32 /= base;
    } while (v32);
    return uint32_t(end - p);
}

// A conversion without flags, width or precision, formatted here instead of by the host
// (same text, less overhead). Returns false when the host formatter must do it.
bool plain_integer(Out& out, char conv, uint64_t v) {
    char t[24];
    char* end = t + sizeof t;
    uint32_t n;
    switch (conv) {
        case 'd':
        case 'i': {
            bool neg = int64_t(v) < 0;
            n = digits(end, neg ? 0 - v : v, 10, "0123456789");
            if (neg) t[sizeof t - ++n] = '-';
            break;
        }
        case 'u':
            n = digits(end, v, 10, "0123456789");
            break;
        case 'x':
            n = digits(end, v, 16, "0123456789abcdef");
            break;
        case 'X':
            n = digits(end, v, 16, "0123456789ABCDEF");
            break;
        default:
            return false;
    }
    out.put(end - n, n);
    return true;
}

void format_integer(Out& out, Spec& sp, bool plain, char conv, uint64_t v) {
    if (sp.too_long) return;
    if (plain && plain_integer(out, conv, v)) return;
    char tmp[512];
    if (conv == 'd' || conv == 'i') {
        sp.add("lld");
        if (sp.too_long) return;
        emit(out, tmp, std::snprintf(tmp, sizeof tmp, sp.str(), (long long)v));
    } else {
        sp.add("ll");
        sp.add(conv);
        if (sp.too_long) return;
        emit(out, tmp, std::snprintf(tmp, sizeof tmp, sp.str(), (unsigned long long)v));
    }
}

void format_string(Out& out, Spec& sp, bool plain, const char* s) {
    if (!s) s = "(null)";
    if (sp.too_long) return;
    if (plain) return out.put(s, uint32_t(strnlen(s, CONV_MAX)));
    sp.add('s');
    if (sp.too_long) return;
    char tmp[512];
    emit(out, tmp, std::snprintf(tmp, sizeof tmp, sp.str(), s));
}

void format_char(Out& out, Spec& sp, bool plain, uint32_t c) {
    if (sp.too_long) return;
    if (plain) return out.put1(char(c));
    sp.add('c');
    if (sp.too_long) return;
    char tmp[512];
    emit(out, tmp, std::snprintf(tmp, sizeof tmp, sp.str(), int(c)));
}

void format_pointer(Out& out, uint32_t p) {
    char tmp[16];
    if (p == 0) return out.put("(nil)", 5);
    emit(out, tmp, std::snprintf(tmp, sizeof tmp, "0x%x", p));
}

void format_double(Out& out, Spec& sp, char conv, double d) {
    sp.add(conv);
    if (sp.too_long) return;
    char tmp[512];
    emit(out, tmp, std::snprintf(tmp, sizeof tmp, sp.str(), d));
}

// One conversion; `p` points just past its "%". Returns where the format continues.
const char* conversion(Out& out, const char* p, AR* a) {
    Spec sp;
    sp.add('%');
    const char* start = p;
    while (is_flag(*p)) sp.add(*p++);
    if (*p == '*') {
        sp.add_int(int32_t(ar32(a)));
        p++;
    } else {
        while (is_digit(*p)) sp.add(*p++);
    }
    if (*p == '.') {
        p++;
        if (*p == '*') {
            int32_t prec = int32_t(ar32(a));
            p++;
            // As in C, a negative precision counts as none given.
            if (prec >= 0) {
                sp.add('.');
                sp.add_int(prec);
            }
        } else {
            sp.add('.');
            while (is_digit(*p)) sp.add(*p++);
        }
    }
    bool plain = p == start;  // no flags, width or precision
    bool wide = false;
    char prev = 0;
    while (is_length(*p)) {
        if (*p == 'j' || (*p == 'l' && prev == 'l')) wide = true;
        prev = *p++;
    }

    char conv = *p;
    switch (conv) {
        case 0:
            return p;
        case '%':
            out.put1('%');
            break;
        case 'd':
        case 'i': {
            uint64_t v = wide ? ar64(a) : uint64_t(int64_t(int32_t(ar32(a))));
            format_integer(out, sp, plain, conv, v);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            uint64_t v = wide ? ar64(a) : ar32(a);
            format_integer(out, sp, plain, conv, v);
            break;
        }
        case 'c':
            format_char(out, sp, plain, ar32(a));
            break;
        case 's':
            format_string(out, sp, plain, ptr<const char>(ar32(a)));
            break;
        case 'p':
            format_pointer(out, ar32(a));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            format_double(out, sp, conv, asd(ar64(a)));
            break;
        case 'n':
            ar32(a);
            break;  // consumed; nothing is stored through it
        default:
            out.put1('%');
            out.put1(conv);
            break;
    }
    return p + 1;
}

}  // namespace

uint32_t ar32(AR* a) {
    if (a->ri < a->nregs) return a->regs[a->ri++];
    uint32_t v = load_word(a->mem);
    a->mem++;
    return v;
}

uint64_t ar64(AR* a) {
    if (a->ri < a->nregs) {
        int32_t i = (a->ri + 1) & ~1;
        if (i + 1 < a->nregs) {
            a->ri = i + 2;
            return pair64(a->regs[i], a->regs[i + 1]);
        }
        a->ri = a->nregs;  // the pair does not fit: this and every later argument is on the stack
    }
    if (gaddr(a->mem) & 7) a->mem++;
    uint64_t v = pair64(load_word(a->mem), load_word(a->mem + 1));
    a->mem += 2;
    return v;
}

int gformat(char* buf, uint32_t cap, const char* fmt, AR* a) {
    Out out{buf, cap, 0};
    const char* p = fmt;
    while (*p) {
        const char* q = std::strchr(p, '%');
        if (!q) q = p + std::strlen(p);
        if (q != p) {
            out.put(p, uint32_t(q - p));
            p = q;
            continue;
        }
        p = conversion(out, p + 1, a);
    }
    if (cap) buf[std::min<uint64_t>(out.count, cap - 1)] = 0;
    return int(out.count);
}

// ---- the formatting imports ----

IMPORT_FN(snprintf) {
    tr("snprintf");
    const uint32_t regs[4] = {r0, r1, r2, r3};
    AR a{regs, 4, 3, ptr<const uint32_t>(sp)};
    return ret(uint32_t(gformat(ptr<char>(r0), r1, ptr<const char>(r2), &a)));
}

IMPORT_FN(sprintf) {
    tr("sprintf");
    const uint32_t regs[4] = {r0, r1, r2, r3};
    AR a{regs, 4, 2, ptr<const uint32_t>(sp)};
    return ret(uint32_t(gformat(ptr<char>(r0), SPRINTF_CAP, ptr<const char>(r1), &a)));
}

IMPORT_FN(vsnprintf) {
    tr("vsnprintf");
    AR a{nullptr, 0, 0, ptr<const uint32_t>(r3)};
    return ret(uint32_t(gformat(ptr<char>(r0), r1, ptr<const char>(r2), &a)));
}

IMPORT_FN(vsprintf) {
    tr("vsprintf");
    AR a{nullptr, 0, 0, ptr<const uint32_t>(r2)};
    return ret(uint32_t(gformat(ptr<char>(r0), SPRINTF_CAP, ptr<const char>(r1), &a)));
}

// Formats into a 4096-byte buffer and writes what fits (at most 4095 bytes) with one stream
// write. The result is the full count, or -1 when the stream refused the write.
IMPORT_FN(fprintf) {
    tr("fprintf");
    const uint32_t regs[4] = {r0, r1, r2, r3};
    AR a{regs, 4, 2, ptr<const uint32_t>(sp)};
    char text[FPRINTF_BUF];
    int n = gformat(text, sizeof text, ptr<const char>(r1), &a);
    size_t len = std::min<size_t>(uint32_t(n), FPRINTF_BUF - 1);
    if (len && std::fwrite(text, 1, len, hostfile(r0)) != len) return ret(uint32_t(-1));
    return ret(uint32_t(n));
}
