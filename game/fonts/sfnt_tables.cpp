// The sfnt table directory and the core tables every later scaler operation reads (font header,
// metrics headers, glyph locations, per-glyph advances and side bearings, the glyph-offset index of
// the stroke format), the directory lookup, their release operations, and the small queries on any
// font: units per em, glyph count, an advance and the cached glyph-source query.
#include <cstring>

#include "game/fonts/scaler_types.h"

namespace {

u32 alloc_zeroed(u32 memory, u32 size, u32 sp) {
    const u32 p = scaler::tracked_alloc(memory, size, sp);
    std::memset(ptr<void>(p), 0, size);
    return p;
}

// An array of count entries of `size` bytes: a count that cannot be the size of a font table is
// refused before anything is allocated.
u32 alloc_array(u32 memory, u64 count, u32 size, u32 sp) {
    if (count * size > 0x7FFFFFFFull) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    return scaler::tracked_alloc(memory, u32(count * size), sp);
}

constexpr u32 GLYPH_CACHE_SLOTS = 251;

}  // namespace

// Read the table directory at the current position.
GUEST_FN(f_003ed374) {
    const u32 memory = r0, s = r1;
    const u32 d = alloc_zeroed(memory, sizeof(SfntDirectory), sp);
    SfntDirectory& dir = ref<SfntDirectory>(d);
    dir.memory = memory;
    dir.sfntVersion = scaler::read_u32(s, sp);
    dir.numTables = scaler::read_u16(s, sp);
    dir.searchRange = scaler::read_u16(s, sp);
    dir.entrySelector = scaler::read_u16(s, sp);
    dir.rangeShift = scaler::read_u16(s, sp);
    dir.entries = alloc_array(memory, dir.numTables ? dir.numTables : 1, sizeof(SfntTableEntry), sp);
    for (u32 k = 0; k < dir.numTables; k++) {
        SfntTableEntry& e = ref<SfntTableEntry>(dir.entries + 16 * k);
        e.tag = scaler::read_u32(s, sp);
        e.checkSum = scaler::read_u32(s, sp);
        e.offset = scaler::read_u32(s, sp);
        e.length = scaler::read_u32(s, sp);
    }
    return ret(d);
}

// Find a table: the first directory entry with the tag.
GUEST_FN(f_003ecb60) {
    const u32 d = ref<ScalerFont>(r0).directory;
    if (!d) return ret(0);
    const SfntDirectory& dir = ref<SfntDirectory>(d);
    for (u32 k = 0; k < dir.numTables; k++) {
        const u32 e = dir.entries + 16 * k;
        if (ref<SfntTableEntry>(e).tag == r1) return ret(e);
    }
    return ret(0);
}

// Read a metrics header ('hhea' or 'vhea').
GUEST_FN(f_003ed284) {
    const u32 memory = r0, s = r1;
    const u32 h = alloc_zeroed(memory, sizeof(MetricsHeader), sp);
    MetricsHeader& m = ref<MetricsHeader>(h);
    m.memory = memory;
    m.version = scaler::read_u32(s, sp);
    s16* fields = &m.ascender;
    for (int k = 0; k < 16; k++) fields[k] = scaler::read_s16(s, sp);
    return ret(h);
}

// Read the glyph locations: format 0 stores half offsets, format 1 full ones.
GUEST_FN(f_003ed440) {
    const u32 memory = r0, s = r1, length = r3;
    const s16 format = s16(r2);
    s32 shift = format + 1;
    shift = shift < 0 ? 0 : shift > 31 ? 31 : shift;
    const u32 count = length >> shift;
    const u32 l = alloc_zeroed(memory, sizeof(LocaRecord), sp);
    LocaRecord& loca = ref<LocaRecord>(l);
    loca.memory = memory;
    loca.count = s32(count);
    loca.format = format;
    loca.offsets = alloc_array(memory, count ? count : 1, 4, sp);
    if (format != 0 && format != 1) scaler::raise(memory, SCALER_READ_PAST_END, sp);
    if (!s) return ret(l);
    for (u32 k = 0; k < count; k++)
        ref<u32>(loca.offsets + 4 * k) =
            format == 0 ? u32(scaler::read_u16(s, sp)) * 2 : scaler::read_u32(s, sp);
    return ret(l);
}

