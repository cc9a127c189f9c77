// Capacity and zero-filling growth of the 8-bit strings whose storage comes from global operator
// new and delete: the plain ByteString and the HeapInlineByteString, whose inline buffer is used
// first and never released. A failed allocation leaves the string as it was.
#include <cstring>

#include "game/system/text/string_types.h"
#include "protos.h"

namespace {

struct Words {
    u32 begin;
    u32 end;
    u32 cap;
};

// The string's words and its inline buffer (0 for none).
struct Bytes {
    Words& w;
    u32 inline_buf;
    u32 length() const { return w.end - w.begin; }
    u32 capacity() const { return w.cap - w.begin - 1; }
    bool owned() const { return w.begin && w.cap - w.begin >= 2 && w.begin != inline_buf; }
    void release(u32 sp) const {
        if (owned()) f_0027e644(w.begin, 0, 0, 0, sp);
    }
};

Bytes plain(u32 s) { return {ref<Words>(s), 0}; }
Bytes heap_inline(u32 s) { return {ref<Words>(s), ref<u32>(s + 16)}; }

void set_capacity(const Bytes& s, u32 n, u32 sp) {
    u32 length = s.length();
    if (n == 0xFFFFFFFFu) n = length;
    if (n < length) {
        s.w.end = s.w.begin + n;
        ref<u8>(s.w.end) = 0;
        length = n;
    }
    if (n == s.capacity()) return;
    if (n == 0) {
        s.release(sp);
        s.w.begin = s.w.end = gaddr(g_empty_bytes);
        s.w.cap = s.w.begin + 1;
        g_empty_bytes[0] = 0;
        return;
    }
    const u32 fresh = lo32(f_0027e8e8(n + 1, 0, 0, 0, sp));
    if (!fresh) return;
    std::memcpy(ptr<void>(fresh), ptr<void>(s.w.begin), length);
    ref<u8>(fresh + length) = 0;
    s.release(sp);
    s.w.begin = fresh;
    s.w.end = fresh + length;
    s.w.cap = fresh + n + 1;
}

void append_zeros(const Bytes& s, u32 n, u32 sp) {
    const u32 want = s.length() + n;
    if (want > s.capacity()) {
        const u32 cap = s.capacity();
        const u32 step = cap > 8 ? 2 * cap : 8;
        set_capacity(s, step > want ? step : want, sp);
        if (want > s.capacity()) return;
    }
    std::memset(ptr<void>(s.w.end), 0, n + 1);
    s.w.end += n;
}

}  // namespace

// ByteString: set capacity (string, n or -1 for the length).
GUEST_FN(f_001a842c) {
    set_capacity(plain(r0), r1, sp);
    return 0;
}

// ByteString: append n zero bytes (string, n).
GUEST_FN(f_001a8530) {
    append_zeros(plain(r0), r1, sp);
    return ret(r0);
}

// HeapInlineByteString: set capacity (string, n or -1 for the length).
GUEST_FN(f_00282de8) {
    set_capacity(heap_inline(r0), r1, sp);
    return 0;
}

// HeapInlineByteString: append n zero bytes (string, n).
GUEST_FN(f_00282f04) {
    append_zeros(heap_inline(r0), r1, sp);
    return ret(r0);
}
