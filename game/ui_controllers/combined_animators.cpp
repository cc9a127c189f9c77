// The combined animators: a sequence of two animators, the staggered list whose elements fade in
// one after another (the last first when leaving) with a header alongside, and the page
// transition that drives a sliding pair, its page entries and a staggered list in a fixed order.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "game/ui_controllers/animator_layout.h"
#include "game/ui_controllers/screen_parts.h"
#include "game/ui_toolkit/elements/ui_element_walks.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;
using namespace animdata;

namespace {

constexpr u32 STAGGER_EASE = 6;  // the easing slot of the staggered lists

ScreenStateMachine& base(u32 a) { return ref<ScreenStateMachine>(a); }
bool leaving(u32 a) { return base(a).state == 1; }
bool is_finished(u32 a, u32 sp) {
    return (lo32(vcall(a, ScreenStateMachineSlot::Finished, 0, 0, 0, sp)) & 0xFF) != 0;
}
void update(u32 a, u32 dt, u32 sp) {
    if (a) vcall(a, ScreenStateMachineSlot::Update, dt, 0, 0, sp);
}

// A sub-animator started in the phase of its owner: Enter, the first frame, Enter again.
void start(u32 sub, s32 state, u32 sp) {
    if (!sub) return;
    auto& m = base(sub);
    m.state = state;
    m.running = 1;
    m.timer = 0;
    vcall(sub, ScreenStateMachineSlot::EnterState, u32(state), 0, 0, sp);
    vcall(sub, ScreenStateMachineSlot::Update, 0, 0, 0, sp);
    vcall(sub, ScreenStateMachineSlot::EnterState, u32(state), 0, 0, sp);
}

// What an entry's type tests found: a container, a visual element, or neither.
enum EntryKind : u8 { OtherEntry, ContainerEntry, VisualEntry };

EntryKind entry_kind(u32 e, u32 sp) {
    if (is_a(e, UiType::Container, sp)) return ContainerEntry;
    if (is_a(e, UiType::Visual, sp)) return VisualEntry;
    return OtherEntry;
}

// A container's children or a visual element take an opacity; other elements are left alone.
void fade_entry(u32 e, float v, u32 sp) {
    if (!e) return;
    const EntryKind kind = entry_kind(e, sp);
    if (kind == ContainerEntry) {
        if (const u32 list = ref<UiContainer>(e).layout.ptr.obj)
            layout_opacity(list, fbits(v), t_opacity_answers, sp);
    } else if (kind == VisualEntry) {
        ref<UiVisualElement>(e).opacity = v;
    }
}

// The staggered lists' entry kinds from one step to the next, per thread and list. An entry holds
// a counted pointer to its element, whose class is fixed while it lives; every destruction of an
// element is a change the toolkit counts (tree_generation). So an entry that holds the element
// its kind was found for, in the generation it was found in, has that kind still. The same holds
// for the first element of a container entry's layout (`firsts`).
//
// The toolkit counts as well every element put into or taken out of a layout and every container
// given another layout, so in one generation a container entry's layout, and what is in it, stay
// as a walk found them: `shapes` keeps the layout of each container entry and, when it holds one
// visual element alone, that element, and the next walks in the same generation set the two
// opacities without reading the tree again.
enum ShapeForm : u8 { ShapeUnknown, ShapeNoLayout, ShapeEmptyLayout, ShapeOneVisual, ShapeWalk };
struct EntryShape {
    u32 layout, visual;
    ShapeForm form;
};
struct EntryKinds {
    u32 generation = 0;
    std::vector<u32> elements;
    std::vector<EntryKind> kinds;
    std::vector<KnownKind> firsts;
    std::vector<EntryShape> shapes;
    std::vector<float> values;  // the step's opacity of each entry
};

// A container entry's layout at an opacity: as its shape says when the generation is the one the
// shape was found in, else walked (and its shape found for the next steps).
inline __attribute__((always_inline)) void fade_container(u32 entry, float v, u32 generation,
                                                          EntryShape& shape, KnownKind& first,
                                                          OpacityAnswer* answers, u32 sp) {
    const bool trusted = tree_generation() == generation;
    if (shape.form != ShapeUnknown && shape.form != ShapeWalk && trusted) {
        if (shape.form == ShapeNoLayout) return;
        layout(shape.layout).opacity = v;
        if (shape.form == ShapeOneVisual) vis(shape.visual).opacity = v;
        return;
    }
    const u32 list = ref<UiContainer>(entry).layout.ptr.obj;
    if (!list) {
        shape = {0, 0, ShapeNoLayout};
        return;
    }
    layout_opacity(list, fbits(v), answers, first, trusted, sp);
    // A shape is found only in the generation of the step, before and after the walk.
    if (shape.form == ShapeWalk || !trusted || tree_generation() != generation) return;
    const UiLayout& l = layout(list);
    const u32 slots = (l.end - l.begin) / sizeof(SharedSlot);
    if (slots == 0)
        shape = {list, 0, ShapeEmptyLayout};
    else if (slots == 1 && ref<SharedSlot>(l.begin).ptr.obj == first.element && first.element &&
             first.kind == OpacityVisual)
        shape = {list, first.element, ShapeOneVisual};
    else
        shape = {list, 0, ShapeWalk};
}
thread_local std::unordered_map<u32, EntryKinds> t_entry_kinds;

EntryKinds& kinds_of(u32 list, u32 n) {
    EntryKinds& k = t_entry_kinds[list];
    const u32 now = tree_generation();
    if (k.generation != now || k.elements.size() != n) {
        k.generation = now;
        k.elements.assign(n, 0);
        k.kinds.assign(n, OtherEntry);
        k.firsts.assign(n, KnownKind{0, OpacityOther});
        k.shapes.assign(n, EntryShape{0, 0, ShapeUnknown});
        k.values.assign(n, 0.0f);
    }
    return k;
}
void header_opacity(const StaggerListAnimator& s, u32 sp) {
    if (const u32 h = s.header.ptr.obj)
        if (const u32 list = ref<UiContainer>(h).layout.ptr.obj)
            f_0031b770(list, fbits(s.headerOpacity), 0, 0, sp);
}
void page_offsets(const PageAnimator& p, float b, u32 sp) {
    for (u32 a = p.entries.begin; a != p.entries.end; a += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(a).ptr.obj) shift_points(e, fbits(0.0f), fbits(b));
}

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

// A new animator of `size` bytes made by `construct` (root, duration) and owned by its pointer.
SharedPtr owned_animator(u32 size, fn_t construct, u32 root, s32 duration, u32 sp) {
    const u32 a = allocate(size, sp);
    if (!a) screens::out_of_memory("page animator");
    construct(a, root, u32(duration), 0, sp);
    SharedPtr held = screens::owned_shared(a, sp);
    if (!held.ctrl) screens::out_of_memory("page animator");
    return held;
}

// The easing of a staggered list's step: the slot's function, called directly when it is the
// lists' own easing, which answers from x alone (so an x met just before gives its value again).
struct Easing {
    u32 self, sp, target;
    fn_t fn;
    bool pure;
    float at(float x) const {
        if (pure) return asf(lo32(f_001e2ae0(self, fbits(x), 0, 0, sp)));
        return asf(lo32(fn ? fn(self, fbits(x), 0, 0, sp) : call_ind(target, self, fbits(x), 0, 0, sp)));
    }
};
// The windows of a step: n entries, each `slot` ms long, the timer now and at the step before.
struct StepWindows {
    u32 n, slot;
    s32 timer, last;
};

// Whether some window of the step ends after the timer of the step before and not after the
// timer now. The windows end at (order + 1) x slot for the orders 0 to n - 1: when the duration
// fits a signed word these are slot, 2 slot, ..., n slot, none above the duration.
bool window_end_met(const StepWindows& w) {
    if (w.slot == 0) return w.last < 0 && w.timer >= 0;
    const s64 m = w.last < s32(w.slot) ? 1 : s64(w.last) / w.slot + 1;  // first multiple above last
    return m <= s64(w.n) && m * s64(w.slot) <= s64(w.timer);
}

// Every entry of a staggered list at the opacity of its window; true when the end of a window
// was met. Entry k's window starts at order x slot, order being k (the last entry first when
// leaving): the start moves by one slot from entry to entry, in wrapping arithmetic as the
// product does.
template <bool Out, bool Small>
bool fade_entries(const StaggerListAnimator& s, EntryKinds& known, const StepWindows& w, const Easing& ease,
                  u32 sp) {
    // The step's values in locals: the walk's stores cannot reach them.
    const u32 n = w.n, slot = w.slot;
    const bool pure = ease.pure;
    const float fslot = float(slot), ftimer = float(w.timer);
    OpacityAnswer* const answers = t_opacity_answers;
    u32* const elements = known.elements.data();
    EntryKind* const kinds = known.kinds.data();
    KnownKind* const firsts = known.firsts.data();
    EntryShape* const shapes = known.shapes.data();
    const u32 generation = known.generation;
    const u32 first = s.entries.begin;
    // No x of an entry is a NaN: the bits of one mark the easing as not yet asked (and keep a
    // table's easing asked for every entry).
    constexpr u32 kNotAsked = 0xFFFFFFFFu;
    u32 asked_x = kNotAsked;
    float asked_e = 0.0f;
    bool ended = Small && window_end_met(w);
    u32 from = Out ? (n - 1) * slot : 0;
    const u32 next = Out ? 0u - slot : slot;
    // The opacity of the window that starts at `from` (and whether its end was met).
    auto window_value = [&](u32 from) __attribute__((always_inline)) {
        const float bound = Small ? float(s32(from)) : float(from);
        // A bound converted from a whole number is never -0, so adding the zero start changes
        // nothing.
        static_assert(kWindowStart == 0.0f);
        const float start = bound;
        float x = (ftimer - start) / fslot;
        x = x < kStaggerTop ? x : kStaggerTop;  // a NaN or the top and above: the top
        x = x > 0.0f ? x : kWindowStart;        // zero and below: the window's start
        float e;
        if (fbits(x) == asked_x) {
            e = asked_e;
        } else {
            e = ease.at(x);
            if (pure) asked_x = fbits(x);
            asked_e = e;
        }
        if (!Small) {
            const s32 end = s32(from + slot);
            if (w.last < end && w.timer >= end) ended = true;
        }
        return Out ? kStaggerTop - e : e;
    };
    auto fade = [&](u32 k, float v) __attribute__((always_inline)) {
        const u32 entry = ref<SharedSlot>(first + sizeof(SharedSlot) * k).ptr.obj;
        if (!entry) return;
        if (elements[k] != entry) {
            kinds[k] = entry_kind(entry, sp);
            elements[k] = entry;
            shapes[k] = {0, 0, ShapeUnknown};
        }
        if (kinds[k] == ContainerEntry) {
            fade_container(entry, v, generation, shapes[k], firsts[k], answers, sp);
        } else if (kinds[k] == VisualEntry) {
            ref<UiVisualElement>(entry).opacity = v;
        }
    };
    if (pure) {
        // The lists' own easing answers from x alone: every window's value first, then the walk
        // (each pass a short loop of its own).
        float* const values = known.values.data();
        for (u32 k = 0; k < n; k++, from += next) values[k] = window_value(from);
        for (u32 k = 0; k < n; k++) fade(k, values[k]);
    } else {
        // Another easing is asked entry by entry, between the walks of the entries.
        for (u32 k = 0; k < n; k++, from += next) fade(k, window_value(from));
    }
    return ended;
}

}  // namespace

