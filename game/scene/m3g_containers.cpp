// Containers the M3G reader builds: the object table, arrays of counted object references, the
// node extension's named sets and the hash map that holds them (owned through a shared pointer).
#include <cstring>

#include "game/core/types.h"
#include "game/scene/m3g_loader.h"
#include "guest_data.h"

extern u32 vt_NamedSetMapBlock[];
GUEST_TABLE(vt_NamedSetMapBlock, f_0033d4bc, f_0033d4c4, f_00324ce4);

namespace {

// The map as the reader makes it: the node's view of it, then the growth policy and the single
// initial bucket with its end marker.
struct NamedSetMapFull {
    NodeNamedSetMap head;
    ScenePolicy policy;
    u32 single_bucket[2];
};
static_assert(sizeof(NamedSetMapFull) == 36);

constexpr float MAP_MAX_LOAD = 1.0f;
constexpr float MAP_GROWTH = 2.0f;
constexpr u32 END_MARKER = 0xFFFFFFFFu;

NamedSetMapFull& map_at(u32 m) { return ref<NamedSetMapFull>(m); }
u32 count_of(const WordVector& v, u32 size) { return (v.end - v.begin) / size; }

// Grows a vector of `size`-byte elements to at least `need` elements (doubling, one at first).
bool grow(WordVector& v, u32 size, u32 need, u32 sp) {
    const u32 cap = (v.cap - v.begin) / size;
    if (need <= cap) return true;
    u32 fresh_cap = cap ? 2 * cap : 1;
    if (fresh_cap < need) fresh_cap = need;
    if (fresh_cap > 0x0FFFFFFFu / size) return false;
    const u32 fresh = lo32(f_00324bac(fresh_cap * size, 4, 0, 0, sp));
    if (!fresh) return false;
    const u32 used = v.end - v.begin;
    if (used) std::memcpy(ptr<u8>(fresh), ptr<u8>(v.begin), used);
    if (v.begin) scene::global_delete(v.begin, sp);
    v.begin = fresh;
    v.end = fresh + used;
    v.cap = fresh + fresh_cap * size;
    return true;
}

void free_set(NodeNamedSet& s, u32 sp) {
    for (u32 at = s.objects.begin; at != s.objects.end; at += 4) scene::release(ref<u32>(at), sp);
    if (s.objects.begin) scene::global_delete(s.objects.begin, sp);
    s.objects = {0, 0, 0, 0};
}

}  // namespace

// Storage for the reader's arrays (size, alignment): global new up to an alignment of 8, the
// aligned heap allocation beyond.
GUEST_FN(f_00324bac) {
    if (r1 <= 8) return ret(scene::global_new(r0, sp));
    return ret(gallocator_aligned(scene::default_allocator(sp), r0, 0, 0, r1, 0, sp));
}

// Assign a counted reference (address of the field, object): the new one first.
GUEST_FN(f_00324dd0) {
    scene::counted_store(ref<u32>(r0), r1, sp);
    return ret(r0);
}

// Append to an array of counted references (array, address of the reference).
GUEST_FN(f_00325034) {
    auto& v = ref<WordVector>(r0);
    const u32 object = ref<u32>(r1);
    if (!grow(v, 4, count_of(v, 4) + 1, sp)) return ret(r0);
    scene::add_ref(object, sp);
    ref<u32>(v.end) = object;
    v.end += 4;
    return ret(r0);
}

// Object table append (table, address of the slot): the copy takes its own reference.
GUEST_FN(f_00325498) {
    auto& v = ref<WordVector>(r0);
    const M3gObjectSlot slot = ref<M3gObjectSlot>(r1);
    if (!grow(v, sizeof(M3gObjectSlot), count_of(v, sizeof(M3gObjectSlot)) + 1, sp)) return ret(r0);
    scene::add_ref(slot.object, sp);
    ref<M3gObjectSlot>(v.end) = slot;
    v.end += sizeof(M3gObjectSlot);
    return ret(r0);
}

// Copy-construct an array of counted references (destination, source).
GUEST_FN(f_00325a50) {
    auto& to = ref<WordVector>(r0);
    const WordVector from = ref<WordVector>(r1);
    to.begin = to.end = to.cap = 0;
    const u32 n = count_of(from, 4);
    if (!n || !grow(to, 4, n, sp)) return ret(r0);
    for (u32 i = 0; i < n; i++) {
        const u32 object = ref<u32>(from.begin + 4 * i);
        scene::add_ref(object, sp);
        ref<u32>(to.begin + 4 * i) = object;
    }
    to.end = to.begin + 4 * n;
    return ret(r0);
}
GUEST_FN(f_0032570c) { return f_00325a50(r0, r1, 0, 0, sp); }

