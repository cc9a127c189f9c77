// Playback of a node's change-batch queue (the front batch advances and, at its duration,
// finishes and leaves, or goes back to the end when the queue loops; the next one restarts), and
// the transform node: the group node with a translation, scale and rotation applied around the
// drawing of its children, which screen states use as their root.
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uinode;

namespace {

UiBatchList& list_at(u32 a) { return ref<UiBatchList>(a); }
UiBatchLink& link_at(u32 a) { return ref<UiBatchLink>(a); }

void unlink(u32 link) {
    auto& l = link_at(link);
    link_at(l.prev).next = l.next;
    link_at(l.next).prev = l.prev;
}

// Appends a link holding a counted copy of the batch at the end of the list.
void append(u32 list, const SharedPtr& batch, u32 sp) {
    const u32 link = lo32(f_0027e7c4(sizeof(UiBatchLink), 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (!link) return;
    auto& l = link_at(link);
    l.batch.ptr = {0, 0};
    shared_copy(l.batch.ptr, batch);
    l.next = list;
    l.prev = list_at(list).last;
    link_at(list_at(list).last).next = link;
    list_at(list).last = link;
}

// Draws the children through the node's visit with a plain drawer callback.
void draw_children(u32 node, u32 drawer, u32 a, u32 sp) {
    CallbackHolder h{gaddr(vt_UiDrawerA) | 1, {drawer, 0, 0}};
    vcall(node, UiNodeSlot::VisitChildren, gaddr(&h), a, 0, sp);
    callback_destroy(h, sp);
}

}  // namespace

GUEST_TABLE(vt_UiTransformNode, f_0037fa18, f_0037fad4, f_0028a710, f_00334800, f_0033493c, f_00334a04,
            f_003340d8, f_00333380, f_0037faf0, f_00334440, f_00334a90, f_003330ec, f_00334248, f_0037fc64,
            f_0037f990);
GUEST_TABLE(vt_UiDrawerA, f_0037f998, f_0037f9b8);
GUEST_TABLE(vt_UiDrawerB, f_0037f9d8, f_0037f9f8);

// Playback (list, dt): the front batch advances by dt; one that reaches its duration finishes.
GUEST_FN(f_0037f804) {
    const u32 list = r0;
    float dt = asf(r1);
    auto& l = list_at(list);
    if (l.stopped || l.first == list || !(dt > 0.0f)) return ret(r0);
    while (dt > 0.0f && l.first != list) {
        const u32 link = l.first;
        SharedPtr batch;
        shared_copy(batch, link_at(link).batch.ptr);
        auto& b = ref<UiChangeBatch>(batch.obj);
        const float s = b.elapsed + dt;
        if (!(s >= b.duration)) {
            f_003346f8(batch.obj, fbits(s), 0, 0, sp);
            shared_release(batch, sp);
            break;
        }
        f_003347bc(batch.obj, 0, 0, 0, sp);
        unlink(link);
        shared_release(link_at(link).batch.ptr, sp);
        uielem::global_free(link, sp);
        if (l.loop) append(list, batch, sp);
        shared_release(batch, sp);
        if (l.first == list) break;
        f_0033462c(link_at(l.first).batch.ptr.obj, 0, 0, 0, sp);
        dt = dt - s;
    }
    return ret(r0);
}

// Transform node constructor (node).
GUEST_FN(f_0037fbfc) {
    f_003348f4(r0, 0, 0, 0, sp);
    auto& t = ref<UiTransformNode>(r0);
    t.group.node.vtable = gaddr(vt_UiTransformNode);
    t.group.children = {0, 0, 0, 0};
    t.translateX = t.translateY = kTransformZero;
    t.scaleX = t.scaleY = kTransformOne;
    t.rotation = kTransformZero;
    return ret(r0);
}

// Destructor (node): the children, then the node base with its batch list; and the deleting form.
GUEST_FN(f_0037fa18) {
    auto& g = group(r0);
    g.node.vtable = gaddr(vt_UiTransformNode);
    for (u32 a = g.children.begin; a != g.children.end; a += sizeof(SharedSlot))
        shared_release(ref<SharedSlot>(a).ptr, sp);
    uielem::global_free(g.children.begin, sp);
    g.children = {0, 0, 0, 0};
    return f_00334b84(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0037fad4) {
    f_0037fa18(r0, 0, 0, 0, sp);
    uielem::global_free(r0, sp);
    return ret(r0);
}

// Draw with the transform (node, drawer, a): translation, scale and (when not exactly zero)
// rotation around the children's drawing; nothing while the node is disabled.
GUEST_FN(f_0037faf0) {
    const auto& t = ref<UiTransformNode>(r0);
    if (!t.group.node.enabled) return ret(r0);
    f_00354d28(r1, 0, 0, 0, sp);
    f_00354530(r1, fbits(t.translateX), fbits(t.translateY), fbits(0.0f), sp);
    f_003545a0(r1, fbits(t.scaleX), fbits(t.scaleY), fbits(1.0f), sp);
    if (t.rotation != 0.0f) f_00354610(r1, fbits(t.rotation), 0, 0, sp);
    draw_children(r0, r1, r2, sp);
    f_00353c04(r1, 0, 0, 0, sp);
    return ret(r0);
}

// Draw without a transform (node, drawer, a).
GUEST_FN(f_0037fc64) {
    if (!ref<UiNode>(r0).enabled) return ret(r0);
    draw_children(r0, r1, r2, sp);
    return ret(r0);
}

GUEST_FN(f_0037f990) { return ret(1); }

// Plain drawer callbacks: managers copy the one stored word; invokers (storage, child slot, a)
// call the child's slot 8 or 9 with the word and a.
GUEST_FN(f_0037f998) {
    if ((r2 == 0 || r2 == 1) && r1) ref<u32>(r1) = ref<u32>(r0);
    return ret(0);
}
GUEST_FN(f_0037f9d8) { return f_0037f998(r0, r1, r2, r3, sp); }
GUEST_FN(f_0037f9b8) {
    if (const u32 child = ref<SharedSlot>(r1).ptr.obj)
        vcall(child, UiNodeSlot::PassDownA, ref<u32>(r0), r2, 0, sp);
    return ret(0);
}
GUEST_FN(f_0037f9f8) {
    if (const u32 child = ref<SharedSlot>(r1).ptr.obj)
        vcall(child, UiNodeSlot::PassDownB, ref<u32>(r0), r2, 0, sp);
    return ret(0);
}
