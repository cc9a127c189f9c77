// The binding menu's containers: the path map (UTF-16 path to a shared pointer slot; the menu has
// one for pages and one for items) with its find, insert, index, rehash and destroy; the static
// path lists with their holders; the shared pointer slot and string helpers of the menu code.
#include "game/core/kernel_types.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 BUCKETS_FLAGS = 0x400000;
constexpr u32 PATH_HASH_BASIS = 2166136261u;
constexpr u32 PATH_HASH_MULTIPLIER = 16777619u;
constexpr u32 END_MARKER = 0xFFFFFFFFu;

PathMap& map_at(u32 a) { return ref<PathMap>(a); }
PathMapNode& node_at(u32 a) { return ref<PathMapNode>(a); }

u32 path_hash(const WString& key) {
    u32 h = PATH_HASH_BASIS;
    for (u32 u = key.begin; u < key.end && ref<u16>(u); u += 2)
        h = (h * PATH_HASH_MULTIPLIER) ^ (ref<u16>(u) & 0xFF);
    return h;
}

bool same_key(const WString& a, const WString& b) {
    const u32 n = a.end - a.begin;
    return n == b.end - b.begin && std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), n) == 0;
}

u32 bucket_of(const PathMap& m, u32 hash) { return m.buckets + 4 * (hash % m.bucket_count); }

// The node of an equal key in its bucket, or 0.
u32 find_node(const PathMap& m, const WString& key, u32 bucket) {
    for (u32 n = ref<u32>(bucket); n; n = node_at(n).next)
        if (same_key(node_at(n).key, key)) return n;
    return 0;
}

void path_map_find(u32 result, u32 map, u32 key) {
    const auto& m = map_at(map);
    const WString& k = ref<WString>(key);
    const u32 bucket = bucket_of(m, path_hash(k));
    const u32 node = find_node(m, k, bucket);
    const u32 end = m.buckets + 4 * m.bucket_count;
    ref<u32>(result) = node ? node : ref<u32>(end);
    ref<u32>(result + 4) = node ? bucket : end;
}

void path_map_rehash(u32 map, u32 count, u32 sp) {
    auto& m = map_at(map);
    const u32 array = lo32(f_0027e7c4(4 * (count + 1), 0, BUCKETS_FLAGS, 0, sp));
    if (!array) return;
    std::memset(ptr<void>(array), 0, 4 * count);
    ref<u32>(array + 4 * count) = END_MARKER;
    for (u32 b = 0; b < m.bucket_count; b++)
        for (u32 n = ref<u32>(m.buckets + 4 * b); n;) {
            const u32 next = node_at(n).next;
            const u32 to = array + 4 * (path_hash(node_at(n).key) % count);
            node_at(n).next = ref<u32>(to);
            ref<u32>(to) = n;
            n = next;
        }
    if (m.bucket_count > 1) f_0027e660(m.buckets, 0, 0, 0, sp);
    m.buckets = array;
    m.bucket_count = count;
}

struct PolicyAnswer {
    u8 grow;
    u32 count;
};

// Insert unique (result {node, bucket, inserted byte}, map, pair {key, value slot}). When the node
// cannot be had the result holds node 0 and nothing is inserted.
void path_map_insert(u32 result, u32 map, u32 pair, u32 sp) {
    auto& m = map_at(map);
    const WString& key = ref<WString>(pair);
    const u32 hash = path_hash(key);
    u32 bucket = bucket_of(m, hash);
    if (const u32 found = find_node(m, key, bucket)) {
        ref<u32>(result) = found;
        ref<u32>(result + 4) = bucket;
        ref<u8>(result + 8) = 0;
        return;
    }
    PolicyAnswer answer{};
    f_00293584(gaddr(&answer), map + offsetof(PathMap, policy), m.bucket_count, m.count,
               StackArgs(sp, {1}).sp);
    const u32 node = lo32(f_0030f710(map, sizeof(PathMapNode), 0, 0, sp));
    if (!node) {
        ref<u32>(result) = 0;
        ref<u32>(result + 4) = bucket;
        ref<u8>(result + 8) = 0;
        return;
    }
    auto& n = node_at(node);
    wstring_copy(n.key, key, sp);
    shared_copy(n.value.ptr, ref<SharedPtr>(pair + sizeof(WString)));
    n.value.unused = 0;
    n.next = 0;
    if (answer.grow) {
        path_map_rehash(map, answer.count, sp);
        bucket = bucket_of(m, hash);
    }
    n.next = ref<u32>(bucket);
    ref<u32>(bucket) = node;
    m.count++;
    ref<u32>(result) = node;
    ref<u32>(result + 4) = bucket;
    ref<u8>(result + 8) = 1;
}

