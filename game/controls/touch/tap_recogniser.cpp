// The tap recogniser: follows up to twelve fingers and turns quick touches into taps, single taps
// (no second tap came), double taps, long presses and two-finger taps, posted to its receiver.
#include "game/controls/touch/touch_support.h"
#include "game/controls/touch_scale.h"
#include "guest_data.h"
#include "protos.h"

namespace {

struct FingerRecord {
    u8 down;  // on the screen and still a tap candidate
    u8 pad[3];
    s32 x, y;  // where it went down
    s32 held;
    s32 doubleWait;  // above 0 while the tap waits for a second one
    s32 multiWait;   // non-zero while a tap released beside other fingers waits
    u8 secondTap;
    u8 reportable;
    u8 pad2[2];
};
static_assert(sizeof(FingerRecord) == 28);

struct TapRecogniser {
    TouchHandler base;
    FingerRecord rec[TOUCH_FINGERS];
};
static_assert(sizeof(TapRecogniser) == 364);

// Tuning words (byte offsets of the tuning record).
constexpr u32 TUNING_DOUBLE_RADIUS = 468, TUNING_SLOP = 472, TUNING_TAP_HOLD = 476, TUNING_LONG_PRESS = 480,
              TUNING_DOUBLE_WINDOW = 484, TUNING_MULTI_WINDOW = 488;
// Tuned values that the touch radii patch scales.
constexpr s32 kPatchedRadius = 30, kPatchedSlop = 10;

TapRecogniser& tr(u32 a) { return ref<TapRecogniser>(a); }
s32 tuning(u32 offset, u32 sp) { return ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }

bool valid_finger(s32 i) { return i >= 0 && i < TOUCH_FINGERS; }

bool post_point(TapRecogniser& t, s32 kind, s32 x, s32 y, s32 i, u32 sp) {
    TouchPointEvent e{touch::event_vtable(kind), kind, x, y, i, 0};
    return touch::post(t.base.receiver, t.base.enabled, gaddr(&e), sp);
}

// A waiting tap ends: the second tap of a double tap posts tap and double tap, any other posts a
// tap and waits for a second one unless the tap was consumed.
void finish_release(u32 self, s32 i, u32 sp) {
    TapRecogniser& t = tr(self);
    FingerRecord& r = t.rec[i];
    if (!r.reportable) return;
    if (r.secondTap) {
        r.secondTap = 0;
        f_0007b5e0(self, u32(r.x), u32(r.y), u32(i), sp);
        return;
    }
    const bool consumed = post_point(t, TOUCH_TAP, r.x, r.y, i, sp);
    r.doubleWait = consumed ? 0 : tuning(TUNING_DOUBLE_WINDOW, sp);
}

void touch_down(u32 self, const TouchPointEvent& e, u32 sp) {
    TapRecogniser& t = tr(self);
    const s32 i = e.finger;
    FingerRecord& r = t.rec[i];
    if (r.down) return;
    if (!(lo32(f_0007cbf0(self, u32(e.x), u32(e.y), 0, sp)) & 0xFF)) return;
    const s32 j = s32(lo32(f_0007aefc(self, u32(e.x), u32(e.y), 0, sp)));
    if (j == -1) {
        r.secondTap = 0;
    } else {
        // This touch takes over the tap waiting there.
        FingerRecord& w = t.rec[j];
        w.secondTap = 0;
        w.multiWait = 0;
        w.doubleWait = 0;
        r.secondTap = 1;
    }
    r.down = 1;
    r.held = 0;
    r.x = e.x;
    r.y = e.y;
    r.reportable = (e.flags & TOUCH_FLAG_SILENT) ? 0 : 1;
}

void touch_move(u32 self, const TouchPointEvent& e, u32 sp) {
    FingerRecord& r = tr(self).rec[e.finger];
    if (!r.down) return;
    const s32 dx = e.x - r.x, dy = e.y - r.y;
    s32 s = tuning(TUNING_SLOP, sp);
    if (s == kPatchedSlop) s = s32(touch::touch_scaled(float(kPatchedSlop)));
    const float limit = float(s * s);
    if (float(dx) * float(dx) + float(dy) * float(dy) > limit) {
        r.down = 0;
        r.held = 0;
        r.doubleWait = 0;
        r.multiWait = 0;
        r.secondTap = 0;
    }
}

void touch_up(u32 self, const TouchPointEvent& e, u32 sp) {
    TapRecogniser& t = tr(self);
    const s32 i = e.finger;
    FingerRecord& r = t.rec[i];
    if (!r.down) return;
    if (r.held < tuning(TUNING_TAP_HOLD, sp)) {
        const s32 n = s32(lo32(f_0007adb0(self, 0, 0, 0, sp)));
        if (n <= 1) {
            const s32 j = s32(lo32(f_0007add8(self, u32(i), 0, 0, sp)));
            if (j == -1) {
                f_0007b704(self, u32(i), 0, 0, sp);
            } else {
                const FingerRecord& w = t.rec[j];
                f_0007b530(self, u32(r.x), u32(r.y), u32(i), StackArgs(sp, {u32(w.x), u32(w.y), u32(j)}).sp);
                f_0007ae0c(self, 0, 0, 0, sp);
            }
        } else {
            r.multiWait = tuning(TUNING_MULTI_WINDOW, sp);
            r.doubleWait = tuning(TUNING_DOUBLE_WINDOW, sp);
        }
    }
    r.down = 0;
}

}  // namespace

