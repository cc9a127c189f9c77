// Glyph effects: setting a face's effect, building its painter program (glow, drop shadow or a
// program registered with the font registry), and the image operations such programs run over
// the work canvases: kernel construction and stamping, the tone curve, the box blur, colourising
// coverage into ARGB with the "over" blend; and the effect's change of the face's font metrics.
#include "game/fonts/scaler_types.h"
#include "game/text/glyph_painter.h"
#include "game/text/text_internal.h"

using namespace textengine;

namespace {

// Registered effect program: next, previous, id, up to 40 words, word count.
struct EffectProgramEntry {
    // The entries form a ring through next, with its head inside the font registry, so a walk ends
    // when it comes back to the head's address.
    u32 next, prev;
    u32 id;
    u32 words[PROGRAM_CAPACITY];
    u32 count;
};
// Three words precede the program, so words start at 12, and the 40 program words put count at 12
// + 160 = 172.
static_assert(offsetof(EffectProgramEntry, words) == 12 && offsetof(EffectProgramEntry, count) == 172);
static_assert(sizeof(EffectProgramEntry) == 176);

// Appends whole programs only: one that does not fit the painter's words is refused.
void append_program(GlyphPainter& p, const u32* words, u32 count) {
    // The length is capped first so that the subtraction below cannot wrap. With 30 words in
    // place, 10 more fit and 11 are refused.
    const u32 length = p.length < PROGRAM_CAPACITY ? p.length : PROGRAM_CAPACITY;
    if (count > PROGRAM_CAPACITY - length) return;
    std::memcpy(&p.program[length], words, 4 * count);
    p.length = length + count;
}

// A painter for the face made through the face's allocator (0 when that fails).
u32 make_painter(u32 face, u32 sp) {
    ScalerFace& f = ref<ScalerFace>(face);
    const u32 block = alloc(f.base.allocator, PAINTER_SIZE, sp);
    if (!block) return 0;
    // Construction also counts the new parameter block as live, which keeps the shared canvases
    // from being released while the painter exists.
    f_003996d4(block, f.base.allocator, 0, 0, sp);
    f.painter = block;
    f.noEffect = 0;
    return block;
}

// Writes the words to w without a bounds check and returns their number: 17 for kind 1 and 22 for
// the other branch, both within the 40-word capacity.
u32 builtin_program(const ScalerFace& f, u32* w) {
    const FaceDescription& d = f.base.desc;
    u32 n = 0;
    const auto put = [&](std::initializer_list<u32> words) {
        for (u32 v : words) w[n++] = v;
    };
    if (d.effectKind == 1) {
        const s32 r = to_int(d.effect1);
        put({OP_COLOUR, d.effectColour});
        // A radius of 2 gives a 5 x 5 kernel. Kernel construction limits the side to 13, so a
        // radius above 6 widens the stamped pattern no further.
        put({OP_KERNEL, 0, u32(2 * r + 1), fbits(textlit::GLOW_STRENGTH), fbits(textlit::GLOW_SCALE)});
        // The clear wipes the glow's coverage once it has been coloured; otherwise the text pass
        // would paint the glow again in the text colour.
        put({OP_STAMP, OP_COLOURISE, OP_CLEAR});
    } else {
        put({OP_COLOUR, d.effectColour});
        // Canvas rows run downwards, so positive values move the shadow right and down.
        put({OP_OFFSET, u32(to_int(d.effect1)), u32(to_int(d.effect2))});
        put({OP_DRAW});
        put({OP_BLUR, fbits(textlit::SHADOW_BLUR_RADIUS), fbits(textlit::SHADOW_BLUR_GAIN), 2});
        put({OP_COLOURISE, OP_CLEAR});
    }
    // The text comes last so that it blends over the effect. The interpreter makes a colour with
    // zero alpha opaque: 0x00FF0000 paints as 0xFFFF0000.
    put({OP_COLOUR, d.textColour});
    // An offset stays in force until it is replaced, so the shadow's has to be reset before the
    // text is drawn.
    if (d.effectKind == 2) put({OP_OFFSET, 0, 0});
    put({OP_DRAW, OP_COLOURISE, OP_HSHIFT, 1, 0});
    return n;
}

// Copies `count` coverage values of a grey or 1-bit source row into a canvas row through one
// kernel entry of weight `wt`.
void stamp_row(u8* dst, const u8* src, s32 count, bool grey, u32 wt) {
    for (s32 i = 0; i < count; i++) {
        if (grey) {
            const u32 s = src[i];
            if (!s) continue;
            if (wt == 255) {
                dst[i] = screen(dst[i], s);
            } else {
                // Full coverage takes the weight unchanged; partial coverage is scaled by it. The
                // result is combined with what earlier kernel entries left in the pixel.
                const u32 o = s == 255 ? wt : div255(s * wt);
                dst[i] = screen(dst[i], o);
            }
        } else if (src[i >> 3] & (0x80 >> (i & 7))) {
            // The leftmost pixel is the top bit of its byte: pixel 9 is tested with 0x40 in byte
            // 1.
            dst[i] = wt == 255 ? 255 : screen(dst[i], wt);
        }
    }
}

}  // namespace

