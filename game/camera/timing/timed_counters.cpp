// Timed counters: integer time counted up to a duration, once or looping, with eased reads
// through the counter family of easing curves; and three small operations of the render-texture
// records that sit beside them.
#include "game/camera/animation_layout.h"
#include "game/camera/resources/render_interface.h"
#include "game/camera/utility_support.h"

namespace {

TimeCounter& counter(u32 a) { return ref<TimeCounter>(a); }

// The words of a render-texture record that the record operations read.
constexpr u32 HOLDER_OBJECT = 12, HOLDER_OWNED = 16;

}  // namespace

// clear (counter)
GUEST_FN(f_00054a00) {
    counter(r0) = {0, 0, 0, 0};
    return ret(r0);
}

// start (counter, duration, curve, options): running, looping when options has bit 1.
GUEST_FN(f_00054a18) {
    TimeCounter& c = counter(r0);
    c.flags = (r3 & TIMER_LOOPING) ? TIMER_RUNNING | TIMER_LOOPING : TIMER_RUNNING;
    c.curve = s32(r2);
    c.duration = s32(r1);
    c.elapsed = 0;
    return ret(r0);
}

// looping (counter, on)
GUEST_FN(f_00054a38) {
    TimeCounter& c = counter(r0);
    c.flags = (r1 & 0xFF) ? c.flags | TIMER_LOOPING : c.flags & ~TIMER_LOOPING;
    return ret(r0);
}

// running (counter, on)
GUEST_FN(f_00054a50) {
    TimeCounter& c = counter(r0);
    c.flags = (r1 & 0xFF) ? c.flags | TIMER_RUNNING : c.flags & ~TIMER_RUNNING;
    return ret(r0);
}

// advance (counter, dt) -> true only in the step in which a non-looping counter finishes. A
// looping counter of duration 0 (nothing to wrap by) stays at 0.
GUEST_FN(f_00054a68) {
    TimeCounter& c = counter(r0);
    if (!(c.flags & TIMER_RUNNING)) return ret(0);
    c.elapsed = c.elapsed + s32(r1);
    if (c.elapsed <= c.duration) return ret(0);
    if (c.flags & TIMER_LOOPING) {
        c.elapsed = c.duration == 0 || c.duration == -1 ? 0 : c.elapsed % c.duration;
        return ret(0);
    }
    if (c.flags & TIMER_HOLD) return ret(0);
    c.elapsed = c.duration;
    c.flags &= ~TIMER_RUNNING;
    return ret(1);
}

// eased value (counter)
GUEST_FN(f_00055744) { return f_00055624(r0, u32(counter(r0).curve), 0, 0, sp); }

// scaled eased value (counter, scale, offset)
GUEST_FN(f_0005574c) {
    const float v = asf(lo32(f_00055744(r0, 0, 0, 0, sp)));
    return retf(v * asf(r1) + asf(r2));
}

// (record, a, b): a into the second word, b into the third.
GUEST_FN(f_00055778) {
    ref<u32>(r0 + 4) = r1;
    ref<u32>(r0 + 8) = r2;
    return ret(r0);
}

// (holder) -> the colour texture of the held render target, or 0.
GUEST_FN(f_00055780) {
    const u32 object = ref<u32>(r0 + HOLDER_OBJECT);
    if (!object) return ret(0);
    return ret(render3d::target_colour_texture(object, sp));
}

// (holder): the owned object of the fifth word goes through its deleting destructor.
GUEST_FN(f_000557c0) {
    const u32 owned = ref<u32>(r0 + HOLDER_OWNED);
    if (owned) vcall(owned, 1, 0, 0, 0, sp);
    ref<u32>(r0 + HOLDER_OWNED) = 0;
    return ret(r0);
}
