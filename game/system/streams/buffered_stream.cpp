// BufferedIoStream: an IoStream that puts a read buffer and a write buffer in front of an inner
// IoStream (typically a platform file). Small reads are served from the read buffer, refilled
// with one inner read of its size; reads larger than twice the buffer go straight through.
// Writes gather in the write buffer until it is full or a flush is needed.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/streams/io_stream.h"
#include "game/system/streams/stream_types.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_BufferedIoStream, f_002768e8, f_0027691c, f_0026c984, f_0026c998, f_0026c978, f_0026c9cc,
            f_0026c9f8, f_00275990, f_0026ca24, f_0026cc90, f_0026ca90, f_0026cba4, f_0026cae0, f_00275d58,
            f_0026cb8c, f_0026e9e4);

namespace {

BufferedIoStream& B(u32 s) { return ref<BufferedIoStream>(s); }

s32 inner_call(const BufferedIoStream& b, u32 slot, u32 a, u32 c, u32 d, u32 sp) {
    return s32(lo32(vcall(b.inner, slot, a, c, d, sp)));
}

// Both positions re-read from the inner stream after a failure.
void reread_positions(BufferedIoStream& b, u32 sp) {
    b.position = b.inner_position = u32(inner_call(b, io_slot::TELL, 0, 0, 0, sp));
}

// Drops the positions and the read buffer (close and detach).
void reset_positions(BufferedIoStream& b) {
    b.inner_position = 0;
    b.read_first = b.read_fill = 0;
    b.flushed_position = 0;
    b.pending = 0;
    b.position = 0;
}

u32 min_u32(u32 a, u32 b) { return a < b ? a : b; }

}  // namespace

// ---- counting and the simple operations ----

GUEST_FN(f_0026c978) { return ret(TYPE_ID_BUFFERED_STREAM); }
GUEST_FN(f_0026c984) { return ret(u32(++B(r0).count)); }

// Release: the last one destroys the stream through its deleting destructor.
GUEST_FN(f_0026c998) {
    auto& b = B(r0);
    if (b.count > 1) return ret(u32(--b.count));
    vcall(r0, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, sp);
    return ret(0);
}

// Access flags and last error: the inner stream's (arguments passed on), 0 without one.
GUEST_FN(f_0026c9cc) {
    const auto& b = B(r0);
    return ret(b.inner ? lo32(vcall(b.inner, io_slot::ACCESS, r1, r2, r3, sp)) : 0);
}
GUEST_FN(f_0026c9f8) {
    const auto& b = B(r0);
    return ret(b.inner ? lo32(vcall(b.inner, io_slot::LAST_ERROR, r1, r2, r3, sp)) : 0);
}

// Size (stream, arguments for the inner size): -1 without an inner stream. Pending writes past
// the inner end count; with the cache flag a size once known is kept.
GUEST_FN(f_0026ca24) {
    auto& b = B(r0);
    if (!b.inner) return ret(u32(-1));
    if (b.cached_size != -1) return ret(u32(b.cached_size));
    s32 size = inner_call(b, io_slot::SIZE, r1, r2, r3, sp);
    if (size != -1 && b.pending && s32(b.position) > size) size = s32(b.position);
    if (b.cache_size) b.cached_size = size;
    return ret(u32(size));
}

// Tell (stream, origin): 0 the logical position, 2 the position minus the size; -1 without an
// inner stream.
GUEST_FN(f_0026ca90) {
    const auto& b = B(r0);
    if (!b.inner) return ret(u32(-1));
    if (r1 == 0) return ret(b.position);
    if (r1 == 2) return ret(b.position - lo32(f_0026ca24(r0, 2, 0, 0, sp)));
    return ret(0);
}

// Remaining: own size minus the logical position.
GUEST_FN(f_0026cae0) { return ret(lo32(f_0026ca24(r0, 0, 0, 0, sp)) - B(r0).position); }

// ---- writing ----

// Flush of pending writes (stream): 1 when nothing is pending or the inner write took it all.
// A failed inner write drops the pending bytes and re-reads the positions.
GUEST_FN(f_0026cb00) {
    auto& b = B(r0);
    if (!b.pending) return ret(1);
    if (inner_call(b, io_slot::WRITE, b.write_buffer, b.pending, 0, sp)) {
        b.inner_position += b.pending;
        b.pending = 0;
        b.flushed_position = b.inner_position;
        return ret(1);
    }
    b.pending = 0;
    b.inner_position = b.flushed_position = u32(inner_call(b, io_slot::TELL, 0, 0, 0, sp));
    return ret(0);
}

