// The containers of the record packages: hash maps keyed by a UTF-16 name (name to class, name
// to index, name to field description), the vectors of pointers, class fields, byte strings,
// handles and field bindings, the ordered map from a 32-bit key to a 32-bit value, and the
// shared references the packages and their chunks are held by.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/docs/record_types.h"
#include "game/docs/types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr float kMaxLoad = 1.0f;
constexpr float kGrowth = 2.0f;
constexpr u32 BUCKET_ARRAY_FLAGS = 0x400000;
constexpr u32 BLOCK_SMALL = 16, BLOCK_OWNING = 20;
constexpr u8 BLOCK_DISPOSES = 0x80;

// The one-bucket array every empty map starts with; never freed, never written.
u32 g_single_bucket[2] = {0, REC_BUCKET_END};

struct GrowAnswer {
    u8 grow;
    u8 pad[3];
    u32 count;
};

u32 global_new(u32 size, u32 flags, u32 sp) {
    return lo32(f_0027e7c4(size, 0, flags, 0, StackArgs(sp, {0, 0}).sp));
}

void copy_string(u32 dst, const WString& src, u32 sp) {
    auto& d = ref<WString>(dst);
    d.alloc[0] = src.alloc[0];
    d.alloc[1] = src.alloc[1];
    f_0003dbb0(dst, src.begin, src.end, 0, sp);
}

// ---- hash maps ----

RecHashMap& map_at(u32 m) { return ref<RecHashMap>(m); }
u32 slot_addr(const RecHashMap& m, u32 i) { return m.buckets + 4 * i; }
u32& bucket(const RecHashMap& m, u32 i) { return ref<u32>(slot_addr(m, i)); }
u32 bucket_index(u32 hash, u32 count) { return count ? hash % count : 0; }

template <class Node>
u64 find(u32 result, u32 m, u32 key) {
    const auto& map = map_at(m);
    const auto& k = ref<WString>(key);
    const u32 i = bucket_index(record_key_hash(k), map.bucket_count);
    for (u32 n = bucket(map, i); n; n = ref<Node>(n).next) {
        if (record_key_equal(ref<Node>(n).key, k)) {
            ref<RecFound>(result) = {n, slot_addr(map, i)};
            return ret(result);
        }
    }
    const u32 end = slot_addr(map, map.bucket_count);
    ref<RecFound>(result) = {ref<u32>(end), end};
    return ret(result);
}

template <class Node>
void rehash(u32 m, u32 n, u32 sp) {
    auto& map = map_at(m);
    const u32 fresh = global_new(4 * (n + 1), BUCKET_ARRAY_FLAGS, sp);
    if (!fresh) return;  // the map keeps its buckets: still correct, only fuller
    for (u32 i = 0; i < n; i++) store32(fresh + 4 * i, 0);
    store32(fresh + 4 * n, REC_BUCKET_END);
    for (u32 i = 0; i < map.bucket_count; i++) {
        while (u32 node = bucket(map, i)) {
            bucket(map, i) = ref<Node>(node).next;
            const u32 to = fresh + 4 * bucket_index(record_key_hash(ref<Node>(node).key), n);
            ref<Node>(node).next = ref<u32>(to);
            store32(to, node);
        }
    }
    if (map.bucket_count > 1) f_0027e660(map.buckets, 0, 0, 0, sp);
    map.buckets = fresh;
    map.bucket_count = n;
}

// Insertion into either kind of map: the pair is the key followed by the value words.
template <class Node>
u64 insert(u32 result, u32 m, u32 pair, u32 sp) {
    auto& out = ref<RecInserted>(result);
    auto& map = map_at(m);
    const auto& key = ref<WString>(pair);
    const u32 hash = record_key_hash(key);
    u32 i = bucket_index(hash, map.bucket_count);
    for (u32 n = bucket(map, i); n; n = ref<Node>(n).next) {
        if (record_key_equal(ref<Node>(n).key, key)) {
            out = {n, slot_addr(map, i), 0, {}};
            return ret(result);
        }
    }
    GrowAnswer answer{};
    f_00293584(gaddr(&answer), m + offsetof(RecHashMap, max_load), map.bucket_count, map.element_count,
               StackArgs(sp, {1}).sp);
    const u32 node = lo32(f_0033e85c(0, sizeof(Node), 4, 0, sp));
    copy_string(node, key, sp);
    std::memcpy(ptr<void>(node + sizeof(WString)), ptr<void>(pair + sizeof(WString)),
                sizeof(Node) - sizeof(WString) - 4);
    ref<Node>(node).next = 0;
    if (answer.grow) {
        i = lo32(f_0033d414(0, hash, answer.count, 0, sp));
        rehash<Node>(m, answer.count, sp);
        if (map.bucket_count != answer.count) i = bucket_index(hash, map.bucket_count);
    }
    ref<Node>(node).next = bucket(map, i);
    bucket(map, i) = node;
    map.element_count++;
    out = {node, slot_addr(map, i), 1, {}};
    return ret(result);
}

