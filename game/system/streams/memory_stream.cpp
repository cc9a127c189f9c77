// MemoryIoStream: the platform layer's in-memory IoStream. Its bytes live in a SharedByteBuffer;
// a growable stream never enlarges its buffer in place but moves the bytes into a new one.
#include "game/system/streams/memory_stream.h"

#include <cmath>
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/platform/allocation.h"
#include "game/system/streams/io_stream.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_MemoryIoStream, f_0026d208, f_00274aec, f_0026d11c, f_0026d130, f_0026d164, f_0026d170,
            f_0026d178, f_00279b18, f_0026d180, f_0027478c, f_0026d410, f_002746f0, f_0026d188, f_0026e838,
            f_0026d198, f_00274618);

namespace {
constexpr char kBufferObjectName[] = "MemoryStreamBuffer";
constexpr char kBufferDataName[] = "MemoryStreamData";
constexpr u32 SHARED_BUFFER_BLOCK = ALLOC_HEADER + sizeof(SharedByteBuffer);  // 28

MemoryIoStream& M(u32 s) { return ref<MemoryIoStream>(s); }
u32 data_of(const MemoryIoStream& m) { return ref<SharedByteBuffer>(m.buffer).data; }

// The end of the bytes the buffer really holds: a regrow called directly with less than the size
// (0 drops the buffer) leaves the size word alone.
u32 readable_end(const MemoryIoStream& m) { return m.size < m.capacity ? m.size : m.capacity; }

void release_buffer(MemoryIoStream& m, u32 sp) {
    if (m.buffer) f_0026d1a4(m.buffer, 0, 0, 0, sp);
    m.buffer = 0;
}

// A float option converted toward zero and clamped to [lo, 0x7FFFFFFF]; NaN gives 0.
s32 clamp_to_int(float v, s32 lo) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return 0x7FFFFFFF;
    if (v <= float(lo)) return lo;
    return s32(v);
}

// The growth candidate capacity x factor + addend in single precision, as an unsigned count.
u32 grown_capacity(const MemoryIoStream& m) {
    const float c = float(m.capacity) * m.factor + float(m.addend);
    if (std::isnan(c) || c <= 0.0f) return 0;
    if (c >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(c);
}

// Sets up a stream with no buffer.
void init_stream(MemoryIoStream& m, u32 allocator, u32 name) {
    m.vtable = gaddr(vt_MemoryIoStream);
    m.buffer = 0;
    m.allocator = allocator;
    m.name = name;
    m.count = 0;
    m.size = m.capacity = m.position = 0;
    m.growable = 0;
    m.factor = MEMORY_STREAM_MIN_FACTOR;
    m.addend = 0;
    m.option16 = 0;
}
}  // namespace

// ---- construction, buffers and options ----

// Constructor (stream, buffer or 0, size, name tag): the buffer is attached when a size is given.
GUEST_FN(f_0026d35c) {
    auto& m = M(r0);
    init_stream(m, r1 ? ref<SharedByteBuffer>(r1).allocator : 0, r3);
    if (r1 && r2) f_0026d2ec(r0, r1, r2, 0, sp);
    return ret(r0);
}

// Attach (stream, buffer or 0, size): 1 when a buffer is attached; the position goes to 0.
GUEST_FN(f_0026d2ec) {
    auto& m = M(r0);
    if (r1 != m.buffer) {
        if (r1) ref<SharedByteBuffer>(r1).count++;
        if (m.buffer) f_0026d1a4(m.buffer, 0, 0, 0, sp);
        m.buffer = r1;
    }
    m.size = m.capacity = r1 ? r2 : 0;
    m.position = 0;
    return ret(r1 ? 1 : 0);
}

// Set option (stream, option, value as float bits).
GUEST_FN(f_0026d23c) {
    auto& m = M(r0);
    const float v = asf(r2);
    switch (r1) {
        case 1:
            m.growable = v != 0.0f;  // NaN counts as set
            break;
        case 4:
            m.factor = std::isnan(v) || v > MEMORY_STREAM_MIN_FACTOR ? v : MEMORY_STREAM_MIN_FACTOR;
            break;
        case 8:
            m.addend = clamp_to_int(v, 0);
            break;
        case 16:
            m.option16 = clamp_to_int(v, s32(0x80000000u));
            break;
        default:
            break;
    }
    return ret(r0);
}

