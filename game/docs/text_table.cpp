// The text table: the process-wide registry of named text maps that gives the game its texts by
// UTF-16 key. Each text map is filled from one data document; a fetch asks every table in the
// registry's bucket order, and a key that no table holds comes back between two markers so that
// a missing text shows on screen.
#include "game/docs/text_table.h"

#include <cstring>
#include <string>

#include "game/docs/doc_cursors.h"
#include "game/docs/text_table_keys.h"
#include "game/docs/types.h"
#include "game/render/file_streams.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

// Text literals of the table.
constexpr char16_t kMissingMarker[] = u"##";
using texttablekeys::kEntriesKey;
using texttablekeys::kIdKey;
using texttablekeys::kTablesKey;
using texttablekeys::kTextKey;
constexpr char16_t kChannelName[] = u"TextTable";
constexpr char kChannelAllocatorName[] = "TextTableChannel";

constexpr float kMaxLoad = 1.0f;
constexpr float kGrowth = 2.0f;
constexpr u32 BUCKET_ARRAY_FLAGS = 0x400000;
constexpr u32 CHANNEL_SIZE = 204;
constexpr u32 DISPOSES = 0x80;
constexpr u32 SLOT_DISPOSE = 2;

// The one-bucket array every empty map starts with; never freed, never written.
u32 g_single_bucket[2] = {0, TEXT_BUCKET_END};

TextTableHolder g_holder;
u32 g_holder_guard;
u32 g_channel;

}  // namespace

// Control-block classes: an installed table's block disposes of its map; the block of an empty
// shared pointer disposes of its object through the object's own table.
GUEST_TABLE(vt_TextMapBlock, f_00359594, f_003595c8, f_00359598);
GUEST_TABLE(vt_TextEmptyBlock, f_0035a400, f_0035a434, f_0035a404);
// The holder of the installed table lives in the static list: destructors, then its refresh
// (nothing to refresh).
GUEST_TABLE(vt_TextTableHolder, f_003598a8, f_003599d8, f_0028a710);

namespace {

// ---- strings ----

WString view(const char16_t* text, u32 units) {
    const u32 begin = gaddr(text);
    return {begin, begin + 2 * units, begin + 2 * units + 2, {0, 0}};
}
template <u32 N>
WString view(const char16_t (&text)[N]) {
    return view(text, N - 1);
}

void copy_string(u32 dst, const WString& src, u32 sp) {
    auto& d = ref<WString>(dst);
    d.alloc[0] = src.alloc[0];
    d.alloc[1] = src.alloc[1];
    f_0003dbb0(dst, src.begin, src.end, 0, sp);
}

void empty_string(u32 dst, u32 sp) {
    f_00348210(dst + offsetof(WString, alloc), 0, 0, 0, sp);
    f_0003dbb0(dst, 0, 0, 0, sp);
}

void destroy_string(u32 s, u32 sp) { f_00048dc4(s, 0, 0, 0, sp); }

bool same_key(const WString& a, const WString& b) {
    return wstring_length(a) == wstring_length(b) &&
           std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), a.end - a.begin) == 0;
}

// Only the low byte of each unit enters the hash.
u32 hash(const WString& k) {
    u32 h = DOC_HASH_BASIS;
    for (u32 p = k.begin; p < k.end && ref<u16>(p) != 0; p += 2)
        h = (h * DOC_HASH_PRIME) ^ (ref<u16>(p) & 0xFF);
    return h;
}

// ---- the hash maps ----

TextHashMap& map_at(u32 m) { return ref<TextHashMap>(m); }
u32 slot_addr(const TextHashMap& m, u32 i) { return m.buckets + 4 * i; }
u32& bucket(const TextHashMap& m, u32 i) { return ref<u32>(slot_addr(m, i)); }
u32 bucket_of(const TextHashMap& m, const WString& k) { return hash(k) % m.bucket_count; }

void init_map(u32 m) { map_at(m) = {0, gaddr(g_single_bucket), 1, 0, {kMaxLoad, kGrowth, 0}}; }