// ---- vectors ----

// Inserts one element of `size` bytes at `pos`, growing as the vectors do: first one element,
// then twice the count. Elements move as bytes (they own nothing that depends on their address);
// `copy(dst, src)` constructs the new element from a saved copy of the value, which may have been
// inside the vector.
template <class Copy>
void vector_insert(u32 v, u32 pos, u32 value, u32 size, u32 align, Copy copy, u32 sp) {
    auto& vec = ref<RecVector>(v);
    alignas(8) u8 held[32];
    std::memcpy(held, ptr<void>(value), size);
    if (vec.end != vec.cap) {
        std::memmove(ptr<void>(pos + size), ptr<void>(pos), vec.end - pos);
        copy(pos, gaddr(held));
        vec.end += size;
        return;
    }
    const u32 count = (vec.end - vec.begin) / size;
    const u32 grown = count ? 2 * count : 1;
    const u32 fresh = lo32(f_0033e85c(0, grown * size, align, 0, sp));
    const u32 before = pos - vec.begin, after = vec.end - pos;
    if (before) std::memcpy(ptr<void>(fresh), ptr<void>(vec.begin), before);
    copy(fresh + before, gaddr(held));
    if (after) std::memcpy(ptr<void>(fresh + before + size), ptr<void>(pos), after);
    if (vec.begin) f_0027e660(vec.begin, 0, 0, 0, sp);
    vec.begin = fresh;
    vec.end = fresh + before + size + after;
    vec.cap = fresh + grown * size;
}

template <u32 Size>
void insert_plain(u32 v, u32 pos, u32 value, u32 sp) {
    vector_insert(
        v, pos, value, Size, 4, [](u32 d, u32 s) { std::memcpy(ptr<void>(d), ptr<void>(s), Size); }, sp);
}

// ---- shared references ----

u32 make_block(u32 vtable, u32 size, u8 flags, u32 object, u32 sp) {
    const u32 b = global_new(size, 0, sp);
    auto& blk = ref<SharedControlBlock>(b);
    blk = {vtable, 1, 1, u8(size), flags, 0};
    if (size == BLOCK_OWNING) ref<RecOwningBlock>(b).object = object;
    return b;
}

}  // namespace

// Control blocks of empty references (three classes) and of the package, which disposes of it.
GUEST_TABLE(vt_RecEmptyBlockA, f_0033d4bc, f_0033d4c4, f_0033d4c0);
GUEST_TABLE(vt_RecEmptyBlockB, f_0033d4bc, f_0033d4d8, f_0033d4c0);
GUEST_TABLE(vt_RecEmptyBlockC, f_0033d4c0, f_0033d4c4, f_0033d4bc);
GUEST_TABLE(vt_RecPackageBlock, f_0033d4bc, f_0033d4c4, f_00342db0);

// ---- shared helpers of the record units ----

u32 record_key_hash(const WString& key) {
    u32 h = DOC_HASH_BASIS;
    for (u32 p = key.begin; p < key.end && ref<u16>(p) != 0; p += 2)
        h = (h * DOC_HASH_PRIME) ^ (ref<u16>(p) & 0xFF);
    return h;
}

bool record_key_equal(const WString& a, const WString& b) {
    return a.end - a.begin == b.end - b.begin &&
           lo32(imp_memcmp(a.begin, b.begin, a.end - a.begin, 0, 0)) == 0;
}

