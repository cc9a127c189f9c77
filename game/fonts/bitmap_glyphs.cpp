// Embedded bitmap glyphs of sfnt fonts: locating a glyph in the strike chosen for the pixel size
// (through the strike's index subtables), reading its metrics and image from the bitmap data table
// (composite bitmaps built from their components), decoding the image rows (1, 2, 4 or 8 bits a
// sample, byte- or bit-aligned rows) into 1-bit, grey or raw output, and the nearest-neighbour
// scaling of a glyph taken from a strike of another size (or tripled for sub-pixel layouts).
#include <cstring>

#include "game/fonts/glyph_path.h"

namespace {

// Bounds composites that contain themselves: load draws components while its level is at most this
// value, and a deeper composite keeps a blank image.
constexpr s32 MAX_BITMAP_LEVEL = 15;

// Resolves the slot address on each use; the functions below take a fresh slot reference after an
// allocation instead of keeping the old one.
BitmapGlyphSlot& sl(u32 s) { return ref<BitmapGlyphSlot>(s); }

// The glyph number and the two offsets fill four bytes, so the slot starts at byte 4. The load
// function relies on that when it passes a record's address plus 4 as a slot address.
struct BitmapComponent {
    u16 glyph;
    s8 xOffset, yOffset;
    BitmapGlyphSlot slot;
};
static_assert(sizeof(BitmapComponent) == 60);

void locate(u32 set_addr, u32 scale, u32 glyph, s32 x, s32 y, u32 slot_addr, u32 sp) {
    BitmapGlyphSlot& s = sl(slot_addr);
    // An offset of 0 stands for "not found". It is set first so that each early return below
    // leaves that answer in the slot, and load tests it before drawing a component.
    s.imageOffset = 0;
    s.glyph = glyph;
    s.imageFormat = 0;
    const u32 st = lo32(f_003e3f44(set_addr, scale, u32(x), u32(y),
                                   StackArgs(sp, {slot_addr + offsetof(BitmapGlyphSlot, request)}).sp));
    if (!st) return;
    const BitmapStrike& strike = ref<BitmapStrike>(st);
    if (glyph < strike.startGlyph || glyph > strike.endGlyph) return;
    const BitmapIndexEntry* entry = nullptr;
    for (u32 k = 0; k < strike.indexCount; k++) {
        const BitmapIndexEntry& e = ref<BitmapIndexEntry>(strike.entries + k * sizeof(BitmapIndexEntry));
        // Entries without a body are passed over, and the first range that holds the glyph wins.
        if (e.firstGlyph <= glyph && glyph <= e.lastGlyph && e.body) {
            entry = &e;
            break;
        }
    }
    if (!entry) return;
    BitmapGlyphSlot& t = sl(slot_addr);
    // resultDepth starts as the depth of the source because load hands it to the decoder as such;
    // the decoder then replaces it with 1 or 8.
    t.strikeDepth = t.resultDepth = strike.bitDepth;
    t.strikeFlags = u8(strike.flags);
    const BitmapIndexSubtable& body = ref<BitmapIndexSubtable>(entry->body);
    t.imageFormat = u16(body.imageFormat);
    const u32 d = glyph - entry->firstGlyph;
    u32 offset = 0;
    switch (body.indexFormat) {
        case 1:
        case 3:
            // The stored value is used as it stands, whereas the other formats add imageDataOffset
            // here.
            offset = ref<u32>(ref<BitmapIndexFormat1>(entry->body).offsets + 4 * d);
            break;
        case 2: {
            const BitmapIndexFormat2& f = ref<BitmapIndexFormat2>(entry->body);
            // All images have one size, so the position follows from the index: at 20 bytes each,
            // the third glyph (d = 2) lies 40 bytes in. The shared metrics come from the subtable.
            offset = body.imageDataOffset + d * f.imageSize;
            t.metrics = f.metrics;
            break;
        }
        case 4: {
            const BitmapIndexFormat4& f = ref<BitmapIndexFormat4>(entry->body);
            // A sparse list of 4-byte pairs, glyph and then offset. A glyph inside the range but
            // absent from the list keeps offset 0.
            for (u32 k = 0; k < f.glyphCount; k++)
                if (ref<u16>(f.pairs + 4 * k) == glyph) {
                    offset = body.imageDataOffset + ref<u16>(f.pairs + 4 * k + 2);
                    break;
                }
            break;
        }
        case 5: {
            const BitmapIndexFormat5& f = ref<BitmapIndexFormat5>(entry->body);
            t.metrics = f.metrics;
            for (u32 k = 0; k < f.glyphCount; k++)
                if (ref<u16>(f.codes + 2 * k) == glyph) {
                    // The position k in the code list counts here, not the distance d from the
                    // first glyph, because the list can have gaps.
                    offset = body.imageDataOffset + k * f.imageSize;
                    break;
                }
            break;
        }
        default:
            break;
    }
    t.imageOffset = offset;
}

// Samples of `depth` bits, most significant first, from the stream one byte at a time.
struct SampleReader {
    u32 stream, sp;
    u32 depth;
    u32 bits = 0, held = 0;
    u32 next() {
        // A depth of 1, 2, 4 or 8 divides a byte evenly, so one new byte is enough and no sample
        // straddles two. At depth 2 the byte 0xB4 yields 2, 3, 1, 0.
        if (held < depth) {
            u8 b = 0;
            scaler::read_bytes(stream, gaddr(&b), 1, sp);
            bits = (bits << 8) | b;
            held += 8;
        }
        held -= depth;
        return (bits >> held) & ((1u << depth) - 1);
    }
    // Drops the unused bits of the current byte, so the next sample starts on a new one.
    void restart() { held = 0, bits = 0; }
};

u32 decode(u32 memory, u32 stream, u32 slot_addr, s32 width, s32 rows, u32 depth, u8 kind, u32 aligned,
           u32 row_bytes_out, u32 max_value, u32 sp) {
    // Kind 0 packs eight pixels to a byte, so a width of 10 takes 2 bytes; the other kinds use one
    // byte per pixel.
    const u32 row_bytes = kind == 0 ? u32(width + 7) / 8 : u32(width);
    const u32 size = width > 0 && rows > 0 ? row_bytes * u32(rows) : 0;
    sl(slot_addr).byteSize = size;
    sl(slot_addr).resultDepth = kind == 0 ? 1 : 8;
    ref<u32>(row_bytes_out) = size ? row_bytes : 0;
    // An empty image allocates nothing and returns 0, with the byte size and row bytes already set
    // to 0.
    if (!size) return 0;
    const u32 image = scaler::tracked_alloc(memory, size, sp);
    u8* out = ptr<u8>(image);
    std::memset(out, 0, size);
    const bool known = depth == 1 || depth == 2 || depth == 4 || depth == 8;
    // Grey output at any other depth returns the zeroed image without reading the stream.
    if (kind != 0 && kind != 255 && !known) return image;
    SampleReader r{stream, sp, known ? depth : 1};
    const bool restart_rows = aligned || (kind != 0 && kind != 255 && depth == 4);
    for (s32 y = 0; y < rows; y++) {
        if (restart_rows) r.restart();
        u8* row = out + size_t(y) * row_bytes;
        for (s32 x = 0; x < width; x++) {
            const u32 s = r.next();
            if (kind == 255) {
                row[x] = u8(s);
            } else if (kind == 0) {
                // Tests the sample's top bit, so a 4-bit sample sets the pixel from 8 upwards. The
                // first pixel goes into the highest bit of the byte.
                if (s >> (r.depth - 1)) row[x >> 3] |= u8(0x80 >> (x & 7));
            } else {
                u32 v = 0;
                switch (depth) {
                    case 1:
                        v = s ? max_value : 0;
                        break;
                    case 2:
                        // With a maximum of 126 the four levels become 0, 42, 84 and 126.
                        v = s * max_value / 3;
                        break;
                    case 4:
                        // For 126 the small term fills the gap that s * 8 leaves at the top: 15
                        // gives 120 + 6 = 126, and 8 gives 64 + 4 = 68. For other maximums s * 17
                        // spreads the samples over 0 to 255.
                        v = max_value == 126 ? s * 8 + ((s / 2) & 6) : s * 17;
                        break;
                    case 8:
                        // The 63 rounds the division: 255 maps to 126 and 128 to 63.
                        v = max_value == 126 ? (s * 126 + 63) / 255 : s;
                        break;
                }
                row[x] = u8(v);
            }
        }
    }
    return image;
}

// Nearest-neighbour resampling of the slot's image to the requested size (and tripling for
// sub-pixel layouts), with its metrics.
void rescale(u32 memory, u32 slot_addr, u8 kind, u32 flags, u32 sp) {
    BitmapGlyphSlot& s = sl(slot_addr);
    const StrikeRequest q = s.request;
    // Both chosen sizes are divisors in the scaling below, so a zero leaves the slot as it is.
    if (!q.chosenX || !q.chosenY) return;
    BigGlyphMetrics& m = s.metrics;
    // Adding half the divisor rounds to nearest: 10 pixels from size 16 to size 24 give (240 + 8)
    // / 16 = 15.
    auto sx = [&](s32 v) { return s32((v * s32(q.requestedX) + q.chosenX / 2) / q.chosenX); };
    auto sy = [&](s32 v) { return s32((v * s32(q.requestedY) + q.chosenY / 2) / q.chosenY); };
    s32 width = m.width, height = m.height;
    s32 new_width = sx(width), new_rows = sy(height);
    if (flags & RENDER_LCD_H) {
        // Width and horizontal bearings end up in sub-pixels, while the advance is scaled without
        // the factor of three. The horizontal layout wins if both flags are set.
        new_width *= 3;
        m.horiBearingX = s16(m.horiBearingX * 3);
        m.vertBearingX = s16(m.vertBearingX * 3);
    } else if (flags & RENDER_LCD_V) {
        new_rows *= 3;
        m.horiBearingY = s16(m.horiBearingY * 3);
        m.vertBearingY = s16(m.vertBearingY * 3);
    }
    auto row_pass = [&]() {
        BitmapGlyphSlot& t = sl(slot_addr);
        if (t.bitmap && new_rows > 0) {
            const u32 image = scaler::tracked_alloc(memory, u32(new_rows) * t.rowBytes, sp);
            BitmapGlyphSlot& u = sl(slot_addr);
            for (s32 j = 0; j < new_rows; j++) {
                // Picks the source row for row j: going from 2 rows to 4 reads rows 0, 0, 1, 1.
                // With a height of 1 the numerator starts at -1, hence the clamp to 0.
                s32 src = (j * height + height / 2 - 1) / new_rows;
                if (src < 0) src = 0;
                std::memcpy(ptr<u8>(image + u32(j) * u.rowBytes), ptr<u8>(u.bitmap + u32(src) * u.rowBytes),
                            u.rowBytes);
            }
            scaler::tracked_free(memory, u.bitmap, sp);
            sl(slot_addr).bitmap = image;
        }
        BitmapGlyphSlot& u = sl(slot_addr);
        // The captured height is updated because a column pass that follows must walk the new
        // number of rows. Metrics are scaled even when the slot has no bitmap.
        height = new_rows;
        u.metrics.height = u16(new_rows);
        u.metrics.horiBearingY = s16(sy(u.metrics.horiBearingY));
        u.metrics.vertBearingY = s16(sy(u.metrics.vertBearingY));
        u.metrics.vertAdvance = u16(sy(u.metrics.vertAdvance));
    };
    auto column_pass = [&]() {
        const u32 new_row_bytes = kind == 0 ? u32(new_width + 7) / 8 : u32(new_width);
        BitmapGlyphSlot& t = sl(slot_addr);
        if (t.bitmap && height > 0 && new_width > 0) {
            const u32 image = scaler::tracked_alloc(memory, u32(height) * new_row_bytes, sp);
            // The 1-bit branch below just sets bits, so the image must start out clear.
            std::memset(ptr<void>(image), 0, u32(height) * new_row_bytes);
            BitmapGlyphSlot& u = sl(slot_addr);
            for (s32 y = 0; y < height; y++) {
                const u8* from = ptr<u8>(u.bitmap + u32(y) * u.rowBytes);
                u8* to = ptr<u8>(image + u32(y) * new_row_bytes);
                for (s32 j = 0; j < new_width; j++) {
                    // The same mapping as for rows: tripling a width of 2 reads columns 0, 0, 0,
                    // 1, 1, 1.
                    s32 src = (j * width + width / 2 - 1) / new_width;
                    if (src < 0) src = 0;
                    if (kind == 0) {
                        if (from[src >> 3] & (0x80 >> (src & 7))) to[j >> 3] |= u8(0x80 >> (j & 7));
                    } else {
                        to[j] = from[src];
                    }
                }
            }
            scaler::tracked_free(memory, u.bitmap, sp);
            sl(slot_addr).bitmap = image;
        }
        BitmapGlyphSlot& u = sl(slot_addr);
        width = new_width;
        u.metrics.width = u16(new_width);
        // Stored after the copying, which still needs the old row size to walk the source. The row
        // pass reads this value, so it works whether it runs before or after.
        u.rowBytes = new_row_bytes;
        u.metrics.horiBearingX = s16(sx(u.metrics.horiBearingX));
        u.metrics.vertBearingX = s16(sx(u.metrics.vertBearingX));
        u.metrics.horiAdvance = u16(sx(u.metrics.horiAdvance));
    };
    // The column pass works pixel by pixel, so it runs on the smaller row count: before the rows
    // are enlarged, but after they are reduced. Going from 10 rows to 20, it handles 10.
    if (new_rows > height) {
        if (new_width != width) column_pass();
        row_pass();
    } else if (new_rows < height) {
        row_pass();
        if (new_width != width) column_pass();
    } else if (new_width != width) {
        column_pass();
    }
    BitmapGlyphSlot& u = sl(slot_addr);
    u.byteSize = u.rowBytes * u32(u.metrics.height);
}

void load(u32 set_addr, u32 scale, u32 slot_addr, u32 stream, u32 table, u8 kind, s32 level, u32 max_value,
          u32 flags, u32 sp) {
    const u32 memory = ref<BitmapStrikeSet>(set_addr).memory;
    // Metrics and image are read one after the other from this position, so the reads below must
    // keep their order.
    scaler::seek(stream, table + sl(slot_addr).imageOffset, sp);
    sl(slot_addr).smallMetrics = 0;
    sl(slot_addr).bitmap = 0;
    sl(slot_addr).rowBytes = 0;
    sl(slot_addr).byteSize = 0;
    const u32 metrics = slot_addr + offsetof(BitmapGlyphSlot, metrics);
    const u16 format = sl(slot_addr).imageFormat;
    // -1 means there are no rows to decode, 0 that rows follow each other without padding, and 1
    // that each row starts on a new byte.
    s32 aligned = -1;
    switch (format) {
        case 1:
        case 2:
            f_003e4324(metrics, stream, 0, 0, sp);
            sl(slot_addr).smallMetrics = 1;
            aligned = format == 1;
            break;
        case 5:
            // This format stores no metrics with the image; the slot keeps those that locate
            // copied from the index subtable.
            aligned = 0;
            break;
        case 6:
        case 7:
            f_003e46f4(metrics, stream, 0, 0, sp);
            aligned = format == 6;
            break;
        case 8:
            f_003e4324(metrics, stream, 0, 0, sp);
            sl(slot_addr).smallMetrics = 1;
            {
                u8 pad;
                // The pad byte has to be consumed so that the component count is read from the
                // right place.
                scaler::read_bytes(stream, gaddr(&pad), 1, sp);
            }
            break;
        case 9:
            f_003e46f4(metrics, stream, 0, 0, sp);
            break;
        default:
            break;
    }
    u32 bitmap = 0, row_bytes = 0;
    // A maximum value of 0 asks for metrics alone: no image is decoded or composed, but the
    // scaling at the end still adjusts the metrics.
    if (aligned >= 0 && max_value) {
        const BitmapGlyphSlot& s = sl(slot_addr);
        StackArgs a(sp, {s.metrics.height, s.resultDepth, kind, u32(aligned), gaddr(&row_bytes), max_value});
        bitmap = lo32(f_003e544c(memory, stream, slot_addr, s.metrics.width, a.sp));
    } else if (format == 8 || format == 9) {
        const u32 count = scaler::read_u16(stream, sp);
        const u32 records = scaler::tracked_alloc(memory, count ? count * sizeof(BitmapComponent) : 4, sp);
        BitmapComponent* c = ptr<BitmapComponent>(records);
        for (u32 k = 0; k < count; k++) {
            std::memset(&c[k], 0, sizeof c[k]);
            c[k].glyph = scaler::read_u16(stream, sp);
            u8 b[2];
            scaler::read_bytes(stream, gaddr(b), 2, sp);
            c[k].xOffset = s8(b[0]);
            c[k].yOffset = s8(b[1]);
        }
        // Components are looked up at the size chosen for the composite, not at the size
        // requested, so that they match its metrics. The finished composite is then scaled as a
        // whole.
        const StrikeRequest q = sl(slot_addr).request;
        for (u32 k = 0; k < count; k++)
            locate(set_addr, scale, c[k].glyph, q.chosenX, q.chosenY,
                   records + k * sizeof(BitmapComponent) + 4, sp);
        if (max_value) {
            // The canvas takes its size from the composite's own metrics, and parts of components
            // that fall outside it are clipped below.
            const BigGlyphMetrics m = sl(slot_addr).metrics;
            row_bytes = kind != 0 ? m.width : u32(m.width + 7) / 8;
            const u32 size = row_bytes * m.height;
            bitmap = scaler::tracked_alloc(memory, size ? size : 1, sp);
            std::memset(ptr<void>(bitmap), 0, size);
            sl(slot_addr).byteSize = size;
            if (level <= MAX_BITMAP_LEVEL)
                for (u32 k = 0; k < count; k++) {
                    const u32 cs = records + k * sizeof(BitmapComponent) + 4;
                    // The component was not found in the strike, so it is left out and the others
                    // are still drawn.
                    if (!sl(cs).imageOffset) continue;
                    load(set_addr, scale, cs, stream, table, kind, level + 1, max_value, flags, sp);
                    const BitmapGlyphSlot& part = sl(cs);
                    if (!part.bitmap) continue;
                    const s32 dx = c[k].xOffset, dy = c[k].yOffset;
                    for (s32 y = 0; y < part.metrics.height; y++) {
                        const s32 ty = dy + y;
                        if (ty < 0 || ty >= m.height) continue;
                        const u8* from = ptr<u8>(part.bitmap + u32(y) * part.rowBytes);
                        u8* to = ptr<u8>(bitmap + u32(ty) * row_bytes);
                        for (s32 x = 0; x < part.metrics.width; x++) {
                            const s32 tx = dx + x;
                            if (tx < 0 || tx >= m.width) continue;
                            if (kind != 0) {
                                // Where components overlap, the larger sample is kept; in 1-bit
                                // output the set bits are merged.
                                if (from[x] > to[tx]) to[tx] = from[x];
                            } else if (from[x >> 3] & (0x80 >> (x & 7))) {
                                to[tx >> 3] |= u8(0x80 >> (tx & 7));
                            }
                        }
                    }
                    // The pixels are now in the canvas, so the component's bitmap is released
                    // here, before the records that hold its address.
                    scaler::tracked_free(memory, part.bitmap, sp);
                    sl(cs).bitmap = 0;
                }
        }
        scaler::tracked_free(memory, records, sp);
    }
    BitmapGlyphSlot& s = sl(slot_addr);
    // The slot must hold the finished image before the call below, which reads bitmap and row size
    // from it and replaces them. Raw output (kind 255) is left at the strike's size.
    s.bitmap = bitmap;
    s.rowBytes = row_bytes;
    const StrikeRequest q = s.request;
    if (kind != 255 &&
        ((flags & (RENDER_LCD_H | RENDER_LCD_V)) || q.chosenX != q.requestedX || q.chosenY != q.requestedY))
        f_003e4cfc(memory, slot_addr, kind, flags, sp);
}

}  // namespace

