// CFF font loading: the header, the Name, Top DICT, String and Global Subrs INDEXes, the Top DICT
// and its Private DICT (or every Font DICT of a CID-keyed font), the charset sorted for binary
// search, the encoding, the font-wide metrics the scaler asks for, and for a bare CFF file the
// glyph-name and code tables. Also the teardown of the record.
//
// Font data is outside input: a font index beyond the Top DICT INDEX, an empty CharStrings INDEX,
// a CID-keyed font without Font DICTs, a charset format other than 0 to 2 and a FontMatrix whose
// first entry is 0 are refused through the error exit; encodings assign codes only to glyphs the
// font has. A font without a MultipleMaster transient array gets one of 32 entries, and the
// charstring random state starts at 0.
#include <cstring>
#include <utility>

#include "game/fontformats/cff_types.h"

namespace {

// Values of the loader's flag argument. The glyph-name and code tables are built for BARE_CFF
// alone.
constexpr u32 BARE_CFF = 0, OPENTYPE_CFF = 1;
constexpr s32 DEFAULT_TRANSIENT = 32;
// Marks an ascender or descender that has not been measured; whatever still holds it after
// measuring gets a fixed default.
constexpr s32 UNKNOWN_METRIC = 0x7FFF;

CffFont& ff(u32 f) { return ref<CffFont>(f); }

u32 read_index(u32 memory, u32 stream, u32 sp) { return lo32(f_00409424(memory, stream, 0, 0, sp)); }

// The offsets array goes first, because its address is read from the record that the second call
// frees. An absent INDEX (0) is skipped.
void free_index(u32 memory, u32 x, u32 sp) {
    if (!x) return;
    scaler::tracked_free(memory, ref<CffIndex>(x).offsets, sp);
    scaler::tracked_free(memory, x, sp);
}

// A Private DICT with its local Subrs INDEX.
u32 read_private(u32 font, u32 dict, u32 sp) {
    // The dict is passed by address, so the same code serves the Top DICT inside the font record
    // and a Font DICT in the separate array.
    const u32 memory = ff(font).memory;
    const u32 p = scaler::tracked_alloc(memory, sizeof(CffPrivate), sp);
    std::memset(ptr<void>(p), 0, sizeof(CffPrivate));
    ref<CffFontDict>(dict).privateDict = p;
    f_00405ee8(font, dict, p, 0, sp);
    // Offset 0 means no local subroutines: index and bias then keep the zeros of the memset. The
    // seek uses subrsPosition, not the offset tested here.
    if (ref<CffPrivate>(p).subrsOffset != 0) {
        scaler::seek(ff(font).stream, u32(ref<CffPrivate>(p).subrsPosition), sp);
        const u32 x = read_index(memory, ff(font).stream, sp);
        ref<CffPrivate>(p).localSubrIndex = x;
        ref<CffPrivate>(p).localSubrBias = cff::bias(ref<CffIndex>(x).count);
    }
    return p;
}

// Frees the blocks a DICT owns but not the DICT itself, which lies either inside the font record
// or in the shared Font DICT array.
void free_dict_blocks(u32 memory, const CffFontDict& d, u32 sp) {
    scaler::tracked_free(memory, d.buildCharArray, sp);
    scaler::tracked_free(memory, d.xuid, sp);
}

void free_private(u32 memory, u32 p, u32 sp) {
    if (!p) return;
    free_index(memory, ref<CffPrivate>(p).localSubrIndex, sp);
    scaler::tracked_free(memory, p, sp);
}

// Entry g of the charset: the SID or CID, then the glyph index, 4 bytes in all. Until sort_charset
// runs, g is the glyph itself; afterwards it is just a rank in key order.
u16* pair(u32 font, s32 g) { return ptr<u16>(ff(font).charset + 4 * u32(g)); }

void read_charset(u32 font, u32 sp) {
    CffFont& f = ff(font);
    const s32 n = f.glyphCount;
    const s32 offset = f.topDict.charsetOffset;
    // Offsets 0 to 2 name a predefined charset instead of a position in the data. The tables hold
    // {first, last} SID ranges closed by a {0, 0} pair; a range {1, 3} met at glyph 1 gives glyphs
    // 1 to 3 the SIDs 1 to 3.
    if (offset >= 0 && offset <= 2) {
        const u16* ranges = offset == 0   ? cff::CHARSET_ISO
                            : offset == 1 ? cff::CHARSET_EXPERT
                                          : cff::CHARSET_EXPERT_SUBSET;
        // Glyph 0 is not stored in a charset, so numbering starts at 1 and entry 0 keeps the zeros
        // the loader put there.
        s32 g = 1;
        for (const u16* r = ranges; g < n && (r[0] | r[1]) != 0; r += 2)
            for (u32 sid = r[0]; sid <= r[1] && g < n; sid++, g++)
                pair(font, g)[0] = u16(sid), pair(font, g)[1] = u16(g);
        return;
    }
    const u32 stream = f.stream;
    scaler::seek(stream, f.dataOffset + u32(offset), sp);
    const u8 format = cff::read_byte(stream, sp);
    if (format == 0) {
        for (s32 g = 1; g < n; g++) {
            pair(font, g)[0] = scaler::read_u16(stream, sp);
            pair(font, g)[1] = u16(g);
        }
    } else if (format == 1 || format == 2) {
        // A range covers more + 1 glyphs: first 10 with more 3 gives SIDs 10 to 13 to four glyphs
        // in a row. The formats differ in the width of the count alone. The test on g cuts off a
        // last range that runs past the font's glyphs.
        for (s32 g = 1; g < n;) {
            const u32 first = scaler::read_u16(stream, sp);
            const u32 more = format == 1 ? cff::read_byte(stream, sp) : scaler::read_u16(stream, sp);
            for (u32 k = 0; k <= more && g < n; k++, g++) {
                pair(font, g)[0] = u16(first + k);
                pair(font, g)[1] = u16(g);
            }
        }
    } else {
        scaler::raise(f.memory, SCALER_BAD_FONT_DATA, sp);
    }
}

// The SID of glyph g as the charset was read (before sorting); 0 for glyphs the font lacks.
u16 sid_of(u32 font, s32 g) { return g < ff(font).glyphCount ? pair(font, g)[0] : 0; }

// Needs the charset read but not yet sorted, because sid_of finds a glyph's SID by its position.
void read_encoding(u32 font, u32 sp) {
    CffFont& f = ff(font);
    const s32 offset = f.topDict.encodingOffset;
    if (offset == 0 || offset == 1) {
        // A row is {first code, last code, first SID, last SID}. A row {65, 67, 34, 36} maps 65,
        // 66 and 67 to 34, 35 and 36; equal SIDs give the whole range one SID, which is how a gap
        // is filled with 0. The row that reaches code 255 ends the walk.
        for (const u16* e = offset == 0 ? cff::ENCODING_STANDARD : cff::ENCODING_EXPERT;; e += 4) {
            for (u32 code = e[0], k = 0; code <= e[1] && code < 256; code++, k++)
                f.codeToSid[code] = e[3] == e[2] ? e[2] : u16(e[2] + k);
            if (e[1] >= 255) break;
        }
        return;
    }
    const u32 stream = f.stream;
    scaler::seek(stream, f.dataOffset + u32(offset), sp);
    const u8 format = cff::read_byte(stream, sp);
    if ((format & 0x7F) == 0) {
        const u32 n = cff::read_byte(stream, sp);
        for (u32 g = 1; g <= n; g++) {
            const u8 code = cff::read_byte(stream, sp);
            // Codes of glyphs the font lacks are still read, so that the stream stands at the
            // supplement afterwards.
            if (s32(g) < f.glyphCount) f.codeToSid[code] = sid_of(font, s32(g));
        }
    } else if ((format & 0x7F) == 1) {
        const u32 ranges = cff::read_byte(stream, sp);
        u32 g = 1;
        for (u32 r = 0; r < ranges && g <= 255; r++) {
            const u32 first = cff::read_byte(stream, sp);
            const u32 more = cff::read_byte(stream, sp);
            // Glyph numbers run on across the ranges, while codes restart at each first: ranges
            // {65, more 1} and {97, more 0} give codes 65, 66 and 97 to glyphs 1, 2 and 3.
            for (u32 k = 0; k <= more && g <= 255; k++, g++)
                if (s32(g) < f.glyphCount) f.codeToSid[(first + k) & 0xFF] = sid_of(font, s32(g));
        }
    }
    // The top bit of the format byte announces a supplement: explicit code and SID pairs that
    // replace what the main part assigned to the same code.
    if (format & 0x80) {
        const u32 n = cff::read_byte(stream, sp);
        for (u32 k = 0; k < n; k++) {
            const u8 code = cff::read_byte(stream, sp);
            f.codeToSid[code] = scaler::read_u16(stream, sp);
        }
    }
}

// Shell sort by key, as the binary search in f_0040d118 requires. With 10 glyphs the gaps are 5, 2
// and 1. Each pair moves as one u32, so a key keeps its glyph; the key is the low half because it
// comes first in little-endian memory.
void sort_charset(u32 font) {
    const s32 n = ff(font).glyphCount;
    u32* pairs = ptr<u32>(ff(font).charset);
    auto key = [&](s32 i) { return u16(pairs[i] & 0xFFFF); };
    for (s32 gap = n / 2; gap > 0; gap /= 2)
        for (s32 i = 0; i < n - gap; i++)
            for (s32 j = i; j >= 0 && key(j) > key(j + gap); j -= gap) std::swap(pairs[j], pairs[j + gap]);
}

// The largest (or smallest) outline y of a glyph; 0 for a glyph without outline points.
s32 extreme_y(u32 font, u32 glyph, bool largest, u32 sp) {
    s16 width = 0;
    u16 height = 0;
    const u32 e = lo32(f_00408418(font, glyph, gaddr(&width), gaddr(&height), sp));
    const GlyphElement& g = ref<GlyphElement>(e);
    // The loop stops at pointCount and so leaves out the phantom points. An empty glyph starts and
    // ends with the first phantom point, whose y is 0.
    s32 v = ref<s16>(g.unitY);
    for (s32 k = 1; k < g.pointCount; k++) {
        const s32 y = ref<s16>(g.unitY + 2 * u32(k));
        if (largest ? y > v : y < v) v = y;
    }
    // The element belongs to the caller of the glyph loader and is released here; g must not be
    // used after it.
    f_003fc5ec(e, 0, 0, 0, sp);
    return v;
}

// matrixA is 16.16 with 1.0 standing for 1000 units per em: 0x10000 gives 1000 and 0x8000 gives
// 2000. A zero matrixA must have been refused before.
s32 units_per_em(const CffFont& f) { return fixed::div16(1000 << 16, f.topDict.matrixA) >> 16; }

void build_name_tables(u32 font, u32 sp) {
    CffFont& f = ff(font);
    const u32 memory = f.memory;
    // f_00409758 serves as the table's comparison, with the font as its context: it compares a
    // name with the string of a SID.
    const u32 names =
        lo32(f_003f1d1c(memory, u32(f.glyphCount) + cff::STANDARD_STRING_COUNT, img(0x00409758), font, sp));
    ff(font).glyphNameTable = names;
    for (u32 sid = 0; sid < cff::STANDARD_STRING_COUNT; sid++)
        f_003f1cac(names, sid, sid, gaddr(cff::STANDARD_STRINGS[sid]), sp);
    const u32 strings = ff(font).stringIndex;
    for (u32 j = 0; j < ref<CffIndex>(strings).count; j++) {
        const u32 s = lo32(f_00409688(strings, ff(font).stream, j, 0, sp));
        if (!s) continue;
        // String INDEX entries continue the SIDs after the 391 standard strings, so entry 0 is SID
        // 391. The copy is freed straight away; the comparison fetches the text again from the
        // SID.
        f_003f1cac(names, cff::STANDARD_STRING_COUNT + j, cff::STANDARD_STRING_COUNT + j, s, sp);
        scaler::tracked_free(memory, s, sp);
    }
    const u32 codes = lo32(f_003f1d1c(memory, 256, 0, 0, sp));
    ff(font).sidToCodeTable = codes;
    // The reverse of codeToSid: if code 65 has SID 34, key 34 is entered with value 65.
    for (u32 code = 0; code < 256; code++) f_003f1cac(codes, ff(font).codeToSid[code], code, 0, sp);
}

}  // namespace

