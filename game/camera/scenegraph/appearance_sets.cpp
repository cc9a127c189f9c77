// Appearance sets: the distinct appearances below a node gathered into an ordered set (keyed by
// address, holding references) by one search, then changed once each: colours, textures, layer,
// a shared component, images, and the eviction of their images from the resource cache.
#include "game/camera/animation_layout.h"
#include "game/camera/ordered_tables.h"
#include "game/camera/scenegraph/search_predicates.h"
#include "guest_data.h"

GUEST_TABLE(vt_CollectOpaqueAppearances, f_0005adf0, f_000582bc, f_00058574);
GUEST_TABLE(vt_CollectAppearances, f_0005aed4, f_000582c0, f_00058588);

namespace {

constexpr s32 BLEND_ALPHA_ADD = 65, BLEND_MODULATE = 66;
constexpr u32 FILTER_LINEAR = 209;

struct SetPredicate {
    u32 vtable;
    u32 set;  // OrderedMapWords
};

bool additive(u32 appearance) {
    const u32 mode = ref<AppearanceBase>(appearance).compositing_mode;
    if (!mode) return false;
    const s32 b = ref<CompositingMode>(mode).blending;
    return b == BLEND_ALPHA_ADD || b == BLEND_MODULATE;
}

u64 insert_appearances(u32 predicate, u32 node, bool opaque_only, u32 sp) {
    if (!node || !scenegraph::is_class(node, CLASS_MESH, sp)) return ret(0);
    OrderedMapWords& set = ref<OrderedMapWords>(ref<SetPredicate>(predicate).set);
    const u32 n = scenegraph::submesh_count(node, sp);
    for (u32 i = 0; i < n; i++) {
        const u32 a = scenegraph::appearance_at(node, i, sp);
        if (a && !(opaque_only && additive(a))) otab::insert_object(set, a, 0, sp);
    }
    return ret(0);
}

// The set below `root`, emptied first.
void fill(OrderedMapWords& set, u32 vtable, u32 root, u32 sp) {
    otab::clear_objects(set, sp);
    SetPredicate p{vtable, gaddr(&set)};
    run_search(gaddr(&p), root, 1, sp);
}

// Every appearance below `root` once, through `action`.
template <typename F>
void each_appearance(u32 root, u32 sp, F action) {
    OrderedMapWords set{};
    otab::init(set);
    fill(set, gaddr(vt_CollectAppearances), root, sp);
    for (u32 n = otab::first(set); n; n = otab::next(set, n)) action(ref<otab::ObjectNode>(n).key);
    otab::clear_objects(set, sp);
}

u32 holder_node(u32 holder) { return ref<SceneHolder>(holder).node; }

}  // namespace

// ---- set tests (predicate, node, flag) ----

GUEST_FN(f_0005adf0) { return insert_appearances(r0, r1, true, sp); }
GUEST_FN(f_0005aed4) { return insert_appearances(r0, r1, false, sp); }

// (set, root): the set emptied, then filled; it stays with the caller
GUEST_FN(f_0005919c) {
    fill(ref<OrderedMapWords>(r0), gaddr(vt_CollectOpaqueAppearances), r1, sp);
    return ret(r0);
}
GUEST_FN(f_00059200) {
    fill(ref<OrderedMapWords>(r0), gaddr(vt_CollectAppearances), r1, sp);
    return ret(r0);
}

// (set, colour): the colour of each appearance of a set filled before, unless it adds or modulates
GUEST_FN(f_00058fb8) {
    const OrderedMapWords& set = ref<OrderedMapWords>(r0);
    for (u32 n = otab::first(set); n; n = otab::next(set, n)) {
        const u32 a = ref<otab::ObjectNode>(n).key;
        if (!additive(a)) f_00360844(a, r1, 0, 0, sp);
    }
    return ret(r0);
}

// (pointer to a counted texture, root): texture unit 0, and unit 1 where there is one
GUEST_FN(f_0005bd2c) {
    const u32 texture = ref<u32>(r0);
    each_appearance(r1, sp, [&](u32 a) {
        f_00360c90(a, 0, texture, 0, sp);
        if (lo32(f_00360810(a, 1, 0, 0, sp))) f_00360c90(a, 1, texture, 0, sp);
    });
    return ret(r0);
}
GUEST_FN(f_0005be70) { return f_0005bd2c(r1, holder_node(r0), 0, 0, sp); }

// (holder, texture name, ...): the named texture, made by the registry, on every appearance
GUEST_FN(f_0005be1c) {
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp));
    u32 texture = 0;
    f_00061d58(gaddr(&texture), registry, r1, r2, sp);
    if (texture) f_0036b0fc(texture, FILTER_LINEAR, FILTER_LINEAR, 0, sp);
    f_0005bd2c(gaddr(&texture), holder_node(r0), 0, 0, sp);
    scene::release(texture, sp);
    return ret(r0);
}

// (root, value): the layer of every appearance
GUEST_FN(f_0005be80) {
    each_appearance(r0, sp, [&](u32 a) {
        scene::add_ref(a, sp);
        f_00361490(a, r1, 0, 0, sp);
        scene::release(a, sp);
    });
    return ret(r0);
}

// (root, pointer to a counted component): on every appearance that does not modulate
GUEST_FN(f_0005bf68) {
    const u32 component = ref<u32>(r1);
    each_appearance(r0, sp, [&](u32 a) {
        const u32 mode = ref<AppearanceBase>(a).compositing_mode;
        if (!mode || ref<CompositingMode>(mode).blending != BLEND_MODULATE)
            f_00360c60(a, component, 0, 0, sp);
    });
    return ret(r0);
}
GUEST_FN(f_0005c068) {
    const u32 component = ref<u32>(r1);
    scene::add_ref(component, sp);
    f_0005bf68(holder_node(r0), r1, 0, 0, sp);
    scene::release(component, sp);
    return ret(r0);
}

// (pointer to a counted image, root): the image of the textures of units 0 and 1
GUEST_FN(f_0005c0b0) {
    const u32 image = ref<u32>(r0);
    each_appearance(r1, sp, [&](u32 a) {
        for (u32 unit = 0; unit < 2; unit++)
            if (const u32 t = lo32(f_00360810(a, unit, 0, 0, sp))) f_0036b208(t, image, 0, 0, sp);
    });
    return ret(r0);
}

// (root): the images of the textures of units 0 and 1 leave the registry's file cache
GUEST_FN(f_0005c578) {
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp));
    each_appearance(r0, sp, [&](u32 a) {
        for (u32 unit = 0; unit < 2; unit++) {
            const u32 t = lo32(f_00360810(a, unit, 0, 0, sp));
            const u32 image = t ? lo32(f_0036b0b8(t, 0, 0, 0, sp)) : 0;
            if (image) f_0006198c(registry, image + offsetof(Object3D, name), 0, 0, sp);
        }
    });
    return ret(r0);
}
