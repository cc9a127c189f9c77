// The screen controller: a screen that shows one overlay above a page and exchanges them with two
// animators, the leaving side first; it loads the overlay layouts by name, puts the request's text
// into them, makes the overlay's widgets and spins the busy overlay's elements.
#include <cstring>

#include "game/ui_controllers/overlay_names.h"
#include "game/ui_controllers/screen_parts.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;
using namespace screens;

namespace {

constexpr s32 KIND_NONE = 0;
constexpr s32 KIND_BUSY = 3;
constexpr s32 OVERLAY_MS = 275;
constexpr u32 PANEL_ANIMATOR_SIZE = sizeof(ScreenStateMachine) + 3 * sizeof(SharedSlot);
constexpr u32 PANEL_SLIDE_ANIMATOR_SIZE = PANEL_ANIMATOR_SIZE + sizeof(SharedSlot);
constexpr u32 BUTTON_WIDGET_SIZE = 356;
constexpr u32 PANEL_WIDGET_SIZE = 236;
constexpr u32 PANEL_SOUND_NAME = 124;  // the first sound-name string of a button panel

// The page's time step runs faster while it leaves for an overlay than while it comes back.
constexpr float kPageLeaveScale = 2.0f;
constexpr float kPageEnterScale = 1.0f;
// Spin of the busy overlay: radians per millisecond of the middle element, and the factors of the
// outer and inner elements.
constexpr float kSpinRate = 0.004f;
constexpr float kSpinOuterFactor = -0.5f;
constexpr float kSpinInnerFactor = 2.0f;

ScreenController& ctl(u32 a) { return ref<ScreenController>(a); }
SharedPtr& overlay_anim(u32 c) { return ctl(c).overlayAnimator.ptr; }
SharedPtr& page_anim(u32 c) { return ctl(c).pageAnimator.ptr; }

bool finished(u32 animator, u32 sp) {
    return (lo32(vcall(animator, ScreenStateMachineSlot::Finished, 0, 0, 0, sp)) & 0xFF) != 0;
}
void step(u32 animator, s32 ms, u32 sp) {
    vcall(animator, ScreenStateMachineSlot::Update, u32(ms), 0, 0, sp);
}
// The phase set, then one more frame of it.
void enter(u32 animator, s32 state, u32 sp) {
    f_001e2a74(animator, u32(state), 0, 0, sp);
    step(animator, 0, sp);
}
s32 page_step(s32 dt, float scale) { return arm_f2iz(float(dt) * scale); }

bool same_text(const WString& s, const char16_t* text) {
    const u32 n = u32(std::char_traits<char16_t>::length(text)) * 2;
    return s.end - s.begin == n && (n == 0 || std::memcmp(ptr<void>(s.begin), text, n) == 0);
}

// The controller's new overlay animator: an animator of `size` bytes made by `construct` with the
// bound layout and the overlay time, owned by its pointer.
void replace_overlay_animator(u32 c, u32 size, fn_t construct, u32 sp) {
    const u32 a = allocate(size, sp);
    if (!a) out_of_memory("overlay animator");
    construct(a, c + SCREEN_LAYOUT, u32(OVERLAY_MS), 0, sp);
    SharedPtr held = owned_shared(a, sp);
    if (!held.ctrl) out_of_memory("overlay animator");
    assign_shared(overlay_anim(c), held, sp);
    shared_release(held, sp);
}

// Sets the text of the first text element found of the two names (the second may be null).
void set_first_text(u32 list, const char16_t* first, const char16_t* second, u32 text, u32 sp) {
    u32 e = lo32(f_0031a22c(list, gaddr(first), 0, 0, sp));
    if (!e && second) e = lo32(f_0031a22c(list, gaddr(second), 0, 0, sp));
    if (e) f_0032222c(e, text, 0, 0, sp);
}

// Loads an overlay of a fixed name with the caller's text or a fixed one, then requests its kind.
void open(u32 c, const char16_t* layout, const char16_t* fixed_text, u32 text, s32 kind, u32 sp) {
    WString name{}, own{};
    wstring_from(name, layout, sp);
    if (fixed_text) {
        wstring_from(own, fixed_text, sp);
        text = gaddr(&own);
    }
    f_001d4090(c, gaddr(&name), text, 0, sp);
    if (fixed_text) wstring_free(own, sp);
    wstring_free(name, sp);
    f_001d3ca8(c, u32(kind), 0, 0, sp);
}

// A button widget (visual state) or panel widget for the element, owned by the result.
void make_widget(u32 result, bool panel, s32 state, u32 element, u32 sp) {
    const u32 alloc = lo32(f_00350930(0, 0, 0, 0, sp));
    const u32 size = panel ? PANEL_WIDGET_SIZE : BUTTON_WIDGET_SIZE;
    const u32 w = gallocator_allocate(alloc, size, 0, 0, sp);
    if (!w) out_of_memory("overlay widget");
    const u32 name = gaddr(&el(ref<SharedPtr>(element).obj).name);
    if (panel) {
        f_000e8be4(w, name, 0, element, sp);
    } else {
        f_000f5e00(w, name, 0, element, sp);
        f_000d8ba4(w, u32(state), 0, 0, sp);
    }
    f_001d3838(result, w, 0, 0, sp);
}

}  // namespace

