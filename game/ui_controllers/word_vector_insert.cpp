// Insertion into a vector of 32-bit values {begin, end, capacity end, allocator}: the tail moves
// one place back when there is room; a full vector moves to a block of twice its bytes (one value
// when empty) from global new and frees the old one with global delete.
#include <cstring>

#include "game/scene/scene_types.h"
#include "protos.h"

namespace {
constexpr u32 kValueBytes = 4;
}  // namespace

// Insert (vector, position, address of the value): the address of the inserted value, or 0 when
// a full vector could not grow (it is then left as it was).
GUEST_FN(f_001d5b58) {
    WordVector& v = ref<WordVector>(r0);
    const u32 value = ref<u32>(r2);  // read first: the value may live in the vector itself
    const u32 before = r1 - v.begin, after = v.end - r1;
    if (v.end != v.cap) {
        if (after) std::memmove(ptr<void>(r1 + kValueBytes), ptr<void>(r1), after);
        ref<u32>(r1) = value;
        v.end += kValueBytes;
        return ret(r1);
    }
    const u32 used = v.end - v.begin;
    if (used > 0x7FFFFFFFu) return ret(0);
    const u32 bytes = used ? 2 * used : kValueBytes;
    const u32 block = lo32(f_0027e7c4(bytes, 0, 0, 0, sp));
    if (!block) return ret(0);
    if (before) std::memcpy(ptr<void>(block), ptr<void>(v.begin), before);
    ref<u32>(block + before) = value;
    if (after) std::memcpy(ptr<void>(block + before + kValueBytes), ptr<void>(r1), after);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    v.begin = block;
    v.end = block + used + kValueBytes;
    v.cap = block + bytes;
    return ret(block + before);
}
