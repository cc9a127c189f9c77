// The upgrade node: a toggle button bound to one node element of the tree, with five looks, a
// blink and a spin tween and the names of its linked nodes. Its constructor, the bought and the
// normal looks, the test over its links, the fade and colour setters, and its per-frame looks
// and link colours.
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/station_blocks.h"
#include "game/ui_widgets/stations/station_page_widgets.h"
#include "game/ui_widgets/stations/upgrade_tree_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace ut = upgrade_tree;

GUEST_TABLE(vt_UpgradeNode, f_00093bb4, f_00093d44, f_00099b58, f_000d6a00, f_000911bc, f_000d6b1c,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_00097d48, f_000df940, f_000d6a00, f_000d6a04);

namespace {

constexpr s32 kSpinLength = 3000;
// The spinning look's rotation and its switch (fields of the toolkit's element).
constexpr u32 kElementRotation = 28, kElementRotates = 40;

UpgradeNode& N(u32 n) { return ref<UpgradeNode>(n); }
u32 look_at(u32 n, u32 k) { return n + offsetof(UpgradeNode, looks) + k * sizeof(ElementRef); }

void set_fade(u32 slot, float f, u32 sp) { f_000949e0(0, slot, fbits(f), 0, sp); }
void set_look(u32 n, u32 k, float f, u8 visible, u32 sp) {
    set_fade(look_at(n, k), f, sp);
    if (const u32 e = ref<SharedPtr>(look_at(n, k)).obj) ref<UiElement>(e).visible = visible;
}

}  // namespace

// ---- shared with the node's selection ----

namespace upgrade_nodes {

// The node of that name in the node's tree, or 0 (a name without a node has none).
u32 linked(u32 node, const WString& name, u32 sp) {
    const u32 tree = N(node).tree;
    if (!tree) return 0;
    NodeNameMapPos p{};
    f_00092e80(gaddr(&p), tree + offsetof(UpgradeTree, nodes), gaddr(&name), 0, sp);
    const NodeNameMap& m = ref<UpgradeTree>(tree).nodes;
    if (p.bucket == m.buckets + 4 * m.bucketCount) return 0;
    return ref<NodeNameMapNode>(p.node).value.ptr.obj;
}

bool toggled_on(u32 node, u32 sp) { return lo32(f_000d6a68(node, 0, 0, 0, sp)) & 0xFF; }

bool is_on(u32 node, u32 sp) { return N(node).bought || toggled_on(node, sp) || N(node).selected; }

bool qualifies(u32 node, u32 sp) { return node && !N(node).visiting && is_on(node, sp); }

bool is_root(u32 node, u32 sp) {
    const u32 tree = N(node).tree;
    return tree && (lo32(f_0009304c(tree, node + offsetof(WidgetBase, name), 0, 0, sp)) & 0xFF);
}

}  // namespace upgrade_nodes

namespace un = upgrade_nodes;

// Constructor (node, name, element-reference vector, bound element; stack: tree, links list).
GUEST_FN(f_00095038) {
    const u32 self = r0;
    f_000e7614(self, r1, r2, r3, sp);
    UpgradeNode& n = N(self);
    n.button.base.vtable = gaddr(vt_UpgradeNode);
    n.links = {};
    widgetshared::copy(n.links.ptr, ref<SharedPtr>(stack_arg(sp, 1)));
    for (ElementRef& l : n.looks) screens::make_empty(l, sp);
    const float start = ut::kSpinStart;
    f_00057818(self + offsetof(UpgradeNode, blink), gaddr(&start), 0, 0, sp);
    f_00057818(self + offsetof(UpgradeNode, spin), gaddr(&start), 0, 0, sp);
    n.tree = stack_arg(sp, 0);
    n.visiting = 0;
    n.dependencies = {};
    n.bought = n.selected = n.blinking = 0;
    for (u32 k = 0; k < 5; k++) {
        screens::bind_named(self, n.looks[k], ut::kLookNames[k], sp);
        if (!n.looks[k].ptr.obj) continue;
        if (k == NodeLook::Normal)
            set_look(self, k, 1.0f, 1, sp);
        else if (k != NodeLook::First)
            set_look(self, k, 0.0f, 0, sp);
    }
    const u32 spin = self + offsetof(UpgradeNode, spin);
    const float end = ut::kSpinEnd;
    f_000578e8(spin, 0, 0, 0, sp);
    f_00057d74(spin, 0, gaddr(&start), 0, sp);
    f_00057d74(spin, u32(kSpinLength), gaddr(&end), 0, sp);
    f_00057ff8(spin, 0, 0, 0, sp);
    n.button.toggle = 1;
    return ret(self);
}

// Select (node): the bought look alone.
GUEST_FN(f_00094b68) {
    const u32 self = r0;
    f_000d6a8c(self, ButtonState::On, 0, 0, sp);
    N(self).bought = 1;
    N(self).selected = N(self).blinking = 0;
    set_look(self, NodeLook::Bought, 1.0f, 1, sp);
    for (u32 k : {NodeLook::Blink, NodeLook::On, NodeLook::Normal}) set_look(self, k, 0.0f, 0, sp);
    return ret(self);
}

// Deselect (node): the normal look alone.
GUEST_FN(f_00094cd8) {
    const u32 self = r0;
    f_000d6a8c(self, ButtonState::Idle, 0, 0, sp);
    N(self).bought = N(self).selected = N(self).blinking = 0;
    for (u32 k : {NodeLook::Bought, NodeLook::Blink, NodeLook::On}) set_look(self, k, 0.0f, 0, sp);
    set_look(self, NodeLook::Normal, ut::kNormalFade, 1, sp);
    return ret(self);
}

