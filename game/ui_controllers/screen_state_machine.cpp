// The two-phase animator base of screens, panels and overlays: the phase setter, the timer step
// and the finished test, plus the small shared operations of the animator family's tables (empty
// operations, the easing curve of the staggered lists, the first-element Enter of the list
// animators, callable-holder teardown and the shared-pointer assignment).
#include "game/ui_controllers/animator_data.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "protos.h"

namespace {

ScreenStateMachine& machine(u32 a) { return ref<ScreenStateMachine>(a); }

// Shows the element of the first entry of the element list that follows the base members; an
// empty list or an empty first entry has nothing to show.
void show_first_entry(u32 animator, u32 state) {
    if (state != 0) return;
    const auto& list = ref<ElementListView>(animator + sizeof(ScreenStateMachine));
    if (list.begin == list.end) return;
    const u32 element = ref<SharedSlot>(list.begin).ptr.obj;
    if (element) ref<UiElement>(element).visible = 1;
}

// Destroys the callable kept in a holder's fifth word and clears the word.
void destroy_held_callable(u32 holder, u32 sp) {
    const u32 callable = ref<u32>(holder + 16);
    if (callable) vcall(callable, 1, 0, 0, 0, sp);
    ref<u32>(holder + 16) = 0;
}

}  // namespace

float stagger_ease(float x) {
    using namespace animdata;
    if (x > kEaseLow && x < kEaseHigh) return x * kEaseInside;
    return x * kEaseOutside;
}

// SetState(animator, state): the phase restarts, Enter runs, then the first frame is applied.
GUEST_FN(f_001e2a74) {
    auto& m = machine(r0);
    m.state = s32(r1);
    m.running = 1;
    m.timer = 0;
    vcall(r0, ScreenStateMachineSlot::EnterState, r1, 0, 0, sp);
    vcall(r0, ScreenStateMachineSlot::Update, 0, 0, 0, sp);
    return ret(r0);
}

// Update(animator, elapsed ms): the timer advances and stops at the duration; passing it clears
// the running flag, landing on it exactly does not.
GUEST_FN(f_001e2ab4) {
    auto& m = machine(r0);
    const s32 t = s32(u32(m.timer) + r1);
    if (t < m.duration) {
        m.timer = t;
    } else {
        m.timer = m.duration;
        if (t > m.duration) m.running = 0;
    }
    return ret(r0);
}

// IsFinished(animator).
GUEST_FN(f_001e2a54) { return ret(machine(r0).timer >= machine(r0).duration ? 1 : 0); }

// IsRunning(animator): the running flag, sign-extended.
GUEST_FN(f_001e2a6c) { return ret(u32(s32(s8(machine(r0).running)))); }

// Empty operations of the family's tables.
GUEST_FN(f_001e2a50) { return ret(r0, r1); }
GUEST_FN(f_001e2b94) { return ret(r0, r1); }
GUEST_FN(f_001e2b98) { return ret(r0, r1); }
GUEST_FN(f_001e2ad8) { return ret(r1); }

// Easing of the staggered lists (object, x as float bits).
GUEST_FN(f_001e2ae0) { return retf(stagger_ease(asf(r1))); }

// Enter of the two list-animator classes (animator, state).
GUEST_FN(f_001e2b34) {
    show_first_entry(r0, r1);
    return ret(r0);
}
GUEST_FN(f_001e2b50) {
    show_first_entry(r0, r1);
    return ret(r0);
}

// Entry count of a vector of three-word entries.
GUEST_FN(f_001e2b6c) {
    const auto& v = ref<ElementListView>(r0);
    return ret((v.end - v.begin) / sizeof(SharedSlot));
}

// Callable-holder teardown (holder).
GUEST_FN(f_001e2b9c) {
    destroy_held_callable(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001e2bcc) {
    destroy_held_callable(r0, sp);
    return ret(r0);
}

// Deleting destructors of classes without members of their own.
GUEST_FN(f_001e2bfc) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_001e2c10) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// SharedPtr copy assignment (destination, source): the same object is left alone.
GUEST_FN(f_001e2c24) {
    uielem::assign_shared(ref<SharedPtr>(r0), ref<SharedPtr>(r1), sp);
    return ret(r0);
}