// Assign one array of counted references to another (destination, source).
GUEST_FN(f_00325de8) {
    if (r0 == r1) return ret(r0);
    auto& to = ref<WordVector>(r0);
    const WordVector from = ref<WordVector>(r1);
    const u32 n = count_of(from, 4);
    for (u32 i = 0; i < n; i++) scene::add_ref(ref<u32>(from.begin + 4 * i), sp);
    for (u32 at = to.begin; at != to.end; at += 4) scene::release(ref<u32>(at), sp);
    to.end = to.begin;
    if (!grow(to, 4, n, sp)) {
        for (u32 i = 0; i < n; i++) scene::release(ref<u32>(from.begin + 4 * i), sp);
        return ret(r0);
    }
    for (u32 i = 0; i < n; i++) ref<u32>(to.begin + 4 * i) = ref<u32>(from.begin + 4 * i);
    to.end = to.begin + 4 * n;
    return ret(r0);
}

// ---- named sets ----

// NodeNamedSet initialise: no objects.
GUEST_FN(f_0035fa9c) {
    auto& s = ref<NodeNamedSet>(r0);
    s.kind = 0;
    s.value = 0;
    s.objects = {0, 0, 0, 0};
    return ret(r0);
}

// NodeNamedSet reserve (set, capacity): exactly that capacity, the references moved.
GUEST_FN(f_0035fbb4) {
    auto& v = ref<NodeNamedSet>(r0).objects;
    const s32 want = s32(r1);
    if (want < 0 || u32(want) == (v.cap - v.begin) / 4 || u32(want) > 0x0FFFFFFFu) return ret(r0);
    const u32 n = count_of(v, 4);
    if (u32(want) < n) return ret(r0);
    const u32 fresh = want ? lo32(f_00324bac(4 * u32(want), 4, 0, 0, sp)) : 0;
    if (want && !fresh) return ret(r0);
    if (n) std::memcpy(ptr<u8>(fresh), ptr<u8>(v.begin), 4 * n);
    if (v.begin) scene::global_delete(v.begin, sp);
    v.begin = fresh;
    v.end = fresh + 4 * n;
    v.cap = fresh + 4 * u32(want);
    return ret(r0);
}

// NodeNamedSet set object j (set, j, object): grows with nulls, then a counted store.
GUEST_FN(f_0036008c) {
    auto& v = ref<NodeNamedSet>(r0).objects;
    const u32 j = r1;
    if (j >= 0x0FFFFFFFu) return ret(r0);
    const u32 n = count_of(v, 4);
    if (j >= n) {
        if (!grow(v, 4, j + 1, sp)) return ret(r0);
        for (u32 i = n; i <= j; i++) ref<u32>(v.begin + 4 * i) = 0;
        v.end = v.begin + 4 * (j + 1);
    }
    scene::counted_store(ref<u32>(v.begin + 4 * j), r2, sp);
    return ret(r0);
}

// Rehash (map, bucket count): every node moved by its id; the end marker after the last bucket.
GUEST_FN(f_00324ad4) {
    auto& m = map_at(r0);
    const u32 count = r1;
    const u32 fresh = scene::global_new(4 * (count + 1), sp);
    if (!fresh) return ret(r0);
    for (u32 i = 0; i < count; i++) ref<u32>(fresh + 4 * i) = 0;
    ref<u32>(fresh + 4 * count) = END_MARKER;
    for (u32 b = 0; b < m.head.bucket_count; b++) {
        u32 n = ref<u32>(m.head.buckets + 4 * b);
        while (n) {
            auto& node = ref<NamedSetMapNode>(n);
            const u32 next = node.next;
            const u32 slot = fresh + 4 * (u32(node.id) % count);
            node.next = ref<u32>(slot);
            ref<u32>(slot) = n;
            n = next;
        }
    }
    if (m.head.buckets != gaddr(m.single_bucket)) scene::global_delete(m.head.buckets, sp);
    m.head.buckets = fresh;
    m.head.bucket_count = count;
    return ret(r0);
}