u32 default_allocator(u32 sp) { return lo32(f_00350930(0, 0, 0, 0, sp)); }
u32 allocate_object(u32 size, u32 sp) {
    return lo32(vcall(default_allocator(sp), ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {4, 0}).sp));
}
void free_object(u32 block, u32 size, u32 sp) {
    vcall(default_allocator(sp), ALLOC_SLOT_FREE, block, size, 0, sp);
}
u32 global_new(u32 size, u32 flags, u32 sp) {
    return lo32(f_0027e7c4(size, 0, flags, 0, StackArgs(sp, {0, 0}).sp));
}

// Entries of both maps start with their key; their chain words differ.
template <class Entry>
u32& next_of(u32 e) {
    return ref<Entry>(e).next;
}

template <class Entry>
u64 find(u32 result, u32 m, u32 key) {
    const auto& map = map_at(m);
    const auto& k = ref<WString>(key);
    const u32 i = bucket_of(map, k);
    for (u32 e = bucket(map, i); e; e = next_of<Entry>(e)) {
        if (same_key(ref<WString>(e), k)) {
            ref<TextFound>(result) = {e, slot_addr(map, i)};
            return ret(result);
        }
    }
    ref<TextFound>(result) = {TEXT_BUCKET_END, slot_addr(map, map.bucket_count)};
    return ret(result);
}

template <class Entry>
void rehash(u32 m, u32 n, u32 sp) {
    auto& map = map_at(m);
    const u32 fresh = global_new(4 * (n + 1), BUCKET_ARRAY_FLAGS, sp);
    if (!fresh) return;  // the map keeps its buckets: still correct, only fuller
    for (u32 i = 0; i < n; i++) store32(fresh + 4 * i, 0);
    store32(fresh + 4 * n, TEXT_BUCKET_END);
    for (u32 i = 0; i < map.bucket_count; i++) {
        while (u32 e = bucket(map, i)) {
            bucket(map, i) = next_of<Entry>(e);
            const u32 to = fresh + 4 * (hash(ref<WString>(e)) % n);
            next_of<Entry>(e) = ref<u32>(to);
            store32(to, e);
        }
    }
    if (map.bucket_count != 1) f_0027e660(map.buckets, 0, 0, 0, sp);
    map.buckets = fresh;
    map.bucket_count = n;
}

// Insertion shared by both maps: `make` creates the entry from the pair (0 when it cannot).
template <class Entry, class Make>
u64 insert(u32 result, u32 m, u32 pair, Make make, u32 sp) {
    auto& out = ref<TextInserted>(result);
    TextFound found;
    find<Entry>(gaddr(&found), m, pair);
    if (found.entry != TEXT_BUCKET_END) {
        out = {found.entry, found.slot, 0, {}};
        return ret(result);
    }
    auto& map = map_at(m);
    struct {
        u8 grow;
        u32 count;
    } answer{};
    f_00293584(gaddr(&answer), gaddr(&map.policy), map.bucket_count, map.element_count,
               StackArgs(sp, {1}).sp);
    if (answer.grow) rehash<Entry>(m, answer.count, sp);
    // Entries never go into the shared one-bucket array (a failed first growth leaves the map on it).
    const u32 e = map.buckets == gaddr(g_single_bucket) ? 0 : make(pair);
    if (!e) {
        out = {0, 0, 0, {}};
        return ret(result);
    }
    const u32 i = bucket_of(map, ref<WString>(e));
    next_of<Entry>(e) = bucket(map, i);
    bucket(map, i) = e;
    map.element_count++;
    out = {e, slot_addr(map, i), 1, {}};
    return ret(result);
}

// Destroys every entry; the bucket array stays (emptied).
template <class Entry, class Destroy>
void drop_entries(u32 m, Destroy destroy) {
    auto& map = map_at(m);
    for (u32 i = 0; i < map.bucket_count; i++) {
        u32 e = bucket(map, i);
        while (e) {
            const u32 next = next_of<Entry>(e);
            destroy(e);
            e = next;
        }
        if (map.buckets != gaddr(g_single_bucket)) bucket(map, i) = 0;
    }
    map.element_count = 0;
}

