// The configuration text reader: an INI-style text (sections in brackets, key = value lines,
// ';' comments) read through an IoStream. It indexes the sections once (lowered name to the
// stream offset of the header line) and scans a section's lines whenever it is asked; it keeps
// no values. This unit holds its construction, stream options and encoding detection, opening,
// line reading in both encodings, the section index and the two enumerations.
#include "game/system/config/config_reader.h"

#include <cstring>

#include "game/core/kernel_types.h"
#include "game/core/sync_types.h"
#include "game/system/config/config_text.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/streams/io_stream.h"
#include "game/system/text/string_types.h"
#include "game/system/text/sys_strings.h"
#include "guest_data.h"
#include "protos.h"

// 0 destructor, 1 deleting destructor, 2 to 8 allocator, options, path, stream and encoding,
// 9 to 30 as the reader's clients call them.
GUEST_TABLE(vt_ConfigTextReader, f_0027731c, f_002773c8, f_0026c3f4, f_0026c400, f_0026c410, f_0026c458,
            f_0026c460, f_0026c468, f_0026c4cc, f_002733e8, f_00273a0c, f_00277708, f_002794a8, f_00279d14,
            f_00279f08, f_0027b55c, f_002791d4, f_00276730, f_00275478, f_00276bbc, f_0027a178, f_00278778,
            f_00278018, f_0027b194, f_00279dc4, f_00278e58, f_00276fe4, f_00276958, f_00276d18, f_00277ac8,
            f_002754dc);

namespace cfgtext {

u32 tell(u32 stream, u32 sp) { return lo32(vcall(stream, io_slot::TELL, 0, 0, 0, sp)); }
bool seek(u32 stream, s32 offset, u32 whence, u32 sp) {
    return lo32(vcall(stream, io_slot::SEEK, u32(offset), whence, 0, sp)) != 0;
}
s32 read(u32 stream, u32 buffer, u32 count, u32 sp) {
    return s32(lo32(vcall(stream, io_slot::READ, buffer, count, 0, sp)));
}

u32 system_allocator(u32 sp) { return lo32(f_0027e560(0, 0, 0, 0, sp)); }

void new_wide(InlineWString& s, u32 sp) { f_0027541c(gaddr(&s), 0, 0, 0, sp); }
void free_wide(InlineWString& s, u32 sp) { sysstr::release(wide(s), sp); }

bool same_text(const InlineWString& a, const InlineWString& b) {
    return length(a) == length(b) &&
           std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), a.end - a.begin) == 0;
}

LineKind classify(InlineWString& line, bool first_line, u32& name_begin, u32& name_end, InlineWString* key,
                  InlineWString* value, u32 sp) {
    if (first_line && length(line) && (unit(line, 0) == 0xFEFF || unit(line, 0) == 0xFFFE))
        f_00284da8(gaddr(&line), line.begin, line.begin + 2, 0, sp);
    sysstr::trim_left(wide(line));
    const u32 n = length(line);
    if (n == 0 || unit(line, 0) == ';') return LineKind::Skip;
    if (unit(line, 0) == '[') {
        name_begin = name_end = 0;
        if (n >= 2 && unit(line, 1) == ']') return LineKind::Header;
        for (u32 i = 2; i < n; i++)
            if (unit(line, i) == ']') {
                name_begin = line.begin + 2;
                name_end = line.begin + 2 * i;
                break;
            }
        return LineKind::Header;
    }
    const s32 eq = s32(lo32(f_00271a60(gaddr(&line), 0, 0, 0, sp)));
    if (eq < 0) return LineKind::Skip;
    if (key) {
        sysstr::assign(wide(*key), line.begin, line.begin + 2 * u32(eq), sp);
        sysstr::trim_right(wide(*key));
    }
    if (value) {
        sysstr::assign(wide(*value), line.begin + 2 * u32(eq) + 2, line.end, sp);
        sysstr::trim_left(wide(*value));
        sysstr::trim_right(wide(*value));
    }
    return LineKind::Pair;
}

}  // namespace cfgtext

