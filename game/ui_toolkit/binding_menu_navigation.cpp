// The binding menu: one page per folder of the bindings' "/"-separated paths, one item per binding
// and per sub-folder; the registry opens an item at a path and closes everything at or under a
// path; the user moves between pages through folder items and back, and a binding item lets its
// binding answer with an overlay. Also the menu's construction and destruction.
#include <functional>

#include "game/core/kernel_types.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace {

const char16_t kSeparator[] = u"/";
const char16_t kRootPath[] = u"";
// The second button name: a click notification with it closes the menu.
const char16_t kCloseButtonName[] = u"close";
const char16_t kMenuName[] = u"BindingMenu";
const char16_t kTitleBarName[] = u"title";
const char16_t kChannelName[] = u"BindingMenu";
constexpr u32 ITEM_SIZE = sizeof(BindingMenuItem);
constexpr u32 PAGE_SIZE = sizeof(MenuPage);
constexpr u32 TITLE_BAR_SIZE = 104;
constexpr u32 TEXT_BUTTON_SIZE = sizeof(UiTextButton);
constexpr u32 SCROLL_PANEL_SIZE = sizeof(UiScrollPanel);
constexpr float MAP_MAX_LOAD = 1.0f, MAP_GROWTH = 2.0f;

u32 g_menu_empty_buckets[2] = {0, 0xFFFFFFFFu};

BindingMenu& menu(u32 a) { return ref<BindingMenu>(a); }
u32 pages(u32 m) { return m + offsetof(BindingMenu, pages); }
u32 items(u32 m) { return m + offsetof(BindingMenu, items); }

u32 length(const WString& s) { return wstring_length(s); }
u16 unit(const WString& s, u32 i) { return ref<u16>(s.begin + 2 * i); }

// p starts with q.
bool starts_with(const WString& p, const WString& q, u32 sp) {
    return s32(lo32(f_0030f144(gaddr(&p), q.begin, length(q), 0, sp))) == 0;
}
// p is q or lies under q.
bool at_or_under(const WString& p, const WString& q, u32 sp) {
    return starts_with(p, q, sp) && (length(p) == length(q) || unit(p, length(q)) == u'/');
}

struct Text {
    WString s{};
    u32 sp;
    explicit Text(const char16_t* t, u32 sp_) : sp(sp_) { wstring_from(s, t, sp); }
    Text(const WString& from, u32 first, u32 last, u32 sp_) : sp(sp_) {
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
        f_0003dbb0(gaddr(&s), from.begin + 2 * first, from.begin + 2 * last, 0, sp);
    }
    ~Text() { wstring_free(s, sp); }
    Text(const Text&) = delete;
    u32 addr() { return gaddr(&s); }
};

struct Shared {
    SharedPtr p{0, 0};
    u32 sp;
    explicit Shared(u32 sp_) : sp(sp_) {}
    ~Shared() { shared_release(p, sp); }
    Shared(const Shared&) = delete;
    u32 addr() { return gaddr(&p); }
};

// slot := a copy of value (the old contents released).
void assign(SharedPtr& slot, const SharedPtr& value, u32 sp) {
    SharedPtr copy{0, 0};
    shared_copy(copy, value);
    std::swap(copy, slot);
    shared_release(copy, sp);
}

// Measures every widget below the node from the leaves up: a panel's measure only sums what its
// children measured last, so without this the rows of a new page would keep a size of 0.
void measure_below(u32 node, u32 sp) {
    const auto& c = ref<UiWidget>(node).children;
    for (u32 a = c.begin; a != c.end; a += sizeof(SharedSlot)) {
        SharedPtr child{0, 0};
        f_00345518(gaddr(&child), a, 0, 0, sp);
        if (child.obj) {
            measure_below(child.obj, sp);
            vcall(child.obj, UiWidgetSlot::Measure, 0, 0, 0, sp);
        }
        shared_release(child, sp);
    }
}

