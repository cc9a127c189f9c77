// Destruction of the upgrade station's page widgets: each class releases its own members from the
// highest offset down, then its base part (the button's, then the widget base's).
#include <initializer_list>

#include "game/ui_widgets/stations/station_page_widgets.h"
#include "game/ui_widgets/stations/upgrade_tree_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "protos.h"

namespace {

using Offsets = std::initializer_list<u32>;

// Text-element references, released with the text elements' release.
void release_texts(u32 w, Offsets offsets, u32 sp) {
    for (u32 o : offsets) f_00068e48(w + o, 0, 0, 0, sp);
}

uint64_t deleting(fn_t complete, u32 w, u32 sp) {
    complete(w, 0, 0, 0, sp);
    f_0027e660(w, 0, 0, 0, sp);
    return ret(w);
}

}  // namespace

// Stat row: the value and the label.
GUEST_FN(f_000930c0) {
    ref<u32>(r0) = gaddr(vt_StatRow);
    release_texts(r0, {offsetof(StatRow, value), offsetof(StatRow, label)}, sp);
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000936d4) { return deleting(f_000930c0, r0, sp); }

// Count label: its text.
GUEST_FN(f_00093174) {
    ref<u32>(r0) = gaddr(vt_CountLabel);
    release_texts(r0, {offsetof(CountLabel, text)}, sp);
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00093790) { return deleting(f_00093174, r0, sp); }

// Classes without members of their own (the kind icon among them): the widget base part.
GUEST_FN(f_000932e4) { return f_000e127c(r0, 0, 0, 0, sp); }
GUEST_FN(f_00093974) { return f_000e127c(r0, 0, 0, 0, sp); }
GUEST_FN(f_00093844) { return deleting(f_000932e4, r0, sp); }
GUEST_FN(f_000938dc) { return deleting(f_00093974, r0, sp); }

// Upgrade node: the link names, the tweens' key buffers, the five looks, the links list; then
// the button part.
GUEST_FN(f_00093bb4) {
    const u32 self = r0;
    UpgradeNode& n = ref<UpgradeNode>(self);
    n.button.base.vtable = gaddr(vt_UpgradeNode);
    f_000927a4(self + offsetof(UpgradeNode, dependencies), 0, 0, 0, sp);
    for (u32 tween : {offsetof(UpgradeNode, spin), offsetof(UpgradeNode, blink)})
        if (const u32 keys = ref<u32>(self + tween + KEY_TWEEN_KEYS)) f_0027e644(keys, 0, 0, 0, sp);
    for (s32 k = 4; k >= 0; k--)
        f_00068d74(self + offsetof(UpgradeNode, looks) + u32(k) * sizeof(ElementRef), 0, 0, 0, sp);
    f_0006995c(self + offsetof(UpgradeNode, links), 0, 0, 0, sp);
    return f_000e12fc(self, 0, 0, 0, sp);
}
GUEST_FN(f_00093d44) { return deleting(f_00093bb4, r0, sp); }

// Upgrade tree: every node of the map (the static bucket array is never freed), then the root
// names; then the widget base part.
GUEST_FN(f_00093470) {
    const u32 self = r0;
    UpgradeTree& t = ref<UpgradeTree>(self);
    t.base.vtable = gaddr(vt_UpgradeTree);
    NodeNameMap& m = t.nodes;
    for (u32 i = 0; i < m.bucketCount; i++) {
        u32 n = ref<u32>(m.buckets + 4 * i);
        while (n) {
            const u32 next = ref<NodeNameMapNode>(n).next;
            f_000831f8(n + offsetof(NodeNameMapNode, value), 0, 0, 0, sp);
            f_00048dc4(n, 0, 0, 0, sp);
            f_0027e644(n, 0, 0, 0, sp);
            n = next;
        }
        ref<u32>(m.buckets + 4 * i) = 0;
    }
    m.size = 0;
    if (m.bucketCount > 1) f_0027e644(m.buckets, 0, 0, 0, sp);
    f_000927a4(self + offsetof(UpgradeTree, roots), 0, 0, 0, sp);
    return f_000e127c(self, 0, 0, 0, sp);
}
GUEST_FN(f_000935dc) {
    f_00093470(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Stat panel: the five rows from the last, then the title.
GUEST_FN(f_000935f8) {
    ref<u32>(r0) = gaddr(vt_StatPanel);
    for (u32 o = 148; o >= 100; o -= sizeof(ElementRef)) f_00091990(r0 + o, 0, 0, 0, sp);
    release_texts(r0, {88}, sp);
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00093a04) { return deleting(f_000935f8, r0, sp); }

// Releases of the pages' shared widgets (address of the pointer): the last holder deletes the
// widget through its deleting destructor.
GUEST_FN(f_00091990) { return widgetshared::release(r0, WidgetSlot::DeletingDestructor, sp), ret(r0); }
GUEST_FN(f_000918bc) { return widgetshared::release(r0, WidgetSlot::DeletingDestructor, sp), ret(r0); }
GUEST_FN(f_00091640) { return widgetshared::release(r0, WidgetSlot::DeletingDestructor, sp), ret(r0); }

// Category page: the panel's references (content, the two bars, the main element).
GUEST_FN(f_00093220) {
    ref<u32>(r0) = gaddr(vt_CategoryPage);
    f_000918bc(r0 + 124, 0, 0, 0, sp);
    f_000917e8(r0 + 112, 0, 0, 0, sp);
    f_000917e8(r0 + 100, 0, 0, 0, sp);
    f_00068d74(r0 + 88, 0, 0, 0, sp);
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00093ae8) { return deleting(f_00093220, r0, sp); }

// Category list: the template element, then every tab slot.
GUEST_FN(f_00093374) {
    ref<u32>(r0) = gaddr(vt_CategoryList);
    f_00068d74(r0 + 116, 0, 0, 0, sp);
    ObjectVector& v = ref<ObjectVector>(r0 + 96);
    for (u32 a = v.begin; a < v.end; a += sizeof(ElementRef)) f_00091640(a, 0, 0, 0, sp);
    if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
    v.begin = v.end = v.cap_end = 0;
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00093454) {
    f_00093374(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Category tab: its two texts and three elements; then the button part.
GUEST_FN(f_00093d60) {
    ref<u32>(r0) = gaddr(vt_CategoryTab);
    release_texts(r0, {244, 232}, sp);
    for (u32 o : {220u, 208u, 196u}) f_00068d74(r0 + o, 0, 0, 0, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00093ec0) {
    f_00093d60(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
