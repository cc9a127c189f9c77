// The UI node tree: the node base, the group node's children with their change notifications,
// the searches and visits over children (one of them over a snapshot), event dispatch down, with
// the node itself first, and up the parent chain, the per-frame update, and the small callbacks
// through which these operations hand a word or a member call to every child.
#include <cstring>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uinode;

namespace {

constexpr u32 SLOT = sizeof(SharedSlot);

SharedSlot& slot_at(u32 a) { return ref<SharedSlot>(a); }

// Sends a child notification (code, child) to the group node's own slot 2.
void notify(u32 node, u32 code, const SharedPtr& child, u32 sp) {
    UiChildEvent e{gaddr(code == UI_EVENT_CHILD_ADDED ? vt_UiChildAdded : vt_UiChildRemoved), code, {0, 0}};
    shared_copy(e.child, child);
    vcall(node, UiNodeSlot::HandleEvent, gaddr(&e), 0, 0, sp);
    shared_release(e.child, sp);
}

bool byte_of(u64 r) { return (lo32(r) & 0xFF) != 0; }

// The vector of the snapshot visit: room for sixteen slots inside it, more on the heap.
struct InlineSlots {
    u32 begin, end, cap, alloc;
    SharedSlot inline_slots[UI_SNAPSHOT_INLINE];
};
static_assert(offsetof(InlineSlots, inline_slots) == 16);

}  // namespace

GUEST_TABLE(vt_UiNode, f_00334b84, f_00334d1c, f_0028a710, f_00334800, f_0033493c, f_00334a04, f_00334a04,
            f_00334a08, f_00334a04, f_00334a04, f_00334a90, f_00334920, f_00334a04);
GUEST_TABLE(vt_UiGroupNode, f_003332c4, f_003344ec, f_0028a710, f_00334800, f_0033493c, f_00334a04,
            f_003340d8, f_00333380, f_00333144, f_00334440, f_00334a90, f_003330ec, f_00334248);
GUEST_TABLE(vt_UiChildAdded, f_00333274, f_0033354c);
GUEST_TABLE(vt_UiChildRemoved, f_0033329c, f_0033357c);
GUEST_TABLE(vt_UiPassDownA, f_003331f4, f_00333214);
GUEST_TABLE(vt_UiPassDownB, f_00333234, f_00333254);
GUEST_TABLE(vt_UiMemberCall, f_00334994, f_003349d0);

namespace uinode {

CallbackHolder member_call(u32 slot, u32 argument) {
    return {gaddr(vt_UiMemberCall), {4 * slot, 1, argument}};
}

}  // namespace uinode

// UiNode constructor (node).
GUEST_FN(f_003348f4) {
    auto& n = ref<UiNode>(r0);
    n.vtable = gaddr(vt_UiNode);
    n.parent = 0;
    n.changeBatches = 0;
    n.enabled = 1;
    return ret(r0);
}

// UiNode destructor (node): the change-batch list with every batch pointer; and the deleting form.
GUEST_FN(f_00334b84) {
    auto& n = ref<UiNode>(r0);
    n.vtable = gaddr(vt_UiNode);
    if (const u32 list = n.changeBatches) {
        for (u32 link = ref<UiBatchList>(list).first; link != list;) {
            const u32 next = ref<UiBatchLink>(link).next;
            shared_release(ref<UiBatchLink>(link).batch.ptr, sp);
            uielem::global_free(link, sp);
            link = next;
        }
        uielem::global_free(list, sp);
        n.changeBatches = 0;
    }
    return ret(r0);
}
GUEST_FN(f_00334d1c) {
    f_00334b84(r0, 0, 0, 0, sp);
    uielem::global_free(r0, sp);
    return ret(r0);
}

