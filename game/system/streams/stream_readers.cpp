// Reading typed values and text lines from an IoStream: 16-bit and 32-bit values in either byte
// order, and one line ended by LF, CR or CR LF.
#include "game/system/streams/io_stream.h"
#include "protos.h"

namespace {

constexpr u32 LITTLE_ENDIAN_ORDER = 1;  // the host order: bytes are kept

s32 read(u32 stream, u32 dst, u32 n, u32 sp) {
    return s32(lo32(vcall(stream, io_slot::READ, dst, n, 0, sp)));
}

u16 swap16(u16 v) { return u16(v << 8 | v >> 8); }

}  // namespace

// 16-bit value (stream, destination, byte order): 1 after reading 2 bytes, 0 when fewer came.
GUEST_FN(f_0026c6bc) {
    if (read(r0, r1, 2, sp) != 2) return ret(0);
    if (r2 != LITTLE_ENDIAN_ORDER) ref<u16>(r1) = swap16(ref<u16>(r1));
    return ret(1);
}

// 16-bit values (stream, destination, count, byte order): 1 after reading all of them.
GUEST_FN(f_0026c708) {
    if (r2 > 0x7FFFFFFFu / 2) return ret(0);
    if (read(r0, r1, 2 * r2, sp) != s32(2 * r2)) return ret(0);
    if (r3 != LITTLE_ENDIAN_ORDER)
        for (u32 i = 0; i < r2; i++) ref<u16>(r1 + 2 * i) = swap16(ref<u16>(r1 + 2 * i));
    return ret(1);
}

// 32-bit value (stream, destination, byte order): 1 after reading 4 bytes.
GUEST_FN(f_0026c76c) {
    if (read(r0, r1, 4, sp) != 4) return ret(0);
    if (r2 != LITTLE_ENDIAN_ORDER) ref<u32>(r1) = __builtin_bswap32(ref<u32>(r1));
    return ret(1);
}

// Read a line (stream, buffer or 0, buffer size): the length of the line without its ending; -2
// at the end of the stream. At most size - 1 bytes are stored, then a zero byte; the rest of a
// long line is consumed and counted. Without a buffer the line is only measured and the stream
// goes back to where it was.
GUEST_FN(f_0026c7d8) {
    const u32 stream = r0, buffer = r1, size = r2;
    const u32 start = buffer ? 0 : lo32(vcall(stream, io_slot::TELL, 0, 0, 0, sp));
    u32 count = 0;
    bool any = false;
    for (;;) {
        u8 c = 0;
        if (read(stream, gaddr(&c), 1, sp) != 1) break;
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            u8 next = 0;
            if (read(stream, gaddr(&next), 1, sp) == 1 && next != '\n')
                vcall(stream, io_slot::SEEK, u32(-1), 1, 0, sp);
            break;
        }
        if (buffer && count + 1 < size) ref<u8>(buffer + count) = c;
        count++;
    }
    if (buffer && size) ref<u8>(buffer + (count < size ? count : size - 1)) = 0;
    if (!buffer) vcall(stream, io_slot::SEEK, start, 0, 0, sp);
    return ret(any ? count : u32(-2));
}
