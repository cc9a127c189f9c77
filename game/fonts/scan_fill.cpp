// The scan converter's second half: the bitmap box from the crossing lists, the buffer (the
// client's allocation callback or the memory handler's bitmap work block) and the fill, either
// black-and-white (non-zero winding, pixel centres, drop-out control along rows and columns with
// an optional stub test) or grey levels 0 to 126 from the row and column coverage, blended.
//
// Rows are stored top row first. The grey column blend weights each value by how close it is to
// half coverage; values are kept to 0..126 so the weights stay positive.
#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "game/fonts/glyph_path.h"

namespace {

ScanConverter& sc(u32 r) { return ref<ScanConverter>(r); }

u32 head(u32 heads, s32 k) { return ref<u32>(heads + 4 * u32(k)); }
const Crossing& cr(u32 c) { return ref<Crossing>(c); }

// Walks a list span by span (non-zero winding): on return s and e are the span's crossings, or
// s = 0 at the end.
struct Spans {
    u32 at;
    bool next(u32& s, u32& e) {
        if (!at) return false;
        s = at;
        // Most spans are two crossings of opposite directions: the winding is back to 0 there.
        if (const u32 b = cr(at).next; b && ((cr(at).key ^ cr(b).key) & 1)) {
            e = b;
            at = cr(b).next;
            return true;
        }
        s32 winding = 0;
        for (u32 c = at; c; c = cr(c).next) {
            winding += (cr(c).key & 1) ? 1 : -1;
            if (winding == 0) {
                e = c;
                at = cr(c).next;
                return true;
            }
        }
        at = 0;  // an unclosed span ends the list
        return false;
    }
};

s32 last_key(u32 c) {
    while (cr(c).next) c = cr(c).next;
    return cr(c).key;
}

// Counts the crossings of `list` in [low - 4, high + 4], continuing `count`; stops at 2.
s32 count_in(u32 list, s32 low, s32 high, s32 count) {
    for (u32 c = list; c && count < 2; c = cr(c).next) {
        const s32 v = cr(c).key >> 1;
        if (v > high + 4) break;
        if (v >= low - 4) count++;
    }
    return count;
}

struct Lists {
    u32 heads;
    s32 first, last;  // non-empty range; lists outside it are empty
    u32 at(s32 k) const { return heads && k >= first && k <= last ? head(heads, k) : 0; }
};

// 1 when the drop-out on line n between cross lines lo and hi is a stub.
s32 stub_test(const Lists& lines, const Lists& cross, s32 lo, s32 hi, s32 n, s32 first_line, s32 bound) {
    const s32 f = 64 * n;
    s32 count = 0;
    if (n + 1 < bound) count = count_in(lines.at(n + 1), 64 * lo + 32, 64 * hi + 32, count);
    if (count < 2) count = count_in(cross.at(lo), f + 32, f + 96, count);
    if (count < 2) count = count_in(cross.at(hi), f + 32, f + 96, count);
    if (count < 2) return 1;
    count = 0;
    if (n - 1 >= first_line) count = count_in(lines.at(n - 1), 64 * lo + 32, 64 * hi + 32, count);
    if (count < 2) count = count_in(cross.at(lo), f - 32, f + 32, count);
    if (count < 2) count = count_in(cross.at(hi), f - 32, f + 32, count);
    return count >= 2 ? 0 : 1;
}

// The first and last non-empty lists of [first, last] (first > last when all are empty) and the
// lowest first and highest last key among them, in one pass: each list's first key is its
// lowest and its last key its highest.
struct ListRange {
    s32 first, last;
    s32 low = INT_MAX, high = INT_MIN;
};
ListRange scan_lists(u32 heads, s32 first, s32 last) {
    ListRange out{last + 1, first - 1};
    for (s32 k = first; k <= last; k++)
        if (const u32 h = head(heads, k)) {
            if (out.first > last) out.first = k;
            out.last = k;
            out.low = std::min(out.low, cr(h).key);
            out.high = std::max(out.high, last_key(h));
        }
    return out;
}

void compute_box(u32 r) {
    ScanConverter& s = sc(r);
    const ListRange rows = scan_lists(s.rowHeads, s.firstRow, s.lastRow);
    s32 min_x = INT_MAX, max_x = INT_MIN + 1;
    s32 min_y, max_y;
    if (rows.first <= rows.last) {
        min_y = 64 * rows.first + 32;
        max_y = 64 * rows.last + 32;
        min_x = std::min(min_x, rows.low >> 1);
        max_x = std::max(max_x, rows.high >> 1);
        s.firstRow = rows.first;
        s.lastRow = rows.last;
    } else {
        min_y = INT_MAX;
        max_y = INT_MIN + 1;
        s.firstRow = 0;
        s.lastRow = -1;
    }
    if (s.columnHeadsArray) {
        const ListRange cols = scan_lists(s.columnHeads, s.firstColumn, s.lastColumn);
        if (cols.first <= cols.last) {
            min_x = std::min(min_x, 64 * cols.first + 32);
            max_x = std::max(max_x, 64 * cols.last + 32);
            min_y = std::min(min_y, cols.low >> 1);
            max_y = std::max(max_y, cols.high >> 1);
            s.firstColumn = cols.first;
            s.lastColumn = cols.last;
        } else {
            s.firstColumn = 0;
            s.lastColumn = -1;
        }
    }
    if (min_x > max_x) min_x = max_x = 0;
    if (min_y > max_y) min_y = max_y = 0;
    s.extentMinX = min_x, s.extentMaxX = max_x, s.extentMinY = min_y, s.extentMaxY = max_y;
    s.boxKnown = 1;
}

// The bytes of pixel row j (j below top): the offset is a 32-bit unsigned product, whole for every
// bitmap the address space holds, where a signed one wraps past 2 GiB.
u8* row_of(u8* bits, s32 pitch, s32 top, s32 j) { return bits + u32(pitch) * u32(top - 1 - j); }

void set_bit(u8* row, s32 i) { row[i >> 3] |= u8(0x80 >> (i & 7)); }
bool get_bit(const u8* row, s32 i) { return row[i >> 3] & (0x80 >> (i & 7)); }

void fill_mono(ScanConverter& s, u8* bits, s32 width) {
    for (s32 j = s.lastRow; j >= s.firstRow; j--) {
        u8* row = row_of(bits, s.pitch, s.boxTop, j);
        Spans w{head(s.rowHeads, j)};
        u32 a, b;
        while (w.next(a, b)) {
            s32 first = ((cr(a).key + 62) >> 7) - s.boxLeft;
            s32 end = ((cr(b).key + 64) >> 7) - s.boxLeft;
            if (first < 0) first = 0;
            if (end > width) end = width;
            if (first >= end) continue;
            const s32 last = end - 1;
            const s32 fb = first >> 3, lb = last >> 3;
            if (fb == lb) {
                row[fb] |= u8((0xFF >> (first & 7)) & (0xFF80 >> (last & 7)));
            } else {
                row[fb] |= u8(0xFF >> (first & 7));
                for (s32 k = fb + 1; k < lb; k++) row[k] = 0xFF;
                row[lb] |= u8(0xFF80 >> (last & 7));
            }
        }
    }
}

void dropout_rows(u32 r, u8* bits, s32 width, s32 centre_x) {
    ScanConverter& s = sc(r);
    const Lists rows{s.rowHeads, s.firstRow, s.lastRow};
    const Lists cols{s.columnHeadsArray ? s.columnHeads : 0, s.firstColumn, s.lastColumn};
    for (s32 j = s.firstRow; j <= s.lastRow; j++) {
        u8* row = row_of(bits, s.pitch, s.boxTop, j);
        Spans w{head(s.rowHeads, j)};
        u32 a, b;
        while (w.next(a, b)) {
            const s32 x0 = cr(a).key >> 1, x1 = cr(b).key >> 1;
            if (x1 - x0 > 63) continue;
            const s32 p = (x0 + x1 - 64) >> 7;
            s32 L = p - s.boxLeft, R = p - s.boxLeft + 1;
            if (L < 0) L = 0;
            if (R > width - 1) R = width - 1;
            if (L > width - 1 || R < 0) continue;
            if (get_bit(row, L) || get_bit(row, R)) continue;
            if (!s.dropoutNoStubTest &&
                stub_test(rows, cols, (x0 - 32) >> 6, (x1 + 32) >> 6, j, s.boxBottom, s.boxTop))
                continue;
            const s32 x = s.dropoutSmart ? (x0 <= centre_x ? (x0 + x1 + 1) >> 1 : (x0 + x1 - 2) >> 1) : x0;
            const s32 i = (x >> 6) - s.boxLeft;
            if (i < 0 || i >= width) continue;
            set_bit(row, i);
            s.rowDropoutsSet = 1;
        }
    }
}

void dropout_columns(u32 r, u8* bits, s32 width, s32 centre_y) {
    ScanConverter& s = sc(r);
    if (!s.columnHeadsArray) return;
    const Lists rows{s.rowHeads, s.firstRow, s.lastRow};
    const Lists cols{s.columnHeads, s.firstColumn, s.lastColumn};
    for (s32 c = s.firstColumn; c <= s.lastColumn; c++) {
        const s32 i = c - s.boxLeft;
        if (i < 0 || i >= width) continue;
        Spans w{head(s.columnHeads, c)};
        u32 a, b;
        while (w.next(a, b)) {
            const s32 y0 = cr(a).key >> 1, y1 = cr(b).key >> 1;
            if (y1 - y0 > 63) continue;
            const s32 p = (y0 + y1 - 64) >> 7;
            s32 lo = p < s.boxBottom ? s.boxBottom : p, hi = p + 1 > s.boxTop - 1 ? s.boxTop - 1 : p + 1;
            if (lo > s.boxTop - 1 || hi < s.boxBottom) continue;
            if (get_bit(row_of(bits, s.pitch, s.boxTop, lo), i) ||
                get_bit(row_of(bits, s.pitch, s.boxTop, hi), i))
                continue;
            if (!s.dropoutNoStubTest &&
                stub_test(cols, rows, (y0 - 32) >> 6, (y1 + 32) >> 6, c, s.boxLeft, s.boxRight))
                continue;
            const s32 y = s.dropoutSmart ? (y0 <= centre_y ? (y0 + y1 + 1) >> 1 : (y0 + y1 - 2) >> 1) : y0;
            const s32 k = y >> 6;
            if (k < s.boxBottom || k >= s.boxTop) continue;
            set_bit(row_of(bits, s.pitch, s.boxTop, k), i);
            s.columnDropoutsSet = 1;
        }
    }
}

// Full coverage (126) over [from, to) of a row. Runs are short in glyphs: word stores that may
// overlap each other inside the run, never a library call.
void fill_full(u8* row, s32 from, s32 to) {
    s32 n = to - from;
    if (n <= 0) return;
    u8* p = row + from;
    const u32 v = 0x7E7E7E7Eu;
    if (n >= 4) {
        while (n > 4) {
            std::memcpy(p, &v, 4);
            p += 4;
            n -= 4;
        }
        std::memcpy(p + n - 4, &v, 4);
    } else {
        p[0] = 126;
        p[n >> 1] = 126;
        p[n - 1] = 126;
    }
}

// The record's fields are read into locals first: stores to the bitmap could alias them.
void fill_grey_rows(ScanConverter& s, u8* bits, s32 width) {
    const s32 pitch = s.pitch, top = s.boxTop, left = s.boxLeft, last_row = s.lastRow;
    const u32 heads = s.rowHeads;
    for (s32 j = s.firstRow; j <= last_row; j++) {
        u8* row = row_of(bits, pitch, top, j);
        Spans w{head(heads, j)};
        u32 a, b;
        while (w.next(a, b)) {
            const s32 k = (cr(a).key >> 7) - left, m = (cr(b).key >> 7) - left;
            const s32 fs = (cr(a).key >> 1) & 63, fe = (cr(b).key >> 1) & 63;
            auto px = [&](s32 i) -> u8* { return i >= 0 && i < width ? &row[i] : nullptr; };
            if (k == m) {
                if (u8* p = px(k)) *p = u8(*p + 2 * (fe - fs));
            } else {
                if (u8* p = px(k)) *p = u8(*p + 2 * (63 - fs));
                fill_full(row, k + 1 < 0 ? 0 : k + 1, m < width ? m : width);
                if (u8* p = px(m)) *p = u8(2 * fe);
            }
        }
    }
}

s32 clamp_grey(s32 v) { return v < 0 ? 0 : v > 126 ? 126 : v; }

// The blend of a pixel's value and a column measurement (both 0..126), each weighted by its
// closeness to half coverage.
constexpr u8 blended(s32 old, s32 v) {
    const s32 wo = 3970 - (63 - old) * (63 - old), wv = 3970 - (63 - v) * (63 - v);
    return u8((old * wo + v * wv) / (wo + wv));
}
// Every blend, worked out at compile time: the fill looks them up instead of dividing per pixel.
struct BlendTable {
    u8 v[127][127];
};
constexpr BlendTable make_blend_table() {
    BlendTable t{};
    for (s32 old = 0; old < 127; old++)
        for (s32 v = 0; v < 127; v++) t.v[old][v] = blended(old, v);
    return t;
}
constexpr BlendTable kBlend = make_blend_table();
static_assert(kBlend.v[0][0] == 0 && kBlend.v[126][126] == 126 && kBlend.v[63][0] == blended(63, 0));

// Blends a column measurement into a pixel.
void blend(u8* p, s32 v) { *p = kBlend.v[clamp_grey(*p)][clamp_grey(v)]; }

void fill_grey_columns(ScanConverter& s, u8* bits, s32 width) {
    if (!s.columnHeadsArray) return;
    const s32 pitch = s.pitch, top = s.boxTop, bottom = s.boxBottom, left = s.boxLeft, last = s.lastColumn;
    const u32 heads = s.columnHeads;
    for (s32 c = s.firstColumn; c <= last; c++) {
        const s32 i = c - left;
        if (i < 0 || i >= width) continue;
        auto px = [&](s32 row) -> u8* {
            return row >= bottom && row < top ? row_of(bits, pitch, top, row) + i : nullptr;
        };
        bool has_pending = false;
        s32 pending = 0;
        u8 carry = 0;
        Spans w{head(heads, c)};
        u32 a, b;
        while (w.next(a, b)) {
            const s32 k = cr(a).key >> 7, m = cr(b).key >> 7;
            const s32 fs = (cr(a).key >> 1) & 63, fe = (cr(b).key >> 1) & 63;
            if (has_pending && k != pending) {
                if (u8* p = px(pending)) blend(p, carry);
                carry = 0;
            }
            if (!has_pending || k != pending) carry = 0;
            if (k == m) {
                carry = u8(carry + 2 * (fe - fs));
                pending = k;
            } else {
                if (u8* p = px(k)) blend(p, carry + 2 * (63 - fs));
                pending = m;
                carry = u8(2 * fe);
            }
            has_pending = true;
        }
        if (has_pending)
            if (u8* p = px(pending)) blend(p, carry);
    }
}

// Grey levels 0..126 to 0..255 (2v + v / 32), sixteen at a time. The bytes past the last whole
// block of a buffer of 16 or more are done with the 16 bytes that end the buffer, its bytes done
// already kept as they are.
u8 expanded(u8 v) { return u8(2 * v + (v >> 5)); }
__m128i expanded16(__m128i v) {
    // v >> 5 of each byte: the 16-bit shift brings bits of the next byte down past bit 2, the mask
    // drops them.
    return _mm_add_epi8(_mm_add_epi8(v, v), _mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi8(7)));
}
void expand_grey(u8* bits, u32 size) {
    u32 k = 0;
    for (; k + 16 <= size; k += 16) {
        __m128i* p = reinterpret_cast<__m128i*>(bits + k);
        _mm_storeu_si128(p, expanded16(_mm_loadu_si128(p)));
    }
    if (k == size) return;
    if (size < 16) {
        for (; k < size; k++) bits[k] = expanded(bits[k]);
        return;
    }
    __m128i* p = reinterpret_cast<__m128i*>(bits + size - 16);
    const __m128i v = _mm_loadu_si128(p);
    // Lanes below `done` lie in the blocks done above.
    const s32 done = s32(k - (size - 16));
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i fresh = _mm_cmpgt_epi8(lane, _mm_set1_epi8(s8(done - 1)));
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(fresh, expanded16(v)), _mm_andnot_si128(fresh, v)));
}

