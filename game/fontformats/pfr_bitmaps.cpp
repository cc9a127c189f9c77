// PFR embedded bitmaps: the lookup of a glyph's bitmap at an instance's pixel sizes, the three run
// decoders (bit image, four-bit and eight-bit run pairs) and the renderer that decodes a bitmap
// glyph program straight into the instance's glyph bitmap and fills its glyph metrics.
//
// Bitmap programs are outside input: the program is read with bounds checks, image format 3 is
// refused (the outline is rendered instead), the decoders stop at the end of the program and runs
// stop at the end of the bitmap.
#include <cstring>

#include "game/fontformats/pfr_types.h"

namespace {

// Turns a glyph's stored bitmap program into a one-bit-per-pixel bitmap plus metrics on the scaler
// instance. The renderer finds the program through the lookup, parses its header, then calls one
// of three run decoders until no pixels remain. Each decoder call advances the shared RunState and
// yields one background run and one ink run. BitmapWork sits inside the font record, so a lookup
// result outlives the call and serves the next request for the same glyph and size.
struct RunState {
    u8 mask;
    u8 invert;
    u16 pad;
    u32 data;
    s32 remaining;
    s32 first;   // background pixels
    s32 second;  // ink pixels
};
static_assert(sizeof(RunState) == 20);

// Filled in two stages: the lookup writes the key (glyph and ppem) and the program's place, the
// renderer the geometry. Positions and advances are 16.16 pixels. The asserted size fixes the
// layout within the font record.
struct BitmapWork {
    u16 glyph, zero;
    u16 ppemX, ppemY;
    s32 width, height;
    s32 left, top;
    s32 advanceX;
    s32 leftCopy, topCopy;
    s32 advanceY;
    s32 rowBytes;
    u8 rowWalk;
    u8 pad[3];
    u32 program;
    u16 programSize;
    u16 pad1;
    s32 programOffset;
    u32 bitmap;
};
static_assert(sizeof(BitmapWork) == 64);

// The end of the program the decoders read (set by the renderer; 0: unbounded).
thread_local u32 t_data_end = 0;

bool more(const RunState& s, u32 at) { return t_data_end == 0 || at < t_data_end; }

// Takes at most the remaining pixels for both runs.
void settle(RunState& s) {
    // Background is served first, so ink gets only what is left: with 12 remaining, runs of 10 and
    // 8 become 10 and 2, and remaining drops to 0.
    if (s.first > s.remaining) s.first = s.remaining;
    s.remaining -= s.first;
    if (s.second > s.remaining) s.second = s.remaining;
    s.remaining -= s.second;
}

// Two's complement nibble: 7 stays 7, 8 becomes -8, 15 becomes -1.
s32 sign4(u32 v) { return v >= 8 ? s32(v) - 16 : s32(v); }

}  // namespace

// Bit image runs: state.
GUEST_FN(f_003fe480) {
    RunState& s = ref<RunState>(r0);
    s.first = s.second = 0;
    for (int run = 0; run < 2; run++) {
        // A bit that is set after the XOR with invert is background. With invert 0xFF, the byte
        // 0x1F gives 3 background pixels, then 5 ink pixels.
        const bool want_set = run == 0;
        s32& count = run == 0 ? s.first : s.second;
        while (s.first + s.second < s.remaining && more(s, s.data)) {
            const bool set = ((ref<u8>(s.data) ^ s.invert) & s.mask) != 0;
            if (set != want_set) break;
            count++;
            s.mask >>= 1;
            // Mask and address persist between calls, so the next run may start in the middle of a
            // byte.
            if (!s.mask) s.mask = 128, s.data++;
        }
    }
    // The second pass accepts whatever pixel stopped the first, so both counts are zero only when
    // no bit could be read. Clearing remaining ends the caller's loop.
    if (s.first + s.second == 0) s.remaining = 0;  // no data left
    settle(s);
    return ret(r0);
}

// Four-bit run pairs: state.
GUEST_FN(f_003fe558) {
    RunState& s = ref<RunState>(r0);
    s.first = s.second = 0;
    if (!more(s, s.data)) {
        s.remaining = 0;
        return ret(r0);
    }
    while (true) {
        const u8 b = ref<u8>(s.data++);
        s.first += b >> 4;
        s.second += b & 15;
        // The bound is tested before the next line peeks at the following byte, which would
        // otherwise be read past the end of the program.
        if (s.first + s.second >= s.remaining || !more(s, s.data)) break;
        // A run longer than 15 spans several bytes: after a zero ink nibble the next byte still
        // belongs to this pair, so 0xF0 0x35 yields 18 background and 5 ink.
        if ((b & 15) != 0 && ref<u8>(s.data) != 0) break;
    }
    settle(s);
    return ret(r0);
}