// Make a metrics record of two u16 arrays of glyphCount entries.
GUEST_FN(f_003ed52c) {
    const u32 memory = r0;
    const s32 glyphs = s32(r1), long_count = s32(r2);
    if (glyphs <= 0 || long_count <= 0) scaler::raise(memory, SCALER_READ_PAST_END, sp);
    const u32 g = alloc_zeroed(memory, sizeof(GlyphMetrics), sp);
    GlyphMetrics& m = ref<GlyphMetrics>(g);
    m.memory = memory;
    m.glyphCount = glyphs;
    m.longMetricCount = long_count;
    m.sideBearings = alloc_array(memory, u32(glyphs), 2, sp);
    m.advances = alloc_array(memory, u32(glyphs), 2, sp);
    return ret(g);
}

// Read 'hmtx' or 'vmtx': the short tail repeats the last long advance.
GUEST_FN(f_003ed5b0) {
    const u32 memory = r0, s = r1;
    const s32 glyphs = s32(r2), long_count = s32(r3);
    const s32 n = long_count < glyphs ? long_count : glyphs;
    const u32 g = lo32(f_003ed52c(memory, u32(glyphs), u32(n), 0, sp));
    const GlyphMetrics& m = ref<GlyphMetrics>(g);
    for (s32 k = 0; k < n; k++) {
        ref<u16>(m.advances + 2 * u32(k)) = scaler::read_u16(s, sp);
        ref<u16>(m.sideBearings + 2 * u32(k)) = scaler::read_u16(s, sp);
    }
    const u16 last = ref<u16>(m.advances + 2 * u32(n - 1));
    for (s32 k = n; k < glyphs; k++) {
        ref<u16>(m.advances + 2 * u32(k)) = last;
        ref<u16>(m.sideBearings + 2 * u32(k)) = scaler::read_u16(s, sp);
    }
    return ret(g);
}

// Read the glyph-offset index of the stroke glyph format at the current position.
GUEST_FN(f_003ed65c) {
    const u32 memory = r0, s = r1;
    const u32 x = alloc_zeroed(memory, sizeof(SubtableIndex), sp);
    SubtableIndex& index = ref<SubtableIndex>(x);
    index.memory = memory;
    index.version = scaler::read_u32(s, sp);
    index.segmentCount = scaler::read_u16(s, sp);
    index.segments =
        alloc_array(memory, index.segmentCount ? index.segmentCount : 1, sizeof(SubtableSegment), sp);
    for (u32 k = 0; k < index.segmentCount; k++) {
        SubtableSegment& seg = ref<SubtableSegment>(index.segments + 8 * k);
        seg.firstGlyph = scaler::read_u16(s, sp);
        seg.span = scaler::read_u16(s, sp);
        seg.base = s32(scaler::read_u32(s, sp));
    }
    index.trailer = scaler::read_u32(s, sp);
    index.correctionStart = scaler::tell(s, sp);
    return ret(x);
}

// Release the directory.
GUEST_FN(f_003ecf14) {
    if (!r0) return ret(0);
    const SfntDirectory dir = ref<SfntDirectory>(r0);
    scaler::tracked_free(dir.memory, dir.entries, sp);
    scaler::tracked_free(dir.memory, r0, sp);
    return ret(0);
}

// Release a character-map record: its encoding records, the record array, the table bytes.
GUEST_FN(f_003ece14) {
    if (!r0) return ret(0);
    const ScalerCmap c = ref<ScalerCmap>(r0);
    if (c.records) {
        for (s32 k = 0; k < c.subtableCount; k++)
            scaler::tracked_free(c.memory, ref<u32>(c.records + 4 * u32(k)), sp);
    }
    scaler::tracked_free(c.memory, c.records, sp);
    scaler::tracked_free(c.memory, c.tableData, sp);
    scaler::tracked_free(c.memory, r0, sp);
    return ret(0);
}

