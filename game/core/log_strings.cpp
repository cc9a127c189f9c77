// Byte strings with inline storage used for the names and lines of log outputs, filters and
// formatters: append and assign, growing onto global new once the inline storage is too small.
// All instances share one layout (the inline storage's address is kept in the string).
#include <cstring>

#include "game/core/log_types.h"
#include "protos.h"

namespace {
InlineBytes<16>& S(u32 s) { return ref<InlineBytes<16>>(s); }
u32 length(u32 s) { return S(s).end - S(s).begin; }
u32 capacity(u32 s) { return S(s).cap_end - S(s).begin - 1; }

// Makes room for `needed` characters: at least twice the old capacity (8 below 8). False when
// the allocation fails; the string is then unchanged.
bool reserve(u32 s, u32 needed, u32 sp) {
    u32 cap = capacity(s);
    if (needed <= cap) return true;
    u32 grown = cap < 8 ? 8 : 2 * cap;
    if (grown < needed) grown = needed;
    StackArgs place(sp, {0, 0});
    u32 fresh = lo32(f_0027e7c4(grown + 1, 0, 0, 0, place.sp));
    if (!fresh) return false;
    InlineBytes<16>& b = S(s);
    u32 len = length(s);
    std::memcpy(ptr<char>(fresh), ptr<char>(b.begin), len + 1);
    if (b.begin != b.inline_addr) f_0027e644(b.begin, 0, 0, 0, sp);
    b.begin = fresh;
    b.end = fresh + len;
    b.cap_end = fresh + grown + 1;
    return true;
}

u64 append(u32 s, u32 first, u32 last, u32 sp) {
    u32 n = last - first;
    if (n == 0) return ret(s);
    // The range may lie in the string's own storage, which a reserve can free.
    if (first >= S(s).begin && first < S(s).cap_end) {
        u32 offset = first - S(s).begin;
        if (!reserve(s, length(s) + n, sp)) return ret(s);
        first = S(s).begin + offset;
    } else if (!reserve(s, length(s) + n, sp)) {
        return ret(s);
    }
    InlineBytes<16>& b = S(s);
    std::memmove(ptr<char>(b.end), ptr<char>(first), n);
    b.end += n;
    ref<char>(b.end) = 0;
    return ret(s);
}

u64 assign(u32 s, u32 first, u32 last, u32 sp) {
    u32 n = last - first;
    InlineBytes<16>& b = S(s);
    if (n <= capacity(s)) {
        std::memmove(ptr<char>(b.begin), ptr<char>(first), n);
        b.end = b.begin + n;
        ref<char>(b.end) = 0;
        return ret(s);
    }
    b.end = b.begin;
    ref<char>(b.end) = 0;
    return append(s, first, last, sp);
}

u32 text_end(u32 text) { return text ? text + u32(std::strlen(ptr<char>(text))) : 0; }
}  // namespace

// Append a range (string, begin, end); one instance per inline size.
GUEST_FN(f_00296890) { return append(r0, r1, r2, sp); }
GUEST_FN(f_00296a08) { return append(r0, r1, r2, sp); }
GUEST_FN(f_00297a10) { return append(r0, r1, r2, sp); }

// Assign a zero-terminated text (string, text).
GUEST_FN(f_002969b8) { return assign(r0, r1, text_end(r1), sp); }
GUEST_FN(f_00296cac) { return assign(r0, r1, text_end(r1), sp); }
GUEST_FN(f_00297bc0) { return assign(r0, r1, text_end(r1), sp); }

// Assign a range (string, begin, end).
GUEST_FN(f_00297b38) { return assign(r0, r1, r2, sp); }

// Append printf-style text (string, format, three 32-bit arguments: r2, r3, first stack word).
GUEST_FN(f_002999b4) {
    StackArgs va(sp, {r2, r3, stack_arg(sp, 0)});
    const u32 callee_sp = va.sp - 8;
    s32 n = s32(lo32(f_002912d8(0, 0, r1, va.sp, callee_sp)));
    if (n <= 0 || !reserve(r0, length(r0) + u32(n), callee_sp)) return ret(r0);
    InlineBytes<16>& b = S(r0);
    f_002912d8(b.end, u32(n) + 1, r1, va.sp, callee_sp);
    b.end += u32(n);
    ref<char>(b.end) = 0;
    return ret(r0);
}