// Eight-bit run pairs: state.
GUEST_FN(f_003fe5cc) {
    RunState& s = ref<RunState>(r0);
    s.first = s.second = 0;
    // Both bytes of a pair must lie inside the program; a single trailing byte is ignored.
    if (!more(s, s.data + 1)) {
        s.remaining = 0;
        return ret(r0);
    }
    while (true) {
        const u8 a = ref<u8>(s.data), b = ref<u8>(s.data + 1);
        s.data += 2;
        s.first += a;
        s.second += b;
        if (s.first + s.second >= s.remaining || !more(s, s.data + 1)) break;
        // A zero count joins neighbouring pairs: (255, 0) (45, 9) gives 300 background and 9 ink,
        // and (4, 255) (0, 45) gives 4 background and 300 ink.
        if (b != 0 && ref<u8>(s.data) != 0) break;
    }
    settle(s);
    return ret(r0);
}

// Bitmap lookup: font, glyph, decline word, x ppem; [sp] y ppem, [sp+4] work area.
GUEST_FN(f_003fe648) {
    const PfrFont& f = ref<PfrFont>(r0);
    if (r2) return ret(0);
    const u32 ppem_y = ref<u32>(sp);
    BitmapWork& w = ref<BitmapWork>(ref<u32>(sp + 4));
    for (s32 k = 0; k < f.bitmapSizeCount; k++) {
        const PfrBitmapSize& s = ref<PfrBitmapSize>(f.bitmapSizes + 12 * u32(k));
        if (s.ppemX != u16(r3) || s.ppemY != u16(ppem_y)) continue;
        for (s32 i = 0; i < s.count; i++) {
            const PfrBitmapChar& c = ref<PfrBitmapChar>(s.entries + 12 * u32(i));
            if (c.glyph != u16(r1)) continue;
            // The work area is written only on a hit, so a miss leaves the previous result usable.
            w.glyph = c.glyph;
            w.zero = 0;
            w.ppemX = s.ppemX;
            w.ppemY = s.ppemY;
            w.programSize = c.size;
            w.programOffset = c.offset;
            w.program = 0;
            return ret(1);
        }
        // Only the first size entry matching both ppem values is searched.
        return ret(0);
    }
    return ret(0);
}

