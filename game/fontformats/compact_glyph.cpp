// The compact glyph format (glyph data format 2000): a contour count, then either composite
// component records as 16-bit words, or contour lengths as variable-length numbers followed by one
// point code per point (a quarter turn and two magnitudes packed in a code word and up to two
// extra bytes). Glyphs of this format carry no instructions. Point indices are 16-bit, phantom
// points included: a glyph that would pass them ends through the scaler's error exit.
#include <cstring>

#include "game/fonts/scaler_types.h"

namespace {

// Bytes per point over all five arrays: two 4-byte scaled coordinates, two 2-byte unit coordinates
// and one flag byte.
constexpr u32 POINT_BYTES = 13;
constexpr s32 MAX_POINTS = 32767 - 4;
constexpr s32 FIRST_COMPONENT_WORDS = 1024;

GlyphElement& el(u32 e) { return ref<GlyphElement>(e); }

u8 read_byte(u32 stream, u32 sp) {
    u8 b = 0;
    scaler::read_bytes(stream, gaddr(&b), 1, sp);
    return b;
}

// One block holds all five arrays, widest elements first, so each stays aligned. Room for the four
// phantom points is added here and not counted in pointCapacity: n = 0 takes 52 bytes, with unitX
// at 32, unitY at 40 and the flags at 48.
void take_points(u32 e, u32 n, u32 sp) {
    const u32 k = n + 4;
    const u32 block = lo32(f_003f164c(el(e).memory, k * POINT_BYTES, WORK_POINTS, 0, sp));
    GlyphElement& g = el(e);
    g.pointCapacity = s32(n);
    g.scaledX = block;
    g.scaledY = block + 4 * k;
    g.unitX = block + 8 * k;
    g.unitY = block + 10 * k;
    g.pointFlags = block + 12 * k;
}

}  // namespace

// Decode one point code: stream, address of the first value, address of the second; the on-curve
// bit.
GUEST_FN(f_003fcdb8) {
    const u32 stream = r0;
    const u32 w = scaler::read_u16(stream, sp);
    const u32 q = w >> 14, v = w & 0x3FFF;
    s32 a = 0, b = 0;
    // Escape for values the packed forms cannot hold: two plain 16-bit words follow, and q tells
    // on-curve (0) from off-curve (1). With q 2 or 3 a zero v is a point that does not move, on
    // the curve.
    if (v == 0 && q <= 1) {
        const s16 first = scaler::read_s16(stream, sp), second = scaler::read_s16(stream, sp);
        ref<s16>(r1) = first;
        ref<s16>(r2) = second;
        return ret(q == 0 ? 1 : 0);
    }
    if (v == 0) {
        a = b = 0;
    } else if (v < 2200) {
        a = s32(v);
    } else if (v < 12604) {
        // The 10404 codes from 2200 to 12603 are 102 x 102 pairs, both values counted from 1: v =
        // 2303 leaves 103, so a = 2 and b = 2.
        a = s32(v - 2200) / 102 + 1;
        b = s32(v - 2200) % 102 + 1;
    } else if (v < 14652) {
        const s32 u = s32((v - 12604) << 8 | read_byte(stream, sp));
        // One extra byte widens the pair to base 724, again from 1: v = 12605 with byte 0 gives u
        // = 256, so a = 1 and b = 257.
        a = u / 724 + 1;
        b = u % 724 + 1;
    } else {
        const u32 hi = read_byte(stream, sp);
        const u32 lo = read_byte(stream, sp);
        const s32 u = s32((v - 14652) << 16 | hi << 8 | lo);
        // With two extra bytes the values count from 0, so nothing is added here.
        a = u / 10650;
        b = u % 10650;
    }
    s32 first, second, on;
    // q turns the vector by quarter turns. The magnitude that ends up as x carries the off-curve
    // flag in its lowest bit, and the shift drops it. The shift rounds down, so a = 5 gives 2 for
    // q = 0 but -3 for q = 2; a division by 2 would give -2 and move the point.
    switch (q) {
        case 0:
            first = a >> 1, second = b, on = (a & 1) == 0;
            break;
        case 1:
            first = (-b) >> 1, second = a, on = (b & 1) == 0;
            break;
        case 2:
            first = (-a) >> 1, second = -b, on = (a & 1) == 0;
            break;
        default:
            first = b >> 1, second = -a, on = (b & 1) == 0;
            break;
    }
    ref<s16>(r1) = s16(first);
    ref<s16>(r2) = s16(second);
    return ret(u32(on));
}

