// The virtual stick: one finger's offset from where it went down, reported as a stick event
// after a neutral zone, optional ranges, a unit-vector mode and an easing curve.
#include <cmath>

#include "game/controls/touch/touch_layout.h"
#include "game/controls/touch/touch_support.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_VirtualStick, f_0007cb1c, f_0007cbc0, f_0007c8cc, f_0007c878, f_0007d3cc);

namespace {

constexpr float kZeroOutput = 0.0f;     // c0
constexpr float kUnit = 1.0f;           // c1
constexpr float kNegative = -1.0f;      // c2
constexpr float kJumpLimit = 100.0f;    // J: a first move this far re-centres instead
constexpr float kInitialWeight = 1.0f;  // easing weight after construction

VirtualStick& stick(u32 a) { return ref<VirtualStick>(a); }

void update(u32 self, float x, float y, u32 sp) { f_0007c614(self, fbits(x), fbits(y), 0, sp); }

float eased(const VirtualStick& k, float v, u32 sp) {
    const float a = std::fabs(v);
    const float e = asf(lo32(f_00055430(u32(k.curve), fbits(a), 0, 0, sp)));
    const float m = (kUnit - k.weight) * a + e * k.weight;
    if (v > 0.0f) return m * kUnit;
    if (v == 0.0f) return m * kZeroOutput;
    return m * kNegative;
}

// One axis scaled to its range outside the neutral zone.
float ranged(float v, s32 d, s32 range) {
    if (range == 0) return v;
    const float span = float(range - d);
    return v > 0.0f ? (v - float(d)) / span : (v + float(d)) / span;
}

}  // namespace

GUEST_FN(f_0007cb44) {
    f_0007cd4c(r0, 0, 0, 0, sp);
    VirtualStick& k = stick(r0);
    k.base.vtable = gaddr(vt_VirtualStick);
    const TouchHandler base = k.base;
    k = {};
    k.base = base;
    k.finger = -1;
    k.weight = kInitialWeight;
    return ret(r0);
}

GUEST_FN(f_0007cb1c) {
    stick(r0).base.vtable = gaddr(vt_VirtualStick);
    return f_0007cd24(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0007cbc0) {
    f_0007cb1c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Handle (stick, event).
GUEST_FN(f_0007c8cc) {
    VirtualStick& k = stick(r0);
    if (!k.base.enabled) return ret(0);
    const s32 kind = touch::event_kind(r1);
    if (kind < TOUCH_DOWN || kind > TOUCH_CANCEL) return ret(0);
    const TouchPointEvent& e = ref<TouchPointEvent>(r1);
    const u32 consumed = k.passThrough == 0 ? 1 : 0;
    if (kind == TOUCH_DOWN) {
        if (k.finger != -1) return ret(0);
        k.originX = e.x;
        k.originY = e.y;
        if (!(lo32(f_0007cbf0(r0, u32(e.x), u32(e.y), 0, sp)) & 0xFF)) return ret(0);
        k.engaged = 0;
        k.finger = e.finger;
        if (!k.deltaMode) {
            f_0007c594(r0, u32(e.x), u32(e.y), 0, sp);
            update(r0, float(e.x - k.originX), float(e.y - k.originY), sp);
        }
        return ret(consumed);
    }
    if (e.finger != k.finger) return ret(0);
    if (kind == TOUCH_MOVE) {
        const float dx = float(e.x - k.originX), dy = float(e.y - k.originY);
        if (!k.engaged && (std::fabs(dx) >= kJumpLimit || std::fabs(dy) >= kJumpLimit)) {
            k.originX = e.x;
            k.originY = e.y;
            k.engaged = 1;
            return ret(0);
        }
        k.engaged = 1;
        if (!k.deltaMode) f_0007c594(r0, u32(e.x), u32(e.y), 0, sp);
        update(r0, dx, dy, sp);
        if (k.deltaMode) {
            k.originX = e.x;
            k.originY = e.y;
        }
        return ret(consumed);
    }
    // Up or cancel.
    k.engaged = 0;
    k.finger = -1;
    if (!k.deltaMode) update(r0, 0.0f, 0.0f, sp);
    return ret(consumed);
}

// Reset: a centred stick when a finger was tracked (and the origin is fixed); no finger.
GUEST_FN(f_0007c878) {
    VirtualStick& k = stick(r0);
    if (k.finger != -1 && !k.deltaMode) update(r0, 0.0f, 0.0f, sp);
    k.finger = -1;
    k.engaged = 0;
    return ret(0);
}

// Origin pull (stick, x, y): beyond the top and bottom lines the origin follows the finger.
GUEST_FN(f_0007c594) {
    VirtualStick& k = stick(r0);
    const s32 y = s32(r2);
    if (k.topLine != 0 && y < k.originY && y < k.topLine && k.originY - y < k.upThreshold)
        k.originY = y + k.upThreshold;
    if (k.bottomLine != 0 && y > k.originY && y > k.bottomLine && y - k.originY < k.neutral)
        k.originY = y - k.neutral;
    return ret(0);
}

// Update (stick, x offset, y offset): computes and posts one stick event.
GUEST_FN(f_0007c614) {
    const VirtualStick& k = stick(r0);
    const float X = asf(r1), Y = asf(r2);
    const u32 up = k.upThreshold != 0 && -Y >= float(k.upThreshold) ? 1 : 0;
    const float len = float(std::sqrt(double(Y * Y + X * X)));
    float outX, outY;
    if (len < float(k.neutral)) {
        outX = outY = kZeroOutput;
    } else if (k.unitMode) {
        if (len == 0.0f) {
            outX = outY = kZeroOutput;
        } else {
            const float u = kUnit / len;
            outX = X * u;
            outY = Y * u;
        }
    } else {
        outX = ranged(X, k.neutral, k.rangeX);
        outY = ranged(Y, k.neutral, k.rangeY);
    }
    if (k.curve != 0) {
        outX = eased(k, outX, sp);
        outY = eased(k, outY, sp);
    }
    if (k.invert) outY = -outY;
    TouchStickEvent e{touch::event_vtable(TOUCH_STICK), TOUCH_STICK, k.stick, outX, outY, up};
    touch::post(k.base.receiver, k.base.enabled, gaddr(&e), sp);
    return ret(0);
}
