// The progress counters of the unlock table and the value operations of the unlock
// conditions: each report raises a counter and then lets every locked entry's condition test
// itself; a disabled table counts nothing. Also the level flags a finished level sets and the
// count of unlocked entries.
#include "game/gamedata/profile_hash_map.h"
#include "game/gamedata/profile_support.h"
#include "protos.h"

namespace {

constexpr u32 NEXT = offsetof(UnlockNode, next);

UnlockTable& table_at(u32 t) { return ref<UnlockTable>(t); }
const UnlockCondition& cond_at(u32 c) { return ref<UnlockCondition>(c); }
const UnlockTable& owner(u32 c) { return ref<UnlockTable>(cond_at(c).table); }

// Index 0: the sum of a table's words; 1 .. n - 1: one word; anything else 0.
s32 table_value(u32 words, u32 n, s32 index) {
    if (index == 0) {
        s32 sum = 0;
        for (u32 i = 0; i < n; i++) sum += ref<s32>(words + 4 * i);
        return sum;
    }
    return index >= 1 && u32(index) < n ? ref<s32>(words + 4 * u32(index)) : 0;
}

u64 test_all(u32 table, u32 word, u32 sp) { return f_001fcc40(table, word, 0, 0, sp); }

void count(u32 table, s32& counter, u32 word, u32 sp) {
    if (table_at(table).disabled) return;
    counter++;
    test_all(table, word, sp);
}

}  // namespace

// ---- reports ----

GUEST_FN(f_001fcf10) {
    count(r0, table_at(r0).count68, r1, sp);
    return ret(r0);
}
GUEST_FN(f_001fcea0) {
    count(r0, table_at(r0).count76, r1, sp);
    return ret(r0);
}
GUEST_FN(f_001fce84) {
    count(r0, table_at(r0).count80, r1, sp);
    return ret(r0);
}
GUEST_FN(f_001fcd00) {
    count(r0, table_at(r0).count280, r1, sp);
    return ret(r0);
}

// Running total (table, amount).
GUEST_FN(f_001fce68) {
    UnlockTable& t = table_at(r0);
    if (t.disabled) return ret(r0);
    t.total84 += s32(r1);
    test_all(r0, r1, sp);
    return ret(r0);
}

// Repeat-tracked count (table, id): the run of one id grows, another id (or -1) starts a new run.
GUEST_FN(f_001fcebc) {
    UnlockTable& t = table_at(r0);
    if (t.disabled) return ret(r0);
    const s32 id = s32(r1);
    if (id == -1 || id != t.lastId284)
        t.repeat292 = 1;
    else
        t.repeat292++;
    t.lastId284 = id;
    t.count72++;
    test_all(r0, r1, sp);
    return ret(r0);
}

// Tables A and B (table, index 0 to 8): an index outside counts and tests nothing.
GUEST_FN(f_001fce40) {
    UnlockTable& t = table_at(r0);
    if (t.disabled || r1 > 8) return ret(r0);
    t.tableA[r1]++;
    test_all(r0, r1, sp);
    return ret(r0);
}
GUEST_FN(f_001fce14) {
    UnlockTable& t = table_at(r0);
    if (t.disabled || r1 > 8) return ret(r0);
    t.tableB[r1]++;
    test_all(r0, r1, sp);
    return ret(r0);
}

// Tables C and D (table, first index, second index): they share two words.
GUEST_FN(f_001fcdb0) {
    if (table_at(r0).disabled) return ret(r0);
    const s32 a = s32(r1), b = s32(r2);
    if (a >= 1 && a <= 8) ref<s32>(r0 + TABLE_C_OFFSET + 4 * u32(a))++;
    if (b >= 1 && b <= 6) ref<s32>(r0 + TABLE_D_OFFSET + 4 * u32(b))++;
    test_all(r0, r1, sp);
    return ret(r0);
}

// Tables E and F with repeat tracking (table, first index, second index, id).
GUEST_FN(f_001fcd1c) {
    UnlockTable& t = table_at(r0);
    if (t.disabled) return ret(r0);
    const s32 a = s32(r1), b = s32(r2), id = s32(r3);
    if (id != -1 && id == t.lastId288)
        t.repeat296++;
    else
        t.repeat296 = 1;
    t.lastId288 = id;
    if (a >= 1 && a <= 8) t.tableE[a]++;
    if (b >= 1 && b <= 6) t.tableF[b]++;
    test_all(r0, r1, sp);
    return ret(r0);
}

