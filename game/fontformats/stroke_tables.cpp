// The two small tables of this system's stroke-format fonts that the font scaler reads at font
// load: the stroke parameters (five settings by selector, with defaults) and a table of 16-bit values
// by 16-bit key with a default; the value lookup and the two releases.
#include <cstring>

#include "game/fonts/scaler_types.h"

namespace {

struct StrokeParams {
    u32 memory;
    u16 version;
    u16 count;
    u16 values[5];
};
static_assert(offsetof(StrokeParams, values) == 8 && sizeof(StrokeParams) == 20);

struct KeyedValueTable {
    u32 memory;
    u32 version;
    u32 count;
    s16 defaultValue;
    s16 second;
    u32 keys;    // count u16, ascending
    u32 values;  // count u16 (second half of the keys' block)
};
static_assert(offsetof(KeyedValueTable, keys) == 16 && sizeof(KeyedValueTable) == 24);

}  // namespace

// Read the stroke parameters: memory, stream at the table or 0, table length.
GUEST_FN(f_004119c4) {
    const u32 memory = r0, s = r1, length = r2;
    const u32 p = scaler::tracked_alloc(memory, sizeof(StrokeParams), sp);
    StrokeParams& params = ref<StrokeParams>(p);
    params = {memory, 0, 0, {1, 2, 10, 0, 0}};
    if (s) {
        params.version = scaler::read_u16(s, sp);
        params.count = scaler::read_u16(s, sp);
        if (params.version == 1 && length > 4) {
            for (u32 at = 4; at + 4 <= length; at += 4) {
                const u16 selector = scaler::read_u16(s, sp);
                const u16 value = scaler::read_u16(s, sp);
                if (selector <= 4) params.values[selector] = value;
            }
        }
    }
    params.values[1] = u16(params.values[1] * 8);
    params.values[2] = u16(params.values[2] << 3);
    return ret(p);
}

// Read the keyed value table: memory, stream at the table -> the table, or 0 for another version.
GUEST_FN(f_00412a84) {
    const u32 memory = r0, s = r1;
    const u32 version = scaler::read_u32(s, sp);
    if (version < 0x10000 || version > 0x1FFFF) return ret(0);
    const u32 t = scaler::tracked_alloc(memory, sizeof(KeyedValueTable), sp);
    KeyedValueTable& table = ref<KeyedValueTable>(t);
    std::memset(&table, 0, sizeof table);
    table.memory = memory;
    table.version = version;
    table.count = scaler::read_u32(s, sp);
    table.defaultValue = s16(scaler::read_u16(s, sp) << 3);
    table.second = scaler::read_s16(s, sp);
    const u32 room = u32(f_003eb234(s, 0, 0, 0, sp)) - scaler::tell(s, sp);
    if (u64(table.count) * 4 > room) scaler::raise(memory, SCALER_READ_PAST_END, sp);
    const u32 block = scaler::tracked_alloc(memory, table.count ? 4 * table.count : 4, sp);
    table.keys = block;
    table.values = block + 2 * table.count;
    for (u32 k = 0; k < table.count; k++) ref<u16>(table.keys + 2 * k) = scaler::read_u16(s, sp);
    for (u32 k = 0; k < table.count; k++) ref<u16>(table.values + 2 * k) = u16(scaler::read_u16(s, sp) * 8);
    return ret(t);
}

// Look up a value by key (binary search); the default when the key is absent.
GUEST_FN(f_004118c8) {
    const KeyedValueTable& table = ref<KeyedValueTable>(r0);
    const u16 key = u16(r1);
    s32 low = 0, high = s32(table.count) - 1;
    while (low <= high) {
        const s32 middle = s32((u32(low) + u32(high)) / 2);
        const u16 k = ref<u16>(table.keys + 2 * u32(middle));
        if (k == key) return ret(ref<u16>(table.values + 2 * u32(middle)));
        if (k < key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return ret(u16(table.defaultValue));
}

GUEST_FN(f_00411924) {
    if (r0) scaler::tracked_free(ref<StrokeParams>(r0).memory, r0, sp);
    return ret(0);
}

GUEST_FN(f_00411938) {
    if (!r0) return ret(0);
    const KeyedValueTable t = ref<KeyedValueTable>(r0);
    scaler::tracked_free(t.memory, t.keys, sp);
    scaler::tracked_free(t.memory, r0, sp);
    return ret(0);
}
