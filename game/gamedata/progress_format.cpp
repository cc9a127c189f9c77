// The progress document: written afresh from the unlock table on every profile save (level
// flags, entry states, counters and counter tables) and read back into the table once at
// start-up, on top of the state the unlock definitions left. Whatever the file holds, only
// levels, flags and entries the table has are set, and no table gets more words than it has.
#include "game/gamedata/profile_hash_map.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "game/gamedata/save_files.h"
#include "protos.h"

using namespace profilekeys;

namespace {

constexpr u32 DOC_INT = 5;

struct TypePair {
    u32 type;
    u32 extra;
};

// The six counter tables: offset in the table and element count, in document order.
struct CounterTable {
    u32 offset;
    u32 count;
};
constexpr CounterTable kTables[6] = {{88, 9}, {124, 9}, {160, 9}, {188, 7}, {216, 9}, {252, 7}};
constexpr u32 kCountOffsets[5] = {68, 72, 76, 80, 84};
constexpr u32 LAST_COUNT_OFFSET = 280;

UnlockTable& table_at(u32 t) { return ref<UnlockTable>(t); }

TypePair element_type(const DocValueRef& a, u32 sp) {
    TypePair t{0, 0};
    f_00335784(gaddr(&t), gaddr(&a), 0, 0, sp);
    return t;
}

// Element k of a reference array refers to the node.
void set_element(const DocValueRef& a, u32 k, const DocCursor& node, u32 sp) {
    const TypePair t = element_type(a, sp);
    if (const u32 at = lo32(f_00335f9c(gaddr(&a), k, 0, 0, sp)))
        f_00344bc4(a.document, at, gaddr(&t), gaddr(&node), sp);
}

DocCursor element(const DocValueRef& a, u32 k, u32 sp) {
    DocCursor c{0, -1, -1, 0};
    f_0033d378(gaddr(&c), gaddr(&a), gaddr(&k), 0, sp);
    return c;
}

u32 level_count(const UnlockTable& t) { return (t.levelsEnd - t.levelsBegin) / sizeof(LevelFlags); }
LevelFlags& level_at(const UnlockTable& t, u32 i) {
    return ref<LevelFlags>(t.levelsBegin + i * sizeof(LevelFlags));
}

// The entries of the map that exist (a name inserted by a dependency lookup has none).
template <class F>
void for_each_entry(const UnlockTable& t, F f) {
    gdmap::for_each(t.entries, offsetof(UnlockNode, next), [&](u32 n) {
        if (const u32 e = ref<UnlockNode>(n).value.ptr.obj) f(ref<UnlockNode>(n), ref<UnlockEntry>(e));
    });
}

}  // namespace

// Write the progress (table, path): 1 when the file was written.
GUEST_FN(f_001fe110) {
    const UnlockTable& t = table_at(r0);
    alignas(8) DataDocument document{};
    const u32 d = gaddr(&document);
    f_00339194(d, 0, 0, 0, sp);
    const DocCursor root = ps::root_of(d, sp);

    u32 flags = 0;
    for (u32 i = 0; i < level_count(t); i++) flags += level_at(t, i).end - level_at(t, i).begin;
    const DocValueRef flag_array = ps::new_array(d, DOC_NODE_REF, flags, sp);
    u32 k = 0;
    for (u32 i = 0; i < level_count(t); i++) {
        const LevelFlags& l = level_at(t, i);
        for (u32 j = 0; j < l.end - l.begin; j++) {
            const DocCursor node = ps::new_node(d, sp);
            ps::write_int(node, kProgressLevel, s32(i), sp);
            ps::write_int(node, kProgressFlagNumber, s32(j), sp);
            ps::write_bool(node, kProgressFlagValue, ref<u8>(l.begin + j), sp);
            set_element(flag_array, k++, node, sp);
        }
    }
    ps::write_array_ref(root, kProgressLevelFlags, flag_array, sp);

    u32 entries = 0;
    for_each_entry(t, [&](const UnlockNode&, const UnlockEntry&) { entries++; });
    const DocValueRef entry_array = ps::new_array(d, DOC_NODE_REF, entries, sp);
    k = 0;
    for_each_entry(t, [&](const UnlockNode& n, const UnlockEntry& e) {
        const DocCursor node = ps::new_node(d, sp);
        ps::write_text(node, kProgressEntryName, n.key, sp);
        ps::write_bool(node, kProgressUnlocked, e.unlocked, sp);
        set_element(entry_array, k++, node, sp);
    });
    ps::write_array_ref(root, kProgressEntries, entry_array, sp);

    for (u32 i = 0; i < 5; i++) ps::write_int(root, kProgressCounts[i], ref<s32>(r0 + kCountOffsets[i]), sp);
    for (u32 i = 0; i < 6; i++) {
        WString key{};
        ps::make_text(key, kProgressTables[i], sp);
        f_001fd4f4(gaddr(&root), r0 + kTables[i].offset, kTables[i].count, gaddr(&key), sp);
        ps::free_text(key, sp);
    }
    ps::write_int(root, kProgressLastCount, ref<s32>(r0 + LAST_COUNT_OFFSET), sp);

    const bool written = savefiles::write(d, r1, sp);
    f_0033757c(d, 0, 0, 0, sp);
    return ret(written ? 1 : 0);
}