// Index (map, key): the value slot of the key, an empty value inserted when absent; 0 when the
// insertion could not be made.
u32 path_map_index(u32 map, u32 key, u32 sp) {
    u32 found[2];
    path_map_find(gaddr(found), map, key);
    if (found[0] != END_MARKER) return found[0] + offsetof(PathMapNode, value);
    struct {
        WString key;
        SharedSlot value;
    } pair{};
    wstring_copy(pair.key, ref<WString>(key), sp);
    shared_make_empty(pair.value.ptr, sp);
    u32 result[3] = {};
    path_map_insert(gaddr(result), map, gaddr(&pair), sp);
    shared_release(pair.value.ptr, sp);
    wstring_free(pair.key, sp);
    return result[0] ? result[0] + offsetof(PathMapNode, value) : 0;
}

void path_map_destroy(u32 map, u32 sp) {
    auto& m = map_at(map);
    for (u32 b = 0; b < m.bucket_count; b++) {
        for (u32 n = ref<u32>(m.buckets + 4 * b); n;) {
            const u32 next = node_at(n).next;
            shared_release(node_at(n).value.ptr, sp);
            wstring_free(node_at(n).key, sp);
            f_0027e660(n, 0, 0, 0, sp);
            n = next;
        }
        ref<u32>(m.buckets + 4 * b) = 0;
    }
    m.count = 0;
    if (m.bucket_count > 1) f_0027e660(m.buckets, 0, 0, 0, sp);
}

// A slot takes a new raw object under a fresh owning control block (nothing when it holds it).
u64 own_in_slot(u32 slot, u32 object, u32 sp) {
    auto& p = ref<SharedPtr>(slot);
    if (p.obj == object) return ret(slot);
    SharedPtr fresh{0, 0};
    shared_make_owning(fresh, object, gaddr(vt_MenuNodeBlock), sp);
    std::swap(p, fresh);
    shared_release(fresh, sp);
    return ret(slot);
}

// A holder's pointer at +12 becomes an owning null (nothing when it is already null); the old one
// is released by `release`.
u64 reset_holder(u32 holder, u32 block_vtable, void (*release)(u32, u32), u32 sp) {
    auto& p = ref<SharedPtr>(holder + 12);
    if (!p.obj) return ret(holder);
    SharedPtr old = p;
    shared_make_owning(p, 0, block_vtable, sp);
    release(gaddr(&old), sp);
    return ret(holder);
}

void release_general(u32 slot, u32 sp) { shared_release(ref<SharedPtr>(slot), sp); }
void release_path_list(u32 slot, u32 sp) { f_0030fc40(slot, 0, 0, 0, sp); }

// A static path list: a guarded holder of a shared pointer to a vector of WStrings, built on first
// use with the given entries.
struct PathListHolder {
    u32 vtable;
    u32 next;
    u32 prev;
    SharedSlot vector;  // +12
};
struct GuardedPathList {
    u32 guard;
    PathListHolder holder;
};

}  // namespace

// Control block that owns a WString vector.
GUEST_TABLE(vt_PathListBlock, f_00314ac8, f_00314b00, f_0030fd34, f_00314afc);
// Holders of the static path lists, and of a pointer released by the general release.
GUEST_TABLE(vt_PathListHolder, f_0030fd04, f_0030fefc, f_003100d8);
GUEST_TABLE(vt_SharedHolder, f_0030f0fc, f_0030ff34, f_0030faf8);

u32 path_list_get(u32 guard_and_holder, const char16_t* const* entries, u32 count, u32 sp) {
    auto& g = ref<GuardedPathList>(guard_and_holder);
    if (!(g.guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&g.guard), 0, 0, 0, sp))) {
        const u32 vector = default_allocate(sizeof(ObjectVector), sp);
        if (vector) {
            ref<ObjectVector>(vector) = {0, 0, 0, 0};
            for (u32 i = 0; i < count; i++) {
                WString path;
                wstring_from(path, entries[i], sp);
                auto& v = ref<ObjectVector>(vector);
                if (v.end < v.cap_end) {
                    wstring_copy(ref<WString>(v.end), path, sp);
                    v.end += sizeof(WString);
                } else {
                    f_00084bcc(vector, v.end, gaddr(&path), 0, sp);
                }
                wstring_free(path, sp);
            }
        }
        f_003582a4(gaddr(&g.holder), 0, 0, 0, sp);
        g.holder.vtable = gaddr(vt_PathListHolder);
        shared_make_owning(g.holder.vector.ptr, vector, gaddr(vt_PathListBlock), sp);
        imp___cxa_guard_release(gaddr(&g.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g.holder), guest_word_value(GuestWord(f_0030fd04)), 0, 0, sp);
    }
    return g.holder.vector.ptr.obj;
}

namespace {
GuardedPathList g_menu_path_filter;
}  // namespace

const char16_t kMenuPageName[1] = u"";

// ---- page map ----

GUEST_FN(f_0030fe2c) {
    path_map_find(r0, r1, r2);
    return ret(r0);
}
GUEST_FN(f_00310378) {
    path_map_insert(r0, r1, r2, sp);
    return ret(r0);
}
GUEST_FN(f_00310d20) { return ret(path_map_index(r0, r1, sp)); }
GUEST_FN(f_0030f5fc) {
    path_map_rehash(r0, r1, sp);
    return ret(0);
}
GUEST_FN(f_0030f25c) {
    path_map_destroy(r0, sp);
    return ret(r0);
}