// Blend: source ARGB over destination ARGB.
GUEST_FN(f_0038d390) {
    // Colour channels are mixed by the source alpha alone; the destination alpha affects only the
    // resulting alpha. For example, 0x80FF0000 over 0xFF0000FF gives 0xFF80007F.
    const u32 a = r0 >> 24, ia = 255 - a;
    u32 out = (a + div255((r1 >> 24) * ia)) << 24;
    for (u32 shift : {16u, 8u, 0u}) {
        const u32 s = (r0 >> shift) & 0xFF, d = (r1 >> shift) & 0xFF;
        out |= ((div255(s * a) + div255(d * ia)) & 0xFF) << shift;
    }
    return ret(out);
}

// Kernel construction: painter.
GUEST_FN(f_0038d44c) {
    GlyphPainter& p = painter_at(r0);
    // An end mark in the first slot means the kernel is not built yet. The run defaults and the
    // kernel operation put it there, so changed settings cause a rebuild on the next stamp.
    if (p.kernel[0] != KERNEL_END) return ret(r0);
    const s32 n = p.kernelSize, shape = p.kernelShape;
    const bool small = n >= 0 && n <= 4;
    // Sizes 0 to 12 are used as they are, and anything else becomes 13, at most 169 entries of
    // three bytes plus the end mark. Side 5 spans -2 to 2, side 4 spans -2 to 1, and side 0 yields
    // an empty kernel.
    const s32 side = small || (n >= 5 && n <= 12) ? n : 13;
    const s32 lo = -(side >> 1), hi = side - (side >> 1) - 1;
    s8* k = p.kernel;
    u32 count = 0;
    float factor;
    if (small || shape == 1) {
        for (s32 dy = lo; dy <= hi; dy++)
            for (s32 dx = lo; dx <= hi; dx++, count++)
                k[3 * count] = s8(dx), k[3 * count + 1] = s8(dy), k[3 * count + 2] = s8(u8(255));
        // The flat 3 x 3 kernel of shape 0 weakens its four corners by the strength, while the 4 x
        // 4 one drops them. Strength therefore enters the common factor below only for other
        // shapes.
        if (shape == 0 && n == 3) {
            const s8 corner = s8(u8(to_int(p.strength * textlit::KERNEL_WEIGHT)));
            for (u32 e : {0u, 2u, 6u, 8u}) k[3 * e + 2] = corner;
        } else if (shape == 0 && n == 4) {
            for (u32 e : {0u, 3u, 12u, 15u}) k[3 * e + 2] = 0;
        }
        factor = shape != 0 ? p.strength * p.scale : p.scale;
    } else {
        const float reach = float(side) * textlit::KERNEL_RADIUS;
        for (s32 dy = lo; dy <= hi; dy++)
            for (s32 dx = lo; dx <= hi; dx++, count++) {
                const float d2 = float(dx * dx + dy * dy);
                // The weight falls linearly with the squared distance from the centre and reaches
                // zero at reach; entries further out are cut to 0 below.
                const float w = (textlit::KERNEL_UNIT - d2 * textlit::KERNEL_UNIT / (reach * reach)) *
                                p.strength * textlit::KERNEL_WEIGHT;
                const s32 t = w > 0.0f ? to_int(w) : 0;
                k[3 * count] = s8(dx), k[3 * count + 1] = s8(dy), k[3 * count + 2] = s8(u8(t));
            }
        factor = p.scale;
    }
    // Weights sit in signed bytes but mean 0 to 255, so they are read back through u8; otherwise
    // 255 would scale as -1.
    if (factor != textlit::KERNEL_UNIT)
        for (u32 e = 0; e < count; e++) k[3 * e + 2] = s8(u8(to_int(float(u8(k[3 * e + 2])) * factor)));
    k[3 * count] = KERNEL_END;
    return ret(r0);
}

