// The watched-entry records of the file-change monitor and their hash tables: construction,
// counted release of whole subtrees, lookup by parent and name, insertion with prime rehashing,
// clearing and the first position of a table.
#include <cstring>

#include "game/system/files/file_monitor_types.h"
#include "game/system/text/sys_strings.h"
#include "protos.h"

u32 g_entry_table_one_bucket[2] = {0, ENTRY_TABLE_END};

namespace {

constexpr u32 HASH_BASIS = 2166136261u;
constexpr u32 HASH_MULTIPLIER = 16777619u;
constexpr float MAX_LOAD_FACTOR = 1.0f;
constexpr float GROWTH_FACTOR = 2.0f;

u32 system_allocator(u32 sp) {
    static u32 cache;
    if (!cache) cache = lo32(f_0027e560(0, 0, 0, 0, sp));
    return cache;
}

WatchedEntry& E(u32 e) { return ref<WatchedEntry>(e); }
EntryTable& T(u32 t) { return ref<EntryTable>(t); }

u32 name_length(const WatchedEntry& e) { return (e.name_end - e.name_begin) / 2; }

u32 hash_of(u32 entry) {
    u32 h = HASH_BASIS;
    if (!entry) return h;
    for (u32 p = E(entry).name_begin; ref<u16>(p); p += 2) h = ref<u16>(p) ^ (HASH_MULTIPLIER * h);
    return h;
}

bool same_entry(u32 a, u32 b) {
    if (a == b) return true;
    if (!a || !b) return false;
    const auto &x = E(a), &y = E(b);
    return x.parent == y.parent && name_length(x) == name_length(y) &&
           std::memcmp(ptr<void>(x.name_begin), ptr<void>(y.name_begin), 2 * name_length(x)) == 0;
}

// The bucket slot of a hash; a table without buckets has only its end word.
u32 slot_of(const EntryTable& t, u32 h) { return t.buckets + 4 * (t.bucket_count ? h % t.bucket_count : 0); }

EntryPosition end_of(const EntryTable& t) {
    const u32 last = t.buckets + 4 * t.bucket_count;
    return {ref<u32>(last), last};
}

void free_node(EntryTable& t, u32 node, u32 sp) {
    vcall(t.alloc.allocator, ALLOC_SLOT_FREE, node, sizeof(EntryNode), 0, sp);
}

// Destroys an entry whose last reference went: its subtree, its buckets, its name and the record.
void destroy_entry(u32 entry, u32 sp) {
    auto& e = E(entry);
    f_00272034(entry + offsetof(WatchedEntry, children), 0, 0, 0, sp);
    filemon::free_buckets(e.children, sp);
    const sysstr::Str name = {entry + offsetof(WatchedEntry, name_begin), 2, e.name_inline};
    if (sysstr::owns(name)) sysstr::free_buffer(name, e.name_begin, e.name_cap - e.name_begin, sp);
    vcall(e.allocator, ALLOC_SLOT_FREE, entry, 0, 0, sp);
}

}  // namespace

namespace filemon {

void init_table(EntryTable& t, u32 allocator) {
    t.unused = 0;
    t.buckets = gaddr(g_entry_table_one_bucket);
    t.bucket_count = 1;
    t.elements = 0;
    t.policy = {MAX_LOAD_FACTOR, GROWTH_FACTOR, 0};
    t.alloc = {allocator, 0};
}

void free_buckets(EntryTable& t, u32 sp) {
    if (t.bucket_count > 1)
        vcall(t.alloc.allocator, ALLOC_SLOT_FREE, t.buckets, 4 * t.bucket_count + 4, 0, sp);
}

}  // namespace filemon

// Storage through an AllocatorRef (AllocatorRef, size, alignment): the plain allocation up to an
// alignment of 8, the aligned one above.
GUEST_FN(f_00275ab0) {
    const auto& a = ref<AllocatorRef>(r0);
    if (r2 <= 8) return ret(lo32(vcall(a.allocator, ALLOC_SLOT_ALLOCATE, r1, 0, a.flags, sp)));
    return ret(lo32(vcall(a.allocator, ALLOC_SLOT_ALIGNED, r1, 0, a.flags, StackArgs(sp, {r2, 0}).sp)));
}

// Entry constructor (storage): count 0, an empty name on its inline buffer, no parent, an empty
// children table; the creator sets the owning allocator.
GUEST_FN(f_00275548) {
    auto& e = E(r0);
    const u32 allocator = system_allocator(sp);
    e.count = 0;
    e.changes = 0;
    e.name_inline = gaddr(e.name_storage);
    e.name_begin = e.name_end = e.name_inline;
    e.name_cap = e.name_inline + sizeof e.name_storage;
    e.name_alloc = {allocator, 0};
    e.name_storage[0] = 0;
    e.parent = 0;
    filemon::init_table(e.children, allocator);
    e.scan = {0, 0};
    e.allocator = 0;
    return ret(r0);
}