GUEST_TABLE(vt_SequenceAnimator, f_001e3254, f_001e590c, f_001e640c, f_001e392c, f_001e2a54);
GUEST_TABLE(vt_StaggerListAnimator, f_001e3294, f_001e330c, f_001e5a8c, f_001e6c50, f_001e2a54, f_001e2a50,
            f_001e2ae0);
// A second class of the staggered-list layout.
GUEST_TABLE(vt_StaggerListAnimator2, f_001e3db4, f_001e3e2c, f_001e5a8c, f_001e6c50, f_001e2a54, f_001e2a50,
            f_001e2ae0);
GUEST_TABLE(vt_PageAnimator, f_001e5734, f_001e57b4, f_001e6cb4, f_001e3a00, f_001e2a54);

// ---- sequence ----

GUEST_FN(f_001e640c) {
    auto& s = ref<SequenceAnimator>(r0);
    start(s.b.ptr.obj, s.base.state, sp);
    start(s.a.ptr.obj, s.base.state, sp);
    return ret(r0);
}
GUEST_FN(f_001e392c) {
    f_001e2ab4(r0, r1, 0, 0, sp);
    auto& s = ref<SequenceAnimator>(r0);
    const u32 first = leaving(r0) ? s.b.ptr.obj : s.a.ptr.obj;
    const u32 second = leaving(r0) ? s.a.ptr.obj : s.b.ptr.obj;
    if (!first) return ret(r0);
    update(first, r1, sp);
    if (is_finished(first, sp)) update(second, r1, sp);
    return ret(r0);
}
GUEST_FN(f_001e3254) {
    auto& s = ref<SequenceAnimator>(r0);
    shared_release(s.b.ptr, sp);
    shared_release(s.a.ptr, sp);
    release_base(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001e590c) { return delete_after(f_001e3254, r0, sp); }

// ---- staggered list ----

// Constructor (animator, root, duration).
GUEST_FN(f_001e7904) {
    std::memset(ptr<void>(r0), 0, sizeof(StaggerListAnimator));
    auto& s = ref<StaggerListAnimator>(r0);
    s.base.vtable = gaddr(vt_ScreenStateMachine);
    shared_copy(s.base.root.ptr, ref<SharedPtr>(r1));
    s.base.duration = s32(r2);
    s.header.ptr = empty_shared(sp);
    s.headerOpacity = kHeaderInitial;
    s.base.vtable = gaddr(vt_StaggerListAnimator);
    return ret(r0);
}
GUEST_FN(f_001e5a8c) {
    auto& s = ref<StaggerListAnimator>(r0);
    const bool out = leaving(r0);
    for (u32 a = s.entries.begin; a != s.entries.end; a += sizeof(SharedSlot)) {
        const u32 e = ref<SharedSlot>(a).ptr.obj;
        if (!e) continue;
        if (is_a(e, UiType::Container, sp))
            fade_entry(e, out ? kOpaque : kClear, sp);
        else if (is_a(e, UiType::Visual, sp))
            ref<UiVisualElement>(e).opacity = out ? kVisualStartOut : kVisualStartIn;
    }
    s.lastTimer = 0;
    s.headerOpacity = out ? kHeaderEnterOut : kHeaderEnterIn;
    header_opacity(s, sp);
    return ret(r0);
}
// The step (animator, ms): every entry fades within its own window of the phase.
GUEST_FN(f_001e64b8) {
    auto& s = ref<StaggerListAnimator>(r0);
    const u32 n = (s.entries.end - s.entries.begin) / sizeof(SharedSlot);
    if (n == 0 || s.base.timer >= s.base.duration) return ret(r0);
    const bool below = s.headerOpacity < kStaggerTop;
    f_001e2ab4(r0, r1, 0, 0, sp);
    if (below) {
        s.headerOpacity += float(s32(r1)) * kHeaderRise;
        if (s.headerOpacity > kStaggerTop) s.headerOpacity = kStaggerTop;
    }
    const bool out = leaving(r0);
    const s32 timer = s.base.timer;
    EntryKinds& known = kinds_of(r0, n);
    // The easing slot's function, looked up once for every entry of the step.
    const u32 ease_target = ref<u32>(s.base.vtable + 4 * STAGGER_EASE);
    const u32 ease_at = (ease_target & ~1u) - g_base;
    const fn_t ease = ease_at < g_top ? g_dispatch[ease_at >> 2] : nullptr;
    const Easing easing{r0, sp, ease_target, ease, ease == &f_001e2ae0};
    const StepWindows w{n, u32(s.base.duration) / n, s.base.timer, s.lastTimer};
    bool window_ended;
    // Every window bound is at most n x slot, which is at most the duration: when that fits a
    // signed word the bounds convert as signed words, with the same values.
    if (u32(s.base.duration) <= 0x7FFFFFFFu)
        window_ended = out ? fade_entries<true, true>(s, known, w, easing, sp)
                           : fade_entries<false, true>(s, known, w, easing, sp);
    else
        window_ended = out ? fade_entries<true, false>(s, known, w, easing, sp)
                           : fade_entries<false, false>(s, known, w, easing, sp);
    // Nothing of the walk reads the header's opacity: the end of a window met in the step sets it
    // once, before the finished list's own value.
    if (window_ended) s.headerOpacity = kHeaderAtWindowEnd;
    s.lastTimer = timer;
    if (lo32(f_001e2a54(r0, 0, 0, 0, sp))) s.headerOpacity = out ? kHeaderEndOut : kHeaderEndIn;
    header_opacity(s, sp);
    return ret(r0);
}
GUEST_FN(f_001e6c50) {
    const bool was_finished = lo32(f_001e2a54(r0, 0, 0, 0, sp));
    f_001e64b8(r0, r1, 0, 0, sp);
    const auto& s = ref<StaggerListAnimator>(r0);
    if (!was_finished && lo32(f_001e2a54(r0, 0, 0, 0, sp)) && leaving(r0) && s.entries.begin != s.entries.end)
        if (const u32 e = ref<SharedSlot>(s.entries.begin).ptr.obj) el(e).visible = 0;
    return ret(r0);
}
GUEST_FN(f_001e3294) {
    t_entry_kinds.erase(r0);
    auto& s = ref<StaggerListAnimator>(r0);
    shared_release(s.header.ptr, sp);
    release_list(s.entries, sp);
    release_base(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001e330c) { return delete_after(f_001e3294, r0, sp); }
GUEST_FN(f_001e3db4) { return f_001e3294(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e3e2c) { return delete_after(f_001e3db4, r0, sp); }

// ---- page transition ----

// Constructor (animator, root, duration): the pair slides the page content's children, the
// staggered list works on the whole page. A page without the content container gets a pair
// without elements, which moves nothing.
GUEST_FN(f_001e7a30) {
    std::memset(ptr<void>(r0), 0, sizeof(PageAnimator));
    auto& p = ref<PageAnimator>(r0);
    p.base.vtable = gaddr(vt_ScreenStateMachine);
    shared_copy(p.base.root.ptr, ref<SharedPtr>(r1));
    p.base.duration = s32(r2);
    p.base.vtable = gaddr(vt_PageAnimator);
    SharedPtr content{0, 0};
    if (p.base.root.ptr.obj)
        f_0031c07c(gaddr(&content), p.base.root.ptr.obj, gaddr(animnames::kPageContent), 0, sp);
    SharedPtr children{0, 0};
    if (content.obj)
        shared_copy(children, ref<UiContainer>(content.obj).layout.ptr);
    else
        children = empty_shared(sp);
    const s32 d = p.base.duration;
    p.pair.ptr = owned_animator(sizeof(PairSlideAnimator), f_001e6120, gaddr(&children),
                                arm_f2iz(float(d) * kPagePairPart), sp);
    p.stagger.ptr = owned_animator(sizeof(StaggerListAnimator), f_001e7904, r1,
                                   arm_f2iz(float(d) * kPageStaggerPart), sp);
    shared_release(children, sp);
    shared_release(content, sp);
    return ret(r0);
}
GUEST_FN(f_001e6cb4) {
    auto& p = ref<PageAnimator>(r0);
    start(p.stagger.ptr.obj, p.base.state, sp);
    start(p.pair.ptr.obj, p.base.state, sp);
    page_offsets(p, leaving(r0) ? 0.0f : kPageTravel, sp);
    return ret(r0);
}
GUEST_FN(f_001e3a00) {
    f_001e2ab4(r0, r1, 0, 0, sp);
    auto& p = ref<PageAnimator>(r0);
    const u32 pair = p.pair.ptr.obj, stagger = p.stagger.ptr.obj;
    const float d = float(p.base.duration), timer = float(p.base.timer);
    const float threshold = d * kPageMovePart;
    if (leaving(r0)) {
        update(stagger, r1, sp);
        if (timer < threshold) {
            page_offsets(p, (timer / threshold) * kPageTravel, sp);
            return ret(r0);
        }
        page_offsets(p, kPageTravel, sp);
        update(pair, r1, sp);
        return ret(r0);
    }
    update(pair, r1, sp);
    if (pair && !is_finished(pair, sp)) return ret(r0);
    update(stagger, r1, sp);
    const float ramp = threshold == 0.0f ? kPageRampTop : (timer + kPageMoveStart * d) / threshold;
    page_offsets(p, (kPageRampTop - ramp) * kPageTravel, sp);
    return ret(r0);
}
// The page's own members, then the base.
GUEST_FN(f_001e2f5c) {
    auto& p = ref<PageAnimator>(r0);
    shared_release(p.stagger.ptr, sp);
    release_list(p.entries, sp);
    shared_release(p.pair.ptr, sp);
    release_base(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001e5734) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e57b4) { return delete_after(f_001e5734, r0, sp); }

// Destructors of the page classes without members of their own. None of them stores its
// class's table again: nothing released here calls back into the page, and one of these
// bodies serves the tables of two classes.
GUEST_FN(f_001e2fdc) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e3004) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e30bc) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e30e4) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e310c) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e3164) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e318c) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e31b4) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e31dc) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e3204) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e322c) { return f_001e2f5c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001e353c) { return delete_after(f_001e2fdc, r0, sp); }
GUEST_FN(f_001e356c) { return delete_after(f_001e3004, r0, sp); }
GUEST_FN(f_001e359c) { return delete_after(f_001e30bc, r0, sp); }
GUEST_FN(f_001e35cc) { return delete_after(f_001e30e4, r0, sp); }
GUEST_FN(f_001e35fc) { return delete_after(f_001e310c, r0, sp); }
GUEST_FN(f_001e362c) { return delete_after(f_001e3164, r0, sp); }
GUEST_FN(f_001e365c) { return delete_after(f_001e318c, r0, sp); }
GUEST_FN(f_001e368c) { return delete_after(f_001e31b4, r0, sp); }
GUEST_FN(f_001e36bc) { return delete_after(f_001e31dc, r0, sp); }
GUEST_FN(f_001e36ec) { return delete_after(f_001e3204, r0, sp); }
GUEST_FN(f_001e371c) { return delete_after(f_001e322c, r0, sp); }

