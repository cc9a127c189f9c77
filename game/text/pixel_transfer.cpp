// Copying a glyph image into an atlas page buffer with format conversion: coverage and 1-bit
// glyphs become white pixels with the coverage as alpha; 32-bit glyphs are copied; BC2 pages get
// their 4-bit alpha written here and their colour blocks from the block encoder.
#include "game/text/bc2_encoder.h"
#include "game/text/glyph_atlas.h"

using namespace textengine;
using namespace bc2;

namespace {

// The arguments of one copy. x and y count pixels and srcPitch counts bytes. pitch is the byte
// distance between pixel rows, except for a BC2 page, where it spans one row of 4x4 blocks.
struct Transfer {
    u32 dst;
    s32 x, y, pitch, format;
    u32 src;
    s32 width, height, srcPitch, srcFormat;
};

// A source byte, 0 at or past the end of the source image.
struct Source {
    u32 begin, end;
    u8 at(u32 a) const { return a >= begin && a < end ? ref<u8>(a) : 0; }
};

// Bits run from the most significant down: column 10 is in byte 1, and the shift of 7 - (10 & 7) =
// 5 brings its bit to the bottom.
bool bit_set(u32 row, s32 c) { return (ref<u8>(row + u32(c >> 3)) >> (7 - (c & 7))) & 1; }

void to_coverage(const Transfer& t) {
    const u32 start = t.dst + u32(t.x) + u32(t.y * t.pitch);
    for (s32 r = 0; r < t.height; r++) {
        const u32 in = t.src + u32(r * t.srcPitch), out = start + u32(r * t.pitch);
        if (t.srcFormat == PIXELS_COVERAGE) {
            std::memmove(ptr<void>(out), ptr<void>(in), u32(t.width));
        } else if (t.srcFormat == PIXELS_BITS) {
            for (s32 c = 0; c < t.width; c++) ref<u8>(out + u32(c)) = bit_set(in, c) ? 0xFF : 0x00;
        }
    }
}

void to_words(const Transfer& t) {
    const bool high = t.format == PIXELS_ALPHA_HIGH;
    // White with an alpha of 0, ready for the coverage to be OR-ed in. Coverage 0x80 gives
    // 0x80FFFFFF with the alpha high and 0xFFFFFF80 with it low.
    const u32 white = high ? 0x00FFFFFFu : 0xFFFFFF00u;
    // Pixels here take 4 bytes, so x is scaled by 4, and the offset of row y is rounded down to a
    // whole word.
    const u32 start = t.dst + 4 * u32(t.x) + (u32(t.y * t.pitch) & ~3u);
    for (s32 r = 0; r < t.height; r++) {
        const u32 in = t.src + u32(r * t.srcPitch), out = start + u32(r * t.pitch);
        switch (t.srcFormat) {
            case PIXELS_COVERAGE:
                for (s32 c = 0; c < t.width; c++) {
                    const u32 a = ref<u8>(in + u32(c));
                    ref<u32>(out + 4 * u32(c)) = high ? (a << 24) | white : white | a;
                }
                break;
            case PIXELS_BITS:
                for (s32 c = 0; c < t.width; c++)
                    ref<u32>(out + 4 * u32(c)) = bit_set(in, c) ? 0xFFFFFFFFu : white;
                break;
            case PIXELS_ALPHA_HIGH:
                std::memmove(ptr<void>(out), ptr<void>(in), 4 * u32(t.width));
                break;
            // Reached on the first row, before anything is written, so the page stays as it was.
            default:
                return;
        }
    }
}

// BC2 alpha rows from a coverage or 1-bit glyph; y need not be a multiple of 4.
void to_block_alpha(const Transfer& t) {
    // A BC2 block is 16 bytes for 4 columns, or 4 bytes per column, so x must be a multiple of 4
    // to land on a block start: x = 8 gives byte 32, the third block.
    const u32 column = t.dst + 4 * u32(t.x);
    for (s32 r = 0; r < t.height; r++) {
        const s32 yy = t.y + r;
        const u32 in = t.src + u32(r * t.srcPitch);
        // The quotient picks the row of blocks and the remainder the 2-byte alpha row inside the
        // block. Row 6 is in block row 1, 4 bytes in.
        const u32 block_row = column + u32((yy / 4) * t.pitch) + 2 * u32(yy % 4);
        for (s32 c0 = 0; c0 < t.width; c0 += 4) {
            u32 word = 0;
            for (s32 k = 0; k < 4 && c0 + k < t.width; k++) {
                const s32 c = c0 + k;
                // Coverage keeps its top 4 bits, so 0xA7 becomes 0xA. The leftmost pixel takes the
                // lowest nibble, and columns past the glyph's width stay 0.
                const u32 nibble =
                    t.srcFormat == PIXELS_BITS ? (bit_set(in, c) ? 0xF : 0x0) : ref<u8>(in + u32(c)) >> 4;
                word |= nibble << (4 * k);
            }
            // Touches only the alpha half of the block; the 8 colour bytes after it keep what the
            // page already held.
            ref<u16>(block_row + 16 * u32(c0 / 4)) = u16(word);
        }
    }
}

// Whole BC2 blocks from a 32-bit glyph; y is a multiple of 4.
void to_blocks(const Transfer& t, u32 sp) {
    const u32 alpha_byte = t.srcFormat == PIXELS_ALPHA_HIGH ? 3 : 0;
    const u32 pitch4 = u32(t.srcPitch) & ~3u;
    const Source src{t.src, t.src + u32(t.srcPitch * t.height)};
    u32 dst_row = t.dst + 4 * u32(t.x) + u32((t.y / 4) * t.pitch);
    u32 src_row = t.src;
    // One step of the destination pitch covers a whole row of blocks, while the source has to move
    // on four pixel rows.
    for (s32 r0 = 0; r0 < t.height; r0 += 4, dst_row += u32(t.pitch), src_row += 4 * pitch4) {
        // A glyph 6 rows high gives 4 rows, then 2; the alpha rows of the last block below the
        // glyph are not written.
        const s32 rows = std::min(4, t.height - r0);
        for (s32 c0 = 0; c0 < t.width; c0 += 4) {
            const u32 block = dst_row + 4 * u32(c0);
            const u32 first = src_row + 4 * u32(c0);
            for (s32 r = 0; r < rows; r++) {
                const u32 px = first + u32(r) * pitch4;
                u8 a[4];
                for (u32 c = 0; c < 4; c++) a[c] = src.at(px + 4 * c + alpha_byte);
                // Two pixels share a byte, the left one in the low nibble: alphas 0x80 and 0xFF
                // pack to 0xF8.
                ref<u8>(block + 2 * u32(r)) = u8((a[1] & 0xF0) | (a[0] >> 4));
                ref<u8>(block + 2 * u32(r) + 1) = u8((a[3] & 0xF0) | (a[2] >> 4));
            }
            BlockColours colours;
            // Whole pixels left between this block's first pixel and the end of the image, or 0
            // past the end, where the subtraction would wrap.
            const u32 limit = first < src.end ? (src.end - first) / 4 : 0;
            f_0038e144(gaddr(&colours), first, u32(t.srcPitch), limit, sp);
            if (colours.count == 1) {
                SolidColourFit fit{};
                fit.vtable = gaddr(vt_SolidColourFit);
                fit.colours = gaddr(&colours);
                for (s32 ch = 0; ch < 3; ch++) {
                    // Clamped before the narrowing to a byte, which would otherwise wrap a channel
                    // just outside 0 to 255.
                    const s32 c = arm_f2iz(colours.points[0][ch] * S8 + R);
                    fit.colour[ch] = u8(c < 0 ? 0 : (c > 255 ? 255 : c));
                }
                fit.best = SOLID_BEST_START;
                f_00398fe0(gaddr(&fit), block + 8, 0, 0, sp);
            } else {
                OrderedPartitionFit fit;
                f_00393d90(gaddr(&fit), gaddr(&colours), 0, 0, sp);
                f_0039565c(gaddr(&fit), block + 8, 0, 0, sp);
            }
        }
    }
}

}  // namespace

