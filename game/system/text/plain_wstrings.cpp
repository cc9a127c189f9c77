// The system layer's UTF-16 string pieces that the kernel's text operations use: the plain
// (global-heap) UTF-16 string's append and assign, the UTF-8 to plain-string conversion, the
// conversions between WString, byte strings and UTF-16 text, and the fixed path string.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/text/string_types.h"
#include "protos.h"

namespace {

// The system layer's fixed path text.
constexpr char kSystemPathText[] = "assets/";

u32 length_of(const PlainWString& s) { return (s.end - s.begin) / 2; }
u32 capacity_of(const PlainWString& s) { return (s.cap - s.begin) / 2 - 1; }

void free_plain(PlainWString& s, u32 sp) {
    if (s.begin && s.cap - s.begin > 3) f_0027e644(s.begin, 0, 0, 0, sp);
}

// Makes room for `units` characters by the growth step (twice a capacity above 8, else 8).
void grow_for(u32 string, u32 units, u32 sp) {
    auto& s = ref<PlainWString>(string);
    if (units <= capacity_of(s)) return;
    const u32 cap = capacity_of(s);
    const u32 step = cap > 8 ? 2 * cap : 8;
    f_0028b0ac(string, step > units ? step : units, 0, 0, sp);
}

}  // namespace

// Append a range to a plain UTF-16 string (string, range begin, range end); the range may lie in
// the string itself.
GUEST_FN(f_002747f8) {
    const u32 n = (r2 - r1) / 2;
    if (n == 0) return ret(r0);
    auto& s = ref<PlainWString>(r0);
    const u32 length = length_of(s);
    if (length + n > capacity_of(s)) {
        // Copy the range first: growing moves the string.
        PlainWString copy;
        f_0028a940(gaddr(&copy), r1, r2, 0, sp);
        grow_for(r0, length + n, sp);
        std::memcpy(ptr<void>(s.begin + 2 * length), ptr<void>(copy.begin), 2 * n);
        free_plain(copy, sp);
    } else {
        std::memmove(ptr<void>(s.begin + 2 * length), ptr<void>(r1), 2 * n);
    }
    s.end = s.begin + 2 * (length + n);
    ref<u16>(s.end) = 0;
    return ret(r0);
}

// Assign a range to a plain UTF-16 string (string, range begin, range end).
GUEST_FN(f_00274918) {
    auto& s = ref<PlainWString>(r0);
    const u32 n = (r2 - r1) / 2;
    const u32 length = length_of(s);
    if (n <= length) {
        std::memmove(ptr<void>(s.begin), ptr<void>(r1), 2 * n);
        s.end = s.begin + 2 * n;
        ref<u16>(s.end) = 0;
        return ret(r0);
    }
    std::memmove(ptr<void>(s.begin), ptr<void>(r1), 2 * length);
    return f_002747f8(r0, r1 + 2 * length, r2, 0, sp);
}

// UTF-8 text to a plain UTF-16 string (string, 8-bit string {begin, end, ...}).
GUEST_FN(f_0028b1e8) {
    auto& s = ref<PlainWString>(r0);
    s.begin = s.end = gaddr(g_wstring_empty);
    s.cap = s.begin + 2;
    g_wstring_empty[0] = 0;
    const u32 text = ref<u32>(r1), bytes = ref<u32>(r1 + 4) - text;
    const s32 n = s32(lo32(f_0028cc88(gaddr(g_wstring_empty), text, 0, bytes, sp)));
    if (n < 0) return ret(r0);
    if (u32(n) > capacity_of(s)) {
        const u32 step = 8;
        f_0028b1c0(r0, step > u32(n) ? step : u32(n), 0, 0, sp);
    }
    std::memset(ptr<void>(s.begin), 0, 2 * (u32(n) + 1));
    s.end = s.begin + 2 * u32(n);
    if (n > 0) f_0028cc88(s.begin, text, u32(n) + 1, bytes, sp);
    return ret(r0);
}

// A WString from UTF-8 text (destination WString, zero-terminated text).
GUEST_FN(f_0034da5c) {
    WordArray bytes;
    f_001a76d0(gaddr(&bytes), r1, 0, 0, sp);
    PlainWString first, second;
    f_0028b1e8(gaddr(&first), gaddr(&bytes), 0, 0, sp);
    second.begin = second.end = gaddr(g_wstring_empty);
    second.cap = second.begin + 2;
    f_00274918(gaddr(&second), first.begin, first.end, 0, sp);
    if (bytes.begin && bytes.cap - bytes.begin > 1) f_0027e644(bytes.begin, 0, 0, 0, sp);
    free_plain(first, sp);
    auto& dest = ref<WStringWords>(r0);
    f_00348210(gaddr(&dest.alloc), 0, 0, 0, sp);
    u32 end = second.begin;
    while (ref<u16>(end)) end += 2;
    f_0003dbb0(r0, second.begin, end, 0, sp);
    free_plain(second, sp);
    return ret(r0);
}

// A byte string from UTF-16 text (destination byte string, address of a word holding the text).
GUEST_FN(f_0034d9cc) {
    const u32 text = ref<u32>(r1);
    u32 end = text;
    while (ref<u16>(end)) end += 2;
    PlainWString tmp;
    f_0028a940(gaddr(&tmp), text, end, 0, sp);
    f_0034d858(r0, gaddr(&tmp), 0, 0, sp);
    free_plain(tmp, sp);
    return ret(r0);
}

// The system layer's fixed path string (object of 120 bytes: an inline 8-bit string).
GUEST_FN(f_00284d38) {
    auto& s = ref<InlineByteString96>(r0);
    s.allocator = lo32(f_00271914(0, 0, 0, 0, sp));
    s.flags = 0;
    s.begin = s.end = s.inline_ptr = gaddr(s.storage);
    s.cap = s.begin + sizeof s.storage;
    s.storage[0] = 0;
    f_001ca8b0(r0, gaddr(kSystemPathText), gaddr(kSystemPathText) + sizeof kSystemPathText - 1, 0, sp);
    return ret(r0);
}
