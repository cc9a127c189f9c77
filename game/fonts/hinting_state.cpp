// The TrueType hinting state a font's bytecode runs on (stack, storage, control values, function
// and instruction definitions, the two font-level programs, the twilight and glyph zones), its
// creation with the font program run, bringing it to a pixel size with the control-value program
// run, laying out a glyph for its own instructions, and the exact font-unit to 26.6 scaling of one
// pixel size (AxisScale) with its three scaling functions.
#include <cstring>

#include "game/fonts/scaler_types.h"

namespace {

constexpr u32 TAG_CVT = sfnt_tag('c', 'v', 't', ' ');
constexpr u32 TAG_PREP = sfnt_tag('p', 'r', 'e', 'p');
constexpr u32 TAG_FPGM = sfnt_tag('f', 'p', 'g', 'm');
// The interpreter gets the address of the stack field rather than the start of the state, so code
// called back with a context must go through state_of_context, which subtracts this offset again.
constexpr u32 CONTEXT = offsetof(HintingState, stack);  // the interpreter context starts here
// Together with sizedPpemX set to -1, this keeps the first real size from matching the stored one,
// so f_003ebe00 does its full work.
constexpr s32 SIZED_Y_AT_CREATION = -1;
// The seventh word of the default graphics state: the interpreter starts rounding to grid.
constexpr u32 DEFAULT_ROUND_FUNCTION = 0x003f7e44;
constexpr u32 TWILIGHT_POINT_BYTES = 22;  // four s32, two s16, two flag bytes
// The buffer holds the unhinted x and y copies and the touched flags of one glyph; f_003ebb90 lays
// them out in that order.
constexpr u32 GLYPH_POINT_BYTES = 9;      // two s32 and a flag byte in the point buffer

HintingState& state_of_context(u32 context) { return ref<HintingState>(context - CONTEXT); }

// Computes v * multiplier / 2^shift in 64 bits with half the divisor added first. Exact halves
// therefore round upwards: with multiplier 3, shift 3 and rounding 4, v = 4 gives 16 >> 3 = 2, but
// v = -4 gives -8 >> 3 = -1. From a shift of 32 on, only the sign of the sum decides the result.
s32 scale_by_shift(const HintingState& h, s32 v) {
    const s64 p = s64(v) * h.multiplier + h.rounding;
    const int shift = h.shift & 0xFF;
    return shift >= 32 ? (p < 0 ? -1 : 0) : s32(p >> shift);
}
// Rounds by magnitude, unlike the shift form, because C++ division truncates towards zero. With
// multiplier 96, divisor 125 and rounding 62, v = 700 gives 67262 / 125 = 538 and v = -700 gives
// -538. A zero divisor yields 0.
s32 scale_by_division(const HintingState& h, s32 v) {
    if (h.divisor == 0) return 0;
    const s64 p = s64(v) * h.multiplier;
    return s32(v >= 0 ? (p + h.rounding) / h.divisor : (p - h.rounding) / h.divisor);
}
s32 scale_by_factor(const HintingState& h, s32 v) { return fixed::mul16_round(v, h.factor); }

s32 scale_value(const HintingState& h, s16 method, s32 v) {
    return method == 0 ? scale_by_shift(h, v) : method == 1 ? scale_by_division(h, v) : scale_by_factor(h, v);
}

// A zero size becomes four bytes, so a profile that declares no storage or no definitions still
// makes an ordinary request.
u32 alloc(u32 memory, u32 size, u32 sp) { return scaler::tracked_alloc(memory, size ? size : 4, sp); }

// Runs a program over the two zones; the interpreter's status.
u32 run_program(u32 state, u32 first, s32 length, u32 sp) {
    // The program is passed as its first byte and the address just past its last byte, and both
    // zones go in through the address of the first.
    StackArgs a(sp, {0});
    return lo32(
        f_003fc170(state + offsetof(HintingState, zones), first, first + u32(length), state + CONTEXT, a.sp));
}

// The 13 words are 52 bytes, which covers the byte-addressed tail of the state up to offset 50.
void copy_state(u32* to, const u32* from) { std::memcpy(to, from, 13 * 4); }

// Nearest multiple of 64, with halves going up: 95 becomes 64, 96 becomes 128, -32 becomes 0 and
// -33 becomes -64.
s32 round_pixel(s32 v) { return (v + 32) & ~63; }

}  // namespace

