// UTF-16 text and range utilities of the file layer: lengths and ordering of unit ranges, the
// first unit outside a set, a bounded append into a path buffer, the bounded sink of the file
// layer's formatting engine, erasing ranges of a string object and the lookup of a UTF-16 key
// in an ordered map.
#include <cstring>

#include "guest.h"
#include "protos.h"

namespace {

struct Range {
    u32 begin;
    u32 end;
    u32 cap;
};

// The bounded sink record: buffer, position and capacity in units.
struct UnitSink {
    u32 buffer;
    u32 position;
    u32 capacity;
};

constexpr u32 PATH_UNITS = 1024;

u32 units(u32 b, u32 e) { return (e - b) / 2; }

s32 compare(u32 ab, u32 ae, u32 bb, u32 be) {
    const u32 na = units(ab, ae), nb = units(bb, be);
    const u32 n = na < nb ? na : nb;
    for (u32 i = 0; i < n; i++) {
        const u16 a = ref<u16>(ab + 2 * i), b = ref<u16>(bb + 2 * i);
        if (a != b) return a < b ? -1 : 1;
    }
    return na == nb ? 0 : na < nb ? -1 : 1;
}

void erase(u32 s, u32 first, u32 last) {
    if (first == last) return;
    auto& r = ref<Range>(s);
    std::memmove(ptr<void>(first), ptr<void>(last), ((r.end - last) & ~1u) + 2);
    r.end -= (last - first) & ~1u;
}

u32 text_length(u32 text) {
    u32 p = text;
    while (ref<u16>(p)) p += 2;
    return units(text, p);
}

}  // namespace

// Length in units of a range object {begin, end}; two instances.
GUEST_FN(f_0026e648) { return ret(units(ref<u32>(r0), ref<u32>(r0 + 4))); }
GUEST_FN(f_0026e65c) { return f_0026e648(r0, r1, r2, r3, sp); }

// Three-way comparison of two unit ranges (A begin, A end, B begin, B end); r1 the length of A.
GUEST_FN(f_0026e670) { return ret(u32(compare(r0, r1, r2, r3)), units(r0, r1)); }

// Index of the first unit not in a set (string, set, set size): -1 when every unit is in the set
// or the string is empty, 0 for an empty set.
GUEST_FN(f_00271ba4) {
    const auto& s = ref<Range>(r0);
    const u32 n = units(s.begin, s.end);
    if (n == 0) return ret(u32(-1));
    if (r2 == 0) return ret(0);
    for (u32 i = 0; i < n; i++) {
        const u16 c = ref<u16>(s.begin + 2 * i);
        bool in_set = false;
        for (u32 j = 0; j < r2 && !in_set; j++) in_set = ref<u16>(r1 + 2 * j) == c;
        if (!in_set) return ret(i);
    }
    return ret(u32(-1));
}

// Bounded append into a 1024-unit path buffer (destination text, source text): the length of
// both together, before any cut.
GUEST_FN(f_00271c2c) {
    const u32 d = text_length(r0), s = text_length(r1);
    if (d >= PATH_UNITS) return ret(d + s);  // not a valid destination: nothing is written
    if (d + s < PATH_UNITS) {
        std::memmove(ptr<void>(r0 + 2 * d), ptr<void>(r1), 2 * (s + 1));
    } else {
        std::memmove(ptr<void>(r0 + 2 * d), ptr<void>(r1), 2 * (PATH_UNITS - 1 - d));
        ref<u16>(r0 + 2 * (PATH_UNITS - 1)) = 0;
    }
    return ret(d + s);
}

// Bounded sink (units, count, sink record): copies what fits, never fails, never terminates.
GUEST_FN(f_0026e770) {
    auto& k = ref<UnitSink>(r2);
    const u32 room = k.capacity - k.position;
    const u32 n = r1 > room ? room : r1;
    if (n) std::memcpy(ptr<void>(k.buffer + 2 * k.position), ptr<void>(r0), 2 * n);
    k.position += n;
    return ret(n);
}

// Erase [first, last) of a string object (string, first, last): first. Five instances, one for
// each string type of the file layer.
GUEST_FN(f_00270b84) {
    erase(r0, r1, r2);
    return ret(r1);
}
GUEST_FN(f_00270f30) { return f_00270b84(r0, r1, r2, r3, sp); }
GUEST_FN(f_00270fb8) { return f_00270b84(r0, r1, r2, r3, sp); }
GUEST_FN(f_00271008) { return f_00270b84(r0, r1, r2, r3, sp); }
GUEST_FN(f_00271058) { return f_00270b84(r0, r1, r2, r3, sp); }

// Erase count units at a position (string, position, count), at most up to the end.
GUEST_FN(f_00270f80) {
    const auto& s = ref<Range>(r0);
    const u32 length = units(s.begin, s.end);
    const u32 pos = r1 > length ? length : r1;
    const u32 count = r2 > length - pos ? length - pos : r2;
    const u32 first = s.begin + 2 * pos;
    erase(r0, first, first + 2 * count);
    return ret(r0);
}

// Lookup of a UTF-16 key in an ordered map (result slot, map, key {begin, end}): the node with an
// equal key, or the map's end marker. Two instances.
GUEST_FN(f_002710a8) {
    const u32 end_marker = r1 + 4;
    const u32 kb = ref<u32>(r2), ke = ref<u32>(r2 + 4);
    u32 candidate = 0;
    for (u32 n = ref<u32>(r1 + 12); n;) {
        if (compare(ref<u32>(n + 16), ref<u32>(n + 20), kb, ke) >= 0) {
            candidate = n;
            n = ref<u32>(n + 4);
        } else {
            n = ref<u32>(n);
        }
    }
    const bool found = candidate && compare(kb, ke, ref<u32>(candidate + 16), ref<u32>(candidate + 20)) >= 0;
    ref<u32>(r0) = found ? candidate : end_marker;
    return ret(r0);
}
GUEST_FN(f_00271128) { return f_002710a8(r0, r1, r2, r3, sp); }
