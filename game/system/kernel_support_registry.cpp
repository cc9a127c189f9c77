// The system layer's module registry: a string-keyed ordered map (red-black tree with a header
// node) from a module's name to a copy of its registration record, with the register, find and
// create operations the kernel and the platform start-up use.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/kernel_support_types.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_ModuleRegistration[];
extern u32 vt_ModuleDescriptor[];

namespace {

// An 8-bit string with its AllocatorRef.
struct AllocByteString {
    u32 begin;
    u32 end;
    u32 cap;
    u32 allocator;
    u32 flags;
};
static_assert(sizeof(AllocByteString) == 20);

// Tree node header: right child, left child, parent, colour (0 red, 1 black).
struct TreeNode {
    u32 right;
    u32 left;
    u32 parent;
    u8 colour;
    u8 pad[3];
};
static_assert(sizeof(TreeNode) == 16);

struct RegistryNode {
    TreeNode node;
    AllocByteString key;
    ModuleRegistration value;
};
static_assert(offsetof(RegistryNode, value) == 36 && sizeof(RegistryNode) == 360);

constexpr u8 RED = 0, BLACK = 1;
constexpr char kRegistryName[] = "module registry";

u32 g_registry;  // the registry map, once created

TreeNode& node(u32 a) { return ref<TreeNode>(a); }
u32 anchor(u32 map) { return map + 4; }
u32& root(u32 map) { return ref<OrderedMapWords>(map).parent; }

// Bytewise order over the shorter length; a proper prefix sorts first.
bool key_less(const AllocByteString& a, const AllocByteString& b) {
    const u32 na = a.end - a.begin, nb = b.end - b.begin;
    const int c = std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), na < nb ? na : nb);
    return c < 0 || (c == 0 && na < nb);
}
const AllocByteString& key_of(u32 n) { return ref<RegistryNode>(n).key; }

u32 predecessor(u32 x) {
    if (node(x).colour == RED && node(node(x).parent).parent == x) return node(x).right;  // the anchor
    if (node(x).left) {
        u32 y = node(x).left;
        while (node(y).right) y = node(y).right;
        return y;
    }
    u32 y = node(x).parent;
    while (x == node(y).left) {
        x = y;
        y = node(y).parent;
    }
    return y;
}

void rotate_left(u32 x, u32 header) {
    const u32 y = node(x).right;
    node(x).right = node(y).left;
    if (node(y).left) node(node(y).left).parent = x;
    node(y).parent = node(x).parent;
    u32& root_word = node(header).parent;
    if (x == root_word)
        root_word = y;
    else if (x == node(node(x).parent).left)
        node(node(x).parent).left = y;
    else
        node(node(x).parent).right = y;
    node(y).left = x;
    node(x).parent = y;
}

void rotate_right(u32 x, u32 header) {
    const u32 y = node(x).left;
    node(x).left = node(y).right;
    if (node(y).right) node(node(y).right).parent = x;
    node(y).parent = node(x).parent;
    u32& root_word = node(header).parent;
    if (x == root_word)
        root_word = y;
    else if (x == node(node(x).parent).right)
        node(node(x).parent).right = y;
    else
        node(node(x).parent).left = y;
    node(y).right = x;
    node(x).parent = y;
}

// Links x below p on the given side and restores the red-black properties.
void insert_and_rebalance(bool left, u32 x, u32 p, u32 header) {
    TreeNode& h = node(header);
    node(x) = {0, 0, p, RED, {}};
    if (left) {
        node(p).left = x;
        if (p == header) {
            h.parent = x;
            h.right = x;
        } else if (p == h.left) {
            h.left = x;
        }
    } else {
        node(p).right = x;
        if (p == h.right) h.right = x;
    }
    while (x != h.parent && node(node(x).parent).colour == RED) {
        const u32 xp = node(x).parent, xpp = node(xp).parent;
        if (xp == node(xpp).left) {
            const u32 y = node(xpp).right;
            if (y && node(y).colour == RED) {
                node(xp).colour = BLACK;
                node(y).colour = BLACK;
                node(xpp).colour = RED;
                x = xpp;
            } else {
                if (x == node(xp).right) {
                    x = xp;
                    rotate_left(x, header);
                }
                node(node(x).parent).colour = BLACK;
                node(xpp).colour = RED;
                rotate_right(xpp, header);
            }
        } else {
            const u32 y = node(xpp).left;
            if (y && node(y).colour == RED) {
                node(xp).colour = BLACK;
                node(y).colour = BLACK;
                node(xpp).colour = RED;
                x = xpp;
            } else {
                if (x == node(xp).left) {
                    x = xp;
                    rotate_right(x, header);
                }
                node(node(x).parent).colour = BLACK;
                node(xpp).colour = RED;
                rotate_left(xpp, header);
            }
        }
    }
    node(h.parent).colour = BLACK;
}

