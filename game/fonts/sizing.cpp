// Instance transform and sizing: the public operation that gives an instance its 2x2 transform and
// pixel size and derives from them the pixels per em, the per-axis scales, the normalised
// transform, the AxisScale records, the choice between embedded bitmaps and outlines, the line
// metrics of both directions in 16.16 pixels and the per-size glyph memo, and brings the font's
// hinting state to the new size; with the font-unit line metrics it starts from.
#include <csetjmp>
#include <cstring>

#include "game/fonts/scaler_types.h"
#include "threads.h"

namespace {

// The caller's sizes are whole pixels.
constexpr s32 SIZE_UNITS_PER_PIXEL = 1;
// A size whose 16.16 form would not fit.
constexpr s32 SIZE_LIMIT = 32768;
// Upper bound on the glyphs an instance's memo covers, which keeps its bits to 2 * 256 = 512
// bytes.
constexpr s32 MEMO_GLYPHS = 2048;

// Doubles run and rise together, which keeps the slope and gains precision, until one passes
// 0xFFFF in size or 16 rounds are done. Rise 1 with run 0 ends at 0x10000, the upright caret of
// italic_caret; rise 1000 ends at 128000.
void double_caret(FontLineMetrics& m) {
    for (int k = 0; k < 16; k++) {
        if (m.caretRun < -0xFFFF || m.caretRun > 0xFFFF || m.caretRise < -0xFFFF || m.caretRise > 0xFFFF)
            break;
        m.caretRun *= 2;
        m.caretRise *= 2;
    }
}

// Copies the distances in font units and leaves scaling to set_size. The underline values are not
// part of this header, so font_line_metrics sets them itself.
void from_header(FontLineMetrics& m, u32 header) {
    const MetricsHeader& h = ref<MetricsHeader>(header);
    m.present = 1;
    m.ascender = h.ascender;
    m.descender = h.descender;
    m.lineGap = h.lineGap;
    m.advanceMax = h.advanceMax;
    m.caretRun = h.caretSlopeRun;
    m.caretRise = h.caretSlopeRise;
    double_caret(m);
}

// Caret of a back-end font from its italic angle (16.16 degrees).
void italic_caret(FontLineMetrics& m, s32 angle) {
    m.caretRun = 0;
    m.caretRise = 0x10000;
    if (angle == 0) return;
    const s32 a = angle < 0 ? -angle : angle;
    // Run and rise are the sine and cosine of the angle, as 0x5A0000 is 90 degrees in 16.16. An
    // angle of -12 gives a run of about 0.208 and a rise of about 0.978.
    m.caretRun = fixed::sine_degrees(a);
    m.caretRise = fixed::sine_degrees(0x5A0000 - a);
}

// A back-end record takes precedence over the sfnt headers, and back-ends fill only the horizontal
// side. Apart from the underline values, the fields are written only where present becomes 1, so a
// caller must test it before using them.
void font_line_metrics(u32 font, FontLineMetrics& h, FontLineMetrics& v) {
    const ScalerFont& f = ref<ScalerFont>(font);
    h.present = v.present = 0;
    h.underlinePosition = h.underlineThickness = v.underlinePosition = v.underlineThickness = 0;
    if (f.type1) {
        h.present = 1;
        h.ascender = s16(ref<s32>(f.type1 + backend::T1_ASCENDER));
        h.descender = s16(ref<s32>(f.type1 + backend::T1_DESCENDER));
        h.lineGap = s16(ref<s32>(f.type1 + backend::T1_LINE_GAP));
        h.advanceMax = 0;
        italic_caret(h, ref<s32>(f.type1 + backend::T1_ITALIC_ANGLE));
        h.underlinePosition = s16(ref<s32>(f.type1 + backend::T1_UNDERLINE_POSITION));
        h.underlineThickness = s16(ref<s32>(f.type1 + backend::T1_UNDERLINE_THICKNESS));
    } else if (f.cff) {
        h.present = 1;
        h.ascender = s16(ref<s32>(f.cff + backend::CFF_ASCENDER));
        h.descender = s16(ref<s32>(f.cff + backend::CFF_DESCENDER));
        h.lineGap = s16(ref<s32>(f.cff + backend::CFF_LINE_GAP));
        h.advanceMax = 0;
        italic_caret(h, ref<s32>(f.cff + backend::CFF_ITALIC_ANGLE));
    } else if (f.pfr) {
        h.present = 1;
        h.ascender = s16(ref<s32>(f.pfr + backend::PFR_ASCENDER));
        h.descender = s16(ref<s32>(f.pfr + backend::PFR_DESCENDER));
        h.lineGap = s16(ref<s32>(f.pfr + backend::PFR_LINE_GAP));
        h.advanceMax = u16(ref<u32>(f.pfr + backend::PFR_MAX_ADVANCE));
        italic_caret(h, 0);
    } else {
        // Set even when the font has no horizontal header, because these values do not come from
        // it.
        h.underlinePosition = f.underlinePosition;
        h.underlineThickness = f.underlineThickness;
        if (f.horizontalHeader) from_header(h, f.horizontalHeader);
        if (f.verticalHeader) from_header(v, f.verticalHeader);
    }
}

// The four 2x2 entries of a back-end's font matrix, in a, b, c, d order.
bool font_matrix(const ScalerFont& f, s32 t[4]) {
    if (f.type1) {
        t[0] = ref<s32>(f.type1 + backend::T1_MATRIX_A);
        t[1] = ref<s32>(f.type1 + backend::T1_MATRIX_B);
        t[2] = ref<s32>(f.type1 + backend::T1_MATRIX_C);
        t[3] = ref<s32>(f.type1 + backend::T1_MATRIX_D);
        return true;
    }
    if (f.cff) {
        t[0] = ref<s32>(f.cff + backend::CFF_MATRIX_A);
        t[1] = ref<s32>(f.cff + backend::CFF_MATRIX_B);
        t[2] = ref<s32>(f.cff + backend::CFF_MATRIX_C);
        t[3] = ref<s32>(f.cff + backend::CFF_MATRIX_D);
        return true;
    }
    // The caller's array is left unwritten here, so its entries may be read only after a true
    // result.
    return false;
}

// The normalised transform in 16.16, with the scale already divided out. xx and yx are the image
// of the x axis, xy and yy that of the y axis; identity means no rotation, slant or mirroring.
struct Transform {
    s32 xx, xy, yx, yy;
    bool identity;
};

// A distance along y (font units or pixels already scaled into d) as a vector.
Vec16 along_y(const Transform& t, s32 d) {
    return t.identity ? Vec16{0, d} : Vec16{fixed::mul16(t.xy, d), fixed::mul16(t.yy, d)};
}
Vec16 along_x(const Transform& t, s32 d) {
    return t.identity ? Vec16{d, 0} : Vec16{fixed::mul16(t.xx, d), fixed::mul16(t.yx, d)};
}
// Run is a step along x and rise one along y, so both transformed axes are added. Size is not
// applied, since only the direction counts.
Vec16 caret(const Transform& t, s32 run, s32 rise) {
    if (t.identity) return {run, rise};
    return {fixed::mul16(t.xx, run) + fixed::mul16(t.xy, rise),
            fixed::mul16(t.yx, run) + fixed::mul16(t.yy, rise)};
}

// Both checks come before the first write, so a refused call leaves the instance as it was. The
// line metrics come last, because they need the scales, the transform and the bitmap choice made
// on the way.
void set_size(u32 instance, u32 hinting, s32 size_x, s32 size_y, u32 transform, u32 embedded, u32 sp) {
    ScalerInstance& inst = ref<ScalerInstance>(instance);
    const u32 memory = inst.memory;
    const u32 font = inst.font;
    ScalerFont& f = ref<ScalerFont>(font);
    if (!transform) scaler::raise(memory, SCALER_NO_TRANSFORM, sp);
    if (size_x <= 0 || size_y <= 0 || size_x >= SIZE_LIMIT || size_y >= SIZE_LIMIT)
        scaler::raise(memory, SCALER_BAD_SIZE, sp);

    s32 m[4];
    // Works on a copy, so that folding in the font matrix does not change the caller's transform.
    std::memcpy(m, ptr<void>(transform), sizeof m);
    s32 t[4];
    if (font_matrix(f, t)) {
        // The old entries are saved because m is overwritten one by one. The result is the
        // caller's matrix times the font's, both taken by rows: with m2 = 0, m3 = 2.0 and t[2] =
        // 0.25, the new m[2] is 0.5.
        const s32 m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3];
        m[0] = fixed::mul16_round(t[0], m0) + fixed::mul16_round(t[2], m1);
        m[1] = fixed::mul16_round(t[1], m0) + fixed::mul16_round(t[3], m1);
        m[2] = fixed::mul16_round(t[0], m2) + fixed::mul16_round(t[2], m3);
        m[3] = fixed::mul16_round(t[1], m2) + fixed::mul16_round(t[3], m3);
    }
    // This call also fills the cache on the font from which f_003ecc18 answers.
    const s32 upem = s32(lo32(f_003ecad0(font, 0, 0, 0, sp)) & 0xFFFF);
    inst.unitsPerEm = u16(upem);