void record_map_init(RecHashMap& map) { map = {0, gaddr(g_single_bucket), 1, 0, kMaxLoad, kGrowth, 0, 0}; }

void record_tree_init(RecTree& tree) {
    const u32 header = gaddr(&tree.header);
    tree = {0, {header, header, 0, 0, {}}, 0};
}

u32 record_allocate(u32 size, u32 sp) {
    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    return lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {4, 0}).sp));
}

void record_free(u32 block, u32 size, u32 sp) {
    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    vcall(allocator, ALLOC_SLOT_FREE, block, size, 0, sp);
}

u32 record_class_name(u32 record_class, u32 sp) {
    const auto& c = ref<RecordClass>(record_class);
    if (c.descriptor) return lo32(vcall(c.descriptor, 6, 0, 0, 0, sp));
    return record_class;
}

// ==== allocation ====

// Allocate (unused, size, alignment).
GUEST_FN(f_0033e85c) {
    if (r2 <= 8) return ret(lo32(f_0027e7c4(r1, 0, 0, 0, StackArgs(sp, {0, 0}).sp)));
    return ret(lo32(f_0027e768(r1, r2, 0, 0, StackArgs(sp, {0, 0, 0, 0}).sp)));
}

// ==== hash maps ====

// Insert (result, map, key and value): {node, bucket, inserted}.
GUEST_FN(f_0033fb10) { return insert<RecFieldNode>(r0, r1, r2, sp); }
GUEST_FN(f_0033fec4) { return insert<RecWordNode>(r0, r1, r2, sp); }
GUEST_FN(f_00340074) { return insert<RecWordNode>(r0, r1, r2, sp); }

// Find (result, map, key): {node, bucket}, or the end position.
GUEST_FN(f_0033fcd8) { return find<RecFieldNode>(r0, r1, r2); }
GUEST_FN(f_0033fda8) { return find<RecWordNode>(r0, r1, r2); }

// Field of a class (class, key): the address of its entry, or 0.
GUEST_FN(f_0033fe78) {
    const auto& c = ref<RecordClass>(r0);
    RecFound found{};
    f_0033fda8(gaddr(&found), r0 + offsetof(RecordClass, index), r1, 0, sp);
    if (found.node == REC_BUCKET_END || !found.node) return ret(0);
    const u32 index = ref<RecWordNode>(found.node).value;
    const u32 count = (c.fields.end - c.fields.begin) / sizeof(RecordClassField);
    if (index >= count) return ret(0);
    return ret(c.fields.begin + index * sizeof(RecordClassField));
}

// Rehash (map, bucket count).
GUEST_FN(f_0033e2c4) {
    rehash<RecWordNode>(r0, r1, sp);
    return ret(r0);
}
GUEST_FN(f_0033e3d8) {
    rehash<RecFieldNode>(r0, r1, sp);
    return ret(r0);
}
GUEST_FN(f_0033e4ec) {
    rehash<RecWordNode>(r0, r1, sp);
    return ret(r0);
}

// ==== ordered map ====

namespace {
RecTree& tree_at(u32 t) { return ref<RecTree>(t); }
RecTreeNode& tnode(u32 n) { return ref<RecTreeNode>(n); }
}  // namespace

// Make a node (map, insert on the left, parent, key and value): links, rebalances and counts it.
GUEST_FN(f_0033e8c0) {
    const u32 node = lo32(f_0033e85c(0, sizeof(RecTreeNode), 4, 0, sp));
    auto& n = tnode(node);
    n.links = {0, 0, 0, 0, {}};
    n.key = ref<u32>(r3);
    n.value = ref<u32>(r3 + 4);
    f_0029383c(r1 & 0xFF, node, r2, r0 + offsetof(RecTree, header), sp);
    tree_at(r0).count++;
    return ret(node);
}

