// Small services beside the texture assets: reading the rest of a stream into a byte vector,
// the byte vector's capacity control, the UTF-8 form of a UTF-16 string, and the process-wide
// use count that runs the shared set-up on first acquisition and the tear-down on last release.
//
// A stream that reports a size but then delivers fewer bytes is a failed read: the vector keeps
// only the bytes that arrived and the answer is -1, so no zero tail reaches a parser.
#include <cstring>

#include "game/system/containers/byte_vector.h"
#include "game/system/text/string_types.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 STREAM_SIZE = 2, STREAM_READ = 3, STREAM_TELL = 4;
constexpr u32 UNKNOWN = 0xFFFFFFFFu;
constexpr u32 BLOCK = 4096;

u32 g_use_count = 0;

// Makes the vector's size n, new bytes zero; false when the storage cannot grow.
bool resize(u32 v, u32 n, u32 sp) {
    auto& b = ref<ByteVector>(v);
    const u32 size = b.end - b.begin;
    if (n <= size) {
        b.end = b.begin + n;
        return true;
    }
    const u8 zero = 0;
    f_00325b04(v, b.end, n - size, gaddr(&zero), sp);
    return b.end - b.begin == n;
}

}  // namespace

// Capacity control (byte vector, wanted capacity or -1).
GUEST_FN(f_0034d508) {
    auto& b = ref<ByteVector>(r0);
    const u32 size = b.end - b.begin;
    u32 want = r1;
    if (want == UNKNOWN || want == size) {
        want = size;
    } else if (want < size) {
        b.end = b.begin + want;
    }
    const u32 keep = b.end - b.begin;
    if (want == b.cap - b.begin) return ret(r0);
    u32 fresh = 0;
    if (want) {
        fresh = lo32(f_0027e8e8(want, 0, 0, 0, sp));
        if (!fresh) return ret(r0);
        if (keep) std::memcpy(ptr<void>(fresh), ptr<void>(b.begin), keep);
    }
    if (b.begin) f_0027e660(b.begin, 0, 0, 0, sp);
    b.begin = fresh;
    b.end = fresh + keep;
    b.cap = fresh + want;
    return ret(r0);
}

// Reads the rest of a stream (stream, byte vector) -> bytes read, or -1 when a stream of known
// size delivered fewer bytes than it holds.
GUEST_FN(f_0034d644) {
    const u32 stream = r0, v = r1;
    auto& b = ref<ByteVector>(v);
    const u32 size = lo32(vcall(stream, STREAM_SIZE, 0, 0, 0, sp));
    const u32 position = lo32(vcall(stream, STREAM_TELL, 0, 0, 0, sp));
    if (size != UNKNOWN && position != UNKNOWN) {
        const u32 n = s32(size) > s32(position) ? size - position : 0;
        f_0034d508(v, n, 0, 0, sp);
        if (!resize(v, n, sp)) {
            resize(v, 0, sp);
            return ret(UNKNOWN);
        }
        const s32 got = s32(lo32(vcall(stream, STREAM_READ, b.begin, n, 0, sp)));
        if (got != s32(n)) {
            resize(v, got > 0 && u32(got) < n ? u32(got) : 0, sp);
            return ret(UNKNOWN);
        }
        return ret(n);
    }
    u32 total = b.end - b.begin;
    for (;;) {
        f_0034d508(v, total + BLOCK, 0, 0, sp);
        if (!resize(v, total + BLOCK, sp)) break;
        const s32 got = s32(lo32(vcall(stream, STREAM_READ, b.begin + total, BLOCK, 0, sp)));
        if (got > 0) total += u32(got) < BLOCK ? u32(got) : BLOCK;
        if (got != s32(BLOCK)) break;
    }
    resize(v, total, sp);
    return ret(total);
}

// UTF-8 length of a WString up to its terminating zero unit.
GUEST_FN(f_0034d850) { return f_0028cdbc(ref<WString>(r0).begin, 0, 0, 0, sp); }

// Makes an 8-bit string the UTF-8 form of a WString (new string, WString).
GUEST_FN(f_0034d858) {
    auto& s = ref<ByteVector>(r0);
    const auto& w = ref<WString>(r1);
    g_empty_bytes[0] = 0;
    s = {gaddr(g_empty_bytes), gaddr(g_empty_bytes), gaddr(g_empty_bytes) + 1};
    const u32 units = w.begin ? (w.end - w.begin) / 2 : 0;
    const u32 length = lo32(f_0028cb70(0, w.begin, 0, units, sp));
    if (s32(length) <= 0) return ret(r0);
    f_001a8530(r0, length, 0, 0, sp);
    if (s.end - s.begin != length) return ret(r0);
    if (length) f_0028cb70(s.begin, w.begin, length + 1, units, sp);
    return ret(r0);
}

// Acquire the shared use count.
GUEST_FN(f_0034d814) {
    if (g_use_count++ == 0) f_00358000(0, 0, 0, 0, sp);
    return ret(0);
}

// Release the shared use count.
GUEST_FN(f_0034d7d8) {
    if (g_use_count == 0) return ret(0);
    if (g_use_count-- == 1) f_00357ff0(0, 0, 0, 0, sp);
    return ret(0);
}
