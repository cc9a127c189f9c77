// The scaler's input stream: big-endian reads, seeks and sub-streams over a caller's memory buffer
// or a read callback (read through a 512-byte read-ahead window), with the whole-stream load a
// back-end may ask for. Positions are absolute; seek and tell are relative to the stream's origin.
//
// Font files are outside input: every read, the small ones and window refills included, is checked
// against the stream's end (10025), and a sub-stream must lie inside its parent, so no read leaves
// the caller's buffer and the callback never sees a negative count.
#include <csetjmp>
#include <cstring>

#include "game/fonts/scaler_types.h"
#include "threads.h"

namespace {

ScalerStream& st(u32 s) { return ref<ScalerStream>(s); }

void check_end(const ScalerStream& s, u32 count, u32 sp) {
    if (u64(u32(s.position)) + count > u64(s.end)) scaler::raise(s.memory, SCALER_READ_PAST_END, sp);
}

void call_read(const ScalerStream& s, u32 dest, u32 position, u32 count, u32 sp) {
    const s32 got = s32(lo32(call_ind(s.read, s.readContext, dest, position, count, sp)));
    if (got < 0) scaler::raise(s.memory, SCALER_READ_FAILED, sp);
}

// Fills the window from the current position: at least 8 bytes or the read-ahead hint, at most 512.
void refill(u32 stream, u32 sp) {
    ScalerStream& s = st(stream);
    if (!s.read) return;
    if (u32(s.position) > s.end) scaler::raise(s.memory, SCALER_READ_PAST_END, sp);
    const s32 remaining = s32(s.end - u32(s.position));
    s32 n = remaining < 8 ? remaining : 8;
    if (n < s.readAheadHint) n = s.readAheadHint;
    if (n > remaining) n = remaining;
    if (n >= s32(STREAM_WINDOW)) {
        s.readAheadHint = n - s32(STREAM_WINDOW);
        n = STREAM_WINDOW;
    } else {
        s.readAheadHint = 0;
    }
    s.data = stream + offsetof(ScalerStream, window);
    call_read(s, s.data, u32(s.position), u32(n), sp);
    s.windowLength = u32(n);
    s.windowStart = u32(s.position);
}

// The bytes of a small read (1, 2 or 4) at the current position; the position advances.
void fetch(u32 stream, u8* out, u32 size, u32 sp) {
    ScalerStream& s = st(stream);
    check_end(s, size, sp);
    if (!s.data) {
        if (!s.read) scaler::raise(s.memory, SCALER_READ_PAST_END, sp);
        const u32 dest = size == 1 ? stream + offsetof(ScalerStream, oneByte) : gaddr(out);
        call_read(s, dest, u32(s.position), size, sp);
        if (size == 1) out[0] = s.oneByte;
    } else if (s.read) {
        if (u32(s.position) - s.windowStart + size > s.windowLength) refill(stream, sp);
        std::memcpy(out, ptr<u8>(s.data + (u32(s.position) - s.windowStart)), size);
    } else {
        std::memcpy(out, ptr<u8>(s.data + u32(s.position)), size);
    }
    s.position += s32(size);
}

// Makes a top-level stream record; raises through `memory`.
u32 new_stream(u32 memory, u32 sp) {
    const u32 s = scaler::tracked_alloc(memory, sizeof(ScalerStream), sp);
    std::memset(ptr<void>(s), 0, sizeof(ScalerStream));
    st(s).memory = memory;
    st(s).kind = STREAM_TOP;
    return s;
}

u32 open_memory(u32 memory, u32 buffer, u32 length, u32 sp) {
    const u32 s = new_stream(memory, sp);
    st(s).data = buffer;
    st(s).end = length;
    return s;
}

u32 open_callback(u32 memory, u32 context, u32 read, u32 length, u32 sp) {
    const u32 s = new_stream(memory, sp);
    st(s).read = read;
    st(s).readContext = context;
    st(s).end = length;
    return s;
}

u32 open_sub(u32 memory, u32 parent, u32 offset, u32 length, u32 use_work_block, u32 sp) {
    const ScalerStream& p = st(parent);
    const u64 origin = u64(u32(p.origin)) + offset;
    if (origin + length > u64(p.end)) scaler::raise(memory, SCALER_READ_PAST_END, sp);
    const u32 s = use_work_block ? lo32(f_003f164c(memory, sizeof(ScalerStream), WORK_SUBSTREAM, 0, sp))
                                 : scaler::tracked_alloc(memory, sizeof(ScalerStream), sp);
    ScalerStream& n = st(s);
    n.data = p.data;
    n.read = p.read;
    n.readContext = p.readContext;
    n.origin = s32(origin);
    n.position = n.origin;
    n.end = u32(origin + length);
    n.kind = STREAM_SUB;
    n.windowStart = 0;
    n.windowLength = 0;
    n.readAheadHint = 0;
    n.memory = memory;
    n.reserved[0] = n.reserved[1] = n.reserved[2] = 0;
    if (n.read) {
        u32 count = length;
        if (length >= STREAM_WINDOW) {
            n.readAheadHint = s32(length - STREAM_WINDOW);
            count = STREAM_WINDOW;
        }
        n.data = s + offsetof(ScalerStream, window);
        call_read(n, n.data, u32(n.origin), count, sp);
        n.windowLength = count;
        n.windowStart = u32(n.position);
    }
    return s;
}

void close(u32 stream, u32 sp) {
    ScalerStream& s = st(stream);
    const u32 memory = s.memory;
    if (s.kind == STREAM_WHOLE) {
        scaler::tracked_free(memory, s.data, sp);
        scaler::tracked_free(memory, stream, sp);
    } else if (memory && stream == ref<ScalerMemory>(memory).workBlock[WORK_SUBSTREAM]) {
        ref<ScalerMemory>(memory).workAvailable[WORK_SUBSTREAM] = 1;
    } else {
        scaler::tracked_free(memory, stream, sp);
    }
}

}  // namespace