// The menu laid out again, its widgets measured first.
void refresh(u32 m, u32 sp) {
    measure_below(m, sp);
    f_003477dc(m, 0, 0, 0, sp);
}

// A new object of `size` bytes built by `construct`, owned by a fresh control block.
void make_node(SharedPtr& out, u32 size, const std::function<u32(u32)>& construct, u32 sp) {
    u32 obj = default_allocate(size, sp);
    if (obj) obj = construct(obj);
    if (obj) shared_make_owning(out, obj, gaddr(vt_MenuNodeBlock), sp);
}

// The first node of a map whose key passes the test, walking buckets in order; with `drop`, every
// such node leaves the map (after `each` saw it).
template <class Test, class Each>
void walk(u32 map, Test test, Each each, bool drop, u32 sp) {
    auto& m = ref<PathMap>(map);
    for (u32 b = 0; b < m.bucket_count; b++) {
        u32 link = m.buckets + 4 * b;
        while (const u32 n = ref<u32>(link)) {
            auto& node = ref<PathMapNode>(n);
            if (!test(node.key)) {
                link = n + offsetof(PathMapNode, next);
                continue;
            }
            if (!each(node)) return;
            if (!drop) {
                link = n + offsetof(PathMapNode, next);
                continue;
            }
            ref<u32>(link) = node.next;
            shared_release(node.value.ptr, sp);
            wstring_free(node.key, sp);
            f_0027e660(n, 0, 0, 0, sp);
            m.count--;
        }
    }
}

void init_map(PathMap& m) { m = {0, gaddr(g_menu_empty_buckets), 1, 0, {MAP_MAX_LOAD, MAP_GROWTH, 0}, 0}; }

}  // namespace

GUEST_TABLE(vt_BindingMenu, f_00310638, f_00310710, f_00312488, f_0030eaac, f_0034fe70, f_00288408,
            f_003340d8, f_00333380, f_00333144, f_00334440, f_00334a90, f_003330ec, f_00334248, f_00345af8,
            f_00347788, f_00345ad8);

// ---- paths and pages ----

// Split a path (menu, path, parent page SharedPtr, leaf WString): the page of everything before
// the last separator (the root page when there is none) and the rest.
GUEST_FN(f_00311e9c) {
    const auto& path = ref<WString>(r1);
    const u32 n = length(path);
    s32 e = -1;
    for (u32 i = n; i-- > 0;)
        if (unit(path, i) == u16(kSeparator[0])) {
            e = s32(i);
            break;
        }
    Shared parent(sp);
    if (e >= 0) {
        Text parent_path(path, 0, u32(e), sp);
        f_003119e0(parent.addr(), r0, parent_path.addr(), 0, sp);
        Text leaf(path, u32(e) + 1, n, sp);
        wstring_assign(ref<WString>(r3), leaf.s, sp);
    } else {
        Text root(kRootPath, sp);
        f_003119e0(parent.addr(), r0, root.addr(), 0, sp);
        wstring_assign(ref<WString>(r3), path, sp);
    }
    assign(ref<SharedPtr>(r2), parent.p, sp);
    return ret(0);
}

