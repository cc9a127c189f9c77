// The upgrade tree: one node widget per node element of its layout, kept by element name; it
// passes drawing, rectangles and input on to every node and marks the upgrades the save records.
#include <cstring>

#include "game/camera/utility_support.h"
#include "game/docs/types.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/station_blocks.h"
#include "game/ui_widgets/stations/station_page_widgets.h"
#include "game/ui_widgets/stations/upgrade_tree_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace ut = upgrade_tree;

GUEST_TABLE(vt_UpgradeTree, f_00093470, f_000935dc, f_00092dd0, f_000d6a00, f_000912a8, f_00092d0c,
            f_000d6a04, f_00092c44, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_UpgradeNodeBlock, f_000913f0, f_000915b4, f_00091510);

namespace {

UpgradeTree& T(u32 t) { return ref<UpgradeTree>(t); }

// Calls `use` with every node of the map, in map order (empty slots skipped).
template <typename F>
bool each_node(u32 tree, F use) {
    const NodeNameMap& m = T(tree).nodes;
    for (u32 i = 0; i < m.bucketCount; i++)
        for (u32 n = ref<u32>(m.buckets + 4 * i); n; n = ref<NodeNameMapNode>(n).next)
            if (const u32 node = ref<NodeNameMapNode>(n).value.ptr.obj)
                if (use(node)) return true;
    return false;
}

bool same(const WString& a, const char16_t* literal) { return screens::same_text(a, literal); }

}  // namespace

// Constructor (tree, name, element-reference vector, bound element; stack: station, word).
GUEST_FN(f_00095968) {
    const u32 self = r0;
    f_000e2bcc(self, r1, r2, r3, sp);
    UpgradeTree& t = T(self);
    t.nodes = {0, gaddr(g_node_map_static_buckets), 1, 0, ut::kMapMaxLoad, ut::kMapGrowth, 0, 0};
    t.base.vtable = gaddr(vt_UpgradeTree);
    t.station = stack_arg(sp, 0);
    t.word92 = stack_arg(sp, 1);
    t.roots = {};
    SharedPtr links{};
    {
        SharedPtr box{};
        SharedPtr list{0, 0};
        if (const u32 container = t.base.container.ptr.obj) list = ref<UiContainer>(container).layout.ptr;
        if (list.obj)
            f_0031c07c(gaddr(&box), list.obj, gaddr(ut::kLinksName), 0, sp);
        else
            box = screens::empty_element(sp);
        if (box.obj)
            widgetshared::copy(links, ref<UiContainer>(box.obj).layout.ptr);
        else
            links = screens::empty_element(sp);
        screens::release_element(box, sp);
    }
    const u32 container = t.base.container.ptr.obj;
    const u32 list = container ? ref<UiContainer>(container).layout.ptr.obj : 0;
    if (list) {
        const UiLayout& l = uielem::layout(list);
        for (u32 at = l.begin; at < uielem::layout(list).end; at += sizeof(SharedSlot)) {
            SharedPtr child{};
            widgetshared::copy(child, ref<SharedSlot>(at).ptr);
            const u32 name = lo32(f_00316b7c(child.obj, 0, 0, 0, sp));
            if (child.obj && !same(ref<WString>(name), ut::kLinksName)) {
                const u32 node = screens::allocate_widget(UPGRADE_NODE_SIZE, sp);
                if (node)
                    f_00095038(node, name, self + offsetof(WidgetBase, chain), gaddr(&child),
                               StackArgs(sp, {self, gaddr(&links)}).sp);
                SharedPtr held = widgetshared::make_owning(node, gaddr(vt_UpgradeNodeBlock), sp);
                auto& slot =
                    ref<SharedPtr>(lo32(f_00094768(self + offsetof(UpgradeTree, nodes), name, 0, 0, sp)));
                if (slot.obj != held.obj) {
                    SharedPtr old = slot;
                    widgetshared::copy(slot, held);
                    f_000831f8(gaddr(&old), 0, 0, 0, sp);
                }
                f_000831f8(gaddr(&held), 0, 0, 0, sp);
            }
            screens::release_element(child, sp);
        }
    }
    f_0006995c(gaddr(&links), 0, 0, 0, sp);
    return ret(self);
}

