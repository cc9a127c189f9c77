// Touch phases on the interactive widgets: the button (pressed look, click on release inside,
// shown one frame later), the slider (a held finger sets the value through the track, clamped),
// and the scroll panel (a finger that moves past a threshold scrolls the panel instead of pressing
// what lies inside it). Each holds one pointer at a time.
#include <algorithm>

#include "game/core/kernel_types.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_UiTouchEvent[];

namespace {

constexpr u32 PHASE_DOWN = 1, PHASE_MOVE = 2, PHASE_UP = 3, PHASE_CANCEL = 4;
constexpr u32 FLAG_BUTTON_IGNORES = 1u << 30;
constexpr s32 NO_POINTER = -1;
// The scroll threshold as a share of the display dimension.
constexpr float SCROLL_THRESHOLD_FACTOR = 0.02f;

enum : s32 { STATE_IDLE = 0, STATE_PRESSED = 1, STATE_PRESSED_OUTSIDE = 2, STATE_RELEASED = 3 };

const UiTouchEvent& touch(u32 e) { return ref<UiTouchEvent>(e); }
UiButton& button(u32 a) { return ref<UiButton>(a); }
UiSlider& slider(u32 a) { return ref<UiSlider>(a); }
UiScrollPanel& panel(u32 a) { return ref<UiScrollPanel>(a); }

bool hit(u32 widget, s32 x, s32 y, u32 sp) {
    return (lo32(vcall(widget, UiWidgetSlot::HitTest, u32(x), u32(y), 0, sp)) & 0xFF) != 0;
}
void request(u32 b, s32 state, u32 sp) { vcall(b, UiButtonSlot::SetVisualState, u32(state), 0, 0, sp); }

// Calls one of four phase handlers; other phases are declined.
u64 by_phase(u32 widget, u32 event, u32 sp, fn_t down, fn_t move, fn_t up, fn_t cancel) {
    switch (touch(event).phase) {
        case PHASE_DOWN:
            return down(widget, event, 0, 0, sp);
        case PHASE_MOVE:
            return move(widget, event, 0, 0, sp);
        case PHASE_UP:
            return up(widget, event, 0, 0, sp);
        case PHASE_CANCEL:
            return cancel(widget, event, 0, 0, sp);
        default:
            return ret(0);
    }
}

bool button_ignores(u32 event) { return (touch(event).flags & FLAG_BUTTON_IGNORES) != 0; }

// The scroll panel hands an event to its content: same pointer and flags, the given phase, the
// position relative to the scrolled content.
u64 pass_on(u32 p, u32 event, u32 phase, u32 sp) {
    const auto& e = touch(event);
    const UiScrollPanel& s = panel(p);
    UiTouchEvent child{gaddr(vt_UiTouchEvent), phase, e.x - s.offsetX, e.y - s.offsetY, e.pointer, e.flags};
    return ret(lo32(f_003330ec(p, gaddr(&child), 0, 0, sp)) & 0xFF);
}

bool can_scroll(const UiScrollPanel& s) {
    return (s.horizontal && s.widget.w < s32(s.contentWidth.fixed)) ||
           (s.vertical && s.widget.h < s32(s.contentHeight.fixed));
}

}  // namespace

// The record a scroll panel passes to its content.
GUEST_TABLE(vt_UiTouchEvent, f_00288408, f_00373014);

// ---- button ----

GUEST_FN(f_00344e78) { return by_phase(r0, r1, sp, f_00344f2c, f_00344f98, f_00344ff8, f_00345060); }

// Down (button, event): a press inside an idle button takes the pointer.
GUEST_FN(f_00344f2c) {
    const auto& e = touch(r1);
    if (button_ignores(r1)) return ret(0);
    if (!hit(r0, e.x, e.y, sp) || button(r0).shownState != STATE_IDLE) return ret(0);
    request(r0, STATE_PRESSED, sp);
    button(r0).capturedPointer = s32(e.pointer);
    return ret(1);
}