// Units per em, computed once and cached on the font.
GUEST_FN(f_003ecad0) {
    ScalerFont& f = ref<ScalerFont>(r0);
    if (f.unitsPerEmCache) return ret(u16(f.unitsPerEmCache));
    u16 v;
    if (f.type1)
        v = ref<u16>(f.type1 + backend::T1_UNITS_PER_EM);
    else if (f.cff)
        v = ref<u16>(f.cff + backend::CFF_UNITS_PER_EM);
    else if (f.pfr)
        v = ref<u16>(f.pfr + backend::PFR_METRICS_UNITS);
    else if (f.subtableIndex)
        v = 2048;
    else if (f.head)
        v = ref<HeadRecord>(f.head).unitsPerEm;
    else
        v = 2048;
    f.unitsPerEmCache = s16(v);
    return ret(v);
}

// Glyph count. An sfnt font without a maximum profile has none (its load refuses it).
GUEST_FN(f_003ecbac) {
    const ScalerFont& f = ref<ScalerFont>(r0);
    if (f.type1) return ret(u32(s32(ref<s16>(f.type1 + backend::T1_GLYPH_COUNT))));
    if (f.cff) return ret(ref<u32>(f.cff + backend::CFF_GLYPH_COUNT));
    if (f.pfr) return ret(u32(s32(ref<s16>(f.pfr + backend::PFR_CHAR_COUNT))));
    if (!f.maxProfile) return ret(0);
    const s32 glyphs = ref<MaxProfile>(f.maxProfile).numGlyphs;
    if (!f.loca) return ret(u32(glyphs));
    const s32 locations = ref<LocaRecord>(f.loca).count;
    return ret(u32(glyphs < locations ? glyphs : locations - 1));
}

// Cached units per em as a query routine (font, glyph ignored).
GUEST_FN(f_003ecc18) { return ret(u16(ref<ScalerFont>(r0).unitsPerEmCache)); }

// The advance of a glyph from a metrics record; an index beyond the record answers 0.
GUEST_FN(f_003ecc08) {
    const GlyphMetrics& m = ref<GlyphMetrics>(r0);
    if (r1 >= u32(m.glyphCount)) return ret(0);
    return ret(ref<u16>(m.advances + 2 * r1));
}

// The glyph-source query through a 251-slot cache kept on the font. Each slot has its own written
// mark, so a key never meets an answer that was not stored for it.
GUEST_FN(f_003ecd10) {
    ScalerFont& f = ref<ScalerFont>(r0);
    const u32 key = r1;
    const u32 slot = key % GLYPH_CACHE_SLOTS;
    if (f.attachedBlock) {
        const u16 stored = ref<u16>(f.attachedBlock + 2 * slot);
        const u8 written = ref<u8>(f.attachedAnswers + 2 * GLYPH_CACHE_SLOTS + slot);
        if (written && u32(stored) == key) return ret(ref<u16>(f.attachedAnswers + 2 * slot));
    } else {
        // keys, answers, written marks
        const u32 block = scaler::tracked_alloc(f.memory, GLYPH_CACHE_SLOTS * 5, sp);
        std::memset(ptr<void>(block), 0xFF, GLYPH_CACHE_SLOTS * 4);
        std::memset(ptr<void>(block + GLYPH_CACHE_SLOTS * 4), 0, GLYPH_CACHE_SLOTS);
        f.attachedBlock = block;
        f.attachedAnswers = block + 2 * GLYPH_CACHE_SLOTS;
    }
    const u16 answer = f.glyphSource ? u16(call_ind(f.glyphSource, f.glyphSourceContext, key, 0, 0, sp)) : 0;
    ref<u16>(f.attachedBlock + 2 * slot) = u16(key);
    ref<u16>(f.attachedAnswers + 2 * slot) = answer;
    ref<u8>(f.attachedAnswers + 2 * GLYPH_CACHE_SLOTS + slot) = 1;
    return ret(answer);
}
