// The glyph render worker: one glyph of a sized instance turned into a positioned outline with its
// advances and, on request, its bitmap. It loads the glyph, assembles composite glyphs from their
// components (each rendered by a nested call under the component's own transform), scales the
// font units to 26.6 pixels, grid-fits them (the TrueType glyph program, or the stem hinter for
// Type 1 and PFR outlines), places the origin and the advance on the pixel grid, applies the
// instance transform and hands the outline to the scan converter.
//
// Composite glyphs nest at most MAX_COMPONENT_DEPTH levels; deeper nesting (a glyph that refers to
// itself, say) is malformed data.
#include <emmintrin.h>

#include <cstring>

#include "game/fonts/glyph_path.h"

namespace {

// The outermost glyph has depth 0 and the test is "greater than", so depth 16 still renders and
// depth 17 raises the error.
constexpr s32 MAX_COMPONENT_DEPTH = 16;

ScalerInstance& in(u32 i) { return ref<ScalerInstance>(i); }
ScalerFont& fo(u32 f) { return ref<ScalerFont>(f); }
GlyphElement& el(u32 e) { return ref<GlyphElement>(e); }

// Scales one font-unit value by the method chosen for the axis: multiply, round and shift;
// multiply, round and divide; or multiply by a 16.16 factor.
template <int Method>
s32 scale_one(const AxisScale& a, s32 v) {
    if constexpr (Method == 0) {
        const s32 shift = a.shift;
        // With multiplier 5, rounding 4 and shift 3, the value 10 gives 54 >> 3 = 6. The sum is
        // made unsigned so that overflow wraps instead of being undefined.
        const s32 p = s32(u32(s32(a.multiplier) * v) + u32(a.rounding));
        // C++ does not define shifts of 32 or more on a 32-bit value. This returns what a long
        // arithmetic shift would tend to, -1 for negative sums and 0 for the rest.
        return shift > 31 ? (p < 0 ? -1 : 0) : p >> shift;
    } else if constexpr (Method == 1) {
        const s32 p = s32(a.multiplier) * v;
        // Negative products are rounded by magnitude and negated afterwards, which keeps scaling
        // symmetric about zero. With multiplier 3, rounding 5 and divisor 10, the values 5 and -5
        // give 2 and -2.
        return p >= 0 ? gpath::div(a.rounding + p, a.divisor) : -gpath::div(a.rounding - p, a.divisor);
    } else {
        return fixed::mul16(a.factor, v);
    }
}

template <int Method>
void scale_all(const AxisScale& a, const s16* v, s32* o, s32 count) {
    for (s32 k = 0; k < count; k++) o[k] = scale_one<Method>(a, v[k]);
}

// The shift method with its shift tested once, not per value, eight values at a time: the 16 by 16
// bit products are whole in 32 bits, the rounding wraps as the single values' sums do.
template <>
void scale_all<0>(const AxisScale& a, const s16* v, s32* o, s32 count) {
    const s32 shift = a.shift, multiplier = a.multiplier;
    const u32 rounding = u32(a.rounding);
    if (shift > 31) {
        for (s32 k = 0; k < count; k++) o[k] = scale_one<0>(a, v[k]);
        return;
    }
    const __m128i m = _mm_set1_epi16(s16(multiplier)), r = _mm_set1_epi32(s32(rounding));
    const __m128i n = _mm_cvtsi32_si128(shift);
    s32 k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k));
        // The low and high halves of each product are computed apart and then interleaved into
        // whole 32-bit values in the original order. For 300 * -200 the halves are 0x15A0 and
        // 0xFFFF, which join to 0xFFFF15A0 = -60000.
        const __m128i lo = _mm_mullo_epi16(x, m), hi = _mm_mulhi_epi16(x, m);
        const __m128i p0 = _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), r);
        const __m128i p1 = _mm_add_epi32(_mm_unpackhi_epi16(lo, hi), r);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), _mm_sra_epi32(p0, n));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k + 4), _mm_sra_epi32(p1, n));
    }
    // Handles the zero to seven values left over. For a count of 12 the vector loop does eight and
    // this loop four.
    for (; k < count; k++) o[k] = s32(u32(multiplier * v[k]) + rounding) >> shift;
}

