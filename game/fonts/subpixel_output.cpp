// Sub-pixel output conversion: a glyph rendered with three coverage samples per output pixel
// (along x for horizontal layouts and the sub-pixel flag, along y for vertical layouts) turned
// into one 8-bit output value per pixel through the instance's colour cube. Each line of samples
// is split into a grey part common to a triple and a residue that is diffused as colour fringes
// into the following sub-samples.
#include <algorithm>
#include <cstring>

#include "game/fonts/glyph_path.h"

namespace {

using Fringe = s8[5][5];

// Row z is added for an error level z; each row adds about 63 z / 2 of coverage (in 1/126) in
// cube levels (0..12), centred on the sample that produced it. The "centre" tables serve the
// middle sub-sample of a triple, the "side" tables the two outer ones.
constexpr Fringe kCentre = {
    {0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {1, 1, 2, 1, 1}, {1, 2, 3, 2, 1}, {1, 3, 4, 3, 1}};
constexpr Fringe kSide = {
    {0, 0, 0, 0, 0}, {0, 0, 3, 0, 0}, {0, 2, 2, 2, 0}, {0, 3, 3, 3, 0}, {1, 3, 4, 3, 1}};
constexpr Fringe kHorizontalA = {
    {0, 0, 0, 0, 0}, {0, 1, 2, 0, 0}, {1, 1, 2, 1, 1}, {1, 2, 3, 2, 1}, {1, 3, 4, 3, 1}};
constexpr Fringe kHorizontalB = {
    {0, 0, 0, 0, 0}, {0, 0, 2, 1, 0}, {1, 1, 2, 1, 1}, {1, 2, 3, 2, 1}, {1, 3, 4, 3, 1}};
constexpr Fringe kVerticalA = {
    {0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 2, 2, 2, 0}, {1, 2, 3, 2, 1}, {1, 3, 4, 3, 1}};
constexpr Fringe kVerticalB = {
    {0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 2, 2, 1, 0}, {1, 2, 3, 2, 1}, {1, 3, 4, 3, 1}};

ScalerInstance& in(u32 i) { return ref<ScalerInstance>(i); }

// One line of w samples into the line buffer L (3 x newWidth bytes, newWidth = (w + 6) / 3).
void convert_line(s32* s, s32 w, u8* L, s32 length, const Fringe* const phase_table[3]) {
    std::memset(L, 0, size_t(length));
    for (s32 m = 0; 3 * m + 3 < w; m++) {
        s32* t = s + 3 * m + 1;
        const s32 q = std::min({t[0], t[1], t[2]});
        if (q > 10) {
            const s32 g = (q * 390 + 12) >> 12;
            const s32 cut = ((q * 390 + 12) >> 13) + 10 * g;
            L[3 + 3 * m] = L[4 + 3 * m] = L[5 + 3 * m] = u8(g);
            for (int k = 0; k < 3; k++) t[k] -= cut;
        }
    }
    s32 e = 0;
    for (s32 k = 0; k < w; k++) {
        e += s[k];
        if (e == 0) continue;
        const s32 z = (std::min(std::max(e, 0), 126) + 17) >> 5;
        const Fringe& table = *phase_table[(k + 2) % 3];
        for (int j = 0; j < 5; j++)
            if (k + j < length) L[k + j] = u8(L[k + j] + table[z][j]);
        e -= (z * 63) >> 1;
    }
}

u8 cube(const ScalerInstance& i, u8 a, u8 b, u8 c) {
    auto lim = [](u8 v) { return v > 12 ? 12 : v; };
    return i.colourCube[lim(a) * 169 + lim(b) * 13 + lim(c)];
}

u32 new_output(u32 instance, u32 size, bool& owned, u32 sp) {
    const ScalerInstance& i = in(instance);
    if (i.allocCallback) {
        if (const u32 b = lo32(call_ind(i.allocCallback, i.allocClient, size, 0, 0, sp))) {
            owned = false;
            return b;
        }
    }
    owned = true;
    return scaler::tracked_alloc(in(instance).memory, size ? size : 1, sp);
}

// The output's bytes, columns by rows: more than 32 bits count (a tripled bitmap tens of thousands
// of pixels across both ways) is an output no allocation gives, and the conversion ends as a failed
// allocation does instead of asking for a wrapped size.
u32 output_size(u32 instance, s32 columns, s32 rows, u32 sp) {
    const u64 bytes = u64(u32(columns)) * u64(u32(rows));
    if (bytes > 0xFFFFFFFFu) scaler::raise(in(instance).memory, SCALER_NO_MEMORY, sp);
    return u32(bytes);
}

void release_old(u32 instance, u32 sp) {
    ScalerInstance& i = in(instance);
    if (!i.bitmap || !i.ownsBitmap) return;
    ScalerMemory& m = ref<ScalerMemory>(i.memory);
    if (i.bitmap == m.workBlock[WORK_BITMAP])
        m.workAvailable[WORK_BITMAP] = 1;
    else
        scaler::tracked_free(i.memory, i.bitmap, sp);
}

// A scratch block: the caller's room when it is large enough, else from the memory handler.
struct Scratch {
    u32 block = 0;
    u8* at = nullptr;
};
void take(Scratch& s, u32 memory, u32 bytes, u8* room, u32 room_bytes, u32 sp) {
    if (bytes <= room_bytes) {
        s.at = room;
        return;
    }
    s.block = scaler::tracked_alloc(memory, bytes, sp);
    s.at = ptr<u8>(s.block);
}

// Horizontal triples (the two horizontal layouts and the sub-pixel flag): one output pixel from
// three columns. Samples are bytes; a row holds rowBytes of them, and a bitmap whose rows are
// shorter than its width (one bit per pixel) gives no samples past them.
void convert_rows(u32 instance, const Fringe* const tables[3], bool reversed, u32 sp) {
    const u32 memory = in(instance).memory;
    const s32 w = s32(in(instance).width), r = s32(in(instance).rows), pitch = s32(in(instance).rowBytes);
    const s32 nw = (w + 6) / 3;
    in(instance).width = in(instance).rowBytes = u32(nw);
    const u32 source = in(instance).bitmap;
    if (!source) return;
    const u32 size = output_size(instance, nw, r, sp);
    u8 room[128];
    s32 work_room[128];
    Scratch line, work;
    take(line, memory, u32(3 * nw), room, sizeof room, sp);
    take(work, memory, u32(4 * (w > 0 ? w : 1)), reinterpret_cast<u8*>(work_room), sizeof work_room, sp);
    bool owned;
    const u32 out = new_output(instance, size, owned, sp);
    for (s32 y = 0; y < r; y++) {
        s32* s = reinterpret_cast<s32*>(work.at);
        const u8* row = ptr<u8>(source + u32(y * pitch));
        for (s32 k = 0; k < w; k++) s[k] = k < pitch ? row[k] : 0;
        convert_line(s, w, line.at, 3 * nw, tables);
        u8* o = ptr<u8>(out + u32(y * nw));
        const ScalerInstance& i = in(instance);
        for (s32 x = 0; x < nw; x++) {
            const u8* t = line.at + 3 * x;
            o[x] = reversed ? cube(i, t[2], t[1], t[0]) : cube(i, t[0], t[1], t[2]);
        }
    }
    if (line.block) scaler::tracked_free(memory, line.block, sp);
    if (work.block) scaler::tracked_free(memory, work.block, sp);
    release_old(instance, sp);
    in(instance).bitmap = out;
    in(instance).ownsBitmap = owned ? 1 : 0;
}

void horizontal(u32 instance, u32 flags, u32 sp) {
    ScalerInstance& i = in(instance);
    i.left = gpath::div(i.left - 127, 3);
    i.verticalLeft = gpath::div(i.verticalLeft - 127, 3);
    const bool h1 = flags & RENDER_LCD_H1;
    static const Fringe* const kH1[3] = {&kHorizontalB, &kHorizontalB, &kHorizontalA};
    static const Fringe* const kH2[3] = {&kHorizontalA, &kHorizontalB, &kHorizontalB};
    convert_rows(instance, h1 ? kH1 : kH2, !h1, sp);
}

void subpixel(u32 instance, u32 sp) {
    ScalerInstance& i = in(instance);
    const s32 w = s32(i.width), nw = (w + 6) / 3;
    const s32 m = (3 * nw - w - 4) * 32;
    i.left = gpath::div(i.left + m - 127, 3);
    i.verticalLeft = gpath::div(i.verticalLeft + m - 127, 3);
    i.advance.x = s32(u32(gpath::div(i.advance.x + 1, 3) + 0x8000) & ~0xFFFFu);
    i.linearAdvance.x = gpath::div(i.linearAdvance.x + 1, 3);
    i.verticalAdvance.x = gpath::div(i.verticalAdvance.x + 1, 3);
    i.linearVerticalAdvance.x = gpath::div(i.linearVerticalAdvance.x + 1, 3);
    if (i.left >= 0 && nw + i.left / 64 - i.advance.x / 65536 >= 0) i.left -= 64;
    static const Fringe* const kTables[3] = {&kSide, &kSide, &kCentre};
    convert_rows(instance, kTables, false, sp);
}

// Vertical triples: one output pixel from three rows, each column worked from the bottom up.
// Columns past rowBytes give no samples, as in the horizontal converter.
void vertical(u32 instance, u32 flags, u32 sp) {
    const u32 memory = in(instance).memory;
    const s32 w = s32(in(instance).width), r = s32(in(instance).rows), pitch = s32(in(instance).rowBytes);
    const s32 nr = (r + 6) / 3;
    {
        ScalerInstance& i = in(instance);
        i.top = s32(u32((nr - 1) * 64 + gpath::div(i.top - r * 64 - 127, 3) + 32) & ~63u);
        i.verticalTop = s32(u32((nr - 1) * 64 + gpath::div(i.verticalTop - r * 64 - 127, 3) + 32) & ~63u);
        i.rows = u32(nr);
        i.rowBytes = u32(w);
    }
    const u32 source = in(instance).bitmap;
    if (!source) return;
    const bool v1 = flags & RENDER_LCD_V1;
    static const Fringe* const kV1[3] = {&kVerticalA, &kVerticalB, &kVerticalB};
    static const Fringe* const kV2[3] = {&kVerticalB, &kVerticalB, &kVerticalA};
    const u32 size = output_size(instance, w, nr, sp);
    u8 room[128];
    s32 work_room[128];
    Scratch line, work;
    take(line, memory, u32(3 * nr), room, sizeof room, sp);
    take(work, memory, u32(4 * (r > 0 ? r : 1)), reinterpret_cast<u8*>(work_room), sizeof work_room, sp);
    bool owned;
    const u32 out = new_output(instance, size, owned, sp);
    for (s32 x = 0; x < w; x++) {
        s32* s = reinterpret_cast<s32*>(work.at);
        for (s32 k = 0; k < r; k++) s[k] = x < pitch ? ref<u8>(source + u32((r - 1 - k) * pitch + x)) : 0;
        convert_line(s, r, line.at, 3 * nr, v1 ? kV1 : kV2);
        const ScalerInstance& i = in(instance);
        for (s32 y = 0; y < nr; y++) {
            const u8* t = line.at + 3 * y;  // bottom to top
            ref<u8>(out + u32((nr - 1 - y) * w + x)) =
                v1 ? cube(i, t[2], t[1], t[0]) : cube(i, t[0], t[1], t[2]);
        }
    }
    if (line.block) scaler::tracked_free(memory, line.block, sp);
    if (work.block) scaler::tracked_free(memory, work.block, sp);
    release_old(instance, sp);
    in(instance).bitmap = out;
    in(instance).ownsBitmap = owned ? 1 : 0;
}

}  // namespace

// Horizontal layouts: instance, effective flags.
GUEST_FN(f_003e3240) {
    horizontal(r0, r1, sp);
    return ret(0);
}

// Vertical layouts: instance, effective flags.
GUEST_FN(f_003e298c) {
    vertical(r0, r1, sp);
    return ret(0);
}

// The sub-pixel flag: instance.
GUEST_FN(f_003e3948) {
    subpixel(r0, sp);
    return ret(0);
}