// ---- item map ----

GUEST_FN(f_0030fd5c) {
    path_map_find(r0, r1, r2);
    return ret(r0);
}
GUEST_FN(f_003101b0) {
    path_map_insert(r0, r1, r2, sp);
    return ret(r0);
}
GUEST_FN(f_00311874) { return ret(path_map_index(r0, r1, sp)); }
GUEST_FN(f_0030f4e8) {
    path_map_rehash(r0, r1, sp);
    return ret(0);
}
GUEST_FN(f_0030f1a4) {
    path_map_destroy(r0, sp);
    return ret(r0);
}

// ---- other operations ----

// Node allocation (allocator, size).
GUEST_FN(f_0030f710) { return f_0027e7c4(r1, 0, 0, 0, sp); }

// First position of a run of units in a string (string, units, count).
GUEST_FN(f_0030f144) { return f_00307ae0(r0, r1, r2, 0, sp); }

// A WString from the page-name literal, ending at the given address (string, literal end): the
// empty literal is the shared empty buffer.
GUEST_FN(f_00313cfc) {
    auto& s = ref<WString>(r0);
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    const u32 begin = gaddr(kMenuPageName), end = r1;
    const u32 units = (end - begin) / 2;
    if (units == 0) {
        s.begin = s.end = wstring_empty_addr();
        s.cap_end = s.begin + 2;
        return ret(r0);
    }
    const u32 buffer = lo32(f_00348298(gaddr(&s.alloc), 2 * (units + 1), 0, 0, sp));
    if (!buffer) {
        s.begin = s.end = wstring_empty_addr();
        s.cap_end = s.begin + 2;
        return ret(r0);
    }
    std::memcpy(ptr<void>(buffer), ptr<void>(begin), 2 * units);
    ref<u16>(buffer + 2 * units) = 0;
    s.begin = buffer;
    s.end = buffer + 2 * units;
    s.cap_end = buffer + 2 * (units + 1);
    return ret(r0);
}

// A slot owns a new raw object (slot, object): the title bar, the title button, the scroll panel.
GUEST_FN(f_0030ef50) { return own_in_slot(r0, r1, sp); }
GUEST_FN(f_0030f948) { return own_in_slot(r0, r1, sp); }
GUEST_FN(f_0030fa20) { return own_in_slot(r0, r1, sp); }

// A holder's pointer becomes an owning null (holder).
GUEST_FN(f_0030faf8) { return reset_holder(r0, gaddr(vt_MenuNodeBlock), release_general, sp); }
GUEST_FN(f_003100d8) { return reset_holder(r0, gaddr(vt_PathListBlock), release_path_list, sp); }

// Deletes a WString vector (vector): the entries' buffers, the entry storage, the vector.
GUEST_FN(f_0030fbd0) {
    if (!r0) return ret(0);
    auto& v = ref<ObjectVector>(r0);
    for (u32 e = v.begin; e < v.end; e += sizeof(WString)) wstring_free(ref<WString>(e), sp);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(0);
}

// Release of a shared pointer to a WString vector (slot).
GUEST_FN(f_0030fc40) {
    auto& p = ref<SharedPtr>(r0);
    const u32 ctrl = p.ctrl;
    if (!ctrl) return ret(r0);
    const bool disposes = ref<u8>(ctrl + 13) & 0x80;
    if (atomic_dec(ctrl + 4) == 1) {
        if (disposes)
            vcall(ctrl, 2, 0, 0, 0, sp);
        else
            f_0030fbd0(p.obj, 0, 0, 0, sp);
    }
    if (atomic_dec(ctrl + 8) == 1) {
        if (disposes) vcall(ctrl, 0, 0, 0, 0, sp);
        f_0027e660(ctrl, 0, 0, 0, sp);
    }
    return ret(r0);
}

// Dispose of a control block that owns a WString vector.
GUEST_FN(f_0030fd34) {
    f_0030fbd0(ref<u32>(r0 + BLOCK_OBJECT_OFFSET), 0, 0, 0, sp);
    ref<u32>(r0 + BLOCK_OBJECT_OFFSET) = 0;
    return ret(r0);
}

// Static holder destructors: the held pointer goes, then the holder leaves the static-object
// list; the deleting forms free the holder.
GUEST_FN(f_0030fd04) {
    f_0030fc40(r0 + 12, 0, 0, 0, sp);
    return f_0035826c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0030fefc) {
    f_0030fd04(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0030f0fc) {
    shared_release(ref<SharedPtr>(r0 + 12), sp);
    return f_0035826c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0030ff34) {
    f_0030f0fc(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The menu's folder filter list (the vector); it never gets entries, so it accepts every path.
GUEST_FN(f_0030f740) { return ret(path_list_get(gaddr(&g_menu_path_filter), nullptr, 0, sp)); }

// The registry as the low word and the argument as the high word (a).
GUEST_FN(f_0030f12c) { return ret(binding_registry(), r0); }
