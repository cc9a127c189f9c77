// The configuration text reader's lookups: setting the file's path, testing for a section, and
// looking up one value into an InlineWString, a caller's buffer, through a scan format or as
// hexadecimal bytes, with the 8-bit getter form. Every lookup seeks to its section's header line
// and scans the section's lines; nothing is kept but the section index.
#include <cstring>

#include "game/system/config/config_text.h"
#include "protos.h"

using namespace cfgtext;

namespace {

constexpr u32 MAX_PATH_UNITS = 1023;
constexpr u32 SCRATCH_UNITS = 256;

u32 hex_digit(u16 u) {
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return 0;
}

void decode_hex(u32 text, u32 bytes, u32 out) {
    for (u32 i = 0; i < bytes; i++)
        ref<u8>(out + i) = u8(hex_digit(ref<u16>(text + 4 * i)) << 4 | hex_digit(ref<u16>(text + 4 * i + 2)));
}

bool empty_text(u32 text) { return !text || ref<u16>(text) == 0; }

}  // namespace

// Set the path (reader, UTF-16 path): 1 when taken. The reader's own file becomes its stream.
GUEST_FN(f_0027b194) {
    auto& rd = reader(r0);
    if (empty_text(r1)) return ret(0);
    if (rd.locked && rd.stream) return ret(0);
    u32 n = 0;
    while (n < MAX_PATH_UNITS && ref<u16>(r1 + 2 * n)) {
        rd.path[n] = ref<u16>(r1 + 2 * n);
        n++;
    }
    rd.path[n] = 0;
    // The file takes a new path only while closed: an open own file would go on serving the old one.
    const u32 file = own_file(r0);
    if (ref<PlatformFile>(file).fd != -1) vcall(file, io_slot::CLOSE, 0, 0, 0, sp);
    f_0027b170(file, path_of(r0), 0, 0, sp);
    reader(r0).stream = file;
    return ret(1);
}

// Section test (reader, UTF-16 section): 1 when the file has that section.
GUEST_FN(f_00276730) {
    if (!r1) return ret(0);
    if (!reader(r0).locked && !lo32(vcall(r0, READER_SLOT_BUILD_INDEX, 1, 0, 0, sp))) return ret(0);
    const bool found = find_section(r0, r1, sp) != 0;
    reset_rule(r0, sp);
    return ret(found ? 1 : 0);
}

// Value lookup (reader, section, key, result InlineWString): the value's length in units, -1 when
// there is no such value.
GUEST_FN(f_00277708) {
    const u32 stream = stream_of(r0);
    if (empty_text(r1) || !stream || empty_text(r2)) return ret(u32(-1));
    if (!reader(r0).locked && !lo32(vcall(r0, READER_SLOT_BUILD_INDEX, 1, 0, 0, sp))) {
        reset_rule(r0, sp);
        return ret(u32(-1));
    }
    const u32 section = find_section(r0, r1, sp);
    s32 answer = -1;
    InlineWString wanted, line, key, value;
    f_00276694(gaddr(&wanted), r2, 0, 0, sp);
    f_0026e5ec(gaddr(&wanted), 0, 0, 0, sp);
    new_wide(line, sp);
    new_wide(key, sp);
    new_wide(value, sp);
    if (section && seek(stream, s32(ref<SectionIndexNode>(section).offset), 0, sp) &&
        read_line(r0, line, sp)) {
        while (read_line(r0, line, sp)) {
            u32 b, e;
            const LineKind kind = classify(line, false, b, e, &key, &value, sp);
            if (kind == LineKind::Header) break;
            if (kind != LineKind::Pair) continue;
            f_0026e5ec(gaddr(&key), 0, 0, 0, sp);
            if (!same_text(key, wanted)) continue;
            auto& result = ref<InlineWString>(r3);
            sysstr::assign(wide(result), value.begin, value.end, sp);
            answer = s32(length(value));
            break;
        }
    }
    free_wide(value, sp);
    free_wide(key, sp);
    free_wide(line, sp);
    free_wide(wanted, sp);
    reset_rule(r0, sp);
    return ret(u32(answer));
}