// Get or create the page of a folder path (result SharedPtr, menu, path): a new page gets a
// folder item in its parent page.
GUEST_FN(f_003119e0) {
    const u32 m = r1;
    auto& result = ref<SharedPtr>(r0);
    u32 found[2];
    f_0030fe2c(gaddr(found), pages(m), r2, 0, sp);
    if (found[0] != 0xFFFFFFFFu) {
        shared_copy(result, ref<PathMapNode>(found[0]).value.ptr);
        return ret(r0);
    }
    Shared parent(sp);
    WString leaf{};
    wstring_from(leaf, kRootPath, sp);
    f_00311e9c(m, r2, parent.addr(), gaddr(&leaf), sp);

    Shared folder(sp);
    const u32 path = r2, label = gaddr(&leaf);
    make_node(
        folder.p, ITEM_SIZE, [&](u32 o) { return lo32(f_0031309c(o, path, label, 0, sp)); }, sp);
    if (folder.p.obj) {
        if (parent.p.obj && (lo32(f_0030f8bc(path, 0, 0, 0, sp)) & 0xFF))
            f_00333ff0(parent.p.obj, folder.addr(), 0, 0, sp);
        if (const u32 slot = lo32(f_00311874(items(m), path, 0, 0, sp)))
            assign(ref<SharedPtr>(slot), folder.p, sp);
    }
    wstring_free(leaf, sp);

    Shared page(sp);
    SharedPtr strategy{0, 0};
    f_00347178(gaddr(&strategy), 0, 0, 0, sp);
    make_node(
        page.p, PAGE_SIZE, [&](u32 o) { return lo32(f_00313e1c(o, gaddr(&strategy), 0, 0, sp)); }, sp);
    shared_release(strategy, sp);
    if (page.p.obj) {
        wstring_assign(ref<UiWidget>(page.p.obj).name, ref<WString>(path), sp);
        if (const u32 slot = lo32(f_00310d20(pages(m), path, 0, 0, sp)))
            assign(ref<SharedPtr>(slot), page.p, sp);
    }
    refresh(m, sp);
    if (page.p.obj)
        shared_copy(result, page.p);
    else
        shared_make_empty(result, sp);
    return ret(r0);
}

// Open an item for a binding (result SharedPtr, menu, path, binding SharedPtr): whatever was at
// the path goes first.
GUEST_FN(f_00312a48) {
    const u32 m = r1, path = r2, binding = r3;
    auto& result = ref<SharedPtr>(r0);
    f_00312670(m, path, 0, 0, sp);
    Shared parent(sp);
    WString leaf{};
    wstring_from(leaf, kRootPath, sp);
    f_00311e9c(m, path, parent.addr(), gaddr(&leaf), sp);
    Shared made(sp);
    make_node(
        made.p, ITEM_SIZE, [&](u32 o) { return lo32(f_00313014(o, path, gaddr(&leaf), binding, sp)); }, sp);
    wstring_free(leaf, sp);
    if (made.p.obj) {
        if (parent.p.obj) f_00333ff0(parent.p.obj, made.addr(), 0, 0, sp);
        if (const u32 slot = lo32(f_00311874(items(m), path, 0, 0, sp)))
            assign(ref<SharedPtr>(slot), made.p, sp);
        refresh(m, sp);
        shared_copy(result, made.p);
    } else {
        shared_make_empty(result, sp);
    }
    return ret(r0);
}

// Close a path (menu, path): its items leave their pages, its pages are dropped, and a current
// page under it gives way to its nearest remaining ancestor page.
GUEST_FN(f_00312670) {
    const u32 m = r0;
    const auto& q = ref<WString>(r1);
    if (length(q) == 0) return ret(0);
    walk(
        items(m), [&](const WString& key) { return at_or_under(key, q, sp); },
        [&](PathMapNode& node) {
            const u32 it = node.value.ptr.obj;
            const u32 parent = it ? ref<UiNode>(it).parent : 0;
            if (parent && (lo32(vcall(parent, UiNodeSlot::CastQuery, parent, 0, 0, sp)) & 0xFF))
                f_00333764(parent, gaddr(&node.value.ptr), 0, 0, sp);
            return true;
        },
        true, sp);
    walk(
        pages(m), [&](const WString& key) { return at_or_under(key, q, sp); },
        [](PathMapNode&) { return true; }, true, sp);
    // A current page under q goes to its nearest ancestor page that is still there (going back
    // by the usual split would make the dropped pages and their folder items again).
    while (const u32 current = menu(m).current_page.ptr.obj) {
        const WString& name = ref<UiWidget>(current).name;
        if (!starts_with(name, q, sp)) break;
        u32 end = length(name), found[2] = {0xFFFFFFFFu, 0};
        while (found[0] == 0xFFFFFFFFu) {
            while (end > 0 && unit(name, end - 1) != u16(kSeparator[0])) end--;
            if (end > 0) end--;  // the separator itself
            Text ancestor(name, 0, end, sp);
            f_0030fe2c(gaddr(found), pages(m), ancestor.addr(), 0, sp);
            if (end == 0) break;
        }
        if (found[0] == 0xFFFFFFFFu) break;
        const u32 slot = found[0] + offsetof(PathMapNode, value);
        if (ref<SharedPtr>(slot).obj == current) break;  // the page stays: stop
        f_0031072c(m, slot, 0, 0, sp);
    }
    return ret(0);
}

