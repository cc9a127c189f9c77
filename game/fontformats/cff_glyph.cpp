// CFF glyphs, character codes and names: loading a glyph as an outline element (the Font DICT of a
// CID-keyed glyph chosen through the FDSelect, the Type 2 charstring run, contours reversed into
// the rasteriser's winding, the four phantom points), the advance width, the character code to
// glyph lookup, the font name and the glyph-name comparison of the name table.
//
// A glyph index beyond the font gives an empty outline with advance 0, and a Font DICT index
// beyond the FDArray selects Font DICT 0.
#include <cstring>

#include "game/fontformats/cff_types.h"

namespace {

// The top margin of the vertical phantom points: a tenth of the em.
constexpr u64 TOP_MARGIN_FACTOR = 0xCCCCCCCDu;

CffFont& ff(u32 f) { return ref<CffFont>(f); }

u32 font_dict_of(u32 font, u32 glyph, u32 sp) {
    const CffFont& f = ff(font);
    const u32 stream = f.stream;
    const u32 at = f.dataOffset + u32(f.topDict.fdSelectOffset);
    scaler::seek(stream, at, sp);
    const u8 format = cff::read_byte(stream, sp);
    u32 fd = 0;
    if (format == 0) {
        scaler::seek(stream, at + glyph + 1, sp);
        fd = cff::read_byte(stream, sp);
    } else if (format == 3) {
        const u32 ranges = scaler::read_u16(stream, sp);
        for (u32 k = 0; k < ranges; k++) {
            const u32 first = scaler::read_u16(stream, sp);
            if (first > glyph) break;
            fd = cff::read_byte(stream, sp);
        }
    }
    const u32 count = f.fdArrayIndex ? ref<CffIndex>(f.fdArrayIndex).count : 0;
    return fd < count ? fd : 0;
}

}  // namespace

// Load a glyph: font, glyph, address of the s16 advance width, address of the u16 advance height.
GUEST_FN(f_00408418) {
    const u32 font = r0, glyph = r1;
    const u32 memory = ff(font).memory;
    StackArgs a(sp, {0});
    const u32 e = lo32(f_003fd630(memory, 0, 0, 0, a.sp));
    ff(font).element = e;
    ref<GlyphElement>(e).curveOrder = 3;
    ff(font).argCount = 0;
    const CffIndex& strings = ref<CffIndex>(ff(font).charStringsIndex);
    if (glyph < strings.count) {
        if (ff(font).topDict.isCid) {
            const u32 fd = font_dict_of(font, glyph, sp);
            const CffFontDict& d = ref<CffFontDict>(ff(font).fontDicts + fd * sizeof(CffFontDict));
            ff(font).currentPrivate = d.privateDict;
            ff(font).currentLocalSubrIndex = ref<CffPrivate>(d.privateDict).localSubrIndex;
            ff(font).currentLocalSubrBias = ref<CffPrivate>(d.privateDict).localSubrBias;
        }
        CffFont& f = ff(font);
        f.advanceY = f.glyphXMin = f.stepsUsed = 0;
        f.currentX = f.currentY = 0;
        f.stemCount = f.contourStarted = f.widthSeen = f.firstClearDone = 0;
        f.advanceWidth = ref<CffPrivate>(f.currentPrivate).defaultWidthX;
        scaler::seek(f.stream, u32(cff::entry_start(strings, glyph)), sp);
        f_004060e8(font, f.stream, u32(cff::entry_length(strings, glyph)), 0, sp);
        f_003fcc14(e, 0, 0, 0, sp);
    } else {
        ff(font).advanceY = 0;
        ff(font).advanceWidth = 0;
    }
    CffFont& f = ff(font);
    const GlyphElement& g = ref<GlyphElement>(e);
    const u32 n = g.pointCount > 0 ? u32(g.pointCount) : 0;
    s16* x = ptr<s16>(g.unitX);
    s16* y = ptr<s16>(g.unitY);
    s32 xmin = x[0], top = y[0];
    for (u32 k = 1; k < n; k++) {
        if (x[k] < xmin) xmin = x[k];
        if (y[k] > top) top = y[k];
    }
    f.glyphXMin = n ? xmin : 0;
    if (!n) top = 0;
    x[n] = 0, y[n] = 0;
    x[n + 1] = s16(f.advanceWidth), y[n + 1] = s16(f.advanceY);
    ref<s16>(r2) = s16(f.advanceWidth);
    const s32 mid = (s32(x[n]) + s32(x[n + 1])) >> 1;
    const s32 margin = s32(((u64(u16(f.unitsPerEm)) * TOP_MARGIN_FACTOR) >> 32) >> 3);
    x[n + 2] = s16(mid), y[n + 2] = s16(top + margin);
    x[n + 3] = s16(mid), y[n + 3] = s16(y[n + 2] - f.unitsPerEm);
    ref<u16>(r3) = u16(f.unitsPerEm);
    f.element = 0;
    f_004049f0(e, 0, 0, 0, sp);
    return ret(e);
}

// Advance width of a glyph: font, glyph.
GUEST_FN(f_004095e0) {
    s16 width = 0;
    u16 height = 0;
    const u32 e = lo32(f_00408418(r0, r1, gaddr(&width), gaddr(&height), sp));
    f_003fc5ec(e, 0, 0, 0, sp);
    return ret(u16(width));
}

// Character code to glyph: font, code. Sets lastLookupFound.
GUEST_FN(f_0040d118) {
    CffFont& f = ff(r0);
    f.lastLookupFound = 1;
    u32 key = 0;
    if (f.topDict.isCid)
        key = r1 & 0xFFFF;
    else if (r1 <= 255)
        key = f.codeToSid[r1];
    if (key != 0) {
        const u16* pairs = ptr<u16>(f.charset);
        s32 lo = 0, hi = f.glyphCount - 1;
        while (lo <= hi) {
            const s32 mid = (lo + hi) / 2;
            const u32 k = pairs[2 * mid];
            if (k == key) return ret(pairs[2 * mid + 1]);
            if (k < key)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
    }
    f.lastLookupFound = 0;
    return ret(0);
}

// Name string: font, -, name id. Name id 4 gives the font's Name INDEX entry.
GUEST_FN(f_0040972c) {
    const CffFont& f = ff(r0);
    if (r2 != 4 || !f.nameIndex) return ret(0);
    return f_00409688(f.nameIndex, f.stream, u32(f.fontIndex), 0, sp);
}

// Does the string of a SID equal a name: font, name, SID.
GUEST_FN(f_00409758) {
    const CffFont& f = ff(r0);
    const char* name = ptr<char>(r1);
    const u32 sid = r2;
    if (sid < u32(cff::STANDARD_STRING_COUNT)) return ret(std::strcmp(name, cff::STANDARD_STRINGS[sid]) == 0);
    const u32 s = lo32(f_00409688(f.stringIndex, f.stream, sid - cff::STANDARD_STRING_COUNT, 0, sp));
    if (!s) return ret(0);
    const bool equal = std::strcmp(name, ptr<char>(s)) == 0;
    scaler::tracked_free(f.memory, s, sp);
    return ret(equal);
}