// Bare CFF file: memory, stream, font index.
GUEST_FN(f_0040ea7c) {
    // The loader takes its fifth argument, the offset of the CFF data, from the stack; a bare file
    // starts at 0.
    StackArgs a(sp, {0});
    return f_0040d208(r0, r1, r2, BARE_CFF, a.sp);
}

// The CFF table of an OpenType font: memory, stream, font index, table offset.
GUEST_FN(f_0040ea9c) {
    StackArgs a(sp, {r3});
    return f_0040d208(r0, r1, r2, OPENTYPE_CFF, a.sp);
}

// The loader: memory, stream, font index, flag (0 bare, 1 OpenType); [sp] offset of the CFF data.
GUEST_FN(f_0040d208) {
    const u32 memory = r0, stream = r1, flag = r3;
    const s32 font_index = s32(r2);
    const u32 base = ref<u32>(sp);
    scaler::seek(stream, base, sp);
    const u8 major = cff::read_byte(stream, sp);
    // Checked before the record is allocated, so a refused version leaves no font record behind.
    if (major != 1) scaler::raise(memory, SCALER_CFF_VERSION, sp);
    const u32 font = scaler::tracked_alloc(memory, sizeof(CffFont), sp);
    // Later steps count on the zeros: an absent INDEX, Font DICT array or Private DICT is
    // recognised by its 0 address.
    std::memset(ptr<void>(font), 0, sizeof(CffFont));
    {
        CffFont& f = ff(font);
        f.majorVersion = major;
        f.minorVersion = cff::read_byte(stream, sp);
        f.headerSize = cff::read_byte(stream, sp);
        f.headerOffsetSize = cff::read_byte(stream, sp);
        f.memory = memory;
        f.fontIndex = font_index;
        f.dataOffset = base;
        f.stream = stream;
        f.randomState = 0;
    }
    // The header's own size is used, so a longer header is skipped correctly. The four INDEXes lie
    // back to back and are read without a seek between them, so their order must not change.
    scaler::seek(stream, base + ff(font).headerSize, sp);
    ff(font).nameIndex = read_index(memory, stream, sp);
    ff(font).topDictIndex = read_index(memory, stream, sp);
    ff(font).stringIndex = read_index(memory, stream, sp);
    ff(font).globalSubrIndex = read_index(memory, stream, sp);
    ff(font).globalSubrBias = cff::bias(ref<CffIndex>(ff(font).globalSubrIndex).count);
    ff(font).firstCid = 0;
    ff(font).lastCid = 0xFFFF;
    ff(font).cidBase = 0;
    if (font_index < 0 || font_index >= s32(ref<CffIndex>(ff(font).topDictIndex).count))
        scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    // The Top DICT is part of the font record, so it is parsed in place through its guest address.
    const u32 top = font + offsetof(CffFont, topDict);
    f_00408d48(ff(font).topDictIndex, stream, top, u32(font_index), sp);
    scaler::seek(stream, base + u32(ff(font).topDict.charStringsOffset), sp);
    ff(font).charStringsIndex = read_index(memory, stream, sp);
    if (ref<CffIndex>(ff(font).charStringsIndex).count == 0) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    if (ff(font).topDict.matrixA == 0) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    // Stored in the Top DICT, for CID-keyed fonts too, so that free_dict_blocks releases it at
    // teardown.
    if (!ff(font).topDict.buildCharArray) {
        const u32 t = scaler::tracked_alloc(memory, 4 * DEFAULT_TRANSIENT, sp);
        std::memset(ptr<void>(t), 0, 4 * DEFAULT_TRANSIENT);
        ff(font).topDict.buildCharArray = t;
        ff(font).topDict.buildCharLength = DEFAULT_TRANSIENT;
    }

    u32 current = 0;
    if (!ff(font).topDict.isCid) {
        current = read_private(font, top, sp);
    } else {
        scaler::seek(stream, base + u32(ff(font).topDict.fdArrayOffset), sp);
        const u32 fd_index = read_index(memory, stream, sp);
        // Kept in the record because both the FDSelect lookup and the teardown take the number of
        // Font DICTs from it.
        ff(font).fdArrayIndex = fd_index;
        const u32 count = ref<CffIndex>(fd_index).count;
        if (count == 0) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
        const u32 dicts = scaler::tracked_alloc(memory, count * sizeof(CffFontDict), sp);
        std::memset(ptr<void>(dicts), 0, count * sizeof(CffFontDict));
        ff(font).fontDicts = dicts;
        for (u32 i = 0; i < count; i++) {
            const u32 d = dicts + i * sizeof(CffFontDict);
            f_00408d48(fd_index, stream, d, i, sp);
            ref<CffFontDict>(d).isCid = 1;
            read_private(font, d, sp);
        }
        current = ref<CffFontDict>(dicts).privateDict;
    }
    // A starting choice. For a CID-keyed font f_00408418 replaces these three with those of the
    // glyph's Font DICT on each load; for other fonts they stay as set here.
    ff(font).currentPrivate = current;
    ff(font).currentLocalSubrIndex = ref<CffPrivate>(current).localSubrIndex;
    ff(font).currentLocalSubrBias = ref<CffPrivate>(current).localSubrBias;

    const s32 n = ref<CffIndex>(ff(font).charStringsIndex).count;
    ff(font).glyphCount = n;
    ff(font).charset = scaler::tracked_alloc(memory, 4 * u32(n), sp);
    // Glyphs the charset does not cover keep key 0, which f_0040d118 never searches for.
    std::memset(ptr<void>(ff(font).charset), 0, 4 * u32(n));
    // Marks codes without a glyph. 0xFFFF lies above the valid SIDs, so looking up such a code
    // normally finds nothing.
    for (u16& s : ff(font).codeToSid) s = 0xFFFF;
    read_charset(font, sp);
    // A CID-keyed font has no encoding: the lookup takes the character code itself as the CID.
    if (!ff(font).topDict.isCid) read_encoding(font, sp);
    sort_charset(font);
    if (ff(font).topDict.isCid) {
        // After the sort the ends of the array hold the smallest and largest CID; n is at least 1,
        // as an empty CharStrings INDEX was refused.
        ff(font).firstCid = pair(font, 0)[0];
        ff(font).lastCid = pair(font, n - 1)[0];
    }

    {
        CffFont& f = ff(font);
        // Must come before the division below, which turns matrixA into 1.0 and so loses the
        // font's scale.
        f.unitsPerEm = units_per_em(f);
        const s32 a = f.topDict.matrixA;
        f.topDict.matrixC = fixed::div16(f.topDict.matrixC, a);
        f.topDict.matrixB = fixed::div16(f.topDict.matrixB, a);
        f.topDict.matrixD = fixed::div16(f.topDict.matrixD, a);
        f.topDict.matrixA = fixed::div16(a, a);
        f.ascender = f.descender = UNKNOWN_METRIC;
        f.italicAngle = f.topDict.italicAngle;
        f.word544 = 0;
    }
    // The metrics are measured on the letters f (0x66) and g (0x67): the top of f gives the
    // ascender, the bottom of g the descender. The lookup needs the sorted charset, and its result
    // 0 means not found.
    const u32 f_glyph = lo32(f_0040d118(font, 0x66, 0, 0, sp));
    const u32 g_glyph = lo32(f_0040d118(font, 0x67, 0, 0, sp));
    if (ff(font).ascender == UNKNOWN_METRIC && f_glyph != 0)
        ff(font).ascender = extreme_y(font, f_glyph, true, sp);
    if (ff(font).descender == UNKNOWN_METRIC && g_glyph != 0)
        ff(font).descender = extreme_y(font, g_glyph, false, sp);
    {
        CffFont& f = ff(font);
        f.word544 = 32;
        if (f.ascender == UNKNOWN_METRIC) f.ascender = 750;
        if (f.descender == UNKNOWN_METRIC) f.descender = -250;
        // The descender is normally negative, hence the plus: 1000 - 700 + (-200) leaves 100,
        // while 1000 - 900 + (-300) is below zero and becomes 0.
        const s32 gap = f.unitsPerEm - f.ascender + f.descender;
        f.lineGap = gap < 0 ? 0 : gap;
        f.matrixUnitsPerEm = f.unitsPerEm;
        f.glyphNameTable = f.sidToCodeTable = 0;
    }
    if (flag == BARE_CFF) {
        build_name_tables(font, sp);
        CffFont& f = ff(font);
        // matrixA is 1.0 by now, so a bare font reports 1000 units here, while matrixUnitsPerEm
        // keeps the value from the font's own matrix.
        f.unitsPerEm = units_per_em(f);
        f.word544 = 32;
        f.glyphCount = ref<CffIndex>(f.charStringsIndex).count;
    }
    return ret(font);
}