// Move (button, event): the held finger looks pressed inside, pressed-outside outside.
GUEST_FN(f_00344f98) {
    const auto& e = touch(r1);
    if (button_ignores(r1) || s32(e.pointer) != button(r0).capturedPointer) return ret(0);
    request(r0, hit(r0, e.x, e.y, sp) ? STATE_PRESSED : STATE_PRESSED_OUTSIDE, sp);
    return ret(1);
}

// Up (button, event): a release inside asks for the click, outside for idle.
GUEST_FN(f_00344ff8) {
    const auto& e = touch(r1);
    if (button_ignores(r1) || s32(e.pointer) != button(r0).capturedPointer) return ret(0);
    button(r0).capturedPointer = NO_POINTER;
    request(r0, hit(r0, e.x, e.y, sp) ? STATE_RELEASED : STATE_IDLE, sp);
    return ret(1);
}

// Cancel (button, event): the held finger lets go; the cancel also goes on to the others.
GUEST_FN(f_00345060) {
    const auto& e = touch(r1);
    if (button_ignores(r1)) return ret(0);
    if (s32(e.pointer) == button(r0).capturedPointer) {
        request(r0, STATE_IDLE, sp);
        button(r0).capturedPointer = NO_POINTER;
    }
    return ret(0);
}

// Set visual state (button, state): the request the next update shows.
GUEST_FN(f_00344e18) {
    button(r0).requestedState = s32(r1);
    return ret(r0);
}

// Per-frame update (button, a, b): a pending release is shown pressed first, clicks on the next
// update and shows released for one update.
GUEST_FN(f_00344e20) {
    auto& b = button(r0);
    if (b.requestedState != STATE_RELEASED) {
        b.shownState = b.requestedState;
        return ret(r0);
    }
    if (b.shownState == STATE_PRESSED) {
        vcall(r0, UiButtonSlot::Click, r1, r2, 0, sp);
        button(r0).shownState = STATE_RELEASED;
    } else if (b.shownState == STATE_RELEASED) {
        b.shownState = b.requestedState = STATE_IDLE;
    } else {
        b.shownState = STATE_PRESSED;
    }
    return ret(r0);
}

// ---- slider ----

GUEST_FN(f_003466d0) { return by_phase(r0, r1, sp, f_003468b4, f_00346884, f_00346784, f_003467a4); }

// Down (slider, event): a press inside a free slider takes the pointer and sets the value.
GUEST_FN(f_003468b4) {
    const auto& e = touch(r1);
    if (!hit(r0, e.x, e.y, sp) || slider(r0).capturedPointer != NO_POINTER) return ret(0);
    f_003467c0(r0, u32(e.x), u32(e.y), 0, sp);
    slider(r0).capturedPointer = s32(e.pointer);
    return ret(1);
}

GUEST_FN(f_00346884) {
    const auto& e = touch(r1);
    if (s32(e.pointer) != slider(r0).capturedPointer) return ret(0);
    f_003467c0(r0, u32(e.x), u32(e.y), 0, sp);
    return ret(1);
}

GUEST_FN(f_00346784) {
    if (s32(touch(r1).pointer) != slider(r0).capturedPointer) return ret(0);
    slider(r0).capturedPointer = NO_POINTER;
    return ret(1);
}

GUEST_FN(f_003467a4) {
    if (s32(touch(r1).pointer) == slider(r0).capturedPointer) slider(r0).capturedPointer = NO_POINTER;
    return ret(0);
}

// Set the value from a point (slider, x, y): the track's value clamped to the range; a change
// is reported. A track answer that is not a number changes nothing.
GUEST_FN(f_003467c0) {
    auto& s = slider(r0);
    float v = asf(lo32(vcall(s.track.ptr.obj, 0, r0, r1, r2, sp)));
    if (v != v) return ret(0);
    if (v < s.minimum) v = s.minimum;
    if (v > s.maximum) v = s.maximum;
    if (v == s.value) return ret(0);
    s.value = v;
    vcall(r0, UiSliderSlot::ValueChanged, 0, 0, 0, sp);
    return ret(0);
}

