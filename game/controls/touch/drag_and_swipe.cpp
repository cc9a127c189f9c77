// The drag tracker, which reports a finger that moved beyond the tap slop as a drag (and can
// make other handlers let go of it), and the swipe recogniser, which turns long enough drags in
// its direction into an action.
#include <cmath>

#include "game/controls/touch/touch_layout.h"
#include "game/controls/touch/touch_support.h"
#include "game/core/sync_types.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_DragTracker, f_00079c38, f_00079ccc, f_0007a100, f_00079a98, f_00079a64);
GUEST_TABLE(vt_SwipeRecogniser, f_0007a5c4, f_0007a658, f_0007a4a4, f_0007d3c4, f_0007d3c8);

namespace {

constexpr u32 TUNING_SLOP = 472;
constexpr s32 kDragKindWord = 15;
// Swipe constants: the constructor's direction and threshold, and the third component of the
// drag vector (k0) with the normalising numerator (k1).
constexpr float kSwipeDirection = 0.0f;   // +36, +44 and +48
constexpr float kSwipeDirectionY = 1.0f;  // +40
constexpr float kSwipeThreshold = 0.5f;   // +52
constexpr float kSwipeDepth = 0.0f;       // k0
constexpr float kSwipeUnit = 1.0f;        // k1
constexpr s32 kSwipeDefaultValue = 13;

DragTracker& dt(u32 a) { return ref<DragTracker>(a); }

// Pixels to layout units, back to an integer.
s32 to_layout(s32 v, u32 sp) { return arm_f2iz(asf(lo32(f_0021b350(fbits(float(v)), 0, 0, 0, sp)))); }

void hold(DragFingerSlot& s, s32 x, s32 y) {
    s.held = 1;
    s.time = 0;
    s.startX = s.x = x;
    s.startY = s.y = y;
}

bool answer(const DragTracker& t, bool value) { return !t.passThrough && t.base.enabled && value; }

}  // namespace

GUEST_FN(f_00079c60) {
    f_0007cd4c(r0, 0, 0, 0, sp);
    DragTracker& t = dt(r0);
    t.base.vtable = gaddr(vt_DragTracker);
    for (DragFingerSlot& s : t.slot) s = {};
    t.adopt = 0;
    t.detect = 0;
    t.passThrough = 1;
    t.cancel = 1;
    return ret(r0);
}