// The flush slot: pending writes, then the inner stream's own flush; 0 without an inner stream.
GUEST_FN(f_0026cb8c) {
    const auto& b = B(r0);
    if (!b.inner) return ret(0);
    if (!lo32(f_0026cb00(r0, 0, 0, 0, sp))) return ret(0);
    return ret(inner_call(b, io_slot::FLUSH, 0, 0, 0, sp) ? 1 : 0);
}

// Fill the write buffer (stream, source, count): 1 when every byte went into the buffer or out
// through a successful flush; a failed flush drops the rest and answers 0.
GUEST_FN(f_0026e908) {
    auto& b = B(r0);
    u32 src = r1, n = r2;
    if (n == 0) return ret(1);
    if (!b.pending) b.flushed_position = b.inner_position;
    if (b.pending + n <= b.write_capacity) {
        std::memcpy(ptr<void>(b.write_buffer + b.pending), ptr<void>(src), n);
        b.pending += n;
        return ret(1);
    }
    while (n) {
        const u32 k = min_u32(n, b.write_capacity - b.pending);
        if (k == 0) {
            if (!lo32(f_0026cb00(r0, 0, 0, 0, sp))) return ret(0);
            continue;
        }
        std::memcpy(ptr<void>(b.write_buffer + b.pending), ptr<void>(src), k);
        b.pending += k;
        src += k;
        n -= k;
        if (b.pending == b.write_capacity && !lo32(f_0026cb00(r0, 0, 0, 0, sp))) return ret(0);
    }
    return ret(1);
}

// Write (stream, source, count): 1 on success. Valid read data is dropped first and the inner
// stream placed at the logical position. After a failure the logical position is where the
// inner stream really stands, not past bytes that never arrived.
GUEST_FN(f_0026e9e4) {
    auto& b = B(r0);
    if (!b.inner) return ret(0);
    if (b.read_fill) {
        b.read_first = b.read_fill = 0;
        if (b.position != b.inner_position) {
            if (inner_call(b, io_slot::SEEK, b.position, 0, 0, sp))
                b.inner_position = b.position;
            else
                reread_positions(b, sp);
        }
    }
    if (b.write_capacity) {
        const u32 result = lo32(f_0026e908(r0, r1, r2, 0, sp));
        b.position = result ? b.position + r2 : b.inner_position;
        return ret(result);
    }
    const s32 result = inner_call(b, io_slot::WRITE, r1, r2, 0, sp);
    if (result) {
        b.inner_position += r2;
        b.position = b.inner_position;
    } else {
        reread_positions(b, sp);
    }
    return ret(u32(result));
}

// ---- positioning and sizing ----

// Seek (stream, offset, whence 0 start, 1 current, 2 end): 1 on success. Inside valid read data
// only the logical position moves.
GUEST_FN(f_0026cba4) {
    auto& b = B(r0);
    if (!b.inner) return ret(0);
    u32 target = r1;
    if (r2 == 1) target = b.position + r1;
    if (r2 == 2) target = lo32(f_0026ca24(r0, 2, 0, 0, sp)) + r1;
    if (b.read_fill && s32(target) >= 0) {
        b.position = target;
        return ret(1);
    }
    if (target == b.position) return ret(1);
    f_0026cb00(r0, 0, 0, 0, sp);
    if (inner_call(b, io_slot::SEEK, target, 0, 0, sp)) {
        b.position = b.inner_position = target;
        return ret(1);
    }
    reread_positions(b, sp);
    return ret(0);
}

// Set size (stream, arguments for the inner set size): the inner answer; the read buffer and a
// cached size are dropped, pending writes go out first.
GUEST_FN(f_0026cc90) {
    auto& b = B(r0);
    if (!b.inner) return ret(0);
    b.read_first = b.read_fill = 0;
    b.cached_size = -1;
    f_0026cb00(r0, 0, 0, 0, sp);
    const u32 result = lo32(vcall(b.inner, io_slot::SET_SIZE, r1, r2, r3, sp));
    reread_positions(b, sp);
    return ret(result);
}

// ---- reading ----