// Back (menu): the parent page; at the root page, the back callback.
GUEST_FN(f_003122e0) {
    const u32 m = r0;
    const u32 current = menu(m).current_page.ptr.obj;
    if (!current) return ret(0);
    const WString& name = ref<UiWidget>(current).name;
    if (length(name) == 0) return f_0030eab4(m, 0, 0, 0, sp);
    WString copy{};
    wstring_copy(copy, name, sp);
    Shared parent(sp);
    WString leaf{};
    wstring_from(leaf, kRootPath, sp);
    f_00311e9c(m, gaddr(&copy), parent.addr(), gaddr(&leaf), sp);
    if (parent.p.obj) f_0031072c(m, parent.addr(), 0, 0, sp);
    wstring_free(leaf, sp);
    wstring_free(copy, sp);
    return ret(0);
}

// Show the page of a path, when there is one and it is not shown (menu, path).
GUEST_FN(f_003108fc) {
    u32 found[2];
    f_0030fe2c(gaddr(found), pages(r0), r1, 0, sp);
    if (found[0] == 0xFFFFFFFFu) return ret(0);
    const u32 slot = found[0] + offsetof(PathMapNode, value);
    if (ref<SharedPtr>(slot).obj && ref<SharedPtr>(slot).obj != menu(r0).current_page.ptr.obj)
        f_0031072c(r0, slot, 0, 0, sp);
    return ret(0);
}

// Show a page (menu, page SharedPtr): no overlay, the scroll position kept for the old page and
// restored for the new one, the title set to the page's name.
GUEST_FN(f_0031072c) {
    const u32 m = r0;
    SharedPtr page{0, 0};
    shared_copy(page, ref<SharedPtr>(r1));
    {
        Shared none(sp);
        shared_make_empty(none.p, sp);
        f_0030f314(m, none.addr(), 0, 0, sp);
    }
    auto& mn = menu(m);
    const u32 scroll = mn.scroll_panel.ptr.obj;
    if (const u32 current = mn.current_page.ptr.obj)
        ref<MenuPage>(current).saved_scroll = scroll ? ref<UiScrollPanel>(scroll).offsetY : 0;
    if (scroll) f_003335ac(scroll, gaddr(&mn.current_page.ptr), gaddr(&page), 0, sp);
    if (page.obj != menu(m).current_page.ptr.obj) assign(menu(m).current_page.ptr, page, sp);
    if (const u32 title = menu(m).title_button.ptr.obj; title && page.obj)
        wstring_assign(ref<UiTextButton>(title).text, ref<UiWidget>(page.obj).name, sp);
    refresh(m, sp);
    if (scroll && page.obj) f_00345c44(scroll, 0, u32(ref<MenuPage>(page.obj).saved_scroll), 0, sp);
    shared_release(page, sp);
    return ret(0);
}

// Set the overlay (menu, element SharedPtr): the menu's last child, replacing the one before.
GUEST_FN(f_0030f314) {
    const u32 m = r0;
    const auto& e = ref<SharedPtr>(r1);
    auto& overlay = menu(m).overlay.ptr;
    if (e.obj && overlay.obj)
        f_003335ac(m, gaddr(&overlay), r1, 0, sp);
    else if (e.obj)
        f_00333ff0(m, r1, 0, 0, sp);
    else if (overlay.obj)
        f_00333764(m, gaddr(&overlay), 0, 0, sp);
    if (menu(m).overlay.ptr.obj != e.obj) assign(menu(m).overlay.ptr, e, sp);
    refresh(m, sp);
    return ret(0);
}

