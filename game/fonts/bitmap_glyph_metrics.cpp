// Readers of the small (5-byte) and big (8-byte) glyph bitmap metrics of the bitmap tables, into the
// 16-bit metrics record of the glyph path.
#include "game/fonts/scaler_types.h"

namespace {

u8 read_byte(u32 s, u32 sp) {
    u8 b;
    scaler::read_bytes(s, gaddr(&b), 1, sp);
    return b;
}

}  // namespace

// Small metrics: height, width, bearing x, bearing y, advance (both directions).
GUEST_FN(f_003e4324) {
    BigGlyphMetrics& m = ref<BigGlyphMetrics>(r0);
    m.height = read_byte(r1, sp);
    m.width = read_byte(r1, sp);
    m.horiBearingX = m.vertBearingX = s8(read_byte(r1, sp));
    m.horiBearingY = m.vertBearingY = s8(read_byte(r1, sp));
    m.horiAdvance = m.vertAdvance = read_byte(r1, sp);
    return ret(0);
}

// Big metrics: height, width, horizontal bearings and advance, vertical bearings and advance.
GUEST_FN(f_003e46f4) {
    BigGlyphMetrics& m = ref<BigGlyphMetrics>(r0);
    m.height = read_byte(r1, sp);
    m.width = read_byte(r1, sp);
    m.horiBearingX = s8(read_byte(r1, sp));
    m.horiBearingY = s8(read_byte(r1, sp));
    m.horiAdvance = read_byte(r1, sp);
    m.vertBearingX = s8(read_byte(r1, sp));
    m.vertBearingY = s8(read_byte(r1, sp));
    m.vertAdvance = read_byte(r1, sp);
    return ret(0);
}
