// Text measuring and drawing into images: a font handle's advance and box of one UTF-16 unit or of
// a string, and the drawing of a unit or a string into the one-byte-per-pixel, bottom-up pixel
// buffer of an Image2D. Units the face cannot show go to the handle's fallback.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "game/system/files/directory_types.h"
#include "game/text/text_internal.h"

using namespace textengine;

namespace {

// Glyph indexes mapped per text-to-glyphs call while drawing a string.
constexpr u32 GLYPH_BUFFER = 256;

FontHandle& handle(u32 h) { return ref<FontHandle>(h); }

bool has_glyph(u32 face, u32 unit, u32 sp) {
    return face && lo32(vcall(face, 17, unit, u32(-1), 0, sp)) != 0;
}

// Maps units to glyphs with the drawing flags (substitute missing, stride 2).
u32 to_glyphs(u32 face, u32 text, u32 count, u32 out, u32 sp) {
    return lo32(vcall(face, 15, text, count, out, StackArgs(sp, {1, 2, 0}).sp));
}

// A letter as a line shows it: the letter and its code ("ç (U+00E7)"), the code alone for a unit
// that is no letter by itself.
std::string letter_text(u16 unit, u32 sp) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(unit));
    // Control units (C0, DEL and C1) and lone surrogates are named by their code only: a text of
    // the assets never reaches the log's reader as terminal controls.
    if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || (unit >= 0xD800 && unit <= 0xDFFF)) return code;
    const u16 text[2] = {unit, 0};
    return utf8_of(gaddr(text), sp) + " (" + code + ")";
}

// Names, once in the run for each font family, the units of the first text that the handle's
// face has no glyph for while the handle has no fallback: a text with such a unit is neither
// measured nor drawn (its width is 0), and so is every later one with a unit the font lacks.
void name_lost_letters(u32 h, const std::vector<u16>& units, u32 sp) {
    static std::mutex lock;
    static std::set<std::u16string> named;
    const u32 face = handle(h).face;
    if (!face || handle(h).fallback || units.empty()) return;
    FaceDescription d{};
    vcall(face, 12, gaddr(&d), 0, 0, sp);
    const std::u16string family(d.family, std::find(d.family, d.family + std::size(d.family), 0));
    {
        std::lock_guard<std::mutex> hold(lock);
        if (named.count(family)) return;
    }
    std::string letters;
    std::set<u16> seen;
    for (u16 u : units)
        if (!default_ignorable(u) && seen.insert(u).second)
            letters += (letters.empty() ? "" : ", ") + letter_text(u, sp);
    if (letters.empty()) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!named.insert(family).second) return;
    }
    u16 name[std::size(d.family) + 1] = {};
    std::copy(family.begin(), family.end(), name);
    std::fprintf(stderr,
                 "[TEXT] font=%s lacks the letters %s: the texts that use a letter the font lacks are not "
                 "drawn\n",
                 utf8_of(gaddr(name), sp).c_str(), letters.c_str());
}

enum class UnitGlyph { None, Fallback, Face };

// The box operations return their record through r0 and take the handle in r1, so the fallback's
// box is asked for with the result first.
u64 fallback_box(u32 slot, u32 result, u32 fallback, u32 arg, u32 sp) {
    return call_ind(ref<u32>(ref<u32>(fallback) + 4 * slot), result, fallback, arg, 0, sp);
}

// Glyph of one unit: line feed and carriage return have none and no fallback.
UnitGlyph unit_glyph(u32 h, u32 unit, u16& glyph, u32 sp) {
    unit &= 0xFFFF;
    if (unit == 10 || unit == 13) return UnitGlyph::None;
    const u32 face = handle(h).face;
    if (!has_glyph(face, unit, sp)) {
        name_lost_letters(h, {u16(unit)}, sp);
        return UnitGlyph::Fallback;
    }
    u16 u = u16(unit);
    if (!to_glyphs(face, gaddr(&u), 1, gaddr(&glyph), sp)) return UnitGlyph::None;
    return UnitGlyph::Face;
}

// True when the face has a glyph for every unit of the text; the units it lacks are named when
// the handle has no fallback to draw them.
bool every_unit_has_glyph(u32 h, const WString& s, u32 sp) {
    std::vector<u16> lacking;
    for (u32 u = s.begin; u < s.end; u += 2)
        if (!has_glyph(handle(h).face, ref<u16>(u), sp)) lacking.push_back(ref<u16>(u));
    name_lost_letters(h, lacking, sp);
    return lacking.empty();
}

bool double_size(u32 sp) {
    const u32 p = lo32(f_00348200(0, 0, 0, 0, sp));
    return p && (lo32(vcall(p, 10, 0, 0, 0, sp)) & 0xFF);
}
float scale_factor(u32 sp) { return asf(lo32(vcall(lo32(f_00348200(0, 0, 0, 0, sp)), 4, 0, 0, 0, sp))); }

