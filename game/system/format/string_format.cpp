// printf-style formatting straight into string objects: WString through the UTF-16 engine,
// HeapInlineByteString through the 8-bit engine, and the file layer's InlineWString through its
// own engine. A string is first formatted into the room it has and grows only when the engine
// reports that the text did not fit; the shared empty buffers are never written.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/text/string_types.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(tbl_inline_format_sink, f_0026e770);

namespace {

// Engines that cannot tell the size they need are retried with doubling sizes up to this many
// units (one limit per family).
constexpr u32 WIDE_RETRY_LIMIT = 0x100000;
constexpr u32 BYTE_RETRY_LIMIT = 0x100000;

constexpr u32 INLINE_FORMAT_UNITS = 256;
constexpr char kFormatTag[] = "FormatBuffer";

struct Words {
    u32 begin;
    u32 end;
    u32 cap;
};

// One family: the unit size, its shared empty buffer, its engine and its zero-filling growth.
struct Family {
    u32 unit;
    u32 empty;
    u32 retry_limit;
    fn_t engine;       // (buffer, capacity in units, format, argument list)
    fn_t append_zero;  // (string, n)
};

u32 length_of(const Words& w, const Family& f) { return (w.end - w.begin) / f.unit; }

// Cuts the string to m units or grows it to m units with zeros; false when it could not grow.
bool resize(u32 s, u32 m, const Family& f, u32 sp) {
    Words& w = ref<Words>(s);
    const u32 len = length_of(w, f);
    if (m < len) {
        w.end = w.begin + m * f.unit;
        std::memset(ptr<void>(w.end), 0, f.unit);
    } else if (m > len) {
        f.append_zero(s, m - len, 0, 0, sp);
    }
    return length_of(w, f) == m;
}

s32 engine(const Family& f, u32 at, u32 room, u32 format, u32 va, u32 sp) {
    return s32(lo32(f.engine(at, room, format, va, sp)));
}

void append_formatted(u32 s, u32 format, u32 va, const Family& f, u32 sp) {
    Words& w = ref<Words>(s);
    const u32 prev = length_of(w, f);
    const u32 free_units = (w.cap - w.end) / f.unit;
    const u32 room = w.begin == f.empty ? 0 : free_units;
    s32 r = engine(f, w.end, room, format, va, sp);
    if (r >= s32(free_units)) {
        if (!resize(s, prev + u32(r), f, sp)) {
            resize(s, prev, f, sp);  // no room to be had: the text stays as it was
            return;
        }
        r = engine(f, w.begin + prev * f.unit, u32(r) + 1, format, va, sp);
    } else if (r < 0) {
        u32 n = 2 * length_of(w, f) > 7 ? 2 * length_of(w, f) : 7;
        while (r < 0 && n <= f.retry_limit) {
            if (!resize(s, n, f, sp)) break;
            u32 c = n + 1 - prev;
            r = engine(f, w.begin + prev * f.unit, c, format, va, sp);
            if (r == s32(c)) {
                if (!resize(s, n + 1, f, sp)) break;
                n++;
                r = engine(f, w.begin + prev * f.unit, c + 1, format, va, sp);
            }
            n *= 2;
        }
    }
    if (r >= 0 && prev + u32(r) <= (w.cap - w.begin) / f.unit - 1) {
        w.end = w.begin + (prev + u32(r)) * f.unit;
    } else {
        w.end = w.begin + prev * f.unit;
        if (w.begin != f.empty) std::memset(ptr<void>(w.end), 0, f.unit);
    }
}

Family wide_family() { return {2, wstring_empty_addr(), WIDE_RETRY_LIMIT, f_002316e0, f_0009dfc8}; }
Family byte_family() { return {1, gaddr(g_empty_bytes), BYTE_RETRY_LIMIT, f_002316e4, f_00282f04}; }

// The argument list of a variadic entry whose arguments start in r2: r2 and r3 stored just below
// the caller's stack words.
u32 variadic_list(u32 r2, u32 r3, u32 sp) {
    const u32 va = sp - 8;
    ref<u32>(va) = r2;
    ref<u32>(va + 4) = r3;
    return va;
}
u32 below(u32 va) { return (va - 8) & ~7u; }

}  // namespace

// WString: append n zero units (string, n).
GUEST_FN(f_0009dfc8) {
    WString& w = ref<WString>(r0);
    const u32 len = wstring_length(w);
    if (len + r1 > wstring_capacity(w)) {
        const u32 cap = wstring_capacity(w);
        const u32 step = cap > 8 ? 2 * cap : 8;
        f_0004bb00(r0, step > len + r1 ? step : len + r1, 0, 0, sp);
        if (len + r1 > wstring_capacity(w)) return ret(r0);
    }
    if (r1 > 0) {
        std::memset(ptr<void>(w.end + 2), 0, 2 * (r1 - 1));
        ref<u16>(w.end) = 0;
        w.end += 2 * r1;
        ref<u16>(w.end) = 0;
    }
    return ret(r0);
}

// WString: append formatted text (string, UTF-16 format, argument list).
GUEST_FN(f_0009e0e8) {
    append_formatted(r0, r1, r2, wide_family(), sp);
    return ret(r0);
}

// WString: sprintf (string, UTF-16 format, arguments from r2): the old text is discarded.
GUEST_FN(f_0009e314) {
    WString& w = ref<WString>(r0);
    w.end = w.begin;
    const u32 va = variadic_list(r2, r3, sp);
    return f_0009e0e8(r0, r1, va, 0, below(va));
}

// HeapInlineByteString: append formatted text (string, 8-bit format, argument list).
GUEST_FN(f_00283028) {
    append_formatted(r0, r1, r2, byte_family(), sp);
    return ret(r0);
}

// HeapInlineByteString: sprintf (string, 8-bit format, arguments from r2).
GUEST_FN(f_00283264) {
    Words& w = ref<Words>(r0);
    w.end = w.begin;
    const u32 va = variadic_list(r2, r3, sp);
    return f_00283028(r0, r1, va, 0, below(va));
}

// Format into a new 536-byte InlineWString (result, UTF-16 format, arguments from r2): at most
// 255 units are kept; an empty string when no buffer could be had.
GUEST_FN(f_0027b38c) {
    const u32 va = variadic_list(r2, r3, sp);
    const u32 inner = below(va);
    const u32 allocator = lo32(f_0027e560(0, 0, 0, 0, inner));
    const u32 buffer =
        lo32(vcall(allocator, ALLOC_SLOT_ALLOCATE, 2 * INLINE_FORMAT_UNITS, gaddr(kFormatTag), 0, inner));
    if (!buffer) return f_0027541c(r0, 0, 0, 0, inner);
    struct {
        u32 buffer, position, capacity;
    } sink{buffer, 0, INLINE_FORMAT_UNITS};
    const s32 h = s32(lo32(f_0026f658(tbl_inline_format_sink[0], gaddr(&sink), r1, va, inner)));
    const u32 at = h < 0 ? 0 : u32(h) <= INLINE_FORMAT_UNITS - 1 ? u32(h) : INLINE_FORMAT_UNITS - 1;
    ref<u16>(buffer + 2 * at) = 0;
    f_00276694(r0, buffer, 0, 0, inner);
    vcall(allocator, ALLOC_SLOT_FREE, buffer, 2 * INLINE_FORMAT_UNITS, 0, inner);
    return ret(r0);
}
