// Binary-tree rectangle packer: places rectangles first fit inside a larger rectangle by
// splitting free leaves; children come from the default Allocator.
#include "game/core/rect_packer.h"

#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_RectPackNode, f_00381384, f_00381420);

namespace {
const char kNodeName[] = "RectPackNode";

u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }

// A child node {x, y, w, h} from the default allocator, or 0.
u32 new_child(s32 x, s32 y, s32 w, s32 h, u32 sp) {
    u32 node = lo32(vcall(default_allocator(sp), ALLOC_ALIGNED, sizeof(RectPackNode), gaddr(kNodeName), 0,
                          StackArgs(sp, {4, 0}).sp));
    if (!node) return 0;
    s32 rect[4] = {x, y, w, h};
    f_00381024(node, gaddr(rect), 0, 0, sp);
    return node;
}

void free_child(u32 node, u32 sp) {
    vcall(node, 0, 0, 0, 0, sp);
    vcall(default_allocator(sp), ALLOC_FREE, node, 0, 0, sp);
}

void free_children(RectPackNode& n, u32 sp) {
    if (n.child1) free_child(n.child1, sp);
    if (n.child2) free_child(n.child2, sp);
}
}  // namespace

// construct from a rectangle (node, pointer to {x, y, width, height})
GUEST_FN(f_00381024) {
    const s32* r = ptr<s32>(r1);
    ref<RectPackNode>(r0) = {gaddr(vt_RectPackNode), 0, 0, r[0], r[1], r[2], r[3], 0};
    return ret(r0);
}

// construct a root (node, width, height)
GUEST_FN(f_003812a4) {
    RectPackNode& n = ref<RectPackNode>(r0);
    n.child1 = n.child2 = 0;
    n.x = n.y = 0;
    n.width = s32(r1);
    n.height = s32(r2);
    n.used = 0;
    return ret(r0);
}

// insert (node, width, height) -> the node holding the rectangle, or 0
GUEST_FN(f_00381064) {
    RectPackNode& n = ref<RectPackNode>(r0);
    s32 w = s32(r1), h = s32(r2);
    if (n.child1) {
        if (u32 got = lo32(f_00381064(n.child1, r1, r2, 0, sp))) return ret(got);
        return f_00381064(n.child2, r1, r2, 0, sp);
    }
    if (n.used || w > n.width || h > n.height) return ret(0);
    if (w == n.width && h == n.height) {
        n.used = 1;
        return ret(r0);
    }
    u32 a, b;
    if (n.width - w > n.height - h) {
        a = new_child(n.x, n.y, w, n.height, sp);
        b = a ? new_child(n.x + w, n.y, n.width - w, n.height, sp) : 0;
    } else {
        a = new_child(n.x, n.y, n.width, h, sp);
        b = a ? new_child(n.x, n.y + h, n.width, n.height - h, sp) : 0;
    }
    if (!b) {  // out of memory: the node stays a free leaf
        if (a) free_child(a, sp);
        return ret(0);
    }
    n.child1 = a;
    n.child2 = b;
    return f_00381064(a, r1, r2, 0, sp);
}

// place (root, width, height, rectangle out) -> 1 with the placed rectangle, or 0
GUEST_FN(f_00381278) {
    u32 node = lo32(f_00381064(r0, r1, r2, 0, sp));
    if (!node) return ret(0);
    RectPackNode& n = ref<RectPackNode>(node);
    s32* out = ptr<s32>(r3);
    out[0] = n.x;
    out[1] = n.y;
    out[2] = n.width;
    out[3] = n.height;
    return ret(1);
}

// reset (node): frees both children; the whole area is free again
GUEST_FN(f_003812e4) {
    RectPackNode& n = ref<RectPackNode>(r0);
    free_children(n, sp);
    n.child1 = n.child2 = 0;
    n.used = 0;
    return ret(r0);
}
GUEST_FN(f_00381380) { return f_003812e4(r0, r1, r2, r3, sp); }

// destructor (node) and deleting destructor
GUEST_FN(f_00381384) {
    RectPackNode& n = ref<RectPackNode>(r0);
    n.vtable = gaddr(vt_RectPackNode);
    free_children(n, sp);
    return ret(r0);
}
GUEST_FN(f_00381420) {
    f_00381384(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