// Test all (table, word): every locked entry with a condition tests itself, in walk order; the
// disabled flag is not consulted.
GUEST_FN(f_001fcc40) {
    gdmap::for_each(table_at(r0).entries, NEXT, [&](u32 n) {
        const u32 e = ref<UnlockNode>(n).value.ptr.obj;
        if (!e) return;
        const UnlockEntry& entry = ref<UnlockEntry>(e);
        if (!entry.unlocked && entry.condition.ptr.obj)
            vcall(entry.condition.ptr.obj, CONDITION_SLOT_TEST, r1, 0, 0, sp);
    });
    return ret(r0);
}

// Set a level flag (table, level, flag): the flag byte becomes 1 unless the table is disabled;
// a level or flag the table does not have is left alone.
GUEST_FN(f_001fc188) {
    const UnlockTable& t = table_at(r0);
    if (t.disabled) return ret(r0, r1);
    const u32 levels = (t.levelsEnd - t.levelsBegin) / sizeof(LevelFlags);
    if (r1 < levels) {
        const LevelFlags& l = ref<LevelFlags>(t.levelsBegin + r1 * sizeof(LevelFlags));
        if (r2 < l.end - l.begin) ref<u8>(l.begin + r2) = 1;
    }
    return ret(r0, 1);
}

// Count unlocked (table).
GUEST_FN(f_001fc1a4) {
    u32 n = 0;
    gdmap::for_each(table_at(r0).entries, NEXT, [&](u32 node) {
        const u32 e = ref<UnlockNode>(node).value.ptr.obj;
        if (e && ref<UnlockEntry>(e).unlocked) n++;
    });
    return ret(n);
}

// ---- value operations of the counting kinds (condition) ----

GUEST_FN(f_001fbff4) { return ret(u32(owner(r0).count68)); }
GUEST_FN(f_001fc02c) { return ret(u32(owner(r0).count76)); }
GUEST_FN(f_001fc000) { return ret(u32(owner(r0).count80)); }
GUEST_FN(f_001fc020) { return ret(u32(owner(r0).total84)); }
GUEST_FN(f_001fc038) { return ret(u32(owner(r0).count280)); }
GUEST_FN(f_001fc23c) {
    const UnlockTable& t = owner(r0);
    return ret(u32(ref<u8>(r0 + offsetof(UnlockCondition, second)) ? t.repeat292 : t.count72));
}
// Any slot of table B; an index past the table (refused when the condition is made) reads 0.
GUEST_FN(f_001fc00c) {
    const s32 index = cond_at(r0).second;
    return ret(index >= 0 && index <= 8 ? u32(owner(r0).tableB[index]) : 0);
}
GUEST_FN(f_001fcf2c) { return ret(u32(table_value(cond_at(r0).table + 88, 9, cond_at(r0).second))); }
GUEST_FN(f_001fd03c) {
    return ret(u32(table_value(cond_at(r0).table + TABLE_C_OFFSET, 9, cond_at(r0).second)));
}
GUEST_FN(f_001fcf94) {
    return ret(u32(table_value(cond_at(r0).table + TABLE_D_OFFSET, 7, cond_at(r0).second)));
}
GUEST_FN(f_001fcfe8) { return ret(u32(table_value(cond_at(r0).table + 252, 7, cond_at(r0).second))); }
GUEST_FN(f_001fd5cc) {
    const UnlockCondition& c = cond_at(r0);
    if (c.third) return ret(u32(owner(r0).repeat296));
    return ret(u32(table_value(c.table + 216, 9, c.second)));
}
// The base class's value: the condition's first word.
GUEST_FN(f_001fc254) { return ret(ref<u32>(r0)); }

// The counting-kind test (slot 0) of the level-flag kind and of the counting kinds.
GUEST_FN(f_001fbfe4) { return ret(0); }
GUEST_FN(f_001fbfec) { return ret(1); }