void empty_fixed(InlineByteString128& s) {
    s.begin = s.end = gaddr(s.storage);
    s.cap = s.begin + sizeof s.storage;
    s.flag = 0;
    s.storage[0] = 0;
}

void release_key(AllocByteString& k, u32 sp) {
    if (k.begin && k.cap - k.begin >= 2 && k.begin != gaddr(g_empty_bytes))
        vcall(k.allocator, ALLOC_SLOT_FREE, k.begin, k.cap - k.begin, 0, sp);
}

void make_key(AllocByteString& k, u32 name, u32 sp) {
    k.allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    k.flags = 0;
    f_00281df4(gaddr(&k), name, name + u32(std::strlen(ptr<char>(name))), 0, sp);
}

}  // namespace

// AllocByteString range constructors (string with its AllocatorRef set, range begin, range end).
GUEST_FN(f_001aab4c) {
    auto& s = ref<AllocByteString>(r0);
    const u32 n = r2 - r1;
    if (n == 0) {
        s.begin = s.end = gaddr(g_empty_bytes);
        s.cap = s.begin + 1;
        return ret(s.begin);
    }
    s.begin = lo32(vcall(s.allocator, ALLOC_SLOT_ALLOCATE, n + 1, 0, s.flags, sp));
    std::memcpy(ptr<void>(s.begin), ptr<void>(r1), n);
    s.end = s.begin + n;
    s.cap = s.end + 1;
    ref<u8>(s.end) = 0;
    return ret(s.begin);
}
GUEST_FN(f_00281df4) { return f_001aab4c(r0, r1, r2, r3, sp); }

// Registration record copy (destination, source): both tables, every word, fresh name strings.
GUEST_FN(f_00282164) {
    auto& d = ref<ModuleRegistration>(r0);
    const auto& s = ref<ModuleRegistration>(r1);
    d.vtable = gaddr(vt_ModuleRegistration);
    d.factory = s.factory;
    d.factory2 = s.factory2;
    d.word = s.word;
    d.descriptor.vtable = gaddr(vt_ModuleDescriptor);
    d.descriptor.word = s.descriptor.word;
    d.descriptor.sequence = s.descriptor.sequence;
    d.descriptor.type_id = s.descriptor.type_id;
    empty_fixed(d.descriptor.first_name);
    empty_fixed(d.descriptor.second_name);
    f_00281e88(gaddr(&d.descriptor.first_name), s.descriptor.first_name.begin, s.descriptor.first_name.end, 0,
               sp);
    f_00281e88(gaddr(&d.descriptor.second_name), s.descriptor.second_name.begin, s.descriptor.second_name.end,
               0, sp);
    d.descriptor.final_word = s.descriptor.final_word;
    return ret(r0);
}

// Find (result slot, map, key): the node with an equal key, or the anchor.
GUEST_FN(f_00282468) {
    const auto& key = ref<AllocByteString>(r2);
    u32 candidate = anchor(r1);
    for (u32 x = root(r1); x;) {
        if (!key_less(key_of(x), key)) {
            candidate = x;
            x = node(x).left;
        } else {
            x = node(x).right;
        }
    }
    if (candidate != anchor(r1) && key_less(key, key_of(candidate))) candidate = anchor(r1);
    ref<u32>(r0) = candidate;
    return ret(r0);
}

