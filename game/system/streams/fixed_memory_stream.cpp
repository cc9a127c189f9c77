// FixedMemoryIoStream: an IoStream over a caller's block of fixed capacity. It never grows: a
// write past the capacity takes only what lies below the current size and reports 0.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/streams/io_stream.h"
#include "game/system/streams/stream_types.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_FixedMemoryIoStream, f_0026cfc0, f_0026e734, f_0026cfc4, f_0026cfd8, f_0026d00c, f_0026d018,
            f_0026d020, f_0026d028, f_0026d030, f_0026d050, f_0026d07c, f_0026d0a0, f_0026d038, f_00270edc,
            f_0026d048, f_0026e890);

namespace {
FixedMemoryIoStream& F(u32 s) { return ref<FixedMemoryIoStream>(s); }
}  // namespace

GUEST_FN(f_0026cfc0) { return ret(r0); }
GUEST_FN(f_0026cfc4) { return ret(u32(++F(r0).count)); }

GUEST_FN(f_0026cfd8) {
    auto& f = F(r0);
    if (f.count > 1) return ret(u32(--f.count));
    vcall(r0, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, sp);
    return ret(0);
}

GUEST_FN(f_0026d00c) { return ret(TYPE_ID_FIXED_STREAM); }
GUEST_FN(f_0026d018) { return ret(3); }
GUEST_FN(f_0026d020) { return ret(0); }
GUEST_FN(f_0026d028) { return ret(1); }
GUEST_FN(f_0026d030) { return ret(F(r0).size); }
GUEST_FN(f_0026d038) { return ret(F(r0).size - F(r0).position); }
GUEST_FN(f_0026d048) { return ret(1); }

// Set size (stream, n): refused above the capacity; a position past n comes back to n.
GUEST_FN(f_0026d050) {
    auto& f = F(r0);
    if (r1 > f.capacity) return ret(0);
    f.size = r1;
    if (f.position > r1) f.position = r1;
    return ret(1);
}

// Tell (stream, origin): 0 the position, 2 the position minus the size, else 0.
GUEST_FN(f_0026d07c) {
    const auto& f = F(r0);
    if (r1 == 0) return ret(f.position);
    if (r1 == 2) return ret(f.position - f.size);
    return ret(0);
}

// Seek (stream, offset, whence): a target not past the size becomes the position (1); past the
// size the position goes to the size (0). A negative target fails and moves nothing.
GUEST_FN(f_0026d0a0) {
    auto& f = F(r0);
    u32 target = f.position;
    if (r2 == 0) target = r1;
    if (r2 == 1) target = f.position + r1;
    if (r2 == 2) target = f.size + r1;
    if (s32(target) < 0) return ret(0);
    if (target <= f.size) {
        f.position = target;
        return ret(1);
    }
    f.position = f.size;
    return ret(0);
}

// Read (stream, destination, count): the bytes copied, 0 at the end.
GUEST_FN(f_00270edc) {
    auto& f = F(r0);
    if (r2 == 0 || f.position >= f.size) return ret(0);
    const u32 left = f.size - f.position;
    const u32 n = r2 < left ? r2 : left;
    std::memmove(ptr<void>(r1), ptr<void>(f.data + f.position), n);
    f.position += n;
    return ret(n);
}

// Write (stream, source, count): 1 when every byte was written. Past the capacity only the bytes
// below the current size are overwritten and the answer is 0.
GUEST_FN(f_0026e890) {
    auto& f = F(r0);
    const u32 n = r2;
    if (n == 0) return ret(1);
    const u32 end = f.position + n;
    if (end >= f.position && end <= f.capacity) {
        if (end > f.size) f.size = end;
        std::memmove(ptr<void>(f.data + f.position), ptr<void>(r1), n);
        f.position = end;
        return ret(1);
    }
    const u32 k = f.position < f.size ? f.size - f.position : 0;
    if (k) std::memmove(ptr<void>(f.data + f.position), ptr<void>(r1), k);
    f.position += k;
    return ret(k == n ? 1 : 0);
}

// Deleting destructor (the destructor is empty).
GUEST_FN(f_0026e734) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