void fill(u32 r, u32 metrics_only, u32 allocate, u32 context, u32 expand, u32 grey_table, s32 extension,
          u32 sp) {
    if (!sc(r).boxKnown) compute_box(r);
    ScanConverter& s = sc(r);
    const bool none = s.firstRow > s.lastRow && !(s.columnHeadsArray && s.firstColumn <= s.lastColumn);
    s.leftEdge = s.extentMinX - (extension == 1 ? 64 : 0);
    s.boxLeft = s.leftEdge >> 6;
    s.boxRight = none ? s.extentMinX >> 6 : (s.extentMaxX + 64) >> 6;
    const s32 min_y = s.extentMinY - (extension == 2 ? 64 : 0);
    s.boxBottom = min_y >> 6;
    s.boxTop = none ? s.extentMinY >> 6 : (s.extentMaxY + 64) >> 6;
    s.topEdge = none ? s.extentMinY : s.extentMaxY + 64;
    const s32 centre_x = (s.extentMaxX + s.leftEdge) >> 1, centre_y = (s.extentMaxY + min_y) >> 1;
    const s32 width = s.boxRight - s.boxLeft, height = s.boxTop - s.boxBottom;
    s.pitch = s.grey ? width : (width + 7) / 8;
    s.bitmap = 0;
    s.ownsBitmap = 0;
    if (metrics_only) return;

    // A box of more bytes than 32 bits count (a damaged outline tens of thousands of pixels across
    // both ways) is a bitmap no allocation gives: the render ends as a failed allocation does,
    // and no allocation is asked for a wrapped size.
    const u64 bytes = width > 0 && height > 0 ? u64(u32(s.pitch)) * u64(u32(height)) : 0;
    if (bytes > 0xFFFFFFFFu) scaler::raise(s.memory, SCALER_NO_MEMORY, sp);
    const u32 size = u32(bytes);
    u32 buffer = 0;
    if (allocate) buffer = lo32(call_ind(allocate, context, size, 0, 0, sp));
    if (!buffer) {
        buffer = lo32(f_003f164c(sc(r).memory, size, WORK_BITMAP, 0, sp));
        sc(r).ownsBitmap = 1;
    }
    ScanConverter& t = sc(r);
    t.bitmap = buffer;
    u8* bits = ptr<u8>(buffer);
    std::memset(bits, 0, size);
    if (t.lastRow > t.boxTop - 1) t.lastRow = t.boxTop - 1;
    if (width <= 0 || height <= 0) return;

    if (!t.grey) {
        fill_mono(t, bits, width);
        if (t.dropoutRows) dropout_rows(r, bits, width, centre_x);
        if (t.dropoutColumns) dropout_columns(r, bits, width, centre_y);
        return;
    }
    fill_grey_rows(t, bits, width);
    fill_grey_columns(t, bits, width);
    if (expand) {
        expand_grey(bits, size);
    } else if (grey_table) {
        const u8* table = ptr<u8>(grey_table);
        for (u32 k = 0; k < size; k++) bits[k] = table[bits[k]];
    }
}

}  // namespace

// Fill: converter, -, metrics only, allocate; [sp] allocate context, expand grey, grey table, box
// extension.
GUEST_FN(f_003ea218) {
    fill(r0, r2, r3, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), s32(stack_arg(sp, 3)), sp);
    return ret(0);
}

// Stub test: line lists, cross lists, lo, hi; [sp] line, first line, line bound. The lists are
// head arrays indexable by line number; both must cover the lines asked for.
GUEST_FN(f_003e9f74) {
    const Lists lines{r0, INT_MIN, INT_MAX}, cross{r1, INT_MIN, INT_MAX};
    return ret(u32(stub_test(lines, cross, s32(r2), s32(r3), s32(stack_arg(sp, 0)), s32(stack_arg(sp, 1)),
                             s32(stack_arg(sp, 2)))));
}

// Crossing count: list, low, high, count so far.
GUEST_FN(f_003e82c8) { return ret(u32(count_in(r0, s32(r1), s32(r2), s32(r3)))); }
