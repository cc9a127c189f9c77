// The scaler's code and name lookup table: open addressing over 16-bit keys with 16-bit values,
// sized once from the expected number of keys (about 60 per cent full at most), where a name is
// matched against a slot's key through the owner's comparison callback, with an optional overflow
// list of (name, value) pairs searched by exact comparison.
#include <cstring>

#include "game/fonts/scaler_types.h"

struct ScalerNameTable {
    u32 memory;
    s32 lastProbe;
    s32 entryCount;
    s32 requestedSize;
    u32 reserved;
    s32 slotCount;
    u32 compareName;  // compareName(context, name, key) -> non-zero on a match
    u32 compareContext;
    u32 slots;     // slotCount (u16 key, u16 value); 0xFFFF/0xFFFF is empty
    u32 overflow;  // NameOverflowEntry array or 0
    s32 overflowCapacity;
    s32 overflowCount;
};
static_assert(offsetof(ScalerNameTable, requestedSize) == 12 && offsetof(ScalerNameTable, slotCount) == 20);
static_assert(offsetof(ScalerNameTable, slots) == 32 && sizeof(ScalerNameTable) == 48);

struct NameOverflowEntry {
    u32 name;
    u16 value;
    u16 pad;
};

namespace {

constexpr u16 EMPTY = 0xFFFF;

struct Slot {
    u16 key, value;
};

Slot& slot(const ScalerNameTable& t, s32 i) { return ref<Slot>(t.slots + 4 * u32(i)); }
bool empty(const Slot& s) { return s.key == EMPTY && s.value == EMPTY; }

bool acceptable(s32 v) {
    if (v % 3 == 0 || v % 5 == 0 || v % 7 == 0) return false;
    if (v > 11 && v % 11 == 0) return false;
    if (v > 13 && v % 13 == 0) return false;
    return true;
}

s32 slot_count_for(s32 n) {
    s32 v = ((n + (2 * n + 3) / 3 + 2) & ~1) + 3;
    while (!acceptable(v)) v += 2;
    return v;
}

s32 name_hash(const ScalerNameTable& t, u32 name) {
    s32 h = 0;
    for (u32 p = name; ref<u8>(p); p++) {
        h = (h * 256 + s32(ref<s8>(p))) % t.slotCount;
        if (h < 0) h += t.slotCount;
    }
    return h;
}

// Probes from `start` until the predicate holds for an occupied slot or an empty slot ends the
// search. Found: the slot's index. Not found: -1, with lastProbe at the empty slot (or -1 when the
// table has none, which its owner's sizing rules out).
template <class Match>
s32 probe(ScalerNameTable& t, s32 start, Match match) {
    s32 i = start;
    for (s32 n = 0; n < t.slotCount; n++) {
        Slot& s = slot(t, i);
        if (empty(s)) {
            t.lastProbe = i;
            return -1;
        }
        if (match(s)) {
            t.lastProbe = i;
            return i;
        }
        i = (i + 1) % t.slotCount;
    }
    t.lastProbe = -1;
    return -1;
}

s32 find_key(ScalerNameTable& t, u16 key) {
    return probe(t, s32(key) % t.slotCount, [&](const Slot& s) { return s.key == key; });
}

s32 find_name(ScalerNameTable& t, u32 name, u32 sp) {
    return probe(t, name_hash(t, name), [&](const Slot& s) {
        return t.compareName && lo32(call_ind(t.compareName, t.compareContext, name, s.key, 0, sp)) != 0;
    });
}

// The overflow entry holding this name, or -1.
s32 find_overflow(const ScalerNameTable& t, u32 name) {
    if (!t.overflow) return -1;
    for (s32 i = 0; i < t.overflowCount; i++) {
        const NameOverflowEntry& e = ref<NameOverflowEntry>(t.overflow + 8 * u32(i));
        if (e.name && std::strcmp(ptr<char>(e.name), ptr<char>(name)) == 0) return i;
    }
    return -1;
}

}  // namespace

// Create.
GUEST_FN(f_003f1d1c) {
    const u32 table = scaler::tracked_alloc(r0, sizeof(ScalerNameTable), sp);
    ScalerNameTable& t = ref<ScalerNameTable>(table);
    std::memset(&t, 0, sizeof t);
    t.memory = r0;
    t.requestedSize = s32(r1);
    t.slotCount = slot_count_for(s32(r1) > 0 ? s32(r1) : 0);
    t.compareName = r2;
    t.compareContext = r3;
    t.overflowCapacity = 256;
    t.slots = scaler::tracked_alloc(r0, 4 * u32(t.slotCount), sp);
    std::memset(ptr<void>(t.slots), 0xFF, 4 * u32(t.slotCount));
    return ret(table);
}

// Find by key.
GUEST_FN(f_003f1ab0) {
    ScalerNameTable& t = ref<ScalerNameTable>(r0);
    const s32 i = find_key(t, u16(r1));
    ref<u16>(r2) = i >= 0 ? slot(t, i).value : EMPTY;
    return ret(i >= 0 ? 1 : 0);
}

// Find by name: the slots through the owner's callback, then the overflow list.
GUEST_FN(f_003f1b7c) {
    ScalerNameTable& t = ref<ScalerNameTable>(r0);
    const s32 i = find_name(t, r1, sp);
    if (i >= 0) {
        ref<u16>(r2) = slot(t, i).value;
        return ret(1);
    }
    const s32 k = find_overflow(t, r1);
    ref<u16>(r2) = k >= 0 ? ref<NameOverflowEntry>(t.overflow + 8 * u32(k)).value : EMPTY;
    return ret(k >= 0 ? 1 : 0);
}

// Insert or update. A name that only the overflow list holds has its overflow value updated.
GUEST_FN(f_003f1cac) {
    ScalerNameTable& t = ref<ScalerNameTable>(r0);
    const u16 key = u16(r1), value = u16(r2);
    const u32 name = r3;
    const s32 i = name ? find_name(t, name, sp) : find_key(t, key);
    if (i >= 0) {
        slot(t, i).value = value;
        return ret(1);
    }
    const s32 empty_slot = t.lastProbe;
    if (name) {
        const s32 k = find_overflow(t, name);
        if (k >= 0) {
            ref<NameOverflowEntry>(t.overflow + 8 * u32(k)).value = value;
            return ret(1);
        }
    }
    if (empty_slot < 0) return ret(0);  // a full table takes no new key
    slot(t, empty_slot) = {key, value};
    t.entryCount++;
    return ret(0);
}

// Destroy.
GUEST_FN(f_003f1b3c) {
    if (!r0) return ret(0);
    const ScalerNameTable t = ref<ScalerNameTable>(r0);
    scaler::tracked_free(t.memory, t.overflow, sp);
    scaler::tracked_free(t.memory, t.slots, sp);
    scaler::tracked_free(t.memory, r0, sp);
    return ret(0);
}
