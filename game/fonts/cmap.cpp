// Character maps: code to glyph for every font kind. Type 1, bare CFF and PFR fonts answer through
// their back-ends; sfnt fonts through one subtable of 'cmap' (formats 0, 2, 4, 6 and this system's
// compact bitmap format 9999), chosen once per font by the requested platform and encoding with
// fallbacks by format, kept in memory with the glyphs of the ten digits.
//
// The 'cmap' table is outside input: every offset a lookup takes from it is checked against the
// table's length, and an offset outside answers 0 (no glyph).
#include <csetjmp>
#include <cstring>

#include "game/fonts/scaler_types.h"
#include "threads.h"

namespace {

constexpr u32 TAG_CMAP = sfnt_tag('c', 'm', 'a', 'p');
constexpr u16 FORMAT_COMPACT = 9999;
// The size is a 6-byte header, 256 16-bit bases and 256 bitmaps of 32 bytes: 6 + 512 + 8192 =
// 8710.
constexpr u32 COMPACT_SIZE = 8710;
constexpr u16 FLAG_GLYPH_INDEX = 8;

// Bounds-checked views of the table bytes.
struct Table {
    u32 data, length;
    // The offset is 64 bits wide so that adding n cannot wrap and make a far offset look small.
    // u16_at does no checking of its own, so callers ask here first.
    bool has(u64 off, u32 n) const { return off + n <= length; }
    u16 u16_at(u32 off) const { return u16(ref<u8>(data + off) << 8 | ref<u8>(data + off + 1)); }
};

bool supported(u32 format) {
    return format == 0 || format == 2 || format == 4 || format == 6 || format == FORMAT_COMPACT;
}

// `records` is an array of addresses, one for each separately allocated record, hence the two
// steps. k is not checked and must be below subtableCount.
u32 record_offset(const ScalerCmap& m, s32 k) {
    return ref<CmapEncodingRecord>(ref<u32>(m.records + 4 * u32(k))).offset;
}

// The format of a record's subtable; 0xFFFF when its offset lies outside the table.
u32 subtable_format(const ScalerCmap& m, s32 k) {
    const Table t{m.tableData, m.tableLength};
    const u32 off = record_offset(m, k);
    return t.has(off, 2) ? t.u16_at(off) : 0xFFFF;
}

u32 map_format2(ScalerCmap& m, const Table& t, u32 so, u32 c) {
    const u32 hi = c >> 8, lo = c & 0xFF;
    if (!t.has(u64(so) + 6 + 2 * hi, 2)) return 0;
    // The key is already a byte offset into the subheaders, which start after the 6-byte header
    // and 256 two-byte keys: 6 + 512 = 518.
    const u32 k = t.u16_at(so + 6 + 2 * hi);
    const u64 sub = u64(so) + 518 + k;
    if (!t.has(sub, 8)) return 0;
    const s16 first = s16(t.u16_at(u32(sub)));
    const u16 count = t.u16_at(u32(sub) + 2);
    const s16 delta = s16(t.u16_at(u32(sub) + 4));
    const u16 range = t.u16_at(u32(sub) + 6);
    if (s32(lo) < first) return 0;
    if (k == 0) {
        m.codeWidth = 1;
        if (c > 255) return 0;
        // Key 0 means a one-byte code. The byte is accepted only if its own key is also 0;
        // otherwise it is the first byte of a two-byte code and has no glyph alone.
        if (!t.has(u64(so) + 6 + 2 * lo, 2) || t.u16_at(so + 6 + 2 * lo) != 0) return 0;
    }
    const u32 i = u32(s32(lo) - first) & 0xFF;
    if (i >= count) return 0;
    m.codeWidth = 2;
    // The range offset counts from the position of its own field, which is 6 bytes into the
    // subheader. With a first byte of 0x40 and a low byte of 0x43, i is 3 and the glyph lies 6
    // bytes beyond that point.
    const u64 at = sub + 6 + range + 2 * i;
    if (!t.has(at, 2)) return 0;
    const u32 v = t.u16_at(u32(at));
    // The delta applies only to a nonzero entry, since 0 means no glyph and has to stay 0.
    return v ? (v + u32(s32(delta))) & 0xFFFF : 0;
}

u32 map_format4(const ScalerCmap& m, const Table& t, u32 so, u32 c) {
    if (!t.has(u64(so) + 6, 2)) return 0;
    const u32 seg_x2 = t.u16_at(so + 6);
    const u32 ends = so + 14;
    // -1 marks an end code outside the table, which a real 16-bit value can never equal.
    const auto end_at = [&](u32 g) -> s32 { return t.has(u64(ends) + g, 2) ? t.u16_at(ends + g) : -1; };
    u32 g = 0;
    // Halves the range until at most a few segments remain, then leaves the rest to the linear
    // scan. Segments before g all end below c, provided the end codes are sorted. Offsets are in
    // bytes, so mid is forced even: with seg_x2 = 40 the first mid is 19 & ~1 = 18.
    if (seg_x2 > 14) {
        u32 h = seg_x2 - 2;
        while (h - g > 12) {
            const u32 mid = ((g + h) / 2) & ~1u;
            const s32 e = end_at(mid);
            if (e < 0) return 0;
            if (c > u32(e))
                g = mid + 2;
            else
                h = mid;
        }
    }
    for (;; g += 2) {
        if (g >= seg_x2) return 0;
        const s32 e = end_at(g);
        if (e < 0) return 0;
        if (u32(e) >= c) break;
    }
    // Start codes, deltas and range offsets follow the end codes as parallel arrays of seg_x2
    // bytes, with 2 bytes of padding after the end codes. For seg_x2 = 8 and g = 2 they lie at 26,
    // 34 and 42 from the subtable's start. The range offset is the furthest, so checking it covers
    // the other two.
    const u64 start_at = u64(ends) + seg_x2 + 2 + g, delta_at = start_at + seg_x2,
              range_at = delta_at + seg_x2;
    if (!t.has(range_at, 2)) return 0;
    const u32 start = t.u16_at(u32(start_at));
    const u32 delta = t.u16_at(u32(delta_at));
    const u32 range = t.u16_at(u32(range_at));
    if (c < start) return 0;
    u32 glyph;
    if (range == 0) {
        // The sum wraps at 16 bits, which is how a delta can be negative: code 65 with delta 65508
        // gives 65573, or glyph 37.
        glyph = (c + delta) & 0xFFFF;
    } else {
        const u64 at = range_at + range + 2 * u64(c - start);
        if (!t.has(at, 2)) return 0;
        const u32 w = t.u16_at(u32(at));
        if (w == 0) return 0;
        glyph = (w + delta) & 0xFFFF;
    }
    // While build looks up the digits the limit is 0xFFFFFF, so no 16-bit glyph is refused;
    // afterwards it is the font's glyph count.
    return glyph >= m.glyphLimit ? 0 : glyph;
}

// Each high byte has a base glyph and a 256-bit map of the codes present. The glyph is the base
// plus the number of set bits up to and including the code's own. With base 100 and bits set for
// 0x20, 0x21 and 0x25, low byte 0x25 gives 103. The size check covers every read because map lets
// through only 16-bit codes.
u32 map_compact(const Table& t, u32 so, u32 c) {
    if (!t.has(so, COMPACT_SIZE)) return 0;
    const u32 hi = c >> 8, lo = c & 0xFF;
    const u32 bits = t.data + so + 518 + 32 * hi;
    if (!(ref<u8>(bits + (lo >> 3)) >> (lo & 7) & 1)) return 0;
    u32 count = 0;
    for (u32 k = 0; k <= lo; k++) count += ref<u8>(bits + (k >> 3)) >> (k & 7) & 1;
    return (t.u16_at(so + 6 + 2 * hi) + count) & 0xFFFF;
}

u32 map(u32 cmap, u32 c) {
    ScalerCmap& m = ref<ScalerCmap>(cmap);
    // Lookups write to the map: codeWidth is reset on each call and describes the latest one only.
    m.codeWidth = 2;
    if (c >= 0x10000) return 0;
    const Table t{m.tableData, m.tableLength};
    const u32 so = record_offset(m, m.chosen);
    switch (m.format) {
        case 0:
            return c <= 255 && t.has(u64(so) + 6 + c, 1) ? ref<u8>(t.data + so + 6 + c) : 0;
        case 2:
            return map_format2(m, t, so, c);
        case 4:
            return map_format4(m, t, so, c);
        case 6: {
            if (!t.has(u64(so) + 6, 4)) return 0;
            // A code below the first one wraps to a large index and fails the count test: 0x20
            // with a first code of 0x30 gives 0xFFF0.
            const u32 i = (c - t.u16_at(so + 6)) & 0xFFFF;
            if (i >= t.u16_at(so + 8) || !t.has(u64(so) + 10 + 2 * i, 2)) return 0;
            return t.u16_at(so + 10 + 2 * i);
        }
        case FORMAT_COMPACT:
            return map_compact(t, so, c);
        default:
            return 0;
    }
}

// Parses the table once and stores it in f.cmap only at the very end, so an error raised on the
// way leaves the font without a half-built map and a later call starts over.
void build(u32 font, u32 sp) {
    ScalerFont& f = ref<ScalerFont>(font);
    if (f.cmap) return;
    const u32 e = scaler::find_table(font, TAG_CMAP, sp);
    if (!e) return;
    const SfntTableEntry entry = ref<SfntTableEntry>(e);
    const u32 memory = f.memory;
    const u32 s = scaler::open_sub(memory, f.stream, entry.offset, entry.length, sp);
    const u32 c = scaler::tracked_alloc(memory, sizeof(ScalerCmap), sp);
    ScalerCmap& m = ref<ScalerCmap>(c);
    std::memset(&m, 0, sizeof m);
    m.memory = memory;
    m.version = scaler::read_u16(s, sp);
    m.subtableCount = s16(scaler::read_u16(s, sp));
    m.glyphLimit = 0xFFFFFF;
    if (m.subtableCount < 0) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    const s32 n = m.subtableCount;
    m.records = scaler::tracked_alloc(memory, 4 * u32(n ? n : 1), sp);
    std::memset(ptr<void>(m.records), 0, 4 * u32(n ? n : 1));
    for (s32 k = 0; k < n; k++) {
        const u32 r = scaler::tracked_alloc(memory, sizeof(CmapEncodingRecord), sp);
        ref<u32>(m.records + 4 * u32(k)) = r;
        CmapEncodingRecord& rec = ref<CmapEncodingRecord>(r);
        rec.platform = scaler::read_u16(s, sp);
        rec.encoding = scaler::read_u16(s, sp);
        rec.offset = scaler::read_u32(s, sp);
    }
    f_003eb244(s, 0, 0, 0, sp);
    m.tableLength = lo32(f_003eb234(s, 0, 0, 0, sp));
    // Record offsets count from the table's first byte, so the copy has to include the header and
    // records, not only the subtables after them.
    m.tableData = scaler::tracked_alloc(memory, m.tableLength ? m.tableLength : 1, sp);
    scaler::read_bytes(s, m.tableData, s32(m.tableLength), sp);
    if (n == 0) {  // no records: no map, every lookup answers 0
        scaler::close_stream(s, sp);
        f_003ece14(c, 0, 0, 0, sp);
        return;
    }

    const u16 want_platform = u16(f.requestedPlatform), want_encoding = f.requestedEncoding;
    s32 chosen = -1;
    // Pass 0 looks for the requested platform and encoding, where 0xFFFF for one of them leaves it
    // open. The later passes ignore both and take the first record of format 0, then 2, then 4,
    // then 6 or compact. The order of passes outranks the order of records.
    for (int pass = 0; pass < 5 && chosen < 0; pass++) {
        for (s32 k = 0; k < n && chosen < 0; k++) {
            const CmapEncodingRecord& rec = ref<CmapEncodingRecord>(ref<u32>(m.records + 4 * u32(k)));
            const u32 format = subtable_format(m, k);
            bool ok;
            switch (pass) {
                case 0:
                    ok = supported(format) && ((rec.platform == want_platform &&
                                                (rec.encoding == want_encoding || want_encoding == 0xFFFF)) ||
                                               (want_platform == 0xFFFF && rec.encoding == want_encoding));
                    break;
                case 1:
                    ok = format == 0;
                    break;
                case 2:
                    ok = format == 2;
                    break;
                case 3:
                    ok = format == 4;
                    break;
                default:
                    ok = format == 6 || format == FORMAT_COMPACT;
                    break;
            }
            if (ok) chosen = k;
        }
    }
    // Nothing is chosen only if no record has a supported format, so record 0 then fails the test
    // below and raises. A font with just a format 12 subtable ends that way.
    if (chosen < 0) chosen = 0;
    const CmapEncodingRecord& rec = ref<CmapEncodingRecord>(ref<u32>(m.records + 4 * u32(chosen)));
    m.chosen = s16(chosen);
    m.format = u16(subtable_format(m, chosen));
    m.platform = rec.platform;
    m.encoding = rec.encoding;
    if (!supported(m.format)) scaler::raise(memory, SCALER_UNSUPPORTED_CMAP, sp);
    // map relies on the chosen record and format, so both must be set before this. A digit without
    // a glyph is stored as 0xFFFF, which keeps glyph 0 from being taken for a digit.
    for (u32 d = 0; d < 10; d++) {
        const u32 g = map(c, '0' + d);
        m.digitGlyphs[d] = g ? u16(g) : 0xFFFF;
    }
    f.cmap = c;
    m.glyphLimit = f.glyphCount;
    scaler::close_stream(s, sp);
}

u32 code_to_glyph(u32 font, u32 c, u32 sp) {
    const ScalerFont& f = ref<ScalerFont>(font);
    if (f.type1) return c >= 0x10000 ? 0 : lo32(f_00404c58(f.type1, c, 0, 0, sp));
    // A CFF font with a nonzero cffLength goes on to the 'cmap' table like other sfnt fonts; only
    // a bare one asks its back-end.
    if (f.cff && f.cffLength == 0) return c >= 0x10000 ? 0 : lo32(f_0040d118(f.cff, c, 0, 0, sp));
    if (f.pfr) return c >= 0x10000 ? 0 : lo32(f_003fe288(f.pfr, c, 0, 0, sp));
    build(font, sp);
    const u32 cmap = ref<ScalerFont>(font).cmap;
    return cmap ? map(cmap, c) : 0;
}

}  // namespace