namespace {

using namespace cfgtext;

constexpr u32 OPEN_ALWAYS = 4, OPEN_EXISTING = 3;
constexpr u32 RETRY_STEP_MS = 20;
constexpr u32 PAIR_RESERVE = 32;
constexpr u32 MAX_DECODED_UNITS = 0x3FFF;
constexpr u32 ENCODING_OTHER_WIDE = 16;

// Unsigned unit order over the shorter length; a proper prefix sorts first.
bool wide_key_less(u32 a, u32 b) {
    const auto& ka = ref<InlineWString>(a);
    const auto& kb = ref<InlineWString>(b);
    const u32 na = length(ka), nb = length(kb);
    for (u32 i = 0; i < na && i < nb; i++)
        if (unit(ka, i) != unit(kb, i)) return unit(ka, i) < unit(kb, i);
    return na < nb;
}

// ---- the maps of the section index ----

template <class Node, class Fill>
u64 insert_wide(u32 result, u32 map, u32 value, Fill fill, u32 sp) {
    const omap::Position at = omap::locate_unique(map, value, wide_key_less);
    u32 n = at.node;
    if (!at.found) {
        const bool left = omap::goes_left(map, at.node, value, wide_key_less);
        const auto& a = ref<OrderedMapWords>(map).alloc;
        n = lo32(vcall(a[0], ALLOC_SLOT_ALLOCATE, sizeof(Node), 0, a[1], sp));
        f_00275378(n + offsetof(Node, key), value, 0, 0, sp);
        fill(ref<Node>(n), value);
        omap::link(map, left, n, at.node);
    }
    ref<u32>(result) = n;
    ref<u8>(result + 4) = at.found ? 0 : 1;
    return ret(result);
}

u64 insert_index(u32 result, u32 map, u32 value, u32 sp) {
    return insert_wide<SectionIndexNode>(
        result, map, value,
        [](SectionIndexNode& n, u32 v) { n.offset = ref<u32>(v + sizeof(InlineWString)); }, sp);
}

u64 insert_name(u32 result, u32 map, u32 value, u32 sp) {
    return insert_wide<SectionNameNode>(
        result, map, value,
        [sp](SectionNameNode& n, u32 v) { f_00275378(gaddr(&n.name), v + sizeof(InlineWString), 0, 0, sp); },
        sp);
}

// Frees a subtree of a map of wide-keyed nodes.
template <class Node>
void free_wide_subtree(u32 map, u32 n, u32 sp) {
    const auto& a = ref<OrderedMapWords>(map).alloc;
    while (n) {
        free_wide_subtree<Node>(map, omap::node(n).right, sp);
        const u32 next = omap::node(n).left;
        auto& node = ref<Node>(n);
        free_wide(node.key, sp);
        if constexpr (sizeof(Node) == sizeof(SectionNameNode)) free_wide(node.name, sp);
        vcall(a[0], ALLOC_SLOT_FREE, n, sizeof(Node), 0, sp);
        n = next;
    }
}

}  // namespace

namespace cfgtext {

void clear_index(u32 r, u32 sp) {
    f_00273570(index_map(r), omap::root(index_map(r)), 0, 0, sp);
    omap::reset(index_map(r));
}

u32 find_section(u32 r, u32 section, u32 sp) {
    InlineWString lowered;
    f_00276694(gaddr(&lowered), section, 0, 0, sp);
    f_0026e5ec(gaddr(&lowered), 0, 0, 0, sp);
    const u32 n = omap::find(index_map(r), gaddr(&lowered), wide_key_less);
    free_wide(lowered, sp);
    return n == omap::anchor(index_map(r)) ? 0 : n;
}

void reset_rule(u32 r, u32 sp) {
    if (!reader(r).keep_open) vcall(r, READER_SLOT_RESET, 0, 0, 0, sp);
}

bool ensure_index(u32 r, u32 sp) {
    return reader(r).locked || lo32(vcall(r, READER_SLOT_BUILD_INDEX, 1, 0, 0, sp)) != 0;
}

bool read_line(u32 r, InlineWString& line, u32 sp) {
    return lo32(vcall(r, READER_SLOT_LINE, gaddr(&line), 0, 0, sp)) != 0;
}

}  // namespace cfgtext

