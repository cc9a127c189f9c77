// Node-relative transforms: one node's frame in another node's coordinates, as a position or as
// a rigid transform (three basis rows, then the translation), read through the scene graph or
// from the transform a node keeps cached; copying such a transform onto a node; the ancestor
// test; and the debug walk over a hierarchy.
#include "game/camera/animation_layout.h"
#include "game/camera/scenegraph/search_predicates.h"

namespace {

constexpr float POINT_W = 1.0f;    // w of every position
constexpr float RIGID_PAD = 0.0f;  // fourth element of every rigid-transform row
constexpr u32 COLOUR_SEGMENT = 0xFFFF00FFu, COLOUR_MARKER = 0xFF00FFFFu;

// The transform from `node` to `reference` (the identity when they share no tree).
struct Relative {
    Transform t;
    u32 sp;
    Relative(u32 node, u32 reference, u32 sp_) : sp(sp_) {
        f_0036b780(gaddr(&t), 0, 0, 0, sp);
        f_00367d28(node, reference, gaddr(&t), 0, sp);
    }
    ~Relative() { f_0036f3c0(gaddr(&t), 0, 0, 0, sp); }
};

void put_point(u32 out, const float* m) {
    float* p = ptr<float>(out);
    p[0] = m[12];
    p[1] = m[13];
    p[2] = m[14];
    p[3] = POINT_W;
}

void put_rigid(u32 out, const float* m) {
    float* r = ptr<float>(out);
    for (int row = 0; row < 3; row++) {
        r[4 * row + 0] = m[row];
        r[4 * row + 1] = m[4 + row];
        r[4 * row + 2] = m[8 + row];
        r[4 * row + 3] = RIGID_PAD;
    }
    r[12] = m[12];
    r[13] = m[13];
    r[14] = m[14];
    r[15] = RIGID_PAD;
}

const float* cached(u32 node) { return ref<Transformable>(node).composite.m; }

u32 parent_of(u32 node) { return ref<Node>(node).parent; }

// The holder's reference: its node (flag set) or that node's parent, or the node without one.
u32 holder_reference(u32 holder, u32 flag) {
    const u32 n = ref<SceneHolder>(holder).node;
    if (flag || !n) return n;
    const u32 p = parent_of(n);
    return p ? p : n;
}

u32 find_below_holder(u32 holder, u32 name, u32 sp) {
    return scenegraph::find_named(gaddr(vt_FindNamedNode), name, ref<SceneHolder>(holder).node, 1, sp);
}

void debug_walk(u32 node, u32 highlighted, u32 reference, u32 axes, u32 axes_parameter, u32 names, u32 depth,
                u32 sp) {
    if (!node || depth > 256) return;
    Relative here(node, reference, sp);
    float position[4], rows[16];
    put_point(gaddr(position), here.t.m);
    put_rigid(gaddr(rows), here.t.m);
    if (node != reference) {
        const u32 parent = parent_of(node);
        float from[4] = {0, 0, 0, POINT_W};
        if (parent) {
            Relative up(parent, reference, sp);
            put_point(gaddr(from), up.t.m);
        }
        f_000471b4(gaddr(from), gaddr(position), COLOUR_SEGMENT, 0, sp);
    }
    if (node == highlighted) f_000471bc(gaddr(position), COLOUR_MARKER, 0, 0, sp);
    if (axes) f_000471c4(gaddr(rows), axes_parameter, 0, 0, sp);
    const WString& name = ref<WString>(node + offsetof(Object3D, name));
    if (names && name.begin != name.end) f_000471cc(gaddr(position), gaddr(&name), 0, 0, sp);
    if (scenegraph::is_class(node, CLASS_GROUP, sp))
        for (u32 i = 0; i < scenegraph::child_count(node); i++)
            debug_walk(scenegraph::child_at(node, i), highlighted, reference, axes, axes_parameter, names,
                       depth + 1, sp);
    if (scenegraph::is_class(node, CLASS_SKINNED_MESH, sp))
        debug_walk(ref<SkinnedMesh>(node).skeleton, highlighted, reference, axes, axes_parameter, names,
                   depth + 1, sp);
}

}  // namespace

// (out position, node, reference)
GUEST_FN(f_00058f3c) {
    Relative rel(r1, r2, sp);
    put_point(r0, rel.t.m);
    return ret(r0);
}

// (out rigid transform, node, reference)
GUEST_FN(f_0005c330) {
    Relative rel(r1, r2, sp);
    put_rigid(r0, rel.t.m);
    return ret(r0);
}

// (out position, holder, node, flag)
GUEST_FN(f_0005af7c) { return f_00058f3c(r0, r2, holder_reference(r1, r3), 0, sp); }

// (out rigid transform, holder, node, flag)
GUEST_FN(f_0005c244) { return f_0005c330(r0, r2, holder_reference(r1, r3), 0, sp); }

// (out position, holder, name, flag): unchanged when no node bears the name
GUEST_FN(f_0005c494) {
    const u32 found = find_below_holder(r1, r2, sp);
    if (found) f_00058f3c(r0, found, holder_reference(r1, r3), 0, sp);
    return ret(r0);
}

// (out rigid transform, holder, name, flag)
GUEST_FN(f_0005c400) {
    const u32 found = find_below_holder(r1, r2, sp);
    if (found) f_0005c330(r0, found, holder_reference(r1, r3), 0, sp);
    return ret(r0);
}

// (out rigid transform, holder, name): the found node's cached composite
GUEST_FN(f_0005c6d0) {
    const u32 found = find_below_holder(r1, r2, sp);
    if (found) put_rigid(r0, cached(found));
    return ret(r0);
}

// (out rigid transform, node) and (out position, node) from the cached composite
GUEST_FN(f_0005c1bc) {
    put_rigid(r0, cached(r1));
    return ret(r0);
}
GUEST_FN(f_00058254) {
    put_point(r0, cached(r1));
    return ret(r0);
}

// (target, node, reference): the target's own transform becomes the node-to-reference one
GUEST_FN(f_0005901c) {
    Relative rel(r1, r2, sp);
    f_0036c4e4(r0, gaddr(&rel.t), 0, 0, sp);
    f_0036bc00(r0, fbits(0.0f), fbits(0.0f), fbits(0.0f), sp);
    f_0036c128(r0, fbits(0.0f), fbits(0.0f), fbits(1.0f), StackArgs(sp, {fbits(0.0f)}).sp);
    f_0036bb94(r0, fbits(1.0f), fbits(1.0f), fbits(1.0f), sp);
    return ret(r0);
}

// (a, b) -> 1 when b is a or one of its ancestors
GUEST_FN(f_000582dc) {
    for (u32 n = r0; n; n = parent_of(n))
        if (n == r1) return ret(1);
    return ret(0);
}

// debug walk (node, highlighted node, reference; stack: axes flag, axes parameter, names flag)
GUEST_FN(f_0005c7bc) {
    debug_walk(r0, r1, r2, r3 & 0xFF, stack_arg(sp, 0), stack_arg(sp, 1) & 0xFF, 0, sp);
    return ret(r0);
}