// Make node (result slot, map, parent, value {key, registration}).
GUEST_FN(f_00282238) {
    auto& map = ref<OrderedMapWords>(r1);
    const auto& value = ref<RegistryNode>(r3 - offsetof(RegistryNode, key));
    const bool left = r2 == anchor(r1) || key_less(value.key, key_of(r2));
    const u32 n = lo32(vcall(map.alloc[0], ALLOC_SLOT_ALLOCATE, sizeof(RegistryNode), 0, map.alloc[1], sp));
    auto& fresh = ref<RegistryNode>(n);
    fresh.key.allocator = value.key.allocator;
    fresh.key.flags = value.key.flags;
    f_00281df4(gaddr(&fresh.key), value.key.begin, value.key.end, 0, sp);
    f_00282164(gaddr(&fresh.value), gaddr(&value.value), 0, 0, sp);
    insert_and_rebalance(left, n, r2, anchor(r1));
    map.size++;
    ref<u32>(r0) = n;
    return ret(r0);
}

// Insert unique (result pair {node, inserted byte}, map, value {key, registration}).
GUEST_FN(f_00282330) {
    const auto& key = ref<AllocByteString>(r2);
    u32 parent = anchor(r1);
    bool less = true;
    for (u32 x = root(r1); x;) {
        parent = x;
        less = key_less(key, key_of(x));
        x = less ? node(x).left : node(x).right;
    }
    u32 candidate = parent;
    bool make = false;
    if (less) {
        if (parent == ref<OrderedMapWords>(r1).left)
            make = true;
        else
            candidate = predecessor(parent);
    }
    if (!make) make = key_less(key_of(candidate), key);
    if (make) {
        u32 n;
        f_00282238(gaddr(&n), r1, parent, r2, sp);
        ref<u32>(r0) = n;
        ref<u8>(r0 + 4) = 1;
    } else {
        ref<u32>(r0) = candidate;
        ref<u8>(r0 + 4) = 0;
    }
    return ret(r0);
}

// Register (name, registration record): a copy under the name unless the name is registered.
GUEST_FN(f_00282614) {
    if (!g_registry) return ret(0);
    AllocByteString key;
    make_key(key, r0, sp);
    u32 found;
    f_00282468(gaddr(&found), g_registry, gaddr(&key), 0, sp);
    if (found == anchor(g_registry)) {
        // The pair {key, record} laid out as a node's value.
        alignas(8) u8 pair_storage[sizeof(RegistryNode)];
        auto& pair = *reinterpret_cast<RegistryNode*>(pair_storage);
        pair.key.allocator = key.allocator;
        pair.key.flags = key.flags;
        f_00281df4(gaddr(&pair.key), key.begin, key.end, 0, sp);
        f_00282164(gaddr(&pair.value), r1, 0, 0, sp);
        u32 result[2];
        f_00282330(gaddr(result), g_registry, gaddr(&pair.key), 0, sp);
        release_key(pair.key, sp);
    }
    release_key(key, sp);
    return ret(0);
}

// Find a registration by name: the node's record, or 0.
GUEST_FN(f_00282544) {
    if (!g_registry) return ret(0);
    AllocByteString key;
    make_key(key, r0, sp);
    u32 found;
    f_00282468(gaddr(&found), g_registry, gaddr(&key), 0, sp);
    release_key(key, sp);
    return ret(found == anchor(g_registry) ? 0 : found + offsetof(RegistryNode, value));
}

// Create the registry (allocator): an empty map of its own, kept in the registry pointer.
GUEST_FN(f_00281d54) {
    const u32 map = lo32(vcall(r0, ALLOC_SLOT_ALIGNED, sizeof(OrderedMapWords), gaddr(kRegistryName), 1,
                               StackArgs(sp, {4, 0}).sp));
    if (!map) return ret(0);
    auto& m = ref<OrderedMapWords>(map);
    m.unused = 0;
    m.right = m.left = anchor(map);
    m.parent = 0;
    m.colour = 0;
    m.size = 0;
    m.alloc[0] = r0;
    m.alloc[1] = 0;
    g_registry = map;
    return ret(map);
}

// Registry begin and end.
GUEST_FN(f_00281dcc) { return ret(g_registry ? ref<OrderedMapWords>(g_registry).left : 0); }
GUEST_FN(f_00281de0) { return ret(g_registry ? anchor(g_registry) : 0); }
