// Shell-style wildcard matching of UTF-16 names: '?', '*', bracket sets and backslash escapes,
// with a choice of separator, case folding and the leading-period, leading-directory and
// prefix-directory modes of the directory readers and file searches.
#include "game/system/text/sys_strings.h"
#include "protos.h"

namespace {

constexpr u32 SEPARATOR_AWARE = 0x01;
constexpr u32 NO_ESCAPES = 0x02;
constexpr u32 LEADING_PERIOD = 0x04;
constexpr u32 LEADING_DIR = 0x08;
constexpr u32 PREFIX_DIRS = 0x10;
constexpr u32 CASE_FOLD = 0x20;
constexpr u32 BACKSLASH_SEPARATOR = 0x40;

struct Rules {
    u32 flags;
    u16 sep;
    bool escapes;
    u32 fold(u32 c) const { return (flags & CASE_FOLD) ? sysstr::lower_unit(c) : c; }
    bool has(u32 bit) const { return (flags & bit) != 0; }
};

u16 at(u32 p) { return ref<u16>(p); }

// A '.' the period rule protects: at the name's start, or after a separator in separator mode.
bool protected_period(const Rules& r, u32 name_start, u32 s) {
    if (!r.has(LEADING_PERIOD) || at(s) != u'.') return false;
    if (s == name_start) return true;
    return r.has(SEPARATOR_AWARE) && at(s - 2) == r.sep;
}

// Reads a bracket set whose first item is at p against unit s; answers the position after ']'
// and whether the set matched, or 0 when the set is unterminated.
u32 bracket(const Rules& r, u32 p, u32 s, bool& matched) {
    bool negate = false;
    if (at(p) == u'!' || at(p) == u'^') {
        negate = true;
        p += 2;
    }
    const u32 folded = r.fold(s);
    bool hit = false;
    while (at(p) != u']') {
        u32 c = at(p);
        p += 2;
        if (r.escapes && c == u'\\') {
            c = at(p);
            p += 2;
        }
        if (c == 0) return 0;
        c = r.fold(c);
        if (at(p) == u'-' && at(p + 2) != 0 && at(p + 2) != u']') {
            u32 c2 = at(p + 2);
            p += 4;
            if (r.escapes && c2 == u'\\') {
                c2 = at(p);
                p += 2;
            }
            if (c2 == 0) return 0;
            c2 = r.fold(c2);
            if (c <= folded && folded <= c2) hit = true;
        } else if (c == folded) {
            hit = true;
        }
    }
    matched = hit != negate;
    return p + 2;
}

u32 match(const Rules& r, u32 p, u32 s, u32 name_start) {
    for (;;) {
        const u32 c = at(p);
        p += 2;
        switch (c) {
            case 0:
                if (r.has(LEADING_DIR) && at(s) == r.sep) return 1;
                return at(s) == 0;
            case u'?':
                if (at(s) == 0) return 0;
                if (at(s) == r.sep && r.has(SEPARATOR_AWARE)) return 0;
                if (protected_period(r, name_start, s)) return 0;
                s += 2;
                continue;
            case u'*': {
                while (at(p) == u'*') p += 2;
                const u32 next = at(p);
                if (protected_period(r, name_start, s)) return 0;
                if (next == 0) {
                    if (!r.has(SEPARATOR_AWARE) || r.has(LEADING_DIR)) return 1;
                    for (u32 q = s; at(q); q += 2)
                        if (at(q) == r.sep) return 0;
                    return 1;
                }
                if (next == r.sep && r.has(SEPARATOR_AWARE)) {
                    while (at(s) && at(s) != r.sep) s += 2;
                    if (at(s) == 0) return 0;
                    continue;
                }
                Rules inner = r;
                inner.flags &= ~LEADING_PERIOD;
                for (; at(s); s += 2) {
                    if (match(inner, p, s, name_start)) return 1;
                    if (at(s) == r.sep && r.has(SEPARATOR_AWARE)) return 0;
                }
                return 0;
            }
            case u'[': {
                if (at(s) == 0) return 0;
                if (at(s) == r.sep && r.has(SEPARATOR_AWARE)) return 0;
                bool matched = false;
                p = bracket(r, p, at(s), matched);
                if (!p || !matched) return 0;
                s += 2;
                continue;
            }
            default: {
                u32 literal = c;
                if (r.escapes && c == u'\\' && at(p) != 0) {
                    literal = at(p);
                    p += 2;
                }
                const u32 unit = at(s);
                if (literal == unit || r.fold(literal) == r.fold(unit)) {
                    s += 2;
                    continue;
                }
                if (!r.has(PREFIX_DIRS) || unit != 0) return 0;
                if (literal == r.sep && s != name_start) return 1;
                if (s == name_start + 2) return at(name_start) == r.sep;
                return 0;
            }
        }
    }
}

}  // namespace

// Wildcard match (pattern, name, flags): 1 when the NUL-terminated name matches the pattern.
GUEST_FN(f_0026d748) {
    Rules r;
    r.flags = r2;
    r.sep = (r2 & BACKSLASH_SEPARATOR) ? u'\\' : u'/';
    r.escapes = !(r2 & NO_ESCAPES) && r.sep == u'/';
    return ret(match(r, r0, r1, r1));
}