// Tone curve on the coverage canvas (code 15): painter, curve selector.
GUEST_FN(f_0038d6a0) {
    const GlyphPainter& p = painter_at(r0);
    const WorkCanvas& c = canvas_at(COVERAGE_CANVAS);
    if (p.target != 1 || !canvas_usable(c)) return ret(r0);
    // Selectors 1 and 2 pick the first two tables; any other value picks the third.
    const u8* t = textlit::TONE_TABLES[r1 == 1 ? 0 : r1 == 2 ? 1 : 2];
    for (s32 y = 0; y < c.height; y++) {
        u8* row = ptr<u8>(c.pixels + u32(y * c.stride));
        for (s32 x = 0; x < c.width; x++) {
            const u32 g = row[x];
            if (!g) continue;
            // The high four bits choose a segment and the low four the position in it: 100 lies 4
            // steps past t[6], towards t[7]. Coverage of 240 and up reads t[16], so each table
            // needs 17 entries.
            const u32 i = g >> 4;
            const float lo = float(t[i]), hi = float(t[i + 1]);
            const float v = float(g - 16 * i) * textlit::TONE_STEP * ((hi - lo) * textlit::TONE_STEP) *
                                textlit::TONE_SCALE +
                            lo;
            row[x] = u8(to_int(v));
        }
    }
    return ret(r0);
}

// Colourise the coverage canvas into the colour canvas (code 17): painter.
GUEST_FN(f_0038d7c4) {
    GlyphPainter& p = painter_at(r0);
    const WorkCanvas& cov = canvas_at(COVERAGE_CANVAS);
    const WorkCanvas& col = canvas_at(COLOUR_CANVAS);
    if (canvas_usable(cov) && canvas_usable(col)) {
        const u32 c = p.colour, rgb = c & 0xFFFFFF, a = c >> 24;
        // Only the area common to both canvases is visited, since their sizes are stored
        // separately.
        const s32 width = cov.width < col.width ? cov.width : col.width;
        const s32 height = cov.height < col.height ? cov.height : col.height;
        for (s32 y = 0; y < height; y++) {
            const u8* m = ptr<u8>(cov.pixels + u32(y * cov.stride));
            u32* d = ptr<u32>(col.pixels + u32(y * col.stride));
            for (s32 x = 0; x < width; x++) {
                if (!m[x]) continue;
                u32 t;
                if (a == 255) {
                    if (m[x] == 255) {
                        d[x] = c;
                        continue;
                    }
                    t = m[x];
                } else {
                    t = div255(a * m[x]);
                    if (!t) continue;
                }
                const u32 src = t << 24 | rgb;
                // An empty pixel takes the source directly. Blending over 0 would darken it, as
                // the blend ignores destination alpha for colour: 0x80FF0000 would become
                // 0x80800000.
                d[x] = d[x] ? lo32(f_0038d390(src, d[x], 0, 0, sp)) : src;
            }
        }
    }
    p.colourClean = p.coverageClean;
    return ret(r0);
}

// The effect's change of the font metrics: painter, the face's 17-float metrics block.
GUEST_FN(f_0038d940) {
    if (!r0) return ret(0);
    GlyphPainter& p = painter_at(r0);
    // A cursor at the start means the program has not advanced since the defaults were set, so the
    // shifts are gathered by scanning it. After a run the painter already holds them.
    if (p.cursor == gaddr(p.program)) {
        const u32 length = p.length < PROGRAM_CAPACITY ? p.length : PROGRAM_CAPACITY;
        for (u32 i = 0; i < length;) {
            const u32 code = p.program[i], n = op_arguments(code);
            // An operation whose arguments run past the end stops the scan, the same rule the
            // interpreter follows.
            if (i + 1 + n > length) break;
            if (code == OP_HSHIFT) p.shiftX = s32(p.program[i + 1]), p.extraAdvance = s32(p.program[i + 2]);
            if (code == OP_VSHIFT) p.shiftY = s32(p.program[i + 1]), p.extraHeight = s32(p.program[i + 2]);
            i += 1 + n;
        }
    }
    float* m = ptr<float>(r1);
    const float hs = float(p.shiftX), vs = float(p.shiftY), ea = float(p.extraAdvance),
                eh = float(p.extraHeight);
    m[2] += hs + ea;
    m[4] += vs;
    m[5] -= eh;
    m[7] += vs;
    // This difference has to be taken after both of its terms have changed: a vertical shift of 2
    // and an extra height of 3 raise m[7] - m[5] by 5.
    m[8] = m[7] - m[5];
    m[9] += vs;
    m[10] += vs;
    m[11] -= eh;
    m[15] += vs;
    return ret(r0);
}