namespace {

// ---- the pair list ----

PairVector new_pairs(u32 sp) { return {0, 0, 0, {system_allocator(sp), 0}}; }

u32 pair_count(const PairVector& v) { return (v.end - v.begin) / sizeof(ConfigPair); }

void destroy_pair(u32 p, u32 sp) {
    free_wide(ref<ConfigPair>(p).value, sp);
    free_wide(ref<ConfigPair>(p).key, sp);
}
void copy_pair(u32 to, u32 from, u32 sp) {
    f_00275378(to, from, 0, 0, sp);
    f_00275378(to + sizeof(InlineWString), from + sizeof(InlineWString), 0, 0, sp);
}

void reallocate_pairs(PairVector& v, u32 capacity, u32 insert_at, u32 pair, u32 sp) {
    const u32 fresh = lo32(
        vcall(v.alloc.allocator, ALLOC_SLOT_ALLOCATE, capacity * sizeof(ConfigPair), 0, v.alloc.flags, sp));
    u32 out = fresh;
    for (u32 p = v.begin; p != v.end; p += sizeof(ConfigPair)) {
        if (p == insert_at) {
            copy_pair(out, pair, sp);
            out += sizeof(ConfigPair);
        }
        copy_pair(out, p, sp);
        out += sizeof(ConfigPair);
    }
    if (insert_at == v.end && pair) {
        copy_pair(out, pair, sp);
        out += sizeof(ConfigPair);
    }
    for (u32 p = v.begin; p != v.end; p += sizeof(ConfigPair)) destroy_pair(p, sp);
    if (v.begin) vcall(v.alloc.allocator, ALLOC_SLOT_FREE, v.begin, v.cap - v.begin, 0, sp);
    v.begin = fresh;
    v.end = out;
    v.cap = fresh + capacity * sizeof(ConfigPair);
}

void free_pairs(PairVector& v, u32 sp) {
    for (u32 p = v.begin; p != v.end; p += sizeof(ConfigPair)) destroy_pair(p, sp);
    if (v.begin) vcall(v.alloc.allocator, ALLOC_SLOT_FREE, v.begin, v.cap - v.begin, 0, sp);
    v.begin = v.end = v.cap = 0;
}

void push_pair(PairVector& v, ConfigPair& pair, u32 sp) {
    if (!v.begin) reallocate_pairs(v, PAIR_RESERVE, 0, 0, sp);
    f_00277ce0(gaddr(&v), v.end, gaddr(&pair), 0, sp);
}

// ---- line reading ----

u16 swapped(u16 u) { return u16((u << 8) | (u >> 8)); }

// A unit as the file means it: a text that is not little-endian has its bytes the other way.
bool wide_break(u32 r, u16 u) { return is_break(reader(r).encoding == ENCODING_UTF16LE ? u : swapped(u)); }

u64 finish_wide_line(u32 r, InlineWString& d, bool result) {
    if (reader(r).encoding != ENCODING_UTF16LE)
        for (u32 a = d.begin; a != d.end; a += 2) ref<u16>(a) = swapped(ref<u16>(a));
    return ret(result ? 1 : 0);
}

}  // namespace

// ---- InlineWString (536 bytes) ----

// Empty string (storage).
GUEST_FN(f_0027541c) {
    sysstr::init_inline_wide(ref<InlineWString>(r0), system_allocator(sp));
    return ret(r0);
}

// Copy (storage, source): the source's AllocatorRef, then its text.
GUEST_FN(f_00275378) {
    auto& d = ref<InlineWString>(r0);
    const auto& s = ref<InlineWString>(r1);
    sysstr::init_inline_wide(d, s.alloc.allocator);
    d.alloc.flags = s.alloc.flags;
    sysstr::append(wide(d), s.begin, s.end, sp);
    return ret(r0);
}

// From a NUL-terminated UTF-16 text (storage, text).
GUEST_FN(f_00276694) {
    f_0027541c(r0, 0, 0, 0, sp);
    sysstr::append(sysstr::inline_wide(r0), r1, r1 + 2 * sysstr::wide_length(r1), sp);
    return ret(r0);
}

// ---- UTF-16 string utilities ----

// Lower the units of a string in place (string).
GUEST_FN(f_0026e5ec) {
    sysstr::lower(sysstr::wide(r0));
    return ret(r0);
}
// Index of the first '=' (string), or -1.
GUEST_FN(f_00271a60) {
    const auto& s = ref<InlineWString>(r0);
    for (u32 i = 0; i < length(s); i++)
        if (unit(s, i) == '=') return ret(i);
    return ret(u32(-1));
}
// Remove leading or trailing blanks (string).
GUEST_FN(f_002775ac) {
    sysstr::trim_left(sysstr::wide(r0));
    return ret(r0);
}
GUEST_FN(f_0027762c) {
    sysstr::trim_right(sysstr::wide(r0));
    return ret(r0);
}

