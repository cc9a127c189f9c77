// The rest of the WString operations: construction from text and copies, insert and replace,
// reserve, equality, ordering and searches, and the concatenations that build a new string.
// Buffers come from the string's ContainerAllocator; a failed allocation leaves the string as it
// was.
#include "game/system/text/wstring.h"

#include <string>

#include "game/system/text/wstring_view.h"

#include <cstring>

#include "protos.h"

namespace {

u32 alloc_of(u32 s) { return s + offsetof(WString, alloc); }

u32 units_between(u32 b, u32 e) { return (e - b) / 2; }

void copy_units(u32 dst, u32 src, u32 units) {
    if (units) std::memmove(ptr<void>(dst), ptr<void>(src), 2 * units);
}

u32 text_end(u32 text) {
    while (ref<u16>(text)) text += 2;
    return text;
}

u32 allocate_units(u32 s, u32 units, u32 sp) { return lo32(f_00348298(alloc_of(s), 2 * units, 0, 0, sp)); }

void release_owned(u32 s, u32 sp) {
    const WString& w = ref<WString>(s);
    if (wstring_owns(w)) f_00348290(alloc_of(s), w.begin, (w.cap_end - w.begin) & ~1u, 0, sp);
}

// Room for max(growth step, required) characters and the terminator.
u32 grown_units(const WString& w, u32 required) {
    const u32 cap = wstring_capacity(w);
    const u32 step = cap > 8 ? 2 * cap : 8;
    return (step > required ? step : required) + 1;
}

// Rebuilds the string in a new buffer of `units` units: [begin, first), the source,
// [last, end) and a terminator. Answers false (string unchanged) when the allocation fails.
bool rebuild(u32 s, u32 units, u32 first, u32 last, u32 src, u32 n, u32 sp) {
    WString& w = ref<WString>(s);
    const u32 buf = allocate_units(s, units, sp);
    if (!buf) return false;
    const u32 before = units_between(w.begin, first), after = units_between(last, w.end);
    copy_units(buf, w.begin, before);
    copy_units(buf + 2 * before, src, n);
    copy_units(buf + 2 * (before + n), last, after);
    const u32 len = before + n + after;
    ref<u16>(buf + 2 * len) = 0;
    release_owned(s, sp);
    w.begin = buf;
    w.end = buf + 2 * len;
    w.cap_end = buf + 2 * units;
    return true;
}

// The first match of [pb, pe) in [hb, he), or he.
u32 search(u32 hb, u32 he, u32 pb, u32 pe) {
    const u32 n = units_between(pb, pe);
    if (n == 0) return hb;
    const u16 first = ref<u16>(pb);
    for (u32 h = hb; h != he; h += 2) {
        if (ref<u16>(h) != first) continue;
        u32 i = 1;
        for (; i < n; i++) {
            if (h + 2 * i == he) return he;  // a partial match ran into the end
            if (ref<u16>(h + 2 * i) != ref<u16>(pb + 2 * i)) break;
        }
        if (i == n) return h;
    }
    return he;
}

// Result = the two parts in order, allocator copied from `alloc_from`.
u32 concatenate(u32 result, u32 alloc_from, u32 b1, u32 e1, u32 b2, u32 e2, u32 sp) {
    WString& r = ref<WString>(result);
    r.begin = r.end = r.cap_end = 0;
    r.alloc[0] = ref<WString>(alloc_from).alloc[0];
    r.alloc[1] = ref<WString>(alloc_from).alloc[1];
    const u32 total = units_between(b1, e1) + units_between(b2, e2);
    u32 buf = total ? allocate_units(result, total + 1, sp) : 0;
    if (!buf) {
        r.begin = r.end = wstring_empty_addr();
        r.cap_end = r.begin + 2;
        g_wstring_empty[0] = 0;
        return result;
    }
    ref<u16>(buf) = 0;
    r.begin = r.end = buf;
    r.cap_end = buf + 2 * (total + 1);
    f_00046f84(result, b1, e1, 0, sp);
    f_00046f84(result, b2, e2, 0, sp);
    return result;
}

}  // namespace

// Constructor from terminated text (string, text, address of a ContainerAllocator).
GUEST_FN(f_000476f0) {
    WString& w = ref<WString>(r0);
    w.begin = w.end = w.cap_end = 0;
    w.alloc[0] = ref<u32>(r2);
    w.alloc[1] = ref<u32>(r2 + 4);
    f_0003dbb0(r0, r1, text_end(r1), 0, sp);
    return ret(r0);
}

// Copy constructor (new string, source string).
GUEST_FN(f_0006077c) {
    WString& w = ref<WString>(r0);
    const WString& src = ref<WString>(r1);
    w.alloc[0] = src.alloc[0];
    w.alloc[1] = src.alloc[1];
    f_0003dbb0(r0, src.begin, src.end, 0, sp);
    return ret(r0);
}

