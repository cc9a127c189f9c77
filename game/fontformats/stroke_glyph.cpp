// The glyph loader of glyph data format 2002: stroke-based glyphs stored compactly in their own
// sfnt table and found through the scaler's glyph-offset index. A glyph is a header of counts,
// its components (plain, offset and scaled references to other glyphs, one level deep), contour
// records and compact points on a grid of 8 font units. The loader appends the glyph to an outline
// element, adds the phantom points, raises the outline by the stroke half-width, optionally snaps
// nearly horizontal and vertical segments to the pixel grid and optionally replaces every centre
// line by the outline of a stroke along it.
//
// Components that have components of their own are refused (their bytes would be misread), and a
// font without a stroke parameter table strokes with the table's default half-widths.
#include <cstring>

#include "game/fonts/scaler_types.h"

namespace {

// A glyph is built by load(), which calls itself through add_component() for referenced glyphs,
// each appending its points and contours to the same element. Nested calls return with coordinates
// still on the compact grid, so offsets and scales apply in that grid; only the outermost call
// converts to font units and goes on to stroke width, snapping and stroking. The element can be
// created, regrown or replaced on the way, so callers must carry on with the returned address and
// fetch its arrays again. Snapping has to precede stroking because it works on centre lines.
constexpr u32 TAG_STROKE_GLYPHS = sfnt_tag('c', 'v', 'p', 'G');
// Two 4-byte scaled coordinates, two 2-byte unit coordinates and one flag byte.
constexpr u32 POINT_BYTES = 13;
// Leaves room for the four phantom points, so their indexes still fit a signed 16-bit value.
constexpr s32 MAX_POINTS = 32767 - 4;
constexpr u16 DEFAULT_THIN = 16, DEFAULT_THICK = 80;  // the stroke parameter table's defaults

ScalerFont& fo(u32 f) { return ref<ScalerFont>(f); }
GlyphElement& el(u32 e) { return ref<GlyphElement>(e); }

u8 byte(u32 stream, u32 sp) {
    u8 b = 0;
    scaler::read_bytes(stream, gaddr(&b), 1, sp);
    return b;
}

// Bytes from 240 up carry four bits each, lowest first, and announce another byte; a byte below
// 240 ends the number and is added whole. Bytes 245, 18 give 5 + 18 * 16 = 293.
u32 read_number(u32 stream, u32 sp) {
    u32 value = 0;
    for (u32 shift = 0;; shift += 4) {
        const u8 b = byte(stream, sp);
        const u32 part = b >= 240 ? u32(b - 240) : b;
        // Keeps the shift within the width of the type on long runs of continuation bytes, whose
        // further bits are dropped.
        if (shift < 32) value |= part << shift;
        if (b < 240) return value;
    }
}

// Bit 0 of each byte says whether another follows, up to seven bytes. The other seven bits are
// shared out between the four counts, one, one, two and three bits wide, lowest part first. Bytes
// 0x07, 0x02 hold 3 and then 1 for the contours, giving 3 + 1 * 8 = 11.
void read_header(u32 stream, u16* counts, u32 sp) {
    u32 plain = 0, offset = 0, scaled = 0, contours = 0;
    for (u32 k = 0; k < 7; k++) {
        const u8 b = byte(stream, sp);
        const u32 p = b >> 1;
        plain |= ((p >> 6) & 1) << k;
        offset |= ((p >> 5) & 1) << k;
        scaled |= ((p >> 3) & 3) << (2 * k);
        contours |= (p & 7) << (3 * k);
        if (!(b & 1)) break;
    }
    counts[0] = u16(plain), counts[1] = u16(offset), counts[2] = u16(scaled), counts[3] = u16(contours);
}

// One record describes two contours, with four bits per byte for the first and three for the
// second. Byte 0x54 yields 5 and 2. Oversized values can turn negative in 16 bits, which load()
// refuses.
void read_contour_record(u32 stream, s16* out, u32 sp) {
    u32 first = 0, second = 0;
    for (u32 k = 0; k < 7; k++) {
        const u8 b = byte(stream, sp);
        const u32 p = b >> 1;
        first |= ((p >> 3) & 15) << (4 * k);
        second |= (p & 7) << (3 * k);
        if (!(b & 1)) break;
    }
    out[0] = s16(first), out[1] = s16(second);
}

// One compact point: (first value, second value, on-curve).
struct Compact {
    s16 first, second;
    // Besides the on-curve state of a point, load() uses this word as an extra low bit when the
    // record holds an offset or scale.
    u32 on;
};
Compact read_compact(u32 stream, u32 sp) {
    Compact c{};
    c.on = lo32(f_003fcdb8(stream, gaddr(&c.first), gaddr(&c.second), 0, sp));
    return c;
}

u32 empty(u32 memory, u32 sp) {
    StackArgs a(sp, {0});
    return lo32(f_003fd630(memory, 0, 0, 0, a.sp));
}

// Point arrays for at least n points, keeping the points and phantom slots held.
void grow_points(u32 e, s32 n, u32 sp) {
    // A copy of the whole element, because the reallocation below replaces its array addresses.
    const GlyphElement old = el(e);
    if (n > MAX_POINTS) scaler::raise(old.memory, SCALER_BAD_FONT_DATA, sp);
    // Counts the capacity and not the points in use, plus the phantom slots. The same number is
    // copied back, so n must not be below the old capacity; load() calls this only when the
    // capacity is exceeded.
    const s32 held = old.pointCapacity + 4;
    // Copy the old arrays aside: the new block may be the one they live in.
    const u32 keep = scaler::tracked_alloc(old.memory, u32(held) * POINT_BYTES, sp);
    u8* k = ptr<u8>(keep);
    // The five arrays are packed one after another at 0, 4, 8, 10 and 12 times held, which adds up
    // to POINT_BYTES per slot.
    std::memcpy(k, ptr<void>(old.scaledX), 4 * size_t(held));
    std::memcpy(k + 4 * held, ptr<void>(old.scaledY), 4 * size_t(held));
    std::memcpy(k + 8 * held, ptr<void>(old.unitX), 2 * size_t(held));
    std::memcpy(k + 10 * held, ptr<void>(old.unitY), 2 * size_t(held));
    std::memcpy(k + 12 * held, ptr<void>(old.pointFlags), size_t(held));
    ScalerMemory& m = ref<ScalerMemory>(old.memory);
    // A shared work block is handed back by marking it available, and any other block is freed.
    // The address of scaledX stands for all five arrays.
    if (old.scaledX == m.workBlock[WORK_POINTS])
        m.workAvailable[WORK_POINTS] = 1;
    else
        scaler::tracked_free(old.memory, old.scaledX, sp);
    f_003fc688(e, u32(n), 0, 0, sp);
    const GlyphElement& g = el(e);
    std::memcpy(ptr<void>(g.scaledX), k, 4 * size_t(held));
    std::memcpy(ptr<void>(g.scaledY), k + 4 * held, 4 * size_t(held));
    std::memcpy(ptr<void>(g.unitX), k + 8 * held, 2 * size_t(held));
    std::memcpy(ptr<void>(g.unitY), k + 10 * held, 2 * size_t(held));
    std::memcpy(ptr<void>(g.pointFlags), k + 12 * held, size_t(held));
    scaler::tracked_free(old.memory, keep, sp);
}

s32 mul16(s32 a, s32 b) { return fixed::mul16(a, b); }

// Snapping of nearly horizontal (y) or vertical (x) segments to the pixel grid.
void snap_axis(u32 e, bool y, s32 scale, s32 h, bool forced) {
    if (scale <= 0) return;
    const GlyphElement& g = el(e);
    s16* v = ptr<s16>(y ? g.unitY : g.unitX);
    // Full stroke width in 64ths of a pixel.
    const s32 w = mul16(2 * h, scale);
    // Font units per 64th of a pixel, with six fraction bits: a scale of 0.5 gives 128, which is 2
    // units.
    const s32 q = fixed::div16(64, scale) & 0xFFFF;
    // A stroke an odd number of pixels wide is sharp when its centre line runs through pixel
    // centres, an even one when it runs along pixel edges. Widths below half a pixel count as odd.
    const s32 c = w < 32 ? 32 : (((w + 32) >> 6) & 1) ? 32 : 0;
    // Remembers, modulo 128, which pixel rows already hold a segment, across all contours of the
    // glyph.
    u8 used[128] = {};
    for (s32 k = 0; k < g.contourCount; k++) {
        const s32 f = ref<s16>(g.contourFirst + 2 * u32(k)), l = ref<s16>(g.contourLast + 2 * u32(k));
        if (f < 0 || l >= g.pointCount) continue;
        s32 a = f <= l ? v[f] : 0;
        for (s32 i = f + 1; i <= l; i++) {
            const s32 b = v[i];
            const s32 original = b;
            if (a - b >= -1 && a - b <= 1) {
                const s32 s = mul16(a, scale);
                // Example with scale 0.5 and a one-pixel stroke: coordinate 100 is at 50, its
                // pixel centre is 32, the shift of -18 becomes -36 units, and the new coordinate
                // 64 falls exactly on 32.
                const s32 t = c == 32 ? (s & ~63) + 32 : (s + 32) & ~63;
                const s32 row = (t >> 6) & 127;
                // Unless forced, a segment moves only if its row and both neighbouring rows are
                // free, so that parallel strokes close together are not pulled onto each other.
                if (forced || (!used[row] && !used[(row + 1) & 127] && !used[(row + 127) & 127])) {
                    const s32 d = t - s;
                    const s32 m = d >= 0 ? (q * d + 32) >> 6 : -((32 - d * q) >> 6);
                    v[i - 1] = s16(a + m);
                    v[i] = s16(a + m);
                }
                used[row] = 1;
            }
            // The next comparison uses the coordinate before snapping; otherwise a moved point
            // would no longer match its neighbour.
            a = original;
        }
    }
}

// Replaces every centre-line contour by the outline of a stroke of half-width h along it.
u32 stroke(u32 e, s32 h, u32 sp) {
    const u32 memory = el(e).memory;
    const u32 out = empty(memory, sp);
    const s32 contours = el(e).contourCount;
    // Room is reserved for two output contours per centre line. Up to eight fit the arrays inside
    // the element, 16 bytes each; more need a separate allocation.
    if (2 * contours <= 8) {
        GlyphElement& o = el(out);
        o.contourFirst = out + offsetof(GlyphElement, inlineContours);
        o.contourLast = o.contourFirst + 16;
        o.contourCapacity = 8;
    } else {
        f_003fcb74(out, u32(2 * contours), 0, 0, sp);
    }
    el(out).contourCount = 0;
    for (s32 k = 0; k < contours; k++) {
        const GlyphElement& g = el(e);
        const s32 s = ref<s16>(g.contourFirst + 2 * u32(k)), t = ref<s16>(g.contourLast + 2 * u32(k));
        // A contour of a single point has no direction to stroke along and is skipped.
        if (s < 0 || t >= g.pointCount || t - s < 1) continue;
        const u32 builder = lo32(f_00411964(memory, 0, 0, 0, sp));
        auto X = [&](s32 i) { return u32(s32(ref<s16>(el(e).unitX + 2 * u32(i)))); };
        auto Y = [&](s32 i) { return u32(s32(ref<s16>(el(e).unitY + 2 * u32(i)))); };
        auto F = [&](s32 i) { return u32(ref<u8>(el(e).pointFlags + u32(i))); };
        auto join = [&](s32 p, s32 c, s32 n) {
            StackArgs a(sp, {Y(c), F(c), u32(c), X(n), Y(n), u32(h)});
            f_00413524(builder, X(p), Y(p), X(c), a.sp);
        };
        auto cap = [&](s32 at, s32 from) {
            // The direction passed points from the neighbour out through the end point, so the cap
            // faces away from the line.
            StackArgs a(sp, {X(at) - X(from), Y(at) - Y(from), u32(h)});
            f_00412c18(builder, 3, X(at), Y(at), a.sp);
        };
        // A contour counts as closed when its last point repeats the first. The joins at the seam
        // then skip the duplicate and take t - 1 and s + 1 as neighbours; an open line gets a cap
        // at each end instead.
        const bool closed = X(s) == X(t) && Y(s) == Y(t);
        if (closed)
            join(t - 1, s, s + 1);
        else
            cap(s, s + 1);
        for (s32 i = s + 1; i < t; i++) join(i - 1, i, i + 1);
        if (closed)
            join(t - 1, t, s + 1);
        else
            cap(t, t - 1);
        f_00413004(out, builder, closed ? 0 : 1, 0, sp);
        // The builder's two buffers have to be released before the builder that holds their
        // addresses.
        scaler::tracked_free(memory, ref<u32>(builder + 12), sp);
        scaler::tracked_free(memory, ref<u32>(builder + 24), sp);
        scaler::tracked_free(memory, builder, sp);
    }
    const GlyphElement& g = el(e);
    const GlyphElement& o = el(out);
    const u32 n = u32(g.pointCount), m = u32(o.pointCount < 0 ? 0 : o.pointCount);
    // The phantom points follow the outline points directly, so they are moved to the end of the
    // new, differently sized outline.
    for (u32 k = 0; k < 4; k++) {
        ref<s16>(o.unitX + 2 * (m + k)) = ref<s16>(g.unitX + 2 * (n + k));
        ref<s16>(o.unitY + 2 * (m + k)) = ref<s16>(g.unitY + 2 * (n + k));
    }
    // The centre-line element is consumed; only the returned one may be used afterwards.
    f_003fc5ec(e, 0, 0, 0, sp);
    return out;
}

u32 load(u32 font, u32 e, u32 glyph, u32 width_out, u32 height_out, u32 pass, s32 depth, u32 sp);

void add_component(u32 font, u32& e, u32 glyph, u32 pass, s32 depth, u32 sp, s32 dx, s32 dy, s32 sx, s32 sy,
                   bool scaled) {
    // Marks where this component's points will start, so the transform leaves earlier components
    // alone.
    const s32 before = e ? el(e).pointCount : 0;
    u16 w = 0, h = 0;
    // The component's own metrics go into locals and are dropped. The arrays are fetched only
    // afterwards, as the call may create the element or move them.
    e = load(font, e, glyph, gaddr(&w), gaddr(&h), pass, depth + 1, sp);
    GlyphElement& g = el(e);
    s16* x = ptr<s16>(g.unitX);
    s16* y = ptr<s16>(g.unitY);
    // Reduces the 16.16 factors to 12 fraction bits. A factor of 0.5 becomes 2048, and with offset
    // 10 a coordinate of 100 becomes 10 + 50 = 60.
    const s32 fx = (sx * 4096 + 0x8000) >> 16, fy = (sy * 4096 + 0x8000) >> 16;
    for (s32 k = before; k < g.pointCount; k++) {
        if (scaled) {
            x[k] = s16(dx + ((x[k] * fx + 2048) >> 12));
            y[k] = s16(dy + ((y[k] * fy + 2048) >> 12));
        } else {
            x[k] = s16(x[k] + dx);
            y[k] = s16(y[k] + dy);
        }
    }
}

u32 load(u32 font, u32 e, u32 glyph, u32 width_out, u32 height_out, u32 pass, s32 depth, u32 sp) {
    const u32 memory = fo(font).memory;
    const u32 entry = scaler::find_table(font, TAG_STROKE_GLYPHS, sp);
    u32 sub = 0;
    // The length comes from the offset of the following glyph, so the index is read at glyph + 1
    // too.
    if (entry && fo(font).subtableIndex && s32(glyph) >= 0 && glyph < fo(font).glyphCount) {
        const u32 stream = fo(font).stream;
        const u32 keep = scaler::tell(stream, sp);
        const u32 start = lo32(f_003ee858(fo(font).subtableIndex, stream, glyph, 0, sp));
        const u32 next = lo32(f_003ee858(fo(font).subtableIndex, stream, glyph + 1, 0, sp));
        // The index lookups share the font's stream, so its position is restored.
        scaler::seek(stream, keep, sp);
        // Equal offsets mean a glyph without data, such as a blank.
        if (next > start) {
            StackArgs a(sp, {0, 0});
            sub = lo32(
                f_003eb934(memory, stream, ref<SfntTableEntry>(entry).offset + start, next - start, a.sp));
        }
    }
    if (sub) {
        u16 counts[4];
        read_header(sub, counts, sp);
        // A component with components of its own is refused here, which also bounds the recursion.
        if (depth > 0 && (counts[0] || counts[1] || counts[2]))
            scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
        for (u32 k = 0; k < counts[0]; k++)
            add_component(font, e, read_number(sub, sp), pass, depth, sp, 0, 0, 0, 0, false);
        for (u32 k = 0; k < counts[1]; k++) {
            const Compact o = read_compact(sub, sp);
            // The x offset is twice the first value plus the low bit from the flag, giving it one
            // more bit of range than y.
            add_component(font, e, read_number(sub, sp), pass, depth, sp, 2 * o.first + s32(o.on), o.second,
                          0, 0, false);
        }
        for (u32 k = 0; k < counts[2]; k++) {
            const Compact o = read_compact(sub, sp), s = read_compact(sub, sp);
            // Scales are stored as the difference from 1.0 in 256ths: 0 means full size, and -128
            // gives 128/256 = 0.5.
            const s32 sx = fixed::div16(2 * s.first + s32(s.on) + 256, 256),
                      sy = fixed::div16(s.second + 256, 256);
            add_component(font, e, read_number(sub, sp), pass, depth, sp, 2 * o.first + s32(o.on), o.second,
                          sx, sy, true);
        }
        if (!e) e = empty(memory, sp);
        const s32 old_contours = el(e).contourCount < 0 ? 0 : el(e).contourCount;
        const s32 added = counts[3];
        // The contour count is kept in a signed 16-bit field.
        if (old_contours + added > 0x7FFF) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
        f_003fcb74(e, u32(old_contours + added), 0, 0, sp);
        const s32 old_points = el(e).pointCount;
        s32 end = old_points - 1;
        for (s32 k = 0; k < added; k += 2) {
            s16 lengths[2];
            read_contour_record(sub, lengths, sp);
            for (s32 j = 0; j < 2 && k + j < added; j++) {
                const s32 start = end + 1;
                // The stored value is the point count less one, so 5 makes a contour of six
                // points.
                end = start + lengths[j];
                if (lengths[j] < 0 || end > MAX_POINTS) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
                GlyphElement& g = el(e);
                ref<s16>(g.contourFirst + 2 * u32(old_contours + k + j)) = s16(start);
                ref<s16>(g.contourLast + 2 * u32(old_contours + k + j)) = s16(end);
            }
        }
        el(e).contourCount = s16(old_contours + added);
        const s32 fresh = end + 1 - old_points;
        // The extra 32 slots save another regrowth for small later additions.
        if (fresh > 0 && old_points + fresh > el(e).pointCapacity)
            grow_points(e, old_points + fresh + 32, sp);
        el(e).instructionLength = 0;
        s32 x = 0, y = 0, min_x = 32767, max_y = -32767;
        for (s32 k = old_points; k <= end; k++) {
            const Compact p = read_compact(sub, sp);
            // Points are stored as differences from the previous one, starting at 0, 0 for this
            // glyph. The first value is the y step and the second the x step, the reverse of
            // component offsets.
            x += p.second;
            y += p.first;
            GlyphElement& g = el(e);
            ref<s16>(g.unitX + 2 * u32(k)) = s16(x);
            ref<s16>(g.unitY + 2 * u32(k)) = s16(y);
            ref<u8>(g.pointFlags + u32(k)) = u8(p.on);
            min_x = x < min_x ? x : min_x;
            max_y = y > max_y ? y : max_y;
        }
        el(e).boundsXMin = s16(min_x);
        el(e).boundsYMax = s16(max_y);
        el(e).pointCount = s16(end + 1);
    } else {
        // Appending a glyph without data leaves the element as it is and writes no advance.
        if (e) return e;
        e = empty(memory, sp);
    }
    if (depth == 0) {
        el(e).boundsXMin = s16(el(e).boundsXMin * 8);
        el(e).boundsYMax = s16(el(e).boundsYMax * 8);
    }
    const s32 upem = s32(lo32(f_003ecad0(font, 0, 0, 0, sp)) & 0xFFFF);
    const s32 advance = fo(font).metricsQuery
                            ? s32(u16(call_ind(fo(font).metricsQuery, fo(font).metricsQueryContext,
                                               glyph & 0xFFFF, 0, 0, sp)))
                            : 0;
    const u32 n = u32(el(e).pointCount < 0 ? 0 : el(e).pointCount);
    {
        GlyphElement& g = el(e);
        s16* ux = ptr<s16>(g.unitX);
        s16* uy = ptr<s16>(g.unitY);
        // The four slots after the last point hold the origin, the advance, and the top and bottom
        // at half the advance. They are not included in pointCount.
        ux[n] = 0, uy[n] = 0;
        ux[n + 1] = s16(advance), uy[n + 1] = 0;
        ux[n + 2] = s16(advance >> 1), uy[n + 2] = s16(upem);
        ux[n + 3] = s16(advance >> 1), uy[n + 3] = 0;
    }
    ref<u16>(width_out) = u16(advance);
    ref<u16>(height_out) = u16(upem);
    if (depth > 0) {
        if (sub) scaler::close_stream(sub, sp);
        return e;
    }
    {
        GlyphElement& g = el(e);
        // Brings the outline from the compact grid to font units. It stops after the first phantom
        // point, which is zero, because the other three are in font units already.
        for (u32 k = 0; k <= n && k < n + 4; k++) {
            ref<s16>(g.unitX + 2 * k) = s16(ref<s16>(g.unitX + 2 * k) * 8);
            ref<s16>(g.unitY + 2 * k) = s16(ref<s16>(g.unitY + 2 * k) * 8);
        }
    }
    if (sub) scaler::close_stream(sub, sp);

    // The stroke half-width, whole pixels unless the font keeps it.
    const ScalerFont& f = fo(font);
    const u32 params = f.backEndTableA;
    const s32 thin = params ? ref<u16>(params + 10) : DEFAULT_THIN,
              thick = params ? ref<u16>(params + 12) : DEFAULT_THICK;
    // Blends between the thin and thick half-widths by a 16.16 factor: with the defaults, 0 gives
    // 16, one half gives 48 and 1.0 gives 80.
    s32 h = thin + fixed::mul16(thick - thin, f.halfX);
    const bool round_width = f.renderOptions[3] == 0;
    if (round_width && f.yScale > 0) {
        // Rounds the full width to whole pixels, one at least. At scale 0.5 a half-width of 48
        // spans 48/64 of a pixel, is rounded to 64 and becomes a half-width of 64 units.
        s32 p = (mul16(2 * h, f.yScale) + 32) & ~63;
        s32 target = p / 2;
        if (p < 64) p = 64, target = 32;
        h = fixed::div16(target, f.yScale);
        // Division may leave the width a fraction short of the pixel target; widening by single
        // units closes that gap.
        for (int k = 0; k < 0x10000 && mul16(2 * h, f.yScale) < p; k++) h++;
    }
    {
        GlyphElement& g = el(e);
        const s32 last = g.contourCount > 0 ? ref<s16>(g.contourLast + 2 * u32(g.contourCount - 1)) : -1;
        // A centre line at y = 0 would put half its stroke below the baseline; raised by h, the
        // stroke spans 0 to twice h. The phantom points stay in place.
        for (s32 k = 0; k <= last && k < g.pointCount; k++) ref<s16>(g.unitY + 2 * u32(k)) += s16(h);
    }
    if (f.renderOptions[0]) {
        snap_axis(e, true, f.yScale, h, round_width);
        snap_axis(e, false, f.xScale, h, round_width);
    }
    if (fo(font).renderOptions[2]) e = stroke(e, h, sp);
    // Stroking can yield more points and contours than the font declares, so the recorded maxima
    // are raised to match.
    if (const u32 maxp = fo(font).maxProfile) {
        MaxProfile& m = ref<MaxProfile>(maxp);
        if (el(e).pointCount > m.maxPoints) m.maxPoints = u16(el(e).pointCount);
        if (el(e).contourCount > m.maxContours) m.maxContours = u16(el(e).contourCount);
    }
    return e;
}

}  // namespace

// Load a glyph: font, element to append to (0: a new one), glyph, advance width out; [sp] advance
// height out, a word passed on to components, nesting depth.
GUEST_FN(f_00413f14) {
    // Depth 0 gives the complete glyph in font units. A greater depth returns after the phantom
    // points, with the outline still on the compact grid.
    return ret(load(r0, r1, r2, r3, stack_arg(sp, 0), stack_arg(sp, 1), s32(stack_arg(sp, 2)), sp));
}

// Header: stream, four 16-bit counts out.
GUEST_FN(f_00411d0c) {
    // The output needs room for four values: plain, offset and scaled component counts, then
    // contours.
    read_header(r0, ptr<u16>(r1), sp);
    return ret(0);
}

// Contour record: stream, two 16-bit values out.
GUEST_FN(f_004123ec) {
    read_contour_record(r0, ptr<s16>(r1), sp);
    return ret(0);
}

// Variable-length number: stream.
GUEST_FN(f_00411c24) { return ret(read_number(r0, sp)); }