// ---- options, stream and encoding ----

// Allocator of both maps (reader, allocator).
GUEST_FN(f_0026c3f4) {
    reader(r0).index.alloc[0] = r1;
    reader(r0).names.alloc[0] = r1;
    return ret(r0);
}
// Option (reader, option): option 1 is keep-open.
GUEST_FN(f_0026c400) { return ret(r1 == 1 ? reader(r0).keep_open : 0); }
// Set option (reader, option, value): 1 keep-open (turning it off resets), 2 the retry budget.
GUEST_FN(f_0026c410) {
    auto& rd = reader(r0);
    if (r1 == 1) {
        const u8 was = rd.keep_open;
        rd.keep_open = r2 != 0;
        if (was == 1 && rd.keep_open == 0) vcall(r0, READER_SLOT_RESET, 1, 0, 0, sp);
    } else if (r1 == 2) {
        rd.retry_ms = r2;
    }
    return ret(0);
}
GUEST_FN(f_0026c458) { return ret(r0 + offsetof(ConfigTextReader, path)); }
GUEST_FN(f_0026c460) { return ret(stream_of(r0)); }

// Install a stream (reader, stream): 1 when installed.
GUEST_FN(f_0026c468) {
    auto& rd = reader(r0);
    if (r1 && !rd.locked) {
        if (rd.stream) vcall(rd.stream, io_slot::CLOSE, 0, 0, 0, sp);
    } else if (rd.stream) {
        return ret(0);
    }
    reader(r0).stream = r1;
    reader(r0).path[0] = 0;
    return ret(1);
}