// Word array (node, words, count, key): a new array of `count` integers under the key.
GUEST_FN(f_001fd4f4) {
    const DocCursor& node = ref<DocCursor>(r0);
    const DocValueRef a = ps::new_array(node.document, DOC_INT, r2, sp);
    const TypePair t = element_type(a, sp);
    for (u32 i = 0; i < r2; i++)
        if (const u32 at = lo32(f_00335f9c(gaddr(&a), i, 0, 0, sp)))
            f_003442a4(a.document, at, gaddr(&t), r1 + 4 * i, sp);
    ps::write_array_ref(node, r3, a, sp);
    return ret(r0);
}

// Read the progress (table, path): restores what the file holds on top of the table's state.
GUEST_FN(f_00203bd4) {
    UnlockTable& t = table_at(r0);
    const u32 d = savefiles::load(r1, sp);
    if (!d || !ref<u8>(d)) {
        ps::delete_document(d, sp);
        return ret(r0);
    }
    const DocCursor root = ps::root_of(d, sp);
    const DocValueRef flag_array = ps::array_at(root, kProgressLevelFlags, sp);
    if (flag_array.node != -1) {
        for (u32 k = 0; k < ps::array_count(flag_array, sp); k++) {
            const DocCursor e = element(flag_array, k, sp);
            const s32 level = ps::read_int(e, kProgressLevel, 0, sp);
            const s32 flag = ps::read_int(e, kProgressFlagNumber, 0, sp);
            const bool value = ps::read_bool(e, kProgressFlagValue, false, sp);
            if (level < 0 || u32(level) >= level_count(t)) continue;
            const LevelFlags& l = level_at(t, u32(level));
            if (flag < 0 || u32(flag) >= l.end - l.begin) continue;
            ref<u8>(l.begin + u32(flag)) = value ? 1 : 0;
        }
        const DocValueRef entry_array = ps::array_at(root, kProgressEntries, sp);
        if (entry_array.node != -1) {
            for (u32 k = 0; k < ps::array_count(entry_array, sp); k++) {
                const DocCursor e = element(entry_array, k, sp);
                WString name{};
                ps::read_text(name, e, kProgressEntryName, sp);
                const bool unlocked = ps::read_bool(e, kProgressUnlocked, false, sp);
                const u32 node =
                    gdmap::find(t.entries, name, offsetof(UnlockNode, next), gdmap::kUnlockHash, nullptr);
                if (node && ref<UnlockNode>(node).value.ptr.obj)
                    ref<UnlockEntry>(ref<UnlockNode>(node).value.ptr.obj).unlocked = unlocked ? 1 : 0;
                ps::free_text(name, sp);
            }
            for (u32 i = 0; i < 5; i++)
                ref<s32>(r0 + kCountOffsets[i]) = ps::read_int(root, kProgressCounts[i], 0, sp);
            for (u32 i = 0; i < 6; i++) {
                WString key{};
                ps::make_text(key, kProgressTables[i], sp);
                f_001fc810(gaddr(&root), r0 + kTables[i].offset, gaddr(&key), kTables[i].count, sp);
                ps::free_text(key, sp);
            }
            t.count280 = ps::read_int(root, kProgressLastCount, 0, sp);
        }
    }
    ps::delete_document(d, sp);
    return ret(r0);
}

// Read a word array (node, words, key, most words): each element of the array under the key as
// an integer (0 when it does not convert); a missing array leaves the words as they are.
GUEST_FN(f_001fc810) {
    const DocCursor& node = ref<DocCursor>(r0);
    const DocValueRef a = ps::array_at(node, r2, sp);
    if (a.node == -1) return ret(r0);
    const TypePair t = element_type(a, sp);
    const u32 n = ps::array_count(a, sp);
    for (u32 i = 0; i < n && i < r3; i++) {
        s32 v = 0;
        const u32 at = lo32(f_00335f9c(gaddr(&a), i, 0, 0, sp));
        if (!at ||
            !(lo32(f_003439f4(a.document, u32(a.node), 0, at, StackArgs(sp, {gaddr(&t), gaddr(&v)}).sp)) &
              0xFF))
            v = 0;
        ref<s32>(r1 + 4 * i) = v;
    }
    return ret(r0);
}
