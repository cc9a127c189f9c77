// The configuration text reader's writing side: setting one value rewrites the file in place,
// keeping every other line (the key's line replaced, a new pair inserted at the end of its
// section, or a new section appended; a missing file is created), with the setters for an empty
// value, hexadecimal bytes, a printf-style format and UTF-8 texts, and the encoded text writer
// every write goes through.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/config/config_text.h"
#include "protos.h"

using namespace cfgtext;

namespace {

// The line texts of the file.
constexpr char16_t kLineBreak[] = u"\r\n";
constexpr char16_t kHeaderOpen[] = u"[";
constexpr char16_t kHeaderClose[] = u"]";
constexpr char16_t kPairSeparator[] = u"=";
constexpr char16_t kEmptyValue[] = u"";

constexpr u32 ENCODING_OTHER_WIDE = 16;
constexpr u32 SCRATCH_UNITS = 256;
constexpr u32 SCRATCH_BYTES = 256;

bool wide_encoding(u32 e) {
    return e == ENCODING_OTHER_WIDE || e == ENCODING_UTF16LE || e == ENCODING_UTF16BE;
}
// Only texts the writer can encode are rewritten: any other would lose the lines it replaces.
bool writable_encoding(u32 e) { return e == ENCODING_UTF8 || wide_encoding(e); }

u32 slot(u32 stream, u32 s, u32 a = 0, u32 b = 0, u32 sp = 0) { return lo32(vcall(stream, s, a, b, 0, sp)); }

void append_text(InlineWString& line, u32 text, u32 sp) {
    sysstr::append(wide(line), text, text + 2 * sysstr::wide_length(text), sp);
}
void append_text(InlineWString& line, const char16_t* text, u32 sp) { append_text(line, gaddr(text), sp); }

void write_line(u32 r, InlineWString& line, u32 sp) {
    vcall(r, READER_SLOT_WRITE_TEXT, line.begin, length(line), 0, sp);
    free_wide(line, sp);
}

void write_header(u32 r, u32 section, u32 sp) {
    InlineWString line;
    new_wide(line, sp);
    append_text(line, kHeaderOpen, sp);
    append_text(line, section, sp);
    append_text(line, kHeaderClose, sp);
    append_text(line, kLineBreak, sp);
    write_line(r, line, sp);
}

void write_pair(u32 r, u32 key, u32 value, u32 sp) {
    InlineWString line;
    new_wide(line, sp);
    append_text(line, key, sp);
    append_text(line, kPairSeparator, sp);
    append_text(line, value, sp);
    append_text(line, kLineBreak, sp);
    write_line(r, line, sp);
}

void write_break(u32 r, u32 sp) { vcall(r, READER_SLOT_WRITE_TEXT, gaddr(kLineBreak), 2, 0, sp); }

// Seeks to the end; true when the text is empty or its last character is a line break (one byte
// in an 8-bit text, one unit in a UTF-16 one).
bool at_end_after_break(u32 r, u32 stream, u32 sp) {
    seek(stream, 0, 2, sp);
    if (tell(stream, sp) == 0) return true;
    const u32 encoding = reader(r).encoding;
    const u32 width = wide_encoding(encoding) ? 2 : 1;
    u16 last = 0;
    if (!seek(stream, -s32(width), 1, sp)) return false;
    const bool got = read(stream, gaddr(&last), width, sp) == s32(width);
    seek(stream, 0, 2, sp);
    if (!got) return false;
    if (encoding == ENCODING_UTF16BE) last = u16((last << 8) | (last >> 8));
    return is_break(last);
}

// A new section at the end of the text, entered into both maps.
void append_section(u32 r, u32 stream, u32 s, u32 k, u32 v, u32 sp) {
    if (!at_end_after_break(r, stream, sp)) write_break(r, sp);
    struct {
        InlineWString key;
        u32 offset;
    } entry;
    struct {
        InlineWString key;
        InlineWString name;
    } named;
    entry.offset = tell(stream, sp);
    write_header(r, s, sp);
    write_pair(r, k, v, sp);
    f_00276694(gaddr(&entry.key), s, 0, 0, sp);
    f_0026e5ec(gaddr(&entry.key), 0, 0, 0, sp);
    f_00275378(gaddr(&named.key), gaddr(&entry.key), 0, 0, sp);
    f_00276694(gaddr(&named.name), s, 0, 0, sp);
    u32 result[2];
    f_00278bf0(gaddr(result), index_map(r), gaddr(&entry), 0, sp);
    f_00278d7c(gaddr(result), names_map(r), gaddr(&named), 0, sp);
    free_wide(named.name, sp);
    free_wide(named.key, sp);
    free_wide(entry.key, sp);
}

// Rewrites the text from `at` on: the pair line (and a line break when it replaces a line), then
// the bytes that stood from `tail` to the end. When the tail cannot be read whole, nothing is
// written.
void rewrite_from(u32 r, u32 stream, u32 at, u32 tail, bool replacing, u32 k, u32 v, u32 sp) {
    const u32 size = slot(stream, io_slot::SIZE, 0, 0, sp);
    const u32 count = size > tail ? size - tail : 0;
    const u32 allocator = system_allocator(sp);
    u32 saved = 0;
    if (count) {
        saved = lo32(vcall(allocator, ALLOC_SLOT_ALLOCATE, count, 0, 0, sp));
        if (!saved || !seek(stream, s32(tail), 0, sp) || read(stream, saved, count, sp) != s32(count)) {
            if (saved) vcall(allocator, ALLOC_SLOT_FREE, saved, 0, 0, sp);
            return;
        }
    }
    seek(stream, s32(at), 0, sp);
    write_pair(r, k, v, sp);
    if (replacing) write_break(r, sp);
    if (count) slot(stream, io_slot::WRITE, saved, count, sp);
    slot(stream, io_slot::SET_SIZE, tell(stream, sp), 0, sp);
    if (saved) vcall(allocator, ALLOC_SLOT_FREE, saved, 0, 0, sp);
}

// Sets the pair in the section whose header line is at `offset`: 1 when the section was scanned.
bool set_in_section(u32 r, u32 stream, u32 offset, u32 k, u32 v, u32 sp) {
    InlineWString line, key, wanted;
    new_wide(line, sp);
    new_wide(key, sp);
    f_00276694(gaddr(&wanted), k, 0, 0, sp);
    f_0026e5ec(gaddr(&wanted), 0, 0, 0, sp);
    bool scanned = offset < slot(stream, io_slot::SIZE, 0, 0, sp) && seek(stream, s32(offset), 0, sp) &&
                   read_line(r, line, sp);
    while (scanned) {
        const u32 start = tell(stream, sp);
        if (!read_line(r, line, sp)) {
            // The last section: the pair goes at the end, on a line of its own.
            if (!at_end_after_break(r, stream, sp)) write_break(r, sp);
            write_pair(r, k, v, sp);
            break;
        }
        u32 b, e;
        const LineKind kind = classify(line, false, b, e, &key, nullptr, sp);
        if (kind == LineKind::Header) {
            rewrite_from(r, stream, start, start, false, k, v, sp);
            reader(r).locked = 0;
            break;
        }
        if (kind != LineKind::Pair) continue;
        f_0026e5ec(gaddr(&key), 0, 0, 0, sp);
        if (same_text(key, wanted)) {
            rewrite_from(r, stream, start, tell(stream, sp), true, k, v, sp);
            reader(r).locked = 0;
            break;
        }
    }
    free_wide(wanted, sp);
    free_wide(key, sp);
    free_wide(line, sp);
    return scanned;
}

bool empty_text(u32 text) { return !text || ref<u16>(text) == 0; }

}  // namespace