// Box blur of the coverage canvas (code 16): painter, radius (float bits), gain (float bits), passes.
GUEST_FN(f_003900d8) {
    GlyphPainter& p = painter_at(r0);
    if (p.target != 1 || p.coverageClean) return ret(r0);
    const float rf = asf(r1), gain = asf(r2);
    const s32 passes = s32(r3) > 0 ? s32(r3) : 0;
    const s64 b = to_int(rf);
    const float side = float(2 * b + 1);
    // Dividing by the window's area turns its sum into an average times the gain; radius 2 gives
    // 25 pixels and a factor of gain / 25.
    const float k = gain / (side * side);
    const WorkCanvas& a = canvas_at(COVERAGE_CANVAS);
    const u32 sum = canvas_addr(SUM_CANVAS);
    f_0038de68(sum, u32(a.width), u32(a.height), 0, sp);
    f_0038ef64(sum, 0, 0, 0, sp);
    const WorkCanvas& s = ref<WorkCanvas>(sum);
    // The resize can fail to get pixels, so the sums are used only when both canvases are usable
    // and equal in size.
    if (canvas_usable(a) && canvas_usable(s) && s.width == a.width && s.height == a.height) {
        const s64 W = a.width, H = a.height;
        const auto A = [&](s64 x, s64 y) -> u8& { return ref<u8>(a.pixels + u32(y * a.stride + x)); };
        const auto S = [&](s64 x, s64 y) -> u32& { return ref<u32>(s.pixels + u32(y * s.stride + 4 * x)); };
        const auto clamp = [](s64 v, s64 hi) { return v < 0 ? 0 : v > hi ? hi : v; };
        // Each pass rebuilds the sums from the previous pass's output. Writing coverage in place
        // is possible because the averaging loop reads only the sums.
        for (s32 pass = 0; pass < passes; pass++) {
            for (s64 y = 0; y < H; y++)
                for (s64 x = 0; x < W; x++) {
                    // Each sum covers the rectangle from the top left corner through (x, y). The
                    // left and upper sums both contain the diagonal one, so it is subtracted once.
                    u32 v = A(x, y);
                    if (x) v += S(x - 1, y);
                    if (y) v += S(x, y - 1);
                    if (x && y) v -= S(x - 1, y - 1);
                    S(x, y) = v;
                }
            for (s64 y = 0; y < H; y++)
                for (s64 x = 0; x < W; x++) {
                    const s64 x2 = clamp(x + b, W - 1), y2 = clamp(y + b, H - 1);
                    const s64 x1 = clamp(x - b - 1, W - 1), y1 = clamp(y - b - 1, H - 1);
                    // Four lookups give the window total whatever the radius. Away from the edges,
                    // radius 1 at x = 5 takes columns 4 to 6 as the sum to 6 less the sum to 3.
                    // Unsigned wrap-around in the sums cancels in the difference.
                    const u32 total = S(x2, y2) - S(x2, y1) - S(x1, y2) + S(x1, y1);
                    const s32 v = to_int(float(total) * k);
                    A(x, y) = u8(v > 255 ? 255 : v < 0 ? 0 : v);
                }
        }
    }
    // Blurring does not grow the box here. The spread adds up over blurs, and the end of the run
    // widens the box by it, up to the margin cap.
    p.spread = clamp_s32(s64(p.spread) + to_int(rf * gain * textlit::BLUR_SPREAD * float(passes)));
    return ret(r0);
}

// Set the effect (slot 28): face, kind, value 128, value 132; [sp] text colour, effect colour, word.
GUEST_FN(f_00399718) {
    ScalerFace& f = ref<ScalerFace>(r0);
    FaceDescription& d = f.base.desc;
    d.effectKind = r1;
    d.effect1 = asf(r2);
    d.effect2 = asf(r3);
    d.textColour = stack_arg(sp, 0);
    d.effectColour = stack_arg(sp, 1);
    d.effectWord = s32(stack_arg(sp, 2));
    // An existing painter is kept, even when the kind returns to 0. A failed allocation is not
    // reported here; building the program tries again.
    if (r1 != 0 && !f.painter) make_painter(r0, sp);
    return ret(r0);
}