// The axis's method holds for every value: one loop for each.
void scale_values(u32 values, u32 out, s32 count, u32 axis) {
    // The scale is copied, so writing the output cannot change it halfway through. An unknown
    // method leaves the output untouched.
    const AxisScale a = ref<AxisScale>(axis);
    const s16* v = ptr<s16>(values);
    s32* o = ptr<s32>(out);
    switch (a.method) {
        case 0:
            return scale_all<0>(a, v, o, count);
        case 1:
            return scale_all<1>(a, v, o, count);
        case 2:
            return scale_all<2>(a, v, o, count);
        default:
            return;
    }
}

void set_render_options(u32 font, u32 a, u32 b, u32 c, u32 d) {
    ScalerFont& f = fo(font);
    f.renderOptions[0] = f.subtableIndex ? 0 : a;
    f.renderOptions[1] = b;
    f.renderOptions[2] = c;
    f.renderOptions[3] = d;
}

// The flag is derived from the matrix, where 0x10000 is 1.0, so it has to be set again after each
// change to the matrix. Strike use, the drop-out memo and the transform step all rely on it.
void set_identity(ScalerInstance& i) {
    i.identity = (i.xx == 0x10000 && i.yy == 0x10000 && i.xy == 0 && i.yx == 0) ? 1 : 0;
}

// Font units to 26.6 at `ppem`, rounded: (unitsPerEm / 2 + ppem * 64 * d) / unitsPerEm.
s32 units_to_pixels(s32 d, s32 ppem, s32 upem) { return gpath::div(upem / 2 + ppem * 64 * d, upem); }

// Declared ahead because render and assemble call each other.
void render(u32 instance, u32 code, s32 depth, s32 off_x, s32 off_y, u8 mode, u32 flags, u32 sp);