// Destructors of the page classes that keep a list widget.
namespace {
u64 release_list_page(u32 a, u32 sp) {
    shared_release(ref<ListPageAnimator>(a).list.ptr, sp);
    return f_001e2f5c(a, 0, 0, 0, sp);
}
}  // namespace
GUEST_FN(f_001e302c) { return release_list_page(r0, sp); }
GUEST_FN(f_001e305c) { return release_list_page(r0, sp); }
GUEST_FN(f_001e4da4) { return release_list_page(r0, sp); }
GUEST_FN(f_001e308c) { return release_list_page(r0, sp); }
GUEST_FN(f_001e3134) { return release_list_page(r0, sp); }
GUEST_FN(f_001e5398) { return delete_after(f_001e302c, r0, sp); }
GUEST_FN(f_001e4dd4) { return delete_after(f_001e305c, r0, sp); }
GUEST_FN(f_001e5328) { return delete_after(f_001e4da4, r0, sp); }
GUEST_FN(f_001e5360) { return delete_after(f_001e308c, r0, sp); }
GUEST_FN(f_001e52f0) { return delete_after(f_001e3134, r0, sp); }

// ---- list rebuilds of the page classes with a list widget ----

namespace {

constexpr u32 ITEM_SIZE = 12;            // list widget items: the item widget, then two words
constexpr u32 ITEM_WIDGET_ELEMENT = 56;  // an item widget's element pointer

// The named container under a list (an empty pointer when there is none).
SharedPtr container_under(u32 list, const char16_t* name, u32 sp) {
    SharedPtr c{0, 0};
    if (list)
        f_0031c07c(gaddr(&c), list, gaddr(name), 0, sp);
    else
        c = empty_shared(sp);
    return c;
}
void add_entry(u32 page, const SharedPtr& e, u32 sp) { f_001e5864(page, gaddr(&e), 0, 0, sp); }
void add_named(u32 page, u32 list, const char16_t* name, u32 sp) {
    SharedPtr c = container_under(list, name, sp);
    add_entry(page, c, sp);
    shared_release(c, sp);
}
void empty_stagger(u32 page, u32 sp) {
    const u32 s = ref<PageAnimator>(page).stagger.ptr.obj;
    if (!s) return;
    auto& v = ref<StaggerListAnimator>(s).entries;
    for (u32 a = v.begin; a != v.end; a += sizeof(SharedSlot)) shared_release(ref<SharedSlot>(a).ptr, sp);
    v.end = v.begin;
}
}  // namespace

