// The sfnt font set-up: turns an sfnt file (TrueType outlines, OpenType with a 'CFF ' table, or one
// member of a TrueType collection) into the font-wide records hanging on a ScalerFont: directory,
// header, metrics headers, maximum profile, glyph locations and metrics, the stroke tables of the
// back-ends, kerning, the embedded-bitmap index, the hinting state, and the 'post' and 'OS/2' values.
//
// A file is outside input: the face index must name a member of the collection, a font without a
// 'maxp' table or with units per em 0 is refused, and every read stays inside the stream.
#include <cstring>

#include "game/fonts/scaler_types.h"

namespace {

// Fills a ScalerFont from a stream in one fixed pass. f_003eee54 drops the records of an earlier
// set-up, picks the collection member if there is one and has f_003ed374 read the table directory.
// After that it looks tables up by tag, reads them through a sub-stream or by seeking in the file
// stream, and stores the results on the font. Later steps lean on earlier ones: glyph locations
// need the font header, and glyph metrics need a metrics header, the maximum profile and a glyph
// count that the locations can lower.
constexpr u32 TAG_HEAD = sfnt_tag('h', 'e', 'a', 'd');
constexpr u32 TAG_HHEA = sfnt_tag('h', 'h', 'e', 'a'), TAG_VHEA = sfnt_tag('v', 'h', 'e', 'a');
constexpr u32 TAG_HMTX = sfnt_tag('h', 'm', 't', 'x'), TAG_VMTX = sfnt_tag('v', 'm', 't', 'x');
constexpr u32 TAG_MAXP = sfnt_tag('m', 'a', 'x', 'p');
constexpr u32 TAG_LOCA = sfnt_tag('l', 'o', 'c', 'a');
constexpr u32 TAG_CFF = sfnt_tag('C', 'F', 'F', ' ');
constexpr u32 TAG_POST = sfnt_tag('p', 'o', 's', 't');
constexpr u32 TAG_OS2 = sfnt_tag('O', 'S', '/', '2');

// Fields a reader does not write stay 0, which read_maxp relies on for the limits it leaves alone
// in a short profile.
u32 alloc_zeroed(u32 memory, u32 size, u32 sp) {
    const u32 p = scaler::tracked_alloc(memory, size, sp);
    std::memset(ptr<void>(p), 0, size);
    return p;
}

// The pointer leads into the entries of f.directory, so it must not be used once
// release_sfnt_records has run.
const SfntTableEntry* table(u32 font, u32 tag, u32 sp) {
    const u32 e = scaler::find_table(font, tag, sp);
    return e ? ptr<SfntTableEntry>(e) : nullptr;
}

// Opens a window on one table, so that readers such as read_head start at its first byte and need
// no offsets. The caller must pass the result to close_stream, and f.stream must be set
// beforehand.
u32 sub_over(u32 font, const SfntTableEntry& e, u32 sp) {
    const ScalerFont& f = ref<ScalerFont>(font);
    return scaler::open_sub(f.memory, f.stream, e.offset, e.length, sp);
}

// Each read moves the stream on, so the assignments have to stay in file order; swapping two of
// different width would shift what follows.
u32 read_head(u32 memory, u32 s, u32 sp) {
    const u32 h = alloc_zeroed(memory, sizeof(HeadRecord), sp);
    HeadRecord& head = ref<HeadRecord>(h);
    head.memory = memory;
    head.version = scaler::read_u32(s, sp);
    head.fontRevision = scaler::read_u32(s, sp);
    head.checkSumAdjustment = scaler::read_u32(s, sp);
    head.magicNumber = scaler::read_u32(s, sp);
    head.flags = scaler::read_u16(s, sp);
    head.unitsPerEm = scaler::read_u16(s, sp);
    for (u32& w : head.created) w = scaler::read_u32(s, sp);
    for (u32& w : head.modified) w = scaler::read_u32(s, sp);
    head.xMin = scaler::read_s16(s, sp);
    head.yMin = scaler::read_s16(s, sp);
    head.xMax = scaler::read_s16(s, sp);
    head.yMax = scaler::read_s16(s, sp);
    head.macStyle = scaler::read_u16(s, sp);
    head.lowestRecPPEM = scaler::read_u16(s, sp);
    head.fontDirectionHint = scaler::read_s16(s, sp);
    head.indexToLocFormat = scaler::read_s16(s, sp);
    head.glyphDataFormat = scaler::read_s16(s, sp);
    return h;
}

// Version 1.0 carries 13 limits after the glyph count (4 + 2 + 13 * 2 = 32 bytes). For other
// versions reading ends at numGlyphs and a few small limits are filled in.
u32 read_maxp(u32 memory, u32 s, u32 sp) {
    const u32 m = alloc_zeroed(memory, sizeof(MaxProfile), sp);
    MaxProfile& p = ref<MaxProfile>(m);
    p.memory = memory;
    p.version = scaler::read_u32(s, sp);
    p.numGlyphs = scaler::read_u16(s, sp);
    if (p.version == 0x10000) {
        // Walks the limits as an array, so MaxProfile must keep these 13 u16 fields adjacent and
        // in file order, beginning with maxPoints.
        u16* limits = &p.maxPoints;
        for (int k = 0; k < 13; k++) limits[k] = scaler::read_u16(s, sp);
    } else {
        p.maxPoints = 4;
        p.maxZones = 1;
        p.maxFunctionDefs = 1;
        p.maxStackElements = 1;
    }
    return m;
}

// The seven distances of a metrics header kept in 1/8 units by fonts of the stroke glyph format.
void scale_header_by_8(u32 header) {
    // A font may lack either header, and the caller passes both fields without testing them.
    if (!header) return;
    MetricsHeader& h = ref<MetricsHeader>(header);
    s16* fields[] = {
        &h.ascender,          &h.descender,          &h.lineGap,  reinterpret_cast<s16*>(&h.advanceMax),
        &h.minLeadingBearing, &h.minTrailingBearing, &h.maxExtent};
    // Shifting the unsigned pattern also scales negative distances: -200 is 65336, times 8 is
    // 522688, and its low 16 bits read as -1600.
    for (s16* v : fields) *v = s16(u16(*v) << 3);
}

// The arrays go first, because their addresses are held in the record itself.
void free_metrics(u32 memory, u32 m, u32 sp) {
    if (!m) return;
    scaler::tracked_free(memory, ref<GlyphMetrics>(m).sideBearings, sp);
    scaler::tracked_free(memory, ref<GlyphMetrics>(m).advances, sp);
    scaler::tracked_free(memory, m, sp);
}

}  // namespace