    s32 sx, sy;
    // Separates scale from direction. If an off-diagonal entry is 0 the diagonal alone counts, so
    // a slant does not enlarge the font: rows 1.0, 0.25 and 0, 1.0 give sy 1.0, not 1.03.
    // Otherwise the column lengths are used, which also gives a quarter turn with its zero
    // diagonal a size.
    if (m[2] == 0 || m[1] == 0) {
        sx = m[0] < 0 ? -m[0] : m[0];
        sy = m[3] < 0 ? -m[3] : m[3];
    } else {
        sx = fixed::length(m[0], m[2]);
        sy = fixed::length(m[1], m[3]);
    }
    inst.sizeX = fixed::mul16(sx, size_x * 65536 / SIZE_UNITS_PER_PIXEL);
    inst.sizeY = fixed::mul16(sy, size_y * 65536 / SIZE_UNITS_PER_PIXEL);
    // For 12 pixels and 2048 units per em, sizeX is 786432 and the scale 384, which is 12 / 2048
    // in 16.16.
    inst.scaleX = fixed::div16(inst.sizeX, upem * 65536);
    inst.scaleY = fixed::div16(inst.sizeY, upem * 65536);
    // Rounds to the nearest whole pixel, so 12.5 becomes 13.
    const s32 ppem_x = (inst.sizeX + 0x8000) >> 16, ppem_y = (inst.sizeY + 0x8000) >> 16;

