// MemoryStreamView: a Stream that reads a borrowed block in place. It never owns the block; the
// position never passes the size.
#include <cstring>

#include "guest_data.h"
#include "protos.h"

namespace {

struct MemoryStreamView {
    u32 vtable;
    u32 base;
    u32 size;
    u32 position;
};
static_assert(sizeof(MemoryStreamView) == 16);

MemoryStreamView& view(u32 v) { return ref<MemoryStreamView>(v); }

}  // namespace

// Stream operations: 0 destructor, 1 deleting destructor, 2 size, 3 read, 4 tell, 5 seek.
GUEST_TABLE(vt_MemoryStreamView, f_00352a80, f_00352a84, f_003529d8, f_00352a98, f_00352a1c, f_00352a24);

// Constructor (view, base, size): position 0.
GUEST_FN(f_003529ac) {
    view(r0) = {gaddr(vt_MemoryStreamView), r1, r2, 0};
    return ret(r0);
}
// Reset (view, base, size): a null base has no bytes.
GUEST_FN(f_00352a6c) {
    auto& v = view(r0);
    v.base = r1;
    v.size = r1 ? r2 : 0;
    v.position = 0;
    return ret(r0);
}
GUEST_FN(f_003529d8) { return ret(view(r0).size); }
GUEST_FN(f_003529e0) { return ret(view(r0).base); }
GUEST_FN(f_003529e8) { return ret(view(r0).base + view(r0).position); }
GUEST_FN(f_00352a1c) { return ret(view(r0).position); }

// Take (view, count): the current pointer and the new position, which stops at the size.
GUEST_FN(f_003529f8) {
    auto& v = view(r0);
    const u32 at = v.base + v.position;
    v.position = r1 > v.size - v.position ? v.size : v.position + r1;
    return ret(at, v.position);
}

// Read (view, destination, count): the bytes copied, at most those left before the size.
GUEST_FN(f_00352a98) {
    auto& v = view(r0);
    const u32 left = v.position < v.size ? v.size - v.position : 0;
    const u32 n = r2 < left ? r2 : left;
    if (n) std::memcpy(ptr<void>(r1), ptr<void>(v.base + v.position), n);
    v.position += n;
    return ret(n);
}

// Seek (view, offset, whence): 0 from the start, 1 from the position (clamped at the size),
// 2 from the size.
GUEST_FN(f_00352a24) {
    auto& v = view(r0);
    if (r2 == 0)
        v.position = r1;
    else if (r2 == 2)
        v.position = v.size + r1;
    else if (r2 == 1) {
        const u64 to = u64(v.position) + u64(s64(s32(r1)));
        v.position = to > v.size ? v.size : u32(to);
    }
    return ret(r0);
}

GUEST_FN(f_00352a80) { return ret(r0); }
GUEST_FN(f_00352a84) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003529a8) { return ret(r0); }
