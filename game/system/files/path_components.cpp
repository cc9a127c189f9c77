// Finding the pieces of a UTF-16 path without copying it: the start of the last component, the
// next component, component steps, the root part, the file name, the extension and the end of
// the first two components; and the path of a node in a chain of named nodes. A NUL inside a range
// ends a component like a '/' does; a leading pair of backslashes starts a network-style root.
#include <cstring>
#include <vector>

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

// Start of the last component of 8-bit text (begin, end or 0 for the NUL).
GUEST_FN(f_0026dd34) {
    const u32 begin = r0;
    u32 end = r1;
    if (!end)
        for (end = begin; ref<u8>(end); end++) {
        }
    if (end <= begin) return ret(end);
    u32 p = end;
    if (ref<u8>(p - 1) == '/') p--;
    while (p > begin && ref<u8>(p - 1) != '/' && ref<u8>(p - 1) != 0) p--;
    if (p == begin + 2 && ref<u8>(begin) == '/' && ref<u8>(begin + 1) == '/') return ret(begin);
    return ret(p);
}

// Component steps (begin, end or 0, signed count): count components forward, or back when the
// count is negative; the walk stops early at either end.
GUEST_FN(f_00272250) {
    const u32 begin = r0, end = r1 ? r1 : text_end(r0);
    const s32 n = s32(r2);
    if (n == 0) return ret(begin);
    if (end <= begin) return ret(n > 0 ? begin : end);
    u32 p;
    if (n > 0) {
        p = begin;
        for (s32 i = 0; i < n && p < end; i++) p = lo32(f_00272174(p, end, 0, 0, sp));
    } else {
        p = end;
        for (s32 i = 0; i > n && p > begin; i--) p = lo32(f_0026dc24(begin, p, 0, 0, sp));
    }
    return ret(p);
}

// End of the root part (begin, end or 0): past the host of a network root, else begin. A first
// component holding a NUL gives two units (never past the end).
GUEST_FN(f_0027232c) {
    const u32 begin = r0, end = r1 ? r1 : text_end(r0);
    bool nul_first = at(begin) == 0;
    for (u32 p = begin; p < end && at(p) != u'/'; p += 2)
        if (at(p) == 0) nul_first = true;
    if (nul_first) return ret(begin + 4 < end ? begin + 4 : end);
    if (network_root(begin, end)) return f_00272250(begin, end, 1, 0, sp);
    return ret(begin);
}

// Start of the file name (begin, end or 0): in r0 and r1. A path ending in '/' and a bare network
// host have an empty file name at the end.
GUEST_FN(f_002723d0) {
    const u32 begin = r0, end = r1 ? r1 : text_end(r0);
    if (end > begin && at(end - 2) == u'/') return ret(end, end);
    u32 p = end;
    while (p > begin && at(p - 2) != u'/' && at(p - 2) != 0) p -= 2;
    if (p == begin + 4 && end >= begin + 4 && at(begin) == u'\\' && at(begin + 2) == u'\\')
        return ret(end, end);
    return ret(p, p);
}

// ---- paths from chains of watched entries ----

namespace {
// The words of a chain node that the path building reads.
constexpr u32 NODE_NAME = 4;        // address of the NUL-terminated UTF-16 name
constexpr u32 NODE_DIRECTORY = 92;  // directory flag byte
constexpr u32 NODE_PARENT = 104;    // parent node, 0 at the root
constexpr u32 PATH_BUFFER_UNITS = 1024;
}  // namespace

// Path of a node (last node of a chain, buffer of 1,024 units): the names from the root down,
// joined by single '/', with a '/' after a directory's name. 1 when the whole path fitted; a
// path that does not fit is cut at 1,023 units and answers 0.
GUEST_FN(f_00271cd4) {
    std::vector<u32> chain;
    for (u32 node = r0; node; node = ref<u32>(node + NODE_PARENT)) chain.push_back(node);
    const u32 buffer = r1;
    u32 w = 0;
    bool whole = true;
    ref<u16>(buffer) = 0;
    for (size_t i = chain.size(); i-- > 0;) {
        const u32 node = chain[i];
        const u32 name = ref<u32>(node + NODE_NAME);
        const u32 length = name ? (text_end(name) - name) / 2 : 0;
        const u32 room = PATH_BUFFER_UNITS - 1 - w;
        const u32 n = length < room ? length : room;
        if (n) std::memmove(ptr<void>(buffer + 2 * w), ptr<void>(name), 2 * n);
        w += n;
        ref<u16>(buffer + 2 * w) = 0;
        if (n < length) {
            whole = false;
            break;
        }
        if (i == 0 && !ref<u8>(node + NODE_DIRECTORY)) break;
        if (w > 0 && ref<u16>(buffer + 2 * (w - 1)) == u'/') continue;
        if (w + 2 > PATH_BUFFER_UNITS) {
            whole = false;
            break;
        }
        ref<u16>(buffer + 2 * w++) = u'/';
        ref<u16>(buffer + 2 * w) = 0;
    }
    return ret(whole ? 1 : 0);
}