// Load a glyph: memory, stream, -, left side bearing; [sp] advance width, top side bearing,
// advance height.
GUEST_FN(f_003fd9d0) {
    const u32 memory = r0, stream = r1;
    const s16 lsb = s16(r3);
    const u16 advance = u16(ref<u32>(sp));
    const s16 tsb = s16(ref<u32>(sp + 4));
    const u16 height = u16(ref<u32>(sp + 8));
    const u32 e = lo32(f_003f164c(memory, sizeof(GlyphElement), WORK_ELEMENT, 0, sp));
    {
        GlyphElement& g = el(e);
        g.memory = memory;
        g.contourFirst = g.contourLast = g.componentWords = 0;
        g.scaledX = g.scaledY = g.unitX = g.unitY = g.pointFlags = 0;
        g.word12 = g.word16 = 0;
        g.contourCapacity = 0;
        g.pointCapacity = 0;
        g.componentWordCapacity = 0;
        g.curveOrder = 2;
        g.pointCount = 0;
    }
    const s16 contours = scaler::read_s16(stream, sp);
    {
        GlyphElement& g = el(e);
        g.contourCount = contours;
        g.boundsXMin = g.boundsYMin = g.boundsXMax = g.boundsYMax = 0;
        g.componentWordCount = 0;
        g.instructionLength = 0;
        g.instructions = 0;
    }
    u32 n = 0;
    if (contours < 0) {
        s32 capacity = FIRST_COMPONENT_WORDS, used = 0;
        u32 words = scaler::tracked_alloc(memory, 2 * u32(capacity), sp);
        el(e).componentWords = words;
        el(e).componentWordCapacity = capacity;
        // Captures words and used by reference, so it writes to the new block after the array has
        // grown.
        auto word = [&]() {
            const s16 v = scaler::read_s16(stream, sp);
            ref<s16>(words + 2 * u32(used++)) = v;
            return u16(v);
        };
        for (;;) {
            // A component record takes at most 8 words (flags, two fixed words, one optional, up
            // to four of transform), so checking once per record is enough.
            if (used >= capacity - 10) {
                capacity += capacity / 2;
                words = lo32(f_003f16c0(memory, words, 2 * u32(capacity), 0, sp));
                el(e).componentWords = words;
                el(e).componentWordCapacity = capacity;
            }
            const u16 flags = word();
            word();
            word();
            if (flags & 0x0001) word();
            const int transform = (flags & 0x0008) ? 1 : (flags & 0x0040) ? 2 : (flags & 0x0080) ? 4 : 0;
            for (int k = 0; k < transform; k++) word();
            if (!(flags & 0x0020)) break;
        }
        el(e).componentWordCount = used;
        take_points(e, 0, sp);
    } else if (contours == 0) {
        // No outline: a point block for the phantom points alone.
        take_points(e, 0, sp);
    } else {
        u32 first, last;
        // Up to 8 contours fit in the element itself, 16 bytes for the first points and then the
        // last points. With 10 contours a 40-byte block is taken, the last points at byte 20.
        if (contours <= 8) {
            first = e + offsetof(GlyphElement, inlineContours);
            last = first + 16;
        } else {
            first = scaler::tracked_alloc(memory, 4 * u32(contours), sp);
            last = first + 2 * u32(contours);
        }
        el(e).contourFirst = first;
        el(e).contourLast = last;
        el(e).contourCapacity = contours;
        s64 start = 0;
        for (s32 k = 0; k < contours; k++) {
            // The stored number is the point count less one: 3 and then 4 give contours 0 to 3 and
            // 4 to 8, nine points in all. The 64-bit sum keeps a huge length from wrapping past
            // the limit check.
            const u32 length = lo32(f_003eb598(stream, 0, 0, 0, sp));
            const s64 end = start + s64(length);
            if (end >= MAX_POINTS) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
            ref<s16>(first + 2 * u32(k)) = s16(start);
            ref<s16>(last + 2 * u32(k)) = s16(end);
            start = end + 1;
        }
        n = u32(start);
        take_points(e, n, sp);
        // Points are stored as steps from the previous one, starting at 0, 0. Just the left and
        // top bounds are gathered, since the phantom points need no others.
        s16 x = 0, y = 0, xmin = 32767, ymax = -32767;
        for (u32 k = 0; k < n; k++) {
            s16 dx = 0, dy = 0;
            const u32 on = lo32(f_003fcdb8(stream, gaddr(&dx), gaddr(&dy), 0, sp));
            x = s16(x + dx);
            y = s16(y + dy);
            const GlyphElement& g = el(e);
            ref<s16>(g.unitX + 2 * k) = x;
            ref<s16>(g.unitY + 2 * k) = y;
            ref<u8>(g.pointFlags + k) = u8(on);
            if (x < xmin) xmin = x;
            if (y > ymax) ymax = y;
        }
        el(e).boundsXMin = xmin;
        el(e).boundsYMax = ymax;
    }
    GlyphElement& g = el(e);
    s16* ux = ptr<s16>(g.unitX) + n;
    s16* uy = ptr<s16>(g.unitY) + n;
    // With left bound 50, bearing 30 and advance 600 the horizontal pair lies at 20 and 620, and
    // the vertical pair at x 320. Composite and empty glyphs have zero bounds and n = 0, so their
    // phantom points fill the block from its start.
    ux[0] = s16(g.boundsXMin - lsb);
    uy[0] = 0;
    ux[1] = s16(ux[0] + advance);
    uy[1] = 0;
    const s16 m = s16((s32(ux[0]) + ux[1]) >> 1);
    ux[2] = m;
    uy[2] = s16(g.boundsYMax + tsb);
    ux[3] = m;
    uy[3] = s16(uy[2] - height);
    // Excludes the four phantom points, which sit directly behind the outline.
    g.pointCount = s16(n);
    return ret(e);
}
