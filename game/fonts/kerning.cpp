// Kerning pairs: the 'kern' table of an sfnt font read into one KernTable (pair lists of format 0;
// other subtable formats keep only their header), the pair lookup by binary search in the first
// subtable, the shell sort the back-ends order their pairs with, and the release.
//
// The 'kern' table is outside input: a subtable or pair count that runs past the table ends in the
// stream's end check, and a pair-list subtable whose length is 0 or negative is refused.
#include <cstring>
#include <utility>

#include "game/fonts/scaler_types.h"

namespace {

// A table whose presence means the font's kerning lives elsewhere: 'kern' is then not read.
constexpr u32 TAG_KERN = sfnt_tag('k', 'e', 'r', 'n');
constexpr u32 TAG_KERN_SUPPRESS = sfnt_tag('k', 'e', 'r', 'x');

u32 alloc_zeroed(u32 memory, u32 size, u32 sp) {
    const u32 p = scaler::tracked_alloc(memory, size, sp);
    std::memset(ptr<void>(p), 0, size);
    return p;
}

u32 read_subtable(u32 memory, u32 s, bool long_header, u32 sp) {
    const u32 t = alloc_zeroed(memory, sizeof(KernSubtable), sp);
    KernSubtable& sub = ref<KernSubtable>(t);
    sub.memory = memory;
    if (long_header) {
        sub.length = s32(scaler::read_u32(s, sp));
        sub.coverage = scaler::read_u16(s, sp);
        scaler::read_u16(s, sp);
        sub.format = sub.coverage & 0xFF;
    } else {
        sub.format = scaler::read_u16(s, sp);
        sub.length = s32(scaler::read_u16(s, sp));
        sub.coverage = scaler::read_u16(s, sp);
    }
    if (sub.format != 0) return t;
    if (sub.length <= 0) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    const u32 l = alloc_zeroed(memory, sizeof(KernPairList), sp);
    sub.pairs = l;
    KernPairList& list = ref<KernPairList>(l);
    list.memory = memory;
    list.pairCount = scaler::read_u16(s, sp);
    list.searchRange = scaler::read_u16(s, sp);
    list.entrySelector = scaler::read_u16(s, sp);
    list.rangeShift = scaler::read_u16(s, sp);
    list.entries = scaler::tracked_alloc(memory, 8 * (list.pairCount ? list.pairCount : 1u), sp);
    for (u32 k = 0; k < list.pairCount; k++) {
        KernPair& p = ref<KernPair>(list.entries + 8 * k);
        p.key = scaler::read_u32(s, sp);
        p.value = scaler::read_s16(s, sp);
        p.pad = 0;
    }
    return t;
}

}  // namespace

namespace scaler {

void read_kerning(u32 font, u32 sp) {
    ScalerFont& f = ref<ScalerFont>(font);
    const u32 e = find_table(font, TAG_KERN, sp);
    if (!e || find_table(font, TAG_KERN_SUPPRESS, sp)) return;
    const SfntTableEntry entry = ref<SfntTableEntry>(e);
    if (entry.length <= 8) return;
    const u32 memory = f.memory;
    const u32 s = open_sub(memory, f.stream, entry.offset, entry.length, sp);
    const u32 k = alloc_zeroed(memory, sizeof(KernTable), sp);
    KernTable& table = ref<KernTable>(k);
    table.memory = memory;
    table.version = read_u16(s, sp);
    table.subtableCount = s16(read_u16(s, sp));
    bool long_header = false;
    if (table.version == 1 && table.subtableCount == 0) {
        table.subtableCount = s32(read_u32(s, sp));
        long_header = true;
    }
    // Every subtable has a header of at least 6 bytes inside the table.
    if (table.subtableCount < 0 || u32(table.subtableCount) > entry.length / 6)
        raise(memory, SCALER_BAD_FONT_DATA, sp);
    table.subtables = tracked_alloc(memory, 4 * u32(table.subtableCount ? table.subtableCount : 1), sp);
    std::memset(ptr<void>(table.subtables), 0, 4 * u32(table.subtableCount ? table.subtableCount : 1));
    // Stored before the subtables are read so the unload finds whatever was made.
    f.kerning = k;
    for (s32 i = 0; i < table.subtableCount; i++)
        ref<u32>(table.subtables + 4 * u32(i)) = read_subtable(memory, s, long_header, sp);
    close_stream(s, sp);
}

}  // namespace scaler

// Kerning lookup: font, left, right, value out, second value out (always 0).
GUEST_FN(f_003eca38) {
    const u32 value_out = r3, second_out = stack_arg(sp, 0);
    ref<s16>(value_out) = 0;
    if (second_out) ref<s16>(second_out) = 0;
    const u32 k = ref<ScalerFont>(r0).kerning;
    if (!k) return ret(0);
    const KernTable& table = ref<KernTable>(k);
    if (table.subtableCount <= 0) return ret(0);
    const u32 t = ref<u32>(table.subtables);
    if (!t) return ret(0);
    const KernSubtable& sub = ref<KernSubtable>(t);
    if (sub.format != 0 || !sub.pairs) return ret(0);
    const KernPairList& list = ref<KernPairList>(sub.pairs);
    const u32 key = (r1 << 16) + (r2 & 0xFFFF);
    s32 low = 0, high = s32(list.pairCount) - 1;
    while (low <= high) {
        const s32 middle = (low + high) >> 1;
        const KernPair& p = ref<KernPair>(list.entries + 8 * u32(middle));
        if (key > p.key) {
            low = middle + 1;
        } else if (key == p.key) {
            ref<s16>(value_out) = p.value;
            break;
        } else {
            high = middle - 1;
        }
    }
    return ret(0);
}

// Shell sort of KernPairs by key, ascending; equal keys never swap.
GUEST_FN(f_003ecc20) {
    const u32 pairs = r0;
    const s32 n = s32(r1);
    for (s32 gap = n / 2; gap > 0; gap >>= 1) {
        for (s32 i = 0; i < n - gap; i++) {
            for (s32 j = i; j >= 0; j -= gap) {
                KernPair& a = ref<KernPair>(pairs + 8 * u32(j));
                KernPair& b = ref<KernPair>(pairs + 8 * u32(j + gap));
                if (a.key <= b.key) break;
                std::swap(a.key, b.key);
                std::swap(a.value, b.value);
            }
        }
    }
    return ret(0);
}

// Release a kerning table.
GUEST_FN(f_003ece7c) {
    if (!r0) return ret(0);
    const KernTable table = ref<KernTable>(r0);
    const u32 memory = table.memory;
    if (table.subtables) {
        for (s32 i = 0; i < table.subtableCount; i++) {
            const u32 t = ref<u32>(table.subtables + 4 * u32(i));
            if (!t) continue;
            const KernSubtable sub = ref<KernSubtable>(t);
            if (sub.format == 0 && sub.pairs) {
                scaler::tracked_free(memory, ref<KernPairList>(sub.pairs).entries, sp);
                scaler::tracked_free(memory, sub.pairs, sp);
            }
            scaler::tracked_free(memory, t, sp);
        }
    }
    scaler::tracked_free(memory, table.subtables, sp);
    scaler::tracked_free(memory, r0, sp);
    return ret(0);
}