    Transform tr{0, 0, 0, 0, false};
    // Keeps the divisions below from a zero sx or sy. If either size rounds to 0, the transform
    // stays all zero and is not the identity.
    if (ppem_x > 0 && ppem_y > 0) {
        tr.xx = fixed::div16(m[0], sx);
        tr.yx = fixed::div16(m[2], sx);
        tr.yy = fixed::div16(m[3], sy);
        tr.xy = fixed::div16(m[1], sy);
    }
    // Plain enlargement counts as identity, since a diagonal of 2.0 divided by its scale is 1.0. A
    // negative entry gives -1.0 and does not.
    tr.identity = tr.xx == 0x10000 && tr.yy == 0x10000 && tr.xy == 0 && tr.yx == 0;
    f.ppemX = ppem_x;
    f.ppemY = ppem_y;
    inst.xx = tr.xx;
    inst.xy = tr.xy;
    inst.yx = tr.yx;
    inst.yy = tr.yy;
    inst.identity = tr.identity ? 1 : 0;
    inst.ppemX = ppem_x;
    inst.ppemY = ppem_y;
    // Values for the unhinted case; the hinting branch below replaces the first two with 0.
    f.renderOptions[0] = f.subtableIndex ? 0 : 128;
    f.renderOptions[1] = 1;
    f.renderOptions[2] = 1;
    f.renderOptions[3] = 3;

