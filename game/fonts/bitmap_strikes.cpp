// The embedded bitmap strike index: the bitmap location table read whole into one strike set (the
// strike records with every index entry, and one block of index subtable bodies), the scaling
// table, the strike search for a pixel size (with one scaling-table substitution and, for fonts
// that have only bitmaps, the nearest strike) and a strike's line metrics at a requested size.
//
// The location table is outside input: every read is checked against the stream's end, bodies are
// placed only inside the block sized for them, and index subtables of a format other than 1 to 5,
// or with a glyph range that runs backwards, are refused.
#include <cstring>

#include "game/fonts/scaler_types.h"

namespace {

// The location and data tables can each appear under two tags. read_bitmap_tables tries the
// upper-case tag first and the lower-case one only when that is absent.
constexpr u32 TAG_EBLC = sfnt_tag('E', 'B', 'L', 'C'), TAG_EBLC_2 = sfnt_tag('b', 'l', 'o', 'c');
constexpr u32 TAG_EBDT = sfnt_tag('E', 'B', 'D', 'T'), TAG_EBDT_2 = sfnt_tag('b', 'd', 'a', 't');
constexpr u32 TAG_EBSC = sfnt_tag('E', 'B', 'S', 'C');
constexpr u32 SIZE_TABLE = 48;  // one bitmapSizeTable
// Sizes are summed in 64 bits and compared with this limit before they are narrowed to u32, so a
// huge count read from the font cannot wrap into a small allocation.
constexpr u64 MAX_BLOCK = 0x7FFFFFFF;

// Rounding bodies up to a multiple of 4 keeps the next one in the shared block aligned. Three
// format 5 glyph codes take 6 bytes and become (6 + 3) & ~3 = 8.
u32 round4(u64 n) { return u32((n + 3) & ~u64(3)); }

// Room for one index subtable body, read from its header in the file.
u64 body_size(u32 memory, u32 s, u32 at, u16 first, u16 last, u32 sp) {
    // This moves the stream, so a caller that wants to read the body itself has to seek back to
    // `at` afterwards.
    scaler::seek(s, at, sp);
    const u16 format = scaler::read_u16(s, sp);
    switch (format) {
        case 1:
        case 3:
            if (last < first) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
            // A range of n glyphs has n + 1 offsets, because each image ends where the next one
            // begins. Glyphs 10 to 12 give 12 - 10 + 2 = 4 offsets. Format 3 stores them as 16-bit
            // values in the file but needs the same room, since read_body widens them to 32 bits.
            return round4(sizeof(BitmapIndexFormat1) + 4 * (u64(last - first) + 2));
        case 2:
            return round4(sizeof(BitmapIndexFormat2));
        case 4: {
            // The count follows the 8-byte header shared by all index formats: two 16-bit formats
            // and a 32-bit image data offset.
            scaler::seek(s, at + 8, sp);
            const u64 count = scaler::read_u32(s, sp);
            return round4(sizeof(BitmapIndexFormat4) + 4 * (count + 1));
        }
        case 5: {
            // In format 5 the header (8 bytes), the image size (4) and the big glyph metrics (8)
            // come before the count, which puts it at 20.
            scaler::seek(s, at + 20, sp);
            const u64 count = scaler::read_u32(s, sp);
            return round4(sizeof(BitmapIndexFormat5) + 2 * count);
        }
        default:
            // The function has no return value on this path, so it depends on raise not coming
            // back.
            scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    }
}

// Reads one body at the current position into `body`, which has `room` bytes.
void read_body(u32 memory, u32 s, u32 body, u64 room, u16 first, u16 last, u32 sp) {
    BitmapIndexSubtable& head = ref<BitmapIndexSubtable>(body);
    head.indexFormat = scaler::read_s16(s, sp);
    head.imageFormat = scaler::read_s16(s, sp);
    head.imageDataOffset = scaler::read_u32(s, sp);
    // Compares the size implied by the counts read here with the room the caller set aside, before
    // the arrays are filled. The counts are read from the file a second time, so this ties them to
    // the earlier measurement by body_size.
    const auto need = [&](u64 n) {
        if (n > room) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    };
    switch (head.indexFormat) {
        case 1:
        case 3: {
            if (last < first) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
            const u32 n = u32(last - first) + 2;
            need(sizeof(BitmapIndexFormat1) + 4 * u64(n));
            BitmapIndexFormat1& f = ref<BitmapIndexFormat1>(body);
            f.offsets = body + sizeof(BitmapIndexFormat1);
            for (u32 k = 0; k < n; k++) {
                const u32 v = head.indexFormat == 1 ? scaler::read_u32(s, sp) : scaler::read_u16(s, sp);
                // Adding the subtable's base here leaves offsets that count from the start of the
                // image data table, so formats 1 and 3 look alike in memory. With a base of 4,
                // file offsets 0 and 20 are stored as 4 and 24.
                ref<u32>(f.offsets + 4 * k) = v + head.imageDataOffset;
            }
            break;
        }
        case 2: {
            need(sizeof(BitmapIndexFormat2));
            BitmapIndexFormat2& f = ref<BitmapIndexFormat2>(body);
            f.imageSize = scaler::read_u32(s, sp);
            f_003e46f4(body + offsetof(BitmapIndexFormat2, metrics), s, 0, 0, sp);
            break;
        }
        case 4: {
            BitmapIndexFormat4& f = ref<BitmapIndexFormat4>(body);
            const u32 count = scaler::read_u32(s, sp);
            need(sizeof(BitmapIndexFormat4) + 4 * (u64(count) + 1));
            f.glyphCount = count;
            f.pairs = body + sizeof(BitmapIndexFormat4);
            // The array has one pair more than the glyph count, which closes the last glyph's
            // image. The 64-bit counter matters because `k <= count` would never become false for
            // a 32-bit k if count were 0xFFFFFFFF.
            for (u64 k = 0; k <= count; k++) {
                ref<u16>(f.pairs + u32(4 * k)) = scaler::read_u16(s, sp);
                ref<u16>(f.pairs + u32(4 * k) + 2) = scaler::read_u16(s, sp);
            }
            break;
        }
        case 5: {
            BitmapIndexFormat5& f = ref<BitmapIndexFormat5>(body);
            f.imageSize = scaler::read_u32(s, sp);
            f_003e46f4(body + offsetof(BitmapIndexFormat5, metrics), s, 0, 0, sp);
            const u32 count = scaler::read_u32(s, sp);
            need(sizeof(BitmapIndexFormat5) + 2 * u64(count));
            f.glyphCount = count;
            f.codes = body + sizeof(BitmapIndexFormat5);
            for (u32 k = 0; k < count; k++) ref<u16>(f.codes + 2 * k) = scaler::read_u16(s, sp);
            break;
        }
        default:
            scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    }
}

BitmapStrike& strike_at(const BitmapStrikeSet& set, s32 k) {
    return ref<BitmapStrike>(set.strikes + u32(k) * sizeof(BitmapStrike));
}

// v at size `want` from a strike of size `have` (rounded, truncating toward zero).
s32 scale_to(s32 v, s32 want, s32 have) {
    if (want == have || have == 0) return v;
    return (have / 2 + want * v) / have;
}

// Doubles both parts of the caret slope together, so their ratio stays the same while the numbers
// grow. It stops once either one passes 0xFFFF in magnitude, or after 16 rounds: (1, 0) ends as
// (65536, 0), and 100 stops at 102400 after ten doublings. A slope of (0, 0) stays zero.
void double_caret(FontLineMetrics& m) {
    for (int k = 0; k < 16; k++) {
        if (m.caretRun < -0xFFFF || m.caretRun > 0xFFFF || m.caretRise < -0xFFFF || m.caretRise > 0xFFFF)
            break;
        m.caretRun *= 2;
        m.caretRise *= 2;
    }
}

}  // namespace