// Locate: strike set, scale table, stream, glyph; [sp] x ppem, y ppem, slot.
GUEST_FN(f_003e411c) {
    // The return value is 0 whether or not the glyph was found; the slot's imageOffset tells.
    locate(r0, r1, r3, s32(stack_arg(sp, 0)), s32(stack_arg(sp, 1)), stack_arg(sp, 2), sp);
    return ret(0);
}

// Load: strike set, scale table, slot, stream; [sp] table offset, output kind, level, maximum
// value, flags.
GUEST_FN(f_003e6564) {
    // For components load calls itself directly, raising the level by one each time.
    load(r0, r1, r2, r3, stack_arg(sp, 0), u8(stack_arg(sp, 1)), s32(stack_arg(sp, 2)), stack_arg(sp, 3),
         stack_arg(sp, 4), sp);
    return ret(0);
}

// Decode rows: memory, stream, slot, width; [sp] rows, source depth, output kind, byte aligned,
// row bytes out, maximum value.
GUEST_FN(f_003e544c) {
    // Returns the image address, or 0 when the width or the row count is not positive.
    return ret(decode(r0, r1, r2, s32(r3), s32(stack_arg(sp, 0)), stack_arg(sp, 1), u8(stack_arg(sp, 2)),
                      stack_arg(sp, 3), stack_arg(sp, 4), stack_arg(sp, 5), sp));
}

// Scale: memory, slot, output kind, flags.
GUEST_FN(f_003e4cfc) {
    rescale(r0, r1, u8(r2), r3, sp);
    return ret(0);
}
