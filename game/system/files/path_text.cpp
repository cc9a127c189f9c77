// Small path text routines of the file layer: equality of two UTF-16 strings, the trailing '/'
// of a path buffer, the 8-bit form of the path normalisation, splitting a path into root,
// directory, file name and extension, and two stream and object helpers that live among them.
#include <cstring>

#include "game/system/streams/io_stream.h"
#include "protos.h"

namespace {

// The path being rewritten in place: a read position r and a write position w (never past r).
struct ByteRewrite {
    u32 begin;
    u32 n;
    u32 r = 0;
    u32 w = 0;
    u8 at(u32 i) const { return ref<u8>(begin + i); }
    void put(u8 c) { ref<u8>(begin + w++) = c; }
    void skip_separators() {
        while (r < n && at(r) == '/') r++;
    }
    bool dot_slash() const { return r + 2 <= n && at(r) == '.' && at(r + 1) == '/'; }
    bool dot_dot_slash(u32 i) const {
        return i + 3 <= n && at(i) == '.' && at(i + 1) == '.' && at(i + 2) == '/';
    }
    void copy_component() {
        while (r < n) {
            const u8 c = at(r++);
            put(c);
            if (c == '/') break;
        }
        skip_separators();
    }
};

// The record whose fourth and fifth words the paired slot-22 call passes on.
const u32 kPairedSlotRecord[5] = {0, 0, 0, 1, 2};
constexpr u32 PAIRED_SLOT = 22;

}  // namespace

// Equality of two UTF-16 strings {begin, end, ...}: 1 when length and units match.
GUEST_FN(f_002741a8) {
    const u32 ab = ref<u32>(r0), ae = ref<u32>(r0 + 4);
    const u32 bb = ref<u32>(r1), be = ref<u32>(r1 + 4);
    if (ae - ab != be - bb) return ret(0);
    return ret(std::memcmp(ptr<void>(ab), ptr<void>(bb), ae - ab) == 0 ? 1 : 0);
}

// Append '/' to a terminated UTF-16 buffer (buffer, capacity in units): 1 when appended; 0 when
// the text already ends with '/' or there is no room for the '/' and the terminator.
GUEST_FN(f_002765f4) {
    u32 n = 0;
    while (ref<u16>(r0 + 2 * n)) n++;
    if (n && ref<u16>(r0 + 2 * (n - 1)) == u'/') return ret(0);
    if (n + 2 > r1) return ret(0);
    ref<u16>(r0 + 2 * n) = u'/';
    ref<u16>(r0 + 2 * (n + 1)) = 0;
    return ret(1);
}

// Normalise an 8-bit path in place (string {begin, end, ...}, separator choice: 1 '/', 0 '\').
GUEST_FN(f_002741e4) {
    u32& begin = ref<u32>(r0);
    u32& end = ref<u32>(r0 + 4);
    ByteRewrite p{begin, end - begin};
    if (p.n == 0) return ret(r0);
    const u8 separator = r1 ? '/' : '\\';
    const bool network_root = p.n >= 2 && p.at(0) == '\\' && p.at(1) == '\\';
    while (p.r < p.n && p.at(p.r) == '\\') {
        ref<u8>(p.begin + p.r) = separator;
        p.r++;
    }
    p.w = p.r;
    while (p.r < p.n) {
        if (p.dot_slash()) {
            p.r += 2;
            p.skip_separators();
            continue;
        }
        if (p.dot_dot_slash(p.r) && p.w > 0) {
            const u32 last = lo32(f_0026dd34(p.begin, p.begin + p.w, 0, 0, sp)) - p.begin;
            const bool stays = network_root && last == 0;
            const bool previous_climbs = p.w - last >= 3 && p.dot_dot_slash(last);
            if (!stays && !previous_climbs) {
                p.w = last;
                p.r += 3;
                p.skip_separators();
                continue;
            }
        }
        p.copy_component();
    }
    end = begin + p.w;
    ref<u8>(end) = 0;
    return ret(r0);
}

// Normalise an 8-bit path in place with '/' separators.
GUEST_FN(f_00274508) { return f_002741e4(r0, 1, 0, 0, sp); }

// Split a path (path string, root out, directory out, file name out; stack: extension out), each
// output an InlineWString or null.
GUEST_FN(f_002759e4) {
    const u32 b = ref<u32>(r0), e = ref<u32>(r0 + 4);
    const u32 ext_out = stack_arg(sp, 0);
    const u32 root_end = lo32(f_0027232c(b, e, 0, 0, sp));
    const u32 name = lo32(f_002723d0(b, e, 0, 0, sp));
    const u32 ext = lo32(f_002724a0(b, e, 0, 0, sp));
    const u32 outs[4][3] = {{r1, b, root_end}, {r2, root_end, name}, {r3, name, ext}, {ext_out, ext, e}};
    for (const auto& o : outs)
        if (o[0]) f_00275080(o[0], o[1], o[2], 0, sp);
    return ret(r0);
}

// Read one 16-bit value from an IoStream (stream, destination, byte order: 1 little-endian):
// 1 after reading 2 bytes, swapped unless the order is 1; 0 when fewer were read.
GUEST_FN(f_00277560) {
    u8 bytes[2];
    const u32 got = lo32(vcall(r0, io_slot::READ, gaddr(bytes), 2, 0, sp));
    if (got < 2) return ret(0);
    ref<u16>(r1) = r2 == 1 ? u16(bytes[0] | bytes[1] << 8) : u16(bytes[1] | bytes[0] << 8);
    return ret(1);
}

// Calls the object's own slot 22 twice with the paired record's fourth and fifth words (object,
// value).
GUEST_FN(f_00277524) {
    vcall(r0, PAIRED_SLOT, kPairedSlotRecord[3], r1, 0, sp);
    return vcall(r0, PAIRED_SLOT, kPairedSlotRecord[4], r1, 0, sp);
}