// A composite glyph: every component rendered under its own transform and merged.
void assemble(u32 instance, s32 depth, s32 off_x, s32 off_y, u32 flags, u16 advance, u32 sp) {
    const u32 font = in(instance).font;
    const u32 memory = in(instance).memory;
    const u32 composite = in(instance).element;
    // The component words and the instructions are taken off the composite element before the
    // loop, because the first nested render begins by releasing the glyph the instance still
    // holds. This function then frees the words itself and hands the instructions to the merged
    // element.
    const u32 words = el(composite).componentWords;
    const s32 word_count = el(composite).componentWordCount;
    const u32 code = el(composite).instructions;
    const s32 code_length = el(composite).instructionLength;
    el(composite).componentWords = 0;
    el(composite).componentWordCount = el(composite).componentWordCapacity = 0;
    el(composite).instructions = 0;
    el(composite).instructionLength = 0;

    // Components are named by glyph index, and their outlines must survive the nested call to be
    // merged. RENDER_BITMAP is left out, so a component never produces a bitmap of its own.
    u32 component_flags =
        (flags & (RENDER_HINT | RENDER_OFFSET | RENDER_ROUND)) | RENDER_KEEP_OUTLINE | RENDER_GLYPH_INDEX;
    if (in(instance).largeFontClass == 2) component_flags &= ~RENDER_ROUND;
    // The nested renders take their transform from the instance itself, so the caller's matrix and
    // size are saved here and put back after each component.
    const s32 sxx = in(instance).xx, sxy = in(instance).xy, syx = in(instance).yx, syy = in(instance).yy;
    const s32 ppem_x = in(instance).ppemX, ppem_y = in(instance).ppemY;
    const s32 upem = in(instance).unitsPerEm;

    u32 accumulator = 0;
    bool my_metrics = false;
    s32 at = 0;
    // A read past the end yields 0 but still advances the position. A truncated record is thus
    // completed with zeros, and the length test at the top of the loop then stops.
    auto word = [&]() -> u16 { return at < word_count ? ref<u16>(words + 2 * u32(at++)) : (at++, 0); };
    for (;;) {
        // The shortest record has three words: flags, glyph index and one word with both arguments
        // packed.
        if (at + 3 > word_count) break;
        const u16 cflags = word();
        const u16 glyph = word();
        s32 arg1, arg2;
        if (cflags & 0x0001) {
            arg1 = s16(word());
            arg2 = s16(word());
        } else {
            // Two arguments share a word, signed if they are offsets and unsigned if they are
            // point numbers. The word 0xFE05 means offsets -2 and 5, or points 254 and 5.
            const u16 w = word();
            arg1 = (cflags & 0x0002) ? s32(s8(w >> 8)) : s32(w >> 8);
            arg2 = (cflags & 0x0002) ? s32(s8(w & 0xFF)) : s32(w & 0xFF);
        }
        // Only offsets are scaled, since point numbers are indices. An offset of 101 units at 10
        // ppem and 1000 units per em gives (500 + 64640) / 1000 = 65, just over one pixel.
        if (cflags & 0x0002) {
            arg1 = units_to_pixels(arg1, ppem_x, upem);
            arg2 = units_to_pixels(arg2, ppem_y, upem);
        }
        s32 xx = 0x10000, xy = 0, yx = 0, yy = 0x10000;
        // Component scales are 2.14 numbers, and multiplying by 4 makes them 16.16: 0x2000, one
        // half, becomes 0x8000. In the four-value form the second word is yx, the share of x that
        // goes into y, and the third is xy.
        if (cflags & 0x0008) {
            xx = yy = s16(word()) * 4;
        } else if (cflags & 0x0040) {
            xx = s16(word()) * 4;
            yy = s16(word()) * 4;
        } else if (cflags & 0x0080) {
            xx = s16(word()) * 4;
            yx = s16(word()) * 4;
            xy = s16(word()) * 4;
            yy = s16(word()) * 4;
        }
        // One component with this flag is enough to keep the merged metrics, so the composite's
        // own advance is not written below.
        if (cflags & 0x0200) my_metrics = true;
        {
            // The component's matrix stands in for the caller's during the nested call, and the
            // identity flag has to follow it.
            ScalerInstance& i = in(instance);
            i.xx = xx, i.xy = xy, i.yx = yx, i.yy = yy;
            set_identity(i);
            i.ppemX = ppem_x, i.ppemY = ppem_y;
        }
        set_render_options(font, 0x80, 1, 1, 3);
        render(instance, glyph, depth + 1, off_x, off_y, 0, component_flags, sp);
        {
            ScalerInstance& i = in(instance);
            i.xx = sxx, i.xy = sxy, i.yx = syx, i.yy = syy;
            set_identity(i);
            i.ppemX = ppem_x, i.ppemY = ppem_y;
        }
        set_render_options(font, 0x80, 1, 1, 3);
        const u32 component = in(instance).element;
        // The first component starts the merged outline, so it must not be released. Later ones
        // are released after merging unless the merge made them the accumulator.
        const bool first = accumulator == 0;
        StackArgs a(sp, {u32(arg2)});
        f_003fc6e0(gaddr(&accumulator), component, cflags, u32(arg1), a.sp);
        if (!first && accumulator != component) f_003fc5ec(component, 0, 0, 0, sp);
        // The instance lets go of the component here. Otherwise the next nested render would
        // release an outline that the accumulator may be using.
        in(instance).element = 0;
        if (!(cflags & 0x0020)) break;
    }
    // With no complete component record there is nothing merged, so an empty element is created
    // and the code after this can always read one.
    if (!accumulator) {
        StackArgs a(sp, {0});
        accumulator = lo32(f_003fd630(memory, 0, 0, 0, a.sp));
    }
    in(instance).element = accumulator;
    GlyphElement& g = el(accumulator);
    // Instructions left from a component give way to the composite's own. A buffer that is the
    // shared work block is only marked available again, while any other buffer is freed.
    if (g.instructions) {
        ScalerMemory& m = ref<ScalerMemory>(memory);
        if (g.instructions == m.workBlock[WORK_INSTRUCTIONS])
            m.workAvailable[WORK_INSTRUCTIONS] = 1;
        else
            scaler::tracked_free(memory, g.instructions, sp);
    }
    el(accumulator).instructions = code;
    el(accumulator).instructionLength = code_length;
    scaler::tracked_free(memory, words, sp);

    GlyphElement& e = el(accumulator);
    const u32 n = u32(e.pointCount < 0 ? 0 : e.pointCount);
    // Points n and n + 1, after the outline points, carry the origin and the advance. Without the
    // metrics flag they take the composite's own advance, in font units and in pixels alike.
    if (!my_metrics) {
        ref<s16>(e.unitX + 2 * n) = 0;
        ref<s16>(e.unitX + 2 * (n + 1)) = s16(advance);
        ref<s32>(e.scaledX + 4 * n) = 0;
        s32 p1 = units_to_pixels(advance, ppem_x, upem);
        if (flags & (RENDER_HINT | RENDER_ROUND)) p1 = gpath::grid(p1);
        ref<s32>(e.scaledX + 4 * (n + 1)) = p1;
    }
    // Merging has moved and transformed the scaled points, so font-unit coordinates are worked
    // back from them for the composite's own program. At 2048 units per em and 16 ppem the factor
    // is 2048 / 1024 = 2.0, and a scaled 100 becomes 200 units.
    if (flags & RENDER_HINT) {
        const s32 fx = fixed::div16(upem, ppem_x * 64), fy = fixed::div16(upem, ppem_y * 64);
        for (u32 k = 0; k < n + 4; k++) {
            ref<s16>(e.unitX + 2 * k) = s16(fixed::mul16(ref<s32>(e.scaledX + 4 * k), fx));
            ref<s16>(e.unitY + 2 * k) = s16(fixed::mul16(ref<s32>(e.scaledY + 4 * k), fy));
        }
    }
}