// Text encoding of the reader's stream (reader): from a byte-order mark or byte statistics of
// the first 128 bytes; the position is kept.
GUEST_FN(f_0026c4cc) {
    const u32 stream = stream_of(r0);
    if (!stream) return ret(ENCODING_UTF8);
    u8 b[128];
    const u32 position = tell(stream, sp);
    const s32 n = read(stream, gaddr(b), sizeof b, sp);
    seek(stream, s32(position), 0, sp);
    if (n <= 1) return ret(ENCODING_UTF8);
    if (b[0] == 0xFE && b[1] == 0xFF) return ret(ENCODING_UTF16BE);
    if (b[0] == 0xFF && b[1] == 0xFE) return ret(ENCODING_UTF16LE);
    if (n != 2 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return ret(ENCODING_UTF8);
    s32 ascii = 0, zeros = 0, even = 0, odd = 0, leads = 0;
    for (s32 i = 0; i < n; i++) {
        const u8 c = b[i];
        if (c >= 1 && c <= 0x7F) ascii++;
        if (c == 0) {
            zeros++;
            (i % 2 == 0 ? even : odd)++;
        }
        if (c >= 0xC2 && c <= 0xEF) leads++;
    }
    if (ascii == n) return ret(ENCODING_UTF8);
    if (zeros > n / 4) {
        if (even > n / 8 && odd > n / 8) return ret(b[0] == 0 ? 1203 : 1202);
        return ret(odd >= even ? ENCODING_UTF16LE : ENCODING_UTF16BE);
    }
    return ret(zeros > 20 && leads < n / 4 ? ENCODING_UTF16LE : ENCODING_UTF8);
}

// ---- construction, opening, reset, destruction ----

// Constructor (reader storage, IoStream or 0, allocator or 0).
GUEST_FN(f_0027a768) {
    auto& rd = reader(r0);
    rd.vtable = gaddr(vt_ConfigTextReader);
    f_0027b204(own_file(r0), 0, 0, 0, sp);
    auto& d = reader(r0);
    d.encoding = ENCODING_UTF8;
    d.keep_open = 1;
    d.retry_ms = 0;
    d.stream = 0;
    d.writable = 0;
    d.locked = 0;
    const u32 allocator = r2 ? r2 : system_allocator(sp);
    for (u32 map : {index_map(r0), names_map(r0)}) {
        auto& m = ref<OrderedMapWords>(map);
        m.unused = 0;
        omap::reset(map);
        m.alloc[0] = allocator;
        m.alloc[1] = 0;
    }
    d.path[0] = 0;
    f_0026c468(r0, r1, 0, 0, sp);
    if (r1) reader(r0).writable = (lo32(vcall(r1, io_slot::ACCESS, 0, 0, 0, sp)) >> 1) & 1;
    return ret(r0);
}

// Ensure open (reader, wanted access): 1 when the current stream is open with that access.
GUEST_FN(f_002733e8) {
    const u32 stream = stream_of(r0);
    if (!stream) return ret(0);
    u32 w = r1;
    const u32 flags = lo32(vcall(stream, io_slot::ACCESS, 0, 0, 0, sp));
    bool ready;
    u32 disposition, sharing;
    if (w & 2) {
        w |= 1;
        ready = flags == w;
        disposition = OPEN_ALWAYS;
        sharing = 0;
    } else {
        ready = flags == w || (w == 1 && flags == 3);
        disposition = OPEN_EXISTING;
        sharing = 1;
    }
    if (!ready) {
        if (stream != own_file(r0)) return ret(0);
        u32 wait = RETRY_STEP_MS, total = 0;
        while (!lo32(f_00273194(own_file(r0), w, disposition, sharing, sp))) {
            if (!lo32(f_00272ae4(r0 + offsetof(ConfigTextReader, path), 0, 0, 0, sp))) return ret(0);
            wait += RETRY_STEP_MS;
            TimeValue pause{s32(wait / 1000), s32((wait % 1000) * 1000000)};
            f_0029447c(gaddr(&pause), 0, 0, 0, sp);
            total += wait;
            if (total >= reader(r0).retry_ms) return ret(0);
        }
    }
    reader(r0).writable = (r1 >> 1) & 1;
    const u32 encoding = lo32(vcall(r0, READER_SLOT_DETECT, 0, 0, 0, sp));
    reader(r0).encoding = encoding;
    return ret(1);
}

// Reset (reader): the own file is closed and the section index forgotten.
GUEST_FN(f_00273a0c) {
    const u32 stream = stream_of(r0);
    if (stream == own_file(r0) && lo32(vcall(stream, io_slot::ACCESS, 0, 0, 0, sp)))
        vcall(stream, io_slot::CLOSE, 0, 0, 0, sp);
    clear_index(r0, sp);
    reader(r0).locked = 0;
    return ret(1);
}

// Free a subtree of the section index map, or of the section name map (map, subtree root).
GUEST_FN(f_00273570) {
    free_wide_subtree<SectionIndexNode>(r0, r1, sp);
    return ret(0);
}
GUEST_FN(f_00273a98) {
    free_wide_subtree<SectionNameNode>(r0, r1, sp);
    return ret(0);
}

// Destructor body (reader), and the deleting form.
GUEST_FN(f_0027731c) {
    reader(r0).vtable = gaddr(vt_ConfigTextReader);
    f_00273a98(names_map(r0), omap::root(names_map(r0)), 0, 0, sp);
    f_00273570(index_map(r0), omap::root(index_map(r0)), 0, 0, sp);
    f_0027744c(own_file(r0), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002773c8) {
    f_0027731c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- line reading ----

// One UTF-16 line (reader, InlineWString): 1 when anything was read, 0 at the end of the text.
// Every run of line breaks after the line is consumed.
GUEST_FN(f_00276958) {
    auto& d = ref<InlineWString>(r1);
    const u32 stream = stream_of(r0);
    u32 p = tell(stream, sp);
    sysstr::truncate(wide(d), 0);
    u16 buffer[128];
    bool any = false;
    for (;;) {
        const s32 n = read(stream, gaddr(buffer), sizeof buffer, sp);
        if (n == 0 || n == -1) return finish_wide_line(r0, d, any);
        const u32 units = u32(n) / 2;
        u32 i = 0;
        while (i < units && !wide_break(r0, buffer[i])) i++;
        if (i == units) {
            sysstr::append(wide(d), gaddr(buffer), gaddr(buffer) + 2 * units, sp);
            p = tell(stream, sp);
            any = true;
            continue;
        }
        seek(stream, s32(p + 2 * i), 0, sp);
        u16 u;
        while (read(stream, gaddr(&u), 2, sp) == 2) {
            if (!wide_break(r0, u)) {
                seek(stream, -2, 1, sp);
                break;
            }
        }
        sysstr::append(wide(d), gaddr(buffer), gaddr(buffer) + 2 * i, sp);
        return finish_wide_line(r0, d, true);
    }
}

// One 8-bit line (reader, InlineByteString): as the UTF-16 form, on bytes.
GUEST_FN(f_00276fe4) {
    const u32 stream = stream_of(r0);
    u32 p = tell(stream, sp);
    auto& d = ref<InlineByteStringHead>(r1);
    d.end = d.begin;
    ref<u8>(d.end) = 0;
    u8 buffer[64];
    bool any = false;
    for (;;) {
        const s32 n = read(stream, gaddr(buffer), sizeof buffer, sp);
        if (n == 0 || n == -1) return ret(any ? 1 : 0);
        u32 i = 0;
        while (i < u32(n) && !is_break(buffer[i])) i++;
        if (i == u32(n)) {
            f_001ca8b0(r1, gaddr(buffer), gaddr(buffer) + i, 0, sp);
            p = tell(stream, sp);
            any = true;
            continue;
        }
        seek(stream, s32(p + i), 0, sp);
        u8 c;
        while (read(stream, gaddr(&c), 1, sp) == 1) {
            if (!is_break(c)) {
                seek(stream, -1, 1, sp);
                break;
            }
        }
        f_001ca8b0(r1, gaddr(buffer), gaddr(buffer) + i, 0, sp);
        return ret(1);
    }
}

// One line decoded to UTF-16 (reader, InlineWString): 1 when a line was read.
GUEST_FN(f_00276d18) {
    auto& r = ref<InlineWString>(r1);
    sysstr::truncate(wide(r), 0);
    const u32 encoding = reader(r0).encoding;
    if (encoding == ENCODING_OTHER_WIDE || encoding == ENCODING_UTF16LE || encoding == ENCODING_UTF16BE)
        return ret(lo32(vcall(r0, READER_SLOT_LINE16, r1, 0, 0, sp)));
    InlineByteString256 bytes;
    bytes.alloc = {system_allocator(sp), 0};
    bytes.inline_ptr = bytes.begin = bytes.end = gaddr(bytes.storage);
    bytes.cap = bytes.begin + sizeof bytes.storage;
    bytes.storage[0] = 0;
    bool ok = lo32(vcall(r0, READER_SLOT_LINE8, gaddr(&bytes), 0, 0, sp)) != 0;
    if (ok) {
        const u32 n = bytes.end - bytes.begin;
        sysstr::resize(wide(r), n, sp);
        const u32 k = lo32(f_0026d5fc(r.begin, n + 1, bytes.begin, n, sp));
        if (k != n) {
            if (k > MAX_DECODED_UNITS) {
                ok = false;
            } else {
                sysstr::resize(wide(r), k, sp);
                f_0026d5fc(r.begin, k + 1, bytes.begin, n, sp);
            }
        }
    }
    f_00284a30(gaddr(&bytes), 0, 0, 0, sp);
    return ret(ok ? 1 : 0);
}

// ---- the section index ----

// Insert unique into the section index map (result {node, inserted}, map, {key, offset}).
GUEST_FN(f_00278bf0) { return insert_index(r0, r1, r2, sp); }
GUEST_FN(f_00278b44) { return insert_index(r0, r1, r2, sp); }
// Insert unique into the section name map (result {node, inserted}, map, {key, name}).
GUEST_FN(f_00278d7c) { return insert_name(r0, r1, r2, sp); }
GUEST_FN(f_00278ccc) { return insert_name(r0, r1, r2, sp); }

// Build the index (reader, wanted access): 1 when built.
GUEST_FN(f_00278e58) {
    clear_index(r0, sp);
    reader(r0).locked = 0;
    const u32 stream = stream_of(r0);
    if (!stream) return ret(0);
    if (lo32(vcall(stream, io_slot::ACCESS, 0, 0, 0, sp)) != r1 &&
        !lo32(vcall(r0, READER_SLOT_ENSURE_OPEN, r1, 0, 0, sp)))
        return ret(0);
    seek(stream, 0, 0, sp);
    InlineWString line;
    new_wide(line, sp);
    for (;;) {
        const u32 position = tell(stream, sp);
        if (!read_line(r0, line, sp)) break;
        u32 name_begin, name_end;
        if (classify(line, position == 0, name_begin, name_end, nullptr, nullptr, sp) != LineKind::Header ||
            !name_begin)
            continue;
        struct {
            InlineWString key;
            u32 offset;
        } entry;
        struct {
            InlineWString key;
            InlineWString name;
        } named;
        new_wide(entry.key, sp);
        sysstr::append(wide(entry.key), name_begin, name_end, sp);
        f_0026e5ec(gaddr(&entry.key), 0, 0, 0, sp);
        entry.offset = position;
        f_00275378(gaddr(&named.key), gaddr(&entry.key), 0, 0, sp);
        new_wide(named.name, sp);
        sysstr::append(wide(named.name), name_begin, name_end, sp);
        u32 result[2];
        f_00278bf0(gaddr(result), index_map(r0), gaddr(&entry), 0, sp);
        f_00278d7c(gaddr(result), names_map(r0), gaddr(&named), 0, sp);
        free_wide(named.name, sp);
        free_wide(named.key, sp);
        free_wide(entry.key, sp);
    }
    free_wide(line, sp);
    reader(r0).locked = 1;
    return ret(1);
}

// ---- enumerations ----

// Insert into the pair list (vector, position, pair, stack word).
GUEST_FN(f_00277ce0) {
    auto& v = ref<PairVector>(r0);
    if (v.end != v.cap && r1 == v.end) {
        copy_pair(v.end, r2, sp);
        v.end += sizeof(ConfigPair);
        return ret(0);
    }
    const u32 n = pair_count(v), capacity = (v.cap - v.begin) / sizeof(ConfigPair);
    reallocate_pairs(v, v.end != v.cap ? capacity : (n ? 2 * n : 1), r1, r2, sp);
    return ret(0);
}

// The pairs of a section (reader, section, callback, user word): the number of pairs, 0 without
// the section, -1 when the text cannot be indexed. The callback gets (key, value, user word).
GUEST_FN(f_00278018) {
    if (!ensure_index(r0, sp)) return ret(u32(-1));
    const u32 section = find_section(r0, r1, sp);
    if (!section) return ret(0);
    const u32 stream = stream_of(r0);
    InlineWString line;
    new_wide(line, sp);
    if (!seek(stream, s32(ref<SectionIndexNode>(section).offset), 0, sp) || !read_line(r0, line, sp)) {
        free_wide(line, sp);
        return ret(0);
    }
    PairVector pairs = new_pairs(sp);
    ConfigPair pair;
    new_wide(pair.key, sp);
    new_wide(pair.value, sp);
    while (read_line(r0, line, sp)) {
        u32 b, e;
        const LineKind kind = classify(line, false, b, e, &pair.key, &pair.value, sp);
        if (kind == LineKind::Header) break;
        if (kind == LineKind::Pair && length(pair.key)) push_pair(pairs, pair, sp);
    }
    free_wide(pair.value, sp);
    free_wide(pair.key, sp);
    free_wide(line, sp);
    const u32 count = pair_count(pairs);
    for (u32 p = pairs.begin; p != pairs.end; p += sizeof(ConfigPair)) {
        const auto& cp = ref<ConfigPair>(p);
        if (!lo32(call_ind(r2, cp.key.begin, cp.value.begin, r3, 0, sp))) break;
    }
    free_pairs(pairs, sp);
    reset_rule(r0, sp);
    return ret(count);
}

// The sections (reader, callback, user word): their number, or -1 when the text cannot be
// indexed. The callback gets (name as first written, an empty text, user word), in the order of
// the lowered names.
GUEST_FN(f_00278778) {
    if (!ensure_index(r0, sp)) {
        reset_rule(r0, sp);
        return ret(u32(-1));
    }
    PairVector list = new_pairs(sp);
    ConfigPair entry;
    new_wide(entry.key, sp);
    new_wide(entry.value, sp);
    for (u32 n = omap::begin(index_map(r0)); n != omap::anchor(index_map(r0)); n = omap::next(n)) {
        const u32 key = n + offsetof(SectionIndexNode, key);
        const u32 named = omap::find(names_map(r0), key, wide_key_less);
        const auto& name =
            named != omap::anchor(names_map(r0)) ? ref<SectionNameNode>(named).name : ref<InlineWString>(key);
        sysstr::assign(wide(entry.key), name.begin, name.end, sp);
        push_pair(list, entry, sp);
    }
    free_wide(entry.value, sp);
    free_wide(entry.key, sp);
    const u32 count = pair_count(list);
    for (u32 p = list.begin; p != list.end; p += sizeof(ConfigPair)) {
        const auto& cp = ref<ConfigPair>(p);
        if (!lo32(call_ind(r1, cp.key.begin, cp.value.begin, r2, 0, sp))) break;
    }
    free_pairs(list, sp);
    reset_rule(r0, sp);
    return ret(count);
}