// Pixel transfer: atlas, destination buffer, x, y; stack: destination pitch, destination format,
// source pixels, width, height, source pitch, source format.
GUEST_FN(f_0039ad00) {
    const Transfer t{r1,
                     s32(r2),
                     s32(r3),
                     ref<s32>(sp),
                     ref<s32>(sp + 4),
                     ref<u32>(sp + 8),
                     ref<s32>(sp + 12),
                     ref<s32>(sp + 16),
                     ref<s32>(sp + 20),
                     ref<s32>(sp + 24)};
    // Held until the function returns, so two transfers into pages of one atlas do not overlap.
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    if (t.width <= 0 || t.height <= 0) return ret(0);
    // Summed in 64 bits so that an image running past the 32-bit address space is refused.
    // to_blocks computes its end address in 32 bits and would get a wrapped one.
    if (u64(t.src) + u64(u32(t.height)) * u64(u32(t.srcPitch)) > 0xFFFFFFFFull) return ret(0);
    switch (t.format) {
        case PIXELS_COVERAGE:
            to_coverage(t);
            break;
        case PIXELS_ALPHA_HIGH:
        case PIXELS_ALPHA_LOW:
            to_words(t);
            break;
        case PIXELS_BC2:
            // 32-bit glyphs bring their own colour, so both halves of each block are written; the
            // other formats supply alpha alone.
            if (t.srcFormat == PIXELS_ALPHA_HIGH || t.srcFormat == PIXELS_ALPHA_LOW)
                to_blocks(t, sp);
            else
                to_block_alpha(t);
            break;
        default:
            break;
    }
    return ret(0);
}
