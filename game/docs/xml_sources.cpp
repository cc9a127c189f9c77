// The XML reader's input: a stack of byte sources, each with its encoding, decoder, line, column
// and byte offset; encoding detection from the first bytes; the UTF-8 and UTF-16 decoders; line-end
// folding; and the advance of the reader's one-character lookahead.
#include <cstring>

#include "game/docs/xml_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr char kSourceTag[] = "XmlInputSource";
constexpr char kCopyTag[] = "XmlSourceCopy";

// UTF-8: sequence length by lead byte (0: never a lead byte), then per length the offset that
// removes the marker bits, the smallest value and the limit (exclusive) of that length.
struct Utf8Tables {
    u8 length[256];
    s32 offset[5];
    s32 minimum[5];
    s32 limit[5];
};
constexpr Utf8Tables make_utf8_tables() {
    Utf8Tables t{};
    for (int b = 0; b < 256; b++)
        t.length[b] = b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
    const s32 offset[5] = {0, 0, 0x3080, 0xE2080, 0x3C82080};
    const s32 minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    const s32 limit[5] = {0, 0x80, 0x800, 0x10000, 0x110000};
    for (int i = 0; i < 5; i++) t.offset[i] = offset[i], t.minimum[i] = minimum[i], t.limit[i] = limit[i];
    return t;
}
constexpr Utf8Tables kUtf8 = make_utf8_tables();

// Detection patterns: the byte-order marks and the first characters "<?" of XML 1.0's appendix F.
constexpr u8 kUtf8Bom[3] = {0xEF, 0xBB, 0xBF};
constexpr u8 kUtf8Start[4] = {0x3C, 0x3F, 0x78, 0x6D};
constexpr u8 kBeBom[2] = {0xFE, 0xFF}, kLeBom[2] = {0xFF, 0xFE};
constexpr u8 kBeStart[4] = {0x00, 0x3C, 0x00, 0x3F}, kLeStart[4] = {0x3C, 0x00, 0x3F, 0x00};
constexpr u8 kBeLt[2] = {0x00, 0x3C}, kLeLt[2] = {0x3C, 0x00};

XmlInputSource& src(u32 s) { return ref<XmlInputSource>(s); }

// One byte of a character: -1 at the end when it is the first byte, else -3.
s32 read_byte(u32 s, bool first) {
    auto& x = src(s);
    if (x.cursor >= x.end) {
        if (!x.stream || s32(lo32(f_002a15ec(s, 0, 0, 0, 0))) <= 0 || x.cursor >= x.end)
            return first ? -1 : -3;
    }
    return ref<u8>(x.cursor++);
}

s32 utf16(u32 s, bool low_first) {
    auto unit = [&](bool first) -> s32 {
        const s32 a = read_byte(s, first);
        if (a < 0) return a;
        const s32 b = read_byte(s, false);
        if (b < 0) return b;
        return low_first ? a | b << 8 : a << 8 | b;
    };
    const s32 u = unit(true);
    if (u < 0) return u;
    if (u < 0xD800 || u >= 0xE000) return u;
    if (u >= 0xDC00) return -4;
    const s32 w = unit(false);
    if (w < 0) return -3;
    const s32 c = (u - 0xD800) * 1024 + (w - 0xDC00) + 0x10000;
    return c >= 0x110000 ? -4 : c;
}

u32 decoder_for(u32 encoding) {
    switch (encoding) {
        case XML_ENCODING_UTF8:
            return guest_word_value(GuestWord(f_002a1fd0));
        case XML_ENCODING_UTF16LE:
            return guest_word_value(GuestWord(f_002a1d58));
        case XML_ENCODING_UTF16BE:
            return guest_word_value(GuestWord(f_002a1e94));
        default:
            return 0;
    }
}

bool starts(u32 at, u32 end, const u8* pattern, u32 n) {
    return end - at >= n && std::memcmp(ptr<void>(at), pattern, n) == 0;
}

void free_source(u32 r, u32 s, u32 sp) {
    if (src(s).owns_buffer) xml::release(r, src(s).start, sp);
    xml::release(r, s, sp);
}

}  // namespace

