// Text at the file layer's boundary: the UTF-16 / UTF-8 converters that write into a caller's
// fixed buffer (measuring with a null one), and the InlineByteString operations that hold a
// file's UTF-8 path.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/text/string_types.h"
#include "protos.h"

namespace {

// UTF-8 decoding tables, indexed by the sequence length. Sequences of four bytes (characters
// outside the basic plane, which have no single UTF-16 unit) fall outside every bound and end the
// conversion.
constexpr u32 kOffsets[5] = {0, 0, 0x3080, 0xE2080, 0x3C82080};
constexpr u32 kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
constexpr u32 kBound[5] = {0, 0x80, 0x800, 0x10000, 0x10000};

// Sequence length of a byte of 0x80 or more taken as a lead byte; 0 when it cannot lead.
u32 lead_length(u8 c) {
    if (c < 0xC0) return 0;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF8) return 4;
    return 0;
}

u32 length_of(const InlineByteStringHead& s) { return s.end - s.begin; }
u32 capacity_of(const InlineByteStringHead& s) { return s.cap - s.begin - 1; }
bool owns_buffer(const InlineByteStringHead& s) {
    return s.begin && s.cap - s.begin >= 2 && s.begin != s.inline_ptr;
}

}  // namespace

// UTF-16 to UTF-8 (destination or 0, capacity in bytes, UTF-16 source, length in units or -1):
// the bytes the whole input needs. Output stops at the first character that does not fit and is
// always terminated.
GUEST_FN(f_0026d4e4) {
    u32 n = 0, out = r0;
    for (u32 i = 0; i < r3; i++) {
        const u16 c = ref<u16>(r2 + 2 * i);
        if (c == 0) break;
        u8 bytes[3];
        u32 len;
        if (c <= 0x7F) {
            bytes[0] = u8(c);
            len = 1;
        } else if (c <= 0x7FF) {
            bytes[0] = u8(0xC0 | c >> 6);
            bytes[1] = u8(0x80 | (c & 0x3F));
            len = 2;
        } else {
            bytes[0] = u8(0xE0 | c >> 12);
            bytes[1] = u8(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = u8(0x80 | (c & 0x3F));
            len = 3;
        }
        n += len;
        if (r0 && n < r1) {
            std::memcpy(ptr<void>(out), bytes, len);
            out += len;
        }
    }
    if (r0 && r1) ref<u8>(out) = 0;
    return ret(n);
}

// UTF-8 to UTF-16 (destination or 0, capacity in units, source bytes, length in bytes or -1): the
// units the input needs. Malformed input ends the conversion at the last good character.
GUEST_FN(f_0026d5fc) {
    u32 k = 0, out = r0, p = r2, remaining = r3;
    while (remaining != 0) {
        const u8 c = ref<u8>(p);
        u32 v;
        if (c <= 0x7F) {
            if (c == 0) break;
            v = c;
            p++;
            remaining--;
        } else {
            const u32 len = lead_length(c);
            if (len == 0 || len > remaining) break;
            remaining -= len;
            v = c;
            bool good = true;
            for (u32 j = 1; j < len && good; j++) {
                const u8 b = ref<u8>(p + j);
                good = b >= 0x80 && b <= 0xBF;
                v = v * 64 + b;
            }
            if (!good) break;
            v -= kOffsets[len];
            if (!(kSmallest[len] <= v && v < kBound[len])) break;
            p += len;
        }
        k++;
        if (r0 && k < r1) {
            ref<u16>(out) = u16(v);
            out += 2;
        }
    }
    if (r0 && r1) ref<u16>(out) = 0;
    return ret(k);
}

// Assign a range (string, begin, end).
GUEST_FN(f_002797d8) {
    auto& s = ref<InlineByteStringHead>(r0);
    const u32 n = r2 - r1, length = length_of(s);
    if (n <= length) {
        std::memmove(ptr<void>(s.begin), ptr<void>(r1), n);
        s.end = s.begin + n;
        ref<u8>(s.end) = 0;
        return ret(r0);
    }
    std::memmove(ptr<void>(s.begin), ptr<void>(r1), length);
    return f_001ca8b0(r0, r1 + length, r2, 0, sp);
}

// Set capacity (string, n or -1 for the length). A failed allocation changes nothing.
GUEST_FN(f_0027a860) {
    auto& s = ref<InlineByteStringHead>(r0);
    u32 length = length_of(s);
    const u32 n = r1 == 0xFFFFFFFFu ? length : r1;
    if (n < length) {
        s.end = s.begin + n;
        ref<u8>(s.end) = 0;
        length = n;
    }
    if (n == capacity_of(s)) return ret(r0);
    if (n == 0) {
        if (owns_buffer(s)) vcall(s.allocator, ALLOC_SLOT_FREE, s.begin, s.cap - s.begin, 0, sp);
        s.begin = s.end = gaddr(g_empty_bytes);
        s.cap = s.begin + 1;
        return ret(r0);
    }
    const u32 fresh = lo32(vcall(s.allocator, ALLOC_SLOT_ALLOCATE, n + 1, 0, s.flags, sp));
    if (!fresh) return ret(r0);
    std::memcpy(ptr<void>(fresh), ptr<void>(s.begin), length);
    ref<u8>(fresh + length) = 0;
    if (owns_buffer(s)) vcall(s.allocator, ALLOC_SLOT_FREE, s.begin, s.cap - s.begin, 0, sp);
    s.begin = fresh;
    s.end = fresh + length;
    s.cap = fresh + n + 1;
    return ret(r0);
}

// Append n zero bytes (string, n), growing by the growth step. A failed growth changes nothing.
GUEST_FN(f_0027a99c) {
    auto& s = ref<InlineByteStringHead>(r0);
    const u32 length = length_of(s), want = length + r1;
    if (want > capacity_of(s)) {
        const u32 capacity = capacity_of(s);
        const u32 step = capacity > 8 ? 2 * capacity : 8;
        f_0027a860(r0, step > want ? step : want, 0, 0, sp);
        if (want > capacity_of(s)) return ret(r0);
    }
    std::memset(ptr<void>(s.end), 0, r1);
    s.end += r1;
    ref<u8>(s.end) = 0;
    return ret(r0);
}

// Assign UTF-16 text converted to UTF-8 (string, NUL-terminated UTF-16 text).
GUEST_FN(f_0027b0e4) {
    auto& s = ref<InlineByteStringHead>(r0);
    const u32 needed = lo32(f_0026d4e4(0, 0, r1, 0xFFFFFFFFu, sp));
    const u32 length = length_of(s);
    if (needed < length) {
        s.end = s.begin + needed;
        ref<u8>(s.end) = 0;
    } else if (needed > length) {
        f_0027a99c(r0, needed - length, 0, 0, sp);
    }
    // The string's own length bounds the conversion, in case it could not grow.
    f_0026d4e4(s.begin, length_of(s) + 1, r1, 0xFFFFFFFFu, sp);
    return ret(r0);
}