// Arms no jump buffer, unlike the two public functions below, so one has to be armed already in
// case building the map raises an error.
GUEST_FN(f_003f10b0) { return ret(code_to_glyph(r0, r1, sp)); }

GUEST_FN(f_003f0bd0) {
    build(r0, sp);
    return ret(0);
}

GUEST_FN(f_003ec5ac) { return ret(map(r0, r1)); }

// Whether a glyph stands for a decimal digit.
GUEST_FN(f_003f0fb0) {
    const u32 font = r0, g = r1;
    const ScalerFont& f = ref<ScalerFont>(font);
    const auto is_digit = [](u32 code) { return code >= '0' && code <= '9'; };
    if (f.type1) {
        const s32 count = ref<s16>(f.type1 + backend::T1_GLYPH_COUNT);
        return ret(s32(g) < count && is_digit(ref<u16>(ref<u32>(f.type1 + backend::T1_CODES) + 2 * g)) ? 1
                                                                                                       : 0);
    }
    if (f.cff && f.cffLength == 0) {
        // Unlike the Type 1 and PFR branches, this one reads no glyph-to-code table, so it maps
        // the ten digits forward and compares the results.
        for (u32 d = '0'; d <= '9'; d++)
            if (lo32(f_0040d118(f.cff, d, 0, 0, sp)) == g) return ret(1);
        return ret(0);
    }
    if (f.pfr) {
        const s32 count = ref<s16>(f.pfr + backend::PFR_CHAR_COUNT);
        if (s32(g) >= count) return ret(0);
        return ret(is_digit(ref<u16>(ref<u32>(f.pfr + backend::PFR_CHAR_RECORDS) + 8 * g)) ? 1 : 0);
    }
    build(font, sp);
    const u32 cmap = ref<ScalerFont>(font).cmap;
    if (!cmap) return ret(0);
    for (const u16 d : ref<ScalerCmap>(cmap).digitGlyphs)
        if (d == g) return ret(1);
    return ret(0);
}