// Push (reader, bytes, length, encoding; stack: marker, copy flag) -> 1, or 0 on failure.
GUEST_FN(f_002a2468) {
    auto& x = xml::reader(r0);
    if (x.source_depth >= XML_MAX_SOURCES) {
        xml::fail(r0, XML_ERR_TOO_MANY_SOURCES);
        return ret(0);
    }
    const u32 marker = stack_arg(sp, 0), copy = stack_arg(sp, 1) & 0xFF;
    const u32 fallback = x.top ? src(x.top).encoding : XML_ENCODING_UTF8;
    StackArgs more(sp, {marker, copy, fallback});
    const u32 s = lo32(f_002a22bc(r0, r1, r2, r3, more.sp));
    if (!s) {
        xml::fail(r0, XML_ERR_SOURCE_MEMORY);
        return ret(0);
    }
    if (!src(s).decoder) {  // unsupported encoding (recorded): nothing can be read from it
        free_source(r0, s, sp);
        return ret(0);
    }
    src(s).next = x.top;
    x.top = s;
    if (marker || !x.position_source) x.position_source = s;
    x.source_depth++;
    f_002a17b0(r0, 0, 0, 0, sp);
    return ret(1);
}

// Create a source (reader, bytes, length, encoding; stack: marker, copy flag, default encoding).
GUEST_FN(f_002a22bc) {
    const u32 marker = stack_arg(sp, 0), copy = stack_arg(sp, 1) & 0xFF, fallback = stack_arg(sp, 2);
    const u32 s = lo32(vcall(xml::reader(r0).allocator, ALLOC_SLOT_ALLOCATE, sizeof(XmlInputSource),
                             gaddr(kSourceTag), 0, sp));
    if (!s) return ret(0);
    auto& x = src(s);
    std::memset(&x, 0, sizeof x);
    u32 buffer = r1;
    if (copy) {
        buffer =
            lo32(vcall(xml::reader(r0).allocator, ALLOC_SLOT_ALLOCATE, r2 ? r2 : 1, gaddr(kCopyTag), 0, sp));
        if (!buffer) {
            xml::release(r0, s, sp);
            return ret(0);
        }
        if (r2) std::memcpy(ptr<void>(buffer), ptr<void>(r1), r2);
        x.owns_buffer = 1;
    }
    x.start = x.cursor = buffer;
    x.end = x.cap_end = buffer + r2;
    x.offset = -1;
    x.marker = marker;
    u32 encoding = r3;
    if (encoding == XML_ENCODING_DETECT) {
        encoding = lo32(f_002a20fc(r0, gaddr(&x.cursor), x.end, 0, sp));
        if (encoding == XML_ENCODING_DETECT) encoding = fallback;
    }
    x.encoding = encoding;
    x.decoder = decoder_for(encoding);
    if (!x.decoder) xml::fail(r0, XML_ERR_ENCODING);
    return ret(s);
}

// Pop (reader): frees the top source.
GUEST_FN(f_002a1714) {
    auto& x = xml::reader(r0);
    const u32 s = x.top;
    if (!s) return ret(0);
    x.top = src(s).next;
    if (src(s).owns_buffer) xml::release(r0, src(s).start, sp);
    if (src(s).stream) vcall(src(s).stream, 3, 0, src(s).owns_buffer ? 0 : src(s).marker, 0, sp);
    xml::release(r0, s, sp);
    x.source_depth--;
    return ret(0);
}

// Refill (source) -> bytes read, or negative.
GUEST_FN(f_002a15ec) {
    auto& x = src(r0);
    x.cursor = x.end = x.start;
    const s32 n = s32(lo32(vcall(x.stream, 13, x.start, x.cap_end - x.start, 0, sp)));
    if (n >= 0) x.end = x.start + u32(n);
    return ret(u32(n));
}