// Whether some linked node qualifies (node).
GUEST_FN(f_00093edc) {
    const StringVector& d = N(r0).dependencies;
    for (u32 at = d.begin; at < d.end; at += sizeof(WString))
        if (un::qualifies(un::linked(r0, ref<WString>(at), sp), sp)) return ret(1);
    return ret(0);
}

// Fade of a visual element (unused, element reference, float bits).
GUEST_FN(f_000949e0) {
    SharedPtr visual = screens::cast_element(ref<SharedPtr>(r1), UiType::Visual, sp);
    if (visual.obj) ref<UiVisualElement>(visual.obj).opacity = asf(r2);
    screens::release_element(visual, sp);
    return ret(r0);
}

// Colour of a visual element (unused, element reference, colour).
GUEST_FN(f_00094850) {
    SharedPtr visual = screens::cast_element(ref<SharedPtr>(r1), UiType::Visual, sp);
    if (visual.obj) f_00315660(visual.obj, r2, 0, 0, sp);
    screens::release_element(visual, sp);
    return ret(r0);
}

namespace {

// The link element between the node and a linked node, in either name order (empty if none).
SharedPtr link_between(u32 node, u32 other, u32 sp) {
    const u32 list = N(node).links.ptr.obj;
    SharedPtr found{};
    auto find = [&](u32 first, const char16_t* sep, u32 second) {
        WString half{}, whole{};
        f_0005ca3c(gaddr(&half), first + offsetof(WidgetBase, name), gaddr(sep), 0, sp);
        f_0005ca3c(gaddr(&whole), gaddr(&half), ref<WString>(second + offsetof(WidgetBase, name)).begin, 0,
                   sp);
        f_0031b704(gaddr(&found), list, gaddr(&whole), 0, sp);
        f_00048dc4(gaddr(&whole), 0, 0, 0, sp);
        f_00048dc4(gaddr(&half), 0, 0, 0, sp);
    };
    if (!list) return screens::empty_element(sp);
    find(node, ut::kLinkSeparator, other);
    if (!found.obj) {
        screens::release_element(found, sp);
        find(other, ut::kReverseLinkSeparator, node);
    }
    return found;
}

void tick(u32 self, s32 dt, u32 sp) {
    UpgradeNode& n = N(self);
    const u32 spin = self + offsetof(UpgradeNode, spin);
    f_00057ed0(spin, gaddr(&dt), 0, 0, sp);
    const float v = asf(lo32(f_00057928(spin + KEY_TWEEN_VALUE, 0, 0, 0, sp)));
    if (const u32 e = n.looks[NodeLook::On].ptr.obj) {
        ref<float>(e + kElementRotation) = float(double(v) * ut::kSpinScale / ut::kSpinDivisor);
        ref<u8>(e + kElementRotates) = 1;
    }
    if (lo32(f_00057e6c(spin, 0, 0, 0, sp)) & 0xFF) {
        f_00057f88(spin, 0, 0, 0, sp);
        f_00057ff8(spin, 0, 0, 0, sp);
    }
    if (n.blinking) {
        const u32 blink = self + offsetof(UpgradeNode, blink);
        f_00057ed0(blink, gaddr(&dt), 0, 0, sp);
        set_look(self, NodeLook::Bought, 0.0f, 0, sp);
        set_look(self, NodeLook::Blink, asf(lo32(f_00057928(blink + KEY_TWEEN_VALUE, 0, 0, 0, sp))), 1, sp);
        set_look(self, NodeLook::On, 0.0f, 0, sp);
        set_look(self, NodeLook::Normal, 0.0f, 0, sp);
        if (lo32(f_00057e6c(blink, 0, 0, 0, sp)) & 0xFF) n.blinking = 0;
        return;
    }
    const bool on = un::is_on(self, sp);
    if (!n.visiting && on) {
        set_look(self, NodeLook::Bought, n.bought ? 1.0f : 0.0f, n.bought ? 1 : 0, sp);
        const bool lit = !n.bought && (un::toggled_on(self, sp) || n.selected);
        set_look(self, NodeLook::On, lit ? 1.0f : 0.0f, lit ? 1 : 0, sp);
        set_look(self, NodeLook::Blink, 0.0f, 0, sp);
        set_look(self, NodeLook::Normal, 0.0f, 0, sp);
    } else {
        for (u32 k : {NodeLook::Bought, NodeLook::Blink, NodeLook::On, NodeLook::Normal})
            set_look(self, k, 0.0f, 0, sp);
        if (un::is_root(self, sp) || (lo32(f_00093edc(self, 0, 0, 0, sp)) & 0xFF))
            set_look(self, NodeLook::Normal, 1.0f, 1, sp);
    }
    const StringVector& d = n.dependencies;
    for (u32 at = d.begin; at < d.end; at += sizeof(WString)) {
        const u32 other = un::linked(self, ref<WString>(at), sp);
        if (!other) continue;
        SharedPtr link = link_between(self, other, sp);
        const bool lit = !n.visiting && on && un::is_on(other, sp);
        f_00094850(0, gaddr(&link), lit ? ut::kLinkOn : ut::kLinkOff, 0, sp);
        screens::release_element(link, sp);
    }
}

}  // namespace

// HandleEvent (node, event): a tick animates the looks and colours the links; every event then
// goes to the button.
GUEST_FN(f_00099b58) {
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    if (e.kind == UiEventKind::Tick) tick(r0, e.x, sp);
    return ret(lo32(f_000d9be0(r0, r1, r2, r3, sp)) & 0xFF);
}