    if (hinting) {
        if (ppem_x != inst.hintedPpemX || ppem_y != inst.hintedPpemY) {
            if (f.hintingState) {
                // True for a slant or a 30 degree turn. An exact quarter turn has a zero diagonal
                // and does not count.
                const bool rotated = (tr.xx || tr.yy) && (tr.xy || tr.yx);
                inst.sizeSwitch = 0;
                f_003ebe00(f.hintingState, u32(ppem_x), u32(ppem_y), rotated ? 1 : 0, sp);
            }
            inst.hintedPpemX = ppem_x;
            inst.hintedPpemY = ppem_y;
        }
        f.renderOptions[0] = 0;
        f.renderOptions[1] = 0;
    }
    f_003ee9c4(u32(ppem_x), u32(upem), instance + offsetof(ScalerInstance, axisScaleX), 0, sp);
    f_003ee9c4(u32(ppem_y), u32(upem), instance + offsetof(ScalerInstance, axisScaleY), 0, sp);

    // Made at the first sizing and kept for later sizes, so its length follows the glyph count of
    // that moment.
    if (!inst.glyphMemo) {
        const s32 glyphs = s32(lo32(f_003ecbac(font, 0, 0, 0, sp)));
        const s32 n = glyphs < MEMO_GLYPHS ? (glyphs > 0 ? glyphs : 0) : MEMO_GLYPHS;
        const u32 memo = scaler::tracked_alloc(memory, sizeof(DropoutMemo), sp);
        DropoutMemo& d = ref<DropoutMemo>(memo);
        d.memory = memory;
        d.sizeWords[0] = d.sizeWords[1] = -1;
        // Two rows of one bit per glyph, rounded up to whole bytes: 300 glyphs take 38 bytes a
        // row, 76 in all.
        d.byteCount = ((n + 7) / 8) * 2;
        d.firstBits = 0;
        inst.glyphMemo = memo;
        // A font without glyphs still gets a small block, while byteCount stays 0 and the clearing
        // below touches nothing.
        d.firstBits = scaler::tracked_alloc(memory, d.byteCount ? u32(d.byteCount) : 2, sp);
        d.secondBits = d.firstBits + u32(d.byteCount / 2);
    }
    DropoutMemo& d = ref<DropoutMemo>(inst.glyphMemo);
    if (d.sizeWords[0] != ppem_x || d.sizeWords[1] != ppem_x) {
        d.sizeWords[0] = d.sizeWords[1] = ppem_x;
        std::memset(ptr<void>(d.firstBits), 0, u32(d.byteCount));
    }
    const s32 smaller = ppem_x < ppem_y ? ppem_x : ppem_y;
    // Integer division drops the fraction: 100 pixels at 1000 units per em give 6400 / 2000 = 3,
    // and 12 at 2048 give 0.
    inst.flatness = upem ? smaller * 64 / (upem * 2) : 0;
    // Values from the last size may remain in these records, so present must drop to 0 until they
    // are filled again.
    inst.horizontalLines.present = 0;
    inst.verticalLines.present = 0;

    if (f.pfr)
        inst.useEmbeddedBitmaps =
            embedded && ref<s16>(f.pfr + backend::PFR_BITMAP_SIZE_COUNT) != 0 && tr.identity;
    else
        inst.useEmbeddedBitmaps = embedded && f.strikeSet && tr.identity;

    // Starts zeroed, so that h.present reads 0 if the strike lookup writes nothing.
    FontLineMetrics h{}, v{};
    bool scaled = true;
    if (inst.useEmbeddedBitmaps && !f.pfr) {
        h.underlinePosition = f.underlinePosition;
        h.underlineThickness = f.underlineThickness;
        StackArgs a(sp, {gaddr(&h), gaddr(&v)});
        f_003e7fc0(f.strikeSet, f.scaleTable, u32(ppem_x), u32(ppem_y), a.sp);
        // When the strikes supply horizontal metrics, h and v are already in pixels; otherwise
        // both are filled again in font units and scaled.
        scaled = h.present == 0;
    }
    if (scaled) font_line_metrics(font, h, v);