// Detect (reader, address of the cursor, end) -> encoding, or 0.
GUEST_FN(f_002a20fc) {
    u32& cursor = ref<u32>(r1);
    const u32 at = cursor, end = r2;
    const u32 n = end - at;
    if (n < 2) return ret(0);
    if (starts(at, end, kUtf8Bom, 3)) {
        cursor += 3;
        return ret(XML_ENCODING_UTF8);
    }
    if (starts(at, end, kUtf8Start, 4)) return ret(XML_ENCODING_UTF8);
    if (starts(at, end, kBeBom, 2)) {
        cursor += 2;
        return ret(XML_ENCODING_UTF16BE);
    }
    if (starts(at, end, kBeStart, 4)) return ret(XML_ENCODING_UTF16BE);
    if (starts(at, end, kLeBom, 2)) {
        cursor += 2;
        return ret(XML_ENCODING_UTF16LE);
    }
    if (starts(at, end, kLeStart, 4)) return ret(XML_ENCODING_UTF16LE);
    if (starts(at, end, kBeLt, 2)) return ret(XML_ENCODING_UTF16BE);
    if (starts(at, end, kLeLt, 2)) return ret(XML_ENCODING_UTF16LE);
    if (n >= 3 && ref<u8>(at) < 0x80 && ref<u8>(at + 1) < 0x80 && ref<u8>(at + 2) < 0x80)
        return ret(XML_ENCODING_UTF8);
    return ret(0);
}

// UTF-8 decoder (source) -> code point, -1, -3 or -4. Surrogate code points are invalid too.
GUEST_FN(f_002a1fd0) {
    const s32 lead = read_byte(r0, true);
    if (lead < 0x80) return ret(u32(lead));
    const u32 n = kUtf8.length[lead];
    s32 value = lead;
    for (u32 i = 1; i < n; i++) {
        const s32 b = read_byte(r0, false);
        if (b < 0) return ret(u32(-3));
        if (b < 0x80 || b > 0xBF) return ret(u32(-4));
        value = value * 64 + b;
    }
    value -= kUtf8.offset[n];
    if (value < kUtf8.minimum[n] || value >= kUtf8.limit[n]) return ret(u32(-4));
    if (value >= 0xD800 && value < 0xE000) return ret(u32(-4));
    return ret(u32(value));
}

// UTF-16 decoders (source): low byte first, high byte first.
GUEST_FN(f_002a1d58) { return ret(u32(utf16(r0, true))); }
GUEST_FN(f_002a1e94) { return ret(u32(utf16(r0, false))); }

// Next character of a source (source), line ends folded.
GUEST_FN(f_002a1634) {
    auto& x = src(r0);
    for (;;) {
        const u32 before = x.cursor, end_before = x.end;
        const u32 obj = r0 + u32(s32(x.decoder_adj) >> 1);
        const u32 fn = (x.decoder_adj & 1) ? ref<u32>(ref<u32>(obj) + x.decoder) : x.decoder;
        const s32 c = s32(lo32(call_ind(fn, obj, 0, 0, 0, sp)));
        x.offset +=
            s32(x.cursor >= before ? x.cursor - before : (end_before - before) + (x.cursor - x.start));
        if (c == 10 && x.last_char == 13) {
            x.last_char = 10;
            continue;
        }
        x.char_line = x.line;
        x.char_column = x.column;
        x.last_char = c;
        if (c == 10 || c == 13) {
            x.line++;
            x.column = 0;
            return ret(10);
        }
        x.column++;
        return ret(u32(c));
    }
}

void xml::advance(u32 r, u32 sp) {
    auto& x = reader(r);
    for (;;) {
        if (!x.top) {
            x.lookahead = -1;
            return;
        }
        const s32 c = s32(lo32(f_002a1634(x.top, 0, 0, 0, sp)));
        x.lookahead = c;
        if (c >= 0) return;
        if (c == -1) {
            f_002a1714(r, 0, 0, 0, sp);
            if (!x.top) {
                x.position_source = 0;
                return;
            }
            u32 pos = x.top;
            for (u32 s = x.top; s; s = src(s).next) {
                pos = s;
                if (src(s).marker) break;
            }
            x.position_source = pos;
            continue;
        }
        if (c == -2)
            fail(r, XML_ERR_DECODER_STATE);
        else if (c == -3)
            fail(r, XML_ERR_TRUNCATED_CHAR);
        else if (c == -4)
            fail(r, XML_ERR_INVALID_CHAR);
        else
            fail(r, XML_ERR_DECODER);
        return;
    }
}

// Advance the lookahead (reader).
GUEST_FN(f_002a17b0) {
    xml::advance(r0, sp);
    return ret(0);
}