void render(u32 instance, u32 code, s32 depth, s32 off_x, s32 off_y, u8 mode, u32 flags, u32 sp) {
    const u32 font = in(instance).font;
    const u32 memory = in(instance).memory;
    if (depth > MAX_COMPONENT_DEPTH) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);

    // 1. Hinting choice.
    bool bytecode = false, stems = false;
    // At most one hinter is chosen. Either choice drops RENDER_ROUND, and a font that suits
    // neither loses the hint flag too, so later tests of RENDER_HINT mean that a hinter exists.
    if (flags & RENDER_HINT) {
        const ScalerFont& f = fo(font);
        const s16 format = f.head ? ref<HeadRecord>(f.head).glyphDataFormat : 0;
        if (f.head && format != 2000 && format != 2001 && format != 2002 && f.cffOffset == 0) {
            bytecode = true;
            flags &= ~RENDER_ROUND;
        } else if (f.type1 || f.pfr) {
            stems = true;
            flags &= ~RENDER_ROUND;
        } else {
            flags &= ~(RENDER_HINT | RENDER_ROUND);
        }
    }
    // This check and the depth check come before the release below, so a refused call leaves the
    // previous glyph in place.
    if (mode > 5) scaler::raise(memory, SCALER_BAD_RENDER_MODE, sp);

    // 3. Release the previous glyph.
    f_003df11c(instance, 1, 0, 0, sp);
    fo(font).xScale = in(instance).axisScaleX.factor;
    fo(font).yScale = in(instance).axisScaleY.factor;

    // 4. Load.
    const u32 glyph = (flags & RENDER_GLYPH_INDEX) ? code : lo32(f_003f10b0(font, code, 0, 0, sp));
    u16 advance = 0, height = 0;
    StackArgs la(sp, {gaddr(&height)});
    const u32 e = lo32(f_003ed71c(font, glyph, flags & RENDER_HINT, gaddr(&advance), la.sp));
    if (!e) scaler::raise(memory, SCALER_NO_GLYPH, sp);
    in(instance).element = e;
    // The reported glyph and depth belong to the outermost call. Components render with mode 0 and
    // would otherwise overwrite the depth with 1.
    if (depth == 0) {
        ScalerInstance& i = in(instance);
        i.glyphIndex = (flags & RENDER_GLYPH_INDEX) ? glyph : el(e).glyphIndex;
        i.bitDepth = mode == 0 ? 1 : i.greyLevels8 ? 8 : 7;
    }

    // A negative contour count marks a composite glyph, as in TrueType data.
    if (el(e).contourCount < 0) {
        assemble(instance, depth, off_x, off_y, flags, advance, sp);
        // The composite's program runs on the merged outline, so the element is read from the
        // instance again: assemble has replaced the one loaded above.
        if ((flags & RENDER_HINT) && bytecode)
            f_003ebb90(fo(font).hintingState, in(instance).element, 0, 0, sp);
    } else {
        GlyphElement& g = el(e);
        const s32 n = g.pointCount;
        // A glyph with RENDER_OFFSET takes the plain scaling branch even when hinting was chosen,
        // as does one without points.
        if ((flags & RENDER_HINT) && n > 0 && !(flags & RENDER_OFFSET)) {
            if (bytecode) {
                // The count n + 4 takes in the four extra points that carry the origins and
                // advances. They are scaled before the program runs, because it works on the
                // scaled outline.
                scale_values(g.unitX, g.scaledX, n + 4, instance + offsetof(ScalerInstance, axisScaleX));
                scale_values(g.unitY, g.scaledY, n + 4, instance + offsetof(ScalerInstance, axisScaleY));
                f_003ebb90(fo(font).hintingState, e, 0, 0, sp);
            } else if (stems) {
                const ScalerFont& f = fo(font);
                const u32 hinter = f.stemHinter;
                // The hinter is set up in order: the size first, then the font-level values, and
                // last the outline itself.
                f_003f3530(hinter, u32(in(instance).ppemX), u32(in(instance).ppemY), 0, sp);
                // The font-level hint values of the Type 1 or the PFR record.
                const u32 r = f.type1 ? f.type1 : f.pfr;
                const bool t1 = f.type1 != 0;
                auto word = [&](u32 offset) { return ref<u32>(r + offset); };
                // Each pair of offsets names the same argument in the Type 1 record and in the PFR
                // record. Entries written as r plus an offset pass an address, the others pass the
                // word stored there.
                StackArgs fa(sp, {word(t1 ? 340 : 368), r + (t1 ? 276 : 300), word(t1 ? 456 : 372),
                                  word(t1 ? 452 : 376), r + (t1 ? 400 : 436), r + (t1 ? 348 : 388),
                                  word(t1 ? 448 : 380), word(t1 ? 396 : 384)});
                f_003f39f0(hinter, word(t1 ? 332 : 356), word(t1 ? 336 : 360), word(t1 ? 344 : 364), fa.sp);
                f_003f251c(hinter, u32(n), 4, e, sp);
            }
        } else {
            scale_values(g.unitX, g.scaledX, n + 4, instance + offsetof(ScalerInstance, axisScaleX));
            scale_values(g.unitY, g.scaledY, n + 4, instance + offsetof(ScalerInstance, axisScaleY));
            if (flags & RENDER_OFFSET) {
                s32* sx = ptr<s32>(g.scaledX);
                s32* sy = ptr<s32>(g.scaledY);
                // Only the n outline points move, so the advance is unaffected. Offset y is
                // subtracted, so a positive value lowers the glyph in these y-up coordinates.
                for (s32 k = 0; k < n; k++) sx[k] += off_x, sy[k] -= off_y;
            }
        }
    }

    // 7. Advances and origin.
    const u32 el_addr = in(instance).element;
    GlyphElement& g = el(el_addr);
    const s32 n = g.pointCount < 0 ? 0 : g.pointCount;
    s32* sx = ptr<s32>(g.scaledX);
    s32* sy = ptr<s32>(g.scaledY);
    ScalerInstance& i = in(instance);
    // These hold font units in 16.16 for now. The instance scales are applied further down, after
    // the origin work.
    i.linearAdvance = {s32(advance) * 65536, 0};
    i.linearVerticalAdvance = {0, s32(height) * 65536};
    // Components skip this step and keep their positions, so that they can be placed against each
    // other when merged.
    if (depth == 0) {
        // The origin is copied out first, because the loop also shifts point n and would turn it
        // to 0 before the next points were done.
        const s32 ox = sx[n], oy = sy[n];
        if (ox)
            for (s32 k = 0; k < n + 4; k++) sx[k] -= ox;
        if (oy)
            for (s32 k = 0; k < n + 4; k++) sy[k] -= oy;
        if (!(flags & RENDER_OFFSET)) {
            const s32 old0 = sx[n], old1 = sx[n + 1];
            sx[n] = gpath::grid(sx[n]);
            sx[n + 1] = sx[n] + gpath::grid(old1 - old0);
            if ((flags & (RENDER_CENTRE | RENDER_SUBPIXEL)) && !(flags & RENDER_HINT) && n > 0) {
                // Half of the change caused by rounding the advance goes to the outline, which
                // keeps the glyph centred in its cell. If 375 was rounded to 384, each point moves
                // by (384 - 375) >> 1 = 4, a sixteenth of a pixel.
                const s32 shift = (sx[n] + sx[n + 1] - old0 - old1) >> 1;
                if (shift)
                    for (s32 k = 0; k < n; k++) sx[k] += shift;
            }
        }
    }
    i.linearAdvance.x = fixed::mul16(i.linearAdvance.x, i.scaleX);
    i.linearVerticalAdvance.y = fixed::mul16(i.linearVerticalAdvance.y, i.scaleY);
    // The four extra points go from 26.6 to 16.16, so 64 becomes 65536, and the advances taken
    // from them below keep more precision through the transform. The shift is undone once the
    // advances are read.
    for (s32 k = n; k < n + 4; k++) sx[k] = s32(u32(sx[k]) << 10), sy[k] = s32(u32(sy[k]) << 10);
    if (!i.identity) {
        const s32 xx = i.xx, xy = i.xy, yx = i.yx, yy = i.yy;
        if (xy || yx) {
            for (s32 k = 0; k < n + 4; k++) {
                // Both old coordinates are needed for both results, so they are read before either
                // is written.
                const s32 x = sx[k], y = sy[k];
                sx[k] = fixed::mul16(xx, x) + fixed::mul16(xy, y);
                sy[k] = fixed::mul16(yx, x) + fixed::mul16(yy, y);
            }
        } else {
            for (s32 k = 0; k < n + 4; k++) sx[k] = fixed::mul16(xx, sx[k]), sy[k] = fixed::mul16(yy, sy[k]);
        }
        // The scaled advances are saved first, since each one feeds both components of its
        // transformed vector.
        const s32 la_x = i.linearAdvance.x, lv_y = i.linearVerticalAdvance.y;
        i.linearAdvance.y = fixed::mul16(yx, la_x);
        i.linearAdvance.x = fixed::mul16(xx, la_x);
        i.linearVerticalAdvance.x = fixed::mul16(xy, lv_y);
        i.linearVerticalAdvance.y = fixed::mul16(yy, lv_y);
    }
    // Advances are differences between transformed points, so under a rotation the horizontal
    // advance gets a y part as well.
    i.advance = {sx[n + 1] - sx[n], sy[n + 1] - sy[n]};
    i.verticalAdvance = {sx[n + 2] - sx[n + 3], sy[n + 2] - sy[n + 3]};
    for (s32 k = n; k < n + 4; k++) sx[k] >>= 10, sy[k] >>= 10;

    // 8. Bitmap box defaults and drop-out settings.
    i.width = i.rows = i.rowBytes = 0;
    i.bitmap = i.extraBuffer = 0;
    i.top = i.left = i.verticalTop = i.verticalLeft = 0;
    g.renderFlag = 1;
    s32 threshold = 32;
    u8 smart = stems ? 1 : 0, separate = 1;
    if (bytecode) {
        const u32 c = ref<HintingState>(fo(font).hintingState).currentGraphicsState[3];
        // The low byte is the largest size at which drop-out control stays on, with 255 meaning 32
        // here, while bit 13 turns it off. For a word of 0x10012 the limit is 18: control is on at
        // 18 ppem and off at 19. A transformed instance keeps 32.
        if (i.identity) threshold = (c & 0x2000) ? 0 : (c & 0xFF) == 255 ? 32 : s32(c & 0xFF);
        g.renderFlag = (c >> 16) & 1;
        smart = (c >> 18) & 1;
        separate = (c >> 17) & 1;
    }
    if (threshold < i.ppemX) g.renderFlag = 0;

    // 9. Bitmap.
    u32 converter = 0;
    if ((flags & RENDER_BITMAP) && n > 0 && g.word12 <= 0) {
        u8 row = g.renderFlag, column = g.renderFlag;
        const bool memo_ok = mode == 0 && i.identity && glyph < 2048 && g.renderFlag && i.glyphMemo;
        if (memo_ok) {
            const DropoutMemo& m = ref<DropoutMemo>(i.glyphMemo);
            // The row bits and the column bits each take half of byteCount, so the index is
            // checked against one half. Glyph 77 uses bit 5 of byte 9.
            if (s32(glyph / 8) < m.byteCount / 2) {
                // A set bit records that an earlier scan met no drop-outs in that direction, so
                // the control can be left off this time.
                if (ref<u8>(m.firstBits + glyph / 8) & (1u << (glyph % 8))) row = 0;
                if (ref<u8>(m.secondBits + glyph / 8) & (1u << (glyph % 8))) column = 0;
            }
        }
        const s32 extension = (flags & RENDER_LCD_V) ? 2 : ((flags & RENDER_SUBPIXEL) ? 1 : 0);
        // Tripling the coordinates along one axis yields three samples per pixel there. It must
        // happen before the converter reads the outline, and it leaves the extra points alone,
        // because placement still needs them in ordinary units.
        if (flags & RENDER_LCD_H)
            for (s32 k = 0; k < n; k++) sx[k] *= 3;
        else if (flags & RENDER_LCD_V)
            for (s32 k = 0; k < n; k++) sy[k] *= 3;
        if (i.tripleX == 1)
            for (s32 k = 0; k < n; k++) sx[k] *= 3;
        else if (i.tripleY == 1)
            for (s32 k = 0; k < n; k++) sy[k] *= 3;
        StackArgs sa(sp, {g.scaledX, g.scaledY, g.pointFlags, u32(mode), u32(s32(g.curveOrder)), row, column,
                          smart, separate, u32(i.flatness), i.rasterOption});
        converter = lo32(f_003e92bc(memory, u32(s32(g.contourCount)), g.contourFirst, g.contourLast, sa.sp));
        const bool callback = in(instance).useCallback != 0;
        StackArgs fa(sp, {callback ? in(instance).allocClient : 0, in(instance).greyLevels8,
                          in(instance).greyTable, u32(extension)});
        f_003ea218(converter, 0, flags & RENDER_METRICS_ONLY, callback ? in(instance).allocCallback : 0,
                   fa.sp);
        const ScanConverter& s = ref<ScanConverter>(converter);
        ScalerInstance& j = in(instance);
        j.ownsBitmap = u32(s.ownsBitmap);
        j.width = u32(s.boxRight - s.boxLeft);
        j.rows = u32(s.boxTop - s.boxBottom);
        j.top = j.verticalTop = s.topEdge;
        j.left = j.verticalLeft = s.leftEdge;
        j.rowBytes = u32(s.pitch);
        // What the scan found is remembered for the next render of this glyph. A metrics-only run
        // is excluded, as are transformed and grey renders.
        if (mode == 0 && j.identity && !(flags & RENDER_METRICS_ONLY) && glyph < 2048 && j.glyphMemo) {
            const DropoutMemo& m = ref<DropoutMemo>(j.glyphMemo);
            if (s32(glyph / 8) < m.byteCount / 2) {
                if (!s.rowDropoutsSet) ref<u8>(m.firstBits + glyph / 8) |= u8(1u << (glyph % 8));
                if (!s.columnDropoutsSet) ref<u8>(m.secondBits + glyph / 8) |= u8(1u << (glyph % 8));
            }
        }
    }

    // 10. Final placement.
    if ((flags & RENDER_BITMAP) && n > 0) {
        GlyphElement& h = el(in(instance).element);
        ScalerInstance& j = in(instance);
        const s32* px = ptr<s32>(h.scaledX);
        const s32* py = ptr<s32>(h.scaledY);
        // The box edges were measured from the coordinate origin, and subtracting the extra points
        // makes them relative to the glyph's vertical and horizontal origins.
        j.verticalLeft -= px[n + 2];
        j.verticalTop -= py[n + 2];
        if (h.word12 <= 0 && converter) {
            // The bitmap moves to the instance, and the converter's pointer is cleared before the
            // converter is released below, so that the release cannot take the bitmap along.
            j.bitmap = ref<ScanConverter>(converter).bitmap;
            ref<ScanConverter>(converter).bitmap = 0;
            j.extraBuffer = 0;
        }
        // The mask rounds down to a whole pixel for negative values too: 70 becomes 64 and -10
        // becomes -64.
        j.left = (j.left - px[n]) & ~63;
        j.top = (j.top - py[n]) & ~63;
    }
    f_003e834c(converter, 0, 0, 0, sp);

    // 11.
    if (!(flags & RENDER_KEEP_OUTLINE)) f_003df11c(instance, 0, 0, 0, sp);
}

}  // namespace

// Scale font units to 26.6: values (s16), out (s32), count, AxisScale.
GUEST_FN(f_003df484) {
    scale_values(r0, r1, s32(r2), r3);
    return ret(0);
}

// Render one glyph: instance, code, depth, offset x; [sp] offset y (signed byte), mode, flags.
GUEST_FN(f_003dff50) {
    // Arguments are narrowed as they are read: offset y to a signed byte, mode to 8 bits and flags
    // to 16.
    render(r0, r1, s32(r2), s32(r3), s32(s8(stack_arg(sp, 0))), u8(stack_arg(sp, 1)), u16(stack_arg(sp, 2)),
           sp);
    return ret(0);
}