// Read the strike set: memory, bitmap-only flag, stream at the location table.
GUEST_FN(f_003e7310) {
    const u32 memory = r0, s = r2;
    const u32 start = scaler::tell(s, sp);
    const u32 version = scaler::read_u32(s, sp);
    const u32 strike_count = scaler::read_u32(s, sp);
    // The room runs from the table's start to the end of the stream. As read_bitmap_tables passes
    // the whole font stream, this can be more than the location table's own length.
    const u32 table_room = u32(f_003eb234(s, 0, 0, 0, sp)) - start;
    // This check has to come before the loop below, as it bounds both the number of rounds and the
    // 32-bit product SIZE_TABLE * k used for seeking.
    if (u64(strike_count) * SIZE_TABLE > table_room) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    u64 entries = 0;
    for (u32 k = 0; k < strike_count; k++) {
        // Skips the 8-byte table header and the first 8 bytes of the record to reach its number of
        // index subtables. The counts are needed up front because all index entries live in the
        // same block as the strikes.
        scaler::seek(s, start + 16 + SIZE_TABLE * k, sp);
        entries += scaler::read_u32(s, sp);
    }
    const u64 block = sizeof(BitmapStrikeSet) + u64(strike_count) * sizeof(BitmapStrike) +
                      entries * sizeof(BitmapIndexEntry);
    // An index array element takes 8 bytes in the file (two glyph numbers and an offset), so a
    // total that could not fit in the remaining bytes is refused before anything is allocated.
    if (block > MAX_BLOCK || entries * 8 > table_room) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    const u32 set_addr = scaler::tracked_alloc(memory, u32(block), sp);
    // Zeroing also sets requiredDepth to 0, which the strike search takes as any bit depth.
    std::memset(ptr<void>(set_addr), 0, u32(block));
    BitmapStrikeSet& set = ref<BitmapStrikeSet>(set_addr);
    set.memory = memory;
    set.tableStart = start;
    set.bitmapOnly = s32(r1);
    set.version = version;
    set.strikeCount = s32(strike_count);
    set.strikes = set_addr + sizeof(BitmapStrikeSet);
    // The block holds the set header, then all strikes, then all entries. Each strike takes its
    // run of entries from this cursor in file order, so only the block's own address has to be
    // freed.
    u32 next_entries = set.strikes + strike_count * sizeof(BitmapStrike);

    // First pass: the room every body needs.
    u64 total = 0;
    for (u32 k = 0; k < strike_count; k++) {
        scaler::seek(s, start + 8 + SIZE_TABLE * k, sp);
        const u32 array = scaler::read_u32(s, sp);
        scaler::read_u32(s, sp);
        const u32 count = scaler::read_u32(s, sp);
        for (u32 i = 0; i < count; i++) {
            scaler::seek(s, start + array + 8 * i, sp);
            const u16 first = scaler::read_u16(s, sp), last = scaler::read_u16(s, sp);
            const u32 extra = scaler::read_u32(s, sp);
            total += body_size(memory, s, start + array + extra, first, last, sp);
            // Tested after each body, so the running total never gets far past the limit and the
            // later u32 casts lose nothing.
            if (total > MAX_BLOCK) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
        }
    }
    // With no bodies, 4 bytes are still allocated, while bodies_end stays equal to the start so
    // that nothing can be placed there.
    set.bodies = scaler::tracked_alloc(memory, total ? u32(total) : 4, sp);
    u32 next_body = set.bodies;
    const u32 bodies_end = set.bodies + u32(total);

    // Second pass: the strike records and their index subtables.
    for (u32 k = 0; k < strike_count; k++) {
        BitmapStrike& strike = strike_at(set, s32(k));
        scaler::seek(s, start + 8 + SIZE_TABLE * k, sp);
        strike.memory = memory;
        strike.indexArrayOffset = scaler::read_u32(s, sp);
        strike.indexTablesSize = scaler::read_u32(s, sp);
        strike.indexCount = scaler::read_u32(s, sp);
        strike.colorRef = scaler::read_u32(s, sp);
        // Line metrics are 12 single-byte fields, so they can be copied raw with no byte swapping.
        // The structure has to keep exactly that size and order.
        scaler::read_bytes(s, gaddr(&strike.horizontal), 12, sp);
        scaler::read_bytes(s, gaddr(&strike.vertical), 12, sp);
        strike.startGlyph = scaler::read_u16(s, sp);
        strike.endGlyph = scaler::read_u16(s, sp);
        u8 tail[4];
        scaler::read_bytes(s, gaddr(tail), 4, sp);
        strike.ppemX = tail[0];
        strike.ppemY = tail[1];
        strike.bitDepth = tail[2];
        strike.flags = s8(tail[3]);
        strike.entries = next_entries;
        next_entries += strike.indexCount * sizeof(BitmapIndexEntry);
        for (u32 i = 0; i < strike.indexCount; i++) {
            BitmapIndexEntry& entry = ref<BitmapIndexEntry>(strike.entries + sizeof(BitmapIndexEntry) * i);
            scaler::seek(s, start + strike.indexArrayOffset + 8 * i, sp);
            entry.firstGlyph = scaler::read_u16(s, sp);
            entry.lastGlyph = scaler::read_u16(s, sp);
            const u32 extra = scaler::read_u32(s, sp);
            const u32 at = start + strike.indexArrayOffset + extra;
            const u64 room = body_size(memory, s, at, entry.firstGlyph, entry.lastGlyph, sp);
            // The second pass measures each body again and must stay within the total from the
            // first. Both passes have to visit the same subtables and use the same rounding for
            // the block to come out right.
            if (u64(next_body) + room > bodies_end) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
            // body_size left the stream somewhere inside the subtable, so the position is set back
            // to its header before reading.
            scaler::seek(s, at, sp);
            entry.body = next_body;
            read_body(memory, s, next_body, room, entry.firstGlyph, entry.lastGlyph, sp);
            next_body += u32(room);
        }
    }
    return ret(set_addr);
}