// First position (iterator, table): the first element, or the end of an empty table.
GUEST_FN(f_0026e5a4) {
    const auto& t = T(r1);
    auto& it = ref<EntryPosition>(r0);
    it.slot = t.buckets;
    it.node = ref<u32>(it.slot);
    while (it.node == 0) {
        it.slot += 4;
        it.node = ref<u32>(it.slot);
    }
    return ret(r0);
}

// Find (result position, table, address of an entry pointer): the node holding an equal entry
// (same parent, same name), or the end.
GUEST_FN(f_00275fa8) {
    const auto& t = T(r1);
    const u32 entry = ref<u32>(r2);
    auto& out = ref<EntryPosition>(r0);
    const u32 slot = slot_of(t, hash_of(entry));
    for (u32 node = ref<u32>(slot); node && node != ENTRY_TABLE_END; node = ref<EntryNode>(node).next)
        if (same_entry(ref<EntryNode>(node).entry, entry)) {
            out = {node, slot};
            return ret(r0);
        }
    out = end_of(t);
    return ret(r0);
}

// Find or insert (result {node, slot, inserted byte}, table, address of an entry pointer): a new
// node holds a reference to the entry. When no storage can be had the result is the end,
// not inserted.
GUEST_FN(f_002760a8) {
    struct Result {
        EntryPosition at;
        u8 inserted;
    };
    auto& out = ref<Result>(r0);
    auto& t = T(r1);
    f_00275fa8(r0, r1, r2, 0, sp);
    out.inserted = 0;
    if (out.at.node != ENTRY_TABLE_END) return ret(r0);
    struct {
        u8 grow;
        u32 count;
    } answer{};
    f_00293584(gaddr(&answer), r1 + offsetof(EntryTable, policy), t.bucket_count, t.elements,
               StackArgs(sp, {1}).sp);
    const u32 node = lo32(f_00275ab0(r1 + offsetof(EntryTable, alloc), sizeof(EntryNode), 4, 0, sp));
    if (!node) return ret(r0);
    const u32 entry = ref<u32>(r2);
    ref<EntryNode>(node) = {entry, 0};
    if (answer.grow) f_00274b28(r1, answer.count, 0, 0, sp);
    if (t.buckets == gaddr(g_entry_table_one_bucket)) {
        // The rehash found no storage: the shared array is never written.
        free_node(t, node, sp);
        return ret(r0);
    }
    if (entry) E(entry).count++;
    const u32 slot = slot_of(t, hash_of(entry));
    ref<EntryNode>(node).next = ref<u32>(slot);
    ref<u32>(slot) = node;
    t.elements++;
    out = {{node, slot}, 1};
    return ret(r0);
}

// Rehash (table, bucket count): every node moves into a new bucket array of that size. Without
// storage for the array the table stays as it was.
GUEST_FN(f_00274b28) {
    auto& t = T(r0);
    const u32 n = r1;
    if (n == 0 || n > 0x3FFFFFFEu) return ret(r0);
    const u32 fresh = lo32(f_00275ab0(r0 + offsetof(EntryTable, alloc), 4 * (n + 1), 4, 0, sp));
    if (!fresh) return ret(r0);
    std::memset(ptr<void>(fresh), 0, 4 * n);
    ref<u32>(fresh + 4 * n) = ENTRY_TABLE_END;
    for (u32 i = 0; i < t.bucket_count; i++) {
        u32 node = ref<u32>(t.buckets + 4 * i);
        while (node && node != ENTRY_TABLE_END) {
            auto& nd = ref<EntryNode>(node);
            const u32 next = nd.next;
            const u32 slot = fresh + 4 * (hash_of(nd.entry) % n);
            nd.next = ref<u32>(slot);
            ref<u32>(slot) = node;
            node = next;
        }
    }
    filemon::free_buckets(t, sp);
    t.buckets = fresh;
    t.bucket_count = n;
    return ret(r0);
}

// Release (entry): one reference less; the last one destroys the entry with its whole subtree.
GUEST_FN(f_00274e9c) {
    auto& e = E(r0);
    if (s16(e.count) > 1) {
        e.count--;
        return ret(r0);
    }
    destroy_entry(r0, sp);
    return ret(0);
}

// Clear (table): every node goes and takes the table's reference with it; the bucket array and
// the bucket count stay.
GUEST_FN(f_00272034) {
    auto& t = T(r0);
    for (u32 i = 0; i < t.bucket_count; i++) {
        const u32 slot = t.buckets + 4 * i;
        u32 node = ref<u32>(slot);
        while (node && node != ENTRY_TABLE_END) {
            const EntryNode nd = ref<EntryNode>(node);
            if (nd.entry) f_00274e9c(nd.entry, 0, 0, 0, sp);
            free_node(t, node, sp);
            node = nd.next;
        }
        if (ref<u32>(slot)) ref<u32>(slot) = 0;
    }
    t.elements = 0;
    return ret(r0);
}