// Axis scale: ppem, units per em, AxisScale out.
GUEST_FN(f_003ee9c4) {
    AxisScale& a = ref<AxisScale>(r2);
    // The numerator is the ppem in 26.6, so n / d is the number of 1/64 pixels per font unit.
    s32 n = s32(r0) * 64, d = s32(r1 & 0xFFFF);
    if (d != 0 && (d & 1) == 0) {
        for (int k = 0; k < 32; k++) {
            // Both numbers are even before each halving, so no bit is lost. A set bit 1 means that
            // number turns odd now, which makes this the last halving. For 12 ppem and 2048 units,
            // 768/2048 comes down to 6/16 and then stops at 3/8.
            const bool last = (n & 2) || (d & 2);
            n >>= 1;
            d >>= 1;
            if (last || d == 0) break;
        }
    }
    // The 16.16 factor is the fallback for a numerator that does not fit the signed 16-bit
    // multiplier. In that case the other fields are left as the caller set them.
    a.method = 2;
    a.factor = fixed::div16(n, d);
    if (n < -0x7FFF || n > 0x7FFF) return ret(0);
    a.multiplier = s16(n);
    int shift = 0;
    while (d != 0 && shift < 31 && ((d >> shift) & 1) == 0) shift++;
    a.shift = u16(shift);
    a.divisor = d;
    a.rounding = d >> 1;
    // One remaining bit means the divisor is a power of two, and a shift will do: 3/8 gets shift
    // 3, rounding 4 and method 0. 768/1000 reduces to 96/125 and needs the division, method 1.
    a.method = d != 0 && (d >> shift) == 1 ? 0 : 1;
    return ret(0);
}

GUEST_FN(f_003eba84) { return ret(u32(scale_by_shift(state_of_context(r0), s32(r1)))); }
GUEST_FN(f_003eba9c) { return ret(u32(scale_by_division(state_of_context(r0), s32(r1)))); }
GUEST_FN(f_003ebb80) { return ret(u32(scale_by_factor(state_of_context(r0), s32(r1)))); }

