// Type 1 glyphs, character codes, names and release: a glyph's charstring run into a new outline
// element with its four phantom points and its contours reversed into the rasteriser's winding,
// the advance width, the code-to-glyph lookup (encoded glyphs, then the unencoded list), the font
// and full names from the font dictionary, and the release of the record.
//
// A glyph without a charstring, or beyond the font, reports advance 0.
#include <cstring>

#include "game/fontformats/type1_types.h"

namespace {

constexpr u64 TOP_MARGIN_FACTOR = 0xCCCCCCCDu;  // a tenth of the em
constexpr u32 NAME_LIMIT = 80;

Type1Font& tf(u32 f) { return ref<Type1Font>(f); }

u32 load(u32 font, u32 glyph, u32 width_out, u32 height_out, u32 hints, u32 pixels, u32 sp) {
    const u32 memory = tf(font).memory;
    StackArgs a(sp, {0});
    const u32 e = lo32(f_003fd630(memory, 0, 0, 0, a.sp));
    Type1Font& f = tf(font);
    f.element = e;
    ref<GlyphElement>(e).curveOrder = 3;
    f.depth = 0;
    f.advanceWidth = f.advanceHeight = 0;
    const u32 data = glyph < u32(u16(f.glyphCount)) ? ref<u32>(f.charstrings + 4 * glyph) : 0;
    if (data) {
        const s32 length = type1::bounded_length(f, data, type1::charstring_length(f, data));
        f.currentX = f.currentY = 0;
        f.flexFlag = 0;
        const s32 skip = f.lenIV < 0 ? 0 : f.lenIV;
        StackArgs b(sp, {hints, pixels});
        if (length > skip) f_0040b568(font, data + u32(skip), u32(length - skip), 0, b.sp);
        f_003fcc14(e, 0, 0, 0, sp);
    }
    Type1Font& g = tf(font);
    const GlyphElement& el = ref<GlyphElement>(e);
    const u32 n = el.pointCount > 0 ? u32(el.pointCount) : 0;
    s16* x = ptr<s16>(el.unitX);
    s16* y = ptr<s16>(el.unitY);
    s32 top = y[0];
    for (u32 k = 1; k < n; k++)
        if (y[k] > top) top = y[k];
    if (n == 0) top = 0;
    x[n] = 0, y[n] = 0;
    x[n + 1] = s16(g.advanceWidth), y[n + 1] = s16(g.advanceHeight);
    const s32 mid = (s32(x[n]) + s32(x[n + 1])) >> 1;
    const s32 margin = s32(((u64(u32(g.unitsPerEm)) * TOP_MARGIN_FACTOR) >> 32) >> 3);
    x[n + 2] = s16(mid), y[n + 2] = s16(top + margin);
    x[n + 3] = s16(mid), y[n + 3] = s16(y[n + 2] - g.unitsPerEm);
    ref<s16>(width_out) = s16(g.advanceWidth);
    ref<s16>(height_out) = s16(g.unitsPerEm);
    g.element = 0;
    f_004049f0(e, 0, 0, 0, sp);
    return e;
}

}  // namespace

// Glyph for the scaler's dispatch: font, glyph, width out, height out; [sp] hint record,
// [sp+4] pixel size.
GUEST_FN(f_0040cc64) {
    tf(r0).work = 0;
    return ret(load(r0, r1, r2, r3, ref<u32>(sp), ref<u32>(sp + 4), sp));
}

// Glyph without hinting context: font, glyph, width out, height out.
GUEST_FN(f_0040b2cc) { return ret(load(r0, r1, r2, r3, 0, 0, sp)); }

// Advance width of a glyph: font, glyph.
GUEST_FN(f_0040b538) {
    tf(r0).work = 0;
    s16 w = 0, h = 0;
    const u32 e = lo32(f_0040b2cc(r0, r1, gaddr(&w), gaddr(&h), sp));
    if (!e) return ret(0);
    f_003fc5ec(e, 0, 0, 0, sp);
    return ret(u32(s32(w)));
}

// Code to glyph: font, code. Sets the found flag.
GUEST_FN(f_00404c58) {
    Type1Font& f = tf(r0);
    for (s32 g = 0; g < f.glyphCount; g++)
        if (ptr<u16>(f.codes)[g] == r1) {
            f.lastLookupFound = 1;
            return ret(u32(g));
        }
    f.lastLookupFound = 0;
    const T1CodeTableTail& t = ref<T1CodeTableTail>(f.codeTable + CODE_TABLE_TAIL);
    for (s32 k = 0; t.unencoded && k < t.unencodedCount; k++) {
        const T1Unencoded& u = ref<T1Unencoded>(t.unencoded + 8 * u32(k));
        if (u.code == r1) {
            f.lastLookupFound = 1;
            return ret(u.glyph);
        }
    }
    return ret(0);
}

// Name string: font, -, name id (3: the font name, 4: the full name).
GUEST_FN(f_0040cf00) {
    const Type1Font& f = tf(r0);
    const char* key = r2 == 3 ? "/FontName" : r2 == 4 ? "/FullName" : nullptr;
    if (!key) return ret(0);
    const u32 n = u32(std::strlen(key));
    const u32 dict = f.text + u32(f.dictEnd), end = f.text + u32(f.textLength);
    u32 k = 0;
    for (u32 p = f.text; p + n <= dict && !k; p++)
        if (std::memcmp(ptr<void>(p), key, n) == 0) k = p;
    if (!k) return ret(0);
    u32 open = 0;
    for (u32 q = k + n; q < k + n + 4 && q < end && !open; q++)
        if (ref<u8>(q) == '(') open = q;
    if (!open) return ret(0);
    u32 length = 0;
    while (length < NAME_LIMIT && open + 1 + length < end && ref<u8>(open + 1 + length) != ')') length++;
    const u32 block = scaler::tracked_alloc(f.memory, length + 1, sp);
    std::memcpy(ptr<void>(block), ptr<void>(open + 1), length);
    ref<u8>(block + length) = 0;
    return ret(block);
}

// Release: the record and everything it owns (null: nothing).
GUEST_FN(f_00409610) {
    if (!r0) return ret(0);
    const Type1Font f = tf(r0);
    f_003fc5ec(f.element, 0, 0, 0, sp);
    if (f.text != f.mappedText) scaler::tracked_free(f.memory, f.text, sp);
    for (u32 block : {f.codes, f.stdCodes, f.charstrings, f.subrs}) scaler::tracked_free(f.memory, block, sp);
    f_003f1b3c(f.codeTable, 0, 0, 0, sp);
    scaler::tracked_free(f.memory, r0, sp);
    return ret(0);
}
