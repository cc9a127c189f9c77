// Finding the pieces of a UTF-16 path without copying it: the start of the last component, the
// next component, the extension and the end of the first two components. A NUL inside a range
// ends a component like a '/' does; a leading pair of backslashes starts a network-style root.
#include "guest.h"
#include "protos.h"

namespace {

u16 at(u32 p) { return ref<u16>(p); }

u32 text_end(u32 begin) {
    u32 p = begin;
    while (at(p)) p += 2;
    return p;
}

bool network_root(u32 begin, u32 end) {
    return end - begin >= 4 && at(begin) == u'\\' && at(begin + 2) == u'\\';
}

// The position after the component that starts at p (its '/' consumed), or the end.
u32 after_component(u32 p, u32 end) {
    while (p < end) {
        const u16 c = at(p);
        if (c == u'/') return p + 2;
        if (c == 0) return (p + 2 < end && at(p + 2) == u'/') ? p + 4 : p + 2;
        p += 2;
    }
    return end;
}

}  // namespace

// Start of the last component (begin, end or 0 for the NUL); one trailing '/' belongs to it.
GUEST_FN(f_0026dc24) {
    const u32 begin = r0, end = r1 ? r1 : text_end(r0);
    if (end <= begin) return ret(end);
    u32 p = end;
    if (at(p - 2) == u'/') p -= 2;
    while (p > begin && at(p - 2) != u'/' && at(p - 2) != 0) p -= 2;
    if (p == begin + 4 && at(begin) == u'/' && at(begin + 2) == u'/') return ret(begin);
    return ret(p);
}

// Next component (begin, end or 0): the position after the first component and its separator
// (r0) and the end (r1).
GUEST_FN(f_00272174) {
    const u32 begin = r0, end = r1 ? r1 : text_end(r0);
    u32 p = network_root(begin, end) ? begin + 4 : begin;
    if (p < end) p = after_component(p, end);
    return ret(p, end);
}

// Start of the extension (begin, end or 0): the position of its '.', or the end when the last
// component has none.
GUEST_FN(f_002724a0) {
    const u32 begin = r0, end = r1 ? r1 : text_end(r0);
    if (end > begin && at(end - 2) == u'/') return ret(end);
    const u32 limit = network_root(begin, end) ? lo32(f_00272174(begin, end, 0, 0, sp)) : begin;
    for (u32 p = end; p > limit;) {
        p -= 2;
        const u16 c = at(p);
        if (c == u'/' || c == 0) return ret(end);
        if (c == u'.') return ret(p);
    }
    return ret(end);
}

// After the first two components (NUL-terminated path): the '/' that ends the second one; the
// end of the text when the path has fewer than two. For /sdcard/a/b this is the '/' before a/b.
GUEST_FN(f_00271ed4) {
    const u32 begin = r0, end = text_end(r0);
    if (begin == end) return ret(begin);
    u32 p = begin, second_separator = 0;
    int taken = 0;
    for (int k = 0; k < 2; k++) {
        if (network_root(p, end)) p += 4;
        if (p >= end) break;
        const u32 next = after_component(p, end);
        const bool separated = next - 2 >= p && at(next - 2) == u'/';
        if (k == 1) second_separator = separated ? next - 2 : 0;
        p = next;
        taken++;
    }
    if (taken == 2 && p > begin) return ret(second_separator ? second_separator : p);
    return ret(p);
}