// Unique insert (map, address of a node's {id, set}): the node of the id, made when absent;
// second result 1 when inserted.
GUEST_FN(f_003257c0) {
    auto& m = map_at(r0);
    const s32 id = ref<s32>(r1);
    for (u32 n = ref<u32>(m.head.buckets + 4 * (u32(id) % m.head.bucket_count)); n;
         n = ref<NamedSetMapNode>(n).next)
        if (ref<NamedSetMapNode>(n).id == id) return ret(n, 0);
    struct {
        u8 grow;
        u8 pad[3];
        u32 count;
    } answer{};
    f_00293584(gaddr(&answer), gaddr(&m.policy), m.head.bucket_count, m.head.element_count,
               StackArgs(sp, {1}).sp);
    if (answer.grow) f_00324ad4(r0, answer.count, 0, 0, sp);
    const u32 node = scene::global_new(sizeof(NamedSetMapNode), sp);
    if (!node) return ret(0, 0);
    auto& entry = ref<NamedSetMapNode>(node);
    entry.id = id;
    entry.set = ref<NodeNamedSet>(r1 + 4);
    const u32 bucket = m.head.buckets + 4 * (u32(id) % m.head.bucket_count);
    entry.next = ref<u32>(bucket);
    ref<u32>(bucket) = node;
    m.head.element_count++;
    return ret(node, 1);
}

// Find or insert (map, address of an id): the set of the id, a fresh empty one when absent.
GUEST_FN(f_00325918) {
    NamedSetMapNode fresh{};
    fresh.id = ref<s32>(r1);
    f_0035fa9c(gaddr(&fresh.set), 0, 0, 0, sp);
    const u32 node = lo32(f_003257c0(r0, gaddr(&fresh), 0, 0, sp));
    return ret(node ? gaddr(&ref<NamedSetMapNode>(node).set) : 0);
}

// Destroy (map): every set's objects released, the nodes, the buckets and the map freed.
GUEST_FN(f_00324c10) {
    if (!r0) return ret(0);
    auto& m = map_at(r0);
    for (u32 b = 0; b < m.head.bucket_count; b++) {
        u32 n = ref<u32>(m.head.buckets + 4 * b);
        while (n) {
            const u32 next = ref<NamedSetMapNode>(n).next;
            free_set(ref<NamedSetMapNode>(n).set, sp);
            scene::global_delete(n, sp);
            n = next;
        }
        ref<u32>(m.head.buckets + 4 * b) = 0;
    }
    if (m.head.buckets != gaddr(m.single_bucket)) scene::global_delete(m.head.buckets, sp);
    gallocator_free(scene::default_allocator(sp), r0, 0, sp);
    return ret(0);
}

// The map's control block disposes of the map it holds.
GUEST_FN(f_00324ce4) {
    const u32 map = ref<u32>(r0 + sizeof(SharedControlBlock));
    ref<u32>(r0 + sizeof(SharedControlBlock)) = 0;
    return f_00324c10(map, 0, 0, 0, sp);
}

// Release of a shared pointer to a map (address of the pointer).
GUEST_FN(f_00324d0c) {
    shared_release(ref<SharedPtr>(r0), sp);
    ref<SharedPtr>(r0) = {0, 0};
    return ret(r0);
}

namespace m3g {

SharedPtr new_named_set_map(u32 sp) {
    const u32 map = gallocator_aligned(scene::default_allocator(sp), sizeof(NamedSetMapFull), 0, 0, 4, 0, sp);
    if (!map) return {0, 0};
    auto& m = map_at(map);
    m.head = {0, gaddr(m.single_bucket), 1, 0};
    m.single_bucket[0] = 0;
    m.single_bucket[1] = END_MARKER;
    m.policy = {MAP_MAX_LOAD, MAP_GROWTH, 0};
    const u32 block = scene::global_new(sizeof(SharedControlBlock) + 4, sp);
    if (!block) {
        f_00324c10(map, 0, 0, 0, sp);
        return {0, 0};
    }
    ref<SharedControlBlock>(block) = {gaddr(vt_NamedSetMapBlock), 1, 1, 20, 0x80, 0};
    ref<u32>(block + sizeof(SharedControlBlock)) = map;
    return {map, block};
}

void append_reference(u32 array, u32 object, u32 sp) { f_00325034(array, gaddr(&object), 0, 0, sp); }

void release_references(u32 array, u32 sp) {
    auto& v = ref<WordVector>(array);
    for (u32 at = v.begin; at != v.end; at += 4) scene::release(ref<u32>(at), sp);
    if (v.begin) scene::global_delete(v.begin, sp);
    v.begin = v.end = v.cap = 0;
}

}  // namespace m3g