// Draw (tree, a1, a2, a3; stack s0, s1, s2): every node with the same arguments.
GUEST_FN(f_00092c44) {
    const StackArgs out(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2)});
    each_node(r0, [&](u32 node) {
        vcall(node, WidgetSlot::Draw, r1, r2, r3, out.sp);
        return false;
    });
    return ret(r0);
}

// SetRect (tree, x, y, width; stack height): its own rectangle, then every node's.
GUEST_FN(f_00092d0c) {
    f_000d69e8(r0, r1, r2, r3, sp);
    const StackArgs out(sp, {stack_arg(sp, 0)});
    each_node(r0, [&](u32 node) {
        vcall(node, WidgetSlot::SetRect, r1, r2, r3, out.sp);
        return false;
    });
    return ret(r0);
}

// HandleEvent (tree, event): offered to the nodes while the tree's element is shown.
GUEST_FN(f_00092dd0) {
    const u32 container = T(r0).base.container.ptr.obj;
    if (!container || !ref<UiElement>(container).visible) return ret(0);
    const u32 buckets = T(r0).nodes.bucketCount;
    return ret(each_node(r0,
                         [&](u32 node) {
                             return (lo32(vcall(node, WidgetSlot::HandleEvent, r1, buckets, 0, sp)) & 0xFF) !=
                                    0;
                         })
                   ? 1
                   : 0);
}

// Node by name (result, tree, name): a counted copy, or an empty node reference.
GUEST_FN(f_00092f50) {
    NodeNameMapPos p{};
    f_00092e80(gaddr(&p), r1 + offsetof(UpgradeTree, nodes), r2, 0, sp);
    const NodeNameMap& m = T(r1).nodes;
    if (p.bucket != m.buckets + 4 * m.bucketCount)
        widgetshared::copy(ref<SharedPtr>(r0), ref<NodeNameMapNode>(p.node).value.ptr);
    else
        f_00092178(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Root-name test (tree, name).
GUEST_FN(f_0009304c) {
    const StringVector& v = T(r0).roots;
    const WString& name = ref<WString>(r1);
    const u32 bytes = name.end - name.begin;
    for (u32 at = v.begin; at < v.end; at += sizeof(WString)) {
        const WString& s = ref<WString>(at);
        if (s.end - s.begin == bytes && std::memcmp(ptr<void>(s.begin), ptr<void>(name.begin), bytes) == 0)
            return ret(1);
    }
    return ret(0);
}

// Marks the upgrades the save records for the station's kind (tree): every node deselected,
// then the listed ones selected. A saved name without a node is skipped.
GUEST_FN(f_00094e6c) {
    const u32 self = r0;
    each_node(self, [&](u32 node) {
        f_00094cd8(node, 0, 0, 0, sp);
        return false;
    });
    const u32 station = T(self).station;
    if (!station) return ret(self);
    DocValueRef record{0, -1, 0, 0, 0};
    f_00083104(gaddr(&record), station, 0, 0, sp);
    WString none{};
    cu::wstr_literal(none, u"", sp);
    for (u32 i = 0; i < lo32(f_00335950(gaddr(&record), 0, 0, 0, sp)); i++) {
        WString name{};
        f_00094614(gaddr(&name), gaddr(&record), gaddr(&i), gaddr(&none), sp);
        NodeNameMapPos p{};
        f_00092e80(gaddr(&p), self + offsetof(UpgradeTree, nodes), gaddr(&name), 0, sp);
        const NodeNameMap& m = T(self).nodes;
        if (p.bucket != m.buckets + 4 * m.bucketCount)
            if (const u32 node = ref<NodeNameMapNode>(p.node).value.ptr.obj) f_00094b68(node, 0, 0, 0, sp);
        f_00048dc4(gaddr(&name), 0, 0, 0, sp);
    }
    f_00048dc4(gaddr(&none), 0, 0, 0, sp);
    return ret(self);
}
