// Node editing: detaching a node from its group, moving it to another group, replacing a scene
// holder's model, giving a holder a fresh animation player, and flattening a hierarchy so that
// all its nodes hang directly below its root.
#include "game/camera/animation_layout.h"
#include "game/camera/scenegraph/search_predicates.h"

namespace {

constexpr float FLAT_ORIENTATION_W = 1.0f;  // the identity quaternion (0, 0, 0, 1)
constexpr u32 ANIMATION_PLAYER_SIZE = 196;

u32 group_parent(u32 node, u32 sp) {
    const u32 parent = node ? ref<Node>(node).parent : 0;
    return parent && scenegraph::is_class(parent, CLASS_GROUP, sp) ? parent : 0;
}

struct NodeVector {
    u32 begin, end, cap;
};

}  // namespace

// detach (node): from its parent group
GUEST_FN(f_000590c4) {
    if (const u32 parent = group_parent(r0, sp)) f_00362528(parent, r0, 0, 0, sp);
    return ret(r0);
}

// move (node, new parent group): to the end of the new parent's children
GUEST_FN(f_00059d78) {
    if (!r0) return ret(r0);
    scene::add_ref(r0, sp);
    if (const u32 parent = group_parent(r0, sp)) f_00362528(parent, r0, 0, 0, sp);
    f_0036280c(r1, r0, 0, 0, sp);
    scene::release(r0, sp);
    return ret(r0);
}

// set model (holder, model node): the only child of the holder's node, bound to its player
GUEST_FN(f_00059948) {
    SceneHolder& h = ref<SceneHolder>(r0);
    const u32 model = r1;
    if (h.node) {
        while (scenegraph::child_count(h.node)) {
            const u32 child = scenegraph::child_at(h.node, 0);
            if (!child) break;
            f_00362528(h.node, child, 0, 0, sp);
        }
        if (model) f_0036280c(h.node, model, 0, 0, sp);
    }
    if (h.player.ptr.obj) {
        u32 root = model;
        scene::add_ref(root, sp);
        f_00053284(h.player.ptr.obj, gaddr(&root), gaddr(&h.definition.ptr), 0, sp);
        scene::release(root, sp);
    }
    return ret(r0);
}

// new player (holder, definition handle, model node)
GUEST_FN(f_0005aaac) {
    SceneHolder& h = ref<SceneHolder>(r0);
    cu::shared_assign(h.definition.ptr, ref<SharedPtr>(r1), sp);
    const u32 player = cu::alloc_object(ANIMATION_PLAYER_SIZE, sp);
    if (!player) return ret(r0);
    f_0005236c(player, 0, 0, 0, sp);
    SharedPtr fresh = cu::shared_plain(player, sp);
    if (!fresh.ctrl) {
        vcall(player, 1, 0, 0, 0, sp);
        return ret(r0);
    }
    SharedPtr old = h.player.ptr;
    h.player.ptr = fresh;
    shared_release(old, sp);
    u32 root = r2;
    f_00053284(player, gaddr(&root), gaddr(&h.definition.ptr), 0, sp);
    return ret(r0);
}

// flatten (pointer to a counted root group): every node of the hierarchy a direct child of the
// root, in pre-order, with neutral transforms
GUEST_FN(f_0005ba70) {
    const u32 root = ref<u32>(r0);
    if (!root) return ret(r0);
    NodeVector nodes{0, 0, 0};
    f_000589d4(gaddr(&nodes), root, 0, 0, sp);
    const u32 n = (nodes.end - nodes.begin) / 4;
    auto at = [&](u32 i) { return ref<u32>(nodes.begin + 4 * i); };
    if (n > 1) {
        for (u32 i = 1; i < n; i++)
            if (const u32 parent = group_parent(at(i), sp)) f_00362528(parent, at(i), 0, 0, sp);
        for (u32 i = 1; i < n; i++) f_0036280c(root, at(i), 0, 0, sp);
    }
    for (u32 i = 0; i < n; i++) {
        const u32 node = at(i);
        if (!node) continue;
        f_0036c4e4(node, 0, 0, 0, sp);
        f_0036bc00(node, fbits(0.0f), fbits(0.0f), fbits(0.0f), sp);
        f_0036bb24(node, fbits(0.0f), fbits(0.0f), fbits(0.0f),
                   StackArgs(sp, {fbits(FLAT_ORIENTATION_W)}).sp);
    }
    for (u32 i = 0; i < n; i++) scene::release(at(i), sp);
    if (nodes.begin) cu::global_delete(nodes.begin, sp);
    return ret(r0);
}