// Set a value (reader, section, key, value; NUL-terminated UTF-16): 1 when the file was written
// or the section scanned, else 0.
GUEST_FN(f_0027b55c) {
    const u32 s = r1, k = r2, v = r3 ? r3 : gaddr(kEmptyValue);
    const u32 stream = stream_of(r0);
    if (empty_text(s) || !stream || empty_text(k)) return ret(0);
    if (!(slot(stream, io_slot::ACCESS, 0, 0, sp) & 2)) {
        if (stream != own_file(r0)) return ret(0);
        if (!lo32(f_00272ae4(path_of(r0), 0, 0, 0, sp))) {
            reader(r0).locked = 0;
            if (!lo32(vcall(r0, READER_SLOT_ENSURE_OPEN, 3, 0, 0, sp))) return ret(0);
            write_header(r0, s, sp);
            write_pair(r0, k, v, sp);
            reset_rule(r0, sp);
            return ret(1);
        }
    }
    if (!reader(r0).locked && !lo32(vcall(r0, READER_SLOT_BUILD_INDEX, 3, 0, 0, sp))) return ret(0);
    if (!reader(r0).writable && slot(stream, io_slot::LAST_ERROR, 0, 0, sp) == 0)
        slot(stream, io_slot::CLOSE, 0, 0, sp);
    if (slot(stream, io_slot::LAST_ERROR, 0, 0, sp) != 0 &&
        !lo32(vcall(r0, READER_SLOT_ENSURE_OPEN, 3, 0, 0, sp)))
        return ret(0);
    if (!writable_encoding(reader(r0).encoding)) {
        reset_rule(r0, sp);
        return ret(0);
    }
    const u32 section = find_section(r0, s, sp);
    if (!section) {
        append_section(r0, stream, s, k, v, sp);
        reset_rule(r0, sp);
        return ret(1);
    }
    const bool scanned = set_in_section(r0, stream, ref<SectionIndexNode>(section).offset, k, v, sp);
    reset_rule(r0, sp);
    return ret(scanned ? 1 : 0);
}