// Create: memory, font stream, font. Runs the font program.
GUEST_FN(f_003ec168) {
    const u32 memory = r0, stream = r1, font = r2;
    const ScalerFont& f = ref<ScalerFont>(font);
    const MaxProfile& maxp = ref<MaxProfile>(f.maxProfile);
    const u32 s = alloc(memory, sizeof(HintingState), sp);
    // Later code relies on this clearing: a missing table leaves its program address and its count
    // at 0, which the run and scaling steps test.
    std::memset(ptr<void>(s), 0, sizeof(HintingState));
    HintingState& h = ref<HintingState>(s);
    h.memory = memory;
    h.maximumProfile = f.maxProfile;
    h.unitsPerEm = u16(f_003ecad0(font, 0, 0, 0, sp));
    h.sizedPpemX = -1;
    h.sizedPpemY = SIZED_Y_AT_CREATION;
    f_003f94d8(s + CONTEXT, 0, 0, 0, sp);

    h.stack = alloc(memory, 4u * maxp.maxStackElements, sp);
    h.storage = alloc(memory, 4u * maxp.maxStorage, sp);
    std::memset(ptr<void>(h.storage), 0, 4u * maxp.maxStorage);
    // Four extra points follow each outline. f_003ebb90 works out the same capacity to decide
    // whether a glyph fits, so the two formulas must stay equal.
    const u32 points =
        (maxp.maxPoints > maxp.maxCompositePoints ? maxp.maxPoints : maxp.maxCompositePoints) + 4u;
    h.pointBuffer = alloc(memory, points * GLYPH_POINT_BYTES, sp);

    if (const u32 e = scaler::find_table(font, TAG_CVT, sp)) {
        const SfntTableEntry entry = ref<SfntTableEntry>(e);
        // An odd last byte is dropped: a length of 7 gives three values and a 6-byte array.
        const u32 n = entry.length >> 1;
        h.scaledControlValues = alloc(memory, n * 4, sp);
        h.controlValues = alloc(memory, entry.length & ~1u, sp);
        const u32 sub = scaler::open_sub(memory, stream, entry.offset, entry.length, sp);
        // These stay in font units, as every new size scales them afresh into scaledControlValues.
        for (u32 k = 0; k < n; k++) ref<s16>(h.controlValues + 2 * k) = scaler::read_s16(sub, sp);
        scaler::close_stream(sub, sp);
        h.controlValueCount = h.scaledControlValueCount = s32(n);
    }

    h.functionDefs = alloc(memory, 8u * maxp.maxFunctionDefs, sp);
    h.instructionDefs = alloc(memory, 8u * maxp.maxInstructionDefs, sp);
    std::memset(ptr<void>(h.functionDefs), 0, 8u * maxp.maxFunctionDefs);
    std::memset(ptr<void>(h.instructionDefs), 0, 8u * maxp.maxInstructionDefs);

    const ScalerStream& st = ref<ScalerStream>(stream);
    const bool copy = st.kind == 5 || st.readContext != 0 || st.read != 0;
    for (const u32 tag : {TAG_PREP, TAG_FPGM}) {
        const u32 e = scaler::find_table(font, tag, sp);
        if (!e) continue;
        const SfntTableEntry entry = ref<SfntTableEntry>(e);
        u32 program;
        if (copy) {
            program = alloc(memory, entry.length, sp);
            scaler::seek(stream, entry.offset, sp);
            scaler::read_bytes(stream, program, s32(entry.length), sp);
            // One flag serves both programs, since the choice between copying and using them in
            // place is made once for the stream.
            h.programsOwned = 1;
        } else {
            // In place in the caller's buffer, which must hold the whole table.
            if (u64(entry.offset) + entry.length > u64(f_003eb234(stream, 0, 0, 0, sp)))
                scaler::raise(memory, SCALER_READ_PAST_END, sp);
            // The stream's data must outlive this state, because the control-value program is run
            // from here again at each size change.
            program = st.data + u32(st.origin) + entry.offset;
        }
        if (tag == TAG_PREP) {
            h.controlValueProgram = program;
            h.controlValueProgramLength = s32(entry.length);
        } else {
            h.fontProgram = program;
            h.fontProgramLength = s32(entry.length);
        }
    }

    // Word 2 is not written here and keeps the 0 from the clearing of the whole state.
    u32* gs = h.defaultGraphicsState;
    gs[0] = 68;
    gs[1] = 0;
    gs[3] = 198592;
    gs[4] = 0;
    gs[5] = 64;
    gs[6] = img(DEFAULT_ROUND_FUNCTION);
    u8* tail = reinterpret_cast<u8*>(gs);
    ref<u16>(gaddr(tail + 42)) = 9;
    ref<u16>(gaddr(tail + 44)) = 3;
    ref<u16>(gaddr(tail + 46)) = 128;
    ref<u16>(gaddr(tail + 48)) = 0;
    tail[50] = 1;

    const u32 twilight = maxp.maxTwilightPoints;
    h.twilightPointCount = s16(twilight);
    const u32 block = alloc(memory, twilight * TWILIGHT_POINT_BYTES, sp);
    std::memset(ptr<void>(block), 0, twilight * TWILIGHT_POINT_BYTES);
    GlyphZone& z = h.zones[0];
    z.currentX = block;
    // One block is cut into eight arrays, widest elements first so that each stays aligned. With
    // 16 points they start at 0, 64, 128, 192, 256, 288, 320 and 336, ending at 352 = 16 * 22.
    // currentX is also the block's own address, used to clear and free it.
    z.currentY = z.currentX + 4 * twilight;
    z.initialX = z.currentY + 4 * twilight;
    z.initialY = z.initialX + 4 * twilight;
    z.unscaledX = z.initialY + 4 * twilight;
    z.unscaledY = z.unscaledX + 2 * twilight;
    z.onCurve = z.unscaledY + 2 * twilight;
    z.touched = z.onCurve + twilight;
    z.contourCount = 1;
    z.contourStarts = s + offsetof(HintingState, twilightContourStart);
    z.contourEnds = s + offsetof(HintingState, twilightContourEnd);

    copy_state(h.currentGraphicsState, h.defaultGraphicsState);
    // The font program runs once, here, before any size is set; f_003ebe00 does not repeat it.
    if (h.fontProgram) {
        h.fontLevelRun = 1;
        h.fontProgramRun = 1;
        run_program(s, h.fontProgram, h.fontProgramLength, sp);
    }
    return ret(s);
}

