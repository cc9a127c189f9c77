// The element animators of screen transitions: fading a layout, sliding a list of containers,
// sliding a pair of containers while the page fades, sliding and fading panels with their glow,
// and the binders that put named layout elements into the animators' lists.
#include <cstring>

#include "game/ui_controllers/animator_layout.h"
#include "game/ui_controllers/screen_parts.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;
using namespace animdata;

namespace {

ScreenStateMachine& base(u32 a) { return ref<ScreenStateMachine>(a); }
bool leaving(u32 a) { return base(a).state == 1; }
u32 root_list(u32 a) { return base(a).root.ptr.obj; }

// The base timer rule, then the phase's progress.
float advance(u32 a, u32 dt, u32 sp) {
    f_001e2ab4(a, dt, 0, 0, sp);
    return progress(base(a).timer, base(a).duration);
}
bool is_finished(u32 a, u32 sp) { return lo32(f_001e2a54(a, 0, 0, 0, sp)) & 0xFF; }

void list_opacity(u32 list, float v, u32 sp) {
    if (list) f_0031b770(list, fbits(v), 0, 0, sp);
}
// The child list of a container element (0 for none).
u32 children(const SharedSlot& container) {
    return container.ptr.obj ? ref<UiContainer>(container.ptr.obj).layout.ptr.obj : 0;
}
void offsets(const SharedSlot& element, float a, float b, u32 sp) {
    if (element.ptr.obj) f_00317040(element.ptr.obj, fbits(a), fbits(b), 0, sp);
}
// The first offset of an element's i-th layout entry; an element without that entry is skipped.
void entry_offset(const SharedSlot& element, u32 i, float x) {
    const u32 e = element.ptr.obj;
    if (!e) return;
    const auto& points = el(e).points;
    if ((points.end - points.begin) / sizeof(LayoutItem) <= i) return;
    ref<LayoutItem>(points.begin + sizeof(LayoutItem) * i).shiftX = x;
}
void opacity(const SharedSlot& visual, float v) {
    if (visual.ptr.obj) ref<UiVisualElement>(visual.ptr.obj).opacity = v;
}
void set_visible(const SharedSlot& element, u8 v) {
    if (element.ptr.obj) el(element.ptr.obj).visible = v;
}
template <class Visit>
void for_each_entry(const ElementListView& list, Visit visit) {
    for (u32 a = list.begin; a != list.end; a += sizeof(SharedSlot)) visit(ref<SharedSlot>(a));
}

// The fraction of the phase at its end in which a list fades, in whole milliseconds.
s32 fade_ms(s32 duration) { return arm_f2iz(float(duration) * kFadeOutPart); }
// A fade shorter than one millisecond counts as over at once (no division by zero).
float fade_ramp(s32 num, s32 d) { return d == 0 ? kOpaque : clamp_unit(float(num) / float(d)); }

// Construction shared by the family: the base members, then the class table.
void construct(u32 a, u32 size, u32 root, s32 duration, u32 table) {
    std::memset(ptr<void>(a), 0, size);
    auto& m = base(a);
    m.vtable = gaddr(vt_ScreenStateMachine);
    shared_copy(m.root.ptr, ref<SharedPtr>(root));
    m.duration = duration;
    m.vtable = table;
}
void release_slot(SharedSlot& s, u32 sp) { shared_release(s.ptr, sp); }
void release_list(ElementListView& v, u32 sp) {
    for (u32 a = v.begin; a != v.end; a += sizeof(SharedSlot)) shared_release(ref<SharedSlot>(a).ptr, sp);
    global_free(v.begin, sp);
    v = {};
}
void release_base(u32 a, u32 sp) {
    base(a).vtable = gaddr(vt_ScreenStateMachine);
    shared_release(base(a).root.ptr, sp);
}
uint64_t delete_after(uint64_t (*dtor)(u32, u32, u32, u32, u32), u32 a, u32 sp) {
    dtor(a, 0, 0, 0, sp);
    global_free(a, sp);
    return ret(a);
}

// Appends a counted copy of an element to a list; an allocation failure is fatal.
void append(ElementListView& list, const SharedPtr& e, u32 sp) {
    if (!insert_shared_slot(gaddr(&list), list.end, e, sp)) screens::out_of_memory("animator element list");
}
// The named descendant of an animator's root (empty when there is no root or no such element).
SharedPtr find_named(u32 a, u32 name, u32 sp) {
    SharedPtr found{0, 0};
    if (root_list(a))
        f_0031b704(gaddr(&found), root_list(a), name, 0, sp);
    else
        found = empty_shared(sp);
    return found;
}
bool is_container(const SharedPtr& e, u32 sp) { return e.obj && is_a(e.obj, UiType::Container, sp); }

// ---- panels ----

void panel_enter(u32 a, u32 sp) {
    auto& p = ref<PanelAnimator>(a);
    if (leaving(a)) {
        list_opacity(children(p.panel), kOpaque, sp);
        entry_offset(p.panel, 0, kPanelIn);
        entry_offset(p.panel, 1, kPanelIn);
        opacity(p.glow, kOpaque);
        offsets(p.extra, 0.0f, 0.0f, sp);
    } else {
        entry_offset(p.panel, 0, kPanelOutFirst);
        entry_offset(p.panel, 1, kPanelOutSecond);
        list_opacity(children(p.panel), kClear, sp);
        opacity(p.glow, kClear);
        offsets(p.extra, 0.0f, kExtraDistance, sp);
    }
}

// The glow while entering: (t - H) / K limited to [Z2, L].
float glow_entering(float t) {
    const float v = (t - kGlowEnterStart) / kGlowEnterSpan;
    if (v < 0.0f) return kGlowLow;
    if (v >= kGlowHigh) return kGlowHigh;
    return v;
}

// One frame of a panel (or of two panels at once); the progress p of the phase.
struct PanelFrame {
    float first, second;  // first offsets of entries 0 and 1
    float children;       // opacity of the children
    float glow;
    float extra;  // second offset of the extra element
};
PanelFrame panel_frame(u32 a, float t) {
    const auto& m = base(a);
    // A panel without a duration is at the end of its phase: clear when leaving, opaque when
    // entering (as the zero-duration progress of the family counts as finished).
    const float d = float(m.duration) * kFadeOutPart;
    if (leaving(a))
        return {kPanelOutFirst * t, kPanelOutSecond * t,
                d == 0.0f ? kClear : clamp_unit(float(m.duration - m.timer) / d),
                clamp_unit(t / kGlowLeaveSlope + kOpaque), kExtraDistance * t};
    const float s = kOpaque - t;
    return {kPanelOutFirst * s, kPanelOutSecond * s, d == 0.0f ? kOpaque : clamp_unit(float(m.timer) / d),
            glow_entering(t), kExtraDistance * s};
}
void apply_panel(const SharedSlot& panel, const PanelFrame& f, float first_scale, float second_scale,
                 u32 sp) {
    list_opacity(children(panel), kOpaque, sp);
    entry_offset(panel, 0, f.first * first_scale);
    entry_offset(panel, 1, f.second * second_scale);
    list_opacity(children(panel), f.children, sp);
}
float panel_update(u32 a, u32 dt, u32 sp) {
    const float t = advance(a, dt, sp);
    auto& p = ref<PanelAnimator>(a);
    const PanelFrame f = panel_frame(a, t);
    apply_panel(p.panel, f, 1.0f, 1.0f, sp);
    opacity(p.glow, f.glow);
    offsets(p.extra, 0.0f, f.extra, sp);
    return t;
}

}  // namespace