// A fresh copy of a WString for the fallback, destroyed afterwards.
struct StringCopy {
    WString s{};
    u32 sp;
    StringCopy(const WString& from, u32 sp_) : sp(sp_) {
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
        f_0003dbb0(gaddr(&s), from.begin, from.end, 0, sp);
    }
    ~StringCopy() { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }
};

// Copies a rendered glyph into the image: rows bottom-up, the glyph's top row in image row
// H - y - 1; rows and columns outside the buffer are left out.
void place(const GlyphBitmap& b, u32 pixels, s32 w, s32 h, float x, float y) {
    if (!b.rows || !b.width || !b.pixels || w <= 0 || h <= 0) return;
    if (b.format != 1 && b.format != 8 && b.format != 32) return;  // no pixels (curve shapes)
    const float rowf = float(h) - y - float(b.rows);
    if (!(rowf == rowf) || !(x == x)) return;
    const double r = std::floor(double(rowf)), c = std::floor(double(x));
    if (r >= h || c >= w || r + b.rows <= 0 || c + b.width <= 0) return;
    const s32 row0 = s32(r), col0 = s32(c);
    const s32 from_col = col0 < 0 ? -col0 : 0;
    const s32 to_col = col0 + s32(b.width) > w ? w - col0 : s32(b.width);
    for (s32 k = 0; k < s32(b.rows); k++) {
        const s32 row = row0 + k;
        if (row < 0 || row >= h) continue;
        const u32 src = b.pixels + b.stride * (b.rows - 1 - u32(k));
        u8* dst = ptr<u8>(pixels + u32(row) * u32(w) + u32(col0));
        for (s32 i = from_col; i < to_col; i++) {
            u8 v;
            if (b.format == 1)
                v = (ref<u8>(src + u32(i) / 8) >> (7 - (i & 7))) & 1 ? 255 : 0;
            else if (b.format == 32)
                v = u8(ref<u32>(src + 4 * u32(i)) >> 24);
            else
                v = ref<u8>(src + u32(i));
            dst[i] = v;
        }
    }
}

struct Image {
    u32 image = 0, pixels = 0;
    s32 width = 0, height = 0;
    u32 sp;
    Image(u32 holder, u32 sp_) : sp(sp_) {
        const u32 word = holder ? lo32(vcall(holder, 2, 0, 0, 0, sp)) : 0;
        image = word ? ref<u32>(word) : 0;
        if (!image) return;
        vcall(image, 3, 0, 0, 0, sp);
        width = s32(lo32(f_0036308c(image, 0, 0, 0, sp)));
        height = s32(lo32(f_00363094(image, 0, 0, 0, sp)));
        pixels = lo32(f_0036300c(image, 0, 0, 0, sp));
    }
    ~Image() {
        if (image) f_0003da64(image, 0, 0, 0, sp);
    }
};

// Renders one glyph and copies it; answers the bitmap's advance (0 when the render failed).
float draw_glyph(u32 face, u16 glyph, const Image& img, float x, float y, u32 sp) {
    u32 bitmap = 0;
    const u32 pen = fbits(textlit::PEN_OFFSET);
    if (!lo32(vcall(face, 22, gaddr(&bitmap), glyph, 0, StackArgs(sp, {pen, pen}).sp))) return 0.0f;
    const GlyphBitmap& b = ref<GlyphBitmap>(bitmap);
    if (img.pixels) place(b, img.pixels, img.width, img.height, x, y);
    const float advance = b.metrics.advance;
    vcall(face, 23, 0, 0, 0, sp);
    return advance;
}

}  // namespace

// Advance of one unit (slot 6).
GUEST_FN(f_00388674) {
    u16 glyph;
    switch (unit_glyph(r0, r1, glyph, sp)) {
        case UnitGlyph::None:
            return retf(0.0f);
        case UnitGlyph::Fallback:
            return handle(r0).fallback ? vcall(handle(r0).fallback, 6, r1, 0, 0, sp) : retf(0.0f);
        case UnitGlyph::Face:
            break;
    }
    GlyphMetrics m{};
    if (!lo32(vcall(handle(r0).face, 14, glyph, gaddr(&m), 0, sp))) return retf(0.0f);
    return retf(m.advance);
}

