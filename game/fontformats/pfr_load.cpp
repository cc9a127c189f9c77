// PFR font loading: the header, one logical font of the directory with its matrix and stroke or
// bold values, its physical font record (resolutions, bounding box, extra items: bitmap sizes,
// font ID, stem snaps, kerning; the auxiliary data; blue values and standard stems; the character
// records in the standard or the compact encoding), the set widths and the font-wide metrics.
// Also the character map, the font name, the point transform and the teardown.
//
// Font data is outside input: the physical font record is read whole and parsed with bounds
// checks, a logical font index beyond the directory and a file without the signature are refused
// through the error exit, blue values beyond 14 and stem snaps beyond 12 a direction are dropped.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "game/fontformats/pfr_types.h"

namespace {

// Parsing runs in file order through one guest record, PfrFont, which is reached by address
// through pf() and filled step by step. The header and logical record are read straight from the
// stream; the physical record is copied to memory and walked by a Cursor, so side trips to the
// bitmap tables can move the stream freely. The point matrix must be set before any stem or blue
// value is transformed, and the character records must exist before bitmap and kerning codes are
// turned into record indexes. The font-wide metrics come last because they may load glyphs of the
// new font. Lookups report success through lastLookupFound, as index 0 is also a valid result.
PfrFont& pf(u32 f) { return ref<PfrFont>(f); }

u8 byte(u32 stream, u32 sp) {
    u8 b = 0;
    scaler::read_bytes(stream, gaddr(&b), 1, sp);
    return b;
}
u32 u24(u32 stream, u32 sp) {
    u8 b[3];
    scaler::read_bytes(stream, gaddr(b), 3, sp);
    return u32(b[0]) << 16 | u32(b[1]) << 8 | b[2];
}
// Shifting the 24-bit value to the top and back copies bit 23 into the upper byte: 0xFFFFFE
// becomes -2.
s32 s24(u32 v) { return s32(v << 8) >> 8; }

// A bounded reader over a block of the file held in memory; running past its end raises.
struct Cursor {
    // Needed only so that need() can raise against the right scaler memory.
    u32 memory;
    const u8* p;
    const u8* end;
    u32 sp;
    // Compares the request with the bytes left rather than advancing first, so a huge count is
    // refused without forming a pointer beyond the block. Every reader below calls it before
    // touching p.
    void need(u32 n) const {
        if (u32(end - p) < n) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    }
    u8 u8v() {
        need(1);
        return *p++;
    }
    u16 u16v() {
        need(2);
        const u16 v = u16(p[0] << 8 | p[1]);
        p += 2;
        return v;
    }
    u32 u24v() {
        need(3);
        const u32 v = u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
        p += 3;
        return v;
    }
    void skip(u32 n) {
        need(n);
        p += n;
    }
};

// A value transformed along one axis (the other coordinate one 65536th); its integer part.
s32 along(u32 font, s32 v, bool x_axis, u32 sp) {
    // Relies on pointMatrix being set already. The value is passed as 16.16 and shifted back
    // afterwards: with a factor of 0.5, 100 goes in as 6553600, comes out as 3276800 and returns
    // 50.
    s32 rx = 0, ry = 0;
    // f_003fe7a8 takes the address of its y result from the guest stack, so it cannot be a plain
    // argument.
    StackArgs a(sp, {gaddr(&ry)});
    if (x_axis)
        f_003fe7a8(font, u32(v) << 16, 1, gaddr(&rx), a.sp);
    else
        f_003fe7a8(font, 1, u32(v) << 16, gaddr(&rx), a.sp);
    return (x_axis ? rx : ry) >> 16;
}

// The index of a code in the character records; sets lastLookupFound.
u32 char_index(u32 font, u32 code) { return lo32(f_003fe288(font, code, 0, 0, 0)); }

// The cursor is a copy confined to one extra item. Bits of g choose a short or long form for each
// field of every size entry, and the character tables themselves lie elsewhere in the file, at
// offsets counted from tables_base.
void read_bitmap_sizes(u32 font, Cursor item, u32 tables_base, u32 sp) {
    const u32 memory = pf(font).memory, stream = pf(font).stream;
    item.skip(3);
    const u8 g = item.u8v();
    const u32 count = item.u8v();
    if (count == 0) return;
    const u32 sizes = scaler::tracked_alloc(memory, 12 * count, sp);
    // Zeroed so that a size without characters ends up with count 0 and no entries.
    std::memset(ptr<void>(sizes), 0, 12 * count);
    // A non-zero address here also makes read_extra_items ignore later bitmap items; an item with
    // a zero count leaves it clear, so a later one can still supply the sizes.
    pf(font).bitmapSizes = sizes;
    pf(font).bitmapSizeCount = s16(count);
    for (u32 k = 0; k < count; k++) {
        PfrBitmapSize& s = ref<PfrBitmapSize>(sizes + 12 * k);
        s.ppemX = g & 1 ? item.u16v() : item.u8v();
        s.ppemY = g & 2 ? item.u16v() : item.u8v();
        const u8 flags = item.u8v();
        const u32 table_size = g & 4 ? item.u24v() : item.u16v();
        const u32 table_offset = g & 8 ? item.u24v() : item.u16v();
        const u32 chars = g & 16 ? item.u16v() : item.u8v();
        // The test stands after all the fields are read, because skipping earlier would leave the
        // cursor in the middle of this entry and misalign the next.
        if (chars == 0) continue;
        const u32 table = scaler::tracked_alloc(memory, table_size ? table_size : 1, sp);
        scaler::seek(stream, tables_base + table_offset, sp);
        scaler::read_bytes(stream, table, s32(table_size), sp);
        const u32 entries = scaler::tracked_alloc(memory, 12 * chars, sp);
        std::memset(ptr<void>(entries), 0, 12 * chars);
        // A second cursor limits decoding to the bytes of this table, so a character count too
        // large for the table raises instead of reading on.
        Cursor t{memory, ptr<u8>(table), ptr<u8>(table) + table_size, sp};
        for (u32 c = 0; c < chars; c++) {
            PfrBitmapChar& e = ref<PfrBitmapChar>(entries + 12 * c);
            // Only the code is known at this point; glyph stays 0 until the main loader resolves
            // it against the character records.
            e.code = flags & 1 ? t.u16v() : t.u8v();
            e.size = flags & 2 ? t.u16v() : t.u8v();
            e.offset = s32(flags & 4 ? t.u24v() : t.u16v());
        }
        scaler::tracked_free(memory, table, sp);
        PfrBitmapSize& s2 = ref<PfrBitmapSize>(sizes + 12 * k);
        s2.entries = entries;
        s2.count = s32(chars);
    }
}

// The kerning pair data of a run of type-4 extra items.
void read_kerning(u32 font, const std::vector<Cursor>& items, u32 sp) {
    const u32 memory = pf(font).memory;
    u32 total = 0;
    // Iterating by value leaves the stored cursors unmoved. This pass reads just the leading count
    // of each item to size the pair array, and the second pass starts again from the same byte.
    for (Cursor c : items) total += c.u8v();
    const u32 head = scaler::tracked_alloc(memory, sizeof(KernTable), sp);
    std::memset(ptr<void>(head), 0, sizeof(KernTable));
    const u32 list = scaler::tracked_alloc(memory, 4, sp);
    const u32 sub = scaler::tracked_alloc(memory, sizeof(KernSubtable), sp);
    std::memset(ptr<void>(sub), 0, sizeof(KernSubtable));
    const u32 pairs = scaler::tracked_alloc(memory, sizeof(KernPairList), sp);
    std::memset(ptr<void>(pairs), 0, sizeof(KernPairList));
    const u32 entries = scaler::tracked_alloc(memory, 8 * (total ? total : 1), sp);
    // The subtable list is a one-element array, as all items of the run are merged into a single
    // subtable.
    ref<u32>(list) = sub;
    KernTable& h = ref<KernTable>(head);
    h.memory = memory;
    h.subtableCount = 1;
    h.subtables = list;
    KernSubtable& s = ref<KernSubtable>(sub);
    s.memory = memory;
    s.length = 20;
    s.coverage = 1;
    s.pairs = pairs;
    KernPairList& l = ref<KernPairList>(pairs);
    l.memory = memory;
    l.entries = entries;
    u32 n = 0;
    for (Cursor c : items) {
        const u32 count = c.u8v();
        // Each item has its own base, which is added to every adjustment in it.
        const s16 base = s16(c.u16v());
        const u8 flags = c.u8v();
        for (u32 k = 0; k < count && n < total; k++) {
            const u32 left = flags & 1 ? c.u16v() : c.u8v();
            const u32 right = flags & 1 ? c.u16v() : c.u8v();
            // Two-byte adjustments are signed and one-byte ones are not, so negative kerning in
            // the short form comes from the base: base -50 with byte 20 gives -30.
            const s32 adjust = flags & 2 ? s16(c.u16v()) : s32(c.u8v());
            // The key holds character codes for now, the left one in the high half: codes 65 and
            // 86 give 65 * 65536 + 86 = 4259926. The main loader rewrites both halves as record
            // indexes.
            ref<KernPair>(entries + 8 * n) = {left << 16 | right, s16(base + adjust), 0};
            n++;
        }
    }
    l.pairCount = u16(n);
    pf(font).kerning = head;
}

// Each item carries its own size, and the outer cursor moves past the whole item before it is
// parsed. Types without a branch here are therefore skipped, and a parser that reads less than its
// item cannot disturb the next one.
void read_extra_items(u32 font, Cursor& c, u32 tables_base, u32 sp) {
    const u32 count = c.u8v();
    std::vector<Cursor> kerning;
    for (u32 k = 0; k < count; k++) {
        const u32 size = c.u8v();
        const u8 type = c.u8v();
        c.need(size);
        Cursor item{c.memory, c.p, c.p + size, sp};
        c.p += size;
        if (type == 4) {
            kerning.push_back(item);
            // Consecutive kerning items are only collected. The last item of the list falls
            // through instead, since no later item would trigger the flush below.
            if (k + 1 < count) continue;
        }
        if (!kerning.empty()) {
            // The first run wins: once a kerning table exists, a later separate run is dropped.
            if (!pf(font).kerning) read_kerning(font, kerning, sp);
            kerning.clear();
        }
        if (type == 1) {
            if (!pf(font).bitmapSizes) read_bitmap_sizes(font, item, tables_base, sp);
        } else if (type == 2) {
            // The ID ends at a zero byte or at the end of the item, whichever comes first, so the
            // stored string need not be terminated; the copy gets its own terminator.
            u32 n = 0;
            while (n < size && item.p[n]) n++;
            const u32 id = scaler::tracked_alloc(c.memory, n + 1, sp);
            std::memcpy(ptr<void>(id), item.p, n);
            ref<u8>(id + n) = 0;
            // With several ID items the last one is kept, and the earlier copy is released here.
            scaler::tracked_free(c.memory, pf(font).fontId, sp);
            pf(font).fontId = id;
        } else if (type == 3) {
            // One byte packs both counts, x in the high half: 0x23 means two x snaps followed by
            // three y snaps.
            const u8 counts = item.u8v();
            const u32 xs = counts >> 4, ys = counts & 15;
            pf(font).xSnapCount = xs < 12 ? xs : 12;
            pf(font).ySnapCount = ys < 12 ? ys : 12;
            // Runs over the stored count, not the capped one, because surplus x values must still
            // be consumed for the y values to be read from the right place.
            for (u32 i = 0; i < xs; i++) {
                const s32 v = along(font, s16(item.u16v()), true, sp);
                if (i < 12) pf(font).xSnaps[i] = v;
            }
            for (u32 i = 0; i < ys; i++) {
                const s32 v = along(font, s16(item.u16v()), false, sp);
                if (i < 12) pf(font).ySnaps[i] = v;
            }
        }
    }
}

// Format digit 0 selects fixed-layout records whose field widths come from flags. Other digits
// select the compact form, where each record has its own mode byte and is coded relative to the
// one before, so code, width, size and offset persist across iterations.
void read_characters(u32 font, Cursor& c, u8 flags, u32 standard_width, u32 sp) {
    const u32 memory = pf(font).memory;
    const s32 n = c.u16v();
    pf(font).pfrCharCount = s16(n);
    const u32 records = scaler::tracked_alloc(memory, 8 * u32(n ? n : 1), sp);
    // The 0xFFFF prefilled as code is what mode 3 of the compact encoding picks up, since it reads
    // no code bytes.
    for (s32 k = 0; k < n; k++) ref<PfrCharRecord>(records + 8 * u32(k)) = {0xFFFF, 0, 0};
    pf(font).charRecords = records;
    // The range starts inverted so that the first record sets both ends; a font without characters
    // keeps minimum 0xFFFF and maximum 0.
    pf(font).minCharCode = 0xFFFF;
    pf(font).maxCharCode = 0;
    const u32 widths = lo32(f_003ed52c(memory, u32(n), u32(n), 0, sp));
    // Both fields name the same metrics block; its advances and side bearings are filled in step
    // with the character records, index for index.
    pf(font).ownedSetWidths = pf(font).setWidths = widths;
    const GlyphMetrics& m = ref<GlyphMetrics>(widths);
    u32 code = 0, width = standard_width, size = 0, offset = 0;
    for (s32 k = 0; k < n; k++) {
        PfrCharRecord& r = ref<PfrCharRecord>(records + 8 * u32(k));
        if (pf(font).formatDigit == 0) {
            code = flags & 2 ? c.u16v() : c.u8v();
            // Without a stored width every character takes the standard width of the physical
            // font.
            width = flags & 4 ? c.u16v() : standard_width;
            if (flags & 8) c.skip(1);
            size = flags & 16 ? c.u16v() : c.u8v();
            offset = flags & 32 ? c.u24v() : c.u16v();
            r.code = u16(code);
        } else {
            const u8 f = c.u8v();
            // Compact codes count from the one after the previous code, or from 0 for the first
            // record. After code 65, mode 0 gives 66 and mode 1 with byte 3 gives 69.
            const u32 next = k == 0 ? 0 : code + 1;
            switch (f & 3) {
                case 0:
                    code = next;
                    break;
                case 1:
                    code = next + c.u8v();
                    break;
                case 2:
                    code = next + c.u16v();
                    break;
                default:
                    code = r.code;
                    break;
            }
            switch ((f >> 2) & 3) {
                case 0:
                    break;
                case 1:
                    // Width changes are relative to the previous character, and for the first one
                    // to the standard width.
                    width += c.u8v();
                    break;
                case 2:
                    width -= c.u8v();
                    break;
                default:
                    width = c.u16v();
                    break;
            }
            // Must be taken before size is overwritten, as it is the end of the previous glyph
            // program. With offset 100 and size 40, mode 0 places the next program at 140 and mode
            // 1 with byte 5 at 145.
            const u32 previous_end = offset + size;
            switch ((f >> 4) & 3) {
                case 0:
                    size = c.u8v();
                    break;
                case 1:
                    // A single byte reaches sizes 256 to 511 here and 512 to 767 in the next mode,
                    // which keeps medium programs out of the two-byte form.
                    size = c.u8v() + 256u;
                    break;
                case 2:
                    size = c.u8v() + 512u;
                    break;
                default:
                    size = c.u16v();
                    break;
            }
            switch ((f >> 6) & 3) {
                case 0:
                    offset = previous_end;
                    break;
                case 1:
                    offset = previous_end + c.u8v();
                    break;
                case 2:
                    offset = c.u16v();
                    break;
                default:
                    offset = c.u24v();
                    break;
            }
            r.code = u16(code);
        }
        r.size = u16(size);
        r.offset = offset;
        ref<u16>(m.advances + 2 * u32(k)) = u16(width);
        ref<s16>(m.sideBearings + 2 * u32(k)) = 0;
        if (width > pf(font).maxSetWidth) pf(font).maxSetWidth = width;
        if (r.code < pf(font).minCharCode) pf(font).minCharCode = r.code;
        if (r.code > pf(font).maxCharCode) pf(font).maxCharCode = r.code;
    }
}

// Loads the glyph just to scan its untransformed y coordinates and releases the element before
// returning. The first point seeds the result, and only pointCount points are compared.
s32 extreme_y(u32 font, u32 glyph, bool largest, u32 sp) {
    s16 w = 0, h = 0;
    StackArgs a(sp, {0});
    const u32 e = lo32(f_00402350(font, glyph, gaddr(&w), gaddr(&h), a.sp));
    const GlyphElement& el = ref<GlyphElement>(e);
    s32 v = ref<s16>(el.unitY);
    for (s32 k = 1; k < el.pointCount; k++) {
        const s32 y = ref<s16>(el.unitY + 2 * u32(k));
        if (largest ? y > v : y < v) v = y;
    }
    f_003fc5ec(e, 0, 0, 0, sp);
    return v;
}

// Three sources are tried in turn: a metrics item in the auxiliary data, the outlines of two
// sample letters, and fixed fractions of the metrics units. Needs auxData still allocated and the
// character records complete.
void font_metrics(u32 font, u32 sp) {
    constexpr s32 UNKNOWN = 0x7FFF;
    PfrFont& f = pf(font);
    // The sentinel marks values not supplied yet, so each one left over gets its own fallback
    // below.
    f.ascender = UNKNOWN;
    f.descender = -UNKNOWN;
    f.lineGap = UNKNOWN;
    f.word272 = 0;
    s32 values[5] = {};
    const u32 results[5] = {gaddr(&values[0]), gaddr(&values[1]), gaddr(&values[2]), gaddr(&values[3]),
                            gaddr(&values[4])};
    bool found = false;
    // A type 2 item is preferred; type 7 is searched only when no usable type 2 item is found. The
    // search returns 0 on success.
    for (u32 type : {2u, 7u}) {
        StackArgs a(sp, {gaddr(results)});
        if (!found && f.auxData && lo32(f_003fe300(font, f.auxData, u32(f.auxSize), type, a.sp)) == 0)
            found = true;
    }
    if (found) {
        PfrFont& g = pf(font);
        g.ascender = values[0];
        // The item stores the descent as a positive distance, while the record keeps the descender
        // below the baseline as a negative number.
        g.descender = -values[1];
        g.lineGap = values[2];
        g.maxSetWidth = u32(values[3]);
        g.auxFlag = values[4];
    } else {
        // Codes 102 and 103 are the letters f and g: the top of the first stands for the ascender,
        // the bottom of the second for the descender. The found flag is tested before the next
        // lookup overwrites it, and record 0 is not accepted as a sample.
        const u32 fi = char_index(font, 102);
        if (pf(font).lastLookupFound && fi != 0) pf(font).ascender = extreme_y(font, fi, true, sp);
        const u32 gi = char_index(font, 103);
        if (pf(font).lastLookupFound && gi != 0) pf(font).descender = extreme_y(font, gi, false, sp);
    }
    PfrFont& h = pf(font);
    // With 1000 units the fallbacks are 750 and -250, which leaves a gap of 0. Sampled values of
    // 700 and -200 leave -200 + 1000 - 700 = 100.
    if (h.ascender == UNKNOWN) h.ascender = h.metricsUnits * 3 / 4;
    if (h.descender == -UNKNOWN) h.descender = h.metricsUnits / -4;
    if (h.lineGap == UNKNOWN) h.lineGap = h.descender + h.metricsUnits - h.ascender;
    // Letters taller in total than the metrics units would give a negative gap, which is clamped.
    if (h.lineGap < 0) h.lineGap = 0;
    h.word272 = 32;
    h.matrixEntry2 = u32(h.fontMatrix[2]);
}

}  // namespace