GUEST_TABLE(vt_TapRecogniser, f_0007b474, f_0007b500, f_0007b810, f_0007ad70, f_0007c0fc);

// Constructor: the handler base, every record free and reportable.
GUEST_FN(f_0007b49c) {
    f_0007cd4c(r0, 0, 0, 0, sp);
    TapRecogniser& t = tr(r0);
    t.base.vtable = gaddr(vt_TapRecogniser);
    for (FingerRecord& r : t.rec) {
        r = {};
        r.reportable = 1;
    }
    return ret(r0);
}

GUEST_FN(f_0007b474) {
    tr(r0).base.vtable = gaddr(vt_TapRecogniser);
    return f_0007cd24(r0, 0, 0, 0, sp);
}

GUEST_FN(f_0007b500) {
    f_0007b474(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Handle (recogniser, event): follows raw touches and ticks; never consumes.
GUEST_FN(f_0007b810) {
    const s32 kind = touch::event_kind(r1);
    if (kind >= TOUCH_DOWN && kind <= TOUCH_CANCEL) {
        const TouchPointEvent& e = ref<TouchPointEvent>(r1);
        if (!valid_finger(e.finger)) return ret(0);
        if (kind == TOUCH_DOWN) touch_down(r0, e, sp);
        if (kind == TOUCH_MOVE) touch_move(r0, e, sp);
        if (kind == TOUCH_UP) touch_up(r0, e, sp);
        if (kind == TOUCH_CANCEL) tr(r0).rec[e.finger].down = 0;
    } else if (kind == TOUCH_TICK) {
        vcall(r0, HANDLER_TICK, r1, 0, 0, sp);
    }
    return ret(0);
}

// Tick (recogniser, tick event): hold times, long presses, and the waits that run out.
GUEST_FN(f_0007c0fc) {
    TapRecogniser& t = tr(r0);
    const s32 delta = ref<TouchTickEvent>(r1).elapsed;
    for (s32 i = 0; i < TOUCH_FINGERS; i++) {
        FingerRecord& r = t.rec[i];
        if (r.down) {
            const s32 before = r.held;
            r.held += delta;
            const s32 press = tuning(TUNING_LONG_PRESS, sp);
            if (before < press && r.held >= press && r.reportable)
                post_point(t, TOUCH_LONG_PRESS, r.x, r.y, i, sp);
            continue;
        }
        if (r.doubleWait > 0) {
            r.doubleWait -= delta;
            if (r.doubleWait <= 0) {
                r.doubleWait = 0;
                r.secondTap = 0;
                if (r.reportable) post_point(t, TOUCH_SINGLE_TAP, r.x, r.y, i, sp);
            }
        }
        if (r.multiWait != 0) {
            r.multiWait -= delta;
            if (r.multiWait <= 0) {
                r.multiWait = 0;
                finish_release(r0, i, sp);
            }
        }
    }
    return ret(0);
}

// Reset: every record forgets its touch (positions and the reportable byte stay).
GUEST_FN(f_0007ad70) {
    for (FingerRecord& r : tr(r0).rec) {
        r.down = 0;
        r.held = r.doubleWait = r.multiWait = 0;
        r.secondTap = 0;
    }
    return ret(r0);
}

// Nearest pending record (recogniser, x, y): a waiting tap within the double-tap radius, or -1.
GUEST_FN(f_0007aefc) {
    const TapRecogniser& t = tr(r0);
    const s32 x = s32(r1), y = s32(r2);
    s32 radius = tuning(TUNING_DOUBLE_RADIUS, sp);
    if (radius == kPatchedRadius) radius = s32(touch::touch_scaled(float(kPatchedRadius)));
    s32 best = -1, best_d = 0;
    for (s32 i = 0; i < TOUCH_FINGERS; i++) {
        const FingerRecord& r = t.rec[i];
        if (r.down || r.doubleWait <= 0) continue;
        const s32 dx = r.x - x, dy = r.y - y;
        const s32 d = dx * dx + dy * dy;
        if (d < radius * radius && (best == -1 || d < best_d)) {
            best = i;
            best_d = d;
        }
    }
    return ret(u32(best));
}

// Number of fingers down.
GUEST_FN(f_0007adb0) {
    s32 n = 0;
    for (const FingerRecord& r : tr(r0).rec) n += r.down ? 1 : 0;
    return ret(u32(n));
}

// Lowest record other than i whose double-tap wait runs, or -1.
GUEST_FN(f_0007add8) {
    const TapRecogniser& t = tr(r0);
    for (s32 j = 0; j < TOUCH_FINGERS; j++)
        if (j != s32(r1) && t.rec[j].doubleWait > 0) return ret(u32(j));
    return ret(u32(-1));
}

// Every multi-finger wait ends.
GUEST_FN(f_0007ae0c) {
    for (FingerRecord& r : tr(r0).rec) r.multiWait = 0;
    return ret(0);
}

// Finish the quick release of record i.
GUEST_FN(f_0007b704) {
    if (valid_finger(s32(r1))) finish_release(r0, s32(r1), sp);
    return ret(0);
}

// Double tap (recogniser, x, y, i): a tap, then the double tap; true when either was consumed.
GUEST_FN(f_0007b5e0) {
    TapRecogniser& t = tr(r0);
    const s32 i = s32(r3);
    if (!valid_finger(i) || !t.rec[i].reportable) return ret(0);
    const bool a = post_point(t, TOUCH_TAP, s32(r1), s32(r2), i, sp);
    const bool b = post_point(t, TOUCH_DOUBLE_TAP, s32(r1), s32(r2), i, sp);
    return ret(a || b ? 1 : 0);
}

// Two-finger tap (recogniser, x, y, i; x2, y2, j on the stack).
GUEST_FN(f_0007b530) {
    TapRecogniser& t = tr(r0);
    const s32 i = s32(r3);
    if (!valid_finger(i) || !t.rec[i].reportable) return ret(0);
    TouchTwoFingerEvent e{touch::event_vtable(TOUCH_TWO_FINGER_TAP),
                          TOUCH_TWO_FINGER_TAP,
                          s32(r1),
                          s32(r2),
                          i,
                          0,
                          s32(stack_arg(sp, 0)),
                          s32(stack_arg(sp, 1)),
                          s32(stack_arg(sp, 2))};
    return ret(touch::post(t.base.receiver, t.base.enabled, gaddr(&e), sp) ? 1 : 0);
}