    // With a scale of 384, 1000 units become 384000, about 5.86 pixels in 16.16.
    const auto in_y = [&](s32 value) { return fixed::mul16(value * 65536, inst.scaleY); };
    const auto in_x = [&](s32 value) { return fixed::mul16(value * 65536, inst.scaleX); };
    LineMetrics& lh = inst.horizontalLines;
    if (h.present) {
        lh.present = 1;
        if (!scaled) {
            // Strike values are whole pixels and need only the shift to 16.16. No transform
            // applies, because bitmaps are chosen only under the identity.
            lh.ascender = {0, h.ascender * 65536};
            lh.descender = {0, h.descender * 65536};
            lh.lineGap = {0, h.lineGap * 65536};
            lh.advanceMax = {s32(h.advanceMax) * 65536, 0};
            lh.caretSlope = {h.caretRun, h.caretRise};
            lh.underlinePosition = {0, h.underlinePosition};
            lh.underlineThickness = {0, h.underlineThickness};
        } else {
            lh.caretSlope = caret(tr, h.caretRun, h.caretRise);
            lh.ascender = along_y(tr, in_y(h.ascender));
            lh.descender = along_y(tr, in_y(h.descender));
            lh.lineGap = along_y(tr, in_y(h.lineGap));
            lh.underlinePosition = along_y(tr, in_y(h.underlinePosition));
            lh.underlineThickness = along_y(tr, in_y(h.underlineThickness));
            // The advance runs along the line, so it takes the x scale and the x axis, unlike the
            // heights above.
            lh.advanceMax = along_x(tr, in_x(s32(h.advanceMax)));
        }
    }
    VerticalLineMetrics& lv = inst.verticalLines;
    if (v.present) {
        lv.present = 1;
        if (!scaled) {
            // In vertical setting the axes trade places: ascender, descender and line gap lie
            // along x, the advance along y.
            lv.ascender = {v.ascender * 65536, 0};
            lv.descender = {v.descender * 65536, 0};
            lv.lineGap = {v.lineGap * 65536, 0};
            lv.advanceMax = {0, s32(v.advanceMax) * 65536};
            lv.caretSlope = {v.caretRun, v.caretRise};
        } else {
            lv.caretSlope = caret(tr, v.caretRun, v.caretRise);
            lv.ascender = along_x(tr, in_x(v.ascender));
            lv.descender = along_x(tr, in_x(v.descender));
            lv.lineGap = along_x(tr, in_x(v.lineGap));
            lv.advanceMax = along_y(tr, in_y(s32(v.advanceMax)));
        }
    }
}

}  // namespace

// Font line metrics in font units: font, horizontal out, vertical out.
GUEST_FN(f_003ecf40) {
    font_line_metrics(r0, ref<FontLineMetrics>(r1), ref<FontLineMetrics>(r2));
    return ret(0);
}

// Set transform and size (public): instance, hinting flag, x size, y size; [sp] transform,
// [sp+4] embedded-bitmap flag, [sp+8] error variable.
GUEST_FN(f_003e1c78) {
    const u32 instance = r0, transform = stack_arg(sp, 0), embedded = stack_arg(sp, 1),
              error = stack_arg(sp, 2);
    const u32 memory = ref<ScalerInstance>(instance).memory;
    // Cleared up front, because the path without an error writes nothing to it later.
    if (error) ref<s32>(error) = 0;
    scaler::set_active(memory);
    // A raise inside set_size comes back here with a nonzero code. memory and error are not
    // changed after this point, so they still hold their values then.
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    set_size(instance, r1, s32(r2), s32(r3), transform, embedded, sp);
    // The jump buffer refers to this call's frame, so it must be disarmed before returning; a
    // later raise could otherwise jump into a frame that is gone.
    scaler::disarm(memory);
    return ret(0);
}