// 24-bit big-endian values: address of 3 bytes.
GUEST_FN(f_003fe258) {
    return ret(u32(s24(u32(ref<u8>(r0)) << 16 | u32(ref<u8>(r0 + 1)) << 8 | ref<u8>(r0 + 2))));
}
// The unsigned counterpart of f_003fe258: bytes FF FF FE give 16777214 here and -2 there.
GUEST_FN(f_003fe270) { return ret(u32(ref<u8>(r0)) << 16 | u32(ref<u8>(r0 + 1)) << 8 | ref<u8>(r0 + 2)); }

// Point transform: font, x, y, x result; [sp] y result.
GUEST_FN(f_003fe7a8) {
    const PfrFont& f = pf(r0);
    const s32 x = s32(r1), y = s32(r2);
    // Entries 0 and 1 say where the x axis goes, entries 2 and 3 where the y axis goes. Both
    // inputs are copied first, so a result may overwrite the caller's own coordinates.
    ref<s32>(r3) = fixed::mul16(x, f.pointMatrix[0]) + fixed::mul16(y, f.pointMatrix[2]) + f.pointOffset[0];
    ref<s32>(ref<u32>(sp)) =
        fixed::mul16(x, f.pointMatrix[1]) + fixed::mul16(y, f.pointMatrix[3]) + f.pointOffset[1];
    return ret(0);
}

