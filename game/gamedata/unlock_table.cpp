// The unlock table: per-level flags, the named unlockable entries (a hash map from name to
// entry, and the entries in definition order) and the progress counters. An entry unlocks by
// name once every entry it depends on is unlocked, or by its condition; every new unlock is
// queued for its announcement and saved at once. Unlocking is final.
#include "game/gamedata/profile_hash_map.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_UnlockEntryBlock[3];
GUEST_TABLE(vt_UnlockEntryBlock, f_001b58f8, f_001b5a84, f_001fdd08);

namespace {

constexpr u32 NEXT = offsetof(UnlockNode, next);
constexpr u32 VALUE = offsetof(UnlockNode, value);
constexpr gdmap::HashConstants H = gdmap::kUnlockHash;
constexpr u32 ENTRIES = offsetof(UnlockTable, entries);

struct InsertResult {
    u32 node;
    u32 bucket;
    u8 inserted;
};

UnlockTable& table_at(u32 t) { return ref<UnlockTable>(t); }
HashMap& map_at(u32 m) { return ref<HashMap>(m); }

void release_entry(SharedPtr& p, u32 sp) {
    ps::release(
        p, [](u32 e, u32 s) { f_001fd910(e, 0, 0, 0, s); }, sp);
}

// The entry of a name, found or inserted (with no entry) by the lookup; null when the name has
// no entry.
u32 entry_of(u32 table, u32 name, u32 sp) {
    const u32 slot = lo32(f_00202e74(table + ENTRIES, name, 0, 0, sp));
    return slot ? ref<SharedPtr>(slot).obj : 0;
}

// A dependency counts as unlocked only when its name has an entry and that entry is unlocked:
// a name that no definition made stays locked.
bool dependency_unlocked(u32 table, u32 name, u32 sp) {
    const u32 slot = lo32(f_00202e74(table + ENTRIES, name, 0, 0, sp));
    if (!slot) return false;
    SharedPtr copy{};
    ps::share(copy, ref<SharedPtr>(slot));
    const bool unlocked = copy.obj && ref<UnlockEntry>(copy.obj).unlocked;
    release_entry(copy, sp);
    return unlocked;
}

}  // namespace

// Table constructor (table): cleared counters and lists, an empty entry map, last ids -1.
GUEST_FN(f_001fc044) {
    UnlockTable& t = table_at(r0);
    t.levelsBegin = t.levelsEnd = t.levelsCap = 0;
    t.entries.word0 = 0;
    gdmap::init_map(t.entries);
    t.listBegin = t.listEnd = t.listCap = 0;
    for (u32 at = offsetof(UnlockTable, count68); at < sizeof(UnlockTable); at += 4) ref<s32>(r0 + at) = 0;
    t.lastId284 = t.lastId288 = -1;
    return ret(r0, u32(-1));
}

// Unlock by name (table, name): a known, locked entry whose dependencies are all unlocked (or
// the one entry that needs none of them) unlocks, is announced and saved. Nothing happens while
// the table is disabled or for a name without an entry.
GUEST_FN(f_002034a0) {
    UnlockTable& t = table_at(r0);
    if (t.disabled) return ret(r0);
    HashIterator it{};
    f_001fcafc(gaddr(&it), r0 + ENTRIES, r1, 0, sp);
    if (it.node == HASH_SENTINEL || !it.node) return ret(r0);
    const u32 entry = entry_of(r0, r1, sp);
    if (!entry) return ret(r0);
    const NameVector& deps = ref<UnlockEntry>(entry).dependencies;
    for (u32 d = deps.begin; d < deps.end; d += sizeof(WString))
        if (!dependency_unlocked(r0, d, sp)) {
            if (ps::is_text(ref<WString>(r1), profilekeys::kUnlockBypassName)) break;
            return ret(r0);
        }
    UnlockEntry& e = ref<UnlockEntry>(entry_of(r0, r1, sp));
    if (e.unlocked) return ret(r0);
    e.unlocked = 1;
    f_002024e8(r0, gaddr(&e), 1, gaddr(&e), sp);
    return ret(r0);
}

// Record an unlock (table, entry, 1, entry): queued for its announcement (when the announcer
// is still there), then the profile and the progress are saved.
GUEST_FN(f_002024e8) {
    SharedPtr announcer{0, 0};
    f_00202338(gaddr(&announcer), 0, 0, 0, sp);
    if (announcer.obj) {
        BlockDeque& q = ref<UnlockNotifier>(announcer.obj).queue;
        if (q.back.cur != q.back.last - 4) {
            ref<u32>(q.back.cur) = r1;
            q.back.cur += 4;
        } else {
            u32 value = r1;
            f_001fd64c(gaddr(&q), gaddr(&value), 0, 0, sp);
        }
    }
    f_001fc5e4(gaddr(&announcer), 0, 0, 0, sp);
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    f_001bb934(store, store + offsetof(ProfileStore, filePath), 0, 0, sp);
    return ret(r0);
}