// Set an empty value (reader, section, key).
GUEST_FN(f_00279d14) { return ret(lo32(vcall(r0, READER_SLOT_SET, r1, r2, gaddr(kEmptyValue), sp))); }

// Set bytes as hexadecimal digits (reader, section, key, bytes; stack: byte count).
GUEST_FN(f_00279f08) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    const u32 n = r3 ? stack_arg(sp, 0) : 0;
    WideScratchBuffer text;
    init_scratch(text);
    u32 out = text.data;
    if (2 * n > SCRATCH_UNITS - 1) out = lo32(f_00277be8(gaddr(&text), 2 * n + 1, 0, 0, sp));
    u32 answer = 0;
    if (out) {
        for (u32 i = 0; i < n; i++) {
            const u8 b = ref<u8>(r3 + i);
            ref<u16>(out + 4 * i) = kDigits[b >> 4];
            ref<u16>(out + 4 * i + 2) = kDigits[b & 15];
        }
        ref<u16>(out + 4 * n) = 0;
        answer = lo32(vcall(r0, READER_SLOT_SET, r1, r2, out, sp));
    }
    f_002764e4(gaddr(&text), 0, 0, 0, sp);
    return ret(answer);
}

// Set a formatted value (reader, UTF-8 section, UTF-8 key, printf format; arguments on the stack).
GUEST_FN(f_00279dc4) {
    ScratchBuffer text;
    init_scratch(text);
    const u32 needed = lo32(imp_vsnprintf(text.data, SCRATCH_BYTES, r3, sp, sp));
    u32 out = text.data;
    if (needed >= SCRATCH_BYTES) {
        out = lo32(f_00277a4c(gaddr(&text), needed + 1, 0, 0, sp));
        if (out) imp_vsnprintf(out, needed + 1, r3, sp, sp);
    }
    const u32 answer = out ? lo32(vcall(r0, READER_SLOT_SET_UTF8, r1, r2, out, sp)) : 0;
    f_0027647c(gaddr(&text), 0, 0, 0, sp);
    return ret(answer);
}

// Set a value from UTF-8 texts (reader, section, key, value).
GUEST_FN(f_002791d4) {
    Utf8AsWide section(r1, sp), key(r2, sp), value(r3, sp);
    const u32 answer = lo32(vcall(r0, READER_SLOT_SET, section.text, key.text, value.text, sp));
    value.release(sp);
    key.release(sp);
    section.release(sp);
    return ret(answer);
}

// Write UTF-16 text in the reader's encoding (reader, text, length in units): the stream's write
// answer, or 0 when nothing was written.
GUEST_FN(f_00277ac8) {
    const u32 encoding = reader(r0).encoding, stream = stream_of(r0), n = r2;
    if (wide_encoding(encoding)) {
        if (!stream || n == 0) return ret(0);
        if (encoding != ENCODING_UTF16BE) return ret(slot(stream, io_slot::WRITE, r1, 2 * n, sp));
        WideScratchBuffer swapped;
        init_scratch(swapped);
        const u32 out = n > SCRATCH_UNITS ? lo32(f_00277be8(gaddr(&swapped), n, 0, 0, sp)) : swapped.data;
        u32 answer = 0;
        if (out) {
            for (u32 i = 0; i < n; i++) {
                const u16 u = ref<u16>(r1 + 2 * i);
                ref<u16>(out + 2 * i) = u16((u << 8) | (u >> 8));
            }
            answer = slot(stream, io_slot::WRITE, out, 2 * n, sp);
        }
        f_002764e4(gaddr(&swapped), 0, 0, 0, sp);
        return ret(answer);
    }
    if (encoding != ENCODING_UTF8) return ret(0);
    ScratchBuffer bytes;
    init_scratch(bytes);
    const u32 out = lo32(f_00277a4c(gaddr(&bytes), 6 * n, 0, 0, sp));
    u32 answer = 0;
    if (out) {
        const u32 count = lo32(f_0026d4e4(out, 6 * n, r1, n, sp));
        if (stream) answer = slot(stream, io_slot::WRITE, out, count, sp);
    }
    f_0027647c(gaddr(&bytes), 0, 0, 0, sp);
    return ret(answer);
}