// Open a memory stream (public when given an error variable).
GUEST_FN(f_003eb3e4) {
    const u32 memory = r0, error = r3;
    if (!error) return ret(open_memory(memory, r1, r2, sp));
    ref<s32>(error) = 0;
    scaler::set_active(memory);
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    const u32 s = open_memory(memory, r1, r2, sp);
    scaler::disarm(memory);
    return ret(s);
}

GUEST_FN(f_003eb47c) { return f_003eb3e4(r0, r1, r2, r3, sp); }

// Open a callback stream (public when given an error variable).
GUEST_FN(f_003eb338) {
    const u32 memory = r0, error = stack_arg(sp, 0);
    if (!error) return ret(open_callback(memory, r1, r2, r3, sp));
    ref<s32>(error) = 0;
    scaler::set_active(memory);
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    const u32 s = open_callback(memory, r1, r2, r3, sp);
    scaler::disarm(memory);
    return ret(s);
}

// Open a sub-stream: memory, parent, offset, length, [sp] use work block 2, [sp+4] error variable.
GUEST_FN(f_003eb934) {
    const u32 memory = r0, use_work = stack_arg(sp, 0), error = stack_arg(sp, 1);
    if (!error) return ret(open_sub(memory, r1, r2, r3, use_work, sp));
    ref<s32>(error) = 0;
    scaler::set_active(memory);
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    const u32 s = open_sub(memory, r1, r2, r3, use_work, sp);
    scaler::disarm(memory);
    return ret(s);
}

// Close (public when given an error variable).
GUEST_FN(f_003eb298) {
    const u32 stream = r0, error = r1;
    if (!stream) return ret(0);
    if (!error) {
        close(stream, sp);
        return ret(0);
    }
    const u32 memory = st(stream).memory;
    ref<s32>(error) = 0;
    scaler::set_active(memory);
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    close(stream, sp);
    scaler::disarm(memory);
    return ret(0);
}

GUEST_FN(f_003eb234) { return ret(st(r0).end - u32(st(r0).origin)); }
GUEST_FN(f_003eb288) { return ret(u32(st(r0).position - st(r0).origin)); }

GUEST_FN(f_003eb264) {
    ScalerStream& s = st(r0);
    s.position = s.origin + s32(r1);
    if (u32(s.position) < s.windowStart) {
        s.windowStart = 0;
        s.windowLength = 0;
    }
    return ret(0);
}
GUEST_FN(f_003eb244) { return f_003eb264(r0, 0, 0, 0, sp); }

// Block read: nothing for a count of 0 or less; the end is checked before anything is copied.
GUEST_FN(f_003eb50c) {
    ScalerStream& s = st(r0);
    const s32 count = s32(r2);
    if (count <= 0) return ret(0);
    check_end(s, u32(count), sp);
    if (s.read) {
        call_read(s, r1, u32(s.position), u32(count), sp);
    } else {
        if (!s.data) scaler::raise(s.memory, SCALER_READ_PAST_END, sp);
        std::memmove(ptr<void>(r1), ptr<u8>(s.data + u32(s.position)), u32(count));
    }
    s.position += count;
    return ret(0);
}

GUEST_FN(f_003eb7a0) {
    u8 b[2];
    fetch(r0, b, 2, sp);
    return ret(u32(b[0]) << 8 | b[1]);
}

GUEST_FN(f_003eb864) {
    u8 b[4];
    fetch(r0, b, 4, sp);
    return ret(u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3]);
}

// Variable-length number: 7 bits a byte, lowest group first; bytes past the fifth add nothing.
GUEST_FN(f_003eb598) {
    u32 value = 0;
    for (int k = 0;; k++) {
        u8 b;
        fetch(r0, &b, 1, sp);
        if (k < 5) value |= u32(b & 0x7F) << (7 * k);
        if (!(b & 0x80)) break;
    }
    return ret(value);
}

GUEST_FN(f_003eb6fc) {
    refill(r0, sp);
    return ret(0);
}

// Whole-stream pointer: a memory stream's own bytes, or the whole callback stream read into an
// owned buffer. A callback stream whose window is loaded is read whole too (its window holds only a
// part). Afterwards the stream reads from the buffer like a memory stream.
GUEST_FN(f_003eb480) {
    ScalerStream& s = st(r0);
    if (!s.read || s.kind == STREAM_WHOLE) return ret(s.data + u32(s.origin));
    s.kind = STREAM_WHOLE;
    const u32 buffer = scaler::tracked_alloc(s.memory, s.end ? s.end : 1, sp);
    s.data = buffer;
    call_read(s, buffer, 0, s.end, sp);
    s.read = 0;
    s.windowStart = s.windowLength = 0;
    return ret(s.data + u32(s.origin));
}
