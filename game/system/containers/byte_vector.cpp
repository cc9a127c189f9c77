// ByteVector: a {begin, end, capacity end} array of bytes on the global heap, and its insertion of
// a run of one byte value.
#include "game/system/containers/byte_vector.h"

#include <cstring>

#include "protos.h"

// Insert (vector, position, count, address of the fill byte): count copies of the byte before
// the position. Growth: an empty vector to max(count, 1) bytes, else to max(2 x size,
// size + count). A failed allocation leaves the vector as it was.
GUEST_FN(f_00325b04) {
    auto& v = ref<ByteVector>(r0);
    const u32 pos = r1, n = r2;
    const u8 fill = ref<u8>(r3);  // read once: it may lie inside the vector
    if (v.cap - v.end >= n) {
        if (n == 0) return ret(0);
        const u32 extra = v.end - pos;
        if (n < extra) {
            std::memcpy(ptr<void>(v.end), ptr<void>(v.end - n), n);
            std::memmove(ptr<void>(pos + n), ptr<void>(pos), extra - n);
            v.end += n;
            std::memset(ptr<void>(pos), fill, n);
        } else {
            std::memset(ptr<void>(v.end), fill, n - extra);
            std::memmove(ptr<void>(v.end + n - extra), ptr<void>(pos), extra);
            v.end += n;
            std::memset(ptr<void>(pos), fill, extra);
        }
        return ret(0);
    }
    const u32 size = v.end - v.begin;
    if (size + n < size) return ret(0);
    u32 capacity = size == 0 ? (n > 1 ? n : 1) : (2 * size > size + n ? 2 * size : size + n);
    if (size != 0 && 2 * size < size) capacity = size + n;  // doubling would wrap
    const u32 fresh = lo32(f_0027e8e8(capacity, 0, 0, 0, sp));
    if (!fresh) return ret(0);
    const u32 before = pos - v.begin;
    if (before) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), before);
    std::memset(ptr<void>(fresh + before), fill, n);
    if (v.end != pos) std::memcpy(ptr<void>(fresh + before + n), ptr<void>(pos), v.end - pos);
    if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
    v.begin = fresh;
    v.end = fresh + size + n;
    v.cap = fresh + capacity;
    return ret(0);
}
