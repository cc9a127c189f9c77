// The button's state switch and event handling: presses, clicks after a minimum press time,
// toggles, the press sounds, and the hold-repeat subclasses built on the handler.
#include "game/ui_widgets/widget_layout.h"
#include "protos.h"

namespace {

ButtonWidget& button(u32 w) { return ref<ButtonWidget>(w); }

uint64_t set_visual(u32 w, s32 on, s32 index, u32 sp) {
    return vcall(w, WidgetSlot::SetVisual, u32(on), u32(index), 0, sp);
}

bool hit(u32 w, const UiInputEvent& e, u32 sp) {
    return lo32(vcall(w, WidgetSlot::HitTest, u32(e.x), u32(e.y), 0, sp)) & 0xFF;
}

void play(const WString& sound, u32 sp) { f_001c9edc(gaddr(&sound), 0, 0, 0, sp); }

void enter(u32 w, s32 state, u32 sp) { f_000d6a8c(w, u32(state), 0, 0, sp); }

void activate(u32 w, u32 sp) { vcall(w, WidgetSlot::OnActivate, 0, 0, 0, sp); }

void store_rect(u32 w, u32 x, u32 y, u32 width, u32 height) {
    float* r = button(w).base.parent;
    r[0] = asf(x);
    r[1] = asf(y);
    r[2] = asf(width);
    r[3] = asf(height);
}

}  // namespace

// Enter a state (widget, state): the time in the state restarts and the state's look is shown.
GUEST_FN(f_000d6a8c) {
    ButtonWidget& b = button(r0);
    const s32 state = s32(r1);
    b.time_in_state = 0;
    b.state = state;
    switch (state) {
        case ButtonState::Idle:
            b.pointer = -1;
            return set_visual(r0, 0, -1, sp);
        case ButtonState::Pressed:
            return set_visual(r0, 1, 0, sp);
        case ButtonState::ReleasePending:
            b.pointer = -1;  // the pressed look stays until the click
            return ret(r0);
        case ButtonState::On:
            b.pointer = -1;
            return set_visual(r0, 1, -1, sp);
        default:  // arming and disarming keep their look; other values are only stored
            return ret(r0);
    }
}

// On (flag set) or Idle (widget, flag).
GUEST_FN(f_000d6b08) { return f_000d6a8c(r0, r1 ? ButtonState::On : ButtonState::Idle, 0, 0, sp); }

// SetRect (widget, x, y, width, stack word height): the rectangle, then Idle.
GUEST_FN(f_000d6b1c) {
    store_rect(r0, r1, r2, r3, stack_arg(sp, 0));
    return f_000d6a8c(r0, ButtonState::Idle, 0, 0, sp);
}

// SetRect that keeps the state: Idle first (its look and pointer reset), then the old state again.
GUEST_FN(f_000d70f0) {
    const s32 before = button(r0).state;
    store_rect(r0, r1, r2, r3, stack_arg(sp, 0));
    f_000d6a8c(r0, ButtonState::Idle, 0, 0, sp);
    return f_000d6a8c(r0, u32(before), 0, 0, sp);
}

// Enable or disable (widget, enabled byte), then Idle.
GUEST_FN(f_000d7794) {
    button(r0).base.enabled = u8(r1);
    return f_000d6a8c(r0, ButtonState::Idle, 0, 0, sp);
}