// Box of one unit (slot 8): result {x, y, width, height}, handle, unit.
GUEST_FN(f_0038875c) {
    float* out = ptr<float>(r0);
    u16 glyph;
    const UnitGlyph g = unit_glyph(r1, r2, glyph, sp);
    if (g == UnitGlyph::Fallback && handle(r1).fallback)
        return fallback_box(8, r0, handle(r1).fallback, r2, sp);
    GlyphMetrics m{};
    if (g != UnitGlyph::Face || !lo32(vcall(handle(r1).face, 14, glyph, gaddr(&m), 0, sp))) {
        out[0] = out[1] = out[2] = out[3] = textlit::MEASURE_ZERO;
        return ret(r0);
    }
    out[0] = m.left;
    out[1] = -m.top;
    out[2] = m.width;
    out[3] = m.height;
    return ret(r0);
}

// Width of a string (slot 7).
GUEST_FN(f_00388d44) {
    const WString& s = ref<WString>(r1);
    float width = textlit::MEASURE_ZERO;
    if (!every_unit_has_glyph(r0, s, sp)) {
        if (!handle(r0).fallback) return retf(width);
        StringCopy copy(s, sp);
        return vcall(handle(r0).fallback, 7, gaddr(&copy.s), 0, 0, sp);
    }
    for (u32 u = s.begin; u < s.end; u += 2) width += asf(lo32(vcall(r0, 6, ref<u16>(u), 0, 0, sp)));
    if (double_size(sp)) width *= scale_factor(sp);
    return retf(width);
}

// Box of a string (slot 9): result, handle, WString.
GUEST_FN(f_00388aec) {
    float* out = ptr<float>(r0);
    const WString& s = ref<WString>(r2);
    const float c0 = textlit::MEASURE_ZERO;
    auto empty_box = [&] {
        out[0] = c0;
        out[1] = textlit::MEASURE_ZERO;
        out[2] = out[3] = c0;
    };
    if (s.begin == s.end) {
        empty_box();
    } else if (!every_unit_has_glyph(r1, s, sp)) {
        if (handle(r1).fallback) {
            StringCopy copy(s, sp);
            return fallback_box(9, r0, handle(r1).fallback, gaddr(&copy.s), sp);
        }
        empty_box();
        return ret(r0);
    } else {
        float top = c0, width = c0, height = c0;
        const u32 face = handle(r1).face;
        for (u32 u = s.begin; u < s.end; u += 2) {
            u16 glyph;
            if (!to_glyphs(face, u, 1, gaddr(&glyph), sp)) continue;
            GlyphMetrics m{};
            vcall(face, 14, glyph, gaddr(&m), 0, sp);
            top = std::min(top, m.top);
            width += m.advance;
            height = std::max(height, m.height);
        }
        out[0] = c0;
        out[1] = -top;
        out[2] = width;
        out[3] = height;
    }
    if (double_size(sp)) {
        const float f = scale_factor(sp);
        for (int i = 0; i < 4; i++) out[i] *= f;
    }
    return ret(r0);
}

// Draw one unit (slot 3): handle, image holder, unit, x; [sp] y.
GUEST_FN(f_00388888) {
    u16 glyph;
    const UnitGlyph g = unit_glyph(r0, r2, glyph, sp);
    if (g == UnitGlyph::Fallback) {
        if (handle(r0).fallback)
            vcall(handle(r0).fallback, 3, r1, r2, r3, StackArgs(sp, {stack_arg(sp, 0)}).sp);
        return ret(0);
    }
    if (g == UnitGlyph::None) return ret(0);
    Image img(r1, sp);
    if (!img.image) return ret(0);
    draw_glyph(handle(r0).face, glyph, img, asf(r3), asf(stack_arg(sp, 0)), sp);
    return ret(0);
}

// Draw a string (slot 4): handle, image holder, WString, x; [sp] y. Strings longer than the
// glyph buffer are mapped a buffer at a time.
GUEST_FN(f_0038aa30) {
    const WString& s = ref<WString>(r2);
    const float y = asf(stack_arg(sp, 0));
    if (!every_unit_has_glyph(r0, s, sp)) {
        if (handle(r0).fallback) {
            StringCopy copy(s, sp);
            vcall(handle(r0).fallback, 4, r1, gaddr(&copy.s), r3, StackArgs(sp, {stack_arg(sp, 0)}).sp);
        }
        return ret(0);
    }
    Image img(r1, sp);
    if (!img.image) return ret(0);
    const u32 face = handle(r0).face;
    float pen = asf(r3);
    u16 glyphs[GLYPH_BUFFER];
    for (u32 u = s.begin; u < s.end;) {
        const u32 units = std::min<u32>((s.end - u) / 2, GLYPH_BUFFER);
        const u32 n = to_glyphs(face, u, units, gaddr(glyphs), sp);
        for (u32 i = 0; i < n; i++) pen += draw_glyph(face, glyphs[i], img, pen, y, sp);
        u += 2 * units;
    }
    return ret(0);
}
