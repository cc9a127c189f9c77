// The builders of the page and panel animators: the page classes that bind their named elements
// to a page transition, the list pages that rebuild their staggered list from a list widget, the
// HUD's staggered lists, a named slide list, the content, panel, sliding-panel and two-panel
// animators, and the sequence of page type 7.
#include <cstring>

#include "game/ui_controllers/animator_layout.h"
#include "game/ui_controllers/page_names.h"
#include "game/ui_controllers/screen_parts.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;
using namespace animdata;
using namespace pagenames;

namespace {

using Binder = uint64_t (*)(u32, u32, u32, u32, u32);

// A binder called with a temporary string of a name.
void bind(Binder binder, u32 a, const char16_t* name, u32 sp) {
    WString w{};
    wstring_from(w, name, sp);
    binder(a, gaddr(&w), 0, 0, sp);
    wstring_free(w, sp);
}
u32 stagger(u32 page) { return ref<PageAnimator>(page).stagger.ptr.obj; }
void S(u32 page, const char16_t* n, u32 sp) {
    if (const u32 s = stagger(page)) bind(f_001e57d0, s, n, sp);
}
void H(u32 page, const char16_t* n, u32 sp) {
    if (const u32 s = stagger(page)) bind(f_001e599c, s, n, sp);
}
void P(u32 page, const char16_t* n, u32 sp) { bind(f_001e5244, page, n, sp); }

// The page transition's constructor with a counted copy of the root, then the class table.
void page_base(u32 a, u32 root, u32 duration, u32 table, u32 sp) {
    SharedPtr copy;
    shared_copy(copy, ref<SharedPtr>(root));
    f_001e7a30(a, gaddr(&copy), duration, 0, sp);
    shared_release(copy, sp);
    ref<ScreenStateMachine>(a).vtable = table;
}
// S for the first `s` names, H for the next, P for the rest.
void bind_page(u32 a, const char16_t* const* names, u32 count, u32 s, u32 sp) {
    for (u32 i = 0; i < count; i++) {
        if (i < s)
            S(a, names[i], sp);
        else if (i == s)
            H(a, names[i], sp);
        else
            P(a, names[i], sp);
    }
}
template <size_t N>
void bind_page(u32 a, const char16_t* const (&names)[N], u32 s, u32 sp) {
    bind_page(a, names, N, s, sp);
}

// The named container under a list, or an empty pointer (also when there is no list).
SharedPtr container_in(u32 list, const char16_t* name, u32 sp) {
    SharedPtr c{0, 0};
    if (list)
        f_0031c07c(gaddr(&c), list, gaddr(name), 0, sp);
    else
        c = empty_shared(sp);
    return c;
}
u32 children_of(const SharedPtr& c) { return c.obj ? ref<UiContainer>(c.obj).layout.ptr.obj : 0; }
// A named element kept only when it is of `type`, else an empty pointer.
SharedPtr typed_in(u32 list, const char16_t* name, u32 type, u32 sp) {
    SharedPtr e{0, 0};
    if (list) f_0031b550(gaddr(&e), list, gaddr(name), 0, sp);
    if (e.obj && is_a(e.obj, type, sp)) return e;
    shared_release(e, sp);
    return empty_shared(sp);
}
void take(SharedSlot& member, SharedPtr found, u32 sp) {
    assign_shared(member.ptr, found, sp);
    shared_release(found, sp);
}

// The base members of an animator with a copy of the root; `size` bytes zeroed first.
void animator_base(u32 a, u32 size, u32 root, u32 duration, u32 table, u32 sp) {
    std::memset(ptr<void>(a), 0, size);
    auto& m = ref<ScreenStateMachine>(a);
    m.vtable = gaddr(vt_ScreenStateMachine);
    shared_copy(m.root.ptr, ref<SharedPtr>(root));
    m.duration = s32(duration);
    m.vtable = table;
    (void)sp;
}
void empty_members(SharedSlot* first, u32 count, u32 sp) {
    for (u32 i = 0; i < count; i++) first[i].ptr = empty_shared(sp);
}

// A new animator of `size` bytes built by `construct` and owned by its pointer.
SharedPtr owned(u32 size, fn_t construct, u32 root, s32 duration, u32 sp) {
    const u32 a = allocate(size, sp);
    if (!a) screens::out_of_memory("page animator");
    construct(a, root, u32(duration), 0, sp);
    SharedPtr held = screens::owned_shared(a, sp);
    if (!held.ctrl) screens::out_of_memory("page animator");
    return held;
}

void panel_members(u32 a, u32 sp) {
    auto& p = ref<PanelAnimator>(a);
    empty_members(&p.panel, 3, sp);
    const u32 root = p.base.root.ptr.obj;
    take(p.panel, container_in(root, kPanelBox, sp), sp);
    SharedPtr glow = typed_in(root, kPanelGlow, UiType::Text, sp);
    take(p.glow, glow, sp);
    if (!p.glow.ptr.obj) take(p.glow, typed_in(root, kPanelGlowAlt, UiType::Text, sp), sp);
    take(p.extra, container_in(root, kPanelExtra, sp), sp);
}

// A list page: the page base, the list widget kept, H, P, P.
void list_page(u32 a, u32 root, u32 duration, u32 list, u32 table, u32 sp) {
    page_base(a, root, duration, table, sp);
    shared_copy(ref<ListPageAnimator>(a).list.ptr, ref<SharedPtr>(list));
    bind_page(a, kListPage, 0, sp);
}

// A HUD list: the second staggered-list constructor, the class table, its names.
template <size_t N>
void hud_list(u32 a, u32 root, u32 duration, u32 table, const char16_t* const (&names)[N], u32 sp) {
    f_001e93a4(a, root, duration, 0, sp);
    ref<ScreenStateMachine>(a).vtable = table;
    for (const char16_t* n : names) bind(f_001e57d0, a, n, sp);
}

// Release of the staggered-list layout's members and the base; the deleting form frees it.
u64 stagger_destroy(u32 a, bool free_it, u32 sp) {
    auto& s = ref<StaggerListAnimator>(a);
    shared_release(s.header.ptr, sp);
    for (u32 x = s.entries.begin; x != s.entries.end; x += sizeof(SharedSlot))
        shared_release(ref<SharedSlot>(x).ptr, sp);
    global_free(s.entries.begin, sp);
    s.entries = {};
    s.base.vtable = gaddr(vt_ScreenStateMachine);
    shared_release(s.base.root.ptr, sp);
    if (free_it) global_free(a, sp);
    return ret(a);
}

}  // namespace

