// The text base element (type 377003): style name, alignment pair, case code, display text with
// its dirty byte, and the scrolling state with its restart and its time step.
#include <cmath>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

GUEST_TABLE(vt_UiTextBase, f_003159bc, f_00315ec4, f_00315f54, f_00316584, f_00316b68, f_00315b28, f_003159fc,
            f_00316b64, f_003170a8, f_00316b64, f_00316b64, f_00316b64, f_00317498, f_003155cc, f_00315600,
            f_00317240, f_00316b64, f_00316b9c, f_00316b64);

GUEST_FN(f_003159bc) {
    return ret(r1 == UiType::Element || r1 == UiType::Visual || r1 == UiType::TextBase ? 1 : 0);
}

// Constructor (element).
GUEST_FN(f_00315de8) {
    f_003157b0(r0, 0, 0, 0, sp);
    auto& t = text(r0);
    t.visual.base.vtable = gaddr(vt_UiTextBase);
    wstring_init(t.styleName, sp);
    t.hAlign = 0;
    t.vAlign = 1;
    t.flag = 0;
    t.word156 = -1;
    t.caseCode = 0;
    wstring_init(t.display, sp);
    t.dirty = 1;
    t.scrollMode = SCROLL_STILL;
    t.scrollOffset = t.delayTimer = uidata::kScrollStart;
    t.restarted = 0;
    t.extent = uidata::kScrollStart;
    for (float& w : t.lastBox) w = uidata::kScrollStart;
    return ret(r0);
}

// Destructor and deleting form.
GUEST_FN(f_00315ec4) {
    auto& t = text(r0);
    wstring_free(t.display, sp);
    wstring_free(t.styleName, sp);
    t.visual.base.vtable = gaddr(vt_UiVisualElement);
    return f_003158b4(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00315f54) {
    f_00315ec4(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Style name (element, WString).
GUEST_FN(f_00315fec) {
    wstring_assign(text(r0).styleName, ref<WString>(r1), sp);
    return ret(r0);
}

// Copy of the text base state (source element, target SharedPtr). The display text, the dirty
// byte and the last text box stay the target's.
GUEST_FN(f_00316000) {
    f_0031573c(r0, r1, 0, 0, sp);
    const u32 target = ref<SharedPtr>(r1).obj;
    if (!target || target == r0) return ret(r0);
    const auto& s = text(r0);
    auto& d = text(target);
    wstring_assign(d.styleName, s.styleName, sp);
    d.hAlign = s.hAlign;
    d.vAlign = s.vAlign;
    d.flag = s.flag;
    d.word156 = s.word156;
    d.scrollMode = s.scrollMode;
    d.scrollOffset = s.scrollOffset;
    d.delayTimer = s.delayTimer;
    d.restarted = s.restarted;
    d.extent = s.extent;
    d.caseCode = s.caseCode;
    return ret(r0);
}

// Scrolling on or off (element, flag).
GUEST_FN(f_00315b18) {
    text(r0).scrollMode = r1 ? SCROLL_MARQUEE : SCROLL_STILL;
    return ret(r0);
}

// Restart of the scroll (element).
GUEST_FN(f_00315aa0) {
    auto& t = text(r0);
    switch (t.scrollMode) {
        case SCROLL_MARQUEE:
            t.restarted = 1;
            t.scrollOffset = t.delayTimer = uidata::kScrollRestart;
            break;
        case SCROLL_OUT_LEFT:
        case SCROLL_OUT_LEFT_DONE:
            t.restarted = 1;
            t.scrollOffset = uidata::kScrollOutStart;
            t.scrollMode = SCROLL_OUT_LEFT;
            break;
        case SCROLL_UP:
        case SCROLL_UP_DONE:
            t.restarted = 1;
            t.scrollOffset = uidata::kScrollOutStart;
            t.scrollMode = SCROLL_UP;
            break;
        default:
            break;
    }
    return ret(r0);
}

// Scroll step (element, dt). The marquee waits out its delay, then moves; an offset at or below
// the wrap threshold is brought back above it by whole wrap steps (computed as a remainder, so a
// large step or an infinite offset cannot keep it looping).
GUEST_FN(f_003159fc) {
    auto& t = text(r0);
    const float dt = asf(r1);
    if (t.scrollMode == SCROLL_STILL) return ret(r0);
    if (t.scrollMode != SCROLL_MARQUEE) {
        t.scrollOffset = t.scrollOffset + uidata::kScrollSpeed * dt;
        return ret(r0);
    }
    if (t.delayTimer < uidata::kScrollDelay) {
        t.delayTimer = t.delayTimer + dt;
        return ret(r0);
    }
    float offset = t.scrollOffset + uidata::kScrollSpeed * dt;
    const float w = uidata::kScrollWrapAt, p = uidata::kScrollWrapStep;
    if (offset <= w) {
        const float below = w - offset;
        offset = std::isfinite(below) ? w + (p - std::fmod(below, p)) : w + p;
    }
    t.scrollOffset = offset;
    return ret(r0);
}

// The group's empty operation.
GUEST_FN(f_00315b28) { return ret(r0, r1); }