// Handle an event (menu, event, a): sizes; an item's activation (never consumed, so that it
// reaches the menu's owners); the title's click notification.
GUEST_FN(f_00312488) {
    const u32 m = r0, event = r1;
    if (lo32(f_00347b1c(m, event, r2, 0, sp)) & 0xFF) return ret(1);
    const u32 kind = ref<u32>(event + 4);
    if (kind == UI_EVENT_ITEM_ACTIVATED) {
        const auto& e = ref<ItemActivatedEvent>(event);
        SharedPtr binding{0, 0};
        shared_copy(binding, e.binding.ptr);
        if (binding.obj) {
            Shared element(sp);
            call_ind(ref<u32>(ref<u32>(binding.obj) + 4 * BindingSlot::MenuElement), element.addr(),
                     binding.obj, gaddr(&g_binding_element_tag), 0, sp);
            f_0030f314(m, element.addr(), 0, 0, sp);
            const u32 title = menu(m).title_button.ptr.obj;
            if (element.p.obj && title) wstring_assign(ref<UiTextButton>(title).text, e.path, sp);
        } else {
            WString path{};
            wstring_copy(path, e.path, sp);
            f_003108fc(m, gaddr(&path), 0, 0, sp);
            wstring_free(path, sp);
        }
        shared_release(binding, sp);
        return ret(0);
    }
    if (kind == UI_EVENT_CLICK) {
        const auto& name = ref<WString>(event + 8);
        if (lo32(f_000474b4(gaddr(&name), gaddr(kTextButtonName), 0, 0, sp)) & 0xFF)
            f_003122e0(m, 0, 0, 0, sp);
        else if (lo32(f_000474b4(gaddr(&name), gaddr(kCloseButtonName), 0, 0, sp)) & 0xFF)
            f_0030eab4(m, 0, 0, 0, sp);
        return ret(1);
    }
    return ret(0);
}

// The folder filter (path): every path while the filter list is empty, else those it begins.
GUEST_FN(f_0030f8bc) {
    const u32 list = lo32(f_0030f740(0, 0, 0, 0, sp));
    if (!list) return ret(1);
    const auto& v = ref<ObjectVector>(list);
    if (v.begin == v.end) return ret(1);
    for (u32 e = v.begin; e < v.end; e += sizeof(WString))
        if (starts_with(ref<WString>(r0), ref<WString>(e), sp)) return ret(1);
    return ret(0);
}

// The first item whose path begins with a text (result SharedPtr, menu, text); empty when none.
GUEST_FN(f_0030ff6c) {
    const auto& t = ref<WString>(r2);
    auto& result = ref<SharedPtr>(r0);
    bool found = false;
    walk(
        items(r1), [&](const WString& key) { return !found && starts_with(key, t, sp); },
        [&](PathMapNode& node) {
            shared_copy(result, node.value.ptr);
            found = true;
            return false;
        },
        false, sp);
    if (!found) shared_make_empty(result, sp);
    return ret(r0);
}

// Install the back callback (menu, holder).
GUEST_FN(f_003100d0) { return f_000c3ca0(r0 + offsetof(BindingMenu, back), r1, 0, 0, sp); }

// ---- construction and destruction ----