void add_list_items(u32 page, fn_t first, fn_t end, u32 sp) {
    const u32 list = ref<ListPageAnimator>(page).list.ptr.obj;
    if (!list) return;
    const u32 b = lo32(first(list, 0, 0, 0, sp)), e = lo32(end(list, 0, 0, 0, sp));
    for (u32 a = b; a < e; a += ITEM_SIZE)
        if (const u32 w = ref<u32>(a)) add_entry(page, ref<SharedPtr>(w + ITEM_WIDGET_ELEMENT), sp);
}

void empty_stagger_list(u32 page, u32 sp) { empty_stagger(page, sp); }

// Rebuild from a list widget of the first kind (page).
GUEST_FN(f_001e6dc4) {
    empty_stagger(r0, sp);
    const u32 root = base(r0).root.ptr.obj;
    add_named(r0, root, animnames::kPageTitle, sp);
    for (const char16_t* name : animnames::kPageTabs) add_named(r0, root, name, sp);
    add_list_items(r0, f_00092fc8, f_000912e4, sp);
    f_001e6cb4(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Rebuild from a list widget of the second kind (page): the panel's rows, then the items.
GUEST_FN(f_001e7090) {
    empty_stagger(r0, sp);
    SharedPtr c[6];
    c[0] = container_under(base(r0).root.ptr.obj, animnames::kPanel, sp);
    const u32 inner = c[0].obj ? ref<UiContainer>(c[0].obj).layout.ptr.obj : 0;
    for (int i = 0; i < 5; i++) c[i + 1] = container_under(inner, animnames::kPanelRows[i], sp);
    if (c[4].obj)
        if (const u32 list = ref<UiContainer>(c[4].obj).layout.ptr.obj) f_003198b0(list, 1, 0, 0, sp);
    add_entry(r0, c[1], sp);
    if (c[2].obj) add_entry(r0, c[2], sp);
    add_entry(r0, c[3], sp);
    add_entry(r0, c[4], sp);
    add_entry(r0, c[5], sp);
    add_list_items(r0, f_000a7a48, f_000a7b00, sp);
    f_001e6cb4(r0, 0, 0, 0, sp);
    for (int i = 5; i >= 0; i--) shared_release(c[i], sp);
    return ret(r0);
}

// The same, then five more named containers that keep their values until the next phase.
GUEST_FN(f_001e7660) {
    f_001e7090(r0, 0, 0, 0, sp);
    const u32 root = base(r0).root.ptr.obj;
    for (const char16_t* name : animnames::kFooterRows) add_named(r0, root, name, sp);
    add_named(r0, root, animnames::kFooterLeft, sp);
    add_named(r0, root, animnames::kFooterRight, sp);
    return ret(r0);
}