GUEST_TABLE(vt_ScreenController, f_001d3a58, f_001d3f34, f_001ed024, f_001ed028);

// Constructor (controller).
GUEST_FN(f_001d3f74) {
    f_001eda34(r0, 0, 0, 0, sp);
    auto& c = ctl(r0);
    c.screen.vtable = gaddr(vt_ScreenController);
    c.kind = KIND_NONE;
    c.owner = 0;
    c.elapsed = 0;
    c.overlayAnimator = {empty_shared(sp), 0};
    c.pageAnimator = {empty_shared(sp), 0};
    return ret(r0);
}

// Destructor (controller): the page animator, the overlay animator, then the screen.
GUEST_FN(f_001d3a58) {
    ctl(r0).screen.vtable = gaddr(vt_ScreenController);
    shared_release(page_anim(r0), sp);
    shared_release(overlay_anim(r0), sp);
    return f_001ed46c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001d3f34) {
    f_001d3a58(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// RequestKind (controller, kind): an overlay comes in and the page leaves, or the other way.
GUEST_FN(f_001d3ca8) {
    auto& c = ctl(r0);
    c.kind = s32(r1);
    c.elapsed = 0;
    if (const u32 a = overlay_anim(r0).obj) enter(a, c.kind == KIND_NONE ? 1 : 0, sp);
    if (const u32 p = page_anim(r0).obj) enter(p, c.kind != KIND_NONE ? 1 : 0, sp);
    return ret(r0);
}

// CloseOverlay (controller).
GUEST_FN(f_001d3d50) { return f_001d3ca8(r0, u32(KIND_NONE), 0, 0, sp); }

// SetPageAnimator (controller, animator pointer): shared once, its phase restarted.
GUEST_FN(f_001d3a90) {
    assign_shared(page_anim(r0), ref<SharedPtr>(r1), sp);
    if (const u32 p = page_anim(r0).obj) enter(p, ctl(r0).kind != KIND_NONE ? 1 : 0, sp);
    return ret(r0);
}

// IsAnimating (controller).
GUEST_FN(f_001d3b48) {
    const u32 a = overlay_anim(r0).obj, p = page_anim(r0).obj;
    const bool busy = (a && !finished(a, sp)) || (p && !finished(p, sp));
    return ret(busy ? 1 : 0);
}

// Step while an overlay is requested (controller, ms): the page leaves first.
GUEST_FN(f_001d3bd8) {
    const s32 dt = s32(r1);
    if (const u32 p = page_anim(r0).obj; p && !finished(p, sp)) {
        step(p, page_step(dt, kPageLeaveScale), sp);
        return ret(r0);
    }
    if (const u32 a = overlay_anim(r0).obj; a && !finished(a, sp)) step(a, dt, sp);
    return ret(r0);
}

// Step while no overlay is requested (controller, ms): the overlay leaves first.
GUEST_FN(f_001d3d58) {
    const s32 dt = s32(r1);
    if (const u32 a = overlay_anim(r0).obj; a && !finished(a, sp)) {
        step(a, dt, sp);
        return ret(r0);
    }
    if (const u32 p = page_anim(r0).obj; p && !finished(p, sp)) step(p, page_step(dt, kPageEnterScale), sp);
    return ret(r0);
}

// Update (controller, ms).
GUEST_FN(f_001d3e28) {
    auto& c = ctl(r0);
    c.elapsed = s32(u32(c.elapsed) + r1);
    if (c.kind != KIND_NONE)
        f_001d3bd8(r0, r1, 0, 0, sp);
    else
        f_001d3d58(r0, r1, 0, 0, sp);
    const u32 list = layout_of(r0).obj;
    if (c.kind != KIND_BUSY || !list) return ret(r0);
    const float a = float(c.elapsed) * kSpinRate;
    const struct {
        const char16_t* name;
        float angle;
    } spins[] = {{overlay::kSpinOuter, a * kSpinOuterFactor},
                 {overlay::kSpinMiddle, a},
                 {overlay::kSpinInner, a * kSpinInnerFactor}};
    for (const auto& s : spins) {
        SharedPtr e{0, 0};
        f_0031b550(gaddr(&e), list, gaddr(s.name), 0, sp);
        if (e.obj) {
            el(e.obj).rotation = s.angle;
            el(e.obj).transform = 1;
        }
        shared_release(e, sp);
    }
    return ret(r0);
}

// LoadOverlay (controller, layout name, text).
GUEST_FN(f_001d4090) {
    const u32 c = r0;
    const WString& name = ref<WString>(r1);
    const u32 text = r2;
    empty_slot(page_anim(c), sp);
    SharedPtr layout{0, 0};
    f_0031df7c(gaddr(&layout), lo32(f_00321dd8(0, 0, 0, 0, sp)), r1, 0, sp);
    u32 pair[2];
    f_001d374c(gaddr(pair), img(guest_addr_of(f_001d516c)), 0, 0, sp);
    CallbackHolder factory{}, notify{};
    f_001d375c(gaddr(&factory), gaddr(pair), c, 0, sp);
    f_001ee0d4(c, gaddr(&layout), gaddr(&factory), gaddr(&notify), StackArgs(sp, {ctl(c).owner}).sp);
    const u32 list = layout_of(c).obj;
    if (list && (same_text(name, overlay::kNotice) || same_text(name, overlay::kConfirm))) {
        set_first_text(list, overlay::kTitleText, overlay::kBodyText, text, sp);
        replace_overlay_animator(c, PANEL_ANIMATOR_SIZE, f_001ea624, sp);
    } else if (list && same_text(name, overlay::kMessage)) {
        set_first_text(list, overlay::kMessageText, nullptr, text, sp);
        replace_overlay_animator(c, PANEL_SLIDE_ANIMATOR_SIZE, f_001ea4ac, sp);
        WString key{};
        wstring_from(key, overlay::kButtonPanel, sp);
        SharedPtr panel{0, 0};
        f_001ed730(gaddr(&panel), c, gaddr(&key), 0, sp);
        if (panel.obj) {
            WString sound{};
            wstring_from(sound, overlay::kPanelSound, sp);
            wstring_assign(ref<WString>(panel.obj + PANEL_SOUND_NAME), sound, sp);
            wstring_free(sound, sp);
        }
        shared_release(panel, sp);
        wstring_free(key, sp);
    } else if (list && same_text(name, overlay::kInfo)) {
        f_0031a66c(list, gaddr(overlay::kInfoText), text, 0, sp);
    }
    shared_release(layout, sp);
    return ret(c);
}

// The open requests (controller[, text]).
GUEST_FN(f_001d4b98) {
    open(r0, overlay::kNotice, nullptr, r1, SCREEN_OVERLAY_KIND_A, sp);
    return ret(r0);
}
GUEST_FN(f_001d4c88) {
    open(r0, overlay::kMessage, overlay::kMessageFixedText, 0, SCREEN_OVERLAY_KIND_A, sp);
    return ret(r0);
}
GUEST_FN(f_001d4e30) {
    open(r0, overlay::kBusy, u"", 0, KIND_BUSY, sp);
    return ret(r0);
}
// The question (controller, text): the text with its yes and no buttons.
GUEST_FN(f_001d4f8c) {
    open(r0, overlay::kConfirm, nullptr, r1, SCREEN_OVERLAY_KIND_B, sp);
    return ret(r0);
}
GUEST_FN(f_001d507c) {
    open(r0, overlay::kInfo, nullptr, r1, SCREEN_OVERLAY_KIND_A, sp);
    return ret(r0);
}

// Overlay widget factory (result, controller, layout, element): at most one widget per element.
GUEST_FN(f_001d516c) {
    const u32 result = r0, element = r3;
    const u32 list = ref<SharedPtr>(r2).obj;
    const u32 e = ref<SharedPtr>(element).obj;
    ref<SharedPtr>(result) = {0, 0};
    if (list && e) {
        const WString& ln = layout(list).name;
        const WString& en = el(e).name;
        if (same_text(ln, overlay::kNotice) && same_text(en, overlay::kOkButton))
            return make_widget(result, false, 1, element, sp), ret(result);
        if (same_text(ln, overlay::kConfirm) && same_text(en, overlay::kYesButton))
            return make_widget(result, false, 2, element, sp), ret(result);
        if (same_text(ln, overlay::kConfirm) && same_text(en, overlay::kNoButton))
            return make_widget(result, false, 1, element, sp), ret(result);
        if (same_text(ln, overlay::kMessage) && same_text(en, overlay::kButtonPanel))
            return make_widget(result, true, 0, element, sp), ret(result);
        if (same_text(ln, overlay::kInfo) && same_text(en, overlay::kCloseButton))
            return make_widget(result, false, 1, element, sp), ret(result);
    }
    ref<SharedPtr>(result) = empty_shared(sp);
    return ret(result);
}