// Read the scaling table ('EBSC') from the stream.
GUEST_FN(f_003e6db4) {
    const u32 memory = r0, s = r1;
    const u32 t = scaler::tracked_alloc(memory, sizeof(BitmapScaleTable), sp);
    BitmapScaleTable& table = ref<BitmapScaleTable>(t);
    table.memory = memory;
    table.version = scaler::read_u32(s, sp);
    table.count = scaler::read_u32(s, sp);
    table.entries = 0;
    // Taken after version and count have been read, so it covers only the bytes left for the
    // entries.
    const u32 room = u32(f_003eb234(s, 0, 0, 0, sp)) - scaler::tell(s, sp);
    if (u64(table.count) * sizeof(BitmapScale) > room) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    table.entries =
        scaler::tracked_alloc(memory, table.count ? table.count * u32(sizeof(BitmapScale)) : 4, sp);
    // Entries are copied as raw bytes, so BitmapScale has to match the file's layout exactly. Its
    // sizeof also serves as the size of an entry in the room check above.
    scaler::read_bytes(s, table.entries, s32(table.count * sizeof(BitmapScale)), sp);
    return ret(t);
}

// Find the strike for (x, y): set, scale table or 0, x, y, StrikeRequest out.
GUEST_FN(f_003e3f44) {
    const BitmapStrikeSet& set = ref<BitmapStrikeSet>(r0);
    u32 scale = r1;
    s32 x = s32(r2 & 0xFFFF), y = s32(r3 & 0xFFFF);
    StrikeRequest& request = ref<StrikeRequest>(stack_arg(sp, 0));
    // Both pairs start as the wanted size. Only chosenX and chosenY change later, to tell the
    // caller which size the returned strike really has.
    request = {u16(x), u16(y), u16(x), u16(y)};
    // Runs at most twice: once for the wanted size and, if the scaling table names a substitute,
    // once more for that. Clearing `scale` below ends it, so substitutes are not chained.
    for (;;) {
        if (set.strikeCount > 0) {
            for (s32 k = 0; k < set.strikeCount; k++) {
                const BitmapStrike& st = strike_at(set, k);
                if (st.ppemX == x && st.ppemY == y &&
                    (set.requiredDepth == 0 || st.bitDepth == set.requiredDepth))
                    return ret(set.strikes + u32(k) * sizeof(BitmapStrike));
            }
        }
        // When a depth is required, only an exact size match counts; neither substitution nor the
        // nearest strike is tried.
        if (set.requiredDepth != 0) return ret(0);
        if (!scale) break;
        const BitmapScaleTable& table = ref<BitmapScaleTable>(scale);
        bool substituted = false;
        for (u32 k = 0; k < table.count; k++) {
            const BitmapScale& e = ref<BitmapScale>(table.entries + k * sizeof(BitmapScale));
            if (e.ppemX == x && e.ppemY == y) {
                x = e.substitutePpemX;
                y = e.substitutePpemY;
                request.chosenX = u16(x);
                request.chosenY = u16(y);
                substituted = true;
                break;
            }
        }
        scale = 0;
        if (!substituted) break;
    }
    // Fonts with outlines stop here and get 0. For the others the distance is measured from x and
    // y as they now stand, which may be the substitute size.
    if (set.bitmapOnly == 0) return ret(0);
    s32 best = -1;
    s32 best_cost = 0;
    for (s32 k = 0; k < set.strikeCount; k++) {
        const BitmapStrike& st = strike_at(set, k);
        // A strike that is too small costs four times as much per pixel as one that is too large,
        // so shrinking is preferred to enlarging. For a wanted 12, a strike of 15 costs 3 on that
        // axis and one of 11 costs 4. The strict comparison below keeps the earlier strike on a
        // tie.
        const auto cost = [](s32 have, s32 want) { return have >= want ? have - want : 4 * (want - have); };
        const s32 c = cost(st.ppemX, x) + cost(st.ppemY, y);
        if (best < 0 || c < best_cost) {
            best = k;
            best_cost = c;
        }
    }
    if (best < 0) return ret(0);
    request.chosenX = strike_at(set, best).ppemX;
    request.chosenY = strike_at(set, best).ppemY;
    return ret(set.strikes + u32(best) * sizeof(BitmapStrike));
}