// Insert a range before a position (string, position, range begin, range end).
GUEST_FN(f_00047dcc) {
    WString& w = ref<WString>(r0);
    const u32 pos = r1, src = r2, n = units_between(r2, r3);
    if (n == 0) return 0;
    const bool sufficient = units_between(w.end, w.cap_end) > n;
    const bool from_string = r3 >= w.begin && r2 <= w.end;
    if (sufficient && !from_string) {
        const u32 after = units_between(pos, w.end);
        if (n <= after) {
            copy_units(w.end - 2 * (n - 1) + 2 * n, w.end - 2 * (n - 1), n);
            w.end += 2 * n;
            copy_units(pos + 2 * n, pos, after - n + 1);
            copy_units(pos, src, n);
        } else {
            const u32 old_end = w.end;
            copy_units(old_end + 2, src + 2 * (after + 1), n - after - 1);
            w.end += 2 * (n - after);
            copy_units(w.end, pos, after + 1);
            w.end += 2 * after;
            copy_units(pos, src, after + 1);
        }
        return 0;
    }
    const u32 len = wstring_length(w);
    const u32 units = sufficient ? len + n + 1 : grown_units(w, len + n);
    rebuild(r0, units, pos, pos, src, n, sp);
    return 0;
}

// Replace [first, last) by a source range (string, first, last, source begin; stack: source end).
GUEST_FN(f_0004834c) {
    WString& w = ref<WString>(r0);
    const u32 first = r1, last = r2, src = r3, src_end = stack_arg(sp, 0);
    const u32 len1 = units_between(first, last), len2 = units_between(src, src_end);
    const bool apart = src > last || src_end <= first;
    if (len1 >= len2) {
        copy_units(first, src, len2);  // an overlapping move is safe with memmove
        f_00046a00(r0, first + 2 * len2, last, 0, sp);
    } else if (apart) {
        copy_units(first, src, len1);
        f_00047dcc(r0, last, src + 2 * len1, src_end, sp);
    } else {
        const u32 required = wstring_length(w) - len1 + len2;
        rebuild(r0, grown_units(w, required), first, last, src, len2, sp);
    }
    return ret(r0);
}

// Reserve (string, wanted capacity): set capacity to max(n, length) when that is more.
GUEST_FN(f_0004bb00) {
    const WString& w = ref<WString>(r0);
    const u32 len = wstring_length(w);
    const u32 target = r1 > len ? r1 : len;
    if (target > wstring_capacity(w)) f_0004b9ec(r0, target, 0, 0, sp);
    return ret(r0);
}

// Equality of two strings: 1 when the lengths and the units match.
GUEST_FN(f_000522cc) {
    const WString& a = ref<WString>(r0);
    const WString& b = ref<WString>(r1);
    const u32 n = a.end - a.begin;
    if (n != b.end - b.begin) return ret(0);
    // Two empty strings are equal; an empty string may have no storage to compare.
    if (n == 0) return ret(1);
    return ret(std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), n) == 0 ? 1 : 0);
}

// Lexicographic comparison of two unit ranges (begin 1, end 1, begin 2, end 2): -1, 0 or 1.
GUEST_FN(f_0004c248) {
    const u32 n1 = units_between(r0, r1), n2 = units_between(r2, r3);
    const u32 n = n1 < n2 ? n1 : n2;
    for (u32 i = 0; i < n; i++) {
        const u16 a = ref<u16>(r0 + 2 * i), b = ref<u16>(r2 + 2 * i);
        if (a != b) return ret(a < b ? u32(-1) : 1);
    }
    if (n1 == n2) return ret(0);
    return ret(n1 < n2 ? u32(-1) : 1);
}

// Substring search (haystack begin, end, pattern begin, end): the first match or the haystack
// end; r1 the haystack end.
GUEST_FN(f_00042e54) { return ret(search(r0, r1, r2, r3), r1); }

// Find a unit sequence (string, pattern, pattern length): its index, or -1.
GUEST_FN(f_00043ce0) {
    const WString& w = ref<WString>(r0);
    if (r2 > wstring_length(w)) return ret(u32(-1));
    const u32 at = search(w.begin, w.end, r1, r1 + 2 * r2);
    if (r2 == 0) return ret(0);
    return ret(at == w.end ? u32(-1) : units_between(w.begin, at));
}

// Result = string followed by terminated text (result, string, text).
GUEST_FN(f_0005ca3c) {
    const WString& s = ref<WString>(r1);
    return ret(concatenate(r0, r1, s.begin, s.end, r2, text_end(r2), sp));
}

// Result = a followed by b (result, a, b).
GUEST_FN(f_0005cb1c) {
    const WString& a = ref<WString>(r1);
    const WString& b = ref<WString>(r2);
    return ret(concatenate(r0, r1, a.begin, a.end, b.begin, b.end, sp));
}

// Result = terminated text followed by string (result, text, string).
GUEST_FN(f_0005cbd8) {
    const WString& s = ref<WString>(r2);
    return ret(concatenate(r0, r2, r1, text_end(r1), s.begin, s.end, sp));
}

WString wstring_view_of(const char16_t* literal, u32 sp) {
    WString s{};
    s.begin = gaddr(literal);
    s.end = s.begin + 2 * u32(std::char_traits<char16_t>::length(literal));
    s.cap_end = s.end + 2;
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    return s;
}