// Frees a bucket array of its own; the map is left on the shared one-bucket array.
void drop_buckets(u32 m, u32 sp) {
    auto& map = map_at(m);
    if (map.bucket_count != 1) f_0027e660(map.buckets, 0, 0, 0, sp);
    map.buckets = gaddr(g_single_bucket);
    map.bucket_count = 1;
    map.policy.next_resize = 0;  // the next insertion grows the map again
}

// ---- text maps ----

void destroy_text_map(u32 m, u32 sp) {
    f_0038393c(m, 0, 0, 0, sp);
    free_object(m, sizeof(TextHashMap), sp);
}

u32 make_block(u32 vtable, u32 flag, u32 object, u32 sp) {
    const u32 b = global_new(sizeof(TextMapBlock), 0, sp);
    if (b) ref<TextMapBlock>(b) = {{vtable, 1, 1, sizeof(TextMapBlock), u8(flag), 0}, object};
    return b;
}

// ---- the registry ----

void release_table(u32 shared, u32 sp) { f_003595dc(shared, 0, 0, 0, sp); }

// The text of a key from the first table that holds it; false when none does.
bool fetch_from_tables(u32 result, u32 registry, const WString& key, u32 sp) {
    if (!registry) return false;
    const auto& map = map_at(registry);
    for (u32 i = 0; i < map.bucket_count; i++) {
        for (u32 e = bucket(map, i); e; e = ref<TextTableEntry>(e).next) {
            SharedPtr table;
            shared_copy(table, ref<TextTableEntry>(e).table);
            TextFound found{TEXT_BUCKET_END, 0};
            if (table.obj) f_00383a90(gaddr(&found), table.obj, gaddr(&key), 0, sp);
            if (found.entry != TEXT_BUCKET_END) copy_string(result, ref<TextEntry>(found.entry).text, sp);
            release_table(gaddr(&table), sp);
            if (found.entry != TEXT_BUCKET_END) return true;
        }
    }
    return false;
}

// Marker, key, marker, in a string of exactly that length with the key's allocator.
void placeholder(u32 result, const WString& key, u32 sp) {
    std::u16string text(kMissingMarker);
    text.append(ptr<char16_t>(key.begin), wstring_length(key));
    text.append(kMissingMarker);
    auto& r = ref<WString>(result);
    r.alloc[0] = key.alloc[0];
    r.alloc[1] = key.alloc[1];
    f_0003dbb0(result, gaddr(text.data()), gaddr(text.data() + text.size()), 0, sp);
}

}  // namespace

// ==== registry ====

// Registry (): the registry map, created with its holder on the first call.
GUEST_FN(f_0035a2ec) {
    if (!(g_holder_guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&g_holder_guard), 0, 0, 0, sp))) {
        f_003582a4(gaddr(&g_holder), 0, 0, 0, sp);
        g_holder.base.vtable = gaddr(vt_TextTableHolder);
        const u32 m = allocate_object(sizeof(TextHashMap), sp);
        if (m) init_map(m);
        g_holder.map = m;
        imp___cxa_guard_release(gaddr(&g_holder_guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g_holder), vt_TextTableHolder[0], data_object("__dso_handle"), 0, sp);
    }
    return ret(g_holder.map);
}

// Fetch (result WString, registry, key WString): the key's text, or marker + key + marker.
GUEST_FN(f_00359ebc) {
    const WString key = ref<WString>(r2);
    if (!fetch_from_tables(r0, r1, key, sp)) placeholder(r0, key, sp);
    return ret(r0);
}

// Fetch by an 8-bit key (result WString, registry, zero-terminated key).
GUEST_FN(f_0035a250) {
    WString key{};
    f_0034da5c(gaddr(&key), r2, 0, 0, sp);
    f_00359ebc(r0, r1, gaddr(&key), 0, sp);
    destroy_string(gaddr(&key), sp);
    return ret(r0);
}