// ---- scroll panel ----

GUEST_FN(f_00345cc0) { return by_phase(r0, r1, sp, f_00345f70, f_00345fe4, f_00345eec, f_00345e68); }

// Down (panel, event): the position is remembered; the content gets the down.
GUEST_FN(f_00345f70) {
    panel(r0).lastX = touch(r1).x;
    panel(r0).lastY = touch(r1).y;
    return pass_on(r0, r1, PHASE_DOWN, sp);
}

// Move (panel, event): within the threshold a finger on a scrollable panel is held back; beyond
// it the content's press is cancelled and the panel scrolls with the finger.
GUEST_FN(f_00345fe4) {
    const auto& e = touch(r1);
    auto& s = panel(r0);
    if (s.draggingPointer == NO_POINTER) {
        if (hit(r0, e.x, e.y, sp) && can_scroll(s)) {
            const float t = float(lo32(f_00370f0c(0, 0, 0, 0, sp))) * SCROLL_THRESHOLD_FACTOR;
            const float dx = float(s.lastX - e.x), dy = float(s.lastY - e.y);
            if (t > (dx < 0 ? -dx : dx) && t > (dy < 0 ? -dy : dy)) return ret(1);
            pass_on(r0, r1, PHASE_CANCEL, sp);
            auto& p = panel(r0);
            p.draggingPointer = s32(e.pointer);
            p.lastX = e.x;
            p.lastY = e.y;
            return ret(1);
        }
        return pass_on(r0, r1, PHASE_MOVE, sp);
    }
    if (s32(e.pointer) == s.draggingPointer) {
        f_00345c44(r0, u32(s.offsetX + e.x - s.lastX), u32(s.offsetY + e.y - s.lastY), 0, sp);
        panel(r0).lastX = e.x;
        panel(r0).lastY = e.y;
        return ret(1);
    }
    return pass_on(r0, r1, PHASE_MOVE, sp);
}

GUEST_FN(f_00345eec) {
    if (s32(touch(r1).pointer) == panel(r0).draggingPointer) {
        panel(r0).draggingPointer = NO_POINTER;
        return ret(1);
    }
    return pass_on(r0, r1, PHASE_UP, sp);
}

GUEST_FN(f_00345e68) {
    if (s32(touch(r1).pointer) == panel(r0).draggingPointer) {
        panel(r0).draggingPointer = NO_POINTER;
        return ret(0);
    }
    return pass_on(r0, r1, PHASE_CANCEL, sp);
}

// Set the scroll offset (panel, x, y): clamped so that the content covers the panel; never
// positive; 0 on an axis that does not scroll or whose content fits.
GUEST_FN(f_00345c44) {
    auto& s = panel(r0);
    auto clamp = [](s32 v, s32 lowest) { return std::min(0, std::max(v, lowest)); };
    const s32 x = s32(r1), y = s32(r2);
    s.offsetX = (s.horizontal && s.widget.w < s32(s.contentWidth.fixed))
                    ? clamp(x, s.widget.w - s32(s.contentWidth.fixed))
                    : 0;
    s.offsetY = s.vertical ? clamp(y, s.widget.h - s32(s.contentHeight.fixed)) : 0;
    return ret(r0);
}

// Draw (panel, renderer, b): the content, moved by the scroll offset.
GUEST_FN(f_00345e18) {
    const auto& s = panel(r0);
    f_00354d28(r1, 0, 0, 0, sp);
    f_00354530(r1, fbits(float(s.offsetX)), fbits(float(s.offsetY)), fbits(0.0f), sp);
    f_00333144(r0, r1, r2, 0, sp);
    f_00353c04(r1, 0, 0, 0, sp);
    return ret(r0);
}