// Page classes: destructors, Enter, Update, IsFinished; list pages add their rebuild.
GUEST_TABLE(vt_PageType20, f_001e2fdc, f_001e353c, f_001e6cb4, f_001e3a00, f_001e2a54);
GUEST_TABLE(vt_PageType10, f_001e3004, f_001e356c, f_001e6cb4, f_001e3a00, f_001e2a54);
GUEST_TABLE(vt_PageType24, f_001e30bc, f_001e359c, f_001e6cb4, f_001e3a00, f_001e2a54);
GUEST_TABLE(vt_PageType25, f_001e30e4, f_001e35cc, f_001e6cb4, f_001e3a00, f_001e2a54);
GUEST_TABLE(vt_PageType8, f_001e310c, f_001e35fc, f_001e6cb4, f_001e3a00, f_001e2a54);
GUEST_TABLE(vt_PageType21, f_001e3164, f_001e362c, f_001e6cb4, f_001e3a00, f_001e2a54);
GUEST_TABLE(vt_PageType26, f_001e318c, f_001e365c, f_001e6cb4, f_001e3a00, f_001e2a54);
GUEST_TABLE(vt_PageType27, f_001e31b4, f_001e368c, f_001e6cb4, f_001e3a00, f_001e2a54);
GUEST_TABLE(vt_PageType30, f_001e31dc, f_001e36bc, f_001e6cb4, f_001e3a00, f_001e2a54);
GUEST_TABLE(vt_WidgetListPage, f_001e302c, f_001e5398, f_001e6cb4, f_001e3a00, f_001e2a54, f_001eb6ac);
GUEST_TABLE(vt_WidgetListPage2, f_001e305c, f_001e4dd4, f_001e6cb4, f_001e3a00, f_001e2a54, f_001eb6ac);
GUEST_TABLE(vt_WidgetListPage3, f_001e308c, f_001e5360, f_001e6cb4, f_001e3a00, f_001e2a54, f_001eb6ac);
GUEST_TABLE(vt_MenuListPage23, f_001e4da4, f_001e5328, f_001e6cb4, f_001e3a00, f_001e2a54, f_001ec144);
GUEST_TABLE(vt_MenuListPage22, f_001e3134, f_001e52f0, f_001e6cb4, f_001e3a00, f_001e2a54, f_001ec144);
GUEST_TABLE(vt_MenuListPage32, f_001e302c, f_001e5398, f_001e6cb4, f_001e3a00, f_001e2a54, f_001ec144);
// HUD staggered lists.
GUEST_TABLE(vt_HudList9, f_001eb17c, f_001eb1f4, f_001e5a8c, f_001e6c50, f_001e2a54, f_001e2a50, f_001e2ae0);
GUEST_TABLE(vt_HudList4, f_001eb474, f_001eb274, f_001e5a8c, f_001e6c50, f_001e2a54, f_001e2a50, f_001e2ae0);
GUEST_TABLE(vt_HudList3, f_001eb4ec, f_001eb2f4, f_001e5a8c, f_001e6c50, f_001e2a54, f_001e2a50, f_001e2ae0);
GUEST_TABLE(vt_HudListBase, f_001eb564, f_001eb374, f_001e5a8c, f_001e6c50, f_001e2a54, f_001e2a50,
            f_001e2ae0);