// Group node destructor (node): every child released, the storage freed, then the node base; and
// the deleting form.
GUEST_FN(f_003332c4) {
    auto& g = group(r0);
    g.node.vtable = gaddr(vt_UiGroupNode);
    for (u32 a = g.children.begin; a != g.children.end; a += SLOT) shared_release(slot_at(a).ptr, sp);
    uielem::global_free(g.children.begin, sp);
    g.children.begin = g.children.end = g.children.cap_end = 0;
    return f_00334b84(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003344ec) {
    f_003332c4(r0, 0, 0, 0, sp);
    uielem::global_free(r0, sp);
    return ret(r0);
}

// Destructors of the two child-notification records (the child pointer released).
GUEST_FN(f_00333274) {
    ref<UiChildEvent>(r0).vtable = gaddr(vt_UiChildAdded);
    shared_release(ref<UiChildEvent>(r0).child, sp);
    return ret(r0);
}
GUEST_FN(f_0033329c) {
    ref<UiChildEvent>(r0).vtable = gaddr(vt_UiChildRemoved);
    shared_release(ref<UiChildEvent>(r0).child, sp);
    return ret(r0);
}
GUEST_FN(f_0033354c) {
    f_00333274(r0, 0, 0, 0, sp);
    uielem::global_free(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0033357c) {
    f_0033329c(r0, 0, 0, 0, sp);
    uielem::global_free(r0, sp);
    return ret(r0);
}

// Add child (group node, child pointer): appended, parented, announced (15).
GUEST_FN(f_00333ff0) {
    auto& g = group(r0);
    const SharedPtr child = ref<SharedPtr>(r1);
    f_00333c8c(gaddr(&g.children), g.children.end, r1, 0, sp);
    if (child.obj) ref<UiNode>(child.obj).parent = r0;
    notify(r0, UI_EVENT_CHILD_ADDED, child, sp);
    return ret(r0);
}

// Remove child (group node, child pointer): every slot of the child goes, the others keep their
// order; the child loses its parent only when it was a child here; announced (16).
GUEST_FN(f_00333764) {
    auto& g = group(r0);
    SharedPtr child;
    shared_copy(child, ref<SharedPtr>(r1));  // the caller's pointer may be one of the slots
    u32 out = g.children.begin;
    bool removed = false;
    for (u32 a = g.children.begin; a != g.children.end; a += SLOT) {
        if (slot_at(a).ptr.obj == child.obj) {
            removed = true;
            continue;
        }
        if (out != a) uielem::assign_shared(slot_at(out).ptr, slot_at(a).ptr, sp);
        out += SLOT;
    }
    for (u32 a = out; a != g.children.end; a += SLOT) shared_release(slot_at(a).ptr, sp);
    g.children.end = out;
    if (removed && child.obj) ref<UiNode>(child.obj).parent = 0;
    notify(r0, UI_EVENT_CHILD_REMOVED, child, sp);
    shared_release(child, sp);
    return ret(r0);
}

// Replace child (group node, old child, new child): every slot of the old child takes the new
// one; when one did, the old child loses its parent and the new one gets it. Then 16 for the old
// child and 15 for the new one.
GUEST_FN(f_003335ac) {
    auto& g = group(r0);
    SharedPtr old_child, new_child;
    shared_copy(old_child, ref<SharedPtr>(r1));
    shared_copy(new_child, ref<SharedPtr>(r2));
    bool replaced = false;
    for (u32 a = g.children.begin; a != g.children.end; a += SLOT)
        if (slot_at(a).ptr.obj == old_child.obj) {
            replaced = true;
            uielem::assign_shared(slot_at(a).ptr, new_child, sp);
        }
    if (replaced) {
        if (old_child.obj) ref<UiNode>(old_child.obj).parent = 0;
        if (new_child.obj) ref<UiNode>(new_child.obj).parent = r0;
    }
    notify(r0, UI_EVENT_CHILD_REMOVED, old_child, sp);
    notify(r0, UI_EVENT_CHILD_ADDED, new_child, sp);
    shared_release(old_child, sp);
    shared_release(new_child, sp);
    return ret(r0);
}

// Find the first descendant (result, group node, predicate): depth first, pre-order.
GUEST_FN(f_00333380) {
    const auto& g = group(r1);
    const auto& predicate = ref<CallbackHolder>(r2);
    for (u32 a = g.children.begin; a < group(r1).children.end; a += SLOT) {
        const SharedPtr& child = slot_at(a).ptr;
        if (byte_of(callback_invoke(predicate, a, 0, 0, sp))) {
            shared_copy(ref<SharedPtr>(r0), child);
            return ret(r0);
        }
        if (!child.obj) continue;
        SharedPtr found{0, 0};
        call_ind(uielem::slot_of(child.obj, UiNodeSlot::FindDescendant), gaddr(&found), child.obj, r2, 0, sp);
        if (found.obj) {
            ref<SharedPtr>(r0) = found;
            return ret(r0);
        }
        shared_release(found, sp);
    }
    ref<SharedPtr>(r0) = uielem::empty_shared(sp);
    return ret(r0);
}

// Apply a callback to every child (node, callback), over the live vector.
GUEST_FN(f_003340d8) {
    CallbackHolder copy;
    callback_copy(copy, ref<CallbackHolder>(r1), sp);
    for (u32 a = group(r0).children.begin; a < group(r0).children.end; a += SLOT)
        callback_invoke(copy, a, 0, 0, sp);
    callback_destroy(copy, sp);
    return ret(r0);
}

// The same over a snapshot of the children (node, callback, word: passed to the callback), so that
// children added or removed by the callback do not change the visit.
GUEST_FN(f_00334248) {
    InlineSlots copies{};
    copies.begin = copies.end = gaddr(copies.inline_slots);
    copies.cap = copies.begin + sizeof copies.inline_slots;
    f_0033393c(gaddr(&copies), group(r0).children.begin, group(r0).children.end, 0, sp);
    const auto& callback = ref<CallbackHolder>(r1);
    if (callback.manager)
        for (u32 a = copies.begin; a != copies.end; a += SLOT) callback_invoke(callback, a, r2, 0, sp);
    for (u32 a = copies.begin; a != copies.end; a += SLOT) shared_release(slot_at(a).ptr, sp);
    if (copies.begin != gaddr(copies.inline_slots)) uielem::global_free(copies.begin, sp);
    return ret(r0);
}

// Dispatch down (node, event, extra): each child's dispatch until one handles the event.
GUEST_FN(f_003330ec) {
    for (u32 a = group(r0).children.begin; a < group(r0).children.end; a += SLOT) {
        const u32 child = slot_at(a).ptr.obj;
        if (child && byte_of(vcall(child, UiNodeSlot::Dispatch, r1, r2, 0, sp))) return ret(1);
    }
    return ret(0);
}

// Dispatch with the node first (node, event, extra): nothing while disabled.
GUEST_FN(f_003345b0) {
    if (!ref<UiNode>(r0).enabled) return ret(0);
    if (byte_of(vcall(r0, UiNodeSlot::HandleEvent, r1, r2, 0, sp))) return ret(1);
    return f_003330ec(r0, r1, r2, 0, sp);
}

// Handle (node, event, extra): the node's own handler as a byte.
GUEST_FN(f_00334920) { return ret(byte_of(vcall(r0, UiNodeSlot::HandleEvent, r1, r2, 0, sp)) ? 1 : 0); }

// Bubble up (node, event, extra): the node, then each parent, until one handles the event.
GUEST_FN(f_00334940) {
    for (u32 n = r0; n; n = ref<UiNode>(n).parent)
        if (byte_of(vcall(n, UiNodeSlot::HandleEvent, r1, r2, 0, sp))) return ret(1);
    return ret(0);
}

// Visits (node, word for the children's slot 8 or 9, word for the visit): through the node's
// visit slot, when the node is enabled.
GUEST_FN(f_00333144) {
    if (!ref<UiNode>(r0).enabled) return ret(r0);
    CallbackHolder h{gaddr(vt_UiPassDownA), {r1, 0, 0}};
    vcall(r0, UiNodeSlot::VisitChildren, gaddr(&h), r2, 0, sp);
    callback_destroy(h, sp);
    return ret(r0);
}
GUEST_FN(f_00334440) {
    if (!ref<UiNode>(r0).enabled) return ret(r0);
    CallbackHolder h{gaddr(vt_UiPassDownB), {r1, 0, 0}};
    vcall(r0, UiNodeSlot::VisitChildren, gaddr(&h), r2, 0, sp);
    callback_destroy(h, sp);
    return ret(r0);
}

// Update (node, pointer to the integer time step): the node's batches, then every child's update.
GUEST_FN(f_00334a90) {
    const s32 step = ref<s32>(r1);
    if (const u32 list = ref<UiNode>(r0).changeBatches)
        f_0037f804(list, fbits(float(step) * kNodeTimeScale), 0, 0, sp);
    CallbackHolder h = member_call(UiNodeSlot::Update, u32(step));
    vcall(r0, UiNodeSlot::ApplyToChildren, gaddr(&h), 0, 0, sp);
    callback_destroy(h, sp);
    return ret(r0);
}

// Insert one child slot (vector, position, address of the pointer), with growth.
GUEST_FN(f_00333c8c) {
    uielem::insert_shared_slot(r0, r1, ref<SharedPtr>(r2), sp);
    return ret(r0);
}

// Assign a range of slots (vector with its inline buffer at +16, first, last): counted copies.
GUEST_FN(f_0033393c) {
    auto& v = ref<InlineSlots>(r0);
    const u32 n = (r2 - r1) / SLOT;
    const u32 held = (v.end - v.begin) / SLOT;
    if (n > (v.cap - v.begin) / SLOT) {
        const u32 fresh = lo32(f_0027e7c4(n * SLOT, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
        if (!fresh) return ret(r0);
        for (u32 i = 0; i < n; i++) {
            slot_at(fresh + i * SLOT) = {{0, 0}, 0};
            shared_copy(slot_at(fresh + i * SLOT).ptr, slot_at(r1 + i * SLOT).ptr);
        }
        for (u32 a = v.begin; a != v.end; a += SLOT) shared_release(slot_at(a).ptr, sp);
        if (v.begin != r0 + offsetof(InlineSlots, inline_slots)) uielem::global_free(v.begin, sp);
        v.begin = fresh;
        v.end = v.cap = fresh + n * SLOT;
        return ret(r0);
    }
    for (u32 i = 0; i < n; i++) {
        const u32 d = v.begin + i * SLOT;
        if (i < held) {
            uielem::assign_shared(slot_at(d).ptr, slot_at(r1 + i * SLOT).ptr, sp);
        } else {
            slot_at(d) = {{0, 0}, 0};
            shared_copy(slot_at(d).ptr, slot_at(r1 + i * SLOT).ptr);
        }
    }
    for (u32 i = n; i < held; i++) shared_release(slot_at(v.begin + i * SLOT).ptr, sp);
    v.end = v.begin + n * SLOT;
    return ret(r0);
}

// An empty pointer (result): no object, a fresh 16-byte control block.
GUEST_FN(f_00334a08) {
    ref<SharedPtr>(r0) = uielem::empty_shared(sp);
    return ret(r0);
}

// One-word callbacks: managers (storage, destination, operation) copy the word for clone and
// move; invokers (storage, child slot, a) call the child's slot 8 or 9 with the word and a.
GUEST_FN(f_003331f4) {
    if ((r2 == 0 || r2 == 1) && r1) ref<u32>(r1) = ref<u32>(r0);
    return ret(0);
}
GUEST_FN(f_00333234) { return f_003331f4(r0, r1, r2, r3, sp); }
GUEST_FN(f_00333214) {
    const u32 child = ref<SharedSlot>(r1).ptr.obj;
    if (child) vcall(child, UiNodeSlot::PassDownA, ref<u32>(r0), r2, 0, sp);
    return ret(0);
}
GUEST_FN(f_00333254) {
    const u32 child = ref<SharedSlot>(r1).ptr.obj;
    if (child) vcall(child, UiNodeSlot::PassDownB, ref<u32>(r0), r2, 0, sp);
    return ret(0);
}

// Bound member callback: the manager copies the three words; the invoker (storage, child slot)
// calls the member function of the child with the address of the stored argument.
GUEST_FN(f_00334994) {
    if ((r2 == 0 || r2 == 1) && r1) std::memcpy(ptr<void>(r1), ptr<void>(r0), 12);
    return ret(0);
}
GUEST_FN(f_003349d0) {
    const u32 child = ref<SharedSlot>(r1).ptr.obj;
    if (!child) return ret(0);
    const u32 function = ref<u32>(r0), adjustment = ref<u32>(r0 + 4);
    const u32 object = child + (s32(adjustment) >> 1);
    const u32 target = (adjustment & 1) ? ref<u32>(ref<u32>(object) + function) : function;
    return call_ind(target, object, r0 + 8, 0, 0, sp);
}

// The first word of an object.
GUEST_FN(f_003331ec) { return ret(ref<u32>(r0)); }
GUEST_FN(f_0033498c) { return ret(ref<u32>(r0)); }

// Empty operations of the node classes.
GUEST_FN(f_00334800) { return ret(r0, r1); }
GUEST_FN(f_0033493c) { return ret(r0, r1); }
GUEST_FN(f_00334a04) { return ret(r0, r1); }
GUEST_FN(f_00334f64) { return ret(r0, r1); }
GUEST_FN(f_00334fe4) { return ret(r0, r1); }