// Stamp the glyph through the kernel (codes 11 and 12): painter.
GUEST_FN(f_0039bbc8) {
    GlyphPainter& p = painter_at(r0);
    // Rendering comes first because it also sizes the canvases and sets the origin used below, if
    // this run has not done so yet.
    const bool rendered = painter_ensure_rendered(r0, p.grey ? 2 : 1, sp);
    f_0038d44c(r0, 0, 0, 0, sp);
    const RenderedGlyph g = rendered_glyph(r0);
    if (!rendered || g.width == 0) {
        // A glyph without pixels, such as a space, still needs a box: it collapses to the origin
        // if nothing has set it yet.
        painter_mark_origin(p);
        p.coverageClean = 0;
        return ret(r0);
    }
    const s64 gx = s64(p.originX) + p.offsetX + g.left, gy = s64(p.originY) + p.offsetY - g.top;
    const WorkCanvas& c = canvas_at(COVERAGE_CANVAS);
    const bool grey = p.renderMode == 2;
    if (canvas_usable(c)) {
        for (const s8* e = p.kernel; e[0] != KERNEL_END; e += 3) {
            const u32 wt = u8(e[2]);
            // The default threshold of 2 skips weights 0 and 1, which includes the dropped corners
            // of the 4 x 4 kernel.
            if (s32(wt) < p.threshold) continue;
            const s64 x = gx + e[0], y = gy + e[1];
            if (x < 0 || y < 0 || x >= c.width || y >= c.height) continue;
            // Copies are clipped at the right and bottom only: a 16-pixel glyph at x = 30 on a
            // 40-pixel canvas stamps 10 columns.
            const s32 cols = g.width < c.width - x ? g.width : s32(c.width - x);
            const s32 rows = g.rows < c.height - y ? g.rows : s32(c.height - y);
            for (s32 r = 0; r < rows; r++)
                stamp_row(ptr<u8>(c.pixels + u32((y + r) * c.stride + x)),
                          ptr<u8>(g.pixels + u32(r * g.pitch)), cols, grey, wt);
        }
    }
    const s64 n = p.kernelSize, o = -(n / 2);
    // The box grows by the kernel size: for size 3 and a glyph 10 wide it runs from gx - 1 to gx +
    // 12.
    painter_grow_box(p, gx + o, gy + o, gx + o + g.width + n, gy + o + g.rows + n);
    p.coverageClean = 0;
    return ret(r0);
}

// Build the face's effect program: face.
GUEST_FN(f_0039d644) {
    ScalerFace& f = ref<ScalerFace>(r0);
    // Set before anything can fail, so the mark stands even when no painter can be made and 0 is
    // returned.
    f.effectBuilt = 1;
    if (!f.painter && !make_painter(r0, sp)) return ret(0);
    GlyphPainter& p = painter_at(f.painter);
    const u32 kind = f.base.desc.effectKind;
    if (kind == 1 || kind == 2) {
        GlyphPainter composed;
        // Only the parameter block of this temporary is constructed. That zeroes its length and
        // counts it as live, so it must precede composing and be matched by the decrement below.
        f_003995e0(gaddr(&composed) + PARAMS_OFFSET, 0, 0, 0, sp);
        composed.length = builtin_program(f, composed.program);
        append_program(p, composed.program, composed.length);
        if (ref_dec(gaddr(&g_live_painter_blocks)) == 1) f_0039a9e0(0, 0, 0, 0, sp);
    } else if (kind != 3 && kind != 4) {
        const u32 registry = lo32(f_00398cf0(0, 0, 0, 0, sp));
        if (registry) {
            const u32 head = registry + offsetof(FontRegistry, effectHead);
            for (u32 e = ref<u32>(head); e && e != head; e = ref<EffectProgramEntry>(e).next) {
                const EffectProgramEntry& entry = ref<EffectProgramEntry>(e);
                if (entry.id != kind) continue;
                // The first entry with a matching id ends the search, even if its program is too
                // long and is left out.
                if (entry.count <= PROGRAM_CAPACITY) append_program(p, entry.words, entry.count);
                break;
            }
        }
    }
    // Success means only that the face has a painter; its program may still be empty, as for kinds
    // 3 and 4 or an unregistered id.
    return ret(1);
}