// All dependencies unlocked (entry).
GUEST_FN(f_00202fe0) {
    const UnlockEntry& e = ref<UnlockEntry>(r0);
    for (u32 d = e.dependencies.begin; d < e.dependencies.end; d += sizeof(WString))
        if (!dependency_unlocked(e.table, d, sp)) return ret(0);
    return ret(1);
}

// Find or insert (entry map, name): the node's value slot; an absent name is inserted with an
// empty pointer. 0 when it could not be inserted.
GUEST_FN(f_00202e74) {
    HashMap& m = map_at(r0);
    if (const u32 found = gdmap::find(m, ref<WString>(r1), NEXT, H, nullptr)) return ret(found + VALUE);
    UnlockPair pair{};
    ps::copy_text(pair.key, ref<WString>(r1), sp);
    pair.value = {0, ps::new_empty_block(sp)};
    InsertResult result{};
    f_001fdf6c(gaddr(&result), r0, gaddr(&pair), 0, sp);
    ps::release(pair.value, nullptr, sp);
    ps::free_text(pair.key, sp);
    return ret(result.node ? result.node + VALUE : 0);
}

// Set all (table): every entry unlocked, with no announcement and no save.
GUEST_FN(f_001fcba8) {
    gdmap::for_each(table_at(r0).entries, NEXT, [](u32 n) {
        if (const u32 e = ref<UnlockNode>(n).value.ptr.obj) ref<UnlockEntry>(e).unlocked = 1;
    });
    return ret(r0);
}

// ---- the entry map ----

// Find (result iterator, map, name).
GUEST_FN(f_001fcafc) {
    ref<HashIterator>(r0) = gdmap::find_iterator(map_at(r1), ref<WString>(r2), NEXT, H);
    return ret(r0);
}

// Search of one bucket's list (map, first node, name): the node or 0.
GUEST_FN(f_001fca98) { return ret(gdmap::search_list(r1, ref<WString>(r2), NEXT)); }

// Insert unique (result {node, bucket, inserted}, map, pair): a copy of the pair unless the
// name is there.
GUEST_FN(f_001fdf6c) {
    HashMap& m = map_at(r1);
    const UnlockPair& pair = ref<UnlockPair>(r2);
    auto& out = ref<InsertResult>(r0);
    u32 bucket = 0;
    if (const u32 found = gdmap::find(m, pair.key, NEXT, H, &bucket)) {
        out = {found, bucket, 0};
        return ret(r0);
    }
    const u32 grow = gdmap::growth(m, sp);
    const u32 node = ps::global_new(sizeof(UnlockNode), sp);
    if (!node) {
        out = {0, bucket, 0};
        return ret(r0);
    }
    UnlockNode& n = ref<UnlockNode>(node);
    f_0006077c(gaddr(&n.key), gaddr(&pair.key), 0, 0, sp);
    n.value.ptr = {0, 0};
    ps::share(n.value.ptr, pair.value);
    n.value.unused = 0;
    n.next = 0;
    if (grow) f_001fc8d0(r1, grow, 0, 0, sp);
    if (m.buckets == gdmap::empty_buckets()) {  // no bucket array could be made
        release_entry(n.value.ptr, sp);
        ps::free_text(n.key, sp);
        ps::global_delete(node, sp);
        out = {0, bucket, 0};
        return ret(r0);
    }
    out = {node, gdmap::push(m, node, NEXT, H), 1};
    return ret(r0);
}

// Rehash (map, bucket count).
GUEST_FN(f_001fc8d0) {
    gdmap::rehash(map_at(r0), r1, NEXT, H, sp);
    return ret(r0);
}

// ---- entries ----

// Entry destructor and free (entry): the dependency names, the name, the condition, the entry.
GUEST_FN(f_001fd910) {
    if (!r0) return ret(0);
    UnlockEntry& e = ref<UnlockEntry>(r0);
    for (u32 d = e.dependencies.begin; d < e.dependencies.end; d += sizeof(WString))
        ps::free_text(ref<WString>(d), sp);
    ps::global_delete(e.dependencies.begin, sp);
    ps::free_text(e.name, sp);
    ps::release(e.condition.ptr, nullptr, sp);
    ps::global_delete(r0, sp);
    return ret(0);
}

// Dispose of an entry's control block (block).
GUEST_FN(f_001fdd08) {
    OwningBlock& b = ref<OwningBlock>(r0);
    f_001fd910(b.object, 0, 0, 0, sp);
    b.object = 0;
    return ret(r0);
}