// Tables: destructors, Enter, Update, IsFinished.
GUEST_TABLE(vt_ScreenStateMachine, f_001e33ac, f_001e3e48, f_001e2a50, f_001e2ab4, f_001e2a54);
GUEST_TABLE(vt_FadeAnimator, f_001e2e3c, f_001e350c, f_001e33d4, f_001e374c, f_001e2a54);
GUEST_TABLE(vt_SlideListAnimator, f_001e55d0, f_001e5554, f_001e3404, f_001e38c8, f_001e2a54);
// A class of the slide-list layout that shows its first element on entering.
GUEST_TABLE(vt_ShowingListAnimator, f_001e5644, f_001e56b8, f_001e2b34, f_001e2ab4, f_001e2a54);
GUEST_TABLE(vt_PairSlideAnimator, f_001e336c, f_001e5954, f_001e3470, f_001e3bc0, f_001e2a54);
GUEST_TABLE(vt_PanelAnimator, f_001e2e64, f_001e5a3c, f_001e3e78, f_001e4338, f_001e2a54);
GUEST_TABLE(vt_PanelSlideAnimator, f_001e2eac, f_001e63ac, f_001e4040, f_001e46e8, f_001e2a54);
GUEST_TABLE(vt_ContentSlideAnimator, f_001e3334, f_001e53d0, f_001e4a84, f_001e4084, f_001e2a54);
GUEST_TABLE(vt_DualPanelAnimator, f_001e2f04, f_001e2f04, f_001e4b98, f_001e473c, f_001e2a54);