// Set size: state, x ppem, y ppem, rotated. Runs the control-value program.
GUEST_FN(f_003ebe00) {
    const u32 s = r0;
    if (!s) return ret(0);
    HintingState& h = ref<HintingState>(s);
    const s32 x = s32(r1), y = s32(r2);
    // An unchanged size keeps the scaled values and the graphics state and does not run the
    // program again.
    if (x == h.sizedPpemX && y == h.sizedPpemY) return ret(0);
    h.stretchX = h.stretchY = 0x10000;
    h.sizedPpemX = x;
    h.sizedPpemY = y;
    h.sizeFlags = u8(r3 ? 1 : 0);
    if (x == y) {
        h.ppem = s16(x);
        h.squarePixels = 1;
    } else {
        h.squarePixels = 0;
        h.sizeFlags |= 2;
        if (x >= y) {
            h.ppem = s16(x);
            // The larger ppem drives the scale, and the shorter axis gets a factor below one: 20
            // by 10 gives ppem 20 and stretchY 0x8000.
            h.stretchY = fixed::div16(y, x);
        } else {
            h.ppem = s16(y);
            h.stretchX = fixed::div16(x, y);
        }
    }
    h.ppemCopy = h.ppem;
    h.ppemFixed = s32(h.ppem) * 65536;
    std::memset(h.sizeScratch, 0, sizeof h.sizeScratch);

    // Cleared first because f_003ee9c4 fills only the method and the factor when the numerator is
    // too large.
    AxisScale a{};
    f_003ee9c4(u32(s32(h.ppem)), h.unitsPerEm, gaddr(&a), 0, sp);
    h.factor = a.factor;
    h.multiplier = a.multiplier;
    h.divisor = a.divisor;
    h.rounding = a.rounding;
    h.shift = s16(a.shift);
    // This choice must agree with scale_value, or the interpreter would scale differently from the
    // control values computed below.
    h.scaleFunction = img(a.method == 0 ? 0x003eba84 : a.method == 1 ? 0x003eba9c : 0x003ebb80);
    for (s32 k = 0; k < h.controlValueCount; k++)
        ref<s32>(h.scaledControlValues + 4 * u32(k)) =
            scale_value(h, a.method, ref<s16>(h.controlValues + 2 * u32(k)));

    // The count is stored signed, so going through u16 restores values above 32767.
    const u32 twilight = u32(u16(h.twilightPointCount));
    if (h.zones[0].currentX) std::memset(ptr<void>(h.zones[0].currentX), 0, twilight * TWILIGHT_POINT_BYTES);

    if (h.controlValueProgram) {
        copy_state(h.currentGraphicsState, h.defaultGraphicsState);
        h.fontProgramRun = 0;
        h.fontLevelRun = 1;
        h.controlValueRun = 0;
        run_program(s, h.controlValueProgram, h.controlValueProgramLength, sp);
        // What the program leaves behind becomes the starting state of each glyph at this size.
        copy_state(h.defaultGraphicsState, h.currentGraphicsState);
    }
    return ret(0);
}