// Code to glyph (public): instance, code, error variable -> glyph.
GUEST_FN(f_003df0c0) {
    const u32 instance = r0, error = r2;
    const u32 memory = ref<ScalerInstance>(instance).memory;
    if (error) ref<s32>(error) = 0;
    scaler::set_active(memory);
    // An error raised during the lookup comes back here with a nonzero code, so the buffer must be
    // armed before any call that can raise.
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    const u32 glyph = code_to_glyph(ref<ScalerInstance>(instance).font, r1, sp);
    // The buffer refers to this function's frame and must not be jumped to once it has returned.
    scaler::disarm(memory);
    return ret(glyph);
}

// Select a glyph (public): instance, code, flags, error variable -> found.
GUEST_FN(f_003defc4) {
    const u32 instance = r0, c = r1, flags = r2, error = r3;
    if (error) ref<s32>(error) = 0;
    ScalerInstance& inst = ref<ScalerInstance>(instance);
    // With this flag c is already a glyph index and no table is read, so no jump buffer is needed.
    // An index outside the font selects glyph 0 and reports not found.
    if (flags & FLAG_GLYPH_INDEX) {
        const bool found = c < ref<ScalerFont>(inst.font).glyphCount;
        inst.glyphIndex = found ? (c & 0xFFFF) : 0;
        return ret(found ? 1 : 0);
    }
    const u32 memory = inst.memory;
    scaler::set_active(memory);
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    const u32 font = inst.font;
    const u32 glyph = code_to_glyph(font, c, sp);
    u32 found = 1;
    if (glyph == 0) {
        const ScalerFont& f = ref<ScalerFont>(font);
        // Glyph 0 alone does not say whether the code was missing. The back-ends keep a flag that
        // does; for sfnt fonts 0 always counts as not found.
        found = f.type1                       ? ref<u32>(f.type1 + backend::T1_FOUND)
                : (f.cff && f.cffLength == 0) ? ref<u32>(f.cff + backend::CFF_FOUND)
                : f.pfr                       ? ref<u32>(f.pfr + backend::PFR_FOUND)
                                              : 0;
    }
    inst.glyphIndex = glyph;
    scaler::disarm(memory);
    return ret(found);
}