// Teardown: the record and everything hanging off it (null: nothing).
GUEST_FN(f_004097e0) {
    if (!r0) return ret(0);
    const u32 font = r0;
    const CffFont f = ff(font);
    const u32 memory = f.memory;
    free_dict_blocks(memory, f.topDict, sp);
    if (f.fontDicts) {
        // Read while the FDArray INDEX still exists; it is freed further down.
        const u32 count = f.fdArrayIndex ? ref<CffIndex>(f.fdArrayIndex).count : 0;
        for (u32 i = 0; i < count; i++) {
            const CffFontDict& d = ref<CffFontDict>(f.fontDicts + i * sizeof(CffFontDict));
            free_private(memory, d.privateDict, sp);
            free_dict_blocks(memory, d, sp);
        }
        scaler::tracked_free(memory, f.fontDicts, sp);
    }
    // currentPrivate and currentLocalSubrIndex merely point at blocks owned by a DICT, so they are
    // not freed separately. The stream is left alone as well.
    free_private(memory, f.topDict.privateDict, sp);
    for (u32 x :
         {f.nameIndex, f.topDictIndex, f.stringIndex, f.globalSubrIndex, f.charStringsIndex, f.fdArrayIndex})
        free_index(memory, x, sp);
    f_003f1b3c(f.glyphNameTable, 0, 0, 0, sp);
    f_003f1b3c(f.sidToCodeTable, 0, 0, 0, sp);
    scaler::tracked_free(memory, f.charset, sp);
    scaler::tracked_free(memory, font, sp);
    return ret(0);
}