// ---- constructors (animator, root, duration) ----

GUEST_FN(f_001e5410) {
    construct(r0, sizeof(ScreenStateMachine), r1, s32(r2), gaddr(vt_FadeAnimator));
    return ret(r0);
}
GUEST_FN(f_001e54ac) {
    construct(r0, sizeof(SlideListAnimator), r1, s32(r2), gaddr(vt_SlideListAnimator));
    return ret(r0);
}
GUEST_FN(f_001e6120) {
    construct(r0, sizeof(PairSlideAnimator), r1, s32(r2), gaddr(vt_PairSlideAnimator));
    auto& p = ref<PairSlideAnimator>(r0);
    if (const u32 list = root_list(r0)) {
        f_0031b550(gaddr(&p.first.ptr), list, gaddr(animnames::kPairFirst), 0, sp);
        f_0031b550(gaddr(&p.second.ptr), list, gaddr(animnames::kPairSecond), 0, sp);
    } else {
        p.first.ptr = empty_shared(sp);
        p.second.ptr = empty_shared(sp);
    }
    return ret(r0);
}

// ---- destructors ----

GUEST_FN(f_001e2e3c) {
    release_base(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001e350c) { return delete_after(f_001e2e3c, r0, sp); }
GUEST_FN(f_001e33ac) {
    release_base(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001e3e48) { return delete_after(f_001e33ac, r0, sp); }
GUEST_FN(f_001e55d0) {
    release_list(ref<SlideListAnimator>(r0).entries, sp);
    release_base(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001e5554) { return delete_after(f_001e55d0, r0, sp); }
GUEST_FN(f_001e5644) { return f_001e55d0(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e56b8) { return delete_after(f_001e5644, r0, sp); }
GUEST_FN(f_001e336c) {
    auto& p = ref<PairSlideAnimator>(r0);
    release_slot(p.second, sp);
    release_slot(p.first, sp);
    release_base(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001e5954) { return delete_after(f_001e336c, r0, sp); }
GUEST_FN(f_001e2e64) {
    auto& p = ref<PanelAnimator>(r0);
    release_slot(p.extra, sp);
    release_slot(p.glow, sp);
    release_slot(p.panel, sp);
    release_base(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001e5a3c) { return delete_after(f_001e2e64, r0, sp); }
GUEST_FN(f_001e2eac) {
    release_slot(ref<PanelSlideAnimator>(r0).slider, sp);
    return f_001e2e64(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001e63ac) { return delete_after(f_001e2eac, r0, sp); }
GUEST_FN(f_001e3334) {
    release_slot(ref<ContentSlideAnimator>(r0).panel, sp);
    release_base(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001e53d0) { return delete_after(f_001e3334, r0, sp); }
// The dual panel is only ever let go through its pointer: its one destructor frees it.
GUEST_FN(f_001e2f04) {
    auto& p = ref<DualPanelAnimator>(r0);
    release_slot(p.glow2, sp);
    release_slot(p.glow, sp);
    release_slot(p.third, sp);
    release_slot(p.panel2, sp);
    release_slot(p.panel, sp);
    release_base(r0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// ---- fade ----

GUEST_FN(f_001e33d4) {
    list_opacity(root_list(r0), leaving(r0) ? kOpaque : kClear, sp);
    return ret(r0);
}
GUEST_FN(f_001e374c) {
    const float t = advance(r0, r1, sp);
    list_opacity(root_list(r0), leaving(r0) ? kOpaque - t : t, sp);
    return ret(r0);
}

// ---- slide list ----

GUEST_FN(f_001e3404) {
    const bool out = leaving(r0);
    for_each_entry(ref<SlideListAnimator>(r0).entries,
                   [&](const SharedSlot& e) { offsets(e, 0.0f, out ? 0.0f : kListDistance, sp); });
    return ret(r0);
}
// The step (animator, ms).
GUEST_FN(f_001e37d4) {
    const float t = advance(r0, r1, sp);
    const float p = leaving(r0) ? t : kOpaque - t;
    for_each_entry(ref<SlideListAnimator>(r0).entries,
                   [&](const SharedSlot& e) { offsets(e, 0.0f, p * kListDistance, sp); });
    return ret(r0);
}
GUEST_FN(f_001e38c8) {
    const bool was_finished = is_finished(r0, sp);
    f_001e37d4(r0, r1, 0, 0, sp);
    const auto& list = ref<SlideListAnimator>(r0).entries;
    if (!was_finished && is_finished(r0, sp) && leaving(r0) && list.begin != list.end)
        set_visible(ref<SharedSlot>(list.begin), 0);
    return ret(r0);
}

// ---- sliding pair ----

GUEST_FN(f_001e3470) {
    auto& p = ref<PairSlideAnimator>(r0);
    if (!p.first.ptr.obj || !p.second.ptr.obj) return ret(r0);
    if (leaving(r0)) {
        offsets(p.first, 0.0f, 0.0f, sp);
        offsets(p.second, 0.0f, 0.0f, sp);
    } else {
        offsets(p.first, 0.0f, kPairFirstDistance, sp);
        offsets(p.second, 0.0f, kPairSecondDistance, sp);
        set_visible(p.first, 1);
        set_visible(p.second, 1);
        list_opacity(root_list(r0), kClear, sp);
    }
    return ret(r0);
}
GUEST_FN(f_001e3bc0) {
    const float t = advance(r0, r1, sp);
    auto& p = ref<PairSlideAnimator>(r0);
    if (!p.first.ptr.obj || !p.second.ptr.obj) return ret(r0);
    const auto& m = base(r0);
    if (!leaving(r0)) {
        list_opacity(root_list(r0), kOpaque, sp);
        offsets(p.first, 0.0f, (kOpaque - t) * kPairFirstDistance, sp);
        offsets(p.second, 0.0f, t * kPairSecondDistance, sp);
        list_opacity(root_list(r0), clamp_unit(t), sp);
        return ret(r0);
    }
    offsets(p.first, 0.0f, t * kPairFirstDistance, sp);
    offsets(p.second, 0.0f, t * kPairSecondDistance, sp);
    const s32 d = fade_ms(m.duration);
    list_opacity(root_list(r0), kOpaque - fade_ramp(m.timer - m.duration + d, d), sp);
    if (is_finished(r0, sp)) {
        set_visible(p.first, 0);
        set_visible(p.second, 0);
        list_opacity(root_list(r0), kClear, sp);
    }
    return ret(r0);
}

// ---- content slide ----

GUEST_FN(f_001e4a84) {
    auto& p = ref<ContentSlideAnimator>(r0);
    if (leaving(r0)) {
        list_opacity(children(p.panel), kOpaque, sp);
        entry_offset(p.panel, 0, kPanelIn);
        entry_offset(p.panel, 1, kPanelIn);
    } else {
        entry_offset(p.panel, 0, kPanelOutFirst);
        entry_offset(p.panel, 1, kPanelOutSecond);
        list_opacity(children(p.panel), kClear, sp);
    }
    return ret(r0);
}
GUEST_FN(f_001e4084) {
    const float t = advance(r0, r1, sp);
    auto& p = ref<ContentSlideAnimator>(r0);
    const auto& m = base(r0);
    const s32 d = fade_ms(m.duration);
    const float s = leaving(r0) ? t : kOpaque - t;
    list_opacity(children(p.panel), kOpaque, sp);
    entry_offset(p.panel, 0, kPanelOutFirst * s);
    entry_offset(p.panel, 1, kPanelOutSecond * s);
    const float fade = leaving(r0) ? kOpaque - fade_ramp(m.timer - m.duration + d, d) : fade_ramp(m.timer, d);
    list_opacity(children(p.panel), fade, sp);
    return ret(r0);
}

// ---- panels ----

GUEST_FN(f_001e3e78) {
    panel_enter(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001e4338) {
    panel_update(r0, r1, sp);
    return ret(r0);
}
GUEST_FN(f_001e4040) {
    panel_enter(r0, sp);
    offsets(ref<PanelSlideAnimator>(r0).slider, 0.0f, leaving(r0) ? 0.0f : kSliderDistance, sp);
    return ret(r0);
}
GUEST_FN(f_001e46e8) {
    const float t = panel_update(r0, r1, sp);
    const float p = leaving(r0) ? t : kOpaque - t;
    offsets(ref<PanelSlideAnimator>(r0).slider, 0.0f, kSliderDistance * p, sp);
    return ret(r0);
}

// ---- two panels ----

GUEST_FN(f_001e4b98) {
    auto& p = ref<DualPanelAnimator>(r0);
    if (leaving(r0)) {
        for (const SharedSlot* panel : {&p.panel, &p.panel2}) {
            entry_offset(*panel, 0, kPanelIn);
            entry_offset(*panel, 1, kPanelIn);
            list_opacity(children(*panel), kOpaque, sp);
        }
        opacity(p.glow, kOpaque);
        opacity(p.glow2, kOpaque);
    } else {
        entry_offset(p.panel, 0, kPanelOutFirst);
        entry_offset(p.panel, 1, kPanelOutSecond);
        entry_offset(p.panel2, 0, kPanel2OutFirst);
        entry_offset(p.panel2, 1, kPanel2OutSecond);
        list_opacity(children(p.panel), kClear, sp);
        list_opacity(children(p.panel2), kClear, sp);
        opacity(p.glow, kClear);
        opacity(p.glow2, kClear);
    }
    return ret(r0);
}
GUEST_FN(f_001e473c) {
    const float t = advance(r0, r1, sp);
    auto& p = ref<DualPanelAnimator>(r0);
    const PanelFrame f = panel_frame(r0, t);
    apply_panel(p.panel, f, 1.0f, 1.0f, sp);
    apply_panel(p.panel2, f, 1.0f, 1.0f, sp);
    opacity(p.glow, f.glow);
    opacity(p.glow2, f.glow);
    return ret(r0);
}

// ---- binders (animator, name) ----

// A named container appended to a slide list.
GUEST_FN(f_001e5198) {
    SharedPtr e = find_named(r0, r1, sp);
    if (is_container(e, sp)) append(ref<SlideListAnimator>(r0).entries, e, sp);
    shared_release(e, sp);
    return ret(r0);
}
// A named container appended to a page transition's entries.
GUEST_FN(f_001e5244) {
    SharedPtr e = find_named(r0, r1, sp);
    if (is_container(e, sp)) append(ref<PageAnimator>(r0).entries, e, sp);
    shared_release(e, sp);
    return ret(r0);
}
// A named element of any type appended to a staggered list.
GUEST_FN(f_001e57d0) {
    SharedPtr e = find_named(r0, r1, sp);
    if (e.obj) append(ref<StaggerListAnimator>(r0).entries, e, sp);
    shared_release(e, sp);
    return ret(r0);
}
// The staggered list's header: the named container, or nothing.
GUEST_FN(f_001e599c) {
    SharedPtr e = find_named(r0, r1, sp);
    SharedPtr cast{0, 0};
    if (is_container(e, sp))
        shared_copy(cast, e);
    else
        cast = empty_shared(sp);
    assign_shared(ref<StaggerListAnimator>(r0).header.ptr, cast, sp);
    shared_release(cast, sp);
    shared_release(e, sp);
    return ret(r0);
}
// A given element (also an empty one) appended to a page transition's staggered list.
GUEST_FN(f_001e5864) {
    const u32 stagger = ref<PageAnimator>(r0).stagger.ptr.obj;
    if (stagger) append(ref<StaggerListAnimator>(stagger).entries, ref<SharedPtr>(r1), sp);
    return ret(r0);
}
