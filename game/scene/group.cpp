// Group: the scene-graph node that owns an ordered list of child nodes, and passes animation,
// find, reference collection and duplication on to them. A node joins at most one group, never
// its own ancestor, so every walk of the graph ends.
#include "game/scene/scene_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_Group, f_003624cc, f_0036290c, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394, f_003628a4,
            f_003676bc, f_0036765c, f_0036c87c, f_00362708, f_003625ec, f_003623e8, f_00362680, f_003622f0,
            f_003622f8, f_003674bc, f_003674d0);

namespace {

Group& group(u32 a) { return ref<Group>(a); }

u64 construct(u32 a, u32 sp) {
    f_00367818(a, 0, 0, 0, sp);
    Group& g = group(a);
    g.base.base.base.vtable = gaddr(vt_Group);
    g.children_begin = g.children_end = g.children_cap = 0;
    return ret(a);
}

u64 destroy(u32 a, u32 sp) {
    Group& g = group(a);
    g.base.base.base.vtable = gaddr(vt_Group);
    // A child that outlives the group (held elsewhere) must not keep pointing at it.
    for (u32 at = g.children_begin; at != g.children_end; at += 4) {
        const u32 child = ref<u32>(at);
        if (child && ref<Node>(child).parent == a) ref<Node>(child).parent = 0;
        scene::release(child, sp);
    }
    scene::global_delete(g.children_begin, sp);
    g.children_begin = g.children_end = g.children_cap = 0;
    return f_00368028(a, 0, 0, 0, sp);
}

// Appends a node with one reference held by the group.
void append_child(u32 a, u32 child, u32 sp) {
    Group& g = group(a);
    if (g.children_end != g.children_cap) {
        ref<u32>(g.children_end) = child;
        scene::add_ref(child, sp);
        g.children_end += 4;
    } else {
        f_00052528(gaddr(&g.children_begin), g.children_end, gaddr(&child), 0, sp);
    }
}

// Whether `candidate` is the group or one of its ancestors.
bool is_self_or_ancestor(u32 a, u32 candidate) {
    for (u32 at = a; at; at = ref<Node>(at).parent)
        if (at == candidate) return true;
    return false;
}

}  // namespace

GUEST_FN(f_0036245c) { return construct(r0, sp); }
GUEST_FN(f_00362494) { return construct(r0, sp); }

// create empty
GUEST_FN(f_003628a4) {
    const u32 a = scene::allocate_object(sizeof(Group), sp);
    if (!a) return ret(0);
    return construct(a, sp);
}

GUEST_FN(f_003624cc) { return destroy(r0, sp); }
GUEST_FN(f_00362400) { return destroy(r0, sp); }
GUEST_FN(f_0036290c) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

GUEST_FN(f_003622f0) { return ret(u32(CLASS_GROUP)); }
GUEST_FN(f_003622f8) {
    const s32 id = s32(r1);
    if (id == CLASS_GROUP || id == CLASS_NODE || id == CLASS_TRANSFORMABLE) return ret(1);
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}

// addChild (group, node): 1 when the node joined. A null node, the group itself or one of its
// ancestors, and a node that already has a parent are refused (0) and nothing changes.
GUEST_FN(f_0036280c) {
    const u32 child = r1;
    if (!child || ref<Node>(child).parent || is_self_or_ancestor(r0, child)) return ret(0);
    ref<Node>(child).parent = r0;
    scene::add_ref(child, sp);  // the local holder
    append_child(r0, child, sp);
    scene::release(child, sp);
    return ret(1);
}

// removeChild (group, node): the node loses its parent; its first entry leaves the children
GUEST_FN(f_00362528) {
    if (!r1) return ret(r0);
    ref<Node>(r1).parent = 0;
    Group& g = group(r0);
    u32 at = g.children_begin;
    while (at != g.children_end && ref<u32>(at) != r1) at += 4;
    if (at == g.children_end) return ret(r0);
    for (; at + 4 != g.children_end; at += 4) {
        const u32 moved = ref<u32>(at + 4);
        const u32 old = ref<u32>(at);
        if (moved != old) {
            scene::add_ref(moved, sp);
            scene::release(old, sp);
            ref<u32>(at) = moved;
        }
    }
    g.children_end -= 4;
    scene::release(ref<u32>(g.children_end), sp);
    return ret(r0);
}

// animate references (group, time, extra)
GUEST_FN(f_003623e8) {
    if (!group(r0).base.base.base.animation_enabled) return ret(0);
    return f_00362348(r0, r1, r2, 0, sp);
}

// animate the group's tracks and children, last to first; the smallest validity
GUEST_FN(f_00362348) {
    const Group& g = group(r0);
    const Object3D& o = g.base.base.base;
    s32 validity = VALIDITY_UNLIMITED;
    for (u32 at = o.tracks.end; at != o.tracks.begin;) {
        at -= 4;
        if (!ref<u32>(at)) continue;
        const s32 v = s32(lo32(f_00368574(ref<u32>(at), r1, r2, 0, sp)));
        if (v < validity) validity = v;
    }
    for (u32 at = g.children_end; at != g.children_begin;) {
        at -= 4;
        const s32 v = s32(lo32(f_00368574(ref<u32>(at), r1, r2, 0, sp)));
        if (v < validity) validity = v;
    }
    return ret(u32(validity));
}

// find in references (group, query): tracks, then children last to first
GUEST_FN(f_003625ec) {
    f_0036946c(r0, r1, 0, 0, sp);
    auto& q = ref<FindQuery>(r1);
    const Group& g = group(r0);
    for (u32 at = g.children_end; at != g.children_begin && !q.result;) {
        at -= 4;
        const u32 child = ref<u32>(at);
        q.result = q.id == -1 ? lo32(f_00369398(child, q.name.begin, q.name.end, 0, sp))
                              : lo32(f_003692e4(child, u32(q.id), 0, 0, sp));
    }
    return ret(r0);
}

// get references (group, reference array): the tracks, then the children in order; never past
// the array's length
GUEST_FN(f_00362680) {
    const u32 start = lo32(f_003688cc(r0, r1, 0, 0, sp));
    const Group& g = group(r0);
    const u32 n = (g.children_end - g.children_begin) / 4;
    const auto& a = ref<ReferenceArray>(r1);
    if (a.storage && n) {
        const u32 elements = ref<u32>(a.storage + 8);
        for (u32 i = 0; i < n && elements; i++)
            if (start + i < u32(a.length))
                ref<u32>(elements + 4 * (start + i)) = ref<u32>(g.children_begin + 4 * i);
    }
    return ret(start + n);
}

// copy into (source, copy, context): the node part, then a duplicate of every child
GUEST_FN(f_00362708) {
    f_00367ac8(r0, r1, r2, 0, sp);
    const Group& g = group(r0);
    for (u32 at = g.children_begin; at != g.children_end; at += 4) {
        const u32 child = lo32(f_00368efc(ref<u32>(at), r2, 0, 0, sp));
        if (!child) continue;
        ref<Node>(child).parent = r1;
        append_child(r1, child, sp);
    }
    return ret(r0);
}
