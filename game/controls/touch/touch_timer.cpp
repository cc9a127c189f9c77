// The timer handler: the base of handlers that fire an action event at most once per period
// while their condition holds (the tilt triggers). Ticks count its countdown down.
#include "game/controls/touch/touch_layout.h"
#include "game/controls/touch/touch_support.h"
#include "guest_data.h"
#include "protos.h"

// No bare timer is ever made: its table only gives the constructor something to store.
GUEST_TABLE(vt_TouchTimer, f_00079850, f_00079854, f_00079474, f_0007984c, f_0007984c);

// Constructor: enabled, everything else 0.
GUEST_FN(f_00079434) {
    auto& t = ref<TouchTimer>(r0);
    t = {};
    t.vtable = gaddr(vt_TouchTimer);
    t.enabled = 1;
    return ret(r0);
}

// Event step (timer, event): a tick takes its elapsed time off a running countdown. Never consumes.
GUEST_FN(f_00079474) {
    auto& t = ref<TouchTimer>(r0);
    if (touch::event_kind(r1) == TOUCH_TICK && t.countdown > 0)
        t.countdown -= ref<TouchTickEvent>(r1).elapsed;
    return ret(0);
}

// Fire (timer): once the countdown has run out, posts the action value and starts the period again.
GUEST_FN(f_000794a4) {
    auto& t = ref<TouchTimer>(r0);
    if (t.countdown > 0) return ret(0);
    touch::post_action(t.receiver, t.enabled, t.value, sp);
    t.countdown = t.period;
    return ret(0);
}