// Install (registry, name WString): loads a text map from the document the name gives and puts it
// in the registry under that name, releasing a table the name held before.
GUEST_FN(f_00359d68) {
    if (!r0) return ret(0);
    const u32 m = allocate_object(sizeof(TextHashMap), sp);
    if (!m) return ret(0);
    f_003847a0(m, r1, 0, 0, sp);
    SharedPtr local{m, make_block(gaddr(vt_TextMapBlock), DISPOSES, m, sp)};
    if (!local.ctrl) {
        destroy_text_map(m, sp);
        return ret(0);
    }
    const u32 slot = lo32(f_00359c1c(r0, r1, 0, 0, sp));
    if (slot && ref<SharedPtr>(slot).obj != m) {
        SharedPtr previous = ref<SharedPtr>(slot);
        shared_copy(ref<SharedPtr>(slot), local);
        release_table(gaddr(&previous), sp);
    }
    release_table(gaddr(&local), sp);
    return ret(0);
}

// Table slot (registry, name): the entry's shared pointer, inserted empty when the name is absent;
// 0 when no entry could be made.
GUEST_FN(f_00359c1c) {
    TextFound found;
    f_00359908(gaddr(&found), r0, r1, 0, sp);
    if (found.entry != TEXT_BUCKET_END) return ret(found.entry + offsetof(TextTableEntry, table));
    struct {
        WString name;
        SharedPtr table;
    } pair{ref<WString>(r1), {0, make_block(gaddr(vt_TextEmptyBlock), 0, 0, sp)}};
    TextInserted inserted{};
    f_00359a40(gaddr(&inserted), r0, gaddr(&pair), 0, sp);
    release_table(gaddr(&pair.table), sp);
    return ret(inserted.entry ? inserted.entry + offsetof(TextTableEntry, table) : 0);
}

// Find a name (result {entry or end, bucket word}, registry, name).
GUEST_FN(f_00359908) { return find<TextTableEntry>(r0, r1, r2); }

// Insert (result {entry, bucket word, inserted}, registry, {name, shared table}).
GUEST_FN(f_00359a40) {
    return insert<TextTableEntry>(
        r0, r1, r2,
        [sp](u32 pair) {
            const u32 e = global_new(sizeof(TextTableEntry), 0, sp);
            if (!e) return 0u;
            copy_string(e, ref<WString>(pair), sp);
            shared_copy(ref<TextTableEntry>(e).table, ref<SharedPtr>(pair + sizeof(WString)));
            ref<TextTableEntry>(e).next = 0;
            return e;
        },
        sp);
}

// Rehash (registry, bucket count).
GUEST_FN(f_003596b0) {
    rehash<TextTableEntry>(r0, r1, sp);
    return ret(r0);
}

// Clear (registry): releases every table and frees every name and entry.
GUEST_FN(f_003597c4) {
    drop_entries<TextTableEntry>(r0, [sp](u32 e) {
        release_table(e + offsetof(TextTableEntry, table), sp);
        destroy_string(e, sp);
        f_0027e660(e, 0, 0, 0, sp);
    });
    return ret(r0);
}
GUEST_FN(f_0035985c) { return f_003597c4(r0, 0, 0, 0, sp); }

// Destroy the registry map (holder): entries, bucket array and map; the holder's pointer cleared.
GUEST_FN(f_00359860) {
    auto& holder = ref<TextTableHolder>(r0);
    if (const u32 m = holder.map) {
        f_003597c4(m, 0, 0, 0, sp);
        drop_buckets(m, sp);
        free_object(m, sizeof(TextHashMap), sp);
    }
    holder.map = 0;
    return ret(r0);
}