// A strike's line metrics at (x, y): set, scale table, x, y, horizontal out, [sp] vertical out.
GUEST_FN(f_003e7fc0) {
    const s32 x = s32(r2), y = s32(r3);
    FontLineMetrics& h = ref<FontLineMetrics>(stack_arg(sp, 0));
    FontLineMetrics& v = ref<FontLineMetrics>(stack_arg(sp, 1));
    StrikeRequest request;
    StackArgs a(sp, {gaddr(&request)});
    // The search writes the size it settled on into `request`. That size, not the wanted one, is
    // the divisor for all the scaling below.
    const u32 found = lo32(f_003e3f44(r0, r1, u32(x), u32(y), a.sp));
    if (!found) {
        // The return value is 0 either way, so a caller learns that no strike was found only from
        // the two `present` fields.
        h.present = 0;
        v.present = 0;
        return ret(0);
    }
    const BitmapStrike& st = ref<BitmapStrike>(found);
    const s32 cx = request.chosenX, cy = request.chosenY;
    const auto in_x = [&](s32 value) { return scale_to(value, x, cx); };
    const auto in_y = [&](s32 value) { return scale_to(value, y, cy); };
    h.present = 1;
    // Ascender and descender lie across the line, so horizontal text scales them by y and vertical
    // text by x; the advance is the other way round. At size 18 from a strike of 12, an ascender
    // of 10 becomes (6 + 180) / 12 = 15.
    h.ascender = s16(in_y(st.horizontal.ascender));
    h.descender = s16(in_y(st.horizontal.descender));
    h.lineGap = 0;
    h.advanceMax = u16(in_x(st.horizontal.widthMax));
    h.caretRise = in_x(st.horizontal.caretSlopeNumerator);
    h.caretRun = in_y(st.horizontal.caretSlopeDenominator);
    v.present = 1;
    v.ascender = s16(in_x(st.vertical.ascender));
    v.descender = s16(in_x(st.vertical.descender));
    v.lineGap = 0;
    v.advanceMax = u16(in_y(st.vertical.widthMax));
    v.caretRun = in_x(st.vertical.caretSlopeDenominator);
    v.caretRise = in_y(st.vertical.caretSlopeNumerator);
    double_caret(h);
    double_caret(v);
    return ret(0);
}

