// BufferedStream: a Stream over another Stream that serves reads from a read-ahead buffer and
// keeps tell and seek consistent with the underlying position.
#include <cstring>

#include "game/core/log_types.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_BufferedStream, f_00347d2c, f_00347fa4, f_00347bdc, f_00347d68, f_00347bf8, f_00347c28);

namespace {
// The counts of a shared pointer's control block.
struct ControlCounts {
    u32 vtable;
    s32 use;
    s32 weak;
};

BufferedStream& B(u32 s) { return ref<BufferedStream>(s); }
s32 under_tell(u32 s, u32 sp) { return s32(lo32(vcall(B(s).stream, 4, 0, 0, 0, sp))); }
void under_seek(u32 s, s32 offset, u32 whence, u32 sp) { vcall(B(s).stream, 5, u32(offset), whence, 0, sp); }
}  // namespace

// Create (object, shared pointer to the underlying stream, buffer size).
GUEST_FN(f_00347e48) {
    BufferedStream& b = B(r0);
    b.vtable = gaddr(vt_BufferedStream);
    b.stream = ref<u32>(r1);
    b.control = ref<u32>(r1 + 4);
    if (b.control) {
        ref<ControlCounts>(b.control).use++;
        ref<ControlCounts>(b.control).weak++;
    }
    b.buf_begin = b.buf_end = b.buf_cap_end = 0;
    if (r2) {
        u32 buf = lo32(f_0027e8e8(r2, 0, 0, 0, sp));
        if (buf) {
            std::memset(ptr<void>(buf), 0, r2);
            b.buf_begin = buf;
            b.buf_end = b.buf_cap_end = buf + r2;
        }
    }
    b.read_index = b.fill = b.buf_position = 0;
    return ret(r0);
}

// Destroy: the buffer, then the reference to the underlying stream.
GUEST_FN(f_00347d2c) {
    BufferedStream& b = B(r0);
    b.vtable = gaddr(vt_BufferedStream);
    if (b.buf_begin) f_0027e660(b.buf_begin, 0, 0, 0, sp);
    b.buf_begin = b.buf_end = b.buf_cap_end = 0;
    f_000559dc(r0 + offsetof(BufferedStream, stream), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00347fa4) {
    f_00347d2c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The slot-2 operation of the underlying stream.
GUEST_FN(f_00347bdc) { return vcall(B(r0).stream, 2, r1, r2, 0, sp); }

// Read (object, destination, count): refills the whole buffer whenever it is used up; an
// underlying read of 0 or less ends the request.
GUEST_FN(f_00347d68) {
    BufferedStream& b = B(r0);
    u32 dst = r1, want = r2, total = 0;
    const s32 length = s32(b.buf_end - b.buf_begin);
    while (total < want) {
        if (b.read_index == b.fill) {
            b.buf_position = under_tell(r0, sp);
            s32 got = s32(lo32(vcall(b.stream, 3, b.buf_begin, u32(length), 0, sp)));
            if (got > length) got = length;
            b.fill = got > 0 ? got : 0;
            b.read_index = 0;
            if (got <= 0) break;
        }
        u32 n = u32(b.fill - b.read_index);
        if (n > want - total) n = want - total;
        std::memcpy(ptr<void>(dst), ptr<void>(b.buf_begin + u32(b.read_index)), n);
        b.read_index += s32(n);
        dst += n;
        total += n;
    }
    return ret(total);
}

// Tell: the underlying position less what is buffered and not yet read.
GUEST_FN(f_00347bf8) {
    BufferedStream& b = B(r0);
    return ret(u32(under_tell(r0, sp) + b.read_index - b.fill));
}

// Seek (object, offset, whence): a relative seek inside the buffer moves the read index only.
GUEST_FN(f_00347c28) {
    BufferedStream& b = B(r0);
    s32 offset = s32(r1);
    if (r2 == 1) {
        s32 index = b.read_index + offset;
        b.read_index = index;
        if (index > 0 && index < b.fill) return 0;
        if (b.buf_position != -1) {
            under_seek(r0, b.buf_position + index, 0, sp);
            b.buf_position = under_tell(r0, sp);
            b.read_index = b.fill = 0;
        } else {
            b.read_index = b.fill = 0;
            under_seek(r0, offset, 1, sp);
            b.buf_position = under_tell(r0, sp);
        }
        return 0;
    }
    b.read_index = b.fill = 0;
    under_seek(r0, offset, r2, sp);
    b.buf_position = under_tell(r0, sp);
    return 0;
}