namespace scaler {

// Releases the sfnt records a set-up makes (all but the hinting state), clearing their fields.
void release_sfnt_records(u32 font, u32 sp) {
    // Every field is cleared once its record is released, so a repeated call does not free the
    // same record twice.
    ScalerFont& f = ref<ScalerFont>(font);
    const u32 m = f.memory;
    if (f.directory) f_003ecf14(f.directory, 0, 0, 0, sp);
    f.directory = 0;
    if (f.collection) {
        tracked_free(m, ref<SfntCollectionHeader>(f.collection).offsets, sp);
        tracked_free(m, f.collection, sp);
        f.collection = 0;
    }
    // These four records own no arrays, so one free each is enough.
    for (u32* p : {&f.head, &f.horizontalHeader, &f.verticalHeader, &f.maxProfile}) {
        tracked_free(m, *p, sp);
        *p = 0;
    }
    free_metrics(m, f.horizontalMetrics, sp);
    free_metrics(m, f.verticalMetrics, sp);
    f.horizontalMetrics = f.verticalMetrics = 0;
    if (f.loca) {
        tracked_free(m, ref<LocaRecord>(f.loca).offsets, sp);
        tracked_free(m, f.loca, sp);
        f.loca = 0;
    }
    if (f.subtableIndex) {
        tracked_free(m, ref<SubtableIndex>(f.subtableIndex).segments, sp);
        tracked_free(m, f.subtableIndex, sp);
        f.subtableIndex = 0;
    }
    if (f.backEndTableA) f_00411924(f.backEndTableA, 0, 0, 0, sp);
    if (f.backEndTableB) f_00411938(f.backEndTableB, 0, 0, 0, sp);
    f.backEndTableA = f.backEndTableB = 0;
    if (f.kerning) f_003ece7c(f.kerning, 0, 0, 0, sp);
    f.kerning = 0;
    if (f.strikeSet) f_003e5414(f.strikeSet, 0, 0, 0, sp);
    if (f.scaleTable) f_003e53e8(f.scaleTable, 0, 0, 0, sp);
    f.strikeSet = f.scaleTable = 0;
}

}  // namespace scaler