// Release the scale table.
GUEST_FN(f_003e53e8) {
    if (!r0) return ret(0);
    // The header is copied to a local because its fields are still needed while the blocks are
    // being freed.
    const BitmapScaleTable t = ref<BitmapScaleTable>(r0);
    scaler::tracked_free(t.memory, t.entries, sp);
    scaler::tracked_free(t.memory, r0, sp);
    return ret(0);
}

// Release the strike set: the bodies, then the block of header, strikes and entries.
GUEST_FN(f_003e5414) {
    if (!r0) return ret(0);
    const BitmapStrikeSet set = ref<BitmapStrikeSet>(r0);
    scaler::tracked_free(set.memory, set.bodies, sp);
    scaler::tracked_free(set.memory, r0, sp);
    return ret(0);
}

namespace scaler {

void read_bitmap_tables(u32 font, u32 sp) {
    ScalerFont& f = ref<ScalerFont>(font);
    u32 e = find_table(font, TAG_EBLC, sp);
    if (!e) e = find_table(font, TAG_EBLC_2, sp);
    if (!e) return;
    // f_003e7310 takes the current position as the table's start, so the stream has to be placed
    // there first.
    seek(f.stream, ref<SfntTableEntry>(e).offset, sp);
    // A font without a glyph location table counts as bitmap-only, which is what allows the
    // nearest-strike search.
    f.strikeSet = lo32(f_003e7310(f.memory, f.loca ? 0 : 1, f.stream, 0, sp));
    if (!f.strikeSet) return;
    u32 data = find_table(font, TAG_EBDT, sp);
    if (!data) data = find_table(font, TAG_EBDT_2, sp);
    // The offsets kept in the index subtables count from this position. It is 0 when the font has
    // no bitmap data table.
    f.bitmapDataOffset = data ? ref<SfntTableEntry>(data).offset : 0;
    if (const u32 sc = find_table(font, TAG_EBSC, sp)) {
        const SfntTableEntry entry = ref<SfntTableEntry>(sc);
        // The scaling table is read through a stream limited to its own entry, so its count is
        // checked against the table's length and not against the whole font.
        const u32 s = open_sub(f.memory, f.stream, entry.offset, entry.length, sp);
        f.scaleTable = lo32(f_003e6db4(f.memory, s, 0, 0, sp));
        close_stream(s, sp);
    }
}

}  // namespace scaler