// Regrow (stream, capacity): the bytes move into a new buffer of exactly that capacity; 1 on
// success, 0 (nothing changed) when a buffer could not be made.
GUEST_FN(f_00274510) {
    auto& m = M(r0);
    const u32 c = r1;
    u32 allocator = m.buffer ? ref<SharedByteBuffer>(m.buffer).allocator : 0;
    if (!allocator) allocator = m.allocator;
    if (!allocator) allocator = lo32(f_00271914(0, 0, 0, 0, sp));
    if (c == 0) {
        release_buffer(m, sp);
        m.capacity = 0;
        return ret(1);
    }
    const u32 name = m.name ? m.name : gaddr(kBufferObjectName);
    const u32 block =
        lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, SHARED_BUFFER_BLOCK, name, 0, StackArgs(sp, {4, 8}).sp));
    if (!block) return ret(0);
    ref<u32>(block) = allocator;
    const u32 fresh = block + ALLOC_HEADER;
    f_00271940(fresh, c, allocator, m.name ? m.name : gaddr(kBufferDataName), sp);
    auto& b = ref<SharedByteBuffer>(fresh);
    if (!b.data) {
        // No data block: fail like a failed object allocation.
        vcall(allocator, ALLOC_SLOT_FREE, block, 0, 0, sp);
        return ret(0);
    }
    b.count = 1;
    if (m.buffer) {
        const u32 old = data_of(m);
        if (old) std::memcpy(ptr<void>(b.data), ptr<void>(old), c < m.capacity ? c : m.capacity);
        f_0026d1a4(m.buffer, 0, 0, 0, sp);
    }
    m.capacity = c;
    m.buffer = fresh;
    return ret(1);
}

// Set data (stream, data or 0, size, adopt flag, stack: owns byte, Allocator or 0): the stream
// holds a copy of the bytes, or the caller's block itself when adopting; 0 when an allocation
// failed (the stream is then unchanged).
GUEST_FN(f_00279918) {
    auto& m = M(r0);
    const u32 data = r1, n = r2, adopt = r3;
    const u8 owns = u8(stack_arg(sp, 0));
    if (!data && !n) {
        release_buffer(m, sp);
        m.size = m.capacity = m.position = 0;
        return ret(1);
    }
    u32 allocator = stack_arg(sp, 1);
    if (!allocator) allocator = m.allocator;
    if (!allocator) allocator = lo32(f_00271914(0, 0, 0, 0, sp));
    const u32 name = m.name ? m.name : gaddr(kBufferDataName);
    const u32 block = adopt ? data : lo32(vcall(allocator, ALLOC_SLOT_ALLOCATE, n, name, 0, sp));
    if (!block) return ret(0);
    // The buffer object is made before the current buffer goes, so that a failure leaves the
    // stream as it was.
    const u32 object =
        lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, SHARED_BUFFER_BLOCK, name, 0, StackArgs(sp, {4, 8}).sp));
    if (!object) {
        if (!adopt) vcall(allocator, ALLOC_SLOT_FREE, block, 0, 0, sp);
        return ret(0);
    }
    release_buffer(m, sp);
    ref<u32>(object) = allocator;
    auto& b = ref<SharedByteBuffer>(object + ALLOC_HEADER);
    b.vtable = gaddr(vt_SharedByteBuffer);
    b.allocator = allocator;
    b.data = block;
    b.count = 1;
    b.owns = owns;
    m.buffer = object + ALLOC_HEADER;
    if (data && n && !adopt) std::memcpy(ptr<void>(block), ptr<void>(data), n);
    m.size = m.capacity = n;
    m.position = 0;
    return ret(1);
}

// Empty the stream (the close slot): 1.
GUEST_FN(f_00279b18) { return f_00279918(r0, 0, 0, 0, StackArgs(sp, {1, 0}).sp); }

// Constructors from raw bytes (stream, data or 0, size, adopt flag, stack: owns byte, Allocator
// or 0, name tag).
GUEST_FN(f_00279b48) {
    auto& m = M(r0);
    init_stream(m, stack_arg(sp, 1), stack_arg(sp, 2));
    if (r1 || r2) f_00279918(r0, r1, r2, r3, StackArgs(sp, {stack_arg(sp, 0), stack_arg(sp, 1)}).sp);
    return ret(r0);
}
GUEST_FN(f_00279bd0) { return f_00279b48(r0, r1, r2, r3, sp); }

// ---- IoStream operations ----

GUEST_FN(f_0026d118) { return ret(r0); }

