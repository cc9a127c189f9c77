// The system layer's module registry: a string-keyed ordered map from a module's name to a copy
// of its registration record, with the register, find, create and destroy operations the kernel,
// the platform start-up and the platform teardown use.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/text/string_types.h"
#include "game/system/text/sys_strings.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_ModuleRegistration[];
extern u32 vt_ModuleDescriptor[];

// The descriptor base class: what a registry node's descriptor is reset to when it goes.
GUEST_TABLE(vt_ModuleDescriptorBase, f_00281f48, f_00281f70);

namespace {

struct RegistryNode {
    omap::TreeNode node;
    AllocByteString key;
    ModuleRegistration value;
};
static_assert(offsetof(RegistryNode, value) == 36 && sizeof(RegistryNode) == 360);

constexpr char kRegistryName[] = "module registry";

u32 g_registry;  // the registry map, once created

u32 anchor(u32 map) { return omap::anchor(map); }

void empty_fixed(InlineByteString128& s) {
    s.begin = s.end = gaddr(s.storage);
    s.cap = s.begin + sizeof s.storage;
    s.flag = 0;
    s.storage[0] = 0;
}

void release_key(AllocByteString& k, u32 sp) { sysstr::release(sysstr::bytes(gaddr(&k)), sp); }

void make_key(AllocByteString& k, u32 name, u32 sp) {
    sysstr::bytes_from_text(k, lo32(f_0027e560(0, 0, 0, 0, sp)), name, sp);
}

}  // namespace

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
    ref<u32>(r0) = omap::find(r1, r2, omap::byte_key_less);
    return ret(r0);
}

// Make node (result slot, map, parent, value {key, registration}).
GUEST_FN(f_00282238) {
    auto& map = ref<OrderedMapWords>(r1);
    const auto& value = ref<RegistryNode>(r3 - offsetof(RegistryNode, key));
    const bool left = omap::goes_left(r1, r2, r3, omap::byte_key_less);
    const u32 n = lo32(vcall(map.alloc[0], ALLOC_SLOT_ALLOCATE, sizeof(RegistryNode), 0, map.alloc[1], sp));
    auto& fresh = ref<RegistryNode>(n);
    fresh.key.alloc = value.key.alloc;
    f_00281df4(gaddr(&fresh.key), value.key.begin, value.key.end, 0, sp);
    f_00282164(gaddr(&fresh.value), gaddr(&value.value), 0, 0, sp);
    omap::link(r1, left, n, r2);
    ref<u32>(r0) = n;
    return ret(r0);
}

// Insert unique (result pair {node, inserted byte}, map, value {key, registration}).
GUEST_FN(f_00282330) {
    const omap::Position at = omap::locate_unique(r1, r2, omap::byte_key_less);
    u32 n = at.node;
    if (!at.found) f_00282238(gaddr(&n), r1, at.node, r2, sp);
    ref<u32>(r0) = n;
    ref<u8>(r0 + 4) = at.found ? 0 : 1;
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
        pair.key.alloc = key.alloc;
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

// The descriptor base's destructor body (descriptor) and its deleting form.
GUEST_FN(f_00281f48) {
    ref<u32>(r0) = gaddr(vt_ModuleDescriptorBase);
    return ret(r0);
}
GUEST_FN(f_00281f70) {
    f_00281f48(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Destroy subtree (map, subtree root): names released, descriptors back to their base, nodes freed.
GUEST_FN(f_0028205c) {
    const auto& alloc = ref<OrderedMapWords>(r0).alloc;
    for (u32 n = r1; n;) {
        f_0028205c(r0, omap::node(n).right, 0, 0, sp);
        const u32 left = omap::node(n).left;
        auto& rn = ref<RegistryNode>(n);
        release_key(rn.key, sp);
        rn.value.vtable = gaddr(vt_ModuleDescriptorBase);
        vcall(alloc[0], ALLOC_SLOT_FREE, n, sizeof(RegistryNode), 0, sp);
        n = left;
    }
    return ret(0);
}

// Destroy the registry: its nodes, then the map object itself; the registry pointer is cleared.
GUEST_FN(f_002820f4) {
    const u32 map = g_registry;
    if (!map) return ret(0);
    f_0028205c(map, omap::root(map), 0, 0, sp);
    omap::reset(map);
    const auto& alloc = ref<OrderedMapWords>(map).alloc;
    vcall(alloc[0], ALLOC_SLOT_FREE, map, 0, 0, sp);
    g_registry = 0;
    return ret(0);
}