// sfnt set-up: font, stream, face index, format code -> 1. Errors raise.
GUEST_FN(f_003eee54) {
    const u32 font = r0, stream = r1, face = r2;
    ScalerFont& f = ref<ScalerFont>(font);
    const u32 memory = f.memory;
    // Has to come before any new record is stored, since the steps below overwrite the fields
    // without looking at their old values.
    scaler::release_sfnt_records(font, sp);
    f.cffOffset = f.cffLength = 0;
    f.extraTableOffset = f.extraTableLength = 0;
    f.stream = stream;

    // 2. A collection: the member's directory.
    f_003eb244(stream, 0, 0, 0, sp);
    if (scaler::read_u32(stream, sp) == TAG_COLLECTION) {
        const u32 c = alloc_zeroed(memory, sizeof(SfntCollectionHeader), sp);
        // Hung on the font before the reads below, so that release_sfnt_records can still reach it
        // if one of them raises.
        f.collection = c;
        SfntCollectionHeader& col = ref<SfntCollectionHeader>(c);
        col.memory = memory;
        col.version = scaler::read_u32(stream, sp);
        col.numFonts = scaler::read_u32(stream, sp);
        // This also refuses an empty collection: with numFonts 0 even face 0 is out of range.
        if (face >= col.numFonts) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
        // The product is formed in 64 bits; in 32 bits a count of 0x40000000 would wrap to 0 and
        // pass.
        if (u64(col.numFonts) * 4 > u64(f_003eb234(stream, 0, 0, 0, sp)))
            scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
        col.offsets = scaler::tracked_alloc(memory, 4 * col.numFonts, sp);
        for (u32 k = 0; k < col.numFonts; k++) ref<u32>(col.offsets + 4 * k) = scaler::read_u32(stream, sp);
        f_003eb244(stream, 0, 0, 0, sp);
        f.faceCount = col.numFonts;
        // Table offsets in a member's directory count from the start of the file, not of the
        // member, so f.stream stays the whole file.
        scaler::seek(stream, ref<u32>(col.offsets + 4 * face), sp);
    } else {
        // Takes back the four bytes used for the collection test; f_003ed374 reads from the
        // current position and needs them as sfntVersion. The face index plays no part here.
        f_003eb244(stream, 0, 0, 0, sp);
    }

    // 3-5. Directory, header, metrics headers.
    f.directory = lo32(f_003ed374(memory, stream, 0, 0, sp));
    const SfntTableEntry* e = table(font, TAG_HEAD, sp);
    // The second tag is tried only when 'head' is missing, and its table is read with the same
    // layout.
    if (!e) e = table(font, TAG_HEAD_BITMAP, sp);
    if (e) {
        const u32 s = sub_over(font, *e, sp);
        f.head = read_head(memory, s, sp);
        scaler::close_stream(s, sp);
        // The units per em later divide the sizes in set_size. The test waits until the sub-stream
        // is closed and the record hangs on the font, so neither is lost when it raises.
        if (ref<HeadRecord>(f.head).unitsPerEm == 0) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    }
    if ((e = table(font, TAG_HHEA, sp))) {
        const u32 s = sub_over(font, *e, sp);
        f.horizontalHeader = lo32(f_003ed284(memory, s, 0, 0, sp));
        scaler::close_stream(s, sp);
    }
    if ((e = table(font, TAG_VHEA, sp))) {
        const u32 s = sub_over(font, *e, sp);
        f.verticalHeader = lo32(f_003ed284(memory, s, 0, 0, sp));
        scaler::close_stream(s, sp);
    }
    // 6. Stroke-format fonts keep their header distances in 1/8 units.
    if (f.head && ref<HeadRecord>(f.head).glyphDataFormat == 2002) {
        scale_header_by_8(f.horizontalHeader);
        scale_header_by_8(f.verticalHeader);
    }

    // 7. The maximum profile: every sfnt font needs one.
    if (!(e = table(font, TAG_MAXP, sp))) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    {
        const u32 s = sub_over(font, *e, sp);
        f.maxProfile = read_maxp(memory, s, sp);
        scaler::close_stream(s, sp);
    }

    // 8. Glyph locations.
    if ((e = table(font, TAG_LOCA, sp)) && f.head) {
        const u32 s = sub_over(font, *e, sp);
        // The entry count comes from the table length: 602 bytes give 301 entries in format 0 (2
        // bytes each), while 1204 bytes do in format 1. Other formats raise.
        f.loca =
            lo32(f_003ed440(memory, s, u32(s32(ref<HeadRecord>(f.head).indexToLocFormat)), e->length, sp));
        scaler::close_stream(s, sp);
    }

    // 9. The CFF table and the further table are only located.
    if ((e = table(font, TAG_CFF, sp))) {
        f.cffOffset = e->offset;
        f.cffLength = e->length;
    }
    if ((e = table(font, TAG_EXTRA, sp))) {
        f.extraTableOffset = e->offset;
        f.extraTableLength = e->length;
    }
    const bool has_cff = scaler::find_table(font, TAG_CFF, sp) != 0;

    // 10-11. The stroke format's glyph-offset index and the back-ends' tables.
    if ((e = table(font, TAG_SUBTABLE_INDEX, sp))) {
        scaler::seek(stream, e->offset, sp);
        // Read from the file stream and not a sub-stream, so the correctionStart that f_003ed65c
        // takes from tell is a position in the file.
        f.subtableIndex = lo32(f_003ed65c(memory, stream, 0, 0, sp));
    }
    if ((e = table(font, TAG_BACKEND_A, sp))) {
        const u32 s = sub_over(font, *e, sp);
        f.backEndTableA = lo32(f_004119c4(memory, s, e->length, 0, sp));
        scaler::close_stream(s, sp);
    } else if (!has_cff) {
        // Without the table, a font that has no 'CFF ' table still asks for a record, with stream
        // and length 0; a CFF font keeps 0.
        f.backEndTableA = lo32(f_004119c4(memory, 0, 0, 0, sp));
    }
    if ((e = table(font, TAG_BACKEND_B, sp))) {
        const u32 s = sub_over(font, *e, sp);
        f.backEndTableB = lo32(f_00412a84(memory, s, 0, 0, sp));
        scaler::close_stream(s, sp);
    }

    // 12-13. Glyph metrics, with the client's metrics hook.
    if ((e = table(font, TAG_HMTX, sp)) && f.horizontalHeader && f.maxProfile) {
        const u32 s = sub_over(font, *e, sp);
        // The count is limited by the locations, so 'loca' must be read first: 300 glyphs with 301
        // locations give 300, with 201 they give 200. f_003ed5b0 raises if this or the long-metric
        // count is not positive.
        const u32 glyphs = lo32(f_003ecbac(font, 0, 0, 0, sp));
        f.horizontalMetrics = lo32(
            f_003ed5b0(memory, s, glyphs, ref<MetricsHeader>(f.horizontalHeader).numberOfLongMetrics, sp));
        scaler::close_stream(s, sp);
        if (f.options[1]) {
            const u32 upem = lo32(f_003ecad0(font, 0, 0, 0, sp));
            // The hook gets the finished horizontal record, so it has to run after the read.
            // Vertical metrics are not passed to it.
            call_ind(f.options[1], f.horizontalMetrics, memory, u32(s32(s16(upem))),
                     font + offsetof(ScalerFont, options) + 8, sp);
        }
    }
    if ((e = table(font, TAG_VMTX, sp)) && f.verticalHeader && f.maxProfile) {
        const u32 s = sub_over(font, *e, sp);
        const u32 glyphs = lo32(f_003ecbac(font, 0, 0, 0, sp));
        f.verticalMetrics =
            lo32(f_003ed5b0(memory, s, glyphs, ref<MetricsHeader>(f.verticalHeader).numberOfLongMetrics, sp));
        scaler::close_stream(s, sp);
    }

    // 14-16. Kerning, embedded bitmaps, the hinting state.
    scaler::read_kerning(font, sp);
    scaler::read_bitmap_tables(font, sp);
    if (f.head && !has_cff) {
        const s16 format = ref<HeadRecord>(f.head).glyphDataFormat;
        // Formats 2000 to 2002 and CFF fonts get no hinting state here; a glyphDataFormat of 0
        // does.
        if (format < 2000 || format > 2002) f.hintingState = lo32(f_003ec168(memory, stream, font, 0, sp));
    }

    // 17-18. 'post' and 'OS/2' values.
    f.underlinePosition = f.underlineThickness = 0;
    f.fixedPitch = 0;
    if ((e = table(font, TAG_POST, sp))) {
        const u32 at = e->offset;
        scaler::seek(stream, at, sp);
        scaler::read_u32(stream, sp);
        // Skips the version and the italic angle, 4 bytes each. The seek is absolute, so the
        // discarded read before it does not shift the position.
        scaler::seek(stream, at + 8, sp);
        f.underlinePosition = scaler::read_s16(stream, sp);
        f.underlineThickness = scaler::read_s16(stream, sp);
        f.fixedPitch = scaler::read_u32(stream, sp);
    }
    f.firstChar = 0;
    // A font without 'OS/2' keeps this full 16-bit range.
    f.lastChar = 0xFFFF;
    if ((e = table(font, TAG_OS2, sp))) {
        const u32 at = e->offset;
        scaler::seek(stream, at, sp);
        scaler::read_u16(stream, sp);
        // The first character index lies 64 bytes into 'OS/2'; the last one and the typographic
        // ascender and descender follow directly.
        scaler::seek(stream, at + 64, sp);
        f.firstChar = scaler::read_u16(stream, sp);
        f.lastChar = scaler::read_u16(stream, sp);
        f.typoAscender = scaler::read_s16(stream, sp);
        f.typoDescender = scaler::read_s16(stream, sp);
        // Set last, so a raise during the reads above does not mark the values as read.
        f.os2Read = 1;
    }
    return ret(1);
}