GUEST_FN(f_00079c38) {
    dt(r0).base.vtable = gaddr(vt_DragTracker);
    return f_0007cd24(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00079ccc) {
    f_00079c38(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Reset: every finger let go.
GUEST_FN(f_00079a98) {
    for (DragFingerSlot& s : dt(r0).slot) s.held = 0;
    return ret(0);
}

// Tick: the time of every held finger grows.
GUEST_FN(f_00079a64) {
    const s32 delta = ref<TouchTickEvent>(r1).elapsed;
    for (DragFingerSlot& s : dt(r0).slot)
        if (s.held) s.time += delta;
    return ret(0);
}

// Handle (tracker, event).
GUEST_FN(f_0007a100) {
    DragTracker& t = dt(r0);
    const s32 kind = touch::event_kind(r1);
    if (kind == TOUCH_TICK) {
        vcall(r0, HANDLER_TICK, r1, 0, 0, sp);
        return ret(0);
    }
    if (kind < TOUCH_DOWN || kind > TOUCH_CANCEL) return ret(0);
    const TouchPointEvent& e = ref<TouchPointEvent>(r1);
    const s32 i = e.finger;
    if (i < 0 || i >= TOUCH_FINGERS) return ret(0);
    DragFingerSlot& s = t.slot[i];
    const u32 report = (e.flags & TOUCH_FLAG_SILENT) ? 0 : 1;
    auto inside = [&](s32 x, s32 y) { return (lo32(f_0007cbf0(r0, u32(x), u32(y), 0, sp)) & 0xFF) != 0; };
    if (kind == TOUCH_CANCEL) {
        s.held = 0;
        return ret(0);
    }
    const s32 x = to_layout(e.x, sp), y = to_layout(e.y, sp);
    if (kind == TOUCH_DOWN) {
        if (s.held || !inside(x, y)) return ret(0);
        hold(s, x, y);
        return ret(!t.passThrough && t.base.enabled ? 1 : 0);
    }
    if (kind == TOUCH_MOVE) {
        if (!s.held) {
            if (!t.adopt || !inside(x, y)) return ret(0);
            hold(s, x, y);
        }
        s.x = x;
        s.y = y;
        const bool d = t.detect && (lo32(f_0007a06c(r0, u32(i), report, 0, sp)) & 0xFF);
        return ret(answer(t, d) ? 1 : 0);
    }
    // Up: the drag test runs on every release.
    if (!s.held) return ret(0);
    s.x = x;
    s.y = y;
    const bool d = (lo32(f_0007a06c(r0, u32(i), report, 0, sp)) & 0xFF) != 0;
    s.held = 0;
    return ret(answer(t, d) ? 1 : 0);
}

// Drag test (tracker, i, report): beyond the tap slop, the drag posts are made.
GUEST_FN(f_0007a06c) {
    if (r1 >= u32(TOUCH_FINGERS)) return ret(0);
    const DragFingerSlot& s = dt(r0).slot[r1];
    const float dx = float(s.x - s.startX), dy = float(s.y - s.startY);
    const s32 slop = ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + TUNING_SLOP);
    if (!(dy * dy + dx * dx > float(slop * slop))) return ret(0);
    f_00079f34(r0, r1, r2, 0, sp);
    return ret(1);
}

// Drag posts (tracker, i, report): a finger-cancel to the second receiver, then the drag.
GUEST_FN(f_00079f34) {
    const DragTracker& t = dt(r0);
    if (r1 >= u32(TOUCH_FINGERS)) return ret(0);
    const s32 i = s32(r1);
    const DragFingerSlot& s = t.slot[i];
    if (t.cancel && t.base.receiver2) {
        TouchPointEvent c{touch::event_vtable(TOUCH_CANCEL), TOUCH_CANCEL, s.x, s.y, i, 0};
        vcall(t.base.receiver2, HANDLER_HANDLE, gaddr(&c), 0, 0, sp);
    }
    if (r2) {
        TouchDragEvent d{
            touch::event_vtable(TOUCH_DRAG), TOUCH_DRAG, kDragKindWord, s.startX, s.startY, s.x, s.y, 0};
        touch::post(t.base.receiver, t.base.enabled, gaddr(&d), sp);
    }
    return ret(0);
}

// ---- the swipe recogniser ----

GUEST_FN(f_0007a5ec) {
    f_0007cd4c(r0, 0, 0, 0, sp);
    SwipeRecogniser& w = ref<SwipeRecogniser>(r0);
    w.minLength = 0;
    w.maxLength = -1;
    w.dirX = w.dirZ = w.unused48 = kSwipeDirection;
    w.dirY = kSwipeDirectionY;
    w.threshold = kSwipeThreshold;
    w.value = kSwipeDefaultValue;
    w.base.vtable = gaddr(vt_SwipeRecogniser);
    return ret(r0);
}

GUEST_FN(f_0007a5c4) {
    ref<u32>(r0) = gaddr(vt_SwipeRecogniser);
    return f_0007cd24(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0007a658) {
    f_0007a5c4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Posts the action (recogniser): the receiver's answer.
GUEST_FN(f_0007a428) {
    const SwipeRecogniser& w = ref<SwipeRecogniser>(r0);
    return ret(touch::post_action(w.base.receiver, w.base.enabled, w.value, sp) ? 1 : 0);
}

// Handle (recogniser, event): a drag that starts inside the region, is long enough and points
// along the direction fires the action.
GUEST_FN(f_0007a4a4) {
    if (touch::event_kind(r1) != TOUCH_DRAG) return ret(0);
    const SwipeRecogniser& w = ref<SwipeRecogniser>(r0);
    const auto& d = ref<TouchDragEvent>(r1);
    const s32 sx = d.startX, sy = d.startY, cx = d.x, cy = d.y;
    if (!(lo32(f_0007cbf0(r0, u32(sx), u32(sy), 0, sp)) & 0xFF)) return ret(0);
    const float dy = float(cy) - float(sy), dx = float(cx) - float(sx);
    const float q = dy * dy + dx * dx + kSwipeDepth;
    const s32 n = arm_f2iz(q);
    if (n < w.minLength * w.minLength) return ret(0);
    if (w.maxLength >= 0 && n > w.maxLength * w.maxLength) return ret(0);
    float len = std::sqrt(q);
    if (len != len) len = asf(lo32(imp_sqrtf(fbits(q), 0, 0, 0, sp)));
    const float u = kSwipeUnit / len;
    const float dot = (u * dx) * w.dirX + (u * dy) * w.dirY + (u * kSwipeDepth) * w.dirZ;
    if (dot < w.threshold) return ret(0);
    return f_0007a428(r0, 0, 0, 0, sp);
}