// Render a glyph's embedded bitmap: instance, code, decline word, flags.
GUEST_FN(f_003fe86c) {
    ScalerInstance& inst = ref<ScalerInstance>(r0);
    if (r2 || inst.identity == 0) return ret(0);
    const u32 font = ref<ScalerFont>(inst.font).pfr;
    PfrFont& f = ref<PfrFont>(font);
    const u32 memory = inst.memory;
    // With flag 0x08 the code is already a glyph index; otherwise it is mapped first.
    const u32 glyph = r3 & 0x08 ? r1 : lo32(f_003fe288(font, r1, 0, 0, sp));
    BitmapWork& w = ref<BitmapWork>(font + offsetof(PfrFont, bitmapWork));
    // Reuses the last lookup when glyph and both sizes agree; a program size of 0 means there is
    // nothing to reuse.
    if (!(w.glyph == u16(glyph) && w.ppemX == u16(inst.ppemX) && w.ppemY == u16(inst.ppemY) &&
          w.programSize)) {
        StackArgs a(sp, {u32(inst.ppemY), font + u32(offsetof(PfrFont, bitmapWork))});
        if (!lo32(f_003fe648(font, glyph, 0, u32(inst.ppemX), a.sp))) return ret(0);
    }
    const u32 size = ref<BitmapWork>(font + offsetof(PfrFont, bitmapWork)).programSize;
    const u32 program = scaler::tracked_alloc(memory, size ? size : 1, sp);
    scaler::seek(f.stream, u32(f.gpsOffset + w.programOffset), sp);
    scaler::read_bytes(f.stream, program, s32(size), sp);
    const u8* p = ptr<u8>(program);
    const u8* end = p + size;
    auto need = [&](u32 n) {
        if (u32(end - p) < n) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    };
    auto b8 = [&]() { return need(1), *p++; };
    auto b16 = [&]() {
        need(2);
        const u32 v = u32(p[0] << 8 | p[1]);
        p += 2;
        return v;
    };
    // Four two-bit fields from the low end: position, size, advance, image format. 0x55 means two
    // signed position bytes, one byte of width and height nibbles, a signed advance byte and
    // four-bit run pairs. The fields must be read in this order, since each one's length decides
    // where the next begins.
    const u8 k = b8();
    s32 x = 0, y = 0;  // 16.16 pixels
    switch (k & 3) {
        case 0: {
            const u8 v = b8();
            x = sign4(v >> 4) << 16, y = sign4(v & 15) << 16;
            break;
        }
        case 1:
            x = s32(s8(b8())) << 16, y = s32(s8(b8())) << 16;
            break;
        case 2:
            // 8.8 values: 0x0180 becomes 0x18000, or 1.5 pixels.
            x = s32(s16(b16())) << 8, y = s32(s16(b16())) << 8;
            break;
        default:
            b8(), x = s32(s16(b16())) << 16;
            b8(), y = s32(s16(b16())) << 16;
            break;
    }
    s32 width = 0, height = 0;
    switch ((k >> 2) & 3) {
        case 0:
            break;
        case 1: {
            const u8 v = b8();
            width = v >> 4, height = v & 15;
            break;
        }
        case 2:
            width = b8(), height = b8();
            break;
        default:
            width = s32(b16()), height = s32(b16());
            break;
    }
    s32 advance = 0;
    switch ((k >> 4) & 3) {
        case 0: {
            const GlyphMetrics& m = ref<GlyphMetrics>(f.setWidths);
            // No advance is stored in the program, so the set width is scaled instead; a glyph
            // beyond the metrics table gets 0. The shift by 10 takes the product from 6 to 16
            // fraction bits.
            const s32 set = glyph < u32(m.glyphCount) ? ref<u16>(m.advances + 2 * glyph) : 0;
            const s32 scale = f.verticalEscapement ? inst.axisScaleY.factor : inst.axisScaleX.factor;
            advance = s32(u32(set * scale) << 10);
            break;
        }
        case 1:
            advance = s32(s8(b8())) << 16;
            break;
        case 2:
            advance = s32(s16(b16())) << 8;
            break;
        default: {
            need(3);
            // The bytes go to the top of the word first so that the shift back extends the sign:
            // FF 80 00 becomes -0.5 pixel.
            advance = s32(u32(p[0] << 24 | p[1] << 16 | p[2] << 8)) >> 8;
            p += 3;
            break;
        }
    }
    const u32 format = k >> 6;
    // Leaves before any instance field is written, and keeps the format a valid index into the
    // three decoders.
    if (format == 3) {
        scaler::tracked_free(memory, program, sp);
        return ret(0);
    }
    const s32 row_bytes = (width + 7) >> 3;
    BitmapWork& v = ref<BitmapWork>(font + offsetof(PfrFont, bitmapWork));
    v.width = width, v.height = height, v.rowBytes = row_bytes;
    v.left = v.leftCopy = x;
    // The program's y is the bottom edge; adding the height gives the top.
    v.top = v.topCopy = y + (height << 16);
    v.advanceX = f.verticalEscapement ? 0 : advance;
    v.advanceY = f.verticalEscapement ? advance : 0;
    v.rowWalk = (f.colorFlags & 2) ? 1 : 0;
    const u32 bytes = u32(row_bytes) * u32(height);
    u32 bitmap = 0;
    if (inst.useCallback) bitmap = lo32(call_ind(inst.allocCallback, inst.allocClient, bytes, 0, 0, sp));
    // Without a callback, or when it returns 0, the bitmap is allocated here and marked as owned
    // by the instance.
    if (!bitmap) {
        bitmap = scaler::tracked_alloc(memory, bytes ? bytes : 1, sp);
        ref<ScalerInstance>(r0).ownsBitmap = 1;
    }
    // Only ink pixels are stored below, so background and anything missing from a short program
    // depend on this clearing.
    std::memset(ptr<void>(bitmap), 0, bytes);
    RunState s{128, u8(f.colorFlags & 1 ? 0xFF : 0), 0, gaddr(p), width * height, 0, 0};
    static const fn_t decoders[3] = {f_003fe480, f_003fe558, f_003fe5cc};
    t_data_end = gaddr(end);
    s32 pos = 0;
    // An empty bitmap has no remaining pixels, so the divisions by width are never reached with
    // width 0.
    while (s.remaining > 0) {
        decoders[format](gaddr(&s), 0, 0, 0, sp);
        pos += s.first;
        for (s32 n = 0; n < s.second && pos < width * height; n++, pos++) {
            // Pixels run from the bottom row up, while the bitmap stores the top row first. For a
            // 10 by 4 bitmap, position 23 is row 1, column 3: byte 2, bit 0x10.
            const s32 row = height - 1 - pos / width, col = pos % width;
            ref<u8>(bitmap + u32(row * row_bytes + col / 8)) |= u8(0x80 >> (col & 7));
        }
    }
    t_data_end = 0;
    scaler::tracked_free(memory, program, sp);
    ScalerInstance& out = ref<ScalerInstance>(r0);
    // Flag 0x20 asks for metrics only: the reported bitmap address is 0, but the dimensions are
    // still filled in.
    if (r3 & 0x20) {
        if (out.ownsBitmap) scaler::tracked_free(memory, bitmap, sp);
        bitmap = 0;
    }
    const s32 h_adv = v.advanceX, v_adv = v.advanceY;
    out.horizontalValid = 1;
    out.advance = {h_adv, v_adv};
    out.linearAdvance = {h_adv, v_adv};
    out.verticalAdvance = {h_adv, v_adv};
    out.linearVerticalAdvance = {h_adv, v_adv};
    // 16.16 to 26.6: 0x18000 becomes 96, which is 1.5 times 64.
    out.top = out.verticalTop = v.top >> 10;
    out.left = out.verticalLeft = v.left >> 10;
    out.verticalValid = 1;
    out.glyphIndex = glyph;
    out.width = u32(width);
    out.rows = u32(height);
    out.rowBytes = u32(row_bytes);
    out.bitmap = bitmap;
    out.bitDepth = 1;
    // Exactly one direction stays valid, chosen by the font's escapement.
    if (f.verticalEscapement)
        out.horizontalValid = 0;
    else
        out.verticalValid = 0;
    // Glyph, sizes and program place stay in the work area for the next call's reuse test.
    v.bitmap = 0;
    v.rowBytes = 0;
    return ret(1);
}
