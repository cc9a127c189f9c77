// The file layer's string flavours with an inline buffer: InlineWString (storage through its
// AllocatorRef), HeapInlineWString (global new and delete) and the InlineByteString operations
// that build paths. Every flavour starts in its inline buffer, grows by the growth step (twice a
// capacity above 8, else 8, at least what is needed) and never releases the inline buffer or the
// shared empty buffer. A failed allocation leaves the string as it was.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/text/string_types.h"
#include "protos.h"

namespace {

enum class Storage { AllocatorRef, GlobalHeap };

// One string object seen through its flavour's rules.
struct Flavour {
    u32 obj;
    u32 unit;  // 1 or 2 bytes
    Storage storage;
    u32 inline_offset;  // offset of the word holding the inline buffer's address

    u32& begin() const { return ref<u32>(obj); }
    u32& end() const { return ref<u32>(obj + 4); }
    u32& cap() const { return ref<u32>(obj + 8); }
    AllocatorRef& alloc() const { return ref<AllocatorRef>(obj + 12); }
    u32 inline_buf() const { return ref<u32>(obj + inline_offset); }
    u32 length() const { return (end() - begin()) / unit; }
    u32 capacity() const { return (cap() - begin()) / unit - 1; }
    u32 at(u32 i) const { return unit == 1 ? ref<u8>(begin() + i) : ref<u16>(begin() + 2 * i); }
    void put(u32 addr, u32 v) const {
        if (unit == 1)
            ref<u8>(addr) = u8(v);
        else
            ref<u16>(addr) = u16(v);
    }
    bool owned() const { return begin() && cap() - begin() >= 2 * unit && begin() != inline_buf(); }
    u32 allocate(u32 bytes, u32 sp) const {
        if (storage == Storage::GlobalHeap) return lo32(f_0027e8e8(bytes, 0, 0, 0, sp));
        return lo32(vcall(alloc().allocator, ALLOC_SLOT_ALLOCATE, bytes, 0, alloc().flags, sp));
    }
    void release(u32 sp) const {
        if (!owned()) return;
        if (storage == Storage::GlobalHeap)
            f_0027e644(begin(), 0, 0, 0, sp);
        else
            vcall(alloc().allocator, ALLOC_SLOT_FREE, begin(), (cap() - begin()) & ~1u, 0, sp);
    }
    void to_empty_buffer() const {
        if (unit == 1) {
            begin() = end() = gaddr(g_empty_bytes);
            g_empty_bytes[0] = 0;
        } else {
            begin() = end() = gaddr(g_wstring_empty);
            g_wstring_empty[0] = 0;
        }
        cap() = begin() + unit;
    }
    // Moves the text into exactly `units` + 1 units; false when the allocation failed.
    bool move_to(u32 units, u32 sp) const {
        const u32 fresh = allocate((units + 1) * unit, sp);
        if (!fresh) return false;
        const u32 keep = length() < units ? length() : units;
        std::memcpy(ptr<void>(fresh), ptr<void>(begin()), keep * unit);
        put(fresh + keep * unit, 0);
        release(sp);
        begin() = fresh;
        end() = fresh + keep * unit;
        cap() = fresh + (units + 1) * unit;
        return true;
    }
    void cut(u32 n) const {
        if (n >= length()) return;
        end() = begin() + n * unit;
        put(end(), 0);
    }
    u32 step_for(u32 required) const {
        const u32 c = capacity();
        const u32 step = c > 8 ? 2 * c : 8;
        return step > required ? step : required;
    }
};

Flavour inline_wide(u32 s) { return {s, 2, Storage::AllocatorRef, 20}; }
Flavour heap_inline_wide(u32 s) { return {s, 2, Storage::GlobalHeap, 16}; }
Flavour inline_bytes(u32 s) { return {s, 1, Storage::AllocatorRef, 20}; }

void set_capacity(const Flavour& s, u32 n, u32 sp) {
    if (n == 0xFFFFFFFFu) n = s.length();
    s.cut(n);
    if (n == s.capacity()) return;
    if (n == 0) {
        s.release(sp);
        s.to_empty_buffer();
        return;
    }
    s.move_to(n, sp);
}

// Makes room for n units; false when that failed.
bool reserve(const Flavour& s, u32 n, u32 sp) {
    const u32 target = n > s.length() ? n : s.length();
    if (target > s.capacity()) set_capacity(s, target, sp);
    return s.capacity() >= target;
}

// Appends [b, e), which may lie inside the string.
void append(const Flavour& s, u32 b, u32 e, u32 sp) {
    const u32 n = (e - b) / s.unit;
    if (n == 0) return;
    const u32 len = s.length();
    if (len + n <= s.capacity()) {
        // The first unit replaces the old terminator last, so the text stays terminated.
        const u32 first = s.unit == 1 ? ref<u8>(b) : ref<u16>(b);
        std::memmove(ptr<void>(s.end() + s.unit), ptr<void>(b + s.unit), (n - 1) * s.unit);
        s.put(s.end() + n * s.unit, 0);
        s.put(s.end(), first);
        s.end() += n * s.unit;
        return;
    }
    const u32 units = s.step_for(len + n);
    const u32 fresh = s.allocate((units + 1) * s.unit, sp);
    if (!fresh) return;
    std::memcpy(ptr<void>(fresh), ptr<void>(s.begin()), len * s.unit);
    std::memcpy(ptr<void>(fresh + len * s.unit), ptr<void>(b), n * s.unit);
    s.put(fresh + (len + n) * s.unit, 0);
    s.release(sp);
    s.begin() = fresh;
    s.end() = fresh + (len + n) * s.unit;
    s.cap() = fresh + (units + 1) * s.unit;
}

void assign(const Flavour& s, u32 b, u32 e, u32 sp) {
    const u32 n = (e - b) / s.unit, len = s.length();
    if (n <= len) {
        std::memmove(ptr<void>(s.begin()), ptr<void>(b), n * s.unit);
        s.end() = s.begin() + n * s.unit;
        s.put(s.end(), 0);
        return;
    }
    std::memmove(ptr<void>(s.begin()), ptr<void>(b), len * s.unit);
    append(s, b + len * s.unit, e, sp);
}

void resize(const Flavour& s, u32 n, u32 sp) {
    const u32 len = s.length();
    if (n <= len) {
        s.cut(n);
        return;
    }
    if (n > s.capacity()) set_capacity(s, s.step_for(n), sp);
    if (n > s.capacity()) return;
    std::memset(ptr<void>(s.end()), 0, (n - len + 1) * s.unit);
    s.end() = s.begin() + n * s.unit;
}

// An empty InlineWString over the inline buffer that follows its 24-byte head.
void init_inline(u32 s, u32 buffer_bytes, u32 allocator) {
    auto& w = ref<InlineWString>(s);
    w.alloc = {allocator, 0};
    w.inline_ptr = s + 24;
    w.begin = w.end = w.inline_ptr;
    w.cap = w.begin + buffer_bytes;
    ref<u16>(w.begin) = 0;
}

constexpr u32 SMALL_INLINE_BYTES = 192;  // the 216-byte InlineWString

u32 text_end(u32 t) {
    while (ref<u16>(t)) t += 2;
    return t;
}

const char16_t kSlash[] = u"/";

}  // namespace