// Character map: font, code. The record index, with lastLookupFound.
GUEST_FN(f_003fe288) {
    PfrFont& f = pf(r0);
    const u16 code = u16(r1);
    // The binary search depends on records in ascending code order. A count of 0 makes hi -1 and
    // ends the search at once.
    s32 lo = 0, hi = f.pfrCharCount - 1;
    while (f.charRecords && lo <= hi) {
        const s32 mid = (lo + hi) / 2;
        const u16 c = ref<PfrCharRecord>(f.charRecords + 8 * u32(mid)).code;
        if (c == code) {
            f.lastLookupFound = 1;
            return ret(u32(mid));
        }
        if (c < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // A miss returns 0, the same as a hit on the first record, so callers that care must read this
    // flag before the next lookup.
    f.lastLookupFound = 0;
    return ret(0);
}

// Font name: a tracked copy of the font ID, or null.
GUEST_FN(f_003fe820) {
    const PfrFont& f = pf(r0);
    if (!f.fontId) return ret(0);
    const u32 n = u32(std::strlen(ptr<char>(f.fontId)));
    // The caller owns the returned copy; the font keeps its own.
    const u32 copy = scaler::tracked_alloc(f.memory, n + 1, sp);
    std::memcpy(ptr<void>(copy), ptr<void>(f.fontId), n + 1);
    return ret(copy);
}

// Teardown (null: nothing).
GUEST_FN(f_003fe710) {
    if (!r0) return ret(0);
    // The record is copied because it is itself freed last, after the blocks it points to.
    const PfrFont f = pf(r0);
    scaler::tracked_free(f.memory, f.charRecords, sp);
    // The entries of each size have to go before the array that holds their addresses.
    for (s32 k = f.bitmapSizeCount - 1; k >= 0 && f.bitmapSizes; k--)
        scaler::tracked_free(f.memory, ref<PfrBitmapSize>(f.bitmapSizes + 12 * u32(k)).entries, sp);
    scaler::tracked_free(f.memory, f.bitmapSizes, sp);
    scaler::tracked_free(f.memory, f.fontId, sp);
    scaler::tracked_free(f.memory, r0, sp);
    return ret(0);
}

// Auxiliary metrics search: font, data, size, item type; [sp] five result addresses.
GUEST_FN(f_003fe300) {
    const u8* p = ptr<u8>(r1);
    const u32 size = r2, type = r3;
    const u32* out = ptr<u32>(ref<u32>(sp));
    // Each item starts with a two-byte size, which counts these four header bytes too, and a
    // two-byte type. The loop condition keeps the header inside the data.
    for (u32 at = 0; at + 4 <= size;) {
        const u32 item = u32(p[at] << 8 | p[at + 1]), kind = u32(p[at + 2] << 8 | p[at + 3]);
        // A zero size ends the list; without this the position would not advance and the loop
        // would not end.
        if (item == 0) break;
        if (kind == type) {
            // The minimum is one more than the last byte read below: q[32] for type 2, q[21] for
            // type 7. A shorter item, or one running past the data, counts as not found.
            const u32 need = type == 2 ? 33 : 22;
            if (item < need || at + item > size) break;
            const u8* q = p + at;
            auto v = [&](u32 i) { return s32(s16(q[i] << 8 | q[i + 1])); };
            if (type == 2) {
                ref<s32>(out[0]) = v(14), ref<s32>(out[1]) = v(16), ref<s32>(out[2]) = v(22);
                // Both layouts deliver the same five results in the same order: ascent, descent,
                // line gap, maximum width and a flag, which type 2 stores inverted.
                ref<s32>(out[3]) = v(26), ref<s32>(out[4]) = (q[32] & 1) ^ 1;
            } else {
                ref<s32>(out[0]) = v(4), ref<s32>(out[1]) = v(12), ref<s32>(out[2]) = v(14);
                ref<s32>(out[3]) = v(6), ref<s32>(out[4]) = q[21];
            }
            return ret(0);
        }
        at += item;
    }
    return ret(1);
}

// Load a PFR font: memory, stream, logical font index.
GUEST_FN(f_00402720) {
    const u32 memory = r0, stream = r1;
    const s32 index = s32(s16(r2));
    const u32 font = scaler::tracked_alloc(memory, sizeof(PfrFont), sp);
    // Zero fill matters: the later steps read null addresses and zero counts as not loaded.
    std::memset(ptr<void>(font), 0, sizeof(PfrFont));
    pf(font).memory = memory;
    pf(font).logicalFontIndex = s16(index);
    pf(font).stream = stream;
    u8 head[43];
    scaler::seek(stream, 0, sp);
    // Ten bytes are enough to check the signature and format; the full 43 are read only after that
    // check passes.
    scaler::read_bytes(stream, gaddr(head), 10, sp);
    if (head[0] != 'P' || head[1] != 'F' || head[2] != 'R') scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    pf(font).formatDigit = u8(head[3] - '0');
    pf(font).headerSize = s16(head[8] << 8 | head[9]);
    pf(font).version = s16(head[4] << 8 | head[5]);
    scaler::seek(stream, 0, sp);
    scaler::read_bytes(stream, gaddr(head), 43, sp);
    pf(font).colorFlags = s8(head[42]);
    const u32 directory = u32(head[12] << 8 | head[13]);
    // The largest physical record size is split in the header, with its high byte at 41. It
    // decides whether the logical record carries a third size byte, which is tested further down.
    const u32 max_physical = u32(head[41]) << 16 | u32(head[22] << 8 | head[23]);
    pf(font).gpsOffset = s32(u32(head[35]) << 16 | u32(head[36]) << 8 | head[37]);
    pf(font).gpsSize = s32(u32(head[32]) << 16 | u32(head[33]) << 8 | head[34]);

    scaler::seek(stream, directory, sp);
    const u32 count = scaler::read_u16(stream, sp);
    pf(font).logicalFontCount = count;
    if (index < 0 || u32(index) >= count) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    // A directory entry takes five bytes, a two-byte size and a three-byte offset, after the
    // two-byte count. The size is skipped, so index 3 reads its offset at directory + 2 + 15 + 2.
    scaler::seek(stream, directory + 2 + 5 * u32(index) + 2, sp);
    const u32 logical = u24(stream, sp);

    // Logical font record.
    scaler::seek(stream, logical, sp);
    s32 e[4];
    for (s32& v : e) v = s32(u32(s24(u24(stream, sp))) << 8);
    if (e[3] < 0) e[3] = -e[3];
    auto mag = [](s32 v) { return v < 0 ? -v : v; };
    // The divisor is the smaller of the two rows' largest magnitudes, which takes the point size
    // out of the matrix. Raw entries 512, 0, 0, 256 become 2.0, 0, 0, 1.0 in 16.16.
    const s32 d = std::min(std::max(mag(e[0]), mag(e[1])), std::max(mag(e[2]), mag(e[3])));
    for (int k = 0; k < 4; k++) pf(font).fontMatrix[k] = fixed::div16(e[k], d);
    const u8 flags = byte(stream, sp);
    // Stroke and bold values exclude each other, and stroke is tested first. A second flag tells
    // whether the value takes two bytes or one.
    if (flags & 0x04) {
        pf(font).strokeThickness = s16(flags & 0x08 ? scaler::read_u16(stream, sp) : byte(stream, sp));
    } else if (flags & 0x10) {
        pf(font).boldThickness = s16(flags & 0x20 ? scaler::read_u16(stream, sp) : byte(stream, sp));
    }
    if (flags & 0x40) {
        // The logical font's extra items are stepped over by size, because the location of the
        // physical record comes after them.
        const u32 items = byte(stream, sp);
        for (u32 k = 0; k < items; k++) {
            const u32 size = byte(stream, sp);
            byte(stream, sp);
            scaler::seek(stream, scaler::tell(stream, sp) + size, sp);
        }
    }
    u32 physical_size = scaler::read_u16(stream, sp);
    const s32 physical_offset = s24(u24(stream, sp));
    if (max_physical >= 0x10000) physical_size += u32(byte(stream, sp)) << 16;

    // Physical font record, read whole.
    const u32 block = scaler::tracked_alloc(memory, physical_size ? physical_size : 1, sp);
    scaler::seek(stream, u32(physical_offset), sp);
    scaler::read_bytes(stream, block, s32(physical_size), sp);
    // From here on, parsing uses this copy only, so the stream may be repositioned for the bitmap
    // tables.
    Cursor c{memory, ptr<u8>(block), ptr<u8>(block) + physical_size, sp};
    pf(font).fontRefNumber = s16(c.u16v());
    pf(font).outlineResolution = c.u16v();
    pf(font).metricsResolution = c.u16v();
    {
        PfrFont& f = pf(font);
        // Has to precede the division by the outline resolution just below.
        if (f.outlineResolution == 0) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
        f.shortScales = f.formatDigit >= 2 && f.outlineResolution <= 255 ? 1 : 0;
        // Converts outline units to metrics units as a 16.16 factor: metrics 1000 over outline
        // 2000 gives 32768, or 0.5.
        f.unitRatio = u32(fixed::div16(f.metricsResolution, f.outlineResolution));
        const s32 ratio = s32(f.unitRatio);
        f.ratioMatrix[0] = f.ratioMatrix[3] = ratio;
        // Needed before the extra items, blue values and stems are read, as along() transforms
        // them with this matrix.
        for (int k = 0; k < 4; k++) f.pointMatrix[k] = fixed::mul16(ratio, f.fontMatrix[k]);
        f.pointOffset[0] = f.pointOffset[1] = 0;
        f.metricsUnits = f.metricsResolution;
    }
    for (s16& v : pf(font).bbox) v = s16(c.u16v());
    const u8 pflags = c.u8v();
    pf(font).verticalEscapement = pflags & 1;
    // With this flag no standard width is stored, and 0 is the starting width for the character
    // records.
    const u32 standard_width = pflags & 4 ? 0 : c.u16v();
    // Bitmap table offsets count from the end of the physical font record in the file.
    const u32 tables_base = u32(physical_offset) + physical_size;
    if (pflags & 0x80) read_extra_items(font, c, tables_base, sp);
    // Auxiliary data.
    const u32 aux_size = c.u24v();
    c.need(aux_size);
    const u32 aux = scaler::tracked_alloc(memory, aux_size ? aux_size : 1, sp);
    // A separate copy, used by font_metrics and released at the end of the load.
    std::memcpy(ptr<void>(aux), c.p, aux_size);
    c.p += aux_size;
    pf(font).auxData = aux;
    pf(font).auxSize = s32(aux_size);
    // Blue values and standard stems.
    const u32 blues = c.u8v();
    pf(font).blueCount = s32(blues < 14 ? blues : 14);
    // Reads every stored value, because the fuzz and the fields after it follow directly.
    for (u32 k = 0; k < blues; k++) {
        const s32 v = along(font, s16(c.u16v()), false, sp);
        if (k < 14) pf(font).blueValues[k] = v;
    }
    pf(font).blueFuzz = along(font, c.u8v(), false, sp);
    pf(font).blueScale = along(font, c.u8v(), false, sp);
    // Resolution times 459/65536, about 0.007, rounded to nearest: 1000 units give 7.
    pf(font).blueShift = s32((u32(pf(font).outlineResolution) * 459 + 0x8000) >> 16);
    pf(font).stdVerticalStem = along(font, s16(c.u16v()), true, sp);
    pf(font).stdHorizontalStem = along(font, s16(c.u16v()), false, sp);
    read_characters(font, c, pflags, standard_width, sp);

    // Bitmap entries and kerning pairs refer to characters by record index.
    for (s32 k = 0; k < pf(font).bitmapSizeCount; k++) {
        const PfrBitmapSize& s = ref<PfrBitmapSize>(pf(font).bitmapSizes + 12 * u32(k));
        for (s32 i = 0; i < s.count; i++) {
            PfrBitmapChar& b = ref<PfrBitmapChar>(s.entries + 12 * u32(i));
            // Possible only now that the records are loaded and can be searched. A code without a
            // record gets glyph 0.
            b.glyph = u16(char_index(font, b.code));
        }
    }
    if (pf(font).kerning) {
        const KernPairList& l =
            ref<KernPairList>(ref<KernSubtable>(ref<u32>(ref<KernTable>(pf(font).kerning).subtables)).pairs);
        for (u32 k = 0; k < l.pairCount; k++) {
            KernPair& p = ref<KernPair>(l.entries + 8 * k);
            // Replaces both codes by record indexes, so pairs are keyed the way glyphs are
            // addressed after loading.
            p.key = char_index(font, p.key >> 16) << 16 | char_index(font, p.key & 0xFFFF);
        }
        f_003ecc20(l.entries, l.pairCount, 0, 0, sp);
    }
    font_metrics(font, sp);
    // Released only after font_metrics has searched it, with address and size cleared so the
    // record keeps no stale reference.
    scaler::tracked_free(memory, pf(font).auxData, sp);
    pf(font).auxData = 0;
    pf(font).auxSize = 0;
    // Nothing in the font points into this block: strings, tables and values were copied out while
    // parsing.
    scaler::tracked_free(memory, block, sp);
    pf(font).loadDone = 1;
    return ret(font);
}