// Holder destructor, and the deleting form.
GUEST_FN(f_003598a8) {
    ref<TextTableHolder>(r0).base.vtable = gaddr(vt_TextTableHolder);
    if (ref<TextTableHolder>(r0).map) f_00359860(r0, 0, 0, 0, sp);
    return f_0035826c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003599d8) {
    f_003598a8(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Release a shared text map (shared pointer): the last use disposes of the map (through the block
// when it owns the map, else in place); the last weak count destroys and frees the block.
GUEST_FN(f_003595dc) {
    const auto& p = ref<SharedPtr>(r0);
    const u32 ctrl = p.ctrl;
    if (!ctrl) return ret(r0);
    const bool block_disposes = ref<SharedControlBlock>(ctrl).flag & DISPOSES;
    if (atomic_dec(ctrl + offsetof(SharedControlBlock, use_count)) == 1) {
        if (block_disposes)
            vcall(ctrl, SLOT_DISPOSE, 0, 0, 0, sp);
        else if (p.obj)
            destroy_text_map(p.obj, sp);
    }
    if (atomic_dec(ctrl + offsetof(SharedControlBlock, weak_count)) == 1) {
        vcall(ctrl, 0, 0, 0, 0, sp);
        f_0027e660(ctrl, 0, 0, 0, sp);
    }
    return ret(r0);
}

// Dispose of an owned text map (control block).
GUEST_FN(f_00359598) {
    auto& b = ref<TextMapBlock>(r0);
    if (b.object) destroy_text_map(b.object, sp);
    b.object = 0;
    return ret(r0);
}
// Free the control block (its deleting destructor), two classes.
GUEST_FN(f_003595c8) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0035a434) { return f_003595c8(r0, 0, 0, 0, sp); }
// Dispose through the object's own deleting destructor (control block).
GUEST_FN(f_0035a404) {
    auto& b = ref<TextMapBlock>(r0);
    if (b.object) vcall(b.object, 1, 0, 0, 0, sp);
    b.object = 0;
    return ret(r0);
}
// Empty control-block operations.
GUEST_FN(f_00359594) { return ret(r0, r1); }
GUEST_FN(f_0035a400) { return ret(r0, r1); }

// ==== text maps ====

void text_map_init(u32 map) { init_map(map); }

namespace {
// Whether a document's root holds the table of texts.
bool has_table(u32 document, u32 sp) {
    DocCursor root{}, table{};
    f_003367e0(gaddr(&root), document, 0, 0, sp);
    const WString tables = view(kTablesKey);
    f_0033d24c(gaddr(&table), gaddr(&root), gaddr(&tables), 0, sp);
    return table.document && table.node != -1;
}
}  // namespace

// Construct and load (map storage, document path).
GUEST_FN(f_003847a0) {
    init_map(r0);
    f_00384708(r0, r1, 0, 0, sp);
    return ret(r0);
}

// Load from a path (map, document path): the document is open only while the map loads.
GUEST_FN(f_00384708) {
    f_00383df8(0, 0, 0, 0, sp);
    DataDocument document{};
    f_0033b44c(gaddr(&document), r1, 0, 0, sp);
    f_003840c0(r0, gaddr(&document), 0, 0, sp);
    // A document that loads but holds no table leaves every key without its text: named.
    if (document.loaded && !has_table(gaddr(&document), sp)) report_unusable_file(r1, "no-text-table", sp);
    f_0033757c(gaddr(&document), 0, 0, 0, sp);
    return ret(r0);
}

// Load from a document (map, document): every entry of the root's table sets the text of its key;
// a later entry of the same key wins.
GUEST_FN(f_003840c0) {
    f_00383df8(0, 0, 0, 0, sp);
    DocCursor root{}, table{};
    f_003367e0(gaddr(&root), r1, 0, 0, sp);
    const WString tables = view(kTablesKey), entries = view(kEntriesKey);
    const WString id = view(kIdKey), text_key = view(kTextKey);
    f_0033d24c(gaddr(&table), gaddr(&root), gaddr(&tables), 0, sp);
    if (!table.document || table.node == -1) return ret(r0);
    DocValueRef list{};
    f_0033d1bc(gaddr(&list), gaddr(&table), gaddr(&entries), 0, sp);
    f_00383df8(0, 0, 0, 0, sp);
    const u32 n = lo32(f_00335950(gaddr(&list), 0, 0, 0, sp));
    for (u32 i = 0; i < n; i++) {
        DocCursor element{};
        u32 index = i;
        f_0033d378(gaddr(&element), gaddr(&list), gaddr(&index), 0, sp);
        WString key{}, text{};
        doc_member_key_text(gaddr(&key), gaddr(&element), gaddr(&id), sp);
        doc_member_key_text(gaddr(&text), gaddr(&element), gaddr(&text_key), sp);
        f_00383df8(0, 0, 0, 0, sp);
        if (const u32 slot = lo32(f_00383f44(r0, gaddr(&key), 0, 0, sp)))
            f_000470b0(slot, text.begin, text.end, 0, sp);
        destroy_string(gaddr(&text), sp);
        destroy_string(gaddr(&key), sp);
    }
    return ret(r0);
}

// Look up (map, key, result WString): 1 and the text assigned to the result, or 0.
GUEST_FN(f_00383d94) {
    TextFound found;
    f_00383a90(gaddr(&found), r0, r1, 0, sp);
    if (found.entry == TEXT_BUCKET_END) return ret(0);
    const auto& text = ref<TextEntry>(found.entry).text;
    f_000470b0(r2, text.begin, text.end, 0, sp);
    return ret(1);
}

// Text slot (map, key): the entry's text, the key inserted with an empty text when absent; 0 when
// no entry could be made.
GUEST_FN(f_00383f44) {
    TextFound found;
    f_00383a90(gaddr(&found), r0, r1, 0, sp);
    if (found.entry != TEXT_BUCKET_END) return ret(found.entry + offsetof(TextEntry, text));
    struct {
        WString key;
        WString text;
    } pair{ref<WString>(r1), {}};
    empty_string(gaddr(&pair.text), sp);
    TextInserted inserted{};
    f_00383be8(gaddr(&inserted), r0, gaddr(&pair), 0, sp);
    destroy_string(gaddr(&pair.text), sp);
    return ret(inserted.entry ? inserted.entry + offsetof(TextEntry, text) : 0);
}

// Insert (result {entry, bucket word, inserted}, map, {key, text}).
GUEST_FN(f_00383be8) {
    return insert<TextEntry>(
        r0, r1, r2,
        [sp](u32 pair) {
            const u32 e = global_new(sizeof(TextEntry), 0, sp);
            if (!e) return 0u;
            copy_string(e, ref<WString>(pair), sp);
            copy_string(e + offsetof(TextEntry, text), ref<WString>(pair + sizeof(WString)), sp);
            ref<TextEntry>(e).next = 0;
            return e;
        },
        sp);
}

// Find a key (result {entry or end, bucket word}, map, key), two instances.
GUEST_FN(f_00383a90) { return find<TextEntry>(r0, r1, r2); }
GUEST_FN(f_00383b3c) { return find<TextEntry>(r0, r1, r2); }

// Chain search (map, first entry of a bucket, key): the entry with an equal key, or 0.
GUEST_FN(f_00383a2c) {
    const auto& k = ref<WString>(r2);
    for (u32 e = r1; e; e = ref<TextEntry>(e).next)
        if (same_key(ref<TextEntry>(e).key, k)) return ret(e);
    return ret(0);
}

// Rehash (map, bucket count).
GUEST_FN(f_00383828) {
    rehash<TextEntry>(r0, r1, sp);
    return ret(r0);
}

// Clear (map): destroys every entry and frees a bucket array of its own, two instances.
GUEST_FN(f_0038393c) {
    drop_entries<TextEntry>(r0, [sp](u32 e) {
        destroy_string(e + offsetof(TextEntry, text), sp);
        destroy_string(e, sp);
        f_0027e660(e, 0, 0, 0, sp);
    });
    drop_buckets(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00383a18) { return f_0038393c(r0, 0, 0, 0, sp); }

// The text table's log channel (), created on its first call.
GUEST_FN(f_00383df8) {
    if (g_channel) return ret(g_channel);
    WString name{};
    f_00348210(gaddr(&name.alloc), gaddr(kChannelAllocatorName), 0, 0, sp);
    f_0003dbb0(gaddr(&name), gaddr(kChannelName), gaddr(kChannelName) + 2 * (sizeof kChannelName / 2 - 1), 0,
               sp);
    const u32 block = allocate_object(CHANNEL_SIZE, sp);
    // A failed allocation leaves the pointer empty: the next call tries again.
    if (block) g_channel = lo32(f_00324424(block, gaddr(&name), 0, 1, StackArgs(sp, {0}).sp));
    destroy_string(gaddr(&name), sp);
    return ret(g_channel);
}
