// Normalising a UTF-16 path in place: components of one dot go, components of two dots remove the
// component before them, runs of separators become one, and a leading run of backslashes is
// rewritten with the chosen separator. Two leading backslashes mark a network root that two dots
// never climb over, and two dots never climb above the root of an absolute path.
#include "guest.h"
#include "protos.h"

namespace {

struct Text {
    u32 begin;
    u32 end;
    u32 cap;
};

// The path being rewritten: a read position r, a write position w (never past r), in units.
struct Rewrite {
    u32 begin;
    u32 n;
    u32 r = 0;
    u32 w = 0;
    u16 at(u32 i) const { return ref<u16>(begin + 2 * i); }
    void put(u16 c) { ref<u16>(begin + 2 * w++) = c; }
    void skip_separators() {
        while (r < n && at(r) == u'/') r++;
    }
    bool dot_slash() const { return r + 2 <= n && at(r) == u'.' && at(r + 1) == u'/'; }
    bool dot_dot_slash(u32 i) const {
        return i + 3 <= n && at(i) == u'.' && at(i + 1) == u'.' && at(i + 2) == u'/';
    }
    // Copies one component with its '/', then drops the separators that follow it.
    void copy_component() {
        while (r < n) {
            const u16 c = at(r++);
            put(c);
            if (c == u'/') break;
        }
        skip_separators();
    }
};

}  // namespace

// Normalise in place (string object, separator choice: 1 '/', 0 '\'): the object.
GUEST_FN(f_00270bd4) {
    auto& s = ref<Text>(r0);
    Rewrite p{s.begin, (s.end - s.begin) / 2};
    if (p.n == 0) return ret(r0);
    const u16 separator = r1 ? u'/' : u'\\';
    const bool network_root = p.n >= 2 && p.at(0) == u'\\' && p.at(1) == u'\\';
    while (p.r < p.n && p.at(p.r) == u'\\') {
        ref<u16>(p.begin + 2 * p.r) = separator;
        p.r++;
    }
    p.w = p.r;
    while (p.r < p.n) {
        if (p.dot_slash()) {
            p.r += 2;
            p.skip_separators();
            continue;
        }
        if (p.dot_dot_slash(p.r) && p.w > 0) {
            const u32 last = (lo32(f_0026dc24(p.begin, p.begin + 2 * p.w, 0, 0, sp)) - p.begin) / 2;
            const bool stays = network_root && last == 0;
            const bool previous_climbs = p.w - last >= 3 && p.dot_dot_slash(last);
            // Two dots right after the root of an absolute path stay at the root: the path
            // never becomes relative.
            if (!network_root && last == 0 && p.at(0) == u'/') {
                p.r += 3;
                p.skip_separators();
                continue;
            }
            if (!stays && !previous_climbs) {
                p.w = last;
                p.r += 3;
                p.skip_separators();
                continue;
            }
        }
        p.copy_component();
    }
    s.end = s.begin + 2 * p.w;
    ref<u16>(s.end) = 0;
    return ret(r0);
}

// Normalise in place with '/' separators (string object).
GUEST_FN(f_00270ed4) { return f_00270bd4(r0, 1, 0, 0, sp); }