GUEST_TABLE(vt_HudListPlain, f_001eb564, f_001eb3f4, f_001e5a8c, f_001e6c50, f_001e2a54, f_001e2a50,
            f_001e2ae0);
// The two-panel animator's table with its own deleting destructor.
GUEST_TABLE(vt_DualPanelAnimatorBuilt, f_001eb11c, f_001eb11c, f_001e4b98, f_001e473c, f_001e2a54);

// ---- page classes (page, root, duration) ----

GUEST_FN(f_001e7f08) {
    page_base(r0, r1, r2, gaddr(vt_PageType20), sp);
    SharedPtr c[12];
    c[0] = container_in(ref<ScreenStateMachine>(r0).root.ptr.obj, kType20Chain[0], sp);
    c[1] = container_in(children_of(c[0]), kType20Chain[1], sp);
    for (int i = 2; i < 12; i++) c[i] = container_in(children_of(c[1]), kType20Chain[i], sp);
    for (int i = 2; i < 12; i++) {
        const bool optional = i == 4 || i == 5 || i == 9;  // C5, C6 and C10 only when found
        if (!optional || c[i].obj) f_001e5864(r0, gaddr(&c[i]), 0, 0, sp);
    }
    S(r0, kType20Named[0], sp);
    S(r0, kType20Named[1], sp);
    H(r0, kType20Named[2], sp);
    for (int i = 3; i < 6; i++) P(r0, kType20Named[i], sp);
    for (int i = 11; i >= 0; i--) shared_release(c[i], sp);
    return ret(r0);
}
GUEST_FN(f_001e89cc) {
    page_base(r0, r1, r2, gaddr(vt_PageType10), sp);
    S(r0, kType10[0], sp);
    S(r0, kType10[1], sp);
    SharedPtr extra = container_in(ref<ScreenStateMachine>(r0).root.ptr.obj, kType10[2], sp);
    if (extra.obj) f_001e5864(r0, gaddr(&extra), 0, 0, sp);
    shared_release(extra, sp);
    H(r0, kType10[3], sp);
    P(r0, kType10[4], sp);
    P(r0, kType10[5], sp);
    return ret(r0);
}
GUEST_FN(f_001e8c48) {
    page_base(r0, r1, r2, gaddr(vt_PageType24), sp);
    bind_page(r0, kType24, 6, sp);
    return ret(r0);
}
GUEST_FN(f_001e8efc) {
    page_base(r0, r1, r2, gaddr(vt_PageType25), sp);
    bind_page(r0, kType25, 6, sp);
    return ret(r0);
}
GUEST_FN(f_001e9170) {
    page_base(r0, r1, r2, gaddr(vt_PageType8), sp);
    bind_page(r0, kType8, 3, sp);
    return ret(r0);
}
GUEST_FN(f_001eb87c) {
    page_base(r0, r1, r2, gaddr(vt_PageType21), sp);
    bind_page(r0, kType21, 3, sp);
    return ret(r0);
}
GUEST_FN(f_001eba58) {
    page_base(r0, r1, r2, gaddr(vt_PageType26), sp);
    bind_page(r0, kType26, 1, sp);
    return ret(r0);
}
GUEST_FN(f_001ebde0) {
    page_base(r0, r1, r2, gaddr(vt_PageType27), sp);
    bind_page(r0, kType27, 1, sp);
    return ret(r0);
}
GUEST_FN(f_001ecd5c) {
    page_base(r0, r1, r2, gaddr(vt_PageType30), sp);
    bind_page(r0, kType30, 3, sp);
    return ret(r0);
}

