// The string rules shared by the system layer's AllocatorRef string flavours.
#include "game/system/text/sys_strings.h"

#include <cstring>

#include "game/core/kernel_types.h"
#include "host.h"
#include "protos.h"

namespace sysstr {

namespace {

u32 empty_buffer(const Str& s) { return s.unit == 1 ? gaddr(g_empty_bytes) : gaddr(g_wstring_empty); }

// The inline buffer's end: for the flavours here it lies where the object's own storage ends.
u32 inline_end(const Str& s) {
    // Both sizes are in bytes: 256 for 8-bit text and 512 for UTF-16, so either inline buffer has
    // capacity 255 plus the terminator.
    return s.unit == 1 ? s.inline_buf + 256 : s.inline_buf + sizeof(InlineWString::storage);
}

void put_unit(const Str& s, u32 at, u32 v) {
    if (s.unit == 1)
        ref<u8>(at) = u8(v);
    else
        ref<u16>(at) = u16(v);
}
u32 get_unit(const Str& s, u32 at) { return s.unit == 1 ? ref<u8>(at) : ref<u16>(at); }

// Moves the text into a fresh buffer of `units` + 1 units holding at most `keep` units of it.
void move_to(const Str& s, u32 units, u32 keep, u32 sp) {
    const u32 fresh = allocate(s, (units + 1) * s.unit, sp);
    std::memcpy(ptr<void>(fresh), ptr<void>(s.begin()), keep * s.unit);
    put_unit(s, fresh + keep * s.unit, 0);
    // The old buffer goes back only after its text is copied, and before begin and cap, which give
    // its address and size, are overwritten.
    if (owns(s)) free_buffer(s, s.begin(), s.cap() - s.begin(), sp);
    s.begin() = fresh;
    s.end() = fresh + keep * s.unit;
    s.cap() = fresh + (units + 1) * s.unit;
}

}  // namespace

// Counts units without the terminator: capacity 0 needing 3 gives 8, 20 needing 21 gives 40, and
// 20 needing 50 gives 50.
u32 grown_capacity(u32 capacity, u32 required) {
    const u32 step = capacity > 8 ? 2 * capacity : 8;
    return step > required ? step : required;
}

u32 allocate(const Str& s, u32 bytes, u32 sp) {
    return lo32(vcall(s.alloc().allocator, ALLOC_SLOT_ALLOCATE, bytes, 0, s.alloc().flags, sp));
}

void free_buffer(const Str& s, u32 buffer, u32 bytes, u32 sp) {
    vcall(s.alloc().allocator, ALLOC_SLOT_FREE, buffer, bytes, 0, sp);
}

// The shared empty buffer spans a single unit, so the two-unit minimum keeps it from ever being
// freed; the inline buffer is ruled out by address.
bool owns(const Str& s) {
    return s.begin() && s.cap() - s.begin() >= 2 * s.unit && s.begin() != s.inline_buf;
}

void make_empty(const Str& s) {
    if (s.inline_buf) {
        s.begin() = s.end() = s.inline_buf;
        s.cap() = inline_end(s);
    } else {
        s.begin() = s.end() = empty_buffer(s);
        s.cap() = s.begin() + s.unit;
    }
    put_unit(s, s.begin(), 0);
}

void release(const Str& s, u32 sp) {
    if (owns(s)) free_buffer(s, s.begin(), s.cap() - s.begin(), sp);
    make_empty(s);
}

// Never grows the text and keeps the buffer, so capacity is unchanged.
void truncate(const Str& s, u32 n) {
    if (n >= s.length()) return;
    s.end() = s.begin() + n * s.unit;
    put_unit(s, s.end(), 0);
}

void set_capacity(const Str& s, u32 n, u32 sp) {
    // The all-ones value asks for a shrink to fit: capacity becomes the current length.
    if (n == 0xFFFFFFFFu) n = s.length();
    truncate(s, n);
    if (n == s.capacity()) return;
    if (n == 0) {
        release(s, sp);
        return;
    }
    // After the truncation above the length is at most n, so the whole remaining text fits the new
    // buffer.
    move_to(s, n, s.length(), sp);
}

void reserve(const Str& s, u32 n, u32 sp) {
    const u32 target = n > s.length() ? n : s.length();
    if (target > s.capacity()) set_capacity(s, target, sp);
}

void append(const Str& s, u32 b, u32 e, u32 sp) {
    const u32 n = (e - b) / s.unit;
    if (n == 0) return;
    const u32 len = s.length();
    // The terminator needs no extra unit in this test because capacity() already leaves it out.
    if (len + n <= s.capacity()) {
        // The first unit replaces the old terminator last, so the text stays terminated.
        const u32 first = get_unit(s, b);
        // Appending "abc" puts "bc" one unit past the old end, then the terminator at end + 3,
        // then "a" at the old end.
        std::memmove(ptr<void>(s.end() + s.unit), ptr<void>(b + s.unit), (n - 1) * s.unit);
        put_unit(s, s.end() + n * s.unit, 0);
        put_unit(s, s.end(), first);
        s.end() += n * s.unit;
        return;
    }
    const u32 units = grown_capacity(s.capacity(), len + n);
    const u32 fresh = allocate(s, (units + 1) * s.unit, sp);
    std::memcpy(ptr<void>(fresh), ptr<void>(s.begin()), len * s.unit);
    std::memcpy(ptr<void>(fresh + len * s.unit), ptr<void>(b), n * s.unit);
    put_unit(s, fresh + (len + n) * s.unit, 0);
    // Freed only after both copies, since [b, e) may point into this old buffer.
    if (owns(s)) free_buffer(s, s.begin(), s.cap() - s.begin(), sp);
    s.begin() = fresh;
    s.end() = fresh + (len + n) * s.unit;
    s.cap() = fresh + (units + 1) * s.unit;
}

void assign(const Str& s, u32 b, u32 e, u32 sp) {
    const u32 n = (e - b) / s.unit;
    const u32 len = s.length();
    if (n <= len) {
        std::memmove(ptr<void>(s.begin()), ptr<void>(b), n * s.unit);
        s.end() = s.begin() + n * s.unit;
        put_unit(s, s.end(), 0);
        return;
    }
    // Overwrites the existing len units in place and leaves the rest to append, which grows the
    // buffer if needed. With length 2 and a 5-unit source, 2 units are copied here and 3 appended.
    std::memmove(ptr<void>(s.begin()), ptr<void>(b), len * s.unit);
    append(s, b + len * s.unit, e, sp);
}

void resize(const Str& s, u32 n, u32 sp) {
    const u32 len = s.length();
    if (n <= len) {
        truncate(s, n);
        return;
    }
    if (n > s.capacity()) set_capacity(s, grown_capacity(s.capacity(), n), sp);
    // The extra unit is the terminator: going from length 3 to 5 clears three units.
    std::memset(ptr<void>(s.end()), 0, (n - len + 1) * s.unit);
    s.end() = s.begin() + n * s.unit;
}

u32 lower_unit(u32 c) {
    if (c > 0xFF) return c;
    const u32 table = ref<u32>(data_object("_tolower_tab_"));
    // Entries are 16 bits wide and shifted by one, because the C table's first entry is for EOF
    // (-1).
    return ref<u16>(table + 2 * (c + 1));
}

void lower(const Str& s) {
    // Runs to end rather than to a zero unit, so text after an embedded zero is converted too.
    for (u32 a = s.begin(); a != s.end(); a += s.unit) put_unit(s, a, lower_unit(get_unit(s, a)));
}

namespace {
bool blank(u32 c) { return c == 0x20 || c == 0x09; }
}  // namespace

void trim_right(const Str& s) {
    u32 e = s.end();
    while (e != s.begin() && blank(get_unit(s, e - s.unit))) e -= s.unit;
    // An all-blank text ends with e at begin and so becomes empty; the buffer is kept.
    s.end() = e;
    put_unit(s, e, 0);
}

void trim_left(const Str& s) {
    u32 b = s.begin();
    while (b != s.end() && blank(get_unit(s, b))) b += s.unit;
    if (b == s.begin()) return;
    const u32 n = (s.end() - b) / s.unit;
    // The text is shifted down instead of advancing begin, because capacity, ownership and freeing
    // all rely on begin being the buffer's start. For two blanks and "ab", three units move.
    std::memmove(ptr<void>(s.begin()), ptr<void>(b), (n + 1) * s.unit);  // the terminator too
    s.end() = s.begin() + n * s.unit;
}

// Allocates nothing: capacity is 0, so the first non-empty append takes a buffer from the
// allocator.
void init_bytes(AllocByteString& s, u32 allocator) {
    s.alloc = {allocator, 0};
    s.begin = s.end = gaddr(g_empty_bytes);
    s.cap = s.begin + 1;
}

void bytes_from(AllocByteString& s, u32 allocator, u32 b, u32 e, u32 sp) {
    // Only the AllocatorRef is set here; begin, end and cap reach the call below as they were.
    s.alloc = {allocator, 0};
    f_00281df4(gaddr(&s), b, e, 0, sp);
}

void bytes_from_text(AllocByteString& s, u32 allocator, u32 text, u32 sp) {
    bytes_from(s, allocator, text, text + u32(std::strlen(ptr<char>(text))), sp);
}

// The pointers refer to storage inside the object itself, so a bytewise copy of it would still
// point at the original.
void init_inline_wide(InlineWString& s, u32 allocator) {
    s.alloc = {allocator, 0};
    s.inline_ptr = gaddr(s.storage);
    s.begin = s.end = s.inline_ptr;
    s.cap = s.begin + sizeof s.storage;
    s.storage[0] = 0;
}

// Counts 16-bit units, not characters, so a surrogate pair counts as 2; the terminator is left
// out.
u32 wide_length(u32 text) {
    u32 p = text;
    while (ref<u16>(p)) p += 2;
    return (p - text) / 2;
}

}  // namespace sysstr