// HandleEvent of the button (button, event) -> consumed.
GUEST_FN(f_000d9be0) {
    const u32 w = r0;
    ButtonWidget& b = button(w);
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    const u32 consumed = b.pass_through ? 0 : 1;
    switch (e.kind) {
        case UiEventKind::Down: {
            if (!b.base.enabled || b.pointer != -1) return ret(0);
            if (!hit(w, e, sp)) return ret(0);
            if (!b.toggle) {
                if (b.play_press) play(b.press_sound, sp);
                enter(w, ButtonState::Pressed, sp);
                b.press_time = 0;
            } else {
                s32 next;
                u32 switching_off;
                if (b.state == ButtonState::Idle) {
                    next = ButtonState::Arming;
                    switching_off = 0;
                } else if (b.state == ButtonState::On && b.may_switch_off) {
                    next = ButtonState::Disarming;
                    switching_off = 1;
                } else {
                    return ret(0);
                }
                if (!(lo32(vcall(w, WidgetSlot::CanToggle, switching_off, 0, 0, sp)) & 0xFF)) return ret(0);
                enter(w, next, sp);
            }
            b.pointer = e.pointer;
            return ret(consumed);
        }
        case UiEventKind::Move:
            if (e.pointer == b.pointer && b.state == ButtonState::Pressed && !hit(w, e, sp))
                enter(w, ButtonState::Idle, sp);  // dragged off: no click
            return ret(0);
        case UiEventKind::Up: {
            if (!b.base.enabled || e.pointer != b.pointer) return ret(0);
            if (!hit(w, e, sp)) return ret(0);
            if (b.toggle) {
                if (b.state == ButtonState::Arming) {
                    if (b.play_toggle) play(b.toggle_sound, sp);
                    enter(w, ButtonState::On, sp);
                    activate(w, sp);
                    return ret(consumed);
                }
                if (b.state == ButtonState::Disarming) {
                    if (b.play_toggle) play(b.toggle_sound, sp);
                    enter(w, ButtonState::Idle, sp);
                    return ret(consumed);
                }
                return ret(0);
            }
            if (b.state != ButtonState::Pressed) return ret(0);
            if (b.play_release) play(b.release_sound, sp);
            if (b.press_time >= b.min_press_time) {
                enter(w, ButtonState::Idle, sp);
                activate(w, sp);
            } else {
                enter(w, ButtonState::ReleasePending, sp);
            }
            return ret(consumed);
        }
        case UiEventKind::Cancel:
            if (e.pointer == b.pointer &&
                (b.state == ButtonState::Pressed || b.state == ButtonState::ReleasePending))
                enter(w, ButtonState::Idle, sp);
            return ret(0);
        case UiEventKind::Tick:
            b.time_in_state += e.x;
            if (b.state == ButtonState::Pressed || b.state == ButtonState::ReleasePending)
                b.press_time += e.x;
            if (b.state == ButtonState::ReleasePending && b.press_time >= b.min_press_time) {
                enter(w, ButtonState::Idle, sp);
                activate(w, sp);
                return ret(1);  // the delayed click is reported even when passing events through
            }
            return ret(0);
        default:
            return ret(0);
    }
}

// HandleEvent of the hold-repeat button (button, event): a tick that the button left alone while
// it is held is reported to OnHeld with the elapsed time.
GUEST_FN(f_000d9f44) {
    const u32 consumed = lo32(f_000d9be0(r0, r1, 0, 0, sp)) & 0xFF;
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    if (!consumed && e.kind == UiEventKind::Tick && button(r0).state == ButtonState::Pressed)
        vcall(r0, WidgetSlot::OnHeld, u32(e.x), 0, 0, sp);
    return ret(consumed ? 1 : 0);
}

namespace {
// The two subclasses that also count the time of ticks they did not consume (word +240).
constexpr u32 UNCONSUMED_TICK_TIME = 240;
uint64_t counting_handler(u32 w, u32 event, u32 sp) {
    const u32 consumed = lo32(f_000d9f44(w, event, 0, 0, sp)) & 0xFF;
    const UiInputEvent& e = ref<UiInputEvent>(event);
    if (!consumed && e.kind == UiEventKind::Tick) ref<s32>(w + UNCONSUMED_TICK_TIME) += e.x;
    return ret(consumed ? 1 : 0);
}
}  // namespace

GUEST_FN(f_000d9fac) { return counting_handler(r0, r1, sp); }
GUEST_FN(f_000d9fec) { return counting_handler(r0, r1, sp); }
