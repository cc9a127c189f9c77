// Type 1 kerning from AFM metrics text: the KernPairs section read into the same pair table shape
// as an sfnt format-0 kerning subtable (sorted 32-bit keys of left and right glyph), so that one
// binary search serves both font kinds. Named glyphs are found by their own names, glyphs given
// by hexadecimal code through their standard-encoding codes.
//
// The text is outside input: the announced pair count is bounded by what the text can hold (a
// pair line needs at least 10 characters) and a negative count reads nothing; every scan stays
// inside the text.
#include <cstring>

#include "game/fontformats/type1_types.h"

namespace {

constexpr u32 WINDOW = 80;
constexpr int NAME_LIMIT = 63;

bool is_digit(u8 c) { return c >= '0' && c <= '9'; }

struct Cursor {
    const u8* text;
    u32 length;
    u32 pos;
    u8 at(u32 p) const { return p < length ? text[p] : 0; }
};

// The first place in [from, to) where key starts, or -1.
s64 find(const Cursor& c, u32 from, u32 to, const char* key) {
    const u32 n = u32(std::strlen(key));
    for (u32 p = from; p + n <= to && p + n <= c.length; p++)
        if (std::memcmp(c.text + p, key, n) == 0) return p;
    return -1;
}

s32 decimal(const Cursor& c, u32& p) {
    while (p < c.length && c.at(p) != '-' && !is_digit(c.at(p))) p++;
    const bool negative = c.at(p) == '-';
    if (negative) p++;
    u16 v = 0;
    while (p < c.length && is_digit(c.at(p))) v = u16(v * 10 + (c.at(p++) - '0'));
    return negative ? -s32(s16(v)) : s32(s16(v));
}

u16 glyph_of_code(const Type1Font& f, u16 code) {
    for (s32 g = 0; g < f.glyphCount; g++)
        if (ptr<u16>(f.stdCodes)[g] == code) return u16(g);
    return u16(f.glyphCount);
}

// A glyph named in the text: found by its own name through the font's code table (encoded and
// unencoded glyphs alike); the glyph count when the font has no such glyph.
u16 glyph_of_name(Type1Font& f, const Cursor& c, u32& p, u32 sp) {
    while (p < c.length && c.at(p) == ' ') p++;
    const u32 start = p;
    while (p < c.length && c.at(p) > ' ' && p - start < u32(NAME_LIMIT)) p++;
    char name[NAME_LIMIT + 1] = {};
    std::memcpy(name, c.text + start, p - start);
    u16 code = 0;
    if (!lo32(f_003f1b7c(f.codeTable, gaddr(name), gaddr(&code), 0, sp))) return u16(f.glyphCount);
    const s32 found_before = f.lastLookupFound;
    const u32 g = lo32(f_00404c58(gaddr(&f), code, 0, 0, sp));
    const bool found = f.lastLookupFound != 0;
    f.lastLookupFound = found_before;
    return found ? u16(g) : u16(f.glyphCount);
}

s32 hex_value(u8 c) { return c <= '9' ? c - '0' : (c & 0xDF) - 'A' + 10; }

u16 glyph_of_hex(const Type1Font& f, const Cursor& c, u32& p) {
    while (p < c.length && c.at(p) != '<') p++;
    p++;
    const u16 code = u16((hex_value(c.at(p)) * 16 + hex_value(c.at(p + 1))) & 0xFF);
    while (p < c.length && c.at(p) != '>') p++;
    p++;
    return glyph_of_code(f, code);
}

}  // namespace

// The pair table: font, memory, AFM text, length.
GUEST_FN(f_004099ec) {
    Type1Font& f = ref<Type1Font>(r0);
    const u32 memory = r1;
    const u32 table = scaler::tracked_alloc(memory, sizeof(KernPairList), sp);
    std::memset(ptr<void>(table), 0, sizeof(KernPairList));
    ref<KernPairList>(table).memory = memory;
    Cursor c{ptr<u8>(r2), r3, 0};
    const s64 start = find(c, 0, c.length, "StartKernPairs");
    if (start < 0) return ret(table);
    u32 p = u32(start) + 14;
    s32 n = decimal(c, p);
    const s32 most = s32((c.length - p) / 10);
    if (n > most) n = most;
    if (n <= 0) return ret(table);
    const u32 pairs = scaler::tracked_alloc(memory, 8 * u32(n), sp);
    std::memset(ptr<void>(pairs), 0, 8 * u32(n));
    ref<KernPairList>(table).entries = pairs;
    s32 stored = 0;
    for (s32 v = 0; v < n && c.length - p > 10; v++) {
        const u32 window = p + WINDOW < c.length ? p + WINDOW : c.length;
        bool any = false;
        for (const char* keyword : {"KPX", "KPH", "KP ", "KPY"}) {
            const s64 k = find(c, p, window, keyword);
            if (k < 0) continue;
            u32 q = u32(k) + 3;
            u16 left, right;
            s32 adjust;
            if (keyword[2] == 'H') {
                left = glyph_of_hex(f, c, q);
                right = glyph_of_hex(f, c, q);
                adjust = decimal(c, q);
            } else {
                left = glyph_of_name(f, c, q, sp);
                right = glyph_of_name(f, c, q, sp);
                adjust = keyword[2] == 'Y' ? 0 : decimal(c, q);
            }
            ref<KernPair>(pairs + 8 * u32(v)) = {u32(left) << 16 | right, s16(adjust), 0};
            p = q;
            any = true;
        }
        if (!any) break;
        stored = v + 1;
    }
    ref<KernPairList>(table).pairCount = u16(stored);
    if (stored > 0) f_003ecc20(pairs, u32(stored), 0, 0, sp);
    return ret(table);
}

// The kerning holder: font, memory, AFM text, length.
GUEST_FN(f_0040ada0) {
    const u32 memory = r1;
    const u32 holder = scaler::tracked_alloc(memory, sizeof(KernTable), sp);
    std::memset(ptr<void>(holder), 0, sizeof(KernTable));
    ref<KernTable>(holder).memory = memory;
    ref<KernTable>(holder).subtableCount = 1;
    const u32 list = scaler::tracked_alloc(memory, 4, sp);
    ref<u32>(list) = 0;
    ref<KernTable>(holder).subtables = list;
    const u32 sub = scaler::tracked_alloc(memory, sizeof(KernSubtable), sp);
    std::memset(ptr<void>(sub), 0, sizeof(KernSubtable));
    ref<u32>(list) = sub;
    KernSubtable& s = ref<KernSubtable>(sub);
    s.memory = memory;
    s.format = 0;
    s.length = 20;
    s.coverage = 1;
    s.pairs = 0;
    ref<KernSubtable>(sub).pairs = lo32(f_004099ec(r0, memory, r2, r3, sp));
    return ret(holder);
}