// Value lookup into a caller's buffer (reader, section, key, destination; stack: capacity in units).
GUEST_FN(f_002754dc) {
    InlineWString value;
    new_wide(value, sp);
    const s32 answer = s32(lo32(vcall(r0, READER_SLOT_GET, r1, r2, gaddr(&value), sp)));
    if (answer >= 0) f_0026e7b4(r3, value.begin, stack_arg(sp, 0), 0, sp);
    free_wide(value, sp);
    return ret(u32(answer));
}

// Lookup whose value is dropped (reader, section, key): 0.
GUEST_FN(f_00275478) {
    InlineWString value;
    new_wide(value, sp);
    vcall(r0, READER_SLOT_GET, r1, r2, gaddr(&value), sp);
    free_wide(value, sp);
    return ret(0);
}

// Formatted lookup (reader, UTF-8 section, UTF-8 key, scan format; the scan's destinations on the
// stack): the number of fields assigned, 0 without the value.
GUEST_FN(f_00276bbc) {
    InlineByteString256 value;
    value.alloc = {system_allocator(sp), 0};
    value.inline_ptr = value.begin = value.end = gaddr(value.storage);
    value.cap = value.begin + sizeof value.storage;
    value.storage[0] = 0;
    u32 answer = 0;
    if (s32(lo32(vcall(r0, READER_SLOT_GET_UTF8, r1, r2, gaddr(&value), sp))) >= 0)
        answer = lo32(imp_vsscanf(value.begin, r3, sp, 0, sp));
    f_00284a30(gaddr(&value), 0, 0, 0, sp);
    return ret(answer);
}

// Hexadecimal lookup (reader, section, key, destination; stack: its size in bytes): the digit
// count when the bytes went straight into the destination, else the number of bytes copied;
// negative without the value.
GUEST_FN(f_0027a178) {
    const u32 dest = r3, size = stack_arg(sp, 0);
    WideScratchBuffer text;
    init_scratch(text);
    s32 f =
        s32(lo32(vcall(r0, READER_SLOT_GET_BUFFER, r1, r2, text.data, StackArgs(sp, {SCRATCH_UNITS}).sp)));
    // A value of exactly 256 units does not fit the inline area with its terminator either.
    if (f >= s32(SCRATCH_UNITS)) {
        if (!lo32(f_00277be8(gaddr(&text), u32(f) + 1, 0, 0, sp))) {
            f_002764e4(gaddr(&text), 0, 0, 0, sp);
            return ret(u32(-1));
        }
        f = s32(lo32(vcall(r0, READER_SLOT_GET_BUFFER, r1, r2, text.data, StackArgs(sp, {u32(f) + 1}).sp)));
    }
    if (f < 0) {
        f_002764e4(gaddr(&text), 0, 0, 0, sp);
        return ret(u32(f));
    }
    const u32 bytes = u32(f) / 2;
    u32 answer;
    if (dest && size >= bytes) {
        decode_hex(text.data, bytes, dest);
        answer = u32(f);
    } else {
        ScratchBuffer out;
        init_scratch(out);
        const u32 data = bytes > SCRATCH_UNITS ? lo32(f_00277a4c(gaddr(&out), bytes, 0, 0, sp)) : out.data;
        answer = 0;
        if (data) {
            decode_hex(text.data, bytes, data);
            answer = dest ? (bytes < size ? bytes : size) : 0;
            if (answer) std::memcpy(ptr<void>(dest), ptr<void>(data), answer);
        }
        f_0027647c(gaddr(&out), 0, 0, 0, sp);
    }
    f_002764e4(gaddr(&text), 0, 0, 0, sp);
    return ret(answer);
}

// 8-bit getter (reader, UTF-8 section, UTF-8 key, InlineByteString): the UTF-16 getter's answer;
// the value arrives as UTF-8, and the destination is left alone without one.
GUEST_FN(f_002794a8) {
    Utf8AsWide section(r1, sp), key(r2, sp);
    InlineWString value;
    new_wide(value, sp);
    const s32 answer = s32(lo32(vcall(r0, READER_SLOT_GET, section.text, key.text, gaddr(&value), sp)));
    if (answer >= 0) f_0027b0e4(r3, value.begin, 0, 0, sp);
    free_wide(value, sp);
    key.release(sp);
    section.release(sp);
    return ret(u32(answer));
}