// Insert unique (result {node, inserted}, map, key and value).
GUEST_FN(f_0033e960) {
    auto& t = tree_at(r1);
    const u32 header = r1 + offsetof(RecTree, header);
    const u32 key = ref<u32>(r2);
    u32 parent = header, x = t.header.parent;
    bool left = true;
    while (x) {
        parent = x;
        left = key < tnode(x).key;
        x = left ? tnode(x).links.left : tnode(x).links.right;
    }
    u32 j = parent;
    if (left) {
        if (j == t.header.left) {
            ref<u32>(r0) = lo32(f_0033e8c0(r1, 1, parent, r2, sp));
            ref<u8>(r0 + 4) = 1;
            return ret(r0);
        }
        j = lo32(f_00293460(j, 0, 0, 0, sp));
    }
    if (tnode(j).key < key) {
        const bool on_left = parent == header || key < tnode(parent).key;
        ref<u32>(r0) = lo32(f_0033e8c0(r1, on_left ? 1 : 0, parent, r2, sp));
        ref<u8>(r0 + 4) = 1;
        return ret(r0);
    }
    ref<u32>(r0) = j;
    ref<u8>(r0 + 4) = 0;
    return ret(r0);
}

// Insert with a hint (result node, map, hint, key and value): the hint is used when the key
// belongs right before it, else an ordinary insertion.
GUEST_FN(f_0033ea30) {
    auto& t = tree_at(r1);
    const u32 header = r1 + offsetof(RecTree, header);
    const u32 key = ref<u32>(r3);
    if (r2 == header) {
        if (t.count && tnode(t.header.right).key < key) {
            ref<u32>(r0) = lo32(f_0033e8c0(r1, 0, t.header.right, r3, sp));
            return ret(r0);
        }
    } else if (key < tnode(r2).key) {
        if (r2 == t.header.left) {
            ref<u32>(r0) = lo32(f_0033e8c0(r1, 1, r2, r3, sp));
            return ret(r0);
        }
        const u32 before = lo32(f_00293460(r2, 0, 0, 0, sp));
        if (tnode(before).key < key) {
            const bool on_left = tnode(before).links.right != 0;
            ref<u32>(r0) = lo32(f_0033e8c0(r1, on_left ? 1 : 0, on_left ? r2 : before, r3, sp));
            return ret(r0);
        }
    }
    struct {
        u32 node;
        u8 inserted;
    } out{};
    f_0033e960(gaddr(&out), r1, r3, 0, sp);
    ref<u32>(r0) = out.node;
    return ret(r0);
}

// Find or insert (map, address of a key): the address of the key's value word (0 when new).
GUEST_FN(f_0033eb40) {
    auto& t = tree_at(r0);
    const u32 header = r0 + offsetof(RecTree, header);
    const u32 key = ref<u32>(r1);
    u32 lower = header;  // first node whose key is not less
    for (u32 x = t.header.parent; x;) {
        if (tnode(x).key < key) {
            x = tnode(x).links.right;
        } else {
            lower = x;
            x = tnode(x).links.left;
        }
    }
    if (lower == header || key < tnode(lower).key) {
        const u32 pair[2] = {key, 0};
        u32 node = 0;
        f_0033ea30(gaddr(&node), r0, lower, gaddr(pair), sp);
        lower = node;
    }
    return ret(lower + offsetof(RecTreeNode, value));
}

// ==== vectors ====

// Insert a pointer (vector, position, address of the pointer).
GUEST_FN(f_0033ebdc) {
    insert_plain<4>(r0, r1, r2, sp);
    return ret(r0);
}
GUEST_FN(f_0033ee14) {
    insert_plain<4>(r0, r1, r2, sp);
    return ret(r0);
}
GUEST_FN(f_0033ef10) {
    insert_plain<4>(r0, r1, r2, sp);
    return ret(r0);
}

// Insert a class field entry (vector, position, entry).
GUEST_FN(f_0033f00c) {
    insert_plain<sizeof(RecordClassField)>(r0, r1, r2, sp);
    return ret(r0);
}

// Byte vector assignment (destination, source).
GUEST_FN(f_0033ecd8) {
    if (r0 == r1) return ret(r0);
    auto& d = ref<RecVector>(r0);
    const auto& s = ref<RecVector>(r1);
    const u32 n = s.end - s.begin;
    if (d.cap - d.begin < n) {
        const u32 fresh = lo32(f_0033e85c(0, n, 1, 0, sp));
        std::memcpy(ptr<void>(fresh), ptr<void>(s.begin), n);
        if (d.begin) f_0027e660(d.begin, 0, 0, 0, sp);
        d.begin = fresh;
        d.cap = fresh + n;
    } else if (n) {
        std::memmove(ptr<void>(d.begin), ptr<void>(s.begin), n);
    }
    d.end = d.begin + n;
    return ret(r0);
}

