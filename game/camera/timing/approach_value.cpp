// The approach value: a float that moves toward a target at a fixed rate per time unit.
#include "game/camera/utility_support.h"
#include "guest_data.h"

namespace {

struct ApproachValue {
    u32 vtable;
    float current;
    float target;
    float rate;  // change per time unit
};
static_assert(sizeof(ApproachValue) == 16);

constexpr float INITIAL_VALUE = 0.0f;
constexpr float INITIAL_RATE = 0.001f;

ApproachValue& value(u32 a) { return ref<ApproachValue>(a); }

}  // namespace

extern u32 vt_ApproachValue[];
GUEST_TABLE(vt_ApproachValue, f_000580a4, f_00058124);

// construct (value)
GUEST_FN(f_00058070) {
    value(r0) = {gaddr(vt_ApproachValue), INITIAL_VALUE, INITIAL_VALUE, INITIAL_RATE};
    return ret(r0);
}

// destructor (nothing to do) and deleting destructor
GUEST_FN(f_000580a4) { return ret(r0); }
GUEST_FN(f_00058124) {
    cu::global_delete(r0, sp);
    return ret(r0);
}

// step (value, elapsed) -> 1 when the value has reached its target
GUEST_FN(f_000580a8) {
    ApproachValue& v = value(r0);
    const float d = v.target - v.current;
    if (d != d || d == 0.0f) return ret(1);
    const float step = float(s32(r1)) * v.rate;
    if (d > 0.0f) {
        if (step != step || step >= d) {
            v.current = v.target;
            return ret(1);
        }
        v.current = v.current + step;
        return ret(0);
    }
    if (step != step || -step <= d) {
        v.current = v.target;
        return ret(1);
    }
    v.current = v.current - step;
    return ret(0);
}