// ---- InlineWString ----

// Release the buffer when it is the string's own; three instances.
GUEST_FN(f_00274c48) {
    inline_wide(r0).release(sp);
    return ret(r0);
}
GUEST_FN(f_00274e54) { return f_00274c48(r0, r1, r2, r3, sp); }
GUEST_FN(f_00274f30) { return f_00274c48(r0, r1, r2, r3, sp); }

// Set capacity (string, n or -1 for the length); n = 0 goes to the shared empty buffer. Two
// instances.
GUEST_FN(f_00274c90) {
    set_capacity(inline_wide(r0), r1, sp);
    return ret(r0);
}
GUEST_FN(f_00275b14) { return f_00274c90(r0, r1, r2, r3, sp); }

// Reserve (string, n); two instances.
GUEST_FN(f_00274d74) {
    reserve(inline_wide(r0), r1, sp);
    return ret(r0);
}
GUEST_FN(f_00275bf8) { return f_00274d74(r0, r1, r2, r3, sp); }

// Push back one unit (string, unit).
GUEST_FN(f_00274d9c) {
    const Flavour s = inline_wide(r0);
    const u32 len = s.length();
    if (len >= s.capacity() && !reserve(s, s.step_for(len + 1), sp)) return ret(r0);
    s.put(s.end() + 2, 0);
    s.put(s.end(), r1);
    s.end() += 2;
    return ret(r0);
}