// ---- list pages (page, root, duration, list widget) ----

GUEST_FN(f_001ec3a4) {
    list_page(r0, r1, r2, r3, gaddr(vt_WidgetListPage), sp);
    return ret(r0);
}
GUEST_FN(f_001ec574) {
    SharedPtr list;
    shared_copy(list, ref<SharedPtr>(r3));
    f_001ec3a4(r0, r1, r2, gaddr(&list), sp);
    shared_release(list, sp);
    ref<ScreenStateMachine>(r0).vtable = gaddr(vt_WidgetListPage2);
    return ret(r0);
}
GUEST_FN(f_001ec61c) {
    list_page(r0, r1, r2, r3, gaddr(vt_MenuListPage23), sp);
    return ret(r0);
}
GUEST_FN(f_001ec7ec) {
    list_page(r0, r1, r2, r3, gaddr(vt_WidgetListPage3), sp);
    return ret(r0);
}
GUEST_FN(f_001ec9bc) {
    list_page(r0, r1, r2, r3, gaddr(vt_MenuListPage22), sp);
    return ret(r0);
}
GUEST_FN(f_001ecb8c) {
    list_page(r0, r1, r2, r3, gaddr(vt_MenuListPage32), sp);
    return ret(r0);
}

// List rebuilds (page): the title, the list's items (a widget list, a menu list with two more
// names), then the page's Enter.
GUEST_FN(f_001eb6ac) {
    empty_stagger_list(r0, sp);
    S(r0, kListTitle, sp);
    add_list_items(r0, f_000e0adc, f_000e0c00, sp);
    f_001e6cb4(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_001ec144) {
    empty_stagger_list(r0, sp);
    S(r0, kListTitle, sp);
    add_list_items(r0, f_000e3304, f_000e3464, sp);
    for (const char16_t* n : kListTail) S(r0, n, sp);
    f_001e6cb4(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- HUD staggered lists (list, root, duration) ----

// The second staggered-list constructor: as the first, with the HUD's header start value.
GUEST_FN(f_001e93a4) {
    f_001e7904(r0, r1, r2, 0, sp);
    ref<StaggerListAnimator>(r0).headerOpacity = kHudHeaderInitial;
    return ret(r0);
}
GUEST_FN(f_001e94d0) {
    hud_list(r0, r1, r2, gaddr(vt_HudList9), kHudList9, sp);
    return ret(r0);
}
GUEST_FN(f_001ebc1c) {
    hud_list(r0, r1, r2, gaddr(vt_HudList4), kHudList4, sp);
    return ret(r0);
}
GUEST_FN(f_001ebfa4) {
    hud_list(r0, r1, r2, gaddr(vt_HudList3), kHudList3, sp);
    return ret(r0);
}
GUEST_FN(f_001eb17c) { return stagger_destroy(r0, false, sp); }
GUEST_FN(f_001eb474) { return stagger_destroy(r0, false, sp); }
GUEST_FN(f_001eb4ec) { return stagger_destroy(r0, false, sp); }
GUEST_FN(f_001eb564) { return stagger_destroy(r0, false, sp); }
GUEST_FN(f_001eb1f4) { return stagger_destroy(r0, true, sp); }
GUEST_FN(f_001eb274) { return stagger_destroy(r0, true, sp); }
GUEST_FN(f_001eb2f4) { return stagger_destroy(r0, true, sp); }
GUEST_FN(f_001eb374) { return stagger_destroy(r0, true, sp); }
GUEST_FN(f_001eb3f4) { return stagger_destroy(r0, true, sp); }

// ---- other builders (animator, root, duration) ----

// A slide list of one named row.
GUEST_FN(f_001eb5dc) {
    f_001e54ac(r0, r1, r2, 0, sp);
    ref<ScreenStateMachine>(r0).vtable = gaddr(vt_ShowingListAnimator);
    bind(f_001e5198, r0, kSlideRow, sp);
    return ret(r0);
}
// Content slide: its panel is one named container.
GUEST_FN(f_001e9784) {
    animator_base(r0, sizeof(ContentSlideAnimator), r1, r2, gaddr(vt_ContentSlideAnimator), sp);
    auto& c = ref<ContentSlideAnimator>(r0);
    c.panel.ptr = empty_shared(sp);
    take(c.panel, container_in(c.base.root.ptr.obj, kContentPanel, sp), sp);
    return ret(r0);
}
// Page type 7: the content slide, then the staggered list.
GUEST_FN(f_001e9934) {
    animator_base(r0, sizeof(SequenceAnimator), r1, r2, gaddr(vt_SequenceAnimator), sp);
    auto& s = ref<SequenceAnimator>(r0);
    empty_members(&s.a, 2, sp);
    const s32 d = s32(r2);
    SharedPtr a =
        owned(sizeof(ContentSlideAnimator), f_001e9784, r1, arm_f2iz(float(d) * kType7PanelPart), sp);
    take(s.a, a, sp);
    SharedPtr b = owned(sizeof(StaggerListAnimator), f_001e7904, r1, arm_f2iz(float(d) * kType7ListPart), sp);
    take(s.b, b, sp);
    const u32 list = s.b.ptr.obj;
    for (int i = 0; i < 8; i++) bind(f_001e57d0, list, kType7[i], sp);
    bind(f_001e599c, list, kType7[8], sp);
    return ret(r0);
}
// Panels: complete and base-object forms, and the sliding panel.
GUEST_FN(f_001ea624) {
    animator_base(r0, sizeof(PanelAnimator), r1, r2, gaddr(vt_PanelAnimator), sp);
    panel_members(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001ea030) {
    animator_base(r0, sizeof(PanelAnimator), r1, r2, gaddr(vt_PanelAnimator), sp);
    panel_members(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001ea4ac) {
    std::memset(ptr<void>(r0 + sizeof(PanelAnimator)), 0, sizeof(SharedSlot));
    f_001ea030(r0, r1, r2, 0, sp);
    ref<ScreenStateMachine>(r0).vtable = gaddr(vt_PanelSlideAnimator);
    auto& p = ref<PanelSlideAnimator>(r0);
    p.slider.ptr = empty_shared(sp);
    take(p.slider, container_in(p.panel.base.root.ptr.obj, kPanelSlider, sp), sp);
    return ret(r0);
}
// Two panels: the panels, the third element uncast, a visual glow and a text glow.
GUEST_FN(f_001eaaa0) {
    animator_base(r0, sizeof(DualPanelAnimator), r1, r2, gaddr(vt_DualPanelAnimatorBuilt), sp);
    auto& p = ref<DualPanelAnimator>(r0);
    empty_members(&p.panel, 5, sp);
    const u32 root = p.base.root.ptr.obj;
    take(p.panel, container_in(root, kDual[0], sp), sp);
    take(p.panel2, container_in(root, kDual[1], sp), sp);
    SharedPtr third{0, 0};
    if (root)
        f_0031b550(gaddr(&third), root, gaddr(kDual[2]), 0, sp);
    else
        third = empty_shared(sp);
    take(p.third, third, sp);
    take(p.glow, typed_in(root, kDual[3], UiType::Visual, sp), sp);
    take(p.glow2, typed_in(root, kDual[4], UiType::Text, sp), sp);
    return ret(r0);
}
// Deleting destructor of the two-panel animator.
GUEST_FN(f_001eb11c) { return f_001e2f04(r0, 0, 0, 0, sp); }