// Byte vector copy construction (destination, source): exactly the source's size.
GUEST_FN(f_0033edb4) {
    auto& d = ref<RecVector>(r0);
    const auto& s = ref<RecVector>(r1);
    const u32 n = s.end - s.begin;
    d = {0, 0, 0, s.alloc};
    if (n) {
        d.begin = lo32(f_0033e85c(0, n, 1, 0, sp));
        std::memcpy(ptr<void>(d.begin), ptr<void>(s.begin), n);
        d.end = d.cap = d.begin + n;
    }
    return ret(r0);
}

// Insert a byte string (vector, position, byte string).
GUEST_FN(f_0033f444) {
    vector_insert(
        r0, r1, r2, sizeof(RecVector), 4, [sp](u32 d, u32 s) { f_0033edb4(d, s, 0, 0, sp); }, sp);
    return ret(r0);
}

// Insert a handle (vector, position, handle): copies add a reference, dropped ones release it.
GUEST_FN(f_003426d0) {
    vector_insert(
        r0, r1, r2, sizeof(RecordHandle), 4,
        [](u32 d, u32 s) {
            ref<RecordHandle>(d) = ref<RecordHandle>(s);
            if (const u32 c = ref<RecordHandle>(s).ctrl) {
                ref<SharedControlBlock>(c).use_count++;
                ref<SharedControlBlock>(c).weak_count++;
            }
        },
        sp);
    return ret(r0);
}

// Insert a field binding (vector, position, binding).
GUEST_FN(f_003800b0) {
    vector_insert(
        r0, r1, r2, sizeof(FieldBinding), 4,
        [](u32 d, u32 s) { std::memcpy(ptr<void>(d), ptr<void>(s), sizeof(FieldBinding)); }, sp);
    return ret(r0);
}

// Append a zeroed field binding (vector): its address.
GUEST_FN(f_00380348) {
    auto& v = ref<RecVector>(r0);
    if (v.end != v.cap) {
        std::memset(ptr<void>(v.end), 0, sizeof(FieldBinding));
        v.end += sizeof(FieldBinding);
    } else {
        const FieldBinding zero{};
        f_003800b0(r0, v.end, gaddr(&zero), 0, sp);
    }
    return ret(v.end - sizeof(FieldBinding));
}

// ==== shared references ====

// Empty reference in place (reference): object 0 and a new control block of its class.
GUEST_FN(f_0033e600) {
    ref<SharedPtr>(r0) = {0, make_block(gaddr(vt_RecEmptyBlockA), BLOCK_SMALL, 0, 0, sp)};
    return ret(r0);
}
GUEST_FN(f_0033e74c) {
    ref<SharedPtr>(r0) = {0, make_block(gaddr(vt_RecEmptyBlockB), BLOCK_SMALL, 0, 0, sp)};
    return ret(r0);
}
GUEST_FN(f_0033e7d4) {
    ref<SharedPtr>(r0) = {0, make_block(gaddr(vt_RecEmptyBlockC), BLOCK_SMALL, 0, 0, sp)};
    return ret(r0);
}

// From a weak reference (result, weak reference): one more use and weak count; an object without
// a block gets a new owning one.
GUEST_FN(f_0033f298) {
    const SharedPtr weak = ref<SharedPtr>(r1);
    auto& out = ref<SharedPtr>(r0);
    if (weak.ctrl) {
        shared_copy(out, weak);
    } else {
        out = {weak.obj, make_block(gaddr(vt_RecPackageBlock), BLOCK_OWNING, BLOCK_DISPOSES, weak.obj, sp)};
    }
    return ret(r0);
}

// Reset (reference): a held object is replaced by object 0 with a block that owns nothing.
GUEST_FN(f_0033f370) {
    auto& p = ref<SharedPtr>(r0);
    if (!p.obj) return ret(r0);
    SharedPtr old = p;
    p = {0, make_block(gaddr(vt_RecEmptyBlockC), BLOCK_OWNING, 0, 0, sp)};
    shared_release(old, sp);
    return ret(r0);
}