// Append '/' unless the text already ends with one.
GUEST_FN(f_00274e20) {
    const Flavour s = inline_wide(r0);
    if (s.length() && s.at(s.length() - 1) == u'/') return ret(r0);
    append(s, gaddr(kSlash), gaddr(kSlash) + 2, sp);
    return ret(r0);
}

// Append a range (string, begin, end); two instances.
GUEST_FN(f_00274f78) {
    append(inline_wide(r0), r1, r2, sp);
    return ret(r0);
}
GUEST_FN(f_00275190) { return f_00274f78(r0, r1, r2, r3, sp); }

// Assign a range (string, begin, end); three instances.
GUEST_FN(f_00275080) {
    assign(inline_wide(r0), r1, r2, sp);
    return ret(r0);
}
GUEST_FN(f_00275108) { return f_00275080(r0, r1, r2, r3, sp); }
GUEST_FN(f_002752d4) { return f_00275080(r0, r1, r2, r3, sp); }

// Assign a whole string (string, source); nothing when both are the same object.
GUEST_FN(f_00275298) {
    if (r0 == r1) return ret(r0);
    const Flavour s = inline_wide(r0);
    s.cut(0);
    append(s, ref<u32>(r1), ref<u32>(r1 + 4), sp);
    return ret(r0);
}

// Assign the first n units of a source string (string, source, n).
GUEST_FN(f_0027535c) {
    const u32 b = ref<u32>(r1), e = ref<u32>(r1 + 4);
    const u32 n = (e - b) / 2 < r2 ? (e - b) / 2 : r2;
    assign(inline_wide(r0), b, b + 2 * n, sp);
    return ret(r0);
}

// Resize (string, n): cut, or grow filled with zeros.
GUEST_FN(f_00275c20) {
    resize(inline_wide(r0), r1, sp);
    return ret(r0);
}

// The 216-byte InlineWString (96 inline units): empty, with the system layer's allocator.
GUEST_FN(f_00275624) {
    init_inline(r0, SMALL_INLINE_BYTES, lo32(f_0027e560(0, 0, 0, 0, sp)));
    return ret(r0);
}

// The 216-byte InlineWString holding a terminated text (storage, text).
GUEST_FN(f_000f8d3c) {
    init_inline(r0, SMALL_INLINE_BYTES, lo32(f_00271914(0, 0, 0, 0, sp)));
    append(inline_wide(r0), r1, text_end(r1), sp);
    return ret(r0);
}

// Append a range to a 216-byte InlineWString (string, begin, end).
GUEST_FN(f_000f8be8) {
    append(inline_wide(r0), r1, r2, sp);
    return ret(r0);
}

// ---- HeapInlineWString ----

// Set capacity (string, n or -1 for the length), with global new and delete.
GUEST_FN(f_00275720) {
    set_capacity(heap_inline_wide(r0), r1, sp);
    return ret(r0);
}

// Reserve (string, n).
GUEST_FN(f_00275848) {
    reserve(heap_inline_wide(r0), r1, sp);
    return ret(r0);
}

// ---- InlineByteString ----

// Append a range of bytes (string, begin, end).
GUEST_FN(f_00276eac) {
    append(inline_bytes(r0), r1, r2, sp);
    return ret(r0);
}

// Set capacity (string, n or -1 for the length); n = 0 goes to the shared 8-bit empty buffer.
GUEST_FN(f_002771e0) {
    set_capacity(inline_bytes(r0), r1, sp);
    return ret(r0);
}