// Destructor: releases the buffer.
GUEST_FN(f_0026d208) {
    auto& m = M(r0);
    m.vtable = gaddr(vt_MemoryIoStream);
    release_buffer(m, sp);
    return ret(r0);
}

// Deleting destructor (the stream came from global new).
GUEST_FN(f_00274aec) {
    auto& m = M(r0);
    m.vtable = gaddr(vt_MemoryIoStream);
    release_buffer(m, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_0026d11c) { return ret(u32(++M(r0).count)); }

GUEST_FN(f_0026d130) {
    auto& m = M(r0);
    if (m.count > 1) return ret(u32(--m.count));
    vcall(r0, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, sp);
    return ret(0);
}

GUEST_FN(f_0026d164) { return ret(TYPE_ID_MEMORY_STREAM); }
GUEST_FN(f_0026d170) { return ret(3); }
GUEST_FN(f_0026d178) { return ret(0); }
GUEST_FN(f_0026d180) { return ret(M(r0).size); }
GUEST_FN(f_0026d188) { return ret(M(r0).size - M(r0).position); }
GUEST_FN(f_0026d198) { return ret(1); }

// Tell (stream, origin): 0 the position, 2 the position minus the size, else 0.
GUEST_FN(f_0026d410) {
    const auto& m = M(r0);
    if (r1 == 0) return ret(m.position);
    if (r1 == 2) return ret(m.position - m.size);
    return ret(0);
}

// Read (stream, destination, count): the bytes copied, 0 at the end.
GUEST_FN(f_0026e838) {
    auto& m = M(r0);
    const u32 end = readable_end(m);
    if (r2 == 0 || m.position >= end) return ret(0);
    const u32 available = end - m.position;
    const u32 n = r2 < available ? r2 : available;
    std::memcpy(ptr<void>(r1), ptr<void>(data_of(m) + m.position), n);
    m.position += n;
    return ret(n);
}

// Write (stream, source, count): 1 when every byte was written. A stream that cannot grow takes
// only the bytes up to its size and answers 0.
GUEST_FN(f_00274618) {
    auto& m = M(r0);
    const u32 n = r2;
    if (n == 0) return ret(1);
    const u32 end = m.position + n;
    if (end < m.position) return ret(0);  // past the end of the address space
    if (end > m.capacity) {
        if (!m.growable) {
            const u32 k = m.position < readable_end(m) ? readable_end(m) - m.position : 0;
            if (k) std::memcpy(ptr<void>(data_of(m) + m.position), ptr<void>(r1), k);
            m.position += k;
            return ret(0);
        }
        const u32 candidate = grown_capacity(m);
        if (!lo32(f_00274510(r0, end > candidate ? end : candidate, 0, 0, sp))) return ret(0);
        m.size = end;
    } else if (end > m.size) {
        m.size = end;
    }
    std::memcpy(ptr<void>(data_of(m) + m.position), ptr<void>(r1), n);
    m.position = end;
    return ret(1);
}

// Seek (stream, offset, whence 0 start, 1 current, 2 end): 1 on success. A growable stream may
// be placed past its size; its capacity then covers the position. A negative target fails.
GUEST_FN(f_002746f0) {
    auto& m = M(r0);
    const u32 before = m.position;
    u32 target = before;
    if (r2 == 0) target = r1;
    if (r2 == 1) target = before + r1;
    if (r2 == 2) target = m.size + r1;
    if (s32(target) < 0) return ret(0);  // before the start: refused, nothing moves
    m.position = target;
    if (target <= m.size) return ret(1);
    if (!m.growable) {
        m.position = m.size;
        return ret(0);
    }
    // A target at the very top of the address space cannot be covered.
    const bool covered =
        target + 1 != 0 && (target + 1 <= m.capacity || lo32(f_00274510(r0, target + 1, 0, 0, sp)));
    if (!covered) m.position = before;
    return ret(covered ? 1 : 0);
}

// Set size (stream, size): 1 on success; a stream that cannot grow refuses every change.
GUEST_FN(f_0027478c) {
    auto& m = M(r0);
    const u32 n = r1;
    if (n == m.size) return ret(1);
    if (!m.growable) return ret(0);
    if (n > m.size) {
        if (!lo32(f_00274510(r0, n, 0, 0, sp))) return ret(0);
        m.size = n;
        return ret(1);
    }
    m.size = n;
    if (m.position > n) m.position = n;
    return ret(1);
}