// The menu (menu): a title bar holding the title button, and a scroll panel showing the root page.
GUEST_FN(f_00310e8c) {
    const u32 m = r0;
    {
        SharedPtr strategy{0, 0};
        f_003453f8(gaddr(&strategy), 0, 0, 0, sp);
        Text name(kMenuName, sp);
        f_00345bb0(m, gaddr(&strategy), name.addr(), 0, sp);
        shared_release(strategy, sp);
    }
    auto& mn = menu(m);
    mn.panel.widget.node.vtable = gaddr(vt_BindingMenu);
    {
        Text name(kChannelName, sp);
        f_00324424(m + offsetof(BindingMenu, channel), name.addr(), g_log_channels[2], 0,
                   StackArgs(sp, {0}).sp);
    }
    init_map(mn.pages);
    init_map(mn.items);
    for (SharedSlot* s : {&mn.scroll_panel, &mn.current_page, &mn.overlay, &mn.title_bar, &mn.always_empty,
                          &mn.title_button}) {
        shared_make_empty(s->ptr, sp);
        s->unused = 0;
    }
    mn.back.manager = 0;

    SharedPtr strategy{0, 0};
    f_00347178(gaddr(&strategy), 0, 0, 0, sp);
    if (u32 bar = default_allocate(TITLE_BAR_SIZE, sp)) {
        Text name(kTitleBarName, sp);
        bar = lo32(f_00345b54(bar, gaddr(&strategy), name.addr(), 0, sp));
        f_0030ef50(m + offsetof(BindingMenu, title_bar), bar, 0, 0, sp);
        f_00333ff0(m, m + offsetof(BindingMenu, title_bar), 0, 0, sp);
    }
    shared_release(strategy, sp);
    if (u32 button = default_allocate(TEXT_BUTTON_SIZE, sp)) {
        button = lo32(f_0037cd40(button, 0, 0, 0, sp));
        f_0030f948(m + offsetof(BindingMenu, title_button), button, 0, 0, sp);
        if (const u32 bar = menu(m).title_bar.ptr.obj)
            f_00333ff0(bar, m + offsetof(BindingMenu, title_button), 0, 0, sp);
    }
    if (u32 scroll = default_allocate(SCROLL_PANEL_SIZE, sp)) {
        scroll = lo32(f_00346524(scroll, 0, 1, 0, sp));
        f_0030fa20(m + offsetof(BindingMenu, scroll_panel), scroll, 0, 0, sp);
        f_00333ff0(m, m + offsetof(BindingMenu, scroll_panel), 0, 0, sp);
    }
    f_00347178(gaddr(&strategy), 0, 0, 0, sp);
    SharedPtr root{0, 0};
    make_node(
        root, PAGE_SIZE, [&](u32 o) { return lo32(f_00313e1c(o, gaddr(&strategy), 0, 0, sp)); }, sp);
    shared_release(strategy, sp);
    if (root.obj) {
        assign(menu(m).current_page.ptr, root, sp);
        if (const u32 scroll = menu(m).scroll_panel.ptr.obj)
            f_00333ff0(scroll, m + offsetof(BindingMenu, current_page), 0, 0, sp);
        Text key(kRootPath, sp);
        if (const u32 slot = lo32(f_00310d20(pages(m), key.addr(), 0, 0, sp)))
            assign(ref<SharedPtr>(slot), menu(m).current_page.ptr, sp);
    }
    shared_release(root, sp);
    return ret(m);
}

// Destructor (menu): the back callback, the slots, the maps, the channel, then the panel.
GUEST_FN(f_00310638) {
    auto& mn = menu(r0);
    mn.panel.widget.node.vtable = gaddr(vt_BindingMenu);
    callback_destroy(mn.back, sp);
    for (SharedSlot* s :
         {&mn.title_button, &mn.always_empty, &mn.title_bar, &mn.overlay, &mn.current_page, &mn.scroll_panel})
        shared_release(s->ptr, sp);
    f_0030f1a4(items(r0), 0, 0, 0, sp);
    f_0030f25c(pages(r0), 0, 0, 0, sp);
    f_00323c04(r0 + offsetof(BindingMenu, channel), 0, 0, 0, sp);
    menu(r0).panel.widget.node.vtable = gaddr(vt_UiPanelBase);
    shared_release(menu(r0).panel.strategy.ptr, sp);
    return f_00310540(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00310710) {
    f_00310638(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