// Read (stream, destination, count): the bytes delivered; -1 without an inner stream or when an
// unbuffered inner read fails.
GUEST_FN(f_00275d58) {
    auto& b = B(r0);
    const u32 dst = r1, n = r2;
    if (!b.inner) return ret(u32(-1));
    if (n == 0) return ret(0);
    if (b.pending) f_0026cb00(r0, 0, 0, 0, sp);
    if (!b.read_capacity) {
        const s32 r = inner_call(b, io_slot::READ, dst, n, 0, sp);
        if (r < 0) {
            reread_positions(b, sp);
            return ret(u32(-1));
        }
        b.position = b.inner_position = b.inner_position + u32(r);
        return ret(u32(r));
    }
    u32 delivered = 0;
    if (b.position >= b.read_first && b.position < b.read_first + b.read_fill) {
        const u32 k = min_u32(n, b.read_first + b.read_fill - b.position);
        std::memcpy(ptr<void>(dst), ptr<void>(b.read_buffer + (b.position - b.read_first)), k);
        b.position += k;
        delivered = k;
        if (delivered == n) return ret(n);
    }
    for (;;) {
        b.read_first = b.read_fill = 0;
        if (b.position != b.inner_position) {
            if (!inner_call(b, io_slot::SEEK, b.position, 0, 0, sp)) return ret(delivered);
            b.inner_position = b.position;
        }
        const u32 wanted = n - delivered;
        if (wanted > 2 * b.read_capacity) {
            const s32 r = inner_call(b, io_slot::READ, dst + delivered, wanted, 0, sp);
            if (r < 0) return ret(delivered);
            b.position += u32(r);
            b.inner_position += u32(r);
            return ret(delivered + u32(r));
        }
        const s32 r = inner_call(b, io_slot::READ, b.read_buffer, b.read_capacity, 0, sp);
        if (r < 0) return ret(delivered);
        b.read_first = b.inner_position;
        b.read_fill = u32(r);
        b.inner_position += u32(r);
        if (r == 0) return ret(delivered);
        const u32 k = min_u32(u32(r), wanted);
        std::memcpy(ptr<void>(dst + delivered), ptr<void>(b.read_buffer), k);
        b.position += k;
        delivered += k;
        if (delivered == n) return ret(n);
    }
}

// ---- the inner stream, closing and teardown ----

// Attach (stream, new inner stream or 0): 1 when the new stream is open or none was given; a
// stream that is not open is installed all the same but answers 0.
GUEST_FN(f_00276820) {
    auto& b = B(r0);
    if (r1 == b.inner) return ret(1);
    b.cached_size = -1;
    if (b.inner) {
        f_0026cb00(r0, 0, 0, 0, sp);
        reset_positions(b);
    }
    u32 result = 1;
    if (r1) {
        vcall(r1, io_slot::ADD_REFERENCE, 0, 0, 0, sp);
        if (lo32(vcall(r1, io_slot::ACCESS, 0, 0, 0, sp)))
            b.position = b.inner_position = lo32(vcall(r1, io_slot::TELL, 0, 0, 0, sp));
        else
            result = 0;
    }
    if (b.inner) vcall(b.inner, io_slot::RELEASE, 0, 0, 0, sp);
    b.inner = r1;
    return ret(result);
}

// Close (stream): the inner close's answer, 0 without an inner stream; the inner stream stays
// attached.
GUEST_FN(f_00275990) {
    auto& b = B(r0);
    if (!b.inner) return ret(0);
    f_0026cb00(r0, 0, 0, 0, sp);
    reset_positions(b);
    return ret(lo32(vcall(b.inner, io_slot::CLOSE, 0, 0, 0, sp)));
}

// Release of the two buffers through the stream's allocator; both pointers are cleared.
GUEST_FN(f_0026c904) {
    auto& b = B(r0);
    if (b.allocator) {
        if (b.read_buffer) vcall(b.allocator, ALLOC_SLOT_FREE, b.read_buffer, b.read_capacity, 0, sp);
        if (b.write_buffer) vcall(b.allocator, ALLOC_SLOT_FREE, b.write_buffer, b.write_capacity, 0, sp);
    }
    b.read_buffer = b.write_buffer = 0;
    return ret(r0);
}

// Destructor: detaches (flushing and releasing the inner stream) and frees the buffers.
GUEST_FN(f_002768e8) {
    B(r0).vtable = gaddr(vt_BufferedIoStream);
    f_00276820(r0, 0, 0, 0, sp);
    f_0026c904(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Deleting destructor.
GUEST_FN(f_0027691c) {
    f_002768e8(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