// Run a glyph's own instructions: state, GlyphElement. A glyph with more points than the font's
// profile allows for does not fit the point buffer and is left unhinted.
GUEST_FN(f_003ebb90) {
    const u32 s = r0;
    if (!s || !r1) return ret(0);
    HintingState& h = ref<HintingState>(s);
    GlyphElement& g = ref<GlyphElement>(r1);
    if (!g.instructions || g.instructionLength <= 0) return ret(0);
    const MaxProfile& maxp = ref<MaxProfile>(h.maximumProfile);
    const u32 capacity =
        (maxp.maxPoints > maxp.maxCompositePoints ? maxp.maxPoints : maxp.maxCompositePoints) + 4u;
    // Tested before the unsigned sum below, where a count of -1 would turn into 3 and pass the
    // capacity check.
    if (g.pointCount < 0) return ret(0);
    const u32 n = u32(g.pointCount) + 4;
    if (n > capacity) return ret(0);
    // The interpreter knows the glyph's points by its contour ends: they must lie inside it.
    for (s32 k = 0; k < g.contourCount; k++) {
        // With 10 points an end of 9 is accepted and 10 is refused, although the arrays go on for
        // four extra points.
        const s32 end = ref<s16>(g.contourLast + 2 * u32(k));
        if (end < 0 || end >= g.pointCount || ref<s16>(g.contourFirst + 2 * u32(k)) > end) return ret(0);
    }

    GlyphZone& z = h.zones[1];
    // The current positions are the glyph's own arrays, so the instructions move its points in
    // place, while the initial positions are copies in the point buffer. With 10 points n is 14: x
    // starts at 0, y at 56 and the flags at 112, ending at 126 = 14 * 9.
    z.currentX = g.scaledX;
    z.currentY = g.scaledY;
    z.initialX = h.pointBuffer;
    z.initialY = h.pointBuffer + 4 * n;
    z.touched = h.pointBuffer + 8 * n;
    // Copied before the extra points are rounded below, so the initial zone keeps their unrounded
    // positions.
    std::memcpy(ptr<void>(z.initialX), ptr<void>(g.scaledX), 4 * n);
    std::memcpy(ptr<void>(z.initialY), ptr<void>(g.scaledY), 4 * n);
    std::memset(ptr<void>(z.touched), 0, n);
    z.unscaledX = g.unitX;
    z.unscaledY = g.unitY;
    z.onCurve = g.pointFlags;
    z.contourCount = g.contourCount;
    z.zero = 0;
    z.contourStarts = g.contourFirst;
    z.contourEnds = g.contourLast;

    // The font units are overwritten, so the element needs fresh units before another run at a
    // non-square size.
    if (h.stretchY != 0x10000)
        for (u32 k = 0; k < n; k++)
            ref<s16>(g.unitY + 2 * k) = s16(fixed::mul16_round(ref<s16>(g.unitY + 2 * k), h.stretchY));
    if (h.stretchX != 0x10000)
        for (u32 k = 0; k < n; k++)
            ref<s16>(g.unitX + 2 * k) = s16(fixed::mul16_round(ref<s16>(g.unitX + 2 * k), h.stretchX));

    const u32 p = n - 4;
    s32& x0 = ref<s32>(g.scaledX + 4 * p);
    s32& x1 = ref<s32>(g.scaledX + 4 * (p + 1));
    s32& y2 = ref<s32>(g.scaledY + 4 * (p + 2));
    s32& y3 = ref<s32>(g.scaledY + 4 * (p + 3));
    // The distances are taken before the references below change the points. Rounding origin and
    // distance separately keeps the width independent of where the origin lies: 31 and 673 become
    // 0 and 640, while rounding 673 alone would give 704.
    const s32 dx = x1 - x0, dy = y3 - y2;
    x0 = round_pixel(x0);
    x1 = x0 + round_pixel(dx);
    y2 = round_pixel(y2);
    y3 = y2 + round_pixel(dy);

    h.fontProgramRun = 0;
    // Each glyph starts from the defaults, so state changed by one glyph's instructions does not
    // reach the next.
    copy_state(h.currentGraphicsState, h.defaultGraphicsState);
    h.fontLevelRun = 0;
    return ret(run_program(s, g.instructions, g.instructionLength, sp));
}

// Release the hinting state.
GUEST_FN(f_003ebadc) {
    if (!r0) return ret(0);
    // Copied by value, so the fields are read from the copy and the state itself can be freed
    // last.
    const HintingState h = ref<HintingState>(r0);
    const u32 m = h.memory;
    scaler::tracked_free(m, h.stack, sp);
    scaler::tracked_free(m, h.storage, sp);
    scaler::tracked_free(m, h.scaledControlValues, sp);
    scaler::tracked_free(m, h.functionDefs, sp);
    scaler::tracked_free(m, h.instructionDefs, sp);
    // Programs used in place belong to the stream's data and must not be freed here.
    if (h.programsOwned) {
        scaler::tracked_free(m, h.controlValueProgram, sp);
        scaler::tracked_free(m, h.fontProgram, sp);
    }
    scaler::tracked_free(m, h.pointBuffer, sp);
    scaler::tracked_free(m, h.controlValues, sp);
    // Frees all eight twilight arrays at once. The glyph zone needs no release of its own, as it
    // points into the glyph's arrays and the point buffer.
    scaler::tracked_free(m, h.zones[0].currentX, sp);
    scaler::tracked_free(m, r0, sp);
    return ret(0);
}
